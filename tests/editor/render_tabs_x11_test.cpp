// The Subtitle tab on a real X server, driven by xdotool: the size picked
// from the drop list, Apply with its progress window, and the burned-in cue
// in the working file it leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "app/BrannochApp.h"
#include "app/frontend.h"
#include "app/job_runner.h"
#include "controls/CDropButton.h"
#include "editor/Editor.h"
#include "editor/Subtile.h"
#include "platform/comdlg/commdlg.h"
#include "platform/image/image.h"
#include "tests/support/x11_session.h"
#include "ui/ProgressAddFile.h"
#include "tools/testmedia/testmedia.h"

extern "C" {
#include <libavfilter/avfilter.h>
}

namespace {

namespace fs = std::filesystem;
using orv::test::OnPath;
using orv::test::PumpUntil;
using orv::test::X11Test;

// Text longer than 255 characters comes back cut to fit the buffer, and a window without text
// gives an empty string.
std::wstring TextOf(HWND h) {
  wchar_t buf[256] = {};
  ::GetWindowText(h, buf, 256);
  return buf;
}

// The mean difference of the lower thirds of the frames at `seconds` (25 fps),
// read in order from the start.
double LowerThirdDifference(const std::string& a, const std::string& b, double seconds) {
  cv::VideoCapture ca(a, cv::CAP_FFMPEG), cb(b, cv::CAP_FFMPEG);
  cv::Mat fa, fb;
  // The bound is inclusive, so 2.0 seconds makes 51 reads and leaves frame 50, counted from 0, in
  // both Mats. If either clip ends sooner the result is -1, which no real difference can be.
  for (int i = 0; i <= static_cast<int>(seconds * 25); ++i)
    if (!ca.read(fa) || !cb.read(fb)) return -1;
  // The height is what remains below the start row, so rounding loses no rows: 240 rows give a
  // start at 160 and a height of 80.
  const cv::Rect third(0, fa.rows * 2 / 3, fa.cols, fa.rows - fa.rows * 2 / 3);
  cv::Mat diff;
  cv::absdiff(fa(third), fb(third), diff);
  const cv::Scalar m = cv::mean(diff);
  return (m[0] + m[1] + m[2]) / 3;
}

class RenderTabsX11 : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that call, so it has to be
    // checked before going on here.
    if (IsSkipped() || HasFatalFailure()) return;
    // The apostrophe and space in the directory name make the subtitle path one that needs careful
    // quoting on its way to the filter.
    for (const char* d : {"home", "data", "media/it's dir"}) fs::create_directories(root_.path(d));
    setenv("HOME", root_.path("home").c_str(), 1);
    setenv("XDG_DATA_HOME", root_.path("data").c_str(), 1);
    InstallJobProgressWindow();
  }
  void TearDown() override {
    // TearDown also runs after a failed ASSERT has left the test early, so both process-wide hooks
    // are cleared here and not at the end of the test.
    orv::jobs::SetProgressWindowMaker({});
    orv::platform::SetFileDialogHook(nullptr);
    X11Test::TearDown();
  }
  testmedia::TempDir root_;
};

