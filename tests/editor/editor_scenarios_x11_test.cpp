// The editor's record and job tabs on a real X server, opened as the file
// row's Edit opens it (modal) and driven by xdotool: clicks, drags, typing,
// the message boxes and the file dialog on the screen. The edits are then
// converted as Convert converts the row, and the output is decoded.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/argv.h"
#include "app/job_runner.h"
#include "app/jobs_common.h"
#include "app/preview_thread.h"
#include "app/probe.h"
#include "controls/CBitmapSlider.h"
#include "controls/CMyBitmapButton.h"
#include "controls/picture_tracking.h"
#include "editor/AudioVolume.h"
#include "editor/CropEdit.h"
#include "editor/Editor.h"
#include "editor/Effectedit.h"
#include "editor/Overlay.h"
#include "editor/Subtile.h"
#include "editor/Trim.h"
#include "editor/Watermark.h"
#include "editor/job_tab.h"
#include "engine/ffmpeg.h"
#include "platform/comdlg/commdlg.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/image/image.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/sysfolders.h"
#include "player/player.h"
#include "player/snapshot.h"
#include "tests/app/jobs_test_support.h"
#include "tests/support/engine_runs.h"
#include "tests/support/odd_names.h"
#include "tests/support/output_choice.h"
#include "tests/support/playable.h"
#include "tests/support/x11_script.h"
#include "tests/support/x11_session.h"
#include "tests/editor/row_conversion.h"
#include "tools/testmedia/testmedia.h"
#include "ui/ProgressAddFile.h"

extern "C" {
#include <libavfilter/avfilter.h>
}

namespace {

namespace fs = std::filesystem;
using jobs_test::N;
using jobs_test::W;
using orv::test::OnPath;
using orv::test::PumpUntil;
using orv::test::ShownWindow;
using orv::test::TextOf;
using orv::test::X11Script;
using testmedia::Rgb;

class EditorScenariosX11 : public orv::test::X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    for (const char* d : {"home", "data", "config", "cache", "media", "out"}) fs::create_directories(root_.path(d));
    setenv("HOME", root_.path("home").c_str(), 1);
    setenv("XDG_DATA_HOME", root_.path("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", root_.path("config").c_str(), 1);
    setenv("XDG_CACHE_HOME", root_.path("cache").c_str(), 1);
    InstallJobProgressWindow();
    // As the program's start does: the Effects tab's list is a common control,
    // and the main window starts GDI+ before anything opens the editor.
    InitCommonControls();
    Gdiplus::GdiplusStartupInput gdiplus;
    Gdiplus::GdiplusStartup(&gdiplusToken_, &gdiplus, nullptr);
    CBrannochApp& app = theApp;
    app.m_bBusy.store(0);
    app.m_bAbortRequested = 0;
    app.m_bCropApplied = app.m_bEffectsApplied = app.m_bWatermarkApplied = 0;
    app.m_bSubtitleApplied = app.m_bAudioApplied = app.m_bOverlayApplied = 0;
    app.m_bCropChanged = app.m_bEffectGray = 0;
    app.m_bWatermarkImage = app.m_bWatermarkImageLoaded = 0;
    app.m_bCloseAfterApply = 0;
    app.m_nEditFileIndex = 0;
    app.m_llVideoBitrate = 800;
    app.m_strOriginalInfo.Empty();
    app.m_strCropWidth.Empty();
    app.m_strCropHeight.Empty();
    app.m_arrEditedFiles.RemoveAll();
    app.m_arrFileEffects.RemoveAll();
    app.m_arrEffectOrder.RemoveAll();
    app.m_arrWatermarkFiles.RemoveAll();
    app.m_vecWatermarkPrepassJobs.clear();
    app.m_stCurrentEffects = AllEffectApplied{};
    orv::platform::ClearMessageBoxLog();
    orv::platform::SetMessageBoxAnswer(0);
  }
  void TearDown() override {
    // A preview the editor started must be gone before the server goes.
    player_stop();
    EXPECT_TRUE(WaitForPreviewEnd(10000));
    orv::jobs::SetProgressWindowMaker({});
    if (gdiplusToken_) Gdiplus::GdiplusShutdown(gdiplusToken_);
    X11Test::TearDown();
  }

  // C: 12 s, 640 x 360, the left half yellow and the right half blue, a 440 Hz tone.
  std::string YellowBlueClip() {
    const std::string base = root_.path("media/base.mp4"), clip = root_.path("media/clip.mp4");
    testmedia::MediaSpec spec;
    spec.path = base;
    spec.duration = 12.0;
    spec.width = 640;
    spec.height = 360;
    std::string error;
    EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
    EXPECT_EQ(test_support::run_engine({"-i", base, "-vf",
                                        "drawbox=x=0:y=0:w=320:h=360:color=yellow:t=fill,"
                                        "drawbox=x=320:y=0:w=320:h=360:color=blue:t=fill",
                                        "-c:v", "mpeg4", "-q:v", "2", "-c:a", "copy", "-y", clip}),
              0);
    return clip;
  }

  // A 320 x 180 clip (3 s): the left half yellow, the right half blue.
  std::string SmallClip(const std::string& name, double seconds = 3.0) {
    const std::string base = root_.path("media/small base.mp4"), clip = root_.path("media/" + name);
    testmedia::MediaSpec spec;
    spec.path = base;
    spec.duration = seconds;
    spec.width = 320;
    spec.height = 180;
    std::string error;
    EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
    EXPECT_EQ(test_support::run_engine({"-i", base, "-vf",
                                        "drawbox=x=0:y=0:w=160:h=180:color=yellow:t=fill,"
                                        "drawbox=x=160:y=0:w=160:h=180:color=blue:t=fill",
                                        "-c:v", "mpeg4", "-q:v", "2", "-c:a", "copy", "-y", clip}),
              0);
    return clip;
  }
  // A picture watermark chosen in the open dialog and applied on the Watermark tab.
  void ApplyPicture(X11Script& s, const std::string& picture) {
    CBrannochApp& app = theApp;
    auto tab = [&app] { return static_cast<CWnd*>(app.m_pWatermarkDlg); };
    s.Then([this] { return EditorWindow() != nullptr; }, [this] { return X11Script::ClickOn(Label(1035)); });
    s.Then([this, tab] { return Shown(tab()); },
           [tab] { return X11Script::ClickOn(tab()->GetDlgItem(1122)->GetSafeHwnd()); });
    Choose(s, picture);
    s.Then([&app] { return !ShownWindow(orv::platform::kOpenCaption) && app.m_pTracker; },
           [tab] { return X11Script::ClickOn(tab()->GetDlgItem(1128)->GetSafeHwnd()); });
    s.Then([tab] { return Caption(tab(), 1128) == L"Reset"; }, [] { return X11Script::Args{}; });
  }

  // The trim strip's frames of a clip, as adding the file leaves them; their folder.
  static fs::path StripFrames(const std::string& clip) {
    const fs::path frames = fs::path(N(orv::jobs::WorkingFolder(CSIDL_COMMON_PICTURES))) / fs::path(clip).filename();
    fs::create_directories(frames);
    for (int i = 0; i < 32; ++i)
      EXPECT_TRUE(cv::imwrite((frames / (std::to_string(i) + ".jpeg")).string(),
                              cv::Mat(90, 160, CV_8UC3, cv::Scalar(8 * i, 120, 255 - 8 * i))));
    return frames;
  }

  // The editor as the row's Edit opens it, with the script's actions going.
  bool Edit(const std::string& source, X11Script& script, int ceilingMs = 120000) {
    INT_PTR result = -2;
    const bool done = script.Run([&] { result = Editor::OpenForFile(W(source), nullptr); },
                                 [&] {
                                   // Stuck: what is on the screen, then every window ended.
                                   if (!shotOnGiveUp_) {
                                     shotOnGiveUp_ = true;
                                     Shot("editor_scenario_stuck.png");
                                   }
                                   for (HWND h : {Box(), ShownWindow(orv::platform::kOpenCaption), ShownWindow(L"Stop")})
                                     if (h) ::PostMessage(h, WM_COMMAND, ::GetDlgItem(h, IDNO) ? IDNO : IDCANCEL, 0);
                                   if (EditorWindow()) ::EndDialog(EditorWindow(), IDCANCEL);
                                 },
                                 ceilingMs);
    EXPECT_TRUE(done) << "stopped before action " << script.Next();
    EXPECT_EQ(result, IDCANCEL);
    return done;
  }
  HWND EditorWindow() {
    CBrannochApp& app = theApp;
    return app.m_pEditorDlg && Viewable(app.m_pEditorDlg->GetSafeHwnd()) ? app.m_pEditorDlg->GetSafeHwnd() : nullptr;
  }
  HWND Label(int id) { return ::GetDlgItem(EditorWindow(), id); }
  // A tab page the server shows.
  bool Shown(CWnd* tab) { return tab && ::IsWindowVisible(tab->GetSafeHwnd()) && EditorWindow(); }
  // A message box of the program on the screen.
  // (The top-level window with an OK, a Yes or a No that is not the editor.)
  HWND Box() {
    if (orv::platform::MessageBoxLog().empty()) return nullptr;
    struct Find {
      HWND editor;
      HWND found = nullptr;
    } find{EditorWindow()};
    ::EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
          auto* f = reinterpret_cast<Find*>(p);
          if (h == f->editor || !::IsWindowVisible(h) || (!::GetDlgItem(h, IDOK) && !::GetDlgItem(h, IDYES)))
            return TRUE;
          f->found = h;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
  }
  static std::wstring LastBoxText() {
    const auto log = orv::platform::MessageBoxLog();
    return log.empty() ? std::wstring() : log.back().text;
  }
  static std::wstring Caption(CWnd* tab, int id) { return tab ? TextOf(::GetDlgItem(tab->GetSafeHwnd(), id)) : L""; }
  // Saves what the server shows of the editor, to look at.
  void Shot(const std::string& name) {
    if (!EditorWindow()) return;
    ShowsOwnRendering(EditorWindow(), 5000);
    if (auto shown = Grab(EditorWindow())) {
      orv::image::SaveSurface(*shown, std::string(::testing::TempDir()) + name);
      std::printf("screenshot: %s%s\n", ::testing::TempDir().c_str(), name.c_str());
    }
  }
  // The Open dialog answered by typing the file's path, then Return.
  void Choose(X11Script& s, const std::string& file) {
    // Typed once the server shows the dialog: a click before lands on the editor.
    auto path = [] { return ::GetDlgItem(ShownWindow(orv::platform::kOpenCaption), orv::platform::kIdPath); };
    s.TypeInto([this] { return ShownWindow(orv::platform::kOpenCaption) && Viewable(ShownWindow(orv::platform::kOpenCaption)); },
               path, file);
    s.Then([] { return true; },
        [] { return X11Script::Args{"key", "Return"}; });
  }

  // Scenario 3's Crop tab: the left half cropped and applied; then the
  // Effects tab: Gray, Apply, and OK keeps both.
  void CropLeftHalfThenGray(X11Script& s) {
    CBrannochApp& app = theApp;
    s.Then([&] { return EditorWindow() != nullptr; }, [&] { return X11Script::ClickOn(Label(1032)); });
    s.Then([&] { return Shown(app.m_pCropDlg) && app.m_pTracker; },
           [&] {
             sizeAtStart_ = Caption(app.m_pCropDlg, 1070);
             // The right side's handle to the middle of the picture.
             CRect r;
             app.m_picCropOriginal.GetWindowRect(&r);
             const CRect t = app.m_pTracker->m_rect;
             const int y = r.top + (t.top + t.bottom) / 2;
             return X11Script::Drag(POINT{r.left + t.right - 6, y}, POINT{r.left + t.right / 2 - 6, y});
           });
    s.Then([&] { return app.m_bCropChanged == 1; },
           [&] {
             sizeAfterDrag_ = Caption(app.m_pCropDlg, 1070);
             return X11Script::ClickOn(app.m_pCropDlg->GetDlgItem(1109)->GetSafeHwnd());
           });
    s.Then([&] { return Caption(app.m_pCropDlg, 1109) == L"Reset"; },
           [&] { return X11Script::ClickOn(app.m_pCropDlg->GetDlgItem(1036)->GetSafeHwnd()); });
    s.Then([&] { return Box() && Viewable(Box()); },
           [&] {
             boxes_.push_back(LastBoxText());
             return X11Script::ClickOn(::GetDlgItem(Box(), IDOK));
           });
    s.Then([&] { return !Box(); },
           [&] {
             Shot("editor_scenario3_crop.png");
             return X11Script::ClickOn(Label(1034));
           });
    GrayAppliedThenOk(s, "editor_scenario3_gray.png");
  }
  // On the Effects tab: Gray, the list's second item, applied, then the tab's OK.
  void GrayAppliedThenOk(X11Script& s, const std::string& shot) {
    CBrannochApp& app = theApp;
    auto effects = [&app] { return static_cast<CWnd*>(app.m_pEffectsDlg); };
    s.Then([this, effects] { return Shown(effects()); },
           [&app] {
             HWND list = app.m_pEffectsDlg->EffectList().m_hWnd;
             RECT item{};
             item.left = LVIR_BOUNDS;
             ::SendMessage(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
             POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
             ::ClientToScreen(list, &p);
             return X11Script::ClickAt(p);
           });
    s.Then([&app] { return app.m_bEffectGray == 1 && app.m_bEffectPreviewChanged == 1; },
           [effects] { return X11Script::ClickOn(effects()->GetDlgItem(1129)->GetSafeHwnd()); });
    s.Then([effects] { return Caption(effects(), 1129) == L"Reset"; },
           [this, effects, shot] {
             Shot(shot);
             return X11Script::ClickOn(effects()->GetDlgItem(1130)->GetSafeHwnd());
           });
  }

  // What Convert runs for the row of `source`. The output's path; empty
  // when a run failed.
  std::string Convert(const std::string& source) {
    test_support::apply_output_choice({});
    theApp.m_strOutputFolder = W(root_.path("out"));
    return N(orv::test::ConvertRow(W(source)));
  }
  static testmedia::RgbImage Frame(const std::string& path, double seconds) {
    testmedia::DecodedFrame f;
    std::string error;
    EXPECT_TRUE(testmedia::decode_video_frame(path, seconds, &f, &error)) << error;
    return f.image;
  }

  // Converts the row as Convert does: 320 x 360 of the yellow half in grey.
  void ConvertsToTheGreyHalf(const std::string& clip, testmedia::RgbImage* got) {
    const std::string out = Convert(clip);
    ASSERT_FALSE(out.empty());
    *got = Frame(out, 1.0);
    EXPECT_EQ(got->height, 360);
    EXPECT_NEAR(got->width, 320, 6);
    EXPECT_EQ(NotTheGreyHalf(*got), 0) << "pixels that are not the yellow half in grey; at the centre "
                                      << int(got->at(got->width / 2, 180).r) << ","
                                      << int(got->at(got->width / 2, 180).g) << ","
                                      << int(got->at(got->width / 2, 180).b);
  }
  // Sampled pixels of a frame that are not the yellow half in grey (R=G=B, about 178).
  static int NotTheGreyHalf(const testmedia::RgbImage& got) {
    int off = 0;
    for (int y = 4; y < got.height - 4; y += 16)
      for (int x = 4; x < got.width - 4; x += 16) {
        const Rgb p = got.at(x, y);
        off += std::abs(p.r - p.g) > 2 || std::abs(p.g - p.b) > 2 || std::abs(p.r - 178) > 14;
      }
    return off;
  }

  testmedia::TempDir root_;
  ULONG_PTR gdiplusToken_ = 0;
  bool shotOnGiveUp_ = false;
  std::wstring sizeAtStart_, sizeAfterDrag_;
  std::vector<std::wstring> boxes_;
};

// Scenario 3: the left half cropped and applied, Gray applied, OK; the
// conversion holds the yellow half only, at the full height, in grey.
TEST_F(EditorScenariosX11, CropOfTheLeftHalfAndGrayConvertToTheGreyHalf) {
  CBrannochApp& app = theApp;
  const std::string clip = YellowBlueClip();
  X11Script s(server_->Display());
  CropLeftHalfThenGray(s);
  ASSERT_TRUE(Edit(clip, s)) << "stopped before action " << s.Next();

  EXPECT_EQ(sizeAtStart_, L"640x360");
  int w = 0, h = 0;
  ASSERT_EQ(std::swscanf(sizeAfterDrag_.c_str(), L"%d x %d", &w, &h), 2) << std::string(sizeAfterDrag_.begin(), sizeAfterDrag_.end());
  EXPECT_NEAR(w, 320, 6);
  EXPECT_EQ(h, 360);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], L"You need to click 'Reset' before applying a different effect.");
  // OK closed the editor without a question.
  EXPECT_EQ(orv::platform::MessageBoxLog().size(), 1u);
  ASSERT_EQ(app.m_arrFileEffects.GetSize(), 1);
  EXPECT_EQ(app.m_arrFileEffects[0].m_bCrop, 1);
  EXPECT_EQ(app.m_arrFileEffects[0].m_bGray, 1);

  testmedia::RgbImage got;
  ConvertsToTheGreyHalf(clip, &got);
  EXPECT_EQ(got.width % 2, 0);
}

// A small clip of two still halves: 4 s, 320 x 180, yellow left of blue.
std::string SmallYellowBlueClip(const testmedia::TempDir& root) {
  const std::string base = root.path("media/small_base.mp4"), clip = root.path("media/small.mp4");
  testmedia::MediaSpec spec;
  spec.path = base;
  spec.duration = 4.0;
  spec.width = 320;
  spec.height = 180;
  std::string error;
  EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
  EXPECT_EQ(test_support::run_engine({"-i", base, "-vf",
                                      "drawbox=x=0:y=0:w=160:h=180:color=yellow:t=fill,"
                                      "drawbox=x=160:y=0:w=160:h=180:color=blue:t=fill",
                                      "-c:v", "mpeg4", "-q:v", "2", "-c:a", "copy", "-y", clip}),
            0);
  return clip;
}

// Crop (the left half) with a quarter turn, Gray, then subtitles, all on the
// screen: the cue is burned into the kept, turned picture (the output's lower
// part) at its time only, and grey like the rest. Before, the crop cut the
// cue (burned low in the whole frame) away.
TEST_F(EditorScenariosX11, CropTurnGrayAndSubtitlesKeepTheCueInTheKeptPicture) {
  if (!avfilter_get_by_name("subtitles")) GTEST_SKIP() << "no subtitles filter in this build";
  CBrannochApp& app = theApp;
  const std::string clip = SmallYellowBlueClip(root_);
  const std::string srt = root_.path("media/cues.srt");
  ASSERT_TRUE(testmedia::write_srt(srt, {{1.0, 2.6, "HELLO"}}, nullptr));
  auto effects = [&] { return static_cast<CWnd*>(app.m_pEffectsDlg); };
  auto subtitles = [&] { return static_cast<CWnd*>(app.m_pSubtitleDlg); };
  std::wstring cropCaption, subtitleCaption;
  X11Script s(server_->Display());
  s.Then([&] { return EditorWindow() != nullptr; }, [&] { return X11Script::ClickOn(Label(1032)); });
  s.Then([&] { return Shown(app.m_pCropDlg) && app.m_pTracker; },
         [&] {
           CRect r;
           app.m_picCropOriginal.GetWindowRect(&r);
           const CRect t = app.m_pTracker->m_rect;
           const int y = r.top + (t.top + t.bottom) / 2;
           return X11Script::Drag(POINT{r.left + t.right - 6, y}, POINT{r.left + t.right / 2 - 6, y});
         });
  s.Then([&] { return app.m_bCropChanged == 1; },
         [&] { return X11Script::ClickOn(app.m_pCropDlg->GetDlgItem(1036)->GetSafeHwnd()); });
  s.Then([&] { return app.m_bRotateCw == 1 && app.m_nRotateCwAngle == 90; },
         [&] { return X11Script::ClickOn(app.m_pCropDlg->GetDlgItem(1109)->GetSafeHwnd()); });
  s.Then([&] { return Caption(app.m_pCropDlg, 1109) == L"Reset"; },
         [&] {
           cropCaption = Caption(app.m_pCropDlg, 1109);
           return X11Script::ClickOn(Label(1034));
         });
  s.Then([&] { return Shown(effects()); },
         [&] {
           HWND list = app.m_pEffectsDlg->EffectList().m_hWnd;
           RECT item{};
           item.left = LVIR_BOUNDS;
           ::SendMessage(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
           POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
           ::ClientToScreen(list, &p);
           return X11Script::ClickAt(p);
         });
  s.Then([&] { return app.m_bEffectGray == 1 && app.m_bEffectPreviewChanged == 1; },
         [&] { return X11Script::ClickOn(effects()->GetDlgItem(1129)->GetSafeHwnd()); });
  s.Then([&] { return Caption(effects(), 1129) == L"Reset"; }, [&] { return X11Script::ClickOn(Label(1036)); });
  s.Then([&] { return Shown(subtitles()); },
         [&] { return X11Script::ClickOn(subtitles()->GetDlgItem(1050)->GetSafeHwnd()); });
  Choose(s, srt);
  s.Then([&] { return !ShownWindow(orv::platform::kOpenCaption) && Caption(subtitles(), 1049) == W(srt).GetString(); },
         [&] { return X11Script::ClickOn(subtitles()->GetDlgItem(1132)->GetSafeHwnd()); });
  s.Then([&] { return app.m_bBusy.load() == 0 && Caption(subtitles(), 1132) == L"Reset"; },
         [&] {
           subtitleCaption = Caption(subtitles(), 1132);
           Shot("editor_scenario_crop_turn_subtitles.png");
           return X11Script::ClickOn(subtitles()->GetDlgItem(1133)->GetSafeHwnd());
         });
  ASSERT_TRUE(Edit(clip, s)) << "stopped before action " << s.Next();
  EXPECT_EQ(cropCaption, L"Reset");
  EXPECT_EQ(subtitleCaption, L"Reset");
  for (const auto& m : orv::platform::MessageBoxLog())
    if (m.text.find(L"the Editor?") == std::wstring::npos) ADD_FAILURE() << N(CString(m.text.c_str()));

  const std::string out = Convert(clip);
  ASSERT_FALSE(out.empty());
  // The left half (160 x 180) turned: 180 wide, 160 high.
  const testmedia::RgbImage before = Frame(out, 0.5), during = Frame(out, 1.8), after = Frame(out, 3.4);
  ASSERT_EQ(during.width, 180);
  ASSERT_EQ(during.height, 160);
  // Off the grey of the yellow half, per part of the frame.
  auto offGrey = [](const testmedia::RgbImage& f, int top, int bottom) {
    int off = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 2; x < f.width - 2; ++x) off += std::abs(f.at(x, y).r - 178) > 30;
    return off;
  };
  const int lower = during.height * 3 / 5;
  EXPECT_EQ(offGrey(before, lower, during.height - 2), 0) << "no cue before its time";
  EXPECT_EQ(offGrey(after, lower, during.height - 2), 0) << "none after it";
  EXPECT_GT(offGrey(during, lower, during.height - 2), 40) << "the cue in the kept picture's lower part";
  EXPECT_EQ(offGrey(during, 2, lower / 2), 0) << "the upper part is the grey half";
  for (const testmedia::RgbImage* f : {&before, &during}) {
    const Rgb p = f->at(f->width / 2, 20);
    EXPECT_LE(std::abs(p.r - p.g) + std::abs(p.g - p.b), 4) << "grey";
  }
}

