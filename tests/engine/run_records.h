// Run records built by hand, the way the option parsing leaves them, for the
// stream initialisation, muxing, report, filter graph, subtitle canvas and
// hardware device tests; the engine's clean-up frees them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ffmpeg.h"
#include "engine/ffmpeg_filter.h"
#include "tools/testmedia/testmedia.h"

class RunRecords {
public:
    RunRecords()
    {
        // ffmpeg_cleanup() deinitialises the network once per call.
        avformat_network_init();
        reset_run_state();
        reset_global_options();
    }

    ~RunRecords() { teardown(); }

    RunRecords(const RunRecords &) = delete;
    RunRecords &operator=(const RunRecords &) = delete;

    enum class Decoders { Closed, Open };

    // Opens `path` and adds its file and stream records like the input opener;
    // with Decoders::Open the decoders are opened too, so tests can decode
    // real frames. Returns the file index.
    int add_input(const std::string &path, Decoders decoders = Decoders::Closed)
    {
        AVFormatContext *ic = nullptr;
        if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) {
            ADD_FAILURE() << "cannot open " << path;
            return -1;
        }
        avformat_find_stream_info(ic, nullptr);

        GROW_ARRAY(input_files, nb_input_files);
        InputFile *f = static_cast<InputFile *>(av_mallocz(sizeof(InputFile)));
        input_files[nb_input_files - 1] = f;
        f->ctx = ic;
        f->ist_index = nb_input_streams;
        f->nb_streams = static_cast<int>(ic->nb_streams);
        f->recording_time = INT64_MAX;
        f->start_time = AV_NOPTS_VALUE;
        f->accurate_seek = 1;

