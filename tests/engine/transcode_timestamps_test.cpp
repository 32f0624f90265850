// Input timestamp corrections on crafted packets: wrap, start correction,
// discontinuities, invalid timestamps, loop shift; and output selection.
#include <gtest/gtest.h>

#include "engine/ffmpeg_loop.h"
#include "tests/support/log_capture.h"

namespace {

// One input file of `nb` streams whose demuxer is `demuxer` (its flags decide
// whether discontinuities are allowed).
class InputFixture : public ::testing::Test {
protected:
    // Builds the input in memory with no media file behind it; nb may be at most 2, the size of
    // ists. Each stream gets a 90 kHz clock and 33-bit timestamps whatever the demuxer. Times
    // start as AV_NOPTS_VALUE, so a test brings a check into play by setting the time it compares
    // with. min_pts and max_pts start reversed so that the first packet sets both.
    void make_input(const char *demuxer, int nb = 1)
    {
        ic = avformat_alloc_context();
        ic->iformat = av_find_input_format(demuxer);
        ASSERT_NE(ic->iformat, nullptr);
        ic->start_time = AV_NOPTS_VALUE;
        ifile = InputFile{};
        ifile.ctx = ic;
        ifile.last_ts = AV_NOPTS_VALUE;
        ifile.start_time = AV_NOPTS_VALUE;
        ifile.recording_time = INT64_MAX;
        ifile.nb_streams = nb;
        ifile.time_base = AVRational{1, 1};
        for (int i = 0; i < nb; i++) {
            AVStream *st = avformat_new_stream(ic, nullptr);
            st->time_base = AVRational{1, 90000};
            st->pts_wrap_bits = 33;
            st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
            ists[i] = InputStream{};
            ists[i].st = st;
            ists[i].next_dts = AV_NOPTS_VALUE;
            ists[i].next_pts = AV_NOPTS_VALUE;
            ists[i].dts = AV_NOPTS_VALUE;
            ists[i].pts = AV_NOPTS_VALUE;
            ists[i].ts_scale = 1.0;
            ists[i].min_pts = INT64_MAX;
            ists[i].max_pts = INT64_MIN;
        }
        pkt = av_packet_alloc();
    }
    void TearDown() override
    {
        av_packet_free(&pkt);
        avformat_free_context(ic);
    }
    void packet(int64_t dts, int64_t pts)
    {
        pkt->dts = dts;
        pkt->pts = pts;
    }

