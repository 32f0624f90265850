// Opening the outputs of a run: the muxer, the output streams and their
// encoders, stream maps, attachments, metadata, chapters and programs.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "engine/ffmpeg_opt.h"
#include "engine/ffmpeg_opt_io.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

using namespace orv_io;

#define DEFAULT_PASS_LOGFILENAME_PREFIX "ffmpeg2pass"

namespace {

OptionsContext *ctx_of(void *optctx) { return static_cast<OptionsContext *>(optctx); }

void read_preset_line(AVIOContext *s, std::string &line)
{
    line.clear();
    for (;;) {
        int c = avio_r8(s);
        if (!c || c == '\n')
            break;
        line += static_cast<char>(c);
    }
}

void apply_avpreset(OutputStream *ost, const char *preset)
{
    AvioOwner s;
    int ret = get_preset_file_2(preset, ost->enc->name, &s.p);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_FATAL, "Preset %s specified for stream %d:%d, but could not be opened.\n", preset,
               ost->file_index, ost->index);
        exit_program(1);
    }
    std::string line;
    do {
        read_preset_line(s.p, line);
        if (line.empty() || line[0] == '#')
            continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            av_log(nullptr, AV_LOG_FATAL, "Invalid line found in the preset file.\n");
            exit_program(1);
        }
        std::string key = line.substr(0, eq);
        av_dict_set(&ost->encoder_opts, key.c_str(), line.c_str() + eq + 1, AV_DICT_DONT_OVERWRITE);
    } while (!avio_feof(s.p));
}

void parse_matrix_coeffs(uint16_t *dest, const char *str)
{
    const char *p = str;
    for (int i = 0;; i++) {
        dest[i] = static_cast<uint16_t>(atoi(p));
        if (i == 63)
            break;
        p = strchr(p, ',');
        if (!p) {
            av_log(nullptr, AV_LOG_FATAL, "Syntax error in matrix \"%s\" at coeff %d\n", str, i);
            exit_program(1);
        }
        p++;
    }
}

char *dup_or_die(const char *s)
{
    if (!s)
        return nullptr;
    char *d = av_strdup(s);
    if (!d)
        exit_program(1);
    return d;
}

int choose_encoder(OptionsContext *o, AVFormatContext *s, OutputStream *ost)
{
    enum AVMediaType type = ost->st->codecpar->codec_type;

    if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_SUBTITLE) {
        const char *codec_name = spec_str(match_per_stream(o->codec_names, o->nb_codec_names, s, ost->st));
        if (!codec_name) {
            ost->st->codecpar->codec_id = av_guess_codec(s->oformat, nullptr, s->url, nullptr, type);
            ost->enc = avcodec_find_encoder(ost->st->codecpar->codec_id);
            if (!ost->enc) {
                av_log(nullptr, AV_LOG_FATAL,
                       "Automatic encoder selection failed for output stream #%d:%d. Default encoder for format %s "
                       "(codec %s) is probably disabled. Please choose an encoder manually.\n",
                       ost->file_index, ost->index, s->oformat->name,
                       avcodec_get_name(ost->st->codecpar->codec_id));
                return AVERROR_ENCODER_NOT_FOUND;
            }
        } else if (!strcmp(codec_name, "copy")) {
            ost->stream_copy = 1;
        } else {
            ost->enc = find_codec_or_die(codec_name, type, 1);
            ost->st->codecpar->codec_id = ost->enc->id;
        }
        ost->encoding_needed = !ost->stream_copy;
    } else {
        // Other media types can only be copied.
        ost->stream_copy = 1;
        ost->encoding_needed = 0;
    }
    return 0;
}

void add_bitstream_filters(OutputStream *ost, const char *bsfs)
{
    while (bsfs && *bsfs) {
        AvFreeOwner item(av_get_token(&bsfs, ","));
        if (!item.p)
            exit_program(1);
        char *bsf_options_str = nullptr;
        char *bsf_name = av_strtok(static_cast<char *>(item.p), "=", &bsf_options_str);
        if (!bsf_name)
            exit_program(1);

        const AVBitStreamFilter *filter = av_bsf_get_by_name(bsf_name);
        if (!filter) {
            av_log(nullptr, AV_LOG_FATAL, "Unknown bitstream filter %s\n", bsf_name);
            exit_program(1);
        }

        AVBSFContext **grown = static_cast<AVBSFContext **>(
            av_realloc_array(ost->bsf_ctx, ost->nb_bitstream_filters + 1, sizeof(*ost->bsf_ctx)));
        if (!grown)
            exit_program(1);
        ost->bsf_ctx = grown;
        ost->bsf_ctx[ost->nb_bitstream_filters] = nullptr;
        if (av_bsf_alloc(filter, &ost->bsf_ctx[ost->nb_bitstream_filters]) < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Error allocating a bitstream filter context\n");
            exit_program(1);
        }
        ost->nb_bitstream_filters++;

        if (bsf_options_str && filter->priv_class) {
            void *priv = ost->bsf_ctx[ost->nb_bitstream_filters - 1]->priv_data;
            const AVOption *opt = av_opt_next(priv, nullptr);
            const char *shorthand[2] = {nullptr, nullptr};
            if (opt)
                shorthand[0] = opt->name;
            if (av_opt_set_from_string(priv, bsf_options_str, shorthand, "=", ":") < 0) {
                av_log(nullptr, AV_LOG_ERROR, "Error parsing options for bitstream filter %s\n", bsf_name);
                exit_program(1);
            }
        }

        if (*bsfs)
            bsfs++;
    }
}

