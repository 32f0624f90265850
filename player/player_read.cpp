// Stream lifecycle: opening the file, the read thread that fills the packet
// queues, opening and closing one stream's decoder and consumer.
#include <algorithm>
#include <cctype>
#include <cstring>

#include <SDL.h>

#include "engine/cmdutils.h"
#include "engine/ffmpeg.h"
#include "player/player_state.h"
#include "player/player_subtitle.h"

namespace {

// Entries are lower case without the dot, the form player_is_audio_only_extension compares
// against.
const char* const kAudioOnlyExtensions[] = {"mp3", "wma", "aac", "ac3", "m4r", "aiff", "mka", "ogg",
                                            "m4b", "au",  "wav", "ape", "m4a", "mp2", "flac"};

// FFmpeg polls this during blocking input; a nonzero result makes the operation give up, which
// lets stream_close join a read thread stuck on a slow source.
int player_interrupt_cb(void* opaque)
{
    return static_cast<VideoState*>(opaque)->abort_request.load();
}

// Tells live input by its demuxer name or by an rtp: or udp: URL. read_thread_body then reads it
// without the queue limits.
bool is_realtime(AVFormatContext* s)
{
    const char* name = s->iformat ? s->iformat->name : "";
    if (!std::strcmp(name, "rtp") || !std::strcmp(name, "rtsp") || !std::strcmp(name, "sdp"))
        return true;
    if (s->pb && s->url && (!std::strncmp(s->url, "rtp:", 4) || !std::strncmp(s->url, "udp:", 4)))
        return true;
    return false;
}

// Sleeps for at most ms milliseconds, less when a stop or a seek is asked for. The predicate is
// tested before sleeping, so a request already set returns at once; the timeout bounds the delay
// if a notification is missed.
void wait_continue_read(VideoState* is, int ms)
{
    std::unique_lock lock(is->continue_read_mutex);
    is->continue_read_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        return is->abort_request.load() != 0 || is->seek_requested.load() != 0;
    });
}

// A stream that is not open, or whose queue is stopped, counts as satisfied, so it cannot keep the
// reader filling the others. Otherwise more than MIN_FRAMES nodes are needed: with 5, the sixth
// satisfies it, flush markers included.
bool stream_satisfied(int index, PacketQueue* q)
{
    if (index < 0)
        return true;
    std::lock_guard lock(q->mutex);
    return q->abort_request || q->packet_count > MIN_FRAMES;
}

// Switches to the next stream of the given type, on the read thread. The search starts from the
// last_* index, which stream_component_open sets before it tries the decoder, so a stream that
// failed to open is passed over by the next request instead of being tried forever.
void stream_cycle_channel(VideoState* is, AVMediaType codec_type)
{
    AVFormatContext* ic = is->format_context;
    if (!ic)
        return;
    int start_index, stream_index;
    int nb = static_cast<int>(ic->nb_streams);
    if (codec_type == AVMEDIA_TYPE_VIDEO)
        start_index = is->last_video_stream;
    else if (codec_type == AVMEDIA_TYPE_AUDIO)
        start_index = is->last_audio_stream;
    else
        start_index = is->last_subtitle_stream;
    stream_index = start_index;
    for (;;) {
        if (++stream_index >= nb) {
            // Subtitles have an extra "off" position after the last stream. With subtitle streams
            // 2 and 3 of 4, repeated requests go 2, 3, off, 2.
            if (codec_type == AVMEDIA_TYPE_SUBTITLE) {
                stream_index = -1;
                is->last_subtitle_stream = -1;
                break;
            }
            // Nothing was ever selected and the whole list has been searched; wrapping to 0 would
            // loop forever, as no index equals -1.
            if (start_index == -1)
                return;
            stream_index = 0;
        }
        // Back at the start: there is no other usable stream, and the current one stays open.
        if (stream_index == start_index)
            return;
        AVCodecParameters* par = ic->streams[stream_index]->codecpar;
        if (par->codec_type == codec_type) {
            // An audio stream whose rate or channel count is still unknown is passed over, since
            // the device could not be opened for it.
            if (codec_type != AVMEDIA_TYPE_AUDIO || (par->sample_rate != 0 && par->ch_layout.nb_channels != 0))
                break;
        }
    }
    int current = codec_type == AVMEDIA_TYPE_VIDEO   ? is->video_stream_index.load()
                  : codec_type == AVMEDIA_TYPE_AUDIO ? is->audio_stream_index.load()
                                                     : is->subtitle_stream_index.load();
    // The old stream is closed first because both use the same queue, codec and thread fields of
    // the state.
    if (current >= 0)
        stream_component_close(is, current);
    if (stream_index >= 0)
        stream_component_open(is, stream_index);
    // An attached picture, such as album art, is not repeated by normal reading, so it is queued
    // again for the new decoder.
    if (codec_type == AVMEDIA_TYPE_VIDEO)
        is->queue_attachments_requested = 1;
}

