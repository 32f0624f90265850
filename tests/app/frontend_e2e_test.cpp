// End to end: a source, the user's output settings and edits go through the
// whole front end (SetSourceFile, PrepareJobSettings, BuildAllCommandLines,
// MakeEngineArgv), run through the engine, and the output is probed:
// container, codecs, size, frame rate, audio rate and channels, bitrates and
// duration; edits are checked on a decoded frame of the moving test picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/argv.h"
#include "app/frontend.h"
#include "tests/support/output_choice.h"
#include "engine/ffmpeg.h"
#include "platform/sys/registry.h"
#include "tools/testmedia/testmedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// libx265 leaks inside its own encoder open/close; nothing to free on our side.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace fs = std::filesystem;
using testmedia::Rgb;

namespace {

// The size of the "src" picture. Geometric, CheckPicture and the expected sizes all compute from
// it, so the pixel checks work only for cases that use this source.
constexpr int kW = 320, kH = 240;
// The demuxer reports one name list for the whole MP4 family. MOV, M4V, F4V and M4A rows therefore
// expect the same string, and it cannot tell those containers apart.
const char* const kMp4 = "mov,mp4,m4a,3gp,3g2,mj2";

// What the user chose (output-format dialog, row texts, Save Location).
using Choice = test_support::OutputChoice;
// The target line the dialog shows for the 320x240 source.
constexpr const wchar_t* kSourceTarget = L"Resolution : 320 x 240";

// Filled by position in the tables, with trailing fields left at their defaults. Audio-only rows
// must therefore write nullptr and three zeros before they reach the audio codec.
struct Expect {
  const char* container;
  const char* video;  // nullptr: no video stream
  int width = 0, height = 0;
  double fps = 0;
  const char* audio = nullptr;  // nullptr: no audio stream
  int sampleRate = 0, channels = 0;
  int audioKbps = 0;  // 0: not checked (variable-rate or lossless codecs)
};

// How the decoded picture must relate to the source picture.
enum class Check {
  // No edit is stored and no pixels are compared, though a frame must still decode.
  None,
  // No edit is stored either, but the output picture has to match the source.
  Same,
  Turn360,
  Crop,
  LeftHalf,
  CropTurn,
  FlipHV,
  Cw90,
  Ccw90,
  Turn180,
  Negate,
  Gray,
  Sepia,
  SwapRB,
  Mirror,
  Brighter,
  Vignette,
  Edges,
  Blur,
  Text,
  Literal
};

// One row of a table: what goes in, what the user picked and what must come out. The same test
// body serves both tables, so a row needs no code unless it brings a new picture check.
struct Case {
  const char* name;
  const char* source;  // "src" 320x240, "dev" 400x300, "song" audio only
  Choice choice;
  Expect expect;
  // Encoders the row cannot do without, by library name. If one is not in the build the row is
  // skipped; an empty list means that nothing is checked beforehand.
  std::vector<const char*> encoders;
  Check check = Check::None;
};

// Runs one Case at a time through front end and engine. The sources are made once for the suite,
// since encoding them for each row would be slow, while the output folder, the choice and the
// edits are set anew in each case. Everything the front end keeps in theApp survives from one case
// to the next.
class EndToEnd : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    av_log_set_level(AV_LOG_QUIET);
    dir_ = new testmedia::TempDir;
    setenv("HOME", dir_->dir().c_str(), 1);
    setenv("XDG_DATA_HOME", dir_->path("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_->path("config").c_str(), 1);
    setenv("XDG_CACHE_HOME", dir_->path("cache").c_str(), 1);
    orv::platform::SetRegistryStorePath(dir_->path("registry"));
    fs::create_directories(dir_->path("out"));
    auto make = [](testmedia::MediaSpec s) {
      std::string error;
      EXPECT_TRUE(testmedia::make_media(s, &error)) << s.path << ": " << error;
    };
    // One spec is reused for both video sources: only size and path change before the second call,
    // so the two share duration and all other properties. The larger "dev" source lets the device
    // rows show whether a fixed size was applied.
    testmedia::MediaSpec v;
    v.duration = 1.0;
    v.width = kW;
    v.height = kH;
    v.path = dir_->path("src.mp4");
    make(v);
    v.width = 400;
    v.height = 300;
    v.path = dir_->path("dev.mp4");
    make(v);
    testmedia::MediaSpec a;
    a.duration = 1.0;
    a.video = false;
    a.path = dir_->path("song.mka");
    make(a);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Loads the choice first and sets the folder afterwards, so the output lands in the temporary
  // folder whatever the choice left there.
  static void Apply(const Choice& c) {
    test_support::apply_output_choice(c);
    theApp.m_strOutputFolder = CString::FromUtf8(dir_->path("out"));
  }

  // The edit records of the Editor for the source.
  static void AddEdits(const CString& source, Check check) {
    // Writes one edit record and one order entry for the wanted check. The arrays are emptied even
    // when nothing is added, because the edits of the previous case are still in theApp and name
    // the same source file.
    CBrannochApp& app = theApp;
    app.m_arrFileEffects.RemoveAll();
    app.m_arrEffectOrder.RemoveAll();
    if (check == Check::None || check == Check::Same) return;
    AllEffectApplied r;
    r.m_strSourcePath = r.m_strEditInput = source;
    r.m_strFontFace = L"Arial";
    r.m_strFontSize = L"16";
    r.m_strFontColour = L"ffffff";
    // These stored values map to exactly 1 for contrast, saturation and gamma. A case that
    // switches on the colour adjustment for one effect is then judged on that effect alone.
    r.m_dContrast = 0.5;
    r.m_dSaturation = 1.5;
    r.m_dGamma = 5.0;
    // Names the editor tab of the order entry. Flips and turns take effect only with such an
    // entry, so "crop" is the default even for cases that do not crop.
    const wchar_t* lead = L"crop";
    switch (check) {
      // In preview units of 260 x 140 the selection is 160 wide and 90 high. For a 320 x 240
      // picture that is 160 * 320 / 260 = 196.9 and 90 * 240 / 140 = 154.3, so the output is 196 x
      // 154.
      case Check::Crop:
        r.m_bCrop = 1;
        r.m_nCropLeft = 40;
        r.m_nCropTop = 20;
        r.m_nCropRight = 200;
        r.m_nCropBottom = 110;
        break;
      case Check::LeftHalf:
        r.m_bCrop = 1;
        r.m_nCropRight = 130;
        r.m_nCropBottom = 140;
        break;
      case Check::CropTurn:
        // The untouched full-frame selection with a half turn.
        r.m_bCrop = 1;
        r.m_nCropRight = 259;
        r.m_nCropBottom = 139;
        r.m_bRotateCw = 1;
        r.m_nRotateCwAngle = 180;
        break;
      case Check::FlipHV:
        r.m_bFlipH = r.m_bFlipV = 1;
        break;
      case Check::Cw90:
        r.m_bRotateCw = 1;
        r.m_nRotateCwAngle = 90;
        break;
      case Check::Ccw90:
        r.m_bRotateCcw = 1;
        r.m_nRotateCcwAngle = 90;
        break;
      case Check::Turn180:
        r.m_bRotateCw = 1;
        r.m_nRotateCwAngle = 180;
        break;
      // The selection covers exactly the 260 x 140 preview and the turn is a full circle. Both
      // must drop out of the chain, which leaves the picture unchanged and gives this case the
      // same check as no edit.
      case Check::Turn360:
        r.m_bCrop = 1;
        r.m_nCropRight = 260;
        r.m_nCropBottom = 140;
        r.m_bRotateCw = 1;
        r.m_nRotateCwAngle = 360;
        break;
      case Check::Text:
      case Check::Literal:
        // Both texts are drawn at preview position 20, 20 and differ only in content. The first
        // mixes characters that have a meaning in filter syntax; the second would close the text
        // and fill the picture with red if it were read as syntax.
        lead = L"watermark";
        r.m_bTextMark = 1;
        r.m_nMarkLeft = 20;
        r.m_nMarkTop = 20;
        r.m_strMarkText =
            check == Check::Text ? L"Or: 100% 'ok', [x]; \\n" : L"x',drawbox=c=red:t=fill,drawtext=text='y";
        break;
      // All colour effects share this branch, and exactly the flag that matches the check is set.
      // A new Check value also lands here and, without a line of its own, gives a neutral
      // adjustment that changes nothing visible.
      default:
        lead = L"effect";
        r.m_bColourAdjust = 1;
        r.m_bNegate = check == Check::Negate;
        r.m_bGray = check == Check::Gray;
        r.m_bSepia = check == Check::Sepia;
        r.m_bSwapRB = check == Check::SwapRB;
        r.m_bMirror = check == Check::Mirror;
        r.m_bVignette = check == Check::Vignette;
        r.m_bEdges = check == Check::Edges;
        r.m_bBlur = check == Check::Blur;
        if (check == Check::Brighter) r.m_dBrightness = 0.2;
        break;
    }
    app.m_arrFileEffects.Add(r);
    OrderEfect o;
    o.m_strFile = source;
    o.m_strEffect = lead;
    o.m_nApplied = 1;
    app.m_arrEffectOrder.Add(o);
  }

  static testmedia::TempDir* dir_;
};
testmedia::TempDir* EndToEnd::dir_ = nullptr;

// Bytes of the packets of the first stream of a type.
double BytesOf(const std::string& path, AVMediaType type) {
  // Adds up packet sizes without decoding, so the result is the compressed data of one stream
  // without the container's overhead. A file that cannot be opened or has no such stream gives 0,
  // which the caller's bitrate checks turn into a failure. Each packet is released whichever
  // stream it belongs to.
  int64_t bytes = 0;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return 0;
  if (avformat_find_stream_info(fmt, nullptr) >= 0) {
    const int index = av_find_best_stream(fmt, type, -1, -1, nullptr, 0);
    AVPacket* pkt = av_packet_alloc();
    while (index >= 0 && av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == index) bytes += pkt->size;
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
  }
  avformat_close_input(&fmt);
  return static_cast<double>(bytes);
}

// The source picture at a frame, mapped and coloured as the edit says.
using Mapping = std::function<bool(int x, int y, Rgb* expect)>;

// Samples a grid of every seventh pixel, two pixels in from the border, and returns the share of
// points within the colour tolerance, which absorbs lossy coding. Points the mapping declines are
// not counted. If it declines them all the result is 0, so a mapping that fits nowhere fails
// instead of passing.
double ShareMatching(const testmedia::RgbImage& img, const Mapping& map, int tolerance = 40) {
  int total = 0, good = 0;
  for (int y = 2; y < img.height - 2; y += 7) {
    for (int x = 2; x < img.width - 2; x += 7) {
      Rgb expect;
      if (!map(x, y, &expect)) continue;
      ++total;
      if (testmedia::colour_distance(img.at(x, y), expect) <= tolerance) ++good;
    }
  }
  return total ? static_cast<double>(good) / total : 0.0;
}

// A mapping from an output point to a source point, with a colour change.
Mapping Geometric(
    int frame, std::function<bool(int, int, int*, int*)> toSource,
    std::function<Rgb(Rgb)> colour = [](Rgb c) { return c; }) {
  // Captures everything by value, since the returned function outlives this call. The geometry
  // goes from output to source: for a point in the result it asks where that pixel came from, then
  // predicts its colour from the test pattern. Points that map outside the source are declined.
  return [=](int x, int y, Rgb* expect) {
    int sx = 0, sy = 0;
    if (!toSource(x, y, &sx, &sy) || sx < 0 || sy < 0 || sx >= kW || sy >= kH) return false;
    // Points near a box edge move by a pixel with any rounding: skip them.
    const testmedia::PatternLayout l = testmedia::pattern_layout(kW, kH, frame);
    for (const testmedia::Box& b : {l.marker, l.square}) {
      const bool nearX = sx >= b.x - 4 && sx < b.x + b.w + 4;
      const bool nearY = sy >= b.y - 4 && sy < b.y + b.h + 4;
      // A point is used if it is well inside a box or well outside it. For a box from x = 100 with
      // width 40, columns 96 to 103 and 136 to 143 are skipped along its height, and 104 to 135
      // are compared.
      const bool deep = sx >= b.x + 4 && sx < b.x + b.w - 4 && sy >= b.y + 4 && sy < b.y + b.h - 4;
      if (nearX && nearY && !deep) return false;
    }
    *expect = colour(testmedia::pattern_pixel(kW, kH, frame, sx, sy));
    return true;
  };
}

// Rounds before limiting to a byte. Sepia needs the limit: for white the red sum is 1.351 * 255,
// about 344, which must become 255 and not wrap around.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// An integer approximation of brightness with weights 3, 6 and 1 in 10. The weights add up to 10,
// so black stays 0 and white stays 255, and the thresholds below can be read on the usual byte
// scale.
int Luma(Rgb c) { return (c.r * 3 + c.g * 6 + c.b) / 10; }

// Decodes one frame near the middle and judges it by the rule of the check. Most rules set share
// and end at the common limit of 0.9; those that measure an effect which has no exact source
// colour make their own comparison and return.
void CheckPicture(const std::string& path, Check check) {
  testmedia::DecodedFrame f;
  std::string error;
  ASSERT_TRUE(testmedia::decode_video_frame(path, 0.5, &f, &error)) << error;
  // Uses the time of the frame that was really decoded, not the requested 0.5, so 0.52 s gives
  // frame 13. The factor is the source's 25 frames per second, so a row with a pixel check must
  // keep that rate or the pattern would be compared at the wrong position.
  const int frame = static_cast<int>(std::lround(f.time * 25));
  const testmedia::RgbImage& img = f.image;
  auto same = [](int x, int y, int* sx, int* sy) {
    *sx = x;
    *sy = y;
    return true;
  };
  double share = 1.0;
  switch (check) {
    case Check::None:
      return;
    case Check::Same:
    case Check::Turn360:
      share = ShareMatching(img, Geometric(frame, same));
      break;
    case Check::Crop: {
      // The crop filter keeps offsets and sizes even for 4:2:0 pictures.
      const double sx = kW / 260.0, sy = kH / 140.0;
      // The offsets follow the same path as the filter: 40 * 320 / 260 = 49.2 is cut to 49 and
      // then to the even 48, and 20 * 240 / 140 = 34.3 becomes 34. Leaving out the even step would
      // shift the comparison by a pixel.
      const int x0 = static_cast<int>(40 * sx) & ~1, y0 = static_cast<int>(20 * sy) & ~1;
      EXPECT_EQ(img.width, static_cast<int>((200 - 40) * sx) & ~1);
      EXPECT_EQ(img.height, static_cast<int>((110 - 20) * sy) & ~1);
      share = ShareMatching(img, Geometric(frame, [=](int x, int y, int* px, int* py) {
                              *px = x0 + x;
                              *py = y0 + y;
                              return true;
                            }));
      break;
    }
    // The size alone would not show a wrong offset or a squeezed picture. With the unshifted
    // mapping, each output pixel must also equal the source pixel at the same position.
    case Check::LeftHalf:
      EXPECT_EQ(img.width, kW / 2);
      EXPECT_EQ(img.height, kH);
      share = ShareMatching(img, Geometric(frame, same));
      break;
    case Check::CropTurn:
      EXPECT_EQ(img.width, kW);
      EXPECT_EQ(img.height, kH);
      share = ShareMatching(img, Geometric(frame, [](int x, int y, int* sx, int* sy) {
                              *sx = kW - 1 - x;
                              *sy = kH - 1 - y;
                              return true;
                            }));
      break;
    // Flipping both ways gives the same picture as a half turn, so the mapping equals the one for
    // Turn180 although the filters differ.
    case Check::FlipHV:
      share = ShareMatching(img, Geometric(frame, [](int x, int y, int* sx, int* sy) {
                              *sx = kW - 1 - x;
                              *sy = kH - 1 - y;
                              return true;
                            }));
      break;
    case Check::Cw90:
      // Width and height are exchanged. The top left corner of the output comes from source point
      // 0, 239, the bottom left, which is what a clockwise quarter turn does.
      share = ShareMatching(img, Geometric(frame, [](int x, int y, int* sx, int* sy) {
                              *sx = y;
                              *sy = kH - 1 - x;
                              return true;
                            }));
      break;
    case Check::Ccw90:
      // The opposite turn: the top left corner of the output comes from source point 319, 0, the
      // top right.
      share = ShareMatching(img, Geometric(frame, [](int x, int y, int* sx, int* sy) {
                              *sx = kW - 1 - y;
                              *sy = x;
                              return true;
                            }));
      break;
    case Check::Turn180:
      share = ShareMatching(img, Geometric(frame, [](int x, int y, int* sx, int* sy) {
                              *sx = kW - 1 - x;
                              *sy = kH - 1 - y;
                              return true;
                            }));
      break;
    case Check::Negate:
      share = ShareMatching(img, Geometric(frame, same, [](Rgb c) {
                              return Rgb{static_cast<uint8_t>(255 - c.r), static_cast<uint8_t>(255 - c.g),
                                         static_cast<uint8_t>(255 - c.b)};
                            }));
      break;
    case Check::Gray:
      share = ShareMatching(img, Geometric(frame, same, [](Rgb c) {
                              // The weights are those of the gray filter in the edit chain, not
                              // the ones of Luma. The expected value has to use the filter's own
                              // matrix to stay within the tolerance.
                              const uint8_t v = Clamp(.3 * c.r + .4 * c.g + .3 * c.b);
                              return Rgb{v, v, v};
                            }));
      break;
    case Check::Sepia:
      share = ShareMatching(img, Geometric(frame, same, [](Rgb c) {
                              return Rgb{Clamp(.393 * c.r + .769 * c.g + .189 * c.b),
                                         Clamp(.349 * c.r + .686 * c.g + .168 * c.b),
                                         Clamp(.272 * c.r + .534 * c.g + .131 * c.b)};
                            }));
      break;
    case Check::SwapRB:
      share = ShareMatching(img, Geometric(frame, same, [](Rgb c) { return Rgb{c.b, c.g, c.r}; }));
      break;
    case Check::Mirror:
      // Left half the picture, right half its mirror image.
      EXPECT_EQ(img.width, 2 * kW);
      // The seam falls between columns 319 and 320, and both show source column 319. From there
      // the right half runs back to column 0 at x = 639.
      share = ShareMatching(img, Geometric(frame, [](int x, int y, int* sx, int* sy) {
                              *sx = x < kW ? x : 2 * kW - 1 - x;
                              *sy = y;
                              return true;
                            }));
      break;
    case Check::Brighter: {
      // Takes the average change over a coarse grid, since single points may already be near white
      // and cannot gain the full amount. A brightness of 0.2 is about a fifth of the byte range,
      // so a mean gain above 25 leaves room for such clipping and for coding loss.
      long gained = 0, n = 0;
      for (int y = 10; y < kH; y += 23)
        for (int x = 10; x < kW; x += 23) {
          gained += Luma(img.at(x, y)) - Luma(testmedia::pattern_pixel(kW, kH, frame, x, y));
          ++n;
        }
      EXPECT_GT(gained / n, 25);
      return;
    }
    case Check::Vignette: {
      // The effect must darken towards the corner and spare the middle. The corner has to lose at
      // least a fifth of its brightness, while a point on the centre line a quarter of the way
      // down must still match the source.
      const Rgb corner = img.at(kW - 3, kH - 3);
      const Rgb source = testmedia::pattern_pixel(kW, kH, frame, kW - 3, kH - 3);
      EXPECT_LT(Luma(corner), Luma(source) * 0.8);
      const Rgb centre = img.at(kW / 2, kH / 4);
      EXPECT_LE(testmedia::colour_distance(centre, testmedia::pattern_pixel(kW, kH, frame, kW / 2, kH / 4)), 40);
      return;
    }
    case Check::Edges: {
      // Smooth gradients have no edges: dark, except along the boxes.
      int dark = 0, n = 0;
      for (int y = 40; y < kH - 10; y += 9)
        for (int x = 40; x < kW - 10; x += 9) {
          ++n;
          if (Luma(img.at(x, y)) < 40) ++dark;
        }
      EXPECT_GT(dark, n * 8 / 10);
      return;
    }
    case Check::Blur: {
      // The marker's hard edge is spread out: just outside it the picture turns blue.
      const testmedia::Box m = testmedia::pattern_layout(kW, kH, frame).marker;
      // Two pixels right of the marker lies within reach of the blur, whose radius is 8 at a width
      // of 320. The source value at the same point is the reference, so the background's own blue
      // does not count as spread.
      const Rgb outside = img.at(m.x + m.w + 2, m.h / 2);
      const Rgb source = testmedia::pattern_pixel(kW, kH, frame, m.x + m.w + 2, m.h / 2);
      EXPECT_GT(outside.b, source.b + 40);
      return;
    }
    case Check::Text:
    case Check::Literal: {
      // The text box (x = 320 / 267 * 20 + 10, y = 240 / 140 * 20 + 10) holds white
      // strokes the dark background there never has; the rest of the picture is the source.
      int white = 0;
      // The start values are the computed position cut to whole pixels: 33.97 becomes 33 and 44.28
      // becomes 44. The text is 16 high at this width, since the size factor is 1 below 360. A
      // pixel counts as white only if its weakest channel is above 200.
      for (int y = 44; y < 44 + 18; ++y)
        for (int x = 33; x < 33 + 60; ++x) {
          const Rgb c = img.at(x, y);
          if (std::min({c.r, c.g, c.b}) > 200) ++white;
        }
      EXPECT_GT(white, 15);
      // Rows down to 80 are left out because the text covers part of them. The rest must be the
      // untouched source, so a red fill from the literal text would fail here even though white
      // strokes were found above.
      share = ShareMatching(img, Geometric(frame, [](int x, int y, int* sx, int* sy) {
                              *sx = x;
                              *sy = y;
                              return y > 80;
                            }));
      break;
    }
  }
  EXPECT_GE(share, 0.9) << "share of points that match the source picture";
}

// The steps follow the order in which each stage needs the one before: choice and edits into
// theApp, then the source, the job settings, the argument list and the engine run. Only then is
// the file on disk examined, so the checks do not depend on how the arguments were worded.
TEST_P(EndToEnd, Converts) {
  const Case& c = GetParam();
  // Done before anything in theApp is changed. The looked-up name is the encoder's, not the
  // codec's, because one codec can have several encoders with different limits.
  for (const char* e : c.encoders)
    if (!avcodec_find_encoder_by_name(e)) GTEST_SKIP() << "encoder " << e << " is not in this build";
  CBrannochApp& app = theApp;
  // The comparison with a std::string makes this a test of the text; two plain pointers would be
  // compared by address. Only the audio source has the .mka ending.
  const CString source =
      CString::FromUtf8(dir_->path(std::string(c.source) + (c.source == std::string("song") ? ".mka" : ".mp4")));
  Apply(c.choice);
  AddEdits(source, c.check);
  // Each case starts from an empty output folder (no renamed outputs).
  for (const auto& entry : fs::directory_iterator(dir_->path("out"))) fs::remove_all(entry.path());

  // The pass of Convert for one file.
  CBrannochFrontEnd fe;
  fe.m_vecJobSettings.clear();
  fe.ClearCommandLines();
  fe.InitJobSettings();
  // The flag lives in theApp and would still hold the result of an earlier case, so it is cleared
  // before the source is read and checked right after.
  app.m_bProbeFailed = 0;
  fe.SetSourceFile(source);
  fe.m_strJobSource = source;
  ASSERT_EQ(app.m_bProbeFailed, 0);
  // Uses the source details read by SetSourceFile together with the user's choice and leaves the
  // outcome in m_stCurrentJob. Adding the job before this call would queue the initial settings
  // instead.
  fe.PrepareJobSettings();
  fe.AddJob(fe.m_stCurrentJob);
  ASSERT_EQ(fe.BuildAllCommandLines(), 1);
  ASSERT_EQ(app.m_vecJobs.size(), 1u);
  const EngineArgList list = app.m_vecJobs[0];
  std::string shown;
  // The full argument list is attached to each failure that follows, so a failing row can be
  // reproduced without working out what the front end chose.
  for (const CString& s : list) shown.append(" ").append(s.ToUtf8());  // not " " + ...: GCC 12's false -Wrestrict
  SCOPED_TRACE(shown);
  const std::string output = list.back().ToUtf8();
  // Makes sure that a file found at this path afterwards was written by this run. Otherwise a
  // leftover could be probed in place of an output the engine never produced.
  fs::remove(output);

  char** argv = MakeEngineArgv(list);
  TranscodeJob job;
  job.mode = TRANSCODE_MODE_SILENT;
  // The argument count is read from theApp after MakeEngineArgv has built the array. The array is
  // released right after the run and before the result is asserted, so a failed conversion does
  // not leak it.
  const int result = ffmpeg_main(&job, app.m_nEngineArgc, argv);
  FreeEngineArgv();
  ASSERT_EQ(result, 0);

  const Expect& e = c.expect;
  const testmedia::MediaInfo info = testmedia::probe_media(output, testmedia::Count::Frames);
  ASSERT_TRUE(info.opened) << info.error;
  EXPECT_EQ(info.format_name, e.container);
  const testmedia::StreamInfo* v = info.find(AVMEDIA_TYPE_VIDEO);
  const testmedia::StreamInfo* a = info.find(AVMEDIA_TYPE_AUDIO);
  if (e.video) {
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codec_name, e.video);
    EXPECT_EQ(v->width, e.width);
    EXPECT_EQ(v->height, e.height);
    EXPECT_EQ(v->decode_errors, 0);
    // A stream may start slightly below zero, for example through encoder delay, and that part is
    // not counted as playing time. A start above zero is taken off.
    const double seconds = v->end_time - std::max(0.0, v->first_time);
    // AVI writes repeated frames as empty packets: the header holds the rate.
    const double fps = v->frame_rate.num > 0 ? av_q2d(v->frame_rate) : v->frames / std::max(0.04, seconds);
    EXPECT_NEAR(fps, e.fps, e.fps * 0.08);
    EXPECT_NEAR(seconds, 1.0, 0.15);
    EXPECT_GE(v->frames, 20);
    // The encoder holds the asked video bitrate within a wide margin (one second
    // of a simple picture): never far above it.
    const auto bv = std::find(list.begin(), list.end(), CString(L"-b:v"));
    // The two older codecs are left out of the upper limit. For the others the value after "-b:v"
    // is parsed up to its "k", so 800k gives 800 and the stream may use at most 800 * 1.6 + 60 =
    // 1340 kbit/s. The fixed part keeps low targets from failing on a single large key frame.
    if (bv != list.end() && std::string(e.video) != "wmv1" && std::string(e.video) != "wmv2") {
      const double target = std::wcstod((bv + 1)->GetString(), nullptr);
      const double kbits = BytesOf(output, AVMEDIA_TYPE_VIDEO) * 8 / seconds / 1000;
      EXPECT_GT(kbits, 0);
      EXPECT_LT(kbits, target * 1.6 + 60);
    }
  } else {
    EXPECT_EQ(v, nullptr);
  }
  if (e.audio) {
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->codec_name, e.audio);
    EXPECT_EQ(a->sample_rate, e.sampleRate);
    EXPECT_EQ(a->channels, e.channels);
    EXPECT_EQ(a->decode_errors, 0);
    const double seconds = static_cast<double>(a->samples) / a->sample_rate;
    EXPECT_NEAR(seconds, 1.0, 0.15);
    const double kbits = BytesOf(output, AVMEDIA_TYPE_AUDIO) * 8 / seconds / 1000;
    // Constant-rate encoders hold the asked rate; the others stay below it.
    if (e.audioKbps) {
      EXPECT_NEAR(kbits, e.audioKbps, e.audioKbps * 0.2);
    }
    const auto ba = std::find(list.begin(), list.end(), CString(L"-b:a"));
    // FLAC and PCM ignore a requested bitrate, so it cannot bound them. The rfind with position 0
    // is a prefix test that covers each PCM variant. For 128k the limit is 128 * 1.25 + 16 = 176.
    if (ba != list.end() && std::string(e.audio) != "flac" && std::string(e.audio).rfind("pcm", 0) != 0) {
      EXPECT_LT(kbits, std::wcstod((ba + 1)->GetString(), nullptr) * 1.25 + 16);
    }
  } else {
    EXPECT_EQ(a, nullptr);
  }
  // An SWF file has no index to seek a frame by; its frames were decoded above.
  if (v && info.format_name != "swf") CheckPicture(output, c.check);
}

