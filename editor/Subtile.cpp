/*
 * Turns a chosen subtitle file and style into one render job and puts the tab back in order when
 * the job ends. The file, font and size live in the application object, which StartApply hands to
 * BuildEditJob. A click runs from OnBnClickedApply through StartApply to the job runner; the
 * runner answers with window messages, and OnJobFinished leads to JobEnded on the GUI thread.
 * BeginRender, ForgetRender, EndRender and ResetRender are shared helpers that reach the subtitle
 * fields through kEdit. One button serves as both Apply and Reset, so its current face decides
 * what a click does.
 */
#include "editor/Subtile.h"

#include "app/BrannochApp.h"
#include "app/jobs_common.h"
#include "app/jobs_overlay_sub_audio.h"
#include "controls/group_bands.h"
#include "editor/boxes.h"
#include "editor/tab_common.h"
#include "platform/afx/afx_msgmap.h"
#include "platform/sys/fileapi.h"
#include "player/view_notify.h"

using orv::editor::CurrentRecord;

IMPLEMENT_DYNAMIC(Subtile, CDialogEx)

BEGIN_MESSAGE_MAP(Subtile, CDialogEx)
  ON_BN_CLICKED(1050, OnBnClickedBrowse)
  ON_BN_CLICKED(1132, OnBnClickedApply)
  ON_BN_CLICKED(1133, OnBnClickedOk)
  ON_MESSAGE(WM_DROPLIST_SELECT, OnDropListSelect)
  ON_MESSAGE(WM_JOB_PROGRESS, OnJobProgress)
  ON_MESSAGE(WM_JOB_FINISHED, OnJobFinished)
  ON_MESSAGE(orv::player::WM_PLAYER_NOTIFY, OnPlayerNotify)
  ON_WM_CTLCOLOR()
  ON_WM_ERASEBKGND()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

// COLORREF values are 0x00BBGGRR, blue first: kListBack 0xE57E00 is blue E5, green 7E, red 00, a
// strong blue and not an orange.
constexpr COLORREF kPanel = 0x564C4C;
constexpr COLORREF kPanelText = 0x9C9798;
constexpr COLORREF kBar = 0x423838;
constexpr COLORREF kListBack = 0xE57E00;
constexpr COLORREF kItemText = 0xB4AFB0;
constexpr const wchar_t* kTitle = L"Applying Subtitles";
// Pointers to members, so the shared render helpers can work on this tab's fields. The first four
// belong to the effect record, the last two to the application object; the order must match
// RenderEdit's members.
const orv::editor::RenderEdit kEdit{&AllEffectApplied::m_bSubtitle,        &AllEffectApplied::m_strSubtitleInput,
                                    &AllEffectApplied::m_strSubtitleRestore, &AllEffectApplied::m_strSubtitleOutput,
                                    &CBrannochApp::m_bSubtitleApplied,      &CBrannochApp::m_strSubtitleRestore};

}  // namespace

Subtile::Subtile(CWnd* parent) : CDialogEx(IDD, parent) {}

Subtile::~Subtile() = default;

void Subtile::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  CBrannochApp& app = App();
  DDX_Control(dx, 1048, app.m_picSubtitlePreview);
  DDX_Control(dx, 1189, app.m_btnSubtitlePlay);
  DDX_Control(dx, 1190, app.m_btnSubtitleMute);
  DDX_Control(dx, 1157, m_c.playerBar);
  DDX_Control(dx, 1159, m_c.time);
  DDX_Control(dx, 1158, m_c.seek);
  DDX_Control(dx, 1123, m_c.panel);
  DDX_Control(dx, 1126, m_stcFileLabel);
  DDX_Control(dx, 1127, m_stcStyleLabel);
  DDX_Control(dx, 1049, m_c.path);
  DDX_Control(dx, 1050, m_c.browse);
  DDX_Control(dx, 1132, m_c.apply);
  DDX_Control(dx, 1133, m_c.ok);
  DDX_Control(dx, 1210, m_c.lines[0]);
  DDX_Control(dx, 1211, m_c.lines[1]);
}

