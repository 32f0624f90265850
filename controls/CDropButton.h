// A drop-down list button: an owner-drawn push button that looks like a
// combo box and opens a popup list; a pick is posted to the parent as
// WM_DROPLIST_SELECT (wParam the button's id, lParam the index). Controls
// 1278 and 1279 are colour pickers and 1270 is a label that never opens.
#pragma once

#include <memory>

#include "controls/CListWnd.h"
#include "platform/afxwin.h"

class CBrannochApp;

// Equal to the main window's WM_ADD_LIST_ROW: no drop button may have the
// main window as its parent (CreateDropList refuses it).
inline constexpr UINT WM_DROPLIST_SELECT = WM_USER + 102;

class CDropButton : public CButton {
  DECLARE_DYNAMIC(CDropButton)
 public:
  static constexpr UINT kFormatLabelId = 1270;
  static constexpr UINT kWatermarkColourId = 1278;
  static constexpr UINT kSubtitleColourId = 1279;

  CDropButton() = default;
  ~CDropButton() override;

  // Face colour -1: the default faces; a text colour -1 means black; font
  // null: an own "Arial" of height 15. FALSE when a window cannot be made
  // or the parent is the main window.
  BOOL CreateDropList(const CString& caption, const RECT& rect, CWnd* parent, UINT id, COLORREF face,
                      COLORREF hover_face, COLORREF text, COLORREF text2, CFont* font, COLORREF list_colour);
  void SetMaxListHeight(int height) { m_nMaxListHeight = height; }
  void SetAutoCaption(bool on) { m_bAutoCaption = on; }
  CDropList* GetDropList() { return m_pPopup ? m_pPopup->GetList() : nullptr; }
  CListWnd* GetPopup() { return m_pPopup.get(); }
  BOOL IsDropListShown() const { return m_pPopup && m_pPopup->m_hWnd && m_pPopup->IsWindowVisible(); }
  void ShowDropList();

  // Two lower-case hex digits per component, in the given order.
  static CString ColourText(int first, int second, int third);

  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  // Keys as a combo box takes them: Return and Space go on to the dialog
  // (Return is its default button), they do not open the list.
  BOOL PreTranslateMessage(MSG* msg) override { return CWnd::PreTranslateMessage(msg); }

  int m_nMaxListHeight = 100;

 protected:
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg UINT OnGetDlgCode();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnNcPaint();
  afx_msg LRESULT OnDropListSelect(WPARAM index, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void PickColour();
  // The colour the dialog opens on: the one the button's field holds.
  COLORREF CurrentColour(const CBrannochApp& app) const;

  int m_nListWidth = 0;
  UINT m_nId = 0;
  bool m_bAutoCaption = true;
  bool m_bHover = false;
  CWnd* m_pParent = nullptr;
  CRect m_rcClient;
  CRect m_rcPopup;
  CPen m_borderPen;
  CPen m_arrowPen;
  CFont m_ownFont;
  CFont* m_pFont = nullptr;
  CBrush m_normalBrush;
  CBrush m_hoverBrush;
  CBrush m_arrowBrush;
  CBrush m_frameBrush;
  COLORREF m_crText = 0;
  COLORREF m_crText2 = 0;
  std::unique_ptr<CListWnd> m_pPopup;
};
