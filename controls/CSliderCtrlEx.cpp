/*
 * Paints colour bands behind a slider's drawing by means of custom draw. AddColor collects value
 * ranges with a start and an end colour, and the range setters may drop them again. At each paint
 * OnCustomDraw first reports a changed position to the callback; if there are bands it then
 * composes a picture of the client area just before the thumb is drawn, using DrawBands and
 * FillSpan for the colours and a mask to keep what the control has already drawn. On request the
 * steps of that composition are saved as bitmap files.
 */
#include "controls/CSliderCtrlEx.h"

#include <algorithm>
#include <cstdio>

#include "platform/afx/afx_msgmap.h"
#include "platform/ole/ole.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/sysfolders.h"

IMPLEMENT_DYNAMIC(CSliderCtrlEx, CSliderCtrl)

BEGIN_MESSAGE_MAP(CSliderCtrlEx, CSliderCtrl)
  ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_HSCROLL()
END_MESSAGE_MAP()

CSliderCtrlEx::CSliderCtrlEx() {
  m_hMsimg32 = ::LoadLibrary(L"msimg32.dll");
  if (m_hMsimg32) m_pGradientFill = reinterpret_cast<void*>(::GetProcAddress(m_hMsimg32, "GradientFill"));
}

CSliderCtrlEx::~CSliderCtrlEx() {
  if (m_hMsimg32) ::FreeLibrary(m_hMsimg32);
}

BOOL CSliderCtrlEx::AddColor(int low, int high, COLORREF start, COLORREF end) {
  const int mn = GetRangeMin(), mx = GetRangeMax();
  // The error mode decides about a band that leaves the slider's range: 0 refuses it silently, a
  // negative mode refuses it with a message box, and a positive one trims it. With a range of 0 to
  // 100, a band from -10 to 120 is then stored as 0 to 100.
  if (low < mn || high > mx) {
    if (m_nRangeErrorMode == 0) return FALSE;
    if (m_nRangeErrorMode < 0) {
      CString text;
      text.Format(L"Bad range (%d,%d) given, must be within (%d,%d)", low, high, mn, mx);
      ::MessageBoxW(m_hWnd, text, L"Bad Color Range given to SliderEx Control", MB_OK | MB_ICONERROR);
      return FALSE;
    }
    low = std::max(low, mn);
    high = std::min(high, mx);
  }
  m_ranges.push_back(clrRange{low, high, start, end});
  return TRUE;
}

void CSliderCtrlEx::SetCallback(PosCallback fn, UINT_PTR first, UINT_PTR second) {
  m_pCallback = fn;
  m_p1 = first;
  m_p2 = second;
}

// Returns the mode in force until now, so that a caller can put it back.
int CSliderCtrlEx::SetRangeErrorMode(int mode) { return std::exchange(m_nRangeErrorMode, mode); }

void CSliderCtrlEx::SetRange(int minimum, int maximum, BOOL redraw) {
  // Tested before the base class call, because the comparison needs the old range.
  if (minimum < GetRangeMin() || maximum > GetRangeMax()) ClearColors();
  CSliderCtrl::SetRange(minimum, maximum, redraw);
}

void CSliderCtrlEx::SetRangeMin(int minimum, BOOL redraw) {
  if (minimum < GetRangeMin()) ClearColors();
  CSliderCtrl::SetRangeMin(minimum, redraw);
}

void CSliderCtrlEx::SetRangeMax(int maximum, BOOL redraw) {
  if (maximum < GetRangeMax()) ClearColors();
  CSliderCtrl::SetRangeMax(maximum, redraw);
}

void CSliderCtrlEx::OnLButtonDown(UINT flags, CPoint point) {
  m_bPressed = TRUE;
  CSliderCtrl::OnLButtonDown(flags, point);
}

void CSliderCtrlEx::OnLButtonUp(UINT flags, CPoint point) {
  m_bPressed = FALSE;
  CSliderCtrl::OnLButtonUp(flags, point);
}

