// The Effects tab's list of named effects. It takes its own click: the skin
// frame around it becomes its parent, so the tab never sees the list's
// notifications.
#pragma once

#include <functional>

#include "platform/afxwin.h"

class listEffect : public CListCtrl {
  DECLARE_DYNAMIC(listEffect)
 public:
  listEffect() = default;
  ~listEffect() override = default;

  // Called with the clicked item (-1 off the items).
  std::function<void(int item)> m_onClick;

 protected:
  // A thumb drag of the skinned bars: the list follows the thumb with its
  // own row-by-row handling and the drag counts as taken (1).
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnNMClick(NMHDR* nm, LRESULT* result);
  DECLARE_MESSAGE_MAP()
};
