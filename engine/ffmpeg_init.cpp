// Stream initialisation: decoders, encoders, stream copy parameters,
// bitstream filters, headers, the stream mapping and the job's duration.
#include "engine/ffmpeg_init.h"
#include "engine/ffmpeg_owners.h"

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>


extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

namespace {

// Prepares the streams of a run, from opening decoders and encoders to writing each output file's
// header. transcode_init opens the inputs and those outputs not fed by a filter graph; the others
// go through init_output_stream later, with a first frame where there is one. Each output stream
// is set up for encoding or copying, passes its parameters through its bitstream filters and is
// marked initialized. check_init_output_file then writes the header once the last stream of a file
// is ready and empties the packet queues. The stream, file and graph arrays are shared globals,
// and most failures travel up as negative codes with a text.
[[noreturn]] void abort_codec_experimental()
{
    // The library has already said why and how to allow it.
    exit_program(1);
}

const char *error_text(int err, char *buf, size_t size)
{
    av_strerror(err, buf, size);
    return buf;
}

// Compares instead of subtracting, since the difference of two 64-bit times could overflow or lose
// its sign when cut to int.
int compare_int64(const void *a, const void *b)
{
    int64_t x = *static_cast<const int64_t *>(a), y = *static_cast<const int64_t *>(b);
    return x < y ? -1 : x > y;
}

// Copies every stream-level side data item of `src` to `dst`; the copied
// display matrix is reset to no rotation when the frames were rotated already.
int copy_stream_side_data(AVStream *dst, const AVStream *src, bool reset_rotation)
{
    for (int i = 0; i < src->nb_side_data; i++) {
        const AVPacketSideData *sd = &src->side_data[i];
        uint8_t *data = av_stream_new_side_data(dst, sd->type, sd->size);
        if (!data)
            return AVERROR(ENOMEM);
        memcpy(data, sd->data, sd->size);
        if (reset_rotation && sd->type == AV_PKT_DATA_DISPLAYMATRIX && sd->size >= sizeof(int32_t) * 9)
            av_display_rotation_set(reinterpret_cast<int32_t *>(data), 0);
    }
    return 0;
}

// Writes the "encoder" tag unless the stream already has one. The flags are worked out from the
// option dictionaries because neither the muxer nor the encoder has consumed its options yet;
// either bitexact flag leaves the library version out of the tag.
void set_encoder_id(OutputFile *of, OutputStream *ost)
{
    if (av_dict_get(ost->st->metadata, "encoder", nullptr, 0))
        return;

    int format_flags = 0;
    // Evaluation starts from the context's present flags because an option text such as
    // "+bitexact" changes the value it finds instead of replacing it.
    int codec_flags = ost->enc_ctx->flags;
    const AVDictionaryEntry *e = av_dict_get(of->opts, "fflags", nullptr, 0);
    if (e) {
        const AVOption *o = av_opt_find(of->ctx, "fflags", nullptr, 0, 0);
        if (!o)
            return;
        av_opt_eval_flags(of->ctx, o, e->value, &format_flags);
    }
    e = av_dict_get(ost->encoder_opts, "flags", nullptr, 0);
    if (e) {
        const AVOption *o = av_opt_find(ost->enc_ctx, "flags", nullptr, 0, 0);
        if (!o)
            return;
        av_opt_eval_flags(ost->enc_ctx, o, e->value, &codec_flags);
    }

    // sizeof already counts the identifier's terminating zero, so the 2 covers the space with a
    // byte to spare. The shorter "Lavc " form fits as well.
    size_t len = sizeof(LIBAVCODEC_IDENT) + strlen(ost->enc->name) + 2;
    char *encoder_string = static_cast<char *>(av_mallocz(len));
    if (!encoder_string)
        exit_program(1);
    if (!(format_flags & AVFMT_FLAG_BITEXACT) && !(codec_flags & AV_CODEC_FLAG_BITEXACT))
        av_strlcpy(encoder_string, LIBAVCODEC_IDENT " ", len);
    else
        av_strlcpy(encoder_string, "Lavc ", len);
    av_strlcat(encoder_string, ost->enc->name, len);
    // The dictionary takes over encoder_string, so it is not freed here.
    av_dict_set(&ost->st->metadata, "encoder", encoder_string, AV_DICT_DONT_STRDUP_VAL | AV_DICT_DONT_OVERWRITE);
}

// The sign of enc_timebase.num selects the source: positive is an explicit time base, negative
// asks for the input stream's, and zero takes the caller's default. A negative value without an
// input stream warns and falls back to the default too.
void init_encoder_time_base(OutputStream *ost, AVRational default_time_base)
{
    InputStream *ist = get_input_stream(ost);
    AVCodecContext *enc_ctx = ost->enc_ctx;

    if (ost->enc_timebase.num > 0) {
        enc_ctx->time_base = ost->enc_timebase;
        return;
    }
    if (ost->enc_timebase.num < 0) {
        if (ist) {
            enc_ctx->time_base = ist->st->time_base;
            return;
        }
        av_log(output_files[ost->file_index]->ctx, AV_LOG_WARNING,
               "Input stream data not available, using default time base\n");
    }
    enc_ctx->time_base = default_time_base;
}

// Turns a comma-separated list of times into a sorted array in encoder time base units, which
// replaces any list the stream had. An item beginning with "chapters" stands for the start of
// every chapter in the output file. avctx->time_base must be final before the call. Failed memory
// ends the program.
void parse_forced_key_frames(const char *kf, OutputStream *ost, AVCodecContext *avctx)
{
    // Split a copy: the text stays as given for the encoder's "source" test.
    AvPtr<char> text(av_strdup(kf));
    // One item more than there are commas: "1,5,9" has two commas and gives three entries.
    int n = 1;
    for (const char *p = kf; *p; p++)
        if (*p == ',')
            n++;
    int size = n;
    AvPtr<int64_t> pts(static_cast<int64_t *>(av_malloc_array(size, sizeof(int64_t))));
    if (!text || !pts) {
        av_log(nullptr, AV_LOG_FATAL, "Could not allocate forced key frames array.\n");
        exit_program(1);
    }

    int index = 0;
    char *p = text.get();
    for (int i = 0; i < n; i++) {
        char *next = strchr(p, ',');
        if (next)
            *next++ = 0;

        if (!strncmp(p, "chapters", 8)) {
            AVFormatContext *avf = output_files[ost->file_index]->ctx;
            // Keeps the int arithmetic on size from overflowing.
            if (avf->nb_chapters > static_cast<unsigned>(INT_MAX - size)) {
                av_log(nullptr, AV_LOG_FATAL, "Could not allocate forced key frames array.\n");
                exit_program(1);
            }
            // The item had one place reserved and now needs one per chapter. "0,chapters" with 3
            // chapters starts at size 2 and grows to 2 + 3 - 1 = 4. With no chapters the size
            // shrinks by one, possibly to 0, hence the minimum of 1 in the reallocation.
            size += static_cast<int>(avf->nb_chapters) - 1;
            int64_t *grown = static_cast<int64_t *>(av_realloc_array(pts.get(), FFMAX(size, 1), sizeof(int64_t)));
            if (!grown) {
                av_log(nullptr, AV_LOG_FATAL, "Could not allocate forced key frames array.\n");
                exit_program(1);
            }
            // The reallocation has already dealt with the old block, so the owner must forget it
            // before taking the new one; a plain reset would free it a second time.
            pts.release();
            pts.reset(grown);
            // Text after the word is an offset added to every chapter start; without it the offset
            // is 0.
            int64_t t = p[8] ? parse_time_or_die("force_key_frames", p + 8, 1) : 0;
            t = av_rescale_q(t, AV_TIME_BASE_Q, avctx->time_base);
            for (unsigned j = 0; j < avf->nb_chapters; j++) {
                const AVChapter *c = avf->chapters[j];
                pts.get()[index++] = av_rescale_q(c->start, c->time_base, avctx->time_base) + t;
            }
        } else {
            int64_t t = parse_time_or_die("force_key_frames", p, 1);
            pts.get()[index++] = av_rescale_q(t, AV_TIME_BASE_Q, avctx->time_base);
        }
        p = next;
    }

    // Items may come in any order and chapter times are mixed in between, so only sorting puts the
    // list in time order.
    qsort(pts.get(), index, sizeof(int64_t), compare_int64);
    av_freep(&ost->forced_kf_pts);
    ost->forced_kf_count = index;
    ost->forced_kf_pts = pts.release();
}

// Fills the encoder context from the filter sink, the input stream and, for video, the first
// frame, all before the encoder is opened. Audio and video need a configured sink; subtitles do
// without. The frame may be null, in which case the colour fields stay as they are.
int init_output_stream_encode(OutputStream *ost, const AVFrame *frame)
{
    InputStream *ist = get_input_stream(ost);
    AVCodecContext *enc_ctx = ost->enc_ctx;
    AVCodecContext *dec_ctx = nullptr;
    OutputFile *of = output_files[ost->file_index];
    AVFormatContext *oc = of->ctx;
    AVFilterContext *sink = ost->filter ? ost->filter->filter : nullptr;

    set_encoder_id(of, ost);

    // The rotation was applied by the filters, or by the encoder's metadata.
    av_dict_set(&ost->st->metadata, "rotate", nullptr, 0);

    if (ist) {
        ost->st->disposition = ist->st->disposition;
        dec_ctx = ist->dec_ctx;
        enc_ctx->chroma_sample_location = dec_ctx->chroma_sample_location;
    } else {
        unsigned j;
        // Without an input stream there is no disposition to inherit. The stream becomes the
        // default one if it is the only audio or the only video stream in its file.
        for (j = 0; j < oc->nb_streams; j++) {
            AVStream *st = oc->streams[j];
            if (st != ost->st && st->codecpar->codec_type == ost->st->codecpar->codec_type)
                break;
        }
        if (j == oc->nb_streams &&
            (ost->st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO || ost->st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO))
            ost->st->disposition = AV_DISPOSITION_DEFAULT;
    }

    if ((enc_ctx->codec_type == AVMEDIA_TYPE_VIDEO || enc_ctx->codec_type == AVMEDIA_TYPE_AUDIO) && !sink) {
        av_log(nullptr, AV_LOG_ERROR, "Output stream #%d:%d has no configured filter graph.\n", ost->file_index,
               ost->index);
        return AVERROR(EINVAL);
    }

    if (enc_ctx->codec_type == AVMEDIA_TYPE_VIDEO) {
        // A rate set earlier wins; after it come the sink's, the input's forced rate, the
        // container's guess and finally 25. Each step runs only while the numerator is still zero,
        // so the order is the priority.
        if (!ost->frame_rate.num)
            ost->frame_rate = av_buffersink_get_frame_rate(sink);
        if (ist && !ost->frame_rate.num)
            ost->frame_rate = ist->framerate;
        if (ist && !ost->frame_rate.num)
            ost->frame_rate = ist->st->r_frame_rate;
        if (ist && !ost->frame_rate.num) {
            ost->frame_rate = AVRational{25, 1};
            av_log(nullptr, AV_LOG_WARNING,
                   "No information "
                   "about the input framerate is available. Falling "
                   "back to a default value of 25fps for output stream #%d:%d. Use the -r option "
                   "if you want a different framerate.\n",
                   ost->file_index, ost->index);
        }
        // Encoders with a fixed set of rates get the nearest one unless force_fps is set.
        if (ost->enc->supported_framerates && !ost->force_fps) {
            int idx = av_find_nearest_q_idx(ost->frame_rate, ost->enc->supported_framerates);
            ost->frame_rate = ost->enc->supported_framerates[idx];
        }
        // MPEG-4 stores its time resolution in 16 bits, so both terms are brought down to 65535 at
        // most. This follows the choice of a supported rate so that it works on the final value.
        if (enc_ctx->codec_id == AV_CODEC_ID_MPEG4)
            av_reduce(&ost->frame_rate.num, &ost->frame_rate.den, ost->frame_rate.num, ost->frame_rate.den, 65535);
    }

    switch (enc_ctx->codec_type) {
    case AVMEDIA_TYPE_AUDIO: {
        enc_ctx->sample_fmt = static_cast<AVSampleFormat>(av_buffersink_get_format(sink));
        if (dec_ctx)
            enc_ctx->bits_per_raw_sample =
                FFMIN(dec_ctx->bits_per_raw_sample, av_get_bytes_per_sample(enc_ctx->sample_fmt) << 3);
        enc_ctx->sample_rate = av_buffersink_get_sample_rate(sink);
        // Releases the layout held so far before the sink's layout is written over it.
        av_channel_layout_uninit(&enc_ctx->ch_layout);
        int ret = av_buffersink_get_ch_layout(sink, &enc_ctx->ch_layout);
        if (ret < 0)
            return ret;
        // Audio time counts samples by default, so at 48000 Hz one tick is 1/48000 s.
        init_encoder_time_base(ost, av_make_q(1, enc_ctx->sample_rate));
        break;
    }
    case AVMEDIA_TYPE_VIDEO: {
        init_encoder_time_base(ost, av_inv_q(ost->frame_rate));
        // An unknown frame rate has numerator 0, and its inverse then has denominator 0. The
        // sink's time base takes the place of such an unusable value.
        if (!(enc_ctx->time_base.num && enc_ctx->time_base.den))
            enc_ctx->time_base = av_buffersink_get_time_base(sink);
        // A tick below a millisecond means more than 1000 frames a second. The warning is limited
        // to the sync methods that would fill such a rate with frames.
        if (av_q2d(enc_ctx->time_base) < 0.001 && video_sync_method != VSYNC_PASSTHROUGH &&
            (video_sync_method == VSYNC_CFR || video_sync_method == VSYNC_VSCFR ||
             (video_sync_method == VSYNC_AUTO && !(oc->oformat->flags & AVFMT_VARIABLE_FPS)))) {
            av_log(oc, AV_LOG_WARNING,
                   "Frame rate very high for a muxer not efficiently supporting it.\n"
                   "Please consider specifying a lower framerate, a different muxer or -vsync 2\n");
        }
        // Times already in the list are in microseconds and are converted here.
        // parse_forced_key_frames below stores its times in encoder units directly, so this loop
        // has to stay ahead of it or they would be converted twice.
        for (int j = 0; j < ost->forced_kf_count; j++)
            ost->forced_kf_pts[j] = av_rescale_q(ost->forced_kf_pts[j], AV_TIME_BASE_Q, enc_ctx->time_base);

        enc_ctx->width = av_buffersink_get_w(sink);
        enc_ctx->height = av_buffersink_get_h(sink);
        // A requested display ratio is turned into a pixel ratio: 16:9 at 720x576 gives 16 * 576 /
        // (9 * 720) = 64:45. Without a request the sink's pixel ratio is used, and stream and
        // encoder get the same value.
        enc_ctx->sample_aspect_ratio = ost->st->sample_aspect_ratio =
            ost->frame_aspect_ratio.num
                ? av_mul_q(ost->frame_aspect_ratio, AVRational{enc_ctx->height, enc_ctx->width})
                : av_buffersink_get_sample_aspect_ratio(sink);

        enc_ctx->pix_fmt = static_cast<AVPixelFormat>(av_buffersink_get_format(sink));
        const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(enc_ctx->pix_fmt);
        if (dec_ctx && desc)
            enc_ctx->bits_per_raw_sample = FFMIN(dec_ctx->bits_per_raw_sample, desc->comp[0].depth);

        enc_ctx->framerate = ost->frame_rate;
        ost->st->avg_frame_rate = ost->frame_rate;

        // The pictures keep the colours' description the filters left them:
        // a brightness change or a drawn text leave the source's. What the
        // options asked for is set when the encoder opens and wins.
        if (frame) {
            if (enc_ctx->color_range == AVCOL_RANGE_UNSPECIFIED)
                enc_ctx->color_range = frame->color_range;
            if (enc_ctx->color_primaries == AVCOL_PRI_UNSPECIFIED)
                enc_ctx->color_primaries = frame->color_primaries;
            if (enc_ctx->color_trc == AVCOL_TRC_UNSPECIFIED)
                enc_ctx->color_trc = frame->color_trc;
            if (enc_ctx->colorspace == AVCOL_SPC_UNSPECIFIED)
                enc_ctx->colorspace = frame->colorspace;
            if (frame->chroma_location != AVCHROMA_LOC_UNSPECIFIED)
                enc_ctx->chroma_sample_location = frame->chroma_location;
        }

        // The decoder's bit depth describes only pictures that kept its size and pixel format.
        // Otherwise, or without a decoder, the global setting replaces it.
        if (!dec_ctx || enc_ctx->width != dec_ctx->width || enc_ctx->height != dec_ctx->height ||
            enc_ctx->pix_fmt != dec_ctx->pix_fmt)
            enc_ctx->bits_per_raw_sample = frame_bits_per_raw_sample;

        if (ost->forced_keyframes) {
            if (!strncmp(ost->forced_keyframes, "expr:", 5)) {
                int ret = av_expr_parse(&ost->forced_keyframes_pexpr, ost->forced_keyframes + 5,
                                        forced_keyframes_const_names, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
                if (ret < 0) {
                    av_log(nullptr, AV_LOG_ERROR, "Invalid force_key_frames expression '%s'\n",
                           ost->forced_keyframes + 5);
                    return ret;
                }
                // The counters start at zero, while the previous forced frame is NAN because there
                // has been none for the expression to refer to.
                ost->forced_keyframes_expr_const_values[FKF_N] = 0;
                ost->forced_keyframes_expr_const_values[FKF_N_FORCED] = 0;
                ost->forced_keyframes_expr_const_values[FKF_PREV_FORCED_N] = NAN;
                ost->forced_keyframes_expr_const_values[FKF_PREV_FORCED_T] = NAN;
            } else if (strncmp(ost->forced_keyframes, "source", 6)) {
                // "source" is handled by the encoder, frame by frame.
                parse_forced_key_frames(ost->forced_keyframes, ost, ost->enc_ctx);
            }
        }
        break;
    }
    case AVMEDIA_TYPE_SUBTITLE:
        // Subtitle times are handled in microseconds, whatever the input's time base is.
        enc_ctx->time_base = AV_TIME_BASE_Q;
        // Bitmap subtitles are placed on a canvas, so an encoder without a size of its own gets
        // the input stream's.
        if (!enc_ctx->width && ist) {
            enc_ctx->width = ist->st->codecpar->width;
            enc_ctx->height = ist->st->codecpar->height;
        }
        break;
    default:
        break;
    }

    // Read after the switch, when the encoder time base is settled.
    ost->mux_timebase = enc_ctx->time_base;
    return 0;
}

// Sets up a stream whose packets are copied without decoding. The input's parameters make a round
// trip through enc_ctx, so that encoder options can change them, then land in ref_par and from
// there in the output stream. An input stream is required; the caller checks for one.
int init_output_stream_streamcopy(OutputStream *ost)
{
    OutputFile *of = output_files[ost->file_index];
    InputStream *ist = get_input_stream(ost);
    AVCodecParameters *par_dst = ost->st->codecpar;
    AVCodecParameters *par_src = ost->ref_par;
    // Saved now because copying the parameters below overwrites the field; a tag set beforehand
    // has to survive that.
    uint32_t codec_tag = par_dst->codec_tag;

    int ret = avcodec_parameters_to_context(ost->enc_ctx, ist->st->codecpar);
    if (ret >= 0)
        ret = av_opt_set_dict(ost->enc_ctx, &ost->encoder_opts);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_FATAL, "Error setting up codec context options.\n");
        return ret;
    }
    ret = avcodec_parameters_from_context(par_src, ost->enc_ctx);
    if (ret < 0)
        return ret;