        for (unsigned i = 0; i < ic->nb_streams; i++) {
            AVStream *st = ic->streams[i];
            GROW_ARRAY(input_streams, nb_input_streams);
            InputStream *ist = static_cast<InputStream *>(av_mallocz(sizeof(InputStream)));
            input_streams[nb_input_streams - 1] = ist;
            ist->file_index = nb_input_files - 1;
            ist->st = st;
            ist->discard = 1;
            ist->ts_scale = 1.0;
            ist->autorotate = 1;
            ist->min_pts = INT64_MAX;
            ist->max_pts = INT64_MIN;
            ist->guess_layout_max = INT32_MAX;
            ist->hwaccel_output_format = AV_PIX_FMT_NONE;
            ist->dec = avcodec_find_decoder(st->codecpar->codec_id);
            ist->dec_ctx = avcodec_alloc_context3(ist->dec);
            avcodec_parameters_to_context(ist->dec_ctx, st->codecpar);
            ist->dec_ctx->pkt_timebase = st->time_base;
            if (decoders == Decoders::Open && ist->dec) {
                EXPECT_GE(avcodec_open2(ist->dec_ctx, ist->dec, nullptr), 0);
            }
        }
        return nb_input_files - 1;
    }

    // Creates the muxer and opens the file; returns the file index.
    int add_output(const std::string &path, const char *format = nullptr)
    {
        AVFormatContext *oc = nullptr;
        if (avformat_alloc_output_context2(&oc, nullptr, format, path.c_str()) < 0) {
            ADD_FAILURE() << "no muxer for " << path;
            return -1;
        }
        GROW_ARRAY(output_files, nb_output_files);
        OutputFile *of = static_cast<OutputFile *>(av_mallocz(sizeof(OutputFile)));
        output_files[nb_output_files - 1] = of;
        of->ctx = oc;
        of->ost_index = nb_output_streams;
        of->recording_time = INT64_MAX;
        of->start_time = AV_NOPTS_VALUE;
        of->limit_filesize = UINT64_MAX;
        if (!(oc->oformat->flags & AVFMT_NOFILE)) {
            EXPECT_GE(avio_open2(&oc->pb, path.c_str(), AVIO_FLAG_WRITE, &int_cb, nullptr), 0) << path;
        }
        return nb_output_files - 1;
    }

    // A stream of output file `file` as the opener makes it; `source` is an
    // input stream index or -1.
    OutputStream *add_stream(int file, int source, AVMediaType type, bool copy = true)
    {
        AVFormatContext *oc = output_files[file]->ctx;
        AVStream *st = avformat_new_stream(oc, nullptr);
        GROW_ARRAY(output_streams, nb_output_streams);
        OutputStream *ost = static_cast<OutputStream *>(av_mallocz(sizeof(OutputStream)));
        output_streams[nb_output_streams - 1] = ost;
        ost->file_index = file;
        ost->index = static_cast<int>(oc->nb_streams) - 1;
        ost->st = st;
        st->codecpar->codec_type = type;
        ost->stream_copy = copy;
        ost->encoding_needed = !copy;
        ost->enc_ctx = avcodec_alloc_context3(nullptr);
        ost->enc_ctx->codec_type = type;
        ost->ref_par = avcodec_parameters_alloc();
        ost->last_mux_dts = AV_NOPTS_VALUE;
        ost->max_frames = INT64_MAX;
        ost->copy_prior_start = -1;
        ost->max_muxing_queue_size = 128;
        ost->muxing_queue = av_fifo_alloc2(8, sizeof(AVPacket *), AV_FIFO_FLAG_AUTO_GROW);
        ost->source_index = source;
        if (source >= 0) {
            ost->sync_ist = input_streams[source];
            input_streams[source]->discard = 0;
        }
        return ost;
    }

    // An encoded stream as the output opener makes it: encoder by name (none
    // for a missing encoder), `filter` the simple graph text.
    OutputStream *add_encoded(int file, int source, AVMediaType type, const char *encoder,
                              const char *filter = nullptr)
    {
        OutputStream *ost = add_stream(file, source, type, false);
        ost->enc = encoder ? avcodec_find_encoder_by_name(encoder) : nullptr;
        if (encoder) {
            EXPECT_NE(ost->enc, nullptr) << encoder;
        }
        if (ost->enc)
            ost->st->codecpar->codec_id = ost->enc->id;
        avcodec_free_context(&ost->enc_ctx);
        ost->enc_ctx = avcodec_alloc_context3(ost->enc);
        ost->enc_ctx->codec_type = type;
        if (output_files[file]->ctx->oformat->flags & AVFMT_GLOBALHEADER)
            ost->enc_ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_dict_set(&ost->sws_dict, "flags", "bicubic", 0);
        ost->avfilter = av_strdup(filter ? filter : (type == AVMEDIA_TYPE_VIDEO ? "null" : "anull"));
        if (source >= 0)
            input_streams[source]->decoding_needed |= DECODING_FOR_OST;
        return ost;
    }

    // Feeds `ost` from a configured graph "source -> sink" and registers the
    // graph records, as a simple graph (or a complex one with `desc`).
    OutputFilter *attach_sink(OutputStream *ost, const char *source, const char *args, const char *desc = nullptr)
    {
        GROW_ARRAY(filtergraphs, nb_filtergraphs);
        FilterGraph *fg = static_cast<FilterGraph *>(av_mallocz(sizeof(FilterGraph)));
        filtergraphs[nb_filtergraphs - 1] = fg;
        fg->index = nb_filtergraphs - 1;
        fg->graph_desc = desc ? av_strdup(desc) : nullptr;
        fg->graph = avfilter_graph_alloc();
        bool video = !strcmp(source, "buffer");
        AVFilterContext *src = nullptr, *sink = nullptr;
        EXPECT_GE(avfilter_graph_create_filter(&src, avfilter_get_by_name(source), "in", args, nullptr, fg->graph), 0);
        EXPECT_GE(avfilter_graph_create_filter(&sink, avfilter_get_by_name(video ? "buffersink" : "abuffersink"),
                                               "out", nullptr, nullptr, fg->graph),
                  0);
        EXPECT_GE(avfilter_link(src, 0, sink, 0), 0);
        EXPECT_GE(avfilter_graph_config(fg->graph, nullptr), 0);

        GROW_ARRAY(fg->outputs, fg->nb_outputs);
        OutputFilter *ofilter = static_cast<OutputFilter *>(av_mallocz(sizeof(OutputFilter)));
        fg->outputs[0] = ofilter;
        ofilter->filter = sink;
        ofilter->ost = ost;
        ofilter->graph = fg;
        ofilter->name = reinterpret_cast<uint8_t *>(av_strdup("out"));
        ofilter->type = video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
        ost->filter = ofilter;
        return ofilter;
    }

    // Binds input stream `ist_index` to a new input of `fg`.
    void add_graph_input(FilterGraph *fg, int ist_index, const char *name)
    {
        InputStream *ist = input_streams[ist_index];
        InputFilter *ifilter = static_cast<InputFilter *>(av_mallocz(sizeof(InputFilter)));
        ifilter->ist = ist;
        ifilter->graph = fg;
        ifilter->name = reinterpret_cast<uint8_t *>(av_strdup(name));
        ifilter->format = -1;
        GROW_ARRAY(fg->inputs, fg->nb_inputs);
        fg->inputs[fg->nb_inputs - 1] = ifilter;
        GROW_ARRAY(ist->filters, ist->nb_filters);
        ist->filters[ist->nb_filters - 1] = ifilter;
    }

    OutputStream *add_copy(int file, int source)
    {
        return add_stream(file, source, input_streams[source]->st->codecpar->codec_type);
    }

    // Teardown, then ready for a new set of records.
    void restart()
    {
        teardown();
        avformat_network_init();
    }

    // Frees the run's records through the engine's own clean-up.
    void teardown()
    {
        ffmpeg_cleanup(0);
        hw_device_free_all();
        if (progress_avio)
            avio_closep(&progress_avio);
        if (vstats_file) {
            fclose(vstats_file);
            vstats_file = nullptr;
        }
        reset_run_state();
        reset_global_options();
        transcode_init_done = 0;
        transcode_job = nullptr;
        progress_window = nullptr;
    }
};

// A packet of `size` zero bytes with the given timestamps.
inline AVPacket *make_packet(int64_t pts, int64_t dts, int size = 16, int64_t duration = 0)
{
    AVPacket *pkt = av_packet_alloc();
    av_new_packet(pkt, size);
    memset(pkt->data, 0, size);
    pkt->pts = pts;
    pkt->dts = dts;
    pkt->duration = duration;
    return pkt;
}

inline std::string make_test_media(const testmedia::TempDir &dir, const std::string &name, double seconds = 1.0,
                                   bool video = true, bool audio = true)
{
    testmedia::MediaSpec spec;
    spec.path = dir.path(name);
    spec.duration = seconds;
    spec.width = 160;
    spec.height = 120;
    spec.video = video;
    spec.audio = audio;
    std::string err;
    EXPECT_TRUE(testmedia::make_media(spec, &err)) << err;
    return spec.path;
}
