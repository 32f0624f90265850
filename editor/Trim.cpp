/*
 * Keeps the list of marked segments in step with what the tab shows, and turns it into save or
 * delete jobs. The segments, duration and busy flag are held in the application object, which the
 * orv::trim functions also work on. OnInitDialog gathers the strip's frames before it opens the
 * preview, whose thread builds the strip and reports back through OnTrimStripReady. Save and
 * Delete go through StartTrimJobs to the job runner; its messages return to the GUI thread, where
 * JobEnded unlocks the controls, reads the duration again and restarts the preview.
 */
#include "editor/Trim.h"

#include <algorithm>
#include <utility>

#include "app/BrannochApp.h"
#include "app/frontend.h"
#include "app/jobs_common.h"
#include "app/preview_thread.h"
#include "editor/boxes.h"
#include "editor/job_tab.h"
#include "editor/tab_common.h"
#include "editor/trim_segments.h"
#include "platform/afx/afx_msgmap.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/sysinfo.h"
#include "player/film_strip.h"
#include "player/view_notify.h"

namespace {

// COLORREF values are 0x00BBGGRR: kSegment 0xB87323 is blue B8, green 73, red 23.
constexpr COLORREF kBackground = 0x6C6060;
constexpr COLORREF kTrimArea = 0x564C4C;
constexpr COLORREF kTickText = 0xA9A3A4;
constexpr COLORREF kSegment = 0xB87323;
constexpr COLORREF kCaption = 0xB4AFB0;
constexpr COLORREF kPlayerBar = 0x423838;
constexpr int kView = 1;
// On the zoom slider's scale of 0 to 100. OnInitDialog writes it to both the slider and
// m_nStripZoom, which must start equal.
constexpr int kStartZoom = 90;

}  // namespace

// The application installs its destination dialog at start; without one
// (tests) the save goes to the current output folder.
std::function<bool(CWnd*)> Trim::s_chooseDestination = [](CWnd*) { return !App().m_strOutputFolder.IsEmpty(); };

IMPLEMENT_DYNAMIC(Trim, CDialogEx)

BEGIN_MESSAGE_MAP(Trim, CDialogEx)
  ON_BN_CLICKED(1226, OnBnClickedTrim)
  ON_BN_CLICKED(1227, OnBnClickedDelete)
  ON_BN_CLICKED(1228, OnBnClickedReset)
  ON_BN_CLICKED(1229, OnBnClickedMerge)
  ON_BN_CLICKED(1131, OnBnClickedSave)
  ON_MESSAGE(WM_JOB_FINISHED, OnJobFinished)
  ON_MESSAGE(WM_JOB_PROGRESS, OnJobProgress)
  ON_MESSAGE(WM_TRIM_TIMELINE, OnTrimTimeline)
  ON_MESSAGE(WM_TRIM_REPAINT, OnTrimRepaint)
  ON_MESSAGE(WM_TRIM_STRIP_READY, OnTrimStripReady)
  ON_MESSAGE(orv::player::WM_PLAYER_NOTIFY, OnPlayerNotify)
  ON_WM_DESTROY()
  ON_WM_CTLCOLOR()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

Trim::Trim(CWnd* parent) : CDialogEx(IDD, parent) {}

cv::Mat Trim::ComposeStrip(const std::vector<cv::Mat>& frames, int height, int rows) {
  return orv::player::ComposeFrameStrip(frames, height, rows);
}

namespace {

// Judges by the text after the last dot, in any case: "7.PNG" passes, "7.png.txt" and a name
// without a dot do not.
bool IsListedImage(const CString& name) {
  const int dot = name.ReverseFind(L'.');
  if (dot < 0) return false;
  CString ext = name.Mid(dot + 1);
  ext.MakeLower();
  return ext == L"bmp" || ext == L"jpeg" || ext == L"gif" || ext == L"tif" || ext == L"png";
}

// Names in order with a leading number counted as a number.
bool NumberedBefore(const CString& a, const CString& b) {
  auto digits = [](const CString& s) {
    int n = 0;
    while (n < s.GetLength() && s[n] >= L'0' && s[n] <= L'9') ++n;
    return n;
  };
  const int da = digits(a), db = digits(b);
  // Both names start with a number. The digits are compared as text and never converted, so a run
  // of any length cannot overflow.
  if (da > 0 && db > 0) {
    // Without leading zeros, a longer run is a larger number.
    auto trimmed = [](const CString& s, int n) {
      // Stops before the last digit, so "000" becomes "0" and not an empty string.
      int z = 0;
      while (z < n - 1 && s[z] == L'0') ++z;
      return s.Mid(z, n - z);
    };
    const CString na = trimmed(a, da), nb = trimmed(b, db);
    // "9.png" comes before "10.png" because 1 digit is fewer than 2; a plain text comparison would
    // put "10.png" first.
    if (na.GetLength() != nb.GetLength()) return na.GetLength() < nb.GetLength();
    if (na != nb) return na.Compare(nb) < 0;
  } else if ((da > 0) != (db > 0)) {
    // A name with a leading number goes before one without, so the two kinds never mix in the
    // sorted list.
    return da > 0;
  }
  // Reached when neither name has a number or both numbers are equal. "007.png" and "7.png" are
  // told apart here by their text, which gives std::sort a definite order.
  return a.Compare(b) < 0;
}

}  // namespace

