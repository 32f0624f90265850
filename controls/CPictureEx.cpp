/*
 * Loads a picture from a file, a resource or memory and shows it in a static control, animating a
 * GIF that has several frames. LoadFromMemory is the common path: it splits such a GIF into
 * one-frame pictures and prepares an off-screen surface, and Start then draws a still or launches
 * the frame thread. The thread and OnPaint share that surface under m_surfaceLock, while
 * m_stopLock and m_stopEvent end the thread's waits. A load must succeed before Start, and Clear
 * stops the thread before it releases anything.
 */
#include "controls/CPictureEx.h"

#include <cstring>

#include "platform/afx/afx_msgmap.h"
#include "platform/sys/fileapi.h"

IMPLEMENT_DYNAMIC(CPictureEx, CStatic)

namespace {
constexpr UINT WM_PICTUREEX_FRAME = WM_USER + 0x7E1;  // the thread's repaint request

// A HIMETRIC unit is 0.01 mm and an inch has 2540 of them, so 5080 at 96 dpi gives 192 pixels.
LONG HimetricToPixels(LONG himetric, int dpi) { return MulDiv(himetric, dpi, 2540); }
}  // namespace

BEGIN_MESSAGE_MAP(CPictureEx, CStatic)
  ON_WM_PAINT()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_PICTUREEX_FRAME, OnFrameReady)
END_MESSAGE_MAP()

CPictureEx::CPictureEx() = default;

CPictureEx::~CPictureEx() { Clear(); }

// Names the GIF block at pos by its first byte, and extensions (0x21) by their second. Positions
// past the end, and calls with no data attached, give kUnknown, which ends every scan.
CPictureEx::BlockKind CPictureEx::KindAt(size_t pos) const {
  if (!m_pRawData || pos >= m_nDataSize) return kUnknown;
  const BYTE b = m_pRawData[pos];
  if (b == 0x2C) return kImage;
  if (b == 0x3B) return kTrailer;
  if (b != 0x21 || pos + 1 >= m_nDataSize) return kUnknown;
  switch (m_pRawData[pos + 1]) {
    case 0xFF: return kApplication;
    case 0xFE: return kComment;
    case 0xF9: return kControl;
    case 0x01: return kPlainText;
    default: return kUnknown;
  }
}

// A run of length-prefixed chunks ended by a zero byte, all inside the data.
bool CPictureEx::ChainLength(size_t pos, size_t* length) const {
  size_t len = 0;
  for (;;) {
    if (pos + len >= m_nDataSize) return false;
    const size_t n = m_pRawData[pos + len];
    len += 1 + n;
    if (n == 0) break;
  }
  if (pos + len > m_nDataSize) return false;
  *length = len;
  return true;
}

// Adds a block's fixed part to its chain of data chunks. The length is stored only when the whole
// block lies inside the data, so callers can step or copy by it.
bool CPictureEx::BlockLength(size_t pos, size_t* length) const {
  size_t fixed = 0, chain = 0;
  switch (KindAt(pos)) {
    case kApplication: fixed = 14; break;
    case kComment: fixed = 2; break;
    // The eight bytes already include the control block's own terminator, which is why no chain is
    // read for it below.
    case kControl: fixed = 8; break;
    case kPlainText: fixed = 15; break;
    case kImage: {
      if (pos + 10 > m_nDataSize) return false;
      const BYTE packed = m_pRawData[pos + 9];
      // Three bytes per colour and 2^(n+1) colours: low bits of 1 give 3 << 2 = 12 bytes for 4
      // colours, and 7 gives 768.
      const size_t table = (packed & 0x80) ? 3u << ((packed & 7) + 1) : 0;
      fixed = 10 + table + 1;  // descriptor, local table, code size
      break;
    }
    case kTrailer: fixed = 1; break;
    default: return false;
  }
  if (pos + fixed > m_nDataSize) return false;
  const BlockKind k = KindAt(pos);
  if (k != kControl && k != kTrailer && !ChainLength(pos + fixed, &chain)) return false;
  *length = fixed + chain;
  return true;
}

