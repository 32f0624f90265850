// The Watermark tab hosted by a plain parent window, driven as a user would:
// the kind radios, the file and colour dialogs, typing, the size list, a drag
// of the placement box, the opacity slider, Apply, Reset and OK. What it
// recorded is converted (the text by the conversion's filter chain, the
// picture by its pre-pass first) and the output's frames are decoded.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "app/argv.h"
#include "controls/picture_tracking.h"
#include "editor/Watermark.h"
#include "engine/ffmpeg.h"
#include "platform/backend/backend.h"
#include "platform/comdlg/commdlg.h"
#include "tests/editor/tab_host.h"
#include "tests/support/engine_runs.h"
#include "tests/support/odd_names.h"
#include "tools/testmedia/testmedia.h"

namespace {

using orv::platform::test::MessageSpy;
namespace ids = orv::platform;

class WatermarkTabTest : public orv::test::TabTest<Watermark> {
 protected:
  // A tracker box where the pane shows it, in the whole frame's 401 x 228.
  static CRect Whole(const CRect& shown) { return orv::controls::ToWholeControl(shown, theApp.m_rcPlacementPicture); }
  void SetUp() override {
    CBrannochApp& app = theApp;
    app.m_bWatermarkApplied = app.m_bWatermarkImage = app.m_bWatermarkImageLoaded = 0;
    app.m_bEffectMirror = app.m_bEffectsApplied = app.m_bCropApplied = 0;
    app.m_bPreviewEnded = 0;
    app.m_arrWatermarkFiles.RemoveAll();
    app.m_vecWatermarkPrepassJobs.clear();
    app.m_vecWatermarkPrepassArgs.clear();
    app.m_stWatermarkScratch = structEdidW{};
    app.m_strWatermarkImage.Empty();
    app.m_matWatermarkImage.release();
    app.m_strOriginalInfo.Empty();
    ResetRecords();
    orv::platform::ClearMessageBoxLog();
  }
  // The left half cropped and turned a quarter clockwise, as the Crop tab's
  // Apply leaves it.
  static void CropLeftHalfTurned(const std::string& clip) {
    CBrannochApp& app = theApp;
    AllEffectApplied& r = app.m_stCurrentEffects;
    r.m_strSourcePath = r.m_strEditInput = CString::FromUtf8(clip);
    r.m_bCrop = 1;
    r.m_nCropLeft = r.m_nCropTop = 0;
    r.m_nCropRight = 130;
    r.m_nCropBottom = 140;
    r.m_strCropWidth = L"320";
    r.m_strCropHeight = L"360";
    r.m_bRotateCw = 1;
    r.m_nRotateCwAngle = 90;
    app.m_bCropApplied = 1;
    app.m_rcCrop = CRect(0, 0, 130, 140);
    app.m_bRotateCw = 1;
    app.m_nRotateCwAngle = 90;
    orv::editor::AppendOrder(app, r.m_strSourcePath, L"crop");
  }
  // The file the editor has open.
  void OpenOn(const std::string& clip) {
    theApp.m_strPreviewFile = CString::FromUtf8(clip);
    theApp.m_strWatermarkSource = theApp.m_strPreviewFile;
    theApp.m_stCurrentEffects.m_strSourcePath = theApp.m_strPreviewFile;
    Open();
  }
  std::string Clip(const std::string& name) {
    testmedia::MediaSpec spec;
    spec.path = dir.path(name);
    spec.duration = 1.0;
    spec.width = 640;
    spec.height = 360;
    spec.audio = false;
    return test_support::make_media_file(spec);
  }
  static std::vector<std::wstring> Messages() {
    std::vector<std::wstring> out;
    for (const auto& m : orv::platform::MessageBoxLog()) out.push_back(m.text);
    return out;
  }
  static bool Said(const std::wstring& text) {
    for (const auto& m : Messages())
      if (m == text) return true;
    return false;
  }
  void Retype(HWND edit, const std::wstring& text) {
    d.Click(edit);
    d.Key(VK_END);
    d.KeyWithShift(VK_HOME);
    d.Type(text);
  }
  // Browse, then the file dialog answered by typing the path.
  void Browse(const std::string& path, bool cancel = false) {
    d.Then([this, path, cancel] {
      HWND box = d.FindTopLevel(ids::kOpenCaption);
      ASSERT_NE(box, nullptr);
      if (cancel) {
        d.Key(VK_ESCAPE);
        return;
      }
      Retype(::GetDlgItem(box, ids::kIdPath), CString::FromUtf8(path).Str());
      d.Key(VK_RETURN);
    });
    Press(1122);
    d.RunUntilIdle();
  }
  CDropButton* Drop(int id) { return static_cast<CDropButton*>(CWnd::FromHandlePermanent(tab.GetDlgItem(id)->m_hWnd)); }
  void Pick(int id, const wchar_t* text) {
    CDropButton* drop = Drop(id);
    d.AdvanceClock(1000);
    d.Click(drop->m_hWnd);
    CDropList* list = drop->GetDropList();
    const int i = list->FindStringExact(-1, text);
    ASSERT_GE(i, 0);
    d.Click(d.ScreenPoint(list->m_hWnd, POINT{20, i * list->ItemHeight() + list->ItemHeight() / 2}));
    d.RunUntilIdle();
  }
  // The colour dialog answered with typed values.
  void PickColour(int r, int g, int b) {
    d.Then([this, r, g, b] {
      HWND box = d.FindTopLevel(ids::kColorCaption);
      ASSERT_NE(box, nullptr);
      Retype(::GetDlgItem(box, ids::kIdRed), std::to_wstring(r));
      Retype(::GetDlgItem(box, ids::kIdGreen), std::to_wstring(g));
      Retype(::GetDlgItem(box, ids::kIdBlue), std::to_wstring(b));
      d.Click(::GetDlgItem(box, IDOK));
    });
    d.AdvanceClock(1000);
    d.Click(Drop(1278)->m_hWnd);
    d.RunUntilIdle();
  }
  // The placement box dragged by its inside, in the preview's pixels.
  void DragBox(POINT from, POINT to) { orv::test::DragOnTracker(d, tab.GetDlgItem(1071)->m_hWnd, from, to, 2); }
  // The opacity slider dragged until it reads `value`.
  void DragOpacityTo(int value) {
    CWnd* slider = tab.GetDlgItem(1028);
    CRect r;
    slider->GetClientRect(&r);
    d.AdvanceClock(1000);
    POINT p = d.ScreenPoint(slider->m_hWnd, CPoint(r.Width() / 2, r.Height() / 2));
    d.ButtonDown(p);
    for (int step = 0; step < r.Width() && theApp.m_nWatermarkOpacity != value; ++step) {
      p.x += theApp.m_nWatermarkOpacity > value ? -1 : 1;
      d.MoveTo(p);
    }
    d.ButtonUp(p);
    d.RunUntilIdle();
  }
  // The conversion of the open file with the stored edits: the filter chain
  // the front end builds for it, through the engine.
  std::string Convert(const std::string& input, const std::string& name) {
    FileOutputSet job;
    job.m_strSourcePath = theApp.m_strPreviewFile;
    job.m_strOutputPath = CString::FromUtf8(dir.path(name));
    job.m_strFormat = L"MP4";
    job.m_nWidth = 640;
    job.m_nHeight = 360;
    CBrannochFrontEnd fe;
    chain = fe.BuildEditFilterChain(job).ToUtf8();
    const std::string out = dir.path(name);
    EXPECT_EQ(test_support::run_engine({"-i", input, "-vf", chain, "-c:v", "mpeg4", "-q:v", "2", "-an", "-y", out}), 0)
        << chain;
    return out;
  }
  // The conversion of the stored image watermark: the pre-pass first
  // ("Select" is the edited file, the trailing source is no engine
  // argument), then the file's own run on its output.
  std::string ConvertWithPrepass(const std::string& name) {
    EXPECT_EQ(theApp.m_vecWatermarkPrepassJobs.size(), 1u);
    if (theApp.m_vecWatermarkPrepassJobs.size() != 1u) return {};
    const EngineArgList prepass = theApp.m_vecWatermarkPrepassJobs[0];
    theApp.m_strSelectInput = theApp.m_arrWatermarkFiles[0].m_strEditedPath;
    theApp.m_bPrepassArgv = 1;
    char** argv = MakeEngineArgv(prepass);
    TranscodeJob job;
    job.mode = TRANSCODE_MODE_SILENT;
    const int pre = ffmpeg_main(&job, theApp.m_nEngineArgc, argv);
    FreeEngineArgv();
    theApp.m_bPrepassArgv = 0;
    EXPECT_EQ(pre, 0);
    return Convert(prepass[14].ToUtf8(), name);
  }
  // `alpha` of the colour (0xRRGGBB) over the pixel.
  static testmedia::Rgb Blend(uint32_t colour, testmedia::Rgb s, double alpha) {
    auto mix = [alpha](int top, int under) { return static_cast<uint8_t>(alpha * top + (1 - alpha) * under + 0.5); };
    return testmedia::Rgb{mix(colour >> 16 & 0xFF, s.r), mix(colour >> 8 & 0xFF, s.g), mix(colour & 0xFF, s.b)};
  }
  static testmedia::RgbImage Frame(const std::string& path, double t) {
    testmedia::DecodedFrame f;
    std::string error;
    EXPECT_TRUE(testmedia::decode_video_frame(path, t, &f, &error)) << error;
    return f.image;
  }
  // Mean absolute difference per channel between `got` and `want(x, y)` over a box.
  template <typename F>
  static double MeanDiff(const testmedia::RgbImage& got, int x0, int y0, int x1, int y1, F want) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const testmedia::Rgb a = got.at(x, y), b = want(x, y);
        sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        n += 3;
      }
    return n ? sum / n : 0;
  }

  testmedia::TempDir dir;
  std::string chain;
};

