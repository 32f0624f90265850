#include "editor/trim_segments.h"

#include <algorithm>
#include <utility>

#include "app/frontend.h"
#include "app/jobs_common.h"
#include "platform/sys/fileapi.h"

namespace orv::trim {

namespace {

bool Exists(const CString& path) { return GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES; }

// The job lists of the current trim flags, built by a hidden front end for
// each segment (or the first one for a merge or a delete).
std::vector<EngineArgList> BuildTrimLists(CBrannochApp& app, const std::vector<CBrannochApp::ArrayTrim>& segments) {
  CBrannochFrontEnd frontEnd;
  app.m_bTrimSaveJob = 1;
  frontEnd.ClearCommandLines();
  frontEnd.InitJobSettings();
  for (const CBrannochApp::ArrayTrim& s : segments) {
    app.m_bProbeFailed = 0;
    app.m_stTrimSegment = s;
    app.m_nTrimStart = s.m_nStart;
    app.m_nTrimEnd = s.m_nEnd;
    frontEnd.SetSourceFile(s.m_strPath);
    frontEnd.m_strJobSource = s.m_strPath;
    frontEnd.PrepareJobSettings();
    frontEnd.AddJob(frontEnd.m_stCurrentJob);
  }
  frontEnd.BuildAllCommandLines();
  std::vector<EngineArgList> lists = std::move(app.m_vecJobs);
  app.m_vecJobs.clear();
  return lists;
}

CString FreshDestination(const CString& folder, const CString& extension) {
  for (int n = 1;; ++n) {
    CString name;
    name.Format(L"trim%d.%s", n, extension);
    const CString path = orv::jobs::JoinPath(folder, name);
    if (!Exists(path)) return path;
  }
}

}  // namespace

CString TimeText(int seconds) {
  CString text;
  text.Format(L"%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
  return text;
}

std::array<CString, 7> TickTexts(int duration) {
  const int d = std::max(duration, 0);
  const int step = d / 6;
  std::array<CString, 7> ticks;
  for (int i = 0; i < 6; ++i) ticks[static_cast<std::size_t>(i)] = TimeText(i * step);
  ticks[6] = TimeText(d);  // 6 x step with the rest added: the duration itself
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
  const std::vector<EngineArgList> lists =
      BuildTrimLists(app, app.m_bTrimMergeSegments ? std::vector{segments.front()} : segments);
  app.m_strPreviewFile = working;  // only a finished job changes the working file
  if (lists.empty()) return FALSE;

  orv::jobs::JobSpec spec;
  spec.owner = owner;
  spec.mode = TRANSCODE_MODE_TRIM;
  spec.input = working;
  spec.adopt = false;
  spec.failureText = app.m_bTrimMergeSegments ? L"Merging Segments" : L"Saving Trim";
  std::vector<CString> outputs;
  for (const EngineArgList& list : lists) {
    outputs.push_back(list.back());
    spec.steps.push_back({list, list.back()});
  }
  spec.output = outputs.back();
  const CString folder = app.m_strOutputFolder;
  spec.finished = [outputs, folder, done = std::move(done)](const orv::jobs::JobResult& r) {
    CBrannochApp& a = App();
    if (r.outcome == orv::jobs::JobOutcome::Done) {
      a.m_arrTrimOutputs.RemoveAll();
      for (const CString& cut : outputs) {
        const CString target = FreshDestination(folder, orv::jobs::ExtensionOf(cut));
        const BOOL moved = MoveFileExW(cut.GetString(), target.GetString(), MOVEFILE_COPY_ALLOWED);
        a.m_arrTrimOutputs.Add(moved ? target : cut);
      }
      a.m_bTrimSaved = 1;
    }
    if (done) done(r);
  };
  return orv::jobs::StartJob(std::move(spec));
}

BOOL StartDelete(CBrannochApp& app, HWND owner, std::function<void(const orv::jobs::JobResult&)> done) {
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
  const std::vector<EngineArgList> lists = BuildTrimLists(app, {app.m_stTrimSegment});
  app.m_strPreviewFile = working;
  app.m_bTrimDelete = 0;
  if (lists.empty()) return FALSE;

  orv::jobs::JobSpec spec;
  spec.owner = owner;
  spec.mode = TRANSCODE_MODE_TRIM;
  spec.input = input;
  spec.output = lists.front().back();
  spec.failureText = L"Deleting Trim";
  spec.steps.push_back({lists.front(), spec.output});
  spec.finished = [done = std::move(done)](const orv::jobs::JobResult& r) {
    CBrannochApp& a = App();
    if (r.outcome == orv::jobs::JobOutcome::Done) {
      CBrannochFrontEnd probe;
      probe.ProbeFileInfo(r.output);
      a.m_strWatermarkSource = r.output;
      a.m_stCurrentEffects.m_strCurrentFile = r.output;
      a.m_nTrimStart = 0;
      a.m_nTrimEnd = a.m_nDuration;
      a.m_arrTrimSegments.RemoveAll();  // older marks are times of the old file
    }
    if (done) done(r);
  };
  return orv::jobs::StartJob(std::move(spec));
}

}  // namespace orv::trim
