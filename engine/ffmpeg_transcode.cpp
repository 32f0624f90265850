// The transcode loop: choose the output that is furthest behind, read one
// packet for it (or let its filter graph ask for more), and at the end drain
// everything and write the trailers.
#include <cinttypes>
#include <cstring>
#include <memory>

#include "engine/ffmpeg_loop.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/time.h>
#include <libavutil/timestamp.h>
}

namespace {

// Tells the two meanings of a null from choose_output() apart: 1 means some output is waiting for
// input and the loop should try again, 0 means nothing is left to do.
int got_eagain()
{
    for (int i = 0; i < nb_output_streams; i++)
        if (output_streams[i]->unavailable)
            return 1;
    return 0;
}

// Clears the waiting marks on files and outputs together. process_input() calls it once a packet
// has been read, transcode_step() after its short sleep; without it a marked output would go on
// being passed over by choose_output().
void reset_eagain()
{
    for (int i = 0; i < nb_input_files; i++)
        input_files[i]->eagain = 0;
    for (int i = 0; i < nb_output_streams; i++)
        output_streams[i]->unavailable = 0;
}

// The larger of two durations in their own time bases; returns the time base
// that comes with the one kept.
AVRational duration_max(int64_t tmp, int64_t *duration, AVRational tmp_time_base, AVRational time_base)
{
    // Zero stands for "no duration yet", so the first candidate is taken whatever its length.
    if (!*duration) {
        *duration = tmp;
        return tmp_time_base;
    }
    // The two values may count in different units, so they are compared as times: 180000 at
    // 1/90000 (2 s) loses to 3000 at 1/1000 (3 s), and 1/1000 is returned with it.
    if (av_compare_ts(*duration, time_base, tmp, tmp_time_base) < 0) {
        *duration = tmp;
        return tmp_time_base;
    }
    return time_base;
}

// The delta is in microseconds, the threshold in seconds. With a threshold of 10 the limit is
// 10000000, and a delta of exactly that size still counts as inside.
bool outside(int64_t delta, float threshold_seconds)
{
    double limit = static_cast<double>(threshold_seconds) * AV_TIME_BASE;
    double d = static_cast<double>(delta);
    return d < -limit || d > limit;
}

// At the loop's end, after the trailers: what the streams hold that only the loop used.
void free_loop_resources()
{
    // transcode() also comes here when transcode_init() failed, so the array or single entries may
    // still be null.
    for (int i = 0; output_streams && i < nb_output_streams; i++) {
        OutputStream *ost = output_streams[i];
        if (!ost)
            continue;
        if (ost->logfile) {
            // Closing writes out what stdio still buffers, so a full disk may show up only here;
            // the error is logged and the cleanup goes on.
            if (fclose(ost->logfile))
                av_log(nullptr, AV_LOG_ERROR, "Error closing logfile, loss of information possible: %s\n",
                       av_err2str(AVERROR(errno)));
            ost->logfile = nullptr;
        }
        // These calls set the pointers to null as they free, so later cleanup of the same stream
        // finds nothing to free twice.
        av_freep(&ost->forced_kf_pts);
        av_freep(&ost->apad);
        av_freep(&ost->disposition);
        av_dict_free(&ost->encoder_opts);
        av_dict_free(&ost->sws_dict);
        av_dict_free(&ost->swr_opts);
        av_dict_free(&ost->resample_opts);
    }
}

// A fatal error inside the loop leaves the flag set: ffmpeg_main then gives
// the abort code.
struct LoopFlag {
    // There is no destructor to clear the flag: each ordinary way out of the loop has to call
    // leave() itself.
    LoopFlag() { in_transcode_loop = 1; }
    void leave() { in_transcode_loop = 0; }
};

} // namespace

// Gives one reusable packet per purpose and per thread, allocated on first use. The thread-local
// holder keeps ownership, so callers must not free it. Null means the allocation failed; the next
// call tries again.
AVPacket *loop_packet(LoopPacket which)
{
    thread_local PacketPtr packets[2];
    PacketPtr &p = packets[which == LoopPacket::read ? 0 : 1];
    if (!p)
        p.reset(av_packet_alloc());
    return p.get();
}

// Ends the encoding side of a stream and leaves the muxer flag as it was. If the file is to be as
// short as its shortest stream, the length reached here also becomes a limit for the others.
void close_output_stream(OutputStream *ost)
{
    OutputFile *of = output_files[ost->file_index];
    ost->finished |= ENCODER_FINISHED;
    if (of->shortest && ost->enc_ctx) {
        // The length counts from the stream's first timestamp, or from 0 if there is none or the
        // file stops at an absolute position.
        int64_t first = ost->first_pts == AV_NOPTS_VALUE || of->stop_at_position ? 0 : ost->first_pts;
        // With sync_opts at 250, first at 0 and a time base of 1/25, end is 10000000 microseconds;
        // the minimum below means a longer stream closing later cannot raise the limit again.
        int64_t end = av_rescale_q(ost->sync_opts - first, ost->enc_ctx->time_base, kMicroseconds);
        of->recording_time = FFMIN(of->recording_time, end);
    }
}

