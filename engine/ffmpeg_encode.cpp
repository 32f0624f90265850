// Taking frames out of the graphs, frame-rate conversion, encoding and the
// encoders' flush.
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/ffmpeg_loop.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/timestamp.h>
}

namespace {

// Capacity in bytes of the buffer below, passed to the subtitle encoder as its limit.
constexpr int kSubtitleOutMaxSize = 1024 * 1024;
// Allocated by the first encode_subtitle call and shared by all subtitle outputs. Each encoding
// overwrites it.
uint8_t *subtitle_out = nullptr;

// Returns a packet owned by a smart pointer, so it is released on early returns and exceptions
// too. A failed allocation ends the run, which is why callers do not test the result.
PacketPtr new_packet()
{
    PacketPtr pkt(av_packet_alloc());
    if (!pkt) {
        av_log(nullptr, AV_LOG_FATAL, "Could not allocate a packet\n");
        exit_program(1);
    }
    return pkt;
}

int mid_pred(int a, int b, int c)
{
    // Gives the median of three without sorting. For 3, 1, 2 the pair gives minimum 1 and maximum
    // 3, the maximum is cut to 2 by the third value, and the larger of 1 and 2 is 2.
    return FFMAX(FFMIN(a, b), FFMIN(FFMAX(a, b), c));
}

void write_pass_log(OutputStream *ost)
{
    if (ost->logfile && ost->enc_ctx->stats_out)
        fprintf(ost->logfile, "%s", ost->enc_ctx->stats_out);
}

AVRational tb_or_micro(const AVCodecContext *enc)
{
    return enc ? enc->time_base : kMicroseconds;
}

} // namespace

void free_subtitle_encode_buffer()
{
    // av_freep also resets the pointer, so a later encode_subtitle allocates the buffer again and
    // calling this twice does no harm.
    av_freep(&subtitle_out);
}

// Returns 1 while the output may take more, or closes the stream and returns 0 at the limit. The
// position is sync_opts, so callers set it before asking. With a time base of 1/25, a first pts of
// 0 and a limit of 2 s, positions 0 to 49 pass and 50 closes the stream.
int check_recording_time(OutputStream *ost)
{
    OutputFile *of = output_files[ost->file_index];

    // -t counts from the first frame encoded, which with -copyts lies where
    // the input was cut, not at 0; a -to there is a position on the timeline.
    int64_t first = ost->first_pts == AV_NOPTS_VALUE ? ost->sync_opts : ost->first_pts;
    if (of->stop_at_position)
        first = 0;
    if (of->recording_time != INT64_MAX &&
        av_compare_ts(ost->sync_opts - first, tb_or_micro(ost->enc_ctx), of->recording_time, kMicroseconds) >= 0) {
        close_output_stream(ost);
        return 0;
    }
    return 1;
}

// Encodes one audio frame and passes on each packet the encoder has ready. The frame's pts must
// already be in the encoder's time base, as reap_filters leaves it; an error from the encoder ends
// the run.
void encode_audio(OutputFile *of, OutputStream *ost, AVFrame *frame)
{
    AVCodecContext *enc = ost->enc_ctx;

    if (!check_recording_time(ost))
        return;

    // Without a timestamp, or with a negative audio_sync_method, the frame is placed directly
    // behind the previous one.
    if (frame->pts == AV_NOPTS_VALUE || audio_sync_method < 0)
        frame->pts = ost->sync_opts;
    if (ost->first_pts == AV_NOPTS_VALUE)
        ost->first_pts = frame->pts;
    // sync_opts becomes the end of this frame, which is both the default pts of the next one and
    // the position tested by the next check_recording_time.
    ost->sync_opts = frame->pts + frame->nb_samples;
    ost->samples_encoded += frame->nb_samples;
    ost->frames_encoded++;

    benchmark_mark();
    if (debug_ts) {
        av_log(nullptr, AV_LOG_INFO, "encoder <- type:audio frame_pts:%s frame_pts_time:%s time_base:%d/%d\n",
               av_ts2str(frame->pts), av_ts2timestr(frame->pts, &enc->time_base), enc->time_base.num,
               enc->time_base.den);
    }

    PacketPtr pkt = new_packet();
    int ret = avcodec_send_frame(enc, frame);
    if (ret < 0)
        goto error;

    while (true) {
        ret = avcodec_receive_packet(enc, pkt.get());
        // The encoder has given out all it can for now. Emptying it after each frame is what lets
        // the next avcodec_send_frame be accepted.
        if (ret == AVERROR(EAGAIN))
            break;
        if (ret < 0)
            goto error;

        if (do_benchmark_all)
            update_benchmark("encode_audio %d.%d", ost->file_index, ost->index);

        av_packet_rescale_ts(pkt.get(), enc->time_base, ost->mux_timebase);

        if (debug_ts) {
            av_log(nullptr, AV_LOG_INFO, "encoder -> type:audio pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s\n",
                   av_ts2str(pkt->pts), av_ts2timestr(pkt->pts, &ost->mux_timebase), av_ts2str(pkt->dts),
                   av_ts2timestr(pkt->dts, &ost->mux_timebase));
        }

        output_packet(of, pkt.get(), ost, 0);
        av_packet_unref(pkt.get());
    }
    return;

error:
    av_log(nullptr, AV_LOG_FATAL, "Audio encoding failed\n");
    exit_program(1);
}

