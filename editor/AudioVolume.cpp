/*
 * Runs the editor tab that changes the video's sound, either the volume of its own audio or a
 * replacement taken from another file. The two radio buttons, the path and the slider make up the
 * choice. Apply checks it, probes a new file, and starts a render through the shared editor
 * helpers; JobEnded then unlocks the controls and settles the slider. The same button serves as
 * Reset once an edit is applied. Most state lives in the application object, so it outlasts the
 * dialog, and the m_bBusy test keeps the choice from changing during a job.
 */
#include "editor/AudioVolume.h"

#include <cmath>
#include <cwchar>

#include "app/BrannochApp.h"
#include "app/jobs_common.h"
#include "app/jobs_overlay_sub_audio.h"
#include "controls/group_bands.h"
#include "editor/boxes.h"
#include "editor/tab_common.h"
#include "platform/sys/fileapi.h"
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
  ON_MESSAGE(WM_SLIDER_POS_CHANGING, OnVolumeMoved)
  ON_MESSAGE(WM_SLIDER_POS_CHANGED, OnVolumeMoved)
  ON_WM_CTLCOLOR()
  ON_WM_ERASEBKGND()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kPanel = 0x564C4C;
constexpr COLORREF kPanelText = 0x9C9798;
constexpr int kLabelIds[4] = {1126, 1124, 1127, 1125};
constexpr const wchar_t* kTitle = L"Applying Audio";
constexpr const wchar_t* kNoStreams = L"Couldn't find stream information.";
// The slider's middle, meaning no change: with the original sound selected, Apply at this step has
// nothing to do.
constexpr int kNeutralVolume = 5;
// Pointers to members tell the shared render helpers which record and application fields belong to
// the audio edit, so BeginRender, ForgetRender, EndRender and ResetRender need no code for this
// tab alone.
const orv::editor::RenderEdit kEdit{&AllEffectApplied::m_bAudio,         &AllEffectApplied::m_strAudioInput,
                                    &AllEffectApplied::m_strAudioRestore, &AllEffectApplied::m_strAudioOutput,
                                    &CBrannochApp::m_bAudioApplied,      &CBrannochApp::m_strAudioRestore};

// A decoder for the stream can be found and opened.
bool Decodable(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  // Each step runs only if the one before it succeeded; the free below accepts a null context, so
  // every outcome passes through it.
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
  // Cleared before anything can fail, so a failed probe never leaves the previous file's length
  // behind.
  app.m_nAudioFileDuration = 0;
  auto fail = [&app] {
    app.m_strMessage = kNoStreams;
    app.m_bInvalidFile = 1;
    return false;
  };
  AVFormatContext* fmt = nullptr;
  // On failure avformat_open_input frees the context itself, so returning here leaks nothing.
  if (avformat_open_input(&fmt, path.ToUtf8().c_str(), nullptr, nullptr) < 0) return fail();
  bool ok = avformat_find_stream_info(fmt, nullptr) >= 0;
  if (ok) {
    // The job takes the file's first sound; only that stream must decode,
    // and a file without one (or without a picture, an mp3) is no error of
    // a stream that is not there.
    const AVStream* sound = nullptr;
    // The loop stops at the first audio stream; later ones are not looked at, even if that one
    // cannot be decoded.
    for (unsigned i = 0; i < fmt->nb_streams && !sound; ++i)
      if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) sound = fmt->streams[i];
    if (!sound) app.m_bProbeFailed = 1;
    ok = sound && Decodable(sound) && fmt->duration > 0;
    // The container's duration counts in units of AV_TIME_BASE, a millionth of a second, and the
    // fraction is cut off: 12,900,000 gives 12 seconds.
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
  DDX_Control(dx, 1149, m_c.playerBar);
  DDX_Control(dx, 1151, m_c.time);
  DDX_Control(dx, 1150, m_c.seek);
  DDX_Control(dx, 1123, m_c.panel);
  for (int i = 0; i < 4; ++i) DDX_Control(dx, kLabelIds[i], m_stcLabels[i]);
  DDX_Control(dx, 1053, m_c.path);
  DDX_Control(dx, 1133, m_c.browse);
  DDX_Control(dx, 1267, m_sldVolume);
  DDX_Control(dx, kVolumeValueId, m_stcVolume);
  DDX_Control(dx, 1130, m_c.apply);
  DDX_Control(dx, 1131, m_c.ok);
  DDX_Control(dx, 1211, m_c.lines[0]);
  DDX_Control(dx, 1212, m_c.lines[1]);
}

