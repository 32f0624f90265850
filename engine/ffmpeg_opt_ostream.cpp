// Output streams of an opened output: encoder choice, presets, bitstream
// filters and the per-type settings of video, audio, subtitle, data and
// attachment streams.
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

#define DEFAULT_PASS_LOGFILENAME_PREFIX "ffmpeg2pass"

namespace {

// avio_r8 returns 0 at the end of the input, so a last line without a newline ends there too. An
// empty result can therefore mean a blank line or the end, and the caller tells them apart with
// avio_feof.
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

// Adds the key=value lines of a preset file to the stream's encoder options. The stream needs an
// encoder, whose name takes part in the file lookup, and encoder_opts must already hold the user's
// options, because existing keys are kept and so win over the preset.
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
        // In a do-while loop, continue jumps to the avio_feof test, so a blank last line ends the
        // loop instead of repeating it.
        if (line.empty() || line[0] == '#')
            continue;
        // Splitting at the first '=' leaves later ones in the value.
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            av_log(nullptr, AV_LOG_FATAL, "Invalid line found in the preset file.\n");
            exit_program(1);
        }
        std::string key = line.substr(0, eq);
        av_dict_set(&ost->encoder_opts, key.c_str(), line.c_str() + eq + 1, AV_DICT_DONT_OVERWRITE);
    } while (!avio_feof(s.p));
}

// Reads exactly 64 comma-separated numbers, so dest must have room for 64. atoi stops at the
// comma, and strchr then finds the next value. The 64th needs no comma after it, and text beyond
// it is ignored. With only 10 values the search fails at i = 9, which is the index reported.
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

// Null passes through as null, so an option that was not given stays unset on the stream.
// Otherwise the stream gets its own copy, separate from the option's string.
char *dup_or_die(const char *s)
{
    if (!s)
        return nullptr;
    char *d = av_strdup(s);
    if (!d)
        exit_program(1);
    return d;
}

// Decides between encoding and copying, and picks the encoder. codecpar->codec_type must be set
// beforehand. For a copied stream enc stays null, which new_output_stream relies on later. Only a
// failed automatic choice is returned as an error; an unknown codec name ends the program in
// find_codec_or_die.
int choose_encoder(OptionsContext *o, AVFormatContext *s, OutputStream *ost)
{
    enum AVMediaType type = ost->st->codecpar->codec_type;

    if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_SUBTITLE) {
        const char *codec_name = spec_str(match_per_stream(o->codec_names, o->nb_codec_names, s, ost->st));
        if (!codec_name) {
            // Without a codec option the output format and file name decide the codec, and any
            // encoder available for that codec is taken.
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

// Appends the filters of a comma-separated list in the order given. An item such as
// "dump_extra=freq=keyframe" is cut at its first '=' into the name "dump_extra" and the options
// "freq=keyframe". A null or empty list adds nothing.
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
        // The slot is cleared before allocation and counted only afterwards, so
        // nb_bitstream_filters covers just the contexts that were allocated.
        ost->bsf_ctx[ost->nb_bitstream_filters] = nullptr;
        if (av_bsf_alloc(filter, &ost->bsf_ctx[ost->nb_bitstream_filters]) < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Error allocating a bitstream filter context\n");
            exit_program(1);
        }
        ost->nb_bitstream_filters++;

        // Without an '=' in the item the options pointer is null and this step is skipped.
        if (bsf_options_str && filter->priv_class) {
            void *priv = ost->bsf_ctx[ost->nb_bitstream_filters - 1]->priv_data;
            const AVOption *opt = av_opt_next(priv, nullptr);
            // The shorthand list ends with null and holds at most the filter's first option, so a
            // first value written without a key is assigned to that option.
            const char *shorthand[2] = {nullptr, nullptr};
            if (opt)
                shorthand[0] = opt->name;
            if (av_opt_set_from_string(priv, bsf_options_str, shorthand, "=", ":") < 0) {
                av_log(nullptr, AV_LOG_ERROR, "Error parsing options for bitstream filter %s\n", bsf_name);
                exit_program(1);
            }
        }

        // av_get_token stops on the comma without consuming it; left in place, it would make the
        // next item empty.
        if (*bsfs)
            bsfs++;
    }
}

