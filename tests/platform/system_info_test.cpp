// System information, libraries, registered messages and the DC extents, as
// the windows use them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"

namespace {

// Checks how the platform layer answers Win32 and MFC calls, from version queries, date parsing
// and error texts to arrays, maps, cursors, painting and files. The tests share no fixture, so
// each builds what it needs. Those that paint create a Driver before the dialog and call
// RunUntilIdle, so that pending paint messages are handled before objects or messages are counted.
// Framework exceptions arrive as pointers, and the handler that catches one releases it with
// Delete.
TEST(SystemInfo, VersionComesInBothStructureSizes) {
  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(ex.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_GT(ex.dwMajorVersion, 0u);
  OSVERSIONINFO basic{};
  basic.dwOSVersionInfoSize = sizeof basic;
  ASSERT_TRUE(GetVersionEx(&basic));
  EXPECT_EQ(basic.dwMajorVersion, ex.dwMajorVersion);
  // The size field tells the call which structure it was given. 3 fits neither, so the call must
  // fail.
  basic.dwOSVersionInfoSize = 3;
  EXPECT_FALSE(GetVersionEx(&basic));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(SystemInfo, SystemLibrariesAreAbsentSoCallersFallBack) {
  // Cleared first, so the error checked below must come from this LoadLibrary and not from an
  // earlier test.
  SetLastError(0);
  EXPECT_EQ(LoadLibrary(L"msimg32.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibraryA("UXTHEME.DLL"), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "GradientFill"), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
  // The pseudo handle of the running thread, never a real one.
  EXPECT_EQ(GetCurrentThread(), reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2)));
}

TEST(SystemInfo, FormatMessageGivesTheSystemTextAndRefusesWhatItLacks) {
  wchar_t buf[256];
  DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED,
                          MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buf, 256, nullptr);
  // n leaves out the terminator but counts the line end: 17 characters of text plus CR and LF make
  // 19.
  EXPECT_EQ(std::wstring(buf, n), L"Access is denied.\r\n");
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 999999, 0, buf, 256, nullptr), 0u);
  // Five characters cannot hold 19 and a terminator. The call returns 0 instead of a shortened
  // text.
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buf, 5, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(SystemInfo, DatesAsPeopleWriteThem) {
  // Whole days count from 1899-12-30 and the fraction is the time of day, so 6 PM adds 0.75.
  // Before day zero the fraction still counts forward from midnight: 1899-12-29 06:00 is day -1
  // with 0.25 written after it, giving -1.25 and not -0.75. A time without a date falls on day
  // zero.
  struct Case {
    const wchar_t* text;
    bool ok;
    double date;
  } cases[] = {
      {L"1899-12-30", true, 0.0},
      {L"2024-03-05", true, 45356.0},
      {L"3/5/2024", true, 45356.0},
      {L"2024-03-05 12:00", true, 45356.5},
      {L"3/5/2024 6:00:00 PM", true, 45356.75},
      {L"12:00 AM", true, 0.0},
      {L"1899-12-29 06:00", true, -1.25},
      {L"2024-02-30", false, 0},
      {L"2023-02-29", false, 0},
      {L"2024-03-05 25:00", false, 0},
      {L"13:00 PM", false, 0},
      {L"yesterday", false, 0},
      {L"", false, 0},
  };
  for (const Case& c : cases) {
    // No row expects -99, so a call that reports success without storing a date fails the
    // comparison.
    DATE d = -99;
    HRESULT hr = VarDateFromStr(c.text, 0, 0, &d);
    EXPECT_EQ(hr == S_OK, c.ok) << CString(c.text).ToUtf8();
    if (c.ok) {
      EXPECT_NEAR(d, c.date, 1e-9) << CString(c.text).ToUtf8();
    }
  }
}

TEST(SystemInfo, RegisteredMessagesAreSharedByName) {
  UINT a = RegisterWindowMessage(L"OrvandelTaskbarCreated");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  // The narrow and wide calls share one name table, and case does not matter: the same number must
  // come back.
  EXPECT_EQ(RegisterWindowMessageA("orvandeltaskbarcreated"), a);
  EXPECT_NE(RegisterWindowMessage(L"OrvandelOther"), a);
  EXPECT_EQ(RegisterWindowMessage(L""), 0u);
}

TEST(SystemInfo, ExtentsStayUnitAndColoursAreExact) {
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  // The setter returns the previous extent, which proves little alone. The getter after it shows
  // that 100 by 50 was not taken over.
  EXPECT_EQ(dc.SetWindowExt(100, 50), CSize(1, 1));
  EXPECT_EQ(dc.GetWindowExt(), CSize(1, 1));
  EXPECT_EQ(dc.SetViewportExt(CSize(7, 7)), CSize(1, 1));
  EXPECT_EQ(dc.GetViewportExt(), CSize(1, 1));
  EXPECT_EQ(dc.GetNearestColor(RGB(0x12, 0x34, 0x56)), RGB(0x12, 0x34, 0x56));
  SIZE s{};
  EXPECT_FALSE(GetWindowExtEx(nullptr, &s));
  EXPECT_EQ(GetNearestColor(nullptr, 0), CLR_INVALID);
}

}  // namespace

