// The destination and result dialogs as a user sees them: the folder field
// white, framed white, its text centred; the result dialog at its size with
// every control inside it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "controls/CEditVC.h"
#include "platform/afxwin.h"
#include "platform/backend/backend.h"
#include "platform/testing/test_driver.h"
#include "tests/app/app_test_env.h"
#include "ui/ResultDialog.h"
#include "ui/SaveLocation.h"

namespace {

using orv::platform::test::Driver;

COLORREF PixelOf(const orv::gdi::SurfacePtr& s, int x, int y) {
  if (!s || x < 0 || y < 0 || x >= s->Width() || y >= s->Height()) return CLR_INVALID;
  const std::uint32_t p = s->Row(y)[x];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// Only Browse sets the folder: its field looks read-only (grey, not a white
// field that invites typing), the folder centred in it.
TEST(DialogFaces, TheDestinationFolderIsAGreyReadOnlyCentredField) {
  const COLORREF face = RGB(0xCC, 0xCC, 0xD0);
  orv::test::ScratchEnv env;
  Driver d;
  bool isEditVC = false;
  std::vector<COLORREF> edges;
  int textTop = -1, textBottom = -1, height = 0;
  d.Then([&] {
    HWND dlg = d.FindTopLevel(L"   Destination Path");
    ASSERT_NE(dlg, nullptr);
    HWND folder = d.FindById(dlg, CEditVC::kSaveFolderId);
    isEditVC = dynamic_cast<CEditVC*>(CWnd::FromHandlePermanent(folder)) != nullptr;
    ::SetWindowTextW(folder, L"/home/someone/Videos");
    d.RunUntilIdle();
    const auto shown = orv::platform::CaptureWindow(folder);
    CRect w;
    ::GetWindowRect(folder, &w);
    height = w.Height();
    for (CPoint p :
         {CPoint(0, 0), CPoint(w.Width() - 1, 0), CPoint(0, w.Height() - 1), CPoint(w.Width() - 1, w.Height() - 1)})
      edges.push_back(PixelOf(shown, p.x, p.y));
    // The rows the black text covers.
    for (int y = 0; y < w.Height(); ++y)
      for (int x = 0; x < w.Width(); ++x)
        if (PixelOf(shown, x, y) != face) {
          if (textTop < 0) textTop = y;
          textBottom = y;
          break;
        }
    d.Click(d.FindById(dlg, IDCANCEL));
  });
  SaveLocation where(nullptr);
  where.DoModal();
  EXPECT_FALSE(d.Stuck());
  EXPECT_TRUE(isEditVC);
  for (COLORREF c : edges) EXPECT_EQ(c, face) << std::hex << c;
  ASSERT_GE(textTop, 0) << "no text shown";
  // As much room above the text as below it, give or take a pixel or two.
  EXPECT_LE(std::abs(textTop - (height - 1 - textBottom)), 3) << textTop << " " << textBottom << " of " << height;
}

TEST(DialogFaces, TheResultDialogHasItsSizeAndHoldsItsControls) {
  orv::test::ScratchEnv env;
  InitCommonControls();  // its list is a list view
  Driver d;
  CRect client, expected(0, 0, 289, 193);
  std::vector<int> outside;
  DWORD style = 0;
  d.Then([&] {
    HWND dlg = d.FindTopLevel(L"List Of Converted File(s)");
    ASSERT_NE(dlg, nullptr);
    ::GetClientRect(dlg, &client);
    ::MapDialogRect(dlg, &expected);
    style = static_cast<DWORD>(::GetWindowLongPtr(dlg, GWL_STYLE));
    for (HWND c = ::GetWindow(dlg, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
      CRect r;
      ::GetWindowRect(c, &r);
      ::ScreenToClient(dlg, &r.TopLeft());
      ::ScreenToClient(dlg, &r.BottomRight());
      if (r.left < 0 || r.top < 0 || r.right > client.right || r.bottom > client.bottom)
        outside.push_back(::GetDlgCtrlID(c));
    }
    d.Click(d.FindById(dlg, IDOK));
  });
  ResultDialog results(nullptr);
  const INT_PTR ended = results.DoModal();
  EXPECT_EQ(ended, IDOK);
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(client.Height(), expected.Height());
  EXPECT_EQ(client.Width(), expected.Width());
  EXPECT_TRUE(outside.empty()) << "control " << outside.front() << " lies outside";
  // A bare popup: no caption bar, no system menu, centred.
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), 0u);
  EXPECT_NE(style & DS_CENTER, 0u);
}

// Every status reads whole in the result list ("Media information not
// found", a cause), the columns within the list; Return takes the OK.
TEST(DialogFaces, TheResultListShowsEveryStatusWhole) {
  orv::test::ScratchEnv env;
  InitCommonControls();
  CBrannochApp& app = theApp;
  app.m_arrResultFiles.RemoveAll();
  app.m_arrNoMediaInfo.RemoveAll();
  app.m_arrJobStatus.RemoveAll();
  for (const wchar_t* f : {L"/v/a.mp4", L"/v/b.mp4", L"/v/c.mp4"}) app.m_arrResultFiles.Add(f);
  app.m_arrNoMediaInfo.Add(L"/v/a.mp4");
  app.m_arrJobStatus.Add(L"Codec not found");
  app.m_arrJobStatus.Add(L"Completed");
  Driver d;
  std::vector<std::string> clipped;
  int columns = 0, room = 0;
  d.Then([&] {
    HWND dlg = d.FindTopLevel(L"List Of Converted File(s)");
    ASSERT_NE(dlg, nullptr);
    d.SaveWindow(dlg, std::string(::testing::TempDir()) + "result_list.png");
    HWND list = d.FindById(dlg, 1064);
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessage(list, WM_GETFONT, 0, 0)));
    const int width = static_cast<int>(::SendMessage(list, LVM_GETCOLUMNWIDTH, 2, 0));
    for (int i = 0; i < 3; ++i) {
      wchar_t text[128] = {};
      LVITEMW item{};
      item.iSubItem = 2;
      item.pszText = text;
      item.cchTextMax = 128;
      ::SendMessage(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      SIZE size{};
      ::GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
      if (size.cx + 8 > width) clipped.push_back(CString(text).ToUtf8());
    }
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    for (int c = 0; c < 3; ++c) columns += static_cast<int>(::SendMessage(list, LVM_GETCOLUMNWIDTH, c, 0));
    RECT r;
    ::GetClientRect(list, &r);
    room = r.right;
    d.Key(VK_RETURN);
  });
  ResultDialog results(nullptr);
  EXPECT_EQ(results.DoModal(), IDOK);
  EXPECT_FALSE(d.Stuck());
  EXPECT_TRUE(clipped.empty()) << clipped.front();
  EXPECT_LE(columns, room);
  app.m_arrResultFiles.RemoveAll();
  app.m_arrNoMediaInfo.RemoveAll();
  app.m_arrJobStatus.RemoveAll();
}

