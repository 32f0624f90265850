// Media probes: the value forms they share, and the probe of the media
// loader. The front end's three probes are members of CBrannochFrontEnd
// (app/frontend.h); all four are defined in app/probe.cpp.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/afx/afx_string.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace orv::probe {

// Real base frame rate as a whole number of frames per second (29.97 gives
// 29), as a float; 0 for a rate with a zero or negative part.
float FrameRateOf(AVRational rate);
// Whole seconds of a format duration in microseconds. A missing duration (the
// library's marker, or any negative value) gives -1; a duration beyond the
// 32-bit range is held at INT32_MAX.
int DurationSeconds(int64_t duration);
// "%02d:%02d:%02d" of hours, minutes and seconds.
CString TimeText(int seconds);
// "%d x %d".
CString ResolutionText(int width, int height);
// A bit rate in bit/s divided by 1000 or 1024, in floating point, truncated.
long long BitrateDivided(int64_t bitsPerSecond, double divisor);
// The output size estimate: "%.2f MB" below 1024 megabytes, else "%.2f GB".
CString SizeEstimateText(int64_t bitsPerSecond, int seconds);
// Target video bitrate in kbit/s from the source value, the quality text and
// the resolution text of the output settings.
long long TargetVideoBitrate(long long source, const CString& quality, const CString& resolution);


// What the output size estimate reads: the source and the choice's captions.
struct EstimateRequest {
  CString path;        // UTF-8 on the way to the library
  CString quality;     // the quality argument (factor)
  CString resolution;  // the choice's resolution caption
  CString format;      // the choice's format caption
  long long audioBitrateKbps = 0;
};

enum class EstimateStatus { Done, Unreadable, NoStreamInfo, NoStreams, DecoderFailed, NoDuration, NoAudio };

// The estimate and the texts about the probed file. Nothing here touches the
// application object, so rows may be probed on any thread; the caller applies
// the result on the GUI thread.
struct SizeEstimate {
  EstimateStatus status = EstimateStatus::Unreadable;
  std::optional<CString> size;  // only with Done
  CString name;
  CString resolutionText;       // "Resolution : W x H", empty without video
  CString timeText;             // "Time : hh:mm:ss"
  CString durationText;         // "hh:mm:ss"
  int seconds = 0;
  float frameRate = 0.0f;
  long long videoBitrateKbps = 0;
};

// Probes the file once and closes everything it opened on every path.
SizeEstimate EstimateOutputSizeOf(const EstimateRequest& request);

// The add dialog's check of one chosen file (CBrannochFrontEnd::ProbeFileInfo
// applies it to the application object); safe on any thread.
struct FileCheck {
  bool valid = false;    // the file may be listed
  bool invalid = false;  // the file is refused as invalid
  CString message;       // why, when the probe says so
  int seconds = 0;       // the duration of a valid file
  bool bitrateRead = false;
  long long bitrateKbps = 0;
  int video = -1;        // stream indexes found
  int audio = -1;
};
// With `keepOpening` a valid file's opening is kept for the load that
// follows (app/kept_openings.h).
FileCheck CheckFile(const CString& path, bool keepOpening = false);

}  // namespace orv::probe

// The media loader's probe (MediaLoader::ReadMediaInfo): the row texts of a
// file, with the GIF maker's refusal of files without video. The stream
// indexes and the no-video flag go to the three given fields of the loader.
void ReadMediaInfoProbe(const CString& path, int& videoStream, int& audioStream, int& noVideo);
