// Conversions and stream copies through ffmpeg_main on generated media,
// checked by probing and decoding the outputs.
#include <cmath>

#include "tests/engine/e2e_support.h"

using testmedia::Count;
using testmedia::MediaInfo;
using testmedia::probe_media;

namespace {

// Generates one short clip per suite, runs ffmpeg command lines on it through e2e::run_engine,
// then probes or decodes what was written. A test builds its arguments, requires a zero return
// code, and only then looks at the output. The static folder and clip are shared, so out() works
// only between suite set-up and tear-down, and tests read the clip but write under names of their
// own. Expected values follow from the clip: 50 frames at 25 per second, so 2 seconds, at 160x120.
class Convert : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        av_log_set_level(AV_LOG_ERROR);
        // The folder comes first: the clip on the next line is written into it, and out()
        // dereferences this pointer.
        dir_ = new testmedia::TempDir;
        input_ = e2e::make_media_file(e2e::small_clip(dir_->path("in.mp4")));
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string out(const std::string &name) { return dir_->path(name); }

    static testmedia::TempDir *dir_;
    static std::string input_;
};
testmedia::TempDir *Convert::dir_ = nullptr;
std::string Convert::input_;

// One row of the table. The options go between the input and the output path. The encoders are
// those a build may lack, named as encoders, while video and audio hold the codec names the probe
// reports: libxvid is expected to read back as mpeg4.
struct Conversion {
    const char *name;
    const char *file;
    std::vector<std::string> options;
    std::vector<const char *> encoders;
    const char *format; // demuxer name reported by the probe
    const char *video;  // codec name, or nullptr for no video
    const char *audio;
};

// GoogleTest treats this as a separate suite, so the inherited set-up runs again for it and makes
// a new folder and clip. Suites run one after the other, which lets both use the same static
// members.
class ConvertTable : public Convert, public ::testing::WithParamInterface<Conversion> {};