namespace {

// Where the output's timeline begins, in the input's microseconds: the
// output's -ss, and with -copyts also the input's cut point.
int64_t subtitle_window_start(const OutputFile *of, const OutputStream *ost)
{
    int64_t start = of->start_time != AV_NOPTS_VALUE ? of->start_time : 0;
    if (copy_ts && ost->source_index >= 0) {
        const InputFile *f = input_files[input_streams[ost->source_index]->file_index];
        if (f->start_time != AV_NOPTS_VALUE) {
            int64_t cut = f->start_time;
            // The cut point is relative to the beginning of the input, so the input's own start
            // time is added, unless start_at_zero has moved the timeline to 0.
            if (!start_at_zero && f->ctx->start_time != AV_NOPTS_VALUE)
                cut += f->ctx->start_time;
            // The later of the two starts wins: an output start of 5 s and a cut at 60 s give 60
            // s.
            start = FFMAX(start, cut);
        }
    }
    return start;
}

} // namespace

// Encodes one decoded subtitle for one output, with its times cut to the output's window. in_sub
// is left unchanged and still owned by the caller, because process_subtitle passes the same
// subtitle to several outputs.
void encode_subtitle(OutputFile *of, OutputStream *ost, AVSubtitle *in_sub)
{
    if (in_sub->pts == AV_NOPTS_VALUE) {
        av_log(nullptr, AV_LOG_ERROR, "Subtitle packets must have a pts\n");
        if (exit_on_error)
            exit_program(1);
        return;
    }

    AVCodecContext *enc = ost->enc_ctx;

    if (!subtitle_out) {
        subtitle_out = static_cast<uint8_t *>(av_malloc(kSubtitleOutMaxSize));
        if (!subtitle_out) {
            av_log(nullptr, AV_LOG_FATAL, "Failed to allocate subtitle_out\n");
            exit_program(1);
        }
    }

    // Every output stream of this input gets the subtitle as decoded: the
    // timing below is this output's, on a copy that shares the rectangles.
    AVSubtitle local = *in_sub;
    AVSubtitle *sub = &local;

    // A cue shown before the output begins would start below zero and make
    // the muxer shift every stream: drop one that is over by then, clip one
    // that is still showing to start there.
    const AVRational ms{1, 1000};
    int64_t window = subtitle_window_start(of, ost);
    // The display times are milliseconds relative to pts, which is in microseconds, so they are
    // converted before being compared with the window.
    int64_t shown = sub->pts + av_rescale_q(sub->start_display_time, ms, kMicroseconds);
    bool has_end = sub->end_display_time > sub->start_display_time;
    int64_t gone = sub->pts + av_rescale_q(sub->end_display_time, ms, kMicroseconds);
    if (shown < window) {
        if (!has_end || gone <= window)
            return;
        // A cue at 8 s lasting 4000 ms ends at 12 s. With a window starting at 10 s it becomes a
        // cue at 10 s lasting 2000 ms.
        sub->pts = window;
        sub->start_display_time = 0;
        sub->end_display_time = static_cast<uint32_t>(av_rescale_q(gone - window, kMicroseconds, ms));
    }

    // DVB subtitles need one packet that draws and one that clears.
    int nb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;

    int64_t pts = sub->pts;
    // The output's own timeline begins at 0, so its start is taken off here.
    if (of->start_time != AV_NOPTS_VALUE)
        pts -= of->start_time;
    // A subtitle's -t counts from where the output's timeline begins.
    if (ost->first_pts == AV_NOPTS_VALUE)
        ost->first_pts = av_rescale_q(window - (of->start_time != AV_NOPTS_VALUE ? of->start_time : 0), kMicroseconds,
                                      enc->time_base);

    PacketPtr pkt = new_packet();
    for (int i = 0; i < nb; i++) {
        unsigned save_num_rects = sub->num_rects;

        // The recording limit is tested against sync_opts, so the cue's time has to be stored
        // there first.
        ost->sync_opts = av_rescale_q(pts, kMicroseconds, enc->time_base);
        if (!check_recording_time(ost))
            return;

        sub->pts = pts;
        // The encoders want start_display_time at 0.
        sub->pts += av_rescale_q(sub->start_display_time, ms, kMicroseconds);
        sub->end_display_time -= sub->start_display_time;
        sub->start_display_time = 0;
        // Encoding without rectangles produces the packet that clears the screen. The real count
        // is put back after the call.
        if (i == 1)
            sub->num_rects = 0;

        ost->frames_encoded++;

        int subtitle_out_size = avcodec_encode_subtitle(enc, subtitle_out, kSubtitleOutMaxSize, sub);
        if (i == 1)
            sub->num_rects = save_num_rects;
        if (subtitle_out_size < 0) {
            av_log(nullptr, AV_LOG_FATAL, "Subtitle encoding failed\n");
            exit_program(1);
        }

        av_packet_unref(pkt.get());
        // The packet merely points to the shared buffer and holds no reference to it. The pointer
        // is taken out again after output_packet, before the packet can be reused or freed.
        pkt->data = subtitle_out;
        pkt->size = subtitle_out_size;
        pkt->pts = av_rescale_q(sub->pts, kMicroseconds, ost->mux_timebase);
        pkt->duration = av_rescale_q(sub->end_display_time, ms, ost->mux_timebase);
        if (enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE) {
            // The clearing packet goes out when the subtitle ends.
            if (i == 0)
                pkt->pts += av_rescale_q(sub->start_display_time, ms, ost->mux_timebase);
            else
                pkt->pts += av_rescale_q(sub->end_display_time, ms, ost->mux_timebase);
        }
        // Subtitles are not reordered, so decoding and presentation times are the same.
        pkt->dts = pkt->pts;
        output_packet(of, pkt.get(), ost, 0);
        // The payload lives in the shared buffer, never in the packet.
        pkt->data = nullptr;
        pkt->size = 0;
    }
}

