// The conversion front end: the members of the main window class that turn a
// source file, the output settings and the file's edits into job records and
// engine argument lists, and the probes that read the source.
//
// CBrannochDlg derives from this class, so every feature reaches the members
// through the main window or a hidden instance of it (dlg.InitJobSettings()).
// The window side is reached through the three virtual hooks below; a bare
// front end (tests, helpers) has no rows and shows no box.
#pragma once

#include <vector>

#include "app/records.h"
#include "platform/afx/afx_string.h"
#include "platform/core/win_types.h"

// One engine argument list ("1.exe" first); the same type as the application
// object's queue holds.
using EngineArgList = std::vector<CString>;

class CBrannochApp;
struct AVFormatContext;

class CBrannochFrontEnd {
 public:
  CBrannochFrontEnd() = default;
  virtual ~CBrannochFrontEnd() = default;
  CBrannochFrontEnd(const CBrannochFrontEnd&) = delete;
  CBrannochFrontEnd& operator=(const CBrannochFrontEnd&) = delete;

  // ---- Job settings ----
  void InitJobSettings();
  void SetDefaultJob(int kind, int index);
  void SetSourceFile(CString source);
  void PrepareJobSettings();
  void AddJob(FileOutputSet job);
  // Puts the job in the place of the listed one at `index` (appends it when
  // the list has no such place, so no job is lost).
  void ReplaceJob(FileOutputSet job, int index);
  // The current job into the list: ReplaceJob at m_nCurrentJobIndex when
  // SetSourceFile found the source listed, else AddJob.
  void ListCurrentJob();
  void ClearCommandLines();
  int MatchRowForCurrentFile(int unused);

  // ---- Argument lists ----
  int BuildAllCommandLines();
  EngineArgList BuildJobArgv(int index);
  // The plain conversion of one job record, and the value that follows its "-vf".
  EngineArgList BuildPlainArgv(FileOutputSet job);
  CString BuildEditFilterChain(const FileOutputSet& job);
  // The Trim effect pass's chain: the same pieces for the editor's record
  // (CBrannochApp::m_stCurrentEffects) on a picture of the job's size, with
  // the pass's fixed blur strength.
  CString BuildEffectPassFilterChain(const FileOutputSet& job);
  // The Trim effect pass: converts a cut (input) into output with the job's
  // settings and the editor's edits.
  EngineArgList BuildTrimEffectArgv(FileOutputSet job, const CString& input, const CString& output);

  // The other job forms, chosen by BuildJobArgv from the job-kind flags.
  EngineArgList BuildFrameGrabArgv(FileOutputSet job);
  EngineArgList BuildGifArgv(FileOutputSet job);
  EngineArgList BuildMetadataArgv(FileOutputSet job);
  EngineArgList BuildOverlayArgv(FileOutputSet job);
  EngineArgList BuildSubtitleArgv(FileOutputSet job);
  EngineArgList BuildTrimArgv(FileOutputSet job);
  EngineArgList BuildAudioArgv(FileOutputSet job);
  EngineArgList BuildMergeArgv(FileOutputSet job);

  // ---- Probes ----
  BOOL ProbeFileInfo(CString path);
  BOOL ProbeBitrate(CString path);
  void ProbeRowInfo(CString path);
  // The same from a file already opened with its streams read (the loader's
  // grab of its pictures): the file is not opened again.
  void ProbeRowInfo(CString path, AVFormatContext* opened);

  // ---- Window side ----
  // The number of rows of the file list (by default one per listed source,
  // as the rows show them), and the row panel of a row: its window when the
  // cell holds a DlgList, else null. The panel's controls are read by id
  // (check box 1017, name 1056, format button 1270, Target 1061).
  virtual int FrontEndRowCount();
  virtual HWND FrontEndRowPanel(int row) {
    (void)row;
    return nullptr;
  }
  // The row's chosen output size or device, what Convert scales to: kept
  // apart from the Target label, which shows the size the edits leave. A
  // panel that keeps no choice of its own is read by its label.
  virtual CString FrontEndRowTarget(HWND panel);
  // Shows the application's message box (MSGdialog) with CBrannochApp::m_strMessage.
  virtual void FrontEndShowMessage() {}