    if (!codec_tag) {
        unsigned int codec_tag_tmp;
        const AVCodecTag *const *tags = of->ctx->oformat->codec_tag;
        // Without a preset tag the source's is kept if the format has no tag table, if the table
        // gives that tag the same codec, or if it has no tag for this codec. Otherwise the tag
        // stays 0 and the muxer picks its own, as the source's tag could mean something else in
        // this container.
        if (!tags || av_codec_get_id(tags, par_src->codec_tag) == par_src->codec_id ||
            !av_codec_get_tag2(tags, par_src->codec_id, &codec_tag_tmp))
            codec_tag = par_src->codec_tag;
    }

    ret = avcodec_parameters_copy(par_dst, par_src);
    if (ret < 0)
        return ret;
    par_dst->codec_tag = codec_tag;

    // A rate given for the output comes first, then the input's forced one. For video the average
    // rate is overwritten further down with the input stream's.
    if (!ost->frame_rate.num)
        ost->frame_rate = ist->framerate;
    ost->st->avg_frame_rate = ost->frame_rate;

    ret = avformat_transfer_internal_stream_timing_info(of->ctx->oformat, ost->st, ist->st,
                                                        static_cast<AVTimebaseSource>(copy_tb));
    if (ret < 0)
        return ret;

    // Time base with common factors removed.
    if (ost->st->time_base.num <= 0 || ost->st->time_base.den <= 0)
        ost->st->time_base = av_add_q(av_stream_get_codec_timebase(ost->st), AVRational{0, 1});

