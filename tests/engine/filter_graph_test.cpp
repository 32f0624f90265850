// Filter graphs built from hand-made run records: the buffer source and sink
// arguments, the filters the engine inserts with their names, negotiation
// kept across rebuilds, the binding of complex graph pads, and the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

#include "tests/engine/filter_test_support.h"
#include "tests/support/log_capture.h"
#include "tools/testmedia/testmedia.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/display.h>
}

namespace {

// Builds the engine's global run records by hand, configures filter graphs on them and inspects
// the resulting library graph filter by filter. A typical test adds an input and an output, lets
// the first decoded frame set the graph's input parameters, calls configure_filtergraph, then
// looks filters up by the names the engine gives them. Some tests go on to push frames through and
// drain the sink. Settings have to be in place before the configuration, since that is when the
// engine reads them. Loops call r.teardown() after each case because the cases address streams and
// graphs by fixed indexes.
constexpr auto kDecoded = RunRecords::Decoders::Open;

using ftest::find_filter;
using ftest::has_filter;
using ftest::opt;
using ftest::opt_int;

// Holds the media shared by the suite and the records of one test. The helpers leave the output
// stream in ost_ so that a test can change its encoder settings between building the graph and
// configuring it.
class FilterGraphs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new testmedia::TempDir();
        std::string err;
        testmedia::MediaSpec a;
        a.path = dir_->path("av.mkv");
        a.duration = 1.0;
        a.width = 160;
        a.height = 120;
        ASSERT_TRUE(testmedia::make_media(a, &err)) << err;

        testmedia::MediaSpec b;
        b.path = dir_->path("small.mkv");
        b.duration = 1.0;
        b.width = 96;
        b.height = 64;
        b.audio = false;
        ASSERT_TRUE(testmedia::make_media(b, &err)) << err;

        // A file with subtitles and no video, so the canvas size cannot come from a picture and
        // the fallback is used.
        testmedia::MediaSpec s;
        s.path = dir_->path("subs.mkv");
        s.video = false;
        s.audio = false;
        s.duration = 2.0;
        s.subtitles = {{0.5, 1.5, "hello"}};
        ASSERT_TRUE(testmedia::make_media(s, &err)) << err;

        // Subtitles next to a 160x120 video, for the case where the canvas takes the size of the
        // video.
        testmedia::MediaSpec vs;
        vs.path = dir_->path("vsubs.mkv");
        vs.audio = false;
        vs.duration = 1.0;
        vs.width = 160;
        vs.height = 120;
        vs.subtitles = {{0.2, 0.6, "hello"}};
        ASSERT_TRUE(testmedia::make_media(vs, &err)) << err;
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    static std::string media(const char *name) { return dir_->path(name); }

    // av.mkv opened, one output file, an encoded video stream fed by a simple graph.
    FilterGraph *simple_video(const char *filter = "null", const char *encoder = "mpeg4")
    {
        // Input 0 has video as stream 0 and audio as stream 1. The graph is linked to both ends
        // here but not configured, so the caller can still change sizes, options and limits.
        r.add_input(media("av.mkv"), kDecoded);
        r.add_output(dir_->path("out.mkv"));
        ost_ = r.add_encoded(0, 0, AVMEDIA_TYPE_VIDEO, encoder, filter);
        EXPECT_EQ(init_simple_filtergraph(input_streams[0], ost_), 0);
        // The new graph is the last in the global list, whatever was there before.
        return filtergraphs[nb_filtergraphs - 1];
    }

    FilterGraph *simple_audio(const char *filter = "anull", const char *encoder = "aac")
    {
        r.add_input(media("av.mkv"), kDecoded);
        r.add_output(dir_->path("out.mkv"));
        ost_ = r.add_encoded(0, 1, AVMEDIA_TYPE_AUDIO, encoder, filter);
        // The same steps as for video, with the audio stream at index 1.
        EXPECT_EQ(init_simple_filtergraph(input_streams[1], ost_), 0);
        return filtergraphs[nb_filtergraphs - 1];
    }

    // Learns the input's parameters from its first decoded frame.
    void learn_first_frame(InputFilter *ifilter)
    {
        // This takes the first frame out of the decoder and discards it after reading its
        // parameters. A later push_all therefore starts at the second frame; tests that count
        // frames must keep the first one themselves.
        AVFrame *f = ftest::decode_next(ifilter->ist);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ifilter_parameters_from_frame(ifilter, f), 0);
        av_frame_free(&f);
    }

    // Pushes every remaining frame of the input stream and the end of stream.
    void push_all(InputFilter *ifilter)
    {
        while (AVFrame *f = ftest::decode_next(ifilter->ist)) {
            // The source takes over the frame's data references and leaves an empty frame, so the
            // free below releases just the shell.
            EXPECT_GE(av_buffersrc_add_frame(ifilter->filter, f), 0);
            av_frame_free(&f);
        }
        // A null frame marks the end of the stream. Without it, filters that hold frames back
        // would not give up their last ones.
        EXPECT_GE(av_buffersrc_add_frame(ifilter->filter, nullptr), 0);
    }

    static testmedia::TempDir *dir_;
    RunRecords r;
    OutputStream *ost_ = nullptr;
};

testmedia::TempDir *FilterGraphs::dir_ = nullptr;

// Follows one graph from its links through configuration to decoded output. Before the first frame
// the formats are -1, meaning unknown; after configuration the output record holds what the sink
// negotiated.
TEST_F(FilterGraphs, SimpleVideoGraphSourceSinkAndEncoderFormats)
{
    FilterGraph *fg = simple_video("scale=64:48");
    InputStream *ist = input_streams[0];
    ASSERT_EQ(fg->nb_inputs, 1);
    ASSERT_EQ(fg->nb_outputs, 1);
    EXPECT_TRUE(filtergraph_is_simple(fg));
    EXPECT_EQ(ist->filters[0], fg->inputs[0]);
    EXPECT_EQ(ost_->filter, fg->outputs[0]);
    EXPECT_EQ(fg->inputs[0]->format, -1);
    EXPECT_EQ(fg->outputs[0]->format, -1);
    EXPECT_TRUE(ist_in_filtergraph(fg, ist));
    // The audio stream comes from the same file, which shows that membership goes by stream and
    // not by file.
    EXPECT_FALSE(ist_in_filtergraph(fg, input_streams[1]));

    learn_first_frame(fg->inputs[0]);
    ASSERT_EQ(configure_filtergraph(fg), 0);
    EXPECT_EQ(fg->reconfiguration, 1);

    AVFilterContext *src = find_filter(fg, "graph 0 input from stream 0:0");
    // The name carries the graph index, then file and stream index, so it is different for each
    // input of a run. The lookups in this file depend on its exact text.
    ASSERT_NE(src, nullptr) << ftest::dump(fg);
    EXPECT_STREQ(src->filter->name, "buffer");
    EXPECT_EQ(opt(src, "video_size"), "160x120");
    EXPECT_EQ(opt(src, "pix_fmt"), "yuv420p");
    AVRational tb = ist->st->time_base;
    EXPECT_EQ(opt(src, "time_base"), std::to_string(tb.num) + "/" + std::to_string(tb.den));
    EXPECT_EQ(opt(src, "frame_rate"), "25/1");
    // the scaler flags of the old source argument live in the graph
    EXPECT_STREQ(fg->graph->scale_sws_opts, "flags=bicubic");

    AVFilterContext *sink = find_filter(fg, "out_0_0");
    ASSERT_NE(sink, nullptr);
    EXPECT_STREQ(sink->filter->name, "buffersink");
    AVFilterContext *format = find_filter(fg, "format");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(opt(format, "pix_fmts"), "yuv420p");
    EXPECT_TRUE(has_filter(fg, "Parsed_scale_0"));
    // The user's own scale filter sets the size and the output record asks for none, so the engine
    // adds no scaler. Without a start time or a limit there are no trims either.
    EXPECT_FALSE(has_filter(fg, "scaler_out_0_0"));
    EXPECT_FALSE(has_filter(fg, "trim_in_0_0"));
    EXPECT_FALSE(has_filter(fg, "trim_out_0_0"));

    // Size and format are read back from the sink, so 64x48 is the result of the filter and not a
    // setting.
    EXPECT_EQ(fg->outputs[0]->width, 64);
    EXPECT_EQ(fg->outputs[0]->height, 48);
    EXPECT_EQ(fg->outputs[0]->format, AV_PIX_FMT_YUV420P);

    push_all(fg->inputs[0]);
    auto frames = ftest::drain(fg->outputs[0]);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0]->width, 64);
    EXPECT_EQ(frames[0]->height, 48);
    ftest::free_frames(frames);
}