// Resolves the automatic frame-rate mode from the output format and leaves an explicit choice as
// it is. Formats without variable frame rate get a constant rate, those with it keep the frame
// times, and those that also carry no timestamps pass frames through.
int video_sync_method_for(OutputFile *of, InputStream *ist)
{
    int method = video_sync_method;
    if (method == VSYNC_AUTO) {
        const AVOutputFormat *fmt = of->ctx->oformat;
        if (!strcmp(fmt->name, "avi"))
            method = VSYNC_VFR;
        else
            method = (fmt->flags & AVFMT_VARIABLE_FPS) ? ((fmt->flags & AVFMT_NOTIMESTAMPS) ? VSYNC_PASSTHROUGH : VSYNC_VFR)
                                                         : VSYNC_CFR;
        // With a single input stream and no offset there is nothing to stay aligned with, so a
        // late start need not be filled with copies of the first picture. VSYNC_VSCFR leaves that
        // gap out.
        if (ist && method == VSYNC_CFR && input_files[ist->file_index]->ctx->nb_streams == 1 &&
            input_files[ist->file_index]->input_ts_offset == 0)
            method = VSYNC_VSCFR;
        if (method == VSYNC_CFR && copy_ts)
            method = VSYNC_VSCFR;
    }
    return method;
}

