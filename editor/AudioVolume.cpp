#include "editor/AudioVolume.h"

#include "app/BrannochApp.h"
#include "app/jobs_common.h"
#include "app/jobs_overlay_sub_audio.h"
#include "editor/tab_common.h"
#include "platform/afx/afx_msgmap.h"
#include "player/view_notify.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using orv::editor::CurrentRecord;

IMPLEMENT_DYNAMIC(AudioVolume, CDialogEx)

BEGIN_MESSAGE_MAP(AudioVolume, CDialogEx)
  ON_BN_CLICKED(1135, OnBnClickedOriginalAudio)
  ON_BN_CLICKED(1134, OnBnClickedAddNewAudio)
  ON_BN_CLICKED(1133, OnBnClickedBrowse)
  ON_BN_CLICKED(1130, OnBnClickedApply)
  ON_BN_CLICKED(1131, OnBnClickedOk)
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
constexpr int kLabelIds[4] = {1126, 1124, 1127, 1125};
constexpr const wchar_t* kTitle = L"Applying Audio";
constexpr const wchar_t* kNoStreams = L"Couldn't find stream information.";

// A decoder for the stream can be found and opened.
bool Decodable(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  bool ok = ctx && avcodec_parameters_to_context(ctx, stream->codecpar) >= 0 && avcodec_open2(ctx, codec, nullptr) >= 0;
  avcodec_free_context(&ctx);
  return ok;
}

}  // namespace

AudioVolume::AudioVolume(CWnd* parent) : CDialogEx(IDD, parent) {}

AudioVolume::~AudioVolume() = default;

bool AudioVolume::ProbeAudioFile(const CString& path) {
  CBrannochApp& app = App();
  app.m_strInfoName = orv::jobs::FileNameOf(path);
  app.m_nAudioFileDuration = 0;
  auto fail = [&app] {
    app.m_strMessage = kNoStreams;
    app.m_bInvalidFile = 1;
    return false;
  };
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.ToUtf8().c_str(), nullptr, nullptr) < 0) return fail();
  bool ok = avformat_find_stream_info(fmt, nullptr) >= 0;
  if (ok) {
    // The job takes the file's first sound; only that stream must decode,
    // and a file without one (or without a picture, an mp3) is no error of
    // a stream that is not there.
    const AVStream* sound = nullptr;
    for (unsigned i = 0; i < fmt->nb_streams && !sound; ++i)
      if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) sound = fmt->streams[i];
    if (!sound) app.m_bProbeFailed = 1;
    ok = sound && Decodable(sound) && fmt->duration > 0;
    if (ok) app.m_nAudioFileDuration = static_cast<int>(fmt->duration / AV_TIME_BASE);
  }
  avformat_close_input(&fmt);
  return ok ? true : fail();
}

void AudioVolume::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  CBrannochApp& app = App();
  DDX_Control(dx, 1051, app.m_picAudioPreview);
  DDX_Control(dx, 1191, app.m_btnAudioPlay);
  DDX_Control(dx, 1192, app.m_btnAudioMute);
  DDX_Control(dx, 1149, m_stcPlayerBar);
  DDX_Control(dx, 1151, m_stcTime);
  DDX_Control(dx, 1150, m_sldSeek);
  DDX_Control(dx, 1123, m_stcPanel);
  for (int i = 0; i < 4; ++i) DDX_Control(dx, kLabelIds[i], m_stcLabels[i]);
  DDX_Control(dx, 1053, m_edtPath);
  DDX_Control(dx, 1133, m_btnBrowse);
  DDX_Control(dx, 1267, m_sldVolume);
  DDX_Control(dx, 1130, m_btnApply);
  DDX_Control(dx, 1131, m_btnOk);
  DDX_Control(dx, 1211, m_stcLines[0]);
  DDX_Control(dx, 1212, m_stcLines[1]);
}

