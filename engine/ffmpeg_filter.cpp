// Filter graphs: complex graphs from the command line, one simple graph per
// encoded stream, and the (re)building of the library graph with the filters
// the engine inserts at its inputs and outputs.
#include "engine/ffmpeg_filter.h"
#include "engine/ffmpeg_owners.h"

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/avassert.h>
#include <libavutil/avstring.h>
#include <libavutil/bprint.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {

using InOutList = FilterInOutOwner;

// Appends a zeroed record to a list; the list never holds a null entry, so
// the clean-up can walk it whatever failed.
template <class T>
T *append_zeroed(T **&array, int &count)
{
    // The record is zeroed, so pointers start null and counters start at zero. Callers then set
    // just the fields whose "unset" value is not zero, such as a format of -1.
    T *elem = static_cast<T *>(av_mallocz(sizeof(T)));
    if (!elem)
        exit_program(1);
    try {
        array = static_cast<T **>(grow_array(array, sizeof(*array), &count, count + 1));
    } catch (...) {
        // Until it is stored in the array the element belongs to no list, so it has to be released
        // here before the exception travels on.
        av_free(elem);
        throw;
    }
    // grow_array has already raised count through the pointer, so the new slot is count - 1. It is
    // filled at once, because a caller that leaves early must not expose an empty slot.
    array[count - 1] = elem;
    return elem;
}

// The queue holds frame pointers, not frames, and grows past its first 8 entries on demand. Frames
// that arrive before the graph can be built wait here until build_filtergraph drains them into the
// buffer source.
AVFifo *new_frame_queue()
{
    AVFifo *q = av_fifo_alloc2(8, sizeof(AVFrame *), AV_FIFO_FLAG_AUTO_GROW);
    if (!q)
        exit_program(1);
    return q;
}

// The same InputFilter record is reachable from both its graph's inputs and its stream's filters,
// so one stream can feed several graphs. Freeing it through one list leaves the other one
// dangling.
void append_ist_filter(InputStream *ist, InputFilter *ifilter)
{
    GROW_ARRAY(ist->filters, ist->nb_filters);
    ist->filters[ist->nb_filters - 1] = ifilter;
}

// The decoder context is asked first when there is one; otherwise the container's codec parameters
// decide. This lets the stream be classified before a decoder context exists.
enum AVMediaType ist_media_type(const InputStream *ist)
{
    if (ist->dec_ctx)
        return ist->dec_ctx->codec_type;
    return ist->st->codecpar->codec_type;
}

// Takes ownership of desc in every outcome: it is stored in the graph on success and freed with
// av_free on each failure, so it must come from the av_malloc family and the caller must not touch
// it afterwards.
int add_complex_graph(char *desc)
{
    FilterGraph *fg = static_cast<FilterGraph *>(av_mallocz(sizeof(*fg)));
    if (!fg) {
        av_free(desc);
        return AVERROR(ENOMEM);
    }
    fg->graph_desc = desc;
    try {
        // The graph is published in the global list only after the list has grown. On an exception
        // neither fg nor desc is reachable from anywhere else, which is why both are freed in the
        // handler.
        GROW_ARRAY(filtergraphs, nb_filtergraphs);
    } catch (...) {
        av_free(desc);
        av_free(fg);
        throw;
    }
    filtergraphs[nb_filtergraphs - 1] = fg;
    fg->index = nb_filtergraphs - 1;
    input_stream_potentially_available = 1;
    return 0;
}

// Builds the text used to name a pad in messages. The pad name is added only when the filter has
// several pads on that side: the first input of overlay reads "overlay:main", while the single
// input of hflip reads just "hflip". The string is newly allocated and passes to the caller.
uint8_t *describe_filter_link(AVFilterInOut *inout, int in)
{
    AVFilterContext *ctx = inout->filter_ctx;
    const AVFilterPad *pads = in ? ctx->input_pads : ctx->output_pads;
    unsigned nb_pads = in ? ctx->nb_inputs : ctx->nb_outputs;
    char *res;

    if (nb_pads > 1)
        res = av_asprintf("%s:%s", ctx->filter->name, avfilter_pad_get_name(pads, inout->pad_idx));
    else
        res = av_strdup(ctx->filter->name);
    if (!res)
        exit_program(1);
    return reinterpret_cast<uint8_t *>(res);
}

// Binds one open input pad of a complex graph to an input stream. A labelled pad names its file
// and stream; an unlabelled one takes the first stream of the right type that nothing uses yet.
// The chosen stream is then switched on for decoding and gets an InputFilter record. Any mismatch
// ends the program.
void init_input_filter(FilterGraph *fg, AVFilterInOut *in)
{
    InputStream *ist = nullptr;
    enum AVMediaType type = avfilter_pad_get_type(in->filter_ctx->input_pads, in->pad_idx);

    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) {
        av_log(nullptr, AV_LOG_FATAL, "Only video and audio filters supported currently.\n");
        exit_program(1);
    }

    if (in->name) {
        char *p;
        // For a label such as "0:v:1", strtol returns 0 and leaves p at ":v:1". A label with no
        // leading digits gives index 0 and leaves p at its start, so the whole label is then tried
        // as a specifier on the first file.
        long idx = strtol(in->name, &p, 0);
        // Compared as a long: a huge index must not wrap onto a valid one.
        if (idx < 0 || idx >= nb_input_files) {
            // The message prints an int, so a long outside that range is clamped to INT_MAX or
            // INT_MIN instead of being cut to an unrelated number.
            av_log(nullptr, AV_LOG_FATAL, "Invalid file index %d in filtergraph description %s.\n",
                   idx > INT_MAX ? INT_MAX : (idx < INT_MIN ? INT_MIN : static_cast<int>(idx)), fg->graph_desc);
            exit_program(1);
        }
        int file_idx = static_cast<int>(idx);
        AVFormatContext *s = input_files[file_idx]->ctx;
        AVStream *st = nullptr;
        for (unsigned i = 0; i < s->nb_streams; i++) {
            enum AVMediaType stream_type = s->streams[i]->codecpar->codec_type;
            // a subtitle stream may feed a video pad through the canvas
            if (stream_type != type && !(stream_type == AVMEDIA_TYPE_SUBTITLE && type == AVMEDIA_TYPE_VIDEO))
                continue;
            // The colon between file index and specifier is skipped, so ":v:1" is matched as
            // "v:1". The first stream that matches wins, in container order.
            if (check_stream_specifier(s, s->streams[i], *p == ':' ? p + 1 : p) == 1) {
                st = s->streams[i];
                break;
            }
        }
        if (!st) {
            av_log(nullptr, AV_LOG_FATAL, "Stream specifier '%s' in filtergraph description %s matches no streams.\n",
                   p, fg->graph_desc);
            exit_program(1);
        }
        // Streams of all files share one global array. ist_index is where this file's streams
        // begin, so stream 2 of a file that starts at 5 is entry 7.
        ist = input_streams[input_files[file_idx]->ist_index + st->index];
    } else {
        int i;
        for (i = 0; i < nb_input_streams; i++) {
            ist = input_streams[i];
            // A set discard flag means that nobody has claimed the stream so far. Since it is
            // cleared further down, two unlabelled video pads get two different video streams,
            // whereas labelled pads may name the same stream repeatedly.
            if (ist_media_type(ist) == type && ist->discard)
                break;
        }
        if (i == nb_input_streams) {
            av_log(nullptr, AV_LOG_FATAL, "Cannot find a matching stream for unlabeled input pad %d on filter %s\n",
                   in->pad_idx, in->filter_ctx->name);
            exit_program(1);
        }
    }
    av_assert0(ist);

    // These three settings go together: the stream counts as used, its decoder is requested on
    // behalf of a filter, and the demuxer is told to deliver its packets.
    ist->discard = 0;
    ist->decoding_needed |= DECODING_FOR_FILTER;
    ist->st->discard = AVDISCARD_NONE;

    InputFilter *ifilter = append_zeroed(fg->inputs, fg->nb_inputs);
    ifilter->ist = ist;
    ifilter->graph = fg;
    // Zero is a valid pixel and sample format, so "not known yet" has to be written explicitly as
    // -1. The real value comes from the first frame through ifilter_parameters_from_frame.
    ifilter->format = -1;
    // This is the stream's own type, which can differ from the pad's: a subtitle stream feeding a
    // video pad is recorded as a subtitle here.
    ifilter->type = ist->st->codecpar->codec_type;
    ifilter->name = describe_filter_link(in, 1);
    ifilter->frame_queue = new_frame_queue();

    append_ist_filter(ist, ifilter);
}

