#include "editor/tab_common.h"

#include <algorithm>
#include <cwchar>

#include <opencv2/videoio.hpp>

#include "app/preview_edits.h"
#include "app/preview_thread.h"
#include "app/preview_view.h"
#include "app/probe.h"
#include "controls/CBitmapSlider.h"
#include "controls/CMyBitmapButton.h"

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
  cv::VideoCapture cap(path.ToUtf8(), cv::CAP_FFMPEG);
  if (!cap.isOpened()) return false;
  *width = static_cast<int>(cap.get(cv::CAP_PROP_FRAME_WIDTH));
  *height = static_cast<int>(cap.get(cv::CAP_PROP_FRAME_HEIGHT));
  return *width > 0 && *height > 0;
}

bool SourceSize(const CString& info, const CString& path, int* width, int* height) {
  if (ParseOriginalInfo(info, width, height)) return true;
  *width = *height = 0;
  return !path.IsEmpty() && ProbeVideoSize(path, width, height);
}

AllEffectApplied& CurrentRecord(CBrannochApp& app) { return app.m_stCurrentEffects; }

void StoreCurrentRecord(CBrannochApp& app) {
  const CString& key = app.m_stCurrentEffects.m_strSourcePath;
  for (int i = static_cast<int>(app.m_arrFileEffects.GetSize()) - 1; i >= 0; --i)
    if (app.m_arrFileEffects[i].m_strSourcePath == key) app.m_arrFileEffects.RemoveAt(i);
  app.m_arrFileEffects.Add(app.m_stCurrentEffects);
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

}  // namespace

void PublishLiveEdits(CBrannochApp& app) { orv::app::publish_preview_edits(app); }

void OpenTabPreview(int view, CWnd* tab, CWnd* picture, CWnd* second, CMyBitmapButton& play, CMyBitmapButton& mute,
                    CWnd& time, bool start) {
  CBrannochApp& app = App();
  StopPreviewByUser(kPreviewStopWaitMs);
  RegisterPreviewView(view, tab, picture, second);
  PublishLiveEdits(app);
  ShowPreviewSnapshots(view);
  MarkStopped(app);
  // Stopped until its play press (or the start below): the play face.
  play.ShowFace(CMyBitmapButton::kPlay);
  mute.ShowFace(app.m_bPreviewMuted.load() == 1 ? CMyBitmapButton::kMuted : CMyBitmapButton::kSound);
  time.SetWindowText(orv::probe::TimeText(0) + L"/" + orv::probe::TimeText(std::max(app.m_nDuration, 0)));
  if (start) RestartTabPreview(play);
}

void CloseTabPreview(int view) {
  CBrannochApp& app = App();
  ClearPreviewView(view);
  if (!PreviewThreadActive()) return;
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