TEST_F(FilterGraphs, OutputSizeInsertsEngineScalerWithStreamScalerOptions)
{
    FilterGraph *fg = simple_video();
    // A size in the output record before configuration is a request. It makes the engine put its
    // own scaler after the user's filters, which here do nothing to the picture.
    fg->outputs[0]->width = 96;
    fg->outputs[0]->height = 72;
    learn_first_frame(fg->inputs[0]);
    ASSERT_EQ(configure_filtergraph(fg), 0);

    AVFilterContext *scaler = find_filter(fg, "scaler_out_0_0");
    ASSERT_NE(scaler, nullptr) << ftest::dump(fg);
    EXPECT_STREQ(scaler->filter->name, "scale");
    EXPECT_EQ(opt(scaler, "w"), "96");
    EXPECT_EQ(opt(scaler, "h"), "72");
    // The scaler gets its flags from the options of the output stream.
    EXPECT_EQ(opt(scaler, "flags"), "bicubic");
    EXPECT_TRUE(has_filter(fg, "Parsed_null_0"));
    EXPECT_TRUE(has_filter(fg, "format"));
    EXPECT_EQ(fg->outputs[0]->width, 96);
    EXPECT_EQ(fg->outputs[0]->height, 72);
}

TEST_F(FilterGraphs, PixelFormatListForTheEncoder)
{
    // What the stream asks for and the list the engine should hand to the format filter. An
    // unsupported wish is replaced with a warning: rgb24 for mpeg4 becomes yuv420p. With no wish,
    // the encoder's whole list is offered, and rawvideo, which gets none, has no format filter.
    struct Case {
        const char *encoder;
        AVPixelFormat wanted;
        // Keeps the pixel format as it is: a wanted format is still listed, but with none wanted
        // there is no filter, and automatic conversion is switched off for the graph.
        int keep;
        // Value of the encoder's strict option. For mjpeg, "unofficial" widens the list from the
        // three full-range formats to six.
        const char *strict;
        const char *list; // nullptr: no format filter
        const char *warning;
    } cases[] = {
        {"mpeg4", AV_PIX_FMT_YUV420P, 0, nullptr, "yuv420p", nullptr},
        {"mpeg4", AV_PIX_FMT_RGB24, 0, nullptr, "yuv420p",
         "Incompatible pixel format 'rgb24' for codec 'mpeg4', auto-selecting format 'yuv420p'"},
        {"mjpeg", AV_PIX_FMT_NONE, 0, "unofficial", "yuvj420p|yuvj422p|yuvj444p|yuv420p|yuv422p|yuv444p", nullptr},
        // full range only at the normal level, as the encoder refuses the others there
        {"mjpeg", AV_PIX_FMT_NONE, 0, nullptr, "yuvj420p|yuvj422p|yuvj444p", nullptr},
        {"mjpeg", AV_PIX_FMT_YUV420P, 0, nullptr, "yuvj420p",
         "Incompatible pixel format 'yuv420p' for codec 'mjpeg', auto-selecting format 'yuvj420p'"},
        {"mpeg4", AV_PIX_FMT_YUV420P, 1, nullptr, "yuv420p", nullptr},
        {"mpeg4", AV_PIX_FMT_NONE, 1, nullptr, nullptr, nullptr},
        {"rawvideo", AV_PIX_FMT_NONE, 0, nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.encoder) + " wanted " + std::to_string(c.wanted) + " keep " +
                     std::to_string(c.keep));
        // Debug level is needed because the library logs the option values it is given at that
        // level, and the list is checked through that message.
        LogCapture log(AV_LOG_DEBUG);
        FilterGraph *fg = simple_video("null", c.encoder);
        ost_->enc_ctx->pix_fmt = c.wanted;
        ost_->keep_pix_fmt = c.keep;
        if (c.strict)
            av_dict_set(&ost_->encoder_opts, "strict", c.strict, 0);
        learn_first_frame(fg->inputs[0]);
        ASSERT_EQ(configure_filtergraph(fg), 0) << log.text();
        AVFilterContext *format = find_filter(fg, "format");
        if (c.list) {
            ASSERT_NE(format, nullptr);
            // the filter cuts its own copy of the list apart: read what it was given
            EXPECT_TRUE(log.contains(std::string("Setting 'pix_fmts' to value '") + c.list + "'\n")) << log.text();
        } else {
            EXPECT_EQ(format, nullptr);
        }
        // Automatic conversion is normally on, with the value 0. If it stayed on with keep set,
        // the library could insert a scaler and change the format unnoticed.
        EXPECT_EQ(fg->graph->disable_auto_convert, c.keep ? static_cast<unsigned>(AVFILTER_AUTO_CONVERT_NONE) : 0u);
        if (c.warning)
            EXPECT_TRUE(log.contains(c.warning)) << log.text();
        else
            EXPECT_FALSE(log.contains("Incompatible pixel format")) << log.text();
        r.teardown();
    }
}

