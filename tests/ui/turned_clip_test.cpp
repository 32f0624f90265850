// A phone's portrait clip through the program, as a user meets it: stored as
// a landscape picture with a quarter turn in its display matrix. The row
// names the upright size, Convert with nothing changed makes the upright
// picture at full resolution with square pixels, and a crop drawn in the
// editor lands where the pane showed it. A half turn keeps the stored size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include "app/BrannochApp.h"
#include "app/MediaLoader.h"
#include "app/frame_grab.h"
#include "app/control_ids.h"
#include "app/preview_thread.h"
#include "editor/CropEdit.h"
#include "editor/Editor.h"
#include "platform/backend/backend.h"
#include "player/player.h"
#include "player/snapshot.h"
#include "tests/editor/tab_host.h"
#include "tests/support/engine_runs.h"
#include "tests/support/main_window_fixture.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"
#include "ui/playerSt.h"

namespace {

namespace fs = std::filesystem;
using orv::test::ServeUntil;
using orv::test::TextOf;

// What a reader of the made file finds: its stored size, its pixel shape and
// the turn a player would still apply.
struct Stored {
  int width = 0, height = 0;
  AVRational sar{0, 1};
  double rotation = 0;
};
Stored StoredOf(const std::string& path) {
  Stored s;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return s;
  if (avformat_find_stream_info(fmt, nullptr) >= 0) {
    const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v >= 0) {
      const AVStream* st = fmt->streams[v];
      s.width = st->codecpar->width;
      s.height = st->codecpar->height;
      s.sar = st->codecpar->sample_aspect_ratio;
      size_t size = 0;
      if (const uint8_t* m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size); m && size >= 36)
        s.rotation = av_display_rotation_get(reinterpret_cast<const int32_t*>(m));
    }
  }
  avformat_close_input(&fmt);
  return s;
}

testmedia::RgbImage Frame(const std::string& path, double t) {
  testmedia::DecodedFrame f;
  std::string error;
  EXPECT_TRUE(testmedia::decode_video_frame(path, t, &f, &error)) << error;
  return f.image;
}

// Mean distance per channel between `got` and the part of `want` from
// (x0, y0) of size w x h, scaled onto got (nearest pixel).
double MeanDiffScaled(const testmedia::RgbImage& got, const testmedia::RgbImage& want, int x0, int y0, int w,
                      int h) {
  if (got.width <= 0 || got.height <= 0) return 1e9;
  double sum = 0;
  long n = 0;
  for (int y = 0; y < got.height; y += 2)
    for (int x = 0; x < got.width; x += 2) {
      const testmedia::Rgb a = got.at(x, y);
      const testmedia::Rgb b = want.at(x0 + x * w / got.width, y0 + y * h / got.height);
      sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
      n += 3;
    }
  return sum / static_cast<double>(n);
}

// Where the clip's blue corner mark shows in a picture control, as parts of
// its width and height (its centre); {-1, -1} while it shows none.
struct Mark {
  double x = -1, y = -1;
};
Mark BlueMarkIn(HWND control) {
  const orv::gdi::SurfacePtr shown = orv::platform::CaptureWindow(control);
  Mark m;
  if (!shown) return m;
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = 0; y < shown->Height(); ++y) {
    const std::uint32_t* row = shown->Row(y);
    for (int x = 0; x < shown->Width(); ++x) {
      const int r = (row[x] >> 16) & 0xFF, g = (row[x] >> 8) & 0xFF, b = row[x] & 0xFF;
      if (b > 180 && r < 80 && g < 80) {
        sx += x;
        sy += y;
        ++n;
      }
    }
  }
  if (n < 20) return m;
  return {sx / n / shown->Width(), sy / n / shown->Height()};
}