// ---------------------------------------------------------------------------
// Inserted filters

int insert_trim(int64_t start_time, int64_t duration, AVFilterContext **last_filter, int *pad_idx,
                const char *filter_name, int64_t end_time = AV_NOPTS_VALUE)
{
    // Appends a trim or atrim filter behind *last_filter and moves *last_filter and *pad_idx on to
    // it. Times are in microseconds. INT64_MAX as duration and AV_NOPTS_VALUE as start or end mean
    // "no limit"; with none of the limits set, nothing is inserted and the chain stays as it was.
    AVFilterGraph *graph = (*last_filter)->graph;
    enum AVMediaType type = avfilter_pad_get_type((*last_filter)->output_pads, *pad_idx);
    const char *name = (type == AVMEDIA_TYPE_VIDEO) ? "trim" : "atrim";
    int ret = 0;

    if (duration == INT64_MAX && start_time == AV_NOPTS_VALUE && end_time == AV_NOPTS_VALUE)
        return 0;

    const AVFilter *trim = avfilter_get_by_name(name);
    if (!trim) {
        av_log(nullptr, AV_LOG_ERROR, "%s filter not present, cannot limit recording time.\n", name);
        return AVERROR_FILTER_NOT_FOUND;
    }

    // The filter is allocated without being initialised, since its options must be set before
    // avfilter_init_str reads them. It belongs to the graph from here on, so the error returns
    // below need not free it.
    AVFilterContext *ctx = avfilter_graph_alloc_filter(graph, trim, filter_name);
    if (!ctx)
        return AVERROR(ENOMEM);

    // The options live in the filter's private context, hence the search through children. Each
    // later call is skipped once one has failed, so ret keeps the first error.
    if (duration != INT64_MAX)
        ret = av_opt_set_int(ctx, "durationi", duration, AV_OPT_SEARCH_CHILDREN);
    if (ret >= 0 && start_time != AV_NOPTS_VALUE)
        ret = av_opt_set_int(ctx, "starti", start_time, AV_OPT_SEARCH_CHILDREN);
    if (ret >= 0 && end_time != AV_NOPTS_VALUE)
        ret = av_opt_set_int(ctx, "endi", end_time, AV_OPT_SEARCH_CHILDREN);
    if (ret < 0) {
        av_log(ctx, AV_LOG_ERROR, "Error configuring the %s filter", name);
        return ret;
    }

    ret = avfilter_init_str(ctx, nullptr);
    if (ret < 0)
        return ret;

    // The caller's position is advanced only after the link succeeded, so after a failure it still
    // names the last connected filter.
    ret = avfilter_link(*last_filter, *pad_idx, ctx, 0);
    if (ret < 0)
        return ret;

    *last_filter = ctx;
    *pad_idx = 0;
    return 0;
}

// The output's cut: from -ss for -t; with -copyts a -to ends at its position
// on the kept timeline.
int insert_output_trim(const OutputFile *of, AVFilterContext **last_filter, int *pad_idx, const char *name)
{
    // A duration would be counted from the first frame that passes, while an end is a fixed
    // timestamp. With start_time 10000000 and recording_time 5000000 the end becomes 15000000,
    // wherever the first frame happens to lie. A missing start counts as 0 in this sum but is
    // still passed on as "no start limit".
    if (of->stop_at_position && of->recording_time != INT64_MAX) {
        int64_t start = of->start_time == AV_NOPTS_VALUE ? 0 : of->start_time;
        return insert_trim(of->start_time, INT64_MAX, last_filter, pad_idx, name, start + of->recording_time);
    }
    return insert_trim(of->start_time, of->recording_time, last_filter, pad_idx, name);
}

// Creates a filter with an instance name of the engine's and links it after the last one.
int insert_named_filter(AVFilterContext **last_filter, int *pad_idx, const char *filter_name, const char *inst_name,
                        const char *args)
{
    // The instance is created inside the graph that already owns *last_filter, so both can be
    // linked and are freed together. As in insert_trim, the position moves only on success.
    AVFilterContext *ctx;
    int ret = avfilter_graph_create_filter(&ctx, avfilter_get_by_name(filter_name), inst_name, args, nullptr,
                                           (*last_filter)->graph);
    if (ret < 0)
        return ret;
    ret = avfilter_link(*last_filter, *pad_idx, ctx, 0);
    if (ret < 0)
        return ret;
    *last_filter = ctx;
    *pad_idx = 0;
    return 0;
}

// Inserts a filter named after itself.
int insert_filter(AVFilterContext **last_filter, int *pad_idx, const char *filter_name, const char *args)
{
    return insert_named_filter(last_filter, pad_idx, filter_name, filter_name, args);
}

// Joins a dictionary as "key=value:key=value" into a buffer of the given size.
void join_dict(char *buf, size_t size, AVDictionary *dict)
{
    const AVDictionaryEntry *e = nullptr;
    // The buffer must be a valid string before av_strlcatf can append to it, and this also makes
    // an empty dictionary give an empty string, which build_filtergraph tests for.
    buf[0] = 0;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)))
        av_strlcatf(buf, size, "%s=%s:", e->key, e->value);
    // Each entry is written with a trailing colon, so the final one is cut off: "a=1:b=2:" becomes
    // "a=1:b=2". The length check keeps an empty result from being indexed at -1.
    size_t len = strlen(buf);
    if (len)
        buf[len - 1] = 0;
}

// Returns the timestamp at which the input's trim starts, or AV_NOPTS_VALUE when no exact seek was
// asked for. Without copy_ts the result is 0. With it, the seek position is used, shifted by the
// container's start time unless start_at_zero is set: a seek to 10 s in a file starting at 2 s
// gives 12 s.
int64_t input_trim_start(const InputFile *f)
{
    if (f->start_time == AV_NOPTS_VALUE || !f->accurate_seek)
        return AV_NOPTS_VALUE;
    int64_t tsoffset = 0;
    if (copy_ts) {
        tsoffset = f->start_time == AV_NOPTS_VALUE ? 0 : f->start_time;
        if (!start_at_zero && f->ctx->start_time != AV_NOPTS_VALUE)
            tsoffset += f->ctx->start_time;
    }
    return tsoffset;
}

