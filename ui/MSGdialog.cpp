/*
 * Shows a modal message box whose text and title code come from the application object and whose
 * badge and fallback title depend on m_bFailure. OnInitDialog reads all three once, so they must
 * be set before the dialog is created. The body brush made there is then handed out for each
 * control's background.
 */
#include "ui/MSGdialog.h"

#include "app/BrannochApp.h"
#include "platform/afx/afx_msgmap.h"
#include "ui/dialog_helpers.h"

IMPLEMENT_DYNAMIC(MSGdialog, CDialogEx)

BEGIN_MESSAGE_MAP(MSGdialog, CDialogEx)
  ON_WM_CTLCOLOR()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

MSGdialog::MSGdialog(CWnd* parent) : CDialogEx(IDD, parent) {}

CString MSGdialog::TitleOf(int code) {
  switch (code) {
    case 1: return L"Convert File";
    case 2: return L"Merge Files";
    case 3: return L"Edit File";
    case 4: return L"Invalid File";
    case 5: return L"Generate GIF";
    case 6:
    case 7: return L"Save";
    case 8: return L"Trim";
    default: return L"Information";
  }
}

// A failure whose caller named no title is still titled as one: the error
// badge under "Information" read as a notice.
CString MSGdialog::TitleFor(int code, bool failure) {
  const CString title = TitleOf(code);
  // The test is on the title's text, so every code outside 1 to 8 counts as unnamed: code 0 with
  // failure gives "Error", while code 3 with failure stays "Edit File".
  return failure && title == L"Information" ? CString(L"Error") : title;
}

void MSGdialog::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  DDX_Control(dx, 1256, m_stcLineLeft);
  DDX_Control(dx, 1257, m_stcLineBottom);
  DDX_Control(dx, 1258, m_stcLineRight);
  DDX_Control(dx, 1265, m_stcTitle);
  DDX_Control(dx, 1266, m_stcBand);
  DDX_Control(dx, 1264, m_stcText);
  DDX_Control(dx, IDOK, m_btnOk);
  DDX_Control(dx, 1280, m_btnPicture);
}

BOOL MSGdialog::OnInitDialog() {
  CDialogEx::OnInitDialog();
  CBrannochApp& app = App();
  m_brBody.CreateSolidBrush(0x6C6060);
  SetBackgroundColor(0x6C6060, FALSE);
  CXColorStatic* lines[3] = {&m_stcLineLeft, &m_stcLineRight, &m_stcLineBottom};
  StyleMessageBoxBody(this, &m_stcText, &m_stcTitle, &m_stcBand, lines, &m_btnPicture, app.m_strMessage,
                      TitleFor(app.m_nMessageTitle, m_bFailure));
  // Cleared after TitleFor has read it, so a later box whose caller sets no code does not inherit
  // this title.
  app.m_nMessageTitle = 0;
  SendBandsBehind(this, {1266});
  m_btnOk.m_crText = 0xFFFFFF;
  m_btnOk.UpdateCaptionFont();
  m_btnPicture.LoadNormalImage(m_bFailure ? kFailurePicture : kInformationPicture, L"PNG");
  m_btnPicture.Invalidate();
  return TRUE;
}

BOOL MSGdialog::PreTranslateMessage(MSG* msg) {
  // FALSE lets the message go on to normal dispatch, bypassing the base class's dialog key
  // handling.
  if (PassButtonKeys(msg)) return FALSE;
  return CDialogEx::PreTranslateMessage(msg);
}

HBRUSH MSGdialog::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  CDialogEx::OnCtlColor(dc, wnd, ctlColor);
  return static_cast<HBRUSH>(m_brBody.GetSafeHandle());
}

void MSGdialog::OnLButtonDown(UINT flags, CPoint point) {
  DragByClientArea(this, point);
  CDialogEx::OnLButtonDown(flags, point);
}
