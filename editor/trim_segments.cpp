#include "editor/trim_segments.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/frontend.h"
#include "app/jobs_common.h"
#include "app/preview_thread.h"
#include "editor/Trim.h"
#include "platform/sys/fileapi.h"

namespace orv::trim {

namespace {

bool Exists(const CString& path) { return GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES; }

// One trim list and the job record it was built from.
struct TrimList {
  EngineArgList args;
  FileOutputSet job;
};

// The job lists of the current trim flags, built by a hidden front end for
// each segment (or the first one for a merge or a delete).
std::vector<TrimList> BuildTrimLists(CBrannochApp& app, const std::vector<CBrannochApp::ArrayTrim>& segments) {
  CBrannochFrontEnd frontEnd;
  app.m_bTrimSaveJob = 1;
  frontEnd.ClearCommandLines();
  frontEnd.InitJobSettings();
  // The target left by the main window's last conversion is another row's:
  // each cut takes its own file's size, and the row's is given back after.
  const CString rowTarget = app.m_strTargetInfo;
  for (const CBrannochApp::ArrayTrim& s : segments) {
    app.m_bProbeFailed = 0;
    app.m_strTargetInfo.Empty();
    app.m_stTrimSegment = s;
    app.m_nTrimStart = s.m_nStart;
    app.m_nTrimEnd = s.m_nEnd;
    frontEnd.SetSourceFile(s.m_strPath);
    frontEnd.m_strJobSource = s.m_strPath;
    frontEnd.PrepareJobSettings();
    frontEnd.AddJob(frontEnd.m_stCurrentJob);
  }
  app.m_strTargetInfo = rowTarget;
  app.m_arrTrimOutputs.RemoveAll();
  std::vector<TrimList> lists;
  for (int i = 0; i < static_cast<int>(frontEnd.m_vecJobSettings.size()); ++i) {
    EngineArgList list = frontEnd.BuildJobArgv(i);
    if (list.size() >= 2) lists.push_back({std::move(list), frontEnd.m_vecJobSettings[static_cast<std::size_t>(i)]});
  }
  return lists;
}

// "trim<N>.<ext>" in the folder, N counted up from the segment's number past
// every existing file and every name this save already took.
CString FreshDestination(const CString& folder, int n, const CString& extension, std::vector<CString>& taken) {
  for (int k = n;; ++k) {
    CString name;
    name.Format(L"trim%d.%s", k, extension.GetString());
    const CString path = orv::jobs::JoinPath(folder, name);
    if (!Exists(path) && std::find(taken.begin(), taken.end(), path) == taken.end()) {
      taken.push_back(path);
      return path;
    }
  }
}

// The image watermark's pre-pass for one cut: the Watermark tab's list with
// the cut for "Select", a fresh output of its own, and without the trailing
// source path (no engine argument). Empty without a usable list.
EngineArgList PrepassFor(const CBrannochApp& app, const CString& cut) {
  constexpr std::size_t kOutput = 14;
  EngineArgList list = app.m_vecWatermarkPrepassArgs;
  if (list.size() <= kOutput) return {};
  list.resize(kOutput + 1);
  for (CString& a : list)
    if (a == L"Select") a = cut;
  list[kOutput] = orv::jobs::NextWorkingName(L"wat", L"ts");
  if (list[kOutput].IsEmpty()) return {};
  return list;
}

// The film-strip frames of the working file after a Delete: one 64 x 36
// frame every few seconds into the strip folder, no progress messages.
orv::jobs::JobSpec FrameGrabJob(CBrannochApp& app, HWND owner) {
  orv::jobs::JobSpec spec;
  const int duration = app.m_nDuration;
  if (duration <= 10) return spec;
  const int step = duration < 180 ? 2 : duration < 360 ? 5 : duration < 540 ? 10 : duration < 720 ? 15 : 25;
  const CString key = app.m_stCurrentEffects.m_strSourcePath.IsEmpty() ? app.m_strPreviewFile
                                                                       : app.m_stCurrentEffects.m_strSourcePath;
  app.m_strStripFolderName = orv::jobs::FileNameOf(key);
  const CString folder = StripFolder();
  if (folder.IsEmpty()) return spec;
  DeleteFolderTree(folder);  // the frames of the file before the delete
  if (!CreateDirectoryW(folder.GetString(), nullptr)) return spec;
  bool listed = false;
  for (INT_PTR i = 0; i < app.m_arrTempFolders.GetSize(); ++i) listed = listed || app.m_arrTempFolders[i] == folder;
  if (!listed) app.m_arrTempFolders.Add(folder);

  CBrannochFrontEnd frontEnd;
  FileOutputSet job;
  job.m_strSourcePath = app.m_strPreviewFile;
  app.m_strGifFps = folder;
  app.m_nGrabIndex = 0;
  app.m_nGrabTime = 1;
  // Frames at 1, s, 2s + 1, 3s + 2, ... seconds.
  int t = 0;
  do {
    t += step;
    EngineArgList list = frontEnd.BuildFrameGrabArgv(job);
    if (list.size() < 2) return orv::jobs::JobSpec{};
    spec.steps.push_back({list, CString(), 1});
    ++app.m_nGrabIndex;
    app.m_nGrabTime = t;
    t += 1;
  } while (t < duration);

  spec.owner = owner;
  spec.mode = TRANSCODE_MODE_SILENT;
  spec.adopt = false;
  spec.stepProgress = true;
  spec.cancellable = false;
  spec.progressTitle = L"Deleting Trim";
  // The first frame tells a run that grabbed frames; the frames stay
  // whatever the outcome (a partial strip is still a strip).
  spec.output = spec.steps.front().args.back();
  spec.input = spec.output;
  return spec;
}

// The grabbed frames become the strip: listed, composed into "trim.jpeg",
// shown when the strip control is up.
void ShowGrabbedStrip(CBrannochApp& app, const orv::jobs::JobResult& grabs) {
  app.m_bFrameExtractAborted = grabs.outcome == orv::jobs::JobOutcome::Done ? 0 : 1;
  if (CollectStripFrames() == 1) {
    RebuildTrimStrip();
    if (app.m_picTrimStrip.GetSafeHwnd()) ShowTrimStrip();
  }
}

}  // namespace

orv::jobs::JobSpec FilmStripJob(CBrannochApp& app, HWND owner) {
  orv::jobs::JobSpec spec = FrameGrabJob(app, owner);
  if (!spec.steps.empty()) spec.finished = [](const orv::jobs::JobResult& r) { ShowGrabbedStrip(App(), r); };
  return spec;
}

std::array<CString, 7> TickTexts(int duration) {
  // Each tick names the second at its place on the strip, as a mark dragged
  // there takes it: a whole step of d / 6 drifted a second per tick on an 8 s
  // clip, and named every tick of a 5 s clip 0.
  const long long d = std::max(duration, 0);
  std::array<CString, 7> ticks;
  for (int i = 0; i < 7; ++i) ticks[static_cast<std::size_t>(i)] = TimeText(static_cast<int>(i * d / 6));
  return ticks;
}

CString SegmentText(const CBrannochApp::ArrayTrim& segment) {
  return L"Segment " + TimeText(segment.m_nStart) + L" to " + TimeText(segment.m_nEnd);
}

AddResult AddSegment(CBrannochApp& app) {
  if (app.m_bBusy.load() != 0) return AddResult::Busy;
  if (app.m_arrTrimSegments.GetSize() >= kMaxSegments) return AddResult::Full;
  const int duration = std::max(app.m_nDuration, 0);
  int start = app.m_nTrimStart;
  int end = app.m_nTrimEnd == 0 ? duration : app.m_nTrimEnd;
  if (start > end) std::swap(start, end);
  start = std::clamp(start, 0, duration);
  end = std::clamp(end, 0, duration);
  if (start >= end) return AddResult::Empty;
  app.m_bTrimSaved = 0;
  if (app.m_arrTrimSegments.GetSize() == 0) app.m_strTrimSource = app.m_strPreviewFile;
  app.m_stTrimSegment.m_nStart = start;
  app.m_stTrimSegment.m_nEnd = end;
  app.m_stTrimSegment.m_strPath = app.m_strPreviewFile;  // the file the marks belong to
  app.m_arrTrimSegments.Add(app.m_stTrimSegment);
  return AddResult::Added;
}

void ResetSegments(CBrannochApp& app) {
  app.m_bTrimSaved = 0;
  app.m_nTrimStart = 0;
  app.m_nTrimEnd = 0;
  app.m_bTrimMergeSegments = 0;
  app.m_arrTrimSegments.RemoveAll();
}

BOOL StartSave(CBrannochApp& app, HWND owner, bool merge, std::function<void(const orv::jobs::JobResult&)> done) {
  if (app.m_bBusy.load() != 0 || app.m_arrTrimSegments.GetSize() == 0) return FALSE;
  std::vector<CBrannochApp::ArrayTrim> segments;
  for (INT_PTR i = 0; i < app.m_arrTrimSegments.GetSize(); ++i) segments.push_back(app.m_arrTrimSegments[i]);
  app.m_bTrimMergeSegments = merge && segments.size() > 1 ? 1 : 0;
  app.m_bTrimDelete = 0;
  const CString working = app.m_strPreviewFile;
  const bool merged = app.m_bTrimMergeSegments == 1;
  const std::vector<TrimList> lists = BuildTrimLists(app, merged ? std::vector{segments.front()} : segments);
  app.m_strPreviewFile = working;  // only a finished job changes the working file
  if (lists.empty()) return FALSE;

  CString extension = app.m_strTrimOutputExt;
  if (extension.IsEmpty()) extension = orv::jobs::ExtensionOf(segments.front().m_strPath);
  if (extension.IsEmpty()) extension = L"mp4";
  const bool imageMark = app.m_bWatermarkApplied != 0 && app.m_bWatermarkImage == 1;

  orv::jobs::JobSpec spec;
  spec.owner = owner;
  spec.mode = TRANSCODE_MODE_TRIM;
  spec.input = working;
  spec.adopt = false;
  spec.failureText = merged ? L"Merging Segments" : L"Saving Trim";
  spec.progressTitle = spec.failureText;
  std::vector<CString> outputs;
  std::vector<CString> taken;
  app.m_vecEffectPassJobs.clear();
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const CString cut = lists[i].args.back();
    int seconds = 0;
    if (merged) {
      for (const CBrannochApp::ArrayTrim& s : segments) seconds += std::max(0, s.m_nEnd - s.m_nStart);
    } else if (i < segments.size()) {
      seconds = std::max(0, segments[i].m_nEnd - segments[i].m_nStart);
    }
    spec.steps.push_back({lists[i].args, cut, seconds});
    spec.temporaries.push_back(cut);
    // The effect pass renders the file's other edits onto the cut.
    CString input = cut;
    if (imageMark) {
      const EngineArgList prepass = PrepassFor(app, cut);
      if (!prepass.empty()) {
        input = prepass.back();
        spec.steps.push_back({prepass, input, seconds});
        spec.temporaries.push_back(input);
      }
    }
    const CString output = FreshDestination(app.m_strOutputFolder, static_cast<int>(i), extension, taken);
    if (!Trim::BuildEffectCommand(lists[i].job, input, output)) return FALSE;
    spec.steps.push_back({app.m_vecEffectPassJobs.back(), output, seconds, true});
    outputs.push_back(output);
  }
  spec.output = outputs.back();
  spec.finished = [outputs, done = std::move(done)](const orv::jobs::JobResult& r) {
    CBrannochApp& a = App();
    a.m_arrTrimOutputs.RemoveAll();
    if (r.outcome == orv::jobs::JobOutcome::Done) {
      for (const CString& out : outputs) a.m_arrTrimOutputs.Add(out);
      a.m_bTrimSaved = 1;
    }
    if (done) done(r);
  };
  return orv::jobs::StartJob(std::move(spec));
}