// Sets up what all kinds of output stream share, and is called first by each of the new_*_stream
// functions. The stream is appended to the global output_streams array and stays there, so code
// that runs after this call can take nb_output_streams - 1 as its position.
OutputStream *new_output_stream(OptionsContext *o, AVFormatContext *oc, enum AVMediaType type, int source_index)
{
    AVStream *st = avformat_new_stream(oc, nullptr);
    if (!st) {
        av_log(nullptr, AV_LOG_FATAL, "Could not alloc stream.\n");
        exit_program(1);
    }
    int idx = static_cast<int>(oc->nb_streams) - 1;
    // The user's id map is indexed by the stream's position in the file; streams beyond the end of
    // the map keep their id.
    if (idx < o->nb_streamid_map)
        st->id = o->streamid_map[idx];

    GROW_ARRAY(output_streams, nb_output_streams);
    OutputStream *ost = static_cast<OutputStream *>(av_mallocz(sizeof(*ost)));
    if (!ost)
        exit_program(1);
    output_streams[nb_output_streams - 1] = ost;

    // The output file being opened must already be counted in nb_output_files, or the index would
    // point at the previous file.
    ost->file_index = nb_output_files - 1;
    ost->index = idx;
    ost->st = st;
    ost->source_index = -1;
    ost->last_mux_dts = AV_NOPTS_VALUE;
    ost->first_pts = AV_NOPTS_VALUE; // set by the first frame encoded
    // Must come before choose_encoder, which reads the type from here, and before the option
    // lookups that receive st.
    st->codecpar->codec_type = type;

    if (choose_encoder(o, oc, ost) < 0) {
        av_log(nullptr, AV_LOG_FATAL, "Error selecting an encoder for stream %d:%d\n", ost->file_index, ost->index);
        exit_program(1);
    }

    // enc is null for a copied stream, and avcodec_alloc_context3 accepts that. The context exists
    // either way, so later code can set flags and tags on it without checking.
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

    // A preset is looked up by encoder name, so it applies only when there is an encoder. It is
    // read after encoder_opts is filled so that the user's options take precedence.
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
    // This loop only warns; the limit was applied above. It concerns a frame limit without a
    // stream specifier, which also reaches audio and other streams. The break keeps it to one
    // message per stream.
    for (int i = 0; i < o->nb_max_frames; i++) {
        if (!*o->max_frames[i].specifier && type != AVMEDIA_TYPE_VIDEO) {
            av_log(nullptr, AV_LOG_WARNING,
                   "Applying unspecific -frames to non video streams, maybe you meant -vframes ?\n");
            break;
        }
    }

    // -1 stands for "not given", which sets it apart from an explicit 0.
    ost->copy_prior_start = -1;
    MATCH_PER_STREAM_OPT(copy_prior_start, i, ost->copy_prior_start, oc, st);

    add_bitstream_filters(ost, spec_str(match_per_stream(o->bitstream_filters, o->nb_bitstream_filters, oc, st)));

    if (const char *codec_tag = spec_str(match_per_stream(o->codec_tags, o->nb_codec_tags, oc, st))) {
        uint32_t tag = parse_codec_tag(codec_tag);
        // The tag goes to both places because the codec parameters describe the stream to the
        // muxer while the context configures the encoder.
        ost->st->codecpar->codec_tag = tag;
        ost->enc_ctx->codec_tag = tag;
    }

    // Negative means "not given", so 0 remains a usable quality. FF_QP2LAMBDA is 118, so a qscale
    // of 2.5 becomes a global_quality of 295.
    double qscale = -1;
    MATCH_PER_STREAM_OPT(qscale, dbl, qscale, oc, st);
    if (qscale >= 0) {
        ost->enc_ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ost->enc_ctx->global_quality = static_cast<int>(FF_QP2LAMBDA * qscale);
    }

    ost->disposition = dup_or_die(spec_str(match_per_stream(o->disposition, o->nb_disposition, oc, st)));

    ost->max_muxing_queue_size = 128;
    MATCH_PER_STREAM_OPT(max_muxing_queue_size, i, ost->max_muxing_queue_size, oc, st);

    // Such formats keep codec headers once in the file header, so the encoder has to put them into
    // extradata instead of repeating them in the packets.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        ost->enc_ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    // Each stream gets its own copies, so a change for one stream, like the one below, doesn't
    // reach the others.
    av_dict_copy(&ost->sws_dict, o->g->sws_dict, 0);
    av_dict_copy(&ost->swr_opts, o->g->swr_opts, 0);
    // 24-bit PCM samples travel in 32-bit form, so the resampler must be told how many bits count.
    // As this follows the copy, it replaces a value from the user.
    if (ost->enc && av_get_exact_bits_per_sample(ost->enc->id) == 24)
        av_dict_set(&ost->swr_opts, "output_sample_bits", "24", 0);
    av_dict_copy(&ost->resample_opts, o->g->resample_opts, 0);

    ost->source_index = source_index;
    // Using an input stream as a source switches its reading back on, with the discard level the
    // user chose for it. Streams without a source, such as graph outputs, pass -1 and skip this.
    if (source_index >= 0) {
        InputStream *ist = input_streams[source_index];
        ost->sync_ist = ist;
        ist->discard = 0;
        ist->st->discard = static_cast<AVDiscard>(ist->user_set_discard);
    }

    // Eight entries are only the starting size, as the queue grows by itself;
    // max_muxing_queue_size is a separate setting.
    ost->muxing_queue = av_fifo_alloc2(8, sizeof(AVPacket *), AV_FIFO_FLAG_AUTO_GROW);
    if (!ost->muxing_queue)
        exit_program(1);

    return ost;
}