// The value shown for a child slider 1028 in control 1029 is its position.
void CSliderCtrlEx::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  HWND from = reinterpret_cast<HWND>(bar);
  if (from && ::GetDlgCtrlID(from) == 1028) {
    const int p = static_cast<int>(::SendMessage(from, TBM_GETPOS, 0, 0));
    CString text;
    text.Format(L"%3.1f", static_cast<double>(p));
    ::SetDlgItemTextW(m_hWnd, 1029, text);
  }
  CSliderCtrl::OnHScroll(code, pos, bar);
}

void CSliderCtrlEx::FillSpan(CDC* dc, const CRect& r, COLORREF a, COLORREF b, bool vertical) {
  if (r.IsRectEmpty()) return;
  // One line per pixel, each channel interpolated (no gradient library).
  const int n = vertical ? r.Height() : r.Width();
  for (int i = 0; i < n; ++i) {
    // Dividing by n - 1 gives the last line exactly the end colour: a channel going from 0 to 200
    // over 5 pixels takes 0, 50, 100, 150 and 200. The lower bound of 1 avoids a division by zero
    // for a single line.
    const int d = std::max(1, n - 1);
    COLORREF c = RGB(GetRValue(a) + MulDiv(GetRValue(b) - GetRValue(a), i, d),
                     GetGValue(a) + MulDiv(GetGValue(b) - GetGValue(a), i, d),
                     GetBValue(a) + MulDiv(GetBValue(b) - GetBValue(a), i, d));
    c = dc->GetNearestColor(c);
    CRect line = vertical ? CRect(r.left, r.top + i, r.right, r.top + i + 1) : CRect(r.left + i, r.top, r.left + i + 1, r.bottom);
    dc->FillSolidRect(&line, c);
  }
}

// An empty range or a channel no longer than the thumb has no bands.
void CSliderCtrlEx::DrawBands(CDC* dc, const CRect& client) {
  const bool vertical = (GetStyle() & TBS_VERT) != 0;
  CRect ch, th;
  GetChannelRect(&ch);
  GetThumbRect(&th);
  const int mn = GetRangeMin(), mx = GetRangeMax();
  const int chStart = vertical ? ch.top : ch.left, chLen = vertical ? ch.Height() : ch.Width();
  const int thumbLen = vertical ? th.Height() : th.Width();
  // The thumb's centre cannot reach the channel's ends; it travels the channel length less one
  // thumb length, starting half a thumb in. Bands are measured along that path so that their edges
  // line up with the thumb's centre.
  const int usable = chLen - thumbLen;
  if (mx <= mn || usable <= 0) return;
  const int origin = chStart + thumbLen / 2;
  // With a channel from 8, 211 long, and a thumb of 11, usable is 200 and origin 13; in a range of
  // 0 to 100 the value 25 lands at 63. The product is taken in 64 bits so that wide ranges do not
  // overflow.
  auto at = [&](int v) { return origin + static_cast<int>(static_cast<long long>(v - mn) * usable / (mx - mn)); };
  const int edgeEnd = vertical ? client.bottom : client.right;
  // Both start at the opposite edge, so the first band drawn sets them and later bands can only
  // widen the covered span.
  int first = edgeEnd, last = vertical ? client.top : client.left;
  COLORREF before = 0, after = 0;
  bool haveBefore = false, haveAfter = false;
  // Bands are painted in the order they were added, so a later one covers an earlier one where
  // they overlap.
  for (const clrRange& band : m_ranges) {
    // The slider's range may have changed since the band was added, so ends that lie outside it
    // are replaced by the range's own ends.
    int lo = band.lval < mn || band.lval > mx ? mn : band.lval;
    int hi = band.hval > mx || band.hval < mn ? mx : band.hval;
    if (lo == mn) {
      before = band.strColor;
      haveBefore = true;
    }
    if (hi == mx) {
      after = band.endColor;
      haveAfter = true;
    }
    int a = at(lo), b = at(hi);
    CRect span = vertical ? CRect(client.left, a, client.right, b) : CRect(a, client.top, b, client.bottom);
    FillSpan(dc, span, band.strColor, band.endColor, vertical);
    first = std::min(first, a);
    last = std::max(last, b);
  }
  // Fills the strips beyond the thumb centre's travel with the outermost colours. A strip is
  // filled only if some band reaches that end of the range; if several do, the last one added
  // gives the colour.
  if (m_bExtendColors) {
    const int edgeStart = vertical ? client.top : client.left;
    if (haveBefore) {
      CRect r = vertical ? CRect(client.left, edgeStart, client.right, first) : CRect(edgeStart, client.top, first, client.bottom);
      if (!r.IsRectEmpty()) dc->FillSolidRect(&r, before);
    }
    if (haveAfter) {
      CRect r = vertical ? CRect(client.left, last, client.right, edgeEnd) : CRect(last, client.top, edgeEnd, client.bottom);
      if (!r.IsRectEmpty()) dc->FillSolidRect(&r, after);
    }
  }
}

