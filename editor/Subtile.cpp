#include "editor/Subtile.h"

#include "app/BrannochApp.h"
#include "app/jobs_common.h"
#include "app/jobs_overlay_sub_audio.h"
#include "editor/tab_common.h"
#include "platform/afx/afx_msgmap.h"
#include "player/view_notify.h"
#include "platform/sys/fileapi.h"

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
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kPanel = 0x564C4C;
constexpr COLORREF kPanelText = 0x9C9798;
constexpr COLORREF kBar = 0x423838;
constexpr COLORREF kListBack = 0xE57E00;
constexpr COLORREF kItemText = 0xB4AFB0;
constexpr const wchar_t* kTitle = L"Applying Subtitles";

}  // namespace

Subtile::Subtile(CWnd* parent) : CDialogEx(IDD, parent) {}

Subtile::~Subtile() = default;

void Subtile::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  CBrannochApp& app = App();
  DDX_Control(dx, 1048, app.m_picSubtitlePreview);
  DDX_Control(dx, 1189, app.m_btnSubtitlePlay);
  DDX_Control(dx, 1190, app.m_btnSubtitleMute);
  DDX_Control(dx, 1157, m_stcPlayerBar);
  DDX_Control(dx, 1159, m_stcTime);
  DDX_Control(dx, 1158, m_sldSeek);
  DDX_Control(dx, 1123, m_stcPanel);
  DDX_Control(dx, 1126, m_stcFileLabel);
  DDX_Control(dx, 1127, m_stcStyleLabel);
  DDX_Control(dx, 1049, m_edtPath);
  DDX_Control(dx, 1050, m_btnBrowse);
  DDX_Control(dx, 1132, m_btnApply);
  DDX_Control(dx, 1133, m_btnOk);
  DDX_Control(dx, 1210, m_stcLines[0]);
  DDX_Control(dx, 1211, m_stcLines[1]);
}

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
    app.m_strSubtitleFont = L"Arial";
    app.m_strSubtitleFontSize = L"16";
    app.m_strSubtitleColour = L"ffffff";
  }
  m_stcPlayerBar.SetBackgroundColor(kBar, FALSE);
  m_stcPlayerBar.SetTextColor(0xFFFFFF, FALSE);
  m_stcPlayerBar.SetTextFont(L"Segoe UI", 9, FALSE);
  m_stcPlayerBar.SetBold(TRUE, FALSE);
  m_stcTime.SetBackgroundColor(kBar, FALSE);
  m_stcTime.SetTextColor(0xFFFFFF, FALSE);
  m_stcTime.SetTextFont(L"Segoe UI", 8, FALSE);
  for (CXColorStatic* s : {&m_stcPanel, &m_stcFileLabel, &m_stcStyleLabel}) {
    s->SetBackgroundColor(kPanel, FALSE);
    s->SetTextColor(kPanelText, FALSE);
    s->SetTextFont(L"Segoe UI", 9, FALSE);
  }
  for (CXColorStatic& line : m_stcLines) line.SetBackgroundColor(0x5C5252, FALSE);
  m_sldSeek.SetChannelBitmaps(242, 243);
  m_sldSeek.SetThumbBitmaps(222, 222);
  m_sldSeek.EnableFocusRect(FALSE, FALSE);
  m_sldSeek.SetRange(0, app.m_nDuration);
  m_sldSeek.SetPos(0);
  m_btnBrowse.LoadBitmaps(217, 217, 217, 217);
  app.m_btnSubtitlePlay.LoadBitmaps(207);
  app.m_btnSubtitleMute.LoadBitmaps(app.m_bPreviewMuted.load() == 1 ? 210 : 208);
  for (CIconButton* b : {&m_btnApply, &m_btnOk}) {
    b->m_crText = 0xFFFFFF;
    b->UpdateCaptionFont();
  }
  MakeDropButtons();
  app.m_strSecondInput.Empty();
  m_btnApply.SetWindowText(app.m_bSubtitleApplied == 1 ? L"Reset" : L"Apply");
  orv::editor::SendBandsBehind(this, {1157, 1123});
  ShowWindow(SW_SHOW);
  return TRUE;
}