// Short forms of the choices.
Choice Video(const wchar_t* format) { return {.format = format, .target = kSourceTarget}; }
// Fills in the Advanced Settings choice, with defaults for what most rows leave alone. The target
// line shows the chosen resolution, or the source's own when none is picked, so both fields must
// be set together to match a state the dialog can be in.
Choice Advanced(const wchar_t* format, const wchar_t* video, const wchar_t* audio, const wchar_t* rate = L"25",
                const wchar_t* resolution = L"Same as source", const wchar_t* sampleRate = L"Auto",
                const wchar_t* channel = L"2", const wchar_t* bitrate = L"Auto") {
  Choice c{.format = format,
           .target = kSourceTarget,
           .videoCodec = video,
           .audioCodec = audio,
           .frameRate = rate,
           .resolution = resolution,
           .quality = L"Same as source",
           .bitrate = bitrate,
           .sampleRate = sampleRate,
           .channel = channel,
           .tab = 0};
  if (std::wstring(resolution) != L"Same as source") c.target = resolution;
  return c;
}
// On this tab the bitrate is picked in the list that otherwise holds the resolution, so the same
// text goes into both fields. The target line is empty because there is no picture size.
Choice Audio(const wchar_t* format, const wchar_t* bitrate = L"Auto") {
  return {.format = format, .target = L"", .resolution = bitrate, .bitrate = bitrate};
}
// The two forms differ in whether the model was also picked in the resolution list or only shown
// as target. Both must lead to the device's size.
Choice Device(const wchar_t* model, bool picked) {
  return {.format = L"mp4", .target = model, .resolution = picked ? model : L"", .device = model};
}