    // The input's duration is a hint for the muxer.
    if (ost->st->duration <= 0 && ist->st->duration > 0)
        ost->st->duration = av_rescale_q(ist->st->duration, ist->st->time_base, ost->st->time_base);

    ost->st->disposition = ist->st->disposition;

    // Copied packets still hold unrotated pictures, so the display matrix must be carried over
    // unchanged.
    ret = copy_stream_side_data(ost->st, ist->st, false);
    if (ret < 0)
        return ret;

    // Runs after the side data copy because new data of the same type replaces the old matrix. The
    // sign is flipped: an override of 90 is stored as a rotation of -90.
    if (ost->rotate_overridden) {
        uint8_t *sd = av_stream_new_side_data(ost->st, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9);
        if (sd)
            av_display_rotation_set(reinterpret_cast<int32_t *>(sd), -ost->rotate_override_value);
    }

    switch (par_dst->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        // 256 stands for unchanged volume; any other value would need decoded samples, which a
        // copy does not have.
        if (audio_volume != 256) {
            av_log(nullptr, AV_LOG_FATAL, "-acodec copy and -vol are incompatible (frames are not decoded)\n");
            exit_program(1);
        }
        // These MP3 values, and whatever AC-3 carries, are cleared so that the muxer does not take
        // them for a fixed block size.
        if ((par_dst->block_align == 1 || par_dst->block_align == 1152 || par_dst->block_align == 576) &&
            par_dst->codec_id == AV_CODEC_ID_MP3)
            par_dst->block_align = 0;
        if (par_dst->codec_id == AV_CODEC_ID_AC3)
            par_dst->block_align = 0;
        break;
    case AVMEDIA_TYPE_VIDEO: {
        AVRational sar;
        // The pixel ratio comes from the option, then the input container, then the codec
        // parameters. An option of 4:3 at 720x576 gives 4 * 576 / (3 * 720) = 16:15. The coded
        // stream may still state another ratio, hence the warning.
        if (ost->frame_aspect_ratio.num) {
            sar = av_mul_q(ost->frame_aspect_ratio, AVRational{par_dst->height, par_dst->width});
            av_log(nullptr, AV_LOG_WARNING,
                   "Overriding aspect ratio "
                   "with stream copy may produce invalid files\n");
        } else if (ist->st->sample_aspect_ratio.num) {
            sar = ist->st->sample_aspect_ratio;
        } else {
            sar = par_src->sample_aspect_ratio;
        }
        ost->st->sample_aspect_ratio = par_dst->sample_aspect_ratio = sar;
        ost->st->avg_frame_rate = ist->st->avg_frame_rate;
        ost->st->r_frame_rate = ist->st->r_frame_rate;
        break;
    }
    default:
        break;
    }

