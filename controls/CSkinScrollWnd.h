// Wraps a window with native scroll bars in a frame that takes its place and
// id: the window sits in a clipping child ("LIMIT") that hides its own bars,
// and skin bars beside it mirror its scroll state and drive it.
#pragma once

#include "controls/CSkinScrollBar.h"
#include "platform/afxwin.h"

inline constexpr UINT WM_SKINSCROLL_LAYOUT = WM_USER + 100;

class CSkinScrollWnd : public CWnd {
  DECLARE_DYNAMIC(CSkinScrollWnd)
 public:
  CSkinScrollWnd() = default;
  ~CSkinScrollWnd() override = default;

  BOOL SkinWnd(CWnd* window, HBITMAP bitmap);

  int m_nBarWidth = 16;
  CSkinScrollBar m_sbHorz;
  CSkinScrollBar m_sbVert;
  CWnd m_wndLimit;
  HBITMAP m_hBmp = nullptr;
  BOOL m_bUpdating = FALSE;
  int m_nCorner = 0;
  WNDPROC m_pfnOldWndProc = nullptr;
  HWND m_hWrapped = nullptr;

  // Copies the wrapped window's state of one direction into its skin bar
  // when it differs (or always when forced); true when it copied.
  bool SyncBar(int bar, bool force);
  // The wrapped window had a message: its scroll state may change without
  // telling, so the bars are looked at again every half second until a look
  // finds them in step. An idle list arms no timer.
  void ArmSync();
  // The wrapped window is going: unhooks it and lets the frame go after the
  // current message (never from inside its own or the window's destruction).
  void ReleaseFromDestroy();

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg LRESULT OnLayout(WPARAM vertical, LPARAM left);
  afx_msg LRESULT OnDestroyFrame(WPARAM, LPARAM);
  afx_msg void OnDestroy();
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()

 private:
  void Relay(UINT message, UINT code, UINT pos);

  bool m_bDying = false;
  bool m_bDeleteSelf = false;
  bool m_bSyncArmed = false;
  bool m_bSyncing = false;
};

// The new frame (owned by the window: it goes when the window is destroyed
// or unwrapped), or null when the window cannot be wrapped. The bitmap
// must outlive the frame.
CSkinScrollWnd* SkinWndScroll(CWnd* window, HBITMAP bitmap);
// TRUE; a window that was never wrapped is left as it is.
BOOL UnskinWndScroll(CWnd* window);