void CSliderCtrlEx::OnCustomDraw(NMHDR* nm, LRESULT* result) {
  auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(nm);
  if (cd->dwDrawStage == CDDS_PREPAINT) {
    const int pos = GetPos();
    // The position is compared at paint time, so moves made by code are reported as well as those
    // made by the user. It is stored before the call, so a repaint caused by the callback does not
    // report the same value again.
    if (m_pCallback && pos != m_nLastPos) {
      m_nLastPos = pos;
      m_pCallback(m_p1, m_p2, pos, 0);
    }
    *result = m_ranges.empty() ? CDRF_DODEFAULT : CDRF_NOTIFYITEMDRAW;
    return;
  }
  // The work is done just before the thumb is drawn, so that the control then puts the thumb on
  // top of the bands.
  if (cd->dwDrawStage != CDDS_ITEMPREPAINT || cd->dwItemSpec != TBCD_THUMB) {
    *result = CDRF_DODEFAULT;
    return;
  }
  CDC* dc = CDC::FromHandle(cd->hdc);
  CRect client;
  GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  CDC maskDC, colourDC;
  maskDC.CreateCompatibleDC(dc);
  colourDC.CreateCompatibleDC(dc);
  CBitmap mask, colour;
  mask.CreateBitmap(w, h, 1, 1, nullptr);
  colour.CreateCompatibleBitmap(dc, w, h);
  CBitmap* om = maskDC.SelectObject(&mask);
  CBitmap* oc = colourDC.SelectObject(&colour);
  // The control's background colour gives the set bits of the mask.
  const COLORREF oldBk = dc->SetBkColor(dc->GetPixel(0, 0));
  // Copying colour to monochrome sets the bits whose source pixel equals the source DC's
  // background colour. The pixel at (0, 0) stands for the background here, so what the control has
  // drawn on it in other colours becomes 0.
  maskDC.BitBlt(0, 0, w, h, dc, 0, 0, SRCCOPY);
  dc->SetBkColor(oldBk);
  if (m_bDumpBitmaps) Dump(L"MonoTicsMask.bmp", static_cast<HBITMAP>(mask.GetSafeHandle()));
  // Starts from the present picture so that places without a band come out of the steps below
  // unchanged.
  colourDC.BitBlt(0, 0, w, h, dc, 0, 0, SRCCOPY);
  if (m_bDumpBitmaps) Dump(L"ScrnStart.bmp", static_cast<HBITMAP>(colour.GetSafeHandle()));
  DrawBands(&colourDC, client);
  if (m_bDumpBitmaps) Dump(L"ScrnColors.bmp", static_cast<HBITMAP>(colour.GetSafeHandle()));
  // When a monochrome bitmap is copied to a colour DC, set bits take the background colour and
  // clear bits the text colour. White and black turn the mask into all ones and all zeros for the
  // AND.
  colourDC.SetBkColor(RGB(255, 255, 255));
  colourDC.SetTextColor(RGB(0, 0, 0));
  // XOR, AND with the mask, then XOR again puts the bands only on the background. A band byte F0
  // over background 3C gives CC, passes the mask and returns to F0. Over a drawn pixel of 11 it
  // gives E1, is masked to 0 and ends as 11, the control's own pixel.
  colourDC.BitBlt(0, 0, w, h, dc, 0, 0, SRCINVERT);
  if (m_bDumpBitmaps) Dump(L"ScrnInvert.bmp", static_cast<HBITMAP>(colour.GetSafeHandle()));
  colourDC.BitBlt(0, 0, w, h, &maskDC, 0, 0, SRCAND);
  if (m_bDumpBitmaps) Dump(L"ScrnAnd.bmp", static_cast<HBITMAP>(colour.GetSafeHandle()));
  colourDC.BitBlt(0, 0, w, h, dc, 0, 0, SRCINVERT);
  if (m_bDumpBitmaps) Dump(L"ScrnFinal.bmp", static_cast<HBITMAP>(colour.GetSafeHandle()));
  dc->BitBlt(0, 0, w, h, &colourDC, 0, 0, SRCCOPY);
  // The bitmaps must be out of their DCs before the destructors run, as GDI does not delete a
  // bitmap that is still selected.
  maskDC.SelectObject(om);
  colourDC.SelectObject(oc);
  // One request dumps one paint only.
  m_bDumpBitmaps = FALSE;
  *result = CDRF_DODEFAULT;
}

