// Limits and loops of a run (-frames, -t, -fs, -shortest, -stream_loop) and
// the frame-rate conversion methods, through ffmpeg_main.
#include <sys/stat.h>

#include "tests/engine/e2e_support.h"
#include "tests/support/log_capture.h"

using testmedia::Count;
using testmedia::MediaInfo;
using testmedia::probe_media;

namespace {

class Limits : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        av_log_set_level(AV_LOG_ERROR);
        folder_ = new test_support::ClipFolder;
        input_ = folder_->clip();
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string out(const std::string &name) { return folder_->path(name); }

    static test_support::ClipFolder *folder_;
    static std::string input_;
};
test_support::ClipFolder *Limits::folder_ = nullptr;
std::string Limits::input_;

const testmedia::StreamInfo &stream(const MediaInfo &info, AVMediaType type)
{
    const testmedia::StreamInfo *s = info.find(type);
    static const testmedia::StreamInfo none;
    EXPECT_NE(s, nullptr) << av_get_media_type_string(type);
    return s ? *s : none;
}

double audio_seconds(const MediaInfo &info)
{
    const testmedia::StreamInfo &a = stream(info, AVMEDIA_TYPE_AUDIO);
    return a.sample_rate ? static_cast<double>(a.samples) / a.sample_rate : -1;
}

TEST_F(Limits, FrameLimitEndsTheWholeFile)
{
    const std::string path = out("frames.mkv");
    ASSERT_EQ(e2e::run_engine({"-i", input_, "-frames:v", "10", "-c:v", "mpeg4", "-c:a", "aac", "-y", path}), 0);
    MediaInfo info = probe_media(path, Count::Frames);
    EXPECT_EQ(stream(info, AVMEDIA_TYPE_VIDEO).frames, 10);
    // The audio stream of the same file stops with it.
    EXPECT_LT(audio_seconds(info), 1.0);
}

TEST_F(Limits, RecordingTimeCutsEveryStream)
{
    const std::string path = out("t1.mkv");
    ASSERT_EQ(e2e::run_engine({"-i", input_, "-t", "1", "-c:v", "mpeg4", "-c:a", "aac", "-y", path}), 0);
    MediaInfo info = probe_media(path, Count::Frames);
    EXPECT_EQ(stream(info, AVMEDIA_TYPE_VIDEO).frames, 25);
    EXPECT_NEAR(audio_seconds(info), 1.0, 0.06);
}

TEST_F(Limits, FileSizeLimitStopsWritingAndFinishesTheFile)
{
    const std::string source = e2e::make_media_file(e2e::small_clip(out("big.mkv"), 3));
    const std::string full = out("full.mkv");
    const std::string capped = out("capped.mkv");
    const std::vector<std::string> opts = {"-c:v", "mpeg4", "-q:v", "1", "-s", "640x480", "-an"};
    std::vector<std::string> a1 = {"-i", source}, a2 = {"-i", source};
    a1.insert(a1.end(), opts.begin(), opts.end());
    a2.insert(a2.end(), opts.begin(), opts.end());
    a1.insert(a1.end(), {"-y", full});
    a2.insert(a2.end(), {"-fs", "60000", "-y", capped});
    ASSERT_EQ(e2e::run_engine(a1), 0);
    ASSERT_EQ(e2e::run_engine(a2), 0);
    struct stat a {}, b {};
    ASSERT_EQ(stat(full.c_str(), &a), 0);
    ASSERT_EQ(stat(capped.c_str(), &b), 0);
    EXPECT_GT(a.st_size, 150000);
    EXPECT_LT(b.st_size, 110000); // the limit, plus what was in flight and the trailer
    MediaInfo info = probe_media(capped, Count::Frames);
    ASSERT_TRUE(info.opened) << info.error;
    EXPECT_EQ(stream(info, AVMEDIA_TYPE_VIDEO).decode_errors, 0);
    EXPECT_GT(stream(info, AVMEDIA_TYPE_VIDEO).frames, 5);
}

TEST_F(Limits, ShortestEndsWithTheShortestStream)
{
    testmedia::MediaSpec video = e2e::small_clip(out("v1.mkv"), 1);
    video.audio = false;
    testmedia::MediaSpec audio = e2e::small_clip(out("a3.mkv"), 3);
    audio.video = false;
    e2e::make_media_file(video);
    e2e::make_media_file(audio);
    const std::string path = out("shortest.mkv");
    ASSERT_EQ(e2e::run_engine({"-i", video.path, "-i", audio.path, "-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a",
                        "aac", "-shortest", "-y", path}),
              0);
    MediaInfo info = probe_media(path, Count::Frames);
    EXPECT_EQ(stream(info, AVMEDIA_TYPE_VIDEO).frames, 25);
    EXPECT_LT(audio_seconds(info), 1.3);
    EXPECT_GT(audio_seconds(info), 0.7);
}

