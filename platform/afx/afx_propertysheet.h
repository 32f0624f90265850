// CPropertySheet: pages in one window. In wizard mode (PSH_WIZARD) the
// pages follow one another with Back, Next, Finish and Cancel; otherwise the
// sheet shows its active page with OK and Cancel.
#pragma once

#include <vector>

#include "platform/afx/afx_dialog.h"
#include "platform/afx/afx_propertypage.h"

// CPropertySheet fills in dwSize and works from dwFlags and nStartPage; its caption, parent and
// page list are kept in members of the class instead.
struct PROPSHEETHEADERW {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  LPCWSTR pszCaption;
  UINT nPages;
  UINT nStartPage;
};
typedef PROPSHEETHEADERW PROPSHEETHEADER;

inline constexpr DWORD PSH_DEFAULT = 0x00000000;
inline constexpr DWORD PSH_HASHELP = 0x00000200;
inline constexpr DWORD PSH_MODELESS = 0x00000400;
inline constexpr DWORD PSH_NOAPPLYNOW = 0x00000080;
inline constexpr DWORD PSH_WIZARD = 0x00000020;

// Numbers above WM_USER belong to the window class that receives them; the sheet's message map
// ties these four to its handlers.
inline constexpr UINT PSM_SETCURSEL = WM_USER + 101;
inline constexpr UINT PSM_PRESSBUTTON = WM_USER + 111;
inline constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;
inline constexpr UINT PSM_SETFINISHTEXTW = WM_USER + 121;

// Bits to be combined in one call, since a bit left out disables its button.
inline constexpr DWORD PSWIZB_BACK = 0x00000001;
inline constexpr DWORD PSWIZB_NEXT = 0x00000002;
inline constexpr DWORD PSWIZB_FINISH = 0x00000004;
inline constexpr DWORD PSWIZB_DISABLEDFINISH = 0x00000008;

inline constexpr int PSBTN_BACK = 0;
inline constexpr int PSBTN_NEXT = 1;
inline constexpr int PSBTN_FINISH = 2;
inline constexpr int PSBTN_OK = 3;
inline constexpr int PSBTN_CANCEL = 5;

inline constexpr int ID_WIZBACK = 0x3023;
inline constexpr int ID_WIZNEXT = 0x3024;
inline constexpr int ID_WIZFINISH = 0x3025;

// Pages are added first, then DoModal runs the sheet. Page pointers are neither copied nor
// deleted, so each page must outlive its time in the sheet.
class CPropertySheet : public CDialog {
  DECLARE_DYNAMIC(CPropertySheet)
 public:
  CPropertySheet();
  explicit CPropertySheet(UINT idCaption, CWnd* parent = nullptr, UINT selectPage = 0);
  explicit CPropertySheet(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
  ~CPropertySheet() override;

  void AddPage(CPropertyPage* page);
  void RemovePage(int index);
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int index) const;
  CPropertyPage* GetActivePage() const { return GetPage(m_nActive); }
  int GetActiveIndex() const { return m_nActive; }
  int GetPageIndex(CPropertyPage* page) const;
  BOOL SetActivePage(int index);
  // A page not in the sheet becomes index -1, and the result is FALSE.
  BOOL SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
  // Call before DoModal, which picks the buttons from this flag while building the template.
  void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
  BOOL IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }
  // Sent as a message to the sheet's window, so it has an effect only while that window exists,
  // for instance from a page's OnSetActive.
  void SetWizardButtons(DWORD flags) { SendMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags)); }
  void SetFinishText(LPCTSTR text) { SendMessage(PSM_SETFINISHTEXTW, 0, reinterpret_cast<LPARAM>(text)); }
  // FALSE for an unknown button number; TRUE means the command was sent, not that a page accepted
  // it.
  BOOL PressButton(int button) { return static_cast<BOOL>(SendMessage(PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0)); }
  void SetTitle(LPCTSTR text, UINT = 0);

  // Wizard: ID_WIZFINISH or IDCANCEL; otherwise IDOK or IDCANCEL.
  INT_PTR DoModal() override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;

  PROPSHEETHEADER m_psh;

 protected:
  afx_msg LRESULT OnSetWizButtons(WPARAM, LPARAM);
  afx_msg LRESULT OnPressButton(WPARAM, LPARAM);
  afx_msg LRESULT OnSetCurSel(WPARAM, LPARAM);
  afx_msg LRESULT OnSetFinishText(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void Navigate(LRESULT target, int step);
  void Finish();
  int IndexOfTemplate(LRESULT id) const;

  // In display order; Back and Next walk this order.
  std::vector<CPropertyPage*> m_pages;
  // Index into m_pages, or -1 while no page is active.
  int m_nActive = -1;
  CString m_strCaption;
  int m_nTemplateId = 0;
};
