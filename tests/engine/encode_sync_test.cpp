// Frame-rate conversion arithmetic, the sync method choice and the recording
// time limit, on records built by hand.
#include <gtest/gtest.h>

#include <climits>

#include "engine/ffmpeg_loop.h"
#include "tests/support/log_capture.h"

namespace {

// One output file with one video stream in the engine's run lists.
class SyncFixture : public ::testing::Test {
protected:
    // Builds zeroed records and overwrites the fields where zero would be a real limit or time:
    // INT64_MAX and UINT64_MAX stand for no limit, AV_NOPTS_VALUE for no time. The encoder time
    // base of 1/25 gives the recording-time tests their scale, so 25 frames make one second.
    void SetUp() override
    {
        of = static_cast<OutputFile *>(av_mallocz(sizeof(OutputFile)));
        ost = static_cast<OutputStream *>(av_mallocz(sizeof(OutputStream)));
        of->recording_time = INT64_MAX;
        of->start_time = AV_NOPTS_VALUE;
        of->limit_filesize = UINT64_MAX;
        ost->max_frames = INT64_MAX;
        ost->source_index = -1;
        ost->last_mux_dts = AV_NOPTS_VALUE;
        ost->enc_ctx = avcodec_alloc_context3(nullptr);
        ost->enc_ctx->time_base = AVRational{1, 25};
        // The lists come from the libav allocator because TearDown releases them with av_freep,
        // which must not be mixed with plain delete or free.
        output_files = static_cast<OutputFile **>(av_mallocz(sizeof(OutputFile *)));
        output_streams = static_cast<OutputStream **>(av_mallocz(sizeof(OutputStream *)));
        output_files[0] = of;
        output_streams[0] = ost;
        nb_output_files = nb_output_streams = 1;
        nb_frames_dup = nb_frames_drop = 0;
        // The warning threshold is a global that grows when it is crossed, so the old value is
        // kept for TearDown and each test starts from 1000.
        saved_dup_warning = dup_warning;
        dup_warning = 1000;
    }
    // Frees what the stream owns before the stream itself, and the records before the lists that
    // point to them. The counts go back to zero so that nothing later walks the freed lists.
    void TearDown() override
    {
        av_frame_free(&ost->last_frame);
        avcodec_free_context(&ost->enc_ctx);
        av_freep(&output_streams[0]);
        av_freep(&output_files[0]);
        av_freep(&output_streams);
        av_freep(&output_files);
        nb_output_files = nb_output_streams = 0;
        nb_frames_dup = nb_frames_drop = 0;
        dup_warning = saved_dup_warning;
    }