// Ends both encoding and muxing at once, for streams that get no more data. With shortest set,
// every stream of the same file ends with it.
void finish_output_stream(OutputStream *ost)
{
    OutputFile *of = output_files[ost->file_index];
    ost->finished = ENCODER_FINISHED | MUXER_FINISHED;
    if (of->shortest) {
        for (unsigned i = 0; i < of->ctx->nb_streams; i++)
            output_streams[of->ost_index + i]->finished = ENCODER_FINISHED | MUXER_FINISHED;
    }
}

// Decides whether the loop goes on: 1 as soon as one stream can still take data. It is not a pure
// test, since reaching a frame limit closes streams here.
int need_output()
{
    for (int i = 0; i < nb_output_streams; i++) {
        OutputStream *ost = output_streams[i];
        OutputFile *of = output_files[ost->file_index];
        AVFormatContext *os = of->ctx;

        if (ost->finished)
            continue;
        // Some muxers have no I/O context of their own, so the size limit is checked only where
        // there is one.
        if (os->pb) {
            int64_t pos = avio_tell(os->pb);
            // avio_tell() gives a negative number on error; without the sign test the cast would
            // turn it into a huge position and the limit would seem reached.
            if (pos >= 0 && static_cast<uint64_t>(pos) >= of->limit_filesize)
                continue;
        }
        // One stream at its frame limit closes all the streams of its file, not just itself.
        if (ost->frame_number >= ost->max_frames) {
            for (unsigned j = 0; j < of->ctx->nb_streams; j++)
                close_output_stream(output_streams[of->ost_index + j]);
            continue;
        }
        return 1;
    }
    return 0;
}

// Picks the unfinished stream whose last muxed DTS is the earliest, so that the outputs advance
// side by side. Null means either that the furthest behind is waiting for input or that all are
// finished.
OutputStream *choose_output()
{
    int64_t opts_min = INT64_MAX;
    OutputStream *ost_min = nullptr;

    for (int i = 0; i < nb_output_streams; i++) {
        OutputStream *ost = output_streams[i];
        // The muxer's current DTS is private in these libraries; the DTS of the
        // last packet given to the muxer is the same value.
        int64_t opts;
        if (ost->last_mux_dts == AV_NOPTS_VALUE) {
            // A stream that has muxed nothing sorts before any real time and so gets its turn
            // first.
            opts = INT64_MIN;
            av_log(nullptr, AV_LOG_DEBUG,
                   "cur_dts is invalid (this is harmless if it occurs once at the start per stream)\n");
        } else {
            opts = av_rescale_q(ost->last_mux_dts, ost->st->time_base, kMicroseconds);
        }

        // A stream that is not yet open goes ahead of the comparison, even if marked unavailable,
        // until inputs_done says its inputs have nothing more to give.
        if (!ost->initialized && !ost->inputs_done)
            return ost;

        if (!ost->finished && opts < opts_min) {
            opts_min = opts;
            // If the furthest behind is waiting, the answer is null and not the next best: with
            // one stream waiting at 2 s and another ready at 3 s, nothing is chosen, so the second
            // does not run further ahead.
            ost_min = ost->unavailable ? nullptr : ost;
        }
    }
    return ost_min;
}

// Asks the graph for a frame from its oldest sink. If it yields one, the frames are reaped; if it
// lacks input, best_ist names the stream to read next. A return of 0 with best_ist null means
// there is nothing to read in this step.
int transcode_from_filter(FilterGraph *graph, InputStream **best_ist)
{
    *best_ist = nullptr;
    int ret = avfilter_graph_request_oldest(graph->graph);
    if (ret >= 0)
        return reap_filters(0);

    if (ret == AVERROR_EOF) {
        // At the graph's end the remaining frames are reaped before its outputs are closed,
        // because closing fixes the length that shortest goes by.
        ret = reap_filters(1);
        for (int i = 0; i < graph->nb_outputs; i++)
            if (graph->outputs[i]->ost)
                close_output_stream(graph->outputs[i]->ost);
        return ret;
    }
    if (ret != AVERROR(EAGAIN))
        return ret;

    int nb_requests_max = 0;
    for (int i = 0; i < graph->nb_inputs; i++) {
        InputFilter *ifilter = graph->inputs[i];
        InputStream *ist = ifilter->ist;
        // Reading from a file that is waiting or at its end cannot help the graph now.
        if (input_files[ist->file_index]->eagain || input_files[ist->file_index]->eof_reached)
            continue;
        // An input without a configured buffer source has no request count and is taken as 0.
        int nb_requests = ifilter->filter ? static_cast<int>(av_buffersrc_get_nb_failed_requests(ifilter->filter)) : 0;
        // The input the graph asked most often in vain is the one holding it up. A count of 0 is
        // never chosen, and on a tie the earlier input stays.
        if (nb_requests > nb_requests_max) {
            nb_requests_max = nb_requests;
            *best_ist = ist;
        }
    }

    // No input can be read at the moment, so the outputs of this graph are marked as waiting;
    // choose_output() then does not pick them until reset_eagain().
    if (!*best_ist)
        for (int i = 0; i < graph->nb_outputs; i++)
            if (graph->outputs[i]->ost)
                graph->outputs[i]->ost->unavailable = 1;

    return 0;
}

