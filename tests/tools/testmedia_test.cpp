/*
 * Generates small media files from a MediaSpec and reads them back, so the generator, the prober,
 * the frame decoder, the damage maker and the command-line tool are checked against one another.
 * The usual path is make_media into a TempDir, probe_media for streams, counts and tags, then
 * decode_video_frame for a picture. The expected picture is computed rather than stored: a frame's
 * time gives its index, and pattern_layout and pattern_pixel say what that index must show. The
 * subtitle tests share the cue table kCues, and the libraries' log level is set once for the whole
 * process. Files must be made before they are probed or damaged, so those steps use ASSERT and end
 * the test when they fail.
 */
#include "tools/testmedia/testmedia.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace testmedia;
namespace fs = std::filesystem;

// libx265 3.5 leaks inside its own encoder open/close; nothing to free on our side.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace {

// Damaged files are meant to make the decoders complain.
class QuietLibraries : public ::testing::Environment {
public:
    // Runs once before the first test and lets only fatal and worse messages through. The level is
    // global to libavutil, so it holds for each test in this process.
    void SetUp() override { av_log_set_level(AV_LOG_FATAL); }
};
// The registration happens while globals are initialised, before the tests run. GoogleTest takes
// ownership of the environment and deletes it; the variable exists only to have an initialiser to
// run.
[[maybe_unused]] auto* const quiet_env = ::testing::AddGlobalTestEnvironment(new QuietLibraries);

// A file that cannot be opened reads as empty, just like a file of zero bytes. Callers therefore
// assert that the file was made before they compare contents.
std::vector<char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compares by value, so 50/2 matches 25/1. A zero denominator means no usable rate and matches
// nothing, not even another one.
bool same_rate(AVRational a, AVRational b) { return a.den && b.den && av_cmp_q(a, b) == 0; }

// Checks a decoded frame against the pattern; lossy codecs get a tolerance.
void expect_pattern(const DecodedFrame& f, AVRational rate, int tolerance) {
    const int w = f.image.width, h = f.image.height;
    // Rounds to the nearest frame because containers store times coarsely. At 30000/1001, frame 22
    // is due at 0.73407 s; stored as 0.734 s it gives 21.998, which still rounds to 22.
    const int64_t index = std::llround(f.time * av_q2d(rate));
    const PatternLayout l = pattern_layout(w, h, index);
    SCOPED_TRACE("frame " + std::to_string(index));

    // The square's place depends on the frame index, so this check also catches a picture from the
    // wrong time. The few pixels of slack cover edges blurred by lossy coding.
    const std::optional<Box> sq = find_square(f.image);
    // ASSERT returns from this helper only; the calling test carries on with its next frame.
    ASSERT_TRUE(sq.has_value());
    EXPECT_NEAR(sq->x, l.square.x, 3);
    EXPECT_NEAR(sq->y, l.square.y, 3);
    EXPECT_NEAR(sq->w, l.square.w, 4);
    EXPECT_NEAR(sq->h, l.square.h, 4);

    // Marker centre and the three other corners, a few pixels in.
    const int m = l.marker.w / 2;
    // The last point is the centre of the moving square. Points stay four pixels inside the edges,
    // away from border blur: at 320x240 they are (315,4), (4,235) and (315,235).
    const int pts[][2] = {{m, m}, {w - 5, 4}, {4, h - 5}, {w - 5, h - 5}, {l.square.x + l.square.w / 2, l.square.y + l.square.h / 2}};
    for (const auto& p : pts) {
        const Rgb want = pattern_pixel(w, h, index, p[0], p[1]);
        // The bound is inclusive, so a tolerance of 0 demands the exact colour.
        EXPECT_LE(colour_distance(f.image.at(p[0], p[1]), want), tolerance)
            << "at " << p[0] << "," << p[1];
    }
}

// One file to generate and what probing it must report. A row without audio leaves sample_rate and
// channels at 0, and the rate is checked only where there is video.
struct Combo {
    const char* file;
    const char* vcodec;  // nullptr: no video
    const char* acodec;  // nullptr: no audio
    int sample_rate;
    int channels;
    AVRational rate;
    double duration;
    // The codec as the prober names it, which can differ from the encoder asked for: libx264 must
    // come back as h264, flv as flv1.
    const char* want_video;
    const char* want_audio;
};

