// CMenu's entries and the windows' system menus.
#include <map>
#include <memory>
#include <mutex>

#include "platform/afx/afx_wnd.h"

namespace {

// Guards the map of system menus. It is allocated once and not deleted, so windows destroyed late
// in process exit can still lock it.
std::mutex& MenuMutex() {
  static auto* m = new std::mutex;
  return *m;
}
// Touch it only with MenuMutex held. The map owns the menus that GetSystemMenu hands out as plain
// pointers.
std::map<HWND, std::unique_ptr<CMenu>>& SystemMenus() {
  static auto* m = new std::map<HWND, std::unique_ptr<CMenu>>;
  return *m;
}

// Append order is display order. A window with none of the three style bits gets four entries:
// Restore, Move, a separator and Close.
void FillSystemMenu(CMenu& menu, DWORD style) {
  menu.AppendMenu(MF_STRING, SC_RESTORE, L"&Restore");
  menu.AppendMenu(MF_STRING, SC_MOVE, L"&Move");
  if (style & WS_THICKFRAME) menu.AppendMenu(MF_STRING, SC_SIZE, L"&Size");
  if (style & WS_MINIMIZEBOX) menu.AppendMenu(MF_STRING, SC_MINIMIZE, L"Mi&nimize");
  if (style & WS_MAXIMIZEBOX) menu.AppendMenu(MF_STRING, SC_MAXIMIZE, L"Ma&ximize");
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING, SC_CLOSE, L"&Close");
}

}  // namespace

namespace orv::afx {
// The window is gone: its system menu goes too (AfxWndProc, WM_NCDESTROY).
void ForgetSystemMenu(HWND hwnd) {
  // Declared before the lock so that it is destroyed after it: the menu's destructor then runs
  // with the mutex released.
  std::unique_ptr<CMenu> gone;
  std::lock_guard<std::mutex> lk(MenuMutex());
  auto it = SystemMenus().find(hwnd);
  if (it == SystemMenus().end()) return;
  gone = std::move(it->second);
  SystemMenus().erase(it);
}
}  // namespace orv::afx

// The shared lookup for the entry methods: an index with MF_BYPOSITION, otherwise the first entry
// with that command id. Separators are skipped because their stored id is 0 and would match a
// search for 0. -1 means not found.
int CMenu::Find(UINT position, UINT flags) const {
  if (flags & MF_BYPOSITION) return position < entries_.size() ? static_cast<int>(position) : -1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!(entries_[i].flags & MF_SEPARATOR) && entries_[i].id == position) return static_cast<int>(i);
  }
  return -1;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCTSTR text) {
  entries_.push_back(Entry{flags, (flags & MF_SEPARATOR) ? 0 : id, CString(text ? text : L"")});
  return TRUE;
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, LPCTSTR text) {
  const int at = Find(position, flags);
  // MF_BYPOSITION only tells how to read position, so it is not stored with the entry.
  Entry e{flags & ~MF_BYPOSITION, (flags & MF_SEPARATOR) ? 0 : id, CString(text ? text : L"")};
  // An unknown place appends: index 9 in a menu of four entries becomes the fifth entry.
  entries_.insert(at < 0 ? entries_.end() : entries_.begin() + at, e);
  return TRUE;
}

BOOL CMenu::RemoveMenu(UINT position, UINT flags) {
  const int at = Find(position, flags);
  if (at < 0) return FALSE;
  entries_.erase(entries_.begin() + at);
  return TRUE;
}

UINT CMenu::EnableMenuItem(UINT position, UINT flags) {
  const int at = Find(position, flags);
  if (at < 0) return static_cast<UINT>(-1);
  Entry& e = entries_[static_cast<std::size_t>(at)];
  const UINT old = e.flags & (MF_GRAYED | MF_DISABLED);
  // Both bits are cleared before the new ones go in, so flags without either enables the entry. A
  // checked, grayed entry keeps its check mark, and the old grayed bit is returned.
  e.flags = (e.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

UINT CMenu::CheckMenuItem(UINT position, UINT flags) {
  const int at = Find(position, flags);
  // -1 for a missing entry stays distinct from 0, which means it was unchecked.
  if (at < 0) return static_cast<UINT>(-1);
  Entry& e = entries_[static_cast<std::size_t>(at)];
  const UINT old = e.flags & MF_CHECKED;
  e.flags = (e.flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

UINT CMenu::GetMenuItemID(int index) const {
  if (index < 0 || index >= static_cast<int>(entries_.size())) return static_cast<UINT>(-1);
  const Entry& e = entries_[static_cast<std::size_t>(index)];
  // A separator reports 0, a bad index -1.
  return (e.flags & MF_SEPARATOR) ? 0 : static_cast<UINT>(e.id);
}

int CMenu::GetMenuString(UINT position, CString& text, UINT flags) const {
  const int at = Find(position, flags);
  // A missing entry clears text and so returns length 0, the same as an entry with empty text.
  text = at < 0 ? CString() : entries_[static_cast<std::size_t>(at)].text;
  return text.GetLength();
}

UINT CMenu::GetMenuState(UINT position, UINT flags) const {
  const int at = Find(position, flags);
  return at < 0 ? static_cast<UINT>(-1) : entries_[static_cast<std::size_t>(at)].flags;
}

// The menu is built on the first request and reused later, so changes made through the pointer
// last. The map keeps ownership: the pointer ends with a revert or with ForgetSystemMenu.
CMenu* CWnd::GetSystemMenu(BOOL revert) const {
  if (!::IsWindow(m_hWnd)) return nullptr;
  // Held over both lookup and insertion, so two threads cannot each build a menu for one window.
  std::lock_guard<std::mutex> lk(MenuMutex());
  auto& menus = SystemMenus();
  auto it = menus.find(m_hWnd);
  // Dropping the stored menu is the whole reset; the next call without revert builds a fresh one
  // from the current style.
  if (revert) {
    if (it != menus.end()) menus.erase(it);
    return nullptr;
  }
  if (it != menus.end()) return it->second.get();
  auto menu = std::make_unique<CMenu>();
  FillSystemMenu(*menu, GetStyle());
  return (menus[m_hWnd] = std::move(menu)).get();
}
