// The preview against the output. Colours, for a table of Effects settings:
// one source frame through the preview's colour steps, and the same frame of
// the file Convert makes with the stored edit record, read back and compared
// point by point on the test picture's gradient. The text watermark, for a
// table of crops, turns and text lengths: the preview's picture of a frame
// and the output's same frame, the text found in each by its colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "app/BrannochApp.h"
#include "app/argv.h"
#include "app/frontend.h"
#include "app/preview_edits.h"
#include "editor/tab_common.h"
#include "engine/ffmpeg.h"
#include "player/pipeline.h"
#include "player/snapshot.h"
#include "tests/support/engine_runs.h"
#include "tests/support/output_choice.h"
#include "tools/testmedia/testmedia.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace fs = std::filesystem;

namespace {

constexpr int kW = 320, kH = 180;
constexpr double kAt = 0.4;  // seconds: the frame compared

struct Setting {
  const char* name;
  int brightness, contrast, saturation, gamma;  // slider positions
  orv::player::NamedEffect effect;
};

using FX = orv::player::NamedEffect;

cv::Mat ToBgr(const testmedia::RgbImage& img) {
  cv::Mat rgb(img.height, img.width, CV_8UC3, const_cast<uint8_t*>(img.pixels.data()));
  cv::Mat bgr;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  return bgr;
}

// The stored record the Effects tab writes for the slider positions.
AllEffectApplied RecordFor(const CString& source, const Setting& s) {
  AllEffectApplied r;
  r.m_strSourcePath = r.m_strEditInput = source;
  r.m_bColourAdjust = 1;
  r.m_dBrightness = s.brightness / 100.0;
  r.m_dContrast = s.contrast / 100.0;
  r.m_dSaturation = s.saturation / 100.0;
  r.m_dGamma = s.gamma / 10.0;
  r.m_bGray = s.effect == FX::Gray;
  r.m_bSepia = s.effect == FX::Sepia;
  r.m_bNegate = s.effect == FX::Negative;
  r.m_bSwapRB = s.effect == FX::SwapRB;
  return r;
}

class EditColours : public ::testing::Test {
 protected:
  void SetUp() override {
    av_log_set_level(AV_LOG_QUIET);
    setenv("HOME", dir_.dir().c_str(), 1);
    setenv("XDG_DATA_HOME", dir_.path("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_.path("config").c_str(), 1);
    setenv("XDG_CACHE_HOME", dir_.path("cache").c_str(), 1);
    fs::create_directories(dir_.path("out"));
    MakeSource(kW, kH);
  }

  // Convert with the one record and its edit order; the output's frame at kAt.
  cv::Mat Converted(const AllEffectApplied& record, const std::vector<const wchar_t*>& order) {
    const std::string output = ConvertedFile(record, order);
    testmedia::DecodedFrame frame;
    std::string error;
    if (output.empty() || !testmedia::decode_video_frame(output, kAt, &frame, &error)) return {};
    return ToBgr(frame.image);
  }

  // The file Convert makes of `input` (the source, or the editor's working
  // file standing in for it); empty when the run failed.
  std::string ConvertedFile(const AllEffectApplied& record, const std::vector<const wchar_t*>& order,
                            const std::string& input = {}) {
    CBrannochApp& app = theApp;
    test_support::apply_output_choice({});
    app.m_strOutputFolder = CString::FromUtf8(dir_.path("out"));
    for (const auto& entry : fs::directory_iterator(dir_.path("out"))) fs::remove_all(entry.path());
    const CString source = CString::FromUtf8(source_);
    app.m_arrFileEffects.RemoveAll();
    app.m_arrEffectOrder.RemoveAll();
    app.m_arrFileEffects.Add(record);
    for (const wchar_t* effect : order) {
      OrderEfect o;
      o.m_strFile = source;
      o.m_strEffect = effect;
      o.m_nApplied = 1;
      app.m_arrEffectOrder.Add(o);
    }

    CBrannochFrontEnd fe;
    fe.m_vecJobSettings.clear();
    fe.ClearCommandLines();
    fe.InitJobSettings();
    app.m_bProbeFailed = 0;
    const CString job = input.empty() ? source : CString::FromUtf8(input);
    fe.SetSourceFile(job);
    fe.m_strJobSource = job;
    fe.PrepareJobSettings();
    fe.AddJob(fe.m_stCurrentJob);
    if (fe.BuildAllCommandLines() != 1 || app.m_vecJobs.size() != 1) return {};
    const EngineArgList list = app.m_vecJobs[0];
    char** argv = MakeEngineArgv(list);
    TranscodeJob run;
    run.mode = TRANSCODE_MODE_SILENT;
    const int result = ffmpeg_main(&run, app.m_nEngineArgc, argv);
    FreeEngineArgv();
    app.m_arrFileEffects.RemoveAll();
    app.m_arrEffectOrder.RemoveAll();
    if (result != 0) return {};
    return list.back().ToUtf8();
  }

  void MakeSource(int w, int h) {
    testmedia::MediaSpec v;
    v.duration = 0.8;
    v.width = w;
    v.height = h;
    v.audio = false;
    v.path = dir_.path("src.mp4");
    std::string error;
    ASSERT_TRUE(testmedia::make_media(v, &error)) << error;
    source_ = v.path;
  }

  testmedia::TempDir dir_;
  std::string source_;
};

TEST_F(EditColours, PreviewAndOutputAgreeForEachSetting) {
  const Setting settings[] = {
      {"brighter", 40, 50, 150, 50, FX::None},
      {"darker", -30, 50, 150, 50, FX::None},
      {"less_contrast", 0, 25, 150, 50, FX::None},
      {"more_contrast", 0, 80, 150, 50, FX::None},
      {"more_colour", 0, 50, 260, 50, FX::None},
      {"less_colour", 0, 50, 40, 50, FX::None},
      {"gamma_down", 0, 50, 150, 30, FX::None},
      {"gamma_up", 0, 50, 150, 80, FX::None},
      // The mix: brightness up, contrast down, saturation up, BGR.
      {"mix_bgr", 30, 30, 220, 50, FX::SwapRB},
      {"gray", 10, 50, 150, 50, FX::Gray},
      {"sepia", 0, 60, 150, 50, FX::Sepia},
      {"negative", 20, 60, 200, 60, FX::Negative},
  };
  testmedia::DecodedFrame src;
  std::string error;
  ASSERT_TRUE(testmedia::decode_video_frame(source_, kAt, &src, &error)) << error;
  const cv::Mat source = ToBgr(src.image);
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.name);
    // The preview: the player's frame at the preview size, the colour steps.
    cv::Mat preview;
    cv::resize(source, preview, orv::player::kPreviewSize, 0, 0, cv::INTER_LINEAR);
    orv::player::ColourEdits c;
    c.brightness = s.brightness;
    c.contrast = s.contrast;
    c.saturation_on = true;
    c.saturation = s.saturation;
    c.gamma = s.gamma;
    c.effects = {s.effect == FX::Gray, false, s.effect == FX::Sepia, s.effect == FX::Negative,
                 false,                s.effect == FX::SwapRB, false, false};
    orv::player::apply_colour_steps(preview, nullptr, c, true);
    preview = orv::player::to_bgr8(preview);

    cv::Mat output = Converted(RecordFor(CString::FromUtf8(source_), s), {L"effect"});
    ASSERT_FALSE(output.empty());
    cv::resize(output, output, orv::player::kPreviewSize, 0, 0, cv::INTER_LINEAR);
    // Points of the gradient, clear of the moving square's row and the marker.
    int points = 0, close = 0, worst = 0;
    for (int y = 40; y < 146; y += 12) {
      if (y > 55 && y < 95) continue;
      for (int x = 20; x < 250; x += 12, ++points) {
        const cv::Vec3b a = preview.at<cv::Vec3b>(y, x), b = output.at<cv::Vec3b>(y, x);
        int d = 0;
        for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(a[k] - b[k]));
        worst = std::max(worst, d);
        close += d <= 12;
      }
    }
    EXPECT_GE(close, points * 95 / 100) << "worst difference " << worst;
    EXPECT_LE(worst, 28);
  }
}


}  // namespace