TEST_P(ConvertTable, GivesACompletePlayableFile)
{
    const Conversion &c = GetParam();
    // One missing encoder skips the whole row. The ts row lists none, so it runs in every build.
    for (const char *enc : c.encoders)
        if (!e2e::has_encoder(enc))
            GTEST_SKIP() << "encoder " << enc << " is not in this build";

    std::vector<std::string> args = {"-i", input_};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const std::string path = out(c.file);
    args.insert(args.end(), {"-y", path});
    ASSERT_EQ(e2e::run_engine(args), 0);

    MediaInfo info = probe_media(path, Count::Frames);
    ASSERT_TRUE(info.opened) << info.error;
    // The probe gives the demuxer's full name list, so the mp4 row has to spell out the whole
    // comma-separated string.
    EXPECT_EQ(info.format_name, c.format);
    const testmedia::StreamInfo *v = info.find(AVMEDIA_TYPE_VIDEO);
    const testmedia::StreamInfo *a = info.find(AVMEDIA_TYPE_AUDIO);
    if (c.video) {
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->codec_name, c.video);
        EXPECT_EQ(v->width, 160);
        EXPECT_EQ(v->height, 120);
        EXPECT_EQ(v->frames, 50); // every frame, the delayed ones included
        EXPECT_EQ(v->decode_errors, 0);
    } else {
        // A row without a video codec, such as mp3 with -vn, must produce no video stream at all.
        EXPECT_EQ(v, nullptr);
    }
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->codec_name, c.audio);
    EXPECT_EQ(a->decode_errors, 0);
    // Stops the test before the division below could divide by zero.
    ASSERT_GT(a->sample_rate, 0);
    // Length is taken from decoded samples, not from timestamps: 96000 samples at 48000 Hz give
    // 2.0. The tolerance leaves room for the padding audio encoders add in whole frames.
    EXPECT_NEAR(static_cast<double>(a->samples) / a->sample_rate, 2.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, ConvertTable,
    ::testing::Values(Conversion{"mp4", "out.mp4", {"-c:v", "libx264", "-c:a", "aac"}, {"libx264"},
                                 "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},
                      Conversion{"mkv", "out.mkv", {"-c:v", "libx264", "-c:a", "libvorbis"}, {"libx264", "libvorbis"},
                                 "matroska,webm", "h264", "vorbis"},
                      Conversion{"avi", "out.avi", {"-c:v", "libxvid", "-c:a", "libmp3lame"}, {"libxvid", "libmp3lame"},
                                 "avi", "mpeg4", "mp3"},
                      Conversion{"ts", "out.ts", {"-c:v", "mpeg2video", "-c:a", "mp2"}, {}, "mpegts", "mpeg2video",
                                 "mp2"},
                      Conversion{"webm",
                                 "out.webm",
                                 {"-c:v", "libvpx-vp9", "-cpu-used", "-5", "-deadline", "realtime", "-c:a", "libopus"},
                                 {"libvpx-vp9", "libopus"},
                                 "matroska,webm",
                                 "vp9",
                                 "opus"},
                      Conversion{"mp3", "out.mp3", {"-vn", "-c:a", "libmp3lame"}, {"libmp3lame"}, "mp3", nullptr, "mp3"}),
    [](const ::testing::TestParamInfo<Conversion> &info) { return std::string(info.param.name); });

// Decoders that hold frames back (B-frames) give them all up at the end.
TEST_F(Convert, DelayedFramesAreDrained)
{
    struct Source {
        const char *name;
        const char *codec;
        testmedia::Options options;
    } sources[] = {{"h264.mp4", "libx264", {{"bf", "3"}}}, {"mpeg4.avi", "mpeg4", {{"bf", "2"}}}};
    for (const Source &s : sources) {
        SCOPED_TRACE(s.name);
        // Moves on instead of skipping the test, so the other source is still checked.
        if (!e2e::has_encoder(s.codec))
            continue;
        testmedia::MediaSpec spec = e2e::small_clip(out(s.name));
        spec.video_codec = s.codec;
        spec.video_options = s.options;
        // Without audio, the video stream alone decides the result.
        spec.audio = false;
        e2e::make_media_file(spec);
        const std::string path = out(std::string("drained-") + s.name + ".mkv");
        ASSERT_EQ(e2e::run_engine({"-i", spec.path, "-c:v", "mpeg4", "-y", path}), 0);
        MediaInfo info = probe_media(path, Count::Frames);
        ASSERT_NE(info.find(AVMEDIA_TYPE_VIDEO), nullptr);
        // A decoder not flushed at the end of input would leave the count a few frames short of
        // 50.
        EXPECT_EQ(info.find(AVMEDIA_TYPE_VIDEO)->frames, 50);
    }
}

// The picture at a time is the source's picture at that time.
TEST_F(Convert, PicturesKeepTheirTimes)
{
    const std::string path = out("pixels.mkv");
    ASSERT_EQ(e2e::run_engine({"-i", input_, "-c:v", "mpeg4", "-q:v", "2", "-an", "-y", path}), 0);
    // The first, a middle and the last picture: frame 49 at 25 per second is shown at 1.96 s.
    for (double t : {0.0, 1.0, 1.96}) {
        SCOPED_TRACE(t);
        testmedia::DecodedFrame f;
        std::string error;
        ASSERT_TRUE(testmedia::decode_video_frame(path, t, &f, &error)) << error;
        // Rounded, not truncated: a stored time slightly below 1.96 would otherwise give 48
        // instead of 49.
        const int64_t index = std::llround(f.time * 25);
        EXPECT_EQ(index, std::llround(t * 25));
        auto square = testmedia::find_square(f.image);
        ASSERT_TRUE(square.has_value());
        // The expected position is computed from the frame number, so a picture shown at the wrong
        // time puts the square elsewhere. Three pixels allow for lossy coding.
        EXPECT_NEAR(square->x, testmedia::pattern_layout(160, 120, index).square.x, 3);
    }
}

TEST_F(Convert, RemuxCopiesEveryPacket)
{
    MediaInfo in = probe_media(input_, Count::Packets);
    const std::string path = out("remux.mkv");
    ASSERT_EQ(e2e::run_engine({"-i", input_, "-c", "copy", "-y", path}), 0);
    MediaInfo info = probe_media(path, Count::Frames);
    ASSERT_TRUE(info.opened);
    for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
        ASSERT_NE(info.find(type), nullptr);
        EXPECT_EQ(info.find(type)->codec_name, in.find(type)->codec_name);
        // Compared with the source's own packet count, as audio has no fixed number to expect
        // here.
        EXPECT_EQ(info.find(type)->packets, in.find(type)->packets);
        EXPECT_EQ(info.find(type)->decode_errors, 0);
    }
    EXPECT_EQ(info.find(AVMEDIA_TYPE_VIDEO)->frames, 50);
}

