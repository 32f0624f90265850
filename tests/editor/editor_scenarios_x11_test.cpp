// The editor's record and job tabs on a real X server, opened as the file
// row's Edit opens it (modal) and driven by xdotool: clicks, drags, typing,
// the message boxes and the file dialog on the screen. The edits are then
// converted as Convert converts the row, and the output is decoded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/argv.h"
#include "app/job_runner.h"
#include "app/jobs_common.h"
#include "app/preview_thread.h"
#include "controls/CBitmapSlider.h"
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
#include "platform/sys/sysfolders.h"
#include "player/player.h"
#include "tests/app/jobs_test_support.h"
#include "tests/support/engine_runs.h"
#include "tests/support/odd_names.h"
#include "tests/support/output_choice.h"
#include "tests/support/x11_script.h"
#include "tests/support/x11_session.h"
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
  bool Edit(const std::string& source, X11Script& script) {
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
                                 });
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
    auto effects = [&] { return static_cast<CWnd*>(app.m_pEffectsDlg); };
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
    // Gray, the list's second item.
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
    s.Then([&] { return app.m_bEffectGray == 1; },
           [&] { return X11Script::ClickOn(effects()->GetDlgItem(1129)->GetSafeHwnd()); });
    s.Then([&] { return Caption(effects(), 1129) == L"Reset"; },
           [&] {
             Shot("editor_scenario3_gray.png");
             return X11Script::ClickOn(effects()->GetDlgItem(1130)->GetSafeHwnd());
           });
  }

  // Runs one engine list as the conversion does (the "Select" and pre-pass
  // substitutions of the argument vector); the engine's result.
  static int RunList(const EngineArgList& list) {
    char** argv = MakeEngineArgv(list);
    TranscodeJob job;
    job.mode = TRANSCODE_MODE_SILENT;
    const int result = ffmpeg_main(&job, theApp.m_nEngineArgc, argv);
    FreeEngineArgv();
    return result;
  }
  // What Convert runs for the row of `source`: the image watermark's
  // pre-pass first when the file has one, then the front end's conversion
  // of the edited file. The output's path; empty when a run failed.
  std::string Convert(const std::string& source) {
    CBrannochApp& app = theApp;
    test_support::apply_output_choice({});
    app.m_strOutputFolder = W(root_.path("out"));
    CString edited = W(source);
    for (INT_PTR i = 0; i < app.m_arrEditedFiles.GetSize(); ++i)
      if (app.m_arrEditedFiles[i].m_strSourcePath == edited) edited = app.m_arrEditedFiles[i].m_strEditedPath;
    int prepass = -1;
    for (INT_PTR i = 0; i < app.m_arrWatermarkFiles.GetSize(); ++i)
      if (app.m_arrWatermarkFiles[i].m_strSourcePath == W(source) && !app.m_arrWatermarkFiles[i].m_strImagePath.IsEmpty())
        prepass = static_cast<int>(i);
    if (prepass >= 0) {
      app.m_strSelectInput = app.m_arrWatermarkFiles[prepass].m_strEditedPath;
      app.m_nPrepassIndex = prepass;
      app.m_bPrepassArgv = 1;
      const int pre = RunList(app.m_vecWatermarkPrepassJobs.at(static_cast<std::size_t>(prepass)));
      app.m_bPrepassArgv = 0;
      EXPECT_EQ(pre, 0);
      if (pre != 0) return {};
      app.m_bUsePrepassOutput = 1;
    }
    app.m_strPreviewFile = edited;
    const EngineArgList list = orv::editor::BuildEditJob(app);
    const int result = list.empty() ? -1 : RunList(list);
    app.m_bUsePrepassOutput = 0;
    EXPECT_EQ(result, 0) << N(list.empty() ? CString() : list.back());
    return result == 0 ? N(list.back()) : std::string();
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
           box = app.m_pTracker->m_rect;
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
  EXPECT_EQ(start, static_cast<int>(tracked.left / static_cast<double>(width) * 12));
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

}  // namespace
