// The popup of a drop-down list button: a top-most bordered window owned by
// the button, holding its list.
#pragma once

#include "controls/CDropList.h"
#include "platform/afxwin.h"

class CDropButton;

class CListWnd : public CWnd {
  DECLARE_DYNAMIC(CListWnd)
 public:
  CListWnd() = default;
  ~CListWnd() override = default;

  BOOL Create(CDropButton* button);
  CDropList* GetList() { return &m_list; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnWindowPosChanged(WINDOWPOS* pos);
  afx_msg void OnSelChange();
  afx_msg void OnPickedByKey();
  DECLARE_MESSAGE_MAP()

 private:
  CDropButton* m_pButton = nullptr;
  CDropList m_list;
};