// Each row becomes a test named after its file, so file names must stay distinct once punctuation
// has turned into underscores. The extension selects the container, as no row sets a format.
const Combo kCombos[] = {
    {"mpeg4_aac.mp4", "mpeg4", "aac", 44100, 2, {25, 1}, 2.0, "mpeg4", "aac"},
    {"x264_aac_ntsc.mp4", "libx264", "aac", 48000, 2, {30000, 1001}, 1.5, "h264", "aac"},
    {"x265_aac.mp4", "libx265", "aac", 44100, 1, {25, 1}, 1.0, "hevc", "aac"},
    {"x264_vorbis.mkv", "libx264", "libvorbis", 44100, 2, {25, 1}, 2.0, "h264", "vorbis"},
    {"mpeg4_ac3_51.mkv", "mpeg4", "ac3", 48000, 6, {25, 1}, 2.0, "mpeg4", "ac3"},
    {"vp8_flac.mkv", "libvpx", "flac", 44100, 2, {24, 1}, 1.5, "vp8", "flac"},
    {"vp9_opus.webm", "libvpx-vp9", "libopus", 48000, 2, {25, 1}, 2.0, "vp9", "opus"},
    {"mpeg4_mp3.avi", "mpeg4", "libmp3lame", 44100, 2, {25, 1}, 2.0, "mpeg4", "mp3"},
    {"mjpeg_pcm.mov", "mjpeg", "pcm_s16le", 44100, 2, {25, 1}, 2.0, "mjpeg", "pcm_s16le"},
    {"mpeg2_mp2.ts", "mpeg2video", "mp2", 48000, 2, {25, 1}, 2.0, "mpeg2video", "mp2"},
    {"flv_aac.flv", "flv", "aac", 44100, 2, {25, 1}, 2.0, "flv1", "aac"},
    {"theora_vorbis.ogg", "libtheora", "libvorbis", 44100, 2, {25, 1}, 1.0, "theora", "vorbis"},
    {"aac.m4a", nullptr, "aac", 44100, 2, {25, 1}, 2.0, nullptr, "aac"},
    {"mp3.mp3", nullptr, "libmp3lame", 44100, 2, {25, 1}, 2.0, nullptr, "mp3"},
    {"mono.wav", nullptr, "pcm_s16le", 22050, 1, {25, 1}, 1.5, nullptr, "pcm_s16le"},
    {"adts.aac", nullptr, "aac", 44100, 2, {25, 1}, 2.0, nullptr, "aac"},
    {"opus.ogg", nullptr, "libopus", 48000, 2, {25, 1}, 2.0, nullptr, "opus"},
    {"ac3_51.mka", nullptr, "ac3", 48000, 6, {25, 1}, 1.0, nullptr, "ac3"},
    {"anim.gif", "gif", nullptr, 0, 0, {25, 1}, 1.0, "gif", nullptr},
    {"x264_only.mkv", "libx264", nullptr, 0, 0, {25, 1}, 2.0, "h264", nullptr},
    {"png_only.mov", "png", nullptr, 0, 0, {10, 1}, 1.0, "png", nullptr},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Combo's namespace.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const Combo& c, std::ostream* os) { *os << c.file; }

class Combos : public ::testing::TestWithParam<Combo> {};

// Builds the row's file, probes it with full decoding, checks each stream against the row and then
// compares two decoded pictures with the pattern.
TEST_P(Combos, StreamsDurationsAndPicture) {
    const Combo& c = GetParam();
    TempDir dir;
    MediaSpec spec;
    spec.path = dir.path(c.file);
    spec.duration = c.duration;
    // A null codec switches the stream off; the spec's other fields for that stream then keep
    // their defaults.
    spec.video = c.vcodec != nullptr;
    if (c.vcodec) spec.video_codec = c.vcodec;
    spec.frame_rate = c.rate;
    spec.audio = c.acodec != nullptr;
    if (c.acodec) {
        spec.audio_codec = c.acodec;
        spec.sample_rate = c.sample_rate;
        spec.channels = c.channels;
    }
    std::string error;
    ASSERT_TRUE(make_media(spec, &error)) << error;

    const MediaInfo info = probe_media(spec.path, Count::Frames);
    ASSERT_TRUE(info.opened) << info.error;
    EXPECT_TRUE(info.error.empty()) << info.error;
    // The two flags add up as 0 or 1, so a file with both streams must have exactly two and no
    // extra ones.
    ASSERT_EQ(info.streams.size(), size_t(spec.video) + size_t(spec.audio));

    double tolerance = 0;  // one frame of the coarsest stream
    if (const StreamInfo* v = info.find(AVMEDIA_TYPE_VIDEO)) {
        // The total alone would also accept a video stream in place of the audio stream asked for.
        ASSERT_TRUE(spec.video);
        EXPECT_EQ(v->codec_name, c.want_video);
        EXPECT_EQ(v->width, 320);
        EXPECT_EQ(v->height, 240);
        EXPECT_TRUE(same_rate(v->frame_rate, c.rate)) << v->frame_rate.num << "/" << v->frame_rate.den;
        // The count rounds to whole frames: 1.5 s at 30000/1001 is 44.955, so 45 frames are
        // expected.
        EXPECT_EQ(v->frames, std::llround(c.duration * av_q2d(c.rate)));
        EXPECT_EQ(v->decode_errors, 0);
        const double frame = 1 / av_q2d(c.rate);
        // Measured from the stream's first timestamp, so a container whose clock starts above zero
        // passes too. Half a frame leaves room for rounding to whole frames: 45 NTSC frames last
        // 1.5015 s for the 1.5 s asked.
        EXPECT_NEAR(v->end_time - v->first_time, c.duration, frame / 2);
        tolerance = std::max(tolerance, frame);
    }
    if (const StreamInfo* a = info.find(AVMEDIA_TYPE_AUDIO)) {
        ASSERT_TRUE(spec.audio);
        EXPECT_EQ(a->codec_name, c.want_audio);
        EXPECT_EQ(a->sample_rate, c.sample_rate);
        EXPECT_EQ(a->channels, c.channels);
        EXPECT_EQ(a->decode_errors, 0);
        // Decoders may keep the last frame's padding (and priming, where the
        // container cannot mark it), never more than one encoder frame.
        const int frame = std::max(a->frame_size, 1152);
        // Samples are counted per channel. For 2 s at 44100 Hz with a 1152-sample frame, 88200 are
        // wanted and 87624 to 89352 pass: half a frame may be missing, a whole one may be extra.
        const int64_t want = std::llround(c.duration * c.sample_rate);
        EXPECT_GE(a->samples, want - frame / 2);
        EXPECT_LE(a->samples, want + frame);
        // Audio contributes two frames, one each for padding and priming. With 1152 samples at
        // 44100 Hz that is 0.052 s, more than a 25 fps picture's 0.04 s, so audio sets the limit
        // there.
        tolerance = std::max(tolerance, 2.0 * frame / c.sample_rate);
    }
    EXPECT_NEAR(info.duration, c.duration, tolerance);

    if (spec.video) {
        // Only PNG is held to exact colours; every other encoder in the table, GIF included, gets
        // a tolerance of 48.
        const bool lossless = std::string(c.vcodec) == "png";
        const double fps = av_q2d(c.rate);
        // The second time is moved onto a frame boundary near the middle, so that the decoder has
        // one clear answer. For the 1 s GIF, 0.5 s is 12.5 frames, which rounds to frame 13 at
        // 0.52 s.
        for (double t : {0.0, std::round(c.duration / 2 * fps) / fps}) {
            DecodedFrame f;
            ASSERT_TRUE(decode_video_frame(spec.path, t, &f, &error)) << error;
            EXPECT_NEAR(f.time, t, 0.5 / av_q2d(c.rate));
            expect_pattern(f, c.rate, lossless ? 0 : 48);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Generator, Combos, ::testing::ValuesIn(kCombos),
                         [](const ::testing::TestParamInfo<Combo>& p) {
                             // Test names may not contain dots, so "aac.m4a" becomes "aac_m4a".
                             // The cast matters because isalnum is undefined for negative char
                             // values.
                             std::string n = p.param.file;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// PNG loses nothing, so each pixel can be compared exactly. The expected times of index / 25 rest
// on the spec's default frame rate, which this test leaves alone.
TEST(Pattern, LosslessFramesMatchExactlyAndMove) {
    TempDir dir;
    MediaSpec spec;
    spec.path = dir.path("lossless.mov");
    spec.width = 161;  // odd: rows are padded in frame buffers
    spec.height = 97;
    spec.video_codec = "png";
    spec.audio = false;
    spec.duration = 2;
    std::string error;
    ASSERT_TRUE(make_media(spec, &error)) << error;

    // 1.01 s is nearer frame 25, 1.03 s nearer frame 26.
    std::optional<int> last_x;
    // 1.96 s is frame 49, the last of the 50 that 2 s at 25 fps hold. The times must ascend, since
    // each square is compared with the one before. The first pair names the element type for the
    // others.
    for (auto [t, index] : {std::pair{0.0, 0}, {1.01, 25}, {1.03, 26}, {1.96, 49}}) {
        DecodedFrame f;
        ASSERT_TRUE(decode_video_frame(spec.path, t, &f, &error)) << error;
        ASSERT_EQ(f.image.width, spec.width);
        ASSERT_EQ(f.image.height, spec.height);
        EXPECT_DOUBLE_EQ(f.time, index / 25.0);
        // Mismatches are counted and reported once per frame; an expectation for each of the 161 x
        // 97 pixels could print 15617 failures.
        int wrong = 0;
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x)
                wrong += colour_distance(f.image.at(x, y), pattern_pixel(spec.width, spec.height, index, x, y)) != 0;
        EXPECT_EQ(wrong, 0) << "frame " << index;
        const auto sq = find_square(f.image);
        ASSERT_TRUE(sq.has_value());
        // The first frame has no predecessor to compare with, hence the optional.
        if (last_x) {
            EXPECT_GT(sq->x, *last_x) << "square should move right";
        }
        last_x = sq->x;
    }
}

TEST(Pattern, CornersTellFlipsAndRotationsApart) {
    const int w = 320, h = 240;
    // The order is top left, top right, bottom left, bottom right. All six pairs must differ
    // clearly, so that any flip or quarter turn puts a wrong colour into some corner.
    const Rgb corners[] = {pattern_pixel(w, h, 0, 0, 0), pattern_pixel(w, h, 0, w - 1, 0),
                           pattern_pixel(w, h, 0, 0, h - 1), pattern_pixel(w, h, 0, w - 1, h - 1)};
    EXPECT_EQ(colour_distance(corners[0], kMarkerColour), 0);
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_GE(colour_distance(corners[i], corners[j]), 150) << i << " vs " << j;
    // The square never overlaps the marker, whatever the frame.
    for (int64_t n : {0, 1, 7, 70, 1000, -3}) {
        // The indices include large ones and a negative one: the layout must keep the square
        // inside the picture for those as well.
        const PatternLayout l = pattern_layout(w, h, n);
        EXPECT_GE(l.square.y, l.marker.y + l.marker.h);
        EXPECT_GE(l.square.x, 0);
        EXPECT_LE(l.square.x + l.square.w, w);
    }
    // Neighbouring frames must differ in position, or a check of the square could not notice a
    // decoder that is one frame off.
    EXPECT_NE(pattern_layout(w, h, 1).square.x, pattern_layout(w, h, 2).square.x);
}

TEST(Pattern, DrawsIntoPaddedAndYuvFrames) {
    const int w = 50, h = 36;
    // Returns a frame the caller owns and must release with av_frame_free. The buffer check is an
    // EXPECT because ASSERT cannot be used in a lambda that returns a value.
    auto frame_of = [&](AVPixelFormat fmt) {
        AVFrame* f = av_frame_alloc();
        f->format = fmt;
        f->width = w;
        f->height = h;
        EXPECT_EQ(av_frame_get_buffer(f, 64), 0);
        return f;
    };
    AVFrame* rgb = frame_of(AV_PIX_FMT_RGB24);
    // Guards the test's premise: a row's 150 bytes of pixels, aligned to 64, take at least 192, so
    // code that ignores linesize would draw skewed rows.
    ASSERT_GT(rgb->linesize[0], w * 3);
    draw_pattern(rgb, 9);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are linesize bytes apart, not w * 3; the bytes in between are padding and are
            // not compared.
            const uint8_t* p = rgb->data[0] + y * rgb->linesize[0] + x * 3;
            wrong += colour_distance({p[0], p[1], p[2]}, pattern_pixel(w, h, 9, x, y)) != 0;
        }
    EXPECT_EQ(wrong, 0);
    av_frame_free(&rgb);

    AVFrame* yuv = frame_of(AV_PIX_FMT_YUV420P);
    draw_pattern(yuv, 9);
    const PatternLayout l = pattern_layout(w, h, 9);
    // Reads the brightness plane only, which has full resolution in YUV420P. That is enough to
    // tell the white square from the blue marker; the two colour planes are not checked.
    auto luma = [&](int x, int y) { return yuv->data[0][y * yuv->linesize[0] + x]; };
    EXPECT_GT(luma(l.square.x + l.square.w / 2, l.square.y + l.square.h / 2), 220);  // white
    EXPECT_LT(luma(l.marker.w / 2, l.marker.h / 2), 50);                            // blue
    av_frame_free(&yuv);
}

struct TagCase {
    const char* file;
    const char* acodec;
    bool video;
};

// Writes the same tags to several containers and reads them back. The accented artist shows that
// text beyond ASCII survives.
TEST(Generator, TagsAndLanguages) {
    const TagCase cases[] = {
        {"t.mp4", "aac", true}, {"t.mkv", "aac", true}, {"t.mp3", "libmp3lame", false},
        {"t.ogg", "libvorbis", false}, {"t.m4a", "aac", false},
    };
    TempDir dir;
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.file);
        MediaSpec spec;
        spec.path = dir.path(c.file);
        spec.video = c.video;
        spec.audio_codec = c.acodec;
        spec.duration = 0.5;
        spec.tags = {{"title", "Orvandel test"}, {"artist", "Äöü Ünïcode"}};
        spec.video_language = "eng";
        spec.audio_language = "jpn";
        std::string error;
        ASSERT_TRUE(make_media(spec, &error)) << error;
        const MediaInfo info = probe_media(spec.path);
        ASSERT_TRUE(info.opened) << info.error;
        // Ogg keeps tags per stream; elsewhere they belong to the container.
        const Tags& tags = info.format_name == "ogg" ? info.find(AVMEDIA_TYPE_AUDIO)->tags : info.tags;
        // Looks up only the tags that were asked for, so others that a muxer adds do no harm.
        for (const auto& [k, v] : spec.tags) {
            auto it = tags.find(k);
            ASSERT_NE(it, tags.end()) << k;
            EXPECT_EQ(it->second, v);
        }
        if (info.format_name == "ogg" || info.format_name == "mp3") continue;  // no language field
        // A missing tag makes at() throw, which GoogleTest reports as a failure of this test.
        EXPECT_EQ(info.find(AVMEDIA_TYPE_AUDIO)->tags.at("language"), "jpn");
        if (c.video) {
            EXPECT_EQ(info.find(AVMEDIA_TYPE_VIDEO)->tags.at("language"), "eng");
        }
    }
}

struct CoverCase {
    const char* file;
    const char* acodec;
    const char* cover;
};

// Covers are stored as a video stream with a single packet, so each file must show one audio
// stream and one video stream carrying the attached-picture flag.
TEST(Generator, CoverArtIsAnAttachedPicture) {
    const CoverCase cases[] = {
        {"cover.mp3", "libmp3lame", "mjpeg"},
        {"cover_png.mp3", "libmp3lame", "png"},
        {"cover.m4a", "aac", "png"},
        {"cover.mka", "flac", "mjpeg"},
    };
    TempDir dir;
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.file);
        MediaSpec spec;
        spec.path = dir.path(c.file);
        spec.video = false;
        spec.audio_codec = c.acodec;
        spec.cover_art = true;
        spec.cover_codec = c.cover;
        spec.cover_width = 96;
        spec.cover_height = 80;
        std::string error;
        ASSERT_TRUE(make_media(spec, &error)) << error;
        const MediaInfo info = probe_media(spec.path, Count::Packets);
        ASSERT_TRUE(info.opened) << info.error;
        ASSERT_EQ(info.count(AVMEDIA_TYPE_AUDIO), 1);
        ASSERT_EQ(info.count(AVMEDIA_TYPE_VIDEO), 1);
        const StreamInfo& pic = *info.find(AVMEDIA_TYPE_VIDEO);
        EXPECT_TRUE(pic.disposition & AV_DISPOSITION_ATTACHED_PIC);
        EXPECT_EQ(pic.codec_name, c.cover);
        EXPECT_EQ(pic.width, 96);
        EXPECT_EQ(pic.height, 80);
        EXPECT_EQ(pic.packets, 1);
        // One still picture must not stretch the file beyond the length of its audio.
        EXPECT_NEAR(info.duration, spec.duration, 0.05);

        DecodedFrame f;
        // The stream index has to be given for a cover: the default choice passes over attached
        // pictures, as the check after the loop shows on cover.mp3.
        ASSERT_TRUE(decode_video_frame(spec.path, 0, &f, &error, pic.index)) << error;
        EXPECT_LE(colour_distance(f.image.at(4, 4), kMarkerColour), 40);
        // The cover is the pattern's frame 0. In a 96x80 picture (91,75) lies four pixels inside
        // the far corner, as (4,4) does at the near one.
        EXPECT_LE(colour_distance(f.image.at(91, 75), pattern_pixel(96, 80, 0, 91, 75)), 40);
    }
    // Without an attached picture there is no video stream to find by default.
    DecodedFrame f;
    std::string error;
    EXPECT_FALSE(decode_video_frame(dir.path("cover.mp3"), 0, &f, &error));
}