// Fills m_vecFileList with full paths in numbered order. A folder without images gives TRUE and an
// empty list; a folder that cannot be searched gives FALSE, with the reason in m_strMessage. The
// old list is gone in either case.
BOOL Trim::ListFolderImages(const CString& folder) {
  m_vecFileList.clear();
  WIN32_FIND_DATAW found{};
  // Ends in one slash whether or not the caller gave it: "a/b" and "a/b/" both become "a/b/".
  const CString base = folder.Right(1) == L"/" ? folder : folder + L"/";
  HANDLE search = FindFirstFileW((base + L"*").GetString(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // Read at once, before another system call can replace the error code.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return TRUE;  // an empty folder
    WCHAR text[512] = {};
    CString message;
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error, 0, text, 512, nullptr) != 0) message = text;
    // System messages end in a line break, which is cut off here. If no text was found, the number
    // stands in, such as "Error 5."
    message.TrimRight();
    if (message.IsEmpty()) message.Format(L"Error %lu.", static_cast<unsigned long>(error));
    App().m_strMessage = message;
    return FALSE;
  }
  std::vector<CString> names;
  do {
    const CString name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsListedImage(name)) names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // Bare names are sorted and the folder is added afterwards; with the path in front, no name
  // would begin with its digits and the numbering would be lost.
  std::sort(names.begin(), names.end(), NumberedBefore);
  for (const CString& name : names) m_vecFileList.push_back(base + name);
  return TRUE;
}

void Trim::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  CBrannochApp& app = App();
  DDX_Control(dx, 1005, app.m_picTrimPreview);
  DDX_Control(dx, 1007, app.m_picTrimStrip);
  DDX_Control(dx, 1184, app.m_btnTrimPlay);
  DDX_Control(dx, 1001, app.m_btnTrimMute);
  DDX_Control(dx, 1246, app.m_sldTrimSeek);
  DDX_Control(dx, 1156, app.m_stcTrimTime);
  DDX_Control(dx, 1147, m_sldSeek);
  DDX_Control(dx, 1243, m_sldZoom);
  DDX_Control(dx, 1226, m_btnTrim);
  DDX_Control(dx, 1227, m_btnDelete);
  DDX_Control(dx, 1228, m_btnReset);
  DDX_Control(dx, 1131, m_btnSave);
  // The control ids must stay consecutive: the ticks take 1149 to 1155, the segment labels 1157 to
  // 1162, and 1156 between them is the time text bound above.
  for (int i = 0; i < 7; ++i) DDX_Control(dx, 1149 + i, m_stcTicks[i]);
  for (int i = 0; i < 6; ++i) DDX_Control(dx, 1157 + i, m_stcSegments[i]);
  DDX_Control(dx, 1230, m_stcMergeLabel);
  DDX_Control(dx, 1225, m_stcTrimArea);
  DDX_Control(dx, 1247, m_stcTimeline);
  DDX_Control(dx, 1146, m_stcPlayerBar);
  DDX_Control(dx, 1148, m_stcPlayerTime);
}