// Finds the next frame from m_nCurrentOffset. [start, end) runs from the frame's control block, or
// from the image itself when there is none, to the end of the image data. Returns false at the
// trailer or at an unknown or cut-off block; the offset then stays behind the last whole frame.
bool CPictureEx::NextFrame(size_t* start, size_t* end, CPictureExFrame* frame) {
  size_t pos = m_nCurrentOffset;
  bool haveControl = false;
  *frame = CPictureExFrame{};
  for (;;) {
    const BlockKind k = KindAt(pos);
    size_t len = 0;
    if (k == kUnknown || k == kTrailer || !BlockLength(pos, &len)) return false;
    if (k == kControl) {
      // Start stays at the first control block; if another follows before the image, its disposal
      // and delay replace the earlier ones.
      if (!haveControl) *start = pos;
      haveControl = true;
      const BYTE packed = m_pRawData[pos + 3];
      frame->m_nDisposal = GetControlExtensionField(packed, 0);
      // Low byte first: the bytes 0x2C 0x01 make a delay of 300.
      frame->m_nDelay = static_cast<UINT>(m_pRawData[pos + 4] | (m_pRawData[pos + 5] << 8));
    } else if (k == kImage) {
      if (!haveControl) *start = pos;
      auto word = [&](size_t at) { return m_pRawData[pos + at] | (m_pRawData[pos + at + 1] << 8); };
      frame->m_nLeft = word(1);
      frame->m_nTop = word(3);
      frame->m_nWidth = word(5);
      frame->m_nHeight = word(7);
      *end = pos + len;
      m_nCurrentOffset = *end;
      return true;
    }
    pos += len;
  }
}

// Decodes an image through a stream over its own copy of the bytes. The caller owns the returned
// reference and must release it; null means failure.
IPicture* CPictureEx::LoadPicture(const BYTE* bytes, size_t size, bool copy) {
  HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (!mem) return nullptr;
  if (void* p = ::GlobalLock(mem)) {
    if (copy) std::memcpy(p, bytes, size);
    ::GlobalUnlock(mem);
  }
  IStream* stream = nullptr;
  // TRUE hands the memory to the stream, which frees it on its last release, so it is freed by
  // hand only when no stream was made.
  if (::CreateStreamOnHGlobal(mem, TRUE, &stream) != S_OK) {
    ::GlobalFree(mem);
    return nullptr;
  }
  IPicture* pic = nullptr;
  if (::OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture, reinterpret_cast<void**>(&pic)) != S_OK)
    pic = nullptr;
  stream->Release();
  return pic;
}

