// The single media loader: probes added files and makes their thumbnails on
// the loading thread (created by the main window's set-up).
#pragma once

#include <memory>
#include <vector>

#include "app/probe.h"
#include "platform/afx/afx_string.h"
#include "platform/afx/afx_thread.h"
#include "platform/core/win_types.h"

// Posted to the window that asked for the load: one row (lParam a LoadedRow*
// the window takes over), and the end (wParam the number of files handled,
// from the first pending one; files after them were not loaded).
inline constexpr UINT WM_LOAD_FINISHED = WM_USER + 101;
inline constexpr UINT WM_ADD_LIST_ROW = WM_USER + 102;

// The texts and thumbnail of one loaded file, handed to the GUI thread whole.
struct LoadedRow {
  int index = 0;
  CString path;
  CString name, time, resolution, size;
  CString frame;      // the first frame; empty when none could be read
  // What the row shows: the frame with the play mark (a working file), or
  // the install folder's placeholder when there is no frame.
  CString thumbnail;
  int videoStream = -1;
  int audioStream = -1;
};

// What the loading thread gets: the files (all of the list), the first one
// to load, the window to notify and the progress window for its texts.
struct LoadRequest {
  std::vector<CString> paths;
  std::vector<int> durations;  // seconds, parallel to paths
  int first = 0;
  HWND notify = nullptr;
  HWND progress = nullptr;
};

class MediaLoader {
 public:
  MediaLoader() = default;

  int m_bCaptureFailed = 0;
  int m_nVideoStream = 0;
  int m_nAudioStream = 0;
  HWND m_hNotifyWnd = nullptr;
  int m_bNoVideo = 0;

  // Stream indices and the no-video flag of one file.
  void ReadMediaInfo(const CString& path) { ReadMediaInfoProbe(path, m_nVideoStream, m_nAudioStream, m_bNoVideo); }

  // Loads the request's files from its first one, posting a row per file in
  // order; a thread per core takes the files and their strip pieces as they
  // come. Stops before the next file (and the grabs at their next frame)
  // once the abort flag is up, and waits while the stop question is open.
  // Returns the number of files handled.
  int LoadPendingFiles(const LoadRequest& request);

  // The strip pictures of CBrannochApp::m_strWorkingFile in the load that
  // runs: the pool starts them as soon as the file is probed, this waits for
  // them (and its thumbnail) with the bar following. Sets
  // CBrannochApp::m_bFrameExtractAborted when a stop cut them short.
  // Returns 0; nothing happens outside a load.
  int ExtractStripFrames();
  // After each strip picture of the file shown: a stop request stops the
  // load (no file is begun any more, the pictures on end at their next
  // frame) and the bar goes to `position`. Returns 0.
  int UpdateExtractProgress(int position);

  // The first frame of a file, 309 x 210, as "<index>.png" in the program's
  // working Pictures folder (written under a temporary name, then renamed).
  // Empty when the frame cannot be read.
  static CString CreateThumbnail(const CString& path, int index);
  // That thumbnail's path; empty without a working Pictures folder.
  static CString ThumbnailPathOf(int index);
  // The row's thumbnail from that first frame: "<index>.png" in the working
  // Music folder, the frame with the install folder's play.png over it; the
  // install folder's dummy.bmp for a file without a frame (a frame that
  // cannot be read) or when the marked picture cannot be written; a file with
  // sound only (`soundOnly`) shows the install folder's audio picture.
  static CString RowThumbnailOf(const CString& frame, int index, bool soundOnly = false);
  // The placeholder: install folder + "dummy.bmp".
  static CString PlaceholderThumbnail();
  // A sound-only file's row picture: install folder + "audio.bmp" (the
  // placeholder when it is missing).
  static CString AudioThumbnail();

  // The film strip of a file of a given duration: one frame every `step`
  // seconds (plus one), at most kMaxStripFrames spread over the whole file
  // (a long file takes a wider step); none for a duration that is not
  // positive (a bogus one must not queue millions of grabs). `range` is the
  // progress bar's span.
  static constexpr int kMaxStripFrames = 300;
  struct StripPlan {
    int step = 0;
    int frames = 0;
    int range = 0;
  };
  static StripPlan PlanStrip(int durationSeconds);
  // The second of strip frame `index`.
  static int StripFrameSecond(const StripPlan& plan, int index);
  // The film-strip folder of a file: <working Pictures>/<its file name>.
  static CString StripFolderOf(const CString& path);

  // The strip frames' seconds of a plan, in order.
  static std::vector<int> StripSeconds(const StripPlan& plan);

 private:
  struct LoadRun;
  LoadRun* m_pRun = nullptr;  // the load LoadPendingFiles runs, else null
};

// Posted to the window that asked for the check of chosen files (lParam a
// ProbeRequest* the window takes back).
inline constexpr UINT WM_FILES_PROBED = WM_USER + 106;

// The chosen files of one Add, checked on a thread of their own so that the
// window and its progress window stay live meanwhile. The checks run in
// order and stop after `room` valid files (the list's free places), or at a
// stop; `checks` then holds fewer entries than `paths`.
struct ProbeRequest {
  std::vector<CString> paths;
  std::vector<orv::probe::FileCheck> checks;
  int room = 0;
  bool stopped = false;
  bool fromEmptyList = false;
  int before = 0;  // files listed before the Add
  HWND notify = nullptr;
};

// The checking thread: fills the request's checks, then posts it back with
// WM_FILES_PROBED (and frees it when the window is gone).
UINT ProbeFilesThread(LPVOID request);

// The loading thread, started suspended from its runtime class: the starter
// gives it the request and the window that hears of the rows and the end,
// then resumes it. Run loads the pending files and posts WM_LOAD_FINISHED;
// the thread then ends (nothing is ever posted to it).
class LoadFileThread : public CWinThread {
  DECLARE_DYNCREATE(LoadFileThread)
 public:
  LoadFileThread() = default;
  BOOL InitInstance() override { return TRUE; }
  int Run() override;

  HWND m_hNotifyWnd = nullptr;
  std::unique_ptr<LoadRequest> m_pRequest;
};