BOOL Trim::OnInitDialog() {
  CDialogEx::OnInitDialog();
  CBrannochApp& app = App();
  // Segments live while the tab is open: marks of an earlier opening are
  // times of a file that may since have been cut, and were saved already.
  app.m_arrTrimSegments.RemoveAll();
  orv::editor::PlaceInHost(this, app);
  app.m_bTrimTabShown.store(1);
  app.m_bTrimStripShown.store(0);
  // The strip is made of the frames extracted for the file; without any the
  // preview still plays, only without a strip.
  const CString& source = app.m_stCurrentEffects.m_strSourcePath;
  // Named after the source of the current effects when there is one, otherwise after the file
  // being previewed.
  app.m_strStripFolderName = orv::jobs::FileNameOf(source.IsEmpty() ? app.m_strPreviewFile : source);
  // Has to be settled before OpenTabPreview below, because the preview thread starts there and
  // builds the strip first.
  app.m_bRebuildStrip = CollectStripFrames();

  // Both brushes are members because OnCtlColor hands them out for as long as the tab is painted.
  m_brBackground.CreateSolidBrush(kBackground);
  m_brMerge.CreateSolidBrush(kTrimArea);
  SetBackgroundColor(kBackground);
  m_stcTrimArea.SetBackgroundColor(kTrimArea);
  m_stcTimeline.SetBackgroundColor(kBackground);
  m_stcPlayerBar.SetBackgroundColor(kPlayerBar);
  m_stcPlayerTime.SetBackgroundColor(kPlayerBar);
  m_stcPlayerTime.SetTextColor(0xFFFFFF);
  m_stcPlayerTime.SetTextFont(L"Segoe UI", 8);
  m_stcMergeLabel.SetBackgroundColor(kTrimArea);
  m_stcMergeLabel.SetTextColor(kCaption);
  m_stcMergeLabel.SetTextFont(L"Segoe UI", 9);
  app.m_stcTrimTime.SetBackgroundColor(kTrimArea);
  app.m_stcTrimTime.SetTextColor(kTickText);
  app.m_stcTrimTime.SetTextFont(L"Segoe UI", 9);
  for (CXColorStatic& tick : m_stcTicks) {
    tick.SetBackgroundColor(kBackground);
    tick.SetTextColor(kTickText);
    tick.SetTextFont(L"Segoe UI", 8);
  }
  for (CXColorStatic& label : m_stcSegments) {
    label.SetBackgroundColor(kSegment);
    label.SetTextColor(0xFFFFFF);
    label.SetTextFont(L"Segoe UI", 7);
  }
  for (CIconButton* b : {&m_btnTrim, &m_btnDelete, &m_btnReset, &m_btnSave}) b->UpdateCaptionFont();
  m_sldSeek.KeepWindowWidth();
  m_sldSeek.SetChannelBitmaps(242, 243);
  m_sldSeek.SetThumbBitmaps(222, 222);
  m_sldSeek.EnableFocusRect(FALSE, FALSE);
  m_sldSeek.SetRange(0, app.m_nDuration);
  m_sldSeek.SetPos(0);
  m_sldZoom.SetChannelBitmaps(220, 221);
  m_sldZoom.SetThumbBitmaps(222, 222);
  m_sldZoom.EnableFocusRect(FALSE, FALSE);
  m_sldZoom.SetRange(0, 100);
  m_sldZoom.SetPos(kStartZoom);
  app.m_nStripZoom = kStartZoom;
  app.m_sldTrimSeek.SetChannelBitmaps(228, 228);
  app.m_sldTrimSeek.SetThumbBitmaps(132, 132);
  // The timeline spans the strip under it: one time, one place on both.
  CRect strip;
  app.m_picTrimStrip.GetClientRect(&strip);
  app.m_sldTrimSeek.FitWidth(strip.Width());
  app.m_sldTrimSeek.EnableFocusRect(FALSE, FALSE);
  app.m_sldTrimSeek.SetRange(0, app.m_nDuration);
  app.m_sldTrimSeek.SetPos(0);
  LabelTicks();
  ShowSegments();
  ShowWindow(SW_SHOW);
  // The preview thread builds the strip before it plays: it starts at once.
  orv::editor::OpenTabPreview(kView, this, &app.m_picTrimPreview, &app.m_picTrimStrip, app.m_btnTrimPlay,
                              app.m_btnTrimMute, m_stcPlayerTime, true);
  return TRUE;
}

// The preview is closed before the base class handles the message, while the controls passed to
// OpenTabPreview still exist.
void Trim::OnDestroy() {
  orv::editor::CloseTabPreview(kView);
  CDialogEx::OnDestroy();
}

