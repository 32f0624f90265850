// The list, picker and picture demos on a real X server, driven by xdotool:
// what the server shows is the windows' own rendering.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "app/BrannochApp.h"
#include "platform/afxwin.h"
#include "platform/backend/backend.h"
#include "platform/image/image.h"
#include "tests/controls/list_demos.h"
#include "tests/support/x11_session.h"

namespace {

using orv::test::OnPath;
using orv::test::PumpUntil;

// Each test builds its own dialog on the stack, brings it up with Show, and destroys it at its
// end. Input goes through the X server, so its effects are awaited with PumpUntil rather than
// checked straight after a click.
class ListsX11Test : public orv::test::X11Test {
 protected:
  // True only once the window is viewable and the server shows what the window rendered. The move
  // to 30,30 keeps the size and stacking order.
  bool Show(CDialogEx& dlg, UINT id) {
    if (!dlg.Create(id)) return false;
    dlg.SetWindowPos(nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg.ShowWindow(SW_SHOW);
    HWND h = dlg.GetSafeHwnd();
    return PumpUntil([&] { return Viewable(h); }) && ShowsOwnRendering(h);
  }
  // A failed grab only means that no file is written; the test's result does not depend on it.
  void Save(HWND h, const char* name) {
    std::string png = std::string(::testing::TempDir()) + name;
    if (auto shown = Grab(h)) orv::image::SaveSurface(*shown, png);
    std::printf("X11 screenshot: %s\n", png.c_str());
  }
  // ClickAt takes screen coordinates, so the client point is converted first, on a copy.
  bool ClickIn(CWnd& w, POINT client) {
    POINT p = client;
    w.ClientToScreen(&p);
    return ClickAt(p.x, p.y);
  }
};

TEST_F(ListsX11Test, FileListScrollsByItsSkinBar) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  orv::test::CFileListDemoDlg dlg;
  ASSERT_TRUE(Show(dlg, 9005));
  CSkinScrollBar& bar = dlg.frame->m_sbVert;
  CRect thumb = bar.GetPartRect(CSkinScrollBar::kThumb);
  // Ten pixels below the thumb is bare track, where a press scrolls by one page.
  ASSERT_TRUE(ClickIn(bar, POINT{thumb.CenterPoint().x, thumb.bottom + 10}));
  const int page = dlg.list.GetCountPerPage();
  ASSERT_TRUE(PumpUntil([&] { return dlg.list.GetTopIndex() == page; }));
  CString text;
  dlg.list.GetCellWindow(page, 0)->GetWindowText(text);
  // With the top index at page, that row is the first in view and row 0 has scrolled out above it.
  EXPECT_TRUE(dlg.list.GetCellWindow(page, 0)->IsWindowVisible()) << text.ToUtf8();
  EXPECT_FALSE(dlg.list.GetCellWindow(0, 0)->IsWindowVisible());
  EXPECT_TRUE(ShowsOwnRendering(dlg.GetSafeHwnd()));
  Save(dlg.GetSafeHwnd(), "x11_file_list.png");
  dlg.DestroyWindow();
}

TEST_F(ListsX11Test, DropListPicksByClick) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  orv::test::CDropDemoDlg dlg;
  ASSERT_TRUE(Show(dlg, 9011));
  ASSERT_TRUE(Click(dlg.container.GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return dlg.container.IsDropListShown() != FALSE; }));
  CDropList* list = dlg.container.GetDropList();
  ASSERT_TRUE(ShowsOwnRendering(dlg.container.GetPopup()->GetSafeHwnd()));
  // The middle of the third item: with 15-pixel items, y = 2 * 15 + 7 = 37, which is MKV at index
  // 2.
  ASSERT_TRUE(ClickIn(*list, POINT{20, 2 * list->ItemHeight() + list->ItemHeight() / 2}));
  CString caption;
  ASSERT_TRUE(PumpUntil([&] {
    dlg.container.GetWindowText(caption);
    return caption == L"MKV";
  })) << caption.ToUtf8();
  EXPECT_FALSE(dlg.container.IsDropListShown());
  EXPECT_TRUE(ShowsOwnRendering(dlg.GetSafeHwnd()));
  Save(dlg.GetSafeHwnd(), "x11_drop_list.png");
  dlg.DestroyWindow();
}

TEST_F(ListsX11Test, PictureShowsTheSnapshotAnotherThreadHandsIn) {
  orv::test::CPictureDemoDlg dlg;
  ASSERT_TRUE(Show(dlg, 9010));
  orv::image::Image img;
  img.width = 40;
  img.height = 30;
  img.pixels.assign(40 * 30, 0xFF10C805);
  std::string path = std::string(::testing::TempDir()) + "x11_snapshot.jpeg";
  // The bytes are PNG although the name ends in .jpeg, so the load must cope with an extension
  // that does not match.
  ASSERT_TRUE(orv::image::EncodeFile(img, path, orv::image::Format::Png));
  std::atomic<BOOL> shown{FALSE};
  std::thread player([&] { shown = dlg.picture.ShowPicture(std::filesystem::path(path).wstring().c_str()); });
  // No messages are pumped during the join, so ShowPicture has to return without waiting for this
  // thread; otherwise both would hang.
  player.join();
  ASSERT_TRUE(shown.load());
  // The server's pixels at the picture's centre, read from the dialog.
  CRect pr, dr;
  dlg.picture.GetWindowRect(&pr);
  dlg.GetWindowRect(&dr);
  // Both rectangles are in screen coordinates, so subtracting the dialog's origin gives the
  // position inside its grabbed image.
  const int x = pr.CenterPoint().x - dr.left, y = pr.CenterPoint().y - dr.top;
  ASSERT_TRUE(PumpUntil([&] {
    auto g = Grab(dlg.GetSafeHwnd());
    // The mask drops the top byte, leaving 0x10C805 from the 0xFF10C805 fill.
    return g && (g->Row(y)[x] & 0xFFFFFF) == 0x10C805;
  }));
  EXPECT_TRUE(ShowsOwnRendering(dlg.GetSafeHwnd()));
  dlg.DestroyWindow();
}

}  // namespace
