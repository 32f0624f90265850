/*
 * Generates small media files with a known moving pattern and a sine tone, damages copies of them,
 * and reads files back for checking. make_media drives a Writer, which adds the streams, writes
 * the header, encodes in time order and finishes with the trailer; one drawing routine and one
 * layout function serve the encoder side and the pixel predictions alike. probe_media and
 * decode_video_frame go the other way, through open_input and open_decoder. Library objects are
 * held by smart pointers, and helpers report failure by filling an optional message and returning
 * false or null.
 */
#include "tools/testmedia/testmedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

#include <dirent.h>
#include <sched.h>
#include <sys/types.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>

namespace testmedia {
namespace {

// --- RAII over the library types -------------------------------------------

struct OutputDeleter {
    void operator()(AVFormatContext* c) const {
        // The file must be closed while the context still exists, because freeing the context does
        // not close pb. avio_closep accepts a null pb, so this also works when setup failed before
        // avio_open. Muxers flagged AVFMT_NOFILE do their own output and are skipped.
        if (c->oformat && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct InputDeleter {
    // The library call wants the address of a pointer so that it can null it; here it nulls the
    // by-value parameter, which is enough because unique_ptr has already let go.
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

using OutputPtr = std::unique_ptr<AVFormatContext, OutputDeleter>;
using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;

// Owns an option dictionary for the length of one library call. The library takes out the entries
// it recognises and leaves the rest, so whatever remains afterwards is an option nobody knew.
// Copying is disabled because two owners would free the same dictionary.
class Dict {
public:
    Dict() = default;
    explicit Dict(const Options& o) {
        for (const auto& [k, v] : o) av_dict_set(&d_, k.c_str(), v.c_str(), 0);
    }
    ~Dict() { av_dict_free(&d_); }
    Dict(const Dict&) = delete;
    Dict& operator=(const Dict&) = delete;
    // The library may replace the dictionary through this pointer; the destructor frees whatever
    // it points to by then.
    AVDictionary** addr() { return &d_; }
    // Names of entries nobody consumed.
    std::string leftovers() const {
        std::string out;
        const AVDictionaryEntry* e = nullptr;
        // Passing the previous entry back in makes av_dict_get continue from there, so the loop
        // walks the dictionary until it returns null.
        while ((e = av_dict_get(d_, "", e, AV_DICT_IGNORE_SUFFIX))) {
            if (!out.empty()) out += ", ";
            out += e->key;
        }
        return out;
    }

private:
    AVDictionary* d_ = nullptr;
};

std::string av_error(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

// Returns false so that callers can write "return fail(...)". A null error pointer is accepted by
// callers that do not want the message.
bool fail(std::string* error, const std::string& msg) {
    if (error) *error = msg;
    return false;
}

Tags tags_of(const AVDictionary* d) {
    Tags out;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(d, "", e, AV_DICT_IGNORE_SUFFIX))) out[e->key] = e->value;
    return out;
}

// Turns a count of time base ticks into seconds: 135000 ticks of 1/90000 are 1.5.
double seconds(int64_t ts, AVRational tb) { return static_cast<double>(ts) * av_q2d(tb); }

// --- Pattern -----------------------------------------------------------------

Rgb background(int w, int h, int x, int y) {
    // Red grows from 0 at the left edge to 255 at the right, green from top to bottom. At width
    // 320, x = 160 gives 160 * 255 / 319 = 127. The tests on w and h avoid dividing by zero in a
    // picture one pixel wide or high.
    return {static_cast<uint8_t>(w > 1 ? x * 255 / (w - 1) : 0),
            static_cast<uint8_t>(h > 1 ? y * 255 / (h - 1) : 0), kBackgroundBlue};
}

// The right and bottom edges are outside: a box at 0 with width 4 covers x = 0 to 3.
bool inside(const Box& b, int x, int y) {
    return x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;
}

void fill_box(uint8_t* data, int linesize, int w, int h, const Box& b, Rgb c) {
    // The loop limits clip the box to the picture, so a box partly outside writes nothing beyond
    // the buffer.
    for (int y = std::max(0, b.y); y < std::min(h, b.y + b.h); ++y) {
        // The cast makes the row offset a pointer-sized product, which cannot overflow int in
        // large pictures.
        uint8_t* row = data + static_cast<ptrdiff_t>(y) * linesize;
        for (int x = std::max(0, b.x); x < std::min(w, b.x + b.w); ++x) {
            row[x * 3] = c.r;
            row[x * 3 + 1] = c.g;
            row[x * 3 + 2] = c.b;
        }
    }
}

// Paints the complete RGB24 picture for one frame index. pattern_pixel must give the same colours,
// so a change to the drawing here has to be matched there.
void fill_rgb(uint8_t* data, int linesize, int w, int h, int64_t index) {
    for (int y = 0; y < h; ++y) {
        uint8_t* row = data + static_cast<ptrdiff_t>(y) * linesize;
        for (int x = 0; x < w; ++x) {
            const Rgb c = background(w, h, x, y);
            row[x * 3] = c.r;
            row[x * 3 + 1] = c.g;
            row[x * 3 + 2] = c.b;
        }
    }
    const PatternLayout l = pattern_layout(w, h, index);
    fill_box(data, linesize, w, h, l.marker, kMarkerColour);
    fill_box(data, linesize, w, h, l.square, kSquareColour);
}

// x265 moves its worker threads onto every core of the machine when they
// start, whatever cores the process was given: the clip is then encoded on
// cores kept for something else (a benchmark's). Put back on the process's
// own cores every thread that left them.
class CoreKeeper {
public:
    // Records the cores the calling thread may use at construction. It has to be built before the
    // encoder starts its threads, which holds in Writer because it is a member. If the query
    // fails, keep() does nothing.
    CoreKeeper() { kept_ = sched_getaffinity(0, sizeof(allowed_), &allowed_) == 0; }

    // Goes through the threads listed for this process and resets those whose mask differs from
    // the recorded one. That includes a thread given a narrower mask on purpose.
    void keep() const {
        if (!kept_) return;
        DIR* tasks = opendir("/proc/self/task");
        if (!tasks) return;
        while (const dirent* e = readdir(tasks)) {
            // Thread entries are numbers; this drops "." and "..".
            if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
            const pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
            cpu_set_t now;
            // A thread may end between being listed and being queried. The query then fails and
            // the thread is passed over.
            if (sched_getaffinity(tid, sizeof(now), &now) == 0 && !CPU_EQUAL(&now, &allowed_))
                sched_setaffinity(tid, sizeof(allowed_), &allowed_);
        }
        closedir(tasks);
    }

private:
    cpu_set_t allowed_{};
    bool kept_ = false;
};

// Draws in RGB24 and converts; keeps the scaler between frames.
class Painter {
public:
    // Draws frame number index into dst, whose format, size and buffers must already be set. RGB24
    // is drawn directly; other formats go through the RGB picture kept in rgb_ and the scaler kept
    // in sws_.
    bool paint(AVFrame* dst, int64_t index, std::string* error) {
        if (dst->format == AV_PIX_FMT_RGB24) {
            fill_rgb(dst->data[0], dst->linesize[0], dst->width, dst->height, index);
            return true;
        }
        const auto fmt = static_cast<AVPixelFormat>(dst->format);
        if (!sws_isSupportedOutput(fmt))
            return fail(error, std::string("cannot draw into pixel format ") +
                                   (av_get_pix_fmt_name(fmt) ? av_get_pix_fmt_name(fmt) : "?"));
        // The RGB picture is allocated on first use and again when the size changes; otherwise
        // fill_rgb simply overwrites it.
        if (!rgb_ || rgb_->width != dst->width || rgb_->height != dst->height) {
            rgb_.reset(av_frame_alloc());
            rgb_->format = AV_PIX_FMT_RGB24;
            rgb_->width = dst->width;
            rgb_->height = dst->height;
            if (av_frame_get_buffer(rgb_.get(), 0) < 0) {
                // Dropped on failure, or the next call would see a frame of the right size and
                // draw into one without a buffer.
                rgb_.reset();
                return fail(error, "out of memory");
            }
        }
        // The call returns the old context when the parameters match, and otherwise frees it and
        // makes another. Its result must therefore replace sws_, since the old pointer may no
        // longer be valid.
        sws_ = sws_getCachedContext(sws_, dst->width, dst->height, AV_PIX_FMT_RGB24, dst->width,
                                    dst->height, fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!sws_) return fail(error, "cannot set up colour conversion");
        fill_rgb(rgb_->data[0], rgb_->linesize[0], dst->width, dst->height, index);
        sws_scale(sws_, rgb_->data, rgb_->linesize, 0, dst->height, dst->data, dst->linesize);
        return true;
    }
    ~Painter() { sws_freeContext(sws_); }

    // Noise on the luma (the first plane of an 8-bit format), a fresh draw
    // per picture: nothing a motion search can take from the picture before.
    static void add_grain(AVFrame* f, int64_t index, int amount, uint32_t seed) {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
        // Limits the noise to formats whose first component has 8 bits and sits one byte apart.
        // RGB24 (step 3) and 10-bit formats are left without grain, as is any frame when amount is
        // not positive.
        if (amount <= 0 || !d || d->comp[0].depth != 8 || d->comp[0].step != 1) return;
        // The start state depends on the seed and the frame index alone, so the same spec yields
        // the same grain on each run while successive frames differ.
        uint32_t x = (seed * 2654435761u) ^ static_cast<uint32_t>(index * 40503 + 1);
        // The shifts and exclusive-ors below would keep a zero state at zero for good, so it is
        // replaced by 1.
        if (!x) x = 1;
        // Covers -amount to +amount: with amount 3 the span is 7, the draw is 0 to 6, and
        // subtracting 3 gives -3 to 3.
        const int span = 2 * amount + 1;
        for (int y = 0; y < f->height; ++y) {
            uint8_t* row = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
            for (int i = 0; i < f->width; ++i) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                const int v = row[i] + static_cast<int>((x >> 8) % static_cast<uint32_t>(span)) - amount;
                // Noise near black or white could leave the byte range and wrap round to the
                // opposite extreme, hence the clamp.
                row[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
        }
    }

private:
    FramePtr rgb_;
    SwsContext* sws_ = nullptr;  // sws_getCachedContext wants a raw pointer
};

// --- Encoder choices ---------------------------------------------------------

AVPixelFormat choose_pix_fmt(const AVCodec* c, const std::string& wanted, std::string* error) {
    // A format named by the caller must exist and, where the encoder publishes a list, be on it.
    // It is not swapped for a similar one; the caller gets AV_PIX_FMT_NONE and a message.
    if (!wanted.empty()) {
        const AVPixelFormat f = av_get_pix_fmt(wanted.c_str());
        if (f == AV_PIX_FMT_NONE) {
            fail(error, "unknown pixel format '" + wanted + "'");
            return AV_PIX_FMT_NONE;
        }
        // Without a list nothing can be checked here, and an unsuitable format shows up when the
        // encoder is opened.
        if (c->pix_fmts) {
            bool ok = false;
            for (const AVPixelFormat* p = c->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) ok |= *p == f;
            if (!ok) {
                fail(error, "encoder '" + std::string(c->name) + "' does not take pixel format '" +
                                wanted + "'");
                return AV_PIX_FMT_NONE;
            }
        }
        return f;
    }
    if (!c->pix_fmts) return AV_PIX_FMT_YUV420P;
    // mjpeg lists full-range formats first and refuses limited range by default.
    if (c->id != AV_CODEC_ID_MJPEG)
        for (const AVPixelFormat* p = c->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
            if (*p == AV_PIX_FMT_YUV420P) return *p;
    // Taken by MJPEG and by encoders that do not offer YUV420P: the first format on the encoder's
    // list.
    return c->pix_fmts[0];
}

// Names the codecs for which the writer sets a fixed quantiser through AV_CODEC_FLAG_QSCALE. For
// other codecs without a requested bit rate, the encoder's own default rate control applies.
bool uses_qscale(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_MPEG4:
        case AV_CODEC_ID_MPEG1VIDEO:
        case AV_CODEC_ID_MPEG2VIDEO:
        case AV_CODEC_ID_MJPEG:
        case AV_CODEC_ID_FLV1:
        case AV_CODEC_ID_H263:
        case AV_CODEC_ID_H263P:
        case AV_CODEC_ID_MSMPEG4V2:
        case AV_CODEC_ID_MSMPEG4V3:
        case AV_CODEC_ID_WMV1:
        case AV_CODEC_ID_WMV2:
            return true;
        default:
            return false;
    }
}

// Speed settings for the external encoders; ignored where an option is absent.
void set_fast(AVCodecContext* ctx, const AVCodec* c) {
    if (c->id == AV_CODEC_ID_PNG) ctx->compression_level = 1;
    const std::string name = c->name;
    void* p = ctx->priv_data;
    // Encoders without private options have no priv_data, and av_opt_set needs an object to work
    // on.
    if (!p) return;
    // These are set before open_encoder hands over the caller's options, so a preset given in
    // video_options replaces the one chosen here.
    if (name == "libx264" || name == "libx265") av_opt_set(p, "preset", "ultrafast", 0);
    if (name == "libx265") av_opt_set(p, "x265-params", "log-level=error", 0);
    if (name == "libvpx" || name == "libvpx-vp9") {
        av_opt_set(p, "deadline", "realtime", 0);
        av_opt_set(p, "cpu-used", "8", 0);
    }
    if (name == "libaom-av1") {
        av_opt_set(p, "usage", "realtime", 0);
        av_opt_set(p, "cpu-used", "8", 0);
    }
    if (name == "libsvtav1") av_opt_set(p, "preset", "12", 0);
}

const AVCodec* find_encoder(const std::string& name, AVMediaType type, const char* what,
                            std::string* error) {
    const AVCodec* c = avcodec_find_encoder_by_name(name.c_str());
    if (!c) {
        fail(error, std::string(what) + " encoder '" + name + "' is not available in this libavcodec");
        return nullptr;
    }
    // The lookup by name covers encoders of every media type, so "aac" asked for as a video codec
    // is found and has to be turned away here.
    if (c->type != type) {
        fail(error, "encoder '" + name + "' is not a " + what + " encoder");
        return nullptr;
    }
    return c;
}

// Checks the pairing before the encoder is opened, so the message can name both container and
// codec. Otherwise a bad pair would surface when the header is written, after the output file was
// created.
bool check_muxer_takes(const AVOutputFormat* of, const AVCodec* c, std::string* error) {
    // 0 means "known not to fit"; negative means the muxer cannot tell.
    if (avformat_query_codec(of, c->id, FF_COMPLIANCE_NORMAL) == 0)
        return fail(error, "container '" + std::string(of->name) + "' cannot carry " +
                               av_get_media_type_string(c->type) + " codec '" + c->name + "'");
    return true;
}

// Stores one sample v, in the range -1 to 1, for channel ch at position i. Planar formats have one
// buffer per channel; packed ones interleave: for 16-bit stereo, sample 10 of channel 1 lies at
// byte (10 * 2 + 1) * 2 = 42. The packed argument gives the sample type in both layouts.
void put_sample(AVFrame* f, AVSampleFormat packed, bool planar, int channels, int ch, int i,
                double v) {
    const int bps = av_get_bytes_per_sample(packed);
    uint8_t* p = planar ? f->data[ch] + static_cast<ptrdiff_t>(i) * bps
                        : f->data[0] + (static_cast<ptrdiff_t>(i) * channels + ch) * bps;
    switch (packed) {
        // Unsigned 8-bit audio has its silence at 128, so -1 becomes 1 and +1 becomes 255.
        case AV_SAMPLE_FMT_U8: *p = static_cast<uint8_t>(std::lround(v * 127.0) + 128); break;
        case AV_SAMPLE_FMT_S16: {
            const auto s = static_cast<int16_t>(std::lround(v * 32767.0));
            // memcpy writes the value through a byte pointer without breaking the language's
            // alignment and aliasing rules.
            std::memcpy(p, &s, sizeof s);
            break;
        }
        case AV_SAMPLE_FMT_S32: {
            const auto s = static_cast<int32_t>(std::llround(v * 2147483647.0));
            std::memcpy(p, &s, sizeof s);
            break;
        }
        case AV_SAMPLE_FMT_S64: {
            // The factor lies a little below the largest 64-bit value, about 9.223e18. That
            // maximum itself would round up to 2^63 as a double and overflow the conversion at v =
            // 1.
            const auto s = static_cast<int64_t>(std::llround(v * 9.2e18));
            std::memcpy(p, &s, sizeof s);
            break;
        }
        case AV_SAMPLE_FMT_FLT: {
            const auto s = static_cast<float>(v);
            std::memcpy(p, &s, sizeof s);
            break;
        }
        case AV_SAMPLE_FMT_DBL: std::memcpy(p, &v, sizeof v); break;
        default: break;
    }
}

// Handed to the subtitle encoder by add_subtitles. The style named Default here is the one its
// event lines refer to, so the two names must stay the same.
constexpr const char* kAssHeader =
    "[Script Info]\n"
    "ScriptType: v4.00+\n"
    "PlayResX: 384\n"
    "PlayResY: 288\n"
    "ScaledBorderAndShadow: yes\n"
    "\n"
    "[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
    "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1\n"
    "\n"
    "[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

// Whether decoders learn from the container to drop the priming samples.
bool signals_priming(const AVOutputFormat* of, AVCodecID id) {
    const std::string n = of->name;
    return (of->flags & AVFMT_TS_NEGATIVE) || n == "mp3" ||
           ((n == "matroska" || n == "webm") && id == AV_CODEC_ID_OPUS);
}

enum class CoverKind { None, AttachedPic, Attachment };

// Decides how add_cover stores the picture: as a video stream marked as an attached picture, or as
// a file attachment. None makes add_cover fail with a message.
CoverKind cover_kind(const AVOutputFormat* of) {
    const std::string n = of->name;
    if (n == "mp3" || n == "mp4" || n == "mov" || n == "ipod") return CoverKind::AttachedPic;
    if (n == "matroska") return CoverKind::Attachment;
    return CoverKind::None;
}

// An empty result means no default is known for the container. add_subtitles then reports an
// error, unless the spec names a codec itself.
std::string default_subtitle_codec(const AVOutputFormat* of) {
    const std::string n = of->name;
    if (n == "mp4" || n == "mov" || n == "ipod" || n == "3gp" || n == "3g2" || n == "psp" ||
        n == "ismv")
        return "mov_text";
    if (n == "matroska") return "subrip";
    if (n == "webm") return "webvtt";
    return {};
}

// --- Writer ------------------------------------------------------------------

struct OutStream {
    // Owned by the output context, so it is a plain pointer and must not be used after oc_ is
    // gone.
    AVStream* st = nullptr;
    CodecPtr enc;
    int64_t next = 0;   // next frame index (video) or sample index (audio)
    int64_t total = 0;  // frames or samples to send
    // Set when the encoder has handed over its last packet, which can be well after next reaches
    // total because encoders hold frames back.
    bool done = false;
};

// Produces one media file in a single call to run(). The add_ methods set up streams and encoders
// before the header is written; encode_all then alternates between the streams. An object is good
// for one file, since its counters and encoders are not reset.
class Writer {
public:
    // Keeps a reference, not a copy, so the spec must outlive the writer.
    explicit Writer(const MediaSpec& s) : spec_(s) {}

    // The order is required by the muxer: the streams must exist before the header, packets may
    // follow only after it, and the trailer closes the file. The first failure ends the run and
    // leaves removal of the file to make_media.
    bool run(std::string* error) {
        if (!check(error) || !open_container(error)) return false;
        if (spec_.video && !add_video(error)) return false;
        if (spec_.audio && !add_audio(error)) return false;
        if (spec_.cover_art && !add_cover(error)) return false;
        if (!spec_.subtitles.empty() && !add_subtitles(error)) return false;
        for (const auto& [k, v] : spec_.tags) av_dict_set(&oc_->metadata, k.c_str(), v.c_str(), 0);

        if (!(oc_->oformat->flags & AVFMT_NOFILE)) {
            const int r = avio_open(&oc_->pb, spec_.path.c_str(), AVIO_FLAG_WRITE);
            if (r < 0) return fail(error, "cannot create " + spec_.path + ": " + av_error(r));
        }
        // From here on the output may hold partial data. Failures before this point leave created_
        // false, so make_media does not delete a file that was there before.
        created_ = true;
        Dict muxer(spec_.format_options);
        int r = avformat_write_header(oc_.get(), muxer.addr());
        if (r < 0)
            return fail(error, "writing the header (does '" + std::string(oc_->oformat->name) +
                                   "' take these codecs?): " + av_error(r));
        // Whatever the muxer did not take out of the dictionary is unknown to it, so a misspelt
        // option becomes an error instead of passing unnoticed.
        if (!muxer.leftovers().empty()) return fail(error, "unknown muxer options: " + muxer.leftovers());
        // An attached picture goes out ahead of the encoded frames. With a Matroska attachment
        // cover_pkt_ is already null, because the data went into the stream's extradata.
        if (cover_pkt_ && !write(cover_pkt_.get(), cover_st_->time_base, cover_st_, error)) return false;
        if (!encode_all(error)) return false;
        r = av_write_trailer(oc_.get());
        if (r < 0) return fail(error, "writing the trailer: " + av_error(r));
        return true;
    }

    bool created() const { return created_; }

private:
    // Looks at the spec alone and runs before the output is opened, so a bad value cannot damage
    // an existing file.
    bool check(std::string* error) {
        if (spec_.path.empty()) return fail(error, "no output path");
        // Written as a negation so that a NaN duration, for which each comparison is false, is
        // refused as well. The amplitude test below works in the same way.
        if (!(spec_.duration > 0)) return fail(error, "duration must be positive");
        if (!spec_.video && !spec_.audio && spec_.subtitles.empty())
            return fail(error, "nothing to write: no video, audio or subtitles");
        if (spec_.video && (spec_.width < 16 || spec_.height < 16))
            return fail(error, "video must be at least 16x16");
        if (spec_.video && (spec_.frame_rate.num <= 0 || spec_.frame_rate.den <= 0))
            return fail(error, "frame rate must be positive");
        if (spec_.audio && (spec_.channels < 1 || spec_.channels > 8))
            return fail(error, "channels must be 1 to 8");
        if (spec_.audio && spec_.sample_rate <= 0) return fail(error, "sample rate must be positive");
        if (spec_.audio && !(spec_.amplitude >= 0 && spec_.amplitude <= 1))
            return fail(error, "amplitude must be within 0..1");
        for (const Cue& c : spec_.subtitles)
            if (c.start < 0 || c.end <= c.start)
                return fail(error, "subtitle cue '" + c.text + "' has bad times");
        return true;
    }

    // Picks the muxer by name when the spec gives one, otherwise from the extension of the path.
    // The file itself is not opened yet.
    bool open_container(std::string* error) {
        const AVOutputFormat* of =
            spec_.format.empty() ? av_guess_format(nullptr, spec_.path.c_str(), nullptr)
                                 : av_guess_format(spec_.format.c_str(), nullptr, nullptr);
        if (!of)
            return fail(error, spec_.format.empty()
                                   ? "no muxer for the extension of " + spec_.path
                                   : "muxer '" + spec_.format + "' is not available");
        AVFormatContext* raw = nullptr;
        const int r = avformat_alloc_output_context2(&raw, of, nullptr, spec_.path.c_str());
        if (r < 0 || !raw) return fail(error, "cannot set up muxer: " + av_error(r));
        oc_.reset(raw);
        return true;
    }

    // Must follow a successful open_encoder, because opening fills in codec data such as
    // extradata, which is copied into the stream here.
    AVStream* new_stream(const AVCodecContext* enc, const std::string& language,
                         std::string* error) {
        AVStream* st = avformat_new_stream(oc_.get(), nullptr);
        if (!st) {
            fail(error, "out of memory");
            return nullptr;
        }
        // This is a request: the muxer may pick another time base when it writes the header, which
        // is why write() rescales each packet.
        st->time_base = enc->time_base;
        const int r = avcodec_parameters_from_context(st->codecpar, enc);
        if (r < 0) {
            fail(error, "copying codec parameters: " + av_error(r));
            return nullptr;
        }
        if (!language.empty()) av_dict_set(&st->metadata, "language", language.c_str(), 0);
        return st;
    }

    bool open_encoder(AVCodecContext* ctx, const AVCodec* c, const Options& options,
                      std::string* error) {
        // Containers with a global header want the codec's parameter sets there instead of in the
        // packets. The flag takes effect when the encoder opens, so it has to be set first.
        if (oc_->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // Encoders marked experimental refuse to open unless the context explicitly allows them.
        if (c->capabilities & AV_CODEC_CAP_EXPERIMENTAL)
            ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        Dict opts(options);
        const int r = avcodec_open2(ctx, c, opts.addr());
        if (r < 0) return fail(error, "opening encoder '" + std::string(c->name) + "': " + av_error(r));
        const std::string left = opts.leftovers();
        // The encoder did open, but an option it did not consume is still treated as a failure, so
        // the caller learns that a setting had no effect.
        if (!left.empty())
            return fail(error, "encoder '" + std::string(c->name) + "' has no option(s): " + left);
        return true;
    }

    bool add_video(std::string* error) {
        const AVCodec* c = find_encoder(spec_.video_codec, AVMEDIA_TYPE_VIDEO, "video", error);
        if (!c || !check_muxer_takes(oc_->oformat, c, error)) return false;
        const AVPixelFormat pf = choose_pix_fmt(c, spec_.pixel_format, error);
        if (pf == AV_PIX_FMT_NONE) return false;
        video_.enc.reset(avcodec_alloc_context3(c));
        AVCodecContext* ctx = video_.enc.get();
        if (!ctx) return fail(error, "out of memory");
        ctx->width = spec_.width;
        ctx->height = spec_.height;
        ctx->pix_fmt = pf;
        ctx->framerate = spec_.frame_rate;
        // One tick lasts one frame, so a frame's index is its timestamp: 30000/1001 frames per
        // second give a time base of 1001/30000.
        ctx->time_base = av_inv_q(spec_.frame_rate);
        ctx->sample_aspect_ratio = AVRational{1, 1};
        ctx->gop_size = spec_.gop;
        if (spec_.video_bit_rate > 0) {
            ctx->bit_rate = spec_.video_bit_rate;
        } else if (uses_qscale(c->id)) {
            // A fixed, fine quantiser keeps colours close enough for pixel checks.
            ctx->flags |= AV_CODEC_FLAG_QSCALE;
            // global_quality is counted in lambda units; the factor converts quantiser 3 into
            // them.
            ctx->global_quality = FF_QP2LAMBDA * 3;
        }
        set_fast(ctx, c);
        if (!open_encoder(ctx, c, spec_.video_options, error)) return false;
        video_.st = new_stream(ctx, spec_.video_language, error);
        if (!video_.st) return false;
        video_.st->avg_frame_rate = spec_.frame_rate;
        video_.st->r_frame_rate = spec_.frame_rate;
        // Two seconds at 25 frames per second give 50 frames. A duration shorter than half a frame
        // would round to 0, so at least one frame is sent.
        video_.total = std::max<int64_t>(1, std::llround(spec_.duration * av_q2d(spec_.frame_rate)));
        return true;
    }

    bool add_audio(std::string* error) {
        const AVCodec* c = find_encoder(spec_.audio_codec, AVMEDIA_TYPE_AUDIO, "audio", error);
        if (!c || !check_muxer_takes(oc_->oformat, c, error)) return false;
        // The list ends with a 0 entry. It is gathered as text along the way, so the message can
        // name the rates that would work. Encoders without a list are tried as they are.
        if (c->supported_samplerates) {
            bool ok = false;
            std::string list;
            for (const int* r = c->supported_samplerates; *r; ++r) {
                ok |= *r == spec_.sample_rate;
                list += (list.empty() ? "" : ", ") + std::to_string(*r);
            }
            if (!ok)
                return fail(error, "encoder '" + std::string(c->name) + "' does not take " +
                                       std::to_string(spec_.sample_rate) + " Hz (takes " + list + ")");
        }
        AVChannelLayout layout{};
        av_channel_layout_default(&layout, spec_.channels);
        if (c->ch_layouts) {
            const AVChannelLayout* same_count = nullptr;
            const AVChannelLayout* exact = nullptr;
            // Prefers the standard layout for the channel count and otherwise takes the first one
            // on the list with as many channels. The list ends with a layout of 0 channels.
            for (const AVChannelLayout* l = c->ch_layouts; l->nb_channels; ++l) {
                if (!av_channel_layout_compare(l, &layout)) exact = l;
                if (l->nb_channels == spec_.channels && !same_count) same_count = l;
            }
            const AVChannelLayout* use = exact ? exact : same_count;
            if (!use)
                return fail(error, "encoder '" + std::string(c->name) + "' does not take " +
                                       std::to_string(spec_.channels) + " channels");
            av_channel_layout_uninit(&layout);
            av_channel_layout_copy(&layout, use);
        }
        audio_.enc.reset(avcodec_alloc_context3(c));
        AVCodecContext* ctx = audio_.enc.get();
        if (!ctx) {
            av_channel_layout_uninit(&layout);
            return fail(error, "out of memory");
        }
        const int r = av_channel_layout_copy(&ctx->ch_layout, &layout);
        av_channel_layout_uninit(&layout);
        if (r < 0) return fail(error, "channel layout: " + av_error(r));
        ctx->sample_rate = spec_.sample_rate;
        // The encoder's first listed format is used, packed or planar; put_sample copes with
        // either, so no resampler is needed.
        ctx->sample_fmt = c->sample_fmts ? c->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        ctx->time_base = AVRational{1, spec_.sample_rate};
        if (spec_.audio_bit_rate > 0) ctx->bit_rate = spec_.audio_bit_rate;
        if (!open_encoder(ctx, c, spec_.audio_options, error)) return false;
        audio_.st = new_stream(ctx, spec_.audio_language, error);
        if (!audio_.st) return false;
        // Where the container cannot mark the encoder's priming samples they
        // play as part of the stream, so fewer are sent to end on time.
        int64_t total = std::llround(spec_.duration * spec_.sample_rate);
        // Two seconds at 44100 Hz are 88200 samples; with a priming of 1024 samples 87176 are
        // sent. initial_padding is known only once the encoder is open, so this cannot move
        // further up.
        if (!signals_priming(oc_->oformat, c->id)) total -= ctx->initial_padding;
        audio_.total = std::max<int64_t>(1, total);
        // PCM encoders, for instance, accept frames of any length and may report a frame size of
        // 0, which could not serve as a chunk length.
        variable_frames_ =
            (c->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || ctx->frame_size <= 0;
        chunk_ = variable_frames_ ? 1024 : ctx->frame_size;
        // Tells step_audio whether the last frame may be short or must be filled up with silence.
        small_last_ = variable_frames_ || (c->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
        return true;
    }

    // Encodes one still picture with an encoder of its own and keeps the packet for run(), which
    // writes it after the header. It has to run before the header because it adds a stream.
    bool add_cover(std::string* error) {
        const CoverKind kind = cover_kind(oc_->oformat);
        if (kind == CoverKind::None)
            return fail(error, "container '" + std::string(oc_->oformat->name) +
                                   "' cannot carry cover art");
        const AVCodec* c = find_encoder(spec_.cover_codec, AVMEDIA_TYPE_VIDEO, "cover", error);
        if (!c) return false;
        if (c->id != AV_CODEC_ID_MJPEG && c->id != AV_CODEC_ID_PNG)
            return fail(error, "cover art must be mjpeg or png");
        if (spec_.cover_width < 16 || spec_.cover_height < 16)
            return fail(error, "cover must be at least 16x16");
        const AVPixelFormat pf = choose_pix_fmt(c, "", error);
        CodecPtr ctx(avcodec_alloc_context3(c));
        if (!ctx) return fail(error, "out of memory");
        ctx->width = spec_.cover_width;
        ctx->height = spec_.cover_height;
        ctx->pix_fmt = pf;
        // The encoder will not open without a time base; with a single picture its value has no
        // further effect.
        ctx->time_base = AVRational{1, 25};
        if (uses_qscale(c->id)) {
            ctx->flags |= AV_CODEC_FLAG_QSCALE;
            ctx->global_quality = FF_QP2LAMBDA * 2;
        }
        set_fast(ctx.get(), c);
        if (!open_encoder(ctx.get(), c, {}, error)) return false;
        FramePtr f(av_frame_alloc());
        f->format = pf;
        f->width = ctx->width;
        f->height = ctx->height;
        if (av_frame_get_buffer(f.get(), 0) < 0) return fail(error, "out of memory");
        // Draws index 0, so the cover shows the pattern of the first video frame at the cover's
        // own size, without grain.
        Painter painter;
        if (!painter.paint(f.get(), 0, error)) return false;
        f->pts = 0;
        cover_pkt_.reset(av_packet_alloc());
        int r = avcodec_send_frame(ctx.get(), f.get());
        // The null frame tells the encoder that nothing more is coming, so a picture it might hold
        // back comes out in the call below.
        if (r >= 0) r = avcodec_send_frame(ctx.get(), nullptr);
        if (r >= 0) r = avcodec_receive_packet(ctx.get(), cover_pkt_.get());
        if (r < 0) return fail(error, "encoding the cover: " + av_error(r));
        if (kind == CoverKind::Attachment) return add_attachment(c->id, error);
        cover_st_ = new_stream(ctx.get(), "", error);
        if (!cover_st_) return false;
        cover_st_->disposition = AV_DISPOSITION_ATTACHED_PIC;
        cover_pkt_->stream_index = cover_st_->index;
        cover_pkt_->pts = cover_pkt_->dts = 0;
        cover_pkt_->duration = 0;
        cover_pkt_->flags |= AV_PKT_FLAG_KEY;
        return true;
    }

    // Matroska keeps cover art as a file attachment; demuxers show it as an
    // attached picture again.
    bool add_attachment(AVCodecID id, std::string* error) {
        // Takes the packet out of the member, which leaves cover_pkt_ null and keeps run() from
        // writing the picture a second time as a packet.
        PacketPtr pkt = std::move(cover_pkt_);
        AVStream* st = avformat_new_stream(oc_.get(), nullptr);
        if (!st) return fail(error, "out of memory");
        st->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
        st->codecpar->codec_id = id;
        // Extradata is freed by the library together with the stream, so it must come from its own
        // allocator. The zeroed padding is required because readers may look past the end.
        st->codecpar->extradata =
            static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(pkt->size) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!st->codecpar->extradata) return fail(error, "out of memory");
        std::memcpy(st->codecpar->extradata, pkt->data, static_cast<size_t>(pkt->size));
        st->codecpar->extradata_size = pkt->size;
        const bool jpeg = id == AV_CODEC_ID_MJPEG;
        av_dict_set(&st->metadata, "filename", jpeg ? "cover.jpg" : "cover.png", 0);
        av_dict_set(&st->metadata, "mimetype", jpeg ? "image/jpeg" : "image/png", 0);
        return true;
    }

    // Encodes the cues in advance into sub_pkts_, since their number is small and their times are
    // known. write_subs_until later places them between the audio and video packets.
    bool add_subtitles(std::string* error) {
        const std::string name =
            spec_.subtitle_codec.empty() ? default_subtitle_codec(oc_->oformat) : spec_.subtitle_codec;
        if (name.empty())
            return fail(error, "container '" + std::string(oc_->oformat->name) +
                                   "' has no text subtitle codec");
        const AVCodec* c = find_encoder(name, AVMEDIA_TYPE_SUBTITLE, "subtitle", error);
        if (!c || !check_muxer_takes(oc_->oformat, c, error)) return false;
        sub_enc_.reset(avcodec_alloc_context3(c));
        AVCodecContext* ctx = sub_enc_.get();
        if (!ctx) return fail(error, "out of memory");
        // Packet times for subtitles are milliseconds; write() and write_subs_until are given the
        // same 1/1000.
        ctx->time_base = AVRational{1, 1000};
        const size_t hlen = std::strlen(kAssHeader);
        // Must be in place before the encoder opens, because it reads the styles then. The codec
        // context frees the buffer, hence av_mallocz and not a C++ string.
        ctx->subtitle_header = static_cast<uint8_t*>(av_mallocz(hlen + 1));
        if (!ctx->subtitle_header) return fail(error, "out of memory");
        std::memcpy(ctx->subtitle_header, kAssHeader, hlen);
        ctx->subtitle_header_size = static_cast<int>(hlen);
        if (!open_encoder(ctx, c, {}, error)) return false;
        sub_st_ = new_stream(ctx, spec_.subtitle_language, error);
        if (!sub_st_) return false;

        std::vector<Cue> cues = spec_.subtitles;
        // write_subs_until stops at the first cue that lies in the future, so the packets must be
        // in order of start time. The stable sort keeps cues with equal starts in the order given,
        // and working on a copy leaves the spec unchanged.
        std::stable_sort(cues.begin(), cues.end(),
                         [](const Cue& a, const Cue& b) { return a.start < b.start; });
        std::vector<uint8_t> buf;
        for (size_t i = 0; i < cues.size(); ++i) {
            const Cue& cue = cues[i];
            std::string text;
            // An ASS event takes up one line, so a newline in the text has to become the escape
            // \N. ass_text turns it back when a file is probed.
            for (char ch : cue.text) {
                if (ch == '\n')
                    text += "\\N";
                else
                    text += ch;
            }
            // Dialogue fields without timing: ReadOrder,Layer,Style,Name,Margins,Effect,Text
            std::string line = std::to_string(i) + ",0,Default,,0,0,0,," + text;
            // Start and end are rounded separately and then subtracted, so the end lies on the
            // nearest millisecond: 0.5 to 1.5 gives a start of 500 and a duration of 1000.
            const int64_t start_ms = std::llround(cue.start * 1000);
            const int64_t end_ms = std::llround(cue.end * 1000);
            AVSubtitleRect rect{};
            rect.type = SUBTITLE_ASS;
            // Points into line, which lives until the end of this pass. The rect and sub objects
            // are on the stack and own nothing, so avsubtitle_free must not be called on them.
            rect.ass = line.data();
            AVSubtitleRect* rects[1] = {&rect};
            AVSubtitle sub{};
            sub.num_rects = 1;
            sub.rects = rects;
            // AVSubtitle times are in microseconds, while start_ms is in milliseconds.
            sub.pts = start_ms * 1000;
            sub.start_display_time = 0;
            sub.end_display_time = static_cast<uint32_t>(end_ms - start_ms);
            // The encoded text can be longer than the line, for example when markup is added, so
            // the buffer is much larger than the input. It is refilled with zeros for each cue.
            buf.assign(line.size() * 4 + 1024, 0);
            const int n = avcodec_encode_subtitle(ctx, buf.data(), static_cast<int>(buf.size()), &sub);
            if (n < 0) return fail(error, "encoding subtitle: " + av_error(n));
            PacketPtr pkt(av_packet_alloc());
            if (av_new_packet(pkt.get(), n) < 0) return fail(error, "out of memory");
            std::memcpy(pkt->data, buf.data(), static_cast<size_t>(n));
            pkt->pts = pkt->dts = start_ms;
            pkt->duration = end_ms - start_ms;
            pkt->flags |= AV_PKT_FLAG_KEY;
            pkt->stream_index = sub_st_->index;
            sub_pkts_.push_back(std::move(pkt));
        }
        return true;
    }

    // Moves the timestamps from the encoder's time base to the stream's and passes the packet to
    // the interleaver. That call takes over the data and leaves pkt blank, so drain can use the
    // same packet object again.
    bool write(AVPacket* pkt, AVRational from, AVStream* st, std::string* error) {
        pkt->stream_index = st->index;
        av_packet_rescale_ts(pkt, from, st->time_base);
        const int r = av_interleaved_write_frame(oc_.get(), pkt);
        if (r < 0) return fail(error, "writing a packet: " + av_error(r));
        return true;
    }

    // Writes every subtitle starting no later than t seconds.
    bool write_subs_until(double t, std::string* error) {
        // next_sub_ marks the first cue not yet written, so repeated calls with growing t send
        // each cue once.
        while (next_sub_ < sub_pkts_.size() &&
               seconds(sub_pkts_[next_sub_]->pts, AVRational{1, 1000}) <= t) {
            if (!write(sub_pkts_[next_sub_].get(), AVRational{1, 1000}, sub_st_, error)) return false;
            ++next_sub_;
        }
        return true;
    }

    // Writes the packets that are ready. EAGAIN means the encoder wants more input, which is a
    // normal end of the loop; AVERROR_EOF comes after the null frame and marks the stream as done.
    bool drain(OutStream& s, std::string* error) {
        for (;;) {
            const int r = avcodec_receive_packet(s.enc.get(), pkt_.get());
            if (r == AVERROR(EAGAIN)) return true;
            if (r == AVERROR_EOF) {
                s.done = true;
                return true;
            }
            if (r < 0) return fail(error, "encoding: " + av_error(r));
            // A missing duration would leave the last frame without a length. One tick of the
            // video time base is one frame.
            if (pkt_->duration <= 0 && s.enc->codec_type == AVMEDIA_TYPE_VIDEO) pkt_->duration = 1;
            if (&s == &audio_) rebase_audio(pkt_.get());
            if (!write(pkt_.get(), s.enc->time_base, s.st, error)) return false;
        }
    }

    // Left negative, the priming delay would make the muxer shift every stream,
    // which in a coarse video time base (avi) moves the video by a whole frame.
    // Starting the audio at 0 instead keeps frame n at n / rate everywhere.
    void rebase_audio(AVPacket* pkt) {
        // These muxers store negative timestamps themselves, so the encoder's delay is kept as it
        // is.
        if (oc_->oformat->flags & AVFMT_TS_NEGATIVE) return;
        // The shift is fixed by the first audio packet and then reused, which preserves the
        // spacing: if the first dts is -1024, each packet moves by 1024. A stream that starts at 0
        // or later gets a shift of 0.
        if (!audio_offset_) {
            const int64_t first = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
            audio_offset_ = first != AV_NOPTS_VALUE && first < 0 ? -first : 0;
        }
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += *audio_offset_;
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += *audio_offset_;
    }

    // Sends the next picture, or a null frame once they have all been sent, and then drains. The
    // null frame is sent once: drain runs on to AVERROR_EOF, sets done, and encode_all no longer
    // picks this stream.
    bool step_video(std::string* error) {
        AVCodecContext* ctx = video_.enc.get();
        int r;
        if (video_.next < video_.total) {
            // The encoder may still hold a reference to the last picture, for example for motion
            // search. A fresh buffer per frame keeps the drawing from changing it.
            av_frame_unref(frame_.get());
            frame_->format = ctx->pix_fmt;
            frame_->width = ctx->width;
            frame_->height = ctx->height;
            if (av_frame_get_buffer(frame_.get(), 0) < 0) return fail(error, "out of memory");
            if (!painter_.paint(frame_.get(), video_.next, error)) return false;
            // Grain comes after the conversion, since it works on the luma plane of the final
            // format.
            Painter::add_grain(frame_.get(), video_.next, spec_.grain, spec_.grain_seed);
            frame_->pts = video_.next++;
            r = avcodec_send_frame(ctx, frame_.get());
            // Its threads start while the first pictures come in.
            if (video_.next <= 64 || video_.next % 64 == 0) cores_.keep();
        } else {
            r = avcodec_send_frame(ctx, nullptr);
        }
        if (r < 0) return fail(error, "sending video frame: " + av_error(r));
        return drain(video_, error);
    }

    bool step_audio(std::string* error) {
        AVCodecContext* ctx = audio_.enc.get();
        int r;
        if (audio_.next < audio_.total) {
            // The last chunk may be shorter: of 88200 samples in chunks of 1024, 86 full ones use
            // 88064 and 136 remain.
            const int real = static_cast<int>(std::min<int64_t>(chunk_, audio_.total - audio_.next));
            // Encoders without small-last-frame support need a full, silence-padded frame.
            const int n = small_last_ ? real : chunk_;
            av_frame_unref(frame_.get());
            frame_->format = ctx->sample_fmt;
            frame_->sample_rate = ctx->sample_rate;
            frame_->nb_samples = n;
            if (av_channel_layout_copy(&frame_->ch_layout, &ctx->ch_layout) < 0 ||
                av_frame_get_buffer(frame_.get(), 0) < 0)
                return fail(error, "out of memory");
            const AVSampleFormat packed = av_get_packed_sample_fmt(ctx->sample_fmt);
            const bool planar = av_sample_fmt_is_planar(ctx->sample_fmt);
            const int chs = ctx->ch_layout.nb_channels;
            // The phase step per sample. Below it is multiplied by the sample's index in the whole
            // stream, not in the chunk, so the sine has no jump where chunks meet.
            const double w = 2.0 * M_PI * spec_.tone_hz / ctx->sample_rate;
            for (int i = 0; i < n; ++i) {
                const double v =
                    i < real ? spec_.amplitude * std::sin(w * static_cast<double>(audio_.next + i)) : 0.0;
                // The same value goes to each channel, so the channels are identical.
                for (int ch = 0; ch < chs; ++ch) put_sample(frame_.get(), packed, planar, chs, ch, i, v);
            }
            frame_->pts = audio_.next;
            // Counts real samples and not the padding, so the stream ends at total even when the
            // last frame was filled up.
            audio_.next += real;
            r = avcodec_send_frame(ctx, frame_.get());
        } else {
            r = avcodec_send_frame(ctx, nullptr);
        }
        if (r < 0) return fail(error, "sending audio frame: " + av_error(r));
        return drain(audio_, error);
    }

    // Chooses the stream whose next frame starts earlier, with video first on a tie, so the
    // interleaver has little to buffer. Cues due by that time are written before the step.
    bool encode_all(std::string* error) {
        frame_.reset(av_frame_alloc());
        pkt_.reset(av_packet_alloc());
        if (!frame_ || !pkt_) return fail(error, "out of memory");
        // A stream that was not added has no encoder and counts as finished from the start. With
        // subtitles alone the loop does not run at all.
        video_.done = !video_.enc;
        audio_.done = !audio_.enc;
        while (!video_.done || !audio_.done) {
            const bool pick_video =
                !video_.done &&
                (audio_.done || av_compare_ts(video_.next, video_.enc->time_base, audio_.next,
                                              audio_.enc->time_base) <= 0);
            OutStream& s = pick_video ? video_ : audio_;
            if (!write_subs_until(seconds(s.next, s.enc->time_base), error)) return false;
            if (!(pick_video ? step_video(error) : step_audio(error))) return false;
        }
        // Writes the cues that start after the last audio or video frame; in a file of subtitles
        // alone, that means all of them.
        return write_subs_until(INFINITY, error);
    }

    const MediaSpec& spec_;
    CoreKeeper cores_;
    OutputPtr oc_;
    OutStream video_, audio_;
    // Empty until the first audio packet has been seen; from then on it holds the shift that
    // rebase_audio adds.
    std::optional<int64_t> audio_offset_;
    int chunk_ = 1024;
    bool variable_frames_ = false;
    bool small_last_ = true;
    // Both stream pointers belong to oc_. This one stays null unless the cover is carried as an
    // attached picture.
    AVStream* cover_st_ = nullptr;
    PacketPtr cover_pkt_;
    CodecPtr sub_enc_;
    AVStream* sub_st_ = nullptr;
    std::vector<PacketPtr> sub_pkts_;
    size_t next_sub_ = 0;
    Painter painter_;
    // The frame and packet objects are shared by audio and video, which works because a step
    // finishes with them before the next one begins.
    FramePtr frame_;
    PacketPtr pkt_;
    bool created_ = false;
};

// --- Probe helpers ------------------------------------------------------------

std::string layout_name(const AVChannelLayout& l) {
    char buf[128] = {};
    if (av_channel_layout_describe(&l, buf, sizeof buf) < 0) return {};
    return buf;
}

// Text of an ASS dialogue line ("ReadOrder,Layer,Style,Name,L,R,V,Effect,Text"),
// without override blocks and with \N as newline.
std::string ass_text(const char* ass) {
    // Skips eight fields, after which commas belong to the text: "0,0,Default,,0,0,0,,Hi, you"
    // gives "Hi, you". A line with fewer commas gives an empty string.
    const char* p = ass;
    for (int commas = 0; *p && commas < 8; ++p)
        if (*p == ',') ++commas;
    std::string out;
    // Text inside braces is dropped. A closing brace without an opening one is ordinary text and
    // stays.
    int depth = 0;
    for (; *p; ++p) {
        if (*p == '{') {
            ++depth;
        } else if (*p == '}' && depth > 0) {
            --depth;
        } else if (depth == 0) {
            // Looking at p[1] cannot run past the end, because after the last character it is the
            // terminator, which matches neither letter.
            if (p[0] == '\\' && (p[1] == 'N' || p[1] == 'n')) {
                out += '\n';
                ++p;
            } else {
                out += *p;
            }
        }
    }
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) out.pop_back();
    return out;
}

// Returns null when no decoder exists or it cannot be opened. decode_video_frame treats that as an
// error, whereas count_streams simply leaves the stream undecoded.
CodecPtr open_decoder(const AVStream* st) {
    const AVCodec* c = avcodec_find_decoder(st->codecpar->codec_id);
    if (!c) return nullptr;
    CodecPtr ctx(avcodec_alloc_context3(c));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return nullptr;
    // Lets the decoder interpret packet times and durations, which are in the stream's time base.
    ctx->pkt_timebase = st->time_base;
    if (avcodec_open2(ctx.get(), c, nullptr) < 0) return nullptr;
    return ctx;
}

// Collects the frames a decoder has ready and adds them to the stream's counts. It returns when
// more input is needed, at the end, or after counting one error, so a damaged packet does not end
// the probe.
void receive_all(AVCodecContext* ctx, AVFrame* f, StreamInfo& s) {
    for (;;) {
        const int r = avcodec_receive_frame(ctx, f);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
        if (r < 0) {
            ++s.decode_errors;
            return;
        }
        ++s.frames;
        if (ctx->codec_type == AVMEDIA_TYPE_AUDIO) s.samples += f->nb_samples;
        if (f->decode_error_flags || (f->flags & AV_FRAME_FLAG_CORRUPT)) ++s.corrupt_frames;
        av_frame_unref(f);
    }
}

// Reads the file once to its end. info.streams must already have one entry per stream in the same
// order, because packets are matched by index. Without decode only packets and times are gathered.
void count_streams(AVFormatContext* ic, MediaInfo& info, bool decode) {
    std::vector<CodecPtr> decoders(ic->nb_streams);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        StreamInfo& s = info.streams[i];
        s.packets = 0;
        if (!decode) continue;
        decoders[i] = open_decoder(ic->streams[i]);
        if (decoders[i]) {
            // Set to 0 only when a decoder opened, so a stream that could not be decoded keeps the
            // initial value from StreamInfo.
            s.frames = 0;
            if (s.type == AVMEDIA_TYPE_AUDIO) s.samples = 0;
        }
    }
    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    for (;;) {
        const int r = av_read_frame(ic, pkt.get());
        if (r == AVERROR_EOF) break;
        if (r < 0) {
            // The counts reached so far are kept and the decoders are still flushed below; the
            // caller sees the error text next to a file that did open.
            info.error = "reading: " + av_error(r);
            break;
        }
        const unsigned idx = static_cast<unsigned>(pkt->stream_index);
        if (idx >= info.streams.size()) {  // stream appeared after the header
            av_packet_unref(pkt.get());
            continue;
        }
        StreamInfo& s = info.streams[idx];
        const AVRational tb = ic->streams[idx]->time_base;
        ++s.packets;
        // Some containers give only a decoding time, which then stands in for the presentation
        // time.
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (ts != AV_NOPTS_VALUE) {
            const double t = seconds(ts, tb);
            const double e = seconds(ts + pkt->duration, tb);
            if (s.first_time < 0 || t < s.first_time) s.first_time = t;
            // Packets arrive in decoding order, so with reordered frames the last packet read need
            // not end last; the largest end is kept.
            if (e > s.end_time) s.end_time = e;
        }
        AVCodecContext* dec = decoders[idx].get();
        // Subtitles go through an older interface that takes a packet and returns the result in
        // one call, so they cannot share the path through receive_all.
        if (dec && dec->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            AVSubtitle sub{};
            int got = 0;
            if (avcodec_decode_subtitle2(dec, &sub, &got, pkt.get()) < 0) {
                ++s.decode_errors;
            } else if (got) {
                ++s.frames;
                std::string text;
                for (unsigned k = 0; k < sub.num_rects; ++k) {
                    const AVSubtitleRect* rect = sub.rects[k];
                    if (rect->ass) text += ass_text(rect->ass);
                    else if (rect->text) text += rect->text;
                }
                const double start = ts != AV_NOPTS_VALUE ? seconds(ts, tb) : 0;
                s.cues.push_back({start, start + seconds(pkt->duration, tb), text});
                // The decoder allocated the rectangles whose text was copied above, so they are
                // released here once per decoded subtitle.
                avsubtitle_free(&sub);
            }
        } else if (dec) {
            if (avcodec_send_packet(dec, pkt.get()) < 0) ++s.decode_errors;
            // Emptying the decoder after each packet keeps its output from filling up, which would
            // make it refuse the next packet.
            receive_all(dec, frame.get(), s);
        }
        av_packet_unref(pkt.get());
    }
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        AVCodecContext* dec = decoders[i].get();
        if (!dec || dec->codec_type == AVMEDIA_TYPE_SUBTITLE) continue;
        // Decoders that reorder or delay pictures still hold some at the end of the file; without
        // this flush the frame count would come out too low.
        if (avcodec_send_packet(dec, nullptr) >= 0) receive_all(dec, frame.get(), info.streams[i]);
    }
}

// Opens the file and reads enough of it to describe the streams. avformat_open_input frees its
// context on failure, so ownership is taken only after it has succeeded.
InputPtr open_input(const std::string& path, std::string* error) {
    AVFormatContext* raw = nullptr;
    int r = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (r < 0) {
        fail(error, "cannot open " + path + ": " + av_error(r));
        return nullptr;
    }
    InputPtr ic(raw);
    r = avformat_find_stream_info(ic.get(), nullptr);
    if (r < 0) {
        fail(error, "no stream info in " + path + ": " + av_error(r));
        return nullptr;
    }
    return ic;
}

struct Nearest {
    // The three fields are set by decode_nearest; first_time lets its caller tell whether a seek
    // landed too late.
    FramePtr frame;        // null if nothing decoded
    double time = 0;
    double first_time = 0;  // of the first frame decoded
};

// Decodes from the current position until a frame at or after secs (times
// from the stream's start) and keeps the one nearest to it.
Nearest decode_nearest(AVFormatContext* ic, int idx, AVCodecContext* dec, int64_t start, double secs) {
    // Expects the decoder to be newly opened, with the file at its start or just after a seek.
    // Returns an empty result if no frame could be decoded.
    const AVRational tb = ic->streams[idx]->time_base;
    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    Nearest n;
    bool flushed = false;
    for (;;) {
        if (!flushed) {
            if (av_read_frame(ic, pkt.get()) < 0) {
                // A read error is handled like the end of the file: the decoder is flushed once,
                // and the frames it still holds take part in the search.
                flushed = true;
                avcodec_send_packet(dec, nullptr);
            } else {
                if (pkt->stream_index == idx) avcodec_send_packet(dec, pkt.get());
                av_packet_unref(pkt.get());
            }
        }
        for (;;) {
            const int r = avcodec_receive_frame(dec, frame.get());
            if (r == AVERROR(EAGAIN)) break;
            if (r < 0) return n;  // drained
            // Prefers the library's estimate, which also covers frames without a timestamp of
            // their own, then the plain pts, and finally treats the time as 0.
            int64_t ts = frame->best_effort_timestamp;
            if (ts == AV_NOPTS_VALUE) ts = frame->pts;
            const double t = ts == AV_NOPTS_VALUE ? 0 : seconds(ts - start, tb);
            if (!n.frame) n.first_time = t;
            // The comparison is strict, so of two equally near frames the earlier stays. For
            // frames at 0.04 and 0.08 and a request of 0.05, the distances are 0.01 and 0.03 and
            // the first is kept.
            if (!n.frame || std::fabs(t - secs) < std::fabs(n.time - secs)) {
                if (!n.frame) n.frame.reset(av_frame_alloc());
                // av_frame_move_ref overwrites its target without releasing it, so the frame kept
                // before must be let go first.
                av_frame_unref(n.frame.get());
                av_frame_move_ref(n.frame.get(), frame.get());
                n.time = t;
            } else {
                av_frame_unref(frame.get());
            }
            // Frames come out in presentation order, so once one reaches the requested time, later
            // ones can only be further away.
            if (t >= secs) return n;
        }
    }
}


// Whether any demuxer would claim these bytes, probing as avformat_open_input
// does (without the file name).
bool recognised(const std::vector<char>& data) {
    // Looks at no more than the first 1048576 bytes. The probe functions may read past the end of
    // the data, hence the zeroed padding behind it.
    const size_t n = std::min<size_t>(data.size(), 1 << 20);
    std::vector<unsigned char> buf(n + AVPROBE_PADDING_SIZE, 0);
    std::memcpy(buf.data(), data.data(), n);
    AVProbeData pd{};
    pd.filename = "";
    pd.buf = buf.data();
    pd.buf_size = static_cast<int>(n);
    int score = 0;
    return av_probe_input_format3(&pd, 1, &score) != nullptr && score > 0;
}

}  // namespace

// Converts a decoded frame to tightly packed RGB24, three bytes per pixel and no gap between rows.
// It is also how decode_video_frame delivers its picture.
bool to_rgb(const AVFrame* f, RgbImage* out, std::string* error) {
    SwsPtr sws(sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                              f->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws) return fail(error, "cannot convert the decoded frame to RGB");
    out->width = f->width;
    out->height = f->height;
    // The scaler's vector code writes whole blocks: it gets an aligned stride
    // and room past the last row, and the rows are packed afterwards.
    const size_t row = static_cast<size_t>(f->width) * 3;
    // Rounds the row up to a multiple of 64 bytes: width 100 needs 300 bytes and gets (300 + 63) &
    // ~63 = 320.
    const size_t padded = (row + 63) & ~static_cast<size_t>(63);
    std::vector<uint8_t> scaled(padded * (static_cast<size_t>(f->height) + 1) + 64, 0);
    uint8_t* dst[4] = {scaled.data(), nullptr, nullptr, nullptr};
    int stride[4] = {static_cast<int>(padded), 0, 0, 0};
    sws_scale(sws.get(), f->data, f->linesize, 0, f->height, dst, stride);
    out->pixels.resize(row * f->height);
    // Copies the visible part of each row and leaves the stride padding behind.
    for (int y = 0; y < f->height; ++y)
        std::memcpy(out->pixels.data() + row * y, scaled.data() + padded * y, row);
    return true;
}

// --- Public ----------------------------------------------------------------------

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
    // Compares letters without regard to case, so keys that differ only in case count as the same
    // key. The casts are needed because tolower is undefined for negative char values.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

PatternLayout pattern_layout(int width, int height, int64_t frame_index) {
    // For 320x240 the smaller side is 240, which gives a marker of 30, a square of 40 and a step
    // of 4 pixels per frame. The lower limits keep the shapes visible in tiny pictures.
    const int m = std::min(width, height);
    const int marker = std::max(4, m / 8) & ~1;
    const int square = std::max(4, m / 6) & ~1;
    const int step = std::max(2, (width / 80) & ~1);
    const int64_t range = std::max(1, width - square + 1);
    // Reducing the index first keeps the product small, and adding range makes negative indexes
    // work. At 320 wide the range is 281: frame 10 is at 40, and frame 71 wraps to 284 % 281 = 3,
    // which becomes 2 below.
    int64_t pos = ((frame_index % range) + range) % range * step % range;
    // Positions and sizes are even, so the edges fall on whole chroma samples in formats such as
    // YUV420P and colours do not bleed across them.
    pos &= ~int64_t{1};
    PatternLayout l;
    l.marker = {0, 0, marker, marker};
    // The square's top is kept at or below the marker's lower edge, so the two do not overlap
    // wherever the square moves.
    l.square = {static_cast<int>(pos), std::max(marker, (height - square) / 2) & ~1, square, square};
    return l;
}

// Gives the colour fill_rgb would draw at one point, without needing a picture. Grain and coding
// loss are not included, so decoded pixels should be compared with a tolerance, for example
// through colour_distance.
Rgb pattern_pixel(int width, int height, int64_t frame_index, int x, int y) {
    const PatternLayout l = pattern_layout(width, height, frame_index);
    if (inside(l.square, x, y)) return kSquareColour;
    if (inside(l.marker, x, y)) return kMarkerColour;
    return background(width, height, x, y);
}

// Draws one picture into a frame that already has its buffers. The result of paint is dropped, so
// the frame stays undrawn if its format is not supported.
void draw_pattern(AVFrame* frame, int64_t frame_index) {
    Painter p;
    p.paint(frame, frame_index, nullptr);
}

// The largest difference in a single channel: (10,20,30) against (12,15,30) gives 5.
int colour_distance(Rgb a, Rgb b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Locates the bright square by counting, per row and per column, the pixels whose three channels
// all reach 180, then taking the span of rows and columns with enough of them. Returns nothing
// when either direction has none.
std::optional<Box> find_square(const RgbImage& img) {
    std::vector<int> rows(static_cast<size_t>(img.height), 0), cols(static_cast<size_t>(img.width), 0);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const Rgb c = img.at(x, y);
            if (std::min({c.r, c.g, c.b}) >= 180) {
                ++rows[static_cast<size_t>(y)];
                ++cols[static_cast<size_t>(x)];
            }
        }
    auto span = [](const std::vector<int>& v, int* lo, int* hi) {
        *lo = -1;
        // A row or column needs three bright pixels, so a stray one or two from coding noise do
        // not widen the box. Gaps between the first and last hit are not looked at.
        for (int i = 0; i < static_cast<int>(v.size()); ++i)
            if (v[static_cast<size_t>(i)] >= 3) {
                if (*lo < 0) *lo = i;
                *hi = i;
            }
        return *lo >= 0;
    };
    int x0, x1 = 0, y0, y1 = 0;
    if (!span(cols, &x0, &x1) || !span(rows, &y0, &y1)) return std::nullopt;
    // Both ends are included, hence the + 1: columns 40 to 79 give a width of 40.
    return Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Runs a Writer and removes the partial file if it fails after the output was opened. The message
// goes into a local string first and reaches *error on failure alone.
bool make_media(const MediaSpec& spec, std::string* error) {
    std::string err;
    bool ok;
    bool created;
    {
        Writer w(spec);
        ok = w.run(&err);
        created = w.created();
    }  // the file is closed here
    if (!ok) {
        if (created) {
            std::error_code ec;
            // The form with ec does not throw. If the removal fails too, the caller still gets the
            // original error.
            std::filesystem::remove(spec.path, ec);
        }
        return fail(error, err);
    }
    return true;
}

bool write_srt(const std::string& path, const std::vector<Cue>& cues, std::string* error) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return fail(error, "cannot create " + path);
    auto stamp = [](double t) {
        // Rounds to whole milliseconds first and then splits: 3661.5 seconds become 3661500 and
        // print as 01:01:01,500. Rounding the parts separately could produce 1000 milliseconds.
        const int64_t ms = std::llround(t * 1000);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld,%03lld",
                      static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                      static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
        return std::string(buf);
    };
    int n = 1;
    for (const Cue& c : cues)
        out << n++ << "\n" << stamp(c.start) << " --> " << stamp(c.end) << "\n" << c.text << "\n\n";
    // Closing flushes the last buffered bytes, so an error such as a full disk shows up in the
    // test that follows.
    out.close();
    if (!out) return fail(error, "cannot write " + path);
    return true;
}

// Writes a damaged copy of src. Empty does not read src at all; the other kinds load the whole
// file into memory before dst is opened, so both paths may name the same file.
bool make_damaged(const std::string& src, const std::string& dst, DamageKind kind,
                  std::string* error) {
    std::vector<char> data;
    if (kind != DamageKind::Empty) {
        std::ifstream in(src, std::ios::binary);
        if (!in) return fail(error, "cannot read " + src);
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (data.size() < 64) return fail(error, src + " is too small to damage");
    }
    // The fixed seed makes the damage the same on each run, so a test that fails can be repeated.
    std::mt19937 rng(0x0ad5eedu);
    // Overwrites n bytes starting at from and stops at the end of the data, so callers need not
    // clip the length.
    auto scribble = [&](size_t from, size_t n) {
        for (size_t i = from; i < from + n && i < data.size(); ++i)
            data[i] = static_cast<char>(rng() & 0xff);
    };
    switch (kind) {
        case DamageKind::Truncated: data.resize(data.size() / 2); break;
        case DamageKind::Garbage: {
            // Hits one block in the middle, an eighth of the file but at least 16 bytes: in 8000
            // bytes, those from 3500 to 4499.
            const size_t n = std::max<size_t>(16, data.size() / 8);
            scribble(data.size() / 2 - n / 2, n);
            break;
        }
        // Spoils four tenths of the file and leaves the first and last three tenths whole: in 1000
        // bytes, those from 300 to 699.
        case DamageKind::MiddleOverwritten: scribble(data.size() * 3 / 10, data.size() * 4 / 10); break;
        case DamageKind::HeaderDestroyed: {
            // Some demuxers find their streams anywhere in the file (mp3 frames,
            // mpeg-4 start codes), so the damage grows until none claims it.
            size_t n = std::min<size_t>(data.size(), 4096);
            scribble(0, n);
            while (n < data.size() && recognised(data)) {
                // Scribbles the stretch from n to 2n and then doubles n: 4096, 8192, 16384 and so
                // on. The bytes before n are already random, and the loop ends at the latest when
                // n reaches the file size.
                scribble(n, n);
                n = std::min(data.size(), n * 2);
            }
            break;
        }
        case DamageKind::Empty: break;
    }
    std::ofstream out(dst, std::ios::binary | std::ios::trunc);
    if (!out) return fail(error, "cannot create " + dst);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) return fail(error, "cannot write " + dst);
    return true;
}

const StreamInfo* MediaInfo::find(AVMediaType type, int nth) const {
    // nth counts from 0 within the given type: the short-circuit lowers it only for matching
    // streams. The pointer goes into streams, so it is valid only as long as that list is
    // unchanged.
    for (const StreamInfo& s : streams)
        if (s.type == type && nth-- == 0) return &s;
    return nullptr;
}

int MediaInfo::count(AVMediaType type) const {
    return static_cast<int>(std::count_if(streams.begin(), streams.end(),
                                          [type](const StreamInfo& s) { return s.type == type; }));
}

// Describes a file from its headers and, if asked, by reading it through. If the file cannot be
// opened, opened stays unset and error says why.
MediaInfo probe_media(const std::string& path, Count count) {
    MediaInfo info;
    InputPtr ic = open_input(path, &info.error);
    if (!ic) return info;
    info.opened = true;
    info.format_name = ic->iformat->name;
    // The container's duration is in microseconds, while the durations of the streams below use
    // their own time bases. Unknown values keep the defaults.
    if (ic->duration != AV_NOPTS_VALUE) info.duration = seconds(ic->duration, AV_TIME_BASE_Q);
    info.tags = tags_of(ic->metadata);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        const AVCodecParameters* par = st->codecpar;
        StreamInfo s;
        s.index = static_cast<int>(i);
        s.type = par->codec_type;
        s.codec_name = avcodec_get_name(par->codec_id);
        s.disposition = st->disposition;
        s.tags = tags_of(st->metadata);
        if (st->start_time != AV_NOPTS_VALUE) s.start_time = seconds(st->start_time, st->time_base);
        if (st->duration != AV_NOPTS_VALUE) s.duration = seconds(st->duration, st->time_base);
        if (s.type == AVMEDIA_TYPE_VIDEO) {
            s.width = par->width;
            s.height = par->height;
            const char* pf = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format));
            s.pixel_format = pf ? pf : "";
            // An average rate with numerator 0 means it is unknown, and the base rate is used
            // instead.
            s.frame_rate = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
        } else if (s.type == AVMEDIA_TYPE_AUDIO) {
            s.sample_rate = par->sample_rate;
            s.channels = par->ch_layout.nb_channels;
            s.channel_layout = layout_name(par->ch_layout);
            const char* sf = av_get_sample_fmt_name(static_cast<AVSampleFormat>(par->format));
            s.sample_format = sf ? sf : "";
            s.frame_size = par->frame_size;
        }
        info.streams.push_back(std::move(s));
    }
    // Comes last, because it needs the finished stream list and reads the input to its end.
    if (count != Count::None) count_streams(ic.get(), info, count == Count::Frames);
    return info;
}

