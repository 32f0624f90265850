#include "ui/YesNoMsg.h"

#include "app/BrannochApp.h"
#include "platform/afx/afx_msgmap.h"
#include "ui/dialog_helpers.h"

IMPLEMENT_DYNAMIC(YesNoMsg, CDialogEx)

BEGIN_MESSAGE_MAP(YesNoMsg, CDialogEx)
  ON_WM_CTLCOLOR()
  ON_WM_LBUTTONDOWN()
  ON_BN_CLICKED(1275, OnBnClickedClose)
  ON_WM_CLOSE()
  ON_BN_CLICKED(IDOK, OnBnClickedNo)
END_MESSAGE_MAP()

YesNoMsg::YesNoMsg(CWnd* parent) : CDialogEx(IDD, parent) {}

CString YesNoMsg::TitleOf(int code) {
  switch (code) {
    case 1: return L"Exit";
    case 2: return L"Close Editor";
    case 3: return L"Saving";
    case 4: return L"Stop";
    default: return CString();
  }
}

void YesNoMsg::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  DDX_Control(dx, 1256, m_stcLineLeft);
  DDX_Control(dx, 1257, m_stcLineBottom);
  DDX_Control(dx, 1258, m_stcLineRight);
  DDX_Control(dx, 1265, m_stcTitle);
  DDX_Control(dx, 1266, m_stcBand);
  DDX_Control(dx, 1264, m_stcText);
  DDX_Control(dx, IDOK, m_btnNo);
  DDX_Control(dx, IDCANCEL, m_btnYes);
  DDX_Control(dx, 1275, m_btnClose);
  DDX_Control(dx, 1279, m_btnPicture);
}

BOOL YesNoMsg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  CBrannochApp& app = App();
  m_brBody.CreateSolidBrush(0x6C6060);
  SetBackgroundColor(0x6C6060, FALSE);
  const CString coded = TitleOf(app.m_nQuestionTitle);
  const CString title = coded.IsEmpty() ? CString(L"Orvandel") : coded;
  CXColorStatic* lines[3] = {&m_stcLineLeft, &m_stcLineRight, &m_stcLineBottom};
  StyleMessageBoxBody(this, &m_stcText, &m_stcTitle, &m_stcBand, lines, &m_btnPicture, app.m_strMessage, title);
  for (CIconButton* b : {&m_btnNo, &m_btnYes}) {
    b->m_crText = 0xFFFFFF;
    b->UpdateCaptionFont();
  }
  m_btnClose.LoadNormalImage(196, L"PNG");
  if (app.m_bQuestionHideClose == 1) {
    m_btnClose.ShowWindow(SW_HIDE);
    app.m_bQuestionHideClose = 0;
  }
  if (!coded.IsEmpty()) {
    m_btnPicture.LoadNormalImage(255, L"PNG");
    m_btnPicture.Invalidate();
  }
  app.m_nQuestionTitle = 0;
  // Yes, the first button, holds the focus and is the default Return presses.
  SetDefID(IDCANCEL);
  SendBandsBehind(this, {1266});
  m_btnPicture.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  return TRUE;
}

BOOL YesNoMsg::PreTranslateMessage(MSG* msg) {
  // Esc is the box's close: the dialog manager's IDCANCEL would be Yes here.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
    OnBnClickedClose();
    return TRUE;
  }
  if (PassButtonKeys(msg)) return FALSE;
  return CDialogEx::PreTranslateMessage(msg);
}

HBRUSH YesNoMsg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  CDialogEx::OnCtlColor(dc, wnd, ctlColor);
  return static_cast<HBRUSH>(m_brBody.GetSafeHandle());
}

void YesNoMsg::OnLButtonDown(UINT flags, CPoint point) {
  DragByClientArea(this, point);
  CDialogEx::OnLButtonDown(flags, point);
}

// Closed by the window manager: the same answer as the box's own close
// button (a dialog's default would be IDCANCEL, which here means Yes).
void YesNoMsg::OnClose() { OnBnClickedClose(); }

void YesNoMsg::OnBnClickedClose() {
  if (App().m_bQuestionCloseIsNo == 1)
    OnOK();
  else
    OnCancel();
}

void YesNoMsg::OnBnClickedNo() {
  CBrannochApp& app = App();
  if (app.m_bEditorSaveQuestion == 0) {
    EndDialog(IDOK);
    return;
  }
  // No to the editor's save question discards the changes: the editor then
  // closes along its Yes road with nothing left to save.
  app.m_bCropApplied = app.m_bEffectsApplied = app.m_bWatermarkApplied = 0;
  app.m_bSubtitleApplied = app.m_bAudioApplied = app.m_bOverlayApplied = 0;
  if (app.m_nEditorCloseKind == 3) app.m_nEditorCloseKind = 0;
  app.m_bEditorSaveQuestion = 0;
  EndDialog(IDCANCEL);
}