// Where the text is in a picture: its columns and rows as shares of the
// picture's width and height, found by its magenta.
struct TextSpan {
  double left = 1, right = 0, top = 1, bottom = 0;
  int pixels = 0;
};

TextSpan FindText(const cv::Mat& bgr) {
  TextSpan t;
  for (int y = 0; y < bgr.rows; ++y)
    for (int x = 0; x < bgr.cols; ++x) {
      const cv::Vec3b c = bgr.at<cv::Vec3b>(y, x);
      if (!(c[2] > 150 && c[0] > 150 && c[1] < 110)) continue;
      ++t.pixels;
      t.left = std::min(t.left, static_cast<double>(x) / bgr.cols);
      t.right = std::max(t.right, static_cast<double>(x + 1) / bgr.cols);
      t.top = std::min(t.top, static_cast<double>(y) / bgr.rows);
      t.bottom = std::max(t.bottom, static_cast<double>(y + 1) / bgr.rows);
    }
  return t;
}

// The player's frame road on one decoded source frame: the picture the
// preview shows with the applied edits.
cv::Mat PreviewPicture(const testmedia::RgbImage& image, const orv::player::EditSnapshot& edits) {
  AVFrame* frame = av_frame_alloc();
  frame->width = image.width;
  frame->height = image.height;
  frame->format = AV_PIX_FMT_RGB24;
  if (av_frame_get_buffer(frame, 0) < 0) {
    av_frame_free(&frame);
    return {};
  }
  for (int y = 0; y < image.height; ++y)
    std::memcpy(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0],
                image.pixels.data() + static_cast<std::size_t>(y) * image.width * 3,
                static_cast<std::size_t>(image.width) * 3);
  orv::player::FrameRoadState state;  // no folder: no snapshot files
  orv::player::PreviewFrames frames;
  orv::player::player_frame_road(frame, edits, state, L"", &frames);
  av_frame_free(&frame);
  return frames.effect_frame.empty() ? cv::Mat() : orv::player::to_bgr8(frames.effect_frame);
}