const Expect kH264Aac{kMp4, "h264", kW, kH, 25, "aac", 44100, 2};

// The expected codec is what the front end really delivers, which is not always the name that was
// picked: "divx" and "MJPEG" in AVI give wmv1, and "FLV" in the FLV container gives h264. A change
// to the codec tables of the front end has to be matched here.
const Case kCatalogue[] = {
    // The video formats on the Default Presets tab.
    {"MOV", "src", Video(L"MOV"), kH264Aac, {"libx264"}},
    {"FLV", "src", Video(L"FLV"), {"flv", "flv1", kW, kH, 25, "mp3", 44100, 2, 128}, {"libmp3lame"}},
    {"WMV", "src", Video(L"WMV"), {"asf", "h264", kW, kH, 25, "wmav2", 44100, 2}, {"libx264"}},
    {"MP4", "src", Video(L"MP4"), kH264Aac, {"libx264"}, Check::Same},
    {"MKV", "src", Video(L"MKV"), {"matroska,webm", "h264", kW, kH, 25, "vorbis", 44100, 2}, {"libx264", "libvorbis"}},
    {"M4V", "src", Video(L"M4V"), kH264Aac, {"libx264"}},
    {"AVI", "src", Video(L"AVI"), {"avi", "h264", kW, kH, 25, "mp3", 44100, 2, 128}, {"libx264", "libmp3lame"}},
    {"F4V", "src", Video(L"F4V"), kH264Aac, {"libx264"}},
    {"SWF", "src", Video(L"SWF"), {"swf", "flv1", kW, kH, 25, "mp3", 44100, 2, 128}, {"libmp3lame"}},
    {"ASF", "src", Video(L"ASF"), {"asf", "msmpeg4v3", kW, kH, 25, "wmav2", 44100, 2}, {}},
    {"VOB", "src", Video(L"VOB"), {"mpeg", "mpeg2video", kW, kH, 25, "mp2", 44100, 2}, {}},
    {"webm",
     "src",
     Video(L"webm"),
     {"matroska,webm", "vp9", kW, kH, 25, "vorbis", 44100, 2},
     {"libvpx-vp9", "libvorbis"}},
    {"MP4_from_audio", "song", Video(L"MP4"), {kMp4, nullptr, 0, 0, 0, "aac", 44100, 2}, {}},
    // The codec lists of the Advanced Settings tab, with its rates and sizes.
    {"MP4_MPEG4_ac3",
     "src",
     Advanced(L"MP4", L"MPEG-4", L"ac3", L"30", L"640x360", L"48000 Hz"),
     {kMp4, "mpeg4", 640, 360, 30, "ac3", 48000, 2, 128},
     {}},
    {"MP4_H264_aac",
     "src",
     Advanced(L"MP4", L"H264", L"aac", L"23", L"1280x720"),
     {kMp4, "h264", 1280, 720, 23, "aac", 44100, 2},
     {"libx264"}},
    {"AVI_xvid_mp3",
     "src",
     Advanced(L"AVI", L"xvid", L"mp3", L"25", L"Same as source", L"22050 Hz", L"1", L"96 Kbps"),
     {"avi", "mpeg4", kW, kH, 25, "mp3", 22050, 1, 96},
     {"libxvid", "libmp3lame"},
     Check::Same},
    {"AVI_H264_pcm",
     "src",
     Advanced(L"AVI", L"H264", L"pcm"),
     {"avi", "h264", kW, kH, 25, "pcm_s16le", 44100, 2},
     {"libx264"}},
    {"AVI_divx_MP3",
     "src",
     Advanced(L"AVI", L"divx", L"MP3"),
     {"avi", "wmv1", kW, kH, 25, "mp3", 44100, 2},
     {"libmp3lame"}},
    {"AVI_MJPEG_PCM",
     "src",
     Advanced(L"AVI", L"MJPEG", L"PCM", L"29"),
     {"avi", "wmv1", kW, kH, 29, "pcm_s16le", 44100, 2},
     {}},
    {"MOV_xvid_aac",
     "src",
     Advanced(L"MOV", L"xvid", L"aac", L"35"),
     {kMp4, "mpeg4", kW, kH, 35, "aac", 44100, 2},
     {"libxvid"}},
    {"MOV_H264",
     "src",
     Advanced(L"MOV", L"H264", L"Auto", L"25", L"1024x768"),
     {kMp4, "h264", 1024, 768, 25, "aac", 44100, 2},
     {"libx264"}},
    {"MKV_HEVC_mp3",
     "src",
     Advanced(L"MKV", L"HEVC", L"mp3", L"25", L"Same as source", L"Auto", L"2", L"320 Kbps"),
     {"matroska,webm", "hevc", kW, kH, 25, "mp3", 44100, 2, 320},
     {"libx265", "libmp3lame"}},
    // The AC3 encoder has no 22050 Hz: the nearest rate it has.
    {"MKV_xvid_ac3",
     "src",
     Advanced(L"MKV", L"xvid", L"ac3", L"50", L"Same as source", L"22050 Hz"),
     {"matroska,webm", "mpeg4", kW, kH, 50, "ac3", 32000, 2, 128},
     {"libxvid"}},
    {"MKV_H264_aac", "src", Advanced(L"MKV", L"H264", L"aac"), {"matroska,webm", "h264", kW, kH, 25, "aac", 44100, 2}, {"libx264"}},
    {"WMV_WMV1_wmav1",
     "src",
     Advanced(L"WMV", L"WMV1", L"wmav1", L"25", L"Same as source", L"32000 Hz"),
     {"asf", "wmv1", kW, kH, 25, "wmav1", 32000, 2, 128},
     {}},
    {"WMV_WMV2_wmav2",
     "src",
     Advanced(L"WMV", L"WMV2", L"wmav2", L"30", L"640x360"),
     {"asf", "wmv2", 640, 360, 30, "wmav2", 44100, 2, 128},
     {}},
    {"FLV_FLV_mp3",
     "src",
     Advanced(L"FLV", L"FLV", L"mp3"),
     {"flv", "h264", kW, kH, 25, "mp3", 44100, 2, 128},
     {"libx264", "libmp3lame"}},
    {"FLV_H264", "src", Advanced(L"FLV", L"H264", L"Auto"), {"flv", "h264", kW, kH, 25, "mp3", 44100, 2, 128}, {"libx264", "libmp3lame"}},
    {"F4V_H264_aac",
     "src",
     Advanced(L"F4V", L"H264", L"aac", L"29", L"1920x1080"),
     {kMp4, "h264", 1920, 1080, 29, "aac", 44100, 2},
     {"libx264"}},
    // SWF carries no H.264: its own FLV1 encoder takes over.
    {"SWF_FLV_mp3",
     "src",
     Advanced(L"SWF", L"FLV", L"mp3", L"25", L"1360x768"),
     {"swf", "flv1", 1360, 768, 25, "mp3", 44100, 2, 128},
     {"libmp3lame"}},
    {"ASF_msmpeg4_wmav1",
     "src",
     Advanced(L"ASF", L"msmpeg4", L"wmav1"),
     {"asf", "msmpeg4v3", kW, kH, 25, "wmav1", 44100, 2, 128},
     {}},
    {"ASF_msmpeg4_wmav2",
     "src",
     Advanced(L"ASF", L"msmpeg4", L"wmav2", L"25", L"Same as source", L"48000 Hz", L"1"),
     {"asf", "msmpeg4v3", kW, kH, 25, "wmav2", 48000, 1, 128},
     {}},
    {"M4V_H264_aac", "src", Advanced(L"M4V", L"H264", L"aac"), kH264Aac, {"libx264"}},
    {"M4V_xvid", "src", Advanced(L"M4V", L"xvid", L"aac"), {kMp4, "mpeg4", kW, kH, 25, "aac", 44100, 2}, {"libxvid"}},
    // MPEG-2 takes only standard rates: the engine picks the nearest (23.976).
    {"VOB_MPEG2_ac3",
     "src",
     Advanced(L"VOB", L"MPEG-2", L"ac3", L"23"),
     {"mpeg", "mpeg2video", kW, kH, 23.976, "ac3", 44100, 2, 128},
     {}},
    // A VOB carries no AAC: the container's own MP2 takes over.
    {"VOB_MPEG2_aac",
     "src",
     Advanced(L"VOB", L"MPEG-2", L"aac"),
     {"mpeg", "mpeg2video", kW, kH, 25, "mp2", 44100, 2},
     {},
     Check::Same},
    {"webm_vp9_vorbis",
     "src",
     Advanced(L"webm", L"libvpx-vp9", L"libvorbis", L"25", L"640x360"),
     {"matroska,webm", "vp9", 640, 360, 25, "vorbis", 44100, 2},
     {"libvpx-vp9", "libvorbis"}},
    // The audio formats (Audio mode, Default Presets: the bitrate list).
    {"MP3", "src", Audio(L"MP3", L"128 Kbps"), {"mp3", nullptr, 0, 0, 0, "mp3", 44100, 2, 128}, {"libmp3lame"}},
    {"AAC", "src", Audio(L"AAC", L"96 Kbps"), {"aac", nullptr, 0, 0, 0, "aac", 44100, 2}, {}},
    {"WMA", "src", Audio(L"WMA"), {"asf", nullptr, 0, 0, 0, "wmav1", 44100, 2, 128}, {}},
    {"WAV", "src", Audio(L"WAV", L"320 Kbps"), {"wav", nullptr, 0, 0, 0, "pcm_s16le", 44100, 2}, {}},
    {"M4A", "src", Audio(L"M4A", L"256 Kbps"), {kMp4, nullptr, 0, 0, 0, "aac", 44100, 2}, {}},
    {"M4B", "src", Audio(L"M4B"), {kMp4, nullptr, 0, 0, 0, "aac", 44100, 2}, {}},
    {"M4R", "src", Audio(L"M4R", L"128 Kbps"), {kMp4, nullptr, 0, 0, 0, "aac", 44100, 2}, {}},
    {"MKA", "src", Audio(L"MKA"), {"matroska,webm", nullptr, 0, 0, 0, "aac", 44100, 2}, {}},
    {"AC3", "src", Audio(L"AC3", L"512 Kbps"), {"ac3", nullptr, 0, 0, 0, "ac3", 44100, 2, 512}, {}},
    {"AIFF", "src", Audio(L"AIFF"), {"aiff", nullptr, 0, 0, 0, "pcm_s24be", 44100, 2}, {}},
    {"OGG", "src", Audio(L"OGG"), {"ogg", nullptr, 0, 0, 0, "vorbis", 44100, 2}, {"libvorbis"}},
    {"FLAC", "song", Audio(L"FLAC"), {"flac", nullptr, 0, 0, 0, "flac", 44100, 2}, {}},
    {"MP3_mono_22050",
     "song",
     Advanced(L"MP3", L"Auto", L"mp3", L"Auto", L"Same as source", L"22050 Hz", L"1", L"96 Kbps"),
     {"mp3", nullptr, 0, 0, 0, "mp3", 22050, 1, 96},
     {"libmp3lame"}},
    {"AC3_22050",
     "song",
     Advanced(L"AC3", L"Auto", L"ac3", L"Auto", L"Same as source", L"22050 Hz"),
     {"ac3", nullptr, 0, 0, 0, "ac3", 32000, 2, 128},
     {}},
    // Device presets: the fixed size of the named devices; a device without one keeps the source's.
    {"Galaxy_S5_picked", "dev", Device(L"Galaxy S5", true), {kMp4, "h264", 320, 240, 25, "aac", 44100, 2}, {"libx264"}},
    {"Xperia_X10", "dev", Device(L"Xperia X10", false), {kMp4, "h264", 320, 240, 25, "aac", 44100, 2}, {"libx264"}},
    {"iPhone_8_picked", "dev", Device(L"iPhone 8", true), {kMp4, "h264", 320, 240, 25, "aac", 44100, 2}, {"libx264"}},
    {"iPhone_X", "dev", Device(L"iPhone X", true), {kMp4, "h264", 400, 300, 25, "aac", 44100, 2}, {"libx264"}},
    // Choices the libraries could not run as given, in their nearest working form.
    {"H263_size", "src", Advanced(L"MP4", L"H263", L"aac"), {kMp4, "h263", 176, 144, 25, "aac", 44100, 2}, {}},
    {"xvid_container", "src", Video(L"xvid"), {"avi", "mpeg4", kW, kH, 25, "mp3", 44100, 2}, {"libmp3lame"}},
    {"video_copy",
     "src",
     Advanced(L"MP4", L"copy", L"copy", L"Auto"),
     {kMp4, "mpeg4", kW, kH, 25, "aac", 44100, 2},
     {},
     Check::Same},
};

