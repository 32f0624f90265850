// Video thread (decode, early drop, the frame road, picture queue) and the
// refresh pacing of the shown picture against the master clock.
#include "player/player_state.h"

namespace {

constexpr int kMaxPacketsToKey = 600;

// Pictures that need earlier ones to decode: a seek must start at a key frame.
bool waits_for_key(const VideoState* is)
{
    const AVCodecDescriptor* d = is->video_stream ? avcodec_descriptor_get(is->video_stream->codecpar->codec_id) : nullptr;
    return d && !(d->props & AV_CODEC_PROP_INTRA_ONLY);
}

// 1 a frame to show, 0 nothing, -1 stop. *drained: the decoder gave its
// last frame (end of the stream).
int get_video_frame(VideoState* is, AVFrame* frame, AVPacket* pkt, double* pts, bool* need_packet, bool* drained)
{
    *drained = false;
    if (!*need_packet) {
        int ret = avcodec_receive_frame(is->video_codec, frame);
        if (ret == AVERROR_EOF)
            is->video_drained = 1;
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
            *drained = ret == AVERROR_EOF;
            *need_packet = true;
        } else if (ret < 0) {
            *need_packet = true;
            return 0;
        } else {
            int64_t t = frame->best_effort_timestamp;
            *pts = t == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(t) * av_q2d(is->video_stream->time_base);
            // A step (a still, a paused seek) shows the picture it reaches, never drops it.
            if (is->audio_stream_index >= 0 && !is->step) {
                std::lock_guard lock(is->picture_mutex);
                if (!std::isnan(is->frame_last_pts) && *pts != 0) {
                    double clockdiff = get_video_clock(is) - get_master_clock(is);
                    double ptsdiff = *pts - is->frame_last_pts;
                    if (std::fabs(clockdiff) < AV_NOSYNC_THRESHOLD && ptsdiff > 0 && ptsdiff < AV_NOSYNC_THRESHOLD &&
                        clockdiff + ptsdiff < 0) {
                        is->frame_last_dropped_pos = frame->pkt_pos;
                        is->frame_last_dropped_pts = *pts;
                        is->frame_drops_early++;
                        av_frame_unref(frame);
                        return 0;
                    }
                }
            }
            return 1;
        }
    }
    bool flush = false;
    if (packet_queue_get(&is->video_queue, pkt, &flush, true) < 0)
        return -1;
    if (flush) {
        avcodec_flush_buffers(is->video_codec);
        is->video_drained = 0;
        std::unique_lock lock(is->picture_mutex);
        for (auto& vp : is->picture_queue)
            vp.skip = true;
        // No picture from before a seek is shown.
        is->picture_cond.wait(lock, [&] {
            return is->picture_queue_size == 0 || packet_queue_stopped(&is->video_queue);
        });
        is->video_current_pos = -1;
        is->frame_last_pts = NAN;
        is->frame_last_duration = 0;
        is->frame_timer = player_now();
        is->frame_last_dropped_pts = NAN;
        is->flushed_serial = is->seek_serial.load();
        is->video_packets_to_key = waits_for_key(is) ? kMaxPacketsToKey : 0;
        *need_packet = true;
        return 0;
    }
    if (is->video_packets_to_key > 0 && pkt->data) {
        if (!(pkt->flags & AV_PKT_FLAG_KEY)) {
            --is->video_packets_to_key;
            av_packet_unref(pkt);
            return 0;
        }
        is->video_packets_to_key = 0;
    }
    int ret = avcodec_send_packet(is->video_codec, pkt->data || pkt->side_data_elems ? pkt : nullptr);
    av_packet_unref(pkt);
    if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
        return 0;
    *need_packet = false;
    return 0;
}

double frame_duration(VideoState* is, const AVFrame* frame)
{
    AVRational rate = av_guess_frame_rate(is->format_context, is->video_stream, nullptr);
    double d = (rate.num && rate.den) ? av_q2d(av_inv_q(rate)) : 0.04;
    if (!(d > 0) || d > 10)
        d = 0.04;
    return d + frame->repeat_pict * d * 0.5;
}