    // Copied packets have no encoder time base, so the input stream's is recorded instead.
    ost->mux_timebase = ist->st->time_base;
    return 0;
}

// Chains the stream's bitstream filters: the first reads the output stream's parameters and time
// base, each later one reads what its predecessor gives out. The last one's result is written back
// to the stream, so this has to run after the stream is set up and before the header is written.
int init_output_bsfs(OutputStream *ost)
{
    if (!ost->nb_bitstream_filters)
        return 0;

    for (int i = 0; i < ost->nb_bitstream_filters; i++) {
        AVBSFContext *ctx = ost->bsf_ctx[i];
        int ret = avcodec_parameters_copy(ctx->par_in, i ? ost->bsf_ctx[i - 1]->par_out : ost->st->codecpar);
        if (ret < 0)
            return ret;
        ctx->time_base_in = i ? ost->bsf_ctx[i - 1]->time_base_out : ost->st->time_base;

        // Initialising fills par_out and time_base_out, which the next turn reads, so the filters
        // must be initialised in order.
        ret = av_bsf_init(ctx);
        if (ret < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Error initializing bitstream filter: %s\n", ctx->filter->name);
            return ret;
        }
    }

    AVBSFContext *last = ost->bsf_ctx[ost->nb_bitstream_filters - 1];
    int ret = avcodec_parameters_copy(ost->st->codecpar, last->par_out);
    if (ret < 0)
        return ret;
    ost->st->time_base = last->time_base_out;
    return 0;
}

// "-disposition" flag names and their bits.
const AVOption disposition_opts[] = {
    {"disposition", nullptr, 0, AV_OPT_TYPE_FLAGS, {.i64 = 0}, static_cast<double>(INT64_MIN), static_cast<double>(INT64_MAX), 0, "flags"},
    {"default", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = AV_DISPOSITION_DEFAULT}, 0, 0, 0, "flags"},
    {"dub", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = AV_DISPOSITION_DUB}, 0, 0, 0, "flags"},
    {"original", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = AV_DISPOSITION_ORIGINAL}, 0, 0, 0, "flags"},
    {"comment", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = AV_DISPOSITION_COMMENT}, 0, 0, 0, "flags"},
    {"lyrics", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = AV_DISPOSITION_LYRICS}, 0, 0, 0, "flags"},
    {"karaoke", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = AV_DISPOSITION_KARAOKE}, 0, 0, 0, "flags"},
    {"forced", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = AV_DISPOSITION_FORCED}, 0, 0, 0, "flags"},
    {"hearing_impaired", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = AV_DISPOSITION_HEARING_IMPAIRED}, 0, 0, 0, "flags"},
    {"visual_impaired", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = AV_DISPOSITION_VISUAL_IMPAIRED}, 0, 0, 0, "flags"},
    {"clean_effects", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = AV_DISPOSITION_CLEAN_EFFECTS}, 0, 0, 0, "flags"},
    {"attached_pic", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = AV_DISPOSITION_ATTACHED_PIC}, 0, 0, 0, "flags"},
    {"captions", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = AV_DISPOSITION_CAPTIONS}, 0, 0, 0, "flags"},
    {"descriptions", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = AV_DISPOSITION_DESCRIPTIONS}, 0, 0, 0, "flags"},
    {"dependent", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = AV_DISPOSITION_DEPENDENT}, 0, 0, 0, "flags"},
    {"metadata", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = AV_DISPOSITION_METADATA}, 0, 0, 0, "flags"},
    {nullptr, nullptr, 0, AV_OPT_TYPE_FLAGS, {.i64 = 0}, 0, 0, 0, nullptr},
};

// Lets the option parser read disposition names without a real object: the caller passes the
// address of a pointer to this class, which is the layout the parser expects.
const AVClass disposition_class = {
    "", av_default_item_name, disposition_opts, LIBAVUTIL_VERSION_INT,
};

// The encoders' own option defaults are private in these libraries. What they
// leave in a fresh context tells: the generic audio bit rate (no defaults of
// their own) or 0 (no bit rate of their own). Both get the engine's default.
bool has_own_bit_rate(AVCodecContext *enc_ctx)
{
    // If the generic default is 128000, a context holding 128000 or 0 has no rate of its own,
    // while one holding 64000 does. If the option cannot be found, any rate other than zero counts
    // as the encoder's own.
    const AVOption *o = av_opt_find(enc_ctx, "ab", nullptr, 0, 0);
    return enc_ctx->bit_rate != 0 && (!o || enc_ctx->bit_rate != o->default_val.i64);
}