// The stream's filter description: -filter_script, -filter or the null filter.
char *get_ost_filters(OutputStream *ost)
{
    // Returns a heap string that the caller owns. The two options exclude each other, and with
    // neither given a pass-through filter is used, so encoded streams have a graph even without
    // filtering. The callers treat null as fatal.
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

// Ends the program if a copied stream was given filters, since copied packets are never decoded.
// It looks at the fields that read_filter_options fills, so it must run after that.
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

// Called for copied streams as well as encoded ones; otherwise check_streamcopy_filters would have
// nothing to detect.
void read_filter_options(OptionsContext *o, AVFormatContext *oc, OutputStream *ost)
{
    ost->filters_script =
        dup_or_die(spec_str(match_per_stream(o->filter_scripts, o->nb_filter_scripts, oc, ost->st)));
    ost->filters = dup_or_die(spec_str(match_per_stream(o->filters, o->nb_filters, oc, ost->st)));
}

// Prepares two-pass encoding. do_pass is a bit mask: 1 writes statistics, 2 reads them, and 3 does
// both, refining an earlier log. The stream must have an encoder, and new_output_stream must have
// filled encoder_opts, because the flags are appended there.
void set_two_pass(OptionsContext *o, AVFormatContext *oc, OutputStream *ost)
{
    AVCodecContext *video_enc = ost->enc_ctx;
    AVStream *st = ost->st;
    int do_pass = 0;
    MATCH_PER_STREAM_OPT(pass, i, do_pass, oc, st);
    if (do_pass & 1) {
        video_enc->flags |= AV_CODEC_FLAG_PASS1;
        // The flag is also added to the option string so that a "flags" option from the user
        // doesn't undo it when the encoder is opened. With AV_DICT_APPEND, "+ilme" becomes
        // "+ilme+pass1".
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
    // With no prefix given, the first output stream of the run uses "ffmpeg2pass-0.log". Both
    // passes must place the stream at the same position, or the second looks for another file.
    snprintf(logfilename, sizeof(logfilename), "%s-%d.log",
             ost->logfile_prefix ? ost->logfile_prefix : DEFAULT_PASS_LOGFILENAME_PREFIX, nb_output_streams - 1);
    // libx264 reads and writes its statistics itself, so it only receives the file name, and a
    // "stats" option from the user is kept. The file is noted only when pass 1 will write it.
    if (!strcmp(ost->enc->name, "libx264")) {
        av_dict_set(&ost->encoder_opts, "stats", logfilename, AV_DICT_DONT_OVERWRITE);
        if (do_pass & 1)
            note_encoder_file(logfilename);
        return;
    }
    // Reading must come before the pass-1 block: with do_pass 3 both use the same file, and
    // opening it with "wb" would erase the statistics first.
    if (video_enc->flags & AV_CODEC_FLAG_PASS2) {
        char *logbuffer = reinterpret_cast<char *>(read_file(logfilename));
        if (!logbuffer) {
            av_log(nullptr, AV_LOG_FATAL, "Error reading log file '%s' for pass-2 encoding\n", logfilename);
            exit_program(1);
        }
        video_enc->stats_in = logbuffer;
    }
    if (video_enc->flags & AV_CODEC_FLAG_PASS1) {
        // The check has to precede fopen, which empties an existing file. The file is noted only
        // after it could be opened.
        assert_side_file_is_free(logfilename, "Two-pass log file");
        FILE *f = fopen(logfilename, "wb");
        if (!f) {
            av_log(nullptr, AV_LOG_FATAL, "Cannot write log file '%s' for pass-1 encoding: %s\n", logfilename,
                   strerror(errno));
            exit_program(1);
        }
        note_side_file(logfilename, "Two-pass log file");
        ost->logfile = f;
    }
}

// Parses "start,end,q" entries separated by '/'. In "0,100,5/101,200,-50" the first range gets a
// fixed qscale of 5, and the second gets qscale 0 with a quality factor of 0.5. A null string
// skips the loop and leaves the count at 0.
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
        // The array grows by one entry per round. The result goes to a separate pointer first,
        // because av_realloc_array returns null on failure.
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
        // Positive q is an absolute quantizer, while a negative one is a percentage for scaling
        // the quality, so -200 gives a factor of 2.0.
        if (q > 0) {
            video_enc->rc_override[i].qscale = q;
            video_enc->rc_override[i].quality_factor = 1.0;
        } else {
            video_enc->rc_override[i].qscale = 0;
            video_enc->rc_override[i].quality_factor = -q / 100.0f;
        }
        // p becomes null when no further '/' follows, which ends the loop. A trailing '/' leaves
        // empty text, which sscanf rejects.
        p = strchr(p, '/');
        if (p)
            p++;
    }
    video_enc->rc_override_count = i;
}

