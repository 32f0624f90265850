// The application object's edit values reach the player as one published
// snapshot: values copied, pictures cloned, the tracker's rectangle copied.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "app/preview_edits.h"
#include "app/preview_view.h"
#include "platform/core/message.h"
#include "player/view_notify.h"
#include "player/view_refresh.h"
#include "platform/afx/afx_recttracker.h"

using namespace orv::player;

TEST(AppEdits, PublishedSnapshotIsACopy) {
  CBrannochApp& app = theApp;
  app.m_nCurrentView = 4;
  app.m_bWatermarkTabActive = 1;
  app.m_bWatermarkEditing = 1;
  app.m_strMarkText = L"Mark";
  app.m_strMarkFontSize = L"20";
  app.m_rcSelection = CRect(5, 6, 70, 20);
  app.m_bCropApplied = 1;
  app.m_rcCrop = CRect(20, 10, 220, 130);
  app.m_bEffectSepia = 1;
  app.m_stCurrentEffects.m_strSourcePath = L"/v/a.mkv";
  OrderEfect entry;
  entry.m_strFile = L"/v/a.mkv";
  entry.m_strEffect = L"watermark";
  app.m_arrEffectOrder.Add(entry);
  app.m_matWatermarkImage = cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
  CRectTracker tracker(CRect(10, 20, 420, 60), 0);
  app.m_pTracker = &tracker;

  orv::app::publish_preview_edits(app);
  app.m_pTracker = nullptr;  // the GUI deletes its tracker: the player holds a copy
  app.m_matWatermarkImage.setTo(cv::Scalar(9, 9, 9));
  app.m_strMarkText = L"changed";

  const auto e = current_edit_snapshot();
  EXPECT_EQ(e->view, 4);
  EXPECT_TRUE(e->watermark_tab);
  EXPECT_TRUE(e->live.watermark_editing);
  EXPECT_TRUE(e->live.tracker_present);
  EXPECT_EQ(e->live.tracker, (EditRect{10, 20, 420, 60}));
  EXPECT_EQ(e->live.selection, (EditRect{5, 6, 70, 20}));
  EXPECT_EQ(e->applied.crop, (EditRect{20, 10, 220, 130}));
  EXPECT_TRUE(e->applied.colour.effects.sepia);
  EXPECT_EQ(e->applied.mark_text, L"Mark");
  EXPECT_EQ(e->applied.watermark_picture.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
  EXPECT_EQ(&choose_pipeline(e->order, e->current_key), &kWatermarkFirst);
  clear_edit_snapshot();
}

// The window side of the views: registered handles get the tick's notice and
// the position fields; a cleared view gets nothing while the position moves on.
// The mark text reaches the preview drawn as the output's drawtext draws it:
// the chosen font with any letter (no "??"), its size on the picture it is
// placed on (the cropped, turned one once a crop is applied), its top at the
// output's 10-pixel offset; the Watermark tab's box takes the same size.
TEST(AppEdits, MarkTextIsDrawnAsTheOutputDrawsIt) {
  CBrannochApp& app = theApp;
  app.m_arrEffectOrder.RemoveAll();
  app.m_stCurrentEffects = AllEffectApplied{};
  app.m_nVideoWidth = 1280;
  app.m_nVideoHeight = 720;
  app.m_bCropApplied = 0;
  app.m_strMarkFont = L"Arial";
  app.m_strMarkFontSize = L"26";
  auto mask = [&](const wchar_t* text) {
    app.m_strMarkText = text;
    return orv::app::preview_edit_snapshot(app).applied;
  };
  const AppliedEdits accents = mask(L"\u00f1\u00fc"), questions = mask(L"??");
  ASSERT_FALSE(accents.mark_mask.empty());
  ASSERT_FALSE(questions.mark_mask.empty());
  cv::Mat a = accents.mark_mask, q = questions.mark_mask;
  cv::resize(q, q, a.size());
  EXPECT_GT(cv::norm(a, q, cv::NORM_L1) / 255.0, 20.0) << "the letters themselves, not question marks";
  // 26 at a 1280-wide picture is 78 pixels: about 15 of the 140 rows.
  EXPECT_GE(a.rows, 9);
  EXPECT_LE(a.rows, 17);
  EXPECT_EQ(accents.mark_offset, cv::Point(2, 2));
  const CSize whole = orv::app::mark_text_box(app, app.m_strMarkText);

  // The left half kept and turned: the text sits on a 720 x 640 picture.
  app.m_bCropApplied = 1;
  app.m_stCurrentEffects.m_bCrop = 1;
  app.m_stCurrentEffects.m_nCropRight = 130;
  app.m_stCurrentEffects.m_nCropBottom = 140;
  app.m_stCurrentEffects.m_bRotateCw = 1;
  app.m_stCurrentEffects.m_nRotateCwAngle = 90;
  const AppliedEdits turned = mask(L"\u00f1\u00fc");
  EXPECT_GT(turned.mark_mask.cols, a.cols * 3 / 2) << "larger on the narrower picture";
  EXPECT_EQ(turned.mark_offset, cv::Point(4, 2));
  const CSize narrow = orv::app::mark_text_box(app, app.m_strMarkText);
  EXPECT_GT(narrow.cx, whole.cx * 3 / 2);
  EXPECT_GT(whole.cx, 0);
  app.m_bCropApplied = 0;
  app.m_stCurrentEffects = AllEffectApplied{};
  app.m_strMarkText.Empty();
}

TEST(AppViews, RegisteredViewHearsTheTickAndAClearedOneDoesNot) {
  CBrannochApp& app = theApp;
  int notices = 0;
  CWnd window, control;
  window.m_hWnd = CreateMessageWindow([&](HWND, UINT msg, WPARAM, LPARAM l) -> LRESULT {
    if (msg == WM_PLAYER_NOTIFY && l == 0) ++notices;
    return 0;
  });
  control.m_hWnd = CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  app.m_nCurrentView = 5;
  app.m_nLastReportedSecond = 0;
  RegisterPreviewView(5, &window, &control);
  InstallPreviewRefresh();

  RefreshTick tick;
  tick.now_us = 1'000'000;
  tick.has_format = true;
  tick.duration_us = 3725'000'000;
  tick.clock = 62.5;
  EXPECT_TRUE(view_refresh_tick(tick));
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(app.m_nPosition.load(), 62);
  EXPECT_EQ(app.m_nLastReportedSecond.load(), 62);
  EXPECT_EQ(PreviewPositionText(), CString(L"00:01:02"));
  tick.now_us += 10'000;  // within 30 ms: no tick at all
  tick.clock = 63.1;
  EXPECT_FALSE(view_refresh_tick(tick));
  EXPECT_EQ(app.m_nPosition.load(), 62);

  ClearPreviewView(5);
  tick.now_us += 40'000;
  EXPECT_FALSE(view_refresh_tick(tick));
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(app.m_nPosition.load(), 63);

  remove_view_refresh();
  DestroyWindow(window.m_hWnd);
  DestroyWindow(control.m_hWnd);
  window.m_hWnd = control.m_hWnd = nullptr;
}