// Scenario 3's second opening: Crop and Effects show "Reset" with Gray
// selected; Close asks only whether to close, and Yes keeps the edits.
TEST_F(EditorScenariosX11, ReopenedEditorShowsTheAppliedCropAndGrayAndClosingKeepsThem) {
  CBrannochApp& app = theApp;
  const std::string clip = YellowBlueClip();
  {
    X11Script first(server_->Display());
    CropLeftHalfThenGray(first);
    ASSERT_TRUE(Edit(clip, first)) << "stopped before action " << first.Next();
  }
  orv::platform::ClearMessageBoxLog();
  std::wstring cropCaption, effectsCaption;
  int graySelected = -1, grayOn = -1;
  X11Script s(server_->Display());
  auto effects = [&] { return static_cast<CWnd*>(app.m_pEffectsDlg); };
  s.Then([&] { return EditorWindow() != nullptr; }, [&] { return X11Script::ClickOn(Label(1032)); });
  s.Then([&] { return Shown(app.m_pCropDlg); },
         [&] {
           cropCaption = Caption(app.m_pCropDlg, 1109);
           return X11Script::ClickOn(Label(1034));
         });
  s.Then([&] { return Shown(effects()); },
         [&] {
           effectsCaption = Caption(effects(), 1129);
           HWND list = app.m_pEffectsDlg->EffectList().m_hWnd;
           graySelected = (::SendMessage(list, LVM_GETITEMSTATE, 1, LVIS_SELECTED) & LVIS_SELECTED) != 0;
           grayOn = app.m_bEffectGray;
           Shot("editor_scenario3_reopened.png");
           return X11Script::ClickOn(::GetDlgItem(EditorWindow(), 1033));
         });
  s.Then([&] { return Box() && Viewable(Box()); },
         [&] {
           boxes_.push_back(LastBoxText());
           return X11Script::ClickOn(::GetDlgItem(Box(), IDYES));
         });
  ASSERT_TRUE(Edit(clip, s)) << "stopped before action " << s.Next();

  EXPECT_EQ(cropCaption, L"Reset");
  EXPECT_EQ(effectsCaption, L"Reset");
  EXPECT_EQ(graySelected, 1);
  EXPECT_EQ(grayOn, 1);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1], L"Do you want to close the Editor?");
  ASSERT_EQ(app.m_arrFileEffects.GetSize(), 1);
  EXPECT_EQ(app.m_arrFileEffects[0].m_bCrop, 1);
  EXPECT_EQ(app.m_arrFileEffects[0].m_bGray, 1);

  testmedia::RgbImage got;
  ConvertsToTheGreyHalf(clip, &got);
}

// Two files one after another: A cropped to its left half and grey, OK;
// then B, whose tabs start from nothing and whose OK stores nothing of A's;
// then A again, showing its own edits. Each converts with its own edits.
TEST_F(EditorScenariosX11, TwoFilesEditedOneAfterAnotherEachConvertWithTheirOwnEdits) {
  CBrannochApp& app = theApp;
  const std::string clip = YellowBlueClip();
  const std::string other = root_.path("media/other clip.mp4");
  fs::copy_file(clip, other);
  {
    X11Script first(server_->Display());
    CropLeftHalfThenGray(first);
    ASSERT_TRUE(Edit(clip, first)) << "stopped before action " << first.Next();
  }
  testmedia::RgbImage got;
  ConvertsToTheGreyHalf(clip, &got);

  std::wstring cropCaption, cropSize, effectsCaption;
  int grayOn = -1;
  auto effects = [&] { return static_cast<CWnd*>(app.m_pEffectsDlg); };
  {
    X11Script s(server_->Display());
    s.Then([&] { return EditorWindow() != nullptr; }, [&] { return X11Script::ClickOn(Label(1032)); });
    s.Then([&] { return Shown(app.m_pCropDlg); },
           [&] {
             cropCaption = Caption(app.m_pCropDlg, 1109);
             cropSize = Caption(app.m_pCropDlg, 1070);
             return X11Script::ClickOn(Label(1034));
           });
    s.Then([&] { return Shown(effects()); },
           [&] {
             effectsCaption = Caption(effects(), 1129);
             grayOn = app.m_bEffectGray;
             Shot("editor_two_files_second.png");
             return X11Script::ClickOn(effects()->GetDlgItem(1130)->GetSafeHwnd());
           });
    ASSERT_TRUE(Edit(other, s)) << "stopped before action " << s.Next();
  }
  EXPECT_EQ(cropCaption, L"Apply");
  EXPECT_EQ(cropSize, L"640x360");
  EXPECT_EQ(effectsCaption, L"Apply");
  EXPECT_EQ(grayOn, 0);
  // B converts whole and in colour: yellow left, blue right.
  const std::string outB = Convert(other);
  ASSERT_FALSE(outB.empty());
  const testmedia::RgbImage b = Frame(outB, 1.0);
  EXPECT_EQ(b.width, 640);
  EXPECT_EQ(b.height, 360);
  const Rgb left = b.at(160, 180), right = b.at(480, 180);
  EXPECT_GT(left.r, 180);
  EXPECT_GT(left.g, 180);
  EXPECT_LT(left.b, 80);
  EXPECT_LT(right.r, 80);
  EXPECT_GT(right.b, 180);

  // A again: its own crop and grey.
  std::wstring againCrop, againEffects;
  {
    X11Script s(server_->Display());
    s.Then([&] { return EditorWindow() != nullptr; }, [&] { return X11Script::ClickOn(Label(1032)); });
    s.Then([&] { return Shown(app.m_pCropDlg); },
           [&] {
             againCrop = Caption(app.m_pCropDlg, 1109);
             return X11Script::ClickOn(Label(1034));
           });
    s.Then([&] { return Shown(effects()); },
           [&] {
             againEffects = Caption(effects(), 1129);
             return X11Script::ClickOn(::GetDlgItem(EditorWindow(), 1033));
           });
    s.Then([&] { return Box() && Viewable(Box()); },
           [&] {
             boxes_.push_back(LastBoxText());
             return X11Script::ClickOn(::GetDlgItem(Box(), IDYES));
           });
    ASSERT_TRUE(Edit(clip, s)) << "stopped before action " << s.Next();
  }
  EXPECT_EQ(againCrop, L"Reset");
  EXPECT_EQ(againEffects, L"Reset");
  ASSERT_FALSE(boxes_.empty());
  EXPECT_EQ(boxes_.back(), L"Do you want to close the Editor?");
  ConvertsToTheGreyHalf(clip, &got);
}

// Two files, each with its own logo: A gets a white one and Gray (ended by
// the Effects tab's OK), B a quarter turn and a red logo (the Watermark
// tab's OK); both are converted one after the other, then A is opened
// again, closed by an OK with nothing changed and converted again. Each
// output keeps its own edits; A's never shows B's red logo.
TEST_F(EditorScenariosX11, TwoFilesWithTheirOwnLogosConvertedAndAReopenedKeepsItsOwn) {
  CBrannochApp& app = theApp;
  const std::string a = SmallClip("a clip.mp4"), b = SmallClip("b clip é.mp4");
  const std::string white = root_.path("media/white logo.png"), red = root_.path("media/red logo.png");
  ASSERT_TRUE(cv::imwrite(white, cv::Mat(48, 80, CV_8UC3, cv::Scalar(255, 255, 255))));
  ASSERT_TRUE(cv::imwrite(red, cv::Mat(48, 80, CV_8UC3, cv::Scalar(0, 0, 255))));
  auto effects = [&] { return static_cast<CWnd*>(app.m_pEffectsDlg); };
  auto crop = [&] { return static_cast<CWnd*>(app.m_pCropDlg); };
  auto mark = [&] { return static_cast<CWnd*>(app.m_pWatermarkDlg); };
  // The logo box's inside, and the red pixels anywhere.
  auto logo = [](const testmedia::RgbImage& f) {
    double r = 0, g = 0, bl = 0;
    int n = 0;
    for (int y = 6; y < 36; y += 3)
      for (int x = 6; x < 50; x += 3) {
        const Rgb p = f.at(x, y);
        r += p.r;
        g += p.g;
        bl += p.b;
        ++n;
      }
    return Rgb{static_cast<uint8_t>(r / n), static_cast<uint8_t>(g / n), static_cast<uint8_t>(bl / n)};
  };
  auto reds = [](const testmedia::RgbImage& f) {
    int n = 0;
    for (int y = 0; y < f.height; y += 2)
      for (int x = 0; x < f.width; x += 2) {
        const Rgb p = f.at(x, y);
        n += p.r > 140 && p.g < 115 && p.b < 115;
      }
    return n;
  };
  // A: Gray over a white logo; the picture is kept by the Effects tab's OK.
  {
    X11Script s(server_->Display());
    ApplyPicture(s, white);
    s.Then([] { return true; }, [&] { return X11Script::ClickOn(Label(1034)); });
    GrayAppliedThenOk(s, "editor_two_logos_a.png");
    ASSERT_TRUE(Edit(a, s)) << "stopped before action " << s.Next();
  }
  // B: a quarter turn, then a red logo placed on the turned picture.
  {
    X11Script s(server_->Display());
    s.Then([&] { return EditorWindow() != nullptr; }, [&] { return X11Script::ClickOn(Label(1032)); });
    s.Then([&] { return Shown(crop()); }, [&] { return X11Script::ClickOn(crop()->GetDlgItem(1036)->GetSafeHwnd()); });
    s.Then([&] { return app.m_bCropChanged == 1; },
           [&] { return X11Script::ClickOn(crop()->GetDlgItem(1109)->GetSafeHwnd()); });
    s.Then([&] { return Caption(crop(), 1109) == L"Reset"; }, [] { return X11Script::Args{}; });
    ApplyPicture(s, red);
    s.Then([] { return true; },
           [&] {
             Shot("editor_two_logos_b.png");
             return X11Script::ClickOn(mark()->GetDlgItem(1129)->GetSafeHwnd());
           });
    ASSERT_TRUE(Edit(b, s)) << "stopped before action " << s.Next();
  }
  EXPECT_TRUE(orv::platform::MessageBoxLog().empty());

  const std::string outA = Convert(a);
  ASSERT_FALSE(outA.empty());
  const std::string outB = Convert(b);
  ASSERT_FALSE(outB.empty());
  auto checkA = [&](const std::string& out) {
    const testmedia::RgbImage f = Frame(out, 1.5);
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(f.height, 180);
    const Rgb l = logo(f);
    EXPECT_TRUE(l.r > 200 && l.g > 200 && l.b > 200) << int(l.r) << "," << int(l.g) << "," << int(l.b);
    EXPECT_EQ(reds(f), 0) << "B's logo on A";
    // Grey outside the logo: R = G = B.
    const Rgb right = f.at(240, 120);
    EXPECT_LE(std::abs(right.r - right.b), 4);
  };
  checkA(outA);
  {
    const testmedia::RgbImage f = Frame(outB, 1.5);
    EXPECT_EQ(f.width, 180);
    EXPECT_EQ(f.height, 320);
    const Rgb l = logo(f);
    EXPECT_TRUE(l.r > 140 && l.g < 130 && l.b < 130) << int(l.r) << "," << int(l.g) << "," << int(l.b);
  }

  // A again: its own logo and Gray show; the Effects tab's OK with nothing changed.
  std::wstring markCaption, markPath, effectsCaption;
  {
    X11Script s(server_->Display());
    s.Then([&] { return EditorWindow() != nullptr; }, [&] { return X11Script::ClickOn(Label(1035)); });
    s.Then([&] { return Shown(mark()); },
           [&] {
             markCaption = Caption(mark(), 1128);
             markPath = Caption(mark(), 1045);
             return X11Script::ClickOn(Label(1034));
           });
    s.Then([&] { return Shown(effects()); },
           [&] {
             effectsCaption = Caption(effects(), 1129);
             return X11Script::ClickOn(effects()->GetDlgItem(1130)->GetSafeHwnd());
           });
    ASSERT_TRUE(Edit(a, s)) << "stopped before action " << s.Next();
  }
  EXPECT_EQ(markCaption, L"Reset");
  EXPECT_EQ(markPath, W(white).GetString());
  EXPECT_EQ(effectsCaption, L"Reset");
  const std::string again = Convert(a);
  ASSERT_FALSE(again.empty());
  checkA(again);
}

// A slider as a person sets it, once `ready` holds: its thumb dragged to the
// place of `value`, or (keys) a click on the thumb for the focus, then Home
// and Right as often as needed. Done when the application reads `value`.
void SlideTo(X11Script& s, std::function<bool()> ready, std::function<CBitmapSlider*()> slider,
             std::function<int()> read, int value, bool keys = false) {
  s.Then(std::move(ready), [slider, value, keys] {
    CBitmapSlider* sl = slider();
    EXPECT_TRUE(sl);
    if (!sl) return X11Script::Args{};
    CRect r;
    sl->GetWindowRect(&r);
    const int y = r.CenterPoint().y;
    const POINT thumb{r.left + sl->ValueToPixel(sl->GetPos()), y};
    if (keys) {
      X11Script::Args a = X11Script::ClickAt(thumb);
      a.insert(a.end(), {"key", "Home"});
      for (int i = sl->GetRangeMin(); i < value; ++i) a.push_back("Right");
      return a;
    }
    // The middle of the pixels that give the value.
    int first = -1, last = -1;
    for (int x = 0; x < r.Width(); ++x)
      if (sl->PixelToValue(x) == value) {
        if (first < 0) first = x;
        last = x;
      }
    EXPECT_GE(first, 0) << "no place of the slider gives " << value;
    return X11Script::Drag(thumb, POINT{r.left + (first + last) / 2, y});
  });
  s.Then([read, value] { return read() == value; }, [] { return X11Script::Args{}; });
}

// Scenario 5: a white JPEG at 50 %, its pre-pass run first by the conversion.
TEST_F(EditorScenariosX11, WhiteJpegAtHalfOpacityIsBlendedIntoItsBox) {
  CBrannochApp& app = theApp;
  const std::string clip = YellowBlueClip();
  const std::string jpeg = root_.path("media/wm.jpg");
  ASSERT_TRUE(cv::imwrite(jpeg, cv::Mat(48, 80, CV_8UC3, cv::Scalar(255, 255, 255))));
  CRect box;
  std::wstring shown;
  X11Script s(server_->Display());
  auto tab = [&] { return static_cast<CWnd*>(app.m_pWatermarkDlg); };
  s.Then([&] { return EditorWindow() != nullptr; }, [&] { return X11Script::ClickOn(Label(1035)); });
  s.Then([&] { return Shown(tab()); },
         [&] { return X11Script::ClickOn(tab()->GetDlgItem(1122)->GetSafeHwnd()); });
  Choose(s, jpeg);
  s.Then([&] { return !ShownWindow(orv::platform::kOpenCaption) && app.m_pTracker; },
         [&] {
           // In the whole frame's 401 x 228, as the placements are kept.
           box = orv::controls::ToWholeControl(app.m_pTracker->m_rect, app.m_rcPlacementPicture);
           shown = Caption(tab(), 1045);
           Shot("scenario5_picture.png");
           return X11Script::Args{};
         });
  SlideTo(s, [] { return true; }, [&] { return dynamic_cast<CBitmapSlider*>(tab()->GetDlgItem(1028)); },
          [&] { return app.m_nWatermarkOpacity; }, 50);
  s.Then([] { return true; }, [&] { return X11Script::ClickOn(tab()->GetDlgItem(1128)->GetSafeHwnd()); });
  s.Then([&] { return Caption(tab(), 1128) == L"Reset"; },
         [&] { return X11Script::ClickOn(tab()->GetDlgItem(1129)->GetSafeHwnd()); });
  ASSERT_TRUE(Edit(clip, s)) << "stopped before action " << s.Next();

  EXPECT_EQ(shown, W(jpeg).GetString());
  EXPECT_EQ(box, CRect(0, 0, 100, 60));
  EXPECT_TRUE(orv::platform::MessageBoxLog().empty());
  ASSERT_EQ(app.m_arrWatermarkFiles.GetSize(), 1);
  const std::string out = Convert(clip);
  ASSERT_FALSE(out.empty());
  const testmedia::RgbImage got = Frame(out, 1.0), src = Frame(clip, 1.0);
  ASSERT_EQ(got.width, 640);
  // The default box on 640 x 360: 159 x 94 at the top left.
  double inside = 0, outside = 0;
  int ni = 0, no = 0;
  for (int y = 2; y < 358; y += 4)
    for (int x = 2; x < 638; x += 4) {
      const Rgb a = got.at(x, y), b = src.at(x, y);
      if (x > 6 && x < 150 && y > 6 && y < 88) {
        inside += (std::abs(a.r - (255 + b.r) / 2) + std::abs(a.g - (255 + b.g) / 2) + std::abs(a.b - (255 + b.b) / 2)) / 3.0;
        ++ni;
      } else if (x > 170 || y > 104) {
        outside += (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b)) / 3.0;
        ++no;
      }
    }
  EXPECT_LT(inside / ni, 12.0);
  EXPECT_LT(outside / no, 6.0);
}

// The Trim tab's film strip: its left edge dragged to a fifth of the strip
// marks the start there (the strip as drawn, not a fixed size), the
// selection shows, the timeline above spans the strip, and the saved
// segment runs from that start to the end.
TEST_F(EditorScenariosX11, TrimStripLeftEdgeDragMarksTheStartAndTheSavedSegmentKeepsIt) {
  CBrannochApp& app = theApp;
  const std::string clip = YellowBlueClip();
  const fs::path frames = StripFrames(clip);
  app.m_strOutputFolder = W(root_.path("out"));
  app.m_arrTrimOutputs.RemoveAll();
  app.m_arrTrimSegments.RemoveAll();
  auto tab = [&] { return static_cast<CWnd*>(app.m_pTrimDlg); };
  CRect drawn, tracked, timeline;
  int start = -1, end = -1;
  unsigned long edgePixel = 0, middlePixel = 0;
  X11Script s(server_->Display());
  std::string waited;
  s.Then([&] {
    waited = "tab " + std::to_string(Shown(tab())) + " strip " + std::to_string(app.m_bTrimStripShown.load()) +
             " tracker " + std::to_string(app.m_pTracker ? app.m_pTracker->m_rect.Width() : -1) + " viewable " +
             std::to_string(Viewable(app.m_picTrimStrip.GetSafeHwnd())) + " frames " + frames.string();
    return Shown(tab()) && app.m_bTrimStripShown == 1 && app.m_pTracker && app.m_pTracker->m_rect.Width() > 0 &&
           ::IsWindowVisible(app.m_picTrimStrip.GetSafeHwnd());
  },
         [&] {
           app.m_picTrimStrip.GetClientRect(&drawn);
           CRect r;
           app.m_picTrimStrip.GetWindowRect(&r);
           const int y = r.top + drawn.Height() / 2;
           return X11Script::Drag(POINT{r.left + 3, y}, POINT{r.left + drawn.Width() / 5, y});
         });
  s.Then([&] { return app.m_nTrimStart > 0; },
         [&] {
           tracked = app.m_pTracker->m_rect;
           start = app.m_nTrimStart;
           end = app.m_nTrimEnd;
           app.m_sldTrimSeek.GetWindowRect(&timeline);
           // What the server shows of the strip, inside the editor window.
           ShowsOwnRendering(EditorWindow(), 5000);
           if (auto shown = Grab(EditorWindow())) {
             CRect strip;
             app.m_picTrimStrip.GetWindowRect(&strip);
             CRect frame;
             ::GetWindowRect(EditorWindow(), &frame);
             // Above the edge's middle handle.
             const int x0 = strip.left - frame.left, y = strip.top - frame.top + drawn.Height() / 2 - 16;
             for (int dx = 0; dx <= 3 && edgePixel != 0x00AAFF; ++dx)
               edgePixel = shown->Row(y)[x0 + tracked.left + dx] & 0xFFFFFF;
             middlePixel = shown->Row(y)[x0 + (tracked.left + tracked.right) / 2] & 0xFFFFFF;
             orv::image::SaveSurface(*shown, std::string(::testing::TempDir()) + "trim_strip_selection.png");
           }
           return X11Script::ClickOn(tab()->GetDlgItem(1226)->GetSafeHwnd());  // Trim
         });
  s.Then([&] { return app.m_arrTrimSegments.GetSize() == 1; },
         [&] { return X11Script::ClickOn(tab()->GetDlgItem(1131)->GetSafeHwnd()); });  // Save
  s.Then([&] { return app.m_bBusy.load() == 0 && app.m_arrTrimOutputs.GetSize() == 1 && !ShownWindow(L"Saving Trim"); },
         [&] { return X11Script::ClickOn(Label(1033)); });
  s.Then([&] { return !EditorWindow() || Box(); },
         [&] {
           HWND box = Box();
           if (!box) return X11Script::Args{};
           HWND yes = ::GetDlgItem(box, IDYES) ? ::GetDlgItem(box, IDYES) : ::GetDlgItem(box, IDOK);
           return X11Script::ClickOn(yes);
         });
  ASSERT_TRUE(Edit(clip, s)) << "stopped before action " << s.Next() << ": " << waited;

  const int width = drawn.Width();
  ASSERT_GT(width, 0);
  EXPECT_NEAR(tracked.left, width / 5, 4);
  EXPECT_EQ(tracked.right, width);
  EXPECT_EQ(start, static_cast<int>(std::lround(tracked.left / static_cast<double>(width) * 12)));
  EXPECT_EQ(end, 12);
  EXPECT_GE(start, 2);
  // The selection's light frame shows at its edge, the frames inside it.
  EXPECT_EQ(edgePixel, 0x00AAFFu) << std::hex << edgePixel;
  EXPECT_NE(middlePixel, 0x00AAFFu);
  // The timeline above is as wide as the strip.
  EXPECT_EQ(timeline.Width(), width);
  ASSERT_EQ(app.m_arrTrimOutputs.GetSize(), 1);
  const std::string saved = N(app.m_arrTrimOutputs[0]);
  const auto info = testmedia::probe_media(saved);
  ASSERT_TRUE(info.opened) << saved << ": " << info.error;
  EXPECT_NEAR(info.duration, end - start, 0.6);
}

