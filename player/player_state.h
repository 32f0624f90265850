// The player's records: per-file state, packet queues, picture slots and
// clocks, shared by the read, video, subtitle and refresh threads, the SDL
// audio callback and the event loop.
#pragma once

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "engine/c_locale.h"
#include "player/player.h"

// Player user events (SDL_USEREVENT and after); data1 carries the state.
inline constexpr int FF_ALLOC_EVENT = 24;
inline constexpr int FF_REFRESH_EVENT = 25;
inline constexpr int FF_QUIT_EVENT = 26;

inline constexpr int VIDEO_PICTURE_QUEUE_SIZE = 4;
inline constexpr int SUBPICTURE_QUEUE_SIZE = 4;
inline constexpr int MAX_QUEUE_SIZE = 15 * 1024 * 1024;
inline constexpr int MIN_FRAMES = 5;
inline constexpr int SDL_AUDIO_BUFFER_SIZE = 1024;
inline constexpr int AUDIO_CONVERSION_BUFFER_SIZE = 768000;
inline constexpr int SAMPLE_ARRAY_SIZE = 524288;
inline constexpr double AV_NOSYNC_THRESHOLD = 10.0;
inline constexpr double AV_SYNC_THRESHOLD = 0.01;

// "now" of the clocks in seconds (av_gettime_relative); tests replace it.
using PlayerNowFn = double (*)();
extern std::atomic<PlayerNowFn> player_now_fn;
double player_now();

struct PacketNode {
    AVPacket* packet = nullptr;  // owned; null for the flush marker
    bool flush = false;
};

struct PacketQueue {
    std::deque<PacketNode> nodes;
    int packet_count = 0;
    int byte_size = 0;  // packet data plus one node per packet
    bool abort_request = true;  // a queue starts stopped
    std::mutex mutex;
    std::condition_variable cond;
};

void packet_queue_init(PacketQueue* q);
void packet_queue_start(PacketQueue* q);  // clears abort, appends a flush marker
// Takes ownership of the packet's data (moved out of *pkt); on a stopped
// queue the packet is freed and -1 returned.
int packet_queue_put(PacketQueue* q, AVPacket* pkt);
int packet_queue_put_flush(PacketQueue* q);
int packet_queue_put_nullpacket(PacketQueue* q, int stream_index);
// 1 a packet was taken (*flush tells the marker; *pkt is then blank), 0 none
// (non-blocking), -1 the queue is stopped (even with packets left).
int packet_queue_get(PacketQueue* q, AVPacket* pkt, bool* flush, bool block);
void packet_queue_flush(PacketQueue* q);
void packet_queue_abort(PacketQueue* q);
void packet_queue_destroy(PacketQueue* q);
int packet_queue_size(PacketQueue* q);   // bytes
int packet_queue_count(PacketQueue* q);  // packets
bool packet_queue_stopped(PacketQueue* q);

struct VideoPicture {
    double pts = 0;
    double duration = 0;
    int64_t pos = -1;
    bool skip = false;
    int width = 0, height = 0;
    AVRational sample_aspect_ratio{0, 1};
};

struct SubPicture {
    double pts = 0;
    AVSubtitle sub{};
};

struct AudioParams {
    int freq = 0;
    int channels = 0;
    AVChannelLayout channel_layout{};
    AVSampleFormat sample_format = AV_SAMPLE_FMT_NONE;
};

enum ShowMode { SHOW_MODE_NONE = -1, SHOW_MODE_VIDEO = 0, SHOW_MODE_WAVES = 1, SHOW_MODE_RDFT = 2 };

struct VideoState {
    std::thread read_thread_handle, video_thread_handle, refresh_thread_handle, subtitle_thread_handle;
    std::atomic<int> abort_request{0};
    std::atomic<int> force_refresh{0};
    std::atomic<int> paused{0};
    std::atomic<int> muted{0};
    int last_paused = 0;  // read thread only
    std::atomic<int> queue_attachments_requested{0};
    std::atomic<int> cycle_request{-1};  // media type of a stream change asked for
    // A seek request, handed to the read thread under seek_mutex.
    std::mutex seek_mutex;
    std::atomic<int> seek_requested{0};
    int seek_flags = 0;
    int64_t seek_target = 0, seek_relative = 0;
    std::atomic<int> read_pause_result{0};
    AVFormatContext* format_context = nullptr;
    std::atomic<double> duration{NAN};  // seconds, NaN when unknown
    // The file's first timestamp (a transport stream starts near 1.4 s): the
    // clocks count from it, the position shown counts from 0.
    std::atomic<double> start_seconds{0};
    std::atomic<int> seek_by_bytes{-1};
    std::atomic<int64_t> bit_rate{0};

