// The loader's pictures of one file from one open of it: the list thumbnail
// (its first frame) and the film-strip frames, each strip frame decoded from
// its key frame once, by seeking in the open file only when the next time
// lies beyond the group of pictures already being decoded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/afx/afx_string.h"

struct AVFormatContext;

namespace orv::loader {

// Picture buffers shared by the decoders of several grabs (the files of one
// load). A decoder's own buffers are new memory, zeroed, for every file it
// opens; from a shared pool a file's decoder takes what earlier files' gave
// back. Freed with the last grab that holds them.
struct PicturePools;
std::shared_ptr<PicturePools> MakePicturePools();

struct GrabPlan {
  // Strip frame j is the first picture at or after seconds[j] (ascending),
  // 64 x 36, written as "<j>.jpeg" in folder; no strip when folder is empty.
  std::vector<int> seconds;
  CString folder;
  // The first picture, 309 x 210, as PNG; none when empty.
  CString thumbnail;
  // That picture again with `playMark` over it, as WritePlayMarked writes
  // it; none when empty (or without a thumbnail).
  CString rowPicture;
  CString playMark;
  // Decoder threads; 0 lets the library choose from the cores it may use.
  int threads = 0;
  // Strip frames that start from different key frames may be decoded side
  // by side on up to this many lanes, each opening the file once more and
  // decoding on one core.
  int lanes = 1;
  // Where the decoders take their picture buffers; none: their own.
  std::shared_ptr<PicturePools> pools;
};

struct GrabOutcome {
  bool opened = false;     // the file could be read at all
  bool thumbnail = false;  // the thumbnail file was written
  bool rowPicture = false;  // the row picture file was written
  int stripFrames = 0;     // strip frames written
  bool stopped = false;    // the step callback asked to stop
  // Per strip frame, the time of the picture it shows, microseconds from the
  // file's start; -1 for a frame that has none.
  std::vector<int64_t> shown;
  int decoded = 0;  // pictures the decoders handed over
  int openings = 0;  // openings of the file, the first one too
};

// `step(done)` runs before each strip frame with the number of strip frames
// handled so far (lanes call it one at a time, so two may be told the same
// number), and once after the last; false stops the grab: no lane starts
// another frame, the frames begun are written and stay, the thumbnail too.
// The thumbnail through the image library's own reader (its first frame,
// turned upright by the file's rotation), written to target.
bool CaptureThumbnail(const CString& path, const CString& target);

// The row thumbnail: the first-frame picture with the play mark (a picture
// with transparency) laid over it, stretched to the whole picture, written to
// target as a BMP picture whatever target's extension. Without a readable
// mark the picture is written bare. False when the picture cannot be read or
// target not written.
bool WritePlayMarked(const CString& picture, const CString& mark, const CString& target);

GrabOutcome GrabFrames(const CString& path, const GrabPlan& plan, const std::function<bool(int)>& step = {});

// The same grab cut into pieces for a pool of threads: BeginGrab opens the
// file, queues the thumbnail and splits the strip into pieces (the frames
// decoded from one key frame); any thread may run a piece, pieces of one
// grab side by side (each decodes on one core, opening the file again when
// no earlier piece's opening is free); EndGrab, after the last piece, waits
// for the pictures to be written. A grab whose file cannot be read has no
// pieces.
struct GrabSession;
struct GrabSessionEnd {
  void operator()(GrabSession* session) const;
};
using GrabSessionPtr = std::unique_ptr<GrabSession, GrabSessionEnd>;

// `opened`, when given, runs once the file is open and its streams read,
// before anything is decoded: it may read the streams (not the packets) and
// fill in the plan, so a probe of the file needs no opening of its own. It
// does not run for a file that cannot be read.
GrabSessionPtr BeginGrab(const CString& path, const GrabPlan& plan, std::function<bool(int)> step = {},
                         const std::function<void(AVFormatContext*, GrabPlan&)>& opened = {});
int StripPieces(const GrabSession& session);
void RunStripPiece(GrabSession& session, int piece);
GrabOutcome EndGrab(GrabSession& session);

}  // namespace orv::loader