// The tab's look, as the Subtitle and Audio tabs have it: the preview in the
// middle of its frame lines with the player bar under it, nothing beside
// it; a paused preview loses the placement box (its guides) as soon as
// Apply takes it.
TEST_F(WatermarkTabTest, ThePreviewStandsInTheMiddleOfItsFrameAndApplyClearsTheBox) {
  OpenOn(Clip("clip.mp4"));
  auto rectOf = [&](int id) {
    CRect r;
    tab.GetDlgItem(id)->GetWindowRect(&r);
    tab.ScreenToClient(&r);
    return r;
  };
  const CRect preview = rectOf(1071), left = rectOf(1209), right = rectOf(1211), bar = rectOf(1154),
              settings = rectOf(1125);
  EXPECT_NEAR(preview.CenterPoint().x, (left.left + right.right) / 2, 1);
  EXPECT_LE(left.left, settings.left + 1);
  EXPECT_GE(right.right, settings.right - 1);
  EXPECT_EQ(bar.left, preview.left);
  for (int id : {1155, 1187, 1188, 1156}) {
    const CRect r = rectOf(id);
    EXPECT_GE(r.left, preview.left) << id;
    EXPECT_LE(r.right, preview.right) << id;
    EXPECT_GT(r.top, preview.bottom) << id;
  }
  ASSERT_TRUE(d.SaveWindow(host.m_hWnd, std::string(::testing::TempDir()) + "watermark_layout.png"));

  const std::string jpeg = dir.path("logo.jpg");
  ASSERT_TRUE(cv::imwrite(jpeg, cv::Mat(48, 80, CV_8UC3, cv::Scalar(255, 255, 255))));
  Browse(jpeg);  // the placement box with its green guides
  ASSERT_NE(theApp.m_pTracker, nullptr);
  HWND picture = tab.GetDlgItem(1071)->m_hWnd;
  // What shows against what the control paints afresh.
  auto shownDiffersFromFresh = [&] {
    d.RunUntilIdle();
    const auto shown = orv::platform::CaptureWindow(picture);
    ::RedrawWindow(picture, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    d.RunUntilIdle();
    const auto fresh = orv::platform::CaptureWindow(picture);
    if (!shown || !fresh) return -1;
    int differ = 0;
    for (int y = 0; y < shown->Height(); ++y)
      for (int x = 0; x < shown->Width(); ++x) differ += shown->Row(y)[x] != fresh->Row(y)[x];
    return differ;
  };
  const CRect box = theApp.m_pTracker->m_rect;
  d.RunUntilIdle();
  const auto withBox = orv::platform::CaptureWindow(picture);
  Press(1128);  // Apply
  EXPECT_EQ(U(Text(1128)), "Reset");
  EXPECT_EQ(theApp.m_pTracker, nullptr);
  EXPECT_EQ(shownDiffersFromFresh(), 0) << "the box stays on the paused preview";
  // And the box was there to go: the preview showed more before Apply.
  const auto without = orv::platform::CaptureWindow(picture);
  ASSERT_TRUE(withBox && without);
  int gone = 0;
  for (int y = 0; y < without->Height(); ++y)
    for (int x = 0; x < without->Width(); ++x) gone += withBox->Row(y)[x] != without->Row(y)[x];
  EXPECT_GT(gone, 2 * (box.Width() + box.Height()) / 3) << "no box showed";
}

TEST_F(WatermarkTabTest, RedTextPlacedBottomRightIsDrawnOnlyThereAsTyped) {
  const std::string clip = Clip("clip.mp4");
  OpenOn(clip);
  Press(1048);  // Add Text
  EXPECT_FALSE(tab.GetDlgItem(1122)->IsWindowVisible());
  EXPECT_TRUE(tab.GetDlgItem(1276)->IsWindowVisible());
  Pick(1276, L"Verdana");
  Pick(1277, L"26");
  PickColour(255, 0, 0);
  EXPECT_EQ(U(theApp.m_strMarkColour), "ff0000");
  d.Click(tab.GetDlgItem(1045)->m_hWnd);
  d.Type(L"Hi & 'yo'");
  EXPECT_EQ(U(theApp.m_strMarkText), "Hi & 'yo'");
  EXPECT_EQ(U(theApp.m_strMarkFontSize), "26");  // fits: not shrunk
  EXPECT_GT(theApp.m_nMarkTextWidth, 40);
  // The box frames the text as typed, from where it starts.
  ASSERT_NE(theApp.m_pTracker, nullptr);
  EXPECT_EQ(theApp.m_pTracker->m_rect.TopLeft(), CPoint(0, 0));
  // The text's size counts in the whole frame's 401 x 228, the box where the pane shows it.
  const CRect whole = Whole(theApp.m_pTracker->m_rect);
  EXPECT_GE(whole.Width(), theApp.m_nMarkTextWidth);
  EXPECT_GE(whole.Height(), theApp.m_nMarkTextHeight);
  DragBox(POINT{5, 10}, POINT{235, 160});
  ASSERT_NE(theApp.m_pTracker, nullptr);
  EXPECT_EQ(theApp.m_pTracker->m_rect.TopLeft(), CPoint(230, 150));
  EXPECT_GE(theApp.m_pTracker->m_rect.Width(), theApp.m_nMarkTextWidth);
  const std::string png = std::string(::testing::TempDir()) + "watermark_tab.png";
  ASSERT_TRUE(d.SaveWindow(host.m_hWnd, png));
  std::printf("watermark tab screenshot: %s\n", png.c_str());

  Press(1128);
  EXPECT_EQ(U(Text(1128)), "Reset");
  EXPECT_EQ(Orders(L"watermark"), 1);
  MessageSpy spy(host.m_hWnd);
  Press(1129);
  EXPECT_EQ(spy.Count(orv::editor::WM_EDITOR_TAB_DONE), 1u);
  EXPECT_EQ(Orders(L"watermark"), 1);  // OK of an applied mark adds none
  ASSERT_EQ(theApp.m_arrWatermarkFiles.GetSize(), 1);
  EXPECT_TRUE(theApp.m_arrWatermarkFiles[0].m_strImagePath.IsEmpty());
  ASSERT_EQ(theApp.m_vecWatermarkPrepassJobs.size(), 1u);
  EXPECT_TRUE(theApp.m_vecWatermarkPrepassJobs[0].empty());  // no stale picture arguments
  EXPECT_TRUE(Messages().empty());

  const std::string out = Convert(clip, "text.mp4");
  // The text went in escaped and literal.
  EXPECT_NE(chain.find("expansion=none"), std::string::npos) << chain;
  const testmedia::RgbImage got = Frame(out, 0.5), src = Frame(clip, 0.5);
  ASSERT_EQ(got.width, 640);
  int red[4] = {0, 0, 0, 0};
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x) {
      const testmedia::Rgb a = got.at(x, y), s = src.at(x, y);
      const bool newRed = a.r > 190 && a.g < 70 && a.b < 70 && (std::abs(a.b - s.b) > 40 || std::abs(a.g - s.g) > 40);
      if (newRed) ++red[(y >= 180 ? 2 : 0) + (x >= 320 ? 1 : 0)];
    }
  EXPECT_GT(red[3], 300) << "red pixels in the bottom-right quadrant";
  EXPECT_EQ(red[0] + red[1] + red[2], 0);
  // The top-left quadrant is the source (PSNR above 35 dB).
  double mse = 0;
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 320; ++x) {
      const testmedia::Rgb a = got.at(x, y), s = src.at(x, y);
      mse += (a.r - s.r) * (a.r - s.r) + (a.g - s.g) * (a.g - s.g) + (a.b - s.b) * (a.b - s.b);
    }
  mse /= 320.0 * 180 * 3;
  EXPECT_GT(10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9)), 35.0);
}