// The cues cover a plain line, a line break, and accents with an ampersand, which WebVTT has to
// escape. They ascend without overlapping and end at 2.9 s, inside the 3 s clip that carries them.
const std::vector<Cue> kCues = {
    {0.5, 1.25, "First cue"},
    {1.5, 2.0, "Two\nlines"},
    {2.4, 2.9, "Ünïcode & more"},
};

// Needs a probe made with Count::Frames. The sizes are asserted first because the loop indexes
// both lists; the millisecond of slack matches the finest step SRT can store.
void expect_cues(const StreamInfo& s) {
    ASSERT_EQ(s.cues.size(), kCues.size());
    EXPECT_EQ(s.frames, static_cast<int64_t>(kCues.size()));
    for (size_t i = 0; i < kCues.size(); ++i) {
        EXPECT_NEAR(s.cues[i].start, kCues[i].start, 0.001) << i;
        EXPECT_NEAR(s.cues[i].end, kCues[i].end, 0.001) << i;
        EXPECT_EQ(s.cues[i].text, kCues[i].text) << i;
    }
}

TEST(Generator, SubtitleStreams) {
    const std::pair<const char*, const char*> cases[] = {
        {"subs.mp4", "mov_text"}, {"subs.mkv", "subrip"}, {"subs_ass.mkv", "ass"}, {"subs.webm", "webvtt"}};
    TempDir dir;
    for (const auto& [file, codec] : cases) {
        SCOPED_TRACE(file);
        MediaSpec spec;
        spec.path = dir.path(file);
        spec.duration = 3;
        // WebM takes neither H.264 nor AAC, so this row swaps both encoders; Opus in turn does not
        // accept 44100 Hz.
        if (std::string(file).ends_with(".webm")) {
            spec.video_codec = "libvpx-vp9";
            spec.audio_codec = "libopus";
            spec.sample_rate = 48000;
        }
        spec.subtitles = kCues;
        // Only the ASS row names its codec. The other rows leave the field alone and so check
        // which codec the generator picks for each container.
        if (std::string(codec) == "ass") spec.subtitle_codec = "ass";
        spec.subtitle_language = "fra";
        std::string error;
        ASSERT_TRUE(make_media(spec, &error)) << error;
        const MediaInfo info = probe_media(spec.path, Count::Frames);
        ASSERT_TRUE(info.opened) << info.error;
        ASSERT_EQ(info.count(AVMEDIA_TYPE_SUBTITLE), 1);
        const StreamInfo& s = *info.find(AVMEDIA_TYPE_SUBTITLE);
        EXPECT_EQ(s.codec_name, codec);
        // Tests for the tag before reading it, so a missing language shows up as an empty string
        // in the comparison instead of an exception.
        EXPECT_EQ(s.tags.count("language") ? s.tags.at("language") : "", "fra");
        expect_cues(s);
        // 3 s at the default 25 fps: adding subtitles must not cost any pictures.
        EXPECT_EQ(info.find(AVMEDIA_TYPE_VIDEO)->frames, 75);
    }
}

