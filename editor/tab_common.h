// What the editor's tabs share, whichever window hosts them: the keys they
// swallow, the source size, the edit record and the order of edits.
#pragma once

#include <functional>
#include <memory>

#include "app/BrannochApp.h"
#include "platform/afxwin.h"

namespace orv::editor {

// Posted to the tab's parent when OK has stored the tab's edits (wParam: the
// tab's view number): the host closes the tab, and the editor with it.
inline constexpr UINT WM_EDITOR_TAB_DONE = WM_USER + 0x2A5;

// The progress window a job tab shows while its job runs (the program's
// progress dialog; the main window installs the maker).
class TabProgress {
 public:
  virtual ~TabProgress() = default;
  virtual void SetPos(int pos) = 0;
  virtual void Hide() = 0;
};
using TabProgressMaker = std::function<std::unique_ptr<TabProgress>(CWnd* parent, const CString& title, int range)>;
// Null until installed: the job then runs without a progress window.
extern TabProgressMaker g_makeTabProgress;

// Places a tab at the top of the editor's host area, its size kept (no
// host area: where its parent put it).
void PlaceInHost(CWnd* tab, CBrannochApp& app);

// Enter, Esc, Space and the arrows never reach the dialog manager.
bool SwallowTabKey(const MSG* msg);

// The width and height of "Original Resolution : <w>x<h>"; false when the
// text holds no "x".
bool ParseOriginalInfo(const CString& info, int* width, int* height);
// The first video stream's size read from the file itself.
bool ProbeVideoSize(const CString& path, int* width, int* height);
// The source size: from the row's text, else from the file.
bool SourceSize(const CString& info, const CString& path, int* width, int* height);

// The edit record of the file the editor has open (a working copy in the
// application object, filled from the stored one).
AllEffectApplied& CurrentRecord(CBrannochApp& app);
// Replaces the stored record of the file by the working copy.
void StoreCurrentRecord(CBrannochApp& app);

void AppendOrder(CBrannochApp& app, const CString& file, const wchar_t* effect);
// Removes the first entry of that file with that name; false when none.
bool RemoveFirstOrder(CBrannochApp& app, const CString& file, const wchar_t* effect);

}  // namespace orv::editor