TEST_F(Limits, StreamLoopRepeatsWithContinuousTimestamps)
{
    const std::string one = e2e::make_media_file(e2e::small_clip(out("one.mp4"), 1));
    const std::string path = out("looped.mkv");
    ASSERT_EQ(e2e::run_engine({"-stream_loop", "2", "-i", one, "-c:v", "mpeg4", "-c:a", "aac", "-y", path}), 0);
    MediaInfo info = probe_media(path, Count::Frames);
    const testmedia::StreamInfo &v = stream(info, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(v.frames, 75);
    EXPECT_NEAR(v.end_time - v.first_time, 3.0, 0.1);
    EXPECT_NEAR(audio_seconds(info), 3.0, 0.15);

    // Each pass shows the source from its start again: the moving square is
    // back on the left soon after a pass begins.
    auto square_x = [&](double t) {
        testmedia::DecodedFrame f;
        std::string error;
        EXPECT_TRUE(testmedia::decode_video_frame(path, t, &f, &error)) << error;
        auto square = testmedia::find_square(f.image);
        EXPECT_TRUE(square.has_value());
        return square ? square->x : -1;
    };
    EXPECT_LT(square_x(2.25), square_x(1.9));
    EXPECT_LT(square_x(1.25), square_x(0.9));
}

struct SyncRun {
    const char *name;
    const char *file;
    std::vector<std::string> options;
    int frames;
    double seconds; // from the first frame to the end; < 0: not checked
};

class SyncTable : public Limits, public ::testing::WithParamInterface<SyncRun> {};

TEST_P(SyncTable, GivesTheFrameCount)
{
    const SyncRun &c = GetParam();
    std::vector<std::string> args = {"-i", input_, "-c:v", "mpeg4", "-an"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const std::string path = out(c.file);
    args.insert(args.end(), {"-y", path});
    ASSERT_EQ(e2e::run_engine(args), 0);
    MediaInfo info = probe_media(path, Count::Frames);
    const testmedia::StreamInfo &v = stream(info, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(v.frames, c.frames);
    EXPECT_EQ(v.decode_errors, 0);
    if (c.seconds >= 0) {
        EXPECT_NEAR(v.end_time - v.first_time, c.seconds, 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, SyncTable,
    ::testing::Values(
        // mp4 lacks variable rates: the automatic choice repeats frames.
        SyncRun{"auto_cfr_double", "a50.mp4", {"-r", "50"}, 100, 2.0},
        // Halving the rate drops frames only once the output runs more than
        // 1.1 frames ahead, so it ends a little late.
        SyncRun{"auto_cfr_half", "a10.mp4", {"-r", "10"}, 22, 2.2},
        // matroska takes variable rates: nothing repeated.
        SyncRun{"auto_vfr", "a50.mkv", {"-r", "50"}, 50, 1.98},
        SyncRun{"forced_cfr", "c50.mkv", {"-vsync", "cfr", "-r", "50"}, 100, 2.0},
        SyncRun{"vfr_half", "v10.mkv", {"-vsync", "vfr", "-r", "10"}, 21, 2.1},
        SyncRun{"passthrough", "p50.mp4", {"-vsync", "passthrough", "-r", "50"}, 50, 1.98},
        // Without timestamps the muxer makes its own.
        SyncRun{"drop", "d.mkv", {"-vsync", "drop"}, 50, -1}),
    [](const ::testing::TestParamInfo<SyncRun> &info) { return std::string(info.param.name); });

// Every byte of a small file is still buffered when the trailer is written:
// a device that takes nothing makes only the trailer fail. The run goes on to
// its end, and its result says the file is bad, as for a packet the muxer
// refused.
TEST_F(Limits, TrailerWriteFailureIsNoSuccess)
{
    LogCapture log;
    EXPECT_EQ(e2e::run_engine({"-i", input_, "-frames:v", "1", "-an", "-c:v", "mpeg4", "-f", "matroska", "-y", "/dev/full"}),
              1);
    EXPECT_TRUE(log.contains("Error writing trailer of /dev/full")) << log.text();
    // A later run starts clean again.
    EXPECT_EQ(e2e::run_engine({"-i", input_, "-frames:v", "1", "-an", "-c:v", "mpeg4", "-y", out("after.mkv")}), 0);
}

} // namespace