TEST(Generator, SrtFile) {
    TempDir dir;
    const std::string path = dir.path("cues.srt");
    std::string error;
    ASSERT_TRUE(write_srt(path, kCues, &error)) << error;
    const std::vector<char> bytes = read_file(path);
    const std::string text(bytes.begin(), bytes.end());
    // These 48 characters pin down the format: numbering from 1, a comma before the milliseconds,
    // an empty line between cues, and 1.25 s written as 00:00:01,250.
    EXPECT_EQ(text.substr(0, 48), "1\n00:00:00,500 --> 00:00:01,250\nFirst cue\n\n2\n00:");
    const MediaInfo info = probe_media(path, Count::Frames);
    ASSERT_TRUE(info.opened) << info.error;
    ASSERT_EQ(info.streams.size(), 1u);
    EXPECT_EQ(info.streams[0].codec_name, "subrip");
    expect_cues(info.streams[0]);
    // The folder does not exist, and the writer has to report that rather than succeed.
    EXPECT_FALSE(write_srt(dir.path("missing/cues.srt"), kCues, &error));
}

struct DamageCase {
    const char* name;
    DamageKind kind;
    const char* source;
    bool opens;
};

// Damages good files in each way, checks which bytes changed, then checks how the prober and the
// decoder cope with the result.
TEST(Damage, EachKind) {
    const DamageCase cases[] = {
        {"truncated mkv", DamageKind::Truncated, "src.mkv", true},
        {"truncated mp4 loses its index", DamageKind::Truncated, "src.mp4", false},
        {"garbage mkv", DamageKind::Garbage, "src.mkv", true},
        {"garbage mp4", DamageKind::Garbage, "src.mp4", true},
        {"middle mkv", DamageKind::MiddleOverwritten, "src.mkv", true},
        {"header mkv", DamageKind::HeaderDestroyed, "src.mkv", false},
        {"header mp4", DamageKind::HeaderDestroyed, "src.mp4", false},
        {"header avi", DamageKind::HeaderDestroyed, "src.avi", false},
        {"header mp3", DamageKind::HeaderDestroyed, "src.mp3", false},
        {"empty", DamageKind::Empty, "src.mkv", false},
    };
    TempDir dir;
    std::string error;
    // The sources are made once and shared by the cases, so make_damaged must leave them untouched
    // and write only its copy.
    for (const char* src : {"src.mkv", "src.mp4", "src.avi", "src.mp3"}) {
        MediaSpec spec;
        spec.path = dir.path(src);
        spec.video = std::string(src) != "src.mp3";
        if (!spec.video) spec.audio_codec = "libmp3lame";
        ASSERT_TRUE(make_media(spec, &error)) << error;
    }
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = dir.path(c.source);
        // The copy keeps the source's extension. Cases with the same source overwrite the same
        // copy, so each must finish with it before the next begins.
        const std::string dst = dir.path(std::string("damaged_") + c.source);
        ASSERT_TRUE(make_damaged(src, dst, c.kind, &error)) << error;
        const std::vector<char> a = read_file(src), b = read_file(dst);
        switch (c.kind) {
            case DamageKind::Truncated:
                EXPECT_EQ(b.size(), a.size() / 2);
                EXPECT_TRUE(std::equal(b.begin(), b.end(), a.begin()));
                break;
            case DamageKind::Garbage:
                // Equal sizes are asserted because the comparisons below walk both buffers at the
                // same offsets.
                ASSERT_EQ(b.size(), a.size());
                // Only the middle third may change. The MP4 that loses its index when cut in half
                // still opens here, since its tail survives.
                EXPECT_TRUE(std::equal(a.begin(), a.begin() + a.size() / 3, b.begin())) << "head kept";
                EXPECT_TRUE(std::equal(a.end() - a.size() / 3, a.end(), b.end() - a.size() / 3)) << "tail kept";
                EXPECT_NE(a, b);
                break;
            case DamageKind::MiddleOverwritten:
                ASSERT_EQ(b.size(), a.size());
                EXPECT_TRUE(std::equal(a.begin(), a.begin() + a.size() * 3 / 10, b.begin())) << "head kept";
                // The added 1 allows for integer division. With 1005 bytes, 3015 / 10 is 301, so
                // the last 300 bytes are compared.
                EXPECT_TRUE(std::equal(a.end() - a.size() * 3 / 10 + 1, a.end(), b.end() - a.size() * 3 / 10 + 1))
                    << "tail kept";
                EXPECT_NE(a, b);
                break;
            case DamageKind::HeaderDestroyed:
                ASSERT_EQ(b.size(), a.size());
                // One changed byte among the first 16 is enough to pass; whether that really stops
                // the file from opening is checked by the probe below.
                EXPECT_FALSE(std::equal(a.begin(), a.begin() + 16, b.begin()));
                break;
            case DamageKind::Empty: EXPECT_TRUE(b.empty()); break;
        }

        const MediaInfo whole = probe_media(src, Count::Frames);
        const MediaInfo info = probe_media(dst, Count::Frames);
        ASSERT_EQ(info.opened, c.opens) << info.error;
        if (!c.opens) {
            // A file that does not open must give a reason, and decoding must refuse it as well.
            EXPECT_FALSE(info.error.empty());
            DecodedFrame f;
            EXPECT_FALSE(decode_video_frame(dst, 0, &f, &error));
            continue;
        }
        ASSERT_EQ(info.streams.size(), whole.streams.size());
        // The rows that open come from src.mkv and src.mp4, both made with video, so there is a
        // stream to find in either file.
        const StreamInfo& v = *info.find(AVMEDIA_TYPE_VIDEO);
        const StreamInfo& full = *whole.find(AVMEDIA_TYPE_VIDEO);
        EXPECT_GT(v.frames, 0);
        if (c.kind == DamageKind::Truncated) {
            // Half of the bytes should hold roughly half of the frames, as bitrate is uneven. If
            // the whole file had 50, then 13 to 36 would pass.
            EXPECT_LT(v.frames, full.frames * 3 / 4);
            EXPECT_GT(v.frames, full.frames / 4);
        } else {
            // Garbage costs packets (the demuxer resyncs) or decodes badly.
            int damage = 0;
            // Adds up errors, corrupt frames and frames missing against the whole file: 2 errors
            // and 3 lost frames make 5. Streams are paired by index, which the equal stream count
            // above permits.
            for (size_t i = 0; i < info.streams.size(); ++i)
                damage += info.streams[i].decode_errors + info.streams[i].corrupt_frames +
                          int(whole.streams[i].frames - info.streams[i].frames);
            EXPECT_GT(damage, 0);
        }
    }
    EXPECT_FALSE(make_damaged(dir.path("nope.mkv"), dir.path("x.mkv"), DamageKind::Garbage, &error));
    // The message must name the source that could not be read.
    EXPECT_NE(error.find("nope.mkv"), std::string::npos);
}