// Reads the next packet; with rate emulation it first holds the file back to real time.
int get_input_packet(InputFile *f, AVPacket *pkt)
{
    if (f->rate_emu) {
        for (int i = 0; i < f->nb_streams; i++) {
            InputStream *ist = input_streams[f->ist_index + i];
            int64_t pts = av_rescale(ist->dts, 1000000, AV_TIME_BASE);
            int64_t now = av_gettime_relative() - ist->start;
            // One stream ahead of the clock delays the whole file: a dts of 5000000 when 4.2 s
            // have passed gives EAGAIN, and the caller tries again later.
            if (pts > now)
                return AVERROR(EAGAIN);
        }
    }
    return av_read_frame(f->ctx, pkt);
}

// Rewinds an input for its next loop pass and works out how long it has run so far.
// fix_input_timestamps() adds that duration to later packets, so that their times go on from where
// the last pass ended.
int seek_to_start(InputFile *ifile, AVFormatContext *is)
{
    int has_audio = 0;
    int64_t duration = 0;

    int ret = av_seek_frame(is, -1, is->start_time, 0);
    if (ret < 0)
        return ret;

    for (int i = 0; i < ifile->nb_streams; i++) {
        InputStream *ist = input_streams[ifile->ist_index + i];
        // The last frame's length is only well defined for audio.
        if (ist->st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && ist->nb_samples)
            has_audio = 1;
    }

    for (int i = 0; i < ifile->nb_streams; i++) {
        InputStream *ist = input_streams[ifile->ist_index + i];
        const AVCodecParameters *par = ist->st->codecpar;

        // If some audio stream has samples, only such streams are measured; otherwise each stream
        // counts, with one frame as its last length.
        if (has_audio) {
            if (par->codec_type == AVMEDIA_TYPE_AUDIO && ist->nb_samples) {
                // The decoder's sample rate is preferred to the container's; a stream with neither
                // is left out, since the rate is a divisor below.
                int rate = ist->dec_ctx && ist->dec_ctx->sample_rate > 0 ? ist->dec_ctx->sample_rate : par->sample_rate;
                if (rate <= 0)
                    continue;
                // 1024 samples at 48000 Hz in a time base of 1/90000 give 1920 ticks.
                duration = av_rescale_q(ist->nb_samples, AVRational{1, rate}, ist->st->time_base);
            } else {
                continue;
            }
        } else {
            // One frame at 25 fps in a time base of 1/90000 is 3600 ticks; with no known rate a
            // single tick has to do.
            if (ist->framerate.num)
                duration = av_rescale_q(1, av_inv_q(ist->framerate), ist->st->time_base);
            else if (ist->st->avg_frame_rate.num)
                duration = av_rescale_q(1, av_inv_q(ist->st->avg_frame_rate), ist->st->time_base);
            else
                duration = 1;
        }
        if (!ifile->duration)
            ifile->time_base = ist->st->time_base;
        // max_pts - min_pts is the stream's length without its last frame;
        // a span that does not fit (damaged timestamps) is left out.
        if (ist->max_pts > ist->min_pts &&
            static_cast<uint64_t>(ist->max_pts) - static_cast<uint64_t>(ist->min_pts) <
                static_cast<uint64_t>(INT64_MAX - duration))
            duration += ist->max_pts - ist->min_pts;
        // The pts range already holds the shift of earlier passes, so this is the total and not
        // one pass: a 10 s input gives 10 s after the first pass and 20 s after the second.
        ifile->time_base = duration_max(duration, &ifile->duration, ist->st->time_base, ifile->time_base);
    }

    // A positive count runs down to 0, at which point process_input() treats the next end as
    // final; a negative count is left alone and loops without end.
    if (ifile->loop > 0)
        ifile->loop--;

    return ret;
}

void report_new_stream(int input_index, const AVPacket *pkt)
{
    InputFile *file = input_files[input_index];
    AVStream *st = file->ctx->streams[pkt->stream_index];

    // Each warning moves the mark past its index: after stream 5 the mark is 6, and further
    // packets of streams 0 to 5 are silent.
    if (pkt->stream_index < file->nb_streams_warn)
        return;
    av_log(file->ctx, AV_LOG_WARNING, "New %s stream %d:%d at pos:%" PRId64 " and DTS:%ss\n",
           av_get_media_type_string(st->codecpar->codec_type), input_index, pkt->stream_index, pkt->pos,
           av_ts2timestr(pkt->dts, &st->time_base));
    file->nb_streams_warn = pkt->stream_index + 1;
}

