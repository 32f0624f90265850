/*
 * Lets the user pick a second video or a GIF, place it on the playing preview and render it into
 * the working file with a background job. A browse reads the first frame and makes a new tracker,
 * and ShowLive publishes the box and settings to the preview. Apply freezes the box and StartApply
 * starts the job, whose finished callback, JobEnded, either updates the record or rolls back.
 * Reset deletes the job's output and returns to the earlier working file. The tracker and the
 * placement live in the shared application object, and this tab deletes and replaces the tracker
 * as its state changes.
 */
#include "editor/Overlay.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

extern "C" {
#include <libavformat/avformat.h>
}

#include "app/BrannochApp.h"
#include "app/frontend.h"
#include "app/jobs_common.h"
#include "app/jobs_overlay_sub_audio.h"
#include "app/preview_edits.h"
#include "app/probe.h"
#include "controls/group_bands.h"
#include "controls/picture_tracking.h"
#include "editor/Watermark.h"
#include "editor/boxes.h"
#include "editor/job_tab.h"
#include "editor/tab_common.h"
#include "platform/afx/afx_filedialog.h"
#include "platform/afx/afx_msgmap.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/sysfolders.h"
#include "player/upright.h"
#include "player/view_notify.h"

namespace {

// COLORREF values hold blue in the high byte: 0x564C4C is red 4C, green 4C, blue 56.
constexpr COLORREF kPanel = 0x564C4C;
constexpr COLORREF kBar = 0x423838;
constexpr COLORREF kLabel = 0x9C9798;
constexpr int kDefaultOpacity = 60;
constexpr const wchar_t* kResetFirst = L"You need to click 'Reset' before applying a different effect.";
constexpr const wchar_t* kProgressText = L"Applying Overlay";

// The live rectangle a new choice starts with, in preview units.
const CRect kStartSelection(0, 0, 266, 139);

// Clears the job kinds together so that no earlier kind stays marked. Apply must call it before
// setting its own two flags, or it would wipe them.
void ClearJobFlags(CBrannochApp& app) {
  app.m_bTrimSaveJob = 0;
  app.m_bRebuildStrip = 0;
  app.m_bWatermarkApplyJob = 0;
  app.m_bSubtitleJob = 0;
  app.m_bSubtitleApplyJob = 0;
  app.m_bOverlayJob = 0;
  app.m_bOverlayApplyJob = 0;
}

// Clears only the overlay fields. The record's current file is left to the caller, and a caller
// that still needs the output path must use it before this call.
void ForgetOverlay(AllEffectApplied& r) {
  r.m_bOverlay = 0;
  r.m_strOverlayInput.Empty();
  r.m_strOverlayOutput.Empty();
  r.m_strOverlayRestore.Empty();
}

// Opens the file instead of asking whether it exists, so a file that is present but cannot be
// opened also counts as unreadable.
bool Readable(const CString& path) {
  if (path.IsEmpty()) return false;
  std::FILE* f = std::fopen(path.ToUtf8().c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

IMPLEMENT_DYNAMIC(Overlay, CDialogEx)

BEGIN_MESSAGE_MAP(Overlay, CDialogEx)
  ON_WM_CTLCOLOR()
  ON_MESSAGE(orv::player::WM_PLAYER_NOTIFY, OnPlayerNotify)
  ON_BN_CLICKED(1135, OnBnClickedBrowseVideo)
  ON_BN_CLICKED(1136, OnBnClickedBrowseGif)
  ON_BN_CLICKED(1140, OnBnClickedApply)
  ON_MESSAGE(WM_JOB_PROGRESS, OnJobProgress)
  ON_MESSAGE(WM_JOB_FINISHED, OnJobFinished)
  ON_BN_CLICKED(1146, OnBnClickedOk)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_SLIDER_POS_CHANGING, OnSliderMoved)
  ON_MESSAGE(WM_SLIDER_POS_CHANGED, OnSliderMoved)
END_MESSAGE_MAP()

Overlay::Overlay(CWnd* parent) : CDialogEx(IDD, parent) {}

Overlay::~Overlay() = default;

void Overlay::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  CBrannochApp& app = App();
  DDX_Control(dx, 1054, app.m_picOverlayPreview);
  DDX_Control(dx, 1143, app.m_btnOverlayPlay);
  DDX_Control(dx, 1144, app.m_btnOverlayMute);
  DDX_Control(dx, 1141, m_stcPlayerBar);
  DDX_Control(dx, 1145, m_stcTime);
  DDX_Control(dx, 1142, m_sldSeek);
  DDX_Control(dx, 1099, m_stcSettings);
  DDX_Control(dx, 1123, m_stcVideoLabel);
  DDX_Control(dx, 1126, m_stcGifLabel);
  DDX_Control(dx, 1124, m_stcOpacityLabel);
  DDX_Control(dx, 1137, m_edtVideo);
  DDX_Control(dx, 1138, m_edtGif);
  DDX_Control(dx, 1135, m_btnBrowseVideo);
  DDX_Control(dx, 1136, m_btnBrowseGif);
  DDX_Control(dx, 1139, m_sldOpacity);
  DDX_Control(dx, 1140, m_btnApply);
  DDX_Control(dx, 1146, m_btnOk);
  DDX_Control(dx, 1212, m_stcSeparators[0]);
  DDX_Control(dx, 1213, m_stcSeparators[1]);
}

BOOL Overlay::OnInitDialog() {
  CDialogEx::OnInitDialog();
  CBrannochApp& app = App();
  orv::editor::PlaceInHost(this, app);
  app.m_bSliderTabShown = 1;
  // From here on this tab owns the preview, so the live modes of crop, effects and watermark are
  // switched off before it opens.
  app.m_bCropLive = 0;
  app.m_bEffectsLive = 0;
  app.m_bWatermarkEditing = 0;
  SetBackgroundColor(0x6C6060);

  m_stcPlayerBar.SetBackgroundColor(kBar);
  m_stcPlayerBar.SetTextColor(0xFFFFFF);
  m_stcPlayerBar.SetTextFont(L"Segoe UI", 9);
  m_stcPlayerBar.SetBold(TRUE);
  m_stcTime.SetBackgroundColor(kBar);
  m_stcTime.SetTextColor(0xFFFFFF);
  m_stcTime.SetTextFont(L"Segoe UI", 8);
  m_stcSettings.SetBackgroundColor(kPanel);
  m_stcSettings.SetTextColor(kLabel);
  m_stcSettings.SetTextFont(L"Segoe UI", 10);
  m_stcSettings.SetBold(TRUE);
  for (CXColorStatic* s : {&m_stcVideoLabel, &m_stcGifLabel, &m_stcOpacityLabel}) {
    s->SetBackgroundColor(kPanel);
    s->SetTextColor(kLabel);
    s->SetTextFont(L"Segoe UI", 9);
  }
  m_stcOpacityLabel.SetBold(TRUE);
  for (CXColorStatic& s : m_stcSeparators) s.SetBackgroundColor(0x5C5252);
  for (CMyBitmapButton* b : {&m_btnBrowseVideo, &m_btnBrowseGif}) b->LoadBitmaps(217, 217, 217, 217);
  for (CIconButton* b : {&m_btnApply, &m_btnOk}) {
    b->m_crText = 0xFFFFFF;
    b->UpdateCaptionFont();
  }

  m_sldOpacity.SetChannelBitmaps(203, 204);
  m_sldOpacity.SetThumbBitmaps(202, 0, TRUE);
  m_sldOpacity.EnableFocusRect(FALSE, FALSE);
  m_sldOpacity.SetRange(0, 100);
  // An applied overlay keeps the opacity it was made with; otherwise each opening starts at 60.
  // This must come before SetPos, which shows the value.
  if (app.m_bOverlayApplied != 1) app.m_nOverlayOpacity = kDefaultOpacity;
  m_sldOpacity.SetPos(app.m_nOverlayOpacity);
  m_sldSeek.KeepWindowWidth();
  m_sldSeek.SetChannelBitmaps(242, 243);
  m_sldSeek.SetThumbBitmaps(222, 0, TRUE);
  m_sldSeek.EnableFocusRect(FALSE, FALSE);
  m_sldSeek.SetRange(0, app.m_nDuration);
  m_sldSeek.SetPos(0);

  // Starts with an empty box; a browse replaces it. The controls must be bound by now because the
  // preview picture is measured.
  NewTracker(false);
  // The caption is also the tab's state: RefusedWhileApplied and the button's handler compare its
  // text, so it has to be right on reopening.
  m_btnApply.SetWindowText(app.m_bOverlayApplied == 1 ? L"Reset" : L"Apply");
  if (app.m_bOverlayApplied == 1) {
    // The chosen file stays on show while its overlay is applied.
    if (app.m_nOverlayKind == 0)
      m_edtVideo.SetWindowText(app.m_strSecondInput);
    else
      m_edtGif.SetWindowText(app.m_strSecondInput);
  }

  SendBandsBehind(this, {1141, 1099});
  ShowWindow(SW_SHOW);
  // This tab has a single picture pane, hence the null second picture.
  orv::editor::OpenTabPreview(kView, this, &app.m_picOverlayPreview, nullptr, app.m_btnOverlayPlay,
                              app.m_btnOverlayMute, m_stcTime, false);
  return TRUE;
}

void Overlay::OnDestroy() {
  orv::editor::CloseTabPreview(kView);
  CDialogEx::OnDestroy();
}

BOOL Overlay::PreTranslateMessage(MSG* msg) {
  // TRUE ends the handling here, so the key is not passed on to any control.
  if (orv::editor::SwallowTabKey(msg)) return TRUE;
  CBrannochApp& app = App();
  if (app.m_bTabNeedsRepaint == 1) {
    Invalidate();
    app.m_bTabNeedsRepaint = 0;
  }
  // A drag of the tracker ends inside the picture's own handler: the next
  // message takes the new box to the playing preview.
  if ((app.m_pTracker ? app.m_pTracker->m_rect : CRect()) != m_rcShown) ShowLive();
  return CDialogEx::PreTranslateMessage(msg);
}

void Overlay::ShowLive() {
  CBrannochApp& app = App();
  // Remembers the box before publishing it. If this were left out, PreTranslateMessage would find
  // a difference at each message and publish again and again. No tracker counts as an empty box.
  m_rcShown = app.m_pTracker ? app.m_pTracker->m_rect : CRect();
  orv::editor::PublishLiveEdits(app);
}

LRESULT Overlay::OnSliderMoved(WPARAM id, LPARAM) {
  // Only the opacity slider changes the overlay; the seek slider sends the same messages.
  if (static_cast<int>(id) == 1139) ShowLive();
  return 0;
}

BOOL Overlay::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  dc->FillRect(&r, &m_brBack);
  return TRUE;
}

