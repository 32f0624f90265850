/*
 * Runs the button part of a drop-down list: it creates the popup, places it under the button and
 * passes picks on. CreateDropList must succeed before the list can open. A press leads to
 * ShowDropList or, for the two colour ids, to PickColour, which writes straight into the
 * application's fields. A pick comes back as WM_DROPLIST_SELECT, can change the caption and is
 * posted to the parent; the caption later decides which row is highlighted on opening.
 */
#include "controls/CDropButton.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "app/BrannochApp.h"
#include "controls/focus_mark.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CDropButton, CButton)

BEGIN_MESSAGE_MAP(CDropButton, CButton)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_SETFOCUS()
  ON_WM_GETDLGCODE()
  ON_WM_SIZE()
  ON_WM_NCPAINT()
  ON_MESSAGE(WM_DROPLIST_SELECT, OnDropListSelect)
END_MESSAGE_MAP()

namespace {
constexpr COLORREF kArrow = 0xE57E00;
constexpr COLORREF kNcFrame = 0x9B9595;
// Has its top byte set, which RGB never does, so it cannot be mistaken for a real colour.
constexpr COLORREF kNoColour = static_cast<COLORREF>(-1);
}  // namespace

CDropButton::~CDropButton() {
  // The window goes first; m_pPopup, declared last, is then freed before the font its list may
  // use.
  if (m_pPopup && m_pPopup->m_hWnd) m_pPopup->DestroyWindow();
}