// Brings a packet's times onto the run's timeline. The order matters: undo counter wrap, add the
// file offset, scale, compare with the file's last time, add the loop shift, then compare with the
// time expected for this stream.
void fix_input_timestamps(InputFile *ifile, InputStream *ist, AVPacket *pkt)
{
    AVFormatContext *is = ifile->ctx;
    const AVRational tb = ist->st->time_base;
    const int discont = is->iformat && (is->iformat->flags & AVFMT_TS_DISCONT);
    const AVMediaType type = ist->st->codecpar->codec_type;
    const bool av_stream = type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;

    if (!ist->wrap_correction_done && is->start_time != AV_NOPTS_VALUE && ist->st->pts_wrap_bits < 64) {
        // The start time is only known to be right for the streams in use.
        if (ist->next_dts == AV_NOPTS_VALUE && ifile->ts_offset == -is->start_time && discont) {
            int64_t new_start_time = INT64_MAX;
            for (unsigned i = 0; i < is->nb_streams; i++) {
                AVStream *st = is->streams[i];
                // Discarded streams would give a start time that none of the packets in use has.
                if (st->discard == AVDISCARD_ALL || st->start_time == AV_NOPTS_VALUE)
                    continue;
                new_start_time = FFMIN(new_start_time, av_rescale_q(st->start_time, st->time_base, kMicroseconds));
            }
            if (new_start_time != INT64_MAX && new_start_time > is->start_time) {
                av_log(is, AV_LOG_VERBOSE, "Correcting start time by %" PRId64 "\n", new_start_time - is->start_time);
                ifile->ts_offset = -new_start_time;
            }
        }

        const int bits = ist->st->pts_wrap_bits;
        int64_t stime = av_rescale_q(is->start_time, kMicroseconds, tb);
        // The sum is made unsigned because signed overflow is undefined; if it wraps, stime2 is
        // not above stime and the corrections below are skipped.
        int64_t stime2 = static_cast<int64_t>(static_cast<uint64_t>(stime) + (1ULL << bits));
        // Times more than half the counter's range past the start are taken as lying before it.
        // With 33 bits and a start of 0, half is 4294967296, and a dts of 8589934000 becomes -592.
        int64_t half = bits > 0 ? av_sat_add64(stime, INT64_C(1) << (bits - 1)) : stime;
        // Marked done in advance and taken back below if a value was corrected, so the check goes
        // on until a packet needs no correction.
        ist->wrap_correction_done = 1;

        if (stime2 > stime && pkt->dts != AV_NOPTS_VALUE && pkt->dts > half) {
            pkt->dts = static_cast<int64_t>(static_cast<uint64_t>(pkt->dts) - (1ULL << bits));
            ist->wrap_correction_done = 0;
        }
        if (stime2 > stime && pkt->pts != AV_NOPTS_VALUE && pkt->pts > half) {
            pkt->pts = static_cast<int64_t>(static_cast<uint64_t>(pkt->pts) - (1ULL << bits));
            ist->wrap_correction_done = 0;
        }
    }

    // (Offsets that are 0, as they mostly are, convert to 0.)
    const int64_t offset = ifile->ts_offset ? av_rescale_q(ifile->ts_offset, kMicroseconds, tb) : 0;
    // The "no value" mark is an ordinary number to the addition and would turn into a false time,
    // so it is tested before each change.
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts += offset;
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts += offset;

    if (ist->ts_scale != 1.0) {
        if (pkt->pts != AV_NOPTS_VALUE)
            pkt->pts = static_cast<int64_t>(static_cast<double>(pkt->pts) * ist->ts_scale);
        if (pkt->dts != AV_NOPTS_VALUE)
            pkt->dts = static_cast<int64_t>(static_cast<double>(pkt->dts) * ist->ts_scale);
    }

    // PASS_MINMAX lets AV_NOPTS_VALUE through the conversion unchanged, which the tests on pkt_dts
    // below rely on.
    const auto rnd = static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
    int64_t pkt_dts = av_rescale_q_rnd(pkt->dts, tb, kMicroseconds, rnd);
    // Kept so that the conversion to microseconds is repeated further down only if the dts has
    // changed since.
    const int64_t converted_dts = pkt->dts;
    if (av_stream && pkt_dts != AV_NOPTS_VALUE && ist->next_dts == AV_NOPTS_VALUE && !copy_ts && discont &&
        ifile->last_ts != AV_NOPTS_VALUE) {
        // A stream's first packet has no expected time of its own, so it is held against the
        // file's last one. With last_ts at 5 s, a packet at 100 s and a threshold of 10, the
        // offset drops by 95 s and the packet lands at 5 s.
        int64_t delta = pkt_dts - ifile->last_ts;
        if (outside(delta, dts_delta_threshold)) {
            ifile->ts_offset -= delta;
            av_log(nullptr, AV_LOG_DEBUG, "Inter stream timestamp discontinuity %" PRId64 ", new offset= %" PRId64 "\n",
                   delta, ifile->ts_offset);
            pkt->dts -= av_rescale_q(delta, kMicroseconds, tb);
            if (pkt->pts != AV_NOPTS_VALUE)
                pkt->pts -= av_rescale_q(delta, kMicroseconds, tb);
        }
    }

    int64_t loop_shift = ifile->duration ? av_rescale_q(ifile->duration, ifile->time_base, tb) : 0;
    if (pkt->pts != AV_NOPTS_VALUE) {
        pkt->pts += loop_shift;
        // Recorded after the loop shift: seek_to_start() needs the range over all passes.
        ist->max_pts = FFMAX(pkt->pts, ist->max_pts);
        ist->min_pts = FFMIN(pkt->pts, ist->min_pts);
    }
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts += loop_shift;

    if (pkt->dts != converted_dts)
        pkt_dts = av_rescale_q_rnd(pkt->dts, tb, kMicroseconds, rnd);
    if (av_stream && pkt_dts != AV_NOPTS_VALUE && ist->next_dts != AV_NOPTS_VALUE && !copy_ts) {
        int64_t delta = pkt_dts - ist->next_dts;
        if (discont) {
            // Where the format allows jumps, a large gap either way, or a dts more than 0.1 s
            // behind the stream's position, moves the offset of the whole file, so that later
            // packets follow without a new correction.
            if (outside(delta, dts_delta_threshold) || pkt_dts + AV_TIME_BASE / 10 < FFMAX(ist->pts, ist->dts)) {
                ifile->ts_offset -= delta;
                av_log(nullptr, AV_LOG_DEBUG, "timestamp discontinuity %" PRId64 ", new offset= %" PRId64 "\n", delta,
                       ifile->ts_offset);
                pkt->dts -= av_rescale_q(delta, kMicroseconds, tb);
                if (pkt->pts != AV_NOPTS_VALUE)
                    pkt->pts -= av_rescale_q(delta, kMicroseconds, tb);
            }
        } else {
            // Other formats should not jump, so a far-off value is taken as wrong and dropped
            // while the offset stays. The dts and pts are judged separately, and one can survive
            // without the other.
            if (outside(delta, dts_error_threshold)) {
                av_log(nullptr, AV_LOG_WARNING, "DTS %" PRId64 ", next:%" PRId64 " st:%d invalid dropping\n", pkt->dts,
                       ist->next_dts, pkt->stream_index);
                pkt->dts = AV_NOPTS_VALUE;
            }
            if (pkt->pts != AV_NOPTS_VALUE) {
                int64_t pkt_pts = av_rescale_q(pkt->pts, tb, kMicroseconds);
                delta = pkt_pts - ist->next_dts;
                if (outside(delta, dts_error_threshold)) {
                    av_log(nullptr, AV_LOG_WARNING, "PTS %" PRId64 ", next:%" PRId64 " invalid dropping st:%d\n",
                           pkt->pts, ist->next_dts, pkt->stream_index);
                    pkt->pts = AV_NOPTS_VALUE;
                }
            }
        }
    }

    // Serves the comparison for the next stream that starts; a packet without a dts leaves the old
    // value in place.
    if (pkt->dts != AV_NOPTS_VALUE)
        ifile->last_ts = av_rescale_q(pkt->dts, tb, kMicroseconds);
}