// The window manager's close on the editor while a Trim save runs: the
// editor stays (its own close waits for the job), the save's file is made
// whole with no hidden part left beside it, and the program is free again.
TEST_F(EditorScenariosX11, TheWindowManagersCloseDuringATrimSaveLeavesTheEditorAndTheSave) {
  CBrannochApp& app = theApp;
  // Long enough that the save still runs when the close comes.
  const std::string clip = SmallClip("long clip.mp4", 60.0);
  StripFrames(clip);
  const fs::path out = root_.path("out");
  app.m_strOutputFolder = W(out.string());
  app.m_arrTrimOutputs.RemoveAll();
  app.m_arrTrimSegments.RemoveAll();
  auto tab = [&] { return static_cast<CWnd*>(app.m_pTrimDlg); };
  bool busyAtClose = false, editorAfterSave = false;
  int kept = -1;
  X11Script s(server_->Display());
  s.Then([&] { return Shown(tab()) && app.m_bTrimStripShown == 1; },
         [&] { return X11Script::ClickOn(tab()->GetDlgItem(1226)->GetSafeHwnd()); });  // Trim
  s.Then([&] { return app.m_arrTrimSegments.GetSize() == 1; },
         [&] {
           // The segment the tab kept, not the marks, which it may reset meanwhile.
           kept = app.m_arrTrimSegments[0].m_nEnd - app.m_arrTrimSegments[0].m_nStart;
           return X11Script::ClickOn(tab()->GetDlgItem(1131)->GetSafeHwnd());  // Save
         });
  s.Then([&] { return ShownWindow(L"Saving Trim") != nullptr; },
         [&] {
           busyAtClose = app.m_bBusy.load() != 0;
           SendDelete(EditorWindow());
           return X11Script::Args{};
         });
  s.Then([&] { return app.m_bBusy.load() == 0 && !ShownWindow(L"Saving Trim"); },
         [&] {
           editorAfterSave = EditorWindow() != nullptr;
           return editorAfterSave ? X11Script::ClickOn(Label(1033)) : X11Script::Args{};
         });
  s.Then([&] { return !EditorWindow() || Box(); },
         [&] {
           HWND box = Box();
           if (!box) return X11Script::Args{};
           HWND yes = ::GetDlgItem(box, IDYES) ? ::GetDlgItem(box, IDYES) : ::GetDlgItem(box, IDOK);
           return X11Script::ClickOn(yes);
         });
  const bool done = Edit(clip, s);
  EXPECT_TRUE(busyAtClose);
  EXPECT_TRUE(editorAfterSave) << "the close ended the editor under its running save";
  EXPECT_EQ(app.m_bBusy.load(), 0) << "the program stays busy after the save";
  ASSERT_TRUE(done);
  ASSERT_EQ(app.m_arrTrimOutputs.GetSize(), 1);
  const std::string saved = N(app.m_arrTrimOutputs[0]);
  const auto info = testmedia::probe_media(saved);
  ASSERT_TRUE(info.opened) << saved << ": " << info.error;
  EXPECT_GT(kept, 0);
  EXPECT_NEAR(info.duration, kept, 0.6);
  std::vector<std::string> hidden;
  for (const auto& e : fs::directory_iterator(fs::path(saved).parent_path()))
    if (e.path().filename().string().front() == '.') hidden.push_back(e.path().filename().string());
  EXPECT_TRUE(hidden.empty()) << hidden.front();
}

// Scenario 7: new audio at volume 7, cancelled once, applied, reset and
// applied again; the conversion carries the new tone only, 12 s long.
TEST_F(EditorScenariosX11, NewAudioCancelledAppliedResetAndApplied) {
  CBrannochApp& app = theApp;
  const std::string clip = YellowBlueClip();
  testmedia::MediaSpec tone;
  tone.path = root_.path("media/tone1000.m4a");
  tone.duration = 15.0;
  tone.video = false;
  tone.tone_hz = 1000;
  tone.amplitude = 0.2;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(tone, &error)) << error;
  auto tab = [&] { return static_cast<CWnd*>(app.m_pAudioDlg); };
  auto apply = [&] { return tab()->GetDlgItem(1130)->GetSafeHwnd(); };
  auto progress = [] { return ShownWindow(L"Applying Audio"); };
  auto working = [&] {
    int n = 0;
    const fs::path videos = fs::path(N(orv::jobs::NextWorkingName(L"probe", L"none"))).parent_path();
    for (const auto& e : fs::directory_iterator(videos)) n += e.path().filename().string().rfind("au", 0) == 0;
    return n;
  };
  std::wstring stopText, afterCancel, afterReset, pathAfterReset = L"?";
  std::string previewAfterCancel;
  int volumeAfterCancel = -1, filesAfterCancel = -1, filesAfterReset = -1;
  bool progressGone = false;
  X11Script s(server_->Display());
  s.Then([&] { return EditorWindow() != nullptr; }, [&] { return X11Script::ClickOn(Label(1038)); });
  s.Then([&] { return Shown(tab()); },
         [&] { return X11Script::ClickOn(tab()->GetDlgItem(1134)->GetSafeHwnd()); });
  s.Then([&] { return tab()->GetDlgItem(1133)->IsWindowVisible(); },
         [&] { return X11Script::ClickOn(tab()->GetDlgItem(1133)->GetSafeHwnd()); });
  Choose(s, tone.path);
  // By keys the first time, by drags after.
  auto volumeTo7 = [&](bool keys) {
    SlideTo(s, [] { return !ShownWindow(orv::platform::kOpenCaption); },
            [&] { return dynamic_cast<CBitmapSlider*>(tab()->GetDlgItem(1267)); }, [&] { return app.m_nAudioVolume; },
            7, keys);
  };
  volumeTo7(true);
  s.Then([] { return true; },
         [&] {
           Shot("scenario7_audio.png");
           return X11Script::ClickOn(apply());
         });
  // Cancel while it runs: the stop question, Yes.
  s.Then([&] { return progress() && Viewable(progress()); },
         [&] { return X11Script::ClickOn(::GetDlgItem(progress(), 1276)); });
  s.Then([&] { return ShownWindow(L"Stop") && Viewable(ShownWindow(L"Stop")); },
         [&] {
           stopText = TextOf(::GetDlgItem(ShownWindow(L"Stop"), 1264));
           return X11Script::ClickOn(::GetDlgItem(ShownWindow(L"Stop"), IDCANCEL));
         });
  s.Then([&] { return app.m_bBusy.load() == 0 && !ShownWindow(L"Stop"); },
         [&] {
           progressGone = !progress();
           afterCancel = TextOf(apply());
           volumeAfterCancel = app.m_nAudioVolume;
           previewAfterCancel = N(app.m_strPreviewFile);
           filesAfterCancel = working();
           return X11Script::Args{};
         });
  volumeTo7(false);
  s.Then([] { return true; }, [&] { return X11Script::ClickOn(apply()); });
  s.Then([&] { return app.m_bBusy.load() == 0 && TextOf(apply()) == L"Reset"; },
         [&] { return X11Script::ClickOn(apply()); });  // Reset
  s.Then([&] { return TextOf(apply()) == L"Apply"; },
         [&] {
           afterReset = TextOf(apply());
           filesAfterReset = working();
           pathAfterReset = TextOf(tab()->GetDlgItem(1053)->GetSafeHwnd());
           // Reset empties the path: the new sound is chosen again.
           return X11Script::ClickOn(tab()->GetDlgItem(1133)->GetSafeHwnd());
         });
  Choose(s, tone.path);
  volumeTo7(false);
  s.Then([] { return true; }, [&] { return X11Script::ClickOn(apply()); });
  s.Then([&] { return app.m_bBusy.load() == 0 && TextOf(apply()) == L"Reset"; },
         [&] { return X11Script::ClickOn(tab()->GetDlgItem(1131)->GetSafeHwnd()); });
  ASSERT_TRUE(Edit(clip, s)) << "stopped before action " << s.Next();

  EXPECT_EQ(stopText, L"Do you want to stop the process?");
  EXPECT_TRUE(progressGone);
  EXPECT_EQ(afterCancel, L"Apply");
  EXPECT_EQ(volumeAfterCancel, 5);
  EXPECT_EQ(previewAfterCancel, clip);
  EXPECT_EQ(filesAfterCancel, 0);
  EXPECT_EQ(afterReset, L"Apply");
  EXPECT_EQ(filesAfterReset, 0);
  EXPECT_EQ(pathAfterReset, L"");
  EXPECT_TRUE(orv::platform::MessageBoxLog().empty()) << N(CString(LastBoxText().c_str()));
  ASSERT_EQ(app.m_arrFileEffects.GetSize(), 1);
  EXPECT_EQ(app.m_arrFileEffects[0].m_bAudio, 1);

  const std::string out = Convert(clip);
  ASSERT_FALSE(out.empty());
  EXPECT_NEAR(jobs_test::StreamSeconds(out, AVMEDIA_TYPE_AUDIO), 12.0, 0.5);
  std::vector<float> samples;
  int rate = 0;
  ASSERT_TRUE(jobs_test::DecodeAudio(out, &samples, &rate));
  const double level = jobs_test::ToneAmplitude(samples, rate, 1000);
  std::vector<float> input;
  int inputRate = 0;
  ASSERT_TRUE(jobs_test::DecodeAudio(tone.path, &input, &inputRate));
  // Volume step 7 of the mapping in use: 2.6 times the level.
  EXPECT_NEAR(level / jobs_test::ToneAmplitude(input, inputRate, 1000), 2.6, 0.25);
  EXPECT_LT(jobs_test::ToneAmplitude(samples, rate, 440), 0.01 * level);
}

// Scenario 8: a green video over the top-left quarter at 60 % for its 3 s.
TEST_F(EditorScenariosX11, VideoOverlayInTheTopLeftQuarterForItsThreeSeconds) {
  CBrannochApp& app = theApp;
  const std::string clip = YellowBlueClip();
  const std::string green = root_.path("media/top.mp4");
  ASSERT_EQ(test_support::run_engine({"-i", root_.path("media/base.mp4"), "-t", "3", "-vf",
                                      "scale=320:180,lutrgb=r=0:g=200:b=0", "-an", "-c:v", "mpeg4", "-q:v", "2",
                                      "-y", green}),
            0);
  auto tab = [&] { return static_cast<CWnd*>(app.m_pOverlayDlg); };
  std::wstring timeAfterBrowse, caption;
  bool live = false;
  X11Script s(server_->Display());
  s.Then([&] { return EditorWindow() != nullptr; }, [&] { return X11Script::ClickOn(Label(1037)); });
  s.Then([&] { return Shown(tab()); },
         [&] { return X11Script::ClickOn(tab()->GetDlgItem(1135)->GetSafeHwnd()); });
  Choose(s, green);
  s.Then([&] { return !ShownWindow(orv::platform::kOpenCaption) && app.m_bOverlayLive.load() == 1 && app.m_pTracker; },
         [&] {
           live = true;
           // Play: the time shows the edited file's length, not the overlay's.
           return X11Script::ClickOn(tab()->GetDlgItem(1143)->GetSafeHwnd());
         });
  s.Then([&] {
           const std::wstring t = Caption(tab(), 1145);
           return t.find(L'/') != std::wstring::npos && t.find(L"/00:00:00") == std::wstring::npos;
         },
         [&] {
           timeAfterBrowse = Caption(tab(), 1145);
           Shot("scenario8_overlay.png");
           // The bottom-right handle to the middle of the preview.
           CRect r;
           app.m_picOverlayPreview.GetWindowRect(&r);
           const CRect t = app.m_pTracker->m_rect;
           return X11Script::Drag(POINT{r.left + t.right - 4, r.top + t.bottom - 4},
                                  POINT{r.left + r.Width() / 2, r.top + r.Height() / 2});
         });
  s.Then([] { return true; }, [&] { return X11Script::ClickOn(tab()->GetDlgItem(1140)->GetSafeHwnd()); });
  s.Then([&] { return app.m_bBusy.load() == 0 && Caption(tab(), 1140) == L"Reset"; },
         [&] {
           caption = Caption(tab(), 1140);
           return X11Script::ClickOn(tab()->GetDlgItem(1146)->GetSafeHwnd());
         });
  ASSERT_TRUE(Edit(clip, s)) << "stopped before action " << s.Next();

  EXPECT_TRUE(live);
  EXPECT_NE(timeAfterBrowse.find(L"/00:00:12"), std::wstring::npos) << N(CString(timeAfterBrowse.c_str()));
  EXPECT_EQ(caption, L"Reset");
  EXPECT_TRUE(orv::platform::MessageBoxLog().empty());
  const std::string out = Convert(clip);
  ASSERT_FALSE(out.empty());
  const Rgb over = Frame(green, 1.0).at(160, 90);
  for (double t : {1.0, 2.5, 5.0}) {
    SCOPED_TRACE(t);
    const testmedia::RgbImage got = Frame(out, t), src = Frame(clip, t);
    const double alpha = t < 3.0 ? 0.6 : 0.0;
    for (const CPoint p : {CPoint(40, 30), CPoint(280, 40), CPoint(60, 150), CPoint(300, 160)}) {
      const Rgb u = src.at(p.x, p.y);
      auto mix = [alpha](int a, int b) { return static_cast<uint8_t>(a * (1 - alpha) + b * alpha + 0.5); };
      EXPECT_LE(testmedia::colour_distance(got.at(p.x, p.y), Rgb{mix(u.r, over.r), mix(u.g, over.g), mix(u.b, over.b)}),
                30)
          << p.x << "," << p.y;
    }
    for (const CPoint p : {CPoint(500, 60), CPoint(400, 300), CPoint(100, 320)})
      EXPECT_LE(testmedia::colour_distance(got.at(p.x, p.y), src.at(p.x, p.y)), 24) << p.x << "," << p.y;
  }
}

// The every-edit scenario: one clip with a still picture (the pattern's
// moving square covered), so what differs between two frames is an edit.
std::string StillPatternClip(const testmedia::TempDir& root, const std::string& name, double seconds) {
  const std::string base = root.path("media/still base.mp4"), clip = root.path("media/" + name);
  testmedia::MediaSpec spec;
  spec.path = base;
  spec.duration = seconds;
  spec.width = 320;
  spec.height = 180;
  std::string error;
  EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
  const testmedia::Box sq = testmedia::pattern_layout(320, 180, 0).square;
  EXPECT_EQ(test_support::run_engine({"-i", base, "-vf",
                                      "drawbox=x=0:y=" + std::to_string(sq.y - 2) + ":w=320:h=" +
                                          std::to_string(sq.h + 4) + ":color=0x204060:t=fill",
                                      "-c:v", "mpeg4", "-q:v", "2", "-c:a", "copy", "-y", clip}),
            0);
  return clip;
}

// Pixels of a frame's part whose every channel is above 215: the white cues.
int WhitePixels(const testmedia::RgbImage& f, const CRect& r) {
  int n = 0;
  for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, f.height); ++y)
    for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, f.width); ++x) {
      const Rgb p = f.at(x, y);
      n += p.r > 215 && p.g > 215 && p.b > 215;
    }
  return n;
}

// The mean colour of a frame's part.
Rgb MeanOf(const testmedia::RgbImage& f, const CRect& r) {
  double s[3] = {0, 0, 0};
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x, ++n) {
      const Rgb p = f.at(x, y);
      s[0] += p.r;
      s[1] += p.g;
      s[2] += p.b;
    }
  auto c = [n](double v) { return static_cast<uint8_t>(n ? v / n + 0.5 : 0); };
  return Rgb{c(s[0]), c(s[1]), c(s[2])};
}

// How a preview snapshot (BGR, any size) and an output frame agree: the
// output stretched to the snapshot's size, compared on a grid of points.
struct Agreement {
  double mean = 1e9;   // mean of the largest channel difference
  int within = 0;      // points whose difference is at most 32
  int points = 0;
};
Agreement Agree(const cv::Mat& preview, const testmedia::RgbImage& out) {
  Agreement a;
  if (preview.empty() || out.width <= 0) return a;
  cv::Mat rgb(out.height, out.width, CV_8UC3, const_cast<uint8_t*>(out.pixels.data()));
  cv::Mat scaled;
  cv::resize(rgb, scaled, preview.size(), 0, 0, cv::INTER_AREA);
  double sum = 0;
  for (int y = 3; y < preview.rows - 3; y += 4)
    for (int x = 3; x < preview.cols - 3; x += 4, ++a.points) {
      const cv::Vec3b p = preview.at<cv::Vec3b>(y, x), o = scaled.at<cv::Vec3b>(y, x);
      const int d = std::max({std::abs(p[2] - o[0]), std::abs(p[1] - o[1]), std::abs(p[0] - o[2])});
      sum += d;
      a.within += d <= 32;
    }
  a.mean = a.points ? sum / a.points : 1e9;
  return a;
}