void Overlay::OnPaint() {
  // The dialog paints nothing itself, but the paint DC must be created to validate the update
  // region, or WM_PAINT would keep coming. The children are then redrawn over the filled
  // background without erasing.
  CPaintDC dc(this);
  for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) child->Invalidate(FALSE);
}

HBRUSH Overlay::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (id == 1137 || id == 1138) {
    dc->SetTextColor(0xFFFFFF);
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brEdit.GetSafeHandle());
  }
  // The base class is called for its settings on the DC; its brush is dropped in favour of the
  // dialog's own.
  CDialogEx::OnCtlColor(dc, wnd, ctlColor);
  return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}

// Says why and returns true when an applied overlay must be reset first. The browse handlers test
// the busy flag before calling this, so no message appears while a job runs.
bool Overlay::RefusedWhileApplied() {
  CString caption;
  m_btnApply.GetWindowText(caption);
  if (caption == L"Apply") return false;
  orv::editor::Say(kResetFirst);
  return true;
}

void Overlay::NewTracker(bool wholePreview) {
  CBrannochApp& app = App();
  // The application object holds the one tracker, so the old one is freed before a new one is
  // made. The null keeps other readers off a dead pointer in between.
  delete app.m_pTracker;
  app.m_pTracker = nullptr;
  CRect preview(0, 0, 0, 0);
  app.m_rcPlacementPicture = orv::app::placement_picture_span(app, app.m_picOverlayPreview.GetSafeHwnd());
  if (wholePreview && app.m_picOverlayPreview.GetSafeHwnd()) {
    app.m_picOverlayPreview.GetClientRect(&preview);
    preview.left = std::max(0L, static_cast<long>(preview.left));
    preview.top = std::max(0L, static_cast<long>(preview.top));
    preview.right = std::max(0L, static_cast<long>(preview.right));
    preview.bottom = std::max(0L, static_cast<long>(preview.bottom));
  }
  app.m_rcPreview = preview;
  app.m_rcSelection = wholePreview ? kStartSelection : CRect(0, 0, 0, 0);
  // The whole picture, which a turn may stand upright inside the pane.
  const CRect shown = wholePreview && !app.m_rcPlacementPicture.IsRectEmpty() ? app.m_rcPlacementPicture : preview;
  // The tracker starts over the whole shown picture; the 266 by 139 start rectangle goes to
  // m_rcSelection only. The handles are drawn inside the box so that they can be reached at the
  // pane's edge.
  app.m_pTracker = new CRectTracker(&shown, CRectTracker::solidLine | CRectTracker::resizeInside);
  app.m_pTracker->m_nHandleSize = 16;
  app.m_picOverlayPreview.Invalidate(FALSE);
  // Publishes at once with whatever m_bOverlayLive holds. The browse handlers clear that flag
  // first, so the previous choice does not appear in the new box.
  ShowLive();
}