// Reads one packet of a file and passes it on to decoding or copying. EAGAIN has two meanings:
// with eagain set the file has nothing yet, with eof_reached set it has ended. Other decoding
// errors than an abort are not returned.
int process_input(int file_index)
{
    InputFile *ifile = input_files[file_index];
    AVFormatContext *is = ifile->ctx;
    AVPacket *pkt = loop_packet(LoopPacket::read);
    if (!pkt)
        return AVERROR(ENOMEM);
    LoopPacketTurn turn(pkt);

    int ret = get_input_packet(ifile, pkt);

    if (ret == AVERROR(EAGAIN)) {
        ifile->eagain = 1;
        return ret;
    }
    // With loops left, a read error rewinds the input just as its end does.
    if (ret < 0 && ifile->loop) {
        for (int i = 0; i < ifile->nb_streams; i++) {
            InputStream *ist = input_streams[ifile->ist_index + i];
            if (ist->decoding_needed) {
                int r = process_input_packet(ist, nullptr, 1);
                if (r == TRANSCODE_ABORT)
                    return r;
                // The decoder may hold more, so the step ends here and the drain goes on at the
                // next call for this file.
                if (r > 0)
                    return 0;
                // A drained decoder accepts no new packets until it is flushed.
                avcodec_flush_buffers(ist->dec_ctx);
            }
        }
        ret = seek_to_start(ifile, is);
        if (ret < 0)
            av_log(nullptr, AV_LOG_WARNING, "Seek to start failed.\n");
        else
            ret = get_input_packet(ifile, pkt);
        // Rate emulation can hold back the first packet after the rewind too.
        if (ret == AVERROR(EAGAIN)) {
            ifile->eagain = 1;
            return ret;
        }
    }
    // Reached at the last end of the input, on a read error, or when the rewind failed. The
    // decoders are drained and the file counts as ended.
    if (ret < 0) {
        if (ret != AVERROR_EOF) {
            print_error(is->url, ret);
            if (exit_on_error)
                exit_program(1);
        }

        for (int i = 0; i < ifile->nb_streams; i++) {
            InputStream *ist = input_streams[ifile->ist_index + i];
            if (ist->decoding_needed) {
                int r = process_input_packet(ist, nullptr, 0);
                if (r == TRANSCODE_ABORT)
                    return r;
                if (r > 0)
                    return 0;
            }
            // Outputs that do not go through a filter graph end with their input.
            for (int j = 0; j < nb_output_streams; j++) {
                OutputStream *ost = output_streams[j];
                if (ost->source_index == ifile->ist_index + i &&
                    (ost->stream_copy || (ost->enc && ost->enc->type == AVMEDIA_TYPE_SUBTITLE)))
                    finish_output_stream(ost);
            }
        }

        // The eagain flag stays clear, so transcode_step() does not mark the output as waiting for
        // a file that will give no more.
        ifile->eof_reached = 1;
        return AVERROR(EAGAIN);
    }

    // A packet arrived, so graphs and outputs that were waiting may be able to go on.
    reset_eagain();

    if (do_pkt_dump)
        av_pkt_dump_log2(nullptr, AV_LOG_INFO, pkt, do_hex_dump, is->streams[pkt->stream_index]);

    // Streams that appear while reading are not handled.
    if (pkt->stream_index >= ifile->nb_streams) {
        report_new_stream(file_index, pkt);
        return 0;
    }

    InputStream *ist = input_streams[ifile->ist_index + pkt->stream_index];

    // Counted before the discard test, so the totals include packets the run does not use.
    ist->data_size += pkt->size;
    ist->nb_packets++;

    if (ist->discard)
        return 0;

    // Taken before fix_input_timestamps() changes the packet, so read_end is in the source's own
    // time, as run_report_inputs() expects. A missing pts is replaced by the dts.
    if (pkt->pts != AV_NOPTS_VALUE || pkt->dts != AV_NOPTS_VALUE) {
        const int64_t at = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        const int64_t end = av_rescale_q(at + FFMAX(pkt->duration, 0), ist->st->time_base, AV_TIME_BASE_Q);
        // Packets need not come in order of their end, so the furthest one is kept; read_any makes
        // the first count even if its end is negative.
        if (!ifile->read_any || end > ifile->read_end)
            ifile->read_end = end;
        ifile->read_any = 1;
    }

    if (exit_on_error && (pkt->flags & AV_PKT_FLAG_CORRUPT)) {
        av_log(nullptr, AV_LOG_FATAL, "%s: corrupt input packet in stream %d\n", is->url, pkt->stream_index);
        exit_program(1);
    }

    if (debug_ts) {
        av_log(nullptr, AV_LOG_INFO,
               "demuxer -> ist_index:%d type:%s next_dts:%s next_dts_time:%s next_pts:%s next_pts_time:%s pkt_pts:%s "
               "pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s off:%s off_time:%s\n",
               ifile->ist_index + pkt->stream_index, av_get_media_type_string(ist->st->codecpar->codec_type),
               av_ts2str(ist->next_dts), av_ts2timestr(ist->next_dts, const_cast<AVRational *>(&kMicroseconds)),
               av_ts2str(ist->next_pts), av_ts2timestr(ist->next_pts, const_cast<AVRational *>(&kMicroseconds)),
               av_ts2str(pkt->pts), av_ts2timestr(pkt->pts, &ist->st->time_base), av_ts2str(pkt->dts),
               av_ts2timestr(pkt->dts, &ist->st->time_base), av_ts2str(ifile->ts_offset),
               av_ts2timestr(ifile->ts_offset, const_cast<AVRational *>(&kMicroseconds)));
    }

    // The stream-level side data goes with the first packet.
    if (ist->nb_packets == 1) {
        for (int i = 0; i < ist->st->nb_side_data; i++) {
            const AVPacketSideData *src_sd = &ist->st->side_data[i];
            if (src_sd->type == AV_PKT_DATA_DISPLAYMATRIX)
                continue;
            // Side data the packet brought itself takes precedence over the stream's.
            if (av_packet_get_side_data(pkt, src_sd->type, nullptr))
                continue;
            uint8_t *dst_data = av_packet_new_side_data(pkt, src_sd->type, src_sd->size);
            if (!dst_data)
                exit_program(1);
            memcpy(dst_data, src_sd->data, src_sd->size);
        }
    }

    fix_input_timestamps(ifile, ist, pkt);

    if (debug_ts) {
        av_log(nullptr, AV_LOG_INFO,
               "demuxer+ffmpeg -> ist_index:%d type:%s pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s off:%s "
               "off_time:%s\n",
               ifile->ist_index + pkt->stream_index, av_get_media_type_string(ist->st->codecpar->codec_type),
               av_ts2str(pkt->pts), av_ts2timestr(pkt->pts, &ist->st->time_base), av_ts2str(pkt->dts),
               av_ts2timestr(pkt->dts, &ist->st->time_base), av_ts2str(ifile->ts_offset),
               av_ts2timestr(ifile->ts_offset, const_cast<AVRational *>(&kMicroseconds)));
    }

    // Uses the corrected pts and runs before the packet is decoded, so a waiting overlay can get
    // its canvas before the next picture.
    sub2video_heartbeat(ist, pkt->pts);

    ret = process_input_packet(ist, pkt, 0);
    if (ret == TRANSCODE_ABORT)
        return ret;
    return 0;
}

