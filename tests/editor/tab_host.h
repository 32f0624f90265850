// One editor tab hosted by a plain parent window (template 9013), driven as
// a user would, with the conversion's filter chain for what it recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/BrannochApp.h"
#include "app/frontend.h"
#include "app/preview_edits.h"
#include "editor/tab_common.h"
#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"
#include "platform/user/input.h"
#include "player/live_edits.h"

namespace orv::test {

// A drag on the selection tracker over `picture`, from one client point to
// another in `steps` moves. The tracker follows the mouse in a loop of its
// own: the moves and the release are queued for it by a step that runs
// once it waits.
inline void DragOnTracker(orv::platform::test::Driver& d, HWND picture, CPoint from, CPoint to, int steps = 6) {
  const POINT a = d.ScreenPoint(picture, from), b = d.ScreenPoint(picture, to);
  d.Then([a, b, steps] {
    for (int i = 1; i <= steps; ++i)
      orv::platform::InjectMouseMove(POINT{a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps});
    orv::platform::InjectMouseButton(b, orv::platform::MouseButton::Left, false);
  });
  d.AdvanceClock(1000);
  d.ButtonDown(a);
  d.RunUntilIdle();
}

// The tracker's bottom-right handle dragged to the middle of `picture`.
inline void DragCornerToMiddle(orv::platform::test::Driver& d, HWND picture) {
  CRect client;
  GetClientRect(picture, &client);
  DragOnTracker(d, picture, CPoint(client.right - 4, client.bottom - 4), CPoint(client.right / 2, client.bottom / 2));
}

class TabHost : public CDialogEx {
 public:
  TabHost() : CDialogEx(9013) {}
};

template <typename Tab>
class TabTest : public ::testing::Test {
 protected:
  // The file the editor has open, with no edits yet.
  static void ResetRecords() {
    CBrannochApp& app = theApp;
    app.m_arrEffectOrder.RemoveAll();
    app.m_arrFileEffects.RemoveAll();
    app.m_stCurrentEffects = AllEffectApplied{};
    app.m_stCurrentEffects.m_strSourcePath = L"/media/in.mp4";
    app.m_strPreviewFile = L"/media/in.mp4";
  }
  void Open() {
    InitCommonControls();
    ASSERT_TRUE(host.Create(9013));
    host.ShowWindow(SW_SHOW);
    ASSERT_TRUE(tab.Create(Tab::IDD, &host));
    tab.ShowWindow(SW_SHOW);
    d.RunUntilIdle();
  }
  void TearDown() override {
    if (tab.m_hWnd) tab.DestroyWindow();
    host.DestroyWindow();
  }
  // One press at a person's pace (two quick ones would be a double click).
  void Press(int id) {
    d.AdvanceClock(1000);
    d.Click(d.CenterOf(tab.GetDlgItem(id)->m_hWnd));
  }
  CString Text(int id) {
    CString s;
    tab.GetDlgItemText(id, s);
    return s;
  }
  static std::string U(const CString& s) { return s.ToUtf8(); }
  int Orders(const wchar_t* effect) {
    int n = 0;
    for (int i = 0; i < static_cast<int>(theApp.m_arrEffectOrder.GetSize()); ++i)
      n += theApp.m_arrEffectOrder[i].m_strEffect == effect;
    return n;
  }
  // One picture of the preview with the live edits, as the player makes each
  // one while a tab is up (these tabs have no player of their own).
  static void PreviewShowsAPicture() {
    orv::player::PreviewFrames f;
    f.preview_frame = cv::Mat(146, 260, CV_8UC3, cv::Scalar(90, 120, 150));
    f.effect_frame = f.preview_frame.clone();
    f.effect_aux_frame = f.preview_frame.clone();
    orv::player::run_live_stages(f, orv::app::preview_edit_snapshot(theApp));
  }
  // The conversion's chain for the stored record, for a picture of w x h.
  static std::string Chain(int w, int h) {
    orv::editor::StoreCurrentRecord(theApp);
    FileOutputSet job;
    job.m_strSourcePath = L"/media/in.mp4";
    job.m_strOutputPath = L"/out/in_1.mp4";
    job.m_strFormat = L"MP4";
    job.m_nWidth = w;
    job.m_nHeight = h;
    CBrannochFrontEnd fe;
    return fe.BuildEditFilterChain(job).ToUtf8();
  }

  orv::platform::test::Driver d;
  TabHost host;
  Tab tab;
};

}  // namespace orv::test