int queue_picture(VideoState* is, AVFrame* frame, double pts, int64_t pos)
{
    if (pts != 0)
        is->video_clock = pts;
    else
        pts = is->video_clock;
    double duration = frame_duration(is, frame);
    is->video_clock += duration;

    std::unique_lock lock(is->picture_mutex);
    is->picture_cond.wait(lock, [&] {
        return is->picture_queue_size < 2 || packet_queue_stopped(&is->video_queue);
    });
    if (packet_queue_stopped(&is->video_queue))
        return -1;
    VideoPicture& vp = is->picture_queue[is->picture_queue_windex];
    vp.sample_aspect_ratio = av_guess_sample_aspect_ratio(is->format_context, is->video_stream, frame);
    vp.width = frame->width;
    vp.height = frame->height;
    vp.pts = pts;
    vp.duration = duration;
    vp.pos = pos;
    vp.skip = false;
    // The snapshot is written while the picture holds its queue slot and
    // before the refresh can show it: a picture shown (a still's too) finds
    // its own snapshot; it leads the shown one by at most the queue's depth.
    if (frame->width > 0 && frame->height > 0) {
        lock.unlock();
        player_frame_hook(is, frame, pts, pos);
        lock.lock();
        if (packet_queue_stopped(&is->video_queue))
            return -1;
    }
    is->picture_queue_windex = (is->picture_queue_windex + 1) % VIDEO_PICTURE_QUEUE_SIZE;
    is->picture_queue_size++;
    return 0;
}

} // namespace

void video_thread(VideoState* is)
{
    use_c_locale_in_this_thread();
    // A still opened at a place was seeked to before this thread started.
    is->video_packets_to_key = waits_for_key(is) ? kMaxPacketsToKey : 0;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    // The last picture before a step's target, shown when the stream ends
    // before the target.
    AVFrame* before_target = av_frame_alloc();
    double before_target_pts = 0;
    int before_target_serial = 0;
    bool need_packet = true;
    if (frame && pkt && before_target) {
        for (;;) {
            while (is->paused && !packet_queue_stopped(&is->video_queue))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (player_stop_pending(is))
                break;
            double pts = 0;
            bool drained = false;
            int ret = get_video_frame(is, frame, pkt, &pts, &need_packet, &drained);
            if (ret < 0)
                break;
            bool last_before_target = false;
            if (!ret && drained && before_target->buf[0] && before_target_serial == is->flushed_serial.load()) {
                av_frame_move_ref(frame, before_target);
                pts = before_target_pts;
                last_before_target = true;
                ret = 1;
            }
            if (!ret)
                continue;
            // A step after its seek decodes on from the key frame to the
            // picture of the place asked for.
            if (is->step && is->flushed_serial.load() == is->seek_serial.load()) {
                const double target = is->step_target.load();
                if (!last_before_target && std::isfinite(target) && frame->best_effort_timestamp != AV_NOPTS_VALUE &&
                    pts + frame_duration(is, frame) <= target + 1e-6) {
                    av_frame_unref(before_target);
                    av_frame_move_ref(before_target, frame);
                    before_target_pts = pts;
                    before_target_serial = is->flushed_serial.load();
                    continue;
                }
                is->step_target = NAN;
            }
            av_frame_unref(before_target);
            int64_t pos = frame->pkt_pos;
            ret = queue_picture(is, frame, pts, pos);
            av_frame_unref(frame);
            if (ret < 0)
                break;
        }
    }
    av_frame_free(&frame);
    av_frame_free(&before_target);
    av_packet_free(&pkt);
}

void pictq_next_picture(VideoState* is)
{
    std::lock_guard lock(is->picture_mutex);
    is->picture_queue_rindex = (is->picture_queue_rindex + 1) % VIDEO_PICTURE_QUEUE_SIZE;
    is->picture_queue_size--;
    is->picture_cond.notify_all();
}