// Replaces whatever was loaded, even if the new data turns out to be bad. The block stays the
// caller's and is not used after the return, because every picture is decoded from a copy.
BOOL CPictureEx::LoadFromMemory(HGLOBAL block, DWORD size) {
  Clear();
  auto* data = static_cast<const BYTE*>(::GlobalLock(block));
  if (!data) return FALSE;
  m_pRawData = data;
  // The smaller of the two sizes, so a size larger than the block cannot lead reads past its end.
  m_nDataSize = std::min<size_t>(size, ::GlobalSize(block));
  BOOL ok = FALSE;
  if (m_nDataSize < 3 || std::memcmp(data, "GIF", 3) != 0) {
    m_pPicture = LoadPicture(data, m_nDataSize, true);
    if (m_pPicture) {
      OLE_XSIZE_HIMETRIC hw = 0;
      OLE_YSIZE_HIMETRIC hh = 0;
      m_pPicture->get_Width(&hw);
      m_pPicture->get_Height(&hh);
      CClientDC dc(this);
      m_nWidth = HimetricToPixels(hw, dc.GetDeviceCaps(LOGPIXELSX));
      m_nHeight = HimetricToPixels(hh, dc.GetDeviceCaps(LOGPIXELSY));
      ok = TRUE;
    }
  } else if (m_nDataSize >= 13) {
    m_bIsGIF = 1;
    m_screenPacked = data[10];
    if (m_screenPacked & 0x80) {
      m_nGlobalCTSize = 3u << ((m_screenPacked & 7) + 1);
      const size_t index = data[11];
      // The three colour bytes must lie inside the table: with 4 colours (12 bytes) index 3 ends
      // at 11 and passes, while index 4 does not.
      if (13 + m_nGlobalCTSize <= m_nDataSize && index * 3 + 2 < m_nGlobalCTSize)
        m_clrBackground = RGB(data[13 + index * 3], data[14 + index * 3], data[15 + index * 3]);
    }
    m_nWidth = data[6] | (data[7] << 8);
    m_nHeight = data[8] | (data[9] << 8);
    const size_t header = 13 + m_nGlobalCTSize;
    // Frames are counted first, because a GIF with a single frame is loaded whole as a still,
    // without a thread.
    int count = 0;
    if (header <= m_nDataSize) {
      m_nCurrentOffset = header;
      size_t s = 0, e = 0;
      CPictureExFrame f;
      while (NextFrame(&s, &e, &f)) ++count;
    }
    if (count == 1) {
      m_pPicture = LoadPicture(data, m_nDataSize, true);
      ok = m_pPicture != nullptr;
    } else if (count > 1) {
      m_nCurrentOffset = header;
      size_t s = 0, e = 0;
      CPictureExFrame f;
      std::vector<BYTE> one;
      while (NextFrame(&s, &e, &f)) {
        // Each frame becomes a GIF of its own: the shared header with its colour table, the
        // frame's blocks, then the trailer byte 0x3B. That way the decoder can load every frame,
        // not just the first.
        one.assign(data, data + header);
        one.insert(one.end(), data + s, data + e);
        one.push_back(0x3B);
        f.m_pPicture = LoadPicture(one.data(), one.size(), true);
        // The reference passes to m_frames and is released in Clear. Frames that cannot be decoded
        // are left out.
        if (f.m_pPicture) m_frames.push_back(f);
      }
      ok = !m_frames.empty();
    }
  }
  ::GlobalUnlock(block);
  // The pointer is valid only while the block is locked; null makes a later KindAt answer
  // kUnknown.
  m_pRawData = nullptr;
  if (!ok) {
    Clear();
    return FALSE;
  }
  return PrepareSurface(m_nWidth, m_nHeight);
}

BOOL CPictureEx::LoadFromFile(LPCTSTR path) {
  HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  DWORD size = ::GetFileSize(file, nullptr);
  BOOL ok = FALSE;
  if (size != INVALID_FILE_SIZE && size > 0) {
    if (HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, size)) {
      DWORD read = 0;
      void* p = ::GlobalLock(mem);
      // A short read counts as failure, so a partly filled block is never decoded.
      BOOL got = p && ::ReadFile(file, p, size, &read, nullptr) && read == size;
      ::GlobalUnlock(mem);
      if (got) ok = LoadFromMemory(mem, size);
      ::GlobalFree(mem);
    }
  }
  ::CloseHandle(file);
  return ok;
}

BOOL CPictureEx::LoadFromResource(LPCTSTR name, LPCTSTR type) {
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC res = ::FindResource(module, name, type);
  if (!res) return FALSE;
  HGLOBAL data = ::LoadResource(module, res);
  const void* bytes = data ? ::LockResource(data) : nullptr;
  const DWORD size = ::SizeofResource(module, res);
  if (!bytes || size == 0) return FALSE;
  // Resource data is not a block from GlobalAlloc, which LoadFromMemory needs to lock and measure,
  // so it is copied into one.
  HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (!mem) return FALSE;
  std::memcpy(::GlobalLock(mem), bytes, size);
  ::GlobalUnlock(mem);
  BOOL ok = LoadFromMemory(mem, size);
  ::GlobalFree(mem);
  return ok;
}

