// Run records built by hand the way the openers leave them, for the filter
// graph, subtitle canvas and hardware device tests, with a decoder to get
// real frames and a sink reader.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ffmpeg.h"
#include "engine/ffmpeg_filter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace ftest {

class Records {
public:
    Records()
    {
        // ffmpeg_cleanup() deinitialises the network once per call.
        avformat_network_init();
        reset_run_state();
        reset_global_options();
    }
    ~Records() { teardown(); }
    Records(const Records &) = delete;
    Records &operator=(const Records &) = delete;

    // Opens `path` like the input opener; decoders are opened so tests can
    // decode real frames. Returns the file index.
    int add_input(const std::string &path)
    {
        AVFormatContext *ic = nullptr;
        if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) {
            ADD_FAILURE() << "cannot open " << path;
            return -1;
        }
        avformat_find_stream_info(ic, nullptr);

        InputFile *f = static_cast<InputFile *>(av_mallocz(sizeof(InputFile)));
        GROW_ARRAY(input_files, nb_input_files);
        input_files[nb_input_files - 1] = f;
        f->ctx = ic;
        f->ist_index = nb_input_streams;
        f->nb_streams = static_cast<int>(ic->nb_streams);
        f->recording_time = INT64_MAX;
        f->start_time = AV_NOPTS_VALUE;
        f->accurate_seek = 1;

        for (unsigned i = 0; i < ic->nb_streams; i++) {
            AVStream *st = ic->streams[i];
            InputStream *ist = static_cast<InputStream *>(av_mallocz(sizeof(InputStream)));
            GROW_ARRAY(input_streams, nb_input_streams);
            input_streams[nb_input_streams - 1] = ist;
            ist->file_index = nb_input_files - 1;
            ist->st = st;
            ist->discard = 1;
            ist->autorotate = 1;
            ist->ts_scale = 1.0;
            ist->min_pts = INT64_MAX;
            ist->max_pts = INT64_MIN;
            ist->hwaccel_output_format = AV_PIX_FMT_NONE;
            ist->dec = avcodec_find_decoder(st->codecpar->codec_id);
            ist->dec_ctx = avcodec_alloc_context3(ist->dec);
            avcodec_parameters_to_context(ist->dec_ctx, st->codecpar);
            ist->dec_ctx->pkt_timebase = st->time_base;
            if (ist->dec) {
                EXPECT_GE(avcodec_open2(ist->dec_ctx, ist->dec, nullptr), 0);
            }
        }
        return nb_input_files - 1;
    }

    // An output file without an opened file (graphs never write).
    int add_output(const std::string &path, const char *format = "matroska")
    {
        AVFormatContext *oc = nullptr;
        if (avformat_alloc_output_context2(&oc, nullptr, format, path.c_str()) < 0) {
            ADD_FAILURE() << "no muxer for " << path;
            return -1;
        }
        OutputFile *of = static_cast<OutputFile *>(av_mallocz(sizeof(OutputFile)));
        GROW_ARRAY(output_files, nb_output_files);
        output_files[nb_output_files - 1] = of;
        of->ctx = oc;
        of->ost_index = nb_output_streams;
        of->recording_time = INT64_MAX;
        of->start_time = AV_NOPTS_VALUE;
        of->limit_filesize = UINT64_MAX;
        return nb_output_files - 1;
    }

    // An encoded stream as the output opener makes it (encoder by name, or
    // none for a missing encoder). `filter` is the simple graph text.
    OutputStream *add_encoded(int file, int source, AVMediaType type, const char *encoder,
                              const char *filter = nullptr)
    {
        AVFormatContext *oc = output_files[file]->ctx;
        AVStream *st = avformat_new_stream(oc, nullptr);
        OutputStream *ost = static_cast<OutputStream *>(av_mallocz(sizeof(OutputStream)));
        GROW_ARRAY(output_streams, nb_output_streams);
        output_streams[nb_output_streams - 1] = ost;
        ost->file_index = file;
        ost->index = static_cast<int>(oc->nb_streams) - 1;
        ost->st = st;
        st->codecpar->codec_type = type;
        ost->enc = encoder ? avcodec_find_encoder_by_name(encoder) : nullptr;
        if (encoder) {
            EXPECT_NE(ost->enc, nullptr) << encoder;
        }
        if (ost->enc)
            st->codecpar->codec_id = ost->enc->id;
        ost->encoding_needed = 1;
        ost->enc_ctx = avcodec_alloc_context3(ost->enc);
        ost->enc_ctx->codec_type = type;
        ost->last_mux_dts = AV_NOPTS_VALUE;
        ost->max_frames = INT64_MAX;
        ost->source_index = source;
        av_dict_set(&ost->sws_dict, "flags", "bicubic", 0);
        ost->avfilter = av_strdup(filter ? filter : (type == AVMEDIA_TYPE_VIDEO ? "null" : "anull"));
        if (source >= 0) {
            ost->sync_ist = input_streams[source];
            input_streams[source]->discard = 0;
            input_streams[source]->decoding_needed |= DECODING_FOR_OST;
        }
        return ost;
    }

    void teardown()
    {
        ffmpeg_cleanup(0);
        // The clean-up runs once per process outside ffmpeg_main; later
        // cases free their records here.
        if (filtergraphs || input_files || input_streams || output_files || output_streams) {
            free_by_hand();
            avformat_network_deinit();
        }
        hw_device_free_all();
        reset_run_state();
        reset_global_options();
    }

