// Decoding through process_input_packet on a real decoder with B-frames:
// draining gives one frame per call and loses none, an empty packet in the
// middle of a stream is ignored, and the expected timestamps advance. Also the
// loop pass length and the held subtitle of -fix_sub_duration.
#include <cstring>

#include <gtest/gtest.h>

#include "engine/ffmpeg_loop.h"
#include "tools/testmedia/testmedia.h"

namespace {

class DecodeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        av_log_set_level(AV_LOG_ERROR);
        testmedia::MediaSpec spec;
        spec.path = dir_.path("bframes.mkv");
        spec.width = 160;
        spec.height = 120;
        spec.duration = 2;
        spec.audio = false;
        spec.video_options = {{"bf", "2"}};
        std::string error;
        ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;

        ASSERT_GE(avformat_open_input(&ic_, spec.path.c_str(), nullptr, nullptr), 0);
        ASSERT_GE(avformat_find_stream_info(ic_, nullptr), 0);
        AVStream *st = ic_->streams[0];
        const AVCodec *dec = avcodec_find_decoder(st->codecpar->codec_id);
        ist_.st = st;
        ist_.dec = dec;
        ist_.dec_ctx = avcodec_alloc_context3(dec);
        avcodec_parameters_to_context(ist_.dec_ctx, st->codecpar);
        ist_.dec_ctx->pkt_timebase = st->time_base;
        ASSERT_GE(avcodec_open2(ist_.dec_ctx, dec, nullptr), 0);
        ist_.decoding_needed = DECODING_FOR_FILTER;
        ist_.next_dts = ist_.next_pts = ist_.dts = ist_.pts = AV_NOPTS_VALUE;
        ist_.ts_scale = 1.0;
        ist_.top_field_first = -1;
        ist_.min_pts = INT64_MAX;
        ist_.max_pts = INT64_MIN;

        ifile_.ctx = ic_;
        ifile_.nb_streams = 1;
        files_[0] = &ifile_;
        streams_[0] = &ist_;
        input_files = files_;
        nb_input_files = 1;
        input_streams = streams_;
        nb_input_streams = 1;
        // No output stream takes this input; the list itself must exist.
        output_streams = no_outputs_;
        nb_output_streams = 0;
        pkt_ = av_packet_alloc();
    }
    void TearDown() override
    {
        input_files = nullptr;
        input_streams = nullptr;
        output_streams = nullptr;
        nb_input_files = nb_input_streams = 0;
        av_packet_free(&pkt_);
        av_frame_free(&ist_.decoded_frame);
        av_frame_free(&ist_.filter_frame);
        av_freep(&ist_.dts_buffer);
        avcodec_free_context(&ist_.dec_ctx);
        avformat_close_input(&ic_);
    }

    // Feeds every packet; `hole` puts an empty packet before packet number hole.
    void feed_all(int hole = -1)
    {
        int n = 0;
        while (av_read_frame(ic_, pkt_) >= 0) {
            if (n++ == hole) {
                AVPacket *empty = av_packet_alloc();
                empty->pts = empty->dts = AV_NOPTS_VALUE;
                EXPECT_EQ(process_input_packet(&ist_, empty, 0), 1);
                av_packet_free(&empty);
            }
            EXPECT_EQ(process_input_packet(&ist_, pkt_, 0), 1);
            av_packet_unref(pkt_);
        }
    }

    testmedia::TempDir dir_;
    AVFormatContext *ic_ = nullptr;
    InputStream ist_{};
    InputFile ifile_{};
    InputFile *files_[1]{};
    InputStream *streams_[1]{};
    OutputStream *no_outputs_[1]{};
    AVPacket *pkt_ = nullptr;
};

TEST_F(DecodeFixture, DrainingGivesOneFramePerCallAndLosesNone)
{
    feed_all();
    const uint64_t before = ist_.frames_decoded;
    ASSERT_LT(before, 50u) << "the decoder should hold frames back";

    int calls = 0;
    while (process_input_packet(&ist_, nullptr, 0) == 1) {
        calls++;
        EXPECT_EQ(ist_.frames_decoded, before + calls);
        ASSERT_LT(calls, 20);
    }
    EXPECT_EQ(ist_.frames_decoded, 50u);
    EXPECT_EQ(calls, static_cast<int>(50 - before));
    EXPECT_EQ(ist_.got_output, 1);
    // The last frame's time: 49 frames of 40 ms.
    EXPECT_NEAR(static_cast<double>(ist_.pts) / AV_TIME_BASE, 1.96, 0.041);
    // Further calls find the end at once.
    EXPECT_EQ(process_input_packet(&ist_, nullptr, 0), 0);
    EXPECT_EQ(ist_.frames_decoded, 50u);
}