// The part of `image` from (x0, y0) of size w x h.
testmedia::RgbImage Part(const testmedia::RgbImage& image, int x0, int y0, int w, int h) {
  testmedia::RgbImage part;
  if (x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || x0 + w > image.width || y0 + h > image.height) return part;
  part.width = w;
  part.height = h;
  for (int y = 0; y < h; ++y) {
    const auto* row = &image.pixels[(static_cast<size_t>(y0 + y) * image.width + x0) * 3];
    part.pixels.insert(part.pixels.end(), row, row + static_cast<size_t>(w) * 3);
  }
  return part;
}

// Share of near-black pixels in the columns [x0, x1) of a control as shown.
double DarkShareIn(HWND control, double x0, double x1) {
  const orv::gdi::SurfacePtr shown = orv::platform::CaptureWindow(control);
  if (!shown) return -1;
  long dark = 0, n = 0;
  for (int y = 0; y < shown->Height(); ++y) {
    const std::uint32_t* row = shown->Row(y);
    for (int x = static_cast<int>(x0 * shown->Width()); x < static_cast<int>(x1 * shown->Width()); ++x, ++n)
      dark += ((row[x] >> 16) & 0xFF) < 24 && ((row[x] >> 8) & 0xFF) < 24 && (row[x] & 0xFF) < 24;
  }
  return n ? static_cast<double>(dark) / n : -1;
}

class TurnedClipTest : public orv::test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    // The snapshots of this test's own previews, nobody else's.
    const std::string run = env.Path("run");
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    CBrannochApp& app = theApp;
    app.m_arrSourceFiles.RemoveAll();
    app.m_arrJobStatus.RemoveAll();
    app.m_arrResultFiles.RemoveAll();
    app.m_arrThumbnails.RemoveAll();
    app.m_arrEditedFiles.RemoveAll();
    app.m_arrFileEffects.RemoveAll();
    app.m_arrEffectOrder.RemoveAll();
    app.m_stCurrentEffects = AllEffectApplied{};
    app.m_strOutputFormat.Empty();
    app.m_strTargetInfo.Empty();
    app.m_bBusy = 0;
  }
  void TearDown() override {
    player_stop();
    EXPECT_TRUE(WaitForPreviewEnd(10000));
    MainWindowFixture::TearDown();
  }
  // A 640x360 clip whose display matrix turns it by `degrees`, as a phone
  // stores its portrait video.
  std::string TurnedClip(const std::string& name, int degrees) {
    const std::string plain = orv::test::MakeClip(env.Path("plain/" + name), 2.0, 640, 360);
    const std::string turned = env.Path("clips/" + name);
    fs::create_directories(fs::path(turned).parent_path());
    EXPECT_EQ(test_support::run_engine({"-y", "-i", plain, "-c", "copy", "-metadata:s:v",
                                        "rotate=" + std::to_string(degrees), turned}),
              0);
    return turned;
  }
  // The engine's own upright decode of the clip's picture at `t`.
  testmedia::RgbImage Upright(const std::string& clip, double t) {
    const std::string png = env.Path("upright.png");
    EXPECT_EQ(test_support::run_engine({"-y", "-i", clip, "-ss", std::to_string(t), "-frames:v", "1", "-update",
                                        "1", png}),
              0);
    return Frame(png, 0.0);
  }
  void Press(HWND h) {
    d.AdvanceClock(1000);
    d.Click(h);
  }
  // Convert → destination → Browse (answered with `out`) → Save, then the
  // result list read and closed.
  void ConvertAndReadResults() {
    d.Then([this] { ClickMain(IDC_MAIN_CONVERT); });
    d.Then([this] { d.Click(d.Find(1261)); });
    d.Then([this] { d.Click(d.Find(IDOK)); });
    d.Then([this] { EXPECT_TRUE(ServeUntil([&] { return resultsRead || ResultsUp(); })); });
    d.Then([this] {
      HWND box = d.FindTopLevel(L"List Of Converted File(s)");
      ASSERT_NE(box, nullptr);
      CListCtrl* list = static_cast<CListCtrl*>(CWnd::FromHandle(d.FindById(box, 1064)));
      for (int i = 0; i < list->GetItemCount(); ++i) results.push_back(list->GetItemText(i, 2).ToUtf8());
      d.Click(d.FindById(box, IDOK));
      resultsRead = true;
    });
  }
  std::string Made() {
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(out)) made.push_back(e.path().string());
    EXPECT_EQ(made.size(), 1u);
    return made.empty() ? std::string() : made[0];
  }
  std::vector<std::string> results;
  bool resultsRead = false;
};

