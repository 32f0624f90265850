// Helpers of the filter graph, subtitle canvas and hardware device tests:
// decoding real frames, reading sinks and looking into graphs.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ffmpeg.h"
#include "engine/ffmpeg_filter.h"
#include "tests/engine/run_records.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace ftest {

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
