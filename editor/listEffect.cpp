#include "editor/listEffect.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(listEffect, CListCtrl)

BEGIN_MESSAGE_MAP(listEffect, CListCtrl)
  ON_NOTIFY_REFLECT(NM_CLICK, OnNMClick)
END_MESSAGE_MAP()

void listEffect::OnNMClick(NMHDR* nm, LRESULT* result) {
  *result = 0;
  if (m_onClick) m_onClick(reinterpret_cast<NMITEMACTIVATE*>(nm)->iItem);
}
