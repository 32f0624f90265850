// Merge Selected: phase 1 turns every checked file into a transport-stream
// part with fixed settings, phase 2 joins the parts with stream copy. Both
// lists are CBrannochFrontEnd::BuildMergeArgv (app/frontend.h), chosen by
// BuildJobArgv when CBrannochApp::m_bMergeJob is non-zero; phase 1 while
// m_bMergePerFile is 1.
//
// Which files merge: the parts are made alike (size, frame rate, codecs,
// sample rate, channels), so files of different sizes, rates, codecs or
// containers do merge. What cannot be made alike is the set of streams: in a
// video merge every file must have video, and either all or none have sound;
// in an audio merge (the first file is an audio file) every file must have
// sound. Otherwise nothing is queued and m_bMergeJob is cleared, which makes
// Convert show its "not identical" message.
#pragma once

#include <vector>

#include "app/frontend.h"
#include "platform/afx/afx_string.h"

// One checked row of the file list: its file name label, format button text
// and Target text.
struct MergeRow {
  CString name;
  CString format;
  CString target;
};

// The checked rows of the front end's file list, in list order.
std::vector<MergeRow> CheckedMergeRows(CBrannochFrontEnd& dlg);

// Queues one phase-1 list for every listed source whose file name equals a
// row's name (all matches, in row order then source order), or nothing when
// the files cannot be merged (m_bMergeJob cleared).
void QueueMergeParts(CBrannochFrontEnd& dlg, const std::vector<MergeRow>& rows);

// CheckedMergeRows, then QueueMergeParts.
void PrepareMergeJobs(CBrannochFrontEnd& dlg);

namespace orv::jobs {

// The parts' scale value ("W:H") from a Target text whose "Resolution : "
// label is already removed: the text before the first "x" and after the last
// one when both are even positive numbers (blanks kept); otherwise an even
// size from the fallback (the first file's own size), else 640:360.
CString MergeScaleText(const CString& target, int fallbackWidth, int fallbackHeight);

// The 24 spellings that make the parts audio-only.
bool IsMergeAudioExtension(const CString& extension);
// Outputs that get "-f" "mp4" in phase 2.
bool IsJoinMp4Extension(const CString& extension);

}  // namespace orv::jobs