TEST_F(WatermarkTabTest, WhiteJpegAtHalfOpacityBlendsHalfWhiteIntoItsBox) {
  const std::string clip = Clip("clip.mp4");
  const std::string jpeg = dir.path("wm.jpg");
  ASSERT_TRUE(cv::imwrite(jpeg, cv::Mat(48, 80, CV_8UC3, cv::Scalar(255, 255, 255))));
  OpenOn(clip);
  EXPECT_EQ(IsDlgButtonChecked(tab.m_hWnd, 1047), BST_CHECKED);
  Browse(jpeg);
  EXPECT_EQ(U(Text(1045)), jpeg);
  ASSERT_NE(theApp.m_pTracker, nullptr);
  EXPECT_EQ(Whole(theApp.m_pTracker->m_rect), CRect(0, 0, 100, 60));
  EXPECT_EQ(theApp.m_rcSelection, CRect(0, 0, 66, 37));
  EXPECT_EQ(theApp.m_nImageWidth, 80);
  EXPECT_EQ(theApp.m_bWatermarkEditing.load(), 1);
  const std::string png = std::string(::testing::TempDir()) + "watermark_tab_image.png";
  ASSERT_TRUE(d.SaveWindow(host.m_hWnd, png));
  DragOpacityTo(50);
  ASSERT_EQ(theApp.m_nWatermarkOpacity, 50);
  Press(1128);
  EXPECT_EQ(U(Text(1128)), "Reset");
  Press(1129);
  ASSERT_EQ(theApp.m_arrWatermarkFiles.GetSize(), 1);
  ASSERT_EQ(theApp.m_vecWatermarkPrepassJobs.size(), 1u);
  const EngineArgList prepass = theApp.m_vecWatermarkPrepassJobs[0];
  ASSERT_EQ(prepass.size(), 16u);
  EXPECT_EQ(U(prepass[2]), "Select");
  EXPECT_EQ(U(prepass[4]), jpeg);
  // 640 x 360 and the default box: 159 x 94 at 0, 0; a picture without alpha gets one first.
  EXPECT_EQ(U(prepass[6]),
            "scale=640x360[top];scale=159x94,format=yuva420p,lut=a=val*0.500000[bottom]; "
            "[top][bottom]overlay=x=(0):y=(0),format=yuv420p");
  EXPECT_EQ(U(prepass[15]), clip);
  EXPECT_EQ(Orders(L"watermark"), 1);

  EXPECT_EQ(U(theApp.m_arrWatermarkFiles[0].m_strImagePath), jpeg);
  const std::string out = ConvertWithPrepass("image.mp4");
  const testmedia::RgbImage got = Frame(out, 0.5), src = Frame(clip, 0.5);
  EXPECT_LT(MeanDiff(got, 6, 6, 150, 88, [&](int x, int y) { return Blend(0xFFFFFF, src.at(x, y), 0.5); }), 12.0);
  EXPECT_LT(MeanDiff(got, 200, 200, 630, 350, [&](int x, int y) { return src.at(x, y); }), 6.0);
}