// Decides how many frames to encode for a new picture so that the output keeps its rate. The
// result is the total, and *nb0_out says how many of them, at the front, repeat the previous
// picture. *sync_ipts and duration are in encoder ticks. A result of -1 tells encode_video to skip
// the picture.
int video_sync_frames(OutputStream *ost, int method, bool have_picture, double *sync_ipts, double duration,
                      int *nb0_out)
{
    int64_t nb_frames, nb0_frames;

    if (!have_picture) {
        // End of stream: repeat the last picture as often as lately.
        nb0_frames = nb_frames = mid_pred(ost->last_nb0_frames[0], ost->last_nb0_frames[1], ost->last_nb0_frames[2]);
    } else {
        double delta0 = *sync_ipts - static_cast<double>(ost->sync_opts); // drift of the new picture
        // delta0 is how far the picture's start lies ahead of the next output slot, and delta the
        // same for its end.
        double delta = delta0 + duration;

        nb0_frames = 0; // repeats of the previous picture
        nb_frames = 1;

        ost->is_cfr = method == VSYNC_CFR || method == VSYNC_VSCFR;

        // The picture begins before the next slot but reaches into it. Its start is moved up to
        // the slot: at slot 10, a picture at 9.7 lasting 1 is treated as starting at 10 and
        // lasting 0.7. delta stays at 0.7, since the end has not moved.
        if (delta0 < 0 && delta > 0 && method != VSYNC_PASSTHROUGH && method != VSYNC_DROP) {
            if (delta0 < -0.6)
                av_log(nullptr, AV_LOG_WARNING, "Past duration %f too large\n", -delta0);
            else
                av_log(nullptr, AV_LOG_DEBUG, "Clipping frame in rate conversion by %f\n", -delta0);
            *sync_ipts = static_cast<double>(ost->sync_opts);
            duration += delta0;
            delta0 = 0;
        }

        switch (method) {
        case VSYNC_VSCFR:
            // The first picture comes late. The counter jumps to its time, so the gap before it is
            // not filled with duplicates.
            if (ost->frame_number == 0 && delta0 >= 0.5) {
                av_log(nullptr, AV_LOG_DEBUG, "Not duplicating %d initial frames\n",
                       static_cast<int>(engine_round(delta0)));
                delta = duration;
                delta0 = 0;
                ost->sync_opts = engine_round(*sync_ipts);
            }
            [[fallthrough]];
        case VSYNC_CFR:
            if (frame_drop_threshold && delta < frame_drop_threshold && ost->frame_number) {
                nb_frames = 0;
            } else if (delta < -1.1) {
                nb_frames = 0;
            } else if (delta > 1.1) {
                // At slot 10, a picture at 12 lasting 1 has delta0 2 and delta 3. Three frames are
                // due, of which round(2 - 0.6) = 1 repeats the old picture and two show the new
                // one.
                nb_frames = engine_round(delta);
                if (delta0 > 1.1)
                    nb0_frames = engine_round(delta0 - 0.6);
            }
            break;
        case VSYNC_VFR:
            // With variable rate a picture that ends well before the next slot is dropped, and one
            // that ends well after it sets the counter to its own time. In between, the counter
            // simply runs on, which absorbs small jitter.
            if (delta <= -0.6)
                nb_frames = 0;
            else if (delta > 0.6)
                ost->sync_opts = engine_round(*sync_ipts);
            break;
        default: // drop, passthrough
            ost->sync_opts = engine_round(*sync_ipts);
            break;
        }
    }

    // The total may not exceed what is left of max_frames, and the repeats may not exceed the
    // total. The remainder can be negative, hence the two checks against 0.
    nb_frames = FFMIN(nb_frames, ost->max_frames - ost->frame_number);
    nb0_frames = FFMIN(nb0_frames, nb_frames);
    if (nb_frames < 0)
        nb_frames = 0;
    if (nb0_frames < 0)
        nb0_frames = 0;

    // Keeps the last three repeat counts, newest first, for the median taken at the end of the
    // stream.
    memmove(ost->last_nb0_frames + 1, ost->last_nb0_frames, sizeof(ost->last_nb0_frames[0]) * 2);
    ost->last_nb0_frames[0] = static_cast<int>(FFMIN(nb0_frames, INT_MAX));

    // The previous picture was held back without being shown, and this decision does not show it
    // either, so it is now lost and counted as dropped.
    if (nb0_frames == 0 && ost->last_dropped) {
        nb_frames_drop++;
        av_log(nullptr, AV_LOG_VERBOSE, "*** dropping frame %d from stream %d at ts %" PRId64 "\n", ost->frame_number,
               ost->st ? ost->st->index : ost->index, ost->last_frame ? ost->last_frame->pts : AV_NOPTS_VALUE);
    }
    // Counts the frames that show a picture for the first time: the held-back previous one, if it
    // is shown now, and the new one. With 3 frames of which 1 is a repeat, this is 1 and 2 are
    // duplicates; had the previous picture been held back, it would be 2 and 1.
    int64_t not_dups = (nb0_frames && ost->last_dropped) + (nb_frames > nb0_frames);
    if (nb_frames > not_dups) {
        // A gap this long points to a jump in the timestamps rather than missing pictures, and
        // filling it could encode a huge number of copies.
        if (static_cast<double>(nb_frames) > static_cast<double>(dts_error_threshold) * 30) {
            av_log(nullptr, AV_LOG_ERROR, "%d frame duplication too large, skipping\n",
                   static_cast<int>(FFMIN(nb_frames - 1, INT_MAX)));
            nb_frames_drop++;
            *nb0_out = 0;
            return -1;
        }
        nb_frames_dup += static_cast<int>(nb_frames - not_dups);
        av_log(nullptr, AV_LOG_VERBOSE, "*** %d dup!\n", static_cast<int>(nb_frames - 1));
        if (static_cast<unsigned>(nb_frames_dup) > dup_warning) {
            av_log(nullptr, AV_LOG_WARNING, "More than %u frames duplicated\n", dup_warning);
            // Raising the limit tenfold keeps a long run from repeating the warning for each
            // duplicate.
            dup_warning *= 10;
        }
    }
    // The new picture was not used in this round. It can still appear as a repeat with the next
    // picture, so the loss is counted there and not here.
    ost->last_dropped = nb_frames == nb0_frames && have_picture;

    *nb0_out = static_cast<int>(nb0_frames);
    return static_cast<int>(nb_frames);
}