// Tells whether the end of the file may end playback as far as pictures go: the decoder is drained
// and no picture waits in picture_queue. Without a running video stream there is nothing to wait
// for.
bool video_pictures_done(VideoState* is)
{
    if (is->video_stream_index < 0 || packet_queue_stopped(&is->video_queue))
        return true;
    std::lock_guard lock(is->picture_mutex);
    return is->video_drained.load() && is->picture_queue_size == 0;
}

// Opens the file, starts its streams and then feeds the queues until a stop, the end or an error.
// It returns 0 only when abort_request ended the loop. Once format_context is set, an early return
// needs no cleanup of streams or input: read_thread closes whatever was opened.
int read_thread_body(VideoState* is)
{
    int st_index[AVMEDIA_TYPE_NB];
    std::fill(std::begin(st_index), std::end(st_index), -1);
    is->last_video_stream = is->video_stream_index = -1;
    is->last_audio_stream = is->audio_stream_index = -1;
    is->last_subtitle_stream = is->subtitle_stream_index = -1;

    AVFormatContext* ic = avformat_alloc_context();
    if (!ic)
        return AVERROR(ENOMEM);
    // Allocating the context by hand lets the callback be in place before avformat_open_input, so
    // the opening itself can be interrupted.
    ic->interrupt_callback.callback = player_interrupt_cb;
    ic->interrupt_callback.opaque = is;
    CmdutilsState& opts = cmdutils_player_state();
    AVDictionary* format_opts = nullptr;
    // avformat_open_input takes entries out of the dictionary it is given, so it gets a copy and
    // the shared options stay whole.
    av_dict_copy(&format_opts, opts.format_opts, 0);
    int err = avformat_open_input(&ic, is->filename.c_str(), nullptr, &format_opts);

    if (player_is_audio_only_extension(is->filename))
        video_open(is);
    else
        player_link().m_bHasVideo->store(1);

    // On failure avformat_open_input has already freed the context, so ic is not closed here.
    if (err < 0) {
        print_error(is->filename.c_str(), err);
        av_dict_free(&format_opts);
        return -1;
    }
    // Entries still in the dictionary were recognised by neither the format layer nor the demuxer.
    // The context is closed here because is->format_context does not hold it yet.
    if (const AVDictionaryEntry* t = av_dict_get(format_opts, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
        av_log(nullptr, AV_LOG_ERROR, "Option %s not found.\n", t->key);
        av_dict_free(&format_opts);
        avformat_close_input(&ic);
        return AVERROR_OPTION_NOT_FOUND;
    }
    av_dict_free(&format_opts);
    is->format_context = ic;

    // Probing can add streams, while stream_opts has one entry for each stream known now; the loop
    // that frees the entries must use this earlier count.
    int orig_nb_streams = static_cast<int>(ic->nb_streams);
    AVDictionary** stream_opts = nullptr;
    try {
        stream_opts = setup_find_stream_info_opts(ic, opts.codec_opts);
    } catch (const cmdutils::ExitRun&) {
        return -1;
    }
    err = avformat_find_stream_info(ic, stream_opts);
    for (int i = 0; i < orig_nb_streams && stream_opts; i++)
        av_dict_free(&stream_opts[i]);
    av_freep(&stream_opts);
    if (err < 0) {
        av_log(nullptr, AV_LOG_WARNING, "%s: could not find codec parameters\n", is->filename.c_str());
        return -1;
    }
    // Probing may have run to the end of a short file. The flag is cleared so that this does not
    // carry over into the end test of the read loop.
    if (ic->pb)
        ic->pb->eof_reached = 0;
    // FFmpeg counts these times in microseconds: a duration of 5400000 becomes 5.4 seconds. An
    // unknown duration stays NaN.
    if (ic->duration != AV_NOPTS_VALUE && ic->duration > 0)
        is->duration = static_cast<double>(ic->duration) / AV_TIME_BASE;
    if (ic->start_time != AV_NOPTS_VALUE)
        is->start_seconds = static_cast<double>(ic->start_time) / AV_TIME_BASE;
    is->bit_rate = ic->bit_rate;
    // Formats whose timestamps may jump, such as MPEG-TS, are sought by byte position, because a
    // time may not name one place in them. Ogg carries the same flag but is sought by time.
    is->seek_by_bytes = (ic->iformat->flags & AVFMT_TS_DISCONT) && std::strcmp("ogg", ic->iformat->name) ? 1 : 0;

    // The demuxer drops packets of every stream until stream_component_open lifts the discard for
    // the chosen ones.
    for (unsigned i = 0; i < ic->nb_streams; i++)
        ic->streams[i]->discard = AVDISCARD_ALL;
    st_index[AVMEDIA_TYPE_VIDEO] = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // The video stream is given as the related stream, so audio of the same program is preferred.
    // Subtitles follow the audio in the same way, or the video when there is no audio.
    st_index[AVMEDIA_TYPE_AUDIO] =
        av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, st_index[AVMEDIA_TYPE_VIDEO], nullptr, 0);
    st_index[AVMEDIA_TYPE_SUBTITLE] = av_find_best_stream(
        ic, AVMEDIA_TYPE_SUBTITLE, -1,
        st_index[AVMEDIA_TYPE_AUDIO] >= 0 ? st_index[AVMEDIA_TYPE_AUDIO] : st_index[AVMEDIA_TYPE_VIDEO], nullptr, 0);
    av_dump_format(ic, 0, is->filename.c_str(), 0);

    // The place asked for counts from 0, the file's timestamps from start_time. With start_at 2.5
    // and start_time 1400000, target is 2500000 + 1400000 = 3900000 and step_target 3.9. At
    // start_at 0 no seek is made and step_target stays NaN.
    if (is->start_at > 0) {
        int64_t target = static_cast<int64_t>(is->start_at * AV_TIME_BASE);
        if (ic->start_time != AV_NOPTS_VALUE)
            target += ic->start_time;
        // A still that cannot seek shows the start instead.
        if (avformat_seek_file(ic, -1, INT64_MIN, target, INT64_MAX, 0) < 0)
            av_log(nullptr, AV_LOG_WARNING, "%s: could not seek to position %.3f\n", ic->url, is->start_at);
        else
            is->step_target = static_cast<double>(target) / AV_TIME_BASE;
    }
    if (st_index[AVMEDIA_TYPE_AUDIO] >= 0)
        stream_component_open(is, st_index[AVMEDIA_TYPE_AUDIO]);
    int ret = -1;
    if (st_index[AVMEDIA_TYPE_VIDEO] >= 0)
        ret = stream_component_open(is, st_index[AVMEDIA_TYPE_VIDEO]);
    // Started even when no stream could be opened; stream_close joins it after the read thread.
    is->refresh_thread_handle = std::thread(refresh_thread, is);
    // A mode chosen earlier is kept; otherwise it depends on whether the video stream opened.
    if (is->show_mode == SHOW_MODE_NONE)
        is->show_mode = ret >= 0 ? SHOW_MODE_VIDEO : SHOW_MODE_RDFT;
    if (st_index[AVMEDIA_TYPE_SUBTITLE] >= 0)
        stream_component_open(is, st_index[AVMEDIA_TYPE_SUBTITLE]);
    // No picture will end the step: a still of sound only stands paused at once.
    if (is->step && is->video_stream_index < 0 && !is->paused)
        stream_toggle_pause(is);

    if (is->video_stream_index < 0 && is->audio_stream_index < 0) {
        player_record_error(is, "could not open codecs");
        return -1;
    }
    // Values below 1 apply the queue limits in the loop; live input gets 1 and is read as fast as
    // it arrives.
    int infinite_buffer = is_realtime(ic) ? 1 : -1;

    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return AVERROR(ENOMEM);
    int result = 0;
    int read_errors = 0;
    while (!is->abort_request) {
        // Passes on each change of the pause state once. This matters for network protocols, where
        // the server itself can be told to pause and resume.
        if (is->paused != is->last_paused) {
            is->last_paused = is->paused;
            if (is->paused)
                is->read_pause_result = av_read_pause(ic);
            else
                av_read_play(ic);
        }
        if (is->seek_requested) {
            int64_t target, rel;
            int flags;
            {
                // The three values belong to one request, so they are copied together under the
                // lock; the slow seek then runs without it.
                std::lock_guard lock(is->seek_mutex);
                target = is->seek_target;
                rel = is->seek_relative;
                flags = is->seek_flags;
            }
            // The bounds keep a relative seek on the right side of where it began. Going forward
            // with target 50000000 and rel 10000000, seek_min is 40000002, just past the old place
            // 40000000. Going back with target 30000000 and rel -10000000, seek_max is 39999998.
            // With rel 0 both sides are open.
            int64_t seek_min = rel > 0 ? target - rel + 2 : INT64_MIN;
            int64_t seek_max = rel < 0 ? target - rel - 2 : INT64_MAX;
            if (avformat_seek_file(ic, -1, seek_min, target, seek_max, flags) < 0) {
                av_log(nullptr, AV_LOG_ERROR, "%s: error while seeking\n", ic->url);
            } else {
                // Old packets go first and the marker follows, so each consumer meets the marker
                // before the first packet read from the new place. After a failed seek the queues
                // are left alone and playback goes on.
                if (is->audio_stream_index >= 0) {
                    packet_queue_flush(&is->audio_queue);
                    packet_queue_put_flush(&is->audio_queue);
                }
                if (is->subtitle_stream_index >= 0) {
                    packet_queue_flush(&is->subtitle_queue);
                    packet_queue_put_flush(&is->subtitle_queue);
                }
                if (is->video_stream_index >= 0) {
                    packet_queue_flush(&is->video_queue);
                    packet_queue_put_flush(&is->video_queue);
                }
            }
            {
                std::lock_guard lock(is->seek_mutex);
                is->seek_requested = 0;
            }
            // Reading starts again even if the end had been reached before the seek.
            is->eof = 0;
        }
        // exchange takes the request and clears it in one step: each is served once, and one that
        // arrives during the switch is kept for the next pass.
        if (int type = is->cycle_request.exchange(-1); type >= 0)
            stream_cycle_channel(is, static_cast<AVMediaType>(type));
        if (is->queue_attachments_requested) {
            avformat_queue_attached_pictures(ic);
            is->queue_attachments_requested = 0;
        }
        // Reading pauses when the three queues together exceed 15 * 1024 * 1024 = 15728640 bytes,
        // or when every open stream has enough packets. The byte limit also holds when one stream
        // is starved, so badly interleaved files cannot fill memory.
        if (infinite_buffer < 1 &&
            (packet_queue_size(&is->audio_queue) + packet_queue_size(&is->video_queue) +
                     packet_queue_size(&is->subtitle_queue) >
                 MAX_QUEUE_SIZE ||
             (stream_satisfied(is->audio_stream_index, &is->audio_queue) &&
              stream_satisfied(is->video_stream_index, &is->video_queue) &&
              stream_satisfied(is->subtitle_stream_index, &is->subtitle_queue)))) {
            wait_continue_read(is, 10);
            continue;
        }
        // Reached only when the queues are below their limits. The empty packets tell the decoders
        // to hand out the frames they still hold back; they are sent again on each pass, and
        // playback ends once all queues have been emptied within the wait.
        if (is->eof) {
            if (is->video_stream_index >= 0)
                packet_queue_put_nullpacket(&is->video_queue, is->video_stream_index);
            if (is->audio_stream_index >= 0)
                packet_queue_put_nullpacket(&is->audio_queue, is->audio_stream_index);
            wait_continue_read(is, 10);
            // The pictures decoded last are shown before the end: at a low
            // frame rate they are seconds of the file. A paused player, or one
            // stepping to a picture, stays up at the end: its picture stands
            // until Play plays on.
            if (packet_queue_size(&is->audio_queue) + packet_queue_size(&is->video_queue) +
                        packet_queue_size(&is->subtitle_queue) ==
                    0 &&
                video_pictures_done(is) && !is->paused && !is->step) {
                result = AVERROR_EOF;
                break;
            }
            continue;
        }
        int r = av_read_frame(ic, pkt);
        if (r < 0) {
            // avio_feof also catches demuxers that report the end as some other error.
            if (r == AVERROR_EOF || avio_feof(ic->pb))
                is->eof = 1;
            if (ic->pb && ic->pb->error) {
                // A read error ends playback like the end of the file.
                result = ic->pb->error;
                break;
            }
            // Damaged data the demuxer never gets past also ends playback.
            if (r != AVERROR_EOF && r != AVERROR(EAGAIN) && !is->eof && ++read_errors > 100) {
                result = r;
                break;
            }
            wait_continue_read(is, 10);
            continue;
        }
        read_errors = 0;
        // Each put moves the data out of pkt, and a stopped queue frees it, so pkt is blank again
        // for the next read. Packets of other streams are dropped here.
        if (pkt->stream_index == is->audio_stream_index)
            packet_queue_put(&is->audio_queue, pkt);
        else if (pkt->stream_index == is->video_stream_index)
            packet_queue_put(&is->video_queue, pkt);
        else if (pkt->stream_index == is->subtitle_stream_index)
            packet_queue_put(&is->subtitle_queue, pkt);
        else
            av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return result;
}

} // namespace

