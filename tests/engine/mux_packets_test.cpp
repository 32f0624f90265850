// Output packets: the muxing queue and its limit, frame limits, the DTS
// repair and monotony rules, quality side data, bitstream filter chains and
// muxer write errors.
#include <gtest/gtest.h>

#include "engine/ffmpeg.h"
#include "tests/engine/run_records.h"
#include "tests/support/log_capture.h"

namespace {

// Builds inputs and outputs directly through RunRecords, without a command line, and feeds packets
// to write_packet or output_packet. The usual order is open_output, changes to stream fields, init
// of each stream, then packets. Leaving one stream uninitialised keeps the header back.
class Muxing : public ::testing::Test {
protected:
    void SetUp() override { input_ = make_test_media(dir_, "in.mkv"); }

    // Output `name` with a copy of the input's video and audio streams.
    void open_output(const std::string &name, const char *format = nullptr)
    {
        // The members are overwritten on each call, so a test can open a second output after
        // rec_.restart(). Stream 0 is the video and stream 1 the audio.
        in_ = rec_.add_input(input_);
        out_ = rec_.add_output(dir_.path(name), format);
        video_ = rec_.add_copy(out_, 0);
        audio_ = rec_.add_copy(out_, 1);
    }

    // A failed ASSERT here leaves just this helper; the calling test goes on.
    void init(OutputStream *ost)
    {
        char error[1024] = "";
        ASSERT_EQ(init_output_stream(ost, error, sizeof(error)), 0) << error;
    }

    void init_both()
    {
        init(video_);
        init(audio_);
        // The header goes out when the last stream of the output is initialised, so it must exist
        // by now.
        ASSERT_TRUE(output_files[out_]->header_written);
    }

    // After the call the payload belongs to the queue or the muxer and the packet is an empty
    // shell, which this helper still has to free.
    void write(OutputStream *ost, int64_t pts, int64_t dts)
    {
        AVPacket *pkt = make_packet(pts, dts);
        write_packet(output_files[out_], pkt, ost, 0);
        EXPECT_EQ(pkt->size, 0) << "the packet is left blank";
        av_packet_free(&pkt);
    }

    testmedia::TempDir dir_;
    std::string input_;
    // Declared after dir_ and therefore destroyed before it, while the directory object still
    // exists.
    RunRecords rec_;
    int in_ = -1, out_ = -1;
    OutputStream *video_ = nullptr, *audio_ = nullptr;
};

TEST_F(Muxing, QueueHoldsPacketsUntilTheHeaderThenStopsAtItsLimit)
{
    open_output("queue.mkv");
    // The video stream stays uninitialised, so no header is written and the audio packets have to
    // wait in the queue.
    init(audio_);
    ASSERT_FALSE(output_files[out_]->header_written);

    // 8 -> 16 -> 32 -> 64 -> 128 packets of room, then no more.
    for (int i = 0; i < 128; i++)
        write(audio_, i, i);
    EXPECT_EQ(av_fifo_can_read(audio_->muxing_queue), 128u);
    // Queued packets do not count as written.
    EXPECT_EQ(audio_->packets_written, 0u);

    LogCapture log;
    AVPacket *pkt = make_packet(128, 128);
    // Packet 129 exceeds the limit. The exit arrives as an ExitRun exception, so the packet is
    // made and freed here instead of in write().
    EXPECT_THROW(write_packet(output_files[out_], pkt, audio_, 0), cmdutils::ExitRun);
    av_packet_free(&pkt);
    EXPECT_TRUE(log.contains("Too many packets buffered for output stream 0:1.\n")) << log.text();
}

TEST_F(Muxing, SmallQueueLimit)
{
    open_output("limit.mkv");
    // 20 lies between the doubled sizes 16 and 32, so the queue must stop growing at the limit
    // itself. Twenty packets fit and the next one ends the run.
    audio_->max_muxing_queue_size = 20;
    init(audio_);
    for (int i = 0; i < 20; i++)
        write(audio_, i, i);
    AVPacket *pkt = make_packet(20, 20);
    EXPECT_THROW(write_packet(output_files[out_], pkt, audio_, 0), cmdutils::ExitRun);
    av_packet_free(&pkt);
}

TEST_F(Muxing, FrameLimitCountsQueuedPacketsOnce)
{
    open_output("frames.mkv");
    audio_->max_frames = 10;
    init(audio_);
    for (int i = 0; i < 6; i++)
        write(audio_, i * 20, i * 20);
    // Frames are counted when they enter the queue, before anything is written.
    EXPECT_EQ(audio_->frame_number, 6);

    init(video_); // the header flushes the six queued packets
    EXPECT_EQ(audio_->packets_written, 6u);
    AVRational tb = audio_->mux_timebase;
    for (int i = 6; i < 12; i++) {
        // i * 20 is taken as milliseconds and converted to the time base the muxer uses, so the
        // timestamps continue after the queued ones at 120 ms.
        int64_t ts = av_rescale_q(i * 20, AVRational{1, 1000}, tb);
        write(audio_, ts, ts);
    }
    // The flush must not count the six packets again. Of the next six, four fit (6 + 4 = 10) and
    // those for i = 10 and 11 are dropped.
    EXPECT_EQ(audio_->frame_number, 10);
    EXPECT_EQ(audio_->packets_written, 10u) << "the 11th and later packets are dropped";
}

// Each case writes a packet with DTS 12 and then one with second_dts. expected_dts is the last
// muxed DTS afterwards.
struct DtsCase {
    const char *format;
    bool video;
    int64_t second_dts;
    int64_t expected_dts;
    int level; // of the message, or -1 for none
};

TEST_F(Muxing, NonMonotonousDts)
{
    // The lowest DTS allowed after 12 is 13 in the strict format and 12 in the other. A lower
    // value is raised to it, and the gap is the amount raised: 13 - 11 = 2 logs at debug level for
    // audio, 13 - 10 = 3 warns.
    const DtsCase cases[] = {
        // Strict format: the DTS must grow by at least 1.
        {"mp4", false, 11, 13, AV_LOG_DEBUG},  // gap 2
        {"mp4", false, 10, 13, AV_LOG_WARNING}, // gap 3
        {"mp4", true, 11, 13, AV_LOG_WARNING},  // video always warns
        {"mp4", false, 13, 13, -1},
        // Non-strict format: an equal DTS is allowed.
        {"matroska", false, 12, 12, -1},
        {"matroska", false, 11, 12, AV_LOG_DEBUG},
    };
    int n = 0;
    for (const DtsCase &c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.video ? " video " : " audio ") + std::to_string(c.second_dts));
        // Clears the previous case's records so that the new output is file 0 again, as the
        // expected "stream 0:" text requires.
        rec_.restart();
        // The counter gives each case its own file. Two letters are compared because "matroska"
        // also starts with 'm'.
        open_output("dts" + std::to_string(n++) + (c.format[0] == 'm' && c.format[1] == 'p' ? ".mp4" : ".mkv"),
                    c.format);
        init_both();
        OutputStream *ost = c.video ? video_ : audio_;

