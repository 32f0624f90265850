// The multi-line edit as a user meets it: word wrap, "\r\n" lines, caret keys
// with Shift, Enter with and without ES_WANTRETURN, ES_READONLY, its bar and
// the wheel, the line messages, and the clipboard across lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/afxwin.h"
#include "platform/backend/clipboard.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::Driver;

struct MultiEditFixture : ::testing::Test {
  Driver d;
  CWnd host;
  CEdit edit;
  void SetUp() override {
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_WINDOW)), L"host",
                              WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
  }
  void Make(DWORD style, int width = 200, int height = 80) {
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | style, CRect(10, 10, 10 + width, 10 + height), &host, 5));
  }
  CString Text() const {
    CString t;
    edit.GetWindowText(t);
    return t;
  }
  std::pair<int, int> Sel() const {
    int a = 0, b = 0;
    edit.GetSel(a, b);
    return {a, b};
  }
  int Lines() const { return static_cast<int>(edit.SendMessage(EM_GETLINECOUNT)); }
  std::wstring LineText(int i) const {
    wchar_t buf[256] = {};
    const WORD max = 255;
    std::memcpy(buf, &max, sizeof max);  // EM_GETLINE reads its room from the buffer
    const int n = static_cast<int>(edit.SendMessage(EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf)));
    return std::wstring(buf, static_cast<std::size_t>(n));
  }
};

TEST_F(MultiEditFixture, LinesBreakAtLineEndsAndWrapAtSpaces) {
  Make(0, 120);
  edit.SetWindowText(L"one\r\ntwo\nthree four five six seven eight\r\n");
  // "\r\n" and a lone "\n" end lines; the long line wraps after a space; a
  // final break leaves an empty last line.
  ASSERT_GE(Lines(), 5);
  EXPECT_EQ(LineText(0), L"one");
  EXPECT_EQ(LineText(1), L"two");
  EXPECT_EQ(LineText(2).substr(0, 6), L"three ");
  std::wstring joined;
  for (int i = 2; i < Lines() - 1; ++i) joined += LineText(i);
  EXPECT_EQ(joined, L"three four five six seven eight");
  EXPECT_EQ(LineText(Lines() - 1), L"");
  EXPECT_EQ(edit.SendMessage(EM_LINEINDEX, 1), 5);
  EXPECT_EQ(edit.SendMessage(EM_LINEFROMCHAR, 6), 1);
  EXPECT_EQ(edit.SendMessage(EM_LINELENGTH, 5), 3);
  // Without wrapping (ES_AUTOHSCROLL) the long line stays one line.
  CEdit wide;
  ASSERT_TRUE(wide.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOHSCROLL, CRect(10, 100, 130, 180), &host, 6));
  wide.SetWindowText(L"one\r\ntwo\nthree four five six seven eight\r\n");
  EXPECT_EQ(wide.SendMessage(EM_GETLINECOUNT), 4);
}

TEST_F(MultiEditFixture, CaretKeysMoveAcrossLinesAndShiftSelects) {
  Make(ES_WANTRETURN);
  d.Click(edit);
  d.Type(L"abc");
  d.Key(VK_RETURN);
  d.Type(L"de");
  EXPECT_EQ(Text(), CString(L"abc\r\nde"));
  d.Key(VK_UP);  // from column 2 of line 1 to column 2 of line 0
  EXPECT_EQ(Sel(), std::make_pair(2, 2));
  d.Key(VK_END);
  d.Key(VK_RIGHT);  // over the line break as one step
  EXPECT_EQ(Sel(), std::make_pair(5, 5));
  d.Key(VK_LEFT);
  EXPECT_EQ(Sel(), std::make_pair(3, 3));
  d.KeyDown(VK_SHIFT);
  d.Key(VK_DOWN);
  d.KeyUp(VK_SHIFT);
  EXPECT_EQ(Sel(), std::make_pair(3, 7));
  d.Key(VK_BACK);  // the break and "de" go together
  EXPECT_EQ(Text(), CString(L"abc"));
  d.Key(VK_RETURN);
  d.Key(VK_BACK);  // a break is one Backspace
  EXPECT_EQ(Text(), CString(L"abc"));
  EXPECT_TRUE(edit.GetModify());
}

