// Copy, cut and paste in edits, as a user does it with the keyboard.
#include <gtest/gtest.h>

#include "platform/afxwin.h"
#include "platform/backend/clipboard.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::Driver;

struct TwoEdits {
  HWND parent = ::CreateWindowEx(0, L"#32770", L"Paths", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 400, 200,
                                 nullptr, nullptr, nullptr, nullptr);
  HWND source = ::CreateWindowEx(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 300, 24, parent,
                                 reinterpret_cast<HMENU>(1), nullptr, nullptr);
  HWND dest = ::CreateWindowEx(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 50, 300, 24, parent,
                               reinterpret_cast<HMENU>(2), nullptr, nullptr);
  ~TwoEdits() { ::DestroyWindow(parent); }
};

std::wstring Text(HWND h) {
  wchar_t buf[256] = {};
  ::GetWindowText(h, buf, 256);
  return buf;
}

void Chord(Driver& d, int modifier, int vk) {
  d.KeyDown(modifier);
  d.Key(vk);
  d.KeyUp(modifier);
}

TEST(EditClipboard, CopyAPathIntoTheDestinationEditAndCutIt) {
  Driver d;
  TwoEdits w;
  d.Click(w.source);
  d.Type(L"/home/u/Videos/out");
  Chord(d, VK_CONTROL, 'A');
  Chord(d, VK_CONTROL, 'C');
  EXPECT_EQ(orv::platform::GetClipboardText().value_or(L"?"), L"/home/u/Videos/out");
  d.Click(w.dest);
  Chord(d, VK_CONTROL, 'V');
  EXPECT_EQ(Text(w.dest), L"/home/u/Videos/out");
  Chord(d, VK_SHIFT, VK_INSERT);  // the second paste lands after the first
  EXPECT_EQ(Text(w.dest), L"/home/u/Videos/out/home/u/Videos/out");

  // Cut: the selection goes to the clipboard and leaves the edit.
  d.Click(w.source);
  d.KeyDown(VK_SHIFT);
  for (int i = 0; i < 3; ++i) d.Key(VK_LEFT);
  d.KeyUp(VK_SHIFT);
  Chord(d, VK_CONTROL, 'X');
  EXPECT_EQ(Text(w.source), L"/home/u/Videos/");
  EXPECT_EQ(orv::platform::GetClipboardText().value_or(L"?"), L"out");
}

TEST(EditClipboard, PasteKeepsOneLineAndPasswordsAreNotCopiedOut) {
  Driver d;
  TwoEdits w;
  ::SendMessage(w.source, EM_SETPASSWORDCHAR, L'*', 0);
  orv::platform::SetClipboardText(L"kept");
  d.Click(w.source);
  d.Type(L"secret");
  Chord(d, VK_CONTROL, 'A');
  Chord(d, VK_CONTROL, 'C');
  EXPECT_EQ(orv::platform::GetClipboardText().value_or(L"?"), L"kept");

  orv::platform::SetClipboardText(L"first line\r\nsecond line");
  d.Click(w.dest);
  Chord(d, VK_CONTROL, 'V');
  EXPECT_EQ(Text(w.dest), L"first line");
  // Read-only edits copy but take no paste.
  ::SendMessage(w.dest, EM_SETREADONLY, TRUE, 0);
  Chord(d, VK_CONTROL, 'V');
  EXPECT_EQ(Text(w.dest), L"first line");
}

// Ctrl+Z in a one-line edit takes back a paste, then a cut; typing is one
// change; the program's own text starts afresh.
TEST(EditClipboard, UndoTakesBackAPasteOrACut) {
  Driver d;
  TwoEdits w;
  d.Click(w.dest);
  d.Type(L"/home/u");
  orv::platform::SetClipboardText(L"/Videos");
  Chord(d, VK_CONTROL, 'V');
  EXPECT_EQ(Text(w.dest), L"/home/u/Videos");
  EXPECT_TRUE(::SendMessage(w.dest, EM_CANUNDO, 0, 0));
  Chord(d, VK_CONTROL, 'Z');
  EXPECT_EQ(Text(w.dest), L"/home/u");
  Chord(d, VK_CONTROL, 'Z');  // and back again
  EXPECT_EQ(Text(w.dest), L"/home/u/Videos");
  Chord(d, VK_CONTROL, 'A');
  Chord(d, VK_CONTROL, 'X');
  EXPECT_EQ(Text(w.dest), L"");
  EXPECT_TRUE(::SendMessage(w.dest, EM_UNDO, 0, 0));
  EXPECT_EQ(Text(w.dest), L"/home/u/Videos");
  ::SetWindowText(w.dest, L"set by the program");
  EXPECT_FALSE(::SendMessage(w.dest, EM_CANUNDO, 0, 0));
  Chord(d, VK_CONTROL, 'Z');
  EXPECT_EQ(Text(w.dest), L"set by the program");
}

}  // namespace