TEST_F(FilterGraphs, TrimsAtInputsAndOutputs)
{
    // Times are in microseconds. The first three rows differ in accurate seek and -copyts; the
    // later ones combine an input duration with output limits, for video and then for audio, where
    // both the filter type and the names change.
    struct Case {
        int audio;
        int64_t in_start;
        int accurate_seek;
        int copyts;
        int64_t in_duration;
        int64_t out_start;
        int64_t out_duration;
        // The trim appears when there is a start to cut at or a duration to hold. In the row with
        // accurate seek off and no duration, a start time alone adds none.
        const char *in_name;  // nullptr: no input trim
        // A row with a duration of 300000 and no start expects INT64_MAX and 300000: the start
        // option is left alone and not set to zero.
        int64_t starti, durationi; // the filter's defaults when not set: INT64_MAX, 0
        const char *out_name; // nullptr: no output trim
        int64_t out_starti, out_durationi;
    } cases[] = {
        // -ss with accurate seek: the input trim starts at 0 without -copyts
        {0, 5000000, 1, 0, INT64_MAX, AV_NOPTS_VALUE, INT64_MAX, "trim_in_0_0", 0, 0, nullptr, 0, 0},
        {0, 5000000, 0, 0, INT64_MAX, AV_NOPTS_VALUE, INT64_MAX, nullptr, 0, 0, nullptr, 0, 0},
        {0, 500000, 1, 1, INT64_MAX, AV_NOPTS_VALUE, INT64_MAX, "trim_in_0_0", 500000, 0, nullptr, 0, 0},
        {0, AV_NOPTS_VALUE, 1, 0, 300000, 40000, 120000, "trim_in_0_0", INT64_MAX, 300000, "trim_out_0_0", 40000,
         120000},
        {1, 0, 1, 0, 300000, AV_NOPTS_VALUE, 200000, "trim for input stream 0:1", 0, 300000,
         "trim for output stream 0:0", INT64_MAX, 200000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in_name ? c.in_name : "no input trim");
        FilterGraph *fg = c.audio ? simple_audio() : simple_video();
        InputFile *f = input_files[0];
        f->start_time = c.in_start;
        f->accurate_seek = c.accurate_seek;
        f->recording_time = c.in_duration;
        // A global, written for every row so that the -copyts row does not affect the ones after
        // it.
        copy_ts = c.copyts;
        // The output limits are set after the graph is built and still take effect, because the
        // trims are created by the configuration below.
        output_files[0]->start_time = c.out_start;
        output_files[0]->recording_time = c.out_duration;
        learn_first_frame(fg->inputs[0]);
        ASSERT_EQ(configure_filtergraph(fg), 0);

        const char *trim = c.audio ? "atrim" : "trim";
        AVFilterContext *in = find_filter(fg, c.audio ? "trim for input stream 0:1" : "trim_in_0_0");
        if (c.in_name) {
            ASSERT_NE(in, nullptr) << ftest::dump(fg);
            EXPECT_STREQ(in->filter->name, trim);
            // The filter's integer options are read back, so the check needs no parsing of time
            // strings.
            EXPECT_EQ(opt_int(in, "starti"), c.starti);
            EXPECT_EQ(opt_int(in, "durationi"), c.durationi);
        } else {
            EXPECT_EQ(in, nullptr);
        }
        AVFilterContext *out = find_filter(fg, c.audio ? "trim for output stream 0:0" : "trim_out_0_0");
        if (c.out_name) {
            ASSERT_NE(out, nullptr);
            EXPECT_STREQ(out->filter->name, trim);
            EXPECT_EQ(opt_int(out, "starti"), c.out_starti);
            EXPECT_EQ(opt_int(out, "durationi"), c.out_durationi);
        } else {
            EXPECT_EQ(out, nullptr);
        }
        r.teardown();
    }
}

TEST_F(FilterGraphs, OutputRecordingTimeCutsTheFrames)
{
    FilterGraph *fg = simple_video();
    output_files[0]->recording_time = 200000; // 0.2 s at 25 fps: frames 0..4
    // The first frame is kept and pushed by hand here. learn_first_frame would discard it, and the
    // count below would come out as 4.
    AVFrame *first = ftest::decode_next(input_streams[0]);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(ifilter_parameters_from_frame(fg->inputs[0], first), 0);
    ASSERT_EQ(configure_filtergraph(fg), 0);
    ASSERT_GE(av_buffersrc_add_frame(fg->inputs[0]->filter, first), 0);
    av_frame_free(&first);
    push_all(fg->inputs[0]);
    auto frames = ftest::drain(fg->outputs[0]);
    // At 40 ms a frame, the times are 0, 40, 80, 120 and 160 ms. The next frame at 200 ms lies on
    // the limit and is cut, so the end is exclusive.
    EXPECT_EQ(frames.size(), 5u);
    for (AVFrame *fr : frames)
        EXPECT_LT(av_rescale_q(fr->pts, av_buffersink_get_time_base(fg->outputs[0]->filter), AV_TIME_BASE_Q),
                  200000);
    ftest::free_frames(frames);
}