// Finds the frame nearest to secs, counted from the start of the stream. The first pass seeks to
// save decoding; a second pass without a seek follows if the first landed beyond the target or
// found no frame.
bool decode_video_frame(const std::string& path, double secs, DecodedFrame* out, std::string* error,
                        int stream_index) {
    Nearest n;
    for (bool seek : {true, false}) {
        // Opened afresh for each pass, so the second one starts at the beginning of the file with
        // a new decoder.
        InputPtr ic = open_input(path, error);
        if (!ic) return false;
        int idx = stream_index;
        // A negative stream_index picks the first video stream that is not cover art. An index
        // given by the caller is used as it is and may name a cover.
        for (unsigned i = 0; i < ic->nb_streams && idx < 0; ++i)
            if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                !(ic->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
                idx = static_cast<int>(i);
        if (idx < 0 || idx >= static_cast<int>(ic->nb_streams) ||
            ic->streams[idx]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            return fail(error, "no such video stream in " + path);
        const AVStream* st = ic->streams[idx];
        CodecPtr dec = open_decoder(st);
        if (!dec) return fail(error, "no decoder for the video stream of " + path);
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        bool seeked = false;
        if (seek && secs > 0 && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            // Converts the request to stream ticks and adds the stream's own start: 1.5 seconds at
            // 1/90000 are 135000 ticks after it.
            const int64_t target =
                start + av_rescale_q(std::llround(secs * AV_TIME_BASE), AV_TIME_BASE_Q, st->time_base);
            // The backward flag asks for a key frame at or before the target, since decoding has
            // to begin at one. If the seek fails, this pass reads on from where the file stands,
            // and no second pass is made.
            seeked = av_seek_frame(ic.get(), idx, target, AVSEEK_FLAG_BACKWARD) >= 0;
        }
        n = decode_nearest(ic.get(), idx, dec.get(), start, secs);
        // Some demuxers (mpegts) seek past the target; then read from the start.
        if (!seeked || (n.frame && n.first_time <= secs + 1e-6)) break;
    }
    if (!n.frame) return fail(error, "no video frame could be decoded from " + path);
    if (!to_rgb(n.frame.get(), &out->image, error)) return false;
    // The frame's own time, which can differ from the requested one by part of a frame or more
    // near the end of the file.
    out->time = n.time;
    return true;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, which avoids building a path directly under the root
    // folder.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/orv-testmedia-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // mkdtemp replaces the X characters in place, so it needs a writable, terminated buffer. When
    // the constructor throws, the destructor does not run, so nothing is removed.
    if (!mkdtemp(buf.data())) throw std::runtime_error("cannot create a folder from " + tmpl);
    dir_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Removes the folder with everything in it. The ec form keeps an error from throwing out of a
    // destructor, which would end the program.
    std::filesystem::remove_all(dir_, ec);
}

}  // namespace testmedia