// 64 entries match what parse_matrix_coeffs writes. The message goes through "%s" so that it is
// not read as a format string.
uint16_t *alloc_matrix(const char *msg)
{
    uint16_t *m = static_cast<uint16_t *>(av_calloc(64, sizeof(uint16_t)));
    if (!m) {
        av_log(nullptr, AV_LOG_FATAL, "%s", msg);
        exit_program(1);
    }
    return m;
}
} // namespace

// Adds the video options to a new output stream. Frame rate, aspect ratio and filter options are
// read for copied streams too; size, pixel format, rate control and two-pass settings matter only
// to an encoder and are read only when encoding. source_index is -1 for a filter graph output.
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
        // The combination is reported but still allowed.
        if (video_sync_method == VSYNC_PASSTHROUGH)
            av_log(nullptr, AV_LOG_ERROR, "Using -vsync 0 and -r can produce invalid output files\n");
    }

    if (const char *aspect =
            spec_str(match_per_stream(o->frame_aspect_ratios, o->nb_frame_aspect_ratios, oc, st))) {
        AVRational q;
        // The numbers are limited to 255, so a ratio such as "16:9" is stored exactly.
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

        // This comes from a run-wide setting and not from a per-stream option.
        video_enc->bits_per_raw_sample = frame_bits_per_raw_sample;
        const char *frame_pix_fmt = spec_str(match_per_stream(o->frame_pix_fmts, o->nb_frame_pix_fmts, oc, st));
        // A leading '+' sets keep_pix_fmt. "+yuv420p" also selects that format, while "+" alone
        // becomes null and leaves the encoder's format unset.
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

        // A GOP size of 0 makes the encoder produce only intra frames.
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

        // -1 means the field order isn't forced, while 0 and 1 are real choices. The default must
        // be set before the lookup, which overwrites it only on a match.
        ost->top_field_first = -1;
        MATCH_PER_STREAM_OPT(top_field_first, i, ost->top_field_first, oc, st);

        // Builds the description from the options read above, so it must stay after
        // read_filter_options.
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

// Adds the audio options to a new output stream. As with video, filter options are read first in
// either case, and the encoder settings and channel maps apply only when the stream is encoded.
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
        // 0 means no count was requested. Otherwise the old layout is released and only the number
        // of channels is stored; set_filter_output_constraints later derives a speaker layout from
        // it.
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

        // Collects the channel map entries meant for this stream. Their order is the order of the
        // output channels, so entries for input channels 1 and then 0 swap a stereo pair. An index
        // of -1 for the output file or stream matches any.
        for (int n = 0; n < o->nb_audio_channel_maps; n++) {
            AudioChannelMap *map = &o->audio_channel_maps[n];
            if ((map->ofile_idx != -1 && ost->file_index != map->ofile_idx) ||
                (map->ostream_idx != -1 && ost->st->index != map->ostream_idx))
                continue;

            InputStream *ist = nullptr;
            // A channel index of -1 names no input channel, so ist stays null and the entry is
            // accepted below without comparing inputs.
            if (map->channel_idx != -1) {
                // A stream fed by a filter graph has no single input stream to compare with, so
                // the entry is skipped and the program goes on.
                if (ost->source_index < 0) {
                    av_log(nullptr, AV_LOG_FATAL, "Cannot determine input stream for channel mapping %d.%d\n",
                           ost->file_index, ost->st->index);
                    continue;
                }
                ist = input_streams[ost->source_index];
            }

            // An entry that names a channel counts only if it refers to the very input stream that
            // feeds this output.
            if (!ist || (ist->file_index == map->file_idx && ist->st->index == map->stream_idx)) {
                if (av_reallocp_array(&ost->audio_channels_map, ost->audio_channels_mapped + 1,
                                      sizeof(*ost->audio_channels_map)) < 0) {
                    // av_reallocp_array frees the block and clears the pointer on failure, so the
                    // count must return to 0 to agree with it.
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

// choose_encoder marks all types other than video, audio and subtitles as copied, and this
// function depends on that rule. The same holds for new_unknown_stream.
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

// The stream is marked finished from the start, so it does not count as one that still has data to
// deliver.
OutputStream *new_attachment_stream(OptionsContext *o, AVFormatContext *oc, int source_index)
{
    OutputStream *ost = new_output_stream(o, oc, AVMEDIA_TYPE_ATTACHMENT, source_index);
    ost->stream_copy = 1;
    ost->finished = 1;
    return ost;
}

// Subtitle streams take no filter options, so there is no filter check for copied ones. The option
// for leading non-key frames is read in both modes, whereas video reads it only when copying.
OutputStream *new_subtitle_stream(OptionsContext *o, AVFormatContext *oc, int source_index)
{
    OutputStream *ost = new_output_stream(o, oc, AVMEDIA_TYPE_SUBTITLE, source_index);
    AVStream *st = ost->st;
    AVCodecContext *subtitle_enc = ost->enc_ctx;
    subtitle_enc->codec_type = AVMEDIA_TYPE_SUBTITLE;

    MATCH_PER_STREAM_OPT(copy_initial_nonkeyframes, i, ost->copy_initial_nonkeyframes, oc, st);

    if (!ost->stream_copy) {
        // The size is an encoder setting, so it is ignored for a copied stream.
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