TEST_F(TurnedClipTest, TheRowNamesTheUprightSizeAndConvertMakesTheUprightPictureWhole) {
  struct Case {
    int degrees;
    const char* row;
    int width, height;
  };
  for (const Case c : {Case{90, "Resolution : 360 x 640", 360, 640}, Case{270, "Resolution : 360 x 640", 360, 640},
                       Case{180, "Resolution : 640 x 360", 640, 360}}) {
    SCOPED_TRACE(c.degrees);
    for (const auto& e : fs::directory_iterator(out)) fs::remove(e.path());
    results.clear();
    resultsRead = false;
    theApp.m_arrSourceFiles.RemoveAll();
    theApp.m_strTargetInfo.Empty();
    const std::string clip = TurnedClip("phone " + std::to_string(c.degrees) + ".mp4", c.degrees);
    CBrannochDlg dlg;
    theApp.m_pMainWnd = &dlg;
    CString row;
    d.Then([&] {
      List(dlg, {clip});
      ASSERT_EQ(Rows().size(), 1u);
      row = TextOf(::GetDlgItem(Rows()[0], IDC_ROW_TARGET));
    });
    ConvertAndReadResults();
    CloseWithYes();
    dlg.DoModal();
    theApp.m_pMainWnd = nullptr;
    EXPECT_FALSE(d.Stuck());
    EXPECT_EQ(row.ToUtf8(), c.row);
    ASSERT_EQ(results, std::vector<std::string>{"Completed"});
    const std::string made = Made();
    const Stored s = StoredOf(made);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    // Square pixels, and no turn left for a player to apply once more.
    EXPECT_TRUE(s.sar.num == 0 || s.sar.num == s.sar.den) << s.sar.num << ":" << s.sar.den;
    EXPECT_EQ(s.rotation, 0.0);
    const testmedia::RgbImage want = Upright(clip, 1.0), got = Frame(made, 1.0);
    ASSERT_EQ(want.width, c.width);
    ASSERT_EQ(got.width, c.width);
    ASSERT_EQ(got.height, c.height);
    EXPECT_LT(MeanDiffScaled(got, want, 0, 0, want.width, want.height), 8.0);
  }
}