  // Queues the phase-1 parts of a merge of the checked rows.
  void PrepareMergeJobs();

  // ---- State ----
  std::vector<FileOutputSet> m_vecJobSettings;
  // Per list the last BuildAllCommandLines queued: the job setting it was
  // built from (a setting with nothing to convert gets none).
  std::vector<std::size_t> m_vecBuiltFrom;
  FileOutputSet m_stCurrentJob;
  // The replace state SetSourceFile leaves: 1 when the source's job is
  // already listed, at m_nCurrentJobIndex (then ReplaceJob, else AddJob);
  // InitJobSettings clears both.
  int m_bReplaceJob = 0;
  int m_nCurrentJobIndex = -1;
  int m_nProbedVideoStream = -1;
  int m_nProbedAudioStream = -1;
  int m_bEditedSource = 0;
  CString m_strMatchedSource;
  CString m_strJobSource;
  CString m_strJobOutput;
  // Frame size of the source read by ProbeBitrate (0 x 0 without video): the
  // size a job keeps when its Target text names no size.
  int m_nProbedWidth = 0;
  int m_nProbedHeight = 0;
};

// The form BuildJobArgv builds: the first job-kind flag of the application
// object that holds, in this order (flags 1 to 7 hold when exactly 1, the
// merge flag when not 0); the plain conversion when none does.
enum class JobForm { FrameGrab, Gif, Metadata, Overlay, Subtitle, Trim, Audio, Merge, Plain };
JobForm JobFormFromFlags();

// The default ("Auto") job that every job-building pass starts from.
FileOutputSet DefaultJobSettings();

// The destination dialog's Save: the job defaults it writes into
// CBrannochApp::m_stDefaultOutput (paths, size and trim times stay).
void WriteSavedJobDefaults(CBrannochApp& app);
// The audio bit rate, kbit/s, those defaults give a job whose bit rate is "Auto".
constexpr int kSavedAudioBitrateKbps = 128;

// Deletes a folder tree: files, real sub-folders (never a link's target) and
// the folder itself. Only folders inside the program's own folders (or the
// install folder) are touched; failures are ignored.
void DeleteFolderTree(CString folder);

namespace orv::frontend {

// The part of a w x h picture the conversion keeps of a file's record (its
// crop, in pixels) and the filters that flip and turn it as the conversion
// does, each after ", "; `undo` turns and flips it back. Jobs that burn
// something into the working file place it on this picture, so that it is
// where the user saw it once the conversion has cropped and turned.
struct KeptPicture {
  int x = 0, y = 0, w = 0, h = 0;
  CString turn;
  CString undo;
  bool Whole(int width, int height) const { return turn.IsEmpty() && x == 0 && y == 0 && w == width && h == height; }
};
KeptPicture KeptPictureOf(const AllEffectApplied& record, int w, int h);

// The text watermark in the output of a w x h picture: the picture it is
// placed on (the cropped, turned one with cropBasis), on which the record's
// 267 x 140 place is scaled, and its font size in that picture's pixels. The
// preview draws the text from the same numbers, so it shows what the file gets.
struct MarkLayout {
  int basisWidth = 0, basisHeight = 0;
  int fontPixels = 0;
};
MarkLayout MarkLayoutOf(const AllEffectApplied& record, bool cropBasis, int w, int h);
// The font file the output's text is drawn with.
CString MarkFontFile(const CString& face);
// The width and height a row's Target text names ("Resolution : w x h" or
// "wxh"), as Convert reads them; false when it names no size.
bool SizeOfTarget(CString target, int* w, int* h);
// The picture a conversion of `source` scaled to *w x *h ends with, once its
// edit records have cropped, turned and mirrored it.
void EditedPictureSize(CBrannochApp& app, const CString& source, int* w, int* h);

}  // namespace orv::frontend