    // Clocks: each pts/drift pair under clock_mutex; NaN until first set.
    std::mutex clock_mutex;
    double audio_current_pts = NAN, audio_current_pts_drift = NAN;
    double video_current_pts = NAN, video_current_pts_drift = NAN;
    double video_shown_pts = NAN;  // the picture on the screen (pause leaves it)
    std::atomic<int64_t> video_current_pos{-1};

    // Audio (the callback's; stream opening sets them up before it runs).
    std::atomic<int> audio_stream_index{-1};
    AVStream* audio_stream = nullptr;
    AVCodecContext* audio_codec = nullptr;
    PacketQueue audio_queue;
    double audio_clock = NAN;
    int audio_hw_buffer_size = 0;
    std::vector<uint8_t> audio_conversion_buffer;
    uint8_t silence_buffer[SDL_AUDIO_BUFFER_SIZE] = {};
    const uint8_t* audio_buffer = nullptr;
    unsigned audio_buffer_size = 0;
    int audio_buffer_index = 0;
    int audio_write_buffer_size = 0;
    AVPacket* audio_packet = nullptr;
    bool audio_packet_pending = false;  // audio_packet still to be sent
    bool audio_drained = false;
    std::atomic<int64_t> audio_packet_pos{-1};
    AudioParams audio_source, audio_target;
    SwrContext* resampler = nullptr;
    AVFrame* audio_frame = nullptr;
    std::atomic<int64_t> audio_bytes_played{0};  // bytes handed to the device
    std::vector<int16_t> sample_array;
    int sample_array_index = 0;

    std::atomic<int> show_mode{SHOW_MODE_NONE};
    std::atomic<int> frame_drops_early{0}, frame_drops_late{0};

    // Subtitles.
    std::atomic<int> subtitle_stream_index{-1};
    AVStream* subtitle_stream = nullptr;
    AVCodecContext* subtitle_codec = nullptr;
    PacketQueue subtitle_queue;
    SubPicture subpicture_queue[SUBPICTURE_QUEUE_SIZE];
    int subpicture_queue_size = 0, subpicture_queue_rindex = 0, subpicture_queue_windex = 0;
    bool subtitle_stream_changed = false;
    std::mutex subpicture_mutex;
    std::condition_variable subpicture_cond;

    // Video. frame_* fields under picture_mutex.
    double frame_timer = NAN;
    double frame_last_pts = NAN;
    double frame_last_duration = 0;
    double frame_last_dropped_pts = NAN;
    int64_t frame_last_dropped_pos = -1;
    double video_clock = 0;  // video thread only
    std::atomic<int> video_stream_index{-1};
    AVStream* video_stream = nullptr;
    AVCodecContext* video_codec = nullptr;
    PacketQueue video_queue;
    VideoPicture picture_queue[VIDEO_PICTURE_QUEUE_SIZE];
    int picture_queue_size = 0, picture_queue_rindex = 0, picture_queue_windex = 0;
    std::mutex picture_mutex;
    std::condition_variable picture_cond;
    std::atomic<int64_t> frames_shown{0};
    // The decoder gave its last picture after the end of the file (video thread
    // writes, read thread polls; cleared by a seek's flush).
    std::atomic<int> video_drained{0};

    std::string filename;  // UTF-8, any length
    std::atomic<int> width{0}, height{0};  // the surface: read thread or event loop
    int xleft = 0, ytop = 0;
    std::atomic<int> step{0};
    // Opened as a still: read from here (seconds), paused on the first picture.
    double start_at = -1;
    // A seek made while paused plays until the first picture after it, then
    // pauses again: the seek's number, and the one the video thread flushed for.
    std::atomic<int> seek_serial{0}, flushed_serial{0};
    // Video packets left to skip before a key frame (video thread only): a
    // seek in an MPEG-TS lands on any picture, and the pictures decoded
    // before the next key frame have no reference (a grey or white flash).
    // Bounded, for a stream that marks no key frames.
    int video_packets_to_key = 0;
    // The place the last seek asked for (seconds; a seek by bytes: the clock
    // moved by its step), NaN when unknown.
    std::atomic<double> seek_time{NAN};
    // A step (a paused seek, a still) ends on the picture showing this place,
    // not on the key frame the decoding starts from; NaN: the first picture.
    std::atomic<double> step_target{NAN};
    // The GUI asked for the paused picture again, with the edits last published.
    std::atomic<int> redraw_requested{0};
    std::atomic<int> refresh_pending{0};
    int last_video_stream = -1, last_audio_stream = -1, last_subtitle_stream = -1;
    std::mutex continue_read_mutex;
    std::condition_variable continue_read_cond;
    std::atomic<int> plane_mode{0};
    std::atomic<int> eof{0};