void Subtile::MakeDropButtons() {
  CBrannochApp& app = App();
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

void Subtile::EnableDropButtons(BOOL on) {
  for (CDropButton* b : {&m_btnFont, &m_btnSize, &m_btnColour})
    if (b->GetSafeHwnd()) b->EnableWindow(on);
  if (m_btnBrowse.GetSafeHwnd()) m_btnBrowse.EnableWindow(on);
}

BOOL Subtile::PreTranslateMessage(MSG* msg) {
  if (orv::editor::FilterTabMessage(this, msg)) return TRUE;
  return CDialogEx::PreTranslateMessage(msg);
}

BOOL Subtile::OnEraseBkgnd(CDC* dc) { return orv::editor::EraseTab(this, dc, m_brBack); }

HBRUSH Subtile::OnCtlColor(CDC* dc, CWnd* wnd, UINT) {
  if (wnd && wnd->GetDlgCtrlID() == 1049) {
    dc->SetTextColor(0xFFFFFF);
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brEdit.GetSafeHandle());
  }
  return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}

void Subtile::OnBnClickedBrowse() {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0) return;
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, L"Subtitle(*.srt)|*.srt||", this);
  if (dialog.DoModal() != IDOK) return;
  app.m_strSecondInput = dialog.GetPathName();
  m_edtPath.SetWindowText(app.m_strSecondInput);
}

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
  CString caption;
  m_btnApply.GetWindowText(caption);
  if (caption != L"Apply") {
    ResetApplied();
    return;
  }
  // Burning an outside .srt needs a picture, nothing more.
  if (!orv::jobs::ProbeStreamKinds(app.m_strPreviewFile).video) {
    AfxMessageBox(L"File has no subtitle stream.");
    return;
  }
  app.m_bPreviewEnded = 0;
  app.m_btnSubtitlePlay.LoadBitmaps(207);
  if (m_edtPath.GetWindowTextLength() == 0 || app.m_strSecondInput.IsEmpty()) {
    AfxMessageBox(L"Select the srt file to proceed.");
    return;
  }
  AllEffectApplied& r = CurrentRecord(app);
  app.m_bTrimSaveJob = app.m_bOverlayApplyJob = app.m_bOverlayJob = app.m_bWatermarkApplyJob = 0;
  app.m_bAudioApplyJob = 0;
  app.m_bRebuildStrip = 0;
  app.m_bStoppedByReset = 0;
  app.m_bSubtitleApplyJob = 1;
  app.m_bSubtitleJob = 1;
  app.m_strSubtitleRestore = app.m_strPreviewFile;
  r.m_bSubtitle = 1;
  r.m_strSubtitleInput = app.m_strPreviewFile;
  r.m_strSubtitleRestore = app.m_strSubtitleRestore;
  if (!StartApply()) {
    r.m_bSubtitle = 0;
    r.m_strSubtitleInput.Empty();
    r.m_strSubtitleRestore.Empty();
    app.m_strSubtitleRestore.Empty();
    app.m_bSubtitleApplyJob = app.m_bSubtitleJob = 0;
    AfxMessageBox((CString(kTitle) + L" failed.").GetString());
    return;
  }
  app.m_bSubtitleApplied = 1;
  app.m_bSubtitleApplyRestart = 1;
  m_btnApply.SetWindowText(L"Reset");
  m_btnApply.Invalidate();
}