// The issue's scenario on the screen: A gets every edit at once (a trim cut,
// crop and a quarter turn, colour edits, a picture mark, subtitles, new sound
// and a video overlay), B a different set (a flip, contrast, a text mark);
// both are converted one after the other, then A is opened again, closed and
// converted again. Each output is read back: sizes, the cues at their times
// in the kept picture, the logo and the overlay where they were placed, the
// colours of the preview's snapshot at the same time, the sound; A's second
// output equals its first. (The Watermark tab takes one kind of mark at a
// time: A carries the picture, B the text.)
TEST_F(EditorScenariosX11, EveryEditOnAnotherSetOnBBothConvertedAndAReopenedConvertsTheSame) {
  if (!avfilter_get_by_name("subtitles")) GTEST_SKIP() << "no subtitles filter in this build";
  CBrannochApp& app = theApp;
  // The snapshots of this test's own preview.
  fs::create_directories(root_.path("run"));
  fs::permissions(root_.path("run"), fs::perms::owner_all, fs::perm_options::replace);
  setenv("XDG_RUNTIME_DIR", root_.path("run").c_str(), 1);
  // Picked files are typed into the open dialog: beyond ASCII only where the client keeps up.
  const std::string odd = NonAsciiTypingHolds() ? " ñü" : " nu";
  const std::string a = StillPatternClip(root_, "A ñandú.mp4", 6.0);
  const std::string b = SmallClip("B страна.mp4");
  const std::string logo = root_.path("media/logo" + odd + ".png");
  ASSERT_TRUE(cv::imwrite(logo, cv::Mat(48, 80, CV_8UC3, cv::Scalar(0, 128, 255))));  // orange
  const std::string srt = root_.path("media/cues" + odd + ".srt");
  ASSERT_TRUE(testmedia::write_srt(srt, {{0.4, 1.4, "ONE one"}, {2.0, 3.6, "TWO two"}}, nullptr));
  testmedia::MediaSpec tone;
  tone.path = root_.path("media/sound" + odd + ".mp4");
  tone.duration = 8.0;
  tone.video = false;
  tone.tone_hz = 1000;
  tone.amplitude = 0.2;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(tone, &error)) << error;
  const std::string green = root_.path("media/over" + odd + ".mp4");
  ASSERT_EQ(test_support::run_engine({"-i", root_.path("media/still base.mp4"), "-t", "3", "-vf",
                                      "scale=160:90,lutrgb=r=0:g=200:b=0", "-an", "-c:v", "mpeg4", "-q:v", "2", "-y",
                                      green}),
            0);
  StripFrames(a);
  app.m_strOutputFolder = W(root_.path("out"));
  app.m_arrTrimOutputs.RemoveAll();
  app.m_arrTrimSegments.RemoveAll();

  auto trim = [&] { return static_cast<CWnd*>(app.m_pTrimDlg); };
  auto crop = [&] { return static_cast<CWnd*>(app.m_pCropDlg); };
  auto effects = [&] { return static_cast<CWnd*>(app.m_pEffectsDlg); };
  auto subtitles = [&] { return static_cast<CWnd*>(app.m_pSubtitleDlg); };
  auto audio = [&] { return static_cast<CWnd*>(app.m_pAudioDlg); };
  auto overlay = [&] { return static_cast<CWnd*>(app.m_pOverlayDlg); };
  auto mark = [&] { return static_cast<CWnd*>(app.m_pWatermarkDlg); };
  auto pickEffect = [&](int item) {
    HWND list = app.m_pEffectsDlg->EffectList().m_hWnd;
    RECT r{};
    r.left = LVIR_BOUNDS;
    ::SendMessage(list, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ::ClientToScreen(list, &p);
    return X11Script::ClickAt(p);
  };
  const std::string snapshotFile = orv::player::snapshot_path(orv::player::snapshot_folder(), orv::player::kFrameSnapshot);

  // --- A: every edit. ---
  int cutFrom = -1, cutTo = -1;
  CRect overlayBox, overlayPicture;
  cv::Mat shownA, lastRead;
  double shownAt = -1, kept = 6;
  std::wstring overlayCaption, shownTime;
  {
    X11Script s(server_->Display());
    // Trim: the strip's edges to a third and two thirds, Trim, Delete: the middle is cut out.
    auto stripDrag = [&](bool left) {
      CRect drawn, r;
      app.m_picTrimStrip.GetClientRect(&drawn);
      app.m_picTrimStrip.GetWindowRect(&r);
      const int y = r.top + drawn.Height() / 2;
      const CRect t = app.m_pTracker->m_rect;
      return left ? X11Script::Drag(POINT{r.left + t.left + 3, y}, POINT{r.left + drawn.Width() / 3 + 4, y})
                  : X11Script::Drag(POINT{r.left + t.right - 3, y}, POINT{r.left + drawn.Width() * 2 / 3 + 4, y});
    };
    s.Then([&] {
             return Shown(trim()) && app.m_bTrimStripShown == 1 && app.m_pTracker &&
                    app.m_pTracker->m_rect.Width() > 0 && ::IsWindowVisible(app.m_picTrimStrip.GetSafeHwnd());
           },
           [&] { return stripDrag(true); });
    s.Then([&] { return app.m_nTrimStart > 0; }, [&] { return stripDrag(false); });
    s.Then([&] { return app.m_nTrimEnd > app.m_nTrimStart && app.m_nTrimEnd < 6; },
           [&] {
             cutFrom = app.m_nTrimStart;
             cutTo = app.m_nTrimEnd;
             kept = 6 - (cutTo - cutFrom);
             return X11Script::ClickOn(trim()->GetDlgItem(1226)->GetSafeHwnd());
           });
    s.Then([&] { return app.m_arrTrimSegments.GetSize() == 1; },
           [&] { return X11Script::ClickOn(trim()->GetDlgItem(1227)->GetSafeHwnd()); });
    s.Then([&] {
             return app.m_bBusy.load() == 0 && app.m_arrTrimSegments.GetSize() == 0 && !ShownWindow(L"Deleting Trim") &&
                    N(app.m_strPreviewFile) != a;
           },
           [&] { return X11Script::ClickOn(Label(1032)); });
    // Crop: the left half, a quarter turn, Apply.
    s.Then([&] { return Shown(crop()) && app.m_pTracker; },
           [&] {
             CRect r;
             app.m_picCropOriginal.GetWindowRect(&r);
             const CRect t = app.m_pTracker->m_rect;
             const int y = r.top + (t.top + t.bottom) / 2;
             return X11Script::Drag(POINT{r.left + t.right - 6, y}, POINT{r.left + t.right / 2 - 6, y});
           });
    s.Then([&] { return app.m_bCropChanged == 1; },
           [&] { return X11Script::ClickOn(crop()->GetDlgItem(1036)->GetSafeHwnd()); });
    s.Then([&] { return app.m_bRotateCw == 1 && app.m_nRotateCwAngle == 90; },
           [&] { return X11Script::ClickOn(crop()->GetDlgItem(1109)->GetSafeHwnd()); });
    s.Then([&] { return Caption(crop(), 1109) == L"Reset"; }, [&] { return X11Script::ClickOn(Label(1034)); });
    // Effects: BGR, brightness up, Apply.
    s.Then([&] { return Shown(effects()); }, [&] { return pickEffect(3); });
    SlideTo(s, [&] { return app.m_bEffectSwapRB == 1; },
            [&] { return dynamic_cast<CBitmapSlider*>(effects()->GetDlgItem(1037)); }, [&] { return app.m_nBrightness; },
            20);
    s.Then([&] { return app.m_bEffectPreviewChanged == 1; }, [&] { return X11Script::ClickOn(effects()->GetDlgItem(1129)->GetSafeHwnd()); });
    s.Then([&] { return Caption(effects(), 1129) == L"Reset"; }, [] { return X11Script::Args{}; });
    // Watermark: the orange logo at its default place, Apply.
    ApplyPicture(s, logo);
    // Subtitles: the .srt of two cues, Apply (a job).
    s.Then([] { return true; },
           [&] {
             Shot("editor_every_edit_a_mark.png");
             return X11Script::ClickOn(Label(1036));
           });
    s.Then([&] { return Shown(subtitles()); },
           [&] { return X11Script::ClickOn(subtitles()->GetDlgItem(1050)->GetSafeHwnd()); });
    Choose(s, srt);
    s.Then([&] { return !ShownWindow(orv::platform::kOpenCaption) && Caption(subtitles(), 1049) == W(srt).GetString(); },
           [&] { return X11Script::ClickOn(subtitles()->GetDlgItem(1132)->GetSafeHwnd()); });
    s.Then([&] { return app.m_bBusy.load() == 0 && Caption(subtitles(), 1132) == L"Reset"; },
           [&] { return X11Script::ClickOn(Label(1038)); });
    // New sound: Add New Audio, the 1000 Hz file, Apply (a job).
    s.Then([&] { return Shown(audio()); }, [&] { return X11Script::ClickOn(audio()->GetDlgItem(1134)->GetSafeHwnd()); });
    s.Then([&] { return audio()->GetDlgItem(1133)->IsWindowVisible(); },
           [&] { return X11Script::ClickOn(audio()->GetDlgItem(1133)->GetSafeHwnd()); });
    Choose(s, tone.path);
    s.Then([&] { return !ShownWindow(orv::platform::kOpenCaption) && Caption(audio(), 1053) == W(tone.path).GetString(); },
           [&] { return X11Script::ClickOn(audio()->GetDlgItem(1130)->GetSafeHwnd()); });
    s.Then([&] { return app.m_bBusy.load() == 0 && Caption(audio(), 1130) == L"Reset"; },
           [&] { return X11Script::ClickOn(Label(1037)); });
    // Overlay: the green video moved to the top right, Apply (a job).
    s.Then([&] { return Shown(overlay()); },
           [&] { return X11Script::ClickOn(overlay()->GetDlgItem(1135)->GetSafeHwnd()); });
    Choose(s, green);
    s.Then([&] { return !ShownWindow(orv::platform::kOpenCaption) && app.m_bOverlayLive.load() == 1 && app.m_pTracker; },
           [&] {
             CRect r;
             app.m_picOverlayPreview.GetWindowRect(&r);
             // Its bottom-left handle to the middle: the top-right quarter.
             const CRect t = app.m_pTracker->m_rect;
             return X11Script::Drag(POINT{r.left + t.left + 4, r.top + t.bottom - 4},
                                    POINT{r.left + r.Width() / 2, r.top + r.Height() / 2});
           });
    // The box starts at left 82 and spans the pane: wait for the drag itself
    // (its left edge past the middle, its bottom above it), not the start.
    s.Then([&] { return app.m_pTracker && app.m_pTracker->m_rect.left > 150 && app.m_pTracker->m_rect.bottom < 150; },
           [&] {
             overlayBox = app.m_pTracker->m_rect;
             app.m_picOverlayPreview.GetClientRect(&overlayPicture);
             return X11Script::ClickOn(overlay()->GetDlgItem(1140)->GetSafeHwnd());
           });
    // Played into the second cue and paused: the preview's snapshot there.
    s.Then([&] { return app.m_bBusy.load() == 0 && Caption(overlay(), 1140) == L"Reset" && player_status().live; },
           [&] {
             overlayCaption = Caption(overlay(), 1140);
             if (!player_status().paused) return X11Script::Args{};
             return X11Script::ClickOn(overlay()->GetDlgItem(1143)->GetSafeHwnd());
           });
    s.Then([&] {
             const PlayerStatus st = player_status();
             return !PreviewThreadActive() || (st.live && !st.paused && st.clock > 2.3);
           },
           [&] { return PreviewThreadActive() ? X11Script::ClickOn(overlay()->GetDlgItem(1143)->GetSafeHwnd()) : X11Script::Args{}; });
    s.Then([&] {
             if (PreviewThreadActive() && !player_status().paused) return false;
             // Read until two reads agree: the last frame the player wrote.
             const cv::Mat now = cv::imread(snapshotFile);
             const bool same = !now.empty() && !lastRead.empty() && now.size() == lastRead.size() &&
                               cv::norm(now, lastRead, cv::NORM_INF) == 0;
             lastRead = now;
             return same;
           },
           [&] {
             shownA = lastRead.clone();
             const PlayerStatus st = player_status();
             // (None when the playback had ended first.)
             shownAt = st.live && std::isfinite(st.clock) ? st.clock : -1;
             shownTime = Caption(overlay(), 1145);
             Shot("editor_every_edit_a_overlay.png");
             return X11Script::ClickOn(overlay()->GetDlgItem(1146)->GetSafeHwnd());
           });
    ASSERT_TRUE(Edit(a, s, 300000)) << "stopped before action " << s.Next();
  }
  for (const auto& m : orv::platform::MessageBoxLog())
    if (m.text.find(L"the Editor?") == std::wstring::npos) ADD_FAILURE() << N(CString(m.text.c_str()));
  EXPECT_EQ(overlayCaption, L"Reset");
  ASSERT_GE(cutFrom, 1);
  ASSERT_GT(cutTo, cutFrom);
  ASSERT_FALSE(shownA.empty());

  // --- B: a flip, less contrast, a text mark ended by the Watermark tab's OK. ---
  {
    X11Script s(server_->Display());
    s.Then([&] { return EditorWindow() != nullptr; }, [&] { return X11Script::ClickOn(Label(1032)); });
    s.Then([&] { return Shown(crop()); }, [&] { return X11Script::ClickOn(crop()->GetDlgItem(1039)->GetSafeHwnd()); });
    s.Then([&] { return app.m_bFlipHorizontal == 1; },
           [&] { return X11Script::ClickOn(crop()->GetDlgItem(1109)->GetSafeHwnd()); });
    s.Then([&] { return Caption(crop(), 1109) == L"Reset"; }, [&] { return X11Script::ClickOn(Label(1034)); });
    SlideTo(s, [&] { return Shown(effects()); },
            [&] { return dynamic_cast<CBitmapSlider*>(effects()->GetDlgItem(1038)); }, [&] { return app.m_nContrast; },
            35);
    s.Then([&] { return app.m_bEffectPreviewChanged == 1; }, [&] { return X11Script::ClickOn(effects()->GetDlgItem(1129)->GetSafeHwnd()); });
    s.Then([&] { return Caption(effects(), 1129) == L"Reset"; }, [&] { return X11Script::ClickOn(Label(1035)); });
    s.Then([&] { return Shown(mark()); }, [&] { return X11Script::ClickOn(mark()->GetDlgItem(1048)->GetSafeHwnd()); });
    s.TypeInto([&] { return Shown(mark()) && app.m_bWatermarkImage == 0; },
               [&] { return mark()->GetDlgItem(1045)->GetSafeHwnd(); }, "Hi B");
    s.Then([&] { return app.m_strMarkText == L"Hi B"; },
           [&] { return X11Script::ClickOn(mark()->GetDlgItem(1128)->GetSafeHwnd()); });
    s.Then([&] { return Caption(mark(), 1128) == L"Reset"; },
           [&] {
             Shot("editor_every_edit_b_mark.png");
             return X11Script::ClickOn(mark()->GetDlgItem(1129)->GetSafeHwnd());
           });
    ASSERT_TRUE(Edit(b, s, 300000)) << "stopped before action " << s.Next();
  }

  // Converted one after the other.
  const std::string outA = Convert(a);
  ASSERT_FALSE(outA.empty());
  const std::string outB = Convert(b);
  ASSERT_FALSE(outB.empty());
  // Every edit at once still gives pictures a phone or browser plays.
  EXPECT_TRUE(orv::test::playable::PlaysOnDevices(outA));
  EXPECT_TRUE(orv::test::playable::PlaysOnDevices(outB));

  // A: the left half turned (180 x 160), the cut's length, the new sound only.
  const auto infoA = testmedia::probe_media(outA);
  ASSERT_TRUE(infoA.opened) << infoA.error;
  EXPECT_NEAR(infoA.duration, kept, 0.4);
  const testmedia::RgbImage one = Frame(outA, 0.9), between = Frame(outA, 1.7), two = Frame(outA, 2.8);
  ASSERT_EQ(one.width, 180);
  ASSERT_EQ(one.height, 160);
  const int W0 = one.width, H0 = one.height;
  const CRect lower(0, H0 * 3 / 5, W0, H0), upper(0, 0, W0, H0 / 2);
  EXPECT_GT(WhitePixels(one, lower), 10) << "the first cue in the kept picture's lower part";
  EXPECT_GT(WhitePixels(two, lower), 10) << "the second cue";
  EXPECT_LT(WhitePixels(between, lower), 4) << "no cue between the two";
  for (const testmedia::RgbImage* f : {&one, &between, &two}) EXPECT_LT(WhitePixels(*f, upper), 4) << "nothing white above";
  // The logo at the top left (100 x 60 of the 401 x 228 preview), orange
  // turned blue by the BGR effect, as the output's colour edits turn it.
  const CRect logoIn(W0 * 10 / 401, H0 * 10 / 228, W0 * 90 / 401, H0 * 50 / 228);
  const Rgb l = MeanOf(one, logoIn);
  EXPECT_TRUE(l.b > 200 && l.r < 120) << "logo " << int(l.r) << "," << int(l.g) << "," << int(l.b);
  // The overlay where it was placed on the preview, over the kept picture.
  ASSERT_GT(overlayPicture.Width(), 0);
  // The pane shows the kept picture at its own shape between bars.
  const double shapeA = double(W0) / H0;
  const auto paneSpan = orv::player::letterbox_span(cv::Size(overlayPicture.Width(), overlayPicture.Height()), shapeA, 0.0);
  const auto onA = [&](int v, int from, int span, int to) { return (v - from) * to / span; };
  const CRect overlayIn(onA(overlayBox.left + 6, paneSpan.left, paneSpan.width, W0),
                        onA(overlayBox.top + 6, paneSpan.top, paneSpan.height, H0),
                        onA(overlayBox.right - 6, paneSpan.left, paneSpan.width, W0),
                        onA(overlayBox.bottom - 6, paneSpan.top, paneSpan.height, H0));
  const Rgb o = MeanOf(one, overlayIn);
  EXPECT_TRUE(o.g > 150 && o.g > o.r + 60 && o.g > o.b + 60)
      << "overlay " << int(o.r) << "," << int(o.g) << "," << int(o.b) << " at " << overlayIn.left << ","
      << overlayIn.top << "-" << overlayIn.right << "," << overlayIn.bottom;
  // The preview's snapshot is the output's picture at its time. The time is
  // found by the pictures (the still clip changes only where a cue or the
  // overlay begins or ends): on a loaded machine the player's clock and the
  // frame it last wrote may stand a good part of a second apart.
  Agreement best;
  double bestAt = -1;
  const auto snapSpan = orv::player::letterbox_span(shownA.size(), shapeA,
                                                    double(overlayPicture.Width()) / overlayPicture.Height());
  const cv::Mat shownPicture = shownA(cv::Rect(snapSpan.left, snapSpan.top, snapSpan.width, snapSpan.height));
  for (double t = 0.02; t < infoA.duration - 0.04; t += 0.08) {
    const Agreement g = Agree(shownPicture, Frame(outA, t));
    if (g.mean < best.mean) best = g, bestAt = t;
  }
  if (shownAt >= 0) {
    EXPECT_NEAR(bestAt, shownAt, 1.2);
  }
  EXPECT_LT(best.mean, 12.0) << "at " << bestAt;
  EXPECT_GE(best.within, best.points * 95 / 100) << "at " << bestAt;
  if (best.mean >= 12.0) {
    // Both pictures, to look at.
    const std::string dir = ::testing::TempDir();
    cv::imwrite(dir + "editor_every_edit_preview.png", shownA);
    const testmedia::RgbImage f = Frame(outA, std::max(bestAt, 0.0));
    cv::Mat rgb(f.height, f.width, CV_8UC3, const_cast<uint8_t*>(f.pixels.data())), bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    cv::imwrite(dir + "editor_every_edit_output.png", bgr);
    std::printf("pictures: %seditor_every_edit_preview.png, %seditor_every_edit_output.png\n", dir.c_str(), dir.c_str());
  }
  // The time beside it gives the kept length.
  int shownSeconds = -1, shownLength = -1;
  EXPECT_EQ(std::swscanf(shownTime.c_str(), L"00:00:%d/00:00:%d", &shownSeconds, &shownLength), 2)
      << N(CString(shownTime.c_str()));
  EXPECT_EQ(shownLength, static_cast<int>(kept));
  {
    std::vector<float> samples;
    int rate = 0;
    ASSERT_TRUE(jobs_test::DecodeAudio(outA, &samples, &rate));
    EXPECT_GT(jobs_test::ToneAmplitude(samples, rate, 1000), 10 * jobs_test::ToneAmplitude(samples, rate, 440));
    EXPECT_NEAR(jobs_test::StreamSeconds(outA, AVMEDIA_TYPE_AUDIO), kept, 0.5);
  }

  // B: its own size and length, flipped (blue left), its text, none of A's edits.
  {
    const testmedia::RgbImage f = Frame(outB, 1.5);
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 180);
    EXPECT_NEAR(testmedia::probe_media(outB).duration, 3.0, 0.4);
    const Rgb left = MeanOf(f, CRect(40, 100, 140, 170)), right = MeanOf(f, CRect(180, 100, 300, 170));
    EXPECT_TRUE(left.b > left.r + 60 && right.r > right.b + 60)
        << int(left.r) << "," << int(left.b) << " | " << int(right.r) << "," << int(right.b);
    // The text, light on the blue (less contrast greys its white).
    int light = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 150; ++x) light += f.at(x, y).r > 150 && f.at(x, y).g > 150;
    EXPECT_GT(light, 20) << "B's text mark";
    EXPECT_LT(WhitePixels(f, CRect(0, 100, 320, 180)), 4) << "no cue of A's";
    int orange = 0;
    for (int y = 0; y < f.height; y += 2)
      for (int x = 0; x < f.width; x += 2) {
        const Rgb p = f.at(x, y);
        orange += p.r > 170 && p.g > 70 && p.g < 160 && p.b < 90;
      }
    EXPECT_EQ(orange, 0) << "A's logo on B";
    std::vector<float> samples;
    int rate = 0;
    ASSERT_TRUE(jobs_test::DecodeAudio(outB, &samples, &rate));
    EXPECT_GT(jobs_test::ToneAmplitude(samples, rate, 440), 10 * jobs_test::ToneAmplitude(samples, rate, 1000));
  }

  // A again: its edits show; Close, Yes; converted into the same folder again.
  const testmedia::RgbImage firstOne = one, firstTwo = two;
  std::wstring againSubtitle, againOverlay;
  orv::platform::ClearMessageBoxLog();
  {
    X11Script s(server_->Display());
    s.Then([&] { return EditorWindow() != nullptr; }, [&] { return X11Script::ClickOn(Label(1036)); });
    s.Then([&] { return Shown(subtitles()); },
           [&] {
             againSubtitle = Caption(subtitles(), 1132);
             return X11Script::ClickOn(Label(1037));
           });
    s.Then([&] { return Shown(overlay()); },
           [&] {
             againOverlay = Caption(overlay(), 1140);
             return X11Script::ClickOn(::GetDlgItem(EditorWindow(), 1033));
           });
    s.Then([&] { return Box() && Viewable(Box()); }, [&] { return X11Script::ClickOn(::GetDlgItem(Box(), IDYES)); });
    ASSERT_TRUE(Edit(a, s, 300000)) << "stopped before action " << s.Next();
  }
  EXPECT_EQ(againSubtitle, L"Reset");
  EXPECT_EQ(againOverlay, L"Reset");
  const std::string again = Convert(a);
  ASSERT_FALSE(again.empty());
  EXPECT_NEAR(testmedia::probe_media(again).duration, infoA.duration, 0.1);
  const testmedia::RgbImage againOne = Frame(again, 0.9), againTwo = Frame(again, 2.8);
  ASSERT_EQ(againOne.width, firstOne.width);
  ASSERT_EQ(againOne.height, firstOne.height);
  for (auto [x, y] : {std::pair{firstOne, againOne}, std::pair{firstTwo, againTwo}}) {
    double d = 0;
    for (std::size_t i = 0; i < x.pixels.size(); ++i) d += std::abs(x.pixels[i] - y.pixels[i]);
    EXPECT_LT(d / x.pixels.size(), 2.0) << "A's second output differs from its first";
  }
  std::vector<float> samples;
  int rate = 0;
  ASSERT_TRUE(jobs_test::DecodeAudio(again, &samples, &rate));
  EXPECT_GT(jobs_test::ToneAmplitude(samples, rate, 1000), 10 * jobs_test::ToneAmplitude(samples, rate, 440));
}

// Each tab's applied edit, then the editor ended through another tab's OK
// (or Close, Yes): the output carries the edit. Opened again and ended the
// same way with no change, the next conversion makes the same output. The
// closing tabs rotate so that every OK and Close are taken once or more.
enum class Applied { Crop, Gray, Text, Picture, Subtitle, Sound, Overlay, TrimCut };
struct ClosedCase {
  const char* test;
  Applied edit;
  int closer;  // the closing tab's label; 1033: Close, then Yes
  friend void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.test; }
};