// Fits the control to the picture and creates the surface that drawing goes to. It needs a window;
// on failure m_bIsInitialized stays 0, and Start and OnPaint then do nothing.
BOOL CPictureEx::PrepareSurface(int width, int height) {
  if (!m_hWnd || width <= 0 || height <= 0) return FALSE;
  SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  HDC wdc = ::GetDC(m_hWnd);
  m_hMemDC = ::CreateCompatibleDC(wdc);
  // Made from the window's DC, since a new memory DC holds a monochrome bitmap and would give a
  // monochrome surface.
  m_hBitmap = m_hMemDC ? ::CreateCompatibleBitmap(wdc, width, height) : nullptr;
  ::ReleaseDC(m_hWnd, wdc);
  if (!m_hMemDC || !m_hBitmap) {
    if (m_hBitmap) ::DeleteObject(m_hBitmap);
    if (m_hMemDC) ::DeleteDC(m_hMemDC);
    m_hBitmap = nullptr;
    m_hMemDC = nullptr;
    return FALSE;
  }
  // The DC's first bitmap is kept so Clear can select it back; a bitmap still selected cannot be
  // deleted.
  m_hOldBitmap = static_cast<HBITMAP>(::SelectObject(m_hMemDC, m_hBitmap));
  m_clrBackground = ::GetSysColor(COLOR_BTNFACE);
  RECT r{0, 0, width, height};
  ::FillRect(m_hMemDC, &r, ::GetSysColorBrush(COLOR_BTNFACE));
  m_bIsInitialized = 1;
  return TRUE;
}

BOOL CPictureEx::RenderPicture(IPicture* p, HDC dc, int x, int y, int w, int h) {
  OLE_XSIZE_HIMETRIC hw = 0;
  OLE_YSIZE_HIMETRIC hh = 0;
  p->get_Width(&hw);
  p->get_Height(&hh);
  // HIMETRIC heights count upward, so the source starts at hh with height -hh to come out upright.
  return p->Render(dc, x, y, w, h, 0, hh, hw, -hh, nullptr) == S_OK;
}

// Returns 1 only when a still picture was drawn; an animation gives 0, whether it starts now or
// already runs.
int CPictureEx::Start() {
  if (!m_bIsInitialized) return 0;
  if (IsAnimated()) {
    // Assigning over a joinable std::thread would end the program, so a thread must be joined by
    // StopAnimation first.
    if (m_thread.joinable()) return 0;
    {
      std::lock_guard<std::mutex> g(m_stopLock);
      m_bStopRequested = false;
    }
    m_bPlaying = 1;
    m_thread = std::thread([this] { AnimateFrames(); });
    return 0;
  }
  if (!m_pPicture) return 0;
  BOOL ok;
  {
    std::lock_guard<std::mutex> g(m_surfaceLock);
    ok = RenderPicture(m_pPicture, m_hMemDC, 0, 0, m_nWidth, m_nHeight);
  }
  if (!ok) return 0;
  Invalidate(FALSE);
  return 1;
}

// Undoes a frame before the next is drawn: method 2 fills its area with the background, 3 puts
// back the pixels saved before it, and others leave it standing. The caller holds m_surfaceLock.
void CPictureEx::Dispose(const CPictureExFrame& f) {
  if (f.m_nDisposal == 2) {
    HBRUSH b = ::CreateSolidBrush(m_clrBackground);
    RECT r{f.m_nLeft, f.m_nTop, f.m_nLeft + f.m_nWidth, f.m_nTop + f.m_nHeight};
    ::FillRect(m_hMemDC, &r, b);
    ::DeleteObject(b);
  } else if (f.m_nDisposal == 3 && m_hDispMemDC) {
    ::BitBlt(m_hMemDC, f.m_nLeft, f.m_nTop, f.m_nWidth, f.m_nHeight, m_hDispMemDC, 0, 0, SRCCOPY);
    ::SelectObject(m_hDispMemDC, m_hDispOldBM);
    ::DeleteObject(m_hDispMemBM);
    ::DeleteDC(m_hDispMemDC);
    // Null tells AnimateFrames to save afresh for the next frame with method 3.
    m_hDispMemDC = nullptr;
    m_hDispMemBM = m_hDispOldBM = nullptr;
  }
}