// Compares the text after the last dot, ignoring case: "/a/Song.MP3" gives "mp3" and matches. A
// dot before the last slash belongs to a directory, so "/music.d/track" has no extension.
bool player_is_audio_only_extension(const std::string& path)
{
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = path.substr(dot + 1);
    for (auto& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* e : kAudioOnlyExtensions)
        if (ext == e)
            return true;
    return false;
}

// Body of the read thread: whatever way read_thread_body ends, the streams are closed here on the
// same thread that opened them.
static void read_thread(VideoState* is)
{
    use_c_locale_in_this_thread();
    cmdutils_use(cmdutils_player_state());
    int result = read_thread_body(is);
    if (is->audio_stream_index >= 0)
        stream_component_close(is, is->audio_stream_index);
    if (is->video_stream_index >= 0)
        stream_component_close(is, is->video_stream_index);
    if (is->subtitle_stream_index >= 0)
        stream_component_close(is, is->subtitle_stream_index);
    // Must come after the streams are closed: stream_component_close looks them up in this context
    // and does nothing once it is null.
    if (is->format_context)
        avformat_close_input(&is->format_context);
    // A result of 0 means the stop came from outside, so no quit request is needed. The end of the
    // file and every failure are nonzero and ask the player to end.
    if (result != 0)
        player_request_quit(is);
}

