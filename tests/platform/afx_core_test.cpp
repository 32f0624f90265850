// The framework core: CString, collections, run-time classes, message maps
// (ranges, notifications, registered messages, reflection), the handle map.
#include <gtest/gtest.h>

#include <clocale>

#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"

// Outside the unnamed namespace: its run-time class is looked at from outside.
class CMyButton : public CButton {
  // Pairs with IMPLEMENT_DYNAMIC below and gives the class its own CRuntimeClass with CButton as
  // base, the chain that IsKindOf and DYNAMIC_DOWNCAST walk.
  DECLARE_DYNAMIC(CMyButton)
 public:
  int reflected = 0;
  BOOL letParent = FALSE;

 protected:
  // The return value decides whether the parent hears of the click. With letParent FALSE this
  // returns TRUE and the notification ends here; with letParent TRUE it returns FALSE and the
  // host's own BN_CLICKED handler runs as well.
  afx_msg BOOL OnClickedSelf() {
    ++reflected;
    return !letParent;
  }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNAMIC(CMyButton, CButton)
BEGIN_MESSAGE_MAP(CMyButton, CButton)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClickedSelf)
END_MESSAGE_MAP()

namespace {

using orv::platform::test::Driver;

TEST(AfxStringTest, EditingAndSearching) {
  CString s(L"  Hello, World  ");
  s.Trim();
  EXPECT_EQ(s, L"Hello, World");
  EXPECT_EQ(s.GetLength(), 12);
  EXPECT_EQ(s.Left(5), L"Hello");
  EXPECT_EQ(s.Right(5), L"World");
  EXPECT_EQ(s.Mid(7), L"World");
  // The trimmed text has "World" at index 7. A start past the end or a negative count gives an
  // empty string, not an error.
  EXPECT_EQ(s.Mid(7, 2), L"Wo");
  EXPECT_EQ(s.Mid(20), L"");
  EXPECT_EQ(s.Left(-1), L"");
  EXPECT_EQ(s.Find(L'o'), 4);
  EXPECT_EQ(s.Find(L"o", 5), 8);
  EXPECT_EQ(s.Find(L"xyz"), -1);
  EXPECT_EQ(s.ReverseFind(L'o'), 8);
  CString path(L"/music/a.b/song.mp3");
  // The last slash is at 10, so Mid starts at 11. Without a slash, ReverseFind's -1 plus 1 would
  // give 0 and keep the whole string.
  EXPECT_EQ(path.Mid(path.ReverseFind(L'/') + 1), L"song.mp3");
  EXPECT_EQ(CString(L"aXbXc").Replace(L"X", L"--"), 2);
  CString r(L"aXbXc");
  r.Replace(L'X', L'y');
  EXPECT_EQ(r, L"aybyc");
  EXPECT_EQ(CString(L"ABC").MakeLower(), L"abc");
  EXPECT_EQ(CString(L"abc").CompareNoCase(L"ABC"), 0);
  EXPECT_LT(CString(L"abc").Compare(L"abd"), 0);
  EXPECT_EQ(CString(L"a") + L"b" + CString(L'c', 2), L"abcc");
  CString b;
  wchar_t* p = b.GetBuffer(10);
  wcscpy(p, L"buf");
  // Sets the length from the terminator that wcscpy wrote. Until then the string's length need not
  // match the buffer.
  b.ReleaseBuffer();
  EXPECT_EQ(b, L"buf");
  EXPECT_EQ(b.GetLength(), 3);
  int pos = 0;
  CString list(L"a;b;;c");
  std::vector<CString> toks;
  // Tokenize moves pos past the token and sets it to -1 when none is left, so the test comes after
  // the call and "c" is still collected. The empty field between the two semicolons is skipped.
  for (CString t = list.Tokenize(L";", pos); pos != -1; t = list.Tokenize(L";", pos)) toks.push_back(t);
  EXPECT_EQ(toks, (std::vector<CString>{L"a", L"b", L"c"}));
}

TEST(AfxStringTest, FormatFollowsPrintfWithWideStringsAndADotDecimalPoint) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string that the first one returned.
  std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // where installed, a comma locale
  struct Case {
    CString got;
    const wchar_t* want;
  };
  CString name(L"clip");
  CString f1, f2, f3, f4, f5, f6;
  f1.Format(L"%02d:%02d:%02d", 1, 2, 3);
  // Takes the CString itself for %s. Under a comma locale plain printf would print 12,35, so the
  // expected 12.35 shows that the locale is not followed.
  f2.Format(L"%s is %.2f MB", name, 12.345);
  f3.Format(L"[%5s|%-5s]", L"ab", L"cd");
  // 1 << 40 does not fit in 32 bits, so a truncated argument would show. %S takes a narrow string
  // in a wide format.
  f4.Format(L"%I64d %x %c %S", static_cast<long long>(1) << 40, 255, L'Z', "narrow");
  f5.Format(L"%d%%", 50);
  f6 = L"x";
  f6.AppendFormat(L"=%g", 0.5);
  Case cases[] = {{f1, L"01:02:03"},       {f2, L"clip is 12.35 MB"},
                  {f3, L"[   ab|cd   ]"}, {f4, L"1099511627776 ff Z narrow"},
                  {f5, L"50%"},            {f6, L"x=0.5"}};
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // The locale belongs to the whole process, so later tests would inherit it.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(AfxStringTest, Utf8RoundTrip) {
  // The literal is split before "e" because a hex escape takes every hex digit that follows it,
  // and "e" is one.
  CString w = CString::FromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE4\xB8\xAD");
  EXPECT_EQ(w, L"Gr\u00FC\u00DFe \u4E2D");
  EXPECT_EQ(w.ToUtf8(), "Gr\xC3\xBC\xC3\x9F" "e \xE4\xB8\xAD");
  CStringA a(w);
  EXPECT_EQ(CString(a), w);
}