// The Crop tab's Original pane shows the picture upright (the clip's blue mark
// at the bottom left, as in the engine's picture) at its portrait shape
// between bars, the tracker on the picture; its bottom-right corner dragged
// to the middle of the picture makes the output the top-left quarter of the
// upright picture.
TEST_F(TurnedClipTest, ACropDrawnInTheEditorLandsOnTheUprightPicture) {
  const std::string clip = TurnedClip("phone crop.mp4", 90);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::string paneShot;
  Mark shown;
  CRect client, picture;
  double barLeft = -1, barRight = -1;
  bool croppedShown = false;
  d.Then([&] {
    List(dlg, {clip});
    ASSERT_EQ(Rows().size(), 1u);
    d.Then([&] {
      ASSERT_NE(theApp.m_pEditorDlg, nullptr);
      Press(d.FindById(theApp.m_pEditorDlg->m_hWnd, 1032));  // the Crop tab
      ASSERT_NE(theApp.m_pCropDlg, nullptr);
      HWND tab = theApp.m_pCropDlg->m_hWnd;
      const HWND pane = d.FindById(tab, 1066);
      Press(d.FindById(tab, 1153));  // play
      EXPECT_TRUE(ServeUntil([&] { return BlueMarkIn(pane).x >= 0; }, 60000)) << "no picture in the pane";
      Press(d.FindById(tab, 1153));  // pause
      shown = BlueMarkIn(pane);
      barLeft = DarkShareIn(pane, 0.02, 0.2);
      barRight = DarkShareIn(pane, 0.8, 0.98);
      ::GetClientRect(pane, &client);
      picture = theApp.m_pTracker ? theApp.m_pTracker->m_rect : CRect();
      orv::test::DragOnTracker(d, pane, CPoint(picture.right - 4, picture.bottom - 4), picture.CenterPoint());
      Press(d.FindById(tab, 1109));  // Apply
      // The output pane shows the kept quarter: the mark is left out.
      croppedShown = ServeUntil([&] { return BlueMarkIn(d.FindById(tab, 1057)).x < 0; }, 60000);
      if (const char* shots = getenv("ORV_SHOTS")) {
        paneShot = std::string(shots) + "/turned_crop_tab.png";
        d.SaveWindow(theApp.m_pEditorDlg->m_hWnd, paneShot);
      }
      Press(d.FindById(tab, 1111));  // OK
    });
    Press(::GetDlgItem(Rows()[0], 1016));  // Edit
  });
  ConvertAndReadResults();
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());
  EXPECT_GT(barLeft, 0.9);
  EXPECT_GT(barRight, 0.9);
  // The fresh tracker is the picture between the bars, at its shape.
  EXPECT_GT(picture.left, client.Width() / 4);
  EXPECT_NEAR(picture.Width(), client.Height() * 360.0 / 640.0, 4);
  EXPECT_NEAR(picture.left + picture.right, client.Width(), 2);
  EXPECT_GT(shown.x * client.Width(), picture.left);
  EXPECT_LT(shown.x * client.Width(), picture.left + picture.Width() / 4);
  EXPECT_GT(shown.y, 0.75);
  EXPECT_TRUE(croppedShown);
  ASSERT_EQ(results, std::vector<std::string>{"Completed"});
  const std::string made = Made();
  const testmedia::RgbImage want = Upright(clip, 1.0), got = Frame(made, 1.0);
  ASSERT_EQ(want.width, 360);
  ASSERT_GT(got.width, 0);
  // Portrait as the quarter it keeps, and that quarter's picture.
  EXPECT_GT(got.height, got.width);
  EXPECT_LT(MeanDiffScaled(got, want, 0, 0, want.width / 2, want.height / 2), 10.0);
  // The comparison tells quarters apart.
  EXPECT_GT(MeanDiffScaled(got, want, want.width / 2, want.height / 2, want.width / 2, want.height / 2), 20.0);
}