// Encodes a picture as many times as video_sync_frames decides, then keeps it for later repeats. A
// null next_picture marks the end of the stream and repeats the last picture if needed. sync_ipts
// is the picture's time in encoder ticks, with a fraction.
void encode_video(OutputFile *of, OutputStream *ost, AVFrame *next_picture, double sync_ipts)
{
    AVCodecContext *enc = ost->enc_ctx;
    AVCodecParameters *mux_par = ost->st->codecpar;
    double duration = 0;
    InputStream *ist = ost->source_index >= 0 ? input_streams[ost->source_index] : nullptr;
    AVFilterContext *filter = ost->filter ? ost->filter->filter : nullptr;

    // The duration of one picture is expressed in encoder ticks: 25 fps with a time base of 1/50
    // gives 1 / (25 * 0.02) = 2.
    AVRational frame_rate = filter ? av_buffersink_get_frame_rate(filter) : AVRational{0, 1};
    if (frame_rate.num > 0 && frame_rate.den > 0)
        duration = 1 / (av_q2d(frame_rate) * av_q2d(enc->time_base));

    // The demuxer's first DTS is private here; a stream that has delivered a
    // packet has one.
    if (ist && ist->st->start_time != AV_NOPTS_VALUE && ist->nb_packets > 0 && ost->frame_rate.num)
        duration = FFMIN(duration, 1 / (av_q2d(ost->frame_rate) * av_q2d(enc->time_base)));

    // Without a filter chain that could change the rate, the duration the picture itself carries
    // is better than the nominal one.
    if (!ost->filters_script && !ost->filters && next_picture && ist) {
        int64_t d = engine_round(static_cast<double>(next_picture->pkt_duration) * av_q2d(ist->st->time_base) /
                                 av_q2d(enc->time_base));
        if (d > 0)
            duration = static_cast<double>(d);
    }

    int method = video_sync_method_for(of, ist);
    int nb0_frames = 0;
    int nb_frames = video_sync_frames(ost, method, next_picture != nullptr, &sync_ipts, duration, &nb0_frames);
    if (nb_frames < 0)
        return;

    PacketPtr pkt = new_packet();
    int ret = 0;

    for (int i = 0; i < nb_frames; i++) {
        AVFrame *in_picture;
        int forced_keyframe = 0;
        int frame_size = 0;

        // The first nb0_frames rounds show the previous picture. If none is kept, as at the start,
        // the new one takes its place.
        if (i < nb0_frames && ost->last_frame && ost->last_frame->buf[0])
            in_picture = ost->last_frame;
        else
            in_picture = next_picture;

        // Reached at the end of a stream when no previous picture exists to repeat.
        if (!in_picture)
            return;

        // The encoder receives the slot number instead of the original time, so repeated pictures
        // get rising timestamps.
        in_picture->pts = ost->sync_opts;
        if (ost->first_pts == AV_NOPTS_VALUE)
            ost->first_pts = ost->sync_opts;

        if (!check_recording_time(ost))
            return;

        if ((enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME)) && ost->top_field_first >= 0)
            in_picture->top_field_first = !!ost->top_field_first;

        if (in_picture->interlaced_frame) {
            if (enc->codec->id == AV_CODEC_ID_MJPEG)
                mux_par->field_order = in_picture->top_field_first ? AV_FIELD_TT : AV_FIELD_BB;
            else
                mux_par->field_order = in_picture->top_field_first ? AV_FIELD_TB : AV_FIELD_BT;
        } else {
            mux_par->field_order = AV_FIELD_PROGRESSIVE;
        }

        in_picture->quality = enc->global_quality;
        // Clears the type left by the decoder, which the encoder would otherwise take as a request
        // for that type.
        in_picture->pict_type = AV_PICTURE_TYPE_NONE;

        double pts_time = in_picture->pts != AV_NOPTS_VALUE ? static_cast<double>(in_picture->pts) * av_q2d(enc->time_base)
                                                            : NAN;
        // The forced times are compared one at a time and in order, so the list must be ascending.
        // A picture uses up at most one entry.
        if (ost->forced_kf_index < ost->forced_kf_count && in_picture->pts >= ost->forced_kf_pts[ost->forced_kf_index]) {
            ost->forced_kf_index++;
            forced_keyframe = 1;
        } else if (ost->forced_keyframes_pexpr) {
            double *c = ost->forced_keyframes_expr_const_values;
            c[FKF_T] = pts_time;
            double res = av_expr_eval(ost->forced_keyframes_pexpr, c, nullptr);
            // The expression can refer to earlier forced frames, so these values are updated after
            // it has been evaluated. The frame count below advances whether or not a key frame was
            // forced.
            if (res) {
                forced_keyframe = 1;
                c[FKF_PREV_FORCED_N] = c[FKF_N];
                c[FKF_PREV_FORCED_T] = c[FKF_T];
                c[FKF_N_FORCED] += 1;
            }
            c[FKF_N] += 1;
        } else if (ost->forced_keyframes && !strncmp(ost->forced_keyframes, "source", 6) &&
                   in_picture->key_frame == 1) {
            forced_keyframe = 1;
        }

        if (forced_keyframe) {
            in_picture->pict_type = AV_PICTURE_TYPE_I;
            av_log(nullptr, AV_LOG_DEBUG, "Forced keyframe at time %f\n", pts_time);
        }

        benchmark_mark();
        if (debug_ts) {
            av_log(nullptr, AV_LOG_INFO, "encoder <- type:video frame_pts:%s frame_pts_time:%s time_base:%d/%d\n",
                   av_ts2str(in_picture->pts), av_ts2timestr(in_picture->pts, &enc->time_base), enc->time_base.num,
                   enc->time_base.den);
        }

        ost->frames_encoded++;

        ret = avcodec_send_frame(enc, in_picture);
        if (ret < 0)
            goto error;

        while (true) {
            ret = avcodec_receive_packet(enc, pkt.get());
            if (do_benchmark_all)
                update_benchmark("encode_video %d.%d", ost->file_index, ost->index);
            if (ret == AVERROR(EAGAIN))
                break;
            if (ret < 0)
                goto error;

            if (debug_ts) {
                av_log(nullptr, AV_LOG_INFO,
                       "encoder -> type:video pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s\n",
                       av_ts2str(pkt->pts), av_ts2timestr(pkt->pts, &enc->time_base), av_ts2str(pkt->dts),
                       av_ts2timestr(pkt->dts, &enc->time_base));
            }

            // An encoder without delay returns the packet of the frame just sent, so the current
            // slot is its time. With delay the packet could belong to an earlier frame, and no
            // guess is made.
            if (pkt->pts == AV_NOPTS_VALUE && !(enc->codec->capabilities & AV_CODEC_CAP_DELAY))
                pkt->pts = ost->sync_opts;

            av_packet_rescale_ts(pkt.get(), enc->time_base, ost->mux_timebase);

            if (debug_ts) {
                av_log(nullptr, AV_LOG_INFO,
                       "encoder -> type:video pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s\n",
                       av_ts2str(pkt->pts), av_ts2timestr(pkt->pts, &ost->mux_timebase), av_ts2str(pkt->dts),
                       av_ts2timestr(pkt->dts, &ost->mux_timebase));
            }

            // The size is read before output_packet and the unreference, after which the packet no
            // longer describes this frame.
            frame_size = pkt->size;
            output_packet(of, pkt.get(), ost, 0);
            av_packet_unref(pkt.get());

            write_pass_log(ost);
        }
        ost->sync_opts++;
        ost->frame_number++;

        if (vstats_filename && frame_size)
            write_video_stats(ost, frame_size);
    }

    // Keep the picture for repeating it; a reference moves, no pixels do.
    if (next_picture) {
        if (!ost->last_frame && !(ost->last_frame = av_frame_alloc())) {
            av_log(nullptr, AV_LOG_FATAL, "Could not allocate a frame\n");
            exit_program(1);
        }
        av_frame_unref(ost->last_frame);
        // next_picture is blank afterwards, so the unreference in reap_filters has nothing left to
        // release.
        av_frame_move_ref(ost->last_frame, next_picture);
    } else {
        av_frame_free(&ost->last_frame);
    }
    return;

