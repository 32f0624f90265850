// Folder listing with std::filesystem, filter parsing and the modal run of
// the common dialogs.
#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/comdlg/comdlg_internal.h"
#include "platform/sys/paths.h"
#include "platform/sys/strconv.h"

namespace orv::comdlg {
namespace {

namespace fs = std::filesystem;

// Names go through the layer's own conversion, never through the path's
// locale-bound one: that throws on "\u00dc" in the C locale, and a name that
// is not valid UTF-8 keeps its bytes.
std::string Utf8(const std::wstring& w) { return orv::platform::to_utf8(w); }
std::wstring Wide(const fs::path& p) { return orv::platform::from_utf8(p.native()); }
fs::path Native(const std::wstring& w) { return fs::path(Utf8(w)); }

// Names that differ only in case count as equal, so their order among themselves after sorting is
// not fixed.
bool LessNoCase(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](wchar_t x, wchar_t y) { return std::towlower(x) < std::towlower(y); });
}

// Cuts a filter at its semicolons, trims spaces and drops empty parts: "*.mp4; *.*;" gives "*.mp4"
// and "*". The semicolon added to the input flushes the last part without extra code after the
// loop.
std::vector<std::string> SplitPatterns(const std::wstring& patterns) {
  std::vector<std::string> out;
  std::wstring cur;
  for (wchar_t c : patterns + L";") {
    if (c == L';') {
      while (!cur.empty() && cur.front() == L' ') cur.erase(cur.begin());
      while (!cur.empty() && cur.back() == L' ') cur.pop_back();
      // As a shell pattern "*.*" demands a dot, so a file named README would be missed; "*" takes
      // it in.
      if (!cur.empty()) out.push_back(Utf8(cur == L"*.*" ? std::wstring(L"*") : cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  return out;
}

}  // namespace

Listing ListFolder(const std::wstring& folder, const std::wstring& patterns, bool hidden) {
  Listing out;
  std::error_code ec;
  const auto pats = SplitPatterns(patterns);
  // The error_code forms keep a failing folder from throwing. An error on the way ends the loop,
  // and the entries read so far are still sorted and returned.
  for (fs::directory_iterator it(Native(folder), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().native();
    const std::wstring name = orv::platform::from_utf8(n);
    if (!hidden && !name.empty() && name[0] == L'.') continue;
    std::error_code e2;
    // Follows symbolic links, so a link to a folder is listed as a folder. Folders skip the
    // patterns, otherwise "*.mp4" would hide the folders the user needs to move through.
    if (it->is_directory(e2)) {
      out.folders.push_back(name);
      continue;
    }
    // Compares the name's raw bytes with the UTF-8 patterns and ignores case, so "*.mp4" takes
    // CLIP.MP4.
    const bool match = pats.empty() || std::any_of(pats.begin(), pats.end(), [&](const std::string& p) {
                         return ::fnmatch(p.c_str(), n.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
                       });
    if (match) out.files.push_back(name);
  }
  std::sort(out.folders.begin(), out.folders.end(), LessNoCase);
  std::sort(out.files.begin(), out.files.end(), LessNoCase);
  return out;
}

bool IsFolder(const std::wstring& path) {
  std::error_code ec;
  // A failed query, such as for a missing path, counts as false instead of throwing.
  return !path.empty() && fs::is_directory(Native(path), ec);
}

bool IsFile(const std::wstring& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(Native(path), ec);
}

std::wstring Resolve(const std::wstring& folder, const std::wstring& typed) {
  std::wstring t = typed;
  // Only a lone "~" or a leading "~/" means home; "~name" stays an ordinary file name. With HOME
  // unset or empty, "/" takes its place, and the double slash this gives for "~/x" is removed by
  // the normalising below.
  if (t == L"~" || t.rfind(L"~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    t = orv::platform::from_utf8(home && *home ? home : "/") + t.substr(1);
  }
  const fs::path p = Native((!t.empty() && t[0] == L'/') ? t : orv::platform::join_path(folder, t));
  // Works on the text alone, so the path need not exist, and ".." after a symbolic link removes
  // the link's name. "/a/./b/../c/" becomes "/a/c/", then the trailing slash goes; "/" itself is
  // kept.
  std::wstring out = Wide(p.lexically_normal());
  while (out.size() > 1 && out.back() == L'/') out.pop_back();
  return out;
}

std::wstring ParentOf(const std::wstring& folder) {
  std::wstring p = Wide(Native(folder).parent_path());
  // A bare name has no parent path, so the root stands in; the parent of "/" is "/" as well.
  return p.empty() ? std::wstring(L"/") : p;
}

std::wstring StartFolder(LPCWSTR initial) {
  // A start folder that does not exist is passed over in silence, and home, the working folder and
  // "/" are tried in that order.
  if (initial && *initial && IsFolder(Resolve(L"/", initial))) return Resolve(L"/", initial);
  // The user's home, as a desktop's dialogs open: the working folder of a
  // program started from a menu is anywhere.
  if (IsFolder(Resolve(L"/", L"~"))) return Resolve(L"/", L"~");
  std::error_code ec;
  std::wstring cwd = Wide(fs::current_path(ec));
  return ec || cwd.empty() ? std::wstring(L"/") : cwd;
}

// Walks the pairs by string length: for "Video\0*.mp4\0\0" it steps 6 characters past the text and
// 6 past the pattern, then meets the closing zero. The extra zero at the end is required, since
// nothing else stops the walk.
std::vector<Filter> ParseFilters(LPCWSTR filter) {
  std::vector<Filter> out;
  if (!filter) return out;
  for (LPCWSTR p = filter; *p;) {
    Filter f;
    f.text = p;
    p += f.text.size() + 1;
    // A text without a pattern ends the list and is dropped.
    if (!*p) break;
    f.patterns = p;
    p += f.patterns.size() + 1;
    out.push_back(std::move(f));
  }
  return out;
}

std::wstring TextOf(HWND control) {
  const int n = ::GetWindowTextLength(control);
  // One character more than the text, because the control also writes a terminating zero; the
  // resize takes it off again.
  std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
  ::GetWindowText(control, s.data(), n + 1);
  s.resize(static_cast<std::size_t>(n));
  return s;
}

std::wstring ListText(HWND list, int index) {
  const LRESULT n = ::SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  // LB_ERR is negative, so a bad index gives an empty string.
  if (n < 0) return {};
  std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
  ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<std::size_t>(n));
  return s;
}

// addMessage also tells which kind of control this is: CB_ADDSTRING means a combo box, and other
// values are treated as a list box. The old content is cleared first.
void FillList(HWND list, const std::vector<std::wstring>& items, UINT addMessage) {
  ::SendMessage(list, addMessage == CB_ADDSTRING ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
  for (const std::wstring& s : items) ::SendMessage(list, addMessage, 0, reinterpret_cast<LPARAM>(s.c_str()));
}

CommonDialog::CommonDialog(const orv::platform::DialogDesc& desc, HWND owner)
    : CDialog(static_cast<UINT>(desc.id), owner ? CWnd::FromHandle(owner) : nullptr) {
  static std::mutex m;
  std::lock_guard<std::mutex> lk(m);
  orv::platform::DialogDesc known;
  // The first description registered under an id stays, and later dialogs with that id use it. The
  // lock makes the check and the registration one step, so two threads cannot both register.
  if (!orv::platform::FindDialogDesc(desc.id, &known)) orv::platform::RegisterDialogDesc(desc);
}

// The derived dialog sees a command first, so it can handle OK and Cancel itself before the
// framework's own handling.
BOOL CommonDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (OnControl(LOWORD(wParam), HIWORD(wParam))) return TRUE;
  return CDialog::OnCommand(wParam, lParam);
}

}  // namespace orv::comdlg