BOOL AudioVolume::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches the controls; nothing below may touch them
  // before it.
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
  m_c.Style(app);
  m_c.panel.SetBackgroundColor(kPanel, FALSE);
  m_c.panel.SetTextColor(kPanelText, FALSE);
  m_c.panel.SetTextFont(L"Segoe UI", 10, FALSE);
  m_c.panel.SetBold(TRUE, FALSE);
  for (CXColorStatic& label : m_stcLabels) {
    label.SetBackgroundColor(kPanel, FALSE);
    label.SetTextColor(kPanelText, FALSE);
    label.SetTextFont(L"Segoe UI", 9, FALSE);
    label.SetBold(TRUE, FALSE);
  }
  m_stcVolume.SetBackgroundColor(kPanel, FALSE);
  m_stcVolume.SetTextColor(0xFFFFFF, FALSE);
  m_stcVolume.SetTextFont(L"Segoe UI", 9, FALSE);
  m_stcVolume.SetBold(TRUE, FALSE);
  m_sldVolume.SetChannelBitmaps(201, 200);
  m_sldVolume.SetThumbBitmaps(202, 0, TRUE);
  m_sldVolume.EnableFocusRect(FALSE, FALSE);
  m_sldVolume.SetRange(0, 10);
  // An applied volume is kept, so a reopened tab shows the step the render was made with;
  // otherwise the slider starts at 5.
  if (app.m_bAudioApplied != 1) app.m_nAudioVolume = kNeutralVolume;
  m_sldVolume.SetPos(app.m_nAudioVolume);
  // An applied volume is changed by Reset first, as every tab's applied choice.
  m_sldVolume.SetEnabled(app.m_bAudioApplied == 1 ? FALSE : TRUE);
  // The channel bitmap sized the slider: the number stands just after it.
  CRect slider, value;
  m_sldVolume.GetWindowRect(&slider);
  // Only the height of this rectangle is used, so it can stay in screen coordinates, while the
  // slider's position has to be converted.
  m_stcVolume.GetWindowRect(&value);
  ScreenToClient(&slider);
  m_stcVolume.SetWindowPos(nullptr, slider.right + 10, slider.CenterPoint().y - value.Height() / 2, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowVolumeValue();
  m_c.ShowApply(app.m_bAudioApplied != 1);
  // The tab opens on the original sound, where a path has no use; choosing new audio brings these
  // controls back.
  m_c.browse.EnableWindow(FALSE);
  m_c.browse.ShowWindow(SW_HIDE);
  m_c.path.EnableWindow(FALSE);
  SendBandsBehind(this, {1149, 1123});
  ShowWindow(SW_SHOW);
  orv::editor::OpenTabPreview(kView, this, &app.m_picAudioPreview, nullptr, app.m_btnAudioPlay, app.m_btnAudioMute,
                              m_c.time, false);
  return TRUE;
}

void AudioVolume::OnDestroy() {
  // Ends what OpenTabPreview began in OnInitDialog, while the tab's window still exists.
  orv::editor::CloseTabPreview(kView);
  CDialogEx::OnDestroy();
}

// Sets the thumb, the stored step and the percentage together, so a reset cannot leave them apart.
void AudioVolume::ShowVolume(int step) {
  m_sldVolume.SetPos(step);
  m_sldVolume.Invalidate();
  App().m_nAudioVolume = step;
  ShowVolumeValue();
}

CString AudioVolume::VolumeValueText(int step) {
  // The gain the job applies, so the number and the sound agree.
  const double gain = std::wcstod(orv::jobs::AudioVolumeText(step).GetString(), nullptr);
  CString text;
  // Rounded, not cut, because a decimal gain is rarely exact in binary: 0.29 times 100 comes out
  // just under 29 and would show as 28%.
  text.Format(L"%d%%", static_cast<int>(std::lround(gain * 100.0)));
  return text;
}

void AudioVolume::ShowVolumeValue() {
  // Does nothing until DoDataExchange has attached the label.
  if (m_stcVolume.GetSafeHwnd()) m_stcVolume.SetWindowText(VolumeValueText(m_sldVolume.GetPos()));
}