OutputStream *new_output_stream(OptionsContext *o, AVFormatContext *oc, enum AVMediaType type, int source_index)
{
    AVStream *st = avformat_new_stream(oc, nullptr);
    if (!st) {
        av_log(nullptr, AV_LOG_FATAL, "Could not alloc stream.\n");
        exit_program(1);
    }
    int idx = static_cast<int>(oc->nb_streams) - 1;
    if (idx < o->nb_streamid_map)
        st->id = o->streamid_map[idx];

    GROW_ARRAY(output_streams, nb_output_streams);
    OutputStream *ost = static_cast<OutputStream *>(av_mallocz(sizeof(*ost)));
    if (!ost)
        exit_program(1);
    output_streams[nb_output_streams - 1] = ost;

    ost->file_index = nb_output_files - 1;
    ost->index = idx;
    ost->st = st;
    ost->source_index = -1;
    ost->last_mux_dts = AV_NOPTS_VALUE;
    ost->first_pts = AV_NOPTS_VALUE; // set by the first frame encoded
    st->codecpar->codec_type = type;

    if (choose_encoder(o, oc, ost) < 0) {
        av_log(nullptr, AV_LOG_FATAL, "Error selecting an encoder for stream %d:%d\n", ost->file_index, ost->index);
        exit_program(1);
    }

    ost->enc_ctx = avcodec_alloc_context3(ost->enc);
    if (!ost->enc_ctx) {
        av_log(nullptr, AV_LOG_ERROR, "Error allocating the encoding context.\n");
        exit_program(1);
    }
    ost->enc_ctx->codec_type = type;

    ost->ref_par = avcodec_parameters_alloc();
    if (!ost->ref_par) {
        av_log(nullptr, AV_LOG_ERROR, "Error allocating the encoding parameters.\n");
        exit_program(1);
    }

    if (ost->enc) {
        ost->encoder_opts = filter_codec_opts(o->g->codec_opts, ost->enc->id, oc, st, ost->enc);
        if (const char *preset = spec_str(match_per_stream(o->presets, o->nb_presets, oc, st)))
            apply_avpreset(ost, preset);
    } else {
        ost->encoder_opts = filter_codec_opts(o->g->codec_opts, AV_CODEC_ID_NONE, oc, st, nullptr);
    }

    if (o->bitexact)
        ost->enc_ctx->flags |= AV_CODEC_FLAG_BITEXACT;

    if (const char *time_base = spec_str(match_per_stream(o->time_bases, o->nb_time_bases, oc, st))) {
        AVRational q;
        if (av_parse_ratio(&q, time_base, INT_MAX, 0, nullptr) < 0 || q.num <= 0 || q.den <= 0) {
            av_log(nullptr, AV_LOG_FATAL, "Invalid time base: %s\n", time_base);
            exit_program(1);
        }
        st->time_base = q;
    }
    if (const char *time_base = spec_str(match_per_stream(o->enc_time_bases, o->nb_enc_time_bases, oc, st))) {
        AVRational q;
        // 0 and -1 are meaningful numerators here.
        if (av_parse_ratio(&q, time_base, INT_MAX, 0, nullptr) < 0 || q.den <= 0) {
            av_log(nullptr, AV_LOG_FATAL, "Invalid time base: %s\n", time_base);
            exit_program(1);
        }
        ost->enc_timebase = q;
    }

    ost->max_frames = INT64_MAX;
    MATCH_PER_STREAM_OPT(max_frames, i64, ost->max_frames, oc, st);
    for (int i = 0; i < o->nb_max_frames; i++) {
        if (!*o->max_frames[i].specifier && type != AVMEDIA_TYPE_VIDEO) {
            av_log(nullptr, AV_LOG_WARNING,
                   "Applying unspecific -frames to non video streams, maybe you meant -vframes ?\n");
            break;
        }
    }

    ost->copy_prior_start = -1;
    MATCH_PER_STREAM_OPT(copy_prior_start, i, ost->copy_prior_start, oc, st);

    add_bitstream_filters(ost, spec_str(match_per_stream(o->bitstream_filters, o->nb_bitstream_filters, oc, st)));

    if (const char *codec_tag = spec_str(match_per_stream(o->codec_tags, o->nb_codec_tags, oc, st))) {
        uint32_t tag = parse_codec_tag(codec_tag);
        ost->st->codecpar->codec_tag = tag;
        ost->enc_ctx->codec_tag = tag;
    }

    double qscale = -1;
    MATCH_PER_STREAM_OPT(qscale, dbl, qscale, oc, st);
    if (qscale >= 0) {
        ost->enc_ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ost->enc_ctx->global_quality = static_cast<int>(FF_QP2LAMBDA * qscale);
    }

    ost->disposition = dup_or_die(spec_str(match_per_stream(o->disposition, o->nb_disposition, oc, st)));

    ost->max_muxing_queue_size = 128;
    MATCH_PER_STREAM_OPT(max_muxing_queue_size, i, ost->max_muxing_queue_size, oc, st);

    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        ost->enc_ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    av_dict_copy(&ost->sws_dict, o->g->sws_dict, 0);
    av_dict_copy(&ost->swr_opts, o->g->swr_opts, 0);
    if (ost->enc && av_get_exact_bits_per_sample(ost->enc->id) == 24)
        av_dict_set(&ost->swr_opts, "output_sample_bits", "24", 0);
    av_dict_copy(&ost->resample_opts, o->g->resample_opts, 0);

    ost->source_index = source_index;
    if (source_index >= 0) {
        InputStream *ist = input_streams[source_index];
        ost->sync_ist = ist;
        ist->discard = 0;
        ist->st->discard = static_cast<AVDiscard>(ist->user_set_discard);
    }

    ost->muxing_queue = av_fifo_alloc2(8, sizeof(AVPacket *), AV_FIFO_FLAG_AUTO_GROW);
    if (!ost->muxing_queue)
        exit_program(1);

    return ost;
}

// The stream's filter description: -filter_script, -filter or the null filter.
char *get_ost_filters(OutputStream *ost)
{
    if (ost->filters_script && ost->filters) {
        av_log(nullptr, AV_LOG_ERROR, "Both -filter and -filter_script set for output stream #%d:%d.\n",
               ost->file_index, ost->index);
        exit_program(1);
    }
    if (ost->filters_script)
        return reinterpret_cast<char *>(read_file(ost->filters_script));
    if (ost->filters)
        return av_strdup(ost->filters);
    return av_strdup(ost->st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? "null" : "anull");
}

void check_streamcopy_filters(const OutputStream *ost, enum AVMediaType type)
{
    if (ost->filters_script || ost->filters) {
        av_log(nullptr, AV_LOG_ERROR,
               "%s '%s' was defined for %s output stream %d:%d but codec copy was selected.\n"
               "Filtering and streamcopy cannot be used together.\n",
               ost->filters ? "Filtergraph" : "Filtergraph script",
               ost->filters ? ost->filters : ost->filters_script, av_get_media_type_string(type), ost->file_index,
               ost->index);
        exit_program(1);
    }
}

void read_filter_options(OptionsContext *o, AVFormatContext *oc, OutputStream *ost)
{
    ost->filters_script =
        dup_or_die(spec_str(match_per_stream(o->filter_scripts, o->nb_filter_scripts, oc, ost->st)));
    ost->filters = dup_or_die(spec_str(match_per_stream(o->filters, o->nb_filters, oc, ost->st)));
}

void set_two_pass(OptionsContext *o, AVFormatContext *oc, OutputStream *ost)
{
    AVCodecContext *video_enc = ost->enc_ctx;
    AVStream *st = ost->st;
    int do_pass = 0;
    MATCH_PER_STREAM_OPT(pass, i, do_pass, oc, st);
    if (do_pass & 1) {
        video_enc->flags |= AV_CODEC_FLAG_PASS1;
        av_dict_set(&ost->encoder_opts, "flags", "+pass1", AV_DICT_APPEND);
    }
    if (do_pass & 2) {
        video_enc->flags |= AV_CODEC_FLAG_PASS2;
        av_dict_set(&ost->encoder_opts, "flags", "+pass2", AV_DICT_APPEND);
    }

    ost->logfile_prefix = dup_or_die(spec_str(match_per_stream(o->passlogfiles, o->nb_passlogfiles, oc, st)));

    if (!do_pass)
        return;

    // Numbered by the stream's place among the run's output streams, so no
    // two streams of a run share one statistics file.
    char logfilename[1024];
    snprintf(logfilename, sizeof(logfilename), "%s-%d.log",
             ost->logfile_prefix ? ost->logfile_prefix : DEFAULT_PASS_LOGFILENAME_PREFIX, nb_output_streams - 1);
    if (!strcmp(ost->enc->name, "libx264")) {
        av_dict_set(&ost->encoder_opts, "stats", logfilename, AV_DICT_DONT_OVERWRITE);
        return;
    }
    if (video_enc->flags & AV_CODEC_FLAG_PASS2) {
        char *logbuffer = reinterpret_cast<char *>(read_file(logfilename));
        if (!logbuffer) {
            av_log(nullptr, AV_LOG_FATAL, "Error reading log file '%s' for pass-2 encoding\n", logfilename);
            exit_program(1);
        }
        video_enc->stats_in = logbuffer;
    }
    if (video_enc->flags & AV_CODEC_FLAG_PASS1) {
        FILE *f = fopen(logfilename, "wb");
        if (!f) {
            av_log(nullptr, AV_LOG_FATAL, "Cannot write log file '%s' for pass-1 encoding: %s\n", logfilename,
                   strerror(errno));
            exit_program(1);
        }
        ost->logfile = f;
    }
}

void set_rc_override(OutputStream *ost, const char *p)
{
    AVCodecContext *video_enc = ost->enc_ctx;
    int i;
    for (i = 0; p; i++) {
        int start, end, q;
        if (sscanf(p, "%d,%d,%d", &start, &end, &q) != 3) {
            av_log(nullptr, AV_LOG_FATAL, "error parsing rc_override\n");
            exit_program(1);
        }
        RcOverride *grown =
            static_cast<RcOverride *>(av_realloc_array(video_enc->rc_override, i + 1, sizeof(RcOverride)));
        if (!grown) {
            av_log(nullptr, AV_LOG_FATAL, "Could not (re)allocate memory for rc_override.\n");
            exit_program(1);
        }
        video_enc->rc_override = grown;
        video_enc->rc_override_count = i + 1;
        video_enc->rc_override[i].start_frame = start;
        video_enc->rc_override[i].end_frame = end;
        if (q > 0) {
            video_enc->rc_override[i].qscale = q;
            video_enc->rc_override[i].quality_factor = 1.0;
        } else {
            video_enc->rc_override[i].qscale = 0;
            video_enc->rc_override[i].quality_factor = -q / 100.0f;
        }
        p = strchr(p, '/');
        if (p)
            p++;
    }
    video_enc->rc_override_count = i;
}