// Does one round: choose an output, get its graph ready or ask it for frames, and read one packet
// if input is needed. 0 means go on, even if nothing was read; AVERROR_EOF means that no output is
// left to serve.
int transcode_step()
{
    InputStream *ist = nullptr;
    int ret;

    OutputStream *ost = choose_output();
    if (!ost) {
        if (got_eagain()) {
            reset_eagain();
            // Everything is waiting: 10 ms of sleep keep the loop from spinning at full load.
            av_usleep(10000);
            return 0;
        }
        av_log(nullptr, AV_LOG_VERBOSE, "No more inputs to read from, finishing.\n");
        return AVERROR_EOF;
    }

    if (ost->filter && !ost->filter->graph->graph) {
        // A graph can be configured once the formats of all its inputs are known; until then the
        // branch further down reads packets to find them out.
        if (ifilter_has_all_input_formats(ost->filter->graph)) {
            ret = configure_filtergraph(ost->filter->graph);
            if (ret < 0) {
                av_log(nullptr, AV_LOG_ERROR, "Error reinitializing filters!\n");
                return ret;
            }
        }
    }

    if (ost->filter && ost->filter->graph->graph) {
        // A video stream opens on its first filtered picture (reap_filters).
        if (!ost->initialized && ost->enc_ctx->codec_type != AVMEDIA_TYPE_VIDEO) {
            char error[1024] = {0};
            ret = init_output_stream(ost, error, sizeof(error));
            if (ret < 0) {
                av_log(nullptr, AV_LOG_ERROR, "Error initializing output stream %d:%d -- %s\n", ost->file_index,
                       ost->index, error);
                exit_program(1);
            }
        }
        ret = transcode_from_filter(ost->filter->graph, &ist);
        if (ret < 0 || ret == TRANSCODE_ABORT)
            return ret;
        if (!ist)
            return 0;
    } else if (ost->filter) {
        FilterGraph *fg = ost->filter->graph;
        for (int i = 0; i < fg->nb_inputs; i++) {
            InputFilter *ifilter = fg->inputs[i];
            // Feeds the unconfigured graph from the first input that has decoded nothing yet and
            // whose file can still be read.
            if (!ifilter->ist->got_output && !input_files[ifilter->ist->file_index]->eof_reached) {
                ist = ifilter->ist;
                break;
            }
        }
        if (!ist) {
            // No input can help this graph any more. Without the mark, choose_output() would
            // return the same unopened stream again and again.
            ost->inputs_done = 1;
            return 0;
        }
    } else {
        if (ost->source_index < 0) {
            // Nothing feeds it (an attachment); it has nothing to wait for.
            ost->finished = ENCODER_FINISHED | MUXER_FINISHED;
            return 0;
        }
        ist = input_streams[ost->source_index];
    }

    ret = process_input(ist->file_index);
    if (ret == TRANSCODE_ABORT)
        return ret;
    if (ret == AVERROR(EAGAIN)) {
        // Tells a file that is waiting from one that has ended; after an end the output stays
        // eligible, so its graph can be drained.
        if (input_files[ist->file_index]->eagain)
            ost->unavailable = 1;
        return 0;
    }
    // An end reported from here concerns one input, so the loop goes on for the others.
    if (ret < 0)
        return ret == AVERROR_EOF ? 0 : ret;

    return reap_filters(0);
}