// ---------------------------------------------------------------------------
// Inputs

int sub2video_prepare(InputStream *ist, InputFilter *ifilter)
{
    // Chooses the canvas on which subtitles are drawn so that they can enter a video pad. It must
    // run before the buffer source's arguments are written, because it fills in the width, height
    // and format they are made of.
    AVFormatContext *avf = input_files[ist->file_index]->ctx;
    int w = ifilter->width;
    int h = ifilter->height;

    // Without a known size the canvas takes the largest width and the largest height among the
    // file's video streams, each on its own: 1920x800 and 1280x1080 give 1920x1080. A file without
    // usable video dimensions falls back to 720x576.
    if (!(w && h)) {
        for (unsigned i = 0; i < avf->nb_streams; i++) {
            if (avf->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                w = FFMAX(w, avf->streams[i]->codecpar->width);
                h = FFMAX(h, avf->streams[i]->codecpar->height);
            }
        }
        if (!(w && h)) {
            w = FFMAX(w, 720);
            h = FFMAX(h, 576);
        }
        av_log(avf, AV_LOG_INFO, "sub2video: using %dx%d canvas\n", w, h);
    }
    ist->sub2video.w = w;
    ist->sub2video.h = h;

    // The filter input follows the subtitle decoder's dimensions where it has them, each checked
    // separately, and otherwise the canvas size.
    ifilter->width = ist->dec_ctx && ist->dec_ctx->width ? ist->dec_ctx->width : ist->sub2video.w;
    ifilter->height = ist->dec_ctx && ist->dec_ctx->height ? ist->dec_ctx->height : ist->sub2video.h;

    // rectangles are paletted, but nothing says all their palettes agree
    ifilter->format = AV_PIX_FMT_RGB32;

    // A rebuilt graph keeps the canvas it had (and what it shows); making a
    // new one each time would leak the old.
    if (!ist->sub2video.frame) {
        ist->sub2video.frame = av_frame_alloc();
        if (!ist->sub2video.frame)
            return AVERROR(ENOMEM);
    }
    // The lowest possible value means that nothing has been sent yet, so any real timestamp
    // compares as later.
    ist->sub2video.last_pts = INT64_MIN;
    return 0;
}

// Builds the chain for one video input: buffer source, rotation, deinterlacer, trim, then the pad
// of the description. Each optional filter advances last_filter, so the order of the blocks is the
// order in which frames are processed.
int configure_input_video_filter(FilterGraph *fg, InputFilter *ifilter, AVFilterInOut *in)
{
    InputStream *ist = ifilter->ist;
    InputFile *f = input_files[ist->file_index];
    // A forced frame rate also fixes the time base, as its inverse: 25/1 gives 1/25, so that one
    // tick is one frame. Otherwise the stream's time base is kept.
    AVRational tb = ist->framerate.num ? av_inv_q(ist->framerate) : ist->st->time_base;
    AVRational fr = ist->framerate;
    char name[255];
    int ret, pad_idx = 0;

    enum AVMediaType media = ist_media_type(ist);
    if (media == AVMEDIA_TYPE_AUDIO) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot connect video filter to audio input\n");
        return AVERROR(EINVAL);
    }

    // The guess is used just for the frame_rate argument; tb was settled above and does not change
    // with it.
    if (!fr.num)
        fr = av_guess_frame_rate(f->ctx, ist->st, nullptr);

    if (media == AVMEDIA_TYPE_SUBTITLE) {
        ret = sub2video_prepare(ist, ifilter);
        if (ret < 0)
            return ret;
    }

    AVRational sar = ifilter->sample_aspect_ratio;
    // A zero denominator is not a usable ratio. It is replaced by 0/1, the library's way of saying
    // that the aspect ratio is unknown.
    if (!sar.den)
        sar = AVRational{0, 1};

    char args[512];
    snprintf(args, sizeof(args), "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", ifilter->width,
             ifilter->height, ifilter->format, tb.num, tb.den, sar.num, sar.den);
    // The rate is left out when it is still unknown, since a ratio with a zero part would be no
    // valid frame rate.
    if (fr.num && fr.den)
        av_strlcatf(args, sizeof(args), ":frame_rate=%d/%d", fr.num, fr.den);
    snprintf(name, sizeof(name), "graph %d input from stream %d:%d", fg->index, ist->file_index, ist->st->index);

    // The buffer source no longer takes scaler flags; the graph's default
    // scaler options carry them when the graph has none of its own.
    if (!fg->graph->scale_sws_opts) {
        int bitexact = ist->dec_ctx && (ist->dec_ctx->flags & AV_CODEC_FLAG_BITEXACT);
        ret = av_opt_set(fg->graph, "scale_sws_opts", bitexact ? "flags=bilinear+bitexact" : "flags=bilinear", 0);
        if (ret < 0)
            return ret;
    }

    // The source is kept in ifilter->filter, which is where queued frames and the end of stream
    // are pushed in later. The pointer belongs to the graph and is reset by cleanup_filtergraph.
    ret = avfilter_graph_create_filter(&ifilter->filter, avfilter_get_by_name("buffer"), name, args, nullptr,
                                       fg->graph);
    if (ret < 0)
        return ret;

    // Hardware frames cannot be described in the argument string, so their context is handed over
    // separately. The parameter set starts with its other fields unset, which leaves the values
    // from args in force. The library takes its own reference, so freeing par does not touch the
    // one in ifilter.
    AVBufferSrcParameters *par = av_buffersrc_parameters_alloc();
    if (!par)
        return AVERROR(ENOMEM);
    par->hw_frames_ctx = ifilter->hw_frames_ctx;
    ret = av_buffersrc_parameters_set(ifilter->filter, par);
    av_freep(&par);
    if (ret < 0)
        return ret;

    AVFilterContext *last_filter = ifilter->filter;

    if (ist->autorotate) {
        // Angles within one degree of a quarter turn use the exact filters: 89.5 becomes a
        // clockwise transpose, and 180 becomes two flips. Other angles above one degree go through
        // rotate, which wants radians, so 45 is passed as "45.000000*PI/180". Smaller ones are
        // left alone.
        double theta = get_rotation(ist->st);
        ret = 0;
        if (fabs(theta - 90) < 1.0) {
            ret = insert_filter(&last_filter, &pad_idx, "transpose", "clock");
        } else if (fabs(theta - 180) < 1.0) {
            ret = insert_filter(&last_filter, &pad_idx, "hflip", nullptr);
            if (ret < 0)
                return ret;
            ret = insert_filter(&last_filter, &pad_idx, "vflip", nullptr);
        } else if (fabs(theta - 270) < 1.0) {
            ret = insert_filter(&last_filter, &pad_idx, "transpose", "cclock");
        } else if (fabs(theta) > 1.0) {
            char rotate_buf[64];
            snprintf(rotate_buf, sizeof(rotate_buf), "%f*PI/180", theta);
            ret = insert_filter(&last_filter, &pad_idx, "rotate", rotate_buf);
        }
        if (ret < 0)
            return ret;
    }

    if (do_deinterlace) {
        snprintf(name, sizeof(name), "deinterlace_in_%d_%d", ist->file_index, ist->st->index);
        ret = insert_named_filter(&last_filter, &pad_idx, "yadif", name, "");
        if (ret < 0)
            return ret;
    }

    // The trim comes after the other inserted filters and carries the input's own seek start and
    // duration limit.
    snprintf(name, sizeof(name), "trim_in_%d_%d", ist->file_index, ist->st->index);
    ret = insert_trim(input_trim_start(f), f->recording_time, &last_filter, &pad_idx, name);
    if (ret < 0)
        return ret;

    return avfilter_link(last_filter, 0, in->filter_ctx, in->pad_idx);
}

