// System information, libraries, registered messages and the DC extents, as
// the windows use them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/afxwin.h"

namespace {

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
  basic.dwOSVersionInfoSize = 3;
  EXPECT_FALSE(GetVersionEx(&basic));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(SystemInfo, SystemLibrariesAreAbsentSoCallersFallBack) {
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
  EXPECT_EQ(std::wstring(buf, n), L"Access is denied.\r\n");
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 999999, 0, buf, 256, nullptr), 0u);
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buf, 5, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(SystemInfo, DatesAsPeopleWriteThem) {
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
  EXPECT_EQ(RegisterWindowMessageA("orvandeltaskbarcreated"), a);
  EXPECT_NE(RegisterWindowMessage(L"OrvandelOther"), a);
  EXPECT_EQ(RegisterWindowMessage(L""), 0u);
}

TEST(SystemInfo, ExtentsStayUnitAndColoursAreExact) {
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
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
