// CDialog and CDialogEx on the dialog manager (templates of res/dialogs/),
// and dialog data exchange (CDataExchange, DDX_*, DDV_*).
//
// DoModal runs a nested modal loop on the calling thread: the owner (the
// parent's top-level window, else the active window, else the main window)
// and the windows around it are held (orv::platform::ModalHold), sent
// messages are served, every message goes through PreTranslateMessage of the
// windows it passes (CDialog's runs the dialog keys), and the loop ends with
// EndDialog (from any thread: see platform/window.h). Modeless dialogs come
// from Create and live until DestroyWindow.
#pragma once

#include "platform/afx/afx_wnd.h"

class CDataExchange {
 public:
  CDataExchange(CWnd* dlg, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlg) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  BOOL m_bFailed = FALSE;
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id) { return PrepareCtrl(id); }
  // Marks the exchange failed (UpdateData returns FALSE) and focuses the last control.
  void Fail();
  HWND LastControl() const { return m_hWndLastControl; }

 private:
  HWND m_hWndLastControl = nullptr;
};

// Binds `control` to the dialog's control `id` (subclassing it) when the
// object is not bound to a live window yet; an object still bound to another
// live window is moved to this one.
void AFXAPI DDX_Control(CDataExchange* dx, int id, CWnd& control);
void AFXAPI DDX_Text(CDataExchange* dx, int id, CString& value);
void AFXAPI DDX_Text(CDataExchange* dx, int id, int& value);
void AFXAPI DDX_Text(CDataExchange* dx, int id, UINT& value);
void AFXAPI DDX_Text(CDataExchange* dx, int id, long& value);
void AFXAPI DDX_Text(CDataExchange* dx, int id, double& value);
void AFXAPI DDX_Text(CDataExchange* dx, int id, float& value);
void AFXAPI DDX_Check(CDataExchange* dx, int id, int& value);
// id is the first radio button of a group (WS_GROUP); value the index of
// the checked one, -1 for none.
void AFXAPI DDX_Radio(CDataExchange* dx, int id, int& value);
void AFXAPI DDX_CBIndex(CDataExchange* dx, int id, int& index);
void AFXAPI DDX_LBIndex(CDataExchange* dx, int id, int& index);
void AFXAPI DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);
void AFXAPI DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal);
void AFXAPI DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minVal, UINT maxVal);
void AFXAPI DDV_MinMaxDouble(CDataExchange* dx, const double& value, double minVal, double maxVal);

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog();
  explicit CDialog(UINT idTemplate, CWnd* parent = nullptr);
  explicit CDialog(LPCTSTR templateName, CWnd* parent = nullptr);
  ~CDialog() override;

  // Modeless: creates the window from the template (owned by parent, else
  // the main window). FALSE when the template is missing or creation failed.
  virtual BOOL Create(UINT idTemplate, CWnd* parent = nullptr);
  virtual BOOL Create(LPCTSTR templateName, CWnd* parent = nullptr);
  virtual INT_PTR DoModal();
  void EndDialog(int result);

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  BOOL PreTranslateMessage(MSG* msg) override;
  // A command the dialog's map does not take goes on to the thread's object
  // (the application's map: ID_HELP).
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // After set-up: centres a dialog that opened hidden at its template's place.
  void CenterAfterInit(const RECT& before);

  void NextDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
  void PrevDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
  void GotoDlgCtrl(CWnd* ctl) { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ctl->GetSafeHwnd()), 1); }
  void SetDefID(UINT id) { ::SendMessage(m_hWnd, DM_SETDEFID, id, 0); }
  DWORD GetDefID() const { return static_cast<DWORD>(::SendMessage(m_hWnd, DM_GETDEFID, 0, 0)); }
  void MapDialogRect(LPRECT rc) const { ::MapDialogRect(m_hWnd, rc); }

  UINT m_nIDHelp = 0;
  LPCTSTR m_lpszTemplateName = nullptr;
  int m_nModalResult = -1;

 protected:
  BOOL CreateFromTemplate(HWND owner, bool modal);
  bool m_bModal = false;
  DECLARE_MESSAGE_MAP()
};

class CDialogEx : public CDialog {
  DECLARE_DYNAMIC(CDialogEx)
 public:
  CDialogEx() = default;
  explicit CDialogEx(UINT idTemplate, CWnd* parent = nullptr) : CDialog(idTemplate, parent) {}
  explicit CDialogEx(LPCTSTR templateName, CWnd* parent = nullptr) : CDialog(templateName, parent) {}
  // The dialog's background (WM_ERASEBKGND, WM_CTLCOLORDLG).
  void SetBackgroundColor(COLORREF color, BOOL repaint = TRUE);
  void SetBackgroundImage(HBITMAP, int = 0, BOOL = TRUE, BOOL = TRUE) {}

  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);

 protected:
  CBrush m_brBkgr;
  DECLARE_MESSAGE_MAP()
};