bool Subtile::StartApply() {
  CBrannochApp& app = App();
  const EngineArgList list = orv::editor::BuildEditJob(app);
  std::vector<CString> temporaries;
  if (!app.m_strSubtitleCopy.IsEmpty()) temporaries.push_back(app.m_strSubtitleCopy);
  const bool started =
      list.size() > static_cast<std::size_t>(kSubtitleOutputElement) &&
      orv::editor::StartRender(this, list, list[kSubtitleOutputElement], TRANSCODE_MODE_SUBTITLE, kTitle, temporaries,
                               [this](const orv::jobs::JobResult& result) { JobEnded(result); }, m_progress);
  if (!started) {
    for (const CString& t : temporaries) DeleteFileW(t.GetString());
    app.m_strSubtitleCopy.Empty();
    return false;
  }
  EnableDropButtons(FALSE);
  return true;
}

LRESULT Subtile::OnJobProgress(WPARAM, LPARAM seconds) {
  orv::editor::ShowRenderProgress(m_progress, seconds);
  return 0;
}

LRESULT Subtile::OnJobFinished(WPARAM number, LPARAM) {
  orv::jobs::FinishJob(number);
  return 0;
}

void Subtile::JobEnded(const orv::jobs::JobResult& result) {
  CBrannochApp& app = App();
  AllEffectApplied& r = CurrentRecord(app);
  app.m_strSubtitleCopy.Empty();
  m_progress.Hide();
  EnableDropButtons(TRUE);
  if (orv::editor::KeepRender(app, result)) {
    r.m_strSubtitleOutput = result.output;
    r.m_strCurrentFile = result.output;
  } else {
    // Back to the file before Apply, with no file chosen.
    r.m_strSubtitleOutput.Empty();
    r.m_bSubtitle = 0;
    r.m_strSubtitleInput.Empty();
    r.m_strSubtitleRestore.Empty();
    app.m_strSubtitleRestore.Empty();
    app.m_bSubtitleApplied = 0;
    app.m_bSubtitleApplyRestart = 0;
    app.m_strSecondInput.Empty();
    m_edtPath.SetWindowText(L"");
    m_btnApply.SetWindowText(L"Apply");
    m_btnApply.Invalidate();
    r.m_strCurrentFile = app.m_strPreviewFile;
  }
  orv::editor::ShowWorkingFile(app, m_sldSeek);
  if (app.m_bCloseAfterApply == 1) {
    app.m_bCloseAfterApply = 0;
    orv::editor::StoreCurrentRecord(app);
    orv::editor::EndTab(this, kView);
  }
}

void Subtile::ResetApplied() {
  CBrannochApp& app = App();
  AllEffectApplied& r = CurrentRecord(app);
  m_edtPath.SetWindowText(L"");
  app.m_strSecondInput.Empty();
  m_btnApply.SetWindowText(L"Apply");
  m_btnApply.Invalidate();
  app.m_bEditsUnchanged = 0;
  app.m_bSubtitleApplied = 0;
  app.m_bStoppedByReset = 1;
  app.m_bSubtitleApplyRestart = 0;
  orv::editor::UndoRender(app, r.m_strSubtitleOutput, app.m_strSubtitleRestore);
  orv::editor::ForgetStoredEdit(app, &AllEffectApplied::m_bSubtitle);
  app.m_btnSubtitlePlay.LoadBitmaps(207);
  r.m_bSubtitle = 0;
  r.m_strSubtitleInput.Empty();
  r.m_strSubtitleRestore.Empty();
  app.m_strSubtitleRestore.Empty();
  orv::editor::ShowWorkingFile(app, m_sldSeek);
}

void Subtile::OnBnClickedOk() {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0) return;
  const bool pending = app.m_bSubtitleApplied != 1 && m_edtPath.GetWindowTextLength() > 0;
  const bool started = orv::editor::ApplyBeforeClosing(app, pending, [this] { OnBnClickedApply(); });
  app.m_bPreviewPlaying = 0;
  app.m_bPreviewEnded = 0;
  orv::editor::CommitRenderingTab(app, started);
  if (!started) orv::editor::EndTab(this, kView);
}

LRESULT Subtile::OnPlayerNotify(WPARAM, LPARAM what) {
  orv::editor::ShowPlayerReport(m_sldSeek, m_stcTime, App().m_btnSubtitlePlay, what);
  return 0;
}