// The order matters: the style strings are settled before MakeDropButtons, which uses them as
// captions, and the preview opens last, when its controls are attached and the tab is shown.
BOOL Subtile::OnInitDialog() {
  CDialogEx::OnInitDialog();
  CBrannochApp& app = App();
  orv::editor::PlaceInHost(this, app);
  app.m_bCropLive = 0;
  app.m_bEffectsLive = 0;
  app.m_bWatermarkEditing = 0;
  app.m_bOverlayLive = 0;
  // The chosen style belongs to applied subtitles; a fresh tab starts plain.
  if (app.m_bSubtitleApplied != 1 || app.m_strSubtitleFont.IsEmpty()) {
    // Also reached when subtitles are applied but no font is stored, so the drop buttons get a
    // caption in either case. Both defaults are entries of kFonts and kSizes.
    app.m_strSubtitleFont = L"Arial";
    app.m_strSubtitleFontSize = L"16";
    app.m_strSubtitleColour = L"ffffff";
  }
  m_c.Style(app);
  for (CXColorStatic* s : {&m_c.panel, &m_stcFileLabel, &m_stcStyleLabel}) {
    s->SetBackgroundColor(kPanel, FALSE);
    s->SetTextColor(kPanelText, FALSE);
    s->SetTextFont(L"Segoe UI", 9, FALSE);
  }
  MakeDropButtons();
  app.m_strSecondInput.Empty();
  // The button's face follows m_bSubtitleApplied: a tab opened again after an applied render
  // offers Reset at once.
  m_c.ShowApply(app.m_bSubtitleApplied != 1);
  SendBandsBehind(this, {1157, 1123});
  ShowWindow(SW_SHOW);
  orv::editor::OpenTabPreview(kView, this, &app.m_picSubtitlePreview, nullptr, app.m_btnSubtitlePlay,
                              app.m_btnSubtitleMute, m_c.time, false);
  return TRUE;
}

// The preview is closed while the picture, buttons and time label it was given still have their
// windows; the base class comes after.
void Subtile::OnDestroy() {
  orv::editor::CloseTabPreview(kView);
  CDialogEx::OnDestroy();
}

void Subtile::MakeDropButtons() {
  CBrannochApp& app = App();
  // One row per button, in dialog pixels. The font button spans 142 to 356, so it is 214 wide and
  // 32 high, and the next one starts 6 further right at 362.
  struct Place {
    CDropButton* button;
    int id;
    CRect rect;
    int maxHeight;
    CString caption;
  } places[] = {
      {&m_btnFont, kFontId, CRect(142, 360, 356, 392), 100, app.m_strSubtitleFont},
      // Wide enough for "26" beside the arrow.
      {&m_btnSize, kSizeId, CRect(362, 360, 416, 392), 200, app.m_strSubtitleFontSize},
      {&m_btnColour, kColourId, CRect(421, 360, 503, 392), 100, L"Color"},
  };
  for (Place& p : places) {
    if (!p.button->CreateDropList(p.caption, p.rect, this, static_cast<UINT>(p.id), kBar, kBar, 0xFFFFFF, 0xFFFFFF,
                                  nullptr, kBar))
      continue;
    p.button->SetMaxListHeight(p.maxHeight);
    // The button does not caption itself; OnDropListSelect sets the text, and only after it has
    // checked the index.
    p.button->SetAutoCaption(false);
    if (CDropList* list = p.button->GetDropList()) {
      list->SetHighlightColor(kBar);
      list->SetBackColor(kListBack);
    }
  }
  if (CDropList* list = m_btnFont.GetDropList())
    for (const wchar_t* f : kFonts) list->AddGroupItem(f, 0, kItemText, kItemText);
  if (CDropList* list = m_btnSize.GetDropList())
    for (const wchar_t* s : kSizes) list->AddGroupItem(s, 0, kItemText, kItemText);
}

