// CPropertyPage: one page of a property sheet, a child dialog made from its
// template when the sheet first shows it.
#pragma once

#include "platform/afx/afx_dialog.h"

struct PROPSHEETPAGEW {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  LPCWSTR pszTemplate;
  LPCWSTR pszTitle;
  LPARAM lParam;
};
typedef PROPSHEETPAGEW PROPSHEETPAGE;

inline constexpr DWORD PSP_DEFAULT = 0x00000000;
inline constexpr DWORD PSP_USETITLE = 0x00000008;
inline constexpr DWORD PSP_HASHELP = 0x00000020;
inline constexpr DWORD PSP_HIDEHEADER = 0x00000800;

class CPropertySheet;

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
 public:
  CPropertyPage();
  explicit CPropertyPage(UINT idTemplate, UINT idCaption = 0);
  explicit CPropertyPage(LPCTSTR templateName, UINT idCaption = 0);

  // The sheet asks these as the user moves; base behaviour in brackets.
  virtual BOOL OnSetActive();     // [TRUE; the data goes into the controls]
  virtual BOOL OnKillActive();    // [the data comes back; FALSE keeps the page]
  virtual LRESULT OnWizardNext();  // [0: the next page; -1 stays; a template id goes there]
  virtual LRESULT OnWizardBack();  // [0: the page before]
  virtual BOOL OnWizardFinish();   // [TRUE ends the sheet]
  virtual BOOL OnQueryCancel();    // [TRUE lets the sheet close]
  virtual BOOL OnApply();
  virtual void OnReset();
  void OnOK() override;
  void OnCancel() override;
  // Enter and Esc belong to the sheet (its Next, Finish and Cancel).
  BOOL PreTranslateMessage(MSG* msg) override;
  void SetModified(BOOL changed = TRUE) { m_bChanged = changed; }
  CPropertySheet* GetSheet() const { return m_pSheet; }

  PROPSHEETPAGE m_psp;

 protected:
  friend class CPropertySheet;
  // Makes the page's window as a child of the sheet, from its template.
  BOOL CreatePage(CPropertySheet* sheet);
  CPropertySheet* m_pSheet = nullptr;
  CString m_strCaption;
  BOOL m_bChanged = FALSE;
  bool m_bFirstSetActive = true;
};