uint16_t *alloc_matrix(const char *msg)
{
    uint16_t *m = static_cast<uint16_t *>(av_calloc(64, sizeof(uint16_t)));
    if (!m) {
        av_log(nullptr, AV_LOG_FATAL, "%s", msg);
        exit_program(1);
    }
    return m;
}

OutputStream *new_video_stream(OptionsContext *o, AVFormatContext *oc, int source_index)
{
    OutputStream *ost = new_output_stream(o, oc, AVMEDIA_TYPE_VIDEO, source_index);
    AVStream *st = ost->st;
    AVCodecContext *video_enc = ost->enc_ctx;

    if (const char *frame_rate = spec_str(match_per_stream(o->frame_rates, o->nb_frame_rates, oc, st))) {
        if (av_parse_video_rate(&ost->frame_rate, frame_rate) < 0) {
            av_log(nullptr, AV_LOG_FATAL, "Invalid framerate value: %s\n", frame_rate);
            exit_program(1);
        }
        if (video_sync_method == VSYNC_PASSTHROUGH)
            av_log(nullptr, AV_LOG_ERROR, "Using -vsync 0 and -r can produce invalid output files\n");
    }

    if (const char *aspect =
            spec_str(match_per_stream(o->frame_aspect_ratios, o->nb_frame_aspect_ratios, oc, st))) {
        AVRational q;
        if (av_parse_ratio(&q, aspect, 255, 0, nullptr) < 0 || q.num <= 0 || q.den <= 0) {
            av_log(nullptr, AV_LOG_FATAL, "Invalid aspect ratio: %s\n", aspect);
            exit_program(1);
        }
        ost->frame_aspect_ratio = q;
    }

    read_filter_options(o, oc, ost);

    if (!ost->stream_copy) {
        if (const char *frame_size = spec_str(match_per_stream(o->frame_sizes, o->nb_frame_sizes, oc, st))) {
            if (av_parse_video_size(&video_enc->width, &video_enc->height, frame_size) < 0) {
                av_log(nullptr, AV_LOG_FATAL, "Invalid frame size: %s.\n", frame_size);
                exit_program(1);
            }
        }

        video_enc->bits_per_raw_sample = frame_bits_per_raw_sample;
        const char *frame_pix_fmt = spec_str(match_per_stream(o->frame_pix_fmts, o->nb_frame_pix_fmts, oc, st));
        if (frame_pix_fmt && *frame_pix_fmt == '+') {
            ost->keep_pix_fmt = 1;
            if (!*++frame_pix_fmt)
                frame_pix_fmt = nullptr;
        }
        if (frame_pix_fmt && (video_enc->pix_fmt = av_get_pix_fmt(frame_pix_fmt)) == AV_PIX_FMT_NONE) {
            av_log(nullptr, AV_LOG_FATAL, "Unknown pixel format requested: %s.\n", frame_pix_fmt);
            exit_program(1);
        }
        st->sample_aspect_ratio = video_enc->sample_aspect_ratio;

        if (intra_only)
            video_enc->gop_size = 0;

        if (const char *m = spec_str(match_per_stream(o->intra_matrices, o->nb_intra_matrices, oc, st))) {
            video_enc->intra_matrix = alloc_matrix("Could not allocate memory for intra matrix.\n");
            parse_matrix_coeffs(video_enc->intra_matrix, m);
        }
        if (const char *m =
                spec_str(match_per_stream(o->chroma_intra_matrices, o->nb_chroma_intra_matrices, oc, st))) {
            video_enc->chroma_intra_matrix = alloc_matrix("Could not allocate memory for intra matrix.\n");
            parse_matrix_coeffs(video_enc->chroma_intra_matrix, m);
        }
        if (const char *m = spec_str(match_per_stream(o->inter_matrices, o->nb_inter_matrices, oc, st))) {
            video_enc->inter_matrix = alloc_matrix("Could not allocate memory for inter matrix.\n");
            parse_matrix_coeffs(video_enc->inter_matrix, m);
        }

        set_rc_override(ost, spec_str(match_per_stream(o->rc_overrides, o->nb_rc_overrides, oc, st)));

        if (do_psnr)
            video_enc->flags |= AV_CODEC_FLAG_PSNR;

        set_two_pass(o, oc, ost);

        ost->forced_keyframes =
            dup_or_die(spec_str(match_per_stream(o->forced_key_frames, o->nb_forced_key_frames, oc, st)));

        MATCH_PER_STREAM_OPT(force_fps, i, ost->force_fps, oc, st);

        ost->top_field_first = -1;
        MATCH_PER_STREAM_OPT(top_field_first, i, ost->top_field_first, oc, st);

        ost->avfilter = get_ost_filters(ost);
        if (!ost->avfilter)
            exit_program(1);
    } else {
        MATCH_PER_STREAM_OPT(copy_initial_nonkeyframes, i, ost->copy_initial_nonkeyframes, oc, st);
    }

    if (ost->stream_copy)
        check_streamcopy_filters(ost, AVMEDIA_TYPE_VIDEO);

    return ost;
}

OutputStream *new_audio_stream(OptionsContext *o, AVFormatContext *oc, int source_index)
{
    OutputStream *ost = new_output_stream(o, oc, AVMEDIA_TYPE_AUDIO, source_index);
    AVStream *st = ost->st;
    AVCodecContext *audio_enc = ost->enc_ctx;
    audio_enc->codec_type = AVMEDIA_TYPE_AUDIO;

    read_filter_options(o, oc, ost);

    if (!ost->stream_copy) {
        int channels = 0;
        MATCH_PER_STREAM_OPT(audio_channels, i, channels, oc, st);
        if (channels) {
            av_channel_layout_uninit(&audio_enc->ch_layout);
            audio_enc->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
            audio_enc->ch_layout.nb_channels = channels;
        }

        if (const char *sample_fmt = spec_str(match_per_stream(o->sample_fmts, o->nb_sample_fmts, oc, st))) {
            if ((audio_enc->sample_fmt = av_get_sample_fmt(sample_fmt)) == AV_SAMPLE_FMT_NONE) {
                av_log(nullptr, AV_LOG_FATAL, "Invalid sample format '%s'\n", sample_fmt);
                exit_program(1);
            }
        }

        MATCH_PER_STREAM_OPT(audio_sample_rate, i, audio_enc->sample_rate, oc, st);

        ost->apad = dup_or_die(spec_str(match_per_stream(o->apad, o->nb_apad, oc, st)));

        ost->avfilter = get_ost_filters(ost);
        if (!ost->avfilter)
            exit_program(1);

        for (int n = 0; n < o->nb_audio_channel_maps; n++) {
            AudioChannelMap *map = &o->audio_channel_maps[n];
            if ((map->ofile_idx != -1 && ost->file_index != map->ofile_idx) ||
                (map->ostream_idx != -1 && ost->st->index != map->ostream_idx))
                continue;

            InputStream *ist = nullptr;
            if (map->channel_idx != -1) {
                if (ost->source_index < 0) {
                    av_log(nullptr, AV_LOG_FATAL, "Cannot determine input stream for channel mapping %d.%d\n",
                           ost->file_index, ost->st->index);
                    continue;
                }
                ist = input_streams[ost->source_index];
            }

            if (!ist || (ist->file_index == map->file_idx && ist->st->index == map->stream_idx)) {
                if (av_reallocp_array(&ost->audio_channels_map, ost->audio_channels_mapped + 1,
                                      sizeof(*ost->audio_channels_map)) < 0) {
                    ost->audio_channels_mapped = 0;
                    exit_program(1);
                }
                ost->audio_channels_map[ost->audio_channels_mapped++] = map->channel_idx;
            }
        }
    }

    if (ost->stream_copy)
        check_streamcopy_filters(ost, AVMEDIA_TYPE_AUDIO);

    return ost;
}