TEST_F(MultiEditFixture, EnterBelongsToTheDialogWithoutWantReturn) {
  orv::platform::DialogDesc desc;
  desc.id = 9020;
  desc.style = DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION;
  desc.caption = L"multi";
  desc.cx = 200;
  desc.cy = 100;
  desc.fontFace = L"MS Shell Dlg";
  desc.pointSize = 8;
  using orv::platform::DialogItem;
  desc.items.push_back(DialogItem{L"Edit", L"", 10, ES_MULTILINE | WS_VISIBLE | WS_TABSTOP, 0, 5, 5, 150, 40});
  desc.items.push_back(
      DialogItem{L"Edit", L"", 11, ES_MULTILINE | ES_WANTRETURN | WS_VISIBLE | WS_TABSTOP, 0, 5, 50, 150, 40});
  desc.items.push_back(DialogItem{L"Button", L"OK", IDOK, BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0, 160, 5, 30, 14});
  orv::platform::RegisterDialogDesc(desc);
  CString plain, wants;
  d.Then([&] {
    HWND box = d.FindTopLevel(L"multi");
    HWND first = d.FindById(box, 10), second = d.FindById(box, 11);
    d.Click(second);
    d.Type(L"a");
    d.Key(VK_RETURN);
    d.Type(L"b");
    CWnd::FromHandle(second)->GetWindowText(wants);
    d.Click(first);
    d.Type(L"x");
    CWnd::FromHandle(first)->GetWindowText(plain);
    d.Key(VK_RETURN);  // the default button, not a line break
  });
  CDialog dlg(9020, &host);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(wants, CString(L"a\r\nb"));
  EXPECT_EQ(plain, CString(L"x"));
}

TEST_F(MultiEditFixture, TheBarTheWheelAndTheScrollMessagesMoveTheView) {
  Make(WS_VSCROLL | ES_READONLY, 200, 60);
  std::wstring text;
  for (int i = 0; i < 30; ++i) text += L"line " + std::to_wstring(i) + L"\r\n";
  edit.SetWindowText(text.c_str());
  SCROLLINFO si{};
  ASSERT_TRUE(edit.GetScrollInfo(SB_VERT, &si));
  EXPECT_EQ(si.nMax, 30);
  const int page = static_cast<int>(si.nPage);
  ASSERT_GT(page, 1);
  d.Wheel(d.CenterOf(edit), -WHEEL_DELTA);
  EXPECT_EQ(edit.SendMessage(EM_GETFIRSTVISIBLELINE), 3);
  EXPECT_EQ(edit.GetScrollPos(SB_VERT), 3);
  // The bar's down arrow.
  CRect wr;
  edit.GetWindowRect(&wr);
  d.Click(POINT{wr.right - 5, wr.bottom - 5});
  EXPECT_EQ(edit.SendMessage(EM_GETFIRSTVISIBLELINE), 4);
  edit.SendMessage(EM_LINESCROLL, 0, 10);
  EXPECT_EQ(edit.SendMessage(EM_GETFIRSTVISIBLELINE), 14);
  EXPECT_EQ(LOWORD(edit.SendMessage(EM_SCROLL, SB_PAGEDOWN)), page);
  // The caret brought into view.
  edit.SetSel(0, 0);
  edit.SendMessage(EM_SCROLLCARET);
  EXPECT_EQ(edit.SendMessage(EM_GETFIRSTVISIBLELINE), 0);
  // Read-only: keys move, typing changes nothing.
  d.Click(edit);
  d.KeyDown(VK_CONTROL);
  d.Key(VK_HOME);
  d.KeyUp(VK_CONTROL);
  d.Key(VK_DOWN);
  d.Type(L"zz");
  EXPECT_EQ(Text(), CString(text.c_str()));
  EXPECT_EQ(Sel().first, static_cast<int>(edit.SendMessage(EM_LINEINDEX, 1)));
}

TEST_F(MultiEditFixture, SelectionAndClipboardSpanLines) {
  Make(ES_WANTRETURN);
  edit.SetWindowText(L"first\r\nsecond\r\nthird");
  edit.SetSel(3, 10);  // "st\r\nsec"
  edit.SendMessage(WM_COPY);
  EXPECT_EQ(orv::platform::GetClipboardText().value_or(L""), L"st\r\nsec");
  edit.SendMessage(WM_CUT);
  EXPECT_EQ(Text(), CString(L"firond\r\nthird"));
  // A pasted text's lone line feeds become "\r\n".
  orv::platform::SetClipboardText(L"X\nY");
  edit.SetSel(0, 0);
  edit.SendMessage(WM_PASTE);
  EXPECT_EQ(Text(), CString(L"X\r\nYfirond\r\nthird"));
  EXPECT_EQ(Lines(), 3);
  // A drag from one line into another selects across them.
  const LRESULT p0 = edit.SendMessage(EM_POSFROMCHAR, 1);
  const LRESULT p1 = edit.SendMessage(EM_POSFROMCHAR, static_cast<WPARAM>(edit.SendMessage(EM_LINEINDEX, 2) + 2));
  d.Drag(d.ScreenPoint(edit, POINT{GET_X_LPARAM(p0) + 1, GET_Y_LPARAM(p0) + 3}),
         d.ScreenPoint(edit, POINT{GET_X_LPARAM(p1) + 1, GET_Y_LPARAM(p1) + 3}));
  EXPECT_EQ(Sel(), std::make_pair(1, static_cast<int>(edit.SendMessage(EM_LINEINDEX, 2)) + 2));
}

}  // namespace