// Locks the style and file choice while a job runs: StartApply calls it with FALSE and JobEnded
// with TRUE. The handle checks cover a drop button whose creation failed in MakeDropButtons.
void Subtile::EnableDropButtons(BOOL on) {
  for (CDropButton* b : {&m_btnFont, &m_btnSize, &m_btnColour})
    if (b->GetSafeHwnd()) b->EnableWindow(on);
  if (m_c.browse.GetSafeHwnd()) m_c.browse.EnableWindow(on);
}

BOOL Subtile::PreTranslateMessage(MSG* msg) {
  if (orv::editor::FilterTabMessage(this, msg)) return TRUE;
  return CDialogEx::PreTranslateMessage(msg);
}

BOOL Subtile::OnEraseBkgnd(CDC* dc) { return orv::editor::EraseTab(this, dc, m_c.back); }

// The brushes returned stay owned by m_c and must live as long as the controls paint with them.
// The path box gets its own brush and white text; other controls get the tab's background.
HBRUSH Subtile::OnCtlColor(CDC* dc, CWnd* wnd, UINT) {
  if (wnd && wnd->GetDlgCtrlID() == 1049) {
    dc->SetTextColor(0xFFFFFF);
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_c.edit.GetSafeHandle());
  }
  return static_cast<HBRUSH>(m_c.back.GetSafeHandle());
}

void Subtile::OnBnClickedBrowse() {
  CBrannochApp& app = App();
  // A running job blocks a new choice, so the stored path and the path shown stay those the job
  // was started with.
  if (app.m_bBusy.load() != 0) return;
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, L"Subtitle(*.srt)|*.srt||", this);
  if (dialog.DoModal() != IDOK) return;
  // The string and the path box are set together, because OnBnClickedApply wants both filled. A
  // cancelled dialog returns before this and keeps the earlier choice.
  app.m_strSecondInput = dialog.GetPathName();
  m_c.path.SetWindowText(app.m_strSecondInput);
}

// Stores a picked font or size; nothing is rendered until Apply. Ids other than these two, and an
// index outside the list, change nothing. Index 4 of the size list reads "16" and puts it into
// m_strSubtitleFontSize.
LRESULT Subtile::OnDropListSelect(WPARAM id, LPARAM index) {
  CBrannochApp& app = App();
  CDropButton* button = id == kFontId ? &m_btnFont : id == kSizeId ? &m_btnSize : nullptr;
  CDropList* list = button ? button->GetDropList() : nullptr;
  if (!list || index < 0 || index >= list->GetCount()) return 1;
  CString text;
  list->GetText(static_cast<int>(index), text);
  button->SetWindowText(text);
  button->Invalidate();
  (id == kFontId ? app.m_strSubtitleFont : app.m_strSubtitleFontSize) = text;
  return 1;
}

void Subtile::OnBnClickedApply() {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0) return;
  // The button shows Reset here. The chosen file is forgotten first, then ResetRender takes the
  // render back; no job is started by this path.
  if (!m_c.ApplyShown()) {
    app.m_strSecondInput.Empty();
    orv::editor::ResetRender(app, m_c, app.m_btnSubtitlePlay, kEdit);
    return;
  }
  // Burning an outside .srt needs a picture, nothing more.
  if (!orv::jobs::ProbeStreamKinds(app.m_strPreviewFile).video) {
    orv::editor::SayFailure(L"File has no subtitle stream.");
    return;
  }
  app.m_bPreviewEnded = 0;
  app.m_btnSubtitlePlay.ShowFace(CMyBitmapButton::kPause);
  if (m_c.path.GetWindowTextLength() == 0 || app.m_strSecondInput.IsEmpty()) {
    orv::editor::Say(L"Select the srt file to proceed.");
    return;
  }
  // The record and both job flags are set before StartApply, since BuildEditJob there is given
  // nothing but the application object to work from.
  orv::editor::BeginRender(app, kEdit);
  app.m_bSubtitleApplyJob = 1;
  app.m_bSubtitleJob = 1;
  if (!StartApply()) {
    // Nothing is running, so the record and flags set just above are taken back; otherwise the
    // next job would still be built with a subtitle pass.
    orv::editor::ForgetRender(app, kEdit);
    app.m_bSubtitleApplyJob = app.m_bSubtitleJob = 0;
    orv::editor::SayFailure(orv::editor::NotStartedText(kTitle, {app.m_strPreviewFile, app.m_strSecondInput}));
    return;
  }
  // Set as soon as the job is running, not when it succeeds. The end arrives as a window message,
  // handled after this handler returns, so JobEnded finds these values in place.
  app.m_bSubtitleApplied = 1;
  app.m_bSubtitleApplyRestart = 1;
}