TEST_F(RenderTabsX11, SubtitlesAppliedByRealClicks) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  if (!avfilter_get_by_name("subtitles")) GTEST_SKIP() << "no subtitles filter in this build";
  CBrannochApp& app = theApp;
  testmedia::MediaSpec clip;
  clip.path = root_.path("media/clip.mp4");
  clip.duration = 8.0;
  clip.width = 320;
  clip.height = 240;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(clip, &error)) << error;
  const std::string srt = root_.path("media/it's dir/subs.srt");
  // The cue stands from second 1 to second 4, which the frame checks at 2.0 and 6.0 rely on.
  ASSERT_TRUE(testmedia::write_srt(srt, {{1.0, 4.0, "Hi, there: 'x' [y];"}}, nullptr));

  // What the file row's Edit sets up before the editor opens.
  const CString source = CString::FromUtf8(clip.path);
  app.m_bBusy.store(0);
  app.m_bSubtitleApplied = 0;
  app.m_nEditFileIndex = 0;
  app.m_llVideoBitrate = 800;
  app.m_strPreviewFile = source;
  app.m_stCurrentEffects = AllEffectApplied{};
  app.m_stCurrentEffects.m_strSourcePath = source;
  app.m_stEditedScratch.m_strSourcePath = source;
  CBrannochFrontEnd probe;
  probe.ProbeFileInfo(source);

  Editor editor;
  ASSERT_TRUE(editor.Create(Editor::IDD));
  editor.SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  editor.ShowWindow(SW_SHOW);
  const HWND h = editor.GetSafeHwnd();
  ASSERT_TRUE(PumpUntil([&] { return Viewable(h); }));
  ASSERT_TRUE(Click(editor.GetDlgItem(1036)->GetSafeHwnd()));
  // The pointer is tested first because the tab's dialog may not exist yet while the click is
  // still being handled.
  ASSERT_TRUE(PumpUntil([&] { return app.m_pSubtitleDlg != nullptr && ::IsWindowVisible(app.m_pSubtitleDlg->GetSafeHwnd()); }));
  CWnd* tab = app.m_pSubtitleDlg;

  // The hook holds srt by reference, so it must not be called once this test body has returned.
  orv::platform::SetFileDialogHook([&](const OPENFILENAMEW&, bool) {
    return orv::platform::FileDialogAnswer{true, {CString::FromUtf8(srt).GetString()}, 0};
  });
  ASSERT_TRUE(Click(tab->GetDlgItem(1050)->GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(tab->GetDlgItem(1049)->GetSafeHwnd()) == CString::FromUtf8(srt).GetString(); }));

  // Size "26": the drop list opens under the button, the last entry is picked.
  auto* size = static_cast<CDropButton*>(tab->GetDlgItem(Subtile::kSizeId));
  // A loaded server may map the list after the click lands; a user who sees
  // nothing happen opens the list and picks again.
  bool picked = false;
  for (int attempt = 0; attempt < 3 && !picked; ++attempt) {
    // A list already open from an earlier attempt is used as it is, without another click on the
    // button.
    if (!size->IsDropListShown()) {
      ASSERT_TRUE(Click(size->GetSafeHwnd()));
    }
    ASSERT_TRUE(PumpUntil([&] { return size->IsDropListShown(); }));
    CDropList* list = size->GetDropList();
    // Scrolling comes before GetItemRect, since an item's rectangle depends on the list's scroll
    // position.
    list->SetTopIndex(9);
    const HWND popup = ::GetAncestor(list->GetSafeHwnd(), GA_ROOT);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(popup); }));
    ASSERT_TRUE(ShowsOwnRendering(popup));
    CRect item, onScreen;
    list->GetItemRect(9, &item);
    list->GetWindowRect(&onScreen);
    // The item's rectangle is relative to the list and ClickAt takes screen coordinates, so the
    // list's origin is added.
    ASSERT_TRUE(ClickAt(onScreen.left + item.CenterPoint().x, onScreen.top + item.CenterPoint().y));
    // A timeout here is no failure yet; it leads to the next attempt.
    picked = PumpUntil([&] { return TextOf(size->GetSafeHwnd()) == L"26"; }, 8000);
  }
  ASSERT_TRUE(picked);

  ASSERT_TRUE(Click(tab->GetDlgItem(1132)->GetSafeHwnd()));
  // A quick job can be over between two polls, so the finished state, "Reset", counts as started
  // too.
  ASSERT_TRUE(PumpUntil([&] { return app.m_bBusy.load() == 1 || TextOf(tab->GetDlgItem(1132)->GetSafeHwnd()) == L"Reset"; }));
  const HWND progress = ::FindWindow(nullptr, L"Applying Subtitles");
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(TextOf(::GetDlgItem(progress, 1265)), L"Applying Subtitles");
  ASSERT_TRUE(PumpUntil([&] { return app.m_bBusy.load() == 0; }, 120000));
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(progress); }));
  EXPECT_EQ(TextOf(tab->GetDlgItem(1132)->GetSafeHwnd()), L"Reset");
  ASSERT_TRUE(ShowsOwnRendering(h));
  if (auto shown = Grab(h)) orv::image::SaveSurface(*shown, std::string(::testing::TempDir()) + "subtitle_x11.png");

  const std::string output = app.m_strPreviewFile.ToUtf8();
  // Apply has to leave a new working file as the preview file, with the source kept for the
  // comparison below.
  ASSERT_NE(output, clip.path);
  EXPECT_FALSE(fs::exists(fs::path(output).parent_path() / "b.srt"));
  // Frame 50 lies inside the cue and must differ clearly; frame 150 lies after it, where only
  // small re-encoding differences are allowed.
  EXPECT_GT(LowerThirdDifference(output, clip.path, 2.0), 3.0);
  EXPECT_LT(LowerThirdDifference(output, clip.path, 6.0), 1.5);
  editor.DestroyWindow();
  fs::remove(output);
}

}  // namespace
