// Opening the inputs of a run: the demuxer, its streams and their decoders.
#include <climits>
#include <string>

#include "engine/ffmpeg_opt_io.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

using namespace orv_io;

namespace {

// The demuxer context until it is stored in its InputFile.
struct InputCtxOwner {
    AVFormatContext *ic = nullptr;
    bool opened = false;
    InputCtxOwner() = default;
    InputCtxOwner(const InputCtxOwner &) = delete;
    InputCtxOwner &operator=(const InputCtxOwner &) = delete;
    ~InputCtxOwner()
    {
        if (opened)
            avformat_close_input(&ic);
        else
            avformat_free_context(ic);
    }
    AVFormatContext *release()
    {
        AVFormatContext *p = ic;
        ic = nullptr;
        return p;
    }
};

// Per-stream probe options, freed however the probe ends.
struct ProbeOptsOwner {
    AVDictionary **opts = nullptr;
    unsigned nb = 0;
    ProbeOptsOwner() = default;
    ProbeOptsOwner(const ProbeOptsOwner &) = delete;
    ProbeOptsOwner &operator=(const ProbeOptsOwner &) = delete;
    ~ProbeOptsOwner()
    {
        for (unsigned i = 0; opts && i < nb; i++)
            av_dict_free(&opts[i]);
        av_freep(&opts);
    }
};

const AVCodec *choose_decoder(OptionsContext *o, AVFormatContext *s, AVStream *st)
{
    const char *codec_name = spec_str(match_per_stream(o->codec_names, o->nb_codec_names, s, st));
    if (codec_name) {
        const AVCodec *codec = find_codec_or_die(codec_name, st->codecpar->codec_type, 0);
        st->codecpar->codec_id = codec->id;
        return codec;
    }
    return avcodec_find_decoder(st->codecpar->codec_id);
}

// Gives a decoder without a channel layout the default one for its count.
int guess_input_channel_layout(InputStream *ist)
{
    AVCodecContext *dec = ist->dec_ctx;
    if (dec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        return 1;
    if (dec->ch_layout.nb_channels > ist->guess_layout_max)
        return 0;
    int channels = dec->ch_layout.nb_channels;
    av_channel_layout_uninit(&dec->ch_layout);
    av_channel_layout_default(&dec->ch_layout, channels);
    if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        return 0;
    char layout_name[256];
    av_channel_layout_describe(&dec->ch_layout, layout_name, sizeof(layout_name));
    av_log(nullptr, AV_LOG_WARNING, "Guessed Channel Layout for Input Stream #%d.%d : %s\n", ist->file_index,
           ist->st->index, layout_name);
    return 1;
}

void set_hwaccel(InputStream *ist, const char *hwaccel)
{
    // The NVDEC decoders run on a CUDA device.
    if (!strcmp(hwaccel, "nvdec"))
        hwaccel = "cuda";

    if (!strcmp(hwaccel, "none")) {
        ist->hwaccel_id = HWACCEL_NONE;
        return;
    }
    if (!strcmp(hwaccel, "auto")) {
        ist->hwaccel_id = HWACCEL_AUTO;
        return;
    }
    enum AVHWDeviceType type = av_hwdevice_find_type_by_name(hwaccel);
    if (type != AV_HWDEVICE_TYPE_NONE) {
        ist->hwaccel_id = HWACCEL_GENERIC;
        ist->hwaccel_device_type = type;
        return;
    }
    av_log(nullptr, AV_LOG_FATAL, "Unrecognized hwaccel: %s.\n", hwaccel);
    av_log(nullptr, AV_LOG_FATAL, "Supported hwaccels: ");
    type = AV_HWDEVICE_TYPE_NONE;
    while ((type = av_hwdevice_iterate_types(type)) != AV_HWDEVICE_TYPE_NONE)
        av_log(nullptr, AV_LOG_FATAL, "%s ", av_hwdevice_get_type_name(type));
    av_log(nullptr, AV_LOG_FATAL, "\n");
    exit_program(1);
}

void add_input_streams(OptionsContext *o, AVFormatContext *ic)
{
    const AVClass *cc = avcodec_get_class();
    const AVOption *discard_opt = av_opt_find(&cc, "skip_frame", nullptr, 0, 0);

    for (unsigned i = 0; i < ic->nb_streams; i++) {
        AVStream *st = ic->streams[i];
        AVCodecParameters *par = st->codecpar;

        // Listed before it is filled, so the clean-up finds it whatever fails.
        GROW_ARRAY(input_streams, nb_input_streams);
        InputStream *ist = static_cast<InputStream *>(av_mallocz(sizeof(*ist)));
        if (!ist)
            exit_program(1);
        input_streams[nb_input_streams - 1] = ist;

        ist->st = st;
        ist->file_index = nb_input_files;
        ist->discard = 1;
        st->discard = AVDISCARD_ALL;
        ist->nb_samples = 0;
        ist->min_pts = INT64_MAX;
        ist->max_pts = INT64_MIN;

        ist->ts_scale = 1.0;
        MATCH_PER_STREAM_OPT(ts_scale, dbl, ist->ts_scale, ic, st);

        ist->autorotate = 1;
        MATCH_PER_STREAM_OPT(autorotate, i, ist->autorotate, ic, st);

        if (const char *codec_tag = spec_str(match_per_stream(o->codec_tags, o->nb_codec_tags, ic, st)))
            par->codec_tag = parse_codec_tag(codec_tag);

        ist->dec = choose_decoder(o, ic, st);
        ist->decoder_opts = filter_codec_opts(o->g->codec_opts, par->codec_id, ic, st, ist->dec);

        ist->reinit_filters = -1;
        MATCH_PER_STREAM_OPT(reinit_filters, i, ist->reinit_filters, ic, st);

        ist->user_set_discard = AVDISCARD_NONE;
        if (const char *discard_str = spec_str(match_per_stream(o->discard, o->nb_discard, ic, st))) {
            if (!discard_opt || av_opt_eval_int(&cc, discard_opt, discard_str, &ist->user_set_discard) < 0) {
                av_log(nullptr, AV_LOG_ERROR, "Error parsing discard %s.\n", discard_str);
                exit_program(1);
            }
        }

        ist->filter_in_rescale_delta_last = AV_NOPTS_VALUE;

        ist->dec_ctx = avcodec_alloc_context3(ist->dec);
        if (!ist->dec_ctx) {
            av_log(nullptr, AV_LOG_ERROR, "Error allocating the decoder context.\n");
            exit_program(1);
        }
        if (avcodec_parameters_to_context(ist->dec_ctx, par) < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Error initializing the decoder context.\n");
            exit_program(1);
        }
        if (o->bitexact)
            ist->dec_ctx->flags |= AV_CODEC_FLAG_BITEXACT;

        switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO: {
            if (!ist->dec)
                ist->dec = avcodec_find_decoder(par->codec_id);
            // The probe does not fill this in for the decoder.
            ist->dec_ctx->framerate = st->avg_frame_rate;

            if (const char *framerate = spec_str(match_per_stream(o->frame_rates, o->nb_frame_rates, ic, st))) {
                if (av_parse_video_rate(&ist->framerate, framerate) < 0) {
                    av_log(nullptr, AV_LOG_ERROR, "Error parsing framerate %s.\n", framerate);
                    exit_program(1);
                }
            }

            ist->top_field_first = -1;
            MATCH_PER_STREAM_OPT(top_field_first, i, ist->top_field_first, ic, st);

            if (const char *hwaccel = spec_str(match_per_stream(o->hwaccels, o->nb_hwaccels, ic, st)))
                set_hwaccel(ist, hwaccel);

            if (const char *device =
                    spec_str(match_per_stream(o->hwaccel_devices, o->nb_hwaccel_devices, ic, st))) {
                ist->hwaccel_device = av_strdup(device);
                if (!ist->hwaccel_device)
                    exit_program(1);
            }

            ist->hwaccel_output_format = AV_PIX_FMT_NONE;
            if (const char *fmt = spec_str(
                    match_per_stream(o->hwaccel_output_formats, o->nb_hwaccel_output_formats, ic, st))) {
                ist->hwaccel_output_format = av_get_pix_fmt(fmt);
                if (ist->hwaccel_output_format == AV_PIX_FMT_NONE)
                    av_log(nullptr, AV_LOG_FATAL, "Unrecognised hwaccel output format: %s", fmt);
            }
            ist->hwaccel_pix_fmt = AV_PIX_FMT_NONE;
            break;
        }
        case AVMEDIA_TYPE_AUDIO:
            ist->guess_layout_max = INT_MAX;
            MATCH_PER_STREAM_OPT(guess_layout_max, i, ist->guess_layout_max, ic, st);
            guess_input_channel_layout(ist);
            break;
        case AVMEDIA_TYPE_DATA:
        case AVMEDIA_TYPE_SUBTITLE: {
            if (!ist->dec)
                ist->dec = avcodec_find_decoder(par->codec_id);
            MATCH_PER_STREAM_OPT(fix_sub_duration, i, ist->fix_sub_duration, ic, st);
            if (const char *canvas = spec_str(match_per_stream(o->canvas_sizes, o->nb_canvas_sizes, ic, st))) {
                if (av_parse_video_size(&ist->dec_ctx->width, &ist->dec_ctx->height, canvas) < 0) {
                    av_log(nullptr, AV_LOG_FATAL, "Invalid canvas size: %s.\n", canvas);
                    exit_program(1);
                }
            }
            break;
        }
        default:
            break;
        }

        if (avcodec_parameters_from_context(par, ist->dec_ctx) < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Error initializing the decoder context.\n");
            exit_program(1);
        }
    }
}

} // namespace