// The first frame of the chosen file, for the live preview. A video's is
// drawn at 100 x 60, a GIF's at its own size.
bool Overlay::ReadFirstFrame(const CString& path, bool gif) {
  CBrannochApp& app = App();
  cv::VideoCapture reader(path.ToUtf8(), cv::CAP_FFMPEG);
  cv::Mat frame;
  // A file can open and still yield no picture, so all three tests are needed.
  const bool read = reader.isOpened() && reader.read(frame) && !frame.empty();
  if (read) {
    // Keeps the frame's real size, not the thumbnail's: a 1920 x 1080 video stores 1920 and 1080
    // although its thumbnail is 100 x 60.
    app.m_nImageWidth = frame.cols;
    app.m_nImageHeight = frame.rows;
    if (gif) {
      app.m_matOverlayThumb = frame.clone();
    } else {
      cv::Mat thumb;
      cv::resize(frame, thumb, cv::Size(100, 60), 0, 0, cv::INTER_LINEAR);
      app.m_matOverlayThumb = thumb;
    }
    app.m_strOverlayPicture = orv::jobs::JoinPath(orv::jobs::WorkingFolder(CSIDL_COMMON_PICTURES), L"Overlay.jpg");
  } else {
    // Drops the thumbnail of an earlier choice, so it cannot stand in for a file that failed to
    // read.
    app.m_matOverlayThumb.release();
    app.m_strOverlayPicture = orv::jobs::JoinPath(orv::jobs::InstallFolder(), L"dummy.bmp");
  }
  return read;
}