// The garbage has to be the same on each run; otherwise the outcomes expected in EachKind could
// change from one run to the next.
TEST(Damage, IsRepeatable) {
    TempDir dir;
    MediaSpec spec;
    spec.path = dir.path("src.mkv");
    std::string error;
    ASSERT_TRUE(make_media(spec, &error)) << error;
    ASSERT_TRUE(make_damaged(spec.path, dir.path("a.mkv"), DamageKind::Garbage, &error));
    ASSERT_TRUE(make_damaged(spec.path, dir.path("b.mkv"), DamageKind::Garbage, &error));
    EXPECT_EQ(read_file(dir.path("a.mkv")), read_file(dir.path("b.mkv")));
}

struct ErrorCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; kCues is reachable
    // because it is a global.
    void (*edit)(MediaSpec&);
    const char* file;
    const char* want;  // part of the message
};

// Each row starts from a default spec and spoils one thing. Several rely on those defaults: the
// WAV row on video being on, the Opus row on 44100 Hz.
TEST(Generator, ClearErrorsAndNoFileLeft) {
    const ErrorCase cases[] = {
        {"unknown video encoder", [](MediaSpec& s) { s.video_codec = "no_such_codec"; }, "a.mp4", "no_such_codec"},
        {"encoder absent from this build", [](MediaSpec& s) { s.audio_codec = "libfdk_aac"; }, "a.mp4", "not available"},
        {"audio encoder as video", [](MediaSpec& s) { s.video_codec = "aac"; }, "a.mp4", "not a video encoder"},
        {"video in wav", [](MediaSpec& s) { s.audio_codec = "pcm_s16le"; }, "a.wav", "cannot carry"},
        {"opus at 44.1 kHz", [](MediaSpec& s) { s.audio_codec = "libopus"; }, "a.mkv", "44100"},
        {"5.1 mp3", [](MediaSpec& s) { s.audio_codec = "libmp3lame"; s.channels = 6; }, "a.mkv", "6 channels"},
        {"unknown extension", [](MediaSpec&) {}, "a.nothing", "no muxer"},
        {"unknown muxer", [](MediaSpec& s) { s.format = "nope"; }, "a.mp4", "'nope'"},
        {"subtitles in avi", [](MediaSpec& s) { s.subtitles = kCues; }, "a.avi", "subtitle"},
        {"cover in avi", [](MediaSpec& s) { s.cover_art = true; }, "a.avi", "cover"},
        {"missing folder", [](MediaSpec&) {}, "missing/a.mp4", "cannot create"},
        {"zero duration", [](MediaSpec& s) { s.duration = 0; }, "a.mp4", "duration"},
        {"tiny picture", [](MediaSpec& s) { s.width = 8; }, "a.mp4", "16x16"},
        {"unknown encoder option", [](MediaSpec& s) { s.video_options = {{"bogus_opt", "1"}}; }, "a.mp4", "bogus_opt"},
        {"pixel format the encoder refuses", [](MediaSpec& s) { s.pixel_format = "rgb24"; }, "a.mp4", "rgb24"},
        {"nothing to write", [](MediaSpec& s) { s.video = s.audio = false; }, "a.mp4", "nothing"},
    };
    TempDir dir;
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        MediaSpec spec;
        spec.path = dir.path(c.file);
        c.edit(spec);
        std::string error;
        EXPECT_FALSE(make_media(spec, &error));
        EXPECT_NE(error.find(c.want), std::string::npos) << error;
        // Most rows share the name a.mp4, so a file left behind by one failure would also fail the
        // rows after it.
        EXPECT_FALSE(fs::exists(spec.path));
    }
}