// The left half cropped and turned a quarter clockwise, as the Crop tab's
// Apply leaves it; a white picture placed bottom-right on the Watermark
// tab's preview of that picture is found bottom-right in the output, and
// nowhere else.
TEST_F(WatermarkTabTest, ALogoPlacedOnACroppedTurnedPreviewLandsThereInTheOutput) {
  const std::string clip = Clip("clip.mp4");
  const std::string jpeg = dir.path("logo.jpg");
  ASSERT_TRUE(cv::imwrite(jpeg, cv::Mat(48, 80, CV_8UC3, cv::Scalar(255, 255, 255))));
  CropLeftHalfTurned(clip);
  OpenOn(clip);
  Browse(jpeg);
  ASSERT_NE(theApp.m_pTracker, nullptr);
  const CRect start = theApp.m_pTracker->m_rect;
  // To the preview's bottom-right corner.
  DragBox(CPoint(start.CenterPoint()), CPoint(start.CenterPoint().x + 401 - start.right, start.CenterPoint().y + 228 - start.bottom));
  d.RunUntilIdle();
  Press(1128);
  Press(1129);
  const std::string out = ConvertWithPrepass("logo.mp4");
  ASSERT_FALSE(out.empty());
  const std::string plain = Convert(clip, "plain.mp4");
  // Read with OpenCV: the test media tool's converter writes past a 360-wide row.
  auto frame = [](const std::string& path) {
    cv::VideoCapture cap(path, cv::CAP_FFMPEG);
    cv::Mat m;
    cap.set(cv::CAP_PROP_POS_MSEC, 500);
    cap.read(m);
    return m;
  };
  const cv::Mat got = frame(out), ref = frame(plain);
  ASSERT_EQ(got.cols, 360);
  ASSERT_EQ(got.rows, 320);
  ASSERT_EQ(ref.size(), got.size());
  auto diff = [&](int x0, int y0, int x1, int y1) {
    cv::Mat a, b;
    got(cv::Rect(x0, y0, x1 - x0, y1 - y0)).convertTo(a, CV_32F);
    ref(cv::Rect(x0, y0, x1 - x0, y1 - y0)).convertTo(b, CV_32F);
    const cv::Scalar m = cv::mean(cv::abs(a - b));
    return (m[0] + m[1] + m[2]) / 3;
  };
  // The box: the preview's last quarter across and down, of 360 x 320.
  EXPECT_GT(diff(285, 250, 350, 312), 30.0) << "no logo bottom-right";
  EXPECT_LT(diff(10, 250, 75, 312), 6.0) << "a logo bottom-left";
  EXPECT_LT(diff(285, 10, 350, 70), 6.0) << "a logo top-right";
  EXPECT_LT(diff(10, 10, 75, 70), 6.0) << "a logo top-left";
}