// The text watermark in the output where the preview shows it, at its size,
// for crops and turns that change the picture it is placed on, and for texts
// longer than the room right of their place or than the whole picture: those
// are kept inside the frame in both, as the Watermark tab keeps its box.
TEST_F(EditColours, TextMarkSitsInTheOutputWhereThePreviewShowsIt) {
  MakeSource(640, 360);
  struct Row {
    const char* name;
    CRect crop;  // 260 x 140 units; empty: no crop
    int turn;    // clockwise degrees
    const wchar_t* text;
    int left, top;  // 267 x 140 units
    const wchar_t* size;
    bool pushedIn;  // longer than the room right of its place
    bool markFirst = false;  // the mark applied before the crop and turn
  };
  const Row rows[] = {
      {"plain", CRect(), 0, L"Mark", 20, 20, L"16", false},
      {"left_half_turned", CRect(0, 0, 130, 140), 90, L"Mark", 30, 40, L"16", false},
      // The shape: a wide band kept and turned, a narrow tall picture.
      {"band_turned", CRect(0, 34, 260, 114), 90, L"Hello", 40, 60, L"26", false},
      {"band_turned_long", CRect(0, 34, 260, 114), 90, L"Hello there", 170, 60, L"26", true},
      {"plain_long_right", CRect(), 0, L"A long watermark", 200, 100, L"16", true},
      {"wider_than_frame", CRect(0, 34, 260, 114), 90, L"Orvandel watermark text", 10, 30, L"26", true},
      // Placed first, then turned (and cropped): drawn before the turn, the
      // text ran on its side down the picture's edge, in the preview and the file.
      {"placed_then_turned", CRect(0, 0, 260, 140), 90, L"HOLA MUNDO", 20, 20, L"16", false, true},
      {"placed_then_cropped_turned", CRect(0, 34, 260, 114), 90, L"HOLA", 30, 40, L"16", false, true},
  };
  CBrannochApp& app = theApp;
  const CString source = CString::FromUtf8(source_);
  testmedia::DecodedFrame src;
  std::string error;
  ASSERT_TRUE(testmedia::decode_video_frame(source_, kAt, &src, &error)) << error;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const bool crop = !row.crop.IsRectEmpty();
    AllEffectApplied r;
    r.m_strSourcePath = r.m_strEditInput = source;
    r.m_bCrop = crop ? 1 : 0;
    r.m_nCropLeft = row.crop.left;
    r.m_nCropTop = row.crop.top;
    r.m_nCropRight = row.crop.right;
    r.m_nCropBottom = row.crop.bottom;
    r.m_bRotateCw = row.turn ? 1 : 0;
    r.m_nRotateCwAngle = row.turn;
    r.m_bTextMark = 1;
    r.m_strMarkText = row.text;
    r.m_strFontFace = L"Arial";
    r.m_strFontSize = row.size;
    r.m_strFontColour = L"ff00ff";
    r.m_nMarkLeft = row.left;
    r.m_nMarkTop = row.top;
    const std::vector<const wchar_t*> order = row.markFirst ? std::vector<const wchar_t*>{L"watermark", L"crop"}
                                              : crop        ? std::vector<const wchar_t*>{L"crop", L"watermark"}
                                                            : std::vector<const wchar_t*>{L"watermark"};

    // The editor's state for the same edits, as its tabs leave it.
    app.m_strPreviewFile = source;
    app.m_nCurrentView = 3;
    app.m_stCurrentEffects = r;
    app.m_bCropApplied = crop ? 1 : 0;
    app.m_rcCrop = row.crop;
    app.m_bRotateCw = row.turn ? 1 : 0;
    app.m_nRotateCwAngle = row.turn;
    app.m_bRotateAcw = app.m_bFlipHorizontal = app.m_bFlipVertical = 0;
    app.m_bEffectsApplied = 0;
    app.m_bWatermarkApplied = 1;
    app.m_bWatermarkImage = 0;
    app.m_rcWatermark = CRect(row.left, row.top, 60, 20);
    app.m_strMarkText = row.text;
    app.m_strMarkFont = L"Arial";
    app.m_strMarkFontSize = row.size;
    app.m_clrWatermarkText[0] = 255;
    app.m_clrWatermarkText[1] = 0;
    app.m_clrWatermarkText[2] = 255;
    app.m_arrEffectOrder.RemoveAll();
    for (const wchar_t* effect : order) {
      OrderEfect o;
      o.m_strFile = source;
      o.m_strEffect = effect;
      o.m_nApplied = 1;
      app.m_arrEffectOrder.Add(o);
    }
    const cv::Mat preview = PreviewPicture(src.image, orv::app::preview_edit_snapshot(app));
    ASSERT_FALSE(preview.empty());
    const cv::Mat output = Converted(r, order);
    ASSERT_FALSE(output.empty());
    app.m_bWatermarkApplied = app.m_bCropApplied = app.m_bRotateCw = 0;
    app.m_stCurrentEffects = AllEffectApplied{};

    const TextSpan p = FindText(preview), o = FindText(output);
    std::printf("%-18s output %dx%d  preview [%.3f %.3f]x[%.3f %.3f]  output [%.3f %.3f]x[%.3f %.3f]\n", row.name,
                output.cols, output.rows, p.left, p.right, p.top, p.bottom, o.left, o.right, o.top, o.bottom);
    ASSERT_GT(p.pixels, 0);
    ASSERT_GT(o.pixels, 20);
    EXPECT_NEAR(p.left, o.left, 0.03);
    EXPECT_NEAR(p.right, o.right, 0.03);
    EXPECT_NEAR(p.top, o.top, 0.03);
    EXPECT_NEAR(p.bottom, o.bottom, 0.03);
    // Upright: one line of text, wider than tall, in both.
    EXPECT_GT((o.right - o.left) * output.cols, 1.5 * (o.bottom - o.top) * output.rows) << "the output's text is on its side";
    EXPECT_GT((p.right - p.left) * preview.cols, 1.5 * (p.bottom - p.top) * preview.rows) << "the preview's text is on its side";
    // Inside the frame: the whole text where it fits in it, else from its left edge.
    const double placed = (std::floor(output.cols / 267.0 * row.left) + 10) / output.cols;
    if (row.pushedIn) {
      EXPECT_LT(o.left, placed - 0.02) << "the text stayed where it runs off the frame";
      EXPECT_GT(o.right, 0.9);
    } else {
      EXPECT_NEAR(o.left, placed, 0.02);
    }
  }
}

