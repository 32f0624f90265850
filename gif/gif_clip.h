// Whether a video can give the clip a GIF asks for. A file's header may
// promise more than its data holds (a cut-off download): the engine would
// then seek in vain and make the GIF of another time.
#pragma once

#include <string>

namespace orv::gif {

struct ClipReach {
  bool opened = false;   // the file opens and has a picture stream
  bool seekable = true;  // a seek to the start was taken
  double readEnd = 0;    // seconds from the file's start up to which pictures were found
  bool reaches = false;  // pictures run from start to start + length
};

// Reads the picture stream's packets (no decoding) from `start` seconds up
// to `start + length`, or to where the data ends.
ClipReach CheckClipReach(const std::string& path, double start, double length);

// "m:ss.cc" (or "h:mm:ss" from an hour up) for the messages.
std::string ClipTimeText(double seconds);

}  // namespace orv::gif
