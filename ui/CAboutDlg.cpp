/*
 * Runs the About box: it fills in the edition, version and operating system texts, opens the
 * licence and support pages, and paints the dialog in its own colours. DoDataExchange binds the
 * controls first, then OnInitDialog styles them and writes the texts, taking the version and
 * edition from the application object. The registry supplies the system name, the install folder
 * and the support link. The background brush and the link font are members that the paint handler
 * reuses, so they must live as long as the window does.
 */
#include "ui/CAboutDlg.h"

#include "app/BrannochApp.h"
#include "app/jobs_common.h"
#include "app/product_info.h"
#include "platform/afx/afx_msgmap.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/registry.h"
#include "platform/sys/shell.h"
#include "platform/sys/sysinfo.h"
#include "ui/CEulaDlg.h"
#include "ui/dialog_helpers.h"

IMPLEMENT_DYNAMIC(CAboutDlg, CDialogEx)

BEGIN_MESSAGE_MAP(CAboutDlg, CDialogEx)
  ON_BN_CLICKED(1000, OnBnClickedViewLicense)
  ON_BN_CLICKED(1177, OnBnClickedClose)
  ON_BN_CLICKED(1001, OnBnClickedClose)
  ON_STN_CLICKED(1171, OnStnClickedContactSupport)
  ON_WM_CTLCOLOR()
  ON_WM_SETCURSOR()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kBack = 0x6C6060;
// The texts, their fonts and colours: (id, points, colour).
struct TextLook {
  int id;
  int points;
};
// Entry i styles m_stTexts[i], so the table and that array must both keep 14 places. An id of -1
// marks an unused place, and both loops over the table skip it.
constexpr TextLook kTexts[14] = {{1173, 11}, {1159, 9}, {1174, 11}, {1161, 9}, {1164, 9}, {1162, 9}, {1165, 9},
                                 {1175, 11}, {1167, 9}, {1169, 9},  {1168, 9}, {1170, 9}, {-1, 0},   {-1, 0}};

std::optional<std::wstring> MachineString(const wchar_t* key, const wchar_t* name) {
  return orv::platform::RegistryReadString(HKEY_LOCAL_MACHINE, key, name);
}

// Only a web or mail link is handed to the opener.
bool IsSupportLink(const CString& link) {
  CString lower = link;
  lower.MakeLower();
  return lower.Find(L"https://") == 0 || lower.Find(L"http://") == 0 || lower.Find(L"mailto:") == 0;
}

}  // namespace

// An unreadable first key ends the search at once with "Error". The older key is consulted only
// when the first opens but its value is missing or has six characters or fewer: a name of 7
// characters is returned, one of 6 is passed over. A missing value in the older key gives an empty
// string.
CString GetWindowsProductName() {
  const wchar_t* nt = L"SOFTWARE\\MicroSoft\\Windows NT\\CurrentVersion";
  const wchar_t* old = L"SOFTWARE\\MicroSoft\\Windows\\CurrentVersion";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, nt, 0, KEY_READ, &key) != ERROR_SUCCESS) return L"Error";
  RegCloseKey(key);
  auto name = MachineString(nt, L"ProductName");
  if (name && name->size() > 6) return name->c_str();
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, old, 0, KEY_READ, &key) != ERROR_SUCCESS) return L"Error";
  RegCloseKey(key);
  auto second = MachineString(old, L"ProductName");
  return second ? CString(second->c_str()) : CString();
}

CAboutDlg::CAboutDlg(CWnd* parent) : CDialogEx(IDD, parent) {}

void CAboutDlg::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  DDX_Control(dx, 1001, m_btnBandClose);
  DDX_Control(dx, 1000, m_btnLicense);
  DDX_Control(dx, 1177, m_btnClose);
  DDX_Control(dx, 1282, m_stBand);
  DDX_Control(dx, 1283, m_stTitle);
  DDX_Control(dx, 1126, m_stLine1);
  DDX_Control(dx, 1127, m_stLine2);
  for (int i = 0; i < 14; ++i) {
    if (kTexts[i].id > 0) DDX_Control(dx, kTexts[i].id, m_stTexts[i]);
  }
  DDX_Control(dx, 1171, m_stLink);
  DDX_Control(dx, 1188, m_stPicture);
}