// A text mark at its default place on a picture a quarter turn stands
// upright: its accents show above the small letters in the preview as in
// the output. Measured against the text with its last letters bare (the
// tallest letter, which the text is placed by, is the same): the top of the
// mark over them ("ñü" against "nu") rises by the accents.
TEST_F(EditColours, TextMarkAccentsShowOnAnUprightTurnedPicture) {
  MakeSource(1082, 626);
  CBrannochApp& app = theApp;
  const CString source = CString::FromUtf8(source_);
  testmedia::DecodedFrame src;
  std::string error;
  ASSERT_TRUE(testmedia::decode_video_frame(source_, kAt, &src, &error)) << error;
  // The rise over the last third of the mark's width, in parts of its height.
  const auto rise = [](const cv::Mat& bgr) {
    const TextSpan t = FindText(bgr);
    const int x0 = static_cast<int>((t.left + (t.right - t.left) * 2 / 3) * bgr.cols);
    const int x1 = static_cast<int>(t.right * bgr.cols);
    int top = bgr.rows;
    for (int y = 0; y < bgr.rows && top == bgr.rows; ++y)
      for (int x = x0; x < x1; ++x) {
        const cv::Vec3b c = bgr.at<cv::Vec3b>(y, x);
        if (c[2] > 150 && c[0] > 150 && c[1] < 110) {
          top = y;
          break;
        }
      }
    return std::pair<double, double>(static_cast<double>(top) / bgr.rows, t.bottom - t.top);
  };
  struct Seen {
    std::pair<double, double> preview, output;
  };
  const auto run = [&](const wchar_t* text) {
    AllEffectApplied r;
    r.m_strSourcePath = r.m_strEditInput = source;
    r.m_bCrop = 1;
    r.m_nCropRight = 260;
    r.m_nCropBottom = 140;
    r.m_bRotateCw = 1;
    r.m_nRotateCwAngle = 90;
    r.m_bTextMark = 1;
    r.m_strMarkText = text;
    r.m_strFontFace = L"Arial";
    r.m_strFontSize = L"16";
    r.m_strFontColour = L"ff00ff";
    const std::vector<const wchar_t*> order{L"crop", L"watermark"};
    app.m_strPreviewFile = source;
    app.m_nCurrentView = 4;
    app.m_stCurrentEffects = r;
    app.m_bCropApplied = 1;
    app.m_rcCrop = CRect(0, 0, 260, 140);
    app.m_bRotateCw = 1;
    app.m_nRotateCwAngle = 90;
    app.m_bRotateAcw = app.m_bFlipHorizontal = app.m_bFlipVertical = 0;
    app.m_bEffectsApplied = 0;
    app.m_bWatermarkApplied = 1;
    app.m_bWatermarkImage = 0;
    app.m_rcWatermark = CRect(0, 0, 10, 20);
    app.m_strMarkText = text;
    app.m_strMarkFont = L"Arial";
    app.m_strMarkFontSize = L"16";
    app.m_clrWatermarkText[0] = 255;
    app.m_clrWatermarkText[1] = 0;
    app.m_clrWatermarkText[2] = 255;
    app.m_arrEffectOrder.RemoveAll();
    for (const wchar_t* effect : order) {
      OrderEfect o;
      o.m_strFile = source;
      o.m_strEffect = effect;
      o.m_nApplied = 1;
      app.m_arrEffectOrder.Add(o);
    }
    const cv::Mat preview = PreviewPicture(src.image, orv::app::preview_edit_snapshot(app));
    const cv::Mat output = Converted(r, order);
    app.m_bWatermarkApplied = app.m_bCropApplied = app.m_bRotateCw = 0;
    app.m_stCurrentEffects = AllEffectApplied{};
    EXPECT_FALSE(preview.empty());
    EXPECT_EQ(output.cols, 626);
    EXPECT_EQ(output.rows, 1082);
    return Seen{preview.empty() ? std::pair<double, double>{} : rise(preview),
                output.empty() ? std::pair<double, double>{} : rise(output)};
  };
  const Seen plain = run(L"Año nu");
  const Seen accented = run(L"Año ñü");
  if (HasFatalFailure()) return;
  std::printf("preview top %.4f/%.4f height %.4f; output top %.4f/%.4f height %.4f\n", plain.preview.first,
              accented.preview.first, accented.preview.second, plain.output.first, accented.output.first,
              accented.output.second);
  EXPECT_GT(accented.output.first, 0.0) << "the output's accents are cut at its top";
  EXPECT_GT((plain.output.first - accented.output.first) / accented.output.second, 0.15);
  EXPECT_GT(accented.preview.first, 0.0) << "the preview's accents are cut at its top";
  EXPECT_GT((plain.preview.first - accented.preview.first) / accented.preview.second, 0.15);
}