const AVCodec *find_codec_or_die(const char *name, enum AVMediaType type, int encoder)
{
    const char *codec_string = encoder ? "encoder" : "decoder";
    const AVCodec *codec = encoder ? avcodec_find_encoder_by_name(name) : avcodec_find_decoder_by_name(name);

    if (!codec) {
        if (const AVCodecDescriptor *desc = avcodec_descriptor_get_by_name(name)) {
            codec = encoder ? avcodec_find_encoder(desc->id) : avcodec_find_decoder(desc->id);
            if (codec)
                av_log(nullptr, AV_LOG_VERBOSE, "Matched %s '%s' for codec '%s'.\n", codec_string, codec->name,
                       desc->name);
        }
    }
    // A name that finds nothing, or a codec for another media type, cannot be
    // used for the stream: the run ends here rather than later on a null codec.
    if (!codec) {
        av_log(nullptr, AV_LOG_FATAL, "Unknown %s '%s'\n", codec_string, name);
        exit_program(1);
    }
    if (codec->type != type) {
        av_log(nullptr, AV_LOG_FATAL, "Invalid %s type '%s'\n", codec_string, name);
        exit_program(1);
    }
    return codec;
}

void orv_io::check_unused_codec_options(OptionsContext *o, int first_stream, int end_stream, int file_index,
                                        const char *filename, bool decoding)
{
    DictOwner unused;
    unused.p = strip_specifiers(o->g->codec_opts);
    for (int i = first_stream; i < end_stream; i++) {
        AVDictionary *used = decoding ? input_streams[i]->decoder_opts : output_streams[i]->encoder_opts;
        const AVDictionaryEntry *e = nullptr;
        while ((e = av_dict_get(used, "", e, AV_DICT_IGNORE_SUFFIX)))
            av_dict_set(&unused.p, e->key, nullptr, 0);
    }

    const AVDictionaryEntry *e = nullptr;
    while ((e = av_dict_get(unused.p, "", e, AV_DICT_IGNORE_SUFFIX))) {
        const AVClass *cls = avcodec_get_class();
        const AVOption *option =
            av_opt_find(&cls, e->key, nullptr, 0, AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ);
        const AVClass *fcls = avformat_get_class();
        const AVOption *foption =
            av_opt_find(&fcls, e->key, nullptr, 0, AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ);
        if (!option || foption)
            continue;

        const char *help = option->help ? option->help : "";
        if (decoding) {
            if (!(option->flags & AV_OPT_FLAG_DECODING_PARAM)) {
                av_log(nullptr, AV_LOG_ERROR,
                       "Codec AVOption %s (%s) specified for input file #%d (%s) is not a decoding option.\n", e->key,
                       help, file_index, filename);
                exit_program(1);
            }
            av_log(nullptr, AV_LOG_WARNING,
                   "Codec AVOption %s (%s) specified for input file #%d (%s) has not been used for any stream. The "
                   "most likely reason is either wrong type (e.g. a video option with no video streams) or that it "
                   "is a private option of some decoder which was not actually used for any stream.\n",
                   e->key, help, file_index, filename);
        } else {
            if (!(option->flags & AV_OPT_FLAG_ENCODING_PARAM)) {
                av_log(nullptr, AV_LOG_ERROR,
                       "Codec AVOption %s (%s) specified for output file #%d (%s) is not an encoding option.\n",
                       e->key, help, file_index, filename);
                exit_program(1);
            }
            // Injected by -timecode, and not every encoder takes it.
            if (!strcmp(e->key, "gop_timecode"))
                continue;
            av_log(nullptr, AV_LOG_WARNING,
                   "Codec AVOption %s (%s) specified for output file #%d (%s) has not been used for any stream. The "
                   "most likely reason is either wrong type (e.g. a video option with no video streams) or that it "
                   "is a private option of some encoder which was not actually used for any stream.\n",
                   e->key, help, file_index, filename);
        }
    }
}