// Returns its findings without touching the application object. Size and duration are filled in
// only together with valid, so a caller tests that first.
Overlay::ProbeResult Overlay::ProbeOverlayFile(const CString& path) {
  ProbeResult result;
  AVFormatContext* fmt = nullptr;
  // On failure FFmpeg has already freed the context, so returning without closing it is correct.
  if (avformat_open_input(&fmt, path.ToUtf8().c_str(), nullptr, nullptr) < 0) return result;
  if (avformat_find_stream_info(fmt, nullptr) >= 0) {
    const AVStream* video = nullptr;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
      const AVStream* s = fmt->streams[i];
      // Cover art is stored as a video stream with the attached-picture mark and is skipped. The
      // loop does not stop at a match, so with several video streams the last one is used.
      if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) video = s;
    }
    const int seconds = orv::probe::DurationSeconds(fmt->duration);
    // The file must have a video stream, a decoder for it and a duration that does not come out as
    // 0 seconds.
    if (video && avcodec_find_decoder(video->codecpar->codec_id) && seconds > 0) {
      result.valid = true;
      result.width = video->codecpar->width;
      result.height = video->codecpar->height;
      // The engine stands a quarter-turned second input upright too.
      orv::player::upright_size(video, result.width, result.height);
      result.seconds = seconds;
    }
  }
  // Closing also frees the streams, so the video pointer must not be used after this.
  avformat_close_input(&fmt);
  return result;
}