// The audio counterpart of configure_input_video_filter: buffer source, resampler for -async,
// volume, trim, then the pad. The source is described from the parameters stored in ifilter, which
// must be set before the graph is built.
int configure_input_audio_filter(FilterGraph *fg, InputFilter *ifilter, AVFilterInOut *in)
{
    InputStream *ist = ifilter->ist;
    InputFile *f = input_files[ist->file_index];
    char name[255];
    int ret, pad_idx = 0;

    if (ist_media_type(ist) != AVMEDIA_TYPE_AUDIO) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot connect audio filter to non audio input\n");
        return AVERROR(EINVAL);
    }

    const char *fmt_name = av_get_sample_fmt_name(static_cast<enum AVSampleFormat>(ifilter->format));
    char args[256];
    // The time base is one sample, so at 48000 Hz a frame of 1024 samples advances the timestamp
    // by 1024.
    snprintf(args, sizeof(args), "time_base=%d/%d:sample_rate=%d:sample_fmt=%s", 1, ifilter->sample_rate,
             ifilter->sample_rate, fmt_name ? fmt_name : "none");
    // A mask of 0 means that the layout cannot be expressed as a mask, so the channel count is
    // given instead.
    if (ifilter->channel_layout)
        av_strlcatf(args, sizeof(args), ":channel_layout=0x%" PRIx64, ifilter->channel_layout);
    else
        av_strlcatf(args, sizeof(args), ":channels=%d", ifilter->channels);
    snprintf(name, sizeof(name), "graph_%d_in_%d_%d", fg->index, ist->file_index, ist->st->index);

    ret = avfilter_graph_create_filter(&ifilter->filter, avfilter_get_by_name("abuffer"), name, args, nullptr,
                                       fg->graph);
    if (ret < 0)
        return ret;
    AVFilterContext *last_filter = ifilter->filter;

    // The lambda captures by reference: it advances last_filter and pad_idx and overwrites name.
    // Code that needs name afterwards has to format it again, as the trim below does.
    auto auto_insert = [&](const char *opt_name, const char *filter_name, const char *arg) {
        av_log(nullptr, AV_LOG_INFO, "%s is forwarded to lavfi similarly to -af %s=%s.\n", opt_name, filter_name, arg);
        snprintf(name, sizeof(name), "graph_%d_%s_in_%d_%d", fg->index, filter_name, ist->file_index,
                 ist->st->index);
        return insert_named_filter(&last_filter, &pad_idx, filter_name, name, arg);
    };

    if (audio_sync_method > 0) {
        char sync_args[256];
        snprintf(sync_args, sizeof(sync_args), "async=%d", audio_sync_method);
        av_strlcatf(sync_args, sizeof(sync_args), ":min_hard_comp=%f", audio_drift_threshold);
        // Anchoring the first timestamp at 0 is meant for the start of the stream. A graph rebuilt
        // midway already has a position, and anchoring it again would make the resampler fill the
        // time since 0 with silence. The flag is set by build_filtergraph after the first
        // successful configuration.
        if (!fg->reconfiguration)
            av_strlcatf(sync_args, sizeof(sync_args), ":first_pts=0");
        ret = auto_insert("-async", "aresample", sync_args);
        if (ret < 0)
            return ret;
    }
    // 256 stands for unchanged volume, so the filter is added only for other values: 128 is passed
    // on as 0.500000.
    if (audio_volume != 256) {
        char vol_args[256];
        av_log(nullptr, AV_LOG_WARNING, "-vol has been deprecated. Use the volume audio filter instead.\n");
        snprintf(vol_args, sizeof(vol_args), "%f", audio_volume / 256.);
        ret = auto_insert("-vol", "volume", vol_args);
        if (ret < 0)
            return ret;
    }

    snprintf(name, sizeof(name), "trim for input stream %d:%d", ist->file_index, ist->st->index);
    ret = insert_trim(input_trim_start(f), f->recording_time, &last_filter, &pad_idx, name);
    if (ret < 0)
        return ret;

    return avfilter_link(last_filter, 0, in->filter_ctx, in->pad_idx);
}

// Picks the chain by the type of the filter's pad, not by that of the stream. This is how a
// subtitle stream reaches the video chain; the two functions below reject the combinations they
// cannot serve.
int configure_input_filter(FilterGraph *fg, InputFilter *ifilter, AVFilterInOut *in)
{
    if (!ifilter->ist->dec) {
        av_log(nullptr, AV_LOG_ERROR, "No decoder for stream #%d:%d, filtering impossible\n",
               ifilter->ist->file_index, ifilter->ist->st->index);
        return AVERROR_DECODER_NOT_FOUND;
    }
    switch (avfilter_pad_get_type(in->filter_ctx->input_pads, in->pad_idx)) {
    case AVMEDIA_TYPE_VIDEO:
        return configure_input_video_filter(fg, ifilter, in);
    case AVMEDIA_TYPE_AUDIO:
        return configure_input_audio_filter(fg, ifilter, in);
    default:
        av_assert0(0);
    }
    return AVERROR_BUG;
}

// ---------------------------------------------------------------------------
// Outputs

const enum AVPixelFormat *get_compliance_unofficial_pix_fmts(enum AVCodecID codec_id,
                                                             const enum AVPixelFormat *default_formats)
{
    // Both lists end in AV_PIX_FMT_NONE, as the loops over them expect. They are static because
    // callers keep the returned pointer.
    static const enum AVPixelFormat mjpeg_formats[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P,
                                                       AV_PIX_FMT_YUV420P,  AV_PIX_FMT_YUV422P,  AV_PIX_FMT_YUV444P,
                                                       AV_PIX_FMT_NONE};
    static const enum AVPixelFormat ljpeg_formats[] = {AV_PIX_FMT_BGR24,    AV_PIX_FMT_BGRA,     AV_PIX_FMT_BGR0,
                                                       AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUVJ422P,
                                                       AV_PIX_FMT_YUV420P,  AV_PIX_FMT_YUV444P,  AV_PIX_FMT_YUV422P,
                                                       AV_PIX_FMT_NONE};
    if (codec_id == AV_CODEC_ID_MJPEG)
        return mjpeg_formats;
    if (codec_id == AV_CODEC_ID_LJPEG)
        return ljpeg_formats;
    return default_formats;
}

const enum AVPixelFormat *encoder_pix_fmts(const AVCodecContext *enc_ctx, const AVCodec *codec)
{
    // The MJPEG encoder now also lists the limited-range formats, which it
    // refuses above the unofficial level; it used to list the full-range ones only.
    static const enum AVPixelFormat mjpeg_normal_formats[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P,
                                                              AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_NONE};
    const enum AVPixelFormat *p = codec->pix_fmts;
    if (!p)
        return p;
    // Lower values mean looser compliance, so this covers the unofficial level and everything
    // below it. An encoder without a format list has already returned null above, and callers
    // check for that case before they loop.
    if (enc_ctx->strict_std_compliance <= FF_COMPLIANCE_UNOFFICIAL)
        return get_compliance_unofficial_pix_fmts(enc_ctx->codec_id, p);
    if (!strcmp(codec->name, "mjpeg"))
        return mjpeg_normal_formats;
    return p;
}