// Opens the decoder of one stream and starts its consumer; returns 0 or a negative value. Until
// the second switch avctx belongs to this function and each failing path frees it; after that the
// state owns it and stream_component_close frees it.
int stream_component_open(VideoState* is, int stream_index)
{
    AVFormatContext* ic = is->format_context;
    if (stream_index < 0 || stream_index >= static_cast<int>(ic->nb_streams))
        return -1;
    AVStream* st = ic->streams[stream_index];
    AVCodecParameters* par = st->codecpar;
    switch (par->codec_type) {
    case AVMEDIA_TYPE_AUDIO: is->last_audio_stream = stream_index; break;
    case AVMEDIA_TYPE_VIDEO: is->last_video_stream = stream_index; break;
    case AVMEDIA_TYPE_SUBTITLE:
        is->last_subtitle_stream = stream_index;
        subtitle_lines_clear();
        break;
    default: return -1;
    }
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        return -1;
    AVCodecContext* avctx = avcodec_alloc_context3(codec);
    if (!avctx)
        return -1;
    if (avcodec_parameters_to_context(avctx, par) < 0) {
        avcodec_free_context(&avctx);
        return -1;
    }
    // Without the stream's time base the decoder could not interpret packet timestamps.
    avctx->pkt_timebase = st->time_base;
    avctx->workaround_bugs = 1;
    avctx->error_concealment = 3;
    AVDictionary* opts = nullptr;
    try {
        opts = filter_codec_opts(cmdutils_player_state().codec_opts, par->codec_id, ic, st, codec);
    } catch (const cmdutils::ExitRun&) {
        avcodec_free_context(&avctx);
        return -1;
    }
    // A thread count given by the user wins; otherwise FFmpeg picks one.
    if (!av_dict_get(opts, "threads", nullptr, 0))
        av_dict_set(&opts, "threads", "auto", 0);
    if (avcodec_open2(avctx, codec, &opts) < 0) {
        av_dict_free(&opts);
        avcodec_free_context(&avctx);
        return -1;
    }
    if (const AVDictionaryEntry* t = av_dict_get(opts, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
        if (std::strcmp(t->key, "threads")) {
            av_log(nullptr, AV_LOG_ERROR, "Option %s not found.\n", t->key);
            av_dict_free(&opts);
            avcodec_free_context(&avctx);
            return AVERROR_OPTION_NOT_FOUND;
        }
    }
    av_dict_free(&opts);

    switch (par->codec_type) {
    case AVMEDIA_TYPE_AUDIO: {
        // audio_open fills target with the format the device accepted, which may differ from the
        // one the stream asked for.
        AudioParams target;
        int size = audio_open(is, &avctx->ch_layout, avctx->sample_rate, &target);
        if (size < 0) {
            av_channel_layout_uninit(&target.channel_layout);
            avcodec_free_context(&avctx);
            return -1;
        }
        is->audio_hw_buffer_size = size;
        is->audio_target.freq = target.freq;
        is->audio_target.channels = target.channels;
        is->audio_target.sample_format = target.sample_format;
        // A channel layout can own memory, so the structs are not assigned whole: the old layout
        // is released and the new one copied, and the local copy is released at the end.
        av_channel_layout_uninit(&is->audio_target.channel_layout);
        av_channel_layout_copy(&is->audio_target.channel_layout, &target.channel_layout);
        // The source format starts equal to the device's, although the stream's own may differ.
        is->audio_source.freq = target.freq;
        is->audio_source.channels = target.channels;
        is->audio_source.sample_format = target.sample_format;
        av_channel_layout_uninit(&is->audio_source.channel_layout);
        av_channel_layout_copy(&is->audio_source.channel_layout, &target.channel_layout);
        av_channel_layout_uninit(&target.channel_layout);
        is->audio_conversion_buffer.assign(AUDIO_CONVERSION_BUFFER_SIZE, 0);
        is->audio_codec = avctx;
        is->audio_stream = st;
        is->audio_buffer_size = 0;
        is->audio_buffer_index = 0;
        is->audio_drained = false;
        is->audio_packet_pending = false;
        st->discard = AVDISCARD_DEFAULT;
        // The queue must run before the device does; a stopped one would give its consumer -1.
        packet_queue_start(&is->audio_queue);
        is->audio_stream_index = stream_index;
        // Unpausing lets SDL call the audio callback, so it comes last, after every field set
        // above.
        SDL_PauseAudio(0);
        break;
    }
    case AVMEDIA_TYPE_VIDEO:
        is->video_codec = avctx;
        is->video_stream = st;
        st->discard = AVDISCARD_DEFAULT;
        // Queue first, thread second: packet_queue_get on a queue still stopped returns -1 at
        // once. Subtitles below keep the same order.
        packet_queue_start(&is->video_queue);
        is->video_stream_index = stream_index;
        is->video_thread_handle = std::thread(video_thread, is);
        break;
    // Only subtitles get here, as the first switch has returned for other types.
    default:
        is->subtitle_codec = avctx;
        is->subtitle_stream = st;
        st->discard = AVDISCARD_DEFAULT;
        {
            std::lock_guard lock(is->subpicture_mutex);
            is->subtitle_stream_changed = false;
        }
        packet_queue_start(&is->subtitle_queue);
        is->subtitle_stream_index = stream_index;
        is->subtitle_thread_handle = std::thread(subtitle_thread, is);
        break;
    }
    return 0;
}

// Stops the consumer of one stream, then frees its decoder. An index out of range or a closed file
// is ignored. For video and subtitles the order is fixed: stop the queue, wake the thread, join
// it, and only then free what it was using.
void stream_component_close(VideoState* is, int stream_index)
{
    AVFormatContext* ic = is->format_context;
    if (!ic || stream_index < 0 || stream_index >= static_cast<int>(ic->nb_streams))
        return;
    AVStream* st = ic->streams[stream_index];
    switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        // Wakes a thread waiting for packets, but it may instead be waiting for a free picture
        // slot. Notifying under picture_mutex covers that case: a waiter that checks for the stop
        // under this mutex cannot miss the wake-up between its check and its sleep.
        packet_queue_abort(&is->video_queue);
        {
            std::lock_guard lock(is->picture_mutex);
            is->picture_cond.notify_all();
        }
        if (is->video_thread_handle.joinable())
            is->video_thread_handle.join();
        // abort leaves the packets in place; with the thread gone they are freed here, so none
        // reach the next stream opened on this queue.
        packet_queue_flush(&is->video_queue);
        is->video_stream_index = -1;
        is->video_stream = nullptr;
        avcodec_free_context(&is->video_codec);
        {
            std::lock_guard lock(is->picture_mutex);
            is->picture_queue_size = is->picture_queue_rindex = is->picture_queue_windex = 0;
        }
        break;
    case AVMEDIA_TYPE_AUDIO:
        is->audio_stream_index = -1;
        audio_close(is);
        is->audio_stream = nullptr;
        avcodec_free_context(&is->audio_codec);
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        packet_queue_abort(&is->subtitle_queue);
        {
            std::lock_guard lock(is->subpicture_mutex);
            is->subtitle_stream_changed = true;
            is->subpicture_cond.notify_all();
        }
        if (is->subtitle_thread_handle.joinable())
            is->subtitle_thread_handle.join();
        packet_queue_flush(&is->subtitle_queue);
        {
            std::lock_guard lock(is->subpicture_mutex);
            // Subtitles not yet shown own memory and are freed from the read index onward,
            // wrapping round: with rindex 3 and size 2, slots 3 and 0 are freed.
            while (is->subpicture_queue_size > 0) {
                avsubtitle_free(&is->subpicture_queue[is->subpicture_queue_rindex].sub);
                is->subpicture_queue_rindex = (is->subpicture_queue_rindex + 1) % SUBPICTURE_QUEUE_SIZE;
                is->subpicture_queue_size--;
            }
            is->subpicture_queue_rindex = is->subpicture_queue_windex = 0;
        }
        is->subtitle_stream_index = -1;
        is->subtitle_stream = nullptr;
        avcodec_free_context(&is->subtitle_codec);
        break;
    default: break;
    }
    // The demuxer stops delivering packets for this stream until it is opened again.
    st->discard = AVDISCARD_ALL;
}