BOOL AudioVolume::OnInitDialog() {
  CDialogEx::OnInitDialog();
  CBrannochApp& app = App();
  app.m_bOriginalAudio = 1;
  orv::editor::PlaceInHost(this, app);
  CheckDlgButton(1135, BST_CHECKED);
  CheckDlgButton(1134, BST_UNCHECKED);
  app.m_bCropLive = 0;
  app.m_bEffectsLive = 0;
  app.m_bWatermarkEditing = 0;
  app.m_bOverlayLive = 0;
  m_btnBrowse.LoadBitmaps(217, 217, 217, 217);
  m_stcPlayerBar.SetBackgroundColor(kBar, FALSE);
  m_stcPlayerBar.SetTextColor(0xFFFFFF, FALSE);
  m_stcPlayerBar.SetTextFont(L"Segoe UI", 9, FALSE);
  m_stcPlayerBar.SetBold(TRUE, FALSE);
  m_stcTime.SetBackgroundColor(kBar, FALSE);
  m_stcTime.SetTextColor(0xFFFFFF, FALSE);
  m_stcTime.SetTextFont(L"Segoe UI", 8, FALSE);
  m_stcPanel.SetBackgroundColor(kPanel, FALSE);
  m_stcPanel.SetTextColor(kPanelText, FALSE);
  m_stcPanel.SetTextFont(L"Segoe UI", 10, FALSE);
  m_stcPanel.SetBold(TRUE, FALSE);
  for (CXColorStatic& label : m_stcLabels) {
    label.SetBackgroundColor(kPanel, FALSE);
    label.SetTextColor(kPanelText, FALSE);
    label.SetTextFont(L"Segoe UI", 9, FALSE);
    label.SetBold(TRUE, FALSE);
  }
  for (CXColorStatic& line : m_stcLines) line.SetBackgroundColor(0x5C5252, FALSE);
  for (CIconButton* b : {&m_btnApply, &m_btnOk}) {
    b->m_crText = 0xFFFFFF;
    b->UpdateCaptionFont();
  }
  m_sldVolume.SetChannelBitmaps(201, 200);
  m_sldVolume.SetThumbBitmaps(202, 0, TRUE);
  m_sldVolume.EnableFocusRect(FALSE, FALSE);
  m_sldVolume.SetRange(0, 10);
  if (app.m_bAudioApplied != 1) app.m_nAudioVolume = 5;
  m_sldVolume.SetPos(app.m_nAudioVolume);
  m_sldSeek.SetChannelBitmaps(242, 243);
  m_sldSeek.SetThumbBitmaps(222, 222);
  m_sldSeek.EnableFocusRect(FALSE, FALSE);
  m_sldSeek.SetRange(0, app.m_nDuration);
  m_sldSeek.SetPos(0);
  app.m_btnAudioPlay.LoadBitmaps(207);
  app.m_btnAudioMute.LoadBitmaps(app.m_bPreviewMuted.load() == 1 ? 210 : 208);
  m_btnApply.SetWindowText(app.m_bAudioApplied == 1 ? L"Reset" : L"Apply");
  m_btnBrowse.EnableWindow(FALSE);
  m_btnBrowse.ShowWindow(SW_HIDE);
  m_edtPath.EnableWindow(FALSE);
  orv::editor::SendBandsBehind(this, {1149, 1123});
  ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL AudioVolume::PreTranslateMessage(MSG* msg) {
  if (orv::editor::FilterTabMessage(this, msg)) return TRUE;
  return CDialogEx::PreTranslateMessage(msg);
}

BOOL AudioVolume::OnEraseBkgnd(CDC* dc) { return orv::editor::EraseTab(this, dc, m_brBack); }

HBRUSH AudioVolume::OnCtlColor(CDC* dc, CWnd* wnd, UINT) {
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (id == 1134 || id == 1135) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(kPanelText);
    return static_cast<HBRUSH>(m_brPanel.GetSafeHandle());
  }
  if (id == 1053) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(0xFFFFFF);
    return static_cast<HBRUSH>(m_brEdit.GetSafeHandle());
  }
  return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}

bool AudioVolume::OriginalSelected() { return IsDlgButtonChecked(1135) == BST_CHECKED; }