// Two long paths alike up to their names: the File Name cells still tell the
// files apart, as the middle of the path gives way to the name; the item
// keeps the whole path.
TEST(DialogFaces, TheResultListKeepsTheNameOfALongPathInSight) {
  orv::test::ScratchEnv env;
  InitCommonControls();
  CBrannochApp& app = theApp;
  app.m_arrResultFiles.RemoveAll();
  app.m_arrNoMediaInfo.RemoveAll();
  app.m_arrJobStatus.RemoveAll();
  const CString folder = L"/home/someone/Videos/the summer holiday by the sea with everyone/";
  for (const wchar_t* name : {L"first take.mp4", L"second take.mp4"}) {
    app.m_arrResultFiles.Add(folder + name);
    app.m_arrJobStatus.Add(L"Completed");
  }
  Driver d;
  int differ = -1, inked = 0;
  CString item;
  d.Then([&] {
    HWND dlg = d.FindTopLevel(L"List Of Converted File(s)");
    ASSERT_NE(dlg, nullptr);
    d.SaveWindow(dlg, std::string(::testing::TempDir()) + "result_list_long_paths.png");
    HWND list = d.FindById(dlg, 1064);
    auto* ctrl = static_cast<CListCtrl*>(CWnd::FromHandle(list));
    item = ctrl->GetItemText(0, 1);
    RECT cells[2];
    for (int i = 0; i < 2; ++i) {
      cells[i] = RECT{LVIR_BOUNDS, 1, 0, 0};
      ASSERT_TRUE(::SendMessage(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&cells[i])));
    }
    const auto shot = orv::platform::CaptureWindow(list);
    const COLORREF back = PixelOf(shot, cells[0].left + 2, cells[0].top + 2);
    // The right third of each cell, where the end of the text is.
    differ = 0;
    const int from = cells[0].right - (cells[0].right - cells[0].left) / 3;
    for (int y = 1; y < cells[0].bottom - cells[0].top - 1; ++y)
      for (int x = from; x < cells[0].right - 2; ++x) {
        const COLORREF a = PixelOf(shot, x, cells[0].top + y), b = PixelOf(shot, x, cells[1].top + y);
        differ += a != b;
        inked += a != back;
      }
    d.Key(VK_RETURN);
  });
  ResultDialog results(nullptr);
  EXPECT_EQ(results.DoModal(), IDOK);
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(item, folder + L"first take.mp4");
  EXPECT_GT(inked, 0) << "the cell's end shows no text";
  EXPECT_GT(differ, 0) << "both rows read the same: the names are cut off";
  app.m_arrResultFiles.RemoveAll();
  app.m_arrJobStatus.RemoveAll();
}

}  // namespace