private:
    static void free_by_hand()
    {
        for (int i = 0; i < nb_filtergraphs; i++) {
            FilterGraph *fg = filtergraphs[i];
            avfilter_graph_free(&fg->graph);
            for (int j = 0; j < fg->nb_inputs; j++) {
                InputFilter *ifilter = fg->inputs[j];
                AVFrame *frame;
                while (ifilter->frame_queue && av_fifo_read(ifilter->frame_queue, &frame, 1) >= 0)
                    av_frame_free(&frame);
                av_fifo_freep2(&ifilter->frame_queue);
                av_buffer_unref(&ifilter->hw_frames_ctx);
                av_freep(&ifilter->name);
                av_freep(&fg->inputs[j]);
            }
            for (int j = 0; j < fg->nb_outputs; j++) {
                OutputFilter *ofilter = fg->outputs[j];
                avfilter_inout_free(&ofilter->out_tmp);
                av_freep(&ofilter->name);
                av_freep(&ofilter->formats);
                av_freep(&ofilter->channel_layouts);
                av_freep(&ofilter->sample_rates);
                av_freep(&fg->outputs[j]);
            }
            av_freep(&fg->inputs);
            av_freep(&fg->outputs);
            av_freep(&fg->graph_desc);
            av_freep(&filtergraphs[i]);
        }
        av_freep(&filtergraphs);
        for (int i = 0; i < nb_output_files; i++) {
            avformat_free_context(output_files[i]->ctx);
            av_freep(&output_files[i]);
        }
        for (int i = 0; i < nb_output_streams; i++) {
            OutputStream *ost = output_streams[i];
            av_dict_free(&ost->encoder_opts);
            av_dict_free(&ost->sws_dict);
            av_dict_free(&ost->swr_opts);
            av_freep(&ost->avfilter);
            av_freep(&ost->apad);
            av_freep(&ost->audio_channels_map);
            avcodec_free_context(&ost->enc_ctx);
            av_freep(&output_streams[i]);
        }
        for (int i = 0; i < nb_input_files; i++) {
            avformat_close_input(&input_files[i]->ctx);
            av_freep(&input_files[i]);
        }
        for (int i = 0; i < nb_input_streams; i++) {
            InputStream *ist = input_streams[i];
            av_frame_free(&ist->sub2video.frame);
            AVSubtitle sub;
            while (ist->sub2video.sub_queue && av_fifo_read(ist->sub2video.sub_queue, &sub, 1) >= 0)
                avsubtitle_free(&sub);
            av_fifo_freep2(&ist->sub2video.sub_queue);
            av_freep(&ist->filters);
            av_freep(&ist->hwaccel_device);
            avcodec_free_context(&ist->dec_ctx);
            av_freep(&input_streams[i]);
        }
        av_freep(&input_streams);
        av_freep(&input_files);
        av_freep(&output_streams);
        av_freep(&output_files);
    }
};

