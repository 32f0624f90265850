// The open and save dialogs: a path field (type or paste a folder or a full
// path, Enter goes there), Up, the folder list (double click or Enter opens),
// the file list (a click names the file, a double click accepts it; with
// multi-select Ctrl and Shift clicks pick several), the file name field (one
// name, a full path, or several "quoted" names when multi-select), the filter
// list and OK/Cancel; Tab moves between them. Each kind of dialog opens where
// it was last answered in this run of the program.
#include <algorithm>
#include <atomic>
#include <cwchar>
#include <map>
#include <mutex>

#include "platform/comdlg/comdlg_internal.h"
#include "platform/sys/paths.h"

namespace orv::platform {
namespace {
std::mutex g_hookMutex;
std::function<FileDialogAnswer(const OPENFILENAMEW&, bool)> g_fileHook;
}  // namespace

void SetFileDialogHook(std::function<FileDialogAnswer(const OPENFILENAMEW&, bool open)> hook) {
  std::lock_guard<std::mutex> lk(g_hookMutex);
  g_fileHook = std::move(hook);
}

}  // namespace orv::platform

namespace {

using orv::platform::DialogDesc;
using orv::platform::DialogItem;
namespace ids = orv::platform;

thread_local DWORD g_lastError = 0;

constexpr int kOpenDialogId = 0x7E10;
constexpr int kSaveDialogId = 0x7E11;
constexpr int kOpenManyDialogId = 0x7E14;  // 0x7E12 and 0x7E13: the colour and folder dialogs

// The folder each kind of dialog (open or save, and its filter: media, a
// picture, subtitles...) was last answered in.
std::mutex g_lastFolderMutex;
std::map<std::wstring, std::wstring> g_lastFolders;

std::wstring DialogKind(const OPENFILENAMEW& ofn, bool open) {
  std::wstring key = open ? L"open" : L"save";
  for (LPCWSTR p = ofn.lpstrFilter; p && *p; p += std::wcslen(p) + 1) key += L'|' + std::wstring(p);
  return key;
}

std::wstring LastFolder(const std::wstring& kind) {
  std::lock_guard<std::mutex> lk(g_lastFolderMutex);
  const auto it = g_lastFolders.find(kind);
  return it == g_lastFolders.end() ? std::wstring() : it->second;
}

void RememberFolder(const std::wstring& kind, const std::wstring& folder) {
  std::lock_guard<std::mutex> lk(g_lastFolderMutex);
  g_lastFolders[kind] = folder;
}

bool Multi(const OPENFILENAMEW& ofn, bool open) { return open && (ofn.Flags & OFN_ALLOWMULTISELECT); }

DialogDesc FileDesc(bool open, bool multi) {
  DialogDesc d;
  d.id = multi ? kOpenManyDialogId : open ? kOpenDialogId : kSaveDialogId;
  d.style = DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  d.cx = 300;
  d.cy = 190;
  d.caption = open ? ids::kOpenCaption : ids::kSaveCaption;
  d.fontFace = L"MS Shell Dlg";
  d.pointSize = 8;
  auto add = [&](const wchar_t* cls, const wchar_t* text, int id, DWORD style, int x, int y, int cx, int cy) {
    d.items.push_back(DialogItem{cls, text, id, style | WS_VISIBLE, 0, x, y, cx, cy});
  };
  add(L"Static", L"Folder:", -1, SS_LEFT, 7, 9, 40, 8);
  add(L"Edit", L"", ids::kIdPath, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 50, 7, 200, 12);
  add(L"Button", L"Up", ids::kIdUp, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 255, 6, 38, 14);
  // The lists draw their own rows: a name too long for its row is cut in
  // its middle, so that its end (the extension) stays in view.
  const DWORD rows = LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
  add(L"ListBox", L"", ids::kIdFolders, rows | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 7, 25, 100, 115);
  add(L"ListBox", L"", ids::kIdFiles,
      rows | (multi ? LBS_EXTENDEDSEL : 0) | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 112, 25, 181, 115);
  add(L"Static", L"File name:", -1, SS_LEFT, 7, 148, 42, 8);
  add(L"Edit", L"", ids::kIdFileName, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 50, 146, 190, 12);
  // Level with the middle of the drop list, which stands taller than the edits.
  add(L"Static", L"Files of type:", -1, SS_LEFT, 7, 168, 42, 8);
  add(L"ComboBox", L"", ids::kIdFilter, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 50, 164, 190, 60);
  add(L"Button", open ? L"&Open" : L"&Save", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 245, 145, 48, 14);
  add(L"Button", L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 245, 163, 48, 14);
  return d;
}

// Names in the file name field: one, or several in double quotes (a list
// starts with one: a quote inside a Linux name is only a character).
std::vector<std::wstring> SplitNames(const std::wstring& text, bool multi) {
  std::vector<std::wstring> out;
  const std::size_t first = text.find_first_not_of(L' ');
  if (multi && first != std::wstring::npos && text[first] == L'"') {
    std::size_t p = 0;
    while ((p = text.find(L'"', p)) != std::wstring::npos) {
      const std::size_t e = text.find(L'"', p + 1);
      if (e == std::wstring::npos) break;
      if (e > p + 1) out.push_back(text.substr(p + 1, e - p - 1));
      p = e + 1;
    }
    return out;
  }
  std::wstring t = text;
  while (!t.empty() && t.back() == L' ') t.pop_back();
  while (!t.empty() && t.front() == L' ') t.erase(t.begin());
  if (!t.empty()) out.push_back(t);
  return out;
}

// A name as it fits `width`: whole, or its middle given up for "…" (the
// end keeps up to a dozen characters, the start the rest of the room).
std::wstring FitName(HDC dc, const std::wstring& name, int width) {
  const auto wide = [dc](const std::wstring& t) {
    SIZE z{};
    ::GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &z);
    return static_cast<int>(z.cx);
  };
  if (wide(name) <= width) return name;
  std::size_t tail = std::min<std::size_t>(12, name.size() / 2);
  std::size_t head = name.size() - tail;
  std::wstring cut;
  for (;;) {
    cut = name.substr(0, head) + L"\x2026" + name.substr(name.size() - tail);
    if (wide(cut) <= width) return cut;
    if (head > 0) {
      --head;
    } else if (tail > 0) {
      --tail;
    } else {
      return cut;
    }
  }
}