class EditorRoadsX11 : public EditorScenariosX11 {
 protected:
  struct Media {
    std::string clip, logo, srt, tone, green;
  };
  CWnd* TabOf(int label) {
    CBrannochApp& app = theApp;
    switch (label) {
      case 1031: return app.m_pTrimDlg;
      case 1032: return app.m_pCropDlg;
      case 1034: return app.m_pEffectsDlg;
      case 1035: return app.m_pWatermarkDlg;
      case 1036: return app.m_pSubtitleDlg;
      case 1038: return app.m_pAudioDlg;
      case 1037: return app.m_pOverlayDlg;
      default: return nullptr;
    }
  }
  static int OkOf(int label) {
    switch (label) {
      case 1032: return 1111;
      case 1034: return 1130;
      case 1035: return 1129;
      case 1036: return 1133;
      case 1038: return 1131;
      case 1037: return 1146;
      default: return 0;
    }
  }
  // Opens the tab by its label once `ready` holds, then `act` on it.
  void OnTab(X11Script& s, std::function<bool()> ready, int label, std::function<X11Script::Args(CWnd*)> act) {
    s.Then(std::move(ready), [this, label] { return X11Script::ClickOn(Label(label)); });
    s.Then([this, label] { return Shown(TabOf(label)) && theApp.m_bBusy.load() == 0; },
           [this, label, act] { return act(TabOf(label)); });
  }
  X11Script::Args Press(CWnd* tab, int id) { return X11Script::ClickOn(tab->GetDlgItem(id)->GetSafeHwnd()); }
  // The editor ended through the closing tab: its OK, or Close and Yes to
  // whichever question it asks.
  void End(X11Script& s, std::function<bool()> ready, int closer) {
    if (closer == 1033) {
      s.Then(std::move(ready), [this] { return X11Script::ClickOn(::GetDlgItem(EditorWindow(), 1033)); });
      s.Then([this] { return Box() && Viewable(Box()); },
             [this] {
               boxes_.push_back(LastBoxText());
               return X11Script::ClickOn(::GetDlgItem(Box(), IDYES));
             });
      return;
    }
    OnTab(s, std::move(ready), closer, [this, closer](CWnd* tab) { return Press(tab, OkOf(closer)); });
  }
  // The edit applied as a person applies it; true once it shows applied.
  std::function<bool()> Apply(X11Script& s, Applied edit, const Media& m) {
    CBrannochApp& app = theApp;
    auto open = [this] { return EditorWindow() != nullptr; };
    auto reset = [this](int label, int id) {
      return [this, label, id] { return theApp.m_bBusy.load() == 0 && Caption(TabOf(label), id) == L"Reset"; };
    };
    switch (edit) {
      case Applied::Crop:
        OnTab(s, open, 1032, [&app](CWnd*) {
          CRect r;
          app.m_picCropOriginal.GetWindowRect(&r);
          const CRect t = app.m_pTracker ? app.m_pTracker->m_rect : CRect(0, 0, r.Width(), r.Height());
          const int y = r.top + (t.top + t.bottom) / 2;
          return X11Script::Drag(POINT{r.left + t.right - 6, y}, POINT{r.left + t.right / 2 - 6, y});
        });
        s.Then([&app] { return app.m_bCropChanged == 1; }, [this] { return Press(TabOf(1032), 1109); });
        return reset(1032, 1109);
      case Applied::Gray:
        OnTab(s, open, 1034, [&app](CWnd*) {
          HWND list = app.m_pEffectsDlg->EffectList().m_hWnd;
          RECT item{};
          item.left = LVIR_BOUNDS;
          ::SendMessage(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
          POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
          ::ClientToScreen(list, &p);
          return X11Script::ClickAt(p);
        });
        s.Then([&app] { return app.m_bEffectGray == 1 && app.m_bEffectPreviewChanged == 1; },
               [this] { return Press(TabOf(1034), 1129); });
        return reset(1034, 1129);
      case Applied::Text:
        OnTab(s, open, 1035, [this](CWnd* tab) { return Press(tab, 1048); });
        s.TypeInto([this, &app] { return Shown(TabOf(1035)) && app.m_bWatermarkImage == 0; },
                   [this] { return TabOf(1035)->GetDlgItem(1045)->GetSafeHwnd(); }, "HIH");
        s.Then([&app] { return app.m_strMarkText == L"HIH"; }, [this] { return Press(TabOf(1035), 1128); });
        return reset(1035, 1128);
      case Applied::Picture:
        ApplyPicture(s, m.logo);
        return [] { return true; };
      case Applied::Subtitle:
        OnTab(s, open, 1036, [this](CWnd* tab) { return Press(tab, 1050); });
        Choose(s, m.srt);
        s.Then([this, &m] { return !ShownWindow(orv::platform::kOpenCaption) && Caption(TabOf(1036), 1049) == W(m.srt).GetString(); },
               [this] { return Press(TabOf(1036), 1132); });
        return reset(1036, 1132);
      case Applied::Sound:
        OnTab(s, open, 1038, [this](CWnd* tab) { return Press(tab, 1134); });
        s.Then([this] { return TabOf(1038)->GetDlgItem(1133)->IsWindowVisible(); }, [this] { return Press(TabOf(1038), 1133); });
        Choose(s, m.tone);
        s.Then([this, &m] { return !ShownWindow(orv::platform::kOpenCaption) && Caption(TabOf(1038), 1053) == W(m.tone).GetString(); },
               [this] { return Press(TabOf(1038), 1130); });
        return reset(1038, 1130);
      case Applied::Overlay:
        OnTab(s, open, 1037, [this](CWnd* tab) { return Press(tab, 1135); });
        Choose(s, m.green);
        s.Then([&app] { return !ShownWindow(orv::platform::kOpenCaption) && app.m_bOverlayLive.load() == 1 && app.m_pTracker; },
               [this] { return Press(TabOf(1037), 1140); });
        return reset(1037, 1140);
      case Applied::TrimCut: {
        // The strip's edges to a third and two thirds: the middle second is cut out.
        auto stripDrag = [&app](bool left) {
          CRect drawn, r;
          app.m_picTrimStrip.GetClientRect(&drawn);
          app.m_picTrimStrip.GetWindowRect(&r);
          const int y = r.top + drawn.Height() / 2;
          const CRect t = app.m_pTracker->m_rect;
          return left ? X11Script::Drag(POINT{r.left + t.left + 3, y}, POINT{r.left + drawn.Width() / 3 + 4, y})
                      : X11Script::Drag(POINT{r.left + t.right - 3, y}, POINT{r.left + drawn.Width() * 2 / 3 + 4, y});
        };
        s.Then([this, &app] {
                 return Shown(TabOf(1031)) && app.m_bTrimStripShown == 1 && app.m_pTracker &&
                        app.m_pTracker->m_rect.Width() > 0 && ::IsWindowVisible(app.m_picTrimStrip.GetSafeHwnd());
               },
               [stripDrag] { return stripDrag(true); });
        s.Then([&app] { return app.m_nTrimStart > 0; }, [stripDrag] { return stripDrag(false); });
        s.Then([&app] { return app.m_nTrimEnd > app.m_nTrimStart && app.m_nTrimEnd < 3; },
               [this] { return Press(TabOf(1031), 1226); });
        s.Then([&app] { return app.m_arrTrimSegments.GetSize() == 1; }, [this] { return Press(TabOf(1031), 1227); });
        return [this, &app, src = W(m.clip)] {
          return app.m_bBusy.load() == 0 && app.m_arrTrimSegments.GetSize() == 0 && !ShownWindow(L"Deleting Trim") &&
                 app.m_strPreviewFile != src && Shown(TabOf(1031));
        };
      }
    }
    return [] { return true; };
  }
  Media MakeMedia(double seconds = 3.0) {
    Media m;
    m.clip = SmallClip("clip ñ.mp4", seconds);
    m.logo = root_.path("media/logo.png");
    EXPECT_TRUE(cv::imwrite(m.logo, cv::Mat(48, 80, CV_8UC3, cv::Scalar(0, 128, 255))));  // orange
    m.srt = root_.path("media/cues.srt");
    EXPECT_TRUE(testmedia::write_srt(m.srt, {{0.2, 2.8, "ONE one"}}, nullptr));
    testmedia::MediaSpec tone;
    tone.path = m.tone = root_.path("media/sound.mp4");
    tone.duration = 4.0;
    tone.video = false;
    tone.tone_hz = 1000;
    tone.amplitude = 0.2;
    std::string error;
    EXPECT_TRUE(testmedia::make_media(tone, &error)) << error;
    m.green = root_.path("media/green.mp4");
    EXPECT_EQ(test_support::run_engine({"-i", root_.path("media/small base.mp4"), "-vf",
                                        "scale=160:90,lutrgb=r=0:g=200:b=0", "-an", "-c:v", "mpeg4", "-q:v", "2", "-y",
                                        m.green}),
              0);
    StripFrames(m.clip);
    return m;
  }
  // Every picture of a merged save of still segments, each `seconds` long,
  // decoded in order, against the middle picture of its own segment: the
  // pictures that differ (a flash at a join), as "picture: mean difference".
  std::string PicturesUnlikeTheirSegment(const std::string& path, int segments, double seconds, double fps = 25) {
    const fs::path dir = root_.path("pictures");
    fs::create_directories(dir);
    EXPECT_EQ(test_support::run_engine({"-i", path, "-an", "-vsync", "0", "-y", (dir / "p%03d.png").string()}), 0);
    auto picture = [&](int n) {
      char name[32];
      std::snprintf(name, sizeof name, "p%03d.png", n + 1);
      return cv::imread((dir / name).string());
    };
    std::string unlike;
    const int each = static_cast<int>(seconds * fps + 0.5);
    for (int k = 0; k < segments; ++k) {
      const cv::Mat ref = picture(k * each + each / 2);
      if (ref.empty()) return "no picture " + std::to_string(k * each + each / 2);
      for (int n = k * each; n < (k + 1) * each; ++n) {
        const cv::Mat p = picture(n);
        if (p.size() != ref.size()) return "no picture " + std::to_string(n);
        const double d = cv::norm(p, ref, cv::NORM_L1) / static_cast<double>(p.total() * p.channels());
        if (d <= 6) continue;
        unlike += std::to_string(n) + ": " + std::to_string(d) + "; ";
        cv::imwrite(std::string(::testing::TempDir()) + "merged_picture_" + std::to_string(n) + ".png", p);
      }
    }
    return unlike;
  }
  // The output carries the edit (the clip: left half yellow, right half blue, 440 Hz).
  // Pixels of a part of `f` far from the source's picture at the same place.
  static int Changed(const testmedia::RgbImage& f, const testmedia::RgbImage& src, const CRect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += testmedia::colour_distance(f.at(x, y), src.at(x, y)) > 90;
    return n;
  }
  static void Carries(Applied edit, const std::string& out, const std::string& clip) {
    const auto info = testmedia::probe_media(out);
    ASSERT_TRUE(info.opened) << info.error;
    const testmedia::RgbImage f = Frame(out, 1.2);
    ASSERT_GT(f.width, 0);
    const CRect leftTop(0, 0, f.width / 2, f.height / 2);
    switch (edit) {
      case Applied::Crop: {
        EXPECT_NEAR(f.width, 160, 6);
        EXPECT_EQ(f.height, 180);
        const Rgb c = MeanOf(f, CRect(4, 4, f.width - 4, f.height - 4));
        EXPECT_TRUE(c.r > 200 && c.g > 200 && c.b < 70) << "only the yellow half " << int(c.r) << "," << int(c.g) << "," << int(c.b);
        break;
      }
      case Applied::Gray: {
        int off = 0;
        for (int y = 4; y < f.height - 4; y += 8)
          for (int x = 4; x < f.width - 4; x += 8) {
            const Rgb p = f.at(x, y);
            off += std::abs(p.r - p.g) > 3 || std::abs(p.g - p.b) > 3;
          }
        EXPECT_EQ(off, 0) << "pixels that are not grey";
        break;
      }
      case Applied::Text: EXPECT_GT(Changed(f, Frame(clip, 1.2), leftTop), 20) << "the text at the top left"; break;
      case Applied::Picture: {
        const Rgb l = MeanOf(f, CRect(8, 8, 60, 36));
        EXPECT_TRUE(l.r > 200 && l.g > 80 && l.g < 210 && l.b < 90)
            << "the orange logo at the top left " << int(l.r) << "," << int(l.g) << "," << int(l.b);
        break;
      }
      case Applied::Subtitle:
        EXPECT_GT(Changed(f, Frame(clip, 1.2), CRect(0, f.height * 3 / 5, f.width, f.height)), 20) << "the cue";
        break;
      case Applied::Sound: {
        std::vector<float> samples;
        int rate = 0;
        ASSERT_TRUE(jobs_test::DecodeAudio(out, &samples, &rate));
        EXPECT_GT(jobs_test::ToneAmplitude(samples, rate, 1000), 10 * jobs_test::ToneAmplitude(samples, rate, 440));
        break;
      }
      case Applied::Overlay: {
        const Rgb blue = MeanOf(f, CRect(200, 100, 300, 170));
        EXPECT_GT(blue.g, 70) << "the green overlay over the blue half " << int(blue.r) << "," << int(blue.g) << "," << int(blue.b);
        break;
      }
      case Applied::TrimCut: EXPECT_NEAR(info.duration, 2.0, 0.4); break;
    }
    if (::testing::Test::HasFailure()) {
      // The frame, to look at.
      cv::Mat rgb(f.height, f.width, CV_8UC3, const_cast<uint8_t*>(f.pixels.data())), bgr;
      cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
      const std::string shot = std::string(::testing::TempDir()) + "editor_closed_" + fs::path(out).stem().string() + ".png";
      cv::imwrite(shot, bgr);
      std::printf("frame: %s\n", shot.c_str());
    }
  }
};

class EditorClosedElsewhereX11 : public EditorRoadsX11, public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(EditorClosedElsewhereX11, TheAppliedEditIsConvertedAndAgainAfterAReopen) {
  const ClosedCase& c = GetParam();
  if (c.edit == Applied::Subtitle && !avfilter_get_by_name("subtitles")) GTEST_SKIP() << "no subtitles filter in this build";
  CBrannochApp& app = theApp;
  app.m_strOutputFolder = W(root_.path("out"));
  app.m_arrTrimOutputs.RemoveAll();
  app.m_arrTrimSegments.RemoveAll();
  const Media m = MakeMedia();
  {
    X11Script s(server_->Display());
    End(s, Apply(s, c.edit, m), c.closer);
    ASSERT_TRUE(Edit(m.clip, s)) << "stopped before action " << s.Next();
  }
  if (c.closer == 1033) {
    ASSERT_FALSE(boxes_.empty());
    EXPECT_EQ(boxes_.back(), L"Do you want to save changes and close the Editor?");
  }
  const std::string first = Convert(m.clip);
  ASSERT_FALSE(first.empty());
  Carries(c.edit, first, m.clip);

  // Opened again and ended the same way, nothing changed.
  {
    X11Script s(server_->Display());
    End(s, [this] { return EditorWindow() != nullptr && Shown(TabOf(1031)); }, c.closer);
    ASSERT_TRUE(Edit(m.clip, s)) << "stopped before action " << s.Next();
  }
  if (c.closer == 1033) {
    EXPECT_EQ(boxes_.back(), L"Do you want to close the Editor?");
  }
  const std::string again = Convert(m.clip);
  ASSERT_FALSE(again.empty());
  EXPECT_NEAR(testmedia::probe_media(again).duration, testmedia::probe_media(first).duration, 0.1);
  const testmedia::RgbImage x = Frame(first, 1.2), y = Frame(again, 1.2);
  ASSERT_EQ(x.width, y.width);
  ASSERT_EQ(x.height, y.height);
  double d = 0;
  for (std::size_t i = 0; i < x.pixels.size(); ++i) d += std::abs(x.pixels[i] - y.pixels[i]);
  EXPECT_LT(d / x.pixels.size(), 2.0) << "the second output differs from the first";
  Carries(c.edit, again, m.clip);
}

INSTANTIATE_TEST_SUITE_P(
    Closers, EditorClosedElsewhereX11,
    ::testing::Values(ClosedCase{"PictureByCropOk", Applied::Picture, 1032}, ClosedCase{"CropByEffectsOk", Applied::Crop, 1034},
                      ClosedCase{"GrayByWatermarkOk", Applied::Gray, 1035},
                      ClosedCase{"TextBySubtitleOk", Applied::Text, 1036},
                      ClosedCase{"SubtitleByAudioOk", Applied::Subtitle, 1038},
                      ClosedCase{"SoundByOverlayOk", Applied::Sound, 1037},
                      ClosedCase{"OverlayByCloseYes", Applied::Overlay, 1033},
                      ClosedCase{"TrimCutByCropOk", Applied::TrimCut, 1032}),
    [](const ::testing::TestParamInfo<ClosedCase>& i) { return std::string(i.param.test); });

// One file through a long session: crop and a quarter turn, colours, a text
// mark, subtitles, new sound and an overlay, all applied; then two segments
// saved merged; ended by the Crop tab's OK. Another file is edited; the first
// is opened again and ended by the Crop tab's OK with no change. Its
// conversion still carries the crop, the turn, the colours and the text
// mark over the burned-in subtitles, sound and overlay.
TEST_F(EditorRoadsX11, ALongSessionThenAReopenConvertsEveryEdit) {
  if (!avfilter_get_by_name("subtitles")) GTEST_SKIP() << "no subtitles filter in this build";
  CBrannochApp& app = theApp;
  app.m_strOutputFolder = W(root_.path("out"));
  app.m_arrTrimOutputs.RemoveAll();
  app.m_arrTrimSegments.RemoveAll();
  const Media m = MakeMedia(6.0);
  auto pickEffect = [&](int item) {
    HWND list = app.m_pEffectsDlg->EffectList().m_hWnd;
    RECT r{};
    r.left = LVIR_BOUNDS;
    ::SendMessage(list, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ::ClientToScreen(list, &p);
    return X11Script::ClickAt(p);
  };
  // A strip edge dragged to the place of `second` of the 6 s clip.
  auto edgeTo = [&](bool left, int second) {
    CRect drawn, r;
    app.m_picTrimStrip.GetClientRect(&drawn);
    app.m_picTrimStrip.GetWindowRect(&r);
    const int y = r.top + drawn.Height() / 2;
    const CRect t = app.m_pTracker->m_rect;
    const int from = left ? t.left + 3 : t.right - 3;
    return X11Script::Drag(POINT{r.left + from, y}, POINT{r.left + drawn.Width() * second / 6 + 4, y});
  };
  {
    X11Script s(server_->Display());
    // Crop: the left half and a quarter turn.
    OnTab(s, [this] { return EditorWindow() != nullptr; }, 1032, [&app](CWnd*) {
      CRect r;
      app.m_picCropOriginal.GetWindowRect(&r);
      const CRect t = app.m_pTracker ? app.m_pTracker->m_rect : CRect(0, 0, r.Width(), r.Height());
      const int y = r.top + (t.top + t.bottom) / 2;
      return X11Script::Drag(POINT{r.left + t.right - 6, y}, POINT{r.left + t.right / 2 - 6, y});
    });
    s.Then([&] { return app.m_bCropChanged == 1; }, [&] { return Press(TabOf(1032), 1036); });
    s.Then([&] { return app.m_bRotateCw == 1 && app.m_nRotateCwAngle == 90; }, [&] { return Press(TabOf(1032), 1109); });
    // Effects: BGR and brightness up.
    OnTab(s, [&] { return Caption(TabOf(1032), 1109) == L"Reset"; }, 1034, [&](CWnd*) { return pickEffect(3); });
    SlideTo(s, [&] { return app.m_bEffectSwapRB == 1; },
            [&] { return dynamic_cast<CBitmapSlider*>(TabOf(1034)->GetDlgItem(1037)); }, [&] { return app.m_nBrightness; },
            20);
    s.Then([&] { return app.m_bEffectPreviewChanged == 1; }, [&] { return Press(TabOf(1034), 1129); });
    // The text mark, the subtitles, the sound and the overlay.
    s.Then([&] { return Caption(TabOf(1034), 1129) == L"Reset"; }, [] { return X11Script::Args{}; });
    s.Then(Apply(s, Applied::Text, m), [] { return X11Script::Args{}; });
    s.Then(Apply(s, Applied::Subtitle, m), [] { return X11Script::Args{}; });
    s.Then(Apply(s, Applied::Sound, m), [] { return X11Script::Args{}; });
    const auto overlaid = Apply(s, Applied::Overlay, m);
    // Two segments, 1-2 s and 4-5 s, merged and saved.
    s.Then(overlaid, [&] { return X11Script::ClickOn(Label(1031)); });
    s.Then([&] {
             return Shown(TabOf(1031)) && app.m_bTrimStripShown == 1 && app.m_pTracker &&
                    app.m_pTracker->m_rect.Width() > 0 && ::IsWindowVisible(app.m_picTrimStrip.GetSafeHwnd());
           },
           [&] { return edgeTo(true, 1); });
    s.Then([&] { return app.m_nTrimStart == 1; }, [&] { return edgeTo(false, 2); });
    s.Then([&] { return app.m_nTrimEnd == 2; }, [&] { return Press(TabOf(1031), 1226); });
    s.Then([&] { return app.m_arrTrimSegments.GetSize() == 1 && app.m_pTracker; }, [&] { return edgeTo(false, 5); });
    s.Then([&] { return app.m_nTrimEnd == 5; }, [&] { return edgeTo(true, 4); });
    s.Then([&] { return app.m_nTrimStart == 4; }, [&] { return Press(TabOf(1031), 1226); });
    s.Then([&] { return app.m_arrTrimSegments.GetSize() == 2; }, [&] { return Press(TabOf(1031), 1229); });
    s.Then([&] { return ::IsDlgButtonChecked(TabOf(1031)->GetSafeHwnd(), 1229) == BST_CHECKED; },
           [&] { return Press(TabOf(1031), 1131); });
    End(s,
        [&] { return app.m_bBusy.load() == 0 && app.m_arrTrimOutputs.GetSize() == 1 && !ShownWindow(L"Merging Segments"); },
        1032);
    ASSERT_TRUE(Edit(m.clip, s, 300000)) << "stopped before action " << s.Next();
  }
  ASSERT_EQ(app.m_arrTrimOutputs.GetSize(), 1);
  const std::string merged = N(app.m_arrTrimOutputs[0]);
  EXPECT_NEAR(testmedia::probe_media(merged).duration, 2.0, 0.4);
  EXPECT_EQ(PicturesUnlikeTheirSegment(merged, 2, 1.0), "");
  // B: a text mark ended by the Watermark tab's OK.
  const std::string b = SmallClip("B.mp4");
  {
    X11Script s(server_->Display());
    End(s, Apply(s, Applied::Text, m), 1035);
    ASSERT_TRUE(Edit(b, s)) << "stopped before action " << s.Next();
  }
  // A again, ended by the Crop tab's OK.
  {
    X11Script s(server_->Display());
    End(s, [this] { return EditorWindow() != nullptr && Shown(TabOf(1031)); }, 1032);
    ASSERT_TRUE(Edit(m.clip, s)) << "stopped before action " << s.Next();
  }
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const std::string out = Convert(m.clip);
    ASSERT_FALSE(out.empty());
    const testmedia::RgbImage f = Frame(out, 1.2);
    // The left half, turned: 180 x 160.
    ASSERT_EQ(f.width, 180);
    ASSERT_EQ(f.height, 160);
    // Yellow with red and blue swapped, the overlay's green over it.
    const Rgb c = MeanOf(f, CRect(10, 60, 170, 100));
    EXPECT_GT(c.b, c.r + 60) << "colours " << int(c.r) << "," << int(c.g) << "," << int(c.b);
    int light = 0;
    for (int y = 0; y < f.height / 3; ++y)
      for (int x = 0; x < f.width; ++x) light += f.at(x, y).r > 190 && f.at(x, y).g > 190 && f.at(x, y).b > 190;
    EXPECT_GT(light, 5) << "the text mark";
    std::vector<float> samples;
    int rate = 0;
    ASSERT_TRUE(jobs_test::DecodeAudio(out, &samples, &rate));
    EXPECT_GT(jobs_test::ToneAmplitude(samples, rate, 1000), 10 * jobs_test::ToneAmplitude(samples, rate, 440));
    if (HasFailure()) {
      cv::Mat rgb(f.height, f.width, CV_8UC3, const_cast<uint8_t*>(f.pixels.data())), bgr;
      cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
      cv::imwrite(std::string(::testing::TempDir()) + "editor_long_session.png", bgr);
    }
  }
}

// The ticks under the strip of an 8 s clip name the seconds at their places:
// the strip's end dragged to the tick of its middle and trimmed gives a
// segment that ends at the second that tick shows (it showed 00:00:03 for a
// segment to 00:00:04).
TEST_F(EditorRoadsX11, ASegmentEndsAtTheTickItsEdgeWasDraggedTo) {
  CBrannochApp& app = theApp;
  const std::string clip = SmallClip("eight.mp4", 8.0);
  StripFrames(clip);
  app.m_arrTrimSegments.RemoveAll();
  auto tab = [&] { return static_cast<CWnd*>(app.m_pTrimDlg); };
  std::vector<std::wstring> ticks;
  std::wstring segment;
  X11Script s(server_->Display());
  s.Then([&] {
    return Shown(tab()) && app.m_bTrimStripShown == 1 && app.m_pTracker && app.m_pTracker->m_rect.Width() > 0 &&
           ::IsWindowVisible(app.m_picTrimStrip.GetSafeHwnd());
  },
         [&] {
           for (int id = 1149; id <= 1155; ++id) ticks.push_back(TextOf(tab()->GetDlgItem(id)->GetSafeHwnd()));
           CRect strip, drawn, tick;
           app.m_picTrimStrip.GetWindowRect(&strip);
           app.m_picTrimStrip.GetClientRect(&drawn);
           tab()->GetDlgItem(1152)->GetWindowRect(&tick);
           const int y = strip.top + drawn.Height() / 2;
           // The tick's text starts at its place; the pointer a little inside it.
           return X11Script::Drag(POINT{strip.left + app.m_pTracker->m_rect.right - 3, y}, POINT{tick.left + 3, y});
         });
  s.Then([&] { return app.m_nTrimEnd > 0 && app.m_nTrimEnd < 8; },
         [&] { return X11Script::ClickOn(tab()->GetDlgItem(1226)->GetSafeHwnd()); });  // Trim
  s.Then([&] { return app.m_arrTrimSegments.GetSize() == 1 && ::IsWindowVisible(tab()->GetDlgItem(1157)->GetSafeHwnd()); },
         [&] {
           segment = TextOf(tab()->GetDlgItem(1157)->GetSafeHwnd());
           return X11Script::Args{};
         });
  // The unsaved segment is left behind: the closing is not what this shows.
  s.Then([&] { return !segment.empty(); },
         [&] {
           ::EndDialog(EditorWindow(), IDCANCEL);
           return X11Script::Args{};
         });
  ASSERT_TRUE(Edit(clip, s)) << "stopped before action " << s.Next();
  ASSERT_EQ(ticks.size(), 7u);
  const std::vector<std::wstring> placed{L"00:00:00", L"00:00:01", L"00:00:02", L"00:00:04",
                                         L"00:00:05", L"00:00:06", L"00:00:08"};
  EXPECT_EQ(ticks, placed);
  EXPECT_EQ(segment, L"Segment 00:00:00 to " + ticks[3]);
}

// The preview has played to its end; the strip's left edge is then dragged
// to the middle. The player below shows the picture at the new start: its
// time text and its seek bar name that second.
TEST_F(EditorRoadsX11, AfterAStripDragThePlayerShowsTheNewStartWithItsTimeAndSeekBar) {
  CBrannochApp& app = theApp;
  testmedia::MediaSpec spec;
  spec.path = root_.path("media/moving.mp4");
  spec.duration = 8.0;
  spec.width = 320;
  spec.height = 240;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  const std::string clip = spec.path;
  StripFrames(clip);
  app.m_arrTrimSegments.RemoveAll();
  auto tab = [&] { return static_cast<CWnd*>(app.m_pTrimDlg); };
  auto timeText = [&] { return TextOf(tab()->GetDlgItem(1148)->GetSafeHwnd()); };
  auto seekPos = [&] { return static_cast<CBitmapSlider*>(tab()->GetDlgItem(1147))->GetPos(); };
  std::wstring endedText, shownText;
  int start = -1, shownPos = -1;
  X11Script s(server_->Display());
  s.Then([&] {
    return Shown(tab()) && app.m_bTrimStripShown == 1 && app.m_pTracker && app.m_pTracker->m_rect.Width() > 0 &&
           ::IsWindowVisible(app.m_picTrimStrip.GetSafeHwnd()) && app.m_btnTrimPlay.Face() == CMyBitmapButton::kReplay;
  },
         [&] {
           endedText = timeText();
           CRect strip, drawn, tick;
           app.m_picTrimStrip.GetWindowRect(&strip);
           app.m_picTrimStrip.GetClientRect(&drawn);
           tab()->GetDlgItem(1152)->GetWindowRect(&tick);
           const int y = strip.top + drawn.Height() / 2;
           return X11Script::Drag(POINT{strip.left + 3, y}, POINT{tick.left + 3, y});
         });
  // Read once the seek bar has left the end for the new start.
  s.Then([&] {
    return app.m_nTrimStart > 0 && seekPos() <= app.m_nTrimStart;
  },
         [&] {
           start = app.m_nTrimStart;
           PumpUntil([] { return false; }, 1500);  // any late report of the player lands first
           shownText = timeText();
           shownPos = seekPos();
           if (auto shot = Grab(EditorWindow()))
             orv::image::SaveSurface(*shot, std::string(::testing::TempDir()) + "trim_after_strip_drag.png");
           ::EndDialog(EditorWindow(), IDCANCEL);
           return X11Script::Args{};
         });
  ASSERT_TRUE(Edit(clip, s)) << "stopped before action " << s.Next() << ", time text " << timeText() << ", seek bar "
                             << seekPos() << ", start " << app.m_nTrimStart;
  ASSERT_GT(start, 0);
  // The still lands on the last picture before the mark at most.
  EXPECT_GE(shownPos, start - 1);
  EXPECT_LE(shownPos, start);
  EXPECT_EQ(shownText, std::wstring(orv::probe::TimeText(shownPos).GetString()) + L"/00:00:08");
  EXPECT_NE(endedText, shownText);
}

// Odd names on the editor's roads on the screen: each picker answered in the
// real open dialog (a name typed, or its row clicked where it cannot be
// typed), its edit applied and converted, and a trim saved; the outputs
// read back. The whole table of names runs headless; here a hard few.
enum class NameRoad { Subtitle, Watermark, Overlay, Audio, Trim };
struct NamesCase {
  const char* test;
  NameRoad road;
  const char* source;  // the label of the edited clip's name
  const char* picked;  // the label of the picked file's name
  bool typed;          // its name typed, else its row clicked
  friend void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.test; }
};

