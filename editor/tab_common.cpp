#include "editor/tab_common.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <utility>

#include "app/bitmap_to_mat.h"
#include "app/preview_edits.h"
#include "app/preview_thread.h"
#include "app/preview_view.h"
#include "app/probe.h"
#include "controls/CBitmapSlider.h"
#include "controls/CMyBitmapButton.h"
#include "platform/sys/fileapi.h"
#include "player/player.h"
#include "player/view_notify.h"

namespace orv::editor {

void PlaceInHost(CWnd* tab, CBrannochApp& app) {
  CWnd* parent = tab->GetParent();
  if (!parent || app.m_rcEditorTabHost.IsRectEmpty()) return;
  CRect host = app.m_rcEditorTabHost;
  parent->ScreenToClient(&host);
  tab->SetWindowPos(nullptr, 0, host.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

bool SwallowTabKey(const MSG* msg) {
  if (msg->message != WM_KEYDOWN || IsSliderKey(msg)) return false;
  switch (msg->wParam) {
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_SPACE:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: return true;
    default: return false;
  }
}

bool ParseOriginalInfo(const CString& info, int* width, int* height) {
  // "Original " (9) and "Resolution : " (13) come first.
  if (info.GetLength() <= 22) return false;
  const CString rest = info.Mid(22);
  const int first = rest.Find(L'x'), last = rest.ReverseFind(L'x');
  if (first < 0) return false;
  *width = static_cast<int>(std::wcstol(rest.Left(first).Trim(), nullptr, 10));
  *height = static_cast<int>(std::wcstol(rest.Mid(last + 1).Trim(), nullptr, 10));
  return *width > 0 && *height > 0;
}

bool ProbeVideoSize(const CString& path, int* width, int* height) {
  return orv::app::probe_video_size(path, width, height);
}

bool SourceSize(const CString& info, const CString& path, int* width, int* height) {
  // The file's own size first: the row's text names the output's size once
  // an output resolution was chosen, and the edits apply to the source.
  if (!path.IsEmpty() && ProbeVideoSize(path, width, height)) return true;
  *width = *height = 0;
  return ParseOriginalInfo(info, width, height);
}

AllEffectApplied& CurrentRecord(CBrannochApp& app) { return app.m_stCurrentEffects; }

void StoreCurrentRecord(CBrannochApp& app) {
  const CString& key = app.m_stCurrentEffects.m_strSourcePath;
  for (int i = static_cast<int>(app.m_arrFileEffects.GetSize()) - 1; i >= 0; --i)
    if (app.m_arrFileEffects[i].m_strSourcePath == key) app.m_arrFileEffects.RemoveAt(i);
  app.m_arrFileEffects.Add(app.m_stCurrentEffects);
}

bool SameEdits(const AllEffectApplied& a, const AllEffectApplied& b) {
  AllEffectApplied left = a, right = b;
  left.m_strCurrentFile.Empty();
  right.m_strCurrentFile.Empty();
  return left == right;
}

namespace {

// Every live edit field as a file without edits has it.
void ClearLiveEdits(CBrannochApp& app) {
  app.m_bCropApplied = app.m_bEffectsApplied = app.m_bWatermarkApplied = 0;
  app.m_bSubtitleApplied = app.m_bAudioApplied = app.m_bOverlayApplied = 0;
  app.m_bEditsUnchanged = 0;
  app.m_bHadStoredEdits = 0;
  app.m_stEffectsAtOpen = AllEffectApplied{};
  // Crop tab.
  app.m_rcCrop = CRect();
  app.m_strCropWidth.Empty();
  app.m_strCropHeight.Empty();
  app.m_bCropChanged = 0;
  app.m_bRotateCw = app.m_bRotateAcw = app.m_bFlipHorizontal = app.m_bFlipVertical = 0;
  app.m_nRotateCwAngle = app.m_nRotateAcwAngle = app.m_nRotateCwCount = app.m_nRotateAcwCount = 0;
  // Effects tab: the sliders' neutral places.
  app.m_nBrightness = 0;
  app.m_nContrast = 50;
  app.m_dSaturation = 150;
  app.m_nGamma = 50;
  app.m_bSaturationOn = 0;
  for (int* f : {&app.m_bEffectGray, &app.m_bEffectBlur, &app.m_bEffectSepia, &app.m_bEffectNegative,
                 &app.m_bEffectLaplacian, &app.m_bEffectSwapRB, &app.m_bEffectVignette, &app.m_bEffectMirror})
    *f = 0;
  // Watermark tab.
  app.m_bWatermarkImage = 0;
  app.m_bWatermarkImageLoaded = 0;
  app.m_matWatermarkImage.release();
  app.m_strMarkText.Empty();
  app.m_strWatermarkImage.Empty();
  app.m_strAppliedWatermarkImage.Empty();
  app.m_strBrowsedMedia.Empty();
  app.m_rcWatermark = CRect();
  for (int i = 0; i < 3; ++i) app.m_clrWatermarkText[i] = app.m_clrWatermarkTextLive[i] = 255;
  app.m_strMarkColour = L"ffffff";
  app.m_nWatermarkOpacity = 60;
  app.m_stWatermarkScratch = structEdidW{};
  // The pre-pass a picture's OK stores belongs to the file it was built for.
  app.m_vecWatermarkPrepassArgs.clear();
  // Subtitle, audio and overlay tabs.
  app.m_strSubtitleRestore.Empty();
  app.m_strAudioRestore.Empty();
  app.m_strOverlayRestore.Empty();
  app.m_matOverlayThumb.release();
}

bool IsFile(const CString& path) { return !path.IsEmpty() && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

void LoadStoredEdits(CBrannochApp& app, const CString& path) {
  ClearLiveEdits(app);
  app.m_stCurrentEffects = AllEffectApplied{};
  app.m_stCurrentEffects.m_strSourcePath = path;
  app.m_stWatermarkScratch.m_strSourcePath = path;
  // The working file: the file's latest edited one, when it is still there.
  for (INT_PTR i = 0; i < app.m_arrEditedFiles.GetSize(); ++i)
    if (app.m_arrEditedFiles[i].m_strSourcePath == path && IsFile(app.m_arrEditedFiles[i].m_strEditedPath))
      app.m_strPreviewFile = app.m_arrEditedFiles[i].m_strEditedPath;
  const AllEffectApplied* stored = nullptr;
  for (INT_PTR i = 0; i < app.m_arrFileEffects.GetSize() && !stored; ++i)
    if (app.m_arrFileEffects[i].m_strSourcePath == path) stored = &app.m_arrFileEffects[i];
  if (!stored) return;
  const AllEffectApplied& r = app.m_stCurrentEffects = *stored;

  // Crop tab: a turn or flip alone is an applied crop too.
  app.m_rcCrop = CRect(r.m_nSavedCropLeft, r.m_nSavedCropTop, r.m_nSavedCropRight, r.m_nSavedCropBottom);
  if (app.m_rcCrop.IsRectEmpty()) app.m_rcCrop = CRect(r.m_nCropLeft, r.m_nCropTop, r.m_nCropRight, r.m_nCropBottom);
  app.m_bRotateCw = r.m_bRotateCw;
  app.m_bRotateAcw = r.m_bRotateCcw;
  app.m_nRotateCwAngle = r.m_nRotateCwAngle;
  app.m_nRotateAcwAngle = r.m_nRotateCcwAngle;
  app.m_nRotateCwCount = r.m_nRotateCwAngle / 90;
  app.m_nRotateAcwCount = r.m_nRotateCcwAngle / 90;
  app.m_bFlipHorizontal = r.m_bFlipH;
  app.m_bFlipVertical = r.m_bFlipV;
  const bool turned = (r.m_bRotateCw && r.m_nRotateCwAngle % 360 != 0) ||
                      (r.m_bRotateCcw && r.m_nRotateCcwAngle % 360 != 0) || r.m_bFlipH || r.m_bFlipV;
  app.m_bCropApplied = r.m_bCrop == 1 || turned ? 1 : 0;
  if (app.m_bCropApplied == 1) {
    app.m_strCropWidth = r.m_strCropWidth;
    app.m_strCropHeight = r.m_strCropHeight;
  }

  // Effects tab.
  app.m_bEffectsApplied = r.m_bColourAdjust;
  if (r.m_bColourAdjust == 1) {
    // Rounded: 0.29 * 100 is 28.99..., and a slider left at 29 came back at 28.
    app.m_nBrightness = static_cast<int>(std::lround(r.m_dBrightness * 100));
    app.m_nContrast = static_cast<int>(std::lround(r.m_dContrast * 100));
    app.m_dSaturation = r.m_dSaturation * 100;
    app.m_bSaturationOn = static_cast<int>(r.m_dSaturationSet);
    app.m_nGamma = static_cast<int>(std::lround(r.m_dGamma * 10));
    app.m_bEffectGray = r.m_bGray;
    app.m_bEffectBlur = r.m_bBlur;
    app.m_bEffectSepia = r.m_bSepia;
    app.m_bEffectNegative = r.m_bNegate;
    app.m_bEffectLaplacian = r.m_bEdges;
    app.m_bEffectSwapRB = r.m_bSwapRB;
    app.m_bEffectVignette = r.m_bVignette;
    app.m_bEffectMirror = r.m_bMirror;
  }

  // Watermark tab: a text from the record, a picture from the file's entry.
  if (r.m_bTextMark == 1) {
    app.m_bWatermarkApplied = 1;
    app.m_strMarkFont = r.m_strFontFace;
    app.m_strMarkFontSize = r.m_strFontSize;
    app.m_strMarkColour = r.m_strFontColour;
    app.m_clrWatermarkText[0] = app.m_clrWatermarkTextLive[0] = r.m_nTextRed;
    app.m_clrWatermarkText[1] = app.m_clrWatermarkTextLive[1] = r.m_nTextGreen;
    app.m_clrWatermarkText[2] = app.m_clrWatermarkTextLive[2] = r.m_nTextBlue;
    app.m_rcWatermark = CRect(r.m_nMarkLeft, r.m_nMarkTop, r.m_nMarkRight, r.m_nMarkBottom);
    app.m_strMarkText = r.m_strMarkText;
    app.m_bWatermarkImage = r.m_strMarkText.IsEmpty() ? 1 : 0;
    for (INT_PTR i = 0; i < app.m_arrWatermarkFiles.GetSize(); ++i) {
      const structEdidW& w = app.m_arrWatermarkFiles[i];
      if (w.m_strSourcePath != path) continue;
      app.m_stWatermarkScratch = w;
      // Its own pre-pass: what an OK stores again and what a Trim Save runs.
      if (static_cast<std::size_t>(i) < app.m_vecWatermarkPrepassJobs.size())
        app.m_vecWatermarkPrepassArgs = app.m_vecWatermarkPrepassJobs[static_cast<std::size_t>(i)];
      if (app.m_bWatermarkImage == 1 && !w.m_strImagePath.IsEmpty()) {
        app.m_strWatermarkImage = app.m_strAppliedWatermarkImage = w.m_strImagePath;
        app.m_matWatermarkImage = PictureFileToMat(w.m_strImagePath);
        app.m_bWatermarkImageLoaded = app.m_matWatermarkImage.empty() ? 0 : 1;
      }
      break;
    }
  }

  // Subtitle, audio and overlay tabs.
  app.m_bSubtitleApplied = r.m_bSubtitle;
  app.m_strSubtitleRestore = r.m_strSubtitleRestore;
  app.m_bAudioApplied = r.m_bAudio;
  app.m_strAudioRestore = r.m_strAudioRestore;
  app.m_bOverlayApplied = r.m_bOverlay;
  app.m_strOverlayRestore = r.m_strOverlayRestore;

  const bool applied = app.m_bCropApplied == 1 || app.m_bEffectsApplied == 1 || app.m_bWatermarkApplied == 1 ||
                       app.m_bSubtitleApplied == 1 || app.m_bAudioApplied == 1 || app.m_bOverlayApplied == 1;
  if (applied) {
    app.m_bEditsUnchanged = 1;
    app.m_bHadStoredEdits = 1;
    app.m_stEffectsAtOpen = app.m_stCurrentEffects;
  }
}

StoredRecords TakeStoredRecords(const CBrannochApp& app) {
  StoredRecords r;
  r.effects = app.m_arrFileEffects;
  r.order = app.m_arrEffectOrder;
  r.watermarks = app.m_arrWatermarkFiles;
  r.prepass = app.m_vecWatermarkPrepassJobs;
  r.edited = app.m_arrEditedFiles;
  return r;
}

void RestoreStoredRecords(CBrannochApp& app, const StoredRecords& records) {
  app.m_arrFileEffects = records.effects;
  app.m_arrEffectOrder = records.order;
  app.m_arrWatermarkFiles = records.watermarks;
  app.m_vecWatermarkPrepassJobs = records.prepass;
  app.m_arrEditedFiles = records.edited;
}

void AppendOrder(CBrannochApp& app, const CString& file, const wchar_t* effect) {
  OrderEfect o;
  o.m_strFile = file;
  o.m_strEffect = effect;
  o.m_nApplied = 1;
  app.m_arrEffectOrder.Add(o);
}

bool RemoveFirstOrder(CBrannochApp& app, const CString& file, const wchar_t* effect) {
  for (int i = 0; i < static_cast<int>(app.m_arrEffectOrder.GetSize()); ++i) {
    if (app.m_arrEffectOrder[i].m_strFile == file && app.m_arrEffectOrder[i].m_strEffect == effect) {
      app.m_arrEffectOrder.RemoveAt(i);
      return true;
    }
  }
  return false;
}

namespace {

// Stopped: a play press starts the preview anew.
void MarkStopped(CBrannochApp& app) {
  app.m_bPreviewEnded = 1;
  app.m_bPreviewPlaying = 0;
  app.m_bPreviewPaused = 1;
}

// Set while the editor swaps one tab for another.
int g_tabSwitches = 0;
// The closed tab left its preview paused for the next tab to take over.
bool g_previewHeld = false;

// Paused where it stands: a play press resumes it from there (the play
// face's flags, as a still leaves them).
void MarkPaused(CBrannochApp& app) {
  app.m_bPreviewEnded = 0;
  app.m_bPreviewPlaying = 1;
  app.m_bPreviewPaused = 0;
}

// A held preview that still stands paused, its player up.
bool TakeHeldPreview() {
  const bool held = std::exchange(g_previewHeld, false);
  // Its pause may still be on its way to the player, or the player not yet up.
  return held && PreviewThreadActive();
}

}  // namespace

TabSwitch::TabSwitch() { ++g_tabSwitches; }

TabSwitch::~TabSwitch() {
  // A preview no tab took over stops, as a closed tab's does.
  if (--g_tabSwitches == 0 && std::exchange(g_previewHeld, false) && PreviewThreadActive()) {
    StopPreviewByUser(kPreviewStopWaitMs);
    MarkStopped(App());
  }
}

void PublishLiveEdits(CBrannochApp& app) {
  orv::app::publish_preview_edits(app);
  // An ended preview shows the change on a still of where it stands, a
  // stopped one on a still of its start, a paused one on the picture it
  // stands at.
  if (!ShowPreviewStill(true)) player_redraw_paused();
}

void OpenTabPreview(int view, CWnd* tab, CWnd* picture, CWnd* second, CMyBitmapButton& play, CMyBitmapButton& mute,
                    CWnd& time, bool start) {
  CBrannochApp& app = App();
  mute.ShowFace(app.m_bPreviewMuted.load() == 1 ? CMyBitmapButton::kMuted : CMyBitmapButton::kSound);
  if (TakeHeldPreview()) {
    // The preview the last tab played goes on here, paused where it was.
    ForgetPreviewEnd();
    RegisterPreviewView(view, tab, picture, second);
    orv::app::publish_preview_edits(app);
    player_redraw_paused();
    ShowPreviewSnapshots(view);
    MarkPaused(app);
    play.ShowFace(CMyBitmapButton::kPlay);
    time.SetWindowText(orv::probe::TimeText(std::clamp(app.m_nPosition.load(), 0, std::max(app.m_nDuration, 0))) +
                       L"/" + orv::probe::TimeText(std::max(app.m_nDuration, 0)));
    // The tab's seek bar and time follow the place it stands at.
    tab->PostMessage(orv::player::WM_PLAYER_NOTIFY, 0, 0);
    // The strip is made here: no new preview thread makes it.
    if (view == 1 && app.m_bRebuildStrip.load() == 1) {
      RebuildTrimStrip();
      ShowTrimStrip();
    }
    return;
  }
  StopPreviewByUser(kPreviewStopWaitMs);
  ForgetPreviewEnd();
  RegisterPreviewView(view, tab, picture, second);
  orv::app::publish_preview_edits(app);
  ShowPreviewSnapshots(view);
  MarkStopped(app);
  // Stopped until its play press (or the start below): the play face.
  play.ShowFace(CMyBitmapButton::kPlay);
  time.SetWindowText(orv::probe::TimeText(0) + L"/" + orv::probe::TimeText(std::max(app.m_nDuration, 0)));
  if (start) RestartTabPreview(play);
}

void CloseTabPreview(int view) {
  CBrannochApp& app = App();
  ClearPreviewView(view);
  ForgetPreviewEnd();
  if (!PreviewThreadActive()) return;
  // Another tab opens next: a playing preview pauses for it (a stop would
  // make its Play start again from the beginning).
  if (g_tabSwitches > 0 && app.m_bPreviewEnded.load() == 0) {
    // The play face's flag, not the player, tells: a press still on its way
    // to the player (a pause or a play) has already turned it. A player not
    // yet up takes the pause as it comes up.
    const bool paused = app.m_bPreviewPlaying.load() == 1;
    if (paused || player_toggle_pause()) {
      g_previewHeld = true;
      MarkPaused(app);
      return;
    }
  }
  StopPreviewByUser(kPreviewStopWaitMs);
  MarkStopped(app);
}

void RestartTabPreview(CMyBitmapButton& play) {
  CBrannochApp& app = App();
  // The job's stop has ended the old preview; a restart flag still standing
  // would hide this preview's own end (no replay face, a dead Play).
  if (PreviewThreadActive()) StopPreviewByUser(kPreviewStopWaitMs);
  app.m_bTrimApplyRestart = 0;
  app.m_bSubtitleApplyRestart = 0;
  app.m_bOverlayApplyRestart = 0;
  app.m_bPreviewEnded = 0;
  app.m_bPreviewPlaying = 0;
  app.m_bPreviewPaused = 1;
  play.ShowFace(CMyBitmapButton::kPause);
  StartPreviewThread();
}

}  // namespace orv::editor