namespace {

TEST(Framework, ArraysRefuseIndexesOutsideThemWithTheFrameworksException) {
  CArray<int, int> a;
  a.Add(1);
  a.Add(2);
  // Two elements make 0 and 1 valid, so 2 is the first index past the end and -1 the last one
  // before the start.
  for (INT_PTR bad : {INT_PTR{-1}, INT_PTR{2}, INT_PTR{100}}) {
    bool caught = false;
    try {
      (void)a.GetAt(bad);
    } catch (CException* e) {
      caught = e->IsKindOf(RUNTIME_CLASS(CInvalidArgException));
      wchar_t msg[64];
      EXPECT_TRUE(e->GetErrorMessage(msg, 64));
      EXPECT_STREQ(msg, L"Encountered an improper argument.");
      e->Delete();
    }
    EXPECT_TRUE(caught) << bad;
  }
  EXPECT_EQ(a[1], 2);
  try {
    AfxThrowResourceException();
  } catch (CResourceException* e) {
    // Eight characters leave room for seven and the terminator.
    wchar_t msg[8];
    EXPECT_TRUE(e->GetErrorMessage(msg, 8));  // cut to the buffer
    EXPECT_STREQ(msg, L"A requi");
    e->Delete();
  }
}

TEST(Framework, StringMapLooksUpSetsRemovesAndIterates) {
  CMapStringToString m;
  m.SetAt(L"mp4", L"video/mp4");
  m[L"mkv"] = L"video/x-matroska";
  // Setting an existing key replaces its value, so the count below stays at 2.
  m.SetAt(L"mp4", L"video/MP4");
  CString v;
  EXPECT_TRUE(m.Lookup(L"mp4", v));
  EXPECT_EQ(v, CString(L"video/MP4"));
  EXPECT_FALSE(m.Lookup(L"MP4", v));  // keys are exact
  EXPECT_EQ(m.GetCount(), 2);
  std::vector<std::wstring> seen;
  // GetNextAssoc moves p on and makes it null after the last pair, hence no step in the loop
  // header.
  for (POSITION p = m.GetStartPosition(); p;) {
    CString k, val;
    m.GetNextAssoc(p, k, val);
    seen.push_back(std::wstring(k) + L"=" + std::wstring(val));
  }
  // mkv comes first although mp4 was added first, so the expected order is not that of insertion.
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"mkv=video/x-matroska", L"mp4=video/MP4"}));
  EXPECT_TRUE(m.RemoveKey(L"mkv"));
  EXPECT_FALSE(m.RemoveKey(L"mkv"));
  m.RemoveAll();
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_EQ(m.GetStartPosition(), nullptr);
}

}  // namespace