std::string OddStem(const char* label) {
  for (const auto& n : orv::test::OddNames())
    if (std::string(n.label) == label) return n.stem;
  ADD_FAILURE() << "no name " << label;
  return "none";
}

class EditorNamesX11 : public EditorScenariosX11, public ::testing::WithParamInterface<NamesCase> {
 protected:
  static HWND Open() { return ShownWindow(orv::platform::kOpenCaption); }
  static HWND OpenItem(int id) { return ::GetDlgItem(Open(), id); }
  // The open dialog as a person finds a file: its folder typed, Return, then
  // the name typed (Return), or its row clicked and Open.
  void Pick(X11Script& s, const std::string& file, bool typed) {
    const std::string folder = fs::path(file).parent_path().native();
    const std::wstring name = W(fs::path(file).filename().native()).GetString();
    s.TypeInto([this] { return Open() && Viewable(Open()); }, [] { return OpenItem(orv::platform::kIdPath); }, folder);
    s.Then([] { return true; }, [] { return X11Script::Args{"key", "Return"}; });
    auto listed = [folder, name] {
      return Open() && TextOf(OpenItem(orv::platform::kIdPath)) == W(folder).GetString() &&
             orv::test::ListRowOf(OpenItem(orv::platform::kIdFiles), name) >= 0;
    };
    if (typed) {
      s.TypeInto(
          listed, [] { return OpenItem(orv::platform::kIdFileName); }, fs::path(file).filename().native());
    } else {
      s.Then(listed, [name] {
        HWND files = OpenItem(orv::platform::kIdFiles);
        return X11Script::ClickAt(orv::test::ListRowPoint(files, orv::test::ListRowOf(files, name)));
      });
      s.Then([name] { return TextOf(OpenItem(orv::platform::kIdFileName)) == name; },
             [this] {
               if (auto shown = Grab(Open()))
                 orv::image::SaveSurface(
                     *shown, std::string(::testing::TempDir()) + "editor_names_open_" + GetParam().test + ".png");
               return X11Script::Args{};
             });
    }
    s.Then([] { return true; }, [] { return X11Script::Args{"key", "Return"}; });
  }
  // The mean colour difference of two frames inside a rectangle.
  static double MeanDiff(const testmedia::RgbImage& a, const testmedia::RgbImage& b, const CRect& r) {
    double sum = 0;
    int n = 0;
    for (int y = r.top; y < r.bottom; y += 2)
      for (int x = r.left; x < r.right; x += 2) {
        const Rgb p = a.at(x, y), q = b.at(x, y);
        sum += (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b)) / 3.0;
        ++n;
      }
    return n ? sum / n : 0;
  }
};