    OutputFile *of = nullptr;
    OutputStream *ost = nullptr;
    unsigned saved_dup_warning = 1000;
};

// The expected values fit adding 0.5 to values from zero up and subtracting 0.4 from negative
// ones, then cutting off the fraction. So -0.6 becomes -1.0 and gives -1, while -1.55 becomes
// -1.95 and also gives -1.
TEST(EngineRound, HalvesUpNegativesWithPointFour)
{
    EXPECT_EQ(engine_round(2.5), 3);
    EXPECT_EQ(engine_round(2.4), 2);
    EXPECT_EQ(engine_round(0.0), 0);
    EXPECT_EQ(engine_round(-0.5), 0);
    EXPECT_EQ(engine_round(-0.6), -1);
    EXPECT_EQ(engine_round(-1.55), -1);
}

// One row of the decision table. The first group of fields sets the stream's state and the
// incoming frame, the want_ fields give the state expected after a single call. Times and
// durations are in output frames, not seconds, so at 25 fps a duration of 1 is 40 ms.
struct SyncCase {
    const char *name;
    int method;
    int64_t sync_opts;   // before
    // Frames already output. It matters at zero, where vscfr skips the initial repeats and the
    // drop threshold does not apply.
    int frame_number;
    // Set when the call before this one dropped its frame; that drop enters the counter during the
    // present call.
    int last_dropped;
    double exact;        // the frame's exact time
    double duration;
    // Total number of outputs, repeats included; 0 means that the new frame is dropped.
    int want_nb;
    // How many of those outputs show the previous frame again before the new one takes over. With
    // 4 and 2, the old frame goes out twice and then the new one twice.
    int want_nb0;
    // Under cfr the position stays where it was, even when several frames are due. Vfr,
    // passthrough and drop move it to the rounded time of the frame, for example 12.4 to 12 and
    // 14.6 to 15.
    int64_t want_sync_opts;
    int want_dup;
    int want_drop;
    // A drop is first noted here with want_drop still 0; the row cfr_after_drop then shows it
    // being counted on the next call.
    int want_last_dropped;
};

class VideoSyncTable : public SyncFixture, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(VideoSyncTable, Decides)
{
    const SyncCase &c = GetParam();
    ost->sync_opts = c.sync_opts;
    ost->frame_number = c.frame_number;
    ost->last_dropped = c.last_dropped;
    double x = c.exact;
    // Starts at a value no row expects, so a call that leaves the repeat count unwritten fails the
    // check below.
    int nb0 = -1;
    int nb = video_sync_frames(ost, c.method, true, &x, c.duration, &nb0);
    EXPECT_EQ(nb, c.want_nb);
    EXPECT_EQ(nb0, c.want_nb0);
    EXPECT_EQ(ost->sync_opts, c.want_sync_opts);
    EXPECT_EQ(nb_frames_dup, c.want_dup);
    EXPECT_EQ(nb_frames_drop, c.want_drop);
    EXPECT_EQ(ost->last_dropped, c.want_last_dropped);
    // The newest repeat count goes to the front of the history from which the end of the stream
    // later takes its median.
    EXPECT_EQ(ost->last_nb0_frames[0], c.want_nb0);
    EXPECT_EQ(ost->is_cfr, c.method == VSYNC_CFR || c.method == VSYNC_VSCFR);
}

// In the cfr rows the count follows the end of the frame: at 13.0 with duration 1 it ends at 14.0,
// four frames past position 10, hence 4 outputs. At 7.8 it ends at 8.8, which is 1.2 before the
// position, and the frame is dropped. The name generator needs a different name in each row, as
// googletest refuses duplicates.
INSTANTIATE_TEST_SUITE_P(
    Methods, VideoSyncTable,
    ::testing::Values(
        //            name             method           opts fn  ld exact  dur want: nb nb0 opts dup drop ld
        SyncCase{"cfr_on_time", VSYNC_CFR, 10, 10, 0, 10.0, 1, 1, 0, 10, 0, 0, 0},
        // 25 fps into 50 fps: each frame lasts two output frames.
        SyncCase{"cfr_double_rate", VSYNC_CFR, 20, 20, 0, 20.0, 2, 2, 0, 20, 1, 0, 0},
        // Three frames late: the previous frame twice more, the new one twice.
        SyncCase{"cfr_three_late", VSYNC_CFR, 10, 10, 0, 13.0, 1, 4, 2, 10, 3, 0, 0},
        SyncCase{"cfr_far_early_dropped", VSYNC_CFR, 10, 10, 0, 7.8, 1, 0, 0, 10, 0, 0, 1},
        // The frame after a dropped one, on time: the drop is counted now.
        SyncCase{"cfr_after_drop", VSYNC_CFR, 10, 10, 1, 10.0, 1, 1, 0, 10, 0, 1, 0},
        // A little early: clipped to the expected time, still output once.
        SyncCase{"cfr_clipped", VSYNC_CFR, 10, 10, 0, 9.7, 1, 1, 0, 10, 0, 0, 0},
        SyncCase{"vfr_late_retimed", VSYNC_VFR, 10, 10, 0, 12.4, 1, 1, 0, 12, 0, 0, 0},
        SyncCase{"vfr_early_dropped", VSYNC_VFR, 10, 10, 0, 8.3, 1, 0, 0, 10, 0, 0, 1},
        SyncCase{"vscfr_no_initial_dups", VSYNC_VSCFR, 0, 0, 0, 2.0, 1, 1, 0, 2, 0, 0, 0},
        // Later frames of a vscfr stream are duplicated like cfr.
        SyncCase{"vscfr_later_dups", VSYNC_VSCFR, 5, 5, 0, 7.0, 1, 3, 1, 5, 2, 0, 0},
        SyncCase{"passthrough_takes_time", VSYNC_PASSTHROUGH, 10, 10, 0, 14.6, 1, 1, 0, 15, 0, 0, 0},
        SyncCase{"drop_takes_time", VSYNC_DROP, 10, 10, 0, 3.2, 1, 1, 0, 3, 0, 0, 0}),
    [](const ::testing::TestParamInfo<SyncCase> &info) { return std::string(info.param.name); });

// A frame ending at 16 would fill 6 outputs from position 10, but the limit of 10 leaves room for
// 2 after the 8 already written. Both repeat the previous frame, so the repeat count is cut to 2
// as well and both count as duplicates.
TEST_F(SyncFixture, FrameLimitCapsTheRepeats)
{
    ost->sync_opts = 10;
    ost->frame_number = 8;
    ost->max_frames = 10;
    double x = 15.0;
    int nb0 = 0;
    EXPECT_EQ(video_sync_frames(ost, VSYNC_CFR, true, &x, 1, &nb0), 2);
    EXPECT_EQ(nb0, 2);
    EXPECT_EQ(nb_frames_dup, 2);
}

// With no new frame there is no time to compare, so the history decides: the median of 2, 0 and 1
// is 1. That result is then pushed to the front and the older 2 moves to the second place.
TEST_F(SyncFixture, EndOfStreamRepeatsTheMedianOfRecentRepeats)
{
    ost->last_nb0_frames[0] = 2;
    ost->last_nb0_frames[1] = 0;
    ost->last_nb0_frames[2] = 1;
    int nb0 = 0;
    double x = static_cast<double>(AV_NOPTS_VALUE);
    EXPECT_EQ(video_sync_frames(ost, VSYNC_CFR, false, &x, 1, &nb0), 1);
    EXPECT_EQ(nb0, 1);
    EXPECT_EQ(ost->last_dropped, 0);
    EXPECT_EQ(ost->last_nb0_frames[0], 1);
    EXPECT_EQ(ost->last_nb0_frames[1], 2);
}

// Two outputs for one frame add one duplicate, which takes the counter from 1000 to 1001 and over
// the threshold. The threshold then becomes 10000, so the next warning waits until that many.
TEST_F(SyncFixture, DuplicationWarningGrowsTenfold)
{
    LogCapture log(AV_LOG_WARNING);
    nb_frames_dup = 1000;
    ost->sync_opts = 0;
    ost->frame_number = 1;
    double x = 0;
    int nb0 = 0;
    EXPECT_EQ(video_sync_frames(ost, VSYNC_CFR, true, &x, 2, &nb0), 2);
    EXPECT_TRUE(log.contains("More than 1000 frames duplicated"));
    EXPECT_EQ(dup_warning, 10000u);
}

// The frame would need 101 outputs, above the 30 that a threshold of 1 allows. The call returns -1
// instead of a count, and the frame is booked as one drop with no duplicates.
TEST_F(SyncFixture, HugeDuplicationIsSkipped)
{
    LogCapture log(AV_LOG_ERROR);
    float saved = dts_error_threshold;
    dts_error_threshold = 1; // 30 frames at most
    ost->sync_opts = 0;
    ost->frame_number = 1;
    double x = 100;
    int nb0 = 0;
    EXPECT_EQ(video_sync_frames(ost, VSYNC_CFR, true, &x, 1, &nb0), -1);
    dts_error_threshold = saved;
    EXPECT_TRUE(log.contains("frame duplication too large, skipping"));
    EXPECT_EQ(nb_frames_drop, 1);
    EXPECT_EQ(nb_frames_dup, 0);
}

// The frame ends at 10.2, just 0.2 past the position and below the threshold of 0.5. It is kept
// while no frame has been output and dropped once three have.
TEST_F(SyncFixture, DropThresholdDropsLateFramesOnlyAfterTheFirst)
{
    float saved = frame_drop_threshold;
    frame_drop_threshold = 0.5f;
    double x = 9.2;
    int nb0 = 0;
    ost->sync_opts = 10;
    ost->frame_number = 0;
    EXPECT_EQ(video_sync_frames(ost, VSYNC_CFR, true, &x, 1, &nb0), 1);
    // The time is passed by pointer and the call may change it, so it is set again for the second
    // try.
    x = 9.2;
    ost->frame_number = 3;
    EXPECT_EQ(video_sync_frames(ost, VSYNC_CFR, true, &x, 1, &nb0), 0);
    frame_drop_threshold = saved;
}

struct MethodCase {
    const char *muxer;
    int input_streams;
    int want;
};

// Builds a muxer context and an input with the given number of streams for each row. The mp4 rows
// differ in the stream count alone: one input stream gives vscfr, two give cfr. A method set
// explicitly is returned as it is, which the end of the test checks.
TEST_F(SyncFixture, AutomaticMethodFollowsTheMuxer)
{
    const MethodCase cases[] = {
        {"avi", 2, VSYNC_VFR},   {"matroska", 2, VSYNC_VFR}, {"mp4", 2, VSYNC_CFR},
        {"mp4", 1, VSYNC_VSCFR}, {"mpegts", 2, VSYNC_VFR},   {"image2", 2, VSYNC_CFR},
    };
    int saved = video_sync_method;
    video_sync_method = VSYNC_AUTO;
    for (const MethodCase &c : cases) {
        SCOPED_TRACE(std::string(c.muxer) + " with " + std::to_string(c.input_streams) + " input streams");
        AVFormatContext *oc = nullptr;
        ASSERT_GE(avformat_alloc_output_context2(&oc, nullptr, c.muxer, nullptr), 0);
        AVFormatContext *ic = avformat_alloc_context();
        for (int i = 0; i < c.input_streams; i++)
            avformat_new_stream(ic, nullptr);
        InputFile ifile{};
        ifile.ctx = ic;
        InputFile *files[] = {&ifile};
        InputStream ist{};
        input_files = files;
        nb_input_files = 1;
        of->ctx = oc;
        EXPECT_EQ(video_sync_method_for(of, &ist), c.want);
        // Without a source stream there is no single-stream exception.
        if (c.want == VSYNC_VSCFR) {
            EXPECT_EQ(video_sync_method_for(of, nullptr), VSYNC_CFR);
        }
        // The global list points at a local array of this iteration, so it must be cleared before
        // the array goes out of scope; the output's context is unlinked before it is freed.
        input_files = nullptr;
        nb_input_files = 0;
        of->ctx = nullptr;
        avformat_free_context(ic);
        avformat_free_context(oc);
    }
    video_sync_method = VSYNC_CFR;
    EXPECT_EQ(video_sync_method_for(of, nullptr), VSYNC_CFR);
    video_sync_method = saved;
}

// Frame 24 starts at 0.96 s and is still inside the limit; frame 25 starts at exactly 1 s and is
// refused. The refusal also marks the encoder as finished.
TEST_F(SyncFixture, RecordingTimeClosesTheStreamAtTheLimit)
{
    of->recording_time = 1000000; // 1 s at 25 fps: frames 0..24
    ost->sync_opts = 24;
    EXPECT_EQ(check_recording_time(ost), 1);
    EXPECT_EQ(ost->finished, 0);
    ost->sync_opts = 25;
    EXPECT_EQ(check_recording_time(ost), 0);
    EXPECT_EQ(ost->finished & ENCODER_FINISHED, ENCODER_FINISHED);
}

// The stream's position becomes the file's limit: 50 frames at 1/25 s are 2 s, less than the 5 s
// set before. Closing again at 4 s must leave the shorter limit in place.
TEST_F(SyncFixture, ClosingAShortestStreamShortensItsFile)
{
    of->shortest = 1;
    of->recording_time = 5000000;
    ost->sync_opts = 50; // 2 s
    close_output_stream(ost);
    EXPECT_EQ(of->recording_time, 2000000);
    ost->sync_opts = 100; // never lengthens
    close_output_stream(ost);
    EXPECT_EQ(of->recording_time, 2000000);
}

} // namespace
