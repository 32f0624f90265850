/*
 * Draws a push button from its face up: frame, edge, corner mark, image, caption and focus
 * rectangle. The setters change image, layout or colours and invalidate the window, and DrawItem
 * then reads the members when Windows asks for a paint. The button owns its icon and bitmaps, so
 * both loaders first free what was there. Margin and gap setters turn automatic layout on, the two
 * position setters turn it off, and the last one called decides for image and caption together.
 */
#include "controls/CSXButton.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CSXButton, CButton)

CSXButton::~CSXButton() { DropImages(); }

void CSXButton::DropImages() {
  if (m_hIcon) ::DestroyIcon(m_hIcon);
  if (m_hBitmap) ::DeleteObject(m_hBitmap);
  if (m_hBitmapDisabled) ::DeleteObject(m_hBitmapDisabled);
  // Cleared so that a later call can't free a handle twice and HasImage stops reporting an image.
  m_hIcon = nullptr;
  m_hBitmap = m_hBitmapDisabled = nullptr;
}

void CSXButton::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  // Without the owner-draw style Windows sends no draw requests and DrawItem would not run.
  ModifyStyle(0, BS_OWNERDRAW);
}

BOOL CSXButton::SetIcon(UINT iconId, int width, int height) {
  DropImages();
  // A failed load leaves the handle null: the old image is gone and the button shows its caption
  // alone.
  m_hIcon = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCE(iconId), IMAGE_ICON, width,
                                            height, LR_DEFAULTCOLOR));
  m_nImageWidth = width;
  m_nImageHeight = height;
  Repaint();
  return m_hIcon != nullptr;
}

// Two copies of the bitmap: the mapped colour becomes the button face, and
// white for the disabled look.
BOOL CSXButton::SetBitmap(UINT bitmapId, int width, int height, COLORREF mapColour) {
  DropImages();
  // Loads a fresh copy on each call, since the recolouring alters the pixels. A mapColour of -1
  // skips it, and both copies then look the same.
  auto make = [&](COLORREF to) -> HBITMAP {
    CBitmap b;
    if (!b.LoadBitmap(bitmapId)) return nullptr;
    BITMAP bm{};
    b.GetBitmap(&bm);
    if (mapColour != static_cast<COLORREF>(-1)) {
      CDC dc;
      dc.CreateCompatibleDC(nullptr);
      CBitmap* old = dc.SelectObject(&b);
      for (int y = 0; y < bm.bmHeight; ++y)
        for (int x = 0; x < bm.bmWidth; ++x)
          if (dc.GetPixel(x, y) == mapColour) dc.SetPixel(x, y, to);
      // The bitmap must leave this DC before its handle is passed on, as a bitmap can be selected
      // into one DC at a time.
      dc.SelectObject(old);
    }
    HBITMAP h = static_cast<HBITMAP>(b.Detach());
    // LR_COPYDELETEORG frees the unscaled bitmap, so one handle remains to be owned.
    if (bm.bmWidth != width || bm.bmHeight != height)
      h = static_cast<HBITMAP>(::CopyImage(h, IMAGE_BITMAP, width, height, LR_COPYDELETEORG));
    return h;
  };
  m_hBitmap = make(::GetSysColor(COLOR_BTNFACE));
  m_hBitmapDisabled = make(RGB(255, 255, 255));
  m_nImageWidth = width;
  m_nImageHeight = height;
  Repaint();
  return m_hBitmap != nullptr;
}

void CSXButton::SetColorMark(COLORREF colour) {
  m_clrMark = colour;
  m_bUseColorMark = TRUE;
  Repaint();
}

int CSXButton::SetImageMargin(int margin) {
  m_bAutoLayout = TRUE;
  // Invalidating only queues a paint, so the value stored on the next line is in place when
  // DrawItem runs.
  Repaint();
  return std::exchange(m_nImageMargin, margin);
}

int CSXButton::SetTextGap(int gap) {
  m_bAutoLayout = TRUE;
  Repaint();
  return std::exchange(m_nTextGap, gap);
}

CPoint CSXButton::SetImagePos(CPoint p) {
  m_bAutoLayout = FALSE;
  Repaint();
  return std::exchange(m_ptImage, p);
}

CPoint CSXButton::SetTextPos(CPoint p) {
  m_bAutoLayout = FALSE;
  Repaint();
  return std::exchange(m_ptText, p);
}

BOOL CSXButton::SetDefaultButton(BOOL on) {
  if (m_hWnd) {
    CWnd* owner = GetOwner() ? GetOwner() : GetParent();
    if (owner) owner->SendMessage(DM_SETDEFID, static_cast<WPARAM>(GetDlgCtrlID()), 0);
  }
  BOOL old = std::exchange(m_bDefault, on);
  Repaint();
  return old;
}

void CSXButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  CDC* dc = CDC::FromHandle(dis->hDC);
  CRect item(dis->rcItem);
  const bool pressed = (dis->itemState & ODS_SELECTED) != 0;
  const bool disabled = (dis->itemState & ODS_DISABLED) != 0;
  const bool focus = (dis->itemState & ODS_FOCUS) != 0;
  // A pure focus change needs no full repaint: DrawFocusRect inverts pixels, so a second call on
  // the same rectangle removes it. The inset must therefore match the one at the end of this
  // method.
  if (dis->itemAction == ODA_FOCUS) {
    CRect f = item;
    const int side = std::min(f.Width(), f.Height());
    // Small buttons get a smaller inset: a shorter side of 8 gives 2, one of 20 gives 3.
    const int inset = side <= 15 ? side / 4 : 3;
    f.DeflateRect(inset, inset);
    dc->DrawFocusRect(&f);
    m_nLastAction = dis->itemAction;
    m_nLastState = dis->itemState;
    return;
  }
  CRect frame = item;
  if (m_bDefault) {
    CBrush black(RGB(0, 0, 0));
    dc->FrameRect(&frame, &black);
    frame.DeflateRect(1, 1);
  }
  dc->FillSolidRect(&frame, ::GetSysColor(COLOR_BTNFACE));
  CRect edge = frame;
  dc->DrawEdge(&edge, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  const int shift = pressed ? 1 : 0;
  CRect client;
  GetClientRect(&client);
  const int midY = client.Height() / 2;
  if (m_bUseColorMark) {
    CPen pen(PS_SOLID, 1, m_clrMark);
    CPen* old = dc->SelectObject(&pen);
    // Forms a corner triangle. LineTo leaves out its end point, so the rows are 7, 6, 5 px and so
    // on down to none for the last.
    for (int i = 0; i < 8; ++i) {
      dc->MoveTo(item.left + 1 + shift, item.top + 1 + i + shift);
      dc->LineTo(item.left + 8 - i + shift, item.top + 1 + i + shift);
    }
    dc->SelectObject(old);
  }
  CString text;
  GetWindowText(text);
  int imgX = 0;
  if (HasImage()) {
    imgX = m_bAutoLayout ? item.left + m_nImageMargin - (text.IsEmpty() ? 1 : 0) : m_ptImage.x;
    // A y of -1 centres the image even with fixed positions: in a client height of 24, a 16 px
    // image starts at 12 - 8 = 4.
    int imgY = (m_bAutoLayout || m_ptImage.y == -1) ? midY - m_nImageHeight / 2 : m_ptImage.y;
    if (m_hIcon) {
      ::DrawIconEx(dis->hDC, imgX + shift, imgY + shift, m_hIcon, m_nImageWidth, m_nImageHeight, 0, nullptr, DI_NORMAL);
    } else if (HBITMAP b = disabled && m_hBitmapDisabled ? m_hBitmapDisabled : m_hBitmap) {
      CDC src;
      src.CreateCompatibleDC(dc);
      HGDIOBJ old = ::SelectObject(src.GetSafeHdc(), b);
      dc->BitBlt(imgX + shift, imgY + shift, m_nImageWidth, m_nImageHeight, &src, 0, 0, SRCCOPY);
      ::SelectObject(src.GetSafeHdc(), old);
    }
  }
  if (!text.IsEmpty()) {
    CFont* font = GetFont();
    CFont* oldFont = font ? dc->SelectObject(font) : nullptr;
    CSize size = dc->GetTextExtent(text);
    int x, y;
    if (!m_bAutoLayout) {
      x = m_ptText.x;
      y = m_ptText.y;
    } else if (!HasImage()) {
      x = (client.Width() - size.cx) / 2;
      y = midY - 1 - size.cy / 2;
    } else {
      // Held at 0 for narrow buttons, so the caption never starts left of the image: a width of 30
      // with a 16 px image and default spacing gives -2, hence 0, and x is 28.
      const int rest = std::max(0, static_cast<int>(client.Width() - imgX - m_nTextGap - m_nImageWidth - m_nImageMargin));
      x = rest / 2 + m_nTextGap + m_nImageWidth + m_nImageMargin;
      y = midY - 1 - size.cy / 2;
    }
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(disabled ? ::GetSysColor(COLOR_GRAYTEXT) : ::GetSysColor(COLOR_BTNTEXT));
    dc->TextOut(x + shift, y + shift, text);
    if (oldFont) dc->SelectObject(oldFont);
  }
  if (!disabled && (focus || (dis->itemAction & ODA_FOCUS))) {
    CRect f = item;
    const int side = std::min(f.Width(), f.Height());
    const int inset = side <= 15 ? side / 4 : 3;
    f.DeflateRect(inset, inset);
    dc->DrawFocusRect(&f);
  }
  m_nLastAction = dis->itemAction;
  m_nLastState = dis->itemState;
}
