// The folder browser: the title, a path field (type or paste a folder), Up,
// the list of sub-folders (a click picks one, a double click opens it) and
// OK/Cancel. The answer is an item list holding the path.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/comdlg/comdlg_internal.h"
#include "platform/sys/paths.h"

namespace orv::platform {
namespace {
std::mutex g_folderHookMutex;
std::function<FolderDialogAnswer(const BROWSEINFOW&)> g_folderHook;
}  // namespace

// Replaces the dialog with a function that supplies the answer; passing an empty function brings
// the dialog back. A call already under way keeps the copy it took, so a change counts from the
// next call.
void SetFolderDialogHook(std::function<FolderDialogAnswer(const BROWSEINFOW&)> hook) {
  std::lock_guard<std::mutex> lk(g_folderHookMutex);
  g_folderHook = std::move(hook);
}

}  // namespace orv::platform

namespace {

namespace ids = orv::platform;
using orv::platform::DialogDesc;
using orv::platform::DialogItem;

constexpr int kFolderDialogId = 0x7E13;
constexpr int kIdTitle = 14146;

DialogDesc FolderDesc() {
  DialogDesc d;
  d.id = kFolderDialogId;
  d.style = DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  d.cx = 230;
  d.cy = 200;
  d.caption = ids::kFolderCaption;
  d.fontFace = L"MS Shell Dlg";
  d.pointSize = 8;
  auto add = [&](const wchar_t* cls, const wchar_t* text, int id, DWORD style, int x, int y, int cx, int cy) {
    d.items.push_back(DialogItem{cls, text, id, style | WS_VISIBLE, 0, x, y, cx, cy});
  };
  add(L"Static", L"", kIdTitle, SS_LEFT, 7, 5, 216, 16);
  add(L"Edit", L"", ids::kIdPath, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 7, 25, 170, 12);
  add(L"Button", L"Up", ids::kIdUp, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 182, 24, 41, 14);
  // LBS_NOTIFY makes the list send the selection and double-click codes that OnControl acts on.
  // There is no LBS_SORT, so rows keep the order in which they are added.
  add(L"ListBox", L"", ids::kIdFolders, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 7, 43, 216, 130);
  add(L"Button", L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 118, 179, 50, 14);
  add(L"Button", L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 173, 179, 50, 14);
  return d;
}

class FolderDialog : public orv::comdlg::CommonDialog {
 public:
  explicit FolderDialog(BROWSEINFOW& bi) : CommonDialog(FolderDesc(), bi.hwndOwner), bi_(bi) {}

  orv::platform::FolderDialogAnswer Run() {
    const INT_PTR r = DoModal();
    // answer_ is set only just before EndDialog(IDOK), so a cancelled dialog gives ok = false and
    // an empty path.
    return orv::platform::FolderDialogAnswer{r == IDOK && !answer_.empty(), answer_};
  }

 private:
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    // The caller's callback sends this to move the dialog to a folder. The text is resolved
    // against folder_, and a path that is not a folder leaves the view as it was.
    if (msg == BFFM_SETSELECTIONW) {
      if (l) {
        const std::wstring path = orv::comdlg::Resolve(folder_, reinterpret_cast<LPCWSTR>(l));
        if (orv::comdlg::IsFolder(path)) GoTo(path);
      }
      return TRUE;
    }
    return CommonDialog::WindowProc(msg, w, l);
  }

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    dlg_ = m_hWnd;
    ::SetWindowText(Item(kIdTitle), bi_.lpszTitle ? bi_.lpszTitle : L"");
    // This comes before the callback: folder_ must be set for BFFM_SETSELECTIONW to resolve
    // against, and a folder chosen by the callback must not be overwritten by the start folder.
    GoTo(orv::comdlg::StartFolder(nullptr));
    if (bi_.lpfn) bi_.lpfn(dlg_, BFFM_INITIALIZED, 0, bi_.lParam);
    ::SetFocus(Item(ids::kIdFolders));
    // FALSE tells the dialog manager to leave the focus where it was just set.
    return FALSE;
  }

  // Keeps folder_, the rows and the path field in step. Rows hold bare names that Selected
  // resolves against folder_, so changing folder_ alone would make them point elsewhere.
  void GoTo(const std::wstring& folder) {
    folder_ = folder;
    orv::comdlg::FillList(Item(ids::kIdFolders), orv::comdlg::ListFolder(folder_, L"", false).folders, LB_ADDSTRING);
    ::SetWindowText(Item(ids::kIdPath), folder_.c_str());
  }

  std::wstring Selected() const {
    const int i = static_cast<int>(::SendMessage(Item(ids::kIdFolders), LB_GETCURSEL, 0, 0));
    // With no row picked LB_GETCURSEL gives -1, and the empty result tells OnControl to do
    // nothing.
    return i < 0 ? std::wstring() : orv::comdlg::Resolve(folder_, orv::comdlg::ListText(Item(ids::kIdFolders), i));
  }

  BOOL OnControl(int id, int code) override {
    if (id == ids::kIdUp && code == BN_CLICKED) {
      GoTo(orv::comdlg::ParentOf(folder_));
    } else if (id == ids::kIdFolders && code == LBN_SELCHANGE) {
      const std::wstring s = Selected();
      // A click changes the field but not folder_, so the list stays put while OK would already
      // answer with the clicked folder.
      if (!s.empty()) ::SetWindowText(Item(ids::kIdPath), s.c_str());
    } else if (id == ids::kIdFolders && code == LBN_DBLCLK) {
      const std::wstring s = Selected();
      if (!s.empty()) GoTo(s);
    } else if (id == IDOK) {
      // OK reads the path field alone, never the list selection; that works because both a click
      // and GoTo write the field.
      const std::wstring typed = orv::comdlg::TextOf(Item(ids::kIdPath));
      const std::wstring path = orv::comdlg::Resolve(folder_, typed);
      if (!orv::comdlg::IsFolder(path)) {
        ::MessageBox(dlg_, (typed + L"\nThe folder does not exist.").c_str(), ids::kFolderCaption, MB_OK | MB_ICONWARNING);
        return TRUE;
      }
      answer_ = path;
      EndDialog(IDOK);
    } else if (id == IDCANCEL) {
      EndDialog(IDCANCEL);
    } else {
      return FALSE;
    }
    return TRUE;
  }

  // The caller's own structure, not a copy; it has to outlive the dialog.
  BROWSEINFOW& bi_;
  HWND dlg_ = nullptr;
  std::wstring folder_;
  std::wstring answer_;
};