// The same cropped, turned picture: a red text placed in the lower right of
// the preview is drawn there in the output (360 x 320), not where the
// unturned crop's size would put it.
TEST_F(WatermarkTabTest, ATextPlacedOnACroppedTurnedPreviewLandsThereInTheOutput) {
  const std::string clip = Clip("clip.mp4");
  CropLeftHalfTurned(clip);
  OpenOn(clip);
  Press(1048);  // Add Text
  Pick(1277, L"12");
  PickColour(255, 0, 0);
  d.Click(tab.GetDlgItem(1045)->m_hWnd);
  d.Type(L"Hi");
  ASSERT_NE(theApp.m_pTracker, nullptr);
  const CRect start = theApp.m_pTracker->m_rect;
  // Its top-left to 80 % across and 75 % down the shown picture (the 401 x 228 of the output).
  const CPoint to(320, 171);
  const CPoint toShown = orv::controls::ToShownPicture(CRect(to, to), theApp.m_rcPlacementPicture).TopLeft();
  DragBox(start.TopLeft() + CPoint(5, 5), toShown + CPoint(5, 5));
  ASSERT_NE(theApp.m_pTracker, nullptr);
  const CPoint placed = Whole(theApp.m_pTracker->m_rect).TopLeft();
  ASSERT_LT(std::abs(placed.x - to.x) + std::abs(placed.y - to.y), 6);
  Press(1128);
  Press(1129);
  const std::string out = Convert(clip, "text turned.mp4");
  const testmedia::RgbImage got = Frame(out, 0.5);
  ASSERT_EQ(got.width, 360);
  ASSERT_EQ(got.height, 320);
  int left = got.width, top = got.height, n = 0;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x) {
      const testmedia::Rgb a = got.at(x, y);
      if (a.r > 190 && a.g < 70 && a.b < 70) {
        left = std::min(left, x);
        top = std::min(top, y);
        ++n;
      }
    }
  ASSERT_GT(n, 30) << "no red text in the output";
  // Where the box sits on the preview, as parts of the output picture.
  const double wantX = placed.x / 401.0 * got.width, wantY = placed.y / 228.0 * got.height;
  EXPECT_NEAR(left, wantX, 0.06 * got.width) << chain;
  EXPECT_NEAR(top, wantY, 0.06 * got.height) << chain;
}