// Creates the state and starts its read thread; the file itself is opened on that thread, so a bad
// file shows up later as a quit request, not as null here. Null means no memory or no thread.
VideoState* stream_open(const std::string& filename, double start_at, uint64_t generation)
{
    auto* is = new (std::nothrow) VideoState;
    if (!is)
        return nullptr;
    is->filename = filename;
    is->generation = generation;
    if (start_at >= 0) {
        is->start_at = start_at;
        is->step = 1;  // the first picture shown pauses it
    }
    // Everything the read thread uses is set before it starts, as it reads these fields without a
    // lock. The queues stay stopped until a stream is opened.
    packet_queue_init(&is->video_queue);
    packet_queue_init(&is->audio_queue);
    packet_queue_init(&is->subtitle_queue);
    is->frame_timer = player_now();
    try {
        is->read_thread_handle = std::thread(read_thread, is);
    } catch (const std::system_error&) {
        delete is;
        return nullptr;
    }
    return is;
}

// Called from outside the state's own threads, since it joins them; is must not be used
// afterwards.
std::string stream_close(VideoState* is)
{
    // Set first: it ends the read loop and, through player_interrupt_cb, any blocking input. The
    // notification cuts short a wait in wait_continue_read.
    is->abort_request = 1;
    is->continue_read_cond.notify_all();
    packet_queue_abort(&is->video_queue);
    packet_queue_abort(&is->audio_queue);
    packet_queue_abort(&is->subtitle_queue);
    // The read thread goes first: it assigns refresh_thread_handle, and before it ends it closes
    // the streams, which joins the video and subtitle threads. Deleting the state with a thread
    // still joinable would terminate the program.
    if (is->read_thread_handle.joinable())
        is->read_thread_handle.join();
    if (is->refresh_thread_handle.joinable())
        is->refresh_thread_handle.join();
    packet_queue_destroy(&is->video_queue);
    packet_queue_destroy(&is->audio_queue);
    packet_queue_destroy(&is->subtitle_queue);
    // Copied out before the state that holds it is deleted.
    std::string error;
    {
        std::lock_guard lock(is->error_mutex);
        error = is->error_text;
    }
    delete is;
    return error;
}