// Returns target if the encoder lists it, and otherwise the listed format that loses least in the
// conversion. Without an encoder or a list there is nothing to compare with, and target is
// returned unchecked.
enum AVPixelFormat choose_pixel_fmt(AVCodecContext *enc_ctx, const AVCodec *codec, enum AVPixelFormat target)
{
    if (codec && codec->pix_fmts) {
        const enum AVPixelFormat *p = encoder_pix_fmts(enc_ctx, codec);
        const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(target);
        // Formats with alpha have an even number of components: 2 for grey with alpha, 4 for RGBA
        // or YUVA, against 1 or 3 without. The flag makes a loss of alpha count in the comparison.
        int has_alpha = desc ? desc->nb_components % 2 == 0 : 0;
        enum AVPixelFormat best = AV_PIX_FMT_NONE;

        for (; *p != AV_PIX_FMT_NONE; p++) {
            // The best candidate so far is compared with each new entry, so one pass finds the
            // overall best. Reaching the end marker means that no entry was equal to target, which
            // the check after the loop relies on.
            best = av_find_best_pix_fmt_of_2(best, *p, target, has_alpha, nullptr);
            if (*p == target)
                break;
        }
        if (*p == AV_PIX_FMT_NONE) {
            if (target != AV_PIX_FMT_NONE)
                av_log(nullptr, AV_LOG_WARNING,
                       "Incompatible pixel format '%s' for codec '%s', auto-selecting format '%s'\n",
                       av_get_pix_fmt_name(target), codec->name, av_get_pix_fmt_name(best));
            return best;
        }
    }
    return target;
}

// Writes the pixel format list of a video output into bp; false when there is none.
bool choose_pix_fmts(OutputFilter *ofilter, AVBPrint *bp)
{
    OutputStream *ost = ofilter->ost;
    // The compliance level must be on the encoder context before the formats are chosen, because
    // encoder_pix_fmts reads it to decide which list applies.
    const AVDictionaryEntry *strict_dict = av_dict_get(ost->encoder_opts, "strict", nullptr, 0);
    if (strict_dict)
        av_opt_set(ost->enc_ctx, "strict", strict_dict->value, 0);

    // Keeping the format means no conversion anywhere in the graph, so the library's automatic
    // converters are turned off as well. A requested format is then written as it is, without
    // being matched against the encoder's list.
    if (ost->keep_pix_fmt) {
        avfilter_graph_set_auto_convert(ofilter->graph->graph, AVFILTER_AUTO_CONVERT_NONE);
        if (ost->enc_ctx->pix_fmt == AV_PIX_FMT_NONE)
            return false;
        av_bprintf(bp, "%s", av_get_pix_fmt_name(ost->enc_ctx->pix_fmt));
        return true;
    }
    if (ost->enc_ctx->pix_fmt != AV_PIX_FMT_NONE) {
        const char *n = av_get_pix_fmt_name(choose_pixel_fmt(ost->enc_ctx, ost->enc, ost->enc_ctx->pix_fmt));
        if (!n)
            return false;
        av_bprintf(bp, "%s", n);
        return true;
    }
    // With no format requested, the full list goes to the format filter, for example
    // "yuvj420p|yuvj422p|yuvj444p", and the library picks one during negotiation.
    if (ost->enc && ost->enc->pix_fmts) {
        const char *sep = "";
        for (const enum AVPixelFormat *p = encoder_pix_fmts(ost->enc_ctx, ost->enc); *p != AV_PIX_FMT_NONE; p++) {
            av_bprintf(bp, "%s%s", sep, av_get_pix_fmt_name(*p));
            sep = "|";
        }
        return true;
    }
    return false;
}

// Builds the end of one video output: the description's pad, scaler, format filter, trim, sink.
// The sink is created first, but linked last, once the final element of the chain is known.
int configure_output_video_filter(FilterGraph *fg, OutputFilter *ofilter, AVFilterInOut *out)
{
    OutputStream *ost = ofilter->ost;
    OutputFile *of = output_files[ost->file_index];
    AVFilterContext *last_filter = out->filter_ctx;
    int pad_idx = out->pad_idx;
    char name[255];
    int ret;

    snprintf(name, sizeof(name), "out_%d_%d", ost->file_index, ost->index);
    ret = avfilter_graph_create_filter(&ofilter->filter, avfilter_get_by_name("buffersink"), name, nullptr, nullptr,
                                       fg->graph);
    if (ret < 0)
        return ret;

    // The size is either one that was asked for or the one read back from the sink after an
    // earlier build. In the second case the scaler keeps the output size constant when the input
    // changes, as an open encoder requires. The scaler options follow the size, as in
    // "1280:720:flags=bicubic".
    if (ofilter->width || ofilter->height) {
        char args[255];
        const AVDictionaryEntry *e = nullptr;
        snprintf(args, sizeof(args), "%d:%d", ofilter->width, ofilter->height);
        while ((e = av_dict_get(ost->sws_dict, "", e, AV_DICT_IGNORE_SUFFIX)))
            av_strlcatf(args, sizeof(args), ":%s=%s", e->key, e->value);

        snprintf(name, sizeof(name), "scaler_out_%d_%d", ost->file_index, ost->index);
        ret = insert_named_filter(&last_filter, &pad_idx, "scale", name, args);
        if (ret < 0)
            return ret;
    }

    BPrint pix_fmts;
    if (choose_pix_fmts(ofilter, &pix_fmts.b)) {
        if (!av_bprint_is_complete(&pix_fmts.b))
            return AVERROR(ENOMEM);
        ret = insert_named_filter(&last_filter, &pad_idx, "format", "format", pix_fmts.b.str);
        if (ret < 0)
            return ret;
    }

    snprintf(name, sizeof(name), "trim_out_%d_%d", ost->file_index, ost->index);
    ret = insert_output_trim(of, &last_filter, &pad_idx, name);
    if (ret < 0)
        return ret;

    return avfilter_link(last_filter, pad_idx, ofilter->filter, 0);
}

// Appends "key=v1|v2|...:" for a single wanted value or a list.
template <class T, class Fmt>
void append_format_choice(AVBPrint *bp, const char *key, T value, T none, const T *list, Fmt print)
{
    // A single wanted value takes precedence over the list, and with neither of them nothing is
    // written. For rates 44100 and 48000 the result is "sample_rates=44100|48000:"; the trailing
    // colon lets the next key follow directly.
    if (value != none) {
        av_bprintf(bp, "%s=", key);
        print(bp, value);
        av_bprintf(bp, ":");
    } else if (list && *list != none) {
        av_bprintf(bp, "%s=", key);
        for (const T *p = list; *p != none; p++) {
            if (p != list)
                av_bprintf(bp, "|");
            print(bp, *p);
        }
        av_bprintf(bp, ":");
    }
}

