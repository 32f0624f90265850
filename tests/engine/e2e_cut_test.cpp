// Cutting files with -ss: subtitle cues around the cut point, -copyts with
// -t, and the warning for a cut that leaves nothing to write.
#include "tests/engine/e2e_support.h"
#include "tests/support/log_capture.h"

#include <fstream>
#include <iterator>

using testmedia::Count;
using testmedia::MediaInfo;
using testmedia::probe_media;

namespace {

class Cut : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        av_log_set_level(AV_LOG_ERROR);
        dir_ = new test_support::ClipFolder("in.mp4", 4.0);
        clip_ = dir_->clip();
        // Cut at 2 s: "across" is showing there, "before" ends exactly there.
        testmedia::MediaSpec spec = e2e::small_clip(dir_->path("subs.mkv"), 4.0);
        spec.gop = 250; // one key frame: the seek lands before every cue
        spec.subtitles = {{0.5, 2.5, "across"}, {1.0, 2.0, "before"}, {3.0, 3.5, "after"}};
        subs_ = e2e::make_media_file(spec);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string out(const std::string &name) { return dir_->path(name); }

    static test_support::ClipFolder *dir_;
    static std::string subs_;
    static std::string clip_;
};
test_support::ClipFolder *Cut::dir_ = nullptr;
std::string Cut::subs_;
std::string Cut::clip_;

// origin: where the output's video begins (the audio encoder's priming may
// shift the whole file a little).
void expect_cues_after_cut(const testmedia::StreamInfo &s, double origin = 0)
{
    ASSERT_EQ(s.cues.size(), 2u);
    EXPECT_EQ(s.cues[0].text, "across");
    EXPECT_NEAR(s.cues[0].start - origin, 0.0, 0.01);
    EXPECT_NEAR(s.cues[0].end - origin, 0.5, 0.01);
    EXPECT_EQ(s.cues[1].text, "after");
    EXPECT_NEAR(s.cues[1].start - origin, 1.0, 0.01);
    EXPECT_NEAR(s.cues[1].end - origin, 1.5, 0.01);
}

// Every stream of the cut file starts at 0: the cue that began before the cut
// moves nothing.
TEST_F(Cut, SubtitlesBeforeTheCutShiftNoStream)
{
    const std::string path = out("cut.mkv");
    ASSERT_EQ(e2e::run_engine({"-ss", "2", "-i", subs_, "-map", "0", "-c:v", "mpeg4", "-c:a", "aac", "-y", path}), 0);
    MediaInfo info = probe_media(path, Count::Frames);
    const testmedia::StreamInfo *v = info.find(AVMEDIA_TYPE_VIDEO);
    const testmedia::StreamInfo *a = info.find(AVMEDIA_TYPE_AUDIO);
    const testmedia::StreamInfo *s = info.find(AVMEDIA_TYPE_SUBTITLE);
    ASSERT_TRUE(v && a && s);
    // The source's own audio priming may stay ahead of the video.
    EXPECT_NEAR(v->first_time, 0.0, 0.05);
    EXPECT_NEAR(a->first_time, 0.0, 0.05);
    EXPECT_NEAR(v->end_time - v->first_time, 2.0, 0.05);
    expect_cues_after_cut(*s, v->first_time);
}