namespace {

TEST(Framework, WaitCursorsNestAndGiveTheCursorBack) {
  HCURSOR arrow = ::LoadCursor(nullptr, IDC_ARROW), wait = ::LoadCursor(nullptr, IDC_WAIT);
  ::SetCursor(arrow);
  {
    // The inner scope matters: leaving it runs the destructor, which must bring the arrow back
    // before the last check.
    CWaitCursor outer;
    EXPECT_EQ(::GetCursor(), wait);
    CCmdTarget target;
    target.BeginWaitCursor();
    ::SetCursor(arrow);  // a window set its own meanwhile
    // Restoring shows the wait cursor again without adding a level, so a single EndWaitCursor
    // still matches the BeginWaitCursor.
    target.RestoreWaitCursor();
    EXPECT_EQ(::GetCursor(), wait);
    target.EndWaitCursor();
    EXPECT_EQ(::GetCursor(), wait);  // the outer one still runs
  }
  EXPECT_EQ(::GetCursor(), arrow);
}

TEST(Framework, PaintingLeavesNoGdiObjectsBehind) {
  orv::platform::test::Driver d;
  CDialog dlg(9000);
  ASSERT_TRUE(dlg.Create(9000));
  dlg.ShowWindow(SW_SHOW);
  d.RunUntilIdle();
  // Taken after the first paint, so objects that are created once and kept do not count as left
  // behind.
  const std::size_t before = orv::gdi::LiveObjectCount();
  for (int i = 0; i < 5; ++i) {
    dlg.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    d.RunUntilIdle();
  }
  EXPECT_EQ(orv::gdi::LiveObjectCount(), before);
  dlg.DestroyWindow();
}

}  // namespace

namespace {

TEST(Framework, RedrawOffKeepsAListFromPaintingUntilItIsOnAgain) {
  orv::platform::test::Driver d;
  CDialog dlg(9000);
  ASSERT_TRUE(dlg.Create(9000));
  dlg.ShowWindow(SW_SHOW);
  d.RunUntilIdle();
  CWnd* edit = dlg.GetDlgItem(1002);
  // Attached after the first paint has run, so that paint is not in the counts.
  orv::platform::test::MessageSpy spy(edit->GetSafeHwnd());
  edit->SetRedraw(FALSE);
  edit->SetWindowText(L"abc");
  edit->Invalidate();
  d.RunUntilIdle();
  EXPECT_EQ(spy.Count(WM_PAINT), 0u);
  edit->SetRedraw(TRUE);
  // On Windows, switching redraw off clears the visible style, so switching it on has to set it
  // again.
  EXPECT_TRUE(edit->IsWindowVisible());
  edit->Invalidate();
  d.RunUntilIdle();
  EXPECT_EQ(spy.Count(WM_PAINT), 1u);
  dlg.DestroyWindow();
}

}  // namespace

namespace {

TEST(Framework, FilesWriteReadSeekAndReadTextLines) {
  const std::wstring path = CString::FromUtf8(::testing::TempDir() + "cfile_test.txt").GetString();
  {
    // The scope closes the file through the destructor before it is opened again for reading.
    CStdioFile f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText));
    f.WriteString(L"first\r\nsecond \u00E9\nlast");
  }
  CStdioFile f(path.c_str(), CFile::modeRead);
  // 7 bytes for the first line with CR LF, 10 for the second with its LF, and 4 for the last: 21.
  // The lone LF is thus written as it is.
  EXPECT_EQ(f.GetLength(), 21u);  // é is two bytes
  EXPECT_EQ(f.GetFileName(), CString(L"cfile_test.txt"));
  std::vector<std::wstring> lines;
  CString line;
  while (f.ReadString(line)) lines.push_back(line.GetString());
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"first", L"second \u00E9", L"last"}));
  // Offset 7 skips "first" and its two line-end bytes.
  f.Seek(7, CFile::begin);
  char buf[6] = {};
  EXPECT_EQ(f.Read(buf, 6), 6u);
  EXPECT_EQ(std::string(buf, 6), "second");
  f.Close();

  // A missing file: Open says why; the constructor throws.
  CFileException why;
  CFile missing;
  EXPECT_FALSE(missing.Open(L"/nonexistent/x/y.bin", CFile::modeRead, &why));
  EXPECT_EQ(why.m_cause, CFileException::fileNotFound);
  bool thrown = false;
  try {
    CFile g(L"/nonexistent/x/y.bin", CFile::modeRead);
  } catch (CFileException* e) {
    thrown = e->m_cause == CFileException::fileNotFound;
    e->Delete();
  }
  EXPECT_TRUE(thrown);
  // The failed Open left the object without a file, so reading through it must throw.
  bool unopened = false;
  try {
    missing.Read(buf, 1);
  } catch (CFileException* e) {
    unopened = true;
    e->Delete();
  }
  EXPECT_TRUE(unopened);
}

}  // namespace
