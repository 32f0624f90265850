/*
 * Fills an OPENFILENAME whose pointers lead into the dialog object's own buffers, runs the system
 * open or save dialog on it, then reads the answer back out of the path buffer. That buffer holds
 * one full path or, after a multiple pick, a folder followed by names, each ended by a zero.
 * IsMulti tells the two forms apart and the accessors build on it, so they give the user's choice
 * only once DoModal has returned IDOK.
 */
#include "platform/afx/afx_filedialog.h"

#include <cwchar>

#include "platform/afx/afx_app.h"
#include "platform/sys/paths.h"

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd, DWORD /*dwSize*/, BOOL bVistaStyle)
    : CCommonDialog(pParentWnd), m_ofn{}, m_bOpenFileDialog(bOpenFileDialog), m_bVistaStyle(bVistaStyle) {
  m_ofn.lStructSize = sizeof(OPENFILENAME);
  m_ofn.Flags = dwFlags | OFN_EXPLORER | OFN_ENABLESIZING;
  m_fileBuffer.assign((dwFlags & OFN_ALLOWMULTISELECT) ? 65536 : 4096, L'\0');
  m_ofn.lpstrFile = m_fileBuffer.data();
  m_ofn.nMaxFile = static_cast<DWORD>(m_fileBuffer.size());
  m_ofn.lpstrFileTitle = m_szFileTitle;
  m_ofn.nMaxFileTitle = MAX_PATH;
  if (lpszFileName) {
    // The buffer starts as all zeros and at most size - 1 characters are copied, so a long name is
    // cut but stays terminated.
    std::wcsncpy(m_fileBuffer.data(), lpszFileName, m_fileBuffer.size() - 1);
  }
  if (lpszDefExt) {
    m_strDefExt = lpszDefExt;
    m_ofn.lpstrDefExt = m_strDefExt.c_str();
  }
  if (lpszFilter) {
    m_strFilter = lpszFilter;
    for (wchar_t& c : m_strFilter) {
      if (c == L'|') c = L'\0';
    }
    // A filter without closing bars still needs two zeros at its end: "Text|*.txt" becomes Text,
    // 0, *.txt, 0, and c_str() supplies the second.
    m_strFilter.push_back(L'\0');
    m_ofn.lpstrFilter = m_strFilter.c_str();
  }
}

INT_PTR CFileDialog::DoModal() {
  m_ofn.hwndOwner = OwnerHwnd();
  const BOOL ok = m_bOpenFileDialog ? ::GetOpenFileNameW(&m_ofn) : ::GetSaveFileNameW(&m_ofn);
  return ok ? IDOK : IDCANCEL;
}

bool CFileDialog::IsMulti() const {
  if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT) || !m_ofn.lpstrFile || !m_ofn.lpstrFile[0]) return false;
  const std::size_t first = std::wcslen(m_ofn.lpstrFile);
  // With "/a", 0, "b", 0, "c", 0, 0 first is 2 and index 3 holds 'b', so this is a multiple pick;
  // after a single path that place holds zero.
  return first + 1 < m_ofn.nMaxFile && m_ofn.lpstrFile[first + 1] != 0;
}

CString CFileDialog::GetPathName() const {
  if (!m_ofn.lpstrFile) return CString();
  if (!IsMulti()) return CString(m_ofn.lpstrFile);
  POSITION pos = GetStartPosition();
  return GetNextPathName(pos);
}

CString CFileDialog::GetFileName() const {
  const CString path = GetPathName();
  return CString(std::wstring(orv::platform::file_name_of(std::wstring_view(path.GetString()))).c_str());
}

CString CFileDialog::GetFileExt() const {
  const std::wstring name(GetFileName().GetString());
  // The last dot counts: "a.tar.gz" gives "gz" here and "a.tar" in GetFileTitle.
  const std::size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? CString() : CString(name.substr(dot + 1).c_str());
}

CString CFileDialog::GetFileTitle() const {
  const std::wstring name(GetFileName().GetString());
  const std::size_t dot = name.rfind(L'.');
  return CString((dot == std::wstring::npos ? name : name.substr(0, dot)).c_str());
}

CString CFileDialog::GetFolderPath() const {
  if (!m_ofn.lpstrFile || !m_ofn.lpstrFile[0]) return CString();
  if (IsMulti()) return CString(m_ofn.lpstrFile);
  return CString(std::wstring(orv::platform::folder_of(std::wstring_view(m_ofn.lpstrFile))).c_str());
}

POSITION CFileDialog::GetStartPosition() const {
  return (m_ofn.lpstrFile && m_ofn.lpstrFile[0]) ? reinterpret_cast<POSITION>(m_ofn.lpstrFile) : nullptr;
}

CString CFileDialog::GetNextPathName(POSITION& pos) const {
  auto* at = reinterpret_cast<const wchar_t*>(pos);
  if (!at) return CString();
  if (!IsMulti()) {
    pos = nullptr;
    return CString(at);
  }
  const wchar_t* folder = m_ofn.lpstrFile;
  if (at == folder) at += std::wcslen(folder) + 1;  // the first call starts at the first name
  const std::wstring name(at);
  // With names b and c, the call for b leaves pos at c; the call for c meets the closing zero and
  // ends the iteration with null.
  const wchar_t* next = at + name.size() + 1;
  pos = *next ? reinterpret_cast<POSITION>(const_cast<wchar_t*>(next)) : nullptr;
  if (!name.empty() && name[0] == L'/') return CString(name.c_str());
  return CString(orv::platform::join_path(std::wstring_view(folder), std::wstring_view(name)).c_str());
}
