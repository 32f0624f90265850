/*
 * Asks for the folder that converted files go to. OnInitDialog proposes the documents folder,
 * Browse may replace it, and Save reads the field back, tests it with FolderProblem and closes the
 * dialog only if no problem is found. The choice is kept in the application object's
 * m_strOutputFolder, and the field 1286 shows the same text.
 */
#include "ui/SaveLocation.h"

#include <unistd.h>

#include "app/BrannochApp.h"
#include "app/frontend.h"
#include "platform/afx/afx_msgmap.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/sysfolders.h"
#include "ui/dialog_helpers.h"

IMPLEMENT_DYNAMIC(SaveLocation, CDialogEx)

BEGIN_MESSAGE_MAP(SaveLocation, CDialogEx)
  ON_WM_CTLCOLOR()
  ON_WM_LBUTTONDOWN()
  ON_BN_CLICKED(IDOK, OnBnClickedSave)
  ON_BN_CLICKED(1261, OnBnClickedBrowse)
END_MESSAGE_MAP()

namespace {
// In the order of m_stc.
constexpr int kStatics[11] = {1125, 1128, 1129, 1123, 1126, 1124, 1127, 1264, 1262, 1263, 1260};
}  // namespace

SaveLocation::SaveLocation(CWnd* parent) : CDialogEx(IDD, parent) {}

void SaveLocation::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  // OnInitDialog styles these controls by their index in m_stc, so reordering kStatics would give
  // colours and fonts to the wrong controls.
  for (int i = 0; i < 11; ++i) DDX_Control(dx, kStatics[i], m_stc[i]);
  DDX_Control(dx, IDCANCEL, m_btnClose);
  DDX_Control(dx, IDOK, m_btnSave);
  DDX_Control(dx, 1261, m_btnBrowse);
  DDX_Control(dx, CEditVC::kSaveFolderId, m_edtFolder);
}

BOOL SaveLocation::OnInitDialog() {
  CDialogEx::OnInitDialog();
  CBrannochApp& app = App();
  m_brBody.CreateSolidBrush(0x6C6060);
  // Grey, not white: the field is only set by Browse, and a white field
  // asks to be typed into.
  m_brFolder.CreateSolidBrush(CEditVC::kFolderFace);
  SetBackgroundColor(0x6C6060, FALSE);
  for (int i = 0; i < 3; ++i) m_stc[i].SetBackgroundColor(0x382423, FALSE);
  for (int i = 3; i < 7; ++i) m_stc[i].SetBackgroundColor(0x484040, FALSE);
  m_stc[7].SetBackgroundColor(0x382423, FALSE);
  m_stc[7].SetTextFont(L"Arial", 11, FALSE);
  m_stc[7].SetTextColor(0x7D6867, FALSE);
  for (int i : {8, 9}) {
    m_stc[i].SetBackgroundColor(0x6C6060, FALSE);
    m_stc[i].SetTextFont(L"Arial", 10, FALSE);
    m_stc[i].SetTextColor(0xB4AFB0, FALSE);
  }
  m_stc[10].SetBackgroundColor(0x382423, FALSE);
  m_btnClose.LoadNormalImage(196, L"PNG");
  m_btnSave.m_crText = 0xFFFFFF;
  m_btnSave.SetCaptionFont();
  m_btnBrowse.m_crText = 0xB4AFB0;
  m_btnBrowse.UpdateCaptionFont();
  WCHAR documents[MAX_PATH] = {};
  // When no documents folder is found the field starts empty, and Save then asks for a folder. Any
  // folder left from an earlier opening is replaced here.
  if (SHGetFolderPathW(m_hWnd, CSIDL_PERSONAL, nullptr, 0, documents) != S_OK) documents[0] = 0;
  app.m_strOutputFolder = documents;
  SetDlgItemText(1286, app.m_strOutputFolder);
  m_edtFolder.RecalcFrameOnce();
  CheckDlgButton(1020, BST_CHECKED);
  SendBandsBehind(this, {1260});
  return TRUE;
}

