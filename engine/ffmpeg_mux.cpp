// Output packets: bitstream filters, the muxing queue, timestamp repair and
// the interleaved write.
#include "engine/ffmpeg.h"
#include "engine/ffmpeg_loop.h"

#include <cinttypes>
#include <utility>

extern "C" {
#include <libavutil/intreadwrite.h>
#include <libavutil/timestamp.h>
}

namespace {

// The header may not be written yet: keep the packet, growing the queue up to
// the stream's limit.
void queue_packet(OutputStream *ost, AVPacket *pkt)
{
    AVFifo *queue = ost->muxing_queue;
    if (!av_fifo_can_write(queue)) {
        size_t size = av_fifo_can_read(queue);
        size_t limit = ost->max_muxing_queue_size > 0 ? static_cast<size_t>(ost->max_muxing_queue_size) : 0;
        // A full queue doubles, capped by max_muxing_queue_size: with 8 packets held and a limit
        // of 12 it grows to 12, and the next overflow finds new_size equal to size and ends the
        // run. A limit of zero or less counts as 0, so the queue then never grows.
        size_t new_size = FFMIN(2 * size, limit);
        if (new_size <= size) {
            av_log(nullptr, AV_LOG_ERROR, "Too many packets buffered for output stream %d:%d.\n", ost->file_index,
                   ost->st->index);
            av_packet_unref(pkt);
            exit_program(1);
        }
        if (av_fifo_grow2(queue, new_size - size) < 0) {
            av_packet_unref(pkt);
            exit_program(1);
        }
    }
    // The queued record takes over the payload reference: no data is copied
    // unless the payload was not reference counted.
    int ret = av_packet_make_refcounted(pkt);
    // A payload that could not be made reference counted and a failed allocation both leave queued
    // null. The lines below use it unchecked, so exit_program() must not return.
    AVPacket *queued = ret < 0 ? nullptr : av_packet_alloc();
    if (!queued) {
        av_packet_unref(pkt);
        exit_program(1);
    }
    // The move leaves pkt blank, which is why write_packet() can return right after queueing. The
    // queue stores only the pointer, so whoever takes it out has to free the packet.
    av_packet_move_ref(queued, pkt);
    if (av_fifo_write(queue, &queued, 1) < 0) {
        av_packet_free(&queued);
        exit_program(1);
    }
}

// Median of three without the sum, which overflows when one of them is the
// unset marker.
int64_t median3(int64_t a, int64_t b, int64_t c)
{
    // Once a <= b, clamping c into that range gives the median.
    if (a > b)
        std::swap(a, b);
    // a <= b
    if (c <= a)
        return a;
    if (c >= b)
        return b;
    return c;
}

// Writes every field on each call, so a packet without the side data resets them to -1 or "none"
// and does not keep the values of the packet before it.
void read_quality_stats(OutputStream *ost, const AVPacket *pkt)
{
    size_t size = 0;
    const uint8_t *sd = av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &size);
    // Layout: le32 quality, u8 picture type, u8 error count, u16 reserved,
    // le64 errors. A field is read only when the data holds it.
    ost->quality = sd && size >= 4 ? static_cast<int>(AV_RL32(sd)) : -1;
    ost->pict_type = sd && size >= 5 ? sd[4] : static_cast<int>(AV_PICTURE_TYPE_NONE);
    int nb_errors = sd && size >= 6 ? sd[5] : 0;
    for (int i = 0; i < static_cast<int>(FF_ARRAY_ELEMS(ost->error)); i++) {
        // Entry 0 ends at byte 16 and entry 1 at byte 24. Both the stated count and the real size
        // must cover an entry, since the count alone could lead past the data.
        size_t end = 8 + 8 * static_cast<size_t>(i + 1);
        if (i < nb_errors && size >= end)
            ost->error[i] = static_cast<int64_t>(AV_RL64(sd + 8 + 8 * i));
        else
            ost->error[i] = -1;
    }
}

