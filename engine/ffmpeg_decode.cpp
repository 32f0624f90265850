// Decoding, timestamp bookkeeping, feeding the filter graphs and stream copy.
#include <cinttypes>
#include <cstring>

#include "engine/ffmpeg_loop.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/timestamp.h>
}

namespace {

// Allocates the stream's two reusable frames on first use and returns 0 or AVERROR(ENOMEM).
// decode_audio and decode_video call it before touching either frame; they unreference the frames
// when done but keep the allocations for the next packet.
int ensure_frames(InputStream *ist)
{
    if (!ist->decoded_frame && !(ist->decoded_frame = av_frame_alloc()))
        return AVERROR(ENOMEM);
    if (!ist->filter_frame && !(ist->filter_frame = av_frame_alloc()))
        return AVERROR(ENOMEM);
    return 0;
}

// DTS step of one video frame from the decoder's frame rate, 0 when unknown.
int64_t frame_rate_step(InputStream *ist)
{
    AVCodecContext *dec = ist->dec_ctx;
    // The numerator is a divisor below, so an unset frame rate has to leave here.
    // process_input_packet treats the 0 as an unknown step.
    if (!dec || dec->framerate.num == 0 || dec->framerate.den == 0)
        return 0;
    AVCodecParserContext *parser = av_stream_get_parser(ist->st);
    int ticks_per_frame = dec->ticks_per_frame > 0 ? dec->ticks_per_frame : 1;
    // The step is measured in ticks of the frame. At 25 fps with ticks_per_frame 2, a parser
    // reporting repeat_pict 1 gives 2 ticks, so 1000000 * 2 / 25 / 2 = 40000 microseconds;
    // repeat_pict 2 gives 3 ticks and 60000. Without a parser the ticks cancel out and one plain
    // frame remains.
    int64_t ticks = parser ? parser->repeat_pict + 1 : ticks_per_frame;
    return (static_cast<int64_t>(AV_TIME_BASE) * dec->framerate.den * ticks) / dec->framerate.num / ticks_per_frame;
}

} // namespace

// Sends at most one packet and receives at most one frame. A null pkt skips the sending and asks
// for a further frame of the packet sent before; an empty packet starts draining. The result is 0
// with *got_frame telling whether a frame came out, AVERROR_EOF once the decoder is drained, or
// another negative error.
int decode(AVCodecContext *avctx, AVFrame *frame, int *got_frame, const AVPacket *pkt)
{
    *got_frame = 0;
    if (pkt) {
        // Every frame is received after each packet, so EAGAIN cannot happen.
        int ret = avcodec_send_packet(avctx, pkt);
        // Draining calls send the empty packet again for each remaining frame, and the decoder
        // answers the repeats with AVERROR_EOF. That must not stop the receive below, which still
        // has frames to fetch.
        if (ret < 0 && ret != AVERROR_EOF)
            return ret;
    }
    int ret = avcodec_receive_frame(avctx, frame);
    // EAGAIN means the decoder wants more input first. It is reported as success without a frame,
    // which ends the loop in process_input_packet.
    if (ret < 0 && ret != AVERROR(EAGAIN))
        return ret;
    if (ret >= 0)
        *got_frame = 1;
    return 0;
}

// Counts the outcome of one decoding call and, with exit_on_error, ends the run on an error or a
// corrupt frame. A null ist, as transcode_subtitles passes, leaves out the frame checks and the
// stream's name in the message.
void check_decode_result(InputStream *ist, int *got_output, int ret)
{
    // Index 0 counts successes and index 1 failures. A call that neither failed nor gave output,
    // such as a packet the decoder is still holding, is not counted.
    if (*got_output || ret < 0)
        decode_error_stat[ret < 0]++;
    if (*got_output && ist && ist->decoded_frame &&
        (ist->decoded_frame->decode_error_flags || (ist->decoded_frame->flags & AV_FRAME_FLAG_CORRUPT)))
        decode_concealed_frames++;

    // The user is told which error ended the run.
    if (ret < 0 && exit_on_error) {
        if (ist)
            av_log(nullptr, AV_LOG_FATAL, "Error while decoding stream #%d:%d: %s\n", ist->file_index, ist->st->index,
                   av_err2str(ret));
        exit_program(1);
    }

    if (exit_on_error && *got_output && ist) {
        if (ist->decoded_frame->decode_error_flags || (ist->decoded_frame->flags & AV_FRAME_FLAG_CORRUPT)) {
            av_log(nullptr, AV_LOG_FATAL, "%s: corrupt decoded frame in stream %d\n",
                   input_files[ist->file_index]->ctx->url, ist->st->index);
            exit_program(1);
        }
    }
}

// Tells whether the graph can be configured: each audio or video input must have a format,
// negative meaning not known yet. Inputs of other types do not hold it back, and a graph without
// inputs passes.
int ifilter_has_all_input_formats(FilterGraph *fg)
{
    for (int i = 0; i < fg->nb_inputs; i++) {
        if (fg->inputs[i]->format < 0 &&
            (fg->inputs[i]->type == AVMEDIA_TYPE_AUDIO || fg->inputs[i]->type == AVMEDIA_TYPE_VIDEO))
            return 0;
    }
    return 1;
}

