// The common-controls demo dialog (template 9001): a tree, an icon list
// under a header, a progress bar that follows a trackbar, a PNG button with
// alpha and a tooltip, buttons that open the three common dialogs and a
// two-page wizard. Driven by the user's clicks, keys and hovering; its
// screenshot is checked by pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/afxwin.h"
#include "platform/image/image.h"
#include "platform/testing/test_driver.h"
#include "tests/platform/comctl_demo.h"

namespace {

using orv::platform::test::Driver;
namespace ids = orv::platform;

using comctl_demo::CComctlDemoDlg;

std::string TempPng(const char* name) { return std::string(::testing::TempDir()) + name; }

bool Near(COLORREF a, COLORREF b, int tol = 2) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tol && std::abs(GetGValue(a) - GetGValue(b)) <= tol &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tol;
}

COLORREF Half(COLORREF over, COLORREF under) {
  return RGB((GetRValue(over) + GetRValue(under) + 1) / 2, (GetGValue(over) + GetGValue(under) + 1) / 2,
             (GetBValue(over) + GetBValue(under) + 1) / 2);
}

struct Probe {
  POINT at;  // in the screenshot (the whole window)
  COLORREF want;
  const char* what;
};

// Where the screenshot should show what, from the live window.
void NoteProbes(CComctlDemoDlg& dlg, std::vector<Probe>* out) {
  RECT wr{};
  ::GetWindowRect(dlg.m_hWnd, &wr);
  auto shotPoint = [&](HWND child, POINT client) {
    ::ClientToScreen(child, &client);
    return POINT{client.x - wr.left, client.y - wr.top};
  };
  const CRect face = dlg.m_png.FaceRect();
  const COLORREF btnFace = ::GetSysColor(COLOR_BTNFACE);
  // PNG quadrants: red top left, green top right; the bottom row is half transparent.
  out->push_back({shotPoint(dlg.m_png, POINT{face.left + 2, face.top + 2}), RGB(255, 0, 0), "png red"});
  out->push_back({shotPoint(dlg.m_png, POINT{face.right - 2, face.top + 2}), RGB(0, 255, 0), "png green"});
  out->push_back({shotPoint(dlg.m_png, POINT{face.left + 2, face.bottom - 2}), Half(RGB(0, 0, 255), btnFace),
                  "png blue at half alpha"});
  out->push_back({shotPoint(dlg.m_png, POINT{face.right - 2, face.bottom - 2}), Half(RGB(255, 255, 255), btnFace),
                  "png white at half alpha"});
  out->push_back({shotPoint(dlg.m_png, POINT{face.left - 3, face.top + 2}), btnFace, "button face"});
  CRect icon;
  dlg.m_list.GetItemRect(0, &icon, LVIR_ICON);
  out->push_back({shotPoint(dlg.m_list, POINT{icon.left + 16, icon.top + 16}), RGB(200, 40, 40), "first icon"});
  HTREEITEM mkv = dlg.m_tree.GetNextSiblingItem(dlg.m_tree.GetChildItem(dlg.m_tree.GetRootItem()));
  CRect sel;
  dlg.m_tree.GetItemRect(mkv, &sel, TRUE);
  out->push_back({shotPoint(dlg.m_tree, POINT{sel.right - 2, sel.top + 2}), ::GetSysColor(COLOR_HIGHLIGHT), "tree selection"});
  CRect pr;
  dlg.m_progress.GetClientRect(&pr);
  out->push_back({shotPoint(dlg.m_progress, POINT{pr.right - 3, pr.Height() / 2}), ::GetSysColor(COLOR_HIGHLIGHT), "progress"});
  out->push_back({shotPoint(dlg.m_header, POINT{190, 2}), btnFace, "header"});
}