void log_muxer_input(const AVPacket *pkt, const AVStream *st)
{
    // Each string needs a buffer of its own, because all four are read by the same av_log() call.
    char pts[AV_TS_MAX_STRING_SIZE], pts_time[AV_TS_MAX_STRING_SIZE];
    char dts[AV_TS_MAX_STRING_SIZE], dts_time[AV_TS_MAX_STRING_SIZE];
    AVRational tb = st->time_base;
    const char *type = av_get_media_type_string(st->codecpar->codec_type);
    av_log(nullptr, AV_LOG_INFO,
           "muxer <- type:%s pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s size:%d\n",
           type ? type : "unknown", av_ts_make_string(pts, pkt->pts), av_ts_make_time_string(pts_time, pkt->pts, &tb),
           av_ts_make_string(dts, pkt->dts), av_ts_make_time_string(dts_time, pkt->dts, &tb), pkt->size);
}

} // namespace

void close_all_output_streams(OutputStream *ost, int this_stream, int others)
{
    for (int i = 0; i < nb_output_streams; i++) {
        OutputStream *ost2 = output_streams[i];
        // Flags are only added, so a stream that was already finished keeps its earlier bits.
        ost2->finished |= ost == ost2 ? this_stream : others;
    }
}

void write_packet(OutputFile *of, AVPacket *pkt, OutputStream *ost, int unqueue)
{
    AVFormatContext *s = of->ctx;
    AVStream *st = ost->st;
    enum AVMediaType type = st->codecpar->codec_type;

    // Encoded video counts its frames before encoding; queued packets were
    // counted when they were queued.
    if (!(type == AVMEDIA_TYPE_VIDEO && ost->encoding_needed) && !unqueue) {
        // With max_frames at 2, the packets seen at frame_number 0 and 1 pass and the third is
        // released without taking a number.
        if (ost->frame_number >= ost->max_frames) {
            av_packet_unref(pkt);
            return;
        }
        ost->frame_number++;
    }

    if (!of->header_written) {
        queue_packet(ost, pkt);
        return;
    }

    if ((type == AVMEDIA_TYPE_VIDEO && video_sync_method == VSYNC_DROP) ||
        (type == AVMEDIA_TYPE_AUDIO && audio_sync_method < 0))
        pkt->pts = pkt->dts = AV_NOPTS_VALUE;

    if (type == AVMEDIA_TYPE_VIDEO) {
        read_quality_stats(ost, pkt);
        if (ost->frame_rate.num && ost->is_cfr) {
            if (pkt->duration > 0)
                av_log(nullptr, AV_LOG_WARNING, "Overriding packet duration by frame rate, this should not happen\n");
            // Has to precede the rescaling below, as the duration is given in mux_timebase units:
            // 25 fps with a time base of 1/90000 gives 3600.
            pkt->duration = av_rescale_q(1, av_inv_q(ost->frame_rate), ost->mux_timebase);
        }
    }

    if (!keeps_timestamps(ost->mux_timebase, st->time_base) || pkt->pts == -INT64_MAX || pkt->dts == -INT64_MAX)
        av_packet_rescale_ts(pkt, ost->mux_timebase, st->time_base);

    if (!(s->oformat->flags & AVFMT_NOTIMESTAMPS)) {
        if (pkt->dts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE && pkt->dts > pkt->pts) {
            av_log(s, AV_LOG_WARNING, "Invalid DTS: %" PRId64 " PTS: %" PRId64 " in output stream %d:%d, replacing by guess\n",
                   pkt->dts, pkt->pts, ost->file_index, st->index);
            // An unset last DTS is the smallest value, so the guess is then
            // the smaller of PTS and DTS.
            int64_t next = ost->last_mux_dts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : ost->last_mux_dts + 1;
            // With PTS 100, DTS 105 and a last DTS of 101, next is 102 and both timestamps become
            // 102.
            pkt->pts = pkt->dts = median3(pkt->pts, pkt->dts, next);
        }
        if ((type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO) && pkt->dts != AV_NOPTS_VALUE &&
            !(st->codecpar->codec_id == AV_CODEC_ID_VP9 && ost->stream_copy) &&
            ost->last_mux_dts != AV_NOPTS_VALUE) {
            // A strict muxer needs the DTS to rise by at least 1, one with AVFMT_TS_NONSTRICT
            // accepts an equal one. After 500, a packet with DTS 498 and PTS 499 leaves a strict
            // muxer's check with both at 501.
            int64_t max = ost->last_mux_dts + !(s->oformat->flags & AVFMT_TS_NONSTRICT);
            if (pkt->dts < max) {
                int loglevel = max - pkt->dts > 2 || type == AVMEDIA_TYPE_VIDEO ? AV_LOG_WARNING : AV_LOG_DEBUG;
                av_log(s, loglevel,
                       "Non-monotonous DTS in output stream %d:%d; previous: %" PRId64 ", current: %" PRId64 "; ",
                       ost->file_index, st->index, ost->last_mux_dts, pkt->dts);
                if (exit_on_error) {
                    av_log(nullptr, AV_LOG_FATAL, "aborting.\n");
                    av_packet_unref(pkt);
                    exit_program(1);
                }
                av_log(s, loglevel,
                       "changing to %" PRId64 ". This may result in incorrect timestamps in the output file.\n", max);
                // An unset PTS is the smallest value, so it fails this test and stays unset.
                if (pkt->pts >= pkt->dts)
                    pkt->pts = FFMAX(pkt->pts, max);
                pkt->dts = max;
            }
        }
    }
    // Taken after the repair, so the next packet is compared with what the muxer really got.
    ost->last_mux_dts = pkt->dts;

    // Counted before the write, because av_interleaved_write_frame() takes over the reference and
    // leaves the packet blank.
    ost->data_size += pkt->size;
    ost->packets_written++;

    pkt->stream_index = ost->index;

    if (debug_ts)
        log_muxer_input(pkt, st);

    int ret = av_interleaved_write_frame(s, pkt);
    if (ret < 0) {
        end_run_if_write_refused();
        char err[AV_ERROR_MAX_STRING_SIZE];
        av_strerror(ret, err, sizeof(err));
        av_log(nullptr, AV_LOG_ERROR, "av_interleaved_write_frame(): %s\n", err);
        main_return_code = 1;
        close_all_output_streams(ost, MUXER_FINISHED | ENCODER_FINISHED, ENCODER_FINISHED);
    }
    av_packet_unref(pkt);
}