TEST_F(WatermarkTabTest, CancelAndFailuresLeaveTheTabAsItWas) {
  const std::string clip = Clip("clip.mp4");
  const std::string good = dir.path("good.png"), broken = dir.path("broken.jpg");
  ASSERT_TRUE(cv::imwrite(good, cv::Mat(20, 30, CV_8UC3, cv::Scalar(0, 0, 255))));
  std::ofstream(broken) << "not a picture at all";
  OpenOn(clip);
  // Cancel: nothing changes and the preview draws again.
  Browse(good, true);
  EXPECT_EQ(theApp.m_bSuspendDisplay.load(), 0);
  EXPECT_EQ(theApp.m_pTracker, nullptr);
  EXPECT_TRUE(Text(1045).IsEmpty());
  // Apply with no picture: refused, nothing recorded.
  Press(1128);
  EXPECT_TRUE(Said(L"Select the file path to add a watermark image."));
  EXPECT_EQ(U(Text(1128)), "Apply");
  EXPECT_EQ(Orders(L"watermark"), 0);
  // A picture, then one that does not decode: no picture is left, the kind stays picture.
  Browse(good);
  EXPECT_FALSE(theApp.m_matWatermarkImage.empty());
  Browse(broken);
  EXPECT_TRUE(Said(L"Unsupported image format"));
  EXPECT_TRUE(theApp.m_matWatermarkImage.empty());
  EXPECT_EQ(theApp.m_bWatermarkImage, 1);
  EXPECT_EQ(IsDlgButtonChecked(tab.m_hWnd, 1047), BST_CHECKED);
  EXPECT_EQ(theApp.m_pTracker, nullptr);
  EXPECT_TRUE(Text(1045).IsEmpty());
  EXPECT_TRUE(theApp.m_strWatermarkImage.IsEmpty());
  Press(1128);
  EXPECT_EQ(U(Text(1128)), "Apply");
  EXPECT_EQ(Orders(L"watermark"), 0);

  // Text: an empty Apply is refused and the text can still be typed.
  Press(1048);
  Press(1128);
  EXPECT_TRUE(Said(L"Enter the watermark text in textbox."));
  EXPECT_EQ(U(Text(1128)), "Apply");
  EXPECT_EQ(Orders(L"watermark"), 0);
  ASSERT_NE(theApp.m_pTracker, nullptr);
  d.Click(tab.GetDlgItem(1045)->m_hWnd);
  d.Type(L"ok");
  EXPECT_EQ(U(Text(1045)), "ok");
  // Reset after an Apply takes everything back.
  Press(1128);
  EXPECT_EQ(Orders(L"watermark"), 1);
  EXPECT_EQ(theApp.m_stCurrentEffects.m_bTextMark, 1);
  Press(1128);
  EXPECT_EQ(U(Text(1128)), "Apply");
  EXPECT_EQ(Orders(L"watermark"), 0);
  EXPECT_EQ(theApp.m_stCurrentEffects.m_bTextMark, 0);
  EXPECT_TRUE(Text(1045).IsEmpty());
  ASSERT_NE(theApp.m_pTracker, nullptr);
  EXPECT_EQ(Whole(theApp.m_pTracker->m_rect), CRect(0, 0, 10, 20));
  // OK with an empty text commits no watermark and no order entry.
  Press(1129);
  EXPECT_EQ(theApp.m_arrFileEffects[0].m_bTextMark, 0);
  EXPECT_EQ(theApp.m_arrWatermarkFiles.GetSize(), 0);
  EXPECT_TRUE(theApp.m_vecWatermarkPrepassJobs.empty());
  EXPECT_EQ(Orders(L"watermark"), 0);
}