void Overlay::OnBnClickedBrowseVideo() {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0 || RefusedWhileApplied()) return;
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                     L"Common media formats|*.avi;*.mp4;*.mov;*.mpeg;*.mkv;|", this);
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();
  // Only one overlay file can be chosen at a time, so picking a video empties the GIF box.
  m_edtGif.SetWindowText(L"");
  app.m_bOverlayLive = 0;
  NewTracker(true);
  app.m_strBrowsedMedia = path;
  m_edtVideo.SetWindowText(path);
  app.m_strInfoName = orv::jobs::FileNameOf(path);
  // Probed into its own fields: the edited file's duration and texts stay.
  const ProbeResult probe = ProbeOverlayFile(path);
  // The frame is read only if the probe succeeded. On failure the path box is emptied again, which
  // makes a later Apply report that no file is selected.
  if (!probe.valid || !ReadFirstFrame(path, false)) {
    app.m_strBrowsedMedia.Empty();
    m_edtVideo.SetWindowText(L"");
    app.m_bInvalidFile = 0;
    ShowLive();
    orv::editor::SayFailure(L"File is not a valid file");
    return;
  }
  // Set only once the file has passed both checks. Kind 0 is a video and 1 a GIF; it later decides
  // which box shows the path and how the output is named.
  app.m_strSecondInput = path;
  app.m_nOverlayKind = 0;
  app.m_bOverlayLive = 1;
  ShowLive();
}

void Overlay::OnBnClickedBrowseGif() {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0 || RefusedWhileApplied()) return;
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY, L"Gif|*.gif;|", this);
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();
  m_edtVideo.SetWindowText(L"");
  app.m_strBrowsedMedia.Empty();
  app.m_bOverlayLive = 0;
  NewTracker(true);
  // A GIF without a readable first frame would lay nothing (or an old
  // thumbnail) over the preview, and the job would fail on it.
  if (!ReadFirstFrame(path, true)) {
    m_edtGif.SetWindowText(L"");
    ShowLive();
    orv::editor::SayFailure(L"File is not a valid file");
    return;
  }
  // Unlike the video path, this one is shown only after the check has passed.
  m_edtGif.SetWindowText(path);
  app.m_strSecondInput = path;
  app.m_nOverlayKind = 1;
  app.m_bOverlayLive = 1;
  ShowLive();
}

void Overlay::OnBnClickedApply() {
  // The caption still reads Apply while the job runs, so without this test a second click would
  // start another job.
  if (App().m_bBusy.load() != 0) return;
  CString caption;
  m_btnApply.GetWindowText(caption);
  if (caption == L"Apply")
    Apply();
  else
    Reset();
}

void Overlay::Apply() {
  CBrannochApp& app = App();
  CString video, gif;
  m_edtVideo.GetWindowText(video);
  m_edtGif.GetWindowText(gif);
  if (video.IsEmpty() && gif.IsEmpty()) {
    orv::editor::Say(L"Select the file path to apply overlay.");
    // OK may have asked to close after the apply; with nothing to apply that request must not
    // linger and close the editor after a later job.
    app.m_bCloseAfterApply = 0;
    return;
  }
  app.m_bOverlayApplyRestart = 1;
  ClearJobFlags(app);
  app.m_bOverlayJob = 1;
  app.m_bOverlayApplyJob = 1;
  app.m_bOverlayLive = 0;
  CRect box = app.m_pTracker ? app.m_pTracker->m_rect : CRect(0, 0, 0, 0);
  // Dragging one edge past the opposite one leaves a reversed rectangle; normalizing makes width
  // and height positive again.
  box.NormalizeRect();
  box = orv::controls::ToWholeControl(box, app.m_rcPlacementPicture);
  // Stored as right, left, top, bottom (the builder reads it so).
  app.m_rcPlacement = CRect(box.right, box.left, box.top, box.bottom);
  // Taken from box, because the stored rectangle has its fields in another order. A box with left
  // 10, top 20, right 110, bottom 80 is stored as (110, 10, 20, 80), whose own Width would be -90
  // instead of 100.
  app.m_dPlacementWidth = box.Width();
  app.m_dPlacementHeight = box.Height();
  // The box has been copied above, so the tracker can go; nothing is left to drag while the job
  // runs.
  delete app.m_pTracker;
  app.m_pTracker = nullptr;
  app.m_bStoppedByReset = 0;
  app.m_bOverlayApplied = 1;
  // Both names keep the working file as it was before the overlay; Reset goes back to one of them.
  app.m_strOverlayInput = app.m_strPreviewFile;
  app.m_strOverlayRestore = app.m_strPreviewFile;
  // Nothing was started, so the flags, caption and live preview are put back. The new tracker
  // covers the whole picture; the box the user had dragged is not restored.
  if (!StartApply()) {
    ClearJobFlags(app);
    app.m_bOverlayApplied = 0;
    app.m_bCloseAfterApply = 0;
    m_btnApply.SetWindowText(L"Apply");
    app.m_bOverlayLive = 1;
    NewTracker(true);
    orv::editor::SayFailure(orv::editor::NotStartedText(kProgressText, {app.m_strOverlayInput, app.m_strSecondInput}));
  }
  m_btnApply.Invalidate();
}