TEST(Probe, MissingFile) {
    const MediaInfo info = probe_media("/nonexistent/file.mp4");
    EXPECT_FALSE(info.opened);
    EXPECT_NE(info.error.find("/nonexistent/file.mp4"), std::string::npos);
}

// Points TMPDIR at a folder of the test's own, so the parent of new TempDirs is known and the
// user's folder is not involved.
TEST(TempDirTest, UniqueUnderTmpdirAndRemoved) {
    TempDir outer;
    const char* old = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the string getenv returned. After that the old
    // pointer serves only to tell whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("TMPDIR", outer.dir().c_str(), 1);
    std::string a_dir, b_dir;
    {
        // The inner scope makes both destructors run before the checks at the end. The file in a
        // subfolder means that removal has to be recursive.
        TempDir a, b;
        a_dir = a.dir();
        b_dir = b.dir();
        EXPECT_NE(a_dir, b_dir);
        EXPECT_EQ(fs::path(a_dir).parent_path(), fs::path(outer.dir()));
        EXPECT_EQ(a.path("x.mp4"), a_dir + "/x.mp4");
        fs::create_directory(a.path("sub"));
        std::ofstream(a.path("sub/file")) << "data";
        EXPECT_TRUE(fs::exists(a.path("sub/file")));
    }
    // Later tests in this process use TMPDIR too. The checks above are EXPECTs, so a failed one
    // still reaches this line; a variable that was unset is removed again rather than left empty.
    if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
    EXPECT_FALSE(fs::exists(a_dir));
    EXPECT_FALSE(fs::exists(b_dir));
}