// All rows use the same source and the MP4 choice, so a difference between them comes from the
// edit alone. The expected size is part of the check: quarter turns exchange width and height, the
// mirror doubles the width, and the colour effects leave both as they were.
const Case kEdits[] = {
    // 160 x 90 preview units of a 320 x 240 picture.
    {"crop", "src", Video(L"MP4"), {kMp4, "h264", 196, 154, 25, "aac", 44100, 2}, {"libx264"}, Check::Crop},
    // The left half: half the width, the full height, only the left half's picture.
    {"crop_left_half", "src", Video(L"MP4"), {kMp4, "h264", kW / 2, kH, 25, "aac", 44100, 2}, {"libx264"}, Check::LeftHalf},
    // A turn with the untouched full-frame selection keeps the size.
    {"crop_full_turn", "src", Video(L"MP4"), kH264Aac, {"libx264"}, Check::CropTurn},
    {"flips", "src", Video(L"MP4"), kH264Aac, {"libx264"}, Check::FlipHV},
    {"cw90", "src", Video(L"MP4"), {kMp4, "h264", kH, kW, 25, "aac", 44100, 2}, {"libx264"}, Check::Cw90},
    {"ccw90", "src", Video(L"MP4"), {kMp4, "h264", kH, kW, 25, "aac", 44100, 2}, {"libx264"}, Check::Ccw90},
    {"turn180", "src", Video(L"MP4"), kH264Aac, {"libx264"}, Check::Turn180},
    // A full turn leaves the picture as it was.
    {"turn360", "src", Video(L"MP4"), kH264Aac, {"libx264"}, Check::Turn360},
    {"negate", "src", Video(L"MP4"), kH264Aac, {"libx264"}, Check::Negate},
    {"gray", "src", Video(L"MP4"), kH264Aac, {"libx264"}, Check::Gray},
    {"sepia", "src", Video(L"MP4"), kH264Aac, {"libx264"}, Check::Sepia},
    {"swap", "src", Video(L"MP4"), kH264Aac, {"libx264"}, Check::SwapRB},
    {"mirror", "src", Video(L"MP4"), {kMp4, "h264", 2 * kW, kH, 25, "aac", 44100, 2}, {"libx264"}, Check::Mirror},
    {"brightness", "src", Video(L"MP4"), kH264Aac, {"libx264"}, Check::Brighter},
    {"vignette", "src", Video(L"MP4"), kH264Aac, {"libx264"}, Check::Vignette},
    {"edges", "src", Video(L"MP4"), kH264Aac, {"libx264"}, Check::Edges},
    {"blur", "src", Video(L"MP4"), kH264Aac, {"libx264"}, Check::Blur},
    {"text", "src", Video(L"MP4"), kH264Aac, {"libx264"}, Check::Text},
    // A text written as filter syntax is drawn as text: nothing fills the picture.
    {"text_literal", "src", Video(L"MP4"), kH264Aac, {"libx264"}, Check::Literal},
};

// Without this overload the test library would print a parameter as raw bytes, since it does not
// know the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Test names may contain only letters, digits and underscores and must be unique within a table,
// so the same holds for the name field of each row.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// Both tables run the same test body under different prefixes, so either group or a single row can
// be chosen with a test filter such as Edits/EndToEnd.Converts/mirror.
INSTANTIATE_TEST_SUITE_P(Catalogue, EndToEnd, ::testing::ValuesIn(kCatalogue), CaseName);
INSTANTIATE_TEST_SUITE_P(Edits, EndToEnd, ::testing::ValuesIn(kEdits), CaseName);

}  // namespace
