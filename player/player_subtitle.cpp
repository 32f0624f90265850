// Subtitle thread: decodes the subtitle queue into text lines and, for
// bitmap subtitles, the subpicture queue.
#include <algorithm>
#include <deque>
#include <mutex>

#include "player/player_state.h"
#include "player/player_subtitle.h"

namespace {
// Turns subtitle packets into timed text lines that the video side takes by time, and feeds
// decoded bitmaps into a ring of subpictures. The thread function is the producer: it reserves a
// ring slot, decodes into it, stores the text, then publishes or frees the decoded subtitle.
// g_lines_mutex guards both the line list and the current text; the ring has its own mutex, and
// the two are not held together here.
std::mutex g_lines_mutex;
std::deque<subtitleStr> g_lines;
std::wstring g_current_text;
} // namespace

// Works byte by byte, so a multi-byte character becomes several spaces. Input past
// SUBTITLE_TEXT_BYTES is ignored, and size 0 gives an empty string.
std::wstring subtitle_text_from_bytes(const uint8_t* data, size_t size)
{
    std::wstring text;
    int line_count = 1;
    size = std::min(size, SUBTITLE_TEXT_BYTES);
    for (size_t i = 0; i < size; i++) {
        uint8_t c = data[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            text.push_back(static_cast<wchar_t>(c));
            // The inserted line feed counts towards the size: the first break follows character
            // 66, the second comes once the size passes 130, so the second line holds 64
            // characters. Spaces are not tested, so a break due among them waits for the next
            // letter.
            if (text.size() > static_cast<size_t>(65 * line_count) && line_count < 3) {
                text.push_back(L'\n');
                line_count++;
            }
        } else {
            text.push_back(L' ');
        }
    }
    return text;
}

void subtitle_lines_clear()
{
    std::lock_guard lock(g_lines_mutex);
    g_lines.clear();
}

void subtitle_lines_push(const subtitleStr& line)
{
    std::lock_guard lock(g_lines_mutex);
    g_lines.push_back(line);
}

size_t subtitle_lines_count()
{
    std::lock_guard lock(g_lines_mutex);
    return g_lines.size();
}

// Scans in arrival order, not by start time: with starts 5.0 and 2.0 queued and t = 3.0, the
// second is taken and the first stays. *out is left untouched when nothing is due.
bool subtitle_lines_take_due(double t, subtitleStr* out)
{
    std::lock_guard lock(g_lines_mutex);
    for (auto it = g_lines.begin(); it != g_lines.end(); ++it) {
        if (it->start <= t) {
            *out = *it;
            g_lines.erase(it);
            return true;
        }
    }
    return false;
}

std::wstring subtitle_current_text()
{
    std::lock_guard lock(g_lines_mutex);
    return g_current_text;
}

uint32_t subtitle_rgba_to_yuva(uint32_t argb)
{
    int a = (argb >> 24) & 0xff, r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
    // Fixed point with 10 fraction bits; 16896 is the offset 16 plus a rounding half. White gives
    // 241041 >> 10 = 235 and black gives 16, while both have u and v at 128.
    int y = (263 * r + 516 * g + 100 * b + 16896) >> 10;
    int u = ((450 * b - 298 * g - 152 * r + 511) >> 10) + 128;
    int v = ((450 * r - 377 * g - 73 * b + 511) >> 10) + 128;
    auto clip = [](int x) { return static_cast<uint32_t>(std::clamp(x, 0, 255)); };
    return (static_cast<uint32_t>(a) << 24) | (clip(y) << 16) | (clip(u) << 8) | clip(v);
}

