// Test-media generator and probe for Orvandel's tests, built on the FFmpeg
// libraries. Tests make their media at run time in a TempDir.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

struct AVFrame;

namespace testmedia {

// Case-insensitive keys, as in the libraries' dictionaries (Matroska, for
// one, stores "ARTIST" for "artist").
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using Tags = std::map<std::string, std::string, NoCaseLess>;
using Options = std::map<std::string, std::string>;

// One subtitle cue; times in seconds.
struct Cue {
    double start = 0;
    double end = 0;
    std::string text;
};

struct MediaSpec {
    std::string path;
    std::string format;  // muxer short name ("matroska", "mp4"...); empty = from extension
    Options format_options;  // the muxer's (e.g. "max_delay"), passed to avformat_write_header
    double duration = 2.0;  // seconds; every stream ends here

    bool video = true;
    int width = 320;
    int height = 240;
    AVRational frame_rate{25, 1};
    std::string video_codec = "mpeg4";
    std::string pixel_format;      // empty = chosen for the encoder
    int64_t video_bit_rate = 0;    // 0 = a quality setting fit for pixel checks
    int gop = 12;
    Options video_options;         // passed to avcodec_open2
    // Film grain: luma noise of up to this many levels either way, new in
    // every picture (0: none); the seed makes files of one spec distinct.
    int grain = 0;
    uint32_t grain_seed = 1;
    std::string video_language;

    bool audio = true;
    int sample_rate = 44100;
    int channels = 2;              // 1, 2 or 6 (mono, stereo, 5.1)
    std::string audio_codec = "aac";
    double tone_hz = 440.0;
    double amplitude = 0.5;        // of full scale
    int64_t audio_bit_rate = 0;    // 0 = encoder default
    Options audio_options;
    std::string audio_language;

    Tags tags;                     // container metadata

    // Cover art, frame 0 of the pattern: an attached picture in mp3, mp4, m4a
    // and mov; a file attachment (read back as an attached picture) in mkv.
    bool cover_art = false;
    std::string cover_codec = "mjpeg";  // or "png"
    int cover_width = 64;
    int cover_height = 64;

    // Text subtitle stream, written when non-empty.
    std::vector<Cue> subtitles;
    std::string subtitle_codec;    // empty = mov_text (mp4/mov), subrip (mkv), webvtt (webm)
    std::string subtitle_language;
};

// Writes spec.path. On failure returns false, sets *error (if given) and
// leaves no output file behind.
bool make_media(const MediaSpec& spec, std::string* error);

// Writes a SubRip file.
bool write_srt(const std::string& path, const std::vector<Cue>& cues, std::string* error);

enum class DamageKind {
    Truncated,        // only the first half is kept
    Garbage,          // random bytes over a block in the middle, head and tail kept
    MiddleOverwritten,  // random bytes over the middle 40 % (whole clusters lost)
    HeaderDestroyed,  // the first 4 KiB overwritten, and more while any demuxer
                      // still recognises the file (mp3 or mpeg-4 data further in)
    Empty,            // zero bytes (src is not read)
};

// Copies src to dst with the given damage; deterministic for the same input.
bool make_damaged(const std::string& src, const std::string& dst, DamageKind kind,
                  std::string* error);

// --- The picture -----------------------------------------------------------
// Background: red grows left->right, green grows top->bottom, blue fixed.
// A blue marker square sits in the top-left corner; a white square moves
// left->right by a fixed step per frame, at mid height.

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

struct PatternLayout {
    Box marker;
    Box square;  // position for the frame asked for
};

inline constexpr Rgb kMarkerColour{0, 0, 255};
inline constexpr Rgb kSquareColour{255, 255, 255};
inline constexpr uint8_t kBackgroundBlue = 85;  // exact in 2-bit blue (GIF's rgb8)

PatternLayout pattern_layout(int width, int height, int64_t frame_index);
Rgb pattern_pixel(int width, int height, int64_t frame_index, int x, int y);

// Fills an allocated frame of any pixel format swscale can write
// (RGB24 is filled directly).
void draw_pattern(AVFrame* frame, int64_t frame_index);

// --- Probe -----------------------------------------------------------------

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // packed RGB24, row stride width * 3

    Rgb at(int x, int y) const {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// A decoded frame as RGB24 at its own size; false (with *error) when the
// scaler cannot take it.
bool to_rgb(const AVFrame* f, RgbImage* out, std::string* error = nullptr);

// Bounding box of the white moving square (rows/columns with at least three
// near-white pixels), or nothing if it is not visible.
std::optional<Box> find_square(const RgbImage& image);

// Largest per-channel difference.
int colour_distance(Rgb a, Rgb b);

enum class Count {
    None,
    Packets,  // demux everything: packets, first/end times
    Frames,   // also decode: frames, samples, errors, cues
};

struct StreamInfo {
    int index = -1;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    std::string codec_name;
    int width = 0;
    int height = 0;
    std::string pixel_format;
    AVRational frame_rate{0, 1};   // average frame rate
    int sample_rate = 0;
    int channels = 0;
    std::string channel_layout;    // e.g. "mono", "stereo", "5.1"
    std::string sample_format;
    int frame_size = 0;            // audio samples per frame, when fixed
    int disposition = 0;           // AV_DISPOSITION_* bits
    Tags tags;
    double start_time = 0;         // seconds, from the header
    double duration = -1;          // seconds, from the header; -1 if unknown

    // With Count::Packets or Count::Frames.
    int64_t packets = -1;
    double first_time = -1;        // lowest packet pts, seconds
    double end_time = -1;          // highest pts + duration, seconds

    // With Count::Frames.
    int64_t frames = -1;           // decoded frames (video/audio) or subtitles
    int64_t samples = -1;          // decoded audio samples per channel
    int decode_errors = 0;         // packets or frames the decoder refused
    int corrupt_frames = 0;        // frames flagged as damaged
    std::vector<Cue> cues;         // decoded subtitle text, absolute times
};

struct MediaInfo {
    bool opened = false;
    std::string error;             // why open failed, or a demux error when counting
    std::string format_name;       // demuxer name, e.g. "matroska,webm"
    double duration = -1;          // seconds; -1 if unknown
    Tags tags;
    std::vector<StreamInfo> streams;

    // nth stream of a type, or nullptr.
    const StreamInfo* find(AVMediaType type, int nth = 0) const;
    int count(AVMediaType type) const;
};

MediaInfo probe_media(const std::string& path, Count count = Count::None);

struct DecodedFrame {
    RgbImage image;
    double time = 0;  // seconds from the stream's start
};

// Decodes the video frame whose time (from the stream's start) is nearest to
// `seconds`. stream_index -1 picks the first video stream that is not an
// attached picture.
bool decode_video_frame(const std::string& path, double seconds, DecodedFrame* out,
                        std::string* error, int stream_index = -1);

// --- Temporary folder --------------------------------------------------------

// Unique folder under $TMPDIR (or /tmp), removed with its content on destruction.
class TempDir {
public:
    TempDir();  // throws std::runtime_error if it cannot be made
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

}  // namespace testmedia