TEST_F(Convert, CutByCopyStartsOnAKeyFrame)
{
    const std::string path = out("cut.mkv");
    // -ss before -i seeks the input, while -t after it limits the output.
    ASSERT_EQ(e2e::run_engine({"-ss", "0.5", "-i", input_, "-t", "1", "-c", "copy", "-y", path}), 0);
    MediaInfo info = probe_media(path, Count::Frames);
    const testmedia::StreamInfo *v = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    // The first frame decodes: the cut begins on a key frame.
    EXPECT_EQ(v->decode_errors, 0);
    // The bounds are wide because a copy can start only at a key frame, which may lie before 0.5
    // s. Starting from 0 would add about 12 frames to the 25 asked for, some 37 in all, still
    // below 40.
    EXPECT_GT(v->frames, 10);
    EXPECT_LT(v->frames, 40);
    EXPECT_NEAR(info.duration, 1.0, 0.6);
}

TEST_F(Convert, OutputCutByCopyDropsWhatLiesBeforeTheStart)
{
    const std::string path = out("outcut.mkv");
    ASSERT_EQ(e2e::run_engine({"-i", input_, "-ss", "1", "-c", "copy", "-y", path}), 0);
    MediaInfo info = probe_media(path, Count::Frames);
    const testmedia::StreamInfo *v = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->decode_errors, 0);
    // From the first key frame at or after 1 s: at most 25 frames.
    EXPECT_LE(v->frames, 25);
    // At least 11 frames must remain, so a key frame has to come no later than frame 39 of 0 to
    // 49.
    EXPECT_GT(v->frames, 10);
}

TEST_F(Convert, TextSubtitlesAreReencoded)
{
    testmedia::MediaSpec spec = e2e::small_clip(out("subs.mkv"));
    spec.subtitles = {{0.2, 0.8, "one"}, {1.0, 1.6, "two"}};
    e2e::make_media_file(spec);
    const std::string path = out("subs-out.mkv");
    // -map 0 takes in every stream. Video and audio are copied, so only the subtitles pass through
    // a decoder and an encoder.
    ASSERT_EQ(e2e::run_engine({"-i", spec.path, "-map", "0", "-c:v", "copy", "-c:a", "copy", "-c:s", "ass", "-y", path}), 0);
    MediaInfo info = probe_media(path, Count::Frames);
    const testmedia::StreamInfo *s = info.find(AVMEDIA_TYPE_SUBTITLE);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->codec_name, "ass");
    // Fatal on a mismatch, because the checks below index the second cue.
    ASSERT_EQ(s->cues.size(), 2u);
    EXPECT_EQ(s->cues[1].text, "two");
    EXPECT_NEAR(s->cues[1].start, 1.0, 0.02);
    EXPECT_NEAR(s->cues[1].end, 1.6, 0.02);
}

// -fix_sub_duration cuts a subtitle where the next begins, and the last one,
// held until the end of the stream, still goes out.
TEST_F(Convert, FixSubDurationCutsOverlapsAndKeepsTheLast)
{
    testmedia::MediaSpec spec = e2e::small_clip(out("overlap.mkv"));
    // The cues overlap from 1.0 to 1.5 s, so the first must come out ending at 1.0.
    spec.subtitles = {{0.2, 1.5, "one"}, {1.0, 1.6, "two"}};
    e2e::make_media_file(spec);
    const std::string path = out("fixed.mkv");
    // -fix_sub_duration is an input option and has to stand before its -i.
    ASSERT_EQ(e2e::run_engine({"-fix_sub_duration", "-i", spec.path, "-map", "0:s", "-c:s", "ass", "-y", path}), 0);
    MediaInfo info = probe_media(path, Count::Frames);
    const testmedia::StreamInfo *s = info.find(AVMEDIA_TYPE_SUBTITLE);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->cues.size(), 2u);
    EXPECT_EQ(s->cues[0].text, "one");
    EXPECT_NEAR(s->cues[0].end, 1.0, 0.02);
    EXPECT_EQ(s->cues[1].text, "two");
    // No cue follows this one to cut it, so it keeps its own end time.
    EXPECT_NEAR(s->cues[1].end, 1.6, 0.02);
}

} // namespace