namespace {

void CtrlKey(Driver& d, int vk) {
  d.KeyDown(VK_CONTROL);
  d.Key(vk);
  d.KeyUp(VK_CONTROL);
}

TEST_F(MultiEditFixture, UndoTakesBackTheLastChangeAndASecondUndoRedoesIt) {
  Make(ES_WANTRETURN | WS_VSCROLL);
  edit.SetWindowText(L"first");
  EXPECT_FALSE(edit.CanUndo());  // the program's own text is nothing to undo
  d.Click(edit);
  CtrlKey(d, VK_END);
  // A run of typing, line breaks included, is one change.
  d.Type(L" line");
  d.Key(VK_RETURN, L'\r');
  d.Type(L"two");
  EXPECT_EQ(Text(), L"first line\r\ntwo");
  EXPECT_TRUE(edit.CanUndo());
  CtrlKey(d, 'Z');
  EXPECT_EQ(Text(), L"first");
  EXPECT_EQ(Sel(), std::make_pair(5, 5));
  EXPECT_TRUE(edit.Undo());
  EXPECT_EQ(Text(), L"first line\r\ntwo");

  // A deleted selection comes back selected.
  edit.SetSel(6, 10);
  d.Key(VK_DELETE);
  EXPECT_EQ(Text(), L"first \r\ntwo");
  CtrlKey(d, 'Z');
  EXPECT_EQ(Text(), L"first line\r\ntwo");
  EXPECT_EQ(Sel(), std::make_pair(6, 10));

  // Typing somewhere else starts a new change: undo takes back only that.
  CtrlKey(d, VK_HOME);
  d.Type(L"A ");
  CtrlKey(d, VK_END);
  d.Type(L"!");
  CtrlKey(d, 'Z');
  EXPECT_EQ(Text(), L"A first line\r\ntwo");

  // A paste is one change.
  orv::platform::SetClipboardText(L"x\ny");
  CtrlKey(d, 'V');
  EXPECT_EQ(Text(), L"A first line\r\ntwox\r\ny");
  CtrlKey(d, 'Z');
  EXPECT_EQ(Text(), L"A first line\r\ntwo");

  edit.SendMessage(EM_EMPTYUNDOBUFFER);
  EXPECT_FALSE(edit.CanUndo());
  CtrlKey(d, 'Z');
  EXPECT_EQ(Text(), L"A first line\r\ntwo");
  d.Type(L"?");
  edit.SetReadOnly(TRUE);
  EXPECT_FALSE(edit.Undo());  // a read-only edit keeps its text
  EXPECT_EQ(Text(), L"A first line\r\ntwo?");
}

TEST_F(MultiEditFixture, TheHorizontalBarScrollsLongLinesAndFollowsTheCaret) {
  Make(WS_HSCROLL | ES_AUTOHSCROLL, 200, 60);
  edit.SetWindowText(L"short\r\nthis line is much wider than the edit it is shown in, so it needs the bar");
  EXPECT_EQ(Lines(), 2);  // no word wrap with a horizontal bar
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(edit.GetScrollInfo(SB_HORZ, &si));
  const int page = static_cast<int>(si.nPage);
  EXPECT_GT(si.nMax, page);  // the widest line is wider than the view
  EXPECT_EQ(si.nPos, 0);
  auto firstX = [&] { return static_cast<short>(LOWORD(edit.SendMessage(EM_POSFROMCHAR, 0))); };
  const int x0 = firstX();

  // The bar's right arrow moves the text left by a step.
  CRect wr;
  edit.GetWindowRect(&wr);
  d.Click(POINT{wr.right - 5, wr.bottom - 5});
  const int step = edit.GetScrollPos(SB_HORZ);
  EXPECT_GT(step, 0);
  EXPECT_EQ(firstX(), x0 - step);
  // A click in the bar's track right of the thumb moves a page.
  d.Click(POINT{wr.right - GetSystemMetrics(SM_CXHSCROLL) - 3, wr.bottom - 5});
  EXPECT_EQ(edit.GetScrollPos(SB_HORZ), std::min(step + page, si.nMax - page + 1));

  // The caret at the end of the long line is brought into view, the thumb
  // at the end of its track; back at the start both return.
  d.Click(edit);
  CtrlKey(d, VK_END);
  EXPECT_EQ(edit.GetScrollPos(SB_HORZ), si.nMax - page + 1);
  CtrlKey(d, VK_HOME);
  EXPECT_EQ(edit.GetScrollPos(SB_HORZ), 0);
  EXPECT_EQ(firstX(), x0);
  // Typing past the right edge scrolls with it.
  d.Key(VK_DOWN);
  d.Key(VK_END);
  const int before = si.nMax;
  d.Type(L" and more");
  ASSERT_TRUE(edit.GetScrollInfo(SB_HORZ, &si));
  EXPECT_GT(si.nMax, before);
  EXPECT_EQ(si.nPos, si.nMax - page + 1);
  d.SaveWindow(host, std::string(::testing::TempDir()) + "edit_hscroll.png");
}

}  // namespace