// The row's thumbnail and the Trim strip's pictures are the engine's upright
// picture, not the stored sideways one; the row shows the portrait picture at
// its own shape between bars.
TEST_F(TurnedClipTest, TheRowThumbnailAndTheFilmStripAreUpright) {
  const std::string clip = TurnedClip("phone strip.mp4", 90);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  Mark inRow;
  double barLeft = -1, barRight = -1, middle = -1;
  testmedia::RgbImage thumbnail;
  d.Then([&] {
    List(dlg, {clip});
    d.RunUntilIdle();
    ASSERT_EQ(Rows().size(), 1u);
    const HWND picture = ::GetDlgItem(Rows()[0], 1018);
    inRow = BlueMarkIn(picture);
    barLeft = DarkShareIn(picture, 0.02, 0.2);
    barRight = DarkShareIn(picture, 0.8, 0.98);
    middle = DarkShareIn(picture, 0.4, 0.6);
    if (const char* shots = getenv("ORV_SHOTS")) d.SaveWindow(Rows()[0], std::string(shots) + "/turned_row.png");
    thumbnail = Frame(MediaLoader::ThumbnailPathOf(0).ToUtf8(), 0.0);
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());
  // The row: bars at both sides, the picture between them with the clip's
  // mark bottom-left as the engine's upright picture has it.
  EXPECT_GT(barLeft, 0.9);
  EXPECT_GT(barRight, 0.9);
  EXPECT_LT(middle, 0.5);
  EXPECT_GT(inRow.x, 0.3);
  EXPECT_LT(inRow.x, 0.5);
  EXPECT_GT(inRow.y, 0.75);

  const testmedia::RgbImage want = Upright(clip, 0.0);
  ASSERT_EQ(want.width, 360);
  ASSERT_EQ(thumbnail.width, 309);
  ASSERT_EQ(thumbnail.height, 210);
  const auto span = orv::player::letterbox_span({309, 210}, 360.0 / 640.0, 0.0);
  EXPECT_LT(MeanDiffScaled(Part(thumbnail, span.left, span.top, span.width, span.height), want, 0, 0, 360, 640), 10.0);

  // The strip's first picture (second 1), either way round: the upright
  // picture squeezed into 64x36, as the engine scales it.
  for (const int degrees : {90, 270}) {
    SCOPED_TRACE(degrees);
    const std::string turned = degrees == 90 ? clip : TurnedClip("phone strip 270.mp4", degrees);
    const std::string folder = env.Path("strip " + std::to_string(degrees));
    fs::create_directories(folder);
    orv::loader::GrabPlan plan;
    plan.seconds = {1};
    plan.folder = CString::FromUtf8(folder.c_str());
    EXPECT_EQ(orv::loader::GrabFrames(CString::FromUtf8(turned.c_str()), plan).stripFrames, 1);
    const testmedia::RgbImage strip = Frame(folder + "/0.jpeg", 0.0), second = Upright(turned, 1.0);
    ASSERT_EQ(strip.width, 64);
    ASSERT_EQ(strip.height, 36);
    ASSERT_EQ(second.width, 360);
    EXPECT_LT(MeanDiffScaled(strip, second, 0, 0, 360, 640), 12.0);
  }
}

// The row's play button opens the player window, whose landscape picture
// shows the portrait clip upright at its own shape between bars.
TEST_F(TurnedClipTest, ThePlayerWindowShowsThePortraitPictureBetweenBars) {
  const std::string clip = TurnedClip("phone play.mp4", 90);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  Mark shown;
  double barLeft = -1, barRight = -1, middle = -1;
  d.Then([&] {
    List(dlg, {clip});
    d.RunUntilIdle();
    ASSERT_EQ(Rows().size(), 1u);
    d.Click(::GetDlgItem(Rows()[0], 1018));
  });
  d.Then([&] {
    ASSERT_NE(theApp.m_pPlayerDlg, nullptr);
    const HWND player = theApp.m_pPlayerDlg->GetSafeHwnd(), picture = d.FindById(player, 1065);
    EXPECT_TRUE(ServeUntil([&] { return BlueMarkIn(picture).x >= 0; }, 60000)) << "no picture in the player";
    d.Click(d.FindById(player, 1082));  // pause
    ServeUntil([] { return player_status().paused; });
    shown = BlueMarkIn(picture);
    barLeft = DarkShareIn(picture, 0.02, 0.2);
    barRight = DarkShareIn(picture, 0.8, 0.98);
    middle = DarkShareIn(picture, 0.42, 0.58);
    if (const char* shots = getenv("ORV_SHOTS")) d.SaveWindow(player, std::string(shots) + "/turned_player.png");
    d.Click(d.FindById(player, IDCANCEL));
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());
  EXPECT_GT(barLeft, 0.9);
  EXPECT_GT(barRight, 0.9);
  EXPECT_LT(middle, 0.5);
  // The mark at the bottom left of the picture, not of the window.
  EXPECT_GT(shown.x, 0.3);
  EXPECT_LT(shown.x, 0.45);
  EXPECT_GT(shown.y, 0.75);
}

}  // namespace