LRESULT Trim::OnPlayerNotify(WPARAM, LPARAM what) {
  CBrannochApp& app = App();
  orv::editor::ShowPlayerReport(m_sldSeek, m_stcPlayerTime, app.m_btnTrimPlay, what);
  CString text;
  // ShowPlayerReport has just written the player's time; copying its text afterwards makes the
  // timeline's time read the same.
  m_stcPlayerTime.GetWindowText(text);
  app.m_stcTrimTime.SetWindowText(text);
  return 0;
}

// Has to be called again whenever m_nDuration may have changed, as JobEnded and OnTrimTimeline do;
// otherwise the ticks would show times of the former file.
void Trim::LabelTicks() {
  const std::array<CString, 7> ticks = orv::trim::TickTexts(App().m_nDuration);
  for (int i = 0; i < 7; ++i) m_stcTicks[i].SetWindowText(ticks[static_cast<std::size_t>(i)]);
}

// Segment k's label covers the ticks 0..k; the rest of the ticks show.
void Trim::ShowSegments() {
  CBrannochApp& app = App();
  const int count = static_cast<int>(app.m_arrTrimSegments.GetSize());
  // Six labels exist, so only the first six segments get one. A label's text is set before it is
  // shown; hidden labels keep their old text unseen.
  for (int k = 0; k < 6; ++k) {
    if (k < count) m_stcSegments[k].SetWindowText(orv::trim::SegmentText(app.m_arrTrimSegments[k]));
    m_stcSegments[k].ShowWindow(k < count ? SW_SHOW : SW_HIDE);
  }
  // With 2 segments, ticks 0 and 1 are hidden and 2 to 5 show. The last tick has no label over it
  // and stays visible.
  for (int t = 0; t < 6; ++t) m_stcTicks[t].ShowWindow(t < count ? SW_HIDE : SW_SHOW);
  m_stcTicks[6].ShowWindow(SW_SHOW);
}

// The labels are redone only when a segment was really added; any other result leaves the display
// as it is.
void Trim::OnBnClickedTrim() {
  if (orv::trim::AddSegment(App()) == orv::trim::AddResult::Added) ShowSegments();
}

void Trim::OnBnClickedReset() {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0) return;
  orv::trim::ResetSegments(app);
  // Merging needs at least two segments, so the tick cannot outlast the emptied list.
  CheckDlgButton(1229, BST_UNCHECKED);
  ShowSegments();
}

void Trim::OnBnClickedMerge() {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0) {
    // The box has already changed its state when this handler runs, so a refused click has to be
    // turned back by hand.
    CheckDlgButton(1229, IsDlgButtonChecked(1229) ? BST_UNCHECKED : BST_CHECKED);  // undo the click
    return;
  }
  // With no segment or just one there is nothing to join, and the tick is removed again.
  if (app.m_arrTrimSegments.GetSize() < 2) CheckDlgButton(1229, BST_UNCHECKED);
}

// Covers Trim, Delete, Reset, Save, the merge box, the zoom and the timeline. The player's own
// play, mute and seek controls are left alone.
void Trim::SetBusyLook(bool busy) {
  for (int id : {1226, 1227, 1228, 1131, 1229, 1243, 1246})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(!busy);
}

// Runs on the GUI thread for every outcome and ignores the result: the controls are rebuilt from
// the application object as it now stands. The range is set before the position, since a delete
// may have shortened the file.
void Trim::JobEnded(const orv::jobs::JobResult& result) {
  (void)result;
  CBrannochApp& app = App();
  SetBusyLook(false);
  m_sldSeek.SetRange(0, app.m_nDuration);
  m_sldSeek.SetPos(0);
  LabelTicks();
  ShowSegments();
  // The job stopped the preview; it plays the (new) working file again.
  orv::editor::RestartTabPreview(app.m_btnTrimPlay);
}

void Trim::OnBnClickedDelete() {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0 || app.m_arrTrimSegments.GetSize() == 0) return;
  // A delete is started with merge off, and the box is made to agree.
  CheckDlgButton(1229, BST_UNCHECKED);
  // Set before the start so that it already holds when the jobs are built, and taken back below if
  // none was started.
  app.m_bTrimApplyRestart = 1;
  const BOOL started = StartTrimJobs(true, false);
  // Redrawn whether or not the job started, from whatever StartDelete left in the list.
  ShowSegments();
  if (started)
    SetBusyLook(true);
  else
    app.m_bTrimApplyRestart = 0;
}