        write(ost, 12, 12);
        // Opened after the first packet, so it records just the messages of the second.
        LogCapture log;
        write(ost, c.second_dts, c.second_dts);
        EXPECT_EQ(ost->last_mux_dts, c.expected_dts);
        bool found = false;
        // The lines are searched one by one because the level matters as well as the text, and
        // contains() checks the text alone.
        for (const LogLine &l : log.lines()) {
            if (l.text.find("Non-monotonous DTS in output stream 0:" + std::to_string(ost->index) + "; previous: 12, current: " +
                            std::to_string(c.second_dts) + "; ") != std::string::npos) {
                found = true;
                EXPECT_EQ(l.level, c.level);
            }
        }
        EXPECT_EQ(found, c.level != -1) << log.text();
        if (c.level != -1) {
            EXPECT_TRUE(log.contains("changing to " + std::to_string(c.expected_dts) +
                                     ". This may result in incorrect timestamps in the output file.\n"));
        }
        // A repaired DTS is not an error for the run's result.
        EXPECT_EQ(main_return_code, 0);
    }
}

TEST_F(Muxing, NonMonotonousDtsWithXerrorEndsTheRun)
{
    open_output("xerror.mkv");
    init_both();
    write(audio_, 12, 12);
    // With this flag the same kind of backward step that is otherwise repaired ends the run: 5
    // after 12.
    exit_on_error = 1;
    LogCapture log;
    AVPacket *pkt = make_packet(5, 5);
    EXPECT_THROW(write_packet(output_files[out_], pkt, audio_, 0), cmdutils::ExitRun);
    av_packet_free(&pkt);
    EXPECT_TRUE(log.contains("aborting.\n"));
}

TEST_F(Muxing, DtsAfterPtsIsReplacedByTheMedian)
{
    open_output("median.mkv");
    init_both();
    LogCapture log;
    // No DTS muxed yet: the guess is the smaller value (the unset marker must
    // not take part in any sum).
    write(video_, -10, -5);
    EXPECT_EQ(video_->last_mux_dts, -10);
    EXPECT_TRUE(log.contains("Invalid DTS: -5 PTS: -10 in output stream 0:0, replacing by guess\n")) << log.text();

    // Sets the last muxed DTS to 40, so the next guess has 40 + 1 as its third candidate.
    write(video_, 40, 40);
    write(video_, 45, 90); // median of 45, 90 and 41
    // 41 < 45 < 90, so the PTS wins.
    EXPECT_EQ(video_->last_mux_dts, 45);
    write(video_, 20, 90); // median of 20, 90 and 46
    // The PTS of 20 would go back behind 45. The middle value is 45 + 1, which keeps the DTS
    // growing.
    EXPECT_EQ(video_->last_mux_dts, 46);
    EXPECT_EQ(main_return_code, 0);
}