TEST_F(DecodeFixture, EmptyPacketInTheMiddleIsIgnored)
{
    feed_all(20);
    while (process_input_packet(&ist_, nullptr, 0) == 1) {
    }
    EXPECT_EQ(ist_.frames_decoded, 50u);
}

TEST_F(DecodeFixture, ExpectedTimestampsFollowThePackets)
{
    int n = 0;
    while (av_read_frame(ic_, pkt_) >= 0 && n < 10) {
        ASSERT_EQ(process_input_packet(&ist_, pkt_, 0), 1);
        // After each packet the next DTS is one frame past the packet's.
        const int64_t dts = av_rescale_q(pkt_->dts, ic_->streams[0]->time_base, kMicroseconds);
        EXPECT_EQ(ist_.next_dts, dts + 40000);
        av_packet_unref(pkt_);
        n++;
    }
}

// -stream_loop measures a pass from the smallest and largest PTS seen; a span
// that does not fit (damaged timestamps) counts as nothing, not as overflow.
TEST_F(DecodeFixture, LoopPassLengthIgnoresASpanThatDoesNotFit)
{
    ifile_.loop = 2;
    ifile_.time_base = AVRational{1, 1};
    ist_.min_pts = INT64_MIN + 1;
    ist_.max_pts = INT64_MAX - 1;
    ASSERT_GE(seek_to_start(&ifile_, ic_), 0);
    // One frame of 40 ms, in the stream's time base.
    EXPECT_EQ(ifile_.duration, av_rescale_q(40000, kMicroseconds, ic_->streams[0]->time_base));
    EXPECT_EQ(ifile_.loop, 1);

    ifile_.duration = 0;
    ist_.min_pts = 0;
    ist_.max_pts = av_rescale_q(1960000, kMicroseconds, ic_->streams[0]->time_base);
    ASSERT_GE(seek_to_start(&ifile_, ic_), 0);
    EXPECT_EQ(ifile_.duration, av_rescale_q(2000000, kMicroseconds, ic_->streams[0]->time_base));
}

// -fix_sub_duration holds each subtitle until the next one tells where it
// ends. A subtitle without a time cannot shorten the held one (and must not
// overflow the difference); the held one then goes out as it is.
TEST(FixSubDuration, HeldSubtitleIsCutOnlyByAKnownTime)
{
    struct Case {
        int64_t first_pts, second_pts; // milliseconds
        uint64_t processed;            // subtitles handed on after the second
    } cases[] = {
        {1000, 1500, 1},                   // cut to 500 ms
        {1000, 1000, 0},                   // would end at its start: dropped
        {1000, AV_NOPTS_VALUE, 1},         // no time: kept as it is
        {AV_NOPTS_VALUE, 2000, 1},
    };
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec *dec = avcodec_find_decoder(AV_CODEC_ID_SUBRIP);
    ASSERT_NE(dec, nullptr);
    OutputStream *no_outputs[1]{};
    output_streams = no_outputs;
    nb_output_streams = 0;
    for (const Case &c : cases) {
        InputStream ist{};
        ist.dec = dec;
        ist.dec_ctx = avcodec_alloc_context3(dec);
        ist.dec_ctx->pkt_timebase = AVRational{1, 1000};
        ASSERT_GE(avcodec_open2(ist.dec_ctx, dec, nullptr), 0);
        ist.fix_sub_duration = 1;
        for (int64_t pts : {c.first_pts, c.second_pts}) {
            static const char text[] = "Hello";
            AVPacket *pkt = av_packet_alloc();
            ASSERT_GE(av_new_packet(pkt, sizeof(text) - 1), 0);
            memcpy(pkt->data, text, sizeof(text) - 1);
            pkt->pts = pkt->dts = pts;
            pkt->duration = 2000;
            int got = 0, failed = 0;
            EXPECT_GE(transcode_subtitles(&ist, pkt, &got, &failed), 0);
            av_packet_free(&pkt);
        }
        EXPECT_EQ(ist.frames_decoded, c.processed) << c.first_pts << " then " << c.second_pts;
        EXPECT_EQ(ist.prev_sub.got_output, 1);
        avsubtitle_free(&ist.prev_sub.subtitle);
        avcodec_free_context(&ist.dec_ctx);
    }
    output_streams = nullptr;
}

} // namespace
