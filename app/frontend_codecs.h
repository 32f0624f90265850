// What the encoders of a job can take: a job record whose choices an encoder
// would refuse is moved to the nearest values it accepts.
#pragma once

#include <span>
#include <vector>

#include "app/records.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

class CBrannochApp;

namespace orv::frontend {

// Stores the edited choice (m_stOutputSettings) for all files: the one global
// entry; every per-file choice is discarded.
void StoreChoiceForAllFiles(CBrannochApp& app);
// Stores the edited choice for the file named `key` (a name without folder):
// its earlier entry goes, the new one is appended at the end.
void StoreChoiceForFile(CBrannochApp& app, const CString& key);
// The mode and tab a new opening shows, from the stored entries (only called
// when one exists). In per-file mode the visited entries are copied into the
// edited record on the way, as the dialog's restoring expects.
int StoredModeOf(CBrannochApp& app, int* tab);

// The names of the input and output formats and of the video and audio
// codecs the media libraries hold, into the application's lists.
void ListFormatsAndCodecs(CBrannochApp& app);

// The encoder that a job's codec field names ("Auto": the default of the
// container the job writes). Null for stream copy or when there is none.
const AVCodec* EncoderForJob(const FileOutputSet& job, AVMediaType type);

// The encoder a codec or encoder name stands for ("h264": its default
// encoder, as the engine reads it); null when there is none.
const AVCodec* EncoderNamed(const CString& name);

// Phones, TVs, browsers and hardware decoders play H.264, H.265, MPEG-4
// Visual, H.263, MPEG-1/2 and VP8/VP9 only as 8-bit 4:2:0: the picture
// format such an encoder is given ("yuv420p", else the nearest 4:2:0 form it
// takes), whatever the source and the edits made of it. Empty for any other
// encoder, which keeps what it takes.
CString DeliveryPixelFormat(const AVCodec* encoder);
// Appends "-pix_fmt" and that format to an engine argument list (nothing
// for other encoders): the engine converts once, at the end of the chain.
void AppendDeliveryPixelFormat(std::vector<CString>& list, const AVCodec* encoder);
void AppendDeliveryPixelFormat(std::vector<CString>& list, const CString& encoderName);
// The same conversion as the last filter of a graph (",format=yuv420p"), for
// lists whose places are fixed; empty for other encoders.
CString DeliveryFormatFilter(const CString& encoderName);

// True for the five picture sizes of the H.263 encoder.
bool IsH263Size(int width, int height);
// The H.263 size for a wanted size: the largest that fits inside it, else
// the smallest.
void NearestH263Size(int* width, int* height);

// Moves the sample rate to one the audio encoder supports (nearest; the
// higher of two equally near), an odd frame size to the even size below it,
// an "h263" job's size to an H.263 size, and an
// MP4-family container that cannot carry the job's codecs to the 3GP or MOV
// container of the same family that can (H.263 in an .mp4 file).
void FitJobToEncoders(FileOutputSet& job);

}  // namespace orv::frontend

// The output-format dialog's catalogue: every caption a list offers, in the
// order it shows them. The dialog fills its lists from these tables and the
// front end reads the stored captions with the same ones.
namespace orv::catalogue {

using Items = std::span<const wchar_t* const>;

Items Brands();
// The models of a brand; empty for any other text.
Items ModelsOf(const CString& brand);
Items VideoFormats();
Items MobileFormats();
Items AudioFormats();
Items Resolutions();
Items Qualities();
Items FrameRates();
Items Bitrates();
Items SampleRates();
Items Channels();

// The codec lists a video format offers.
struct VideoFormatCodecs {
  const wchar_t* format;
  const wchar_t* alsoMatched;  // null when only the caption matches
  const wchar_t* pickCaption;  // video codec caption after a pick
  Items videoItems;
  Items audioItems;            // after a pick
  Items audioItemsOpening;     // when the dialog opens with the format stored
};
// The row of a video format caption (or its lower-case twin); null for none.
const VideoFormatCodecs* CodecsOfVideoFormat(const CString& format);
// The audio codec items of an audio format; empty for none.
Items CodecsOfAudioFormat(const CString& format);

// One of the twelve audio formats, as listed or in lower case.
bool IsAudioFormat(const CString& format);
// kbit/s of a bitrate caption ("96 Kbps" ... "512 Kbps"); -1 for any other text.
int BitrateKbps(const CString& caption);

}  // namespace orv::catalogue