void dump_attachment(AVStream *st, const char *filename)
{
    if (!st->codecpar->extradata_size) {
        av_log(nullptr, AV_LOG_WARNING, "No extradata to dump in stream #%d:%d.\n", nb_input_files - 1, st->index);
        return;
    }

    std::string from_tag;
    if (!*filename) {
        const AVDictionaryEntry *e = av_dict_get(st->metadata, "filename", nullptr, 0);
        if (e && *e->value) {
            // The name comes from the media: only its last component is used,
            // and always as a file in the working folder (never a protocol).
            const char *base = e->value;
            for (const char *p = e->value; *p; p++)
                if (*p == '/' || *p == '\\')
                    base = p + 1;
            if (*base && strcmp(base, ".") && strcmp(base, "..")) {
                from_tag = std::string("./") + base;
                filename = from_tag.c_str();
            }
        }
    }
    if (!*filename) {
        av_log(nullptr, AV_LOG_FATAL, "No filename specified and no 'filename' tagin stream #%d:%d.\n",
               nb_input_files - 1, st->index);
        exit_program(1);
    }

    assert_file_overwrite(filename);
    assert_side_file_is_free(filename, "Attachment file");

    AVIOContext *out = nullptr;
    if (avio_open2(&out, filename, AVIO_FLAG_WRITE, &int_cb, nullptr) < 0) {
        av_log(nullptr, AV_LOG_FATAL, "Could not open file %s for writing.\n", filename);
        exit_program(1);
    }
    note_side_file(filename, "Attachment file");
    avio_write(out, st->codecpar->extradata, st->codecpar->extradata_size);
    avio_flush(out);
    avio_closep(&out);
}