// Returns the message to show, or an empty string when the folder can be used. Existence is tested
// before access, so a missing folder is not reported as one that cannot be written.
CString SaveLocation::FolderProblem(const CString& folder) {
  if (folder.IsEmpty()) return L"Please choose a folder to save the converted files in.";
  const DWORD attributes = GetFileAttributesW(folder);
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it must be ruled out
  // by its own test.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return CString(L"The folder ") + folder + L" does not exist.";
  // Creating a file in a directory takes both write and search permission, hence both flags.
  if (::access(folder.ToUtf8().c_str(), W_OK | X_OK) != 0)
    return CString(L"The folder ") + folder + L" cannot be written. Please choose another folder.";
  return CString();
}

// The folder is checked before any job is built: a folder that cannot take
// the outputs gets a message and the dialog stays open.
void SaveLocation::OnBnClickedSave() {
  CBrannochApp& app = App();
  WCHAR shown[4096] = {};
  GetDlgItemText(1286, shown, 4096);
  app.m_strOutputFolder = shown;
  const CString problem = FolderProblem(app.m_strOutputFolder);
  if (!problem.IsEmpty()) {
    ShowFailure(problem, 6);
    return;
  }
  // Reached only with a folder that passed: a refused one leaves the saved defaults and the
  // accepted flag as they were, though m_strOutputFolder already holds it.
  WriteSavedJobDefaults(app);
  app.m_bSaveLocationAccepted = 1;
  EndDialog(IDOK);
}

void SaveLocation::OnBnClickedBrowse() {
  CBrannochApp& app = App();
  WCHAR name[MAX_PATH] = {};
  BROWSEINFOW bi{};
  bi.hwndOwner = m_hWnd;
  bi.pszDisplayName = name;
  bi.lpszTitle = L"Select a folder to save converted File";
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
  // The browser opens at the folder shown, not wherever the program was started.
  bi.lpfn = [](HWND browser, UINT msg, LPARAM, LPARAM folder) -> int {
    // TRUE tells the browser that the last argument is a path string and not an item id list.
    if (msg == BFFM_INITIALIZED && folder) ::SendMessage(browser, BFFM_SETSELECTIONW, TRUE, folder);
    return 0;
  };
  // The browser gets a pointer into this string, so m_strOutputFolder must not change until
  // SHBrowseForFolderW returns.
  bi.lParam = reinterpret_cast<LPARAM>(app.m_strOutputFolder.GetString());
  // Emptied before the browser opens, so after a cancel it is empty while m_strOutputFolder keeps
  // the earlier folder.
  app.m_strOutputFolderSlash.Empty();
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&bi);
  if (!chosen) return;
  // A Linux folder can be far longer than MAX_PATH: a shorter buffer lost
  // the choice, and the outputs went to the folder shown before.
  WCHAR path[4096] = {};
  if (SHGetPathFromIDListEx(chosen, path, 4096, GPFIDL_DEFAULT)) {
    // The box was checked for the proposed folder, and a folder picked by hand clears it.
    CheckDlgButton(1020, BST_UNCHECKED);
    app.m_strOutputFolderSlash = path;
    app.m_strOutputFolder = path;
    SetDlgItemText(1286, path);
  }
  // The caller owns the returned id list, so it is freed whether or not a path came out of it.
  CoTaskMemFree(chosen);
}

BOOL SaveLocation::PreTranslateMessage(MSG* msg) {
  if (PassButtonKeys(msg)) return FALSE;
  return CDialogEx::PreTranslateMessage(msg);
}

HBRUSH SaveLocation::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  CDialogEx::OnCtlColor(dc, wnd, ctlColor);
  // With a transparent background the text lets the returned brush show through, which matters as
  // the folder field has a different one.
  dc->SetBkMode(TRANSPARENT);
  if (wnd && wnd->GetDlgCtrlID() == CEditVC::kSaveFolderId) {
    dc->SetTextColor(0x000000);
    return static_cast<HBRUSH>(m_brFolder.GetSafeHandle());
  }
  return static_cast<HBRUSH>(m_brBody.GetSafeHandle());
}

void SaveLocation::OnLButtonDown(UINT flags, CPoint point) {
  DragByClientArea(this, point);
  CDialogEx::OnLButtonDown(flags, point);
}
