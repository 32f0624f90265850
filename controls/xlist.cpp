/*
 * Lets the tree paint itself into a bitmap, then swaps the window colour for the skin's list
 * colour. A one-bit mask marks the pixels in the window colour; the items and the new background
 * are each cut out with it, joined, and copied to the screen in one step.
 */
#include "controls/xlist.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(xlist, CTreeCtrl)

BEGIN_MESSAGE_MAP(xlist, CTreeCtrl)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {
constexpr COLORREF kListFill = 0x423838;
}

// OnPaint covers the clip box itself, so erasing first would only flicker.
BOOL xlist::OnEraseBkgnd(CDC*) { return TRUE; }

// Every object made here is freed before the paint ends, and the mask is
// exactly the clip box (a wider mask read past the image).
void xlist::OnPaint() {
  CPaintDC dc(this);
  CRect clip, client;
  dc.GetClipBox(&clip);
  GetClientRect(&client);
  clip.IntersectRect(&clip, &client);
  if (clip.IsRectEmpty()) return;
  const int w = clip.Width(), h = clip.Height();

  CDC mem;
  mem.CreateCompatibleDC(&dc);
  CBitmap image;
  // The image is client-sized so that the tree draws at its usual coordinates; the mask and the
  // output are only as large as the clip box.
  image.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
  CBitmap* oldImage = mem.SelectObject(&image);
  mem.IntersectClipRect(&clip);
  DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(mem.GetSafeHdc()), 0);

  CDC maskDC;
  maskDC.CreateCompatibleDC(&dc);
  CBitmap mask;
  mask.CreateBitmap(w, h, 1, 1, nullptr);
  CBitmap* oldMask = maskDC.SelectObject(&mask);
  // Copying colour to monochrome turns pixels equal to the source's background colour into 1 and
  // all others into 0.
  mem.SetBkColor(::GetSysColor(COLOR_WINDOW));
  maskDC.BitBlt(0, 0, w, h, &mem, clip.left, clip.top, SRCCOPY);

  // Off screen first, so the screen gets one finished picture.
  mem.SetBkColor(RGB(0, 0, 0));
  // In a copy from monochrome, 0 bits take the text colour and 1 bits the background colour: items
  // are ANDed with white and stay, the background goes black.
  mem.SetTextColor(RGB(255, 255, 255));
  mem.BitBlt(clip.left, clip.top, w, h, &maskDC, 0, 0, SRCAND);

  CDC out;
  out.CreateCompatibleDC(&dc);
  CBitmap outBmp;
  outBmp.CreateCompatibleBitmap(&dc, w, h);
  CBitmap* oldOut = out.SelectObject(&outBmp);
  CBrush fill(kListFill);
  CRect local(0, 0, w, h);
  out.FillRect(&local, &fill);
  // The colours are reversed here: the fill stays around the items and their pixels go black, so
  // the OR below adds them unchanged.
  out.SetBkColor(RGB(255, 255, 255));
  out.SetTextColor(RGB(0, 0, 0));
  out.BitBlt(0, 0, w, h, &maskDC, 0, 0, SRCAND);
  out.BitBlt(0, 0, w, h, &mem, clip.left, clip.top, SRCPAINT);
  dc.BitBlt(clip.left, clip.top, w, h, &out, 0, 0, SRCCOPY);

  // A bitmap still selected into a DC cannot be deleted, so the old ones go back before the
  // destructors run.
  out.SelectObject(oldOut);
  maskDC.SelectObject(oldMask);
  mem.SelectObject(oldImage);
}