int open_input_file(OptionsContext *o, const char *filename)
{
    resolve_time_window(o);

    const AVInputFormat *file_iformat = nullptr;
    if (o->format) {
        if (!(file_iformat = av_find_input_format(o->format))) {
            av_log(nullptr, AV_LOG_FATAL, "Unknown input format: '%s'\n", o->format);
            exit_program(1);
        }
    }

    if (!strcmp(filename, "-"))
        filename = "pipe:";
    if (!strncmp(filename, "pipe:", 5) || !strcmp(filename, "/dev/stdin"))
        stdin_interaction = 0;

    InputCtxOwner owner;
    owner.ic = avformat_alloc_context();
    if (!owner.ic) {
        print_error(filename, AVERROR(ENOMEM));
        exit_program(1);
    }
    AVFormatContext *ic = owner.ic;

    AVDictionary **format_opts = &o->g->format_opts;
    if (o->nb_audio_sample_rate)
        av_dict_set_int(format_opts, "sample_rate", o->audio_sample_rate[o->nb_audio_sample_rate - 1].u.i, 0);
    // -ac and -r reach the demuxer only when a forced demuxer has such an option.
    const AVClass *demuxer_class = file_iformat ? file_iformat->priv_class : nullptr;
    if (o->nb_audio_channels && demuxer_class &&
        av_opt_find(&demuxer_class, "channels", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
        av_dict_set_int(format_opts, "channels", o->audio_channels[o->nb_audio_channels - 1].u.i, 0);
    if (o->nb_frame_rates && demuxer_class &&
        av_opt_find(&demuxer_class, "framerate", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
        av_dict_set(format_opts, "framerate", reinterpret_cast<const char *>(o->frame_rates[o->nb_frame_rates - 1].u.str),
                    0);
    if (o->nb_frame_sizes)
        av_dict_set(format_opts, "video_size", reinterpret_cast<const char *>(o->frame_sizes[o->nb_frame_sizes - 1].u.str),
                    0);
    if (o->nb_frame_pix_fmts)
        av_dict_set(format_opts, "pixel_format",
                    reinterpret_cast<const char *>(o->frame_pix_fmts[o->nb_frame_pix_fmts - 1].u.str), 0);

    const char *video_codec_name = match_per_type_str(o->codec_names, o->nb_codec_names, "v");
    const char *audio_codec_name = match_per_type_str(o->codec_names, o->nb_codec_names, "a");
    const char *subtitle_codec_name = match_per_type_str(o->codec_names, o->nb_codec_names, "s");
    const char *data_codec_name = match_per_type_str(o->codec_names, o->nb_codec_names, "d");

    if (video_codec_name)
        ic->video_codec = find_codec_or_die(video_codec_name, AVMEDIA_TYPE_VIDEO, 0);
    if (audio_codec_name)
        ic->audio_codec = find_codec_or_die(audio_codec_name, AVMEDIA_TYPE_AUDIO, 0);
    if (subtitle_codec_name)
        ic->subtitle_codec = find_codec_or_die(subtitle_codec_name, AVMEDIA_TYPE_SUBTITLE, 0);
    if (data_codec_name)
        ic->data_codec = find_codec_or_die(data_codec_name, AVMEDIA_TYPE_DATA, 0);

    ic->video_codec_id = video_codec_name ? ic->video_codec->id : AV_CODEC_ID_NONE;
    ic->audio_codec_id = audio_codec_name ? ic->audio_codec->id : AV_CODEC_ID_NONE;
    ic->subtitle_codec_id = subtitle_codec_name ? ic->subtitle_codec->id : AV_CODEC_ID_NONE;
    ic->data_codec_id = data_codec_name ? ic->data_codec->id : AV_CODEC_ID_NONE;

    ic->flags |= AVFMT_FLAG_NONBLOCK;
    if (o->bitexact)
        ic->flags |= AVFMT_FLAG_BITEXACT;
    ic->interrupt_callback = int_cb;
    watch_reads(ic, nb_input_files);

    bool scan_all_pmts_set = false;
    if (!av_dict_get(*format_opts, "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE)) {
        av_dict_set(format_opts, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
        scan_all_pmts_set = true;
    }

    // On failure the library frees the context and clears the pointer.
    int err = avformat_open_input(&owner.ic, filename, file_iformat, format_opts);
    if (err < 0) {
        print_error(filename, err);
        // Cut short by a signal: the run stops, it did not fail.
        if (received_sigterm)
            exit_program(kStoppedBySignal);
        if (err == AVERROR_PROTOCOL_NOT_FOUND)
            av_log(nullptr, AV_LOG_ERROR, "Did you mean file:%s?\n", filename);
        exit_program(1);
    }
    owner.opened = true;
    ic = owner.ic;
    if (scan_all_pmts_set)
        av_dict_set(format_opts, "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE);
    remove_avoptions(format_opts, o->g->codec_opts);
    assert_avoptions(*format_opts);

    for (unsigned i = 0; i < ic->nb_streams; i++)
        choose_decoder(o, ic, ic->streams[i]);

    if (find_stream_info) {
        ProbeOptsOwner probe;
        probe.nb = ic->nb_streams;
        probe.opts = setup_find_stream_info_opts(ic, o->g->codec_opts);
        int ret = avformat_find_stream_info(ic, probe.opts);
        if (received_sigterm)
            exit_program(kStoppedBySignal);
        if (ret < 0) {
            av_log(nullptr, AV_LOG_FATAL, "%s: could not find codec parameters\n", filename);
            if (ic->nb_streams == 0)
                exit_program(1);
        }
    }

    if (o->start_time_eof != AV_NOPTS_VALUE) {
        if (ic->duration > 0)
            o->start_time = o->start_time_eof + ic->duration;
        else
            av_log(nullptr, AV_LOG_WARNING, "Cannot use -sseof, duration of %s not known\n", filename);
    }

    int64_t timestamp = o->start_time == AV_NOPTS_VALUE ? 0 : o->start_time;
    if (!o->seek_timestamp && ic->start_time != AV_NOPTS_VALUE)
        timestamp += ic->start_time;

    if (o->start_time != AV_NOPTS_VALUE) {
        int64_t seek_timestamp = timestamp;
        // Without presentation-time seeking a reordering decoder needs to
        // start a little early to have the wanted frame.
        if (!(ic->iformat->flags & AVFMT_SEEK_TO_PTS)) {
            bool dts_heuristic = false;
            for (unsigned i = 0; i < ic->nb_streams; i++)
                if (ic->streams[i]->codecpar->video_delay)
                    dts_heuristic = true;
            if (dts_heuristic)
                seek_timestamp -= 3 * AV_TIME_BASE / 23;
        }
        if (avformat_seek_file(ic, -1, INT64_MIN, seek_timestamp, seek_timestamp, 0) < 0)
            av_log(nullptr, AV_LOG_WARNING, "%s: could not seek to position %0.3f\n", filename,
                   static_cast<double>(timestamp) / AV_TIME_BASE);
    }

    add_input_streams(o, ic);

    av_dump_format(ic, nb_input_files, filename, 0);

    GROW_ARRAY(input_files, nb_input_files);
    InputFile *f = static_cast<InputFile *>(av_mallocz(sizeof(*f)));
    if (!f)
        exit_program(1);
    input_files[nb_input_files - 1] = f;

    f->ctx = owner.release();
    f->ist_index = nb_input_streams - static_cast<int>(ic->nb_streams);
    f->start_time = o->start_time;
    f->recording_time = o->recording_time;
    f->input_ts_offset = o->input_ts_offset;
    f->ts_offset = o->input_ts_offset -
                   (copy_ts ? (start_at_zero && ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0) : timestamp);
    f->nb_streams = static_cast<int>(ic->nb_streams);
    f->nb_streams_warn = f->nb_streams;
    f->rate_emu = o->rate_emu;
    f->accurate_seek = o->accurate_seek;
    f->loop = o->loop;
    f->duration = 0;
    f->time_base = AVRational{1, 1};

    check_unused_codec_options(o, f->ist_index, nb_input_streams, nb_input_files - 1, filename, true);

    for (int i = 0; i < o->nb_dump_attachment; i++) {
        for (unsigned j = 0; j < ic->nb_streams; j++) {
            AVStream *st = ic->streams[j];
            if (check_stream_specifier(ic, st, o->dump_attachment[i].specifier) == 1)
                dump_attachment(st, reinterpret_cast<const char *>(o->dump_attachment[i].u.str));
        }
    }

    input_stream_potentially_available = 1;
    return 0;
}
