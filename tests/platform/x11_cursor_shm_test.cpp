// Resource cursors as real X cursors, and surfaces put through MIT-SHM or,
// forced off, through XPutImage: both on an Xvfb of the test's own.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdlib.h>

#include <string>
#include <vector>

#undef Status
#undef Bool
#undef None

#include "platform/afxwin.h"
#include "platform/backend/x11_backend.h"
#include "platform/image/image.h"
#include "tests/support/x11_session.h"

namespace {

using orv::test::OnPath;
using orv::test::PumpUntil;
using orv::test::X11Test;

constexpr int kDemoCursor = 9104;  // res/cursors/demo.cur, hot spot (3, 4)

// The demo dialog with the program's own cursor over its body, or the
// I-beam once asked.
class CCursorDemo : public CDialogEx {
 public:
  CCursorDemo() : CDialogEx(9000) {}
  bool ibeam = false;

 protected:
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT msg) {
    if (hit != HTCLIENT) return CDialogEx::OnSetCursor(wnd, hit, msg);
    ::SetCursor(ibeam ? ::LoadCursor(nullptr, IDC_IBEAM)
                      : ::LoadCursor(::GetModuleHandleW(nullptr), MAKEINTRESOURCE(kDemoCursor)));
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCursorDemo, CDialogEx)
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

struct ShownCursor {
  int width = 0, height = 0, xhot = 0, yhot = 0;
  std::vector<std::uint32_t> argb;  // premultiplied, as the server keeps it
};

ShownCursor CursorOnServer(Display* dpy) {
  ShownCursor c;
  XFixesCursorImage* img = XFixesGetCursorImage(dpy);
  if (!img) return c;
  c.width = img->width;
  c.height = img->height;
  c.xhot = img->xhot;
  c.yhot = img->yhot;
  for (int i = 0; i < img->width * img->height; ++i) c.argb.push_back(static_cast<std::uint32_t>(img->pixels[i]));
  XFree(img);
  return c;
}

// The resource's own picture, premultiplied.
std::vector<std::uint32_t> Premultiplied(HCURSOR cursor, SIZE* size, POINT* hot) {
  std::vector<std::uint32_t> px;
  if (!orv::res::CursorPixels(cursor, &px, size, hot)) return {};
  for (auto& p : px) {
    const std::uint32_t a = p >> 24;
    auto mul = [a](std::uint32_t v) { return (v * a + 127) / 255; };
    p = (a << 24) | (mul((p >> 16) & 0xFF) << 16) | (mul((p >> 8) & 0xFF) << 8) | mul(p & 0xFF);
  }
  return px;
}

TEST_F(X11Test, ResourceCursorShowsAsItsOwnPictureWithItsHotSpot) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  int ev = 0, err = 0;
  if (!XFixesQueryExtension(dpy_, &ev, &err)) GTEST_SKIP() << "the server has no XFIXES";
  SIZE size{};
  POINT hot{};
  const auto want = Premultiplied(::LoadCursor(::GetModuleHandleW(nullptr), MAKEINTRESOURCE(kDemoCursor)), &size, &hot);
  ASSERT_FALSE(want.empty());

  CCursorDemo dlg;
  ASSERT_TRUE(dlg.Create(9000));
  ASSERT_TRUE(ShowOnScreen(dlg.GetSafeHwnd(), 60, 50, "x11_cursor_demo.png"));
  CRect wr;
  dlg.GetWindowRect(&wr);
  // A spot of the dialog's body that no control covers.
  const POINT body{wr.left + 4, wr.bottom - 4};
  ASSERT_TRUE(Xdo({"mousemove", std::to_string(body.x), std::to_string(body.y)}));
  ShownCursor shown;
  ASSERT_TRUE(PumpUntil([&] {
    shown = CursorOnServer(dpy_);
    return shown.width == size.cx && shown.height == size.cy && shown.argb == want;
  })) << "server cursor " << shown.width << "x" << shown.height;
  EXPECT_EQ(shown.xhot, hot.x);
  EXPECT_EQ(shown.yhot, hot.y);

  // A standard cursor afterwards is the server's own shape, not the picture.
  dlg.ibeam = true;
  ASSERT_TRUE(Xdo({"mousemove", std::to_string(body.x + 1), std::to_string(body.y)}));
  ASSERT_TRUE(PumpUntil([&] {
    shown = CursorOnServer(dpy_);
    return shown.width > 0 && shown.argb != want;
  }));
  dlg.DestroyWindow();
}

// What the server shows is what the window renders, first whole, then after
// a change of one control only; once through the shared segment and once
// through XPutImage as on a remote display.
TEST_F(X11Test, SurfacesArriveExactlyWithAndWithoutSharedMemory) {
  struct Mode {
    const char* noShm;
    bool wantShm;
  };
  for (const Mode& mode : {Mode{"", true}, Mode{"1", false}}) {
    SCOPED_TRACE(std::string("ORVANDEL_NO_SHM=") + mode.noShm);
    ::setenv(orv::platform::kNoShmVariable, mode.noShm, 1);
    std::string why;
    auto backend = orv::platform::MakeX11Backend(server_->Display().c_str(), &why);
    ::unsetenv(orv::platform::kNoShmVariable);
    ASSERT_TRUE(backend) << why;
    orv::platform::SetBackend(std::move(backend));
    EXPECT_EQ(orv::platform::X11PutsWithShm(), mode.wantShm);

    CDialogEx dlg(9000);
    ASSERT_TRUE(dlg.Create(9000));
    HWND h = dlg.GetSafeHwnd();
    ASSERT_TRUE(ShowOnScreen(h, 30, 20, mode.wantShm ? "x11_put_shm.png" : "x11_put_plain.png"));
    dlg.GetDlgItem(1002)->SetWindowText(L"changed where it was damaged");
    EXPECT_TRUE(ShowsOwnRendering(h));
    // Larger than any surface so far: the segment grows and stays in use.
    dlg.SetWindowPos(nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
    dlg.GetDlgItem(1002)->SetWindowText(L"after growing");
    EXPECT_TRUE(ShowsOwnRendering(h));
    EXPECT_EQ(orv::platform::X11PutsWithShm(), mode.wantShm);
    dlg.DestroyWindow();
  }
}

}  // namespace