// One item holding the path as wide characters, then the empty item.
PIDLIST_ABSOLUTE MakeIdList(const std::wstring& path) {
  const std::size_t bytes = (path.size() + 1) * sizeof(wchar_t);
  // The size field counts itself but not the closing empty item. With a 4-byte wchar_t, "/tmp"
  // takes 5 * 4 = 20 bytes, cb is 22 and 24 are allocated. The caller owns the block and frees it
  // with CoTaskMemFree.
  const std::size_t cb = sizeof(WORD) + bytes;
  auto* raw = static_cast<BYTE*>(CoTaskMemAlloc(cb + sizeof(WORD)));
  if (!raw) return nullptr;
  const WORD size = static_cast<WORD>(cb), end = 0;
  std::memcpy(raw, &size, sizeof size);
  std::memcpy(raw + sizeof(WORD), path.c_str(), bytes);
  std::memcpy(raw + cb, &end, sizeof end);
  return reinterpret_cast<PIDLIST_ABSOLUTE>(raw);
}

}  // namespace

// malloc(0) may return null, so at least one byte is requested and null only ever means failure.
void* CoTaskMemAlloc(std::size_t size) { return std::malloc(size ? size : 1); }
void CoTaskMemFree(void* p) { std::free(p); }

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW bi) {
  if (!bi) return nullptr;
  std::function<orv::platform::FolderDialogAnswer(const BROWSEINFOW&)> hook;
  {
    // The hook is copied under the lock but run after it is released, so it can itself call
    // SetFolderDialogHook without deadlock.
    std::lock_guard<std::mutex> lk(orv::platform::g_folderHookMutex);
    hook = orv::platform::g_folderHook;
  }
  const orv::platform::FolderDialogAnswer a = hook ? hook(*bi) : FolderDialog(*bi).Run();
  if (!a.ok || a.path.empty()) return nullptr;
  if (bi->pszDisplayName) {
    const std::wstring name(orv::platform::file_name_of(a.path));
    // A path without a last part, such as a root, is shown whole.
    const std::wstring shown = name.empty() ? a.path : name;
    // The structure carries no buffer size, so MAX_PATH characters are assumed: at most 259 plus
    // the 0. Only this display name is cut; the item list gets the full path.
    const std::size_t n = std::min<std::size_t>(shown.size(), MAX_PATH - 1);
    std::copy_n(shown.c_str(), n, bi->pszDisplayName);
    bi->pszDisplayName[n] = 0;
  }
  return MakeIdList(a.path);
}

BOOL SHGetPathFromIDListEx(PCIDLIST_ABSOLUTE pidl, LPWSTR path, DWORD chars, DWORD) {
  if (!pidl || !path || chars == 0) return FALSE;
  WORD cb = 0;
  std::memcpy(&cb, pidl, sizeof cb);
  // A size of 2 or less covers no path, as with the closing empty item.
  if (cb <= sizeof(WORD)) return FALSE;
  const auto* bytes = reinterpret_cast<const BYTE*>(pidl) + sizeof(WORD);
  const std::size_t n = (cb - sizeof(WORD)) / sizeof(wchar_t);
  std::wstring s(n, L'\0');
  // Copied as bytes because the text starts 2 bytes in, where a wchar_t may not be aligned.
  std::memcpy(s.data(), bytes, n * sizeof(wchar_t));
  s.resize(std::wcslen(s.c_str()));
  // Equal length fails too, since the 0 needs a place: with chars = 260 the longest path is 259.
  // The caller's buffer is untouched on failure.
  if (s.size() >= chars) return FALSE;
  std::copy(s.begin(), s.end(), path);
  path[s.size()] = 0;
  return TRUE;
}

// The path must fit MAX_PATH with its 0, as in Win32.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR path) { return SHGetPathFromIDListEx(pidl, path, MAX_PATH, 0); }
