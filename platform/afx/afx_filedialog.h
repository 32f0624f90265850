// CFileDialog: the open and save dialogs over GetOpenFileNameW /
// GetSaveFileNameW, with "|" filter strings and the MFC result accessors.
#pragma once

#include <vector>

#include "platform/afx/afx_coll.h"
#include "platform/afx/afx_commondialog.h"
#include "platform/afx/afx_string.h"

class CFileDialog : public CCommonDialog {
 public:
  // lpszFilter: "text|pattern|text|pattern||"; '|' becomes the 0 separator.
  explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                       DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                       CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  INT_PTR DoModal() override;

  // The first chosen file's full path (every form of single and multi select).
  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  CString GetFolderPath() const;
  // Iterates the chosen files' full paths; null after the last.
  POSITION GetStartPosition() const;
  CString GetNextPathName(POSITION& pos) const;
  OPENFILENAME& GetOFN() { return m_ofn; }
  BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }

  OPENFILENAME m_ofn;

 protected:
  BOOL m_bOpenFileDialog;
  BOOL m_bVistaStyle;
  std::wstring m_strFilter;  // with 0 separators
  std::wstring m_strDefExt;
  // A Linux path is up to 4,096 bytes and a pick of several files far more:
  // an answer longer than the buffer is no answer at all (a cancel).
  std::vector<wchar_t> m_fileBuffer;
  wchar_t m_szFileTitle[MAX_PATH] = {};

 private:
  bool IsMulti() const;
};