TEST_P(EditorNamesX11, PickedOrSavedUnderOddNamesAndReadBack) {
  const NamesCase& c = GetParam();
  CBrannochApp& app = theApp;
  const std::string clip = root_.path("media/" + OddStem(c.source) + ".mp4");
  fs::rename(YellowBlueClip(), clip);
  fs::create_directories(root_.path("pick"));
  const std::string picked = c.picked ? root_.path("pick/" + OddStem(c.picked)) : std::string();
  std::string file;  // the file the picker is given
  int tabLabel = 0, browse = 0, field = 0, apply = 0, ok = 0;
  switch (c.road) {
    case NameRoad::Subtitle:
      if (!avfilter_get_by_name("subtitles")) GTEST_SKIP() << "no subtitles filter in this build";
      file = picked + ".srt";
      ASSERT_TRUE(testmedia::write_srt(file, {{0.5, 11.5, "Hi [x] 'y'"}}, nullptr));
      tabLabel = 1036, browse = 1050, field = 1049, apply = 1132, ok = 1133;
      break;
    case NameRoad::Watermark:
      file = picked + ".png";
      ASSERT_TRUE(cv::imwrite(root_.path("plain.png"), cv::Mat(48, 80, CV_8UC3, cv::Scalar(255, 255, 255))));
      fs::rename(root_.path("plain.png"), file);
      tabLabel = 1035, browse = 1122, field = 1045, apply = 1128, ok = 1129;
      break;
    case NameRoad::Overlay:
      file = picked + ".mp4";
      ASSERT_EQ(test_support::run_engine({"-i", root_.path("media/base.mp4"), "-t", "3", "-vf",
                                          "scale=320:180,lutrgb=r=0:g=200:b=0", "-an", "-c:v", "mpeg4", "-q:v", "2",
                                          "-y", root_.path("plain.mp4")}),
                0);
      fs::rename(root_.path("plain.mp4"), file);
      tabLabel = 1037, browse = 1135, field = 1137, apply = 1140, ok = 1146;
      break;
    case NameRoad::Audio: {
      // (The tab's filter takes no .m4a.)
      file = picked + ".mp4";
      testmedia::MediaSpec tone;
      tone.path = root_.path("plain.mp4");
      tone.duration = 15.0;
      tone.video = false;
      tone.tone_hz = 1000;
      tone.amplitude = 0.2;
      std::string error;
      ASSERT_TRUE(testmedia::make_media(tone, &error)) << error;
      fs::rename(tone.path, file);
      tabLabel = 1038, browse = 1133, field = 1053, apply = 1130, ok = 1131;
      break;
    }
    case NameRoad::Trim:
      break;
  }
  auto tab = [&]() -> CWnd* {
    switch (c.road) {
      case NameRoad::Subtitle:
        return app.m_pSubtitleDlg;
      case NameRoad::Watermark:
        return app.m_pWatermarkDlg;
      case NameRoad::Overlay:
        return app.m_pOverlayDlg;
      case NameRoad::Audio:
        return app.m_pAudioDlg;
      case NameRoad::Trim:
        return app.m_pTrimDlg;
    }
    return nullptr;
  };
  std::wstring fieldText, caption;
  std::vector<std::wstring> boxes;
  const std::string shot = std::string("editor_names_") + c.test + ".png";
  X11Script s(server_->Display());
  std::string out;
  if (c.road == NameRoad::Trim) {
    // The segment is saved into a folder whose name matters to filter graphs.
    StripFrames(clip);
    out = root_.path("out/" + OddStem("graph") + " " + OddStem("percent"));
    fs::create_directories(out);
    app.m_strOutputFolder = W(out);
    app.m_arrTrimOutputs.RemoveAll();
    app.m_arrTrimSegments.RemoveAll();
    s.Then(
        [&] {
          return Shown(tab()) && app.m_bTrimStripShown == 1 && app.m_pTracker && app.m_pTracker->m_rect.Width() > 0 &&
                 ::IsWindowVisible(app.m_picTrimStrip.GetSafeHwnd());
        },
        [&] {
          CRect drawn, r;
          app.m_picTrimStrip.GetClientRect(&drawn);
          app.m_picTrimStrip.GetWindowRect(&r);
          const int y = r.top + drawn.Height() / 2;
          return X11Script::Drag(POINT{r.left + 3, y}, POINT{r.left + drawn.Width() / 4, y});
        });
    s.Then([&] { return app.m_nTrimStart > 0; },
           [&] { return X11Script::ClickOn(tab()->GetDlgItem(1226)->GetSafeHwnd()); });
    s.Then([&] { return app.m_arrTrimSegments.GetSize() == 1; },
           [&] { return X11Script::ClickOn(tab()->GetDlgItem(1131)->GetSafeHwnd()); });
    s.Then(
        [&] { return app.m_bBusy.load() == 0 && app.m_arrTrimOutputs.GetSize() == 1 && !ShownWindow(L"Saving Trim"); },
        [&] {
          Shot(shot);
          return X11Script::ClickOn(Label(1033));
        });
    s.Then([&] { return !EditorWindow() || Box(); },
           [&] {
             HWND box = Box();
             if (!box) return X11Script::Args{};
             boxes.push_back(LastBoxText());
             return X11Script::ClickOn(::GetDlgItem(box, ::GetDlgItem(box, IDYES) ? IDYES : IDOK));
           });
  } else {
    s.Then([&] { return EditorWindow() != nullptr; }, [&] { return X11Script::ClickOn(Label(tabLabel)); });
    if (c.road == NameRoad::Audio) {
      s.Then([&] { return Shown(tab()); }, [&] { return X11Script::ClickOn(tab()->GetDlgItem(1134)->GetSafeHwnd()); });
      s.Then([&] { return tab()->GetDlgItem(browse)->IsWindowVisible(); },
             [&] { return X11Script::ClickOn(tab()->GetDlgItem(browse)->GetSafeHwnd()); });
    } else {
      s.Then([&] { return Shown(tab()); },
             [&] { return X11Script::ClickOn(tab()->GetDlgItem(browse)->GetSafeHwnd()); });
    }
    Pick(s, file, c.typed);
    // The field shows the whole path; the server shows it as drawn.
    s.Then([&] { return !Open() && Caption(tab(), field) == W(file).GetString(); },
           [&] {
             fieldText = Caption(tab(), field);
             Shot(shot);
             return X11Script::ClickOn(tab()->GetDlgItem(apply)->GetSafeHwnd());
           });
    s.Then([&] { return app.m_bBusy.load() == 0 && Caption(tab(), apply) == L"Reset"; },
           [&] {
             caption = Caption(tab(), apply);
             return X11Script::ClickOn(tab()->GetDlgItem(ok)->GetSafeHwnd());
           });
  }
  ASSERT_TRUE(Edit(clip, s)) << "stopped before action " << s.Next();
  for (const auto& m : orv::platform::MessageBoxLog())
    if (m.text.find(L"the Editor?") == std::wstring::npos) ADD_FAILURE() << N(CString(m.text.c_str()));

  if (c.road == NameRoad::Trim) {
    ASSERT_EQ(app.m_arrTrimOutputs.GetSize(), 1);
    const std::string saved = N(app.m_arrTrimOutputs[0]);
    EXPECT_EQ(fs::path(saved).parent_path().native(), out);
    const auto info = testmedia::probe_media(saved);
    ASSERT_TRUE(info.opened) << saved << ": " << info.error;
    EXPECT_NE(info.find(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_NEAR(info.duration, 12 - app.m_nTrimStart, 0.6);
    EXPECT_GE(app.m_nTrimStart, 2);
    return;
  }
  EXPECT_EQ(fieldText, W(file).GetString());
  EXPECT_EQ(caption, L"Reset");
  const std::string converted = Convert(clip);
  ASSERT_FALSE(converted.empty());
  const auto info = testmedia::probe_media(converted);
  ASSERT_TRUE(info.opened) << converted << ": " << info.error;
  ASSERT_NE(info.find(AVMEDIA_TYPE_VIDEO), nullptr);
  EXPECT_NEAR(info.duration, 12.0, 0.6);
  if (c.road == NameRoad::Audio) {
    EXPECT_NEAR(jobs_test::StreamSeconds(converted, AVMEDIA_TYPE_AUDIO), 12.0, 0.5);
    std::vector<float> samples;
    int rate = 0;
    ASSERT_TRUE(jobs_test::DecodeAudio(converted, &samples, &rate));
    EXPECT_GT(jobs_test::ToneAmplitude(samples, rate, 1000), 10 * jobs_test::ToneAmplitude(samples, rate, 440));
    return;
  }
  // The edit shows where it lies: the cue low, the picture and the video top left.
  const testmedia::RgbImage got = Frame(converted, 1.0), src = Frame(clip, 1.0);
  ASSERT_EQ(got.width, 640);
  const CRect where = c.road == NameRoad::Subtitle ? CRect(0, 240, 640, 360) : CRect(0, 0, 150, 88);
  EXPECT_GT(MeanDiff(got, src, where), c.road == NameRoad::Subtitle ? 1.0 : 4.0);
  if (c.road != NameRoad::Overlay) {
    EXPECT_LT(MeanDiff(got, src, CRect(400, 100, 640, 220)), 6.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, EditorNamesX11,
    ::testing::Values(NamesCase{"SubtitleGraphTyped", NameRoad::Subtitle, "quotes", "graph", true},
                      NamesCase{"WatermarkPercentTyped", NameRoad::Watermark, "umlaut", "percent", true},
                      NamesCase{"OverlayInvalidClicked", NameRoad::Overlay, "dash", "invalid", false},
                      NamesCase{"AudioLongClicked", NameRoad::Audio, "japanese", "long", false},
                      NamesCase{"TrimSaved", NameRoad::Trim, "emoji", nullptr, false}),
    [](const auto& info) { return std::string(info.param.test); });

// Colour bars at 1280 x 720 (BT.709 as a camera tags them): what the
// Watermark tab's pane shows while the preview plays and what a player shows
// of the converted file agree bar by bar within 12 per channel, for three
// mixes of the Effects tab, as applied and again after the editor opened the
// file once more and its OK converted it again.
struct ColourMix {
  const char* name;
  int effect;  // item of the Effects list, 0 none
  int brightness, contrast, saturation, gamma;
};

class EditorColoursX11 : public EditorScenariosX11 {
 protected:
  void SetUp() override {
    EditorScenariosX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The snapshots of this test's own preview, nobody else's.
    fs::create_directories(root_.path("run"));
    fs::permissions(root_.path("run"), fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", root_.path("run").c_str(), 1);
  }
  // The seven upper bars, then the bottom row's -I, white, +Q, black and
  // pluge: colours outside what RGB holds among them.
  using Bars = std::array<cv::Vec3d, 12>;
  // Each box's middle half (upper bars rows 15..45 %, bottom row 80..95 %)
  // of a picture `w` x `h` whose pixel (x, y) is at(x, y) as R, G, B.
  template <typename F>
  static Bars BarsOf(int w, int h, F&& at) {
    Bars bars{};
    auto mean = [&](double x0, double x1, int top, int bottom) {
      cv::Vec3d sum(0, 0, 0);
      int n = 0;
      const double quarter = (x1 - x0) / 4;
      for (int y = h * top / 100; y < h * bottom / 100; y += 2)
        for (int x = static_cast<int>(w * (x0 + quarter)); x < static_cast<int>(w * (x1 - quarter)); x += 2, ++n)
          sum += at(x, y);
      return sum / std::max(n, 1);
    };
    for (int k = 0; k < 7; ++k) bars[k] = mean(k / 7.0, (k + 1) / 7.0, 15, 45);
    // -I, white, +Q and black a sixth each; the pluge up to three quarters.
    for (int k = 0; k < 4; ++k) bars[7 + k] = mean(k / 6.0, (k + 1) / 6.0, 80, 95);
    bars[11] = mean(4 / 6.0, 3 / 4.0, 80, 95);
    return bars;
  }
  // The pane as the server shows it.
  std::optional<Bars> PaneBars() {
    CBrannochApp& app = theApp;
    const HWND editor = EditorWindow();
    if (!editor || !app.m_picWatermarkPreview.GetSafeHwnd()) return std::nullopt;
    auto shown = Grab(editor);
    if (!shown) return std::nullopt;
    CRect er, cr;
    ::GetWindowRect(editor, &er);
    app.m_picWatermarkPreview.GetWindowRect(&cr);
    cr.OffsetRect(-er.left, -er.top);
    return BarsOf(cr.Width(), cr.Height(), [&](int x, int y) {
      const std::uint32_t p = shown->Row(cr.top + y)[cr.left + x];
      return cv::Vec3d((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    });
  }
  // The output as a player decodes it (GStreamer), its frame at 1 s.
  std::optional<Bars> PlayedBars(const std::string& file) {
    const fs::path dir = root_.path("frames");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const pid_t pid = orv::test::Spawn(
        {"gst-launch-1.0", "-q", "filesrc", "location=" + file, "!", "decodebin", "!", "videoconvert", "!",
         "videorate", "!", "video/x-raw,format=RGB,framerate=1/1", "!", "multifilesink",
         "location=" + (dir / "f%02d.rgb").string()},
        {});
    if (pid <= 0 || orv::test::WaitForExit(pid, 120000) != 0) return std::nullopt;
    std::string bytes;
    if (!orv::platform::ReadWholeFile((dir / "f01.rgb").string(), bytes) || bytes.size() != 1280u * 720 * 3)
      return std::nullopt;
    return BarsOf(1280, 720, [&](int x, int y) {
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + (static_cast<size_t>(y) * 1280 + x) * 3;
      return cv::Vec3d(p[0], p[1], p[2]);
    });
  }
  // The colour matrix the output's H.264 stream is tagged with, as
  // GStreamer's parser reads it ("4" BT.601, "3" BT.709); empty when untagged.
  std::string MatrixTagOf(const std::string& file) {
    const std::string log = root_.path("caps.txt");
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return "?";
    const pid_t pid = orv::test::Spawn({"gst-launch-1.0", "-v", "filesrc", "location=" + file, "!", "qtdemux", "!",
                                        "h264parse", "!", "fakesink", "num-buffers=1"},
                                       {}, fd);
    ::close(fd);
    if (pid <= 0 || orv::test::WaitForExit(pid, 120000) != 0) return "?";
    std::string text;
    if (!orv::platform::ReadWholeFile(log, text)) return "?";
    const std::string key = "colorimetry=(string)";
    const size_t at = text.find(key);
    if (at == std::string::npos) return {};
    const size_t from = text.find(':', at) + 1, to = text.find(':', from);
    return text.substr(from, to - from);
  }
  // Watermark tab, play, and the pane's bars once two grabs in a row agree
  // while the clock runs; then the tab's OK ends the editor.
  void ReadPaneThenOk(X11Script& s, Bars* seen) {
    CBrannochApp& app = theApp;
    auto mark = [&app] { return static_cast<CWnd*>(app.m_pWatermarkDlg); };
    s.Then([this] { return EditorWindow() != nullptr; }, [this] { return X11Script::ClickOn(Label(1035)); });
    s.Then([this, mark] { return Shown(mark()) && PreviewStands(); },
           [mark] { return X11Script::ClickOn(mark()->GetDlgItem(1187)->GetSafeHwnd()); });
    // Two grabs a few frames apart agree: the pane shows this clip's frames.
    struct Last {
      std::optional<Bars> bars;
      double clock = 0;
    };
    auto last = std::make_shared<Last>();
    s.Then(
        [this, last, seen] {
          const PlayerStatus st = player_status();
          if (!st.live || st.paused || st.clock < 0.2) return false;
          if (last->bars && st.clock < last->clock + 0.3) return false;
          const std::optional<Bars> now = PaneBars();
          if (!now) return false;
          bool same = last->bars.has_value();
          for (size_t k = 0; same && k < now->size(); ++k)
            same = cv::norm((*last->bars)[k] - (*now)[k], cv::NORM_INF) <= 2;
          last->bars = now;
          last->clock = st.clock;
          if (same) *seen = *now;
          return same;
        },
        [mark] { return X11Script::ClickOn(mark()->GetDlgItem(1129)->GetSafeHwnd()); });
  }
  static bool PreviewStands() {
    if (!PreviewThreadActive()) return true;
    const PlayerStatus st = player_status();
    return st.live && st.paused;
  }
  static void ExpectAgree(const Bars& pane, const Bars& played, const char* when) {
    for (size_t k = 0; k < pane.size(); ++k)
      EXPECT_LE(cv::norm(pane[k] - played[k], cv::NORM_INF), 12.0)
          << when << ", bar " << k << ": pane " << pane[k] << " output " << played[k];
  }
};

TEST_F(EditorColoursX11, BarsInThePaneAreTheOutputsBeforeAndAfterAReopen) {
  if (!OnPath("gst-launch-1.0")) GTEST_SKIP() << "GStreamer is not installed";
  CBrannochApp& app = theApp;
  const std::string made = root_.path("media/bars.mov");
  const pid_t pid = orv::test::Spawn(
      {"gst-launch-1.0", "-q", "videotestsrc", "pattern=smpte", "num-buffers=20", "!",
       "video/x-raw,width=1280,height=720,framerate=10/1,format=I420", "!", "jpegenc", "quality=95", "!", "qtmux",
       "!", "filesink", "location=" + made},
      {});
  ASSERT_TRUE(pid > 0 && orv::test::WaitForExit(pid, 120000) == 0);
  const ColourMix mixes[] = {
      {"bgr_brightness_contrast_saturation", 3, 29, 30, 220, 50},
      {"grey_darker", 1, -17, 50, 150, 50},
      {"gamma", 0, 0, 50, 150, 73},
  };
  for (const ColourMix& mix : mixes) {
    SCOPED_TRACE(mix.name);
    const std::string clip = root_.path(std::string("media/") + mix.name + ".mp4");
    ASSERT_EQ(test_support::run_engine({"-i", made, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-colorspace", "bt709",
                                        "-color_primaries", "bt709", "-color_trc", "bt709", "-y", clip}),
              0);
    auto effects = [&] { return static_cast<CWnd*>(app.m_pEffectsDlg); };
    auto slider = [&](int id) { return [&, id] { return dynamic_cast<CBitmapSlider*>(effects()->GetDlgItem(id)); }; };
    Bars applied{}, reopened{};
    {
      X11Script s(server_->Display());
      s.Then([&] { return EditorWindow() != nullptr; }, [&] { return X11Script::ClickOn(Label(1034)); });
      s.Then([&] { return Shown(effects()); }, [] { return X11Script::Args{}; });
      if (mix.effect) {
        s.Then([] { return true; }, [&] {
          HWND list = app.m_pEffectsDlg->EffectList().m_hWnd;
          RECT r{};
          r.left = LVIR_BOUNDS;
          ::SendMessage(list, LVM_GETITEMRECT, mix.effect, reinterpret_cast<LPARAM>(&r));
          POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
          ::ClientToScreen(list, &p);
          return X11Script::ClickAt(p);
        });
        s.Then([&] { return (mix.effect == 3 ? app.m_bEffectSwapRB : app.m_bEffectGray) == 1; },
               [] { return X11Script::Args{}; });
      }
      if (mix.brightness != 0)
        SlideTo(s, [] { return true; }, slider(1037), [&] { return app.m_nBrightness; }, mix.brightness, true);
      if (mix.contrast != 50)
        SlideTo(s, [] { return true; }, slider(1038), [&] { return app.m_nContrast; }, mix.contrast, true);
      if (mix.saturation != 150)
        SlideTo(s, [] { return true; }, slider(1039), [&] { return static_cast<int>(app.m_dSaturation); },
                mix.saturation, true);
      if (mix.gamma != 50) SlideTo(s, [] { return true; }, slider(1040), [&] { return app.m_nGamma; }, mix.gamma, true);
      s.Then([&] { return app.m_bEffectPreviewChanged == 1; }, [&] { return X11Script::ClickOn(effects()->GetDlgItem(1129)->GetSafeHwnd()); });
      s.Then([&] { return Caption(effects(), 1129) == L"Reset"; }, [] { return X11Script::Args{}; });
      ReadPaneThenOk(s, &applied);
      ASSERT_TRUE(Edit(clip, s, 60000)) << "stopped before action " << s.Next();
    }
    Shot(std::string("colours_") + mix.name + ".png");
    const std::string first = Convert(clip);
    ASSERT_FALSE(first.empty());
    const std::optional<Bars> firstOut = PlayedBars(first);
    ASSERT_TRUE(firstOut);
    ExpectAgree(applied, *firstOut, "applied");
    // A colour mixer writes BT.601 through RGB: the HD file says so.
    if (mix.effect) {
      EXPECT_EQ(MatrixTagOf(first), "4");
    }
    {
      X11Script s(server_->Display());
      ReadPaneThenOk(s, &reopened);
      ASSERT_TRUE(Edit(clip, s, 60000)) << "stopped before action " << s.Next();
    }
    const std::string second = Convert(clip);
    ASSERT_FALSE(second.empty());
    const std::optional<Bars> secondOut = PlayedBars(second);
    ASSERT_TRUE(secondOut);
    ExpectAgree(reopened, *secondOut, "reopened");
    ExpectAgree(*firstOut, *secondOut, "converted again");
  }
}


// A picture a crop and a quarter turn stand upright (320 x 180 cropped to
// about 270 x 180, turned: about 180 x 270), on the Watermark and Overlay
// panes: shown at its own shape between black bars, and a mark or an overlay
// dragged to a spot of the shown picture lands at that spot of the output.
class EditorUprightX11 : public EditorScenariosX11 {
 protected:
  // A dark 320 x 180 clip (the white mark and the green overlay show on it).
  std::string DarkClip(const std::string& name) {
    const std::string base = root_.path("media/dark base.mp4"), clip = root_.path("media/" + name);
    testmedia::MediaSpec spec;
    spec.path = base;
    spec.duration = 4.0;
    spec.width = 320;
    spec.height = 180;
    std::string error;
    EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
    EXPECT_EQ(test_support::run_engine({"-i", base, "-vf", "drawbox=x=0:y=0:w=320:h=180:color=0x203040:t=fill",
                                        "-c:v", "mpeg4", "-q:v", "2", "-c:a", "copy", "-y", clip}),
              0);
    return clip;
  }
  // Crop: the right edge in by a sixth, a quarter turn, Apply; then the tab `next`.
  void CropAndTurn(X11Script& s, int next) {
    CBrannochApp& app = theApp;
    s.Then([this] { return EditorWindow() != nullptr; }, [this] { return X11Script::ClickOn(Label(1032)); });
    s.Then([this, &app] { return Shown(app.m_pCropDlg) && app.m_pTracker; },
           [&app] {
             CRect r;
             app.m_picCropOriginal.GetWindowRect(&r);
             const CRect t = app.m_pTracker->m_rect;
             const int y = r.top + (t.top + t.bottom) / 2;
             return X11Script::Drag(POINT{r.left + t.right - 6, y}, POINT{r.left + t.right * 5 / 6 - 6, y});
           });
    s.Then([&app] { return app.m_bCropChanged == 1; },
           [&app] { return X11Script::ClickOn(app.m_pCropDlg->GetDlgItem(1036)->GetSafeHwnd()); });
    s.Then([&app] { return app.m_bRotateCw == 1 && app.m_nRotateCwAngle == 90; },
           [&app] { return X11Script::ClickOn(app.m_pCropDlg->GetDlgItem(1109)->GetSafeHwnd()); });
    s.Then([&app] { return Caption(app.m_pCropDlg, 1109) == L"Reset"; },
           [this, next] { return X11Script::ClickOn(Label(next)); });
  }
  // The pane `pane` as the server shows it, in its client's pixels.
  cv::Mat PaneShown(CWnd& pane) {
    const HWND editor = EditorWindow();
    if (!editor || !pane.GetSafeHwnd()) return {};
    ShowsOwnRendering(editor, 5000);
    auto shown = Grab(editor);
    if (!shown) return {};
    CRect er, cr;
    ::GetWindowRect(editor, &er);
    pane.GetWindowRect(&cr);
    cr.OffsetRect(-er.left, -er.top);
    cv::Mat out(cr.Height(), cr.Width(), CV_8UC3);
    for (int y = 0; y < cr.Height(); ++y)
      for (int x = 0; x < cr.Width(); ++x) {
        const std::uint32_t p = shown->Row(cr.top + y)[cr.left + x];
        out.at<cv::Vec3b>(y, x) = cv::Vec3b(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF);
      }
    return out;
  }
  // A step's condition: the pane read until two reads in a row agree and
  // `ok` holds (a picture on its way has landed), or past a generous
  // ceiling; `out` keeps the last read for the checks.
  std::function<bool()> PaneSettles(CWnd& pane, cv::Mat& out, std::function<bool(const cv::Mat&)> ok = {}) {
    auto last = std::make_shared<cv::Mat>();
    auto start = std::make_shared<std::chrono::steady_clock::time_point>();
    return [this, &pane, &out, ok, last, start] {
      const auto now = std::chrono::steady_clock::now();
      if (*start == std::chrono::steady_clock::time_point{}) *start = now;
      out = PaneShown(pane);
      const bool same = !out.empty() && last->size() == out.size() && cv::norm(out, *last, cv::NORM_INF) <= 8;
      *last = out.clone();
      return (same && (!ok || ok(out))) || now > *start + std::chrono::seconds(30);
    };
  }
  // Black bars at both sides, a picture between them.
  static bool Barred(const cv::Mat& pane) {
    if (pane.empty()) return false;
    const int y = pane.rows * 3 / 4;
    const auto most = [&](int x) {
      const cv::Vec3b p = pane.at<cv::Vec3b>(y, x);
      return std::max({p[0], p[1], p[2]});
    };
    return most(3) < 24 && most(pane.cols - 4) < 24 && most(pane.cols / 2) > 36;
  }
  // The left (yellow) half of the yellow and blue clip, grey.
  static bool LeftHalfGrey(const cv::Mat& m) {
    if (m.empty()) return false;
    const cv::Vec3b p = m.at<cv::Vec3b>(m.rows / 2, m.cols / 4);
    return std::abs(p[0] - p[2]) + std::abs(p[1] - p[2]) <= 12 && p[1] > 100;
  }
  // The picture's span in a pane: bars black at both sides, the picture
  // between them, about as wide as the output's shape gives.
  static void ExpectBars(const cv::Mat& pane, const CRect& span, double aspect, const char* what) {
    ASSERT_FALSE(pane.empty()) << what;
    EXPECT_NEAR(span.Width(), pane.rows * aspect, 4) << what;
    EXPECT_NEAR(span.left, pane.cols - span.right, 3) << what << ": centred";
    const int y = pane.rows * 3 / 4;
    for (int x : {3, static_cast<int>(span.left) - 4, static_cast<int>(span.right) + 3, pane.cols - 4}) {
      const cv::Vec3b p = pane.at<cv::Vec3b>(y, x);
      EXPECT_LT(std::max({p[0], p[1], p[2]}), 24) << what << ": bar at " << x;
    }
    const cv::Vec3b in = pane.at<cv::Vec3b>(y, span.CenterPoint().x);
    EXPECT_GT(std::max({in[0], in[1], in[2]}), 36) << what << ": the picture in the middle, " << int(in[2]) << ","
                                                    << int(in[1]) << "," << int(in[0]);
  }
  // The bounding box of a frame part's pixels whose every channel is above `floor`.
  static CRect WhiteBox(const testmedia::RgbImage& f, const CRect& part, int floor = 200) {
    CRect box(INT_MAX, INT_MAX, -1, -1);
    for (int y = std::max<int>(part.top, 0); y < std::min<int>(part.bottom, f.height); ++y)
      for (int x = std::max<int>(part.left, 0); x < std::min<int>(part.right, f.width); ++x) {
        const Rgb p = f.at(x, y);
        if (p.r > floor && p.g > floor && p.b > floor) {
          box.left = std::min<int>(box.left, x);
          box.top = std::min<int>(box.top, y);
          box.right = std::max<int>(box.right, x + 1);
          box.bottom = std::max<int>(box.bottom, y + 1);
        }
      }
    return box.right < 0 ? CRect() : box;
  }
  // A box of the pane's picture span as a part of the output frame.
  static CRect OnOutput(const CRect& box, const CRect& span, int w, int h) {
    const auto x = [&](int v) { return static_cast<int>(std::lround((v - span.left) * double(w) / span.Width())); };
    const auto y = [&](int v) { return static_cast<int>(std::lround((v - span.top) * double(h) / span.Height())); };
    return CRect(x(box.left), y(box.top), x(box.right), y(box.bottom));
  }
};

TEST_F(EditorUprightX11, MarksAndOverlayDraggedOnTheShownPictureLandThereInTheOutput) {
  CBrannochApp& app = theApp;
  const bool odd = NonAsciiTypingHolds();
  const std::string a = DarkClip("A año upright.mp4"), b = DarkClip("B страна upright.mp4");
  const std::string typed = odd ? "Año ñü" : "Ano nu";
  const std::string green = root_.path(std::string("media/over") + (odd ? " ñ" : " n") + ".mp4");
  ASSERT_EQ(test_support::run_engine({"-i", root_.path("media/dark base.mp4"), "-t", "3", "-vf",
                                      "scale=160:90,lutrgb=r=0:g=200:b=0", "-an", "-c:v", "mpeg4", "-q:v", "2", "-y",
                                      green}),
            0);
  const std::string logo = root_.path(std::string("media/logo") + (odd ? " ü" : " u") + ".png");
  ASSERT_TRUE(cv::imwrite(logo, cv::Mat(48, 80, CV_8UC3, cv::Scalar(255, 255, 255))));
  auto mark = [&] { return static_cast<CWnd*>(app.m_pWatermarkDlg); };
  auto overlay = [&] { return static_cast<CWnd*>(app.m_pOverlayDlg); };
  // Where the tracker was left, and the picture's span in its pane.
  CRect textBox, overlayBox, logoBox, markSpan, overlaySpan, logoSpan;
  cv::Mat markPane, overlayPane;

  // --- A: the text mark moved to the picture's middle, the overlay to its top-left quarter. ---
  {
    X11Script s(server_->Display());
    CropAndTurn(s, 1035);
    s.Then([&] { return Shown(mark()); }, [&] { return X11Script::ClickOn(mark()->GetDlgItem(1048)->GetSafeHwnd()); });
    s.TypeInto([&] { return Shown(mark()) && app.m_bWatermarkImage == 0 && app.m_pTracker; },
               [&] { return mark()->GetDlgItem(1045)->GetSafeHwnd(); }, typed);
    s.Then([&] { return app.m_strMarkText == W(typed) && app.m_pTracker; },
           [&] {
             Shot("editor_upright_text_default.png");
             markSpan = app.m_rcPlacementPicture;
             // The box's middle to the picture's middle, a little below it.
             CRect r;
             app.m_picWatermarkPreview.GetWindowRect(&r);
             const CRect t = app.m_pTracker->m_rect;
             return X11Script::Drag(POINT{r.left + t.CenterPoint().x, r.top + t.CenterPoint().y},
                                    POINT{r.left + markSpan.left + markSpan.Width() / 2,
                                          r.top + markSpan.Height() * 3 / 5});
           });
    s.Then([&] { return app.m_pTracker && app.m_pTracker->m_rect.top > 60; },
           [&] {
             textBox = app.m_pTracker->m_rect;
             return X11Script::ClickOn(mark()->GetDlgItem(1128)->GetSafeHwnd());
           });
    s.Then([&, settled = PaneSettles(app.m_picWatermarkPreview, markPane, Barred)] {
             return Caption(mark(), 1128) == L"Reset" && settled();
           },
           [&] {
             Shot("editor_upright_text_applied.png");
             return X11Script::ClickOn(Label(1037));
           });
    s.Then([&] { return Shown(overlay()); },
           [&] { return X11Script::ClickOn(overlay()->GetDlgItem(1135)->GetSafeHwnd()); });
    Choose(s, green);
    s.Then([&] { return !ShownWindow(orv::platform::kOpenCaption) && app.m_bOverlayLive.load() == 1 && app.m_pTracker; },
           [&] {
             overlaySpan = app.m_rcPlacementPicture;
             // The tracker starts on the whole picture: its bottom-right handle to the middle.
             CRect r;
             app.m_picOverlayPreview.GetWindowRect(&r);
             const CRect t = app.m_pTracker->m_rect;
             return X11Script::Drag(POINT{r.left + t.right - 4, r.top + t.bottom - 4},
                                    POINT{r.left + overlaySpan.CenterPoint().x, r.top + overlaySpan.CenterPoint().y});
           });
    s.Then([&, settled = PaneSettles(app.m_picOverlayPreview, overlayPane, Barred)] {
             return app.m_pTracker && app.m_pTracker->m_rect.bottom < 150 && settled();
           },
           [&] {
             overlayBox = app.m_pTracker->m_rect;
             Shot("editor_upright_overlay.png");
             return X11Script::ClickOn(overlay()->GetDlgItem(1140)->GetSafeHwnd());
           });
    s.Then([&] { return app.m_bBusy.load() == 0 && Caption(overlay(), 1140) == L"Reset"; },
           [&] { return X11Script::ClickOn(overlay()->GetDlgItem(1146)->GetSafeHwnd()); });
    ASSERT_TRUE(Edit(a, s, 300000)) << "stopped before action " << s.Next();
  }
  // --- B: the white picture mark moved to the lower right of the picture. ---
  {
    X11Script s(server_->Display());
    CropAndTurn(s, 1035);
    s.Then([&] { return Shown(mark()); }, [&] { return X11Script::ClickOn(mark()->GetDlgItem(1122)->GetSafeHwnd()); });
    Choose(s, logo);
    s.Then([&] { return !ShownWindow(orv::platform::kOpenCaption) && app.m_pTracker && app.m_bWatermarkEditing == 1; },
           [&] {
             logoSpan = app.m_rcPlacementPicture;
             CRect r;
             app.m_picWatermarkPreview.GetWindowRect(&r);
             const CRect t = app.m_pTracker->m_rect;
             return X11Script::Drag(POINT{r.left + t.CenterPoint().x, r.top + t.CenterPoint().y},
                                    POINT{r.left + logoSpan.left + logoSpan.Width() * 3 / 5,
                                          r.top + logoSpan.Height() * 3 / 4});
           });
    s.Then([&] { return app.m_pTracker && app.m_pTracker->m_rect.top > 100; },
           [&] {
             logoBox = app.m_pTracker->m_rect;
             return X11Script::ClickOn(mark()->GetDlgItem(1128)->GetSafeHwnd());
           });
    s.Then([&] { return Caption(mark(), 1128) == L"Reset"; },
           [&] {
             Shot("editor_upright_logo.png");
             return X11Script::ClickOn(mark()->GetDlgItem(1129)->GetSafeHwnd());
           });
    ASSERT_TRUE(Edit(b, s, 300000)) << "stopped before action " << s.Next();
  }
  for (const auto& m : orv::platform::MessageBoxLog())
    if (m.text.find(L"the Editor?") == std::wstring::npos) ADD_FAILURE() << N(CString(m.text.c_str()));

  const std::string outA = Convert(a), outB = Convert(b);
  ASSERT_FALSE(outA.empty());
  ASSERT_FALSE(outB.empty());
  const testmedia::RgbImage fa = Frame(outA, 1.0), fb = Frame(outB, 1.0);
  // 320 x 180 less a sixth of its width, turned.
  EXPECT_EQ(fa.width, 180);
  EXPECT_NEAR(fa.height, 268, 8);
  EXPECT_EQ(fb.width, fa.width);
  EXPECT_EQ(fb.height, fa.height);
  const double aspect = double(fa.width) / fa.height;
  ExpectBars(markPane, markSpan, aspect, "watermark pane");
  ExpectBars(overlayPane, overlaySpan, aspect, "overlay pane");

  // The text 10 pixels right of and below its box's corner, whole.
  const CRect textAt = OnOutput(textBox, markSpan, fa.width, fa.height);
  const CRect text = WhiteBox(fa, CRect(0, fa.height / 2 + 4, fa.width, fa.height));
  EXPECT_NEAR(text.left, textAt.left + 10, 8) << "box " << textAt.left << "," << textAt.top;
  EXPECT_NEAR(text.top, textAt.top + 10, 8);
  EXPECT_GT(text.Width(), 20);
  EXPECT_LT(text.right, fa.width);
  // The overlay on the top-left quarter of the picture.
  const CRect overAt = OnOutput(overlayBox, overlaySpan, fa.width, fa.height);
  EXPECT_NEAR(overAt.right, fa.width / 2, 8);
  EXPECT_NEAR(overAt.bottom, fa.height / 2, 8);
  const Rgb o = MeanOf(fa, CRect(overAt.left + 4, overAt.top + 4, overAt.right - 4, overAt.bottom - 4));
  EXPECT_TRUE(o.g > 100 && o.g > o.r + 50 && o.g > o.b + 50) << "overlay " << int(o.r) << "," << int(o.g) << "," << int(o.b);
  const Rgb beside = MeanOf(fa, CRect(overAt.right + 6, overAt.top + 4, fa.width - 2, overAt.bottom - 4));
  EXPECT_LT(beside.g, 100) << "no overlay right of its box";
  // The picture mark where its box was left.
  const CRect logoAt = OnOutput(logoBox, logoSpan, fb.width, fb.height);
  // (White at 60 % over the dark picture.)
  const CRect white = WhiteBox(fb, CRect(0, 0, fb.width, fb.height), 120);
  EXPECT_NEAR(white.left, logoAt.left, 6);
  EXPECT_NEAR(white.top, logoAt.top, 6);
  EXPECT_NEAR(white.right, logoAt.right, 6);
  EXPECT_NEAR(white.bottom, logoAt.bottom, 6);
}


// The picture's span in a pane as the server shows it: the rows and columns
// through the middle brighter than the black bars.
static CRect PictureSpanShown(const cv::Mat& pane) {
  CRect span(-1, -1, -1, -1);
  const auto lit = [&](int x, int y) {
    const cv::Vec3b p = pane.at<cv::Vec3b>(y, x);
    return std::max({p[0], p[1], p[2]}) > 36;
  };
  for (int x = 0; x < pane.cols; ++x)
    if (lit(x, pane.rows / 2)) {
      if (span.left < 0) span.left = x;
      span.right = x + 1;
    }
  for (int y = 0; y < pane.rows; ++y)
    if (lit(pane.cols / 2, y)) {
      if (span.top < 0) span.top = y;
      span.bottom = y + 1;
    }
  return span;
}

// The bounding box of a pane's white pixels; right is -1 when there are none.
static CRect PaneWhite(const cv::Mat& pane) {
  CRect box(INT_MAX, INT_MAX, -1, -1);
  for (int y = 0; y < pane.rows; ++y)
    for (int x = 0; x < pane.cols; ++x) {
      const cv::Vec3b p = pane.at<cv::Vec3b>(y, x);
      if (std::min({p[0], p[1], p[2]}) > 200)
        box = CRect(std::min<int>(box.left, x), std::min<int>(box.top, y), std::max<int>(box.right, x + 1),
                    std::max<int>(box.bottom, y + 1));
    }
  return box;
}

// Landscape pictures too: a 16:9 one fills the Watermark pane and a mark
// dragged near its bottom lands there in the output (the pane is shorter
// than the display the placements count in); a square crop is shown
// between bars, and the overlay dragged on it lands where it was shown.
TEST_F(EditorUprightX11, MarksOnLandscapeAndSquarePicturesLandWhereShown) {
  CBrannochApp& app = theApp;
  const std::string a = DarkClip("A wide.mp4"), b = DarkClip("B square.mp4");
  const std::string green = root_.path("media/over square.mp4");
  ASSERT_EQ(test_support::run_engine({"-i", root_.path("media/dark base.mp4"), "-t", "3", "-vf",
                                      "scale=160:90,lutrgb=r=0:g=200:b=0", "-an", "-c:v", "mpeg4", "-q:v", "2", "-y",
                                      green}),
            0);
  auto mark = [&] { return static_cast<CWnd*>(app.m_pWatermarkDlg); };
  auto overlay = [&] { return static_cast<CWnd*>(app.m_pOverlayDlg); };
  CRect textBox, overlayBox;
  cv::Mat markPane, overlayPane, reopenedPane;
  // --- A: no crop; the text mark dragged to the lower left. ---
  {
    X11Script s(server_->Display());
    s.Then([this] { return EditorWindow() != nullptr; }, [this] { return X11Script::ClickOn(Label(1035)); });
    s.Then([&] { return Shown(mark()); }, [&] { return X11Script::ClickOn(mark()->GetDlgItem(1048)->GetSafeHwnd()); });
    s.TypeInto([&] { return Shown(mark()) && app.m_bWatermarkImage == 0 && app.m_pTracker; },
               [&] { return mark()->GetDlgItem(1045)->GetSafeHwnd(); }, "Low");
    s.Then([&] { return app.m_strMarkText == L"Low" && app.m_pTracker; },
           [&] {
             CRect r, c;
             app.m_picWatermarkPreview.GetWindowRect(&r);
             app.m_picWatermarkPreview.GetClientRect(&c);
             const CRect t = app.m_pTracker->m_rect;
             // The box's bottom a few pixels above the pane's.
             return X11Script::Drag(POINT{r.left + t.CenterPoint().x, r.top + t.CenterPoint().y},
                                    POINT{r.left + 60, r.top + c.bottom - 6 - t.Height() / 2});
           });
    s.Then([&] { return app.m_pTracker && app.m_pTracker->m_rect.top > 120; },
           [&] {
             textBox = app.m_pTracker->m_rect;
             return X11Script::ClickOn(mark()->GetDlgItem(1128)->GetSafeHwnd());
           });
    s.Then([&, settled = PaneSettles(app.m_picWatermarkPreview, markPane)] {
             return Caption(mark(), 1128) == L"Reset" && settled();
           },
           [&] {
             Shot("editor_landscape_text_low.png");
             return X11Script::ClickOn(mark()->GetDlgItem(1129)->GetSafeHwnd());
           });
    ASSERT_TRUE(Edit(a, s, 300000)) << "stopped before action " << s.Next();
  }
  // --- B: cropped to a square; the overlay's corner dragged to the picture's middle. ---
  {
    X11Script s(server_->Display());
    s.Then([this] { return EditorWindow() != nullptr; }, [this] { return X11Script::ClickOn(Label(1032)); });
    s.Then([&] { return Shown(app.m_pCropDlg) && app.m_pTracker; },
           [&] {
             CRect r;
             app.m_picCropOriginal.GetWindowRect(&r);
             const CRect t = app.m_pTracker->m_rect;
             const int y = r.top + (t.top + t.bottom) / 2;
             return X11Script::Drag(POINT{r.left + t.right - 6, y}, POINT{r.left + t.right * 9 / 16 - 6, y});
           });
    s.Then([&] { return app.m_bCropChanged == 1; },
           [&] { return X11Script::ClickOn(app.m_pCropDlg->GetDlgItem(1109)->GetSafeHwnd()); });
    s.Then([&] { return Caption(app.m_pCropDlg, 1109) == L"Reset"; }, [this] { return X11Script::ClickOn(Label(1037)); });
    s.Then([&] { return Shown(overlay()); },
           [&] { return X11Script::ClickOn(overlay()->GetDlgItem(1135)->GetSafeHwnd()); });
    Choose(s, green);
    s.Then([&, settled = PaneSettles(app.m_picOverlayPreview, overlayPane, Barred)] {
             return !ShownWindow(orv::platform::kOpenCaption) && app.m_bOverlayLive.load() == 1 && app.m_pTracker &&
                    settled();
           },
           [&] {
             const CRect span = PictureSpanShown(overlayPane);
             CRect r;
             app.m_picOverlayPreview.GetWindowRect(&r);
             const CRect t = app.m_pTracker->m_rect;
             return X11Script::Drag(POINT{r.left + t.right - 4, r.top + t.bottom - 4},
                                    POINT{r.left + span.CenterPoint().x, r.top + span.CenterPoint().y});
           });
    s.Then([&] { return app.m_pTracker && app.m_pTracker->m_rect.bottom < 150; },
           [&] {
             overlayBox = app.m_pTracker->m_rect;
             Shot("editor_square_overlay.png");
             return X11Script::ClickOn(overlay()->GetDlgItem(1140)->GetSafeHwnd());
           });
    s.Then([&] { return app.m_bBusy.load() == 0 && Caption(overlay(), 1140) == L"Reset"; },
           [&] { return X11Script::ClickOn(overlay()->GetDlgItem(1146)->GetSafeHwnd()); });
    ASSERT_TRUE(Edit(b, s, 300000)) << "stopped before action " << s.Next();
  }
  // --- A again: the stored mark is drawn where it was left. ---
  {
    X11Script s(server_->Display());
    s.Then([this] { return EditorWindow() != nullptr; }, [this] { return X11Script::ClickOn(Label(1035)); });
    std::chrono::steady_clock::time_point shownAt;
    s.Then([&] { return Shown(mark()); },
           [&] {
             shownAt = std::chrono::steady_clock::now();
             return X11Script::Args{};
           });
    // Once the pane shows the stored text (or long past it).
    s.Then([&] {
             if (std::chrono::steady_clock::now() < shownAt + std::chrono::seconds(1)) return false;
             reopenedPane = PaneShown(app.m_picWatermarkPreview);
             return (!reopenedPane.empty() && PaneWhite(reopenedPane).right > 0) ||
                    std::chrono::steady_clock::now() > shownAt + std::chrono::seconds(30);
           },
           [&] {
             Shot("editor_landscape_text_reopened.png");
             return X11Script::ClickOn(mark()->GetDlgItem(1129)->GetSafeHwnd());
           });
    ASSERT_TRUE(Edit(a, s, 300000)) << "stopped before action " << s.Next();
  }
  for (const auto& m : orv::platform::MessageBoxLog())
    if (m.text.find(L"the Editor?") == std::wstring::npos) ADD_FAILURE() << N(CString(m.text.c_str()));

  const std::string outA = Convert(a), outB = Convert(b);
  ASSERT_FALSE(outA.empty());
  ASSERT_FALSE(outB.empty());
  const testmedia::RgbImage fa = Frame(outA, 1.0), fb = Frame(outB, 1.0);
  EXPECT_EQ(fa.width, 320);
  EXPECT_EQ(fa.height, 180);
  EXPECT_NEAR(fb.width, 180, 6);
  EXPECT_EQ(fb.height, 180);

  // A fills the pane, and the text sits 10 px right of and below its box's corner.
  const CRect markSpan = PictureSpanShown(markPane);
  EXPECT_LE(markSpan.left, 1);
  EXPECT_GE(markSpan.right, markPane.cols - 1);
  EXPECT_LE(markSpan.top, 1);
  EXPECT_GE(markSpan.bottom, markPane.rows - 1);
  const CRect textAt = OnOutput(textBox, CRect(0, 0, markPane.cols, markPane.rows), fa.width, fa.height);
  const CRect text = WhiteBox(fa, CRect(0, fa.height / 2, fa.width, fa.height));
  EXPECT_NEAR(text.left, textAt.left + 10, 8) << "box " << textAt.left << "," << textAt.top;
  EXPECT_NEAR(text.top, textAt.top + 10, 6) << "box " << textAt.left << "," << textAt.top;
  EXPECT_GT(text.Width(), 10);
  // Reopened, the stored mark is drawn where it was shown before.
  ASSERT_FALSE(reopenedPane.empty());
  const CRect before = PaneWhite(markPane), again = PaneWhite(reopenedPane);
  EXPECT_NEAR(again.left, before.left, 3) << "reopened";
  EXPECT_NEAR(again.top, before.top, 3) << "reopened";
  EXPECT_NEAR(again.bottom, before.bottom, 3) << "reopened";
  // And the shown text is where the output has it.
  const CRect shownOnOutput = OnOutput(before, CRect(0, 0, markPane.cols, markPane.rows), fa.width, fa.height);
  EXPECT_NEAR(shownOnOutput.top, text.top, 6);
  EXPECT_NEAR(shownOnOutput.bottom, text.bottom, 6);

  // B between bars at its own shape; the overlay on its top-left quarter.
  const CRect overlaySpan = PictureSpanShown(overlayPane);
  ExpectBars(overlayPane, overlaySpan, double(fb.width) / fb.height, "overlay pane, square");
  EXPECT_NEAR(overlaySpan.Height(), overlayPane.rows, 2);
  const CRect overAt = OnOutput(overlayBox, overlaySpan, fb.width, fb.height);
  EXPECT_NEAR(overAt.left, 0, 6);
  EXPECT_NEAR(overAt.top, 0, 6);
  EXPECT_NEAR(overAt.right, fb.width / 2, 8);
  EXPECT_NEAR(overAt.bottom, fb.height / 2, 8);
  const Rgb o = MeanOf(fb, CRect(overAt.left + 4, overAt.top + 4, overAt.right - 4, overAt.bottom - 4));
  EXPECT_TRUE(o.g > 100 && o.g > o.r + 50 && o.g > o.b + 50) << "overlay " << int(o.r) << "," << int(o.g) << "," << int(o.b);
  const Rgb below = MeanOf(fb, CRect(overAt.left + 4, overAt.bottom + 6, overAt.right - 4, fb.height - 2));
  EXPECT_LT(below.g, 100) << "no overlay below its box";
}

// An edit applied in one tab while the preview stands still, then another
// tab: its pane shows the picture with the edit, as a conversion makes it.
TEST_F(EditorUprightX11, ThePaneOfTheNextTabShowsTheEditJustApplied) {
  CBrannochApp& app = theApp;
  const std::string clip = SmallYellowBlueClip(root_);
  auto effects = [&] { return static_cast<CWnd*>(app.m_pEffectsDlg); };
  auto mark = [&] { return static_cast<CWnd*>(app.m_pWatermarkDlg); };
  cv::Mat after;
  X11Script s(server_->Display());
  s.Then([&] { return EditorWindow() != nullptr; }, [&] { return X11Script::ClickOn(Label(1034)); });
  s.Then([&] { return Shown(effects()); },
         [&] {
           HWND list = app.m_pEffectsDlg->EffectList().m_hWnd;
           RECT item{};
           item.left = LVIR_BOUNDS;
           ::SendMessage(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
           POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
           ::ClientToScreen(list, &p);
           return X11Script::ClickAt(p);
         });
  s.Then([&] { return app.m_bEffectGray == 1 && app.m_bEffectPreviewChanged == 1; },
         [&] { return X11Script::ClickOn(effects()->GetDlgItem(1129)->GetSafeHwnd()); });
  s.Then([&] { return Caption(effects(), 1129) == L"Reset"; }, [&] { return X11Script::ClickOn(Label(1035)); });
  // What the pane shows once it has settled on the edit (past a ceiling the checks tell).
  s.Then([&, settled = PaneSettles(app.m_picWatermarkPreview, after, LeftHalfGrey)] {
           return Shown(mark()) && settled();
         },
         [&] {
           Shot("editor_next_tab_after_gray.png");
           return X11Script::ClickOn(mark()->GetDlgItem(1129)->GetSafeHwnd());
         });
  ASSERT_TRUE(Edit(clip, s)) << "stopped before action " << s.Next();
  ASSERT_FALSE(after.empty());
  // The left (yellow) half, grey.
  const cv::Vec3b p = after.at<cv::Vec3b>(after.rows / 2, after.cols / 4);
  EXPECT_LE(std::abs(p[0] - p[2]) + std::abs(p[1] - p[2]), 12) << int(p[2]) << "," << int(p[1]) << "," << int(p[0]);
  EXPECT_GT(p[1], 100);
}

// The same after the preview played and was paused by its button: the
// pause takes (the place stands), and the next tab's pane shows the edit
// applied meanwhile.
TEST_F(EditorUprightX11, ThePaneAfterAPlayedThenPausedPreviewShowsTheEditJustApplied) {
  CBrannochApp& app = theApp;
  const std::string base = root_.path("media/long base.mp4"), clip = root_.path("media/long yellow blue.mp4");
  testmedia::MediaSpec spec;
  spec.path = base;
  spec.duration = 20.0;
  spec.width = 320;
  spec.height = 180;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  ASSERT_EQ(test_support::run_engine({"-i", base, "-vf",
                                      "drawbox=x=0:y=0:w=160:h=180:color=yellow:t=fill,"
                                      "drawbox=x=160:y=0:w=160:h=180:color=blue:t=fill",
                                      "-c:v", "mpeg4", "-q:v", "2", "-c:a", "copy", "-y", clip}),
            0);
  auto effects = [&] { return static_cast<CWnd*>(app.m_pEffectsDlg); };
  auto mark = [&] { return static_cast<CWnd*>(app.m_pWatermarkDlg); };
  cv::Mat after;
  int pausedAt = -1, standsAt = -1;
  std::chrono::steady_clock::time_point at;
  const auto since = [&](int seconds) { return std::chrono::steady_clock::now() > at + std::chrono::seconds(seconds); };
  X11Script s(server_->Display());
  s.Then([&] { return EditorWindow() != nullptr; }, [&] { return X11Script::ClickOn(Label(1034)); });
  s.Then([&] { return Shown(effects()); },
         [&] { return X11Script::ClickOn(effects()->GetDlgItem(1185)->GetSafeHwnd()); });
  int clickedAt = -1;
  // Past 2 s by a second: the place a pause reports is the picture's, which
  // can stand a little behind the sound's clock read a moment before.
  s.Then([&] { return app.m_nPosition.load() >= 3; },
         [&] {
           clickedAt = app.m_nPosition.load();
           // Off the spot of the play press: a synced move onto where the
           // pointer already is waits for a motion that never comes.
           RECT r{};
           ::GetWindowRect(effects()->GetDlgItem(1185)->GetSafeHwnd(), &r);
           return X11Script::ClickAt(POINT{(r.left + r.right) / 2 + 2, (r.top + r.bottom) / 2 + 1});
         });
  s.Then([&] { return app.m_bPreviewPlaying.load() == 1; },
         [&] {
           at = std::chrono::steady_clock::now();
           return X11Script::Args{};
         });
  // Paused a while: where it stands.
  s.Then([&] { return since(2); },
         [&] {
           pausedAt = app.m_nPosition.load();
           HWND list = app.m_pEffectsDlg->EffectList().m_hWnd;
           RECT item{};
           item.left = LVIR_BOUNDS;
           ::SendMessage(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
           POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
           ::ClientToScreen(list, &p);
           return X11Script::ClickAt(p);
         });
  s.Then([&] { return app.m_bEffectGray == 1 && app.m_bEffectPreviewChanged == 1; },
         [&] { return X11Script::ClickOn(effects()->GetDlgItem(1129)->GetSafeHwnd()); });
  s.Then([&] { return Caption(effects(), 1129) == L"Reset"; }, [&] { return X11Script::ClickOn(Label(1035)); });
  s.Then([&] { return Shown(mark()); },
         [&] {
           at = std::chrono::steady_clock::now();
           return X11Script::Args{};
         });
  // A while on, the place stands and the pane has settled on the edit.
  s.Then([&, settled = PaneSettles(app.m_picWatermarkPreview, after, LeftHalfGrey)] { return since(3) && settled(); },
         [&] {
           standsAt = app.m_nPosition.load();
           Shot("editor_next_tab_after_pause.png");
           return X11Script::ClickOn(mark()->GetDlgItem(1129)->GetSafeHwnd());
         });
  ASSERT_TRUE(Edit(clip, s)) << "stopped before action " << s.Next();
  ASSERT_FALSE(after.empty());
  EXPECT_GE(pausedAt, 2);
  EXPECT_LE(pausedAt, clickedAt + 2) << "the pause took at once";
  EXPECT_LE(standsAt, pausedAt + 1) << "the place stands";
  // The left (yellow) half, grey.
  const cv::Vec3b p = after.at<cv::Vec3b>(after.rows / 2, after.cols / 4);
  EXPECT_LE(std::abs(p[0] - p[2]) + std::abs(p[1] - p[2]), 12) << int(p[2]) << "," << int(p[1]) << "," << int(p[0]);
  EXPECT_GT(p[1], 100);
}

// Gray applied, then played and the next tab chosen while it plays: the
// switch pauses the preview, and the pane shows the picture it stands at
// with the edit (the redraw asked while that pause was on its way counts).
TEST_F(EditorUprightX11, ATabChosenWhileThePreviewPlaysShowsTheAppliedEdit) {
  CBrannochApp& app = theApp;
  const std::string base = root_.path("media/long base.mp4"), clip = root_.path("media/long yellow blue.mp4");
  testmedia::MediaSpec spec;
  spec.path = base;
  spec.duration = 20.0;
  spec.width = 320;
  spec.height = 180;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  ASSERT_EQ(test_support::run_engine({"-i", base, "-vf",
                                      "drawbox=x=0:y=0:w=160:h=180:color=yellow:t=fill,"
                                      "drawbox=x=160:y=0:w=160:h=180:color=blue:t=fill",
                                      "-c:v", "mpeg4", "-q:v", "2", "-c:a", "copy", "-y", clip}),
            0);
  auto effects = [&] { return static_cast<CWnd*>(app.m_pEffectsDlg); };
  auto mark = [&] { return static_cast<CWnd*>(app.m_pWatermarkDlg); };
  cv::Mat after;
  int switchedAt = -1, standsAt = -1;
  std::chrono::steady_clock::time_point at;
  X11Script s(server_->Display());
  s.Then([&] { return EditorWindow() != nullptr; }, [&] { return X11Script::ClickOn(Label(1034)); });
  s.Then([&] { return Shown(effects()); },
         [&] {
           HWND list = app.m_pEffectsDlg->EffectList().m_hWnd;
           RECT item{};
           item.left = LVIR_BOUNDS;
           ::SendMessage(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
           POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
           ::ClientToScreen(list, &p);
           return X11Script::ClickAt(p);
         });
  s.Then([&] { return app.m_bEffectGray == 1 && app.m_bEffectPreviewChanged == 1; },
         [&] { return X11Script::ClickOn(effects()->GetDlgItem(1129)->GetSafeHwnd()); });
  s.Then([&] { return Caption(effects(), 1129) == L"Reset"; },
         [&] { return X11Script::ClickOn(effects()->GetDlgItem(1185)->GetSafeHwnd()); });
  s.Then([&] { return app.m_nPosition.load() >= 2; },
         [&] {
           switchedAt = app.m_nPosition.load();
           return X11Script::ClickOn(Label(1035));
         });
  s.Then([&] { return Shown(mark()); },
         [&] {
           at = std::chrono::steady_clock::now();
           return X11Script::Args{};
         });
  s.Then([&, settled = PaneSettles(app.m_picWatermarkPreview, after, LeftHalfGrey)] {
           return std::chrono::steady_clock::now() > at + std::chrono::seconds(3) && settled();
         },
         [&] {
           standsAt = app.m_nPosition.load();
           Shot("editor_tab_while_playing.png");
           return X11Script::ClickOn(mark()->GetDlgItem(1129)->GetSafeHwnd());
         });
  ASSERT_TRUE(Edit(clip, s)) << "stopped before action " << s.Next();
  ASSERT_FALSE(after.empty());
  EXPECT_LE(standsAt, switchedAt + 2) << "the switch paused the preview";
  // The left (yellow) half, grey.
  const cv::Vec3b p = after.at<cv::Vec3b>(after.rows / 2, after.cols / 4);
  EXPECT_LE(std::abs(p[0] - p[2]) + std::abs(p[1] - p[2]), 12) << int(p[2]) << "," << int(p[1]) << "," << int(p[0]);
  EXPECT_GT(p[1], 100);
}

}  // namespace

// A tab opened after the preview played to its end stands stopped at the
// start: an Apply there shows the edit at once, with no Play pressed.
TEST_F(EditorUprightX11, AnApplyOnAStoppedTabShowsTheEditBeforeAnyPlay) {
  CBrannochApp& app = theApp;
  const std::string base = root_.path("media/short base.mp4"), clip = root_.path("media/short yellow blue.mp4");
  testmedia::MediaSpec spec;
  spec.path = base;
  spec.duration = 2.0;
  spec.width = 320;
  spec.height = 180;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  ASSERT_EQ(test_support::run_engine({"-i", base, "-vf",
                                      "drawbox=x=0:y=0:w=160:h=180:color=yellow:t=fill,"
                                      "drawbox=x=160:y=0:w=160:h=180:color=blue:t=fill",
                                      "-c:v", "mpeg4", "-q:v", "2", "-c:a", "copy", "-y", clip}),
            0);
  auto effects = [&] { return static_cast<CWnd*>(app.m_pEffectsDlg); };
  cv::Mat after;
  std::chrono::steady_clock::time_point at;
  X11Script s(server_->Display());
  // The Trim tab's own preview plays the short clip to its end first.
  s.Then([&] { return EditorWindow() != nullptr && app.m_nPosition.load() >= 1 && app.m_bPreviewEnded.load() == 1; },
         [&] { return X11Script::ClickOn(Label(1034)); });
  // The picture in grey: its yellow half light, its blue half dark (a pane
  // with no picture is one flat grey).
  auto grey = [](const cv::Mat& m) {
    if (m.empty()) return false;
    const cv::Vec3b l = m.at<cv::Vec3b>(m.rows / 2, m.cols / 4), r = m.at<cv::Vec3b>(m.rows / 2, 3 * m.cols / 4);
    auto neutral = [](const cv::Vec3b& p) { return std::abs(p[0] - p[2]) + std::abs(p[1] - p[2]) <= 12; };
    return neutral(l) && neutral(r) && l[1] > 150 && r[1] < 100;
  };
  s.Then([&] { return Shown(effects()); },
         [&] {
           at = std::chrono::steady_clock::now();
           return X11Script::Args{};
         });
  s.Then([&] { return std::chrono::steady_clock::now() > at + std::chrono::seconds(2); },
         [&] {
           HWND list = app.m_pEffectsDlg->EffectList().m_hWnd;
           RECT item{};
           item.left = LVIR_BOUNDS;
           ::SendMessage(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
           POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
           ::ClientToScreen(list, &p);
           return X11Script::ClickAt(p);
         });
  s.Then([&] { return app.m_bEffectGray == 1 && app.m_bEffectPreviewChanged == 1; },
         [&] { return X11Script::ClickOn(effects()->GetDlgItem(1129)->GetSafeHwnd()); });
  s.Then([&] { return Caption(effects(), 1129) == L"Reset"; },
         [&] {
           at = std::chrono::steady_clock::now();
           return X11Script::Args{};
         });
  // Grey shows without a Play press; past a generous ceiling the check below tells.
  s.Then([&] {
           return grey(after = PaneShown(app.m_picEffectsOutput)) ||
                  std::chrono::steady_clock::now() > at + std::chrono::seconds(30);
         },
         [&] {
           Shot("editor_apply_on_stopped_tab.png");
           return X11Script::ClickOn(effects()->GetDlgItem(1130)->GetSafeHwnd());
         });
  ASSERT_TRUE(Edit(clip, s)) << "stopped before action " << s.Next();
  ASSERT_FALSE(after.empty());
  const cv::Vec3b l = after.at<cv::Vec3b>(after.rows / 2, after.cols / 4);
  const cv::Vec3b r = after.at<cv::Vec3b>(after.rows / 2, 3 * after.cols / 4);
  EXPECT_TRUE(grey(after)) << "left " << int(l[2]) << "," << int(l[1]) << "," << int(l[0]) << " right " << int(r[2])
                           << "," << int(r[1]) << "," << int(r[0]);
}
