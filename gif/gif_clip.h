// Whether a video can give the clip a GIF asks for. A file's header may
// promise more than its data holds (a cut-off download): the engine would
// then seek in vain and make the GIF of another time.
#pragma once

#include <string>

#include "platform/afx/afx_string.h"

namespace orv::gif {

struct ClipReach {
  bool opened = false;   // the file opens and has a picture stream
  bool seekable = true;  // a seek to the start was taken
  double readEnd = 0;    // seconds from the file's start up to which pictures were found
  bool dataReaches = false;  // the pictures' data runs to start + length
  bool reaches = false;      // and the start can be sought: the clip can be made
  double headerSeconds = 0;  // the pictures' length as the file's header gives it (0: none)
};

// Reads the picture stream's packets (no decoding) from `start` seconds up
// to `start + length`, or to where the data ends.
ClipReach CheckClipReach(const std::string& path, double start, double length);

// The height of a GIF made `width` wide from a `sourceWidth` x
// `sourceHeight` video: the engine keeps the width and the picture's shape
// (to the nearest row). 0 when the source's size is unknown.
int ScaledHeight(int width, int sourceWidth, int sourceHeight);

// Why a video whose job failed could not be read to its end, in the user's
// words ("" when its pictures reach the length its header gives, or it has
// no pictures to tell by).
CString CutShortText(const CString& path);

// The cause a GIF's or a copy's failure box gives under its first line, as
// a sentence: what is wrong with a cut-off source (CutShortText of `input`),
// else the job's own cause (the engine's own words as a sentence).
CString FailureLine(const CString& input, const CString& cause);

}  // namespace orv::gif