// The same cues whether the cut is made on the input, on the output, or into
// a subtitle file of its own.
TEST_F(Cut, CuesAreClippedOrDroppedAtTheCut)
{
    struct Case {
        const char *name;
        std::vector<std::string> before_input, after_input;
    };
    const Case cases[] = {
        {"input.srt", {"-ss", "2"}, {"-map", "0:s"}},
        {"output.srt", {}, {"-ss", "2", "-map", "0:s"}},
        {"output.mkv", {}, {"-ss", "2", "-map", "0:s", "-c:s", "ass"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.before_input;
        args.insert(args.end(), {"-i", subs_});
        args.insert(args.end(), c.after_input.begin(), c.after_input.end());
        args.insert(args.end(), {"-y", out(c.name)});
        ASSERT_EQ(e2e::run_engine(args), 0);
        MediaInfo info = probe_media(out(c.name), Count::Frames);
        const testmedia::StreamInfo *s = info.find(AVMEDIA_TYPE_SUBTITLE);
        ASSERT_NE(s, nullptr);
        expect_cues_after_cut(*s);
    }
}

// With -copyts the timestamps stay where the input had them, and -t still
// counts from the cut: one second of frames.
TEST_F(Cut, CopytsCutHoldsItsDuration)
{
    const std::string path = out("copyts.mkv");
    ASSERT_EQ(e2e::run_engine({"-copyts", "-ss", "2", "-i", clip_, "-t", "1", "-an", "-c:v", "mpeg4", "-y", path}), 0);
    MediaInfo info = probe_media(path, Count::Frames);
    const testmedia::StreamInfo *v = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(static_cast<double>(v->frames), 25, 1);
    EXPECT_EQ(v->decode_errors, 0);

    const std::string copied = out("copyts-copy.mkv");
    ASSERT_EQ(e2e::run_engine({"-copyts", "-ss", "2", "-i", clip_, "-t", "1", "-an", "-c:v", "copy", "-y", copied}), 0);
    MediaInfo copy_info = probe_media(copied, Count::Packets);
    const testmedia::StreamInfo *cv = copy_info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(cv, nullptr);
    EXPECT_GE(cv->packets, 20);
    EXPECT_LE(cv->packets, 40); // from the key frame before the cut
}

// -to is a position: with -copyts one on the source's timeline, so a cut at
// 2 s up to 3 s holds one second; without -copyts the output's own timeline
// begins at the cut. Audio ends with the video.
TEST_F(Cut, ToIsAPositionOnTheTimelineKept)
{
    struct Case {
        const char *what;
        std::vector<std::string> args;
        int frames;
        double first; // where the video begins; < 0: at the output's origin, not checked
    };
    const Case cases[] = {
        {"copyts, encoded", {"-copyts", "-ss", "2", "-i", clip_, "-to", "3", "-an", "-c:v", "mpeg4"}, 25, 2.0},
        {"copyts, with audio",
         {"-copyts", "-ss", "2", "-i", clip_, "-to", "3", "-c:v", "mpeg4", "-c:a", "aac"},
         25,
         2.0},
        {"copyts, output -ss", {"-copyts", "-i", clip_, "-ss", "1", "-to", "3", "-an", "-c:v", "mpeg4"}, 50, -1},
        {"timeline begins at the cut", {"-ss", "2", "-i", clip_, "-to", "1", "-an", "-c:v", "mpeg4"}, 25, -1},
        {"copyts, -t counts from the cut", {"-copyts", "-ss", "1", "-i", clip_, "-t", "2", "-an", "-c:v", "mpeg4"}, 50,
         1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = out("to.mkv");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-y", path});
        ASSERT_EQ(e2e::run_engine(args), 0);
        MediaInfo info = probe_media(path, Count::Frames);
        const testmedia::StreamInfo *v = info.find(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(v, nullptr);
        EXPECT_NEAR(static_cast<double>(v->frames), c.frames, 1);
        EXPECT_EQ(v->decode_errors, 0);
        if (c.first >= 0) {
            EXPECT_NEAR(v->first_time, c.first, 0.05);
        }
        if (const testmedia::StreamInfo *a = info.find(AVMEDIA_TYPE_AUDIO)) {
            EXPECT_NEAR(a->end_time, v->end_time, 0.1);
        }
    }

    // Stream copy ends at the position too, from the key frame before the cut.
    const std::string copied = out("to-copy.mkv");
    ASSERT_EQ(e2e::run_engine({"-copyts", "-ss", "2", "-i", clip_, "-to", "3", "-an", "-c:v", "copy", "-y", copied}),
              0);
    MediaInfo copy_info = probe_media(copied, Count::Packets);
    const testmedia::StreamInfo *cv = copy_info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(cv, nullptr);
    EXPECT_GE(cv->packets, 20);
    EXPECT_LE(cv->packets, 40);
    EXPECT_NEAR(cv->end_time, 3.0, 0.05);
}

// A run that writes no packet fails, with its message, for every container
// (MP4's H.264 stream has global headers all the same): a cut past the end,
// and an MP4 whose data ends right after its "mdat" tag (its index read,
// its packets never).
TEST_F(Cut, NothingEncodedIsAFailure)
{
    const bool x264 = e2e::has_encoder("libx264");
    const std::string fast = out("fast.mp4");
    ASSERT_EQ(e2e::run_engine({"-i", clip_, "-c", "copy", "-movflags", "+faststart", "-y", fast}), 0);
    std::ifstream in(fast, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t mdat = bytes.find("mdat");
    ASSERT_NE(mdat, std::string::npos);
    ASSERT_LT(bytes.find("moov"), mdat);
    const std::string cut = out("cut after mdat.mp4");
    std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(mdat + 4));
    struct Case {
        std::vector<std::string> input;
        const char *name;
        const char *codec;
    };
    const Case cases[] = {{{"-ss", "10", "-i", clip_}, "late.mkv", "mpeg4"},
                          {{"-ss", "10", "-i", clip_}, "late.mp4", x264 ? "libx264" : "mpeg4"},
                          {{"-i", cut}, "from cut.mp4", x264 ? "libx264" : "mpeg4"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log(AV_LOG_WARNING);
        std::vector<std::string> args = c.input;
        for (const char *a : {"-c:v", c.codec, "-c:a", "aac", "-y"})
            args.emplace_back(a);
        args.push_back(out(c.name));
        EXPECT_EQ(e2e::run_engine(args), 1);
        EXPECT_TRUE(log.contains("Output file is empty, nothing was encoded")) << log.text();
    }
    // A run that wrote something does not say it.
    LogCapture log(AV_LOG_WARNING);
    ASSERT_EQ(e2e::run_engine({"-i", clip_, "-t", "0.5", "-c:v", x264 ? "libx264" : "mpeg4", "-an", "-y", out("some.mp4")}),
              0);
    EXPECT_FALSE(log.contains("Output file is empty")) << log.text();
}

} // namespace
