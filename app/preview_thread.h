// The preview's own thread: the windows call StartPreviewThread to play the
// current preview file; it never blocks the GUI. One preview at a time: a new
// preview thread waits (on its own thread) for the old player to end before
// it builds the strip or plays; starts made while one is still waiting join
// into that one; a stop (player_stop) made before the player is up is kept.
//
// The thread sends WM_PLAYER_NOTIFY (0, 6) to the current view when playback
// starts (views 0, 5, 6, 7) and (0, 7) when it ended by itself (posted to
// views 1 and 2, sent to the others), only to views registered with
// RegisterPreviewView whose windows are alive.
#pragma once

#include "platform/afxwin.h"

// Sent (synchronously) by the preview thread to the Trim tab's registered
// window once a new "trim.jpeg" is written for a preview start; the tab's
// handler calls ShowTrimStrip on its own (GUI) thread.
inline constexpr UINT WM_TRIM_STRIP_READY = WM_USER + 122;
// Sent to the Trim tab by RebuildTrimStrip with the zoom level (1..4) in lParam.
inline constexpr UINT WM_TRIM_TIMELINE = WM_USER + 108;

// GUI thread: m_strDurationText set, the player linked to the application,
// then the thread started; returns at once.
void StartPreviewThread();
// The thread's body (parameter unused); returns 0.
UINT PreviewThreadProc(LPVOID param);

// GUI thread: the strip of the current frame list at the current zoom
// written again as "trim.jpeg" (WM_TRIM_TIMELINE first when the zoom has a
// level). The strip control, tracker and slider are not touched.
void RebuildTrimStrip();
// Lists the strip folder's frames into m_vecStripFrameFiles: 1 when some
// were found, 0 (the list unchanged) otherwise.
int CollectStripFrames();
// GUI thread, the Trim tab's WM_TRIM_STRIP_READY: the frame list the
// preview thread read becomes m_vecStripFrameFiles (a copy), the strip is
// shown, the tracker (style 9, 16-pixel handles) is made anew on the
// strip's client rectangle, the Trim seek bar's range is 0..m_nDuration at 0.
void ShowTrimStrip();
// GUI thread: when the current editor tab's preview has played to its end
// (no preview thread, no job), a new preview starts as a still at
// m_nPosition: paused on its first picture, with the tab's live edits; the
// tab is sent WM_PLAYER_NOTIFY (0, 8) for its play face. With stoppedToo, a
// tab whose preview was never played shows its start so. False when nothing
// started.
bool ShowPreviewStill(bool stoppedToo = false);
// A tab opened or closed: the last end no longer belongs to what shows.
void ForgetPreviewEnd();
// m_nSeekStep = seconds, then the player's seek for that step (a still of
// the new place when the preview has ended).
void SeekPreview(int seconds);

// The strip folder: the Pictures working folder + m_strStripFolderName.
CString StripFolder();
// GUI thread: a stop the user asked for (no end notice follows), then
// WaitForPreviewEnd. True when no preview thread is left.
bool StopPreviewByUser(DWORD ceilingMs);
// True while a preview thread exists (waiting or playing).
bool PreviewThreadActive();
// GUI thread: waits until no preview thread is left, at most ceilingMs of
// real time, serving the messages other threads send meanwhile. True when
// none is left.
bool WaitForPreviewEnd(DWORD ceilingMs);
