/*
 * Runs a modal choice between two radio buttons and hands the answer to the application object.
 * OnInitDialog colours the controls and starts on the video choice; the two radio handlers only
 * move the check mark. OnBnClickedOk reads the marks, clears the image list, image size and
 * preview file of an earlier session and closes through OnOK, while cancelling writes nothing to
 * the application object.
 */
#include "gif/GifOption.h"

#include "app/BrannochApp.h"
#include "platform/afx/afx_msgmap.h"
#include "ui/dialog_helpers.h"

IMPLEMENT_DYNAMIC(GifOption, CDialogEx)

BEGIN_MESSAGE_MAP(GifOption, CDialogEx)
  ON_BN_CLICKED(1136, OnBnClickedVideoGif)
  ON_BN_CLICKED(1137, OnBnClickedImagesGif)
  ON_BN_CLICKED(1255, OnBnClickedOk)
  ON_BN_CLICKED(1001, OnBnClickedCancel)
  ON_BN_CLICKED(1254, OnNothing)
  ON_WM_LBUTTONDOWN()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

namespace {
// A COLORREF holds blue, green and red from the high byte down: 0x6C6060 is red 96, green 96, blue
// 108.
constexpr COLORREF kBody = 0x6C6060;
constexpr COLORREF kBand = 0x382423;
}  // namespace

GifOption::GifOption(CWnd* parent) : CDialogEx(IDD, parent) {}

void GifOption::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  DDX_Control(dx, 1125, m_stcTitle);
  DDX_Control(dx, 1253, m_stcTitleBand);
  DDX_Control(dx, 1123, m_stcPrompt);
  DDX_Control(dx, 1126, m_stcVideo);
  DDX_Control(dx, 1124, m_stcImages);
  DDX_Control(dx, 1001, m_btnCancel);
  DDX_Control(dx, 1255, m_btnOk);
  for (int i = 0; i < 4; ++i) DDX_Control(dx, 1256 + i, m_stcInner[i]);
  for (int i = 0; i < 3; ++i) DDX_Control(dx, 1260 + i, m_stcOuter[i]);
}

BOOL GifOption::OnInitDialog() {
  CDialogEx::OnInitDialog();
  // Each brush is freed before it is created, so a second OnInitDialog on the same object does not
  // attach over a live handle.
  m_brBody.DeleteObject();
  m_brBody.CreateSolidBrush(kBody);
  m_brRadio.DeleteObject();
  m_brRadio.CreateSolidBrush(kBody);
  SetBackgroundColor(kBody, FALSE);
  CheckDlgButton(1136, BST_CHECKED);
  CheckDlgButton(1137, BST_UNCHECKED);
  m_stcTitleBand.SetBackgroundColor(kBand, FALSE);
  m_stcTitle.SetBackgroundColor(kBand, FALSE);
  m_stcTitle.SetTextFont(L"Arial", 11, FALSE);
  m_stcTitle.SetTextColor(0x7D6867, FALSE);
  m_stcPrompt.SetBackgroundColor(kBody, FALSE);
  m_stcPrompt.SetTextFont(L"Arial", 11, FALSE);
  m_stcPrompt.SetTextColor(0xFFFFFF, FALSE);
  for (CXColorStatic* s : {&m_stcVideo, &m_stcImages}) {
    s->SetBackgroundColor(kBody, FALSE);
    s->SetTextFont(L"Arial", 11, FALSE);
    s->SetTextColor(0xB4AFB0, FALSE);
  }
  for (CXColorStatic& s : m_stcInner) s.SetBackgroundColor(0x484040, FALSE);
  for (CXColorStatic& s : m_stcOuter) s.SetBackgroundColor(kBand, FALSE);
  SendBandsBehind(this, {1253});
  m_btnOk.m_crText = 0xFFFFFF;
  m_btnOk.UpdateCaptionFont();
  m_btnCancel.LoadNormalImage(196, L"PNG");
  SetDefID(1255);  // Return is OK (not IDOK), Esc the close
  return TRUE;
}

// The arrows switch between the two choices; Space and the other arrows stay
// with the buttons; Return and Esc go to the dialog manager.
BOOL GifOption::PreTranslateMessage(MSG* msg) {
  if (MoveAmongRadios(this, msg)) return TRUE;
  if (PassButtonKeys(msg)) return FALSE;
  return CDialogEx::PreTranslateMessage(msg);
}

// Both marks are set together, so one click leaves exactly one of 1136 and 1137 checked.
void GifOption::OnBnClickedVideoGif() {
  CheckDlgButton(1136, BST_CHECKED);
  CheckDlgButton(1137, BST_UNCHECKED);
}

void GifOption::OnBnClickedImagesGif() {
  CheckDlgButton(1137, BST_CHECKED);
  CheckDlgButton(1136, BST_UNCHECKED);
}

void GifOption::OnBnClickedOk() {
  CBrannochApp& app = App();
  app.m_nImageHeight = 0;
  app.m_nImageWidth = 0;
  app.m_bGifFromVideo = IsDlgButtonChecked(1136) == BST_CHECKED ? 1 : 0;
  app.m_bGifFromImages = IsDlgButtonChecked(1137) == BST_CHECKED ? 1 : 0;
  app.m_vecGifImageFiles.clear();
  app.m_strPreviewFile.Empty();
  app.m_bDropButtonLightBorder = 1;
  app.m_bTrimStripShown = 0;
  // GetWindowRect gives screen coordinates, so a page placed by this rectangle must convert it
  // first. Without a host window the earlier rectangle stays.
  if (app.m_stcPageHost.GetSafeHwnd()) app.m_stcPageHost.GetWindowRect(&app.m_rcMainPageHost);
  OnOK();
}

void GifOption::OnBnClickedCancel() { EndDialog(IDCANCEL); }

void GifOption::OnLButtonDown(UINT flags, CPoint point) {
  DragByClientArea(this, point);
  CDialogEx::OnLButtonDown(flags, point);
}

HBRUSH GifOption::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  HBRUSH brush = CDialogEx::OnCtlColor(dc, wnd, ctlColor);
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  // The radio text is drawn transparent over a brush of the body colour, so no box of another
  // shade shows behind it.
  if (id == 1136 || id == 1137) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(0x9C9798);
    return static_cast<HBRUSH>(m_brRadio.GetSafeHandle());
  }
  return ctlColor == CTLCOLOR_DLG ? static_cast<HBRUSH>(m_brBody.GetSafeHandle()) : brush;
}