CString CSliderCtrlEx::DumpFolder() {
  WCHAR path[MAX_PATH] = {};
  // On failure the result is empty, and Dump then writes nothing.
  if (::SHGetFolderPathW(nullptr, CSIDL_COMMON_PICTURES, nullptr, 0, path) != S_OK) return CString();
  return CString(path);
}

void CSliderCtrlEx::Dump(LPCTSTR name, HBITMAP bmp) {
  CString folder = DumpFolder();
  if (folder.IsEmpty()) return;
  SaveBitmap(folder + L"/" + name, bmp, nullptr);
}

// Lets an OLE picture object write the bitmap file format into a memory stream and copies those
// bytes to disk. An existing file is replaced, and TRUE comes back only when every byte was
// written.
BOOL CSliderCtrlEx::SaveBitmap(LPCTSTR fileName, HBITMAP bitmap, HPALETTE palette) {
  PICTDESC pd{};
  pd.cbSizeofstruct = sizeof(pd);
  pd.picType = PICTYPE_BITMAP;
  pd.bmp.hbitmap = bitmap;
  pd.bmp.hpal = palette;
  IPicture* pic = nullptr;
  // FALSE leaves ownership of the bitmap with the caller, so releasing the picture does not delete
  // it.
  if (::OleCreatePictureIndirect(&pd, IID_IPicture, FALSE, reinterpret_cast<void**>(&pic)) != S_OK || !pic) return FALSE;
  IStream* stream = nullptr;
  BOOL ok = FALSE;
  // TRUE ties the memory block to the stream, so the data has to be written and unlocked before
  // the stream is released.
  if (::CreateStreamOnHGlobal(nullptr, TRUE, &stream) == S_OK) {
    LONG bytes = 0;
    if (pic->SaveAsFile(stream, TRUE, &bytes) == S_OK) {
      HGLOBAL mem = nullptr;
      ::GetHGlobalFromStream(stream, &mem);
      const void* data = mem ? ::GlobalLock(mem) : nullptr;
      HANDLE file = ::CreateFileW(fileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE && data) {
        DWORD written = 0;
        // The length comes from SaveAsFile, because the memory block may be larger than the data
        // in it.
        ok = ::WriteFile(file, data, static_cast<DWORD>(bytes), &written, nullptr) && written == static_cast<DWORD>(bytes);
      }
      if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
      if (mem) ::GlobalUnlock(mem);
    }
    stream->Release();
  }
  pic->Release();
  return ok;
}
