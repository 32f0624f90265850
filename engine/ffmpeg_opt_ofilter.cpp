// The filter-graph outputs of output streams: complex graph outputs bound to
// new streams and the formats, rates and layouts each encoder asks of them.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "engine/ffmpeg_opt.h"
#include "engine/ffmpeg_opt_io.h"
#include "engine/ffmpeg_opt_output.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

using namespace orv_io;

// Creates the output stream for one output of a complex filter graph and links the two both ways.
// The default case relies on exit_program not returning, since ost would be unset after it.
void init_output_filter(OutputFilter *ofilter, OptionsContext *o, AVFormatContext *oc)
{
    OutputStream *ost;
    switch (ofilter->type) {
    case AVMEDIA_TYPE_VIDEO:
        ost = new_video_stream(o, oc, -1);
        break;
    case AVMEDIA_TYPE_AUDIO:
        ost = new_audio_stream(o, oc, -1);
        break;
    default:
        av_log(nullptr, AV_LOG_FATAL, "Only video and audio filters are supported currently.\n");
        exit_program(1);
    }

    ost->source_index = -1;
    ost->filter = ofilter;
    ofilter->ost = ost;
    // -1 means that no format has been fixed yet; set_filter_output_constraints may replace it.
    ofilter->format = -1;

    // Stream copy passes packets through undecoded, while a graph delivers decoded frames that
    // need an encoder.
    if (ost->stream_copy) {
        av_log(nullptr, AV_LOG_ERROR,
               "Streamcopy requested for output stream %d:%d, which is fed from a complex filtergraph. Filtering "
               "and streamcopy cannot be used together.\n",
               ost->file_index, ost->index);
        exit_program(1);
    }

    // avfilter is set for encoded streams even when the user gave no filter, so the user's own
    // options have to be tested too.
    if (ost->avfilter && (ost->filters || ost->filters_script)) {
        const char *opt = ost->filters ? "-vf/-af/-filter" : "-filter_script";
        av_log(nullptr, AV_LOG_ERROR,
               "%s '%s' was specified through the %s option for output stream %d:%d, which is fed from a complex "
               "filtergraph.\n%s and -filter_complex cannot be used together for the same stream.\n",
               ost->filters ? "Filtergraph" : "Filtergraph script",
               ost->filters ? ost->filters : ost->filters_script, opt, ost->file_index, ost->index, opt);
        exit_program(1);
    }

    avfilter_inout_free(&ofilter->out_tmp);
}
namespace {

// Copies a list up to and including its end marker, converting each element. For the rates {48000,
// 44100, 0} count is 2 and three elements are allocated and copied. src must not be null, and the
// result is an av_malloc block.
template <typename T, typename E>
T *copy_list(const E *src, E end)
{
    int count = 0;
    while (src[count] != end)
        count++;
    T *dst = static_cast<T *>(av_malloc_array(count + 1, sizeof(T)));
    if (!dst)
        exit_program(1);
    for (int i = 0; i <= count; i++)
        dst[i] = static_cast<T>(src[i]);
    return dst;
}

uint64_t default_layout_mask(int channels)
{
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    uint64_t mask = channel_layout_to_mask(&layout);
    av_channel_layout_uninit(&layout);
    return mask;
}
} // namespace

// What the encoder wants from the graph output that feeds it.
void set_filter_output_constraints(OutputStream *ost)
{
    // A value already set on the encoder context wins and is passed on alone. Otherwise the
    // encoder's list of supported values is copied, and without such a list the field stays as it
    // was.
    OutputFilter *f = ost->filter;
    const AVCodec *enc = ost->enc;
    switch (ost->enc_ctx->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        f->frame_rate = ost->frame_rate;
        f->width = ost->enc_ctx->width;
        f->height = ost->enc_ctx->height;
        if (ost->enc_ctx->pix_fmt != AV_PIX_FMT_NONE)
            f->format = ost->enc_ctx->pix_fmt;
        else if (enc && enc->pix_fmts)
            f->formats = copy_list<int>(enc->pix_fmts, AV_PIX_FMT_NONE);
        break;
    case AVMEDIA_TYPE_AUDIO:
        if (ost->enc_ctx->sample_fmt != AV_SAMPLE_FMT_NONE)
            f->format = ost->enc_ctx->sample_fmt;
        else if (enc && enc->sample_fmts)
            f->formats = copy_list<int>(enc->sample_fmts, AV_SAMPLE_FMT_NONE);
        if (ost->enc_ctx->sample_rate)
            f->sample_rate = ost->enc_ctx->sample_rate;
        else if (enc && enc->supported_samplerates)
            f->sample_rates = copy_list<int>(enc->supported_samplerates, 0);
        // Only the channel count is used, because new_audio_stream stores a requested count
        // without a speaker order. The default layout for that count supplies the mask, for
        // example stereo for 2.
        if (ost->enc_ctx->ch_layout.nb_channels) {
            f->channel_layout = default_layout_mask(ost->enc_ctx->ch_layout.nb_channels);
        } else if (enc && enc->ch_layouts) {
            // A layout with zero channels ends the encoder's list.
            int count = 0;
            while (enc->ch_layouts[count].nb_channels)
                count++;
            uint64_t *list = static_cast<uint64_t *>(av_calloc(count + 1, sizeof(uint64_t)));
            if (!list)
                exit_program(1);
            // Only native-order layouts are described by u.mask, so others are left out. The
            // zeroed block has one spare element, so the packed list ends in 0 even if every
            // layout is kept.
            int n = 0;
            for (int i = 0; i < count; i++)
                if (enc->ch_layouts[i].order == AV_CHANNEL_ORDER_NATIVE)
                    list[n++] = enc->ch_layouts[i].u.mask;
            f->channel_layouts = list;
        }
        break;
    default:
        break;
    }
}
