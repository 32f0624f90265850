// The licence agreement viewer: the lines of the install folder's eula.dat.
#pragma once

#include <functional>
#include <vector>

#include "controls/CGdipButton.h"
#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "platform/afx/afx_dialog.h"
#include "platform/afx/afx_listctrl.h"

class CEulaDlg : public CDialog {
  DECLARE_DYNAMIC(CEulaDlg)
 public:
  enum { IDD = 257 };
  explicit CEulaDlg(CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  CListCtrl m_list;

  // The document's lines with the rows of its table (second column at one
  // character column, after a run of spaces) padded so that the second
  // column starts at one pixel place in a font of these text widths.
  static std::vector<CString> LayOutTable(const std::vector<CString>& lines,
                                          const std::function<int(const CString&)>& width);

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  CBrush m_brWhite;
  CIconButton m_btnClose;
  CXColorStatic m_stBand, m_stTitle;
  CGdipButton m_btnBandClose;
};