TEST_F(Muxing, DropSyncAndNegativeAsyncStripTimestamps)
{
    open_output("strip.mkv");
    init_both();
    video_sync_method = VSYNC_DROP;
    audio_sync_method = -1;
    write(video_, 0, 0);
    write(audio_, 0, 0);
    // The packets were written, yet no DTS was recorded, because the timestamps were removed
    // before the monotony check could store one.
    EXPECT_EQ(video_->last_mux_dts, AV_NOPTS_VALUE);
    EXPECT_EQ(audio_->last_mux_dts, AV_NOPTS_VALUE);
    EXPECT_EQ(video_->packets_written, 1u);
    EXPECT_EQ(main_return_code, 0);
}

TEST_F(Muxing, QualitySideDataIsReadOnlyAsFarAsItGoes)
{
    open_output("quality.mkv");
    init_both();

    // Each case cuts the same block at a different size. Values that do not fit completely are
    // reported as -1, or as no picture type. The errors take 8 bytes each from offset 8, so 16
    // bytes hold one and 24 hold two.
    struct Case {
        size_t size;
        int quality, pict_type;
        int64_t error0, error1;
    } cases[] = {
        {0, -1, AV_PICTURE_TYPE_NONE, -1, -1},  // no side data
        {3, -1, AV_PICTURE_TYPE_NONE, -1, -1},  // too short for the quality
        {6, 590, AV_PICTURE_TYPE_P, -1, -1},    // count 2, but no room for errors
        {16, 590, AV_PICTURE_TYPE_P, 77, -1},   // room for one error
        {24, 590, AV_PICTURE_TYPE_P, 77, 88},
    };
    int64_t ts = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        AVPacket *pkt = make_packet(ts, ts);
        // Steps forward so that the DTS repair plays no part in this test.
        ts += 40;
        if (c.size) {
            uint8_t *sd = av_packet_new_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, c.size);
            uint8_t full[24] = {0x4e, 0x02, 0, 0, AV_PICTURE_TYPE_P, 2, 0, 0, 77, 0, 0, 0, 0, 0, 0, 0, 88};
            // Copies just the start of the full block; the side data is exactly c.size bytes long.
            memcpy(sd, full, c.size);
        }
        write_packet(output_files[out_], pkt, video_, 0);
        av_packet_free(&pkt);
        EXPECT_EQ(video_->quality, c.quality);
        EXPECT_EQ(video_->pict_type, c.pict_type);
        EXPECT_EQ(video_->error[0], c.error0);
        EXPECT_EQ(video_->error[1], c.error1);
        // The block announces two errors, so the third stays unset in every case.
        EXPECT_EQ(video_->error[2], -1);
    }
}

TEST_F(Muxing, ConstantRateReplacesThePacketDuration)
{
    open_output("cfr.mkv");
    init_both();
    video_->frame_rate = {25, 1};
    video_->is_cfr = 1;
    LogCapture log;
    // A duration of 0 counts as unset and is filled in without a message.
    AVPacket *pkt = make_packet(0, 0, 16, 0);
    write_packet(output_files[out_], pkt, video_, 0);
    EXPECT_FALSE(log.contains("Overriding packet duration"));
    av_packet_unref(pkt);
    // The packet was emptied by the write and needs a new payload. av_new_packet resets the other
    // fields, so timestamps and duration are set after it.
    av_new_packet(pkt, 16);
    pkt->pts = pkt->dts = 40;
    // Differs from the 40 ms of one frame at 25 frames per second, so replacing it is reported.
    pkt->duration = 7;
    write_packet(output_files[out_], pkt, video_, 0);
    av_packet_free(&pkt);
    EXPECT_TRUE(log.contains("Overriding packet duration by frame rate, this should not happen\n"));
}

// Adds the named bitstream filters to `ost` the way the opener does.
void add_bsfs(OutputStream *ost, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        AVBSFContext *ctx = nullptr;
        ASSERT_GE(av_bsf_alloc(av_bsf_get_by_name(name), &ctx), 0) << name;
        // GROW_ARRAY raises the count as well, so the new slot is at count - 1. The filter is only
        // allocated here, which is why tests call this before init().
        GROW_ARRAY(ost->bsf_ctx, ost->nb_bitstream_filters);
        ost->bsf_ctx[ost->nb_bitstream_filters - 1] = ctx;
    }
}