BOOL CDropButton::CreateDropList(const CString& caption, const RECT& rect, CWnd* parent, UINT id, COLORREF face,
                                 COLORREF hover_face, COLORREF text, COLORREF text2, CFont* font,
                                 COLORREF list_colour) {
  // The main window reads WM_USER+102 as a new list row.
  if (!parent || parent == AfxGetMainWnd()) return FALSE;
  auto* app = static_cast<CBrannochApp*>(AfxGetApp());
  bool light = app && app->m_bDropButtonLightBorder;
  // An earlier attempt that failed may have left these objects, and each must be empty before it
  // is created again.
  m_borderPen.DeleteObject();
  m_borderPen.CreatePen(PS_SOLID, 1, light ? 0x6C6060 : 0x433939);
  m_arrowPen.DeleteObject();
  m_arrowPen.CreatePen(PS_SOLID, 1, kArrow);
  m_normalBrush.DeleteObject();
  m_hoverBrush.DeleteObject();
  if (face == kNoColour) {
    m_normalBrush.CreateSolidBrush(0xCDD9DD);
    m_hoverBrush.CreateSolidBrush(0xD9E5E9);
  } else {
    m_normalBrush.CreateSolidBrush(face);
    m_hoverBrush.CreateSolidBrush(hover_face == kNoColour ? face : hover_face);
  }
  m_arrowBrush.DeleteObject();
  m_arrowBrush.CreateSolidBrush(kArrow);
  m_frameBrush.DeleteObject();
  m_frameBrush.CreateSolidBrush(kNcFrame);
  m_crText = text == kNoColour ? 0 : text;
  m_crText2 = text2 == kNoColour ? 0 : text2;
  if (font && font->GetSafeHandle()) {
    // The caller's font is only pointed to and must outlive the button.
    m_pFont = font;
  } else {
    if (!m_ownFont.GetSafeHandle()) m_ownFont.CreateFont(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
    m_pFont = &m_ownFont;
  }
  // Pens, brushes and font come first because the window is created visible and can be painted at
  // once.
  if (!Create(caption, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, rect, parent, id)) return FALSE;
  SetFont(m_pFont, FALSE);
  GetClientRect(&m_rcClient);
  m_nListWidth = m_rcClient.Width();
  m_pPopup = std::make_unique<CListWnd>();
  if (!m_pPopup->Create(this)) {
    // Undoes the half-made button, so FALSE leaves no window behind.
    m_pPopup.reset();
    DestroyWindow();
    return FALSE;
  }
  m_pPopup->GetList()->SetItemFont(m_pFont);
  m_pPopup->GetList()->SetHighlightColor(list_colour);
  m_pParent = parent;
  m_nId = id;
  return TRUE;
}

// Only the low byte of each component counts: 0, 126, 229 gives "007ee5", and a component of 300
// gives "2c".
CString CDropButton::ColourText(int first, int second, int third) {
  CString s;
  s.Format(L"%02x%02x%02x", first & 0xFF, second & 0xFF, third & 0xFF);
  return s;
}

void CDropButton::ShowDropList() {
  if (!m_pPopup) return;
  CDropList* list = m_pPopup->GetList();
  CRect button = m_rcClient;
  ClientToScreen(&button);
  int h = m_nMaxListHeight;
  int n = list->GetCount();
  int item = list->ItemHeight();
  // Shrinks to the rows: 5 rows of 16 give 80 under a limit of 100, while 10 rows stay at 100 and
  // scroll.
  if (n > 0 && n * item < h) h = n * item;
  m_rcPopup = CRect(button.left, button.bottom - 1, button.left + m_nListWidth, button.bottom + h);
  m_pPopup->SetWindowPos(nullptr, m_rcPopup.left, m_rcPopup.top, m_rcPopup.Width(), h + 1,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  CRect inner;
  list->GetWindowRect(&inner);
  // If the list does not end level with the popup, the popup is placed again around it, one pixel
  // larger on each side.
  if (inner.bottom != m_rcPopup.bottom) {
    inner.bottom = m_rcPopup.bottom;
    inner.InflateRect(1, 1);
    m_pPopup->SetWindowPos(nullptr, inner.left, inner.top, inner.Width(), inner.Height(),
                           SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The mouse handlers test against this rectangle, so it must hold the final place.
  m_pPopup->GetWindowRect(&m_rcPopup);
  // The list opens on the pick its caption shows, so the arrows start there.
  CString caption;
  GetWindowText(caption);
  list->HighlightPick(caption);
  m_pPopup->ShowWindow(SW_SHOWNORMAL);
  list->SetFocus();
}

void CDropButton::OnMouseMove(UINT flags, CPoint point) {
  bool shown = IsDropListShown();
  // Without the capture no move would arrive once the pointer is outside, and m_bHover would stay
  // set.
  if (!m_bHover && !shown && GetCapture() != this) SetCapture();
  CPoint screen = point;
  ClientToScreen(&screen);
  CRect button;
  GetWindowRect(&button);
  if (!button.PtInRect(screen)) {
    if (shown) {
      if (!m_rcPopup.PtInRect(screen)) m_pPopup->ShowWindow(SW_HIDE);
    } else {
      m_bHover = false;
      Invalidate();
      if (GetCapture() == this) ::ReleaseCapture();
    }
  } else if (!m_bHover && !shown) {
    m_bHover = true;
    Invalidate();
  }
  CButton::OnMouseMove(flags, point);
}

void CDropButton::OnLButtonDown(UINT flags, CPoint point) {
  m_bHover = false;
  CButton::OnLButtonDown(flags, point);
  if (IsDropListShown()) {
    CPoint screen = point;
    ClientToScreen(&screen);
    if (!m_rcPopup.PtInRect(screen)) m_pPopup->ShowWindow(SW_HIDE);
    return;
  }
  if (m_nId == kFormatLabelId) return;
  if (m_nId == kWatermarkColourId || m_nId == kSubtitleColourId) {
    // The base class captures the mouse for the press; the modal dialog needs it free.
    if (GetCapture() == this) ::ReleaseCapture();
    PickColour();
    return;
  }
  // The popup must get the mouse: no capture stays with the button.
  if (GetCapture() == this) ::ReleaseCapture();
  ShowDropList();
}

COLORREF CDropButton::CurrentColour(const CBrannochApp& app) const {
  if (m_nId == kSubtitleColourId) {
    // Six hexadecimal digits, blue first.
    const std::wstring t = app.m_strSubtitleColour.GetString();
    // wcstoul would also take signs, blanks and a 0x prefix, so anything but six digits counts as
    // white. "E57E00" gives red 0, green 126, blue 229.
    if (t.size() != 6 || t.find_first_not_of(L"0123456789abcdefABCDEF") != std::wstring::npos)
      return RGB(255, 255, 255);
    const unsigned long v = std::wcstoul(t.c_str(), nullptr, 16);
    return RGB(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
  }
  // Clamped before the cast, which would turn 300 into 44.
  auto part = [&](int i) { return static_cast<BYTE>(std::clamp(app.m_clrWatermarkTextLive[i], 0, 255)); };
  return RGB(part(0), part(1), part(2));
}

void CDropButton::PickColour() {
  auto* app = static_cast<CBrannochApp*>(AfxGetApp());
  // The dialog opens on the colour in use (white by default), not on black.
  CColorDialog dialog(app ? CurrentColour(*app) : RGB(255, 255, 255), CC_RGBINIT, nullptr);
  if (dialog.DoModal() != IDOK) return;
  COLORREF c = dialog.GetColor();
  if (!app) return;
  int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  // The two texts differ in order: red 10, green 20, blue 30 is "1e140a" for the subtitle and
  // "0a141e" for the mark.
  if (m_nId == kSubtitleColourId) {
    app->m_strSubtitleColour = ColourText(b, g, r);
  } else {
    app->m_clrWatermarkTextLive[0] = r;
    app->m_clrWatermarkTextLive[1] = g;
    app->m_clrWatermarkTextLive[2] = b;
    app->m_strMarkColour = ColourText(r, g, b);
  }
}

// A list button is no command: Return in its dialog presses the dialog's
// default button, also right after a pick left the focus here.
UINT CDropButton::OnGetDlgCode() { return DLGC_BUTTON; }

void CDropButton::OnSetFocus(CWnd* old) {
  CButton::OnSetFocus(old);
  if (IsDropListShown()) m_pPopup->GetList()->SetFocus();
}

void CDropButton::OnSize(UINT type, int cx, int cy) {
  CButton::OnSize(type, cx, cy);
  GetClientRect(&m_rcClient);
}

void CDropButton::OnNcPaint() {
  // Default painting comes first, or it could cover the frame.
  Default();
  CWindowDC dc(this);
  CRect rc;
  GetWindowRect(&rc);
  rc.OffsetRect(-rc.left, -rc.top);
  if (m_frameBrush.GetSafeHandle()) dc.FrameRect(&rc, &m_frameBrush);
}

LRESULT CDropButton::OnDropListSelect(WPARAM index, LPARAM) {
  CDropList* list = GetDropList();
  int picked = static_cast<int>(index);
  if (m_bAutoCaption && list && picked >= 0 && picked < list->GetCount()) {
    CString text;
    list->GetText(picked, text);
    SetWindowText(text);
    Invalidate();
  }
  // Posted, not sent: the parent handles the pick after the saved index below is set.
  if (m_pParent && m_pParent->m_hWnd) m_pParent->PostMessage(WM_DROPLIST_SELECT, m_nId, static_cast<LPARAM>(picked));
  if (list) list->SetSavedIndex(picked);
  return 1;
}

void CDropButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  CDC* dc = CDC::FromHandle(dis->hDC);
  CRect rc(dis->rcItem);
  int saved = dc->SaveDC();
  dc->SelectObject(&m_borderPen);
  dc->SelectObject(m_bHover ? &m_hoverBrush : &m_normalBrush);
  dc->Rectangle(&rc);
  if (m_pFont) dc->SelectObject(m_pFont);
  CString caption;
  GetWindowText(caption);
  CSize m = dc->GetTextExtent(L"M", 1);
  CSize t = dc->GetTextExtent(caption.IsEmpty() ? CString(L" ") : caption);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(m_crText);
  if (static_cast<UINT>(GetDlgCtrlID()) == kFormatLabelId) {
    CRect textRc(5, 0, m_rcClient.right, m_rcClient.bottom);
    dc->DrawText(caption, &textRc, DT_SINGLELINE | DT_VCENTER);
  } else {
    // With both right edges at 100 and an M 9 wide, the arrow runs from x 86 to 94 with its tip at
    // 90, and the caption ends at 81.
    int x = rc.right - m.cx - 5;
    int y = (rc.bottom - t.cy - rc.top) / 2 + m.cy / 3;
    POINT arrow[3] = {{x, y}, {x + m.cx - 1, y}, {x + m.cx / 2, y + m.cx / 2}};
    dc->SelectObject(&m_arrowPen);
    dc->SelectObject(&m_arrowBrush);
    dc->Polygon(arrow, 3);
    CRect textRc(5, 0, m_rcClient.right - m.cx - 10, m_rcClient.bottom);
    dc->DrawText(caption, &textRc, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  }
  if (dis->itemState & ODS_FOCUS) DrawFocusMark(dc, rc);
  // Takes the pens, brushes and font out of the DC again.
  dc->RestoreDC(saved);
}