TEST_F(WatermarkTabTest, APictureLeftUnappliedIsNotAppliedByALaterOk) {
  const std::string picture = dir.path("p.png");
  ASSERT_TRUE(cv::imwrite(picture, cv::Mat(20, 30, CV_8UC3, cv::Scalar(0, 0, 255))));
  OpenOn(Clip("clip.mp4"));
  Browse(picture);
  // Another tab and back: the edit is empty again, and so is what OK applies.
  tab.DestroyWindow();
  ASSERT_TRUE(tab.Create(Watermark::IDD, &host));
  d.RunUntilIdle();
  EXPECT_TRUE(Text(1045).IsEmpty());
  Press(1129);
  EXPECT_EQ(theApp.m_arrWatermarkFiles.GetSize(), 0);
  EXPECT_EQ(Orders(L"watermark"), 0);
  EXPECT_EQ(theApp.m_arrFileEffects[0].m_bTextMark, 0);
}

TEST_F(WatermarkTabTest, SixtyFourWideCharactersShrinkTheSizeToEightAndNoFurther) {
  OpenOn(Clip("clip.mp4"));
  Press(1048);
  Pick(1277, L"26");
  d.Click(tab.GetDlgItem(1045)->m_hWnd);
  d.Type(std::wstring(64, L'W'));
  EXPECT_EQ(U(theApp.m_strMarkFontSize), "8");
  EXPECT_EQ(U(Text(1277)), "8");  // the size button shows it
  EXPECT_TRUE(Said(L"The watermark text is too long to fit on the video."));
  // What stays is the longest text that fits.
  const CString kept = Text(1045);
  EXPECT_GT(kept.GetLength(), 10);
  EXPECT_LT(kept.GetLength(), 64);
  EXPECT_EQ(kept, theApp.m_strMarkText);
  EXPECT_LE(theApp.m_nMarkTextWidth, Watermark::kPreviewWidth);
}

