/*
 * Lets main window tests act on the window while a job runs, and gives them an output folder,
 * clips and listed files. Helpers that use the driver's Then only queue steps, which run later in
 * a message loop, often that of a box an earlier step opened. ServeUntil keeps messages flowing in
 * real time, while EscapeAsTheJobEnds holds them back to fix the order of events. The file list is
 * reached through the shared theApp.
 */
#include "tests/support/main_window_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/control_ids.h"
#include "controls/CListCtrlCustom.h"
#include "platform/backend/backend.h"
#include "platform/comdlg/commdlg.h"
#include "platform/gdi/gdi_surface.h"
#include "platform/gdiplus/gdiplus.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"

namespace orv::test {

CString TextOf(HWND h) {
  WCHAR buffer[4096] = {};
  ::GetWindowTextW(h, buffer, 4096);
  return CString(buffer);
}

ScopedGdiplus::ScopedGdiplus() {
  Gdiplus::GdiplusStartupInput in;
  Gdiplus::GdiplusStartup(&token, &in, nullptr);
}

// GDI+ objects must be gone by now, so this object has to outlive them.
ScopedGdiplus::~ScopedGdiplus() { Gdiplus::GdiplusShutdown(token); }

// Returns with two steps queued. The title and locked are kept as pointers and must outlive the
// steps; *locked is written only once the stop box is found, so the caller gives it a starting
// value.
void LockFolderUnderTheJob(orv::platform::test::Driver& d, const wchar_t* progressTitle, const std::string& folder,
                           bool* locked) {
  d.Then([&d, progressTitle, folder] {
    EXPECT_TRUE(ServeUntil([&] { return !std::filesystem::is_empty(folder); }));
    HWND p = d.FindTopLevel(progressTitle);
    ASSERT_NE(p, nullptr);
    d.Click(d.FindById(p, 1276));
  });
  // A step of its own, since the box it looks for comes up only through the click of the step
  // before.
  d.Then([&d, folder, locked] {
    HWND box = d.FindTopLevel(L"Stop");
    ASSERT_NE(box, nullptr);
    *locked = std::system(("chattr +i '" + folder + "' 2>/dev/null").c_str()) == 0;
    d.Click(d.FindById(box, IDOK));  // No: go on
  });
}

void UnlockFolder(const std::string& folder) {
  if (std::system(("chattr -i '" + folder + "' 2>/dev/null").c_str()) != 0) return;
}

Badge BoxBadge(HWND box) {
  // The badge may still wait for its first paint.
  ::RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const orv::gdi::SurfacePtr shown = orv::platform::CaptureWindow(box);
  // None also stands for a failed capture or a missing picture control, not just for a box without
  // a badge.
  if (!shown || !::GetDlgItem(box, 1280)) return Badge::None;
  return BadgeIn(*shown, BadgePlace(box));
}

bool EscapeOn(orv::platform::test::Driver& d, const wchar_t* progressTitle) {
  HWND p = d.FindTopLevel(progressTitle);
  if (!p || !::IsWindowVisible(p)) return false;
  ::SetActiveWindow(p);
  ::SetFocus(p);
  d.Key(VK_ESCAPE);
  return true;
}

bool EscapeAsTheJobEnds(orv::platform::test::Driver& d, HWND owner, UINT message, const wchar_t* progressTitle,
                        int ceilingMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ceilingMs);
  MSG msg;
  // Takes only the awaited message off the queue; other posted ones wait for RunUntilIdle below.
  while (!::PeekMessage(&msg, owner, message, message, PM_REMOVE)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE);  // the engine sends its progress
  }
  // What came before the end is served (a row, a text); a key comes after
  // the messages already posted, so the end is posted again from inside
  // the question's loop, as if the key had come first.
  d.RunUntilIdle();
  // Queued before Escape is pressed, so the step is ready when the question's loop starts; msg is
  // copied because the step can outlive this call.
  d.Then([msg] { ::PostMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam); });
  return EscapeOn(d, progressTitle);
}

std::vector<std::string> HiddenFilesIn(const std::string& folder) {
  std::vector<std::string> hidden;
  std::error_code ec;
  // The error code covers opening the folder: a missing one gives an empty list. Subfolders are
  // searched too, and a folder whose name starts with a dot counts like a file.
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
    if (e.path().filename().string().rfind('.', 0) == 0) hidden.push_back(e.path().filename().string());
  return hidden;
}

bool ServeUntil(const std::function<bool()>& done, int ceilingMs) {
  // Real time: the driver's clock is virtual.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ceilingMs);
  MSG msg;
  while (!done()) {
    // Checked only between rounds of messages, so a modal loop opened by one of them can run past
    // the ceiling.
    if (std::chrono::steady_clock::now() >= end) return false;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return false;
      if (!AfxGetThread()->PreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
      }
      // Asked after each message, so those behind the one that fulfilled it stay queued for the
      // test.
      if (done()) return true;
    }
    Sleep(5);
  }
  return true;
}

void ListFiles(CBrannochDlg& dlg, const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    const CString path = CString::FromUtf8(p.c_str());
    // The path goes in first because the row is given its index: with two files already listed,
    // the new one gets 2.
    theApp.m_arrSourceFiles.Add(path);
    dlg.AddListRowFromFile(path, static_cast<int>(theApp.m_arrSourceFiles.GetSize()) - 1);
  }
}

std::string MakeClip(const std::string& path, double seconds, int width, int height) {
  testmedia::MediaSpec spec;
  spec.path = path;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  spec.duration = seconds;
  spec.width = width;
  spec.height = height;
  std::string error;
  EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
  return spec.path;
}

void MainWindowFixture::SetUp() {
  RegisterTestProduct(env, "3.1.0.2", "Home");
  out = env.Path("out");
  std::filesystem::create_directories(out);
  // The hook holds this fixture, so TearDown has to remove it. It reads out when the dialog is
  // asked for, so a test may change the folder before that.
  orv::platform::SetFolderDialogHook([this](const BROWSEINFOW&) {
    orv::platform::FolderDialogAnswer a;
    a.ok = true;
    a.path = CString::FromUtf8(out.c_str()).Str();
    return a;
  });
}

void MainWindowFixture::TearDown() {
  orv::platform::SetFolderDialogHook(nullptr);
  orv::platform::SetFileDialogHook(nullptr);
}

std::vector<HWND> MainWindowFixture::Rows() const {
  std::vector<HWND> rows;
  CListCtrlCustom* list = theApp.m_pFileList;
  if (!list || !list->GetSafeHwnd()) return rows;
  // Rows without a live cell window are left out: if the second of three has none, index 1 of the
  // result is the third row.
  for (int row = 0; row < list->GetItemCount(); ++row)
    if (CWnd* cell = list->GetCellWindow(row, 1); cell && ::IsWindow(cell->m_hWnd)) rows.push_back(cell->m_hWnd);
  return rows;
}

void MainWindowFixture::CloseWithYes() {
  d.Then([this] { ClickMain(IDCANCEL); });
  // Runs while the question opened by the first click is up. There IDCANCEL is the Yes button,
  // just as IDOK is No in the stop box.
  d.Then([this] { d.Click(d.Find(IDCANCEL)); });
}

}  // namespace orv::test