namespace {
// The tab's job goes to the job runner, whose worker thread runs the engine.
BOOL OverlayApplyThread(orv::jobs::JobSpec spec) { return orv::jobs::StartJob(std::move(spec)); }
}  // namespace

// Returns false whenever no job was started and leaves the rollback of flags and caption to Apply.
bool Overlay::StartApply() {
  CBrannochApp& app = App();
  const CString input = app.m_strPreviewFile;
  // The box is scaled to the working file's own picture size.
  int width = 0, height = 0;
  // The size is read from the working file itself first; the stored source information is only the
  // fallback. If neither gives a size the box cannot be scaled and no job starts.
  if (!orv::editor::ProbeVideoSize(input, &width, &height) &&
      !orv::editor::SourceSize(app.m_strOriginalInfo, input, &width, &height))
    return false;
  app.m_nVideoWidth = width;
  app.m_nVideoHeight = height;
  // Only a finished job makes its output the working file.
  EngineArgList args = orv::editor::BuildEditJob(app);
  // The output element is read and replaced below, so a shorter list must stop here.
  if (static_cast<int>(args.size()) <= kOverlayOutputElement) return false;

  // A name of its own per job: names by list index let another row's edit
  // overwrite this file's working copy once a row is removed.
  const CString indexed = args[kOverlayOutputElement];
  // A GIF job's name starts from "go" and a video job's from "over". The name must be settled
  // before the temporary list and the job use it.
  const CString output = orv::jobs::NextWorkingName(app.m_nOverlayKind != 0 ? L"go" : L"over", L"ts");
  if (output.IsEmpty()) return false;
  args[kOverlayOutputElement] = output;
  // The builder's name is replaced and this job will not write to it, so it leaves the list of
  // temporary files. Walking from the end lets RemoveAt shift later entries without one being
  // skipped.
  for (INT_PTR i = app.m_arrTempFiles.GetSize() - 1; i >= 0; --i)
    if (app.m_arrTempFiles[i] == indexed) app.m_arrTempFiles.RemoveAt(i);
  orv::jobs::AddTempFile(output);

  orv::jobs::JobSpec spec;
  spec.owner = GetSafeHwnd();
  spec.mode = TRANSCODE_MODE_OVERLAY;
  spec.input = input;
  spec.output = output;
  spec.failureText = kProgressText;
  spec.steps.push_back({args, output});
  // The callback holds this dialog's pointer, so the dialog has to exist until the job has ended.
  spec.finished = [this](const orv::jobs::JobResult& r) { JobEnded(r); };
  spec.progressTitle = kProgressText;
  spec.progressRange = app.m_nDuration;
  // Locked before the start. A refused start unlocks the inputs right below, and otherwise
  // JobEnded does it whatever the outcome.
  EnableInputs(FALSE);
  app.m_bAbortRequested = 0;
  if (!OverlayApplyThread(std::move(spec))) {
    EnableInputs(TRUE);
    return false;
  }
  return true;
}

