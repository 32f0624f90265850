// The trim forms of the front end's argument lists (member
// CBrannochFrontEnd::BuildTrimArgv, app/frontend.h), chosen by BuildJobArgv
// when CBrannochApp::m_bTrimSaveJob is 1: delete (cut the marked range out,
// m_bTrimDelete), merge of the marked segments (m_bTrimMergeSegments), or a
// single cut of the job's range. Every build numbers its output with
// m_nTrimOutputCounter; outputs go to the program's Videos working folder.
#pragma once

#include <vector>

#include "app/frontend.h"
#include "platform/afx/afx_string.h"

// The Trim worker reads a single cut's output from this element.
inline constexpr int kTrimCutOutputElement = 16;

namespace orv::jobs {

// The delete form's cut points for start s, end e and duration D (already
// normalised): the kept head L, and the piece M..R kept before the tail.
struct DeleteCutPoints {
  int head = 0;
  int middleStart = 0;
  int middleEnd = 0;
};
DeleteCutPoints ComputeDeleteCutPoints(int start, int end, int duration);

// The delete form's filter graph; without video or audio in the source
// its branches of that kind are left out.
CString DeleteFilterGraph(const DeleteCutPoints& cut, bool video, bool audio);

// The merge form's select-and-concat graph for the segment lengths, one
// input per segment. With `starts` each input is read from its beginning
// and the segment is taken from the decoded pictures at its start.
CString SegmentMergeGraph(const std::vector<int>& lengths, bool video, bool audio,
                          const std::vector<int>* starts = nullptr);

// A seek in an MPEG transport stream (the editor's working files) or
// program stream (.mpg, .vob) has no index to go by: in a transport stream
// it lands on any picture, not on a key frame, and what follows decodes grey
// until the next key frame; in a program stream it lands on the key frame
// after the time asked for, seconds late. Such an input is cut in the
// decoded stream instead.
bool SeeksOnAnyPicture(const CString& path);

}  // namespace orv::jobs