void subtitle_thread(VideoState* is)
{
    use_c_locale_in_this_thread();
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return;
    for (;;) {
        // A stopped queue also ends this wait, so closing while paused does not hang the thread.
        while (is->paused && !packet_queue_stopped(&is->subtitle_queue))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        bool flush = false;
        if (packet_queue_get(&is->subtitle_queue, pkt, &flush, true) < 0)
            break;
        if (flush) {
            avcodec_flush_buffers(is->subtitle_codec);
            continue;
        }
        SubPicture* sp;
        {
            // Waits for a free slot before decoding, since the decoder writes straight into it.
            // The slot may be used after unlocking because only this thread moves the write index,
            // and the reader does not count it until the size grows.
            std::unique_lock lock(is->subpicture_mutex);
            is->subpicture_cond.wait(lock, [&] {
                return is->subpicture_queue_size < SUBPICTURE_QUEUE_SIZE || is->subtitle_stream_changed ||
                       packet_queue_stopped(&is->subtitle_queue);
            });
            if (is->subtitle_stream_changed || packet_queue_stopped(&is->subtitle_queue))
                break;
            sp = &is->subpicture_queue[is->subpicture_queue_windex];
        }
        double fallback = 0;
        // Packet time in seconds, used below when the decoded subtitle carries no time of its own.
        if (pkt->pts != AV_NOPTS_VALUE)
            fallback = static_cast<double>(pkt->pts) * av_q2d(is->subtitle_stream->time_base);
        int got = 0;
        int used = avcodec_decode_subtitle2(is->subtitle_codec, &sp->sub, &got, pkt);
        if (used > static_cast<int>(SUBTITLE_TEXT_BYTES)) {
            if (got)
                avsubtitle_free(&sp->sub);
            av_packet_unref(pkt);
            break;  // no more subtitles this playback; sound and video go on
        }
        std::wstring text;
        // A decode error or a packet that completes no subtitle leaves the text empty. The length
        // is capped by the packet size so the read stays inside its data.
        if (got && used > 0)
            text = subtitle_text_from_bytes(pkt->data, std::min<size_t>(static_cast<size_t>(used),
                                                                          static_cast<size_t>(pkt->size)));
        {
            std::lock_guard lock(g_lines_mutex);
            // Replaced even by an empty text, whereas the list receives only non-empty lines. The
            // push is done directly because subtitle_lines_push would lock the same non-recursive
            // mutex again.
            g_current_text = text;
            if (!text.empty()) {
                subtitleStr line;
                // Integer division drops the fraction before the cast: 2500 ms becomes 2.0 and 900
                // ms becomes 0.
                line.duration = static_cast<double>(sp->sub.end_display_time / 1000);
                line.text = text;
                line.start = sp->sub.pts == AV_NOPTS_VALUE ? fallback : static_cast<double>(sp->sub.pts) / 1000000.0;
                g_lines.push_back(line);
            }
        }
        // Format 0 is a bitmap subtitle. Its data stays in the slot, and video_refresh frees it on
        // expiry; other formats are freed here, after their times were read above.
        if (got && sp->sub.format == 0) {
            sp->pts = sp->sub.pts != AV_NOPTS_VALUE ? static_cast<double>(sp->sub.pts) / 1000000.0 : fallback;
            for (unsigned i = 0; i < sp->sub.num_rects; i++) {
                AVSubtitleRect* rect = sp->sub.rects[i];
                if (!rect || !rect->data[1])
                    continue;
                // Bounds the in-place conversion to the 256 entries a palette can hold. It must
                // run once per palette, before the slot is published, as a second pass would
                // convert YUVA again.
                int colours = std::clamp(rect->nb_colors, 0, 256);
                auto* palette = reinterpret_cast<uint32_t*>(rect->data[1]);
                for (int j = 0; j < colours; j++)
                    palette[j] = subtitle_rgba_to_yuva(palette[j]);
            }
            std::lock_guard lock(is->subpicture_mutex);
            is->subpicture_queue_windex = (is->subpicture_queue_windex + 1) % SUBPICTURE_QUEUE_SIZE;
            is->subpicture_queue_size++;
        } else if (got) {
            avsubtitle_free(&sp->sub);
        }
        av_packet_unref(pkt);
    }
    // Nobody takes this queue any more: stop it, or the end of the file
    // (all queues empty) would never come.
    packet_queue_abort(&is->subtitle_queue);
    packet_queue_flush(&is->subtitle_queue);
    // Also releases the packet still referenced when the loop is left while waiting for a slot.
    av_packet_free(&pkt);
}