// A rate given under either name, "b" or "ab", stops the default from being added. It must be
// asked before the encoder opens, while the options are still in the dictionary.
bool needs_default_audio_bit_rate(OutputStream *ost)
{
    return ost->enc->type == AVMEDIA_TYPE_AUDIO && !has_own_bit_rate(ost->enc_ctx) &&
           !av_dict_get(ost->encoder_opts, "b", nullptr, 0) && !av_dict_get(ost->encoder_opts, "ab", nullptr, 0);
}

// Called after each header but returns at once until all output files have theirs, so the
// description is made when the last one is written. It covers only the outputs whose format is
// "rtp"; without one nothing is written.
void print_sdp()
{
    for (int i = 0; i < nb_output_files; i++)
        if (!output_files[i]->header_written)
            return;

    AvPtr<AVFormatContext *> avc(static_cast<AVFormatContext **>(av_malloc_array(nb_output_files, sizeof(AVFormatContext *))));
    if (!avc)
        exit_program(1);
    // j counts the RTP outputs packed at the front of the array, so it can be smaller than the
    // number of files.
    int j = 0;
    for (int i = 0; i < nb_output_files; i++)
        if (!strcmp(output_files[i]->ctx->oformat->name, "rtp"))
            avc.get()[j++] = output_files[i]->ctx;
    if (!j)
        return;

    std::unique_ptr<char[]> sdp(new char[16384]);
    sdp[0] = 0;
    av_sdp_create(avc.get(), j, sdp.get(), 16384);

    if (!sdp_filename) {
        assert_side_file_is_free("pipe:", "SDP file");
        printf("SDP:\n%s\n", sdp.get());
        fflush(stdout);
    } else {
        AVIOContext *sdp_pb = nullptr;
        assert_side_file_is_free(sdp_filename, "SDP file");
        if (avio_open2(&sdp_pb, sdp_filename, AVIO_FLAG_WRITE, &int_cb, nullptr) < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Failed to open sdp file '%s'\n", sdp_filename);
        } else {
            // A run refused later removes it with its other files.
            note_side_file(sdp_filename, "SDP file");
            avio_printf(sdp_pb, "SDP:\n%s", sdp.get());
            avio_closep(&sdp_pb);
            av_freep(&sdp_filename);
        }
    }
}

} // namespace

// Returns nullptr for a negative source_index, the mark of an output with no single input behind
// it, such as one from a graph with several inputs. Callers have to handle that.
InputStream *get_input_stream(OutputStream *ost)
{
    if (ost->source_index >= 0)
        return input_streams[ost->source_index];
    return nullptr;
}

// The decoder calls this with its possible formats, ending in AV_PIX_FMT_NONE. The first hardware
// format that matches the stream's acceleration and device type wins; failing that, the first
// software format does. Returning AV_PIX_FMT_NONE makes the decoder fail.
enum AVPixelFormat get_format(AVCodecContext *s, const enum AVPixelFormat *pix_fmts) noexcept
{
    InputStream *ist = static_cast<InputStream *>(s->opaque);
    const enum AVPixelFormat *p;

    for (p = pix_fmts; *p != AV_PIX_FMT_NONE; p++) {
        const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(*p);
        // Reaching a software format ends the search, and the return below hands it out as the
        // fallback.
        if (!desc || !(desc->flags & AV_PIX_FMT_FLAG_HWACCEL))
            break;

        const AVCodecHWConfig *config = nullptr;
        if (ist->hwaccel_id == HWACCEL_GENERIC || ist->hwaccel_id == HWACCEL_AUTO) {
            for (int i = 0;; i++) {
                config = avcodec_get_hw_config(s->codec, i);
                if (!config)
                    break;
                if (!(config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX))
                    continue;
                if (config->pix_fmt == *p)
                    break;
            }
        }
        // config stays null when acceleration is off or no configuration fits, so the loop moves
        // on to the next format.
        if (!config || config->device_type != ist->hwaccel_device_type)
            continue;

        if (hwaccel_decode_init(s) < 0) {
            // An explicit request must not slip into software decoding unnoticed, so it fails. In
            // automatic mode the next format is tried.
            if (ist->hwaccel_id == HWACCEL_GENERIC) {
                av_log(nullptr, AV_LOG_FATAL,
                       "%s hwaccel requested for input stream #%d:%d, "
                       "but cannot be initialized.\n",
                       av_hwdevice_get_type_name(config->device_type), ist->file_index, ist->st->index);
                return AV_PIX_FMT_NONE;
            }
            continue;
        }

        // The decoder gets its own reference because it releases hw_frames_ctx itself.
        if (ist->hw_frames_ctx) {
            s->hw_frames_ctx = av_buffer_ref(ist->hw_frames_ctx);
            if (!s->hw_frames_ctx)
                return AV_PIX_FMT_NONE;
        }
        if (ist->hwaccel_get_buffer)
            s->get_buffer2 = get_buffer;

        // get_buffer compares frames with this format to decide which allocator serves them.
        ist->hwaccel_pix_fmt = *p;
        break;
    }

    return *p;
}

// Uses the acceleration's allocator only for frames in the chosen hardware format. After a
// fallback to software the formats differ, and the library's default allocator serves the frame.
int get_buffer(AVCodecContext *s, AVFrame *frame, int flags) noexcept
{
    InputStream *ist = static_cast<InputStream *>(s->opaque);

    if (ist->hwaccel_get_buffer && frame->format == ist->hwaccel_pix_fmt)
        return ist->hwaccel_get_buffer(s, frame, flags);

    return avcodec_default_get_buffer2(s, frame, flags);
}

