// What the three common dialogs share: folder listing, filters, the modal
// run of a dialog described in code, and text helpers for controls.
#pragma once

#include <string>
#include <vector>

#include "platform/comdlg/commdlg.h"

namespace orv::comdlg {

struct Listing {
  std::vector<std::wstring> folders;  // names, sorted without case
  std::vector<std::wstring> files;
};

// The sub-folders and the files matching one of `patterns` ("*.mp4;*.avi",
// empty: all) of `folder`; hidden entries only when asked. An unreadable
// folder gives an empty listing.
Listing ListFolder(const std::wstring& folder, const std::wstring& patterns, bool hidden);

bool IsFolder(const std::wstring& path);
bool IsFile(const std::wstring& path);
// A name typed by the user made absolute against `folder` ('/' paths; "~"
// is the home folder); "." and ".." are resolved, nothing else happens.
std::wstring Resolve(const std::wstring& folder, const std::wstring& typed);
std::wstring ParentOf(const std::wstring& folder);
std::wstring StartFolder(LPCWSTR initial);

struct Filter {
  std::wstring text;
  std::wstring patterns;
};
// "text\0pattern\0...\0\0" pairs.
std::vector<Filter> ParseFilters(LPCWSTR filter);

std::wstring TextOf(HWND control);
std::wstring ListText(HWND list, int index);
void FillList(HWND list, const std::vector<std::wstring>& items, UINT addMessage);

// Runs a dialog described in code modally, as DialogBoxParam does for a template.
INT_PTR RunModal(const orv::platform::DialogDesc& desc, HWND owner, DLGPROC proc, void* self);

// The object of a dialog run by RunModal, from DWLP_USER.
template <class T>
T* Self(HWND dlg, UINT msg, LPARAM l) {
  if (msg == WM_INITDIALOG) ::SetWindowLongPtr(dlg, DWLP_USER, l);
  return reinterpret_cast<T*>(::GetWindowLongPtr(dlg, DWLP_USER));
}

}  // namespace orv::comdlg