TEST_F(FilterGraphs, AutorotateInsertsFiltersByAngle)
{
    // Quarter turns use transpose, a half turn uses the two flips, and another angle uses the
    // general rotate filter. Half a degree is treated as no rotation, and with autorotate off the
    // matrix is ignored.
    struct Case {
        double angle;
        int autorotate;
        std::vector<std::string> filters;
        // The transpose direction, 1 for clockwise and 2 for counterclockwise; -1 where the row
        // expects no transpose filter.
        int64_t transpose_dir;
        // A quarter turn swaps the sides, 160x120 to 120x160. The rotate filter keeps the frame
        // size, so 45 degrees still gives 160x120.
        int out_w, out_h;
    } cases[] = {
        {90, 1, {"transpose"}, 1, 120, 160},
        {180, 1, {"hflip", "vflip"}, -1, 160, 120},
        {270, 1, {"transpose"}, 2, 120, 160},
        {45, 1, {"rotate"}, -1, 160, 120},
        {90, 0, {}, -1, 160, 120},
        {0.5, 1, {}, -1, 160, 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("angle " + std::to_string(c.angle) + " autorotate " + std::to_string(c.autorotate));
        FilterGraph *fg = simple_video();
        InputStream *ist = input_streams[0];
        ist->autorotate = c.autorotate;
        // A display matrix is nine 32-bit integers. It is attached to the stream before the
        // configuration, which is when the engine picks the rotation filters.
        uint8_t *sd = av_stream_new_side_data(ist->st, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
        ASSERT_NE(sd, nullptr);
        // the wanted clockwise rotation
        av_display_rotation_set(reinterpret_cast<int32_t *>(sd), c.angle);
        learn_first_frame(fg->inputs[0]);
        ASSERT_EQ(configure_filtergraph(fg), 0);

        // Checks all four filters in every row, so a rotation filter too many fails as well as a
        // missing one.
        for (const char *n : {"transpose", "hflip", "vflip", "rotate"}) {
            bool wanted = std::find(c.filters.begin(), c.filters.end(), n) != c.filters.end();
            EXPECT_EQ(has_filter(fg, n), wanted) << n;
        }
        if (c.transpose_dir >= 0) {
            EXPECT_EQ(opt_int(find_filter(fg, "transpose"), "dir"), c.transpose_dir);
        }
        if (c.angle == 45) {
            EXPECT_EQ(opt(find_filter(fg, "rotate"), "angle"), "45.000000*PI/180");
        }
        EXPECT_EQ(fg->outputs[0]->width, c.out_w);
        EXPECT_EQ(fg->outputs[0]->height, c.out_h);
        // Clears the records so that the next row opens the file again, without this row's matrix,
        // and finds its stream at index 0.
        r.teardown();
    }
}

TEST_F(FilterGraphs, DeinterlaceInsertsYadif)
{
    FilterGraph *fg = simple_video();
    // The switch is a global that the configuration reads, so it has to be set before the graph is
    // configured.
    do_deinterlace = 1;
    learn_first_frame(fg->inputs[0]);
    ASSERT_EQ(configure_filtergraph(fg), 0);
    AVFilterContext *y = find_filter(fg, "deinterlace_in_0_0");
    ASSERT_NE(y, nullptr) << ftest::dump(fg);
    EXPECT_STREQ(y->filter->name, "yadif");
}

// A graph starts its own pool of threads; one whose filters cannot share a
// frame among them gets a single thread, whatever the library would pick.
TEST_F(FilterGraphs, ThreadCountFollowsWhatTheFiltersCanUse)
{
    // One row for each rule: filters that cannot split a frame give 1, a filter that can gives the
    // library's choice or the encoder's thread count, and an explicit count wins in any case. So
    // null with 2 asked for gets 2, although it would get 1 otherwise.
    struct Case {
        const char *name;
        AVMediaType type;
        const char *filter;
        // The global filter thread count for the row; 0 means that nothing was asked for.
        int filter_threads;
        // The encoder's threads option, or null to leave it unset. It counts when the filters can
        // use threads: "3" with hflip gives 3, while "auto" with null still gives 1.
        const char *encoder_threads;
        double rotation;
        int want; // 0: the library's choice
    } cases[] = {
        {"plain video", AVMEDIA_TYPE_VIDEO, "null", 0, "auto", 0, 1},
        {"plain audio", AVMEDIA_TYPE_AUDIO, "anull", 0, "auto", 0, 1},
        {"audio filters", AVMEDIA_TYPE_AUDIO, "volume=0.5,aresample=22050", 0, nullptr, 0, 1},
        {"slice filter", AVMEDIA_TYPE_VIDEO, "scale=64:48,hflip", 0, "auto", 0, 0},
        {"slice filter, encoder threads", AVMEDIA_TYPE_VIDEO, "hflip", 0, "3", 0, 3},
        {"inserted rotation", AVMEDIA_TYPE_VIDEO, "null", 0, nullptr, 90, 0},
        {"asked for", AVMEDIA_TYPE_VIDEO, "null", 2, nullptr, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FilterGraph *fg = c.type == AVMEDIA_TYPE_VIDEO ? simple_video(c.filter) : simple_audio(c.filter);
        filter_nbthreads = c.filter_threads;
        if (c.encoder_threads)
            av_dict_set(&ost_->encoder_opts, "threads", c.encoder_threads, 0);
        // The rotation filter is inserted by the engine and is not in the description. The row
        // shows that inserted filters count as well, since null alone would give a single thread.
        if (c.rotation != 0) {
            uint8_t *sd = av_stream_new_side_data(input_streams[0]->st, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
            ASSERT_NE(sd, nullptr);
            av_display_rotation_set(reinterpret_cast<int32_t *>(sd), c.rotation);
        }
        learn_first_frame(fg->inputs[0]);
        ASSERT_EQ(configure_filtergraph(fg), 0);
        if (c.want == 0) // the library's pool: a thread per core and one more
            EXPECT_TRUE(fg->graph->nb_threads > 1 || av_cpu_count() == 1) << fg->graph->nb_threads;
        else
            EXPECT_EQ(fg->graph->nb_threads, c.want);
        // Reset by hand so that the row's explicit count does not carry over to the next row or
        // test.
        filter_nbthreads = 0;
        r.teardown();
    }
}

TEST_F(FilterGraphs, AudioSourceAndFormatChoice)
{
    FilterGraph *fg = simple_audio();
    OutputFilter *ofilter = fg->outputs[0];
    // what the output opener leaves for an encoder that offers lists
    ofilter->format = AV_SAMPLE_FMT_NONE;
    // The lists end with a marker, AV_SAMPLE_FMT_NONE for formats and 0 for rates, so each needs
    // one more slot than it has values.
    ofilter->formats = static_cast<int *>(av_malloc_array(3, sizeof(int)));
    ofilter->formats[0] = AV_SAMPLE_FMT_S16;
    ofilter->formats[1] = AV_SAMPLE_FMT_FLTP;
    ofilter->formats[2] = AV_SAMPLE_FMT_NONE;
    ofilter->sample_rates = static_cast<int *>(av_malloc_array(3, sizeof(int)));
    ofilter->sample_rates[0] = 48000;
    ofilter->sample_rates[1] = 44100;
    ofilter->sample_rates[2] = 0;
    ofilter->channel_layout = AV_CH_LAYOUT_STEREO;

    // The input is 44.1 kHz stereo in fltp. Both lists contain these values in second place, so
    // the result tells a real negotiation from taking the first entry.
    learn_first_frame(fg->inputs[0]);
    EXPECT_EQ(fg->inputs[0]->channels, 2);
    EXPECT_EQ(fg->inputs[0]->channel_layout, AV_CH_LAYOUT_STEREO);
    LogCapture log(AV_LOG_DEBUG);
    ASSERT_EQ(configure_filtergraph(fg), 0);

    AVFilterContext *src = find_filter(fg, "graph_0_in_0_1");
    ASSERT_NE(src, nullptr) << ftest::dump(fg);
    EXPECT_STREQ(src->filter->name, "abuffer");
    // Audio time counts samples, so the time base is one over the sample rate.
    EXPECT_EQ(opt(src, "time_base"), "1/44100");
    EXPECT_EQ(opt(src, "sample_rate"), "44100");
    EXPECT_EQ(opt(src, "sample_fmt"), "fltp");
    // The layout travels as a hexadecimal channel mask; 0x3 is front left plus front right, which
    // is stereo.
    EXPECT_EQ(opt(src, "channel_layout"), "0x3");

    AVFilterContext *sink = find_filter(fg, "out_0_0");
    ASSERT_NE(sink, nullptr);
    EXPECT_STREQ(sink->filter->name, "abuffersink");
    EXPECT_EQ(opt_int(sink, "all_channel_counts"), 1);

    AVFilterContext *aformat = find_filter(fg, "format_out_0_0");
    ASSERT_NE(aformat, nullptr);
    EXPECT_STREQ(aformat->filter->name, "aformat");
    // the filter cuts its own copies of the lists apart: read what it was given
    EXPECT_TRUE(log.contains("Setting 'sample_fmts' to value 's16|fltp'\n")) << log.text();
    EXPECT_TRUE(log.contains("Setting 'sample_rates' to value '48000|44100'\n"));
    EXPECT_TRUE(log.contains("Setting 'channel_layouts' to value '0x3'\n"));

    // negotiated values replace the wishes
    EXPECT_EQ(ofilter->format, AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(ofilter->sample_rate, 44100);
    EXPECT_EQ(ofilter->channel_layout, AV_CH_LAYOUT_STEREO);
}

TEST_F(FilterGraphs, AsyncAndVolumeAtTheAudioInput)
{
    LogCapture log(AV_LOG_INFO);
    FilterGraph *fg = simple_audio();
    audio_sync_method = 1;
    // The old volume scale is divided by 256, so 512 reaches the filter as 2.000000.
    audio_volume = 512;
    learn_first_frame(fg->inputs[0]);
    ASSERT_EQ(configure_filtergraph(fg), 0);

    AVFilterContext *ares = find_filter(fg, "graph_0_aresample_in_0_1");
    ASSERT_NE(ares, nullptr) << ftest::dump(fg);
    EXPECT_STREQ(ares->filter->name, "aresample");
    // The resampler is told to start at time 0 on the first configuration. The match includes the
    // whole option string, because the second half of the test depends on its ending.
    EXPECT_TRUE(log.contains("-async is forwarded to lavfi similarly to -af "
                             "aresample=async=1:min_hard_comp=0.100000:first_pts=0.\n"))
        << log.text();
    AVFilterContext *vol = find_filter(fg, "graph_0_volume_in_0_1");
    ASSERT_NE(vol, nullptr);
    EXPECT_EQ(opt(vol, "volume"), "2.000000");
    EXPECT_TRUE(log.contains("-vol has been deprecated. Use the volume audio filter instead.\n"));
    EXPECT_TRUE(log.contains("-vol is forwarded to lavfi similarly to -af volume=2.000000.\n"));

    // a rebuilt graph does not restart the resampler at time 0
    log.clear();
    // Configures the same graph again without a teardown, as happens when the input changes
    // mid-stream. The expected text has the full stop right after 0.100000, so a first_pts option
    // would break the match. Starting at 0 again would be wrong in the middle of a stream.
    ASSERT_EQ(configure_filtergraph(fg), 0);
    EXPECT_TRUE(log.contains("aresample=async=1:min_hard_comp=0.100000.\n")) << log.text();
}

// Puts several audio options on one graph and checks both the notices they log and the filters
// they add. The pad length is finite, so the graph still reaches its end when the sink is drained.
TEST_F(FilterGraphs, ChannelMapPanApadAndEncoderFrameSize)
{
    LogCapture log(AV_LOG_INFO);
    FilterGraph *fg = simple_audio();
    // a video stream in the same output makes -apad apply with -shortest
    AVStream *vst = avformat_new_stream(output_files[0]->ctx, nullptr);
    vst->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    output_files[0]->shortest = 1;
    ost_->apad = av_strdup("pad_len=10");
    ost_->audio_channels_mapped = 2;
    // One entry for each output channel, naming the input channel that feeds it. Output 0 takes
    // input 1, and -1 leaves output 1 silent, which gives pan=0x3|c0=c1 with no term for the
    // second channel.
    ost_->audio_channels_map = static_cast<int *>(av_malloc_array(2, sizeof(int)));
    ost_->audio_channels_map[0] = 1;
    ost_->audio_channels_map[1] = -1;
    // Given to the sink as a fixed frame size, so it has to regroup the decoded frames into blocks
    // of 256 samples.
    ost_->enc_ctx->frame_size = 256;
    // a channel count without a layout gets the default one
    ost_->enc_ctx->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
    ost_->enc_ctx->ch_layout.nb_channels = 2;

    learn_first_frame(fg->inputs[0]);
    ASSERT_EQ(configure_filtergraph(fg), 0);

    EXPECT_TRUE(log.contains("-map_channel is forwarded to lavfi similarly to -af pan=0x3|c0=c1.\n")) << log.text();
    ASSERT_NE(find_filter(fg, "pan"), nullptr) << ftest::dump(fg);
    EXPECT_STREQ(find_filter(fg, "pan")->filter->name, "pan");
    EXPECT_TRUE(log.contains("-apad is forwarded to lavfi similarly to -af apad=pad_len=10.\n"));
    ASSERT_NE(find_filter(fg, "apad"), nullptr);
    // The count of two without an order has been replaced in the encoder context by the native
    // stereo layout, which is also where the 0x3 in the pan string comes from.
    EXPECT_EQ(ost_->enc_ctx->ch_layout.order, AV_CHANNEL_ORDER_NATIVE);
    EXPECT_EQ(ost_->enc_ctx->ch_layout.u.mask, AV_CH_LAYOUT_STEREO);

    // the AAC encoder takes fixed-size frames only
    push_all(fg->inputs[0]);
    auto frames = ftest::drain(fg->outputs[0]);
    ASSERT_GT(frames.size(), 2u);
    // The last frame is left out because it holds the remainder and may be shorter. The size check
    // above makes sure that at least two full frames are compared.
    for (size_t i = 0; i + 1 < frames.size(); i++)
        EXPECT_EQ(frames[i]->nb_samples, 256);
    ftest::free_frames(frames);
}

TEST_F(FilterGraphs, ApadNeedsShortestAndAVideoStream)
{
    // The counterpart of the test above with one condition taken away: the pad option and
    // -shortest are set, but the output has no video stream to pad the sound against.
    FilterGraph *fg = simple_audio();
    ost_->apad = av_strdup("pad_len=10");
    output_files[0]->shortest = 1; // but no video stream in this output
    learn_first_frame(fg->inputs[0]);
    ASSERT_EQ(configure_filtergraph(fg), 0);
    EXPECT_EQ(find_filter(fg, "apad"), nullptr);
}

TEST_F(FilterGraphs, ConfigurationErrors)
{
    // Each row fails at a different point of the configuration. A null message means that the
    // error code belongs to the library, so the test asks for any negative value.
    struct Case {
        const char *name;
        int audio;
        const char *filter;
        int ret;
        const char *message;
    } cases[] = {
        {"split", 0, "split", AVERROR(EINVAL),
         "Simple filtergraph 'split' was expected to have exactly 1 input and 1 output. However, it had 1 input(s) "
         "and >1 output(s). Please adjust, or use a complex filtergraph (-filter_complex) instead.\n"},
        {"source", 0, "testsrc", AVERROR(EINVAL), "it had 0 input(s) and 1 output(s)."},
        {"video filter on audio", 1, "null", AVERROR(EINVAL), "Cannot connect video filter to audio input\n"},
        {"audio filter on video", 0, "anull", AVERROR(EINVAL), "Cannot connect audio filter to non audio input\n"},
        {"no decoder", 0, "null", AVERROR_DECODER_NOT_FOUND,
         "No decoder for stream #0:0, filtering impossible\n"},
        {"no encoder", 0, "null", AVERROR(EINVAL), "Encoder (codec h264) not found for output stream #0:0\n"},
        {"parse error", 0, "nosuchfilter", 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log(AV_LOG_ERROR);
        FilterGraph *fg;
        if (!strcmp(c.name, "no encoder")) {
            r.add_input(media("av.mkv"), kDecoded);
            r.add_output(dir_->path("out.mkv"));
            // simple_video cannot be used here, because its encoder lookup would succeed. A null
            // encoder with the codec id set by hand lets the message name h264.
            ost_ = r.add_encoded(0, 0, AVMEDIA_TYPE_VIDEO, nullptr, c.filter);
            ost_->st->codecpar->codec_id = AV_CODEC_ID_H264;
            ASSERT_EQ(init_simple_filtergraph(input_streams[0], ost_), 0);
            fg = filtergraphs[0];
        } else {
            fg = c.audio ? simple_audio(c.filter) : simple_video(c.filter);
        }
        learn_first_frame(fg->inputs[0]);
        // The decoder is taken away after the first frame, since learn_first_frame needs it to
        // decode.
        if (!strcmp(c.name, "no decoder"))
            input_streams[0]->dec = nullptr;
        int ret = configure_filtergraph(fg);
        if (c.message) {
            EXPECT_EQ(ret, c.ret);
            EXPECT_TRUE(log.contains(c.message)) << log.text();
        } else {
            EXPECT_LT(ret, 0);
        }
        // a failed configuration leaves no library graph and no dangling links
        EXPECT_EQ(fg->graph, nullptr);
        EXPECT_EQ(fg->inputs[0]->filter, nullptr);
        EXPECT_EQ(fg->outputs[0]->filter, nullptr);
        r.teardown();
    }
}

// Configures the graph once at 160x120 and again after the input turns to 80x60. An encoder cannot
// change its frame size midway, so the size learned the first time has to act as a request the
// second time.
TEST_F(FilterGraphs, RebuildKeepsNegotiatedSizeAndFormat)
{
    FilterGraph *fg = simple_video();
    InputFilter *ifilter = fg->inputs[0];
    learn_first_frame(ifilter);
    ASSERT_EQ(configure_filtergraph(fg), 0);
    EXPECT_FALSE(has_filter(fg, "scaler_out_0_0"));
    EXPECT_EQ(fg->outputs[0]->width, 160);

    // the input changes size mid-stream: the output keeps what it had
    AVFrame *small = av_frame_alloc();
    small->width = 80;
    small->height = 60;
    small->format = AV_PIX_FMT_YUV420P;
    // Allocates the planes from the size and format, so those three fields must be filled in
    // first.
    ASSERT_EQ(av_frame_get_buffer(small, 0), 0);
    av_frame_make_writable(small);
    // Fills the picture with black: 16 is the darkest luma value and 128 is neutral chroma. In
    // yuv420p the chroma planes have half the height, hence 30 rows against 60. Line sizes are
    // used because rows may be padded.
    memset(small->data[0], 16, small->linesize[0] * 60);
    memset(small->data[1], 128, small->linesize[1] * 30);
    memset(small->data[2], 128, small->linesize[2] * 30);
    small->pts = 0;
    ASSERT_EQ(ifilter_parameters_from_frame(ifilter, small), 0);
    ASSERT_EQ(configure_filtergraph(fg), 0);
    AVFilterContext *scaler = find_filter(fg, "scaler_out_0_0");
    // There was no scaler after the first configuration. It appears now because the source is
    // 80x60 while the output record still holds 160x120.
    ASSERT_NE(scaler, nullptr);
    EXPECT_EQ(opt(scaler, "w"), "160");
    EXPECT_EQ(opt(scaler, "h"), "120");
    EXPECT_EQ(opt(find_filter(fg, "graph 0 input from stream 0:0"), "video_size"), "80x60");

    ASSERT_GE(av_buffersrc_add_frame(ifilter->filter, small), 0);
    av_frame_free(&small);
    auto frames = ftest::drain(fg->outputs[0]);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->width, 160);
    EXPECT_EQ(frames[0]->height, 120);
    EXPECT_EQ(frames[0]->format, AV_PIX_FMT_YUV420P);
    ftest::free_frames(frames);
}

// Covers frames that arrive before the graph can be configured: they wait in the input's queue,
// and the configuration passes them on in order.
TEST_F(FilterGraphs, QueuedFramesAndEndOfStreamGoInAtConfiguration)
{
    FilterGraph *fg = simple_video();
    InputFilter *ifilter = fg->inputs[0];
    for (int i = 0; i < 3; i++) {
        AVFrame *f = ftest::decode_next(ifilter->ist);
        ASSERT_NE(f, nullptr);
        if (i == 0)
            ifilter_parameters_from_frame(ifilter, f);
        // The queue stores the pointer and not a copy, so the frame belongs to the queue from here
        // on and must not be freed in this loop.
        ASSERT_GE(av_fifo_write(ifilter->frame_queue, &f, 1), 0);
    }
    // The end of the stream was seen while the frames were still waiting. The configuration has to
    // send it after them, or the sink would keep waiting for more input.
    ifilter->eof = 1;
    ASSERT_EQ(configure_filtergraph(fg), 0);
    EXPECT_EQ(av_fifo_can_read(ifilter->frame_queue), 0u);

    auto frames = ftest::drain(fg->outputs[0]);
    EXPECT_EQ(frames.size(), 3u);
    ftest::free_frames(frames);
    AVFrame *f = av_frame_alloc();
    // The end of the stream is reported rather than a request for more input, which proves that
    // the stored end mark reached the graph.
    EXPECT_EQ(av_buffersink_get_frame(fg->outputs[0]->filter, f), AVERROR_EOF);
    av_frame_free(&f);
}

// Checks the copying of parameters on a filter record that belongs to no graph. The frame carries
// audio and video fields together, so one call covers them all.
TEST_F(FilterGraphs, ParametersFromFrame)
{
    r.add_input(media("av.mkv"), kDecoded);
    InputFilter ifilter{};
    ifilter.format = -1;

    AVFrame *f = av_frame_alloc();
    f->format = AV_SAMPLE_FMT_S16;
    f->sample_rate = 22050;
    av_channel_layout_default(&f->ch_layout, 3); // 2.1
    f->sample_aspect_ratio = AVRational{4, 3};
    // A plain buffer is enough, because the function takes a reference to it and does not look
    // inside.
    f->hw_frames_ctx = av_buffer_alloc(16);
    ASSERT_EQ(ifilter_parameters_from_frame(&ifilter, f), 0);
    EXPECT_EQ(ifilter.format, AV_SAMPLE_FMT_S16);
    EXPECT_EQ(ifilter.sample_rate, 22050);
    EXPECT_EQ(ifilter.channels, 3);
    EXPECT_EQ(ifilter.channel_layout, AV_CH_LAYOUT_2POINT1);
    EXPECT_EQ(ifilter.sample_aspect_ratio.num, 4);
    ASSERT_NE(ifilter.hw_frames_ctx, nullptr);
    // The two references are separate objects for the same buffer, so the data pointers are
    // compared and not the references.
    EXPECT_EQ(ifilter.hw_frames_ctx->data, f->hw_frames_ctx->data);

    // a layout in no native order keeps only its channel count
    av_buffer_unref(&f->hw_frames_ctx);
    av_channel_layout_uninit(&f->ch_layout);
    f->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
    f->ch_layout.nb_channels = 5;
    // The second call on the same record has to clear what the first one left: the mask goes to 0
    // and the old hardware reference is released, although the new frame brings neither.
    ASSERT_EQ(ifilter_parameters_from_frame(&ifilter, f), 0);
    EXPECT_EQ(ifilter.channels, 5);
    EXPECT_EQ(ifilter.channel_layout, 0u);
    EXPECT_EQ(ifilter.hw_frames_ctx, nullptr);
    av_frame_free(&f);
}

TEST_F(FilterGraphs, UnorderedChannelsReachTheSourceAsACount)
{
    FilterGraph *fg = simple_audio();
    learn_first_frame(fg->inputs[0]);
    // Set after the first frame has been learned, which would otherwise fill in the stereo mask
    // again, and before the configuration, which reads it.
    fg->inputs[0]->channel_layout = 0; // as for a layout with no native mask
    ASSERT_EQ(configure_filtergraph(fg), 0);
    AVFilterContext *src = find_filter(fg, "graph_0_in_0_1");
    // With no mask the source is told the bare number of channels, and its layout option stays
    // empty.
    EXPECT_EQ(opt(src, "channels"), "2");
    EXPECT_EQ(opt(src, "channel_layout"), "");
}

TEST_F(FilterGraphs, FilterDeviceReachesEveryParsedFilter)
{
    FilterGraph *fg = simple_video("null,null");
    HWDevice *dev = static_cast<HWDevice *>(av_mallocz(sizeof(HWDevice)));
    dev->name = av_strdup("fake");
    dev->type = AV_HWDEVICE_TYPE_VAAPI;
    dev->device_ref = av_buffer_alloc(8);
    hw_devices = static_cast<HWDevice **>(av_malloc(sizeof(HWDevice *)));
    hw_devices[0] = dev;
    nb_hw_devices = 1;
    // Selects the device by its name, so the list of devices must be filled before this call.
    ASSERT_EQ(opt_filter_hw_device(nullptr, "filter_hw_device", "fake"), 0);

    learn_first_frame(fg->inputs[0]);
    ASSERT_EQ(configure_filtergraph(fg), 0);
    for (const char *n : {"Parsed_null_0", "Parsed_null_1"}) {
        AVFilterContext *f = find_filter(fg, n);
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->hw_device_ctx, nullptr) << n;
        // Each filter holds a reference of its own to the one device, so the test compares the
        // data behind the references.
        EXPECT_EQ(f->hw_device_ctx->data, dev->device_ref->data);
    }
    // inserted filters come after, and get none
    EXPECT_EQ(find_filter(fg, "out_0_0")->hw_device_ctx, nullptr);
}

// ---------------------------------------------------------------------------
// Complex graphs

TEST_F(FilterGraphs, ComplexGraphHandlers)
{
    // The handler stores the description and adds a graph record. No input is open at this point,
    // so the labels cannot be bound yet; init_complex_filtergraph does that later.
    ASSERT_EQ(opt_filter_complex(nullptr, "filter_complex", "[0:v]null[out]"), 0);
    ASSERT_EQ(nb_filtergraphs, 1);
    EXPECT_STREQ(filtergraphs[0]->graph_desc, "[0:v]null[out]");
    EXPECT_EQ(filtergraphs[0]->index, 0);
    EXPECT_FALSE(filtergraph_is_simple(filtergraphs[0]));
    // Tells the engine that a graph may supply streams to an output by itself, even where no input
    // stream is mapped.
    EXPECT_EQ(input_stream_potentially_available, 1);

    std::string script = dir_->path("graph.txt");
    {
        std::ofstream(script) << "[0:a]anull[a]";
    }
    ASSERT_EQ(opt_filter_complex_script(nullptr, "filter_complex_script", script.c_str()), 0);
    ASSERT_EQ(nb_filtergraphs, 2);
    EXPECT_STREQ(filtergraphs[1]->graph_desc, "[0:a]anull[a]");
    EXPECT_EQ(filtergraphs[1]->index, 1);

    LogCapture log(AV_LOG_ERROR);
    // A script that cannot be read returns an error and leaves the graph list as it was, with no
    // empty record added.
    EXPECT_EQ(opt_filter_complex_script(nullptr, "filter_complex_script", dir_->path("missing.txt").c_str()),
              AVERROR(EINVAL));
    EXPECT_EQ(nb_filtergraphs, 2);
}

TEST_F(FilterGraphs, ComplexGraphBindsLabelsAndUnlabeledPads)
{
    // The files give stream indexes 0, 1 and 2, with audio at 1. For the pad without a label the
    // engine looks for a video stream that is still unused: after [0:v] that is stream 2, after
    // [1] it is stream 0.
    struct Case {
        const char *desc;
        int ist0, ist1; // input stream indexes bound to the two pads
    } cases[] = {
        {"[0:v][1:v]overlay[out]", 0, 2},
        {"[1:v][0:v]overlay[out]", 2, 0},
        {"[0:v]overlay[out]", 0, 2}, // the free pad takes the first unused video
        {"[1]overlay[out]", 2, 0},   // an index alone names the file
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desc);
        r.add_input(media("av.mkv"), kDecoded);    // streams 0 (video), 1 (audio)
        r.add_input(media("small.mkv"), kDecoded); // stream 2 (video)
        ASSERT_EQ(opt_filter_complex(nullptr, "filter_complex", c.desc), 0);
        FilterGraph *fg = filtergraphs[0];
        ASSERT_EQ(init_complex_filtergraph(fg), 0);

        ASSERT_EQ(fg->nb_inputs, 2);
        EXPECT_EQ(fg->inputs[0]->ist, input_streams[c.ist0]);
        EXPECT_EQ(fg->inputs[1]->ist, input_streams[c.ist1]);
        // The name joins filter and pad, so two pads of one filter can be told apart in messages.
        EXPECT_STREQ(reinterpret_cast<char *>(fg->inputs[0]->name), "overlay:main");
        EXPECT_STREQ(reinterpret_cast<char *>(fg->inputs[1]->name), "overlay:overlay");
        // Binding a stream also switches it on: it is no longer discarded, neither by the engine
        // nor by the demuxer, and it is marked for decoding. Without this the graph would wait for
        // frames that are not read.
        for (int i : {c.ist0, c.ist1}) {
            InputStream *ist = input_streams[i];
            EXPECT_EQ(ist->discard, 0);
            EXPECT_TRUE(ist->decoding_needed & DECODING_FOR_FILTER);
            EXPECT_EQ(ist->st->discard, AVDISCARD_NONE);
            ASSERT_EQ(ist->nb_filters, 1);
            EXPECT_TRUE(ist_in_filtergraph(fg, ist));
        }
        EXPECT_EQ(fg->inputs[0]->type, AVMEDIA_TYPE_VIDEO);
        EXPECT_EQ(fg->inputs[0]->format, -1);
        EXPECT_TRUE(input_streams[1]->discard); // the audio stays unused

        ASSERT_EQ(fg->nb_outputs, 1);
        OutputFilter *of = fg->outputs[0];
        EXPECT_STREQ(reinterpret_cast<char *>(of->name), "overlay");
        EXPECT_EQ(of->type, AVMEDIA_TYPE_VIDEO);
        // The library's record of the open output is kept, label included, until an output stream
        // claims it. While it is there the output counts as unconnected.
        ASSERT_NE(of->out_tmp, nullptr);
        EXPECT_STREQ(of->out_tmp->name, "out");
        EXPECT_EQ(of->out_tmp->next, nullptr);
        EXPECT_EQ(of->graph, fg);
        EXPECT_EQ(of->ost, nullptr);
        // The loop works on filtergraphs[0] and on fixed stream indexes, so graph and inputs have
        // to go before the next row.
        r.teardown();
    }
}

TEST_F(FilterGraphs, ComplexGraphBindingErrors)
{
    // The index 4294967296 is 2 to the power of 32. Cut down to 32 bits it would become 0 and
    // silently select the existing file, so the row demands an error instead.
    struct Case {
        const char *desc;
        const char *message;
    } cases[] = {
        {"[2:v]null[o]", "Invalid file index 2 in filtergraph description [2:v]null[o].\n"},
        {"[-1:v]null[o]", "Invalid file index -1 in filtergraph description [-1:v]null[o].\n"},
        {"[4294967296:v]null[o]", "Invalid file index"},
        {"[0:a:5]anull[o]", "Stream specifier ':a:5' in filtergraph description [0:a:5]anull[o] matches no streams.\n"},
        {"[0:s]null[o]", "Stream specifier ':s' in filtergraph description [0:s]null[o] matches no streams.\n"},
        {"[0:v]overlay[o]", "Cannot find a matching stream for unlabeled input pad 1 on filter Parsed_overlay_0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desc);
        LogCapture log(AV_LOG_FATAL);
        r.add_input(media("av.mkv"), kDecoded);
        ASSERT_EQ(opt_filter_complex(nullptr, "filter_complex", c.desc), 0);
        // Binding errors end the program with code 1 and do not return. expect_exit turns that
        // exit into a value, and the lambda reaches the graph through the global list because it
        // captures nothing.
        EXPECT_EQ(ftest::expect_exit([] { init_complex_filtergraph(filtergraphs[0]); }), 1);
        EXPECT_TRUE(log.contains(c.message)) << log.text();
        r.teardown();
    }

    // a description the library cannot read is returned, not fatal
    r.add_input(media("av.mkv"), kDecoded);
    ASSERT_EQ(opt_filter_complex(nullptr, "filter_complex", "[0:v]nosuchfilter[o]"), 0);
    // A parse failure comes back as a negative value, and no input is added to the graph on the
    // way.
    EXPECT_LT(init_complex_filtergraph(filtergraphs[0]), 0);
    EXPECT_EQ(filtergraphs[0]->nb_inputs, 0);
}

TEST_F(FilterGraphs, UnconnectedComplexOutputEndsTheRun)
{
    LogCapture log(AV_LOG_FATAL);
    r.add_input(media("av.mkv"), kDecoded);
    ASSERT_EQ(opt_filter_complex(nullptr, "filter_complex", "[0:v]split[a][b]"), 0);
    ASSERT_EQ(init_complex_filtergraph(filtergraphs[0]), 0);
    ASSERT_EQ(filtergraphs[0]->nb_outputs, 2);
    OutputFilter *a = nullptr, *b = nullptr;
    // Finds the outputs by their labels and not by position, so the test does not depend on the
    // order in which the library lists them.
    for (int i = 0; i < 2; i++) {
        OutputFilter *o = filtergraphs[0]->outputs[i];
        (strcmp(o->out_tmp->name, "a") ? b : a) = o;
    }
    ASSERT_TRUE(a && b);
    EXPECT_STREQ(reinterpret_cast<char *>(a->name), "split:output0");
    EXPECT_STREQ(reinterpret_cast<char *>(b->name), "split:output1");

    // [a] is claimed by a stream, [b] by none
    r.add_output(dir_->path("out.mkv"));
    // The source index of -1 says that the stream is fed by a graph and not directly by an input
    // stream.
    OutputStream *ost = r.add_encoded(0, -1, AVMEDIA_TYPE_VIDEO, "mpeg4");
    // Claims the output as the engine does: links in both directions, then the open-output record
    // is freed, which sets it to null. The other output keeps its record, and that is what the
    // check reports.
    a->ost = ost;
    ost->filter = a;
    avfilter_inout_free(&a->out_tmp);

    EXPECT_EQ(ftest::expect_exit([] { check_filter_outputs(); }), 1);
    EXPECT_TRUE(log.contains("Filter split:output1 has an unconnected output\n")) << log.text();
}

// The same fault met later: no output stream has claimed [o], and check_filter_outputs was not
// called. The configuration has to stop the run itself, as there is no encoder to connect the sink
// to.
TEST_F(FilterGraphs, UnconnectedOutputAtConfigurationEndsTheRun)
{
    LogCapture log(AV_LOG_FATAL);
    r.add_input(media("av.mkv"), kDecoded);
    ASSERT_EQ(opt_filter_complex(nullptr, "filter_complex", "[0:v]null[o]"), 0);
    ASSERT_EQ(init_complex_filtergraph(filtergraphs[0]), 0);
    learn_first_frame(filtergraphs[0]->inputs[0]);
    EXPECT_EQ(ftest::expect_exit([] { configure_filtergraph(filtergraphs[0]); }), 1);
    EXPECT_TRUE(log.contains("Filter null has an unconnected output\n")) << log.text();
}

TEST_F(FilterGraphs, ComplexGraphConfiguresWithTwoInputs)
{
    r.add_input(media("av.mkv"), kDecoded);
    r.add_input(media("small.mkv"), kDecoded);
    ASSERT_EQ(opt_filter_complex(nullptr, "filter_complex", "[0:v][1:v]overlay[out]"), 0);
    FilterGraph *fg = filtergraphs[0];
    ASSERT_EQ(init_complex_filtergraph(fg), 0);
    r.add_output(dir_->path("out.mkv"));
    OutputStream *ost = r.add_encoded(0, -1, AVMEDIA_TYPE_VIDEO, "mpeg4");
    fg->outputs[0]->ost = ost;
    ost->filter = fg->outputs[0];
    avfilter_inout_free(&fg->outputs[0]->out_tmp);

    // Both inputs need their parameters before the graph can be configured, since each buffer
    // source is created with a fixed size and format.
    learn_first_frame(fg->inputs[0]);
    learn_first_frame(fg->inputs[1]);
    // Complex graphs have a thread setting of their own, separate from the filter_nbthreads used
    // for simple ones.
    filter_complex_nbthreads = 2;
    ASSERT_EQ(configure_filtergraph(fg), 0);
    EXPECT_EQ(fg->graph->nb_threads, 2);
    EXPECT_EQ(opt(find_filter(fg, "graph 0 input from stream 0:0"), "video_size"), "160x120");
    EXPECT_EQ(opt(find_filter(fg, "graph 0 input from stream 1:0"), "video_size"), "96x64");
    EXPECT_NE(find_filter(fg, "out_0_0"), nullptr);
    // a complex graph has no scaler options of its own: the source's bilinear flags
    EXPECT_STREQ(fg->graph->scale_sws_opts, "flags=bilinear");
    // Overlay follows its main input, so the 96x64 picture of the second file does not affect the
    // output size.
    EXPECT_EQ(fg->outputs[0]->width, 160);
    EXPECT_EQ(fg->outputs[0]->height, 120);
}

// ---------------------------------------------------------------------------
// Subtitle canvas set-up

TEST_F(FilterGraphs, SubtitleCanvasSize)
{
    // Separates the canvas, which is chosen from the file, from the size the source filter is
    // given. They are equal unless the decoder has a size: 320x200 then goes to the source while
    // the canvas stays at 160x120.
    struct Case {
        const char *file;
        const char *desc;
        // A zero size means that the decoder knows none, and the canvas size is used for the
        // source.
        int dec_w, dec_h; // -canvas_size
        const char *canvas;
        const char *source_size;
    } cases[] = {
        // no video in the file: the DVD size
        {"subs.mkv", "[0:s]null[o]", 0, 0, "720x576", "720x576"},
        // the largest video of the file
        {"vsubs.mkv", "[0:s]null[o]", 0, 0, "160x120", "160x120"},
        // a decoder size feeds the graph, the canvas size stays the fallback
        {"vsubs.mkv", "[0:s]null[o]", 320, 200, "160x120", "320x200"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        LogCapture log(AV_LOG_INFO);
        r.add_input(media(c.file), kDecoded);
        ASSERT_EQ(opt_filter_complex(nullptr, "filter_complex", c.desc), 0);
        FilterGraph *fg = filtergraphs[0];
        ASSERT_EQ(init_complex_filtergraph(fg), 0);
        EXPECT_EQ(fg->inputs[0]->type, AVMEDIA_TYPE_SUBTITLE);
        r.add_output(dir_->path("out.mkv"));
        OutputStream *ost = r.add_encoded(0, -1, AVMEDIA_TYPE_VIDEO, "mpeg4");
        fg->outputs[0]->ost = ost;
        ost->filter = fg->outputs[0];
        InputStream *ist = fg->inputs[0]->ist;
        ist->dec_ctx->width = c.dec_w;
        ist->dec_ctx->height = c.dec_h;
        ASSERT_EQ(configure_filtergraph(fg), 0) << log.text();
        // The subtitle stream does not have the same index in both files, because one has a video
        // stream as well, so the name is put together from the stream itself.
        std::string src = "graph 0 input from stream 0:" + std::to_string(ist->st->index);
        EXPECT_EQ(opt(find_filter(fg, src.c_str()), "video_size"), c.source_size);
        // Subtitles enter the graph as pictures with an alpha channel, which lets a graph lay them
        // over a video.
        EXPECT_EQ(opt(find_filter(fg, src.c_str()), "pix_fmt"), "bgra");
        EXPECT_TRUE(log.contains(std::string("sub2video: using ") + c.canvas + " canvas\n")) << log.text();
        ASSERT_NE(ist->sub2video.frame, nullptr);
        // The lowest possible time, so that any real timestamp counts as later than it.
        EXPECT_EQ(ist->sub2video.last_pts, INT64_MIN);

        // a rebuilt graph keeps the canvas it had
        AVFrame *canvas = ist->sub2video.frame;
        // A second configuration must reuse the frame and not allocate another one; comparing the
        // pointer shows that the same canvas is still in place.
        ASSERT_EQ(configure_filtergraph(fg), 0);
        EXPECT_EQ(ist->sub2video.frame, canvas);
        r.teardown();
    }
}

} // namespace