    AVFormatContext *ic = nullptr;
    InputFile ifile{};
    InputStream ists[2]{};
    AVPacket *pkt = nullptr;
};

// ts_offset is in microseconds and packets in 1/90000 s, so -1 s takes off 90000 ticks. last_ts
// holds the corrected dts in microseconds: 90000 ticks give 1000000.
TEST_F(InputFixture, PlainPacketGetsTheOffsetAndSetsLastTs)
{
    make_input("mov");
    ifile.ts_offset = -1000000; // -1 s
    packet(180000, 183600);
    fix_input_timestamps(&ifile, &ists[0], pkt);
    EXPECT_EQ(pkt->dts, 90000);
    EXPECT_EQ(pkt->pts, 93600);
    EXPECT_EQ(ifile.last_ts, 1000000);
    EXPECT_EQ(ists[0].min_pts, 93600);
    EXPECT_EQ(ists[0].max_pts, 93600);
}

// A packet 9000 ticks below 2^33, in a file that starts at 1 s, is taken to lie before the wrap,
// so 2^33 is subtracted. Such a packet leaves the check on; the first ordinary one, 100000 - 90000
// = 10000, ends it for the stream.
TEST_F(InputFixture, TimestampsBeforeTheWrapAreMadeNegative)
{
    make_input("mpegts");
    ic->start_time = 1000000; // 1 s = 90000 ticks
    ifile.ts_offset = -ic->start_time;
    const int64_t wrap = INT64_C(1) << 33;
    packet(wrap - 9000, wrap - 9000);
    fix_input_timestamps(&ifile, &ists[0], pkt);
    // -9000 ticks, then the file offset of -1 s.
    EXPECT_EQ(pkt->dts, -9000 - 90000);
    EXPECT_EQ(pkt->pts, -9000 - 90000);
    EXPECT_EQ(ists[0].wrap_correction_done, 0); // still looking
    packet(100000, 100000);
    fix_input_timestamps(&ifile, &ists[0], pkt);
    EXPECT_EQ(pkt->dts, 10000);
    EXPECT_EQ(ists[0].wrap_correction_done, 1);
}

// The file's start of 1 s is that of the discarded stream. The stream in use starts at 3 s, so the
// offset moves by 2 s to -3 s before it is applied, and 270000 ticks become 0.
TEST_F(InputFixture, StartTimeIsCorrectedToTheStreamsInUse)
{
    LogCapture log(AV_LOG_VERBOSE);
    make_input("mpegts", 2);
    ic->start_time = 1000000;
    ifile.ts_offset = -ic->start_time;
    ic->streams[0]->start_time = 270000; // 3 s: the stream in use
    ic->streams[1]->start_time = 90000;  // 1 s, but discarded
    ic->streams[1]->discard = AVDISCARD_ALL;
    packet(270000, 270000);
    fix_input_timestamps(&ifile, &ists[0], pkt);
    EXPECT_EQ(ifile.ts_offset, -3000000);
    EXPECT_EQ(pkt->dts, 0);
    EXPECT_TRUE(log.contains("Correcting start time by 2000000"));
}

// The packet is 25 - 5 = 20 s ahead of next_dts. The offset takes up the whole jump, and this same
// packet is already moved back to the expected 5 s.
TEST_F(InputFixture, JumpInADiscontinuousFormatMovesTheOffset)
{
    LogCapture log(AV_LOG_DEBUG);
    make_input("mpegts");
    ists[0].next_dts = 5000000;
    ists[0].dts = ists[0].pts = 4960000;
    packet(90000 * 25, 90000 * 25); // 25 s where 5 s was expected
    fix_input_timestamps(&ifile, &ists[0], pkt);
    EXPECT_EQ(ifile.ts_offset, -20000000);
    EXPECT_EQ(pkt->dts, 90000 * 5);
    EXPECT_EQ(pkt->pts, 90000 * 5);
    EXPECT_TRUE(log.contains("timestamp discontinuity 20000000, new offset= -20000000"));
}

// The step is 4 - 5 = -1 s, and subtracting it raises the offset from 0 to 1000000, which puts the
// packet back on next_dts.
TEST_F(InputFixture, SmallBackwardStepInADiscontinuousFormatIsAbsorbed)
{
    make_input("mpegts");
    ists[0].next_dts = 5000000;
    ists[0].dts = ists[0].pts = 5000000;
    packet(90000 * 4, 90000 * 4); // 1 s back, below the threshold but behind pts
    fix_input_timestamps(&ifile, &ists[0], pkt);
    EXPECT_EQ(ifile.ts_offset, 1000000);
    EXPECT_EQ(pkt->dts, 90000 * 5);
}

// The mov demuxer does not declare discontinuities, so the offset stays put. A packet 40 hours out
// loses both its times, while one 20 s past the expected 1 s keeps them.
TEST_F(InputFixture, FarOffTimestampsInAContinuousFormatAreDropped)
{
    LogCapture log(AV_LOG_WARNING);
    make_input("mov");
    ists[0].next_dts = 1000000;
    const int64_t forty_hours = INT64_C(40) * 3600 * 90000;
    packet(forty_hours, forty_hours);
    fix_input_timestamps(&ifile, &ists[0], pkt);
    EXPECT_EQ(pkt->dts, AV_NOPTS_VALUE);
    EXPECT_EQ(pkt->pts, AV_NOPTS_VALUE);
    EXPECT_TRUE(log.contains("invalid dropping"));
    EXPECT_EQ(ifile.ts_offset, 0);
    // A 20 s jump is left alone in such a format.
    packet(90000 * 21, 90000 * 21);
    fix_input_timestamps(&ifile, &ists[0], pkt);
    EXPECT_EQ(pkt->dts, 90000 * 21);
}

// Stream 1 has no next_dts yet, so the jump is measured from the file's last_ts: 31 - 1 = 30 s. A
// missing pts stays missing instead of turning into an offset number.
TEST_F(InputFixture, JumpBetweenStreamsBeforeTheFirstExpectedDts)
{
    make_input("mpegts", 2);
    ifile.last_ts = 1000000;
    packet(90000 * 31, AV_NOPTS_VALUE); // 30 s after the other stream's last packet
    fix_input_timestamps(&ifile, &ists[1], pkt);
    EXPECT_EQ(ifile.ts_offset, -30000000);
    EXPECT_EQ(pkt->dts, 90000);
    EXPECT_EQ(pkt->pts, AV_NOPTS_VALUE);
}

// Uses the packet and next_dts of the 20 s jump above, but with copy_ts set neither the packet nor
// the offset moves. copy_ts is a global, so it is put back for the tests that follow.
TEST_F(InputFixture, CopytsKeepsTimestamps)
{
    int saved = copy_ts;
    copy_ts = 1;
    make_input("mpegts");
    ists[0].next_dts = 5000000;
    packet(90000 * 25, 90000 * 25);
    fix_input_timestamps(&ifile, &ists[0], pkt);
    copy_ts = saved;
    EXPECT_EQ(pkt->dts, 90000 * 25);
    EXPECT_EQ(ifile.ts_offset, 0);
}

// duration counts in the file's time_base, so 10 at 1/1 is 900000 ticks, and 90000 + 900000 =
// 990000. max_pts records the shifted value.
TEST_F(InputFixture, LoopPassesAreShiftedByTheMeasuredLength)
{
    make_input("mov");
    ifile.duration = 10;
    ifile.time_base = AVRational{1, 1}; // one pass of 10 s
    packet(90000, 90000);
    fix_input_timestamps(&ifile, &ists[0], pkt);
    EXPECT_EQ(pkt->dts, 90000 * 11);
    EXPECT_EQ(ists[0].max_pts, 90000 * 11);
}

TEST_F(InputFixture, ScaleMultipliesBothTimestamps)
{
    make_input("mov");
    ists[0].ts_scale = 2.0;
    packet(1000, 1500);
    fix_input_timestamps(&ifile, &ists[0], pkt);
    EXPECT_EQ(pkt->dts, 2000);
    EXPECT_EQ(pkt->pts, 3000);
}

// Output selection over two streams of one file.
class ChooseFixture : public ::testing::Test {
protected:
    // choose_output and need_output work on the global stream and file lists, so those are pointed
    // at the fixture's own arrays. Both streams start initialised, unfinished and with limits too
    // high to reach; each test then changes only the fields it is about.
    void SetUp() override
    {
        oc = avformat_alloc_context();
        for (int i = 0; i < 2; i++) {
            AVStream *st = avformat_new_stream(oc, nullptr);
            st->time_base = AVRational{1, 1000};
            osts[i] = OutputStream{};
            osts[i].st = st;
            osts[i].index = i;
            osts[i].initialized = 1;
            osts[i].last_mux_dts = AV_NOPTS_VALUE;
            osts[i].max_frames = INT64_MAX;
            list[i] = &osts[i];
        }
        of = OutputFile{};
        of.ctx = oc;
        of.limit_filesize = UINT64_MAX;
        of.recording_time = INT64_MAX;
        files[0] = &of;
        output_streams = list;
        nb_output_streams = 2;
        output_files = files;
        nb_output_files = 1;
    }
    // The globals point into the fixture, so they are cleared before it goes away.
    void TearDown() override
    {
        output_streams = nullptr;
        output_files = nullptr;
        nb_output_streams = nb_output_files = 0;
        avformat_free_context(oc);
    }
    AVFormatContext *oc = nullptr;
    OutputStream osts[2]{};
    OutputStream *list[2]{};
    OutputFile of{};
    OutputFile *files[1]{};
};

TEST_F(ChooseFixture, ServesTheStreamFurthestBehind)
{
    osts[0].last_mux_dts = 500;
    osts[1].last_mux_dts = 400;
    EXPECT_EQ(choose_output(), &osts[1]);
    osts[1].last_mux_dts = 500;
    EXPECT_EQ(choose_output(), &osts[0]); // ties keep the earlier
    osts[1].last_mux_dts = AV_NOPTS_VALUE; // nothing muxed yet: first
    EXPECT_EQ(choose_output(), &osts[1]);
}

// An uninitialised stream is served first even when it is ahead, 200 against 100, until
// inputs_done is set; then the times decide. An unavailable minimum gives null and does not pass
// the turn to the stream at 200. A finished stream is left out, so the other one is chosen.
TEST_F(ChooseFixture, UninitialisedFinishedAndUnavailableStreams)
{
    osts[0].last_mux_dts = 100;
    osts[1].last_mux_dts = 200;
    osts[1].initialized = 0;
    EXPECT_EQ(choose_output(), &osts[1]);
    osts[1].inputs_done = 1;
    EXPECT_EQ(choose_output(), &osts[0]);
    osts[0].unavailable = 1;
    EXPECT_EQ(choose_output(), nullptr); // the minimum is waiting for input
    osts[0].unavailable = 0;
    osts[0].finished = ENCODER_FINISHED;
    EXPECT_EQ(choose_output(), &osts[1]);
}

// frame_number 10 has reached max_frames 10, which ends stream 0, and stream 1 is closed with it
// although it is under its own limit.
TEST_F(ChooseFixture, FrameLimitClosesTheWholeFile)
{
    EXPECT_EQ(need_output(), 1);
    osts[0].max_frames = 10;
    osts[0].frame_number = 10;
    EXPECT_EQ(need_output(), 0);
    EXPECT_EQ(osts[0].finished & ENCODER_FINISHED, ENCODER_FINISHED);
    EXPECT_EQ(osts[1].finished & ENCODER_FINISHED, ENCODER_FINISHED);
}

// Without shortest the other stream stays open. The second call is made on a stream that is
// already finished and still has to reach the rest of the file.
TEST_F(ChooseFixture, FinishingAShortestStreamFinishesItsFile)
{
    finish_output_stream(&osts[0]);
    EXPECT_EQ(osts[0].finished, ENCODER_FINISHED | MUXER_FINISHED);
    EXPECT_EQ(osts[1].finished, 0);
    of.shortest = 1;
    finish_output_stream(&osts[0]);
    EXPECT_EQ(osts[1].finished, ENCODER_FINISHED | MUXER_FINISHED);
}

} // namespace
