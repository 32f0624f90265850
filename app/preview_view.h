// The window side of the preview's views: each view window registers its
// dialog and picture control(s) by handle when it is created and clears them
// before it is destroyed; the player's refresh tick (on the preview thread)
// reaches only registered, live windows.
//
// Views: 0 player window, 1 Trim, 2 Crop, 3 Effects, 4 Watermark,
// 5 Subtitle, 6 Audio, 7 Overlay, 8 GIF maker.
#pragma once

#include "platform/afxwin.h"

// GUI thread. `second` is the "Output" control of views 2 and 3, the film
// strip of view 1, else null.
void RegisterPreviewView(int view, CWnd* window, CWnd* control, CWnd* second = nullptr);
// GUI thread, before the view's window is destroyed: no notice, picture or
// mark reaches it afterwards.
void ClearPreviewView(int view);

// GUI thread, while no preview plays: the view's controls show the
// snapshots the last preview left, as its refresh tick would.
void ShowPreviewSnapshots(int view);

// A new preview starts: its sound-only picture (if any) is loaded afresh.
void ForgetAudioPicture();

// Hooks the player's refresh tick to the application object: position
// fields, WM_PLAYER_NOTIFY (0, 0) once per second to the current view, the
// snapshots into the view's picture controls, the guide marks. Call while no
// preview plays (the application does it once at start).
void InstallPreviewRefresh();

// m_strPositionText as the preview thread last wrote it (read under its lock).
CString PreviewPositionText();

class CBrannochApp;

// A new selection tracker over the whole client area of `picture` (its
// bounds in m_rcPreview): solid line, resize inside, 16-pixel handles.
void NewTrackerOn(CBrannochApp& app, CWnd& picture);

// The film strip's image, "trim.jpeg" in the preview's working folder.
CString TrimStripImagePath();