void AudioVolume::OnBnClickedOriginalAudio() {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0) return;
  CheckDlgButton(1135, BST_CHECKED);
  CheckDlgButton(1134, BST_UNCHECKED);
  m_edtPath.SetWindowText(L"");
  m_edtPath.EnableWindow(FALSE);
  m_btnBrowse.ShowWindow(SW_HIDE);
  app.m_bOriginalAudio = 1;
}

void AudioVolume::OnBnClickedAddNewAudio() {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0) return;
  CheckDlgButton(1134, BST_CHECKED);
  CheckDlgButton(1135, BST_UNCHECKED);
  m_edtPath.EnableWindow(TRUE);
  m_btnBrowse.ShowWindow(SW_SHOW);
  m_btnBrowse.EnableWindow(TRUE);
  app.m_bOriginalAudio = 0;
}

void AudioVolume::OnBnClickedBrowse() {
  if (App().m_bBusy.load() != 0) return;
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_READONLY, L"Audio from|*.mp3;*.aac;*.mp4;*.mov;||",
                     this);
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();
  m_edtPath.SetWindowText(path);
  ProbeAudioFile(path);
}

void AudioVolume::OnBnClickedApply() {
  CBrannochApp& app = App();
  app.m_bOriginalAudio = OriginalSelected() ? 1 : 0;
  if (app.m_bBusy.load() != 0) return;
  CString caption;
  m_btnApply.GetWindowText(caption);
  if (caption != L"Apply") {
    ResetApplied();
    return;
  }
  CString choice;
  m_edtPath.GetWindowText(choice);
  const bool volumeOnly = app.m_bOriginalAudio == 1 && app.m_nAudioVolume != 5;
  if (volumeOnly) choice = L"O";
  if (choice.IsEmpty()) {
    AfxMessageBox(app.m_bOriginalAudio == 1 ? L"No changes to the video have been made."
                                            : L"Select the file path to add new audio.");
    return;
  }
  if (volumeOnly) {
    // The file's own sound: as long as its picture, never "-shortest".
    app.m_strAudioSecondInput = app.m_strPreviewFile;
    app.m_nAudioFileDuration = 0;
  } else {
    // Probed again now: a failed or earlier probe must not decide the job.
    app.m_strAudioSecondInput = choice;
    if (!ProbeAudioFile(choice)) {
      AfxMessageBox(kNoStreams);
      return;
    }
  }
  AllEffectApplied& r = CurrentRecord(app);
  app.m_bTrimSaveJob = app.m_bOverlayJob = app.m_bSubtitleJob = app.m_bWatermarkApplyJob = 0;
  app.m_bOverlayApplyJob = app.m_bSubtitleApplyJob = 0;
  app.m_bRebuildStrip = 0;
  app.m_bStoppedByReset = 0;
  app.m_bAudioApplyJob = 1;
  app.m_strAudioRestore = app.m_strPreviewFile;
  r.m_bAudio = 1;
  r.m_strAudioInput = app.m_strPreviewFile;
  r.m_strAudioRestore = app.m_strAudioRestore;
  if (!StartApply()) {
    r.m_bAudio = 0;
    r.m_strAudioInput.Empty();
    r.m_strAudioRestore.Empty();
    app.m_strAudioRestore.Empty();
    AfxMessageBox((CString(kTitle) + L" failed.").GetString());
    return;
  }
  app.m_bAudioApplied = 1;
  m_btnApply.SetWindowText(L"Reset");
  m_btnApply.Invalidate();
}

void AudioVolume::EnableChoice(BOOL on) {
  for (CWnd* w : {static_cast<CWnd*>(&m_edtPath), GetDlgItem(1134), GetDlgItem(1135), static_cast<CWnd*>(&m_sldSeek),
                  static_cast<CWnd*>(&m_btnBrowse)})
    if (w && w->GetSafeHwnd()) w->EnableWindow(on);
  m_sldVolume.SetEnabled(on);
  m_sldVolume.Invalidate();
  // Only a chosen new sound has a path to edit.
  if (on && OriginalSelected()) m_edtPath.EnableWindow(FALSE);
}