void output_packet(OutputFile *of, AVPacket *pkt, OutputStream *ost, int eof)
{
    int ret = 0;

    if (ost->nb_bitstream_filters) {
        ret = av_bsf_send_packet(ost->bsf_ctx[0], eof ? nullptr : pkt);
        if (ret < 0)
            goto finish;

        // From here on eof describes the filter drained last; the caller's flag has already gone
        // into the first filter.
        eof = 0;
        // idx is one past the filter that is drained next.
        for (int idx = 1; idx;) {
            ret = av_bsf_receive_packet(ost->bsf_ctx[idx - 1], pkt);
            // A filter with nothing ready hands the turn back to the one before it. With two
            // filters, idx goes 1, 2, then back to 1 for more input, and 0 ends the loop.
            if (ret == AVERROR(EAGAIN)) {
                ret = 0;
                idx--;
                continue;
            } else if (ret == AVERROR_EOF) {
                eof = 1;
            } else if (ret < 0) {
                goto finish;
            }

            if (idx < ost->nb_bitstream_filters) {
                ret = av_bsf_send_packet(ost->bsf_ctx[idx], eof ? nullptr : pkt);
                if (ret < 0)
                    goto finish;
                idx++;
                eof = 0;
            } else if (eof) {
                // ret is AVERROR_EOF here, which the test at finish does not treat as an error.
                goto finish;
            } else {
                write_packet(of, pkt, ost, 0);
            }
        }
    } else if (!eof) {
        write_packet(of, pkt, ost, 0);
    }

finish:
    if (ret < 0 && ret != AVERROR_EOF) {
        // A packet the filters refused is released like a written one.
        av_packet_unref(pkt);
        av_log(nullptr, AV_LOG_ERROR, "Error applying bitstream filters to an output packet for stream #%d:%d.\n",
               ost->file_index, ost->index);
        if (exit_on_error)
            exit_program(1);
    }
}