// Decodes the next frame of input stream `ist` (reading its file); nullptr at the end.
inline AVFrame *decode_next(InputStream *ist)
{
    AVFormatContext *ic = input_files[ist->file_index]->ctx;
    AVFrame *frame = av_frame_alloc();
    AVPacket *pkt = av_packet_alloc();
    for (;;) {
        int ret = avcodec_receive_frame(ist->dec_ctx, frame);
        if (ret >= 0)
            break;
        if (ret != AVERROR(EAGAIN)) {
            av_frame_free(&frame);
            break;
        }
        ret = av_read_frame(ic, pkt);
        if (ret < 0) {
            avcodec_send_packet(ist->dec_ctx, nullptr);
            continue;
        }
        if (pkt->stream_index == ist->st->index)
            avcodec_send_packet(ist->dec_ctx, pkt);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return frame;
}

// All frames the sink of `ofilter` gives until it runs dry or ends.
inline std::vector<AVFrame *> drain(OutputFilter *ofilter)
{
    std::vector<AVFrame *> out;
    for (;;) {
        AVFrame *f = av_frame_alloc();
        if (av_buffersink_get_frame(ofilter->filter, f) < 0) {
            av_frame_free(&f);
            break;
        }
        out.push_back(f);
    }
    return out;
}

inline void free_frames(std::vector<AVFrame *> &frames)
{
    for (AVFrame *&f : frames)
        av_frame_free(&f);
    frames.clear();
}

inline std::string dump(FilterGraph *fg)
{
    if (!fg->graph)
        return {};
    char *d = avfilter_graph_dump(fg->graph, nullptr);
    std::string s = d ? d : "";
    av_free(d);
    return s;
}

inline AVFilterContext *find_filter(FilterGraph *fg, const char *name)
{
    return fg->graph ? avfilter_graph_get_filter(fg->graph, name) : nullptr;
}

inline std::string opt(AVFilterContext *f, const char *name)
{
    uint8_t *v = nullptr;
    if (!f || av_opt_get(f, name, AV_OPT_SEARCH_CHILDREN, &v) < 0)
        return "<none>";
    std::string s = reinterpret_cast<char *>(v);
    av_free(v);
    return s;
}

inline int64_t opt_int(AVFilterContext *f, const char *name)
{
    int64_t v = -12345;
    if (f)
        av_opt_get_int(f, name, AV_OPT_SEARCH_CHILDREN, &v);
    return v;
}

// Instance names of the filters in the graph, in creation order.
inline std::vector<std::string> filter_names(FilterGraph *fg)
{
    std::vector<std::string> names;
    if (fg->graph)
        for (unsigned i = 0; i < fg->graph->nb_filters; i++)
            names.push_back(fg->graph->filters[i]->name);
    return names;
}

inline bool has_filter(FilterGraph *fg, const std::string &name)
{
    for (const auto &n : filter_names(fg))
        if (n == name)
            return true;
    return false;
}

// Runs `fn`, which must end the run through exit_program; returns its code.
template <class F>
int expect_exit(F fn)
{
    try {
        fn();
    } catch (const cmdutils::ExitRun &e) {
        return e.code;
    }
    ADD_FAILURE() << "the run did not end";
    return -1;
}

} // namespace ftest
