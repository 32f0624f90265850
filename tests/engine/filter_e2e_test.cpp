// Filter graphs through whole runs of the engine: simple and complex graphs,
// the inserted scaler and trims, and the failures with their messages.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/engine/e2e_support.h"
#include "tests/support/log_capture.h"
#include "tools/testmedia/testmedia.h"

namespace {

// Runs the engine on small generated clips and judges it by the files it writes or the errors it
// logs. The clips are made once for the suite and shared: a.mkv is 160x120 with sound, b.mkv is
// 64x48 without, so the size of an output tells which input shaped it. Each test builds an
// argument list, runs the engine and probes the result for size, frame count and streams. Outputs
// go to the shared temporary directory, and -y lets the cases of a loop overwrite one file.
class FilterRuns : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new testmedia::TempDir();
        e2e::make_media_file(e2e::small_clip(dir_->path("a.mkv"), 1.0));
        testmedia::MediaSpec b = e2e::small_clip(dir_->path("b.mkv"), 1.0);
        b.width = 64;
        b.height = 48;
        b.audio = false;
        e2e::make_media_file(b);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string path(const char *name) { return dir_->path(name); }
    static testmedia::TempDir *dir_;
};

testmedia::TempDir *FilterRuns::dir_ = nullptr;

// The options stand after -i, so they apply to the output. At 25 fps, -t 0.4 keeps 10 of the 25
// frames and -ss 0.4 drops 10 and keeps 15. The row with both -s and crop ends at 96x72, which
// shows that the -s scaler runs after the user's own filters.
TEST_F(FilterRuns, SimpleGraphsShapeTheVideo)
{
    struct Case {
        std::vector<std::string> opts;
        int w, h;
        int64_t frames;
    } cases[] = {
        {{"-vf", "scale=64:48"}, 64, 48, 25},
        {{"-s", "96x72"}, 96, 72, 25},
        {{"-s", "96x72", "-vf", "crop=80:60"}, 96, 72, 25},
        {{"-t", "0.4"}, 160, 120, 10},
        {{"-ss", "0.4"}, 160, 120, 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opts[0] + " " + c.opts[1]);
        std::string out = path("simple.mkv");
        std::vector<std::string> args = {"-y", "-i", path("a.mkv")};
        args.insert(args.end(), c.opts.begin(), c.opts.end());
        args.insert(args.end(), {"-c:v", "mpeg4", "-an", out});
        ASSERT_EQ(e2e::run_engine(args), 0);
        testmedia::MediaInfo info = testmedia::probe_media(out, testmedia::Count::Frames);
        const testmedia::StreamInfo *v = info.find(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(v, nullptr) << info.error;
        EXPECT_EQ(v->width, c.w);
        EXPECT_EQ(v->height, c.h);
        EXPECT_EQ(v->frames, c.frames);
    }
}

TEST_F(FilterRuns, InputSeekTrimsTheEarlyFrames)
{
    // -ss on the input: the early seek lands on a key frame before 0.5 s,
    // the input trim drops what lies before the wanted point
    std::string out = path("seek.mkv");
    // Here -ss stands before -i and so belongs to the input. 0.5 s is 12.5 frames, so frame 12 at
    // 0.48 s is too early and frame 13 is the first one kept.
    ASSERT_EQ(e2e::run_engine({"-y", "-ss", "0.5", "-i", path("a.mkv"), "-c:v", "mpeg4", "-an", out}), 0);
    testmedia::MediaInfo info = testmedia::probe_media(out, testmedia::Count::Frames);
    const testmedia::StreamInfo *v = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    // source frames 13 (0.52 s) to 24; the moving square tells which came first
    EXPECT_EQ(v->frames, 12);
    testmedia::DecodedFrame first;
    std::string error;
    ASSERT_TRUE(testmedia::decode_video_frame(out, 0.0, &first, &error)) << error;
    auto box = testmedia::find_square(first.image);
    ASSERT_TRUE(box.has_value());
    // The frame count alone would not show which end was cut. The square's position identifies
    // source frame 13, with one pixel of tolerance because the output was encoded again with a
    // lossy codec.
    EXPECT_NEAR(box->x, testmedia::pattern_layout(160, 120, 13).square.x, 1);
}

// Overlay takes its size from its first input, so swapping the two labels turns 160x120 into
// 64x48. With -map the output holds just the mapped streams, which is why those overlay rows
// expect no audio; the unlabeled row has no -map and still gets the sound of a.mkv.
TEST_F(FilterRuns, ComplexGraphs)
{
    struct Case {
        std::vector<std::string> opts;
        int w, h;
        bool audio;
    } cases[] = {
        {{"-filter_complex", "[0:v][1:v]overlay[out]", "-map", "[out]"}, 160, 120, false},
        // an unlabeled output becomes a stream of the file by itself; audio is
        // still chosen automatically
        {{"-filter_complex", "[1:v]scale=32:24"}, 32, 24, true},
        {{"-filter_complex", "[0:v]scale=80:60[v];[0:a]volume=0.5[a]", "-map", "[v]", "-map", "[a]"}, 80, 60, true},
        {{"-lavfi", "[1:v][0:v]overlay[out]", "-map", "[out]"}, 64, 48, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opts[1]);
        std::string out = path("complex.mkv");
        std::vector<std::string> args = {"-y", "-i", path("a.mkv"), "-i", path("b.mkv")};
        args.insert(args.end(), c.opts.begin(), c.opts.end());
        args.insert(args.end(), {"-c:v", "mpeg4", out});
        ASSERT_EQ(e2e::run_engine(args), 0);
        testmedia::MediaInfo info = testmedia::probe_media(out);
        const testmedia::StreamInfo *v = info.find(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(v, nullptr) << info.error;
        EXPECT_EQ(v->width, c.w);
        EXPECT_EQ(v->height, c.h);
        EXPECT_EQ(info.count(AVMEDIA_TYPE_AUDIO), c.audio ? 1 : 0);
    }

    std::string script = path("graph.txt");
    // The temporary stream is destroyed at the end of this statement, which writes and closes the
    // script before the engine opens it.
    std::ofstream(script) << "[1:v]scale=48:36[s]";
    std::string out = path("script.mkv");
    ASSERT_EQ(e2e::run_engine({"-y", "-i", path("a.mkv"), "-i", path("b.mkv"), "-filter_complex_script", script, "-map",
                        "[s]", "-c:v", "mpeg4", out}),
              0);
    testmedia::MediaInfo info = testmedia::probe_media(out);
    ASSERT_NE(info.find(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(info.find(AVMEDIA_TYPE_VIDEO)->width, 48);
}

// Each row breaks a graph at a different stage: its shape, an output nobody uses, a file index or
// stream that does not exist, a pad without a source, an unknown filter, or the wrong media type.
// The run has to fail and also name the reason.
TEST_F(FilterRuns, FailuresEndTheRunWithTheirMessages)
{
    struct Case {
        std::vector<std::string> opts;
        const char *message;
    } cases[] = {
        {{"-vf", "split"},
         "Simple filtergraph 'split' was expected to have exactly 1 input and 1 output. However, it had 1 input(s) "
         "and >1 output(s)."},
        {{"-filter_complex", "[0:v]split[a][b]", "-map", "[a]"}, "Filter split:output1 has an unconnected output\n"},
        {{"-filter_complex", "[3:v]null[o]", "-map", "[o]"},
         "Invalid file index 3 in filtergraph description [3:v]null[o].\n"},
        {{"-filter_complex", "[0:s]null[o]", "-map", "[o]"},
         "Stream specifier ':s' in filtergraph description [0:s]null[o] matches no streams.\n"},
        {{"-filter_complex", "[0:v]overlay[o]", "-map", "[o]"},
         "Cannot find a matching stream for unlabeled input pad 1 on filter Parsed_overlay_0\n"},
        {{"-filter_complex", "[0:v]nosuchfilter[o]", "-map", "[o]"}, "No such filter: 'nosuchfilter'"},
        {{"-af", "null"}, "Cannot connect video filter to audio input\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // A new capture for each row keeps a message from an earlier run from satisfying the
        // check.
        LogCapture log(AV_LOG_ERROR);
        std::vector<std::string> args = {"-y", "-i", path("a.mkv")};
        args.insert(args.end(), c.opts.begin(), c.opts.end());
        args.insert(args.end(), {"-c:v", "mpeg4", path("fail.mkv")});
        EXPECT_NE(e2e::run_engine(args), 0);
        EXPECT_TRUE(log.contains(c.message)) << log.text();
    }
}

} // namespace