BOOL CAboutDlg::OnInitDialog() {
  // The base call runs DoDataExchange, so the control members have windows only after it. The
  // styling below depends on that order.
  CDialogEx::OnInitDialog();
  SetBackgroundColor(kBack);
  m_brBack.CreateSolidBrush(kBack);
  m_hLinkCursor = ::LoadCursorW(::GetModuleHandleW(nullptr), MAKEINTRESOURCE(271));
  if (m_bmPicture.LoadBitmap(188)) m_stPicture.SetBitmap(m_bmPicture);
  m_stLine1.SetBackgroundColor(0x484040, FALSE);
  m_stLine2.SetBackgroundColor(0x484040, FALSE);
  m_stBand.SetBackgroundColor(0x382423, FALSE);
  m_stTitle.SetBackgroundColor(0x382423, FALSE);
  m_stTitle.SetTextFont(L"Arial", 11, FALSE);
  m_stTitle.SetTextColor(0x7D6867, FALSE);
  for (CIconButton* b : {&m_btnLicense, &m_btnClose}) {
    b->m_crText = 0xFFFFFF;
    b->UpdateCaptionFont();
  }
  m_btnBandClose.LoadNormalImage(196, L"PNG");
  for (int i = 0; i < 14; ++i) {
    if (kTexts[i].id <= 0) continue;
    m_stTexts[i].SetBackgroundColor(kBack, FALSE);
    m_stTexts[i].SetTextFont(L"Arial", kTexts[i].points, FALSE);
    m_stTexts[i].SetTextColor(0xFFFFFF, FALSE);
  }
  // The link's font: the dialog's, underlined, 15 high.
  LOGFONT lf{};
  // Without a dialog font the structure stays zeroed, and the link still gets a font made from the
  // defaults plus the two fields set here.
  if (CFont* font = GetFont()) font->GetLogFont(&lf);
  lf.lfUnderline = TRUE;
  lf.lfHeight = 15;
  m_fontLink.CreateFontIndirect(&lf);
  m_stLink.SetFont(&m_fontLink, FALSE);

  SetDlgItemText(1165, App().m_strVersion);
  FillSystemInfo();
  SetDlgItemText(1164, App().m_strEdition);
  return TRUE;
}

// Tries the larger version structure first and, if that is refused, asks again with the size of
// the plain one, which shares its leading fields. The text has a space after the first dot: 10, 0
// and 19045 show as "10. 0.19045".
void CAboutDlg::FillSystemInfo() {
  SetDlgItemText(1169, GetWindowsProductName());
  OSVERSIONINFOEX info{};
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEX);
  if (!::GetVersionEx(reinterpret_cast<OSVERSIONINFO*>(&info))) {
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFO);
    ::GetVersionEx(reinterpret_cast<OSVERSIONINFO*>(&info));
  }
  CString version;
  version.Format(L"%ld. %ld.%ld", static_cast<long>(info.dwMajorVersion), static_cast<long>(info.dwMinorVersion),
                 static_cast<long>(info.dwBuildNumber));
  SetDlgItemText(1170, version);
}

void CAboutDlg::OnBnClickedViewLicense() {
  // The licence stays closed while the application reports work in progress.
  if (App().m_bBusy.load() != 0) return;
  CString folder;
  ReadProductString(L"Path", folder);
  const CString page = orv::jobs::JoinPath(folder, L"License.htm");
  const auto code = reinterpret_cast<INT_PTR>(::ShellExecuteW(GetSafeHwnd(), L"open", page, nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecute reports success as a value above 32; anything up to 32 is an error code and leads
  // to the built-in viewer.
  if (code > 32) return;
  // No browser to open it with: the program's own viewer shows the same text.
  if (!PathFileExistsW(orv::jobs::JoinPath(folder, L"eula.dat"))) {
    ShowFailure(L"The licence was not found in the install folder: " + folder);
    return;
  }
  CEulaDlg viewer(this);
  viewer.DoModal();
}

void CAboutDlg::OnBnClickedClose() { OnOK(); }

void CAboutDlg::OnStnClickedContactSupport() {
  CString link;
  ReadProductString(L"SupLink", link);
  // Spaces around the stored link would make the prefix test fail, since that test wants the
  // scheme at position 0. The test lowers a copy, so the opener receives the link with its own
  // capitals.
  link.Trim();
  if (IsSupportLink(link))
    OpenOrSay(GetSafeHwnd(), link, L"No program for opening links is installed (xdg-open). Support is at", L"");
  m_bLinkVisited = 1;
  Invalidate();
  m_stLink.Invalidate();
}

HBRUSH CAboutDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // The base lets the image button render its faces (a reflected message).
  HBRUSH base = CDialogEx::OnCtlColor(dc, wnd, ctlColor);
  // The close image button keeps the base's brush; the other controls and the dialog get the
  // shared background brush. The link also needs its font and colours set on each paint, because
  // its colour changes once it has been clicked.
  if (wnd && wnd->GetDlgCtrlID() == 1001) return base;
  if (wnd && wnd->GetDlgCtrlID() == 1171) {
    dc->SelectObject(&m_fontLink);
    dc->SetTextColor(m_bLinkVisited == 1 ? 0x800080 : 0xDC0000);
    dc->SetBkColor(kBack);
  }
  return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}

BOOL CAboutDlg::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
  if (wnd && wnd->GetDlgCtrlID() == 1171 && m_hLinkCursor) {
    ::SetCursor(m_hLinkCursor);
    // TRUE ends the cursor handling here. Passing the message on would let the default handling
    // replace the hand over the link.
    return TRUE;
  }
  return CDialogEx::OnSetCursor(wnd, hitTest, message);
}

void CAboutDlg::OnLButtonDown(UINT flags, CPoint point) {
  // Dragged by its body: it has no caption bar.
  PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
  CDialogEx::OnLButtonDown(flags, point);
}