LRESULT AudioVolume::OnVolumeMoved(WPARAM id, LPARAM) {
  // The message carries the sender's control id; one from another slider must not touch the volume
  // text.
  if (static_cast<int>(id) == m_sldVolume.GetDlgCtrlID()) ShowVolumeValue();
  return 0;
}

BOOL AudioVolume::PreTranslateMessage(MSG* msg) {
  if (orv::editor::FilterTabMessage(this, msg)) return TRUE;
  return CDialogEx::PreTranslateMessage(msg);
}

BOOL AudioVolume::OnEraseBkgnd(CDC* dc) { return orv::editor::EraseTab(this, dc, m_c.back); }

HBRUSH AudioVolume::OnCtlColor(CDC* dc, CWnd* wnd, UINT) {
  // With no window the id is 0, which matches no case below and ends at the tab's background
  // brush.
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (id == 1134 || id == 1135) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(kPanelText);
    return static_cast<HBRUSH>(m_brPanel.GetSafeHandle());
  }
  // The path field has the edit brush behind it, so its transparent text still sits on the field's
  // own colour.
  if (id == 1053) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(0xFFFFFF);
    return static_cast<HBRUSH>(m_c.edit.GetSafeHandle());
  }
  return static_cast<HBRUSH>(m_c.back.GetSafeHandle());
}

bool AudioVolume::OriginalSelected() { return IsDlgButtonChecked(1135) == BST_CHECKED; }

void AudioVolume::OnBnClickedOriginalAudio() {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0) return;
  CheckDlgButton(1135, BST_CHECKED);
  CheckDlgButton(1134, BST_UNCHECKED);
  // Apply and OK read the path as the choice, so a leftover name would count as new audio although
  // the original sound is selected.
  m_c.path.SetWindowText(L"");
  m_c.path.EnableWindow(FALSE);
  m_c.browse.ShowWindow(SW_HIDE);
  app.m_bOriginalAudio = 1;
}

void AudioVolume::OnBnClickedAddNewAudio() {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0) return;
  CheckDlgButton(1134, BST_CHECKED);
  CheckDlgButton(1135, BST_UNCHECKED);
  m_c.path.EnableWindow(TRUE);
  m_c.browse.ShowWindow(SW_SHOW);
  m_c.browse.EnableWindow(TRUE);
  app.m_bOriginalAudio = 0;
}

void AudioVolume::OnBnClickedBrowse() {
  if (App().m_bBusy.load() != 0) return;
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_READONLY, L"Audio from|*.mp3;*.aac;*.mp4;*.mov;||",
                     this);
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();
  m_c.path.SetWindowText(path);
  // The result is not used here: the probe fills in the application's fields, and the one Apply
  // makes decides whether the job starts.
  ProbeAudioFile(path);
}

void AudioVolume::OnBnClickedApply() {
  CBrannochApp& app = App();
  app.m_bOriginalAudio = OriginalSelected() ? 1 : 0;
  if (app.m_bBusy.load() != 0) return;
  // When the button does not show Apply it acts as Reset: the volume returns to 5, the render is
  // reset and the slider, locked while the edit was applied, opens again.
  if (!m_c.ApplyShown()) {
    ShowVolume(kNeutralVolume);
    orv::editor::ResetRender(app, m_c, app.m_btnAudioPlay, kEdit);
    m_sldVolume.SetEnabled(TRUE);
    m_sldVolume.Invalidate();
    return;
  }
  CString choice;
  m_c.path.GetWindowText(choice);
  const bool volumeOnly = app.m_bOriginalAudio == 1 && app.m_nAudioVolume != kNeutralVolume;
  // The text only has to be non-empty to pass the test below and is never used as a path. With the
  // original sound, step 7 gets here and goes on, while step 5 leaves the choice empty and ends in
  // the message.
  if (volumeOnly) choice = L"O";
  if (choice.IsEmpty()) {
    orv::editor::Say(app.m_bOriginalAudio == 1 ? L"No changes to the video have been made."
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
      // Separates a file that has gone since it was chosen, reported by name, from one that is
      // there but has no usable sound.
      const bool gone = GetFileAttributesW(choice.GetString()) == INVALID_FILE_ATTRIBUTES;
      orv::editor::SayFailure(gone ? orv::editor::NotStartedText(kTitle, {choice}) : CString(kNoStreams));
      return;
    }
  }
  // Comes before StartApply, which builds the job from the application's state; if the start
  // fails, ForgetRender has to take this back.
  orv::editor::BeginRender(app, kEdit);
  app.m_bAudioApplyJob = 1;
  if (!StartApply()) {
    orv::editor::ForgetRender(app, kEdit);
    orv::editor::SayFailure(orv::editor::NotStartedText(kTitle, {app.m_strPreviewFile, app.m_strAudioSecondInput}));
    return;
  }
  // Set once the job has started, not when it ends. JobEnded reads it again after EndRender to
  // decide whether the slider stays locked.
  app.m_bAudioApplied = 1;
}