// One row of the folder or file list, as a plain list box draws it.
void DrawNameRow(const DRAWITEMSTRUCT& dis) {
  if (dis.itemID == static_cast<UINT>(-1)) return;
  const bool selected = (dis.itemState & ODS_SELECTED) != 0;
  RECT r = dis.rcItem;
  ::FillRect(dis.hDC, &r, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  ::SetTextColor(dis.hDC, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  ::SetBkMode(dis.hDC, TRANSPARENT);
  if (dis.itemState & ODS_FOCUS) ::DrawFocusRect(dis.hDC, &r);
  r.left += 2;
  const std::wstring shown =
      FitName(dis.hDC, orv::comdlg::ListText(dis.hwndItem, static_cast<int>(dis.itemID)), r.right - r.left - 2);
  ::DrawTextW(dis.hDC, shown.c_str(), static_cast<int>(shown.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

class FileDialog : public orv::comdlg::CommonDialog {
 public:
  FileDialog(OPENFILENAMEW& ofn, bool open)
      : CommonDialog(FileDesc(open, Multi(ofn, open)), ofn.hwndOwner),
        ofn_(ofn),
        open_(open),
        multi_(Multi(ofn, open)),
        kind_(DialogKind(ofn, open)),
        filters_(orv::comdlg::ParseFilters(ofn.lpstrFilter)) {}

  orv::platform::FileDialogAnswer Run() {
    const INT_PTR r = DoModal();
    answer_.ok = r == IDOK && !answer_.paths.empty();
    return answer_;
  }

 private:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    dlg_ = m_hWnd;
    if (ofn_.lpstrTitle && *ofn_.lpstrTitle) ::SetWindowText(dlg_, ofn_.lpstrTitle);
    std::wstring initial = ofn_.lpstrFile ? ofn_.lpstrFile : L"";
    // A folder the caller names wins; else where this kind of dialog was last
    // answered, while it is still there.
    const std::wstring last = LastFolder(kind_);
    const bool named = ofn_.lpstrInitialDir && *ofn_.lpstrInitialDir;
    folder_ = !named && orv::comdlg::IsFolder(last) ? last : orv::comdlg::StartFolder(ofn_.lpstrInitialDir);
    // An initial name with a folder starts there.
    if (!initial.empty()) {
      const std::wstring full = orv::comdlg::Resolve(folder_, initial);
      if (orv::comdlg::IsFolder(full)) {
        folder_ = full;
        initial.clear();
      } else if (orv::comdlg::IsFolder(std::wstring(orv::platform::folder_of(full)))) {
        folder_ = std::wstring(orv::platform::folder_of(full));
        initial = std::wstring(orv::platform::file_name_of(full));
      }
    }
    std::vector<std::wstring> texts;
    for (const auto& f : filters_) texts.push_back(f.text);
    orv::comdlg::FillList(Item(ids::kIdFilter), texts, CB_ADDSTRING);
    const int index = filters_.empty() ? -1 : std::clamp<int>(static_cast<int>(ofn_.nFilterIndex) - 1, 0, static_cast<int>(filters_.size()) - 1);
    ::SendMessage(Item(ids::kIdFilter), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SetWindowText(Item(ids::kIdFileName), initial.c_str());
    Refresh();
    ::SetFocus(Item(ids::kIdFileName));
    return FALSE;
  }

  std::wstring Patterns() const {
    const int i = static_cast<int>(::SendMessage(Item(ids::kIdFilter), CB_GETCURSEL, 0, 0));
    return i >= 0 && i < static_cast<int>(filters_.size()) ? filters_[static_cast<std::size_t>(i)].patterns : L"";
  }

  void Refresh() {
    const auto listing = orv::comdlg::ListFolder(folder_, Patterns(), (ofn_.Flags & OFN_FORCESHOWHIDDEN) != 0);
    orv::comdlg::FillList(Item(ids::kIdFolders), listing.folders, LB_ADDSTRING);
    orv::comdlg::FillList(Item(ids::kIdFiles), listing.files, LB_ADDSTRING);
    ::SetWindowText(Item(ids::kIdPath), folder_.c_str());
  }

  void GoTo(const std::wstring& folder) {
    folder_ = folder;
    picked_.clear();
    Refresh();
  }

  // The rows picked in the file list into the name field: one name as it
  // is, several in quotes. The names are kept, so that a name with a quote
  // of its own is still taken whole while the field shows them unchanged.
  void NamePicked() {
    HWND files = Item(ids::kIdFiles);
    picked_.clear();
    if (multi_) {
      const int n = static_cast<int>(::SendMessage(files, LB_GETSELCOUNT, 0, 0));
      std::vector<int> rows(static_cast<std::size_t>(std::max(n, 0)));
      if (n > 0) ::SendMessage(files, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(rows.data()));
      for (int i : rows) picked_.push_back(orv::comdlg::ListText(files, i));
    } else {
      const int i = static_cast<int>(::SendMessage(files, LB_GETCURSEL, 0, 0));
      if (i < 0) return;
      picked_.push_back(orv::comdlg::ListText(files, i));
    }
    std::wstring text;
    if (picked_.size() == 1) {
      text = picked_[0];
    } else {
      for (const std::wstring& name : picked_) text += (text.empty() ? L"\"" : L" \"") + name + L"\"";
    }
    pickedText_ = text;
    ::SetWindowText(Item(ids::kIdFileName), text.c_str());
  }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DRAWITEM &&
        (static_cast<int>(wParam) == ids::kIdFolders || static_cast<int>(wParam) == ids::kIdFiles)) {
      DrawNameRow(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    }
    return CommonDialog::WindowProc(message, wParam, lParam);
  }

  BOOL OnControl(int id, int code) override {
    // Remembered for Open: a click on the button takes the focus from the
    // field it is meant for.
    if ((code == EN_SETFOCUS && (id == ids::kIdPath || id == ids::kIdFileName)) ||
        (code == LBN_SETFOCUS && id == ids::kIdFolders)) {
      lastField_ = id;
      return FALSE;
    }
    if ((code == EN_SETFOCUS || code == LBN_SETFOCUS) && id == ids::kIdFiles) {
      lastField_ = ids::kIdFileName;  // its click names the file there
      return FALSE;
    }
    if (id == ids::kIdUp && code == BN_CLICKED) {
      GoTo(orv::comdlg::ParentOf(folder_));
    } else if (id == ids::kIdFolders && code == LBN_DBLCLK) {
      OpenSelectedFolder();
    } else if (id == ids::kIdFiles && code == LBN_SELCHANGE) {
      NamePicked();
    } else if (id == ids::kIdFiles && code == LBN_DBLCLK) {
      Accept();
    } else if (id == ids::kIdFilter && code == CBN_SELCHANGE) {
      Refresh();
    } else if (id == IDOK) {
      OnOk();
    } else if (id == IDCANCEL) {
      EndDialog(IDCANCEL);
    } else {
      return FALSE;
    }
    return TRUE;
  }

  void OpenSelectedFolder() {
    const int i = static_cast<int>(::SendMessage(Item(ids::kIdFolders), LB_GETCURSEL, 0, 0));
    if (i >= 0) GoTo(orv::comdlg::Resolve(folder_, orv::comdlg::ListText(Item(ids::kIdFolders), i)));
  }

  // Enter or Open: the field the user is in (for Open, the one last in)
  // decides what it means.
  void OnOk() {
    HWND focus = ::GetFocus();
    if (focus != Item(ids::kIdFolders) && focus != Item(ids::kIdPath) && focus != Item(ids::kIdFileName) &&
        lastField_ != 0)
      focus = Item(lastField_);
    if (focus == Item(ids::kIdFolders)) {
      OpenSelectedFolder();
      return;
    }
    if (focus == Item(ids::kIdPath)) {
      const std::wstring typed = orv::comdlg::TextOf(Item(ids::kIdPath));
      const std::wstring full = orv::comdlg::Resolve(folder_, typed);
      if (orv::comdlg::IsFolder(full)) {
        GoTo(full);
      } else if (orv::comdlg::IsFile(full) || !open_) {
        // A full file path typed into the path field is an answer too.
        GoTo(std::wstring(orv::platform::folder_of(full)));
        ::SetWindowText(Item(ids::kIdFileName), std::wstring(orv::platform::file_name_of(full)).c_str());
        Accept();
      } else {
        ::MessageBox(dlg_, (typed + L"\nThe folder does not exist.").c_str(), ::GetWindowTextLength(dlg_) ? orv::comdlg::TextOf(dlg_).c_str() : L"", MB_OK | MB_ICONWARNING);
        ::SetWindowText(Item(ids::kIdPath), folder_.c_str());
      }
      return;
    }
    Accept();
  }

  void Accept() {
    bool multi = multi_;
    const std::wstring typed = orv::comdlg::TextOf(Item(ids::kIdFileName));
    // A file whose own name is in quotes is that file, not a list.
    const auto whole = SplitNames(typed, false);
    if (multi && !whole.empty() && orv::comdlg::IsFile(orv::comdlg::Resolve(folder_, whole[0]))) multi = false;
    // The rows picked, while the field still shows them.
    const auto names = !picked_.empty() && typed == pickedText_ ? picked_ : SplitNames(typed, multi);
    if (names.empty()) return;
    // One name that is a folder: go there instead.
    if (names.size() == 1) {
      const std::wstring full = orv::comdlg::Resolve(folder_, names[0]);
      if (orv::comdlg::IsFolder(full)) {
        GoTo(full);
        ::SetWindowText(Item(ids::kIdFileName), L"");
        return;
      }
      const std::wstring dir(orv::platform::folder_of(full));
      if (!orv::comdlg::IsFolder(dir)) {
        Warn(names[0] + L"\nThe path does not exist.");
        return;
      }
    }
    std::vector<std::wstring> paths;
    for (const std::wstring& n : names) {
      std::wstring full = orv::comdlg::Resolve(folder_, n);
      if (!open_ && ofn_.lpstrDefExt && *ofn_.lpstrDefExt && orv::platform::extension_of(full).empty()) {
        full += L"." + std::wstring(ofn_.lpstrDefExt);
      }
      if (open_ && (ofn_.Flags & OFN_FILEMUSTEXIST) && !orv::comdlg::IsFile(full)) {
        Warn(n + L"\nFile not found.\nCheck the file name and try again.");
        return;
      }
      paths.push_back(full);
    }
    if (!open_ && (ofn_.Flags & OFN_OVERWRITEPROMPT) && orv::comdlg::IsFile(paths[0])) {
      const std::wstring q = std::wstring(orv::platform::file_name_of(paths[0])) + L" already exists.\nDo you want to replace it?";
      if (::MessageBox(dlg_, q.c_str(), orv::comdlg::TextOf(dlg_).c_str(), MB_YESNO | MB_ICONWARNING) != IDYES) return;
    }
    RememberFolder(kind_, std::wstring(orv::platform::folder_of(paths[0])));
    answer_.paths = std::move(paths);
    answer_.filterIndex = static_cast<DWORD>(::SendMessage(Item(ids::kIdFilter), CB_GETCURSEL, 0, 0) + 1);
    EndDialog(IDOK);
  }

  void Warn(const std::wstring& text) { ::MessageBox(dlg_, text.c_str(), orv::comdlg::TextOf(dlg_).c_str(), MB_OK | MB_ICONWARNING); }

  OPENFILENAMEW& ofn_;
  bool open_;
  bool multi_;
  std::wstring kind_;
  std::vector<std::wstring> picked_;  // the file rows last picked
  std::wstring pickedText_;           // and what the name field showed for them
  std::vector<orv::comdlg::Filter> filters_;
  HWND dlg_ = nullptr;
  std::wstring folder_;
  int lastField_ = 0;
  orv::platform::FileDialogAnswer answer_;
};

// Writes the answer into the caller's buffers by the Win32 rules.
BOOL Store(OPENFILENAMEW& ofn, const orv::platform::FileDialogAnswer& a) {
  if (!a.ok || a.paths.empty()) return FALSE;
  std::wstring out;
  WORD offset = 0;
  const bool multi = (ofn.Flags & OFN_ALLOWMULTISELECT) && a.paths.size() > 1;
  if (multi) {
    const std::wstring folder(orv::platform::folder_of(a.paths[0]));
    out = folder;
    out.push_back(L'\0');
    offset = static_cast<WORD>(out.size());
    for (const std::wstring& p : a.paths) {
      // Every path of one answer lies in one folder.
      out += (std::wstring(orv::platform::folder_of(p)) == folder) ? std::wstring(orv::platform::file_name_of(p)) : p;
      out.push_back(L'\0');
    }
  } else {
    out = a.paths[0];
    out.push_back(L'\0');
    offset = static_cast<WORD>(a.paths[0].size() - orv::platform::file_name_of(a.paths[0]).size());
  }
  out.push_back(L'\0');
  // The double 0 ends a multi-select list; a single path needs one.
  const std::size_t need = multi ? out.size() : a.paths[0].size() + 1;
  if (!ofn.lpstrFile || ofn.nMaxFile < need) {
    g_lastError = FNERR_BUFFERTOOSMALL;
    if (ofn.lpstrFile && ofn.nMaxFile >= 1) ofn.lpstrFile[0] = static_cast<wchar_t>(std::min<std::size_t>(need, 0xFFFF));
    return FALSE;
  }
  std::copy(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(out.size(), ofn.nMaxFile)), ofn.lpstrFile);
  ofn.nFileOffset = offset;
  const std::wstring name = multi ? std::wstring() : std::wstring(orv::platform::file_name_of(a.paths[0]));
  const std::size_t dot = name.rfind(L'.');
  ofn.nFileExtension = multi || dot == std::wstring::npos ? 0 : static_cast<WORD>(offset + dot + 1);
  if (ofn.lpstrFileTitle && ofn.nMaxFileTitle > 0) {
    const std::size_t n = std::min<std::size_t>(name.size(), ofn.nMaxFileTitle - 1);
    std::copy_n(name.c_str(), n, ofn.lpstrFileTitle);
    ofn.lpstrFileTitle[n] = 0;
  }
  if (a.filterIndex) ofn.nFilterIndex = a.filterIndex;
  return TRUE;
}

BOOL Ask(LPOPENFILENAMEW ofn, bool open) {
  g_lastError = 0;
  if (!ofn) {
    g_lastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  if (ofn->lStructSize < offsetof(OPENFILENAMEW, pvReserved)) {
    g_lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  std::function<orv::platform::FileDialogAnswer(const OPENFILENAMEW&, bool)> hook;
  {
    std::lock_guard<std::mutex> lk(orv::platform::g_hookMutex);
    hook = orv::platform::g_fileHook;
  }
  const orv::platform::FileDialogAnswer answer = hook ? hook(*ofn, open) : FileDialog(*ofn, open).Run();
  return Store(*ofn, answer);
}

}  // namespace

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return Ask(ofn, true); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return Ask(ofn, false); }
DWORD CommDlgExtendedError() { return g_lastError; }
