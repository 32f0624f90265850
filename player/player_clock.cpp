// Clocks, the video-to-audio sync rule, pause and seek requests.
#include <limits>

extern "C" {
#include <libavutil/time.h>
}

#include "player/player_state.h"

namespace {
double default_now()
{
    return static_cast<double>(av_gettime_relative()) / 1000000.0;
}
} // namespace

std::atomic<PlayerNowFn> player_now_fn{default_now};

double player_now()
{
    return player_now_fn.load()();
}

double get_audio_clock(VideoState* is)
{
    std::lock_guard lock(is->clock_mutex);
    if (is->paused)
        return is->audio_current_pts;
    return is->audio_current_pts_drift + player_now();
}

double get_video_clock(VideoState* is)
{
    std::lock_guard lock(is->clock_mutex);
    if (is->paused)
        return is->video_current_pts;
    return is->video_current_pts_drift + player_now();
}

double get_master_clock(VideoState* is)
{
    // The sync master is the audio clock whenever audio plays.
    if (is->audio_stream_index >= 0)
        return get_audio_clock(is);
    return get_video_clock(is);
}

double get_position(VideoState* is)
{
    // Without audio the place is the picture shown: the video clock runs on
    // between pictures, and past the last one until the end is seen.
    if (is->audio_stream_index < 0 && is->video_stream_index >= 0) {
        std::lock_guard lock(is->clock_mutex);
        return is->video_shown_pts - is->start_seconds.load();
    }
    return get_master_clock(is) - is->start_seconds.load();
}

void update_video_pts(VideoState* is, double pts, int64_t pos)
{
    double now = player_now();
    {
        std::lock_guard lock(is->clock_mutex);
        is->video_current_pts = pts;
        is->video_current_pts_drift = pts - now;
        is->video_shown_pts = pts;
    }
    is->video_current_pos = pos;
    is->frame_last_pts = pts;
}

void set_audio_clock_at(VideoState* is, double pts, double at)
{
    std::lock_guard lock(is->clock_mutex);
    is->audio_current_pts = pts;
    is->audio_current_pts_drift = pts - at;
}

double compute_target_delay(double delay, VideoState* is)
{
    if (is->audio_stream_index < 0)
        return delay;
    double diff = get_video_clock(is) - get_master_clock(is);
    double threshold = std::max(AV_SYNC_THRESHOLD, delay);
    // An unset clock gives NaN: every comparison is false, the delay stays.
    if (std::fabs(diff) < AV_NOSYNC_THRESHOLD) {
        if (diff <= -threshold)
            delay = 0;
        else if (diff >= threshold)
            delay = 2 * delay;
    }
    return delay;
}

int stream_toggle_pause(VideoState* is)
{
    double now = player_now();
    {
        std::lock_guard plock(is->picture_mutex);
        std::lock_guard lock(is->clock_mutex);
        if (is->paused) {
            // The clocks stood at the pause time: they go on from there, and
            // the picture timer moves on by the time spent paused.
            if (!std::isnan(is->video_current_pts_drift) && !std::isnan(is->frame_timer))
                is->frame_timer += now + is->video_current_pts_drift - is->video_current_pts;
            is->video_current_pts_drift = is->video_current_pts - now;
            is->audio_current_pts_drift = is->audio_current_pts - now;
        } else {
            // Freeze the clock readings at the pause time.
            is->video_current_pts = is->video_current_pts_drift + now;
            is->video_current_pts_drift = is->video_current_pts - now;
        }
        is->paused = !is->paused;
    }
    return is->paused;
}

void stream_seek(VideoState* is, int64_t pos, int64_t rel, int seek_by_bytes)
{
    std::lock_guard lock(is->seek_mutex);
    if (is->seek_requested)
        return;
    is->seek_serial++;
    is->seek_target = pos;
    is->seek_relative = rel;
    is->seek_flags = seek_by_bytes ? AVSEEK_FLAG_BYTE : 0;
    is->seek_requested = 1;
    is->continue_read_cond.notify_all();
}

bool player_seek_by(VideoState* is, double incr)
{
    if (is->seek_by_bytes == 1) {
        int64_t pos = -1;
        if (is->video_stream_index >= 0)
            pos = is->video_current_pos;
        if (pos < 0 && is->audio_stream_index >= 0)
            pos = is->audio_packet_pos;
        if (pos < 0)
            return false;
        int64_t rate = is->bit_rate;
        double bytes = rate > 0 ? incr * static_cast<double>(rate) / 8.0 : incr * 180000.0;
        int64_t target = std::max<int64_t>(0, pos + static_cast<int64_t>(bytes));
        const double clock = get_master_clock(is);
        is->seek_time = std::isfinite(clock) && std::fabs(clock) < 1e8 ? std::max(0.0, clock + incr) : NAN;
        stream_seek(is, target, static_cast<int64_t>(bytes), 1);
        return true;
    }
    double pos = get_master_clock(is);
    // An unset clock (NaN) or a nonsense one (wall time, ~1.7e9 s) gives no target.
    if (!std::isfinite(pos) || std::fabs(pos) > 1e8)
        return false;
    pos += incr;
    double duration = is->duration;
    if (std::isfinite(duration) && duration > 0)
        pos = std::min(pos, is->start_seconds.load() + duration);
    pos = std::max(pos, 0.0);
    is->seek_time = pos;
    stream_seek(is, static_cast<int64_t>(pos * 1000000.0), static_cast<int64_t>(incr * 1000000.0), 0);
    return true;
}
