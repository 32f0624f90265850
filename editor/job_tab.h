// What the tabs that render at once (Subtitle, Audio) share: the hidden
// front-end pass that builds their one engine list, the start of their job,
// the commit of their OK and the undo of their Reset.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "app/BrannochApp.h"
#include "app/job_runner.h"
#include "controls/CBitmapSlider.h"
#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "controls/editcolor.h"
#include "platform/afxwin.h"

class CMyBitmapButton;

namespace orv::editor {

// The engine list of the job the flags select for the working file
// (m_strPreviewFile). The builder names its output the working file at
// build time; the working file is given back here, only a finished job
// adopts the output. The subtitle, audio and overlay kind flags are cleared
// after the build. Empty when nothing could be built.
EngineArgList BuildEditJob(CBrannochApp& app);

// Starts a tab's one-list job (the output last or at a fixed element) with
// the runner's progress window titled `title` over the working file's
// length; `done` runs on the GUI thread when it has ended. False when the
// runner started nothing.
bool StartRender(CWnd* tab, const EngineArgList& list, const CString& output, int mode, const CString& title,
                 std::vector<CString> temporaries, std::function<void(const orv::jobs::JobResult&)> done);
// What a tab's box says when its Apply started no job: "<title> failed."
// and, under it, the first of `inputs` that is gone, else that the edit
// could not be set up from them.
CString NotStartedText(const CString& title, std::initializer_list<CString> inputs);
// The first step of a job's end: true when its output stays. A stop asked
// for as the engine finished still undoes the job. The stop request and
// the preview's end are cleared.
bool KeepRender(CBrannochApp& app, const orv::jobs::JobResult& result);
// A new working file to show: the select input, the paused preview, its
// duration probed and the seek bar 0..duration at 0.
void ShowWorkingFile(CBrannochApp& app, CBitmapSlider& seek);
// Reset: the job kinds cleared, the preview stopped, the tab's output
// deleted (and forgotten) and the working file restored.
void UndoRender(CBrannochApp& app, CString& output, const CString& restore);

// OK: with an edit pending and not applied, asks to apply it first; Yes
// starts `apply` for closing. True when a job was started for that.
bool ApplyBeforeClosing(CBrannochApp& app, bool pending, const std::function<void()>& apply);
// The tab's edits are stored: the editor closes the tab, and itself.
void EndTab(CWnd* tab, int view);

// The working file a Reset goes back to: `restore`, or the source when that
// cannot be read.
CString ReadableOr(const CString& restore, const CString& source);
// Deletes a job's output unless it is empty or the source itself.
void DeleteOutput(const CString& output, const CString& source);

// Reset: the stored entries of the source lose the edit (`flag` = 0) and
// name the working file; the open record names it too, or nothing when no
// entry is stored.
void ForgetStoredEdit(CBrannochApp& app, int AllEffectApplied::*flag);

// OK of a rendering tab: the live state copied into the open record (what
// every tab's OK copies, gamma always, the crop rectangle, not the saved one
// nor the colour values), the record stored for the file, and edits marked
// changed. `applyStarted`: an Apply was started for closing, so the record
// names the file it started from.
void CommitRenderingTab(CBrannochApp& app, bool applyStarted);

// A tab's message filter: true for the keys a tab swallows; once after a
// tab switch the whole tab is repainted.
bool FilterTabMessage(CWnd* tab, const MSG* msg);
// WM_ERASEBKGND of a tab: its client area in the brush.
BOOL EraseTab(CWnd* tab, CDC* dc, CBrush& brush);

// A preview report (WM_PLAYER_NOTIFY, lParam 0 position, 6 started,
// 7 ended, 8 a still shown) on a tab's seek bar, time label and play button.
void ShowPlayerReport(CBitmapSlider& seek, CWnd& timeLabel, CMyBitmapButton& play, LPARAM what);

// ---- what the Subtitle and Audio tabs have alike ----

// The controls both tabs hold besides the application's picture and player
// buttons (ids differ, the tabs bind them).
struct RenderTabControls {
  CBrush back{0x6C6060};
  CBrush edit{0x423838};
  CXColorStatic playerBar, time, panel, lines[2];
  editcolor path;
  CBitmapSlider seek;
  CIconButton apply, ok;
  CBitmapButton browse;

  // The player bar, time label, seek bar, separators and buttons in the
  // tabs' look; the seek bar over the working file's length.
  void Style(CBrannochApp& app);
  // The Apply button reads "Apply" (else it resets).
  bool ApplyShown();
  void ShowApply(bool apply);
};

// The edit a rendering tab makes, as the record and the application hold it.
struct RenderEdit {
  int AllEffectApplied::*flag;
  CString AllEffectApplied::*input;
  CString AllEffectApplied::*restore;
  CString AllEffectApplied::*output;
  int CBrannochApp::*applied;
  CString CBrannochApp::*restoreFile;
};

// Apply: every other job kind cleared; the working file is what Reset goes
// back to, in the application and the record.
void BeginRender(CBrannochApp& app, const RenderEdit& edit);
// The record and the application forget the edit's input and restore file
// (an Apply that did not start, a job undone, a Reset).
void ForgetRender(CBrannochApp& app, const RenderEdit& edit);
// A job's end: its output kept or the edit undone (`undone` clears the
// tab's own choice), the working file shown; after an OK that asked for
// the job the editor closes, else the preview plays the working file.
void EndRender(CWnd* tab, int view, RenderTabControls& c, CMyBitmapButton& play, const RenderEdit& edit,
               const orv::jobs::JobResult& result, const std::function<void()>& undone);
// Reset: the output deleted, the working file restored and its preview
// started again, the stored entries without the edit.
void ResetRender(CBrannochApp& app, RenderTabControls& c, CMyBitmapButton& play, const RenderEdit& edit);
// OK: a pending choice may be applied first (the job's end closes the
// editor); otherwise the live state is stored and the editor closes.
void OkRender(CWnd* tab, int view, bool pending, const std::function<void()>& apply);

}  // namespace orv::editor