// Colour bars at 1280 x 720, bar by bar: the mean of each bar's box in the
// preview and in the output differ by at most 12 per channel, for mixes of
// every slider with a named effect, and with gamma; the same after the
// editor opens the file again from its stored record.
TEST_F(EditColours, BarsAgreeBarByBarBeforeAndAfterAReopen) {
  CBrannochApp& app = theApp;
  MakeSource(1280, 720);
  const std::string bars = dir_.path("bars.mp4");
  // The seven 75 % bars over the whole picture: white, yellow, cyan, green, magenta, red, blue.
  const char* colours[] = {"0xBFBFBF", "0xBFBF00", "0x00BFBF", "0x00BF00", "0xBF00BF", "0xBF0000", "0x0000BF"};
  std::string graph;
  for (int k = 0; k < 7; ++k)
    graph += std::string(k ? "," : "") + "drawbox=x=" + std::to_string(k * 1280 / 7) + ":y=0:w=" +
             std::to_string(1280 / 7 + 1) + ":h=720:color=" + colours[k] + ":t=fill";
  ASSERT_EQ(test_support::run_engine({"-i", source_, "-vf", graph, "-c:v", "mpeg4", "-q:v", "2", "-y", bars}), 0);
  source_ = bars;
  const CString source = CString::FromUtf8(bars);
  testmedia::DecodedFrame src;
  std::string error;
  ASSERT_TRUE(testmedia::decode_video_frame(bars, kAt, &src, &error)) << error;
  const cv::Mat frame = ToBgr(src.image);
  const Setting settings[] = {
      {"bgr_brightness_contrast_saturation", 29, 30, 220, 50, FX::SwapRB},
      {"sepia", 13, 57, 150, 50, FX::Sepia},
      {"grey", -17, 50, 150, 50, FX::Gray},
      {"gamma", 0, 50, 150, 73, FX::None},
  };
  // The mean of bar k's box (its middle half, the upper half of the picture).
  auto bar = [](const cv::Mat& m, int k) {
    const cv::Rect box(m.cols * (4 * k + 1) / 28, m.rows / 10, m.cols / 14, m.rows * 2 / 5);
    return cv::mean(m(box));
  };
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.name);
    const AllEffectApplied record = RecordFor(source, s);
    cv::Mat output = Converted(record, {L"effect"});
    ASSERT_FALSE(output.empty());
    ASSERT_EQ(output.cols, 1280);
    // As the Effects tab shows it, then as the editor opened again on the
    // stored record shows it.
    orv::player::ColourEdits live;
    live.brightness = s.brightness;
    live.contrast = s.contrast;
    live.saturation_on = true;
    live.saturation = s.saturation;
    live.gamma = s.gamma;
    live.effects = {s.effect == FX::Gray, false, s.effect == FX::Sepia, s.effect == FX::Negative,
                    false,                s.effect == FX::SwapRB, false, false};
    AllEffectApplied stored = record;
    stored.m_dSaturationSet = 1;
    app.m_arrFileEffects.RemoveAll();
    app.m_arrFileEffects.Add(stored);
    orv::editor::LoadStoredEdits(app, source);
    // The Watermark tab's preview of the reopened file: the player's own road.
    app.m_nCurrentView.store(4);
    app.m_bWatermarkTabActive.store(1);
    const orv::player::EditSnapshot snapshot = orv::app::preview_edit_snapshot(app);
    const orv::player::ColourEdits reopened = snapshot.applied.colour;
    const cv::Mat road = PreviewPicture(src.image, snapshot);
    app.m_bWatermarkTabActive.store(0);
    app.m_nCurrentView.store(0);
    app.m_arrFileEffects.RemoveAll();
    ASSERT_FALSE(road.empty());
    EXPECT_EQ(reopened.brightness, s.brightness);
    EXPECT_EQ(reopened.contrast, s.contrast);
    EXPECT_EQ(reopened.gamma, s.gamma);
    EXPECT_NEAR(reopened.saturation, s.saturation, 1e-9);
    for (const auto& [c, when] : {std::pair{live, "applied"}, std::pair{reopened, "reopened"}}) {
      cv::Mat preview;
      cv::resize(frame, preview, orv::player::kPreviewSize, 0, 0, cv::INTER_LINEAR);
      orv::player::apply_colour_steps(preview, nullptr, c, true);
      preview = orv::player::to_bgr8(preview);
      if (std::string(when) == "reopened") preview = road;
      for (int k = 0; k < 7; ++k) {
        const cv::Scalar p = bar(preview, k), o = bar(output, k);
        const double d = std::max({std::abs(p[0] - o[0]), std::abs(p[1] - o[1]), std::abs(p[2] - o[2])});
        EXPECT_LE(d, 12.0) << when << ", bar " << k << ": preview " << p[2] << "," << p[1] << "," << p[0]
                           << " output " << o[2] << "," << o[1] << "," << o[0];
      }
    }
  }
}

