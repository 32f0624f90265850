// What the three common dialogs share: folder listing, filters, the modal
// run of a dialog described in code, and text helpers for controls.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/afx_dialog.h"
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

// The dialogs are framework dialogs (so keys and pre-translation work as in
// every other dialog) made from a description registered under a private id.
class CommonDialog : public CDialog {
 public:
  CommonDialog(const orv::platform::DialogDesc& desc, HWND owner);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 protected:
  virtual BOOL OnControl(int id, int code) = 0;
  HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
};

}  // namespace orv::comdlg