TEST_F(Muxing, BitstreamFilterChain)
{
    open_output("bsf.mkv");
    add_bsfs(audio_, {"null", "null", "null"});
    init_both();
    for (int i = 0; i < 5; i++) {
        AVPacket *pkt = make_packet(i * 20, i * 20);
        output_packet(output_files[out_], pkt, audio_, 0);
        EXPECT_EQ(pkt->size, 0);
        av_packet_free(&pkt);
    }
    EXPECT_EQ(audio_->packets_written, 5u);
    // The fifth packet has i = 4, so its DTS is 4 * 20 = 80: the three filters pass packets on
    // unchanged and in order.
    EXPECT_EQ(audio_->last_mux_dts, 80);

    // End of stream drains the chain and writes nothing more.
    AVPacket *pkt = av_packet_alloc();
    // The last argument marks the end of the stream; the packet is empty.
    output_packet(output_files[out_], pkt, audio_, 1);
    av_packet_free(&pkt);
    EXPECT_EQ(audio_->packets_written, 5u);

    // Without filters the end-of-stream call writes nothing either.
    pkt = av_packet_alloc();
    output_packet(output_files[out_], pkt, video_, 1);
    av_packet_free(&pkt);
    EXPECT_EQ(video_->packets_written, 0u);
}

TEST_F(Muxing, BitstreamFilterErrors)
{
    open_output("bsferr.mkv");
    // The first filter accepts the packet and the second refuses it, so the error comes from
    // inside the chain.
    add_bsfs(audio_, {"null", "aac_adtstoasc"});
    init_both();
    // An ADTS sync word with a header that does not parse.
    for (int xerror : {0, 1}) {
        // The same bad packet is logged and dropped without the flag, and ends the run with it.
        exit_on_error = xerror;
        AVPacket *pkt = make_packet(0, 0, 32);
        memset(pkt->data, 0xff, 4);
        LogCapture log;
        if (xerror)
            EXPECT_THROW(output_packet(output_files[out_], pkt, audio_, 0), cmdutils::ExitRun);
        else
            output_packet(output_files[out_], pkt, audio_, 0);
        EXPECT_EQ(pkt->size, 0) << "a refused packet is released";
        av_packet_free(&pkt);
        EXPECT_TRUE(log.contains("Error applying bitstream filters to an output packet for stream #0:1.\n"))
            << log.text();
    }
    EXPECT_EQ(audio_->packets_written, 0u);
}

// An output whose writes fail once the header is out.
struct FailingOutput {
    // Reports every byte as written until `fail` is set, then returns the error for a full disk.
    // avio passes the object back through `opaque`.
    static int write(void *opaque, uint8_t *, int size)
    {
        auto *self = static_cast<FailingOutput *>(opaque);
        return self->fail ? AVERROR(ENOSPC) : size;
    }
    bool fail = false;
};

TEST_F(Muxing, WriteErrorFinishesEveryStreamAndSetsTheResult)
{
    in_ = rec_.add_input(input_);
    out_ = rec_.add_output(dir_.path("err.adts"), "adts");
    AVFormatContext *oc = output_files[out_]->ctx;
    // Closes the file that add_output opened before its context is replaced by the one that can
    // fail.
    avio_closep(&oc->pb);
    FailingOutput sink;
    // The buffer must come from av_malloc because avio may free or replace it. At 64 bytes it is
    // smaller than the 200 byte packet, so the write callback runs during write_packet.
    unsigned char *buffer = static_cast<unsigned char *>(av_malloc(64));
    oc->pb = avio_alloc_context(buffer, 64, 1, &sink, nullptr, FailingOutput::write, nullptr);
    audio_ = rec_.add_copy(out_, 1);
    // A second output keeps its own stream to see the others' bits.
    int other = rec_.add_output(dir_.path("other.mkv"));
    OutputStream *other_ost = rec_.add_copy(other, 0);
    init(audio_);
    init(other_ost);

    // Set after both streams are initialised, so the header succeeds and the packet is the first
    // thing to fail.
    sink.fail = true;
    LogCapture log;
    AVPacket *pkt = make_packet(0, 0, 200);
    write_packet(output_files[out_], pkt, audio_, 0);
    av_packet_free(&pkt);
    EXPECT_TRUE(log.contains("av_interleaved_write_frame(): No space left on device\n")) << log.text();
    EXPECT_EQ(main_return_code, 1);
    EXPECT_EQ(audio_->finished, ENCODER_FINISHED | MUXER_FINISHED);
    // The failing stream is finished for both encoder and muxer. The stream of the other output
    // stops encoding, but its muxer bit stays clear.
    EXPECT_EQ(other_ost->finished, ENCODER_FINISHED);

    // A global, reset so that the expected failure does not reach later tests.
    main_return_code = 0;
    // avio_context_free does not release the buffer, so that goes first, read from the context in
    // case avio replaced it. Both must go before `sink`, a local that the context points to.
    av_freep(&oc->pb->buffer);
    avio_context_free(&oc->pb);
}

} // namespace
