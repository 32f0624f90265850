// What the editor's tabs share, whichever window hosts them: the keys they
// swallow, the source size, the edit record and the order of edits.
#pragma once

#include <vector>

#include "app/BrannochApp.h"
#include "platform/afxwin.h"

class CMyBitmapButton;

namespace orv::editor {

// Posted to the tab's parent when OK has stored the tab's edits (wParam: the
// tab's view number): the host closes the tab, and the editor with it.
inline constexpr UINT WM_EDITOR_TAB_DONE = WM_USER + 0x2A5;

// Places a tab at the top of the editor's host area, its size kept (no
// host area: where its parent put it).
void PlaceInHost(CWnd* tab, CBrannochApp& app);

// Enter, Esc, Space and the arrows never reach the dialog manager (a
// focused slider still gets its arrows).
bool SwallowTabKey(const MSG* msg);

// The width and height of "Original Resolution : <w>x<h>"; false when the
// text holds no "x".
bool ParseOriginalInfo(const CString& info, int* width, int* height);
// The first video stream's size read from the file itself.
bool ProbeVideoSize(const CString& path, int* width, int* height);
// The source size: from the file, else from the row's text.
bool SourceSize(const CString& info, const CString& path, int* width, int* height);

// The edit record of the file the editor has open (a working copy in the
// application object, filled from the stored one).
AllEffectApplied& CurrentRecord(CBrannochApp& app);
// Replaces the stored record of the file by the working copy.
void StoreCurrentRecord(CBrannochApp& app);
// The same edits: every field but the latest produced file, which a job
// writes without the user changing anything.
bool SameEdits(const AllEffectApplied& a, const AllEffectApplied& b);
// The editor's start on `path`: the record and every live edit field (crop
// box, turns and flips, effect sliders and named effect, watermark text or
// picture and place, subtitle, audio, overlay) come from the file's stored
// edits, or start from nothing when it has none. No field of a file edited
// before survives. The working file becomes the file's latest edited one
// (also one a Trim Delete left without other edits).
void LoadStoredEdits(CBrannochApp& app, const CString& path);

// The per-file records the conversion reads, as they stood when the editor
// opened: a Close that keeps nothing puts them back, whatever a tab's Apply
// or Reset changed meanwhile. The segments a Trim Save kept stay: their
// files are made.
struct StoredRecords {
  CArray<AllEffectApplied, const AllEffectApplied&> effects;
  CArray<OrderEfect, const OrderEfect&> order;
  CArray<structEdidW, const structEdidW&> watermarks;
  std::vector<EngineArgList> prepass;
  CArray<structEdid, const structEdid&> edited;
};
StoredRecords TakeStoredRecords(const CBrannochApp& app);
void RestoreStoredRecords(CBrannochApp& app, const StoredRecords& records);

void AppendOrder(CBrannochApp& app, const CString& file, const wchar_t* effect);
// Removes the first entry of that file with that name; false when none.
bool RemoveFirstOrder(CBrannochApp& app, const CString& file, const wchar_t* effect);

// ---- the preview in a tab's picture ----

// How long a tab waits for its preview to stop (real time).
inline constexpr DWORD kPreviewStopWaitMs = 5000;

// A tab's start: its view registered (the player then draws into `picture`
// and `second` and reports to `tab`), the frames the last preview left on
// show, the sound face as the preview's. A preview some other window left
// running is stopped first: one preview, drawing into live windows only.
// The preview then stands stopped, so the play button starts it; with
// `start` it plays at once. `time` shows the start and the file's length.
void OpenTabPreview(int view, CWnd* tab, CWnd* picture, CWnd* second, CMyBitmapButton& play, CMyBitmapButton& mute,
                    CWnd& time, bool start);
// A tab's OnDestroy: nothing reaches it any more and its preview has
// stopped; the next play press starts a new one. Within a TabSwitch a
// playing preview is paused instead, and the next tab's OpenTabPreview
// shows it paused where it stood (Play resumes it there).
void CloseTabPreview(int view);
// The editor's tab button around closing one tab and opening the next; a
// held preview that no tab took over is stopped at its end.
struct TabSwitch {
  TabSwitch();
  ~TabSwitch();
  TabSwitch(const TabSwitch&) = delete;
  TabSwitch& operator=(const TabSwitch&) = delete;
};
// The working file's preview from its start (after a job, a Reset).
void RestartTabPreview(CMyBitmapButton& play);
// The live values as they are now, to the preview's next frame (an ended
// preview shows them on a still of where it stands, a paused one on the
// picture it shows).
void PublishLiveEdits(CBrannochApp& app);

}  // namespace orv::editor