BOOL StartDelete(CBrannochApp& app, HWND owner, std::function<void(const orv::jobs::JobResult&)> done,
                 std::function<orv::jobs::JobSpec()> strip) {
  if (app.m_bBusy.load() != 0 || app.m_arrTrimSegments.GetSize() == 0) return FALSE;
  app.m_bTrimMergeSegments = 0;
  const INT_PTR last = app.m_arrTrimSegments.GetSize() - 1;
  app.m_stTrimSegment = app.m_arrTrimSegments[last];
  app.m_arrTrimSegments.RemoveAt(last);
  app.m_nTrimStart = app.m_stTrimSegment.m_nStart;
  app.m_nTrimEnd = app.m_stTrimSegment.m_nEnd;
  if (app.m_nTrimEnd == 0) return FALSE;

  // The stretch is cut out of the file it was marked on.
  const CString input = app.m_stTrimSegment.m_strPath.IsEmpty() ? app.m_strPreviewFile : app.m_stTrimSegment.m_strPath;
  app.m_strTrimDeleteSource = input;
  app.m_bTrimDelete = 1;
  const CString working = app.m_strPreviewFile;
  const std::vector<TrimList> lists = BuildTrimLists(app, {app.m_stTrimSegment});
  app.m_strPreviewFile = working;
  app.m_bTrimDelete = 0;
  if (lists.empty()) return FALSE;

  orv::jobs::JobSpec spec;
  spec.owner = owner;
  spec.mode = TRANSCODE_MODE_TRIM;
  spec.input = input;
  spec.output = lists.front().args.back();
  spec.failureText = L"Deleting Trim";
  spec.progressTitle = spec.failureText;
  spec.steps.push_back({lists.front().args, spec.output, std::max(app.m_nDuration, 0)});
  auto shared = std::make_shared<std::function<void(const orv::jobs::JobResult&)>>(std::move(done));
  spec.finished = [shared](const orv::jobs::JobResult& r) {
    CBrannochApp& a = App();
    if (r.outcome != orv::jobs::JobOutcome::Done) {
      if (*shared) (*shared)(r);
      return;
    }
    CBrannochFrontEnd probe;
    probe.ProbeFileInfo(r.output);
    a.m_strWatermarkSource = r.output;
    a.m_stCurrentEffects.m_strCurrentFile = r.output;
    a.m_nTrimStart = 0;
    a.m_nTrimEnd = a.m_nDuration;
    a.m_arrTrimSegments.RemoveAll();  // older marks are times of the old file
  };
  // The strip is grabbed anew from the shortened file, busy kept set; the
  // tab hears of the delete once the strip is done.
  spec.then = [shared, owner, strip = std::move(strip)](const orv::jobs::JobResult& deleted) {
    orv::jobs::JobSpec grabs = strip ? strip() : FilmStripJob(App(), owner);
    if (grabs.steps.empty()) {
      if (*shared) (*shared)(deleted);
      return grabs;
    }
    grabs.finished = [shared, deleted, shown = std::move(grabs.finished)](const orv::jobs::JobResult& r) {
      if (shown) shown(r);
      if (*shared) (*shared)(deleted);
    };
    return grabs;
  };
  return orv::jobs::StartJob(std::move(spec));
}

}  // namespace orv::trim