// The audio counterpart of configure_output_video_filter, with the chain pad, channel mapping,
// format filter, padding, trim, sink. The mapping precedes the format filter, so layout and sample
// format are enforced on the channels that are really sent out.
int configure_output_audio_filter(FilterGraph *fg, OutputFilter *ofilter, AVFilterInOut *out)
{
    OutputStream *ost = ofilter->ost;
    OutputFile *of = output_files[ost->file_index];
    AVCodecContext *codec = ost->enc_ctx;
    AVFilterContext *last_filter = out->filter_ctx;
    int pad_idx = out->pad_idx;
    char name[255];
    int ret;

    snprintf(name, sizeof(name), "out_%d_%d", ost->file_index, ost->index);
    ret = avfilter_graph_create_filter(&ofilter->filter, avfilter_get_by_name("abuffersink"), name, nullptr,
                                       nullptr, fg->graph);
    if (ret < 0)
        return ret;
    // Lets the sink accept any channel count, including those that have no known layout.
    if ((ret = av_opt_set_int(ofilter->filter, "all_channel_counts", 1, AV_OPT_SEARCH_CHILDREN)) < 0)
        return ret;

    auto auto_insert = [&](const char *opt_name, const char *filter_name, const char *arg) {
        av_log(nullptr, AV_LOG_INFO, "%s is forwarded to lavfi similarly to -af %s=%s.\n", opt_name, filter_name, arg);
        return insert_named_filter(&last_filter, &pad_idx, filter_name, filter_name, arg);
    };

    if (ost->audio_channels_mapped) {
        BPrint pan_buf;
        AVChannelLayout def{};
        av_channel_layout_default(&def, ost->audio_channels_mapped);
        // A layout with a mask is written in hex, others as a plain count. Mapping two channels
        // crosswise gives "0x3|c0=c1|c1=c0".
        if (def.order == AV_CHANNEL_ORDER_NATIVE)
            av_bprintf(&pan_buf.b, "0x%" PRIx64, def.u.mask);
        else
            av_bprintf(&pan_buf.b, "%dC", ost->audio_channels_mapped);
        av_channel_layout_uninit(&def);
        for (int i = 0; i < ost->audio_channels_mapped; i++)
            if (ost->audio_channels_map[i] != -1)
                av_bprintf(&pan_buf.b, "|c%d=c%d", i, ost->audio_channels_map[i]);
        if (!av_bprint_is_complete(&pan_buf.b))
            return AVERROR(ENOMEM);
        ret = auto_insert("-map_channel", "pan", pan_buf.b.str);
        if (ret < 0)
            return ret;
    }

    if (codec->ch_layout.nb_channels && codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        // The count is saved first, because av_channel_layout_uninit clears the whole layout. An
        // unordered two-channel layout becomes stereo this way.
        int n = codec->ch_layout.nb_channels;
        av_channel_layout_uninit(&codec->ch_layout);
        av_channel_layout_default(&codec->ch_layout, n);
    }

    // The lists come from the encoder and are never cut short.
    BPrint args;
    append_format_choice<int>(&args.b, "sample_fmts", ofilter->format, AV_SAMPLE_FMT_NONE, ofilter->formats,
                              [](AVBPrint *bp, int v) {
                                  const char *n = av_get_sample_fmt_name(static_cast<enum AVSampleFormat>(v));
                                  av_bprintf(bp, "%s", n ? n : "none");
                              });
    append_format_choice<int>(&args.b, "sample_rates", ofilter->sample_rate, 0, ofilter->sample_rates,
                              [](AVBPrint *bp, int v) { av_bprintf(bp, "%d", v); });
    append_format_choice<uint64_t>(&args.b, "channel_layouts", ofilter->channel_layout, 0, ofilter->channel_layouts,
                                   [](AVBPrint *bp, uint64_t v) { av_bprintf(bp, "0x%" PRIx64, v); });
    if (!av_bprint_is_complete(&args.b))
        return AVERROR(ENOMEM);
    if (args.b.len) {
        snprintf(name, sizeof(name), "format_out_%d_%d", ost->file_index, ost->index);
        ret = insert_named_filter(&last_filter, &pad_idx, "aformat", name, args.b.str);
        if (ret < 0)
            return ret;
    }

    // apad adds silence without end, so something else has to finish the file. It is inserted only
    // when the output stops with its shortest stream and has a video stream to set that limit.
    if (ost->apad && of->shortest) {
        unsigned i;
        for (i = 0; i < of->ctx->nb_streams; i++)
            if (of->ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                break;
        if (i < of->ctx->nb_streams) {
            char apad_args[256];
            snprintf(apad_args, sizeof(apad_args), "%s", ost->apad);
            ret = auto_insert("-apad", "apad", apad_args);
            if (ret < 0)
                return ret;
        }
    }

    snprintf(name, sizeof(name), "trim for output stream %d:%d", ost->file_index, ost->index);
    ret = insert_output_trim(of, &last_filter, &pad_idx, name);
    if (ret < 0)
        return ret;

    return avfilter_link(last_filter, pad_idx, ofilter->filter, 0);
}

// The filter pointers refer into the graph's memory, so they are cleared before the graph is
// freed. The function also works on a graph that was never built, since avfilter_graph_free
// accepts a null pointer and leaves fg->graph null.
void cleanup_filtergraph(FilterGraph *fg)
{
    for (int i = 0; i < fg->nb_outputs; i++)
        fg->outputs[i]->filter = nullptr;
    for (int i = 0; i < fg->nb_inputs; i++)
        fg->inputs[i]->filter = nullptr;
    avfilter_graph_free(&fg->graph);
}

const char *count_text(const AVFilterInOut *list)
{
    if (!list)
        return "0";
    return list->next ? ">1" : "1";
}

bool filter_can_thread(const char *name)
{
    const AVFilter *f = avfilter_get_by_name(name);
    return f && (f->flags & AVFILTER_FLAG_SLICE_THREADS);
}

// Whether any filter the graph will hold can split a frame among threads:
// those of the description and those the engine inserts itself. A graph
// starts its pool of threads with its first filter, so this is decided from
// a parse of its own. A description that does not parse returns the error.
int graph_can_thread(FilterGraph *fg, const char *graph_desc, bool *can_thread)
{
    *can_thread = false;
    FilterGraphOwner graph;
    if (!(graph.p = avfilter_graph_alloc()))
        return AVERROR(ENOMEM);
    // One thread keeps this trial parse from starting the very pool whose need it is checking.
    graph.p->nb_threads = 1;
    InOutList inputs, outputs;
    int ret = avfilter_graph_parse2(graph.p, graph_desc, &inputs.p, &outputs.p);
    if (ret < 0)
        return ret;
    for (unsigned i = 0; i < graph.p->nb_filters; i++)
        if (graph.p->filters[i]->filter->flags & AVFILTER_FLAG_SLICE_THREADS)
            *can_thread = true;
    // The filters the engine inserts for video inputs are not in the parsed description, so the
    // options that cause them are checked separately.
    for (int i = 0; i < fg->nb_inputs; i++) {
        InputStream *ist = fg->inputs[i]->ist;
        if (fg->inputs[i]->type != AVMEDIA_TYPE_VIDEO || !ist)
            continue;
        if (do_deinterlace && filter_can_thread("yadif"))
            *can_thread = true;
        // the rotations inserted for -autorotate: transpose, hflip or rotate
        if (ist->autorotate && fabs(get_rotation(ist->st)) > 1.0)
            *can_thread = true;
    }
    return 0;
}

// Everything of configure_filtergraph after the graph was allocated; a
// failure is cleaned up by the caller.
int build_filtergraph(FilterGraph *fg, const char *graph_desc, int simple)
{
    int ret;

    // Left to the library, a pool of one thread per core is started for
    // every graph, used or not; a graph of filters that cannot share a frame
    // gets none.
    bool can_thread = true;
    // Zero means that the user left the count open. An explicit count is taken as given, and the
    // extra parse is skipped because can_thread is already true.
    if ((simple ? filter_nbthreads : filter_complex_nbthreads) == 0 &&
        (ret = graph_can_thread(fg, graph_desc, &can_thread)) < 0)
        return ret;

    if (simple) {
        OutputStream *ost = fg->outputs[0]->ost;
        char args[512];

        // The thread count and the converter options must be on the graph before
        // avfilter_graph_parse2 creates the first filter.
        fg->graph->nb_threads = can_thread ? filter_nbthreads : 1;

        join_dict(args, sizeof(args), ost->sws_dict);
        // Empty scaler options are not stored: configure_input_video_filter puts its bilinear
        // default in place only while scale_sws_opts is still null.
        if (args[0] && (ret = av_opt_set(fg->graph, "scale_sws_opts", args, 0)) < 0)
            return ret;

        join_dict(args, sizeof(args), ost->swr_opts);
        av_opt_set(fg->graph, "aresample_swr_opts", args, 0);

        // A thread count given for the encoder also applies to its simple graph and replaces the
        // one set above. For a graph that cannot split frames it is ignored, so that no pool is
        // started.
        const AVDictionaryEntry *e = av_dict_get(ost->encoder_opts, "threads", nullptr, 0);
        if (e && can_thread)
            av_opt_set(fg->graph, "threads", e->value, 0);
    } else {
        fg->graph->nb_threads = can_thread ? filter_complex_nbthreads : 1;
    }

    InOutList inputs, outputs;
    if ((ret = avfilter_graph_parse2(fg->graph, graph_desc, &inputs.p, &outputs.p)) < 0)
        return ret;

    if (filter_hw_device) {
        // At this point the graph holds just the filters of the description, so those inserted
        // later are not given the device. Each filter owns a reference of its own, and an existing
        // one is dropped first so that it does not leak.
        for (unsigned i = 0; i < fg->graph->nb_filters; i++) {
            AVFilterContext *f = fg->graph->filters[i];
            av_buffer_unref(&f->hw_device_ctx);
            f->hw_device_ctx = av_buffer_ref(filter_hw_device->device_ref);
            if (!f->hw_device_ctx)
                return AVERROR(ENOMEM);
        }
    }

    // A simple graph has exactly one InputFilter and one OutputFilter record, so any other number
    // of open pads could not be matched in the loops below.
    if (simple && (!inputs.p || inputs.p->next || !outputs.p || outputs.p->next)) {
        av_log(nullptr, AV_LOG_ERROR,
               "Simple filtergraph '%s' was expected to have exactly 1 input and 1 output. However, it had %s "
               "input(s) and %s output(s). Please adjust, or use a complex filtergraph (-filter_complex) instead.\n",
               graph_desc, count_text(inputs.p), count_text(outputs.p));
        return AVERROR(EINVAL);
    }

    int i = 0;
    // Pads and records are paired by position. For a complex graph this holds because
    // init_complex_filtergraph created the records by parsing the same description and walking its
    // lists in the same order.
    for (AVFilterInOut *cur = inputs.p; cur; cur = cur->next, i++)
        if ((ret = configure_input_filter(fg, fg->inputs[i], cur)) < 0)
            return ret;
    avfilter_inout_free(&inputs.p);

    i = 0;
    for (AVFilterInOut *cur = outputs.p; cur; cur = cur->next, i++)
        configure_output_filter(fg, fg->outputs[i], cur);
    avfilter_inout_free(&outputs.p);

    // Formats are negotiated and the links set up here. The sinks can be asked for their format,
    // size and rate only after this has succeeded.
    if ((ret = avfilter_graph_config(fg->graph, nullptr)) < 0)
        return ret;

    // what the sinks settled on is what a rebuilt graph must give again
    for (i = 0; i < fg->nb_outputs; i++) {
        OutputFilter *ofilter = fg->outputs[i];
        AVFilterContext *sink = ofilter->filter;

        ofilter->format = av_buffersink_get_format(sink);
        ofilter->width = av_buffersink_get_w(sink);
        ofilter->height = av_buffersink_get_h(sink);
        ofilter->sample_rate = av_buffersink_get_sample_rate(sink);

        AVChannelLayout layout{};
        if (av_buffersink_get_ch_layout(sink, &layout) >= 0) {
            ofilter->channel_layout = channel_layout_to_mask(&layout);
            av_channel_layout_uninit(&layout);
        } else {
            ofilter->channel_layout = 0;
        }
    }

    // Set only once the graph has been configured, so a first attempt that fails earlier is still
    // treated as a first build the next time.
    fg->reconfiguration = 1;

    for (i = 0; i < fg->nb_outputs; i++) {
        OutputStream *ost = fg->outputs[i]->ost;
        if (!ost->enc) {
            av_log(nullptr, AV_LOG_ERROR, "Encoder (codec %s) not found for output stream #%d:%d\n",
                   avcodec_get_name(ost->st->codecpar->codec_id), ost->file_index, ost->index);
            return AVERROR(EINVAL);
        }
        // Encoders with a fixed frame size need exactly that many samples per frame. The sink
        // regroups them: with a size of 1024, input frames of 1152 samples come out in pieces of
        // 1024.
        if (ost->enc->type == AVMEDIA_TYPE_AUDIO && !(ost->enc->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            av_buffersink_set_frame_size(ost->filter->filter, ost->enc_ctx->frame_size);
    }

    for (i = 0; i < fg->nb_inputs; i++) {
        AVFrame *tmp;
        // Reading takes the frame out of the queue, so it must be freed here whether or not the
        // source accepted it. The source has taken over the data, and what remains is the empty
        // frame structure.
        while (av_fifo_read(fg->inputs[i]->frame_queue, &tmp, 1) >= 0) {
            ret = av_buffersrc_add_frame(fg->inputs[i]->filter, tmp);
            av_frame_free(&tmp);
            if (ret < 0)
                return ret;
        }
    }

    for (i = 0; i < fg->nb_inputs; i++) {
        // A null frame marks the end of the stream. It has to follow the queued frames, as the
        // source accepts nothing after it.
        if (fg->inputs[i]->eof) {
            ret = av_buffersrc_add_frame(fg->inputs[i]->filter, nullptr);
            if (ret < 0)
                return ret;
        }
    }

    for (i = 0; i < fg->nb_inputs; i++) {
        InputStream *ist = fg->inputs[i]->ist;
        // Subtitles that came in before the graph existed are drawn now that there is a source to
        // send the canvas to. Each one read from the queue is owned here and freed after use.
        if (ist->sub2video.sub_queue && ist->sub2video.frame) {
            AVSubtitle tmp;
            while (av_fifo_read(ist->sub2video.sub_queue, &tmp, 1) >= 0) {
                sub2video_update(ist, &tmp);
                avsubtitle_free(&tmp);
            }
        }
    }

    return 0;
}

} // namespace

// ---------------------------------------------------------------------------

uint64_t channel_layout_to_mask(const AVChannelLayout *layout)
{
    // Returns 0 for layouts without a native mask, and callers take 0 as "no layout given". Stereo
    // gives 0x3.
    return layout->order == AV_CHANNEL_ORDER_NATIVE ? layout->u.mask : 0;
}

// The argument belongs to the option parser, so a copy is made for add_complex_graph, which keeps
// or frees it.
int opt_filter_complex(void *, const char *, const char *arg)
{
    char *desc = av_strdup(arg);
    if (!desc)
        return AVERROR(ENOMEM);
    return add_complex_graph(desc);
}

int opt_filter_complex_script(void *, const char *, const char *arg)
{
    // The buffer from read_file is passed on as it is, without another copy, and add_complex_graph
    // becomes its owner.
    uint8_t *desc = read_file(arg);
    if (!desc)
        return AVERROR(EINVAL);
    return add_complex_graph(reinterpret_cast<char *>(desc));
}

int filtergraph_is_simple(FilterGraph *fg)
{
    // Only complex graphs store a description. init_simple_filtergraph leaves the field null, and
    // the text of a simple graph is taken from its output stream each time it is configured.
    return !fg->graph_desc;
}

// Creates the records for a graph with one input and one output; the library graph itself is built
// later by configure_filtergraph. Output stream and output filter point at each other, and the new
// input record is added to the stream's list so that decoded frames can find it.
int init_simple_filtergraph(InputStream *ist, OutputStream *ost)
{
    FilterGraph *fg = append_zeroed(filtergraphs, nb_filtergraphs);
    fg->index = nb_filtergraphs - 1;

    OutputFilter *ofilter = append_zeroed(fg->outputs, fg->nb_outputs);
    ofilter->ost = ost;
    ofilter->graph = fg;
    ofilter->format = -1;
    ofilter->type = ost->st ? ost->st->codecpar->codec_type : AVMEDIA_TYPE_UNKNOWN;
    ost->filter = ofilter;

    InputFilter *ifilter = append_zeroed(fg->inputs, fg->nb_inputs);
    ifilter->ist = ist;
    ifilter->graph = fg;
    ifilter->format = -1;
    ifilter->type = ist->st->codecpar->codec_type;
    ifilter->frame_queue = new_frame_queue();

    append_ist_filter(ist, ifilter);
    return 0;
}

int init_complex_filtergraph(FilterGraph *fg)
{
    // only tells which inputs and outputs the description has
    FilterGraphOwner graph;
    graph.p = avfilter_graph_alloc();
    if (!graph.p)
        return AVERROR(ENOMEM);
    // This graph is parsed and thrown away, so it must not start a pool of threads.
    graph.p->nb_threads = 1;

    InOutList inputs, outputs;
    int ret = avfilter_graph_parse2(graph.p, fg->graph_desc, &inputs.p, &outputs.p);
    if (ret < 0)
        return ret;

    for (AVFilterInOut *cur = inputs.p; cur; cur = cur->next)
        init_input_filter(fg, cur);

    while (outputs.p) {
        AVFilterInOut *cur = outputs.p;
        // No output stream is attached yet, so ost stays null. check_filter_outputs and
        // configure_output_filter treat a null ost as an unconnected output.
        OutputFilter *ofilter = append_zeroed(fg->outputs, fg->nb_outputs);
        ofilter->graph = fg;
        ofilter->format = -1;
        ofilter->type = avfilter_pad_get_type(cur->filter_ctx->output_pads, cur->pad_idx);
        ofilter->name = describe_filter_link(cur, 0);

        // The node is taken off the list before it is kept, so freeing the rest of the list does
        // not free it, and freeing the node later does not reach its former neighbours.
        outputs.p = cur->next;
        cur->next = nullptr;
        // the pad's filter lives in the throwaway graph; only the label is kept
        cur->filter_ctx = nullptr;
        ofilter->out_tmp = cur;
    }
    return 0;
}

// Meant to run once outputs have been assigned to streams: any output pad still without a stream
// ends the program, since its frames would have nowhere to go.
void check_filter_outputs()
{
    for (int i = 0; i < nb_filtergraphs; i++) {
        for (int n = 0; n < filtergraphs[i]->nb_outputs; n++) {
            OutputFilter *output = filtergraphs[i]->outputs[n];
            if (!output->ost) {
                av_log(nullptr, AV_LOG_FATAL, "Filter %s has an unconnected output\n", output->name);
                exit_program(1);
            }
        }
    }
}

int configure_output_filter(FilterGraph *fg, OutputFilter *ofilter, AVFilterInOut *out)
{
    if (!ofilter->ost) {
        av_log(nullptr, AV_LOG_FATAL, "Filter %s has an unconnected output\n", ofilter->name);
        exit_program(1);
    }
    // As on the input side, the type of the pad selects the chain.
    switch (avfilter_pad_get_type(out->filter_ctx->output_pads, out->pad_idx)) {
    case AVMEDIA_TYPE_VIDEO:
        return configure_output_video_filter(fg, ofilter, out);
    case AVMEDIA_TYPE_AUDIO:
        return configure_output_audio_filter(fg, ofilter, out);
    default:
        av_assert0(0);
    }
    return AVERROR_BUG;
}

// Builds the graph, or rebuilds it from scratch when input parameters change. The old graph goes
// first, with the frames still inside it. After a failure fg->graph is null again and no filter
// pointer is left behind, so the call can be repeated.
int configure_filtergraph(FilterGraph *fg)
{
    int simple = filtergraph_is_simple(fg);
    const char *graph_desc = simple ? fg->outputs[0]->ost->avfilter : fg->graph_desc;

    cleanup_filtergraph(fg);
    if (!(fg->graph = avfilter_graph_alloc()))
        return AVERROR(ENOMEM);

    int ret = build_filtergraph(fg, graph_desc, simple);
    if (ret < 0)
        cleanup_filtergraph(fg);
    return ret;
}

// Records what a decoded frame looks like, so that the next configure_filtergraph can describe its
// buffer source with it. The video and audio fields are all copied, and the input's type decides
// which of them are used.
int ifilter_parameters_from_frame(InputFilter *ifilter, const AVFrame *frame)
{
    // The old reference is dropped first, so a software frame following hardware frames leaves the
    // field null. It is also null if taking the new reference fails.
    av_buffer_unref(&ifilter->hw_frames_ctx);

    ifilter->format = frame->format;

    ifilter->width = frame->width;
    ifilter->height = frame->height;
    ifilter->sample_aspect_ratio = frame->sample_aspect_ratio;

    ifilter->sample_rate = frame->sample_rate;
    ifilter->channels = frame->ch_layout.nb_channels;
    ifilter->channel_layout = channel_layout_to_mask(&frame->ch_layout);

    if (frame->hw_frames_ctx) {
        ifilter->hw_frames_ctx = av_buffer_ref(frame->hw_frames_ctx);
        if (!ifilter->hw_frames_ctx)
            return AVERROR(ENOMEM);
    }
    return 0;
}

// Compares by pointer and stops at the first match, so a stream that feeds several inputs of the
// graph still gives 1.
int ist_in_filtergraph(FilterGraph *fg, InputStream *ist)
{
    for (int i = 0; i < fg->nb_inputs; i++)
        if (fg->inputs[i]->ist == ist)
            return 1;
    return 0;
}