error:
    av_log(nullptr, AV_LOG_FATAL, "Video encoding failed\n");
    exit_program(1);
}

// Moves the frames that are ready in the graphs' sinks to the encoders, opening an encoder when
// its first frame arrives. flush also finishes video streams whose sink has ended. The result is 0
// normally, 1 when a sink is gone, or a negative error.
int reap_filters(int flush)
{
    if (!output_streams)
        return TRANSCODE_ABORT;

    for (int i = 0; i < nb_output_streams; i++) {
        OutputStream *ost = output_streams[i];
        OutputFile *of = output_files[ost->file_index];
        AVCodecContext *enc = ost->enc_ctx;

        // Outputs without a filter, such as stream copies, and those whose graph is not configured
        // yet have nothing to fetch.
        if (!ost->filter || !ost->filter->graph->graph)
            continue;
        AVFilterContext *filter = ost->filter->filter;

        if (!ost->filtered_frame && !(ost->filtered_frame = av_frame_alloc()))
            return AVERROR(ENOMEM);
        AVFrame *filtered_frame = ost->filtered_frame;

        // A video encoder opens on its first picture, whose colour
        // description it takes; until one comes out of the filters it waits.
        bool first_pending = false;
        if (!ost->initialized) {
            const AVFrame *first = nullptr;
            if (filter && filter->name && av_buffersink_get_type(filter) == AVMEDIA_TYPE_VIDEO) {
                // This flag takes only what is already in the sink and does not ask the graph to
                // produce more.
                int ret = av_buffersink_get_frame_flags(filter, filtered_frame, AV_BUFFERSINK_FLAG_NO_REQUEST);
                if (ret >= 0) {
                    first = filtered_frame;
                    first_pending = true;
                } else if (ret == AVERROR(EAGAIN) && !flush) {
                    continue;
                }
            }
            char error[1024] = "";
            int ret = init_output_stream(ost, error, sizeof(error), first);
            if (ret < 0) {
                av_frame_unref(filtered_frame);
                av_log(nullptr, AV_LOG_ERROR, "Error initializing output stream %d:%d -- %s\n", ost->file_index,
                       ost->index, error);
                return TRANSCODE_ABORT;
            }
        }

        while (true) {
            if (!filter || !filter->name) {
                av_frame_unref(filtered_frame);
                return 1;
            }
            double float_pts = static_cast<double>(AV_NOPTS_VALUE); // the PTS at a finer precision
            // The picture fetched for opening the encoder is still in filtered_frame. Fetching
            // again would overwrite it and lose the first picture.
            int ret = first_pending ? 0
                                    : av_buffersink_get_frame_flags(filter, filtered_frame,
                                                                    AV_BUFFERSINK_FLAG_NO_REQUEST);
            first_pending = false;
            if (ret < 0) {
                if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
                    av_log(nullptr, AV_LOG_WARNING, "Error in av_buffersink_get_frame_flags(): %s\n", av_err2str(ret));
                } else if (flush && ret == AVERROR_EOF) {
                    // The sink has ended: the null picture lets encode_video repeat the last one
                    // where the rate needs it and release it.
                    if (av_buffersink_get_type(filter) == AVMEDIA_TYPE_VIDEO)
                        encode_video(of, ost, nullptr, float_pts);
                }
                break;
            }
            // Frames for a closed output are taken out and thrown away, so they do not pile up in
            // the sink.
            if (ost->finished) {
                av_frame_unref(filtered_frame);
                continue;
            }

            if (filtered_frame->pts != AV_NOPTS_VALUE) {
                int64_t start_time = (of->start_time == AV_NOPTS_VALUE) ? 0 : of->start_time;
                AVRational filter_tb = av_buffersink_get_time_base(filter);
                AVRational tb = enc->time_base;
                // Refines the time base to keep a fraction of a tick for the rate decision, while
                // the denominator stays below 2 to the 30th and fits an int. 1/25 gets the full 16
                // bits; 1/90000 has a logarithm of 16 and gets 29 - 16 = 13.
                int extra_bits = av_clip(29 - av_log2(static_cast<unsigned>(tb.den)), 0, 16);

                tb.den <<= extra_bits;
                float_pts = static_cast<double>(av_rescale_q(filtered_frame->pts, filter_tb, tb) -
                                                av_rescale_q(start_time, kMicroseconds, tb));
                float_pts /= 1 << extra_bits;
                // Away from exact halves, so rounding cannot tip either way.
                float_pts += (float_pts > 0 ? 1 : -1) * 1.0 / (1 << 17);

                // The frame's own pts is kept in whole encoder ticks, counted from the output's
                // start. encode_audio uses it directly, while encode_video works from float_pts.
                filtered_frame->pts = av_rescale_q(filtered_frame->pts, filter_tb, enc->time_base) -
                                      av_rescale_q(start_time, kMicroseconds, enc->time_base);
            }

            switch (av_buffersink_get_type(filter)) {
            case AVMEDIA_TYPE_VIDEO:
                if (!ost->frame_aspect_ratio.num)
                    enc->sample_aspect_ratio = filtered_frame->sample_aspect_ratio;
                if (debug_ts) {
                    av_log(nullptr, AV_LOG_INFO, "filter -> pts:%s pts_time:%s exact:%f time_base:%d/%d\n",
                           av_ts2str(filtered_frame->pts), av_ts2timestr(filtered_frame->pts, &enc->time_base),
                           float_pts, enc->time_base.num, enc->time_base.den);
                }
                encode_video(of, ost, filtered_frame, float_pts);
                break;
            case AVMEDIA_TYPE_AUDIO:
                // An encoder that cannot change parameters while running would misread a frame
                // with another channel count, so the frame is reported and left out.
                if (!(enc->codec->capabilities & AV_CODEC_CAP_PARAM_CHANGE) &&
                    enc->ch_layout.nb_channels != filtered_frame->ch_layout.nb_channels) {
                    av_log(nullptr, AV_LOG_ERROR,
                           "Audio filter graph output is not normalized and encoder does not support parameter "
                           "changes\n");
                    break;
                }
                encode_audio(of, ost, filtered_frame);
                break;
            default:
                break;
            }

            av_frame_unref(filtered_frame);
        }
    }

    return 0;
}

