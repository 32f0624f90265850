// The Trim tab's segments, ticks and jobs, on the application object's
// fields: what the tab's buttons do, apart from the window.
#pragma once

#include <array>
#include <functional>

#include "app/BrannochApp.h"
#include "app/job_runner.h"
#include "app/probe.h"

namespace orv::trim {

inline constexpr int kMaxSegments = 6;

using orv::probe::TimeText;
// The seven tick labels under the film strip for a duration.
std::array<CString, 7> TickTexts(int duration);
// "Segment <start> to <end>".
CString SegmentText(const CBrannochApp::ArrayTrim& segment);

enum class AddResult { Added, Busy, Full, Empty };
// Adds the marked stretch (m_nTrimStart..m_nTrimEnd of m_strPreviewFile) as
// a segment: ordered, clamped to the file, an end of 0 meaning the file's
// end; an empty stretch is refused. Clears m_bTrimSaved.
AddResult AddSegment(CBrannochApp& app);
// Drops every segment and the marks.
void ResetSegments(CBrannochApp& app);

// Save: cuts every segment (or one merged file) through the job runner, and
// renders the file's edits onto each cut by the effect pass (after the image
// watermark's pre-pass when one is applied) into m_strOutputFolder as
// "trim<N>.<ext>", never over an existing file. Only when every step
// succeeded are the files listed in m_arrTrimOutputs and m_bTrimSaved set;
// `done` runs last on the GUI thread. FALSE when nothing started.
BOOL StartSave(CBrannochApp& app, HWND owner, bool merge, std::function<void(const orv::jobs::JobResult&)> done);
// Delete: removes the last segment and cuts its stretch out of the file it
// was marked on; a successful run makes the shortened file the working file,
// probes its duration, drops the older marks (their times belong to the
// old file) and grabs the film strip's frames anew (busy kept set); `done`
// runs once all that is over. FALSE when no job started (no segment, busy,
// or an end of 0).
// `strip` gives the strip's job (FilmStripJob when empty).
BOOL StartDelete(CBrannochApp& app, HWND owner, std::function<void(const orv::jobs::JobResult&)> done,
                 std::function<orv::jobs::JobSpec()> strip = {});
// The film strip of the file the preview plays, grabbed anew into the strip
// folder (no job for a file of 10 s or less); the job's end composes and
// shows it.
orv::jobs::JobSpec FilmStripJob(CBrannochApp& app, HWND owner);

}  // namespace orv::trim
