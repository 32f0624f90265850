// The media loader's former way with one file, kept as the yardstick of the
// loading benchmark and of the test that the pictures stayed the same: the
// row probe, one whole engine run per film-strip frame ("-ss S -i file
// -vframes 1 -vf scale=64:36 ... <j>.jpeg", each opening and probing the
// file again), then the thumbnail through the image library's own reader.
#pragma once

#include "platform/afx/afx_string.h"

namespace orv::bench {

struct OldWayFile {
  int videoStream = -1;
  int stripFrames = 0;  // engine runs made
  CString thumbnail;    // empty when none was written
};

// Loads file `index` of a list as the loader did: strip frames into
// MediaLoader::StripFolderOf(path), the thumbnail as "<index>.png".
OldWayFile LoadFileOldWay(const CString& path, int index, int durationSeconds);

}  // namespace orv::bench