TEST(AfxCollTest, ArraysAndLists) {
  CArray<int, int> a;
  for (int i = 0; i < 5; ++i) a.Add(i);
  // 0 1 2 3 4 becomes 0 9 1 2 3 4, and removing two elements at index 3 leaves 0 9 1 4.
  a.InsertAt(1, 9);
  a.RemoveAt(3, 2);
  EXPECT_EQ(a.GetSize(), 4);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[1], 9);
  EXPECT_EQ(a[2], 1);
  EXPECT_EQ(a[3], 4);
  // Grows the array from 4 to 7 elements; the skipped indexes 4 and 5 read as 0.
  a.SetAtGrow(6, 7);
  EXPECT_EQ(a.GetCount(), 7);
  EXPECT_EQ(a.GetAt(5), 0);
  CStringArray s;
  s.Add(L"x");
  CStringArray t;
  t.Add(L"y");
  // Append returns the index of the first element added, here the old size 1.
  EXPECT_EQ(s.Append(t), 1);
  EXPECT_EQ(s[1], L"y");
  CList<int, int> l;
  l.AddTail(2);
  l.AddHead(1);
  l.AddTail(3);
  std::vector<int> seen;
  // GetNext returns the element at p and then advances p, which becomes null after the tail.
  for (POSITION p = l.GetHeadPosition(); p;) seen.push_back(l.GetNext(p));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  l.RemoveAt(l.Find(2));
  EXPECT_EQ(l.GetCount(), 2);
  EXPECT_EQ(l.RemoveTail(), 3);
}

// Lies in the 0xC000 to 0xFFFF range of registered messages, so the test needs no
// RegisterWindowMessage call.
const UINT kRegistered = 0xC123;

class CHost : public CWnd {
 public:
  std::vector<UINT> ranged;
  int clicked = 0;
  LRESULT registered = 0;
  int notified = 0;

 protected:
  afx_msg void OnRange(UINT id) { ranged.push_back(id); }
  afx_msg void OnClicked() { ++clicked; }
  afx_msg LRESULT OnRegistered(WPARAM w, LPARAM) { return registered = static_cast<LRESULT>(w) + 1; }
  afx_msg void OnNotifyCode(NMHDR*, LRESULT* result) {
    ++notified;
    *result = 77;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CHost, CWnd)
  ON_BN_CLICKED(10, OnClicked)
  ON_COMMAND_RANGE(20, 29, OnRange)
  ON_REGISTERED_MESSAGE(kRegistered, OnRegistered)
  ON_NOTIFY(NM_CLICK, 30, OnNotifyCode)
END_MESSAGE_MAP()

TEST(AfxWndTest, MessageMapsRangesNotificationsAndReflection) {
  Driver d;
  CHost host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
  EXPECT_EQ(CWnd::FromHandlePermanent(host.m_hWnd), &host);
  EXPECT_TRUE(host.IsKindOf(RUNTIME_CLASS(CWnd)));
  CMyButton btn;
  ASSERT_TRUE(btn.Create(L"b", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 40, 20), &host, 10));
  EXPECT_TRUE(btn.IsKindOf(RUNTIME_CLASS(CButton)));
  EXPECT_FALSE(btn.IsKindOf(RUNTIME_CLASS(CDialog)));
  EXPECT_EQ(DYNAMIC_DOWNCAST(CButton, static_cast<CWnd*>(&btn)), &btn);

  d.Click(btn.m_hWnd);
  EXPECT_EQ(btn.reflected, 1);  // the control took its own notification
  EXPECT_EQ(host.clicked, 0);
  btn.letParent = TRUE;
  d.Click(btn.m_hWnd);
  EXPECT_EQ(btn.reflected, 2);
  EXPECT_EQ(host.clicked, 1);

  host.SendMessage(WM_COMMAND, MAKEWPARAM(25, 0), 0);
  // The range 20 to 29 includes both ends, so 30 falls just outside and is not recorded.
  host.SendMessage(WM_COMMAND, MAKEWPARAM(30, 0), 0);
  EXPECT_EQ(host.ranged, (std::vector<UINT>{25}));
  EXPECT_EQ(host.SendMessage(kRegistered, 4, 0), 5);
  NMHDR nm{btn.m_hWnd, 30, NM_CLICK};
  EXPECT_EQ(host.SendMessage(WM_NOTIFY, 30, reinterpret_cast<LPARAM>(&nm)), 77);
  EXPECT_EQ(host.notified, 1);

  // Saved now because destroying the host also destroys the child and clears btn.m_hWnd, while the
  // last check needs the old handle.
  HWND h = btn.m_hWnd;
  host.DestroyWindow();
  EXPECT_EQ(btn.m_hWnd, nullptr);  // unbound by WM_NCDESTROY
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

}  // namespace
