// Stream initialisation: stream copy parameters, the header once every stream
// of a file is ready, the muxing queue flush, encoder set-up (frame rate,
// time base, forced key frames, audio bit rate, encoder tag), dispositions,
// bitstream filters, the "Stream mapping:" text and the job's duration.
#include <gtest/gtest.h>

#include "engine/ffmpeg_init.h"
#include "tests/engine/run_records.h"
#include "tests/support/log_capture.h"

extern "C" {
#include <libavutil/display.h>
}

namespace {

// Each test gets its own directory, a one-second input and fresh run records. A test fills the
// global stream and file tables through rec_, in the order input, output, streams and, for encoded
// ones, the sink, and then initialises streams one by one. Tests may change any field between
// adding a stream and initialising it, which is where option parsing would otherwise have set it.
class Init : public ::testing::Test {
protected:
    void SetUp() override { input_ = make_test_media(dir_, "in.mkv", 1.0); }

    // Returns the result of init_output_stream unchanged. The buffer starts empty, so message
    // comes back empty when a failure or success writes no text into it.
    int init(OutputStream *ost, std::string *message = nullptr)
    {
        char error[1024] = "";
        int ret = init_output_stream(ost, error, sizeof(error));
        if (message)
            *message = error;
        return ret;
    }

    // Members are destroyed in reverse order, so the records go first and the directory holding
    // their files goes last. Keep dir_ above rec_.
    testmedia::TempDir dir_;
    std::string input_;
    RunRecords rec_;
};

TEST_F(Init, StreamCopyHeaderWaitsForEveryStreamThenFlushesTheQueue)
{
    rec_.add_input(input_);
    int out = rec_.add_output(dir_.path("copy.mp4"));
    OutputStream *video = rec_.add_copy(out, 0);
    OutputStream *audio = rec_.add_copy(out, 1);
    OutputFile *of = output_files[out];

    // The output has two streams and only one is ready after this call, so the header has to wait.
    ASSERT_EQ(init(audio), 0);
    EXPECT_TRUE(audio->initialized);
    EXPECT_FALSE(of->header_written);
    EXPECT_EQ(av_cmp_q(audio->mux_timebase, input_streams[1]->st->time_base), 0);
    EXPECT_EQ(audio->st->codecpar->codec_id, AV_CODEC_ID_AAC);

    // The timestamps are 0, 23 and 46 in the input's time base. With no header yet, output_packet
    // can only queue them; the queue still holds three entries although the test frees its own
    // packet each time.
    for (int i = 0; i < 3; i++) {
        AVPacket *pkt = make_packet(i * 23, i * 23);
        output_packet(of, pkt, audio, 0);
        av_packet_free(&pkt);
    }
    EXPECT_EQ(av_fifo_can_read(audio->muxing_queue), 3u);

    LogCapture log(AV_LOG_INFO);
    // The last missing stream triggers everything inside this one call: the header is written,
    // then the audio queue is drained into the muxer.
    ASSERT_EQ(init(video), 0);
    EXPECT_TRUE(of->header_written);
    EXPECT_TRUE(log.contains("Output #0, mp4, to ")) << "the header is dumped";
    EXPECT_EQ(av_fifo_can_read(audio->muxing_queue), 0u);
    EXPECT_EQ(audio->packets_written, 3u);
    EXPECT_EQ(audio->frame_number, 3) << "queued packets are counted once";
    // The last queued packet had timestamp 46 in the input's 1/1000. It must arrive in the time
    // base the muxer chose for the header; with 1/48000, for example, 46 becomes 2208.
    EXPECT_EQ(audio->last_mux_dts, av_rescale_q(46, input_streams[1]->st->time_base, audio->st->time_base));
    // Nothing waited for the video: it takes the muxer's time base.
    EXPECT_EQ(av_cmp_q(video->mux_timebase, video->st->time_base), 0);
    // The audio packets were queued in the input's time base, so that base has to stay. Switching
    // to the muxer's would make the queued values mean other times.
    EXPECT_EQ(av_cmp_q(audio->mux_timebase, input_streams[1]->st->time_base), 0);

    AVStream *ist = input_streams[0]->st;
    EXPECT_EQ(video->st->codecpar->codec_id, AV_CODEC_ID_MPEG4);
    EXPECT_EQ(video->st->codecpar->width, 160);
    EXPECT_EQ(av_cmp_q(video->st->avg_frame_rate, ist->avg_frame_rate), 0);
    EXPECT_EQ(av_cmp_q(video->st->r_frame_rate, ist->r_frame_rate), 0);
    EXPECT_EQ(video->st->disposition, ist->disposition);
    EXPECT_EQ(avcodec_parameters_to_context(video->enc_ctx, video->ref_par), 0);
    EXPECT_EQ(video->enc_ctx->codec_id, AV_CODEC_ID_MPEG4) << "the reference parameters hold the source's";
}

// A copied tag survives only where the output format's own table agrees with it. The same source
// tag goes to two muxers to show both outcomes.
TEST_F(Init, StreamCopyCodecTagFollowsTheMuxersTable)
{
    rec_.add_input(input_);
    // Matroska maps the source's tag to the same codec: kept. MP4 has its own
    // tag for the codec: left to the muxer.
    uint32_t source_tag = MKTAG('F', 'M', 'P', '4');
    // The tag is forced onto the input before any copy is added, so the result does not depend on
    // what the demuxer reported.
    input_streams[0]->st->codecpar->codec_tag = source_tag;
    // Two streams each: the tags are read before a header replaces them.
    int mkv = rec_.add_output(dir_.path("tag.mkv"));
    OutputStream *in_mkv = rec_.add_copy(mkv, 0);
    rec_.add_copy(mkv, 1);
    int mp4 = rec_.add_output(dir_.path("tag.mp4"));
    OutputStream *in_mp4 = rec_.add_copy(mp4, 0);
    rec_.add_copy(mp4, 1);
    ASSERT_EQ(init(in_mkv), 0);
    ASSERT_EQ(init(in_mp4), 0);
    EXPECT_EQ(in_mkv->st->codecpar->codec_tag, source_tag);
    EXPECT_EQ(in_mp4->st->codecpar->codec_tag, 0u);
}

// Only the video is initialised at first. The audio stream keeps the header back, so the values
// read here are those set by the initialisation and not by the muxer.
TEST_F(Init, StreamCopyAspectRotationAndVolume)
{
    rec_.add_input(input_);
    int out = rec_.add_output(dir_.path("aspect.mkv"));
    OutputStream *video = rec_.add_copy(out, 0);
    OutputStream *audio = rec_.add_copy(out, 1);
    // This is the display aspect ratio. The stream stores the ratio of a single pixel, so 16:9 on
    // a 160x120 picture becomes (16 * 120) / (9 * 160) = 1920/1440 = 4/3.
    video->frame_aspect_ratio = {16, 9};
    video->rotate_overridden = 1;
    video->rotate_override_value = 90;
    LogCapture log;
    ASSERT_EQ(init(video), 0);
    EXPECT_TRUE(log.contains("Overriding aspect ratio with stream copy may produce invalid files\n"));
    EXPECT_EQ(av_cmp_q(video->st->sample_aspect_ratio, AVRational{4, 3}), 0); // 16/9 * 120/160
    EXPECT_EQ(av_cmp_q(video->st->codecpar->sample_aspect_ratio, AVRational{4, 3}), 0);
    // The rotation travels as side data of nine 32-bit integers, so the size is checked before the
    // bytes are compared.
    size_t size = 0;
    const uint8_t *matrix = av_stream_get_side_data(video->st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    ASSERT_NE(matrix, nullptr);
    // A matrix of minus the override angle.
    int32_t expected[9];
    av_display_rotation_set(expected, -90);
    ASSERT_EQ(size, sizeof(expected));
    EXPECT_EQ(memcmp(matrix, expected, sizeof(expected)), 0);

    audio_volume = 512;
    log.clear();
    // This refusal ends the run instead of returning an error code. In the tests the exit arrives
    // as an exception, so there is no return value to check.
    EXPECT_THROW(init(audio), cmdutils::ExitRun);
    EXPECT_TRUE(log.contains("-acodec copy and -vol are incompatible (frames are not decoded)\n"));
}

// The text either edits or replaces the source's flags. A leading sign changes them: 0x1 with
// "+forced" gives 0x1 | 0x40 = 0x41, and "-default" leaves 0. Without a sign the source's flags
// are dropped, so "hearing_impaired+captions" is just 0x80 | 0x10000 = 0x10080.
TEST_F(Init, Disposition)
{
    struct Case {
        const char *text;
        int expected; // -1: refused
    } cases[] = {
        {"default+forced", 0x41},
        {"+forced", 0x41}, // added to the source's default
        {"-default", 0},
        {"hearing_impaired+captions", 0x10080},
        {"metadata", 0x40000},
        {"bogus", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Starts every case with empty tables; otherwise input_streams[0] would still be the
        // stream of the first case.
        rec_.restart();
        rec_.add_input(input_);
        int out = rec_.add_output(dir_.path("disp.mkv"));
        OutputStream *video = rec_.add_copy(out, 0);
        rec_.add_copy(out, 1);
        // Gives the signed texts a known starting value to add to or take from.
        input_streams[0]->st->disposition = AV_DISPOSITION_DEFAULT;
        video->disposition = av_strdup(c.text);
        int ret = init(video);
        if (c.expected < 0) {
            EXPECT_LT(ret, 0);
        } else {
            EXPECT_EQ(ret, 0);
            EXPECT_EQ(video->st->disposition, c.expected);
        }
    }
}

TEST_F(Init, HeaderAndBitstreamFilterFailures)
{
    rec_.add_input(input_);
    // The ADTS muxer takes only AAC.
    int out = rec_.add_output(dir_.path("bad.aac"), "adts");
    // As the only stream of its file, the MPEG-4 video leads straight to writing the header, and
    // the muxer's refusal comes back through the stream's initialisation.
    OutputStream *video = rec_.add_copy(out, 0);
    LogCapture log;
    EXPECT_LT(init(video), 0);
    EXPECT_TRUE(log.contains("Could not write header for output file #0 (incorrect codec parameters ?): ")) << log.text();
    EXPECT_FALSE(output_files[out]->header_written);

    int out2 = rec_.add_output(dir_.path("bsf.mkv"));
    OutputStream *copy = rec_.add_copy(out2, 0);
    AVBSFContext *ctx = nullptr;
    // Allocating this filter works for any stream. It accepts only H.264, so the failure appears
    // when initialisation hands it the MPEG-4 parameters.
    ASSERT_GE(av_bsf_alloc(av_bsf_get_by_name("h264_mp4toannexb"), &ctx), 0);
    // GROW_ARRAY also raises the count, so slot 0 exists once it returns.
    GROW_ARRAY(copy->bsf_ctx, copy->nb_bitstream_filters);
    copy->bsf_ctx[0] = ctx;
    // Drops the header error of the first half, so that the next check sees only the filter's
    // message.
    log.clear();
    EXPECT_LT(init(copy), 0);
    EXPECT_TRUE(log.contains("Error initializing bitstream filter: h264_mp4toannexb\n")) << log.text();
    // The filters are set up before the stream counts as ready, so a failing one leaves the flag
    // unset.
    EXPECT_FALSE(copy->initialized);
}

TEST_F(Init, BitstreamFilterOutputBecomesTheStreamParameters)
{
    rec_.add_input(input_);
    int out = rec_.add_output(dir_.path("chain.mkv"));
    OutputStream *audio = rec_.add_copy(out, 1);
    // Two filters that keep the codec are chained, so AAC must still be seen at the input of the
    // second. With a single filter the hand-over between them would go untested.
    for (const char *name : {"null", "setts"}) {
        AVBSFContext *ctx = nullptr;
        ASSERT_GE(av_bsf_alloc(av_bsf_get_by_name(name), &ctx), 0);
        GROW_ARRAY(audio->bsf_ctx, audio->nb_bitstream_filters);
        // The count has already grown by one here, so the new slot is the last one: index 0 for
        // "null" and 1 for "setts".
        audio->bsf_ctx[audio->nb_bitstream_filters - 1] = ctx;
    }
    ASSERT_EQ(init(audio), 0);
    EXPECT_EQ(audio->bsf_ctx[1]->par_in->codec_id, AV_CODEC_ID_AAC) << "each filter reads the previous one's output";
    // The file has one stream, so its header follows at once when the filters are ready.
    EXPECT_TRUE(output_files[out]->header_written);
}

// Encoded streams read their parameters from a configured buffer sink.
TEST_F(Init, EncodedVideoFrameRateTimeBaseAndTag)
{
    // The rate is looked for in the buffer sink first, then in the input stream, and at last falls
    // back to 25. Each row removes one more source or changes the value that is found.
    struct Case {
        const char *sink_rate; // frame rate of the buffer source, or none
        bool input_rate;       // the input stream keeps its own rate
        const char *flags;     // encoder "flags" option
        AVRational expected_rate;
        bool warning;
        const char *tag;
    } cases[] = {
        {":frame_rate=30/1", true, nullptr, {30, 1}, false, LIBAVCODEC_IDENT " mpeg4"},
        {"", true, nullptr, {25, 1}, false, LIBAVCODEC_IDENT " mpeg4"},  // from the input
        {"", false, "+bitexact", {25, 1}, true, "Lavc mpeg4"},         // nothing known: 25 and a warning
        {":frame_rate=30000/1001", true, nullptr, {30000, 1001}, false, LIBAVCODEC_IDENT " mpeg4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sink_rate);
        rec_.restart();
        rec_.add_input(input_);
        // Only r_frame_rate is cleared. That is enough to reach the fallback, so the average rate
        // does not stand in for it.
        if (!c.input_rate)
            input_streams[0]->st->r_frame_rate = {0, 1};
        int out = rec_.add_output(dir_.path("enc.mkv"));
        OutputStream *ost = rec_.add_encoded(out, 0, AVMEDIA_TYPE_VIDEO, "mpeg4");
        if (c.flags)
            av_dict_set(&ost->encoder_opts, "flags", c.flags, 0);
        // The sink's time base of 1/90000 is unlike every expected rate. An encoder time base of
        // 1/30 can therefore only come from the inverted frame rate, not from the sink.
        std::string args = std::string("video_size=160x120:pix_fmt=0:time_base=1/90000:pixel_aspect=1/1") + c.sink_rate;
        rec_.attach_sink(ost, "buffer", args.c_str());
        LogCapture log;
        std::string message;
        ASSERT_EQ(init(ost, &message), 0) << message;
        EXPECT_EQ(av_cmp_q(ost->frame_rate, c.expected_rate), 0) << ost->frame_rate.num << "/" << ost->frame_rate.den;
        EXPECT_EQ(av_cmp_q(ost->enc_ctx->time_base, av_inv_q(c.expected_rate)), 0);
        // The header is out and nothing waited: packets go in the muxer's time base.
        EXPECT_TRUE(output_files[out]->header_written);
        EXPECT_EQ(av_cmp_q(ost->mux_timebase, ost->st->time_base), 0);
        EXPECT_EQ(ost->enc_ctx->width, 160);
        EXPECT_EQ(ost->enc_ctx->pix_fmt, AV_PIX_FMT_YUV420P);
        // Comparing with the flag checks both directions: the warning must appear in the fallback
        // row and be absent in the others.
        EXPECT_EQ(log.contains("No information about the input framerate is available. Falling back to a default "
                               "value of 25fps for output stream #0:0. Use the -r option if you want a different "
                               "framerate.\n"),
                  c.warning);
        // The tag holds the library's identification and the encoder's name. With the bitexact
        // flag the version is left out, so files stay the same across library versions.
        const AVDictionaryEntry *e = av_dict_get(ost->st->metadata, "encoder", nullptr, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->value, c.tag);
        EXPECT_TRUE(output_files[out]->header_written);
        EXPECT_EQ(ost->st->codecpar->codec_id, AV_CODEC_ID_MPEG4);
    }
}

TEST_F(Init, EncodedVideoCopiesSideDataAndUndoesAutorotatedMatrices)
{
    // With autorotation on, the pictures reach the encoder already turned, so the copied matrix
    // must be reset or players would turn them again. With it off, the matrix has to pass through
    // as it is.
    for (int autorotate : {1, 0}) {
        SCOPED_TRACE(autorotate);
        rec_.restart();
        rec_.add_input(input_);
        InputStream *ist = input_streams[0];
        ist->autorotate = autorotate;
        uint8_t *sd = av_stream_new_side_data(ist->st, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9);
        av_display_rotation_set(reinterpret_cast<int32_t *>(sd), 90);
        av_dict_set(&ist->st->metadata, "rotate", "90", 0);
        int out = rec_.add_output(dir_.path("rot.mkv"));
        OutputStream *ost = rec_.add_encoded(out, 0, AVMEDIA_TYPE_VIDEO, "mpeg4");
        // The old metadata tag is put on the output as well, as if copied from the input. It must
        // vanish in both cases, since the matrix alone carries the rotation.
        av_dict_set(&ost->st->metadata, "rotate", "90", 0);
        ost->frame_rate = {25, 1};
        rec_.attach_sink(ost, "buffer", "video_size=160x120:pix_fmt=0:time_base=1/25:pixel_aspect=1/1");
        std::string message;
        ASSERT_EQ(init(ost, &message), 0) << message;
        EXPECT_EQ(av_dict_get(ost->st->metadata, "rotate", nullptr, 0), nullptr);
        size_t size = 0;
        const uint8_t *matrix = av_stream_get_side_data(ost->st, AV_PKT_DATA_DISPLAYMATRIX, &size);
        ASSERT_NE(matrix, nullptr);
        // The setter takes a clockwise angle and the getter reports it counterclockwise, so a
        // matrix made with 90 reads back as -90. The tolerance covers the fixed-point storage.
        EXPECT_NEAR(av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix)), autorotate ? 0 : -90, 0.01);
    }
}

// The sign of the option's numerator picks the source: positive is used as given, negative asks
// for the input stream's time base, and zero takes the inverse of the frame rate, here 1/25.
TEST_F(Init, EncoderTimeBaseOption)
{
    struct Case {
        AVRational option;
        int source;
        AVRational expected;
        bool warning;
    } cases[] = {
        {{1, 1000}, 0, {1, 1000}, false},
        {{-1, 1}, 0, {1, 1000}, false}, // the input's (Matroska: 1/1000)
        {{-1, 1}, -1, {1, 25}, true},   // no input: the default, with a warning
        {{0, 1}, 0, {1, 25}, false},
    };
    for (const Case &c : cases) {
        rec_.restart();
        rec_.add_input(input_);
        int out = rec_.add_output(dir_.path("tb.mkv"));
        // A source of -1 adds a stream without an input, which leaves the negative option nothing
        // to read.
        OutputStream *ost = rec_.add_encoded(out, c.source, AVMEDIA_TYPE_VIDEO, "mpeg4");
        ost->enc_timebase = c.option;
        ost->frame_rate = {25, 1};
        rec_.attach_sink(ost, "buffer", "video_size=160x120:pix_fmt=0:time_base=1/25:pixel_aspect=1/1");
        LogCapture log;
        std::string message;
        ASSERT_EQ(init(ost, &message), 0) << message;
        EXPECT_EQ(av_cmp_q(ost->enc_ctx->time_base, c.expected), 0)
            << ost->enc_ctx->time_base.num << "/" << ost->enc_ctx->time_base.den;
        // The expected value cannot tell the fallback from a plain default, as both give 1/25.
        // Only the warning separates the two rows.
        EXPECT_EQ(log.contains("Input stream data not available, using default time base\n"), c.warning);
        // Without a source the only video stream of the file becomes its default.
        if (c.source < 0) {
            EXPECT_EQ(ost->st->disposition, AV_DISPOSITION_DEFAULT);
        }
    }
}

// Lists of times are turned into sorted timestamps in the encoder's time base. For "2,1,0.5" that
// is 50, 25 and 12.5, which rounds to 13, giving {13, 25, 50}. "source" and expressions are
// decided frame by frame, so their lists stay empty.
TEST_F(Init, ForcedKeyFrames)
{
    struct Case {
        const char *text;
        // The chapter offset is rounded on its own and then added: -0.1 s becomes -3, so the
        // chapters at 0, 250 and 500 give -3, 247 and 497. Converting 9.9 s directly would give
        // 248. The 5 s entry, 125, is sorted in between.
        std::vector<int64_t> expected; // in 1/25
        bool fails;
    } cases[] = {
        // Chapters at 0, 10 and 20 s; -0.1 s is -2.5 frames, rounded away from 0.
        {"5,chapters-0.1", {-3, 125, 247, 497}, false},
        {"chapters", {0, 250, 500}, false},
        {"2,1,0.5", {13, 25, 50}, false},
        {"source", {}, false},
        {"expr:gte(t,n_forced*2)", {}, false},
        {"expr:gte(t,", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        rec_.restart();
        rec_.add_input(input_);
        int out = rec_.add_output(dir_.path("kf.mkv"));
        // The chapters are placed on the output file, which is where the keyword looks them up, so
        // they must exist before the stream is initialised.
        AVFormatContext *oc = output_files[out]->ctx;
        // The array and each chapter come from libavutil's allocator because the format context
        // frees them itself.
        oc->chapters = static_cast<AVChapter **>(av_calloc(3, sizeof(AVChapter *)));
        for (int i = 0; i < 3; i++) {
            AVChapter *ch = static_cast<AVChapter *>(av_mallocz(sizeof(AVChapter)));
            ch->id = i;
            ch->time_base = {1, 1000};
            // Starts are in milliseconds: 0, 10000 and 20000.
            ch->start = i * 10000;
            ch->end = ch->start + 10000;
            oc->chapters[oc->nb_chapters++] = ch;
        }
        OutputStream *ost = rec_.add_encoded(out, 0, AVMEDIA_TYPE_VIDEO, "mpeg4");
        ost->frame_rate = {25, 1};
        ost->forced_keyframes = av_strdup(c.text);
        rec_.attach_sink(ost, "buffer", "video_size=160x120:pix_fmt=0:time_base=1/25:pixel_aspect=1/1");
        LogCapture log;
        int ret = init(ost);
        if (c.fails) {
            EXPECT_LT(ret, 0);
            EXPECT_TRUE(log.contains("Invalid force_key_frames expression 'gte(t,'\n")) << log.text();
            // A refused expression leaves no timestamps or parsed form to look at.
            continue;
        }
        ASSERT_EQ(ret, 0);
        std::vector<int64_t> got(ost->forced_kf_pts, ost->forced_kf_pts + ost->forced_kf_count);
        EXPECT_EQ(got, c.expected);
        EXPECT_STREQ(ost->forced_keyframes, c.text) << "the text stays as given";
        if (!strncmp(c.text, "expr:", 5)) {
            EXPECT_NE(ost->forced_keyframes_pexpr, nullptr);
            // NaN stands for "no key frame forced yet". Zero would look like one forced at the
            // very start.
            EXPECT_TRUE(std::isnan(ost->forced_keyframes_expr_const_values[FKF_PREV_FORCED_T]));
        }
    }
}

// Without a "b" option the rate is 128000 whatever the number of channels. A value as small as 64
// probably means kbit/s, yet it only earns a warning: the encoder still opens and keeps 64.
TEST_F(Init, EncodedAudioBitRate)
{
    struct Case {
        const char *layout;
        const char *bit_rate; // "b" option, or none
        int64_t expected;
        bool too_low;
    } cases[] = {
        {"stereo", nullptr, 128000, false},
        {"mono", nullptr, 128000, false},
        {"stereo", "96000", 96000, false},
        {"mono", "64", 64, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + (c.bit_rate ? c.bit_rate : "default"));
        rec_.restart();
        rec_.add_input(input_);
        int out = rec_.add_output(dir_.path("audio.mkv"));
        OutputStream *ost = rec_.add_encoded(out, 1, AVMEDIA_TYPE_AUDIO, "aac");
        if (c.bit_rate)
            av_dict_set(&ost->encoder_opts, "b", c.bit_rate, 0);
        // The source already has a format, rate and layout the AAC encoder accepts, so the values
        // found in the encoder can be compared directly with this text.
        std::string args = std::string("time_base=1/48000:sample_rate=48000:sample_fmt=fltp:channel_layout=") + c.layout;
        rec_.attach_sink(ost, "abuffer", args.c_str());
        LogCapture log;
        std::string message;
        ASSERT_EQ(init(ost, &message), 0) << message;
        EXPECT_EQ(ost->enc_ctx->bit_rate, c.expected);
        EXPECT_EQ(ost->enc_ctx->sample_rate, 48000);
        // strcmp returns nonzero for anything but "mono", so that branch is the two-channel one.
        EXPECT_EQ(ost->enc_ctx->ch_layout.nb_channels, strcmp(c.layout, "mono") ? 2 : 1);
        EXPECT_EQ(av_cmp_q(ost->enc_ctx->time_base, AVRational{1, 48000}), 0);
        EXPECT_EQ(log.contains("The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s\n"),
                  c.too_low);
        // AAC packs 1024 samples into a frame. The number is known only after the encoder has
        // opened, so finding it here shows the parameters were copied afterwards.
        EXPECT_EQ(ost->st->codecpar->frame_size, 1024);
    }
}

TEST_F(Init, EncoderThatCannotOpen)
{
    rec_.add_input(input_);
    int out = rec_.add_output(dir_.path("fail.mkv"));
    OutputStream *ost = rec_.add_encoded(out, 0, AVMEDIA_TYPE_VIDEO, "mpeg4");
    ost->frame_rate = {25, 1};
    // The MPEG-4 encoder refuses a time base denominator above 65535.
    ost->enc_timebase = {1, 1000000};
    rec_.attach_sink(ost, "buffer", "video_size=160x120:pix_fmt=0:time_base=1/25:pixel_aspect=1/1");
    std::string message;
    EXPECT_LT(init(ost, &message), 0);
    // The text comes back through the caller's buffer and not the log, so the caller decides how
    // to report it.
    EXPECT_EQ(message, "Error while opening encoder for output stream #0:0 - maybe incorrect parameters such as "
                       "bit_rate, rate, width or height");
    EXPECT_FALSE(ost->initialized);
}

// Adds nothing to the fixture. It only groups the tests that go through transcode_init or open
// decoders under a name of their own.
class TranscodeInit : public Init {};

// Builds one stream of each kind, a copy, a copy synced to another stream, an attachment, a simple
// graph and a complex graph, so that every form of mapping line appears in one run.
TEST_F(TranscodeInit, StreamMappingAndTotalSeconds)
{
    // The first input is longer than the second, so the duration check below can tell which of
    // them was used.
    std::string longer = make_test_media(dir_, "long.mkv", 3.0);
    rec_.add_input(longer); // streams 0, 1
    rec_.add_input(input_); // streams 2, 3

    int out0 = rec_.add_output(dir_.path("o0.mkv"));
    rec_.add_copy(out0, 0);
    OutputStream *audio = rec_.add_copy(out0, 3);
    // The stream is copied from 3 but synchronised to 1. The "[sync ...]" part is printed because
    // the two differ.
    audio->sync_ist = input_streams[1];
    OutputStream *att = rec_.add_stream(out0, -1, AVMEDIA_TYPE_ATTACHMENT, false);
    att->encoding_needed = 0;
    att->attachment_filename = "notes.txt";
    att->st->codecpar->codec_id = AV_CODEC_ID_TEXT;
    // libavcodec expects zeroed padding after extradata, so the allocation is larger than the size
    // that is set.
    att->st->codecpar->extradata = static_cast<uint8_t *>(av_mallocz(4 + AV_INPUT_BUFFER_PADDING_SIZE));
    att->st->codecpar->extradata_size = 4;
    av_dict_set(&att->st->metadata, "filename", "notes.txt", 0);
    av_dict_set(&att->st->metadata, "mimetype", "text/plain", 0);
    // An attachment has no packets to wait for, so it is marked finished on both sides from the
    // start.
    att->finished = ENCODER_FINISHED | MUXER_FINISHED;

    // Fed by a simple graph: initialised only when frames arrive.
    int out1 = rec_.add_output(dir_.path("o1.mkv"));
    OutputStream *enc = rec_.add_encoded(out1, 0, AVMEDIA_TYPE_VIDEO, "mpeg4");
    rec_.attach_sink(enc, "buffer", "video_size=160x120:pix_fmt=0:time_base=1/25:pixel_aspect=1/1");
    // Linking the graph to input stream 0 completes the simple graph as option parsing would. It
    // is the first graph, so the complex one below gets index 1.
    rec_.add_graph_input(enc->filter->graph, 0, "in");

    // Fed by a complex graph with one input: the output takes it as source.
    int out2 = rec_.add_output(dir_.path("o2.mkv"));
    OutputStream *cplx = rec_.add_encoded(out2, -1, AVMEDIA_TYPE_VIDEO, "mpeg4");
    // The description text is what makes this graph count as complex; the simple one above has
    // none.
    rec_.attach_sink(cplx, "buffer", "video_size=160x120:pix_fmt=0:time_base=1/25:pixel_aspect=1/1", "[0:v]null[out]");
    rec_.add_graph_input(cplx->filter->graph, 0, "null");

    // transcode_init writes the total into the job behind the global pointer, so it must be set
    // before the call.
    TranscodeJob job;
    transcode_job = &job;
    LogCapture log(AV_LOG_INFO);
    ASSERT_EQ(transcode_init(), 0) << log.text();
    EXPECT_EQ(transcode_init_done, 1);
    // Each input overwrites the total, so the one-second file added last wins over the
    // three-second one.
    EXPECT_EQ(job.total_seconds, 1) << "the last input's duration stays";
    // The stream was added with -1. Since its graph has exactly one input, that input's index is
    // filled in.
    EXPECT_EQ(cplx->source_index, 0);
    EXPECT_TRUE(output_files[out0]->header_written);
    EXPECT_FALSE(output_files[out1]->header_written);
    EXPECT_FALSE(enc->initialized);

    std::string text = log.text();
    size_t at = text.find("Stream mapping:\n");
    ASSERT_NE(at, std::string::npos) << text;
    // The comparison runs from the heading to the end of the log, so any extra message after the
    // mapping fails it. Inputs of complex graphs are listed first, then the output streams in file
    // order.
    EXPECT_EQ(text.substr(at), "Stream mapping:\n"
                               "  Stream #0:0 (mpeg4) -> null (graph 1)\n"
                               "  Stream #0:0 -> #0:0 (copy)\n"
                               "  Stream #1:1 -> #0:1 [sync #0:1] (copy)\n"
                               "  File notes.txt -> Stream #0:2\n"
                               "  Stream #0:0 -> #1:0 (mpeg4 (native) -> mpeg4 (native))\n"
                               "  out (graph 1) -> Stream #2:0 (mpeg4)\n");
}

TEST_F(TranscodeInit, FailureStillPrintsTheMappingAndReturnsTheError)
{
    rec_.add_input(input_);
    // Asking for decoding without a decoder makes the input side fail before any output stream is
    // touched.
    input_streams[0]->decoding_needed = DECODING_FOR_FILTER;
    input_streams[0]->dec = nullptr;
    int out = rec_.add_output(dir_.path("f.mkv"));
    rec_.add_copy(out, 1);
    LogCapture log(AV_LOG_INFO);
    EXPECT_EQ(transcode_init(), AVERROR(EINVAL));
    EXPECT_EQ(transcode_init_done, 0);
    std::string text = log.text();
    // The mapping is printed before the error, which lets a user see what was planned when the run
    // stops.
    EXPECT_NE(text.find("Stream mapping:\n  Stream #0:1 -> #0:0 (copy)\n"
                        "Decoder (codec mpeg4) not found for input stream #0:0\n"),
              std::string::npos)
        << text;
    EXPECT_FALSE(output_files[out]->header_written) << "nothing is initialised after the failure";
}

TEST_F(TranscodeInit, UnknownInputDurationGivesTheTruncatedMarker)
{
    rec_.add_input(input_);
    // The duration is cleared after the input was opened, since opening would fill it in again.
    input_files[0]->ctx->duration = AV_NOPTS_VALUE;
    TranscodeJob job;
    transcode_job = &job;
    int out = rec_.add_output(dir_.path("d.mkv"));
    rec_.add_copy(out, 0);
    ASSERT_EQ(transcode_init(), 0);
    // AV_NOPTS_VALUE is the smallest 64-bit integer. Divided by 1000000 it is -9223372036854, and
    // its low 32 bits read as a signed number are -2077252342. The exact value is checked because
    // the job reports it as it stands.
    EXPECT_EQ(job.total_seconds, static_cast<int32_t>(static_cast<uint32_t>(AV_NOPTS_VALUE / 1000000)));
    EXPECT_LT(job.total_seconds, 0);
}

TEST_F(TranscodeInit, DecodersOpenWithTheirCallbacks)
{
    rec_.add_input(input_);
    // The flag has to be set first; a stream that needs no decoding gets no open decoder.
    for (int i = 0; i < 2; i++)
        input_streams[i]->decoding_needed = DECODING_FOR_FILTER;
    char error[1024] = "";
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(init_input_stream(i, error, sizeof(error)), 0) << error;
        InputStream *ist = input_streams[i];
        EXPECT_TRUE(avcodec_is_open(ist->dec_ctx));
        // The callbacks receive only the codec context, so this pointer is their way back to the
        // stream and its acceleration fields.
        EXPECT_EQ(ist->dec_ctx->opaque, ist);
        EXPECT_EQ(ist->dec_ctx->get_format, get_format);
        EXPECT_EQ(ist->dec_ctx->get_buffer2, avcodec_default_get_buffer2) << "no acceleration allocator";
        EXPECT_EQ(av_cmp_q(ist->dec_ctx->pkt_timebase, ist->st->time_base), 0);
        EXPECT_EQ(ist->next_pts, AV_NOPTS_VALUE);
        EXPECT_EQ(ist->next_dts, AV_NOPTS_VALUE);
    }

    // Software formats pass; a list of only hardware formats gives none.
    InputStream *ist = input_streams[0];
    // No acceleration is chosen for this stream, so the hardware entry is passed over even though
    // it stands first.
    const AVPixelFormat soft[] = {AV_PIX_FMT_VAAPI, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
    EXPECT_EQ(get_format(ist->dec_ctx, soft), AV_PIX_FMT_YUV420P);
    const AVPixelFormat hard[] = {AV_PIX_FMT_VAAPI, AV_PIX_FMT_NONE};
    EXPECT_EQ(get_format(ist->dec_ctx, hard), AV_PIX_FMT_NONE);

    // An acceleration's allocator serves only its own format.
    static int calls;
    calls = 0;
    // The error code serves as a marker: seeing it come back from get_buffer proves that this
    // function answered and not the default allocator.
    ist->hwaccel_get_buffer = [](AVCodecContext *, AVFrame *, int) -> int {
        calls++;
        return AVERROR(ENOMEM);
    };
    ist->hwaccel_pix_fmt = AV_PIX_FMT_VAAPI;
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_VAAPI;
    EXPECT_EQ(get_buffer(ist->dec_ctx, frame, 0), AVERROR(ENOMEM));
    EXPECT_EQ(calls, 1);
    // The same frame now has a software format, so the request must go to the default allocator,
    // which needs real dimensions to size its buffers. The counter staying at 1 proves the hook
    // was skipped.
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 16;
    frame->height = 16;
    EXPECT_EQ(get_buffer(ist->dec_ctx, frame, 0), 0);
    EXPECT_EQ(calls, 1);
    av_frame_free(&frame);
}

} // namespace