// Opens the decoder if the stream needs one; otherwise only the expected timestamps are reset. On
// failure the reason is written to error, and the caller prints it.
int init_input_stream(int ist_index, char *error, int error_len)
{
    InputStream *ist = input_streams[ist_index];

    if (ist->decoding_needed) {
        const AVCodec *codec = ist->dec;
        char err[AV_ERROR_MAX_STRING_SIZE];
        if (!codec) {
            snprintf(error, error_len, "Decoder (codec %s) not found for input stream #%d:%d",
                     avcodec_get_name(ist->dec_ctx->codec_id), ist->file_index, ist->st->index);
            return AVERROR(EINVAL);
        }

        // Both callbacks find their stream through opaque, so it is set before the decoder is
        // opened and can call them.
        ist->dec_ctx->opaque = ist;
        ist->dec_ctx->get_format = get_format;
        // The libraries' own allocator serves every stream without a frame
        // allocator of its acceleration.
        if (ist->hwaccel_get_buffer)
            ist->dec_ctx->get_buffer2 = get_buffer;
#if LIBAVCODEC_VERSION_MAJOR < 60
        // Both callbacks are safe on a frame thread. Unmarked, a custom
        // callback makes the frame threads hand each picture's set-up back to
        // this thread, which then waits for every thread to start its
        // picture before it may read on: the cores idle at small pictures.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        ist->dec_ctx->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif

        if (ist->dec_ctx->codec_id == AV_CODEC_ID_DVB_SUBTITLE && (ist->decoding_needed & DECODING_FOR_OST)) {
            // Only a default: a value the user gave for this option is kept.
            av_dict_set(&ist->decoder_opts, "compute_edt", "1", AV_DICT_DONT_OVERWRITE);
            if (ist->decoding_needed & DECODING_FOR_FILTER)
                av_log(nullptr, AV_LOG_WARNING,
                       "Warning using DVB subtitles for filtering and output at the same time is not fully "
                       "supported, also see -compute_edt [0|1]\n");
        }

        // Subtitle text is always ASS in these libraries ("sub_text_format"
        // is gone).
        ist->dec_ctx->pkt_timebase = ist->st->time_base;

        // The number of threads is left to the library unless the user chose it.
        if (!av_dict_get(ist->decoder_opts, "threads", nullptr, 0))
            av_dict_set(&ist->decoder_opts, "threads", "auto", 0);
        // Attached pictures are single frames: threads only add latency.
        if (ist->st->disposition & AV_DISPOSITION_ATTACHED_PIC)
            av_dict_set(&ist->decoder_opts, "threads", "1", 0);

        // Has to come before avcodec_open2, which needs the device context in place.
        int ret = hw_device_setup_for_decode(ist);
        if (ret < 0) {
            snprintf(error, error_len, "Device setup failed for decoder on input stream #%d:%d : %s", ist->file_index,
                     ist->st->index, error_text(ret, err, sizeof(err)));
            return ret;
        }

        if ((ret = avcodec_open2(ist->dec_ctx, codec, &ist->decoder_opts)) < 0) {
            if (ret == AVERROR_EXPERIMENTAL)
                abort_codec_experimental();
            snprintf(error, error_len, "Error while opening decoder for input stream #%d:%d : %s", ist->file_index,
                     ist->st->index, error_text(ret, err, sizeof(err)));
            return ret;
        }
        // Opening removes the options it recognised, so whatever is left was not understood by the
        // decoder.
        assert_avoptions(ist->decoder_opts);
    }

    ist->next_pts = AV_NOPTS_VALUE;
    ist->next_dts = AV_NOPTS_VALUE;
    return 0;
}

// Runs each time one stream becomes ready and returns 0 without doing anything while another
// stream of the file is not. The last stream triggers the header; a file without streams passes
// the loop immediately.
int check_init_output_file(OutputFile *of, int file_index)
{
    for (unsigned i = 0; i < of->ctx->nb_streams; i++) {
        // A file's streams lie next to each other in the global array, beginning at ost_index.
        OutputStream *ost = output_streams[of->ost_index + i];
        if (!ost->initialized)
            return 0;
    }

    // Set before the header is written so that blocking output can already be interrupted.
    of->ctx->interrupt_callback = int_cb;

    // The SDP is written once every header is: its place is checked before
    // the first, since a run ended after an RTP header leaks that muxer's
    // buffer (only its trailer frees it).
    if (sdp_filename || want_sdp) {
        for (int i = 0; i < nb_output_files; i++)
            if (!strcmp(output_files[i]->ctx->oformat->name, "rtp")) {
                assert_side_file_is_free(sdp_filename ? sdp_filename : "pipe:", "SDP file");
                break;
            }
    }

    int ret = avformat_write_header(of->ctx, &of->opts);
    if (ret < 0) {
        end_run_if_write_refused();
        char err[AV_ERROR_MAX_STRING_SIZE];
        av_log(nullptr, AV_LOG_ERROR, "Could not write header for output file #%d (incorrect codec parameters ?): %s\n",
               file_index, error_text(ret, err, sizeof(err)));
        return ret;
    }
    // Must be set before print_sdp is called, since that function looks at this mark in every
    // file.
    of->header_written = 1;

    av_dump_format(of->ctx, file_index, of->ctx->url, 1);

    if (sdp_filename || want_sdp)
        print_sdp();

    // Flush the packets queued while the header was pending.
    for (unsigned i = 0; i < of->ctx->nb_streams; i++) {
        OutputStream *ost = output_streams[of->ost_index + i];
        if (!ost->muxing_queue)
            continue;

        // Nothing has been muxed yet: the muxer's time base can be used as is.
        if (!av_fifo_can_read(ost->muxing_queue))
            ost->mux_timebase = ost->st->time_base;

        AVPacket *queued;
        // Packets leave the queue in the order they arrived, and pkt takes over each pointer for
        // one turn of the loop. They count in the mux_timebase recorded earlier, which is why only
        // an empty queue lets it be changed above.
        while (av_fifo_read(ost->muxing_queue, &queued, 1) >= 0) {
            PacketPtr pkt(queued);
            write_packet(of, pkt.get(), ost, 1);
        }
    }

    return 0;
}