TEST_F(WatermarkTabTest, CommitsKeepTheWatermarkListsIndexParallel) {
  const std::string a = Clip("a.mp4"), b = Clip("b.mp4");
  const std::string one = dir.path("one.png"), two = dir.path("two.png");
  ASSERT_TRUE(cv::imwrite(one, cv::Mat(20, 30, CV_8UC3, cv::Scalar(255, 0, 0))));
  ASSERT_TRUE(cv::imwrite(two, cv::Mat(20, 30, CV_8UC3, cv::Scalar(0, 255, 0))));
  auto reopen = [&](const std::string& clip) {
    tab.DestroyWindow();
    theApp.m_bWatermarkApplied = 0;
    theApp.m_stCurrentEffects = AllEffectApplied{};
    theApp.m_strPreviewFile = CString::FromUtf8(clip);
    theApp.m_strWatermarkSource = theApp.m_strPreviewFile;
    theApp.m_stCurrentEffects.m_strSourcePath = theApp.m_strPreviewFile;
    ASSERT_TRUE(tab.Create(Watermark::IDD, &host));
    tab.ShowWindow(SW_SHOW);
    d.RunUntilIdle();
  };
  OpenOn(a);
  Browse(one);
  Press(1129);  // OK applies the picture on the way out
  ASSERT_EQ(theApp.m_arrWatermarkFiles.GetSize(), 1);
  reopen(b);
  Press(1048);
  d.Click(tab.GetDlgItem(1045)->m_hWnd);
  d.Type(L"b");
  Press(1129);
  ASSERT_EQ(theApp.m_arrWatermarkFiles.GetSize(), 2);
  reopen(a);
  Browse(two);
  Press(1128);
  Press(1129);
  ASSERT_EQ(theApp.m_arrWatermarkFiles.GetSize(), 2);
  ASSERT_EQ(theApp.m_vecWatermarkPrepassJobs.size(), 2u);
  EXPECT_EQ(U(theApp.m_arrWatermarkFiles[0].m_strSourcePath), b);
  EXPECT_TRUE(theApp.m_vecWatermarkPrepassJobs[0].empty());
  EXPECT_EQ(U(theApp.m_arrWatermarkFiles[1].m_strSourcePath), a);
  ASSERT_EQ(theApp.m_vecWatermarkPrepassJobs[1].size(), 16u);
  EXPECT_EQ(U(theApp.m_vecWatermarkPrepassJobs[1][4]), two);
  // Reopened applied, Reset drops the file's entry with its list.
  tab.DestroyWindow();
  ASSERT_TRUE(tab.Create(Watermark::IDD, &host));
  tab.ShowWindow(SW_SHOW);
  d.RunUntilIdle();
  EXPECT_EQ(U(Text(1128)), "Reset");
  Press(1128);
  ASSERT_EQ(theApp.m_arrWatermarkFiles.GetSize(), 1);
  ASSERT_EQ(theApp.m_vecWatermarkPrepassJobs.size(), 1u);
  EXPECT_EQ(U(theApp.m_arrWatermarkFiles[0].m_strSourcePath), b);
}

// A '%' in a picture's name is no numbered sequence to the engine: the
// picture chosen is the one blended, also beside a file the pattern names.
// So is every other name users have, typed into the open-file dialog.
class WatermarkTabIn : public WatermarkTabTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WatermarkTabIn, PictureNamesWithPercentAreReadAsTheyAre) {
  const orv::test::ScopedLocale locale(GetParam(), dir.path("locales"));
  if (!locale.ok()) GTEST_SKIP() << GetParam() << " cannot be made here";
  const std::string clip = Clip("clip.mp4");
  struct Case {
    std::string name;
    std::string decoy;  // what the name reads as a sequence pattern
  };
  std::vector<Case> cases = {{"logo 100%.png", ""}, {"logo %d.png", "logo 0.png"}, {"sale 50%%.jpg", "sale 50%.jpg"}};
  for (const auto& n : orv::test::OddNames()) cases.push_back({n.stem + ".png", ""});
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string picture = dir.path(c.name);
    // Written under a plain name: only the program meets the odd one.
    const std::string plain = dir.path("plain" + c.name.substr(c.name.rfind('.')));
    ASSERT_TRUE(cv::imwrite(plain, cv::Mat(48, 80, CV_8UC3, cv::Scalar(255, 255, 255))));
    std::filesystem::rename(plain, picture);
    if (!c.decoy.empty()) {
      ASSERT_TRUE(cv::imwrite(dir.path(c.decoy), cv::Mat(48, 80, CV_8UC3, cv::Scalar(0, 0, 255))));
    }
    if (tab.m_hWnd) tab.DestroyWindow();
    host.DestroyWindow();
    SetUp();
    OpenOn(clip);
    Browse(picture);
    ASSERT_EQ(U(Text(1045)), picture);
    Press(1128);
    Press(1129);
    ASSERT_EQ(theApp.m_arrWatermarkFiles.GetSize(), 1);
    EXPECT_EQ(U(theApp.m_arrWatermarkFiles[0].m_strImagePath), picture);
    const std::string out = ConvertWithPrepass("percent" + std::to_string(run++) + ".mp4");
    ASSERT_FALSE(out.empty());
    const testmedia::RgbImage got = Frame(out, 0.5), src = Frame(clip, 0.5);
    // The default opacity (60 %) of white over the default box.
    EXPECT_LT(MeanDiff(got, 6, 6, 150, 88, [&](int x, int y) { return Blend(0xFFFFFF, src.at(x, y), 0.6); }), 12.0);
  }
}
ORV_IN_ROAD_LOCALES(WatermarkTabIn);

}  // namespace