// Fills the input's parameters from the container's description instead of a decoded frame. It
// serves streams that end before delivering a frame; the format can still be negative afterwards,
// so callers check it again.
int ifilter_parameters_from_codecpar(InputFilter *ifilter, const AVCodecParameters *par)
{
    ifilter->format = par->format;
    ifilter->sample_rate = par->sample_rate;
    ifilter->channels = par->ch_layout.nb_channels;
    ifilter->channel_layout = channel_layout_to_mask(&par->ch_layout);
    ifilter->width = par->width;
    ifilter->height = par->height;
    ifilter->sample_aspect_ratio = par->sample_aspect_ratio;
    return 0;
}

// Hands one frame to a graph input, configuring the graph first when it does not exist yet or when
// the frame's parameters differ from those stored. While another input's format is unknown the
// frame is queued instead. On success the frame's contents have moved to the queue or the graph,
// and the caller keeps an empty frame.
int ifilter_send_frame(InputFilter *ifilter, AVFrame *frame)
{
    FilterGraph *fg = ifilter->graph;
    int ret;

    int need_reinit = ifilter->format != frame->format;
    // Both sides must agree on having a hardware frames context, and it must be the same one. The
    // data pointers are compared because separate references to one context are different
    // AVBufferRef objects.
    if (!!ifilter->hw_frames_ctx != !!frame->hw_frames_ctx ||
        (ifilter->hw_frames_ctx && ifilter->hw_frames_ctx->data != frame->hw_frames_ctx->data))
        need_reinit = 1;

    switch (ifilter->ist->st->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        need_reinit |= ifilter->sample_rate != frame->sample_rate ||
                       ifilter->channels != frame->ch_layout.nb_channels ||
                       ifilter->channel_layout != channel_layout_to_mask(&frame->ch_layout);
        break;
    case AVMEDIA_TYPE_VIDEO:
        need_reinit |= ifilter->width != frame->width || ifilter->height != frame->height;
        break;
    default:
        break;
    }

    // "-reinit_filter 0" keeps a configured graph whatever arrives.
    if (!ifilter->ist->reinit_filters && fg->graph)
        need_reinit = 0;

    if (need_reinit) {
        // The new parameters are stored before the format check below, so this input already
        // counts as known when the others are examined.
        ret = ifilter_parameters_from_frame(ifilter, frame);
        if (ret < 0)
            return ret;
    }

    // (Re)configure the graph when possible, otherwise keep the frame.
    if (need_reinit || !fg->graph) {
        if (!ifilter_has_all_input_formats(fg)) {
            AVFrame *tmp = av_frame_alloc();
            if (!tmp)
                return AVERROR(ENOMEM);
            // Moving the reference lets the frame outlive the caller's unreference without copying
            // any picture or sample data. From here tmp owns it and has to be freed on each
            // failing path.
            av_frame_move_ref(tmp, frame);
            if (!av_fifo_can_write(ifilter->frame_queue)) {
                // The queue is full here, so the readable count equals its capacity and growing by
                // it doubles the size, for example from 8 to 16. A queue without capacity gets 8
                // places.
                size_t grow = av_fifo_can_read(ifilter->frame_queue);
                ret = av_fifo_grow2(ifilter->frame_queue, grow ? grow : 8);
                if (ret < 0) {
                    av_frame_free(&tmp);
                    return ret;
                }
            }
            ret = av_fifo_write(ifilter->frame_queue, &tmp, 1);
            if (ret < 0) {
                av_frame_free(&tmp);
                return ret;
            }
            return 0;
        }

        // Takes out and encodes what the old graph still holds before configure_filtergraph sets
        // up the new one. Without this step those frames could be lost at a format change.
        ret = reap_filters(1);
        if (ret < 0 && ret != AVERROR_EOF) {
            av_log(nullptr, AV_LOG_ERROR, "Error while filtering: %s\n", av_err2str(ret));
            return ret;
        }

        ret = configure_filtergraph(fg);
        if (ret < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Error reinitializing filters!\n");
            return ret;
        }
    }

    // Without the keep-reference flag the buffer source takes over the frame's reference and
    // leaves the frame blank. The push flag runs the frame through the graph at once, so output is
    // ready for reap_filters.
    ret = av_buffersrc_add_frame_flags(ifilter->filter, frame, AV_BUFFERSRC_FLAG_PUSH);
    if (ret < 0) {
        if (ret != AVERROR_EOF)
            av_log(nullptr, AV_LOG_ERROR, "Error while filtering: %s\n", av_err2str(ret));
        return ret;
    }
    return 0;
}

// Marks one graph input as ended. A configured input is closed at pts, given in the stream's time
// base; otherwise the parameters are taken from the container so that the graph can still be
// configured for its other inputs.
int ifilter_send_eof(InputFilter *ifilter, int64_t pts)
{
    ifilter->eof = 1;

    if (ifilter->filter) {
        int ret = av_buffersrc_close(ifilter->filter, pts, AV_BUFFERSRC_FLAG_PUSH);
        if (ret < 0)
            return ret;
    } else {
        // The graph was never configured: it needs the stream's parameters.
        if (ifilter->format < 0)
            ifilter_parameters_from_codecpar(ifilter, ifilter->ist->st->codecpar);
        // An audio or video input without a format would block ifilter_has_all_input_formats for
        // the whole graph, and after the end no frame can supply one, so this is an error.
        if (ifilter->format < 0 && (ifilter->type == AVMEDIA_TYPE_AUDIO || ifilter->type == AVMEDIA_TYPE_VIDEO)) {
            av_log(nullptr, AV_LOG_ERROR, "Cannot determine format of input stream %d:%d after EOF\n",
                   ifilter->ist->file_index, ifilter->ist->st->index);
            return AVERROR_INVALIDDATA;
        }
    }
    return 0;
}