OutputStream *new_data_stream(OptionsContext *o, AVFormatContext *oc, int source_index)
{
    OutputStream *ost = new_output_stream(o, oc, AVMEDIA_TYPE_DATA, source_index);
    if (!ost->stream_copy) {
        av_log(nullptr, AV_LOG_FATAL, "Data stream encoding not supported yet (only streamcopy)\n");
        exit_program(1);
    }
    return ost;
}

OutputStream *new_unknown_stream(OptionsContext *o, AVFormatContext *oc, int source_index)
{
    OutputStream *ost = new_output_stream(o, oc, AVMEDIA_TYPE_UNKNOWN, source_index);
    if (!ost->stream_copy) {
        av_log(nullptr, AV_LOG_FATAL, "Unknown stream encoding not supported yet (only streamcopy)\n");
        exit_program(1);
    }
    return ost;
}

OutputStream *new_attachment_stream(OptionsContext *o, AVFormatContext *oc, int source_index)
{
    OutputStream *ost = new_output_stream(o, oc, AVMEDIA_TYPE_ATTACHMENT, source_index);
    ost->stream_copy = 1;
    ost->finished = 1;
    return ost;
}

OutputStream *new_subtitle_stream(OptionsContext *o, AVFormatContext *oc, int source_index)
{
    OutputStream *ost = new_output_stream(o, oc, AVMEDIA_TYPE_SUBTITLE, source_index);
    AVStream *st = ost->st;
    AVCodecContext *subtitle_enc = ost->enc_ctx;
    subtitle_enc->codec_type = AVMEDIA_TYPE_SUBTITLE;

    MATCH_PER_STREAM_OPT(copy_initial_nonkeyframes, i, ost->copy_initial_nonkeyframes, oc, st);

    if (!ost->stream_copy) {
        if (const char *frame_size = spec_str(match_per_stream(o->frame_sizes, o->nb_frame_sizes, oc, st))) {
            if (av_parse_video_size(&subtitle_enc->width, &subtitle_enc->height, frame_size) < 0) {
                av_log(nullptr, AV_LOG_FATAL, "Invalid frame size: %s.\n", frame_size);
                exit_program(1);
            }
        }
    }
    return ost;
}

// A stream fed by an output of a complex filter graph.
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
    ofilter->format = -1;

    if (ost->stream_copy) {
        av_log(nullptr, AV_LOG_ERROR,
               "Streamcopy requested for output stream %d:%d, which is fed from a complex filtergraph. Filtering "
               "and streamcopy cannot be used together.\n",
               ost->file_index, ost->index);
        exit_program(1);
    }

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

