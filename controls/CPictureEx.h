// A static that shows a picture held in memory: an animated GIF played frame
// by frame on a thread of its own, or a still picture read by the OLE
// picture loader. The GIF blocks are walked here (every length checked
// against the data); each frame is cut out as a one-frame GIF and decoded by
// the loader, then composed on an off-screen surface by its disposal.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/afxwin.h"
#include "platform/ole/ole.h"

struct CPictureExFrame {
  IPicture* m_pPicture = nullptr;
  int m_nWidth = 0, m_nHeight = 0, m_nLeft = 0, m_nTop = 0;
  UINT m_nDelay = 0;  // hundredths of a second
  int m_nDisposal = 0;
};

class CPictureEx : public CStatic {
  DECLARE_DYNAMIC(CPictureEx)
 public:
  CPictureEx();
  ~CPictureEx() override;

  BOOL LoadFromMemory(HGLOBAL block, DWORD size);
  BOOL LoadFromFile(LPCTSTR path);
  BOOL LoadFromResource(LPCTSTR name, LPCTSTR type);
  int Start();
  void StopAnimation();
  void Clear();

  COLORREF SetBackgroundColour(COLORREF colour);
  COLORREF GetBackgroundColour() const { return m_clrBackground; }
  void SetPaintRectangle(const RECT& r) { m_rcPaint = r; }
  RECT GetPaintRectangle() const { return m_rcPaint; }
  int IsAnimated() const { return m_bIsGIF && m_frames.size() > 1; }
  int GetFrameCount() const { return IsAnimated() ? static_cast<int>(m_frames.size()) : 0; }
  int IsAnimating() const { return m_bPlaying.load(); }
  SIZE GetPictureSize() const { return SIZE{m_nWidth, m_nHeight}; }
  // The frame shown last (moves as the thread plays).
  int GetCurrentFrame() const { return m_nCurrentFrame.load(); }
  const std::vector<CPictureExFrame>& Frames() const { return m_frames; }

  int GetControlExtensionField(BYTE packed, int field) const;
  int GetScreenDescriptorField(int field) const;
  int GetImageDescriptorField(BYTE packed, int field) const;

  // How long a frame stays up, in ms: its delay, or 100 ms for none or
  // under 5 hundredths.
  static DWORD FrameWait(const CPictureExFrame& f) { return f.m_nDelay < 5 ? 100 : f.m_nDelay * 10; }

 protected:
  enum BlockKind { kUnknown = 0, kApplication, kComment, kControl, kPlainText, kImage, kTrailer };
  BlockKind KindAt(size_t pos) const;
  bool BlockLength(size_t pos, size_t* length) const;
  bool ChainLength(size_t pos, size_t* length) const;
  // Finds the next frame from the parse position: its first block, the end
  // of its image data, delay, disposal and place. False at the end or on damage.
  bool NextFrame(size_t* start, size_t* end, CPictureExFrame* frame);
  BOOL PrepareSurface(int width, int height);
  IPicture* LoadPicture(const BYTE* bytes, size_t size, bool copy);
  void AnimateFrames();
  void Dispose(const CPictureExFrame& f);
  BOOL RenderPicture(IPicture* p, HDC dc, int x, int y, int w, int h);

  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  afx_msg LRESULT OnFrameReady(WPARAM, LPARAM);

  int m_nWidth = 0, m_nHeight = 0;
  COLORREF m_clrBackground = 0xFFFFFF;
  std::atomic<int> m_nCurrentFrame{0};
  size_t m_nDataSize = 0;
  size_t m_nCurrentOffset = 0;
  size_t m_nGlobalCTSize = 0;
  int m_bIsGIF = 0;
  std::atomic<int> m_bPlaying{0};
  bool m_bStopRequested = false;  // under m_stopLock
  int m_bIsInitialized = 0;
  HDC m_hMemDC = nullptr;
  HBITMAP m_hBitmap = nullptr, m_hOldBitmap = nullptr;
  HDC m_hDispMemDC = nullptr;
  HBITMAP m_hDispMemBM = nullptr, m_hDispOldBM = nullptr;
  std::thread m_thread;
  std::mutex m_stopLock;
  std::condition_variable m_stopEvent;
  std::mutex m_surfaceLock;  // the surface is drawn by the thread and painted by the window
  IPicture* m_pPicture = nullptr;
  const BYTE* m_pRawData = nullptr;
  std::vector<CPictureExFrame> m_frames;
  RECT m_rcPaint{0, 0, 0, 0};
  BYTE m_screenPacked = 0;

  DECLARE_MESSAGE_MAP()
};