// Gives the decoded frame to each filter input of the stream. With three inputs, the first two get
// an extra reference through filter_frame and the third takes decoded_frame itself, so the data is
// not copied. It stops at the first real error.
int send_frame_to_filters(InputStream *ist, AVFrame *decoded_frame)
{
    int ret = 0;
    for (int i = 0; i < ist->nb_filters; i++) {
        AVFrame *f;
        if (i < ist->nb_filters - 1) {
            f = ist->filter_frame;
            ret = av_frame_ref(f, decoded_frame);
            if (ret < 0)
                break;
        } else {
            f = decoded_frame;
        }
        ret = ifilter_send_frame(ist->filters[i], f);
        if (ret == AVERROR_EOF)
            ret = 0; // an input that has ended takes nothing more
        if (ret < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Failed to inject frame into filter network: %s\n", av_err2str(ret));
            break;
        }
    }
    return ret;
}

// Tells each filter input of the stream that no more frames follow. process_input_packet calls it
// after draining, unless the caller asked for no end because the input is looping.
int send_filter_eof(InputStream *ist)
{
    // The end time is converted from microseconds to the time base the inputs expect. The
    // pass-through flag keeps AV_NOPTS_VALUE, the smallest 64-bit number, from being scaled into
    // an ordinary timestamp.
    int64_t pts = av_rescale_q_rnd(ist->pts, kMicroseconds, ist->st->time_base,
                                   static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    for (int i = 0; i < ist->nb_filters; i++) {
        // A stopped job leaves quietly with 0, because process_input_packet treats a negative
        // result as fatal.
        if (check_transcode_job() < 0)
            return 0;
        int ret = ifilter_send_eof(ist->filters[i], pts);
        if (ret < 0)
            return ret;
    }
    return 0;
}

// Decodes one audio frame, advances the expected timestamps, restates the frame's pts in samples
// and sends it to the filters. decode_failed separates decoder errors, which the caller may
// tolerate, from failures of the later steps, which end the run.
int decode_audio(InputStream *ist, AVPacket *pkt, int *got_output, int *decode_failed)
{
    AVCodecContext *avctx = ist->dec_ctx;
    int ret = ensure_frames(ist);
    if (ret < 0)
        return ret;
    AVFrame *decoded_frame = ist->decoded_frame;

    benchmark_mark();
    ret = decode(avctx, decoded_frame, got_output, pkt);
    if (do_benchmark_all)
        update_benchmark("decode_audio %d.%d", ist->file_index, ist->st->index);
    if (ret < 0)
        *decode_failed = 1;

    // The rate divides the frame durations below, so 0 must not get past this point. decode_failed
    // stays 0 on this path, which makes the error fatal in process_input_packet.
    if (ret >= 0 && avctx->sample_rate <= 0) {
        av_log(avctx, AV_LOG_ERROR, "Sample rate %d invalid\n", avctx->sample_rate);
        ret = AVERROR_INVALIDDATA;
    }

    // AVERROR_EOF is the normal end of draining and must neither count as a decoding error nor
    // trigger exit_on_error.
    if (ret != AVERROR_EOF)
        check_decode_result(ist, got_output, ret);

    if (!*got_output || ret < 0)
        return ret;

    ist->samples_decoded += decoded_frame->nb_samples;
    ist->frames_decoded++;

    // For inputs without timestamps, or several frames in one packet.
    ist->next_pts += (static_cast<int64_t>(AV_TIME_BASE) * decoded_frame->nb_samples) / avctx->sample_rate;
    // 1024 samples at 48000 Hz advance both values by 1024 * 1000000 / 48000 = 21333 microseconds,
    // the fraction being cut off.
    ist->next_dts += (static_cast<int64_t>(AV_TIME_BASE) * decoded_frame->nb_samples) / avctx->sample_rate;

    AVRational decoded_frame_tb;
    // The timestamp comes from the frame, else from the packet, else from the running dts. The
    // time base is chosen along with it, since the first two use stream units and the last uses
    // microseconds.
    if (decoded_frame->pts != AV_NOPTS_VALUE) {
        decoded_frame_tb = ist->st->time_base;
    } else if (pkt && pkt->pts != AV_NOPTS_VALUE) {
        decoded_frame->pts = pkt->pts;
        decoded_frame_tb = ist->st->time_base;
    } else {
        // ist->dts still marks the start of this frame, because only the next_ values were
        // advanced above.
        decoded_frame->pts = ist->dts;
        decoded_frame_tb = kMicroseconds;
    }
    if (decoded_frame->pts != AV_NOPTS_VALUE) {
        const AVRational sample_tb{1, avctx->sample_rate};
        // Coarse container timestamps are brought back to exact sample positions by remembering
        // where the last frame ended. With a millisecond time base, two frames of 1024 samples at
        // 48 kHz arrive at 0 and 21; the second becomes sample 1024 rather than 21 * 48 = 1008,
        // which would look like an overlap.
        decoded_frame->pts = av_rescale_delta(decoded_frame_tb, decoded_frame->pts, sample_tb,
                                              decoded_frame->nb_samples, &ist->filter_in_rescale_delta_last,
                                              sample_tb);
    }
    ist->nb_samples = decoded_frame->nb_samples;
    int err = send_frame_to_filters(ist, decoded_frame);

    av_frame_unref(ist->filter_frame);
    av_frame_unref(decoded_frame);
    return err < 0 ? err : ret;
}

// Decodes one video frame, settles its timestamp and sends it to the filters. eof means the
// decoder is being drained, and *duration_pts receives the frame's duration in stream units. The
// caller advances next_dts and next_pts from the result.
int decode_video(InputStream *ist, AVPacket *pkt, int *got_output, int64_t *duration_pts, int eof,
                 int *decode_failed)
{
    int ret, err = 0;

    // A 0-byte packet in the middle of a stream would flush the decoder.
    if (!eof && pkt && pkt->size == 0)
        return 0;

    ret = ensure_frames(ist);
    if (ret < 0)
        return ret;
    AVFrame *decoded_frame = ist->decoded_frame;

    int64_t dts = AV_NOPTS_VALUE;
    if (ist->dts != AV_NOPTS_VALUE)
        dts = av_rescale_q(ist->dts, kMicroseconds, ist->st->time_base);
    // This overwrites the dts of the caller's shallow copy. The demuxer's packet keeps its own
    // value, which stream copy reads later.
    if (pkt)
        pkt->dts = dts;

    // Frames that come out while draining may carry no timestamp: keep the
    // DTS values to give them.
    if (eof) {
        // One entry is added per draining call. The pointer and the count change after the
        // reallocation has succeeded, so a failure leaves the old buffer valid.
        void *new_buf = av_realloc_array(ist->dts_buffer, ist->nb_dts_buffer + 1, sizeof(ist->dts_buffer[0]));
        if (!new_buf)
            return AVERROR(ENOMEM);
        ist->dts_buffer = static_cast<int64_t *>(new_buf);
        ist->dts_buffer[ist->nb_dts_buffer++] = dts;
    }

    benchmark_mark();
    if (!ist->dec_ctx)
        return TRANSCODE_ABORT;
    ret = decode(ist->dec_ctx, decoded_frame, got_output, pkt);
    if (do_benchmark_all)
        update_benchmark("decode_video %d.%d", ist->file_index, ist->st->index);
    if (ret < 0)
        *decode_failed = 1;

    // The demuxer's delay must cover the decoder's reordering.
    if (ist->st->codecpar->video_delay < ist->dec_ctx->has_b_frames) {
        if (ist->dec_ctx->codec_id == AV_CODEC_ID_H264) {
            ist->st->codecpar->video_delay = ist->dec_ctx->has_b_frames;
        } else {
            av_log(ist->dec_ctx, AV_LOG_WARNING,
                   "video_delay is larger in decoder than demuxer %d > %d.\n"
                   "If you want to help, upload a sample of this file to the issue tracker of the media "
                   "libraries and contact their developers.\n",
                   ist->dec_ctx->has_b_frames, ist->st->codecpar->video_delay);
        }
    }

    if (ret != AVERROR_EOF)
        check_decode_result(ist, got_output, ret);

    if (*got_output && ret >= 0) {
        if (ist->dec_ctx->width != decoded_frame->width || ist->dec_ctx->height != decoded_frame->height ||
            ist->dec_ctx->pix_fmt != decoded_frame->format) {
            av_log(nullptr, AV_LOG_DEBUG, "Frame parameters mismatch context %d,%d,%d != %d,%d,%d\n",
                   decoded_frame->width, decoded_frame->height, decoded_frame->format, ist->dec_ctx->width,
                   ist->dec_ctx->height, ist->dec_ctx->pix_fmt);
        }
    }

    if (!*got_output || ret < 0)
        return ret;

    // A negative value keeps the field order the decoder found; 0 or 1 overrides it.
    if (ist->top_field_first >= 0)
        decoded_frame->top_field_first = ist->top_field_first;

    ist->frames_decoded++;

    // Frames in the hardware format are replaced by the retrieve callback before filtering. Frames
    // in another format, as after a fallback to software decoding, skip this.
    if (ist->hwaccel_retrieve_data && decoded_frame->format == ist->hwaccel_pix_fmt) {
        err = ist->hwaccel_retrieve_data(ist->dec_ctx, decoded_frame);
        if (err < 0)
            goto fail;
    }
    ist->hwaccel_retrieved_pix_fmt = static_cast<AVPixelFormat>(decoded_frame->format);

    {
        // The braces around this part are needed by the goto above: C++ does not allow a jump past
        // an initialized variable that is still in scope at the label.
        int64_t best_effort_timestamp = decoded_frame->best_effort_timestamp;
        *duration_pts = decoded_frame->pkt_duration;

        // With a forced frame rate the decoder's timestamp is ignored and frames are numbered one
        // after another, in ticks of the stream's time base.
        if (ist->framerate.num)
            best_effort_timestamp = ist->cfr_next_pts++;

        if (eof && best_effort_timestamp == AV_NOPTS_VALUE && ist->nb_dts_buffer > 0) {
            // The oldest stored DTS is used first and the rest move down. Since frames leave the
            // decoder in display order, rising DTS values serve as their presentation times.
            best_effort_timestamp = ist->dts_buffer[0];
            memmove(ist->dts_buffer, ist->dts_buffer + 1, (ist->nb_dts_buffer - 1) * sizeof(ist->dts_buffer[0]));
            ist->nb_dts_buffer--;
        }

        if (best_effort_timestamp != AV_NOPTS_VALUE) {
            decoded_frame->pts = best_effort_timestamp;
            int64_t ts = av_rescale_q(best_effort_timestamp, ist->st->time_base, kMicroseconds);
            // The decoded timestamp replaces the estimate. process_input_packet then adds the
            // frame's duration to next_pts.
            if (ts != AV_NOPTS_VALUE)
                ist->next_pts = ist->pts = ts;
        }
    }

    if (debug_ts) {
        av_log(nullptr, AV_LOG_INFO,
               "decoder -> ist_index:%d type:video frame_pts:%s frame_pts_time:%s best_effort_ts:%" PRId64
               " best_effort_ts_time:%s keyframe:%d frame_type:%d time_base:%d/%d\n",
               ist->st->index, av_ts2str(decoded_frame->pts), av_ts2timestr(decoded_frame->pts, &ist->st->time_base),
               decoded_frame->best_effort_timestamp,
               av_ts2timestr(decoded_frame->best_effort_timestamp, &ist->st->time_base), decoded_frame->key_frame,
               decoded_frame->pict_type, ist->st->time_base.num, ist->st->time_base.den);
    }

    // A sample aspect ratio set on the container's stream wins over the one in the decoded frame.
    if (ist->st->sample_aspect_ratio.num)
        decoded_frame->sample_aspect_ratio = ist->st->sample_aspect_ratio;

    err = send_frame_to_filters(ist, decoded_frame);

fail:
    av_frame_unref(ist->filter_frame);
    av_frame_unref(decoded_frame);
    return err < 0 ? err : ret;
}

namespace {

// The output stream is fed by this input stream and still takes data.
bool is_open_output_of(const InputStream *ist, const OutputStream *ost)
{
    // source_index counts streams across all input files, so the file's first index is added to
    // the stream's own.
    int ist_index = input_files[ist->file_index]->ist_index + ist->st->index;
    return ost->source_index == ist_index && !ost->finished;
}

// Draws, queues or encodes one decoded subtitle; frees it unless it stays
// queued for a graph that is not configured yet.
void process_subtitle(InputStream *ist, AVSubtitle *subtitle)
{
    bool free_sub = true;
    if (ist->sub2video.frame) {
        // When a canvas frame exists the subtitle is drawn onto it here, which leaves the
        // structure to be freed at the end.
        sub2video_update(ist, subtitle);
    } else if (ist->nb_filters) {
        if (!ist->sub2video.sub_queue)
            ist->sub2video.sub_queue = av_fifo_alloc2(8, sizeof(AVSubtitle), 0);
        if (!ist->sub2video.sub_queue) {
            avsubtitle_free(subtitle);
            exit_program(1);
        }
        if (!av_fifo_can_write(ist->sub2video.sub_queue)) {
            size_t grow = av_fifo_can_read(ist->sub2video.sub_queue);
            if (av_fifo_grow2(ist->sub2video.sub_queue, grow ? grow : 8) < 0) {
                avsubtitle_free(subtitle);
                exit_program(1);
            }
        }
        // The queue copies the structure but not the rectangles it points to. They now belong to
        // the queued copy, though the encoders below may still read them through this one.
        av_fifo_write(ist->sub2video.sub_queue, subtitle, 1);
        free_sub = false;
    }

    if (subtitle->num_rects) {
        ist->frames_decoded++;
        // An exception out of encode_subtitle must not leak the rectangles, unless the queue
        // already owns them.
        try {
            for (int i = 0; i < nb_output_streams; i++) {
                OutputStream *ost = output_streams[i];
                // A cue that began before the output's start may still be
                // showing there: encode_subtitle clips or drops it.
                if (!is_open_output_of(ist, ost) || !ost->encoding_needed || !ost->enc ||
                    ost->enc->type != AVMEDIA_TYPE_SUBTITLE)
                    continue;
                encode_subtitle(output_files[ost->file_index], ost, subtitle);
            }
        } catch (...) {
            if (free_sub)
                avsubtitle_free(subtitle);
            throw;
        }
    }

    if (free_sub)
        avsubtitle_free(subtitle);
    else
        memset(subtitle, 0, sizeof(*subtitle)); // the queue owns it now
}

} // namespace

// Decodes one subtitle packet, an empty one being the flush at the end. With fix_sub_duration the
// output lags one subtitle behind, because a subtitle's end is known only when its successor
// arrives.
int transcode_subtitles(InputStream *ist, AVPacket *pkt, int *got_output, int *decode_failed)
{
    AVSubtitle subtitle;
    memset(&subtitle, 0, sizeof(subtitle));
    int ret = avcodec_decode_subtitle2(ist->dec_ctx, &subtitle, got_output, pkt);

    check_decode_result(nullptr, got_output, ret);

    if (ret < 0 || !*got_output) {
        *decode_failed = 1;
        if (!pkt->size) {
            // -fix_sub_duration holds each subtitle until the next one; at
            // the end the last one goes out with its own duration.
            if (ist->fix_sub_duration && ist->prev_sub.got_output) {
                // The subtitle is taken out of prev_sub and the slot cleared before use, so its
                // rectangles have one owner and a repeated flush finds nothing.
                AVSubtitle last = ist->prev_sub.subtitle;
                memset(&ist->prev_sub.subtitle, 0, sizeof(ist->prev_sub.subtitle));
                ist->prev_sub.got_output = 0;
                process_subtitle(ist, &last);
            }
            sub2video_flush(ist);
        }
        return ret;
    }

    if (ist->fix_sub_duration) {
        int end = 1;
        // Without both times there is no overlap to measure (and the
        // difference with the unset marker overflows).
        if (ist->prev_sub.got_output && subtitle.pts != AV_NOPTS_VALUE &&
            ist->prev_sub.subtitle.pts != AV_NOPTS_VALUE) {
            // The gap is turned from microseconds into milliseconds. Subtitles at 1.0 s and 3.5 s
            // give 2500, so an earlier one meant to last 4000 ms is cut to 2500.
            end = static_cast<int>(av_rescale(subtitle.pts - ist->prev_sub.subtitle.pts, 1, 1000));
            // The unsigned display time is widened to 64 bits for the comparison. As an int, the
            // largest value, used for subtitles without a known end, would become -1 and escape
            // the shortening.
            if (end < static_cast<int64_t>(ist->prev_sub.subtitle.end_display_time)) {
                av_log(ist->dec_ctx, AV_LOG_DEBUG, "Subtitle duration reduced from %" PRId32 " to %d%s\n",
                       static_cast<int32_t>(ist->prev_sub.subtitle.end_display_time), end,
                       end <= 0 ? ", dropping it" : "");
                ist->prev_sub.subtitle.end_display_time = end;
            }
        }
        // The three swaps store the new subtitle and bring back the previous one. For the first
        // subtitle got_output becomes 0, so nothing goes out yet.
        FFSWAP(int, *got_output, ist->prev_sub.got_output);
        FFSWAP(int, ret, ist->prev_sub.ret);
        FFSWAP(AVSubtitle, subtitle, ist->prev_sub.subtitle);
        // The previous subtitle would be replaced no later than it appears, so it is freed without
        // being shown. The new one stays in prev_sub.
        if (end <= 0) {
            avsubtitle_free(&subtitle);
            return ret;
        }
    }

    if (!*got_output) {
        avsubtitle_free(&subtitle);
        return ret;
    }

    process_subtitle(ist, &subtitle);
    return ret;
}

// Decides whether a stream-copied packet may go to this output: the output must be fed by this
// input, still be open and have reached its start time. Encoded outputs go through the filters or
// process_subtitle instead.
int check_output_constraints(InputStream *ist, OutputStream *ost)
{
    OutputFile *of = output_files[ost->file_index];
    if (!is_open_output_of(ist, ost))
        return 0;
    if (of->start_time != AV_NOPTS_VALUE && ist->pts < of->start_time)
        return 0;
    return 1;
}

// Writes one packet to an output without re-encoding, restating its times in the muxer's time base
// relative to the output's start. With take_payload set, a packet that gets as far as the output
// is left blank, so the caller must not read it afterwards.
void copy_stream_packet(InputStream *ist, OutputStream *ost, AVPacket *pkt, int take_payload)
{
    OutputFile *of = output_files[ost->file_index];
    InputFile *f = input_files[ist->file_index];
    int64_t start_time = (of->start_time == AV_NOPTS_VALUE) ? 0 : of->start_time;
    int64_t ost_tb_start_time = start_time ? av_rescale_q(start_time, kMicroseconds, ost->mux_timebase) : 0;

    if (!pkt) {
        // End of stream: flush the output's bitstream filters.
        AVPacket *opkt = av_packet_alloc();
        if (!opkt)
            exit_program(1);
        try {
            output_packet(of, opkt, ost, 1);
        } catch (...) {
            av_packet_free(&opkt);
            throw;
        }
        av_packet_free(&opkt);
        return;
    }

    // Copying starts at a key frame, since the packets before it cannot be decoded on their own.
    // Once frame_number is above 0 this no longer applies.
    if (!ost->frame_number && !(pkt->flags & AV_PKT_FLAG_KEY) && !ost->copy_initial_nonkeyframes)
        return;

    // With -copyts the output's timeline begins where the input was cut.
    int64_t comp_start = start_time;
    if (copy_ts && f->start_time != AV_NOPTS_VALUE)
        comp_start = FFMAX(start_time, f->start_time + f->ts_offset);

    // Before the first written packet, anything earlier than the start is dropped. A packet
    // without pts is judged by the running ist->pts, which is in microseconds, so comp_start is
    // converted only for the other case.
    if (!ost->frame_number && !ost->copy_prior_start) {
        if (pkt->pts == AV_NOPTS_VALUE ? ist->pts < comp_start
                                       : pkt->pts < av_rescale_q(comp_start, kMicroseconds, ist->st->time_base))
            return;
    }

    // With comp_start at 60 s and start_time 0, a duration of 10 s ends at 70 s. When
    // stop_at_position is set, a value of 70 s ends there too, because the cut point is not added.
    if (of->recording_time != INT64_MAX &&
        ist->pts >= of->recording_time + (of->stop_at_position ? start_time : comp_start)) {
        close_output_stream(ost);
        return;
    }

    if (f->recording_time != INT64_MAX) {
        int64_t in_start = f->ctx->start_time == AV_NOPTS_VALUE ? 0 : f->ctx->start_time;
        if (f->start_time != AV_NOPTS_VALUE && copy_ts)
            in_start += f->start_time;
        if (ist->pts >= f->recording_time + in_start) {
            close_output_stream(ost);
            return;
        }
    }

    if (ost->enc_ctx && ost->enc_ctx->codec_type == AVMEDIA_TYPE_VIDEO)
        ost->sync_opts++;

    AVPacket *opkt = loop_packet(LoopPacket::copy);
    if (!opkt)
        exit_program(1);
    LoopPacketTurn turn(opkt);
    // The payload is shared, never copied; side data and flags come along.
    // The packet's last taker takes its reference rather than adding one.
    if (take_payload)
        av_packet_move_ref(opkt, pkt);
    else if (av_packet_ref(opkt, pkt) < 0)
        exit_program(1);
    // The times are read from opkt because pkt may have just been emptied, and kept because the
    // opkt fields are overwritten below.
    const int64_t in_pts = opkt->pts, in_dts = opkt->dts, in_duration = opkt->duration;
    const AVRational in_tb = ist->st->time_base;

    if (in_pts != AV_NOPTS_VALUE)
        opkt->pts = rescale_ts(in_pts, in_tb, ost->mux_timebase) - ost_tb_start_time;
    else
        opkt->pts = AV_NOPTS_VALUE;

    if (in_dts == AV_NOPTS_VALUE)
        opkt->dts = av_rescale_q(ist->dts, kMicroseconds, ost->mux_timebase);
    else
        opkt->dts = rescale_ts(in_dts, in_tb, ost->mux_timebase);
    opkt->dts -= ost_tb_start_time;

    // For audio both times are computed again from the dts in whole samples. The state in
    // filter_in_rescale_delta_last carries over between packets, which keeps rounding in a coarse
    // time base from producing gaps or overlaps.
    if (ost->st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && in_dts != AV_NOPTS_VALUE && ist->dec_ctx &&
        ist->dec_ctx->sample_rate > 0) {
        int duration = av_get_audio_frame_duration(ist->dec_ctx, opkt->size);
        if (!duration)
            duration = ist->dec_ctx->frame_size;
        opkt->dts = opkt->pts =
            av_rescale_delta(in_tb, in_dts, AVRational{1, ist->dec_ctx->sample_rate}, duration,
                             &ist->filter_in_rescale_delta_last, ost->mux_timebase) -
            ost_tb_start_time;
    }

    opkt->duration = rescale_ts(in_duration, in_tb, ost->mux_timebase);
    opkt->time_base = ost->mux_timebase;

    output_packet(of, opkt, ost, 0);
}

// Takes one packet of an input stream through decoding and filtering or through stream copy; a
// null pkt drains the decoder. It returns 0 once the decoder has reached its end and a negative
// value on abort, otherwise 1, so a draining caller repeats the call until it gets 0.
int process_input_packet(InputStream *ist, AVPacket *pkt, int no_eof)
{
    int ret = 0;
    int repeating = 0;
    int eof_reached = 0;

    AVCodecContext *dec = ist->dec_ctx;
    const AVMediaType type = dec ? dec->codec_type : ist->st->codecpar->codec_type;

    if (!ist->saw_first_ts) {
        // Decoding starts before the first picture is shown by the reorder delay. Two B-frames at
        // 25 fps give -2 * 1000000 / 25 = -80000 microseconds.
        ist->dts = (ist->st->avg_frame_rate.num && dec)
                       ? static_cast<int64_t>(-dec->has_b_frames * AV_TIME_BASE / av_q2d(ist->st->avg_frame_rate))
                       : 0;
        ist->pts = 0;
        if (pkt && pkt->pts != AV_NOPTS_VALUE && !ist->decoding_needed) {
            ist->dts += av_rescale_q(pkt->pts, ist->st->time_base, kMicroseconds);
            ist->pts = ist->dts; // not used, but better not left wrong
        }
        ist->saw_first_ts = 1;
    }

    if (ist->next_dts == AV_NOPTS_VALUE)
        ist->next_dts = ist->dts;
    if (ist->next_pts == AV_NOPTS_VALUE)
        ist->next_pts = ist->pts;

    // A shallow copy: the decoder takes its own reference of the payload.
    AVPacket avpkt;
    if (pkt) {
        avpkt = *pkt;
    } else {
        // An empty packet with null data is the decoders' signal to drain.
        memset(&avpkt, 0, sizeof(avpkt));
        avpkt.pts = AV_NOPTS_VALUE;
        avpkt.dts = AV_NOPTS_VALUE;
        avpkt.pos = -1;
        avpkt.time_base = AVRational{0, 1};
    }

    if (pkt && pkt->dts != AV_NOPTS_VALUE) {
        ist->next_dts = ist->dts = av_rescale_q(pkt->dts, ist->st->time_base, kMicroseconds);
        // Decoded video keeps its pts estimate here, because with reordered frames the dts is not
        // the display time; decode_video sets it from the frame.
        if (type != AVMEDIA_TYPE_VIDEO || !ist->decoding_needed)
            ist->next_pts = ist->pts = ist->dts;
    }

    // Until the decoder has nothing more for this packet (or, draining, one
    // frame per call).
    while (ist->decoding_needed) {
        int64_t duration_dts = 0;
        int64_t duration_pts = 0;
        int got_output = 0;
        int decode_failed = 0;

        ist->pts = ist->next_pts;
        ist->dts = ist->next_dts;

        switch (type) {
        case AVMEDIA_TYPE_AUDIO:
            // After the first pass the packet has been consumed. Passing null fetches its further
            // frames without sending the same data twice.
            ret = decode_audio(ist, repeating ? nullptr : &avpkt, &got_output, &decode_failed);
            break;
        case AVMEDIA_TYPE_VIDEO:
            ret = decode_video(ist, repeating ? nullptr : &avpkt, &got_output, &duration_pts, !pkt, &decode_failed);
            if (ret == TRANSCODE_ABORT)
                return ret;
            // next_dts moves on the first pass, for each further frame and on each draining call.
            // The closing pass that finds no further frame must not advance it again.
            if (!repeating || !pkt || got_output) {
                if (pkt && pkt->duration)
                    duration_dts = av_rescale_q(pkt->duration, ist->st->time_base, kMicroseconds);
                else
                    duration_dts = frame_rate_step(ist);
                if (ist->dts != AV_NOPTS_VALUE && duration_dts)
                    ist->next_dts += duration_dts;
                else
                    ist->next_dts = AV_NOPTS_VALUE;
            }
            if (got_output) {
                if (duration_pts > 0)
                    ist->next_pts += av_rescale_q(duration_pts, ist->st->time_base, kMicroseconds);
                else
                    ist->next_pts += duration_dts;
            }
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            // The subtitle decoder takes the whole packet in one call, so a second pass does
            // nothing. got_output is still 0 then, which ends the loop.
            if (repeating)
                break;
            ret = transcode_subtitles(ist, &avpkt, &got_output, &decode_failed);
            // The subtitle call has no end code of its own. One successful flush therefore counts
            // as the end, and without this a draining caller would continue forever.
            if (!pkt && ret >= 0)
                ret = AVERROR_EOF;
            break;
        default:
            return -1;
        }

        if (ret == AVERROR_EOF) {
            eof_reached = 1;
            break;
        }

        if (ret < 0) {
            if (decode_failed) {
                av_log(nullptr, AV_LOG_ERROR, "Error while decoding stream #%d:%d: %s\n", ist->file_index,
                       ist->st->index, av_err2str(ret));
            } else {
                av_log(nullptr, AV_LOG_FATAL, "Error while processing the decoded data for stream #%d:%d\n",
                       ist->file_index, ist->st->index);
            }
            // A damaged packet is skipped and decoding goes on with the next one, unless
            // exit_on_error is set. Failures behind the decoder, such as in the filters, end the
            // run in either case.
            if (!decode_failed || exit_on_error)
                exit_program(1);
            break;
        }

        if (got_output)
            ist->got_output = 1;

        if (!got_output)
            break;

        // Draining gives one frame per call, so a format change in the
        // middle cannot lose what the graph still holds.
        if (!pkt)
            break;

        repeating = 1;
    }

    // After draining every filter input learns the end, except when looping.
    if (!pkt && ist->decoding_needed && eof_reached && !no_eof) {
        int r = send_filter_eof(ist);
        if (r < 0) {
            av_log(nullptr, AV_LOG_FATAL, "Error marking filters as finished\n");
            exit_program(1);
        }
    }

    // Stream copy: advance the expected timestamps by the packet.
    if (!ist->decoding_needed && pkt) {
        ist->dts = ist->next_dts;
        switch (type) {
        case AVMEDIA_TYPE_AUDIO:
            if (dec && dec->sample_rate)
                ist->next_dts += (static_cast<int64_t>(AV_TIME_BASE) * dec->frame_size) / dec->sample_rate;
            else
                ist->next_dts += av_rescale_q(pkt->duration, ist->st->time_base, kMicroseconds);
            break;
        case AVMEDIA_TYPE_VIDEO:
            if (ist->framerate.num) {
                // The dts is rounded to a frame number and moved to the next one, which stops
                // rounding errors from adding up. At 25 fps, 50000 microseconds is nearest to
                // frame 1, so the next dts is that of frame 2, 80000.
                int64_t next_dts = av_rescale_q(ist->next_dts, kMicroseconds, av_inv_q(ist->framerate));
                ist->next_dts = av_rescale_q(next_dts + 1, av_inv_q(ist->framerate), kMicroseconds);
            } else if (pkt->duration) {
                ist->next_dts += av_rescale_q(pkt->duration, ist->st->time_base, kMicroseconds);
            } else {
                ist->next_dts += frame_rate_step(ist);
            }
            break;
        default:
            break;
        }
        ist->pts = ist->dts;
        ist->next_pts = ist->next_dts;
    }

    if (!output_streams)
        return TRANSCODE_ABORT;

    // The last output stream that copies the packet takes its payload; the
    // ones before it share the payload by a reference each.
    int last_taker = -1;
    // The taker is found in a pass of its own, because the payload may be given away only after
    // the earlier outputs have added their references. Without a packet it stays -1.
    for (int i = 0; pkt && i < nb_output_streams; i++)
        if (check_output_constraints(ist, output_streams[i]) && !output_streams[i]->encoding_needed)
            last_taker = i;
    for (int i = 0; i < nb_output_streams; i++) {
        OutputStream *ost = output_streams[i];
        if (!check_output_constraints(ist, ost) || ost->encoding_needed)
            continue;
        copy_stream_packet(ist, ost, pkt, i == last_taker);
    }

    return !eof_reached;
}
