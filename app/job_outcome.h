// How an engine job ended, told in the user's words: the cause of a failure
// (the program's own checks first, else the run's own error line) and the
// warning of a run that read less than its source promised.
#pragma once

#include <vector>

#include "platform/afx/afx_string.h"

struct TranscodeReport;

namespace orv::jobs {

// "<name> was not found. It may have been moved or deleted."
CString NotFoundText(const CString& path);

// A listed file as it was when its row was made: the row's "Resolution :"
// text ("" for sound only) and the file's identity on disk. GUI thread.
void RememberListedSource(const CString& path, const CString& resolutionText);

// The program's own checks before a run of `args` (element 0 the engine's
// placeholder, the output last): an input that is gone or that another clip
// replaced since its row was made, an output folder that is not there or not
// a folder. "" when the run may start.
CString CheckBeforeRun(const std::vector<CString>& args);

// Why a run of `args` that ended with `code` failed: the checks above, a
// folder that could not be written or a full disk, else the run's first error
// line. Never "".
CString FailureCause(const std::vector<CString>& args, const TranscodeReport& report, int code);

// Whether the failure is an encoder or decoder that is not there.
bool MissingCodec(const TranscodeReport& report);

// The warning of a run that succeeded on less than its source promised: its
// data ended early ("the source ends at 0:04.88 of 0:10") or was damaged.
// "" when it read its whole source intact.
CString ShortReadWarning(const TranscodeReport& report);

// A warning as a line of its own under a box's first line: "\n" and the
// warning as a sentence ("\nThe source ends at 0:04.88 of 0:10."); "" for none.
CString WarningLine(const CString& warning);

// "Completed", or "Completed — <warning>".
CString CompletedText(const CString& warning);

// "0:04.88" (hundredths only when the time has any).
CString ClockText(double seconds);

}  // namespace orv::jobs