TEST(MkMedia, MakesTheFileAsked) {
    TempDir dir;
    const std::string out = dir.path("cli.mkv");
    // The command goes through the shell, hence the single quotes around the cue, which contains a
    // space, and around the output path.
    const std::string cmd = std::string(ORV_MKMEDIA) +
                            " --size 160x120 --rate 10 --duration 1 --vcodec libx264 --acodec libopus"
                            " --sample-rate 48000 --channels 1 --tag title=Cli --sub '0.2,0.8,Hi there' '" +
                            out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const MediaInfo info = probe_media(out, Count::Frames);
    ASSERT_TRUE(info.opened) << info.error;
    const StreamInfo* v = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->width, 160);
    EXPECT_EQ(v->height, 120);
    // One second at --rate 10, which shows that the option replaced the default of 25.
    EXPECT_EQ(v->frames, 10);
    ASSERT_NE(info.find(AVMEDIA_TYPE_AUDIO), nullptr);
    EXPECT_EQ(info.find(AVMEDIA_TYPE_AUDIO)->channels, 1);
    ASSERT_NE(info.find(AVMEDIA_TYPE_SUBTITLE), nullptr);
    EXPECT_EQ(info.find(AVMEDIA_TYPE_SUBTITLE)->cues.at(0).text, "Hi there");
    EXPECT_EQ(info.tags.at("title"), "Cli");

    // The encoder is unknown, so the tool must exit with a failure and leave no file. Its expected
    // complaint is kept out of the test's output.
    const std::string bad = std::string(ORV_MKMEDIA) + " --vcodec no_such_codec '" + dir.path("bad.mp4") +
                            "' 2>/dev/null";
    EXPECT_NE(std::system(bad.c_str()), 0);
    EXPECT_FALSE(fs::exists(dir.path("bad.mp4")));
}

}  // namespace