void video_refresh(VideoState* is)
{
    bool shown = false;
    if (is->video_stream_index >= 0) {
        for (;;) {
            std::unique_lock lock(is->picture_mutex);
            if (is->picture_queue_size == 0) {
                // Nothing left to show: the clock moves on to a picture the
                // decoder dropped as early, so that the next ones are not late.
                if (is->frame_last_dropped_pts > is->frame_last_pts) {
                    update_video_pts(is, is->frame_last_dropped_pts, is->frame_last_dropped_pos);
                    is->frame_last_dropped_pts = NAN;
                }
                break;
            }
            VideoPicture vp = is->picture_queue[is->picture_queue_rindex];
            if (vp.skip) {
                lock.unlock();
                pictq_next_picture(is);
                continue;
            }
            if (is->paused)
                break;
            double last_duration = vp.pts - is->frame_last_pts;
            if (!std::isnan(last_duration) && last_duration > 0 && last_duration < 10.0)
                is->frame_last_duration = last_duration;
            else if (is->frame_last_duration <= 0)
                is->frame_last_duration = vp.duration;
            double delay = compute_target_delay(is->frame_last_duration, is);
            double time = player_now();
            if (std::isnan(is->frame_timer))
                is->frame_timer = time;
            if (time < is->frame_timer + delay)
                break;
            if (delay > 0)
                is->frame_timer += delay * std::max(1.0, std::floor((time - is->frame_timer) / delay));
            update_video_pts(is, vp.pts, vp.pos);
            if (is->picture_queue_size > 1) {
                const VideoPicture& next = is->picture_queue[(is->picture_queue_rindex + 1) % VIDEO_PICTURE_QUEUE_SIZE];
                double next_target = next.pts - vp.pts;
                // Late: skip to the next picture (only when audio leads).
                if (is->audio_stream_index >= 0 && !is->step && time > is->frame_timer + next_target && !next.skip) {
                    is->frame_drops_late++;
                    lock.unlock();
                    pictq_next_picture(is);
                    continue;
                }
            }
            lock.unlock();
            pictq_next_picture(is);
            is->frames_shown++;
            shown = true;
            // A step across a seek ends on a picture from after it.
            if (is->step && !is->paused && is->flushed_serial.load() == is->seek_serial.load()) {
                // The clock stands at the picture the step ended on.
                if (is->audio_stream_index >= 0)
                    set_audio_clock_at(is, vp.pts, player_now());
                stream_toggle_pause(is);
            }
            break;
        }
    }
    // A step with no picture to end it (sound only): it stands paused now.
    if (is->step && !is->paused && is->video_stream_index < 0)
        stream_toggle_pause(is);
    // Expired subpictures: nothing draws them, they only must not pile up.
    if (is->subtitle_stream_index >= 0) {
        std::lock_guard lock(is->subpicture_mutex);
        double now_pts = get_master_clock(is);
        while (is->subpicture_queue_size > 0) {
            SubPicture& sp = is->subpicture_queue[is->subpicture_queue_rindex];
            double end = sp.pts + sp.sub.end_display_time / 1000.0;
            if (!std::isnan(now_pts) && now_pts < end && is->subpicture_queue_size < SUBPICTURE_QUEUE_SIZE)
                break;
            avsubtitle_free(&sp.sub);
            is->subpicture_queue_rindex = (is->subpicture_queue_rindex + 1) % SUBPICTURE_QUEUE_SIZE;
            is->subpicture_queue_size--;
            is->subpicture_cond.notify_all();
        }
    }
    is->force_refresh = 0;
    // Paused: the picture drawn again with the new edits is shown anew.
    // A request made before the pause waits for it.
    if (is->paused && is->redraw_requested.exchange(0) && player_redraw_hook(is))
        shown = true;
    player_refresh_hook(is, shown);
}