// The thread only draws into the surface under its lock and posts a repaint:
// it never waits on the window, so stopping can always join it.
void CPictureEx::AnimateFrames() {
  // Continues at the frame where the last run stopped; Clear resets it to 0.
  size_t i = static_cast<size_t>(m_nCurrentFrame.load());
  if (i >= m_frames.size()) i = 0;
  for (;;) {
    const CPictureExFrame& f = m_frames[i];
    {
      std::lock_guard<std::mutex> g(m_surfaceLock);
      // A stop during the wait skips Dispose and leaves the saved area in place. A restart on that
      // frame keeps it, because the surface now already contains the frame.
      if (f.m_nDisposal == 3 && !m_hDispMemDC) {
        m_hDispMemDC = ::CreateCompatibleDC(m_hMemDC);
        m_hDispMemBM = ::CreateCompatibleBitmap(m_hMemDC, std::max(1, f.m_nWidth), std::max(1, f.m_nHeight));
        m_hDispOldBM = static_cast<HBITMAP>(::SelectObject(m_hDispMemDC, m_hDispMemBM));
        ::BitBlt(m_hDispMemDC, 0, 0, f.m_nWidth, f.m_nHeight, m_hMemDC, f.m_nLeft, f.m_nTop, SRCCOPY);
      }
      RenderPicture(f.m_pPicture, m_hMemDC, f.m_nLeft, f.m_nTop, f.m_nWidth, f.m_nHeight);
    }
    m_nCurrentFrame = static_cast<int>(i);
    if (HWND h = m_hWnd) ::PostMessage(h, WM_PICTUREEX_FRAME, 0, 0);
    {
      std::unique_lock<std::mutex> g(m_stopLock);
      // Waits out the frame's delay without m_surfaceLock, so painting goes on. The condition
      // catches a stop requested before the wait began and ignores stray wake-ups.
      if (m_stopEvent.wait_for(g, std::chrono::milliseconds(FrameWait(f)), [this] { return m_bStopRequested; })) break;
    }
    std::lock_guard<std::mutex> g(m_surfaceLock);
    Dispose(f);
    if (++i >= m_frames.size()) {
      i = 0;
      // After the last frame the whole surface is cleared, so the next round does not build on the
      // previous one.
      HBRUSH b = ::CreateSolidBrush(m_clrBackground);
      RECT r{0, 0, m_nWidth, m_nHeight};
      ::FillRect(m_hMemDC, &r, b);
      ::DeleteObject(b);
    }
  }
  m_bPlaying = 0;
}

// Returns once the thread has ended. Do not call it while holding m_surfaceLock: the thread may
// need that lock to reach its stop check, and join would wait forever.
void CPictureEx::StopAnimation() {
  m_bPlaying = 0;
  {
    std::lock_guard<std::mutex> g(m_stopLock);
    // Set under the lock, so the request cannot fall between the thread's check and its sleep and
    // be missed.
    m_bStopRequested = true;
  }
  m_stopEvent.notify_all();
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard<std::mutex> g(m_stopLock);
  m_bStopRequested = false;
}

void CPictureEx::Clear() {
  // Comes first, because the thread reads m_frames and draws on the surface released below.
  StopAnimation();
  if (m_pPicture) m_pPicture->Release();
  m_pPicture = nullptr;
  for (auto& f : m_frames)
    if (f.m_pPicture) f.m_pPicture->Release();
  m_frames.clear();
  if (m_hMemDC) {
    ::SelectObject(m_hMemDC, m_hOldBitmap);
    ::DeleteObject(m_hBitmap);
    ::DeleteDC(m_hMemDC);
  }
  if (m_hDispMemDC) {
    ::SelectObject(m_hDispMemDC, m_hDispOldBM);
    ::DeleteObject(m_hDispMemBM);
    ::DeleteDC(m_hDispMemDC);
  }
  // Cleared handles and pointers let Clear run again without releasing twice, as when a load is
  // followed by the destructor.
  m_hMemDC = m_hDispMemDC = nullptr;
  m_hBitmap = m_hOldBitmap = m_hDispMemBM = m_hDispOldBM = nullptr;
  m_rcPaint = RECT{0, 0, 0, 0};
  m_nWidth = m_nHeight = 0;
  m_nCurrentFrame = 0;
  m_nDataSize = m_nCurrentOffset = m_nGlobalCTSize = 0;
  m_bIsGIF = m_bIsInitialized = 0;
  m_pRawData = nullptr;
  m_screenPacked = 0;
  m_clrBackground = 0xFFFFFF;
}

