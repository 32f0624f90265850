// Audio output: device opening with the channel fallback, the SDL callback
// that keeps the audio clock, and decoding with resampling to the device.
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "player/player_audio.h"
#include "player/player_state.h"

// Sound is pulled by the device, not pushed to it. SDL calls sdl_audio_callback for a number of
// bytes, which it copies from audio_buffer; when that runs out, audio_decode_frame takes packets
// from audio_queue, decodes one frame and has convert_frame bring it to the device format.
// VideoState carries the buffer, the read index, the pending packet and the clock from one call to
// the next. audio_open settles the format with the device first, and audio_close must stop queue
// and device before it frees what the callback uses.
std::atomic<PlayerAudioOpenFn> player_audio_open_fn{SDL_OpenAudio};

namespace {
std::atomic<double> audio_callback_time{0};

int device_bytes_per_second(const AudioParams& p)
{
    // Two bytes per sample, as audio_open accepts 16-bit output only: 48000 Hz stereo gives 192000
    // bytes a second.
    return p.freq * p.channels * 2;
}

void update_sample_display(VideoState* is, const uint8_t* data, int size)
{
    if (is->sample_array.size() != SAMPLE_ARRAY_SIZE)
        is->sample_array.assign(SAMPLE_ARRAY_SIZE, 0);
    // Size is in bytes and the ring holds 16-bit samples, so the count is half of it; channels
    // stay interleaved.
    int count = size / 2;
    const auto* samples = reinterpret_cast<const int16_t*>(data);
    while (count > 0) {
        // Copies split at the wrap of the ring.
        int len = std::min(count, SAMPLE_ARRAY_SIZE - is->sample_array_index);
        std::memcpy(&is->sample_array[static_cast<size_t>(is->sample_array_index)], samples,
                    static_cast<size_t>(len) * 2);
        samples += len;
        is->sample_array_index = (is->sample_array_index + len) % SAMPLE_ARRAY_SIZE;
        count -= len;
    }
}

// Converts the decoded frame; returns the byte size or -1 to skip it.
int convert_frame(VideoState* is, AVFrame* frame)
{
    int channels = frame->ch_layout.nb_channels;
    if (channels <= 0 || frame->sample_rate <= 0 || frame->nb_samples <= 0)
        return -1;
    // A frame that gives only a channel count gets the default layout for that count, since the
    // comparison and the resampler below need a named one. This copy has to be released on each
    // way out.
    AVChannelLayout dec_layout{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&dec_layout, channels);
    else
        av_channel_layout_copy(&dec_layout, &frame->ch_layout);
    auto fmt = static_cast<AVSampleFormat>(frame->format);

    // audio_source remembers the format the resampler was last built for, so it is rebuilt only
    // when a frame differs from it. The last clause covers a frame that matches audio_source while
    // no resampler exists, yet is not in the device format.
    if (fmt != is->audio_source.sample_format || frame->sample_rate != is->audio_source.freq ||
        av_channel_layout_compare(&dec_layout, &is->audio_source.channel_layout) != 0 ||
        (!is->resampler && (fmt != is->audio_target.sample_format || frame->sample_rate != is->audio_target.freq ||
                            av_channel_layout_compare(&dec_layout, &is->audio_target.channel_layout) != 0))) {
        swr_free(&is->resampler);
        int ret = swr_alloc_set_opts2(&is->resampler, &is->audio_target.channel_layout, is->audio_target.sample_format,
                                      is->audio_target.freq, &dec_layout, fmt, frame->sample_rate, 0, nullptr);
        if (ret < 0 || swr_init(is->resampler) < 0) {
            av_log(nullptr, AV_LOG_ERROR,
                   "Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d "
                   "channels!\n",
                   frame->sample_rate, av_get_sample_fmt_name(fmt), channels, is->audio_target.freq,
                   av_get_sample_fmt_name(is->audio_target.sample_format), is->audio_target.channels);
            // Freeing also nulls the pointer, and audio_source stays as it was, so another frame
            // of this format tries the setup again instead of running through a half-made
            // resampler.
            swr_free(&is->resampler);
            av_channel_layout_uninit(&dec_layout);
            return -1;
        }
        av_channel_layout_uninit(&is->audio_source.channel_layout);
        av_channel_layout_copy(&is->audio_source.channel_layout, &dec_layout);
        is->audio_source.channels = channels;
        is->audio_source.freq = frame->sample_rate;
        is->audio_source.sample_format = fmt;
    }
    av_channel_layout_uninit(&dec_layout);

    if (!is->resampler) {
        // Already in the device format: copied, the frame is released next.
        int size = av_samples_get_buffer_size(nullptr, channels, frame->nb_samples, fmt, 1);
        if (size < 0)
            return -1;
        if (is->audio_conversion_buffer.size() < static_cast<size_t>(size))
            is->audio_conversion_buffer.resize(static_cast<size_t>(size));
        std::memcpy(is->audio_conversion_buffer.data(), frame->data[0], static_cast<size_t>(size));
        is->audio_buffer = is->audio_conversion_buffer.data();
        return size;
    }
    // An upper bound that includes samples the resampler still holds from earlier frames. The
    // buffer is sized by it, but the size returned below comes from what swr_convert really wrote,
    // which may be less or even 0.
    int out_count = swr_get_out_samples(is->resampler, frame->nb_samples);
    if (out_count < 0)
        return -1;
    size_t need = static_cast<size_t>(out_count) * static_cast<size_t>(is->audio_target.channels) * 2;
    if (is->audio_conversion_buffer.size() < need)
        is->audio_conversion_buffer.resize(need);
    uint8_t* out = is->audio_conversion_buffer.data();
    int n = swr_convert(is->resampler, &out, out_count, const_cast<const uint8_t**>(frame->extended_data),
                        frame->nb_samples);
    if (n < 0) {
        av_log(nullptr, AV_LOG_ERROR, "swr_convert() failed\n");
        return -1;
    }
    is->audio_buffer = out;
    return n * is->audio_target.channels * 2;
}

} // namespace