// Drains the encoders at the end of the run and writes their remaining packets. Outputs that were
// not opened so far are opened first, so that they take part in the file.
void flush_encoders()
{
    for (int i = 0; i < nb_output_streams; i++) {
        OutputStream *ost = output_streams[i];
        AVCodecContext *enc = ost->enc_ctx;
        OutputFile *of = output_files[ost->file_index];

        if (!ost->encoding_needed)
            continue;

        // A stream that never got a frame still gets a valid, empty encoder.
        if (!ost->initialized) {
            FilterGraph *fg = ost->filter ? ost->filter->graph : nullptr;
            char error[1024] = "";

            av_log(nullptr, AV_LOG_WARNING, "Finishing stream %d:%d without any data written to it.\n",
                   ost->file_index, ost->index);

            // The graph was not configured because an input gave no frame. The container's
            // parameters stand in for it; if a format is still unknown the output is skipped.
            if (fg && !fg->graph) {
                for (int x = 0; x < fg->nb_inputs; x++) {
                    InputFilter *ifilter = fg->inputs[x];
                    if (ifilter->format < 0)
                        ifilter_parameters_from_codecpar(ifilter, ifilter->ist->st->codecpar);
                }

                if (!ifilter_has_all_input_formats(fg))
                    continue;

                int ret = configure_filtergraph(fg);
                if (ret < 0) {
                    av_log(nullptr, AV_LOG_ERROR, "Error configuring filter graph\n");
                    exit_program(1);
                }

                finish_output_stream(ost);
            }

            int ret = init_output_stream(ost, error, sizeof(error));
            if (ret < 0) {
                av_log(nullptr, AV_LOG_ERROR, "Error initializing output stream %d:%d -- %s\n", ost->file_index,
                       ost->index, error);
                exit_program(1);
            }
            // Opening the stream may have changed the encoder context, so the pointer read at the
            // top is refreshed.
            enc = ost->enc_ctx;
        }

        if (!enc)
            continue;
        // Audio encoders with a frame size of 0 or 1, such as PCM, do not collect samples and have
        // nothing to drain.
        if (enc->codec_type == AVMEDIA_TYPE_AUDIO && enc->frame_size <= 1)
            continue;
        // Subtitles are encoded in a single call each, so nothing is left inside their encoder.
        if (enc->codec_type != AVMEDIA_TYPE_VIDEO && enc->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;

        const char *desc = enc->codec_type == AVMEDIA_TYPE_AUDIO ? "audio" : "video";
        PacketPtr pkt = new_packet();
        for (;;) {
            int ret;
            benchmark_mark();
            // EAGAIN here means the encoder has not been told about the end yet. The null frame
            // tells it, after which packets come out until AVERROR_EOF.
            while ((ret = avcodec_receive_packet(enc, pkt.get())) == AVERROR(EAGAIN)) {
                ret = avcodec_send_frame(enc, nullptr);
                if (ret < 0) {
                    av_log(nullptr, AV_LOG_FATAL, "%s encoding failed: %s\n", desc, av_err2str(ret));
                    exit_program(1);
                }
            }
            if (do_benchmark_all)
                update_benchmark("flush_%s %d.%d", desc, ost->file_index, ost->index);
            if (ret < 0 && ret != AVERROR_EOF) {
                av_log(nullptr, AV_LOG_FATAL, "%s encoding failed: %s\n", desc, av_err2str(ret));
                exit_program(1);
            }
            write_pass_log(ost);
            if (ret == AVERROR_EOF) {
                // The empty packet with the end flag set passes the end of the stream on to the
                // output side.
                output_packet(of, pkt.get(), ost, 1);
                av_packet_unref(pkt.get());
                break;
            }
            // The muxer takes no more from this stream, but the encoder is still emptied so that
            // the loop reaches AVERROR_EOF and writes the end.
            if (ost->finished & MUXER_FINISHED) {
                av_packet_unref(pkt.get());
                continue;
            }
            av_packet_rescale_ts(pkt.get(), enc->time_base, ost->mux_timebase);
            // Saved for the statistics, because the packet is cleared before they are written.
            int pkt_size = pkt->size;
            output_packet(of, pkt.get(), ost, 0);
            av_packet_unref(pkt.get());
            if (enc->codec_type == AVMEDIA_TYPE_VIDEO && vstats_filename)
                write_video_stats(ost, pkt_size);
        }
    }
}