    // Ending: a failure recorded for the message box shown after shutdown,
    // and the request to shut down (acted on by the event loop only).
    std::mutex error_mutex;
    std::string error_text;
    std::atomic<int> quit_requested{0};
    uint64_t generation = 0;
};

// Clocks.
double get_audio_clock(VideoState* is);
double get_video_clock(VideoState* is);
double get_master_clock(VideoState* is);
// Where the playback stands in the file, counted from its start: the
// master clock less the file's first timestamp (NaN while unset).
double get_position(VideoState* is);
void update_video_pts(VideoState* is, double pts, int64_t pos);
void set_audio_clock_at(VideoState* is, double pts, double at);
double compute_target_delay(double delay, VideoState* is);
int stream_toggle_pause(VideoState* is);
void stream_seek(VideoState* is, int64_t pos, int64_t rel, int seek_by_bytes);
// The seek of a seek key: skipped when the clock is unset or huge; the
// target is clamped to the file's span. Returns true when a seek was asked.
bool player_seek_by(VideoState* is, double step_seconds);

// Records a failure (shown after shutdown) and asks the player to end.
void player_record_error(VideoState* is, const std::string& text);
void player_request_quit(VideoState* is);
void player_push_user_event(int type, VideoState* is);
// A stop was asked for this player (by token: never lost while starting).
bool player_stop_pending(const VideoState* is);
// The failure recorded by the last playback ("" when none).
std::string player_last_error();

// Stream lifecycle (player_read.cpp).
// `start_at` >= 0: a still of that place (see player_start_still).
// `generation` is the state's before any of its threads runs: the first
// picture through the frame hook already carries it.
VideoState* stream_open(const std::string& filename, double start_at = -1, uint64_t generation = 0);
// Stops every thread of the state and frees it; returns its recorded failure.
std::string stream_close(VideoState* is);
int stream_component_open(VideoState* is, int stream_index);
void stream_component_close(VideoState* is, int stream_index);
bool player_is_audio_only_extension(const std::string& path);

// Video (player_video.cpp).
void video_thread(VideoState* is);
void video_refresh(VideoState* is);
void pictq_next_picture(VideoState* is);

// Audio (player_audio.cpp).
int audio_open(VideoState* is, const AVChannelLayout* wanted_layout, int wanted_sample_rate, AudioParams* out);
void sdl_audio_callback(void* opaque, uint8_t* stream, int len);
int audio_decode_frame(VideoState* is);
void audio_close(VideoState* is);

// Subtitles (player_subtitle.cpp).
void subtitle_thread(VideoState* is);

// Event loop (player_events.cpp).
int video_open(VideoState* is);
void event_loop(VideoState* is);
void refresh_thread(VideoState* is);

// Hooks where the frame road and the view refresh plug in; no-ops here.
// player_frame_hook runs on the video thread for every decoded frame once
// it holds its queue slot, before the refresh can show it (pts in seconds);
// player_refresh_hook on the event loop after
// each refresh (shown: a new picture became current).
void player_frame_hook(VideoState* is, AVFrame* frame, double pts, int64_t pos);
void player_refresh_hook(VideoState* is, bool shown);
using PlayerFrameHookFn = void (*)(VideoState*, AVFrame*, double, int64_t);
using PlayerRefreshHookFn = void (*)(VideoState*, bool);
extern std::atomic<PlayerFrameHookFn> player_frame_hook_fn;
extern std::atomic<PlayerRefreshHookFn> player_refresh_hook_fn;
// player_redraw_hook runs on the event loop's thread when a paused player
// was asked to draw its picture again: true when the last picture went
// through the frame road anew (it then counts as shown).
bool player_redraw_hook(VideoState* is);
using PlayerRedrawHookFn = bool (*)(VideoState*);
extern std::atomic<PlayerRedrawHookFn> player_redraw_hook_fn;