void Trim::OnBnClickedSave() {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0) return;
  if (app.m_arrTrimSegments.GetSize() == 0) {
    orv::editor::Say(L"Click 'Trim' button to implement the changes. No trimmed video to save.",
                     orv::editor::kSaveTitle);
    return;
  }
  // An empty std::function would throw when called, so it is tested first. A cancelled choice
  // returns here, before any flag or control has changed.
  if (!s_chooseDestination || !s_chooseDestination(this)) return;
  const bool merge = IsDlgButtonChecked(1229) == BST_CHECKED;
  app.m_bTrimApplyRestart = 1;
  if (StartTrimJobs(false, merge))
    SetBusyLook(true);
  else
    app.m_bTrimApplyRestart = 0;
}

// Save and Delete hand their cuts to the job runner; JobEnded ends them.
BOOL Trim::StartTrimJobs(bool deleting, bool merge) {
  // The callback holds a bare this, so the tab must outlive the job. A delete is also given
  // BuildFilmStrip as a function rather than a finished job, so the strip job can be built at the
  // moment it is called for.
  auto done = [this](const orv::jobs::JobResult& r) { JobEnded(r); };
  return deleting ? orv::trim::StartDelete(App(), GetSafeHwnd(), done, [this] { return BuildFilmStrip(); })
                  : orv::trim::StartSave(App(), GetSafeHwnd(), merge, done);
}

// Queues one effect pass for a cut. An empty argument list means no pass could be built: the
// result is FALSE and the queue is untouched. Passes keep the order in which they were added.
BOOL Trim::BuildEffectCommand(const FileOutputSet& cut, const CString& input, const CString& output) {
  CBrannochFrontEnd frontEnd;
  EngineArgList pass = frontEnd.BuildTrimEffectArgv(cut, input, output);
  if (pass.empty()) return FALSE;
  App().m_vecEffectPassJobs.push_back(std::move(pass));
  return TRUE;
}

orv::jobs::JobSpec Trim::BuildFilmStrip() { return orv::trim::FilmStripJob(App(), GetSafeHwnd()); }

LRESULT Trim::OnJobFinished(WPARAM wParam, LPARAM) {
  orv::jobs::FinishJob(wParam);
  return 0;
}

LRESULT Trim::OnJobProgress(WPARAM, LPARAM seconds) {
  orv::jobs::ReportProgress(seconds);
  return 0;
}

LRESULT Trim::OnTrimTimeline(WPARAM, LPARAM level) {
  // Done for every level, while the rest below is for level 10 alone.
  for (CXColorStatic& tick : m_stcTicks) tick.Invalidate();
  if (level != 10) return 0;
  // A new working file: its timeline from the start.
  CBrannochApp& app = App();
  // A negative duration counts as 0, so the slider's end never lies before its start.
  m_sldSeek.SetRange(0, std::max(app.m_nDuration, 0));
  m_sldSeek.SetPos(0);
  LabelTicks();
  // This only marks the tab and its children for painting later; the loop after it makes the time
  // text and the play button paint at once.
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  for (CWnd* w : {static_cast<CWnd*>(&app.m_stcTrimTime), static_cast<CWnd*>(&app.m_btnTrimPlay)})
    if (w->GetSafeHwnd()) w->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  return 0;
}

LRESULT Trim::OnTrimRepaint(WPARAM, LPARAM) { return 0; }

// The preview thread wrote a new strip: shown, with its tracker, here on the GUI thread.
LRESULT Trim::OnTrimStripReady(WPARAM, LPARAM) {
  ShowTrimStrip();
  return 0;
}

BOOL Trim::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    switch (msg->wParam) {
      case VK_RETURN:
      case VK_ESCAPE:
      case VK_SPACE:
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
        return FALSE;  // on to the focused control; the tab never closes by a key
      default:
        break;
    }
  }
  // A repaint asked for through the flag is picked up with the next message and cleared, so it
  // happens once. The keys listed above return earlier and leave the request waiting.
  CBrannochApp& app = App();
  if (app.m_bTabNeedsRepaint == 1) {
    Invalidate();
    app.m_bTabNeedsRepaint = 0;
  }
  return CDialogEx::PreTranslateMessage(msg);
}

// The base class is called for its effect on dc, but its brush is not used. The merge box lies on
// the trim area and takes that area's colour behind transparent text; other controls get the tab's
// background.
HBRUSH Trim::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  CDialogEx::OnCtlColor(dc, wnd, ctlColor);
  if (wnd && wnd->GetDlgCtrlID() == 1229) {
    dc->SetBkMode(TRANSPARENT);
    return m_brMerge;
  }
  return m_brBackground;
}