// Covers the sliders, path boxes and browse buttons. Apply and OK stay enabled and test the busy
// flag in their handlers instead.
void Overlay::EnableInputs(BOOL on) {
  m_sldOpacity.SetEnabled(on);
  m_sldSeek.SetEnabled(on);
  for (CWnd* w : {static_cast<CWnd*>(&m_btnBrowseVideo), static_cast<CWnd*>(&m_btnBrowseGif),
                  static_cast<CWnd*>(&m_edtVideo), static_cast<CWnd*>(&m_edtGif)})
    w->EnableWindow(on);
  m_sldOpacity.Invalidate();
  m_sldSeek.Invalidate();
}

void Overlay::JobEnded(const orv::jobs::JobResult& result) {
  CBrannochApp& app = App();
  AllEffectApplied& r = orv::editor::CurrentRecord(app);
  EnableInputs(TRUE);
  app.m_bOverlayApplyJob = 0;
  // Read now because the flag is cleared further down, while the choice between closing and
  // staying depends on it.
  const bool closing = app.m_bCloseAfterApply == 1;
  if (result.outcome == orv::jobs::JobOutcome::Done) {
    // The finished file becomes the current file and the recorded overlay result, while the
    // restore name keeps the file from before the job so that Reset can return to it.
    r.m_strCurrentFile = result.output;
    r.m_strOverlayOutput = result.output;
    r.m_strOverlayInput = result.output;
    r.m_strOverlayRestore = app.m_strOverlayRestore;
    r.m_bOverlay = 1;
    app.m_bEditsUnchanged = 0;
    // Only a finished job is undone by "Reset"; while it runs the edit is not there yet.
    m_btnApply.SetWindowText(L"Reset");
    m_btnApply.Invalidate();
  } else {
    // Stopped or failed: the runner deleted the output and the working file
    // is the job's input again.
    ForgetOverlay(r);
    m_edtVideo.SetWindowText(L"");
    m_edtGif.SetWindowText(L"");
    app.m_strBrowsedMedia.Empty();
    m_btnApply.SetWindowText(L"Apply");
    m_btnApply.Invalidate();
    app.m_bOverlayApplied = 0;
    r.m_strCurrentFile = app.m_strPreviewFile;
    app.m_strOverlayRestore.Empty();
    // Apply deleted the tracker; the user starts again with an empty box, matching the emptied
    // path fields.
    NewTracker(false);
  }
  app.m_bAbortRequested = 0;

  // OK was waiting for this job. Commit asks the host to close the tab, so the preview is not
  // restarted.
  if (closing && result.outcome == orv::jobs::JobOutcome::Done) {
    app.m_bCloseAfterApply = 0;
    Commit();
    return;
  }
  // A failed apply keeps the editor open: nothing the user chose is lost.
  app.m_bCloseAfterApply = 0;
  app.m_strSelectInput = app.m_strPreviewFile;
  if (result.outcome == orv::jobs::JobOutcome::Done) {
    // Only a finished job has changed the working file, so only then is it probed again.
    CBrannochFrontEnd probe;
    probe.ProbeFileInfo(app.m_strPreviewFile);
  }
  orv::editor::RestartTabPreview(app.m_btnOverlayPlay);
}