// Gives the next channel count to try after the device refused one; 0 ends the search. Odd counts
// go to 6 first, except 1: 3 leads to 6, 4, 2, 1 and then 0. Counts above 7 are looked up as 7, so
// 8 also goes to 6.
int audio_fallback_channels(int channels)
{
    static const int next[8] = {0, 0, 1, 6, 2, 6, 4, 6};
    return next[std::clamp(channels, 0, 7)];
}

// Opens the device as near to the wanted format as it allows and returns its buffer size in bytes,
// or -1. `out` is written only on success, with what the device really gave, which may differ from
// the request.
int audio_open(VideoState* is, const AVChannelLayout* wanted_layout, int wanted_sample_rate, AudioParams* out)
{
    int wanted_channels = wanted_layout ? wanted_layout->nb_channels : 0;
    if (const char* env = std::getenv("SDL_AUDIO_CHANNELS")) {
        int n = std::atoi(env);
        if (n >= 1 && n <= 8)
            wanted_channels = n;  // anything else is ignored
    }
    AVChannelLayout layout{};
    // The file's own layout is kept only if the environment variable did not change the count;
    // otherwise the default layout for the new count is used.
    if (wanted_layout && wanted_layout->nb_channels == wanted_channels &&
        wanted_layout->order != AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_copy(&layout, wanted_layout);
    else if (wanted_channels > 0)
        av_channel_layout_default(&layout, wanted_channels);
    if (wanted_sample_rate <= 0 || wanted_channels <= 0) {
        av_log(nullptr, AV_LOG_ERROR, "Invalid sample rate or channel count!\n");
        av_channel_layout_uninit(&layout);
        return -1;
    }
    SDL_AudioSpec wanted{};
    SDL_AudioSpec spec{};
    wanted.freq = wanted_sample_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(wanted_channels);
    wanted.silence = 0;
    wanted.samples = SDL_AUDIO_BUFFER_SIZE;
    wanted.callback = sdl_audio_callback;
    wanted.userdata = is;
    // Each refusal lowers the request through audio_fallback_channels, and the layout is remade to
    // match; the sample rate is not varied.
    while (player_audio_open_fn.load()(&wanted, &spec) < 0) {
        av_log(nullptr, AV_LOG_WARNING, "SDL_OpenAudio (%d channels): %s\n", wanted.channels, SDL_GetError());
        int next = audio_fallback_channels(wanted.channels);
        if (!next) {
            av_log(nullptr, AV_LOG_ERROR, "No more channel combinations to try, audio open failed\n");
            av_channel_layout_uninit(&layout);
            return -1;
        }
        wanted.channels = static_cast<Uint8>(next);
        av_channel_layout_uninit(&layout);
        av_channel_layout_default(&layout, next);
    }
    if (spec.format != AUDIO_S16SYS) {
        av_log(nullptr, AV_LOG_ERROR, "SDL advised audio format %d is not supported!\n", spec.format);
        SDL_CloseAudio();
        av_channel_layout_uninit(&layout);
        return -1;
    }
    // The device may open with another channel count than asked. The layout must then follow it,
    // and a count for which FFmpeg has no native default layout is refused.
    if (spec.channels != wanted.channels) {
        av_channel_layout_uninit(&layout);
        av_channel_layout_default(&layout, spec.channels);
        if (spec.channels == 0 || layout.order != AV_CHANNEL_ORDER_NATIVE) {
            av_log(nullptr, AV_LOG_ERROR, "SDL advised channel count %d is not supported!\n", spec.channels);
            SDL_CloseAudio();
            av_channel_layout_uninit(&layout);
            return -1;
        }
    }
    if (spec.freq <= 0) {
        SDL_CloseAudio();
        av_channel_layout_uninit(&layout);
        return -1;
    }
    out->sample_format = AV_SAMPLE_FMT_S16;
    out->freq = spec.freq;
    av_channel_layout_uninit(&out->channel_layout);
    out->channel_layout = layout;  // moved
    out->channels = spec.channels;
    return static_cast<int>(spec.size);
}

// Decodes until one converted frame stands in audio_buffer and returns its size in bytes, or a
// negative value when paused, aborted or out of memory. Each turn tries the decoder first, then
// the pending packet, then waits on the queue for a new one.
int audio_decode_frame(VideoState* is)
{
    if (!is->audio_frame && !(is->audio_frame = av_frame_alloc()))
        return AVERROR(ENOMEM);
    if (!is->audio_packet && !(is->audio_packet = av_packet_alloc()))
        return AVERROR(ENOMEM);
    for (;;) {
        if (is->paused)
            return -1;
        if (!is->audio_drained) {
            int ret = avcodec_receive_frame(is->audio_codec, is->audio_frame);
            if (ret >= 0) {
                AVFrame* frame = is->audio_frame;
                double tb_pts = NAN;
                if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
                    tb_pts = static_cast<double>(frame->best_effort_timestamp) * av_q2d(is->audio_stream->time_base);
                // A step to a place: the sound before it is passed over with
                // the pictures, so the clock stands where the picture does.
                const double target = is->step ? is->step_target.load() : NAN;
                // Only a frame that ends at or before the target is dropped. With a target of
                // 10.0, 1024 samples at 44100 Hz starting at 9.97 end at 9.993 and are passed
                // over; the next frame ends at 10.016 and is played. A NaN target drops nothing.
                if (std::isfinite(target) && std::isfinite(tb_pts) && frame->sample_rate > 0 &&
                    tb_pts + static_cast<double>(frame->nb_samples) / frame->sample_rate <= target) {
                    av_frame_unref(frame);
                    continue;
                }
                int size = convert_frame(is, frame);
                // Rate and sample count are read before the unref, which resets the frame's
                // fields.
                int rate = frame->sample_rate;
                int nb = frame->nb_samples;
                av_frame_unref(frame);
                if (size < 0 || rate <= 0)
                    continue;  // a frame with no rate or channels is skipped
                // audio_clock is the time at the end of the decoded frame. A frame without a
                // timestamp carries on from the previous end, or from 0 when there is none.
                double base = !std::isnan(tb_pts) ? tb_pts : (std::isnan(is->audio_clock) ? 0.0 : is->audio_clock);
                is->audio_clock = base + static_cast<double>(nb) / rate;
                return size;
            }
            if (ret == AVERROR_EOF) {
                is->audio_drained = true;
            } else if (ret != AVERROR(EAGAIN)) {
                is->audio_packet_pending = false;
            }
        }
        if (is->audio_packet_pending) {
            AVPacket* pkt = is->audio_packet;
            // A packet with neither data nor side data marks the end of the stream; passing null
            // makes the decoder hand out the frames it still holds and then report EOF.
            int ret = avcodec_send_packet(is->audio_codec, pkt->data || pkt->side_data_elems ? pkt : nullptr);
            if (ret == AVERROR(EAGAIN))
                continue;  // frames first
            is->audio_packet_pending = false;
            av_packet_unref(pkt);
            continue;
        }
        // The queue has run dry, so the reading thread is woken before this one waits for a
        // packet.
        if (packet_queue_count(&is->audio_queue) == 0)
            is->continue_read_cond.notify_all();
        bool flush = false;
        if (packet_queue_get(&is->audio_queue, is->audio_packet, &flush, true) < 0)
            return -1;
        // After a flush marker the old decoder state no longer applies. Clearing audio_drained
        // lets frames be received again after an end of file, and the NaN keeps a frame without a
        // timestamp from continuing the old place.
        if (flush) {
            avcodec_flush_buffers(is->audio_codec);
            is->audio_drained = false;
            is->audio_clock = NAN;
            continue;
        }
        bool empty = !is->audio_packet->data && !is->audio_packet->side_data_elems;
        // The decoder has already been drained, so a further end marker is dropped rather than
        // sent again.
        if (empty && is->audio_drained) {
            av_packet_unref(is->audio_packet);
            continue;
        }
        if (is->audio_packet->pos >= 0)
            is->audio_packet_pos = is->audio_packet->pos;
        is->audio_packet_pending = true;
    }
}

void sdl_audio_callback(void* opaque, uint8_t* stream, int len)
{
    auto* is = static_cast<VideoState*>(opaque);
    // Taken before any decoding, which may block, so the clock is set against the moment the
    // device asked.
    double now = player_now();
    audio_callback_time = now;
    int frame_bytes = std::max(1, is->audio_target.channels * 2);
    while (len > 0) {
        if (is->audio_buffer_index >= static_cast<int>(is->audio_buffer_size)) {
            int size = audio_decode_frame(is);
            if (size < 0) {
                is->audio_buffer = is->silence_buffer;
                // Silence is cut to whole sample frames so that channels stay in step: with 6
                // channels a frame is 12 bytes, and a size of 1024 would become 1020.
                is->audio_buffer_size = static_cast<unsigned>(SDL_AUDIO_BUFFER_SIZE / frame_bytes * frame_bytes);
            } else {
                if (is->show_mode != SHOW_MODE_VIDEO)
                    update_sample_display(is, is->audio_buffer, size);
                is->audio_buffer_size = static_cast<unsigned>(size);
            }
            is->audio_buffer_index = 0;
            // The resampler can keep all its input and give out nothing. The rest of the request
            // is then silent, and the next call decodes again.
            if (is->audio_buffer_size == 0) {
                std::memset(stream, 0, static_cast<size_t>(len));
                break;
            }
        }
        int len1 = std::min(static_cast<int>(is->audio_buffer_size) - is->audio_buffer_index, len);
        // Muted sound is still consumed: the index moves on below, so decoding goes on in time.
        if (is->muted || !is->audio_buffer)
            std::memset(stream, 0, static_cast<size_t>(len1));
        else
            std::memcpy(stream, is->audio_buffer + is->audio_buffer_index, static_cast<size_t>(len1));
        len -= len1;
        stream += len1;
        is->audio_buffer_index += len1;
        is->audio_bytes_played += len1;
    }
    is->audio_write_buffer_size = static_cast<int>(is->audio_buffer_size) - is->audio_buffer_index;
    int bps = device_bytes_per_second(is->audio_target);
    // A paused clock stands; muting keeps it running.
    if (bps > 0 && !std::isnan(is->audio_clock) && !is->paused) {
        // audio_clock is the end of the decoded data, so what is not yet heard is taken off: two
        // device buffers plus the unread rest. At 192000 bytes a second, with buffers of 4096 and
        // 1408 bytes left, that is 9600 bytes or 0.05 s, so 5.0 becomes 4.95.
        double pts = is->audio_clock -
                     static_cast<double>(2 * is->audio_hw_buffer_size + is->audio_write_buffer_size) / bps;
        set_audio_clock_at(is, pts, now);
    }
}

void audio_close(VideoState* is)
{
    // The callback may be blocked in a get: stop the queue before the device.
    packet_queue_abort(&is->audio_queue);
    SDL_CloseAudio();
    packet_queue_flush(&is->audio_queue);
    // From here on the callback no longer runs, so the packet, resampler and frame it worked with
    // can be freed.
    av_packet_free(&is->audio_packet);
    is->audio_packet_pending = false;
    swr_free(&is->resampler);
    av_frame_free(&is->audio_frame);
    // With size and index both 0, a callback after a later open decodes first instead of playing
    // old bytes.
    is->audio_buffer = nullptr;
    is->audio_buffer_size = 0;
    is->audio_buffer_index = 0;
    av_channel_layout_uninit(&is->audio_source.channel_layout);
    av_channel_layout_uninit(&is->audio_target.channel_layout);
}
