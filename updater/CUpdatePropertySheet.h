// The update wizard: two pages in a wizard-mode property sheet.
#pragma once

#include "platform/afx/afx_propertysheet.h"
#include "updater/CUpdateFinalPage.h"
#include "updater/CUpdateProcessPage.h"

// Holds both pages by value, so they live as long as the sheet that is given their addresses. The
// caption comes from a string resource or directly as text. Help clicks are caught and do nothing.
class CUpdatePropertySheet : public CPropertySheet {
  DECLARE_DYNAMIC(CUpdatePropertySheet)
 public:
  CUpdatePropertySheet(UINT idCaption, CWnd* parent = nullptr, UINT selectPage = 0);
  CUpdatePropertySheet(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
  ~CUpdatePropertySheet() override;

  BOOL OnInitDialog() override;

  CUpdateProcessPage m_processPage;
  CUpdateFinalPage m_finalPage;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnHelp() {}
  DECLARE_MESSAGE_MAP()

  CBrush m_brBack;
  COLORREF m_crBack = 0x6C6060;
};