TEST(ComctlDemoTest, EveryControlAnswersAndTheScreenshotShowsThem) {
  Driver d;
  InitCommonControls();  // as the application object does at start-up
  CComctlDemoDlg dlg;
  std::vector<std::wstring> said;
  bool tipShown = false, tipHidden = false, openSeen = false, colorSeen = false, folderSeen = false;
  std::wstring tipText;
  COLORREF progressEnd = 0;
  bool saved = false;
  std::string png = TempPng("comctl_demo.png");
  std::vector<Probe> probes;
  std::size_t objectsBefore = 0, objectsAfter = 1, dcsBefore = 0, dcsAfter = 1;
  auto note = [&] { said.push_back(dlg.status); };

  d.Then([&] {
    // Tree: click "MKV" (expanded under "Formats").
    HTREEITEM mkv = dlg.m_tree.GetNextSiblingItem(dlg.m_tree.GetChildItem(dlg.m_tree.GetRootItem()));
    CRect r;
    ASSERT_TRUE(dlg.m_tree.GetItemRect(mkv, &r, TRUE));
    d.Click(d.ScreenPoint(dlg.m_tree, r.CenterPoint()));
    note();
    // Icon list: click the third icon.
    ASSERT_TRUE(dlg.m_list.GetItemRect(2, &r, LVIR_ICON));
    d.Click(d.ScreenPoint(dlg.m_list, r.CenterPoint()));
    note();
    // Trackbar: End moves it to the maximum, the progress bar follows.
    d.Click(dlg.m_slider);
    d.Key(VK_END);
    note();
    CRect pr;
    dlg.m_progress.GetClientRect(&pr);
    progressEnd = d.ClientPixel(dlg.m_progress, pr.right - 3, pr.Height() / 2);
    // Tooltip: hover the PNG button past the delay, then leave.
    d.MoveTo(d.CenterOf(dlg.m_png));
    d.AdvanceClockBy(700, 100);
    tipShown = dlg.m_tip.IsWindowVisible() != FALSE;
    CString t;
    dlg.m_tip.GetWindowText(t);
    tipText = t.GetString();
    saved = d.SaveWindow(dlg.m_hWnd, png);
    NoteProbes(dlg, &probes);
    d.MoveTo(d.CenterOf(dlg.m_tree));
    d.AdvanceClockBy(300, 100);
    tipHidden = dlg.m_tip.IsWindowVisible() == FALSE;

    // The three common dialogs open as windows of their own.
    d.Then([&] {
      openSeen = d.FindTopLevel(ids::kOpenCaption) != nullptr;
      d.Key(VK_ESCAPE);
    });
    d.Click(dlg.GetDlgItem(3006)->m_hWnd);
    note();
    d.Then([&] {
      colorSeen = d.FindTopLevel(ids::kColorCaption) != nullptr;
      d.Click(::GetDlgItem(d.FindTopLevel(ids::kColorCaption), IDOK));
    });
    d.Click(dlg.GetDlgItem(3007)->m_hWnd);
    note();
    d.Then([&] {
      folderSeen = d.FindTopLevel(ids::kFolderCaption) != nullptr;
      d.Click(::GetDlgItem(d.FindTopLevel(ids::kFolderCaption), IDCANCEL));
    });
    d.Click(dlg.GetDlgItem(3008)->m_hWnd);
    note();
    // The wizard: Next, then Finish.
    d.Then([&] {
      HWND sheet = d.FindTopLevel(L"Demo Wizard");
      ASSERT_NE(sheet, nullptr);
      d.Click(::GetDlgItem(sheet, ID_WIZNEXT));
      d.Click(::GetDlgItem(sheet, ID_WIZFINISH));
    });
    d.Click(dlg.GetDlgItem(3009)->m_hWnd);
    note();
    // Painting every control 200 times leaves no GDI object or DC behind.
    d.RunUntilIdle();
    objectsBefore = orv::gdi::LiveObjectCount();
    dcsBefore = orv::gdi::LiveDCCount();
    for (int i = 0; i < 200; ++i) {
      ::RedrawWindow(dlg.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      d.RunUntilIdle();
    }
    objectsAfter = orv::gdi::LiveObjectCount();
    dcsAfter = orv::gdi::LiveDCCount();
    d.Click(dlg.GetDlgItem(IDOK)->m_hWnd);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(said, (std::vector<std::wstring>{L"tree: MKV", L"list: Clip 3", L"trackbar: 100", L"file: cancelled",
                                             L"color: ff0000", L"folder: cancelled", L"wizard: finished"}));
  EXPECT_EQ(progressEnd, ::GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(objectsAfter, objectsBefore);
  EXPECT_EQ(dcsAfter, dcsBefore);
  EXPECT_TRUE(tipShown);
  EXPECT_EQ(tipText, L"A PNG button");
  EXPECT_TRUE(tipHidden);
  EXPECT_TRUE(openSeen);
  EXPECT_TRUE(colorSeen);
  EXPECT_TRUE(folderSeen);

  // The screenshot, read back from the PNG file, at the points noted while it was up.
  ASSERT_TRUE(saved);
  orv::image::Image shot;
  ASSERT_TRUE(orv::image::DecodeFile(png, &shot));
  ASSERT_FALSE(probes.empty());
  for (const Probe& p : probes) {
    ASSERT_TRUE(p.at.x >= 0 && p.at.y >= 0 && p.at.x < shot.width && p.at.y < shot.height) << p.what;
    const std::uint32_t px = shot.At(p.at.x, p.at.y);
    const COLORREF got = RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
    EXPECT_TRUE(Near(got, p.want)) << p.what << ": got " << std::hex << got << " want " << p.want;
  }
  if (const char* keep = std::getenv("ORV_KEEP_SCREENSHOT")) {
    (void)keep;
  } else {
    std::remove(png.c_str());
  }
}

}  // namespace