void Overlay::Reset() {
  CBrannochApp& app = App();
  AllEffectApplied& r = orv::editor::CurrentRecord(app);
  app.m_bEditsUnchanged = 0;
  m_btnApply.SetWindowText(L"Apply");
  m_btnApply.Invalidate();
  app.m_bOverlayApplied = 0;
  app.m_bStoppedByReset = 1;
  app.m_bSubtitleApplyRestart = 0;
  ClearJobFlags(app);
  // The preview may hold the overlaid file open, and Windows would then refuse to delete it, so
  // this wait must come before the deletion.
  orv::jobs::StopPreviewAndWait();
  // Never deletes the user's own source, even if the record names it as the output.
  if (!r.m_strOverlayOutput.IsEmpty() && r.m_strOverlayOutput != r.m_strSourcePath)
    DeleteFileW(r.m_strOverlayOutput.GetString());
  // With audio applied the overlay's input name is used, otherwise the restore name. If that file
  // can no longer be opened, the source takes its place, so the tab goes on with the original.
  CString restored = app.m_bAudioApplied == 1 ? app.m_strOverlayInput : app.m_strOverlayRestore;
  if (!Readable(restored)) restored = r.m_strSourcePath;
  app.m_strPreviewFile = restored;
  for (INT_PTR i = 0; i < app.m_arrFileEffects.GetSize(); ++i) {
    if (app.m_arrFileEffects[i].m_strSourcePath != r.m_strSourcePath) continue;
    // Copied before RemoveAt, which would leave a reference dangling. The changed copy is added at
    // the end, so the first of three records becomes the last, and the loop stops because the
    // indexes have shifted.
    AllEffectApplied stored = app.m_arrFileEffects[i];
    app.m_arrFileEffects.RemoveAt(i);
    stored.m_bOverlay = 0;
    stored.m_strCurrentFile = restored;
    app.m_arrFileEffects.Add(stored);
    break;
  }
  // With no stored record at all, the current file is left empty instead of naming the restored
  // one.
  r.m_strCurrentFile = app.m_arrFileEffects.GetSize() == 0 ? CString() : restored;
  m_edtVideo.SetWindowText(L"");
  m_edtGif.SetWindowText(L"");
  app.m_strBrowsedMedia.Empty();
  // Must follow the deletion and the choice of the restored file, which still need the record's
  // output name.
  ForgetOverlay(r);
  app.m_strOverlayRestore.Empty();
  app.m_nOverlayOpacity = kDefaultOpacity;
  m_sldOpacity.SetPos(kDefaultOpacity);
  m_sldOpacity.Invalidate();
  NewTracker(false);
  orv::editor::RestartTabPreview(app.m_btnOverlayPlay);
}

void Overlay::OnBnClickedOk() {
  CBrannochApp& app = App();
  // A running job reports back to this dialog, so OK is ignored until it has ended.
  if (app.m_bBusy.load() != 0) return;
  CString video, gif;
  m_edtVideo.GetWindowText(video);
  m_edtGif.GetWindowText(gif);
  // Asks only when a file is chosen but not applied. Yes applies it first; any other answer goes
  // on to Commit, which stores the edits without the overlay.
  if (app.m_bOverlayApplied != 1 && (!video.IsEmpty() || !gif.IsEmpty()) &&
      orv::editor::Ask(L"Do you want to save changes before exiting editor?", orv::editor::kCloseEditorTitle, false,
                       true)) {
    // The job's end stores the edits and closes the editor.
    app.m_bCloseAfterApply = 1;
    // The closing flag has to be set before this call, because Apply clears it again when it
    // cannot start.
    Apply();
    return;
  }
  Commit();
}

// Stores the file's edits and asks the host to close the tab (and the editor).
void Overlay::Commit() {
  CBrannochApp& app = App();
  AllEffectApplied& r = orv::editor::CurrentRecord(app);
  // Both the box and the live overlay go before the tab closes, so neither carries over into
  // another tab's preview.
  delete app.m_pTracker;
  app.m_pTracker = nullptr;
  app.m_bOverlayLive = 0;
  app.m_bPreviewPlaying = 0;
  app.m_bPreviewEnded = 0;
  // Must precede StoreCurrentRecord, so that the stored record names the present working file.
  r.m_strEditInput = app.m_strPreviewFile;
  orv::editor::StoreCurrentRecord(app);
  Watermark::CommitMarkOfFile();
  app.m_bEditsUnchanged = 0;
  app.m_bTabOkPressed = 1;
  // Posted, not sent: Commit can run inside the job's finished callback, which should return
  // before the host closes the tab.
  if (CWnd* parent = GetParent()) parent->PostMessage(orv::editor::WM_EDITOR_TAB_DONE, kView, 0);
}

LRESULT Overlay::OnPlayerNotify(WPARAM, LPARAM lParam) {
  orv::editor::ShowPlayerReport(m_sldSeek, m_stcTime, App().m_btnOverlayPlay, lParam);
  return 0;
}

LRESULT Overlay::OnJobProgress(WPARAM, LPARAM seconds) {
  orv::jobs::ReportProgress(seconds);
  return 0;
}

// The job's end arrives as a window message, so the follow-up runs on the thread that owns the
// dialog and its controls.
LRESULT Overlay::OnJobFinished(WPARAM wParam, LPARAM) {
  orv::jobs::FinishJob(wParam);
  return 0;
}