// Runs the whole job: set up, loop over transcode_step(), drain, write trailers, report, free.
// Apart from an abort, each way out of the loop by break still drains and writes the trailers, so
// that what was encoded so far is kept.
int transcode()
{
    int ret = transcode_init();
    if (ret < 0) {
        free_loop_resources();
        return ret;
    }

    if (stdin_interaction)
        av_log(nullptr, AV_LOG_INFO, "Press [q] to stop, [?] for help\n");

    int64_t timer_start = av_gettime_relative();
    bool failed_in_loop = false;

    {
        LoopFlag loop;
        while (!received_sigterm) {
            int64_t cur_time = av_gettime_relative();

            // A stop asked for here is an ordinary end and does not by itself make the run fail.
            if (check_transcode_job() < 0)
                break;
            // A muxer inside another (fifo, tee, hls) only fails when its
            // write is refused: the run ends here.
            end_run_if_write_refused();
            if (stdin_interaction && received_nb_signals)
                break;

            if (!need_output()) {
                av_log(nullptr, AV_LOG_VERBOSE, "No more output streams to write to, finishing.\n");
                break;
            }

            ret = transcode_step();
            if (ret == TRANSCODE_ABORT) {
                // No flush, no trailer, no report: the files stay as they are.
                loop.leave();
                free_loop_resources();
                hw_device_free_all();
                if (progress_avio)
                    avio_closep(&progress_avio);
                return TRANSCODE_ABORT;
            }
            if (ret < 0 && ret != AVERROR_EOF) {
                av_log(nullptr, AV_LOG_ERROR, "Error while filtering: %s\n", av_err2str(ret));
                // Remembered because ret is used again for the trailers; the result is decided at
                // the very end.
                failed_in_loop = true;
                break;
            }
            if (ret == AVERROR_EOF)
                break;

            print_report(0, timer_start, cur_time);
        }
        loop.leave();
    }

    // Drain the decoders of inputs that did not reach their end.
    for (int i = 0; i < nb_input_streams; i++) {
        InputStream *ist = input_streams[i];
        // Files that reached their end had their decoders drained in process_input().
        if (!input_files[ist->file_index]->eof_reached)
            process_input_packet(ist, nullptr, 0);
    }
    // Comes after the decoders, whose last frames may still have to pass through the encoders.
    flush_encoders();

    term_exit();

    bool nothing_written = false;
    for (int i = 0; i < nb_output_files; i++) {
        AVFormatContext *os = output_files[i]->ctx;
        // av_write_trailer() must not be called on a file whose header was never written.
        if (!output_files[i]->header_written) {
            av_log(nullptr, AV_LOG_ERROR,
                   "Nothing was written into output file %d (%s), because at least one of its streams received no "
                   "packets.\n",
                   i, os->url);
            nothing_written = true;
            continue;
        }
        // Set before the attempt, so it also stands if writing the trailer fails.
        output_files[i]->trailer_written = 1;
        if ((ret = av_write_trailer(os)) < 0) {
            end_run_if_write_refused();
            av_log(nullptr, AV_LOG_ERROR, "Error writing trailer of %s: %s\n", os->url, av_err2str(ret));
            if (exit_on_error)
                exit_program(1);
            // The file is unusable: as with a packet the muxer refused.
            main_return_code = 1;
        }
    }

    print_report(1, timer_start, av_gettime_relative());
    if (progress_avio)
        avio_closep(&progress_avio);

    // A file with a header and nothing in it plays nowhere: the run failed
    // (the final report above has said why).
    // A first pass is the exception: an encoder may give its statistics and
    // no packets (libvpx, libaom).
    bool nothing_encoded = false;
    // Files without a header are already counted in nothing_written; here the concern is those
    // with a header and no content.
    for (int i = 0; i < nb_output_files; i++)
        if (output_files[i]->header_written && output_file_is_empty(output_files[i]) &&
            !is_first_pass(output_files[i]))
            nothing_encoded = true;

    for (int i = 0; i < nb_output_streams; i++) {
        OutputStream *ost = output_streams[i];
        if (ost->encoding_needed && ost->enc_ctx)
            av_freep(&ost->enc_ctx->stats_in);
    }

    for (int i = 0; i < nb_input_streams; i++) {
        InputStream *ist = input_streams[i];
        if (ist->decoding_needed && ist->dec_ctx) {
            avcodec_close(ist->dec_ctx);
            if (ist->hwaccel_uninit)
                ist->hwaccel_uninit(ist->dec_ctx);
        }
    }

    // The devices go after the decoders that may use them have been closed.
    hw_device_free_all();
    free_loop_resources();

    // A run that failed inside the loop, or left a file without content, is
    // no success.
    if (failed_in_loop)
        return TRANSCODE_ABORT;
    if (nothing_written || nothing_encoded)
        return AVERROR(EIO);
    // A run stopped early by a signal also ends here if its files have content. A failed trailer
    // shows in main_return_code and not in this value.
    return 0;
}