// What the encoder wants from the graph output that feeds it.
void set_filter_output_constraints(OutputStream *ost)
{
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
        if (ost->enc_ctx->ch_layout.nb_channels) {
            f->channel_layout = default_layout_mask(ost->enc_ctx->ch_layout.nb_channels);
        } else if (enc && enc->ch_layouts) {
            int count = 0;
            while (enc->ch_layouts[count].nb_channels)
                count++;
            uint64_t *list = static_cast<uint64_t *>(av_calloc(count + 1, sizeof(uint64_t)));
            if (!list)
                exit_program(1);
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

// ---------------------------------------------------------------------------
// Metadata, chapters, programs

void parse_meta_type(const char *arg, char *type, int *index, const char **stream_spec)
{
    if (!*arg) {
        *type = 'g';
        return;
    }
    *type = *arg;
    switch (*arg) {
    case 'g':
        break;
    case 's':
        if (*(++arg) && *arg != ':') {
            av_log(nullptr, AV_LOG_FATAL, "Invalid metadata specifier %s.\n", arg);
            exit_program(1);
        }
        *stream_spec = *arg == ':' ? arg + 1 : "";
        break;
    case 'c':
    case 'p':
        if (*(++arg) == ':')
            *index = static_cast<int>(strtol(++arg, nullptr, 0));
        break;
    default:
        av_log(nullptr, AV_LOG_FATAL, "Invalid metadata type %c.\n", *arg);
        exit_program(1);
    }
}

AVDictionary **metadata_dict(char type, AVFormatContext *s, int index)
{
    switch (type) {
    case 'g':
        return &s->metadata;
    case 'c':
        if (index < 0 || index >= static_cast<int>(s->nb_chapters)) {
            av_log(nullptr, AV_LOG_FATAL, "Invalid %s index %d while processing metadata maps.\n", "chapter", index);
            exit_program(1);
        }
        return &s->chapters[index]->metadata;
    case 'p':
        if (index < 0 || index >= static_cast<int>(s->nb_programs)) {
            av_log(nullptr, AV_LOG_FATAL, "Invalid %s index %d while processing metadata maps.\n", "program", index);
            exit_program(1);
        }
        return &s->programs[index]->metadata;
    default:
        return nullptr; // streams are handled by the caller
    }
}

void copy_metadata(const char *outspec, const char *inspec, AVFormatContext *oc, AVFormatContext *ic,
                   OptionsContext *o)
{
    char type_in, type_out;
    const char *istream_spec = nullptr, *ostream_spec = nullptr;
    int idx_in = 0, idx_out = 0;

    parse_meta_type(inspec, &type_in, &idx_in, &istream_spec);
    parse_meta_type(outspec, &type_out, &idx_out, &ostream_spec);

    if (!ic) {
        // A negative input index only switches off the automatic copying.
        if (type_out == 'g' || !*outspec)
            o->metadata_global_manual = 1;
        if (type_out == 's' || !*outspec)
            o->metadata_streams_manual = 1;
        if (type_out == 'c' || !*outspec)
            o->metadata_chapters_manual = 1;
        return;
    }

    if (type_in == 'g' || type_out == 'g')
        o->metadata_global_manual = 1;
    if (type_in == 's' || type_out == 's')
        o->metadata_streams_manual = 1;
    if (type_in == 'c' || type_out == 'c')
        o->metadata_chapters_manual = 1;

    AVDictionary **meta_in = metadata_dict(type_in, ic, idx_in);
    AVDictionary **meta_out = metadata_dict(type_out, oc, idx_out);

    if (type_in == 's') {
        for (unsigned i = 0; i < ic->nb_streams; i++) {
            int ret = check_stream_specifier(ic, ic->streams[i], istream_spec);
            if (ret > 0) {
                meta_in = &ic->streams[i]->metadata;
                break;
            }
            if (ret < 0)
                exit_program(1);
        }
        if (!meta_in) {
            av_log(nullptr, AV_LOG_FATAL, "Stream specifier %s does not match  any streams.\n", istream_spec);
            exit_program(1);
        }
    }

    if (type_out == 's') {
        for (unsigned i = 0; i < oc->nb_streams; i++) {
            int ret = check_stream_specifier(oc, oc->streams[i], ostream_spec);
            if (ret > 0)
                av_dict_copy(&oc->streams[i]->metadata, *meta_in, AV_DICT_DONT_OVERWRITE);
            else if (ret < 0)
                exit_program(1);
        }
    } else {
        av_dict_copy(meta_out, *meta_in, AV_DICT_DONT_OVERWRITE);
    }
}

void copy_chapters(InputFile *ifile, OutputFile *ofile, AVFormatContext *os, int copy_meta)
{
    AVFormatContext *is = ifile->ctx;
    if (!is->nb_chapters)
        return;

    AVChapter **tmp = static_cast<AVChapter **>(
        av_realloc_array(os->chapters, static_cast<size_t>(is->nb_chapters) + os->nb_chapters, sizeof(*os->chapters)));
    if (!tmp)
        exit_program(1);
    os->chapters = tmp;

    for (unsigned i = 0; i < is->nb_chapters; i++) {
        AVChapter *in_ch = is->chapters[i];
        int64_t start_time = ofile->start_time == AV_NOPTS_VALUE ? 0 : ofile->start_time;
        int64_t ts_off = av_rescale_q(start_time - ifile->ts_offset, AV_TIME_BASE_Q, in_ch->time_base);
        int64_t rt = ofile->recording_time == INT64_MAX
                         ? INT64_MAX
                         : av_rescale_q(ofile->recording_time, AV_TIME_BASE_Q, in_ch->time_base);

        if (in_ch->end < ts_off)
            continue;
        if (rt != INT64_MAX && in_ch->start > rt + ts_off)
            break;

        AVChapter *out_ch = static_cast<AVChapter *>(av_mallocz(sizeof(AVChapter)));
        if (!out_ch)
            exit_program(1);
        out_ch->id = in_ch->id;
        out_ch->time_base = in_ch->time_base;
        out_ch->start = FFMAX(0, in_ch->start - ts_off);
        out_ch->end = FFMIN(rt, in_ch->end - ts_off);
        os->chapters[os->nb_chapters++] = out_ch;

        if (copy_meta)
            av_dict_copy(&out_ch->metadata, in_ch->metadata, 0);
    }
}

void apply_programs(OptionsContext *o, AVFormatContext *oc)
{
    for (int i = 0; i < o->nb_program; i++) {
        const char *spec = reinterpret_cast<const char *>(o->program[i].u.str);
        int progid = i + 1;

        // A first pass only for the program number.
        const char *p = spec;
        while (*p) {
            TextOwner item, key;
            item.p = av_get_token(&p, ":");
            if (!item.p)
                break;
            if (*p)
                p++;
            const char *p2 = item.p;
            key.p = av_get_token(&p2, "=");
            if (!key.p || !*p2)
                break;
            p2++;
            if (!strcmp(key.p, "program_num"))
                progid = static_cast<int>(strtol(p2, nullptr, 0));
        }

        AVProgram *program = av_new_program(oc, progid);
        if (!program)
            exit_program(1);

        p = spec;
        while (*p) {
            TextOwner item, key;
            item.p = av_get_token(&p, ":");
            if (!item.p)
                exit_program(1);
            if (*p)
                p++;
            const char *p2 = item.p;
            key.p = av_get_token(&p2, "=");
            if (!key.p)
                exit_program(1);
            if (!*p2) {
                av_log(nullptr, AV_LOG_FATAL, "No '=' character in program string %s.\n", item.p);
                exit_program(1);
            }
            p2++;

            if (!strcmp(key.p, "title")) {
                av_dict_set(&program->metadata, "title", p2, 0);
            } else if (!strcmp(key.p, "program_num")) {
            } else if (!strcmp(key.p, "st")) {
                char *end = nullptr;
                long st_num = strtol(p2, &end, 0);
                if (end == p2 || *end || st_num < 0 || st_num >= static_cast<long>(oc->nb_streams)) {
                    av_log(nullptr, AV_LOG_FATAL, "Invalid stream index %s in program string %s.\n", p2, spec);
                    exit_program(1);
                }
                av_program_add_stream_index(oc, progid, static_cast<unsigned>(st_num));
            } else {
                av_log(nullptr, AV_LOG_FATAL, "Unknown program key %s.\n", key.p);
                exit_program(1);
            }
        }
    }
}

void apply_manual_metadata(OptionsContext *o, OutputFile *of, AVFormatContext *oc)
{
    for (int i = 0; i < o->nb_metadata; i++) {
        const char *entry = reinterpret_cast<const char *>(o->metadata[i].u.str);
        const char *eq = strchr(entry, '=');
        if (!eq) {
            av_log(nullptr, AV_LOG_FATAL, "No '=' character in metadata string %s.\n", entry);
            exit_program(1);
        }
        std::string key(entry, eq - entry);
        const char *val = eq + 1;

        char type;
        const char *stream_spec = nullptr;
        int index = 0;
        parse_meta_type(o->metadata[i].specifier, &type, &index, &stream_spec);

        if (type == 's') {
            for (unsigned j = 0; j < oc->nb_streams; j++) {
                int ret = check_stream_specifier(oc, oc->streams[j], stream_spec);
                if (ret < 0)
                    exit_program(1);
                if (!ret)
                    continue;
                if (key == "rotate") {
                    char *tail;
                    double theta = av_strtod(val, &tail);
                    if (*val && !*tail) {
                        OutputStream *ost = output_streams[of->ost_index + static_cast<int>(j)];
                        ost->rotate_overridden = 1;
                        ost->rotate_override_value = theta;
                        continue;
                    }
                }
                av_dict_set(&oc->streams[j]->metadata, key.c_str(), *val ? val : nullptr, 0);
            }
            continue;
        }

        AVDictionary **m = nullptr;
        switch (type) {
        case 'g':
            m = &oc->metadata;
            break;
        case 'c':
            if (index < 0 || index >= static_cast<int>(oc->nb_chapters)) {
                av_log(nullptr, AV_LOG_FATAL, "Invalid chapter index %d in metadata specifier.\n", index);
                exit_program(1);
            }
            m = &oc->chapters[index]->metadata;
            break;
        case 'p':
            if (index < 0 || index >= static_cast<int>(oc->nb_programs)) {
                av_log(nullptr, AV_LOG_FATAL, "Invalid program index %d in metadata specifier.\n", index);
                exit_program(1);
            }
            m = &oc->programs[index]->metadata;
            break;
        default:
            av_log(nullptr, AV_LOG_FATAL, "Invalid metadata specifier %s.\n", o->metadata[i].specifier);
            exit_program(1);
        }
        av_dict_set(m, key.c_str(), *val ? val : nullptr, 0);
    }
}

void apply_metadata_chapters_programs(OptionsContext *o, OutputFile *of, AVFormatContext *oc)
{
    for (int i = 0; i < o->nb_metadata_map; i++) {
        const char *value = reinterpret_cast<const char *>(o->metadata_map[i].u.str);
        char *p;
        long in_file_index = strtol(value, &p, 0);
        if (in_file_index >= nb_input_files) {
            av_log(nullptr, AV_LOG_FATAL, "Invalid input file index %d while processing metadata maps\n",
                   static_cast<int>(in_file_index));
            exit_program(1);
        }
        copy_metadata(o->metadata_map[i].specifier, *p ? p + 1 : p, oc,
                      in_file_index >= 0 ? input_files[in_file_index]->ctx : nullptr, o);
    }

    if (o->chapters_input_file >= nb_input_files) {
        if (o->chapters_input_file == INT_MAX) {
            o->chapters_input_file = -1;
            for (int i = 0; i < nb_input_files; i++)
                if (input_files[i]->ctx->nb_chapters) {
                    o->chapters_input_file = i;
                    break;
                }
        } else {
            av_log(nullptr, AV_LOG_FATAL, "Invalid input file index %d in chapter mapping.\n",
                   o->chapters_input_file);
            exit_program(1);
        }
    }
    if (o->chapters_input_file >= 0)
        copy_chapters(input_files[o->chapters_input_file], of, oc, !o->metadata_chapters_manual);

    if (!o->metadata_global_manual && nb_input_files) {
        av_dict_copy(&oc->metadata, input_files[0]->ctx->metadata, AV_DICT_DONT_OVERWRITE);
        if (o->recording_time != INT64_MAX)
            av_dict_set(&oc->metadata, "duration", nullptr, 0);
        av_dict_set(&oc->metadata, "creation_time", nullptr, 0);
    }
    if (!o->metadata_streams_manual) {
        for (int i = of->ost_index; i < nb_output_streams; i++) {
            OutputStream *ost = output_streams[i];
            if (ost->source_index < 0) // attachments, graph outputs
                continue;
            InputStream *ist = input_streams[ost->source_index];
            av_dict_copy(&ost->st->metadata, ist->st->metadata, AV_DICT_DONT_OVERWRITE);
            if (!ost->stream_copy)
                av_dict_set(&ost->st->metadata, "encoder", nullptr, 0);
        }
    }

    apply_programs(o, oc);
    apply_manual_metadata(o, of, oc);
}

// ---------------------------------------------------------------------------
// Stream selection

void select_streams_automatically(OptionsContext *o, AVFormatContext *oc, const char *filename)
{
    if (!o->video_disable &&
        av_guess_codec(oc->oformat, nullptr, filename, nullptr, AVMEDIA_TYPE_VIDEO) != AV_CODEC_ID_NONE) {
        int area = 0, idx = -1;
        int qcr = avformat_query_codec(oc->oformat, oc->oformat->video_codec, 0);
        const bool apic_only = qcr == static_cast<int>(MKTAG('A', 'P', 'I', 'C'));
        for (int i = 0; i < nb_input_streams; i++) {
            InputStream *ist = input_streams[i];
            AVCodecParameters *par = ist->st->codecpar;
            // Packets read while probing stand for "frames decoded while
            // probing", which the libraries no longer publish.
            int new_area = par->width * par->height +
                           100000000 * !!(ist->st->event_flags & AVSTREAM_EVENT_FLAG_NEW_PACKETS);
            if (!apic_only && (ist->st->disposition & AV_DISPOSITION_ATTACHED_PIC))
                new_area = 1;
            if (par->codec_type == AVMEDIA_TYPE_VIDEO && new_area > area) {
                if (apic_only && !(ist->st->disposition & AV_DISPOSITION_ATTACHED_PIC))
                    continue;
                area = new_area;
                idx = i;
            }
        }
        if (idx >= 0)
            new_video_stream(o, oc, idx);
    }

    if (!o->audio_disable &&
        av_guess_codec(oc->oformat, nullptr, filename, nullptr, AVMEDIA_TYPE_AUDIO) != AV_CODEC_ID_NONE) {
        int best_score = 0, idx = -1;
        for (int i = 0; i < nb_input_streams; i++) {
            InputStream *ist = input_streams[i];
            int score = ist->st->codecpar->ch_layout.nb_channels +
                        100000000 * !!(ist->st->event_flags & AVSTREAM_EVENT_FLAG_NEW_PACKETS);
            if (ist->st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && score > best_score) {
                best_score = score;
                idx = i;
            }
        }
        if (idx >= 0)
            new_audio_stream(o, oc, idx);
    }

    const char *subtitle_codec_name = match_per_type_str(o->codec_names, o->nb_codec_names, "s");
    const AVCodec *output_codec = avcodec_find_encoder(oc->oformat->subtitle_codec);
    if (!o->subtitle_disable && (output_codec || subtitle_codec_name)) {
        for (int i = 0; i < nb_input_streams; i++) {
            if (input_streams[i]->st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
                continue;
            const AVCodecDescriptor *input_descriptor =
                avcodec_descriptor_get(input_streams[i]->st->codecpar->codec_id);
            const AVCodecDescriptor *output_descriptor = output_codec ? avcodec_descriptor_get(output_codec->id) : nullptr;
            int input_props = 0, output_props = 0;
            if (input_descriptor)
                input_props = input_descriptor->props & (AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB);
            if (output_descriptor)
                output_props = output_descriptor->props & (AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB);
            if (subtitle_codec_name || (input_props & output_props) ||
                // e.g. DVB teletext, which has neither property
                (input_descriptor && output_descriptor && (!input_descriptor->props || !output_descriptor->props))) {
                new_subtitle_stream(o, oc, i);
                break;
            }
        }
    }

    if (!o->data_disable) {
        enum AVCodecID codec_id = av_guess_codec(oc->oformat, nullptr, filename, nullptr, AVMEDIA_TYPE_DATA);
        for (int i = 0; codec_id != AV_CODEC_ID_NONE && i < nb_input_streams; i++) {
            if (input_streams[i]->st->codecpar->codec_type == AVMEDIA_TYPE_DATA &&
                input_streams[i]->st->codecpar->codec_id == codec_id)
                new_data_stream(o, oc, i);
        }
    }
}

void map_streams(OptionsContext *o, AVFormatContext *oc)
{
    for (int i = 0; i < o->nb_stream_maps; i++) {
        StreamMap *map = &o->stream_maps[i];
        if (map->disabled)
            continue;

        if (map->linklabel) {
            OutputFilter *ofilter = nullptr;
            for (int j = 0; j < nb_filtergraphs && !ofilter; j++) {
                FilterGraph *fg = filtergraphs[j];
                for (int k = 0; k < fg->nb_outputs; k++) {
                    AVFilterInOut *out = fg->outputs[k]->out_tmp;
                    // Unlabeled outputs have no name.
                    if (out && out->name && !strcmp(out->name, map->linklabel)) {
                        ofilter = fg->outputs[k];
                        break;
                    }
                }
            }
            if (!ofilter) {
                av_log(nullptr, AV_LOG_FATAL,
                       "Output with label '%s' does not exist in any defined filter graph, or was already used "
                       "elsewhere.\n",
                       map->linklabel);
                exit_program(1);
            }
            init_output_filter(ofilter, o, oc);
            continue;
        }

        int src_idx = input_files[map->file_index]->ist_index + map->stream_index;
        InputStream *ist = input_streams[src_idx];
        enum AVMediaType type = ist->st->codecpar->codec_type;
        if ((o->subtitle_disable && type == AVMEDIA_TYPE_SUBTITLE) || (o->audio_disable && type == AVMEDIA_TYPE_AUDIO) ||
            (o->video_disable && type == AVMEDIA_TYPE_VIDEO) || (o->data_disable && type == AVMEDIA_TYPE_DATA))
            continue;

        OutputStream *ost = nullptr;
        switch (type) {
        case AVMEDIA_TYPE_VIDEO:
            ost = new_video_stream(o, oc, src_idx);
            break;
        case AVMEDIA_TYPE_AUDIO:
            ost = new_audio_stream(o, oc, src_idx);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            ost = new_subtitle_stream(o, oc, src_idx);
            break;
        case AVMEDIA_TYPE_DATA:
            ost = new_data_stream(o, oc, src_idx);
            break;
        case AVMEDIA_TYPE_ATTACHMENT:
            ost = new_attachment_stream(o, oc, src_idx);
            break;
        default:
            if (type == AVMEDIA_TYPE_UNKNOWN && copy_unknown_streams) {
                ost = new_unknown_stream(o, oc, src_idx);
                break;
            }
            av_log(nullptr, ignore_unknown_streams ? AV_LOG_WARNING : AV_LOG_FATAL,
                   "Cannot map stream #%d:%d - unsupported type.\n", map->file_index, map->stream_index);
            if (!ignore_unknown_streams) {
                av_log(nullptr, AV_LOG_FATAL,
                       "If you want unsupported types ignored instead of failing, please use the -ignore_unknown "
                       "option\nIf you want them copied, please use -copy_unknown\n");
                exit_program(1);
            }
        }
        if (ost)
            ost->sync_ist = input_streams[input_files[map->sync_file_index]->ist_index + map->sync_stream_index];
    }
}

void add_attachments(OptionsContext *o, AVFormatContext *oc)
{
    for (int i = 0; i < o->nb_attachments; i++) {
        const char *name = o->attachments[i];
        AvioOwner pb;
        if (avio_open2(&pb.p, name, AVIO_FLAG_READ, &int_cb, nullptr) < 0) {
            av_log(nullptr, AV_LOG_FATAL, "Could not open attachment file %s.\n", name);
            exit_program(1);
        }
        int64_t len = avio_size(pb.p);
        if (len <= 0) {
            av_log(nullptr, AV_LOG_FATAL, "Could not get size of the attachment %s.\n", name);
            exit_program(1);
        }
        // Extradata is an int-sized buffer followed by the libraries' padding.
        AvFreeOwner data;
        if (len > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE ||
            !(data.p = av_mallocz(static_cast<size_t>(len) + AV_INPUT_BUFFER_PADDING_SIZE))) {
            av_log(nullptr, AV_LOG_FATAL, "Attachment %s too large to fit into memory.\n", name);
            exit_program(1);
        }
        int got = 0;
        while (got < len) {
            int r = avio_read(pb.p, static_cast<uint8_t *>(data.p) + got, static_cast<int>(len - got));
            if (r <= 0)
                break;
            got += r;
        }
        if (got != len) {
            av_log(nullptr, AV_LOG_FATAL, "Could not read the attachment %s.\n", name);
            exit_program(1);
        }

        OutputStream *ost = new_attachment_stream(o, oc, -1);
        ost->stream_copy = 0;
        ost->attachment_filename = name;
        ost->st->codecpar->extradata = static_cast<uint8_t *>(data.release());
        ost->st->codecpar->extradata_size = static_cast<int>(len);

        const char *p = strrchr(name, '/');
        av_dict_set(&ost->st->metadata, "filename", (p && *p) ? p + 1 : name, AV_DICT_DONT_OVERWRITE);
    }
}

int append_spec_string(SpecifierOpt **list, int *nb, const char *opt, const char *arg)
{
    *list = static_cast<SpecifierOpt *>(grow_array(*list, sizeof(**list), nb, *nb + 1));
    SpecifierOpt *so = &(*list)[*nb - 1];
    const char *p = strchr(opt, ':');
    so->specifier = av_strdup(p ? p + 1 : "");
    so->u.str = reinterpret_cast<uint8_t *>(av_strdup(arg));
    if (!so->specifier || !so->u.str)
        return AVERROR(ENOMEM);
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Handlers

int opt_map(void *optctx, const char *, const char *arg)
{
    OptionsContext *o = ctx_of(optctx);
    bool negative = false;
    if (*arg == '-') {
        negative = true;
        arg++;
    }
    std::string map(arg);
    int sync_file_idx = -1, sync_stream_idx = 0;

    size_t comma = map.find(',');
    if (comma != std::string::npos) {
        const char *sync_text = map.c_str() + comma + 1;
        char *sync = nullptr;
        long idx = strtol(sync_text, &sync, 0);
        if (idx < 0 || idx >= nb_input_files) {
            av_log(nullptr, AV_LOG_FATAL, "Invalid sync file index: %d.\n", static_cast<int>(idx));
            exit_program(1);
        }
        sync_file_idx = static_cast<int>(idx);
        if (*sync)
            sync++;
        InputFile *sf = input_files[sync_file_idx];
        int i;
        for (i = 0; i < sf->nb_streams; i++)
            if (check_stream_specifier(sf->ctx, sf->ctx->streams[i], sync) == 1) {
                sync_stream_idx = i;
                break;
            }
        if (i == sf->nb_streams) {
            av_log(nullptr, AV_LOG_FATAL, "Sync stream specification in map %s does not match any streams.\n", arg);
            exit_program(1);
        }
        map.resize(comma);
    }

    bool matched = false;
    bool allow_unused = false;
    if (map[0] == '[') {
        const char *c = map.c_str() + 1;
        AvFreeOwner label(av_get_token(&c, "]"));
        if (!label.p)
            return AVERROR(ENOMEM);
        if (!*static_cast<char *>(label.p)) {
            av_log(nullptr, AV_LOG_ERROR, "Invalid output link label: %s.\n", map.c_str());
            exit_program(1);
        }
        GROW_ARRAY(o->stream_maps, o->nb_stream_maps);
        o->stream_maps[o->nb_stream_maps - 1].linklabel = static_cast<char *>(label.release());
        matched = true;
    } else {
        size_t q = map.find('?');
        if (q != std::string::npos) {
            allow_unused = true;
            map.resize(q);
        }
        char *p = nullptr;
        long file_idx = strtol(map.c_str(), &p, 0);
        if (file_idx < 0 || file_idx >= nb_input_files) {
            av_log(nullptr, AV_LOG_FATAL, "Invalid input file index: %d.\n", static_cast<int>(file_idx));
            exit_program(1);
        }
        const char *spec = *p == ':' ? p + 1 : p;
        InputFile *f = input_files[file_idx];
        if (negative) {
            for (int i = 0; i < o->nb_stream_maps; i++) {
                StreamMap *m = &o->stream_maps[i];
                // A removal never touches filter-graph output entries.
                if (m->linklabel || m->file_index != file_idx)
                    continue;
                if (check_stream_specifier(f->ctx, f->ctx->streams[m->stream_index], spec) > 0) {
                    m->disabled = 1;
                    matched = true;
                }
            }
        } else {
            for (int i = 0; i < f->nb_streams; i++) {
                if (check_stream_specifier(f->ctx, f->ctx->streams[i], spec) <= 0)
                    continue;
                GROW_ARRAY(o->stream_maps, o->nb_stream_maps);
                StreamMap *m = &o->stream_maps[o->nb_stream_maps - 1];
                m->file_index = static_cast<int>(file_idx);
                m->stream_index = i;
                if (sync_file_idx >= 0) {
                    m->sync_file_index = sync_file_idx;
                    m->sync_stream_index = sync_stream_idx;
                } else {
                    m->sync_file_index = static_cast<int>(file_idx);
                    m->sync_stream_index = i;
                }
                matched = true;
            }
        }
    }

    if (!matched) {
        if (allow_unused) {
            av_log(nullptr, AV_LOG_VERBOSE, "Stream map '%s' matches no streams; ignoring.\n", arg);
        } else {
            av_log(nullptr, AV_LOG_FATAL,
                   "Stream map '%s' matches no streams.\nTo ignore this, add a trailing '?' to the map.\n", arg);
            exit_program(1);
        }
    }
    return 0;
}

int opt_map_channel(void *optctx, const char *, const char *arg)
{
    OptionsContext *o = ctx_of(optctx);
    GROW_ARRAY(o->audio_channel_maps, o->nb_audio_channel_maps);
    AudioChannelMap *m = &o->audio_channel_maps[o->nb_audio_channel_maps - 1];

    // muted channel: -1, optionally followed by the output file and stream
    int n = sscanf(arg, "%d:%d.%d", &m->channel_idx, &m->ofile_idx, &m->ostream_idx);
    if ((n == 1 || n == 3) && m->channel_idx == -1) {
        m->file_idx = m->stream_idx = -1;
        if (n == 1)
            m->ofile_idx = m->ostream_idx = -1;
        return 0;
    }

    n = sscanf(arg, "%d.%d.%d:%d.%d", &m->file_idx, &m->stream_idx, &m->channel_idx, &m->ofile_idx,
               &m->ostream_idx);
    if (n != 3 && n != 5) {
        av_log(nullptr, AV_LOG_FATAL,
               "Syntax error, mapchan usage: [file.stream.channel|-1][:syncfile:syncstream]\n");
        exit_program(1);
    }
    if (n != 5)
        m->ofile_idx = m->ostream_idx = -1;

    if (m->file_idx < 0 || m->file_idx >= nb_input_files) {
        av_log(nullptr, AV_LOG_FATAL, "mapchan: invalid input file index: %d\n", m->file_idx);
        exit_program(1);
    }
    if (m->stream_idx < 0 || m->stream_idx >= input_files[m->file_idx]->nb_streams) {
        av_log(nullptr, AV_LOG_FATAL, "mapchan: invalid input file stream index #%d.%d\n", m->file_idx,
               m->stream_idx);
        exit_program(1);
    }
    AVStream *st = input_files[m->file_idx]->ctx->streams[m->stream_idx];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        av_log(nullptr, AV_LOG_FATAL, "mapchan: stream #%d.%d is not an audio stream.\n", m->file_idx,
               m->stream_idx);
        exit_program(1);
    }
    const bool allow_unused = strchr(arg, '?') != nullptr;
    if (m->channel_idx < 0 || m->channel_idx >= st->codecpar->ch_layout.nb_channels) {
        if (allow_unused) {
            av_log(nullptr, AV_LOG_VERBOSE, "mapchan: invalid audio channel #%d.%d.%d\n", m->file_idx,
                   m->stream_idx, m->channel_idx);
        } else {
            av_log(nullptr, AV_LOG_FATAL,
                   "mapchan: invalid audio channel #%d.%d.%d\nTo ignore this, add a trailing '?' to the "
                   "map_channel.\n",
                   m->file_idx, m->stream_idx, m->channel_idx);
            exit_program(1);
        }
    }
    return 0;
}

int opt_attach(void *optctx, const char *, const char *arg)
{
    OptionsContext *o = ctx_of(optctx);
    GROW_ARRAY(o->attachments, o->nb_attachments);
    o->attachments[o->nb_attachments - 1] = arg;
    return 0;
}

int opt_metadata(void *optctx, const char *opt, const char *arg)
{
    OptionsContext *o = ctx_of(optctx);
    return append_spec_string(&o->metadata, &o->nb_metadata, opt, arg);
}

int opt_map_metadata(void *optctx, const char *opt, const char *arg)
{
    OptionsContext *o = ctx_of(optctx);
    return append_spec_string(&o->metadata_map, &o->nb_metadata_map, opt, arg);
}

int opt_streamid(void *optctx, const char *opt, const char *arg)
{
    OptionsContext *o = ctx_of(optctx);
    char idx_str[16];
    av_strlcpy(idx_str, arg, sizeof(idx_str));
    char *p = strchr(idx_str, ':');
    if (!p) {
        av_log(nullptr, AV_LOG_FATAL, "Invalid value '%s' for option '%s', required syntax is 'index:value'\n", arg,
               opt);
        exit_program(1);
    }
    *p++ = '\0';
    int idx = static_cast<int>(parse_number_or_die(opt, idx_str, OPT_INT, 0, MAX_STREAMS - 1));
    o->streamid_map =
        static_cast<int *>(grow_array(o->streamid_map, sizeof(*o->streamid_map), &o->nb_streamid_map, idx + 1));
    o->streamid_map[idx] = static_cast<int>(parse_number_or_die(opt, p, OPT_INT, 0, INT_MAX));
    return 0;
}

uint8_t *read_file(const char *filename)
{
    AvioOwner pb;
    if (avio_open(&pb.p, filename, AVIO_FLAG_READ) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Error opening file %s.\n", filename);
        return nullptr;
    }
    AVIOContext *dyn_buf = nullptr;
    if (avio_open_dyn_buf(&dyn_buf) < 0)
        return nullptr;
    uint8_t buf[1024];
    int ret;
    while ((ret = avio_read(pb.p, buf, sizeof(buf))) > 0)
        avio_write(dyn_buf, buf, ret);
    avio_w8(dyn_buf, 0);
    uint8_t *text = nullptr;
    int size = avio_close_dyn_buf(dyn_buf, &text);
    // A read error is not the end of the file: never hand on half a text.
    if (ret < 0 && ret != AVERROR_EOF) {
        av_log(nullptr, AV_LOG_ERROR, "Error reading file %s.\n", filename);
        av_free(text);
        return nullptr;
    }
    if (size <= 0) {
        av_free(text);
        return nullptr;
    }
    return text;
}

int open_output_file(OptionsContext *o, const char *filename)
{
    resolve_time_window(o);

    GROW_ARRAY(output_files, nb_output_files);
    OutputFile *of = static_cast<OutputFile *>(av_mallocz(sizeof(*of)));
    if (!of)
        exit_program(1);
    output_files[nb_output_files - 1] = of;

    of->ost_index = nb_output_streams;
    of->recording_time = o->recording_time;
    of->start_time = o->start_time;
    of->limit_filesize = o->limit_filesize;
    of->shortest = o->shortest;
    av_dict_copy(&of->opts, o->g->format_opts, 0);

    if (!strcmp(filename, "-"))
        filename = "pipe:";

    AVFormatContext *oc = nullptr;
    int err = avformat_alloc_output_context2(&oc, nullptr, o->format, filename);
    if (!oc) {
        print_error(filename, err);
        exit_program(1);
    }
    of->ctx = oc;
    if (o->recording_time != INT64_MAX)
        oc->duration = o->recording_time;
    oc->interrupt_callback = int_cb;
    if (o->bitexact)
        oc->flags |= AVFMT_FLAG_BITEXACT;

    // Unlabeled graph outputs go to the first output file.
    for (int i = 0; i < nb_filtergraphs; i++) {
        FilterGraph *fg = filtergraphs[i];
        for (int j = 0; j < fg->nb_outputs; j++) {
            OutputFilter *ofilter = fg->outputs[j];
            if (!ofilter->out_tmp || ofilter->out_tmp->name)
                continue;
            switch (ofilter->type) {
            case AVMEDIA_TYPE_VIDEO:
                o->video_disable = 1;
                break;
            case AVMEDIA_TYPE_AUDIO:
                o->audio_disable = 1;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                o->subtitle_disable = 1;
                break;
            default:
                break;
            }
            init_output_filter(ofilter, o, oc);
        }
    }

    if (!o->nb_stream_maps)
        select_streams_automatically(o, oc, filename);
    else
        map_streams(o, oc);

    add_attachments(o, oc);

    for (int i = of->ost_index; i < nb_output_streams; i++) {
        OutputStream *ost = output_streams[i];
        if (!ost->stream_copy && !ost->attachment_filename)
            continue;
        const AVDictionaryEntry *e = nullptr;
        while ((e = av_dict_get(o->g->codec_opts, "flags", e, AV_DICT_IGNORE_SUFFIX))) {
            // "flags" itself or "flags:<stream specifier>", not "flags2".
            if (e->key[5] == '\0' || e->key[5] == ':')
                break;
        }
        if (!e)
            continue;
        if (e->key[5] && check_stream_specifier(oc, ost->st, e->key + 6) <= 0)
            continue;
        // The copied stream's parameters are carried by its codec context.
        if (av_opt_set(ost->enc_ctx, "flags", e->value, 0) < 0)
            exit_program(1);
    }

    if (!oc->nb_streams && !(oc->oformat->flags & AVFMT_NOSTREAMS)) {
        av_dump_format(oc, nb_output_files - 1, oc->url, 1);
        av_log(nullptr, AV_LOG_ERROR, "Output file #%d does not contain any stream\n", nb_output_files - 1);
        exit_program(1);
    }

    check_unused_codec_options(o, of->ost_index, nb_output_streams, nb_output_files - 1, filename, false);

    for (int i = of->ost_index; i < nb_output_streams; i++) {
        OutputStream *ost = output_streams[i];
        if (ost->encoding_needed && ost->source_index >= 0) {
            InputStream *ist = input_streams[ost->source_index];
            ist->decoding_needed |= DECODING_FOR_OST;
            enum AVMediaType type = ost->st->codecpar->codec_type;
            if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) {
                if (init_simple_filtergraph(ist, ost) < 0) {
                    av_log(nullptr, AV_LOG_ERROR,
                           "Error initializing a simple filtergraph between streams %d:%d->%d:%d\n",
                           ist->file_index, ist->st->index, ost->file_index, ost->index);
                    exit_program(1);
                }
            }
        }
        if (ost->filter)
            set_filter_output_constraints(ost);
    }

    if (oc->oformat->flags & AVFMT_NEEDNUMBER) {
        if (!av_filename_number_test(oc->url)) {
            print_error(oc->url, AVERROR(EINVAL));
            exit_program(1);
        }
    }

    if (!(oc->oformat->flags & AVFMT_NOSTREAMS) && !input_stream_potentially_available) {
        av_log(nullptr, AV_LOG_ERROR, "No input streams but output needs an input stream\n");
        exit_program(1);
    }

    if (!(oc->oformat->flags & AVFMT_NOFILE)) {
        assert_file_overwrite(filename);
        if ((err = avio_open2(&oc->pb, filename, AVIO_FLAG_WRITE, &oc->interrupt_callback, &of->opts)) < 0) {
            print_error(filename, err);
            exit_program(1);
        }
    } else if (!strcmp(oc->oformat->name, "image2") && !av_filename_number_test(filename)) {
        assert_file_overwrite(filename);
    }

    if (o->mux_preload)
        av_dict_set_int(&of->opts, "preload", static_cast<int64_t>(o->mux_preload * AV_TIME_BASE), 0);
    oc->max_delay = static_cast<int>(o->mux_max_delay * AV_TIME_BASE);

    apply_metadata_chapters_programs(o, of, oc);

    return 0;
}