namespace {
// The tab's job goes to the job runner, whose worker thread runs the engine;
// `done` ends it on the GUI thread.
bool SubtitleApplyThread(CWnd* tab, const EngineArgList& list, std::vector<CString> temporaries,
                         std::function<void(const orv::jobs::JobResult&)> done) {
  // The output path is read straight from the argument list, so the list must reach past
  // kSubtitleOutputElement; StartApply tests that before calling.
  return orv::editor::StartRender(tab, list, list[kSubtitleOutputElement], TRANSCODE_MODE_SUBTITLE, kTitle,
                                  std::move(temporaries), std::move(done));
}
}  // namespace

// Builds the argument list and starts the job. On true the temporary copy is the runner's to deal
// with; on false it has been deleted here and the inputs were never locked.
bool Subtile::StartApply() {
  CBrannochApp& app = App();
  const EngineArgList list = orv::editor::BuildEditJob(app);
  std::vector<CString> temporaries;
  if (!app.m_strSubtitleCopy.IsEmpty()) temporaries.push_back(app.m_strSubtitleCopy);
  // The size test stands first, so a short or empty list never reaches the indexing. The
  // temporaries are passed as a copy, which leaves the names here for the clean-up below. The
  // callback keeps a bare this, so the tab must outlive the job.
  const bool started =
      list.size() > static_cast<std::size_t>(kSubtitleOutputElement) &&
      SubtitleApplyThread(this, list, temporaries, [this](const orv::jobs::JobResult& result) { JobEnded(result); });
  if (!started) {
    for (const CString& t : temporaries) DeleteFileW(t.GetString());
    app.m_strSubtitleCopy.Empty();
    return false;
  }
  EnableDropButtons(FALSE);
  return true;
}

LRESULT Subtile::OnJobProgress(WPARAM, LPARAM seconds) {
  orv::jobs::ReportProgress(seconds);
  return 0;
}

LRESULT Subtile::OnJobFinished(WPARAM number, LPARAM) {
  orv::jobs::FinishJob(number);
  return 0;
}

void Subtile::JobEnded(const orv::jobs::JobResult& result) {
  CBrannochApp& app = App();
  // Only the name is dropped: the file itself went to the runner as a temporary when the job
  // started.
  app.m_strSubtitleCopy.Empty();
  EnableDropButtons(TRUE);
  // Undone: no file chosen.
  orv::editor::EndRender(this, kView, m_c, app.m_btnSubtitlePlay, kEdit, result, [this, &app] {
    // Both the stored path and the path box are emptied, so OK does not see a file still waiting
    // to be applied.
    app.m_bSubtitleApplyRestart = 0;
    app.m_strSecondInput.Empty();
    m_c.path.SetWindowText(L"");
  });
}

void Subtile::OnBnClickedOk() {
  // Pending means a file is chosen but not yet applied. Once applied, the button stands for Reset,
  // and treating OK as a click on it would undo the render; the first test prevents that.
  const bool pending = App().m_bSubtitleApplied != 1 && m_c.path.GetWindowTextLength() > 0;
  orv::editor::OkRender(this, kView, pending, [this] { OnBnClickedApply(); });
}

LRESULT Subtile::OnPlayerNotify(WPARAM, LPARAM what) {
  orv::editor::ShowPlayerReport(m_c.seek, m_c.time, App().m_btnSubtitlePlay, what);
  return 0;
}