namespace {

// The colour description GStreamer reads in an MP4's H.264 stream, as
// "range:matrix:transfer:primaries" or a name ("bt709"); "" when untagged.
std::string ColorimetryOf(const std::string& file) {
  const std::string command =
      "gst-launch-1.0 -v filesrc location='" + file + "' ! qtdemux ! h264parse ! fakesink num-buffers=1 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "?";
  std::string text;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  if (pclose(pipe) != 0) return "?";
  const std::string key = "colorimetry=(string)";
  const size_t at = text.find(key);
  if (at == std::string::npos) return {};
  const size_t from = at + key.size();
  return text.substr(from, text.find_first_of(",; \n", from) - from);
}

}  // namespace

// A BT.709 source keeps its colour description through edits that change no
// colours: a brightness change, a text mark, and a working file of the
// editor (subtitles burned in) converted in its place. A colour mixer's
// output keeps the source's primaries and transfer and says BT.601 for its
// matrix, which it wrote. Before, all came out untagged but the mixer's matrix.
TEST_F(EditColours, ABt709SourceKeepsItsColourDescriptionThroughEditsThatKeepItsColours) {
  if (std::system("command -v gst-launch-1.0 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gst-launch-1.0";
  const std::string plain = source_;
  source_ = dir_.path("hd709.mp4");
  ASSERT_EQ(test_support::run_engine({"-i", plain, "-c:v", "libx264", "-color_primaries", "bt709", "-color_trc",
                                      "bt709", "-colorspace", "bt709", "-color_range", "tv", "-y", source_}),
            0);
  ASSERT_EQ(ColorimetryOf(source_), "bt709");
  // What the Subtitle tab leaves: an MPEG-4 transport stream, which says nothing of colours.
  const std::string working = dir_.path("data/sub1.ts");
  fs::create_directories(dir_.path("data"));
  ASSERT_EQ(test_support::run_engine({"-i", source_, "-c:v", "libxvid", "-q:v", "2", "-y", working}), 0);
  const CString source = CString::FromUtf8(source_);

  AllEffectApplied brighter = RecordFor(source, {"brighter", 20, 50, 100, 10, FX::None});
  AllEffectApplied gray = RecordFor(source, {"gray", 0, 50, 100, 10, FX::Gray});
  AllEffectApplied text;
  text.m_strSourcePath = text.m_strEditInput = source;
  text.m_bTextMark = 1;
  text.m_strMarkText = L"Orvandel";
  text.m_strFontFace = L"Arial";
  text.m_strFontSize = L"16";
  text.m_strFontColour = L"ffffff";
  AllEffectApplied none;
  none.m_strSourcePath = source;
  none.m_strEditInput = CString::FromUtf8(working);
  struct Road {
    const char* name;
    const AllEffectApplied* record;
    const wchar_t* order;
    std::string input;
    std::string want;
  };
  const Road roads[] = {
      {"brightness", &brighter, L"effect", {}, "bt709"},
      {"text mark", &text, L"watermark", {}, "bt709"},
      {"subtitled working file", &none, L"subtitle", working, "bt709"},
      {"gray", &gray, L"effect", {}, "2:4:5:1"},
  };
  CBrannochApp& app = theApp;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    app.m_arrEditedFiles.RemoveAll();
    if (!road.input.empty()) {
      structEdid edited;
      edited.m_strSourcePath = source;
      edited.m_strEditedPath = CString::FromUtf8(road.input);
      edited.m_bEdited = 1;
      app.m_arrEditedFiles.Add(edited);
    }
    const std::string out = ConvertedFile(*road.record, {road.order}, road.input);
    app.m_arrEditedFiles.RemoveAll();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(ColorimetryOf(out), road.want);
  }
}