void AudioVolume::EnableChoice(BOOL on) {
  // GetDlgItem can return null and a control may not be attached yet, hence the test on each
  // entry.
  for (CWnd* w : {static_cast<CWnd*>(&m_c.path), GetDlgItem(1134), GetDlgItem(1135), static_cast<CWnd*>(&m_c.seek),
                  static_cast<CWnd*>(&m_c.browse)})
    if (w && w->GetSafeHwnd()) w->EnableWindow(on);
  m_sldVolume.SetEnabled(on);
  m_sldVolume.Invalidate();
  // Only a chosen new sound has a path to edit.
  if (on && OriginalSelected()) m_c.path.EnableWindow(FALSE);
}

namespace {
// The tab's job goes to the job runner, whose worker thread runs the engine;
// `done` ends it on the GUI thread.
bool AudioApplyThread(CWnd* tab, const EngineArgList& list, std::function<void(const orv::jobs::JobResult&)> done) {
  return orv::editor::StartRender(tab, list, list.back(), TRANSCODE_MODE_AUDIO, kTitle, {}, std::move(done));
}
}  // namespace

bool AudioVolume::StartApply() {
  CBrannochApp& app = App();
  // A list shorter than kAudioListLength is not a complete job, so it counts as a failed start.
  const EngineArgList list = orv::editor::BuildEditJob(app);
  if (list.size() < static_cast<std::size_t>(kAudioListLength) ||
      !AudioApplyThread(this, list, [this](const orv::jobs::JobResult& result) { JobEnded(result); }))
    return false;
  // Locked only after a successful start: a failed one returns earlier and leaves the controls
  // usable, with no JobEnded needed to unlock them.
  EnableChoice(FALSE);
  return true;
}

LRESULT AudioVolume::OnJobProgress(WPARAM, LPARAM seconds) {
  orv::jobs::ReportProgress(seconds);
  return 0;
}

LRESULT AudioVolume::OnJobFinished(WPARAM number, LPARAM) {
  orv::jobs::FinishJob(number);
  return 0;
}

void AudioVolume::JobEnded(const orv::jobs::JobResult& result) {
  CBrannochApp& app = App();
  // This opens the slider too, so the step after EndRender must lock it again when the edit was
  // kept.
  EnableChoice(TRUE);
  // Undone: back at volume 5.
  orv::editor::EndRender(this, kView, m_c, app.m_btnAudioPlay, kEdit, result, [this] { ShowVolume(kNeutralVolume); });
  // Kept: the volume it was made with stays until Reset.
  m_sldVolume.SetEnabled(app.m_bAudioApplied == 1 ? FALSE : TRUE);
  m_sldVolume.Invalidate();
}

void AudioVolume::OnBnClickedOk() {
  CBrannochApp& app = App();
  // Work is pending only while no audio is applied, and then for a filled path or a changed
  // volume. The original sound at step 5 with an empty path is not pending; at step 6 it is.
  const bool pending = app.m_bAudioApplied != 1 && (m_c.path.GetWindowTextLength() > 0 ||
                                                    (OriginalSelected() && app.m_nAudioVolume != kNeutralVolume));
  // Apply is handed over as a callback, so the choice made on OK passes the same checks as a click
  // on the button.
  orv::editor::OkRender(this, kView, pending, [this] { OnBnClickedApply(); });
}

LRESULT AudioVolume::OnPlayerNotify(WPARAM, LPARAM what) {
  orv::editor::ShowPlayerReport(m_c.seek, m_c.time, App().m_btnAudioPlay, what);
  return 0;
}