COLORREF CPictureEx::SetBackgroundColour(COLORREF colour) {
  // Without a surface the colour is handed back but not stored.
  if (!m_bIsInitialized) return colour;
  m_clrBackground = colour;
  HBRUSH b = ::CreateSolidBrush(colour);
  if (!b) return 0;
  // The fill covers all that is drawn, so a still picture needs Start again.
  std::lock_guard<std::mutex> g(m_surfaceLock);
  RECT r{0, 0, m_nWidth, m_nHeight};
  ::FillRect(m_hMemDC, &r, b);
  ::DeleteObject(b);
  return colour;
}

// For packed 0x0D, field 0 (disposal) gives 3, field 1 (user input) 0 and field 2 (transparency)
// 1; another field number returns the whole byte.
int CPictureEx::GetControlExtensionField(BYTE packed, int field) const {
  switch (field) {
    case 0: return (packed >> 2) & 7;
    case 1: return (packed >> 1) & 1;
    case 2: return packed & 1;
    default: return packed;
  }
}

// For 0xF7, fields 0 to 3 give 1, 8, 0 and 7: a global table, 8 bits of colour, unsorted, 2^(7+1)
// = 256 entries.
int CPictureEx::GetScreenDescriptorField(int field) const {
  const BYTE p = m_screenPacked;
  switch (field) {
    case 0: return (p >> 7) & 1;
    case 1: return ((p >> 4) & 7) + 1;
    case 2: return (p >> 3) & 1;
    case 3: return p & 7;
    default: return p;
  }
}

// For 0xC2, fields 0 to 3 give 1, 1, 0 and 2: a local table, interlaced, unsorted, 2^(2+1) = 8
// entries.
int CPictureEx::GetImageDescriptorField(BYTE packed, int field) const {
  switch (field) {
    case 0: return (packed >> 7) & 1;
    case 1: return (packed >> 6) & 1;
    case 2: return (packed >> 5) & 1;
    case 3: return packed & 7;
    default: return packed;
  }
}

// Runs on the window's thread for each posted frame; requests that pile up merge into one paint.
LRESULT CPictureEx::OnFrameReady(WPARAM, LPARAM) {
  Invalidate(FALSE);
  return 0;
}

void CPictureEx::OnPaint() {
  // Created before the check, since it marks the area as painted; otherwise Windows would keep
  // sending WM_PAINT.
  CPaintDC dc(this);
  if (!m_bIsInitialized) return;
  std::lock_guard<std::mutex> g(m_surfaceLock);
  // A set m_rcPaint limits the copy to that part of the surface, drawn at the control's corner;
  // Clear empties it, which means the whole picture.
  const bool part = m_rcPaint.right - m_rcPaint.left > 0;
  if (part)
    ::BitBlt(dc.GetSafeHdc(), 0, 0, m_rcPaint.right - m_rcPaint.left, m_rcPaint.bottom - m_rcPaint.top, m_hMemDC,
             m_rcPaint.left, m_rcPaint.top, SRCCOPY);
  else
    ::BitBlt(dc.GetSafeHdc(), 0, 0, m_nWidth, m_nHeight, m_hMemDC, 0, 0, SRCCOPY);
}

void CPictureEx::OnDestroy() {
  // The thread posts to this window, so it ends while the handle still exists. Pictures and
  // surface remain until Clear.
  StopAnimation();
  CStatic::OnDestroy();
}