bool AudioVolume::StartApply() {
  CBrannochApp& app = App();
  const EngineArgList list = orv::editor::BuildEditJob(app);
  if (list.size() < static_cast<std::size_t>(kAudioListLength) ||
      !orv::editor::StartRender(this, list, list.back(), TRANSCODE_MODE_AUDIO, kTitle, {},
                                [this](const orv::jobs::JobResult& result) { JobEnded(result); }, m_progress))
    return false;
  EnableChoice(FALSE);
  return true;
}

LRESULT AudioVolume::OnJobProgress(WPARAM, LPARAM seconds) {
  orv::editor::ShowRenderProgress(m_progress, seconds);
  return 0;
}

LRESULT AudioVolume::OnJobFinished(WPARAM number, LPARAM) {
  orv::jobs::FinishJob(number);
  return 0;
}

void AudioVolume::JobEnded(const orv::jobs::JobResult& result) {
  CBrannochApp& app = App();
  AllEffectApplied& r = CurrentRecord(app);
  m_progress.Hide();
  EnableChoice(TRUE);
  if (orv::editor::KeepRender(app, result)) {
    r.m_strAudioOutput = result.output;
    r.m_strCurrentFile = result.output;
  } else {
    // Back to the file before Apply, at volume 5.
    r.m_strAudioOutput.Empty();
    r.m_strAudioInput.Empty();
    r.m_strAudioRestore.Empty();
    r.m_bAudio = 0;
    app.m_strAudioRestore.Empty();
    app.m_bAudioApplied = 0;
    m_btnApply.SetWindowText(L"Apply");
    m_btnApply.Invalidate();
    r.m_strCurrentFile = app.m_strPreviewFile;
    m_sldVolume.SetPos(5);
    app.m_nAudioVolume = 5;
  }
  app.m_btnAudioPlay.LoadBitmaps(207);
  orv::editor::ShowWorkingFile(app, m_sldSeek);
  if (app.m_bCloseAfterApply == 1) {
    app.m_bCloseAfterApply = 0;
    orv::editor::StoreCurrentRecord(app);
    orv::editor::EndTab(this, kView);
  }
}

void AudioVolume::ResetApplied() {
  CBrannochApp& app = App();
  AllEffectApplied& r = CurrentRecord(app);
  m_sldVolume.SetPos(5);
  app.m_nAudioVolume = 5;
  m_edtPath.SetWindowText(L"");
  app.m_bEditsUnchanged = 0;
  m_btnApply.SetWindowText(L"Apply");
  m_btnApply.Invalidate();
  app.m_bAudioApplied = 0;
  if (app.m_bPreviewEnded.load() == 0) app.m_bStoppedByReset = 1;
  app.m_bSubtitleApplyRestart = 0;
  orv::editor::UndoRender(app, r.m_strAudioOutput, app.m_strAudioRestore);
  app.m_btnAudioPlay.LoadBitmaps(207);
  r.m_bAudio = 0;
  orv::editor::ForgetStoredEdit(app, &AllEffectApplied::m_bAudio);
  r.m_strAudioInput.Empty();
  r.m_strAudioRestore.Empty();
  app.m_strAudioRestore.Empty();
  orv::editor::ShowWorkingFile(app, m_sldSeek);
}

void AudioVolume::OnBnClickedOk() {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0) return;
  const bool pending = app.m_bAudioApplied != 1 && (m_edtPath.GetWindowTextLength() > 0 ||
                                                    (OriginalSelected() && app.m_nAudioVolume != 5));
  const bool started = orv::editor::ApplyBeforeClosing(app, pending, [this] { OnBnClickedApply(); });
  app.m_bPreviewPlaying = 0;
  app.m_bPreviewEnded = 0;
  orv::editor::CommitRenderingTab(app, started);
  if (!started) orv::editor::EndTab(this, kView);
}

LRESULT AudioVolume::OnPlayerNotify(WPARAM, LPARAM what) {
  orv::editor::ShowPlayerReport(m_sldSeek, m_stcTime, App().m_btnAudioPlay, what);
  return 0;
}