namespace {

// Carries one output stream through set-up, opening, parameters, disposition and bitstream
// filters, then tries the file's header. Some failures return without writing to error;
// init_output_stream adds a text for those.
int open_output_stream(OutputStream *ost, const AVFrame *frame, char *error, int error_len)
{
    int ret = 0;
    char err[AV_ERROR_MAX_STRING_SIZE];

    if (ost->encoding_needed) {
        const AVCodec *codec = ost->enc;
        AVCodecContext *dec = nullptr;
        InputStream *ist;

        ret = init_output_stream_encode(ost, frame);
        if (ret < 0)
            return ret;

        if ((ist = get_input_stream(ost)))
            dec = ist->dec_ctx;
        if (dec && dec->subtitle_header) {
            // The header is text: keep a terminating zero.
            ost->enc_ctx->subtitle_header = static_cast<uint8_t *>(av_mallocz(dec->subtitle_header_size + 1));
            if (!ost->enc_ctx->subtitle_header)
                return AVERROR(ENOMEM);
            memcpy(ost->enc_ctx->subtitle_header, dec->subtitle_header, dec->subtitle_header_size);
            ost->enc_ctx->subtitle_header_size = dec->subtitle_header_size;
        }
        // Defaults go into the dictionary before opening and only where the user gave nothing.
        if (!av_dict_get(ost->encoder_opts, "threads", nullptr, 0))
            av_dict_set(&ost->encoder_opts, "threads", "auto", 0);
        if (needs_default_audio_bit_rate(ost))
            av_dict_set(&ost->encoder_opts, "b", "128000", 0);

        AVFilterContext *sink = ost->filter ? ost->filter->filter : nullptr;
        AVBufferRef *sink_frames = sink ? av_buffersink_get_hw_frames_ctx(sink) : nullptr;
        // If the graph ends in hardware frames of the format the sink delivers, the encoder shares
        // their frames context and so reads them directly. Otherwise a listed device is looked up
        // for it.
        if (sink_frames &&
            reinterpret_cast<AVHWFramesContext *>(sink_frames->data)->format == av_buffersink_get_format(sink)) {
            ost->enc_ctx->hw_frames_ctx = av_buffer_ref(sink_frames);
            if (!ost->enc_ctx->hw_frames_ctx)
                return AVERROR(ENOMEM);
        } else {
            ret = hw_device_setup_for_encode(ost);
            if (ret < 0) {
                snprintf(error, error_len, "Device setup failed for encoder on output stream #%d:%d : %s",
                         ost->file_index, ost->index, error_text(ret, err, sizeof(err)));
                return ret;
            }
        }

        if ((ret = avcodec_open2(ost->enc_ctx, codec, &ost->encoder_opts)) < 0) {
            if (ret == AVERROR_EXPERIMENTAL)
                abort_codec_experimental();
            snprintf(error, error_len,
                     "Error while opening encoder for output stream #%d:%d - "
                     "maybe incorrect parameters such as bit_rate, rate, width or height",
                     ost->file_index, ost->index);
            return ret;
        }
        // The frame size is known only once the encoder is open. An encoder that takes fixed
        // sizes, say 1024 samples, then receives blocks of exactly that length from the sink.
        if (sink && ost->enc->type == AVMEDIA_TYPE_AUDIO &&
            !(ost->enc->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            av_buffersink_set_frame_size(sink, ost->enc_ctx->frame_size);
        assert_avoptions(ost->encoder_opts);
        // Catches a rate like 128 written for 128k. Codec 2 is left out because it really works
        // below 1000 bits/s.
        if (ost->enc_ctx->bit_rate && ost->enc_ctx->bit_rate < 1000 && ost->enc_ctx->codec_id != AV_CODEC_ID_CODEC2)
            av_log(nullptr, AV_LOG_WARNING,
                   "The bitrate parameter is set too low."
                   " It takes bits/s as argument, not kbits/s\n");

        // Done after opening because the encoder adds its extradata and final settings at that
        // point.
        ret = avcodec_parameters_from_context(ost->st->codecpar, ost->enc_ctx);
        if (ret < 0) {
            av_log(nullptr, AV_LOG_FATAL, "Error initializing the output stream codec context.\n");
            exit_program(1);
        }

        // Side data the encoder produced on opening goes to the stream first; the input's items
        // follow and replace those of the same type.
        for (int i = 0; i < ost->enc_ctx->nb_coded_side_data; i++) {
            const AVPacketSideData *sd_src = &ost->enc_ctx->coded_side_data[i];
            uint8_t *dst_data = av_stream_new_side_data(ost->st, sd_src->type, sd_src->size);
            if (!dst_data)
                return AVERROR(ENOMEM);
            memcpy(dst_data, sd_src->data, sd_src->size);
        }

        // Rotated frames were turned upright by the filters.
        if (ist) {
            // With autorotate the copied matrix is set to no rotation; keeping the input's would
            // make players turn the pictures a second time.
            ret = copy_stream_side_data(ost->st, ist->st, ist->autorotate);
            if (ret < 0)
                return ret;
        }

        // Time base with common factors removed.
        if (ost->st->time_base.num <= 0 || ost->st->time_base.den <= 0)
            ost->st->time_base = av_add_q(ost->enc_ctx->time_base, AVRational{0, 1});

        // The input's duration is a hint for the muxer.
        if (ost->st->duration <= 0 && ist && ist->st->duration > 0)
            ost->st->duration = av_rescale_q(ist->st->duration, ist->st->time_base, ost->st->time_base);
    } else if (ost->stream_copy && get_input_stream(ost)) {
        ret = init_output_stream_streamcopy(ost);
        if (ret < 0)
            return ret;
    }

    // Evaluated on top of the disposition set above: "+forced" adds to an inherited default flag,
    // while "forced" alone replaces it. That is why it comes after both set-up paths.
    if (ost->disposition) {
        const AVClass *pclass = &disposition_class;
        ret = av_opt_eval_flags(&pclass, &disposition_opts[0], ost->disposition, &ost->st->disposition);
        if (ret < 0)
            return ret;
    }

    ret = init_output_bsfs(ost);
    if (ret < 0)
        return ret;

    // Has to be set before the header check, which counts this stream among the ready ones.
    ost->initialized = 1;

    ret = check_init_output_file(output_files[ost->file_index], ost->file_index);
    if (ret < 0)
        snprintf(error, error_len, "Could not write header for output file #%d: %s", ost->file_index,
                 error_text(ret, err, sizeof(err)));
    return ret;
}

} // namespace

// Opens the stream and makes sure a failure leaves a text in error. The buffer is emptied first,
// so an old message cannot pass for the present reason.
int init_output_stream(OutputStream *ost, char *error, int error_len, const AVFrame *frame)
{
    if (error_len > 0)
        *error = 0;
    int ret = open_output_stream(ost, frame, error, error_len);
    // The caller's message ends with the reason: it is never empty.
    if (ret < 0 && error_len > 0 && !*error) {
        char err[AV_ERROR_MAX_STRING_SIZE];
        snprintf(error, error_len, "%s", error_text(ret, err, sizeof(err)));
    }
    return ret;
}

namespace {

// The output position at which the run will have written all it writes from
// input f, in microseconds: the input's length after its own cut, limited by
// each output's -ss, -t and -to; the longest output counts, as the reported
// position is the largest one. Progress is measured against it, so a cut run
// reaches 100 %.
int64_t expected_end_position(const InputFile *f)
{
    const AVFormatContext *ic = f->ctx;
    // The unknown mark is passed on as it is; calculating with it would give a meaningless length.
    if (ic->duration == AV_NOPTS_VALUE)
        return ic->duration;
    const int64_t cut = f->start_time == AV_NOPTS_VALUE ? 0 : f->start_time;
    // A 60 s input cut by 10 s leaves 50 s, and a recording time of 20 s then limits it to 20 s. A
    // cut beyond the end gives 0, not a negative length.
    int64_t length = FFMAX(ic->duration - cut, 0);
    if (f->recording_time != INT64_MAX)
        length = FFMIN(length, f->recording_time);
    // Where the input's first frame lies on the output's timeline: 0 unless
    // -copyts keeps the source times.
    int64_t origin = 0;
    if (copy_ts) {
        origin = cut;
        if (!start_at_zero && ic->start_time != AV_NOPTS_VALUE)
            origin += ic->start_time;
    }
    const int64_t input_end = origin + length;
    if (nb_output_files <= 0)
        return length;
    int64_t longest = 0;
    for (int i = 0; i < nb_output_files; i++) {
        const OutputFile *of = output_files[i];
        const int64_t out_start = of->start_time == AV_NOPTS_VALUE ? 0 : of->start_time;
        int64_t end = input_end;
        if (of->recording_time != INT64_MAX) {
            // A plain duration counts from where output really begins, a stop position from the
            // output's own start. With origin 100 s, no output start and a limit of 10 s, the end
            // is 110 s for a duration but 10 s for a position.
            const int64_t from = of->stop_at_position ? out_start : FFMAX(origin, out_start);
            end = FFMIN(end, from + of->recording_time);
        }
        // Output timestamps begin at the output's -ss.
        longest = FFMAX(longest, end - out_start);
    }
    return longest;
}

} // namespace

// Readies the whole run in a fixed order: sources of graph outputs, start times, decoders, direct
// outputs, programs, expected length and stream-less files. The first failure jumps to the stream
// mapping, so the log shows it even then, and the error text follows it.
int transcode_init()
{
    int ret = 0;
    char error[1024] = {0};

    // A graph with one input: its outputs take that input as their source.
    for (int i = 0; i < nb_filtergraphs; i++) {
        FilterGraph *fg = filtergraphs[i];
        for (int j = 0; j < fg->nb_outputs; j++) {
            OutputFilter *ofilter = fg->outputs[j];
            if (!ofilter->ost || ofilter->ost->source_index >= 0)
                continue;
            if (fg->nb_inputs != 1)
                continue;
            int k;
            // If the graph's input is not in the list, k ends at -1, which get_input_stream reads
            // as no source.
            for (k = nb_input_streams - 1; k >= 0; k--)
                if (fg->inputs[0]->ist == input_streams[k])
                    break;
            ofilter->ost->source_index = k;
        }
    }

    for (int i = 0; i < nb_input_files; i++) {
        InputFile *ifile = input_files[i];
        // Inputs read at their natural speed need the moment the run began, to compare with the
        // clock later.
        if (ifile->rate_emu)
            for (int j = 0; j < ifile->nb_streams; j++)
                input_streams[j + ifile->ist_index]->start = av_gettime_relative();
    }

    for (int i = 0; i < nb_input_streams; i++) {
        if ((ret = init_input_stream(i, error, sizeof(error))) < 0)
            goto dump_format;
    }

    // Streams fed by a filter graph are initialised when frames arrive.
    for (int i = 0; i < nb_output_streams; i++) {
        // Size, format and rate come from the sink, which is not configured before frames reach
        // the graph.
        if (output_streams[i]->filter)
            continue;
        ret = init_output_stream(output_streams[i], error, sizeof(error));
        if (ret < 0)
            goto dump_format;
    }

    // A program is kept while one of its streams is used.
    for (int i = 0; i < nb_input_files; i++) {
        InputFile *ifile = input_files[i];
        for (unsigned j = 0; j < ifile->ctx->nb_programs; j++) {
            AVProgram *p = ifile->ctx->programs[j];
            enum AVDiscard discard = AVDISCARD_ALL;
            for (unsigned k = 0; k < p->nb_stream_indexes; k++) {
                unsigned idx = p->stream_index[k];
                if (idx < static_cast<unsigned>(ifile->nb_streams) && !input_streams[ifile->ist_index + idx]->discard) {
                    discard = AVDISCARD_DEFAULT;
                    break;
                }
            }
            p->discard = discard;
        }
    }

    // The last input's figure stays, truncated to 32 bits as the window
    // reads it (an unknown duration gives a large negative value).
    for (int i = 0; i < nb_input_files; i++) {
        // Without a job nothing is stored, but the loop does no harm.
        TranscodeJob *job = transcode_job;
        int64_t seconds = expected_end_position(input_files[i]) / 1000000;
        if (job)
            job->total_seconds = static_cast<int32_t>(static_cast<uint32_t>(seconds));
    }

    for (int i = 0; i < nb_output_files; i++) {
        AVFormatContext *oc = output_files[i]->ctx;
        // No stream will ever trigger the header of such a file, so it is written here.
        if ((oc->oformat->flags & AVFMT_NOSTREAMS) && oc->nb_streams == 0) {
            ret = check_init_output_file(output_files[i], i);
            if (ret < 0)
                goto dump_format;
        }
    }

dump_format:
    av_log(nullptr, AV_LOG_INFO, "Stream mapping:\n");
    for (int i = 0; i < nb_input_streams; i++) {
        InputStream *ist = input_streams[i];
        for (int j = 0; j < ist->nb_filters; j++) {
            // Simple graphs have one input and one output and appear below as plain stream pairs;
            // only complex ones are listed by their filter inputs.
            if (!filtergraph_is_simple(ist->filters[j]->graph)) {
                av_log(nullptr, AV_LOG_INFO, "  Stream #%d:%d (%s) -> %s", ist->file_index, ist->st->index,
                       ist->dec ? ist->dec->name : "?", ist->filters[j]->name);
                if (nb_filtergraphs > 1)
                    av_log(nullptr, AV_LOG_INFO, " (graph %d)", ist->filters[j]->graph->index);
                av_log(nullptr, AV_LOG_INFO, "\n");
            }
        }
    }

    for (int i = 0; i < nb_output_streams; i++) {
        OutputStream *ost = output_streams[i];

        if (ost->attachment_filename) {
            av_log(nullptr, AV_LOG_INFO, "  File %s -> Stream #%d:%d\n", ost->attachment_filename, ost->file_index,
                   ost->index);
            continue;
        }

        if (ost->filter && !filtergraph_is_simple(ost->filter->graph)) {
            av_log(nullptr, AV_LOG_INFO, "  %s", ost->filter->name);
            if (nb_filtergraphs > 1)
                av_log(nullptr, AV_LOG_INFO, " (graph %d)", ost->filter->graph->index);
            av_log(nullptr, AV_LOG_INFO, " -> Stream #%d:%d (%s)\n", ost->file_index, ost->index,
                   ost->enc ? ost->enc->name : "?");
            continue;
        }

        InputStream *src = get_input_stream(ost);
        if (!src)
            continue;
        av_log(nullptr, AV_LOG_INFO, "  Stream #%d:%d -> #%d:%d", src->file_index, src->st->index, ost->file_index,
               ost->index);
        // Shown only when timing is taken from a stream other than the source.
        if (ost->sync_ist && ost->sync_ist != src)
            av_log(nullptr, AV_LOG_INFO, " [sync #%d:%d]", ost->sync_ist->file_index, ost->sync_ist->st->index);
        if (ost->stream_copy) {
            av_log(nullptr, AV_LOG_INFO, " (copy)");
        } else {
            const AVCodec *in_codec = src->dec;
            const AVCodec *out_codec = ost->enc;
            const char *decoder_name = "?";
            const char *in_codec_name = "?";
            const char *encoder_name = "?";
            const char *out_codec_name = "?";

            if (in_codec) {
                decoder_name = in_codec->name;
                const AVCodecDescriptor *desc = avcodec_descriptor_get(in_codec->id);
                if (desc)
                    in_codec_name = desc->name;
                // A decoder named like its codec is the library's own. H.264 decoded by "h264" and
                // encoded by "libx264" prints as h264 (native) -> h264 (libx264).
                if (!strcmp(decoder_name, in_codec_name))
                    decoder_name = "native";
            }

            if (out_codec) {
                encoder_name = out_codec->name;
                const AVCodecDescriptor *desc = avcodec_descriptor_get(out_codec->id);
                if (desc)
                    out_codec_name = desc->name;
                if (!strcmp(encoder_name, out_codec_name))
                    encoder_name = "native";
            }

            av_log(nullptr, AV_LOG_INFO, " (%s (%s) -> %s (%s))", in_codec_name, decoder_name, out_codec_name,
                   encoder_name);
        }
        av_log(nullptr, AV_LOG_INFO, "\n");
    }

    if (ret) {
        av_log(nullptr, AV_LOG_ERROR, "%s\n", error);
        return ret;
    }

    // Set only on full success; every failure has returned before this.
    transcode_init_done = 1;
    return 0;
}
