// Status line, "-progress" blocks, progress messages to the job's window,
// final statistics, "-vstats" lines and benchmark marks.
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "engine/ffmpeg.h"
#include "platform/core/message.h"

extern "C" {
#include <libavutil/bprint.h>
#include <libavutil/time.h>
}

namespace {

// Report state; reset_report_state() puts it back at every run start.
int64_t last_report_time = -1;
// Counts reports, not frames: print_report adds one per report for the first video stream's
// rounded q. Indexes 0 to 51 are kept, but the status line shows just the first 32.
int qp_histogram[52];
// Time of the previous benchmark mark in microseconds; update_benchmark prints the distance from
// it and then moves it forward.
int64_t bench_reference_time = 0;

// Takes the squared error already divided by its largest possible value and returns decibels:
// 0.001 gives 30 dB. An error of 0 gives infinity, since log10(0) is minus infinity.
double psnr(double d)
{
    return -10.0 * log10(d);
}

// Tells report_to_job whether to post progress, under which wParam, and which job field goes into
// lParam.
struct ProgressMessage {
    bool send;
    WPARAM wparam;
    bool seconds; // lParam is elapsed_seconds rather than percent
};

// wParam is the template number of the window that handles the job kind.
ProgressMessage progress_message_for(int poll)
{
    switch (poll) {
    case TRANSCODE_MODE_METADATA:
        return {true, 182, false};
    case TRANSCODE_MODE_WATERMARK:
        return {true, 145, true};
    case TRANSCODE_MODE_OVERLAY:
        return {true, 148, true};
    case TRANSCODE_MODE_AUDIO:
        return {true, 147, true};
    case TRANSCODE_MODE_TRIM:
        return {true, 129, true};
    case TRANSCODE_MODE_SUBTITLE:
        return {true, 146, true};
    case TRANSCODE_MODE_SILENT:
        return {false, 0, false};
    case TRANSCODE_MODE_GIF:
        return {true, 151, true};
    default:
        return {true, 102, false};
    }
}

// Job fields first, then the poll (which holds a paused job), then the
// synchronous message with the poll's parameters. A run that wrote all it
// was to write is at 100 % however its last timestamps round.
void report_to_job(int32_t seconds, bool complete)
{
    TranscodeJob *job = transcode_job;
    if (job) {
        job->elapsed_seconds = seconds;
        int32_t total = job->total_seconds;
        // A total of zero means the length is not known; percent then keeps its earlier value and
        // the division by zero is avoided.
        if (total) {
            // The product is formed in 64 bits because seconds * 100 would overflow 32 bits. The
            // division truncates: 59 of 60 seconds gives 98.
            int32_t percent = static_cast<int32_t>(static_cast<int64_t>(job->elapsed_seconds) * 100 / total);
            // On a complete run FFMAX lifts that 98 to 100; the other reports show the computed
            // value as it is.
            job->percent = complete && total > 0 ? FFMAX(percent, 100) : percent;
        }
    }
    int poll = check_transcode_job();
    ProgressMessage m = progress_message_for(poll);
    if (!m.send)
        return;
    // The pointer is loaded again because the poll may have held this thread for a while. With no
    // job the message still goes out, with lParam 0.
    job = transcode_job;
    LPARAM lparam = 0;
    if (job)
        lparam = m.seconds ? job->elapsed_seconds.load() : job->percent.load();
    // SendMessage returns only once the window procedure has handled the message, so a slow
    // handler holds up the run here.
    SendMessage(progress_window, WM_JOB_PROGRESS, m.wparam, lparam);
}

// Falls back to the write position when the context cannot tell its size or reports 0, as with
// output that is not seekable. A negative result means unknown, and callers print it as N/A or
// skip their calculation.
int64_t output_file_size(AVIOContext *pb)
{
    if (!pb)
        return -1;
    int64_t size = avio_size(pb);
    if (size <= 0)
        size = avio_tell(pb);
    return size;
}

} // namespace

// These values outlive a run within the process. Left alone, an old last_report_time would affect
// the first interval test, and old counts would show in the new run's histogram.
void reset_report_state()
{
    last_report_time = -1;
    memset(qp_histogram, 0, sizeof(qp_histogram));
    bench_reference_time = av_gettime_relative();
}

// Prints the microseconds since the previous mark with the caller's label, then sets a new mark. A
// null fmt only sets the mark, so the time before it is charged to no label: marks at 1000 and
// 1250 print 250.
void update_benchmark(const char *fmt, ...)
{
    if (!do_benchmark_all)
        return;
    int64_t t = av_gettime_relative();
    if (fmt) {
        char buf[1024];
        va_list va;
        va_start(va, fmt);
        vsnprintf(buf, sizeof(buf), fmt, va);
        va_end(va);
        av_log(nullptr, AV_LOG_INFO, "bench: %8" PRIu64 " %s \n", static_cast<uint64_t>(t - bench_reference_time), buf);
    }
    bench_reference_time = t;
}

// Builds two texts side by side, buf for the status line and buf_script for the key=value progress
// block, from one pass over the output streams. The job's window is told in between, and the last
// report also closes the progress output and prints the final statistics. Both times are in
// microseconds and must come from the same clock.
void print_report(int is_last_report, int64_t timer_start, int64_t cur_time)
{
    if (!print_stats && !is_last_report && !progress_avio)
        return;

    // The interval test comes before any formatting.
    if (!is_last_report) {
        // The first call only starts the interval, so the first periodic report comes at least
        // half a second later.
        if (last_report_time == -1) {
            last_report_time = cur_time;
            return;
        }
        if (cur_time - last_report_time < 500000)
            return;
        last_report_time = cur_time;
    }
    // output_files[0] is read below, so there must be at least one output.
    if (nb_output_files <= 0)
        return;

    double t = (cur_time - timer_start) / 1000000.0;
    // Size and bitrate come from the first output file alone, whereas the time position below
    // covers the streams of every output.
    AVFormatContext *oc = output_files[0]->ctx;
    int64_t total_size = output_file_size(oc->pb);

    AVBPrint buf, buf_script;
    av_bprint_init(&buf, 0, AV_BPRINT_SIZE_UNLIMITED);
    av_bprint_init(&buf_script, 0, AV_BPRINT_SIZE_UNLIMITED);

    // Set once the first video stream has been printed. That stream gets the frame count, fps,
    // histogram and PSNR; later video streams add only their q.
    bool vid = false;
    bool has_pts = false;
    int64_t pts = 0;
    for (int i = 0; i < nb_output_streams; i++) {
        OutputStream *ost = output_streams[i];
        AVCodecContext *enc = ost->enc_ctx;
        float q = -1;
        // The encoder's quality is in lambda units; dividing by FF_QP2LAMBDA (118) gives the
        // quantiser, so 2360 prints as 20.0. Copied streams have no encoder and keep -1.
        if (!ost->stream_copy)
            q = ost->quality / static_cast<float>(FF_QP2LAMBDA);

        // This test must stay ahead of the next block, which sets vid; the other way round the
        // first video stream would print its q twice.
        if (vid && enc->codec_type == AVMEDIA_TYPE_VIDEO) {
            av_bprintf(&buf, "q=%2.1f ", q);
            av_bprintf(&buf_script, "stream_%d_%d_q=%.1f\n", ost->file_index, ost->index, q);
        }
        if (!vid && enc->codec_type == AVMEDIA_TYPE_VIDEO) {
            int frame_number = ost->frame_number;
            // During the first second the average would rest on too short a time, so 0 is shown.
            float fps = t > 1 ? static_cast<float>(frame_number / t) : 0;
            // The comparison serves as the number of decimals: 1 below 9.95, otherwise 0. So 9.94
            // prints as 9.9 and 24.97 as 25, keeping the field three characters wide.
            av_bprintf(&buf, "frame=%5d fps=%3.*f q=%3.1f ", frame_number, fps < 9.95, fps, q);
            av_bprintf(&buf_script, "frame=%d\n", frame_number);
            av_bprintf(&buf_script, "fps=%.1f\n", fps);
            av_bprintf(&buf_script, "stream_%d_%d_q=%.1f\n", ost->file_index, ost->index, q);
            if (is_last_report)
                av_bprintf(&buf, "L");
            if (qp_hist) {
                // The range test keeps the -1 of a copied stream, and values past the table, from
                // indexing outside the array.
                int64_t qp = engine_round(q);
                if (qp >= 0 && qp < static_cast<int>(FF_ARRAY_ELEMS(qp_histogram)))
                    qp_histogram[qp]++;
                // One hex digit per quantiser on a logarithmic scale: counts of 0, 1, 3 and 7
                // print as 0, 1, 2 and 3.
                for (int j = 0; j < 32; j++)
                    av_bprintf(&buf, "%X", av_log2(static_cast<unsigned>(qp_histogram[j] + 1)));
            }

            if ((enc->flags & AV_CODEC_FLAG_PSNR) && (ost->pict_type != AV_PICTURE_TYPE_NONE || is_last_report)) {
                double error_sum = 0, scale_sum = 0;
                const char type[3] = {'Y', 'U', 'V'};
                av_bprintf(&buf, "PSNR=");
                for (int j = 0; j < 3; j++) {
                    double error, scale;
                    if (is_last_report) {
                        // The encoder context holds the error summed over the whole encode, so the
                        // scale is multiplied by the frame count. Periodic reports use the error
                        // of a single frame instead.
                        error = static_cast<double>(enc->error[j]);
                        scale = enc->width * enc->height * 255.0 * 255.0 * frame_number;
                    } else {
                        error = static_cast<double>(ost->error[j]);
                        scale = enc->width * enc->height * 255.0 * 255.0;
                    }
                    // Chroma planes are taken to have a quarter of the luma samples, as in 4:2:0.
                    // For a 100x100 frame the scale is 650250000 for Y and 162562500 for U and V.
                    if (j)
                        scale /= 4;
                    error_sum += error;
                    scale_sum += scale;
                    double p = psnr(error / scale);
                    av_bprintf(&buf, "%c:%2.2f ", type[j], p);
                    av_bprintf(&buf_script, "stream_%d_%d_psnr_%c=%2.2f\n", ost->file_index, ost->index,
                               tolower(type[j]), p);
                }
                // The overall figure comes from the summed errors and scales, which weights each
                // plane by its sample count; averaging the three decibel values would give a
                // different result.
                double p = psnr(error_sum / scale_sum);
                av_bprintf(&buf, "*:%2.2f ", p);
                av_bprintf(&buf_script, "stream_%d_%d_psnr_all=%2.2f\n", ost->file_index, ost->index, p);
            }
            vid = true;
        }

        int64_t end_pts = av_stream_get_end_pts(ost->st);
        if (end_pts != AV_NOPTS_VALUE) {
            int64_t p = av_rescale_q(end_pts, ost->st->time_base, AV_TIME_BASE_Q);
            // The position is that of the stream that reaches furthest: video ending at 10.0 s and
            // audio at 10.2 s report 10.2 s.
            pts = has_pts ? FFMAX(pts, p) : p;
            has_pts = true;
        }
        // Added on the last report only; doing so on each report would count the same frames
        // again.
        if (is_last_report)
            nb_frames_drop += ost->last_dropped;
    }

    // |INT64_MIN| is not representable; such a position is as good as unset.
    if (has_pts && pts == INT64_MIN)
        has_pts = false;
    int64_t abs_pts = has_pts ? FFABS(pts) : 0;
    // The parts are split from the absolute value, with the sign printed separately. 3725500000
    // microseconds become 3725 s and 500000 us, then 62 min 5 s, then 1 h 2 min, shown as
    // 01:02:05.50.
    int secs = static_cast<int>(abs_pts / AV_TIME_BASE);
    int us = static_cast<int>(abs_pts % AV_TIME_BASE);
    int mins = secs / 60;
    secs %= 60;
    int hours = mins / 60;
    mins %= 60;
    const char *hours_sign = pts < 0 ? "-" : "";

    // Bits per millisecond equal kbits/s: 1250000 bytes over 10 s is 10000000 / 10000 = 1000. A
    // position of 0 would divide by zero, so it yields -1, which prints as N/A.
    double bitrate = has_pts && pts && total_size >= 0 ? total_size * 8 / (pts / 1000.0) : -1;
    // Media seconds per elapsed second: 10 s of output produced in 4 s is 2.5x.
    double speed = has_pts && t != 0.0 ? static_cast<double>(pts) / AV_TIME_BASE / t : -1;

    if (has_pts) {
        int32_t seconds = static_cast<int32_t>(abs_pts / AV_TIME_BASE);
        // The final report of a run that was neither stopped nor failed.
        const bool complete = is_last_report && !received_sigterm && !main_return_code && transcode_job &&
                              transcode_job.load()->mode != TRANSCODE_MODE_CANCEL;
        // Until the output reaches one whole second no progress is sent, and the job is not polled
        // from here either.
        if (seconds)
            report_to_job(seconds, complete);
    }

    if (total_size < 0)
        av_bprintf(&buf, "size=N/A time=");
    else
        av_bprintf(&buf, "size=%8.0fkB time=", total_size / 1024.0);
    if (!has_pts)
        av_bprintf(&buf, "N/A ");
    else
        av_bprintf(&buf, "%s%02d:%02d:%02d.%02d ", hours_sign, hours, mins, secs, (100 * us) / AV_TIME_BASE);

    if (bitrate < 0) {
        av_bprintf(&buf, "bitrate=N/A");
        av_bprintf(&buf_script, "bitrate=N/A\n");
    } else {
        av_bprintf(&buf, "bitrate=%6.1fkbits/s", bitrate);
        av_bprintf(&buf_script, "bitrate=%6.1fkbits/s\n", bitrate);
    }

    if (total_size < 0)
        av_bprintf(&buf_script, "total_size=N/A\n");
    else
        av_bprintf(&buf_script, "total_size=%" PRId64 "\n", total_size);
    if (!has_pts) {
        av_bprintf(&buf_script, "out_time_ms=N/A\n");
        av_bprintf(&buf_script, "out_time=N/A\n");
    } else {
        // The value is in microseconds: 2.5 s is written as 2500000.
        av_bprintf(&buf_script, "out_time_ms=%" PRId64 "\n", pts);
        av_bprintf(&buf_script, "out_time=%s%02d:%02d:%02d.%06d\n", hours_sign, hours, mins, secs, us);
    }

    if (nb_frames_dup || nb_frames_drop)
        av_bprintf(&buf, " dup=%d drop=%d", nb_frames_dup, nb_frames_drop);
    av_bprintf(&buf_script, "dup_frames=%d\n", nb_frames_dup);
    av_bprintf(&buf_script, "drop_frames=%d\n", nb_frames_drop);

    if (speed < 0) {
        av_bprintf(&buf, " speed=N/A");
        av_bprintf(&buf_script, "speed=N/A\n");
    } else {
        av_bprintf(&buf, " speed=%4.3gx", speed);
        av_bprintf(&buf_script, "speed=%4.3gx\n", speed);
    }

    if (print_stats || is_last_report) {
        // A carriage return lets the next report overwrite this one, and the spaces before it
        // cover the tail of a slightly longer previous line. The last report ends with a newline
        // so that it stays visible.
        const char end = is_last_report ? '\n' : '\r';
        // With print_stats at 1 and a log level below info, av_log would drop the line, so it goes
        // straight to stderr.
        if (print_stats == 1 && AV_LOG_INFO > av_log_get_level())
            fprintf(stderr, "%s    %c", buf.str, end);
        else
            av_log(nullptr, AV_LOG_INFO, "%s    %c", buf.str, end);
        fflush(stderr);
    }
    av_bprint_finalize(&buf, nullptr);

    if (progress_avio) {
        // This key comes last and marks the end of a block; a reader can take the preceding keys
        // as one complete set.
        av_bprintf(&buf_script, "progress=%s\n", is_last_report ? "end" : "continue");
        // If the buffer could not grow, len still counts the text that did not fit. The smaller of
        // len and size - 1 limits the write to bytes really stored.
        avio_write(progress_avio, reinterpret_cast<const unsigned char *>(buf_script.str),
                   static_cast<int>(FFMIN(buf_script.len, buf_script.size - 1)));
        avio_flush(progress_avio);
        // avio_closep also clears the pointer, so a later call finds no progress output to write
        // to.
        if (is_last_report)
            avio_closep(&progress_avio);
    }
    av_bprint_finalize(&buf_script, nullptr);

    if (is_last_report)
        print_final_stats(total_size);
}

// Sums payload by media type for the overhead line, lists each input and output stream at verbose
// level, and finally warns once if one or more outputs are empty.
void print_final_stats(int64_t total_size)
{
    uint64_t video_size = 0, audio_size = 0, extra_size = 0, other_size = 0;
    uint64_t subtitle_size = 0;
    uint64_t data_size = 0;
    float percent = -1.0;
    // Stays true only while no output stream is found that lacks the first-pass flag or also has
    // the second-pass flag. It decides whether the empty-output warning adds the hint about
    // parameters.
    bool pass1_used = true;

    for (int i = 0; i < nb_output_streams; i++) {
        OutputStream *ost = output_streams[i];
        switch (ost->enc_ctx->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            video_size += ost->data_size;
            break;
        case AVMEDIA_TYPE_AUDIO:
            audio_size += ost->data_size;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            subtitle_size += ost->data_size;
            break;
        default:
            other_size += ost->data_size;
            break;
        }
        extra_size += ost->enc_ctx->extradata_size;
        data_size += ost->data_size;
        if ((ost->enc_ctx->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2)) != AV_CODEC_FLAG_PASS1)
            pass1_used = false;
    }

    // Overhead is what the file holds beyond the payload: 1050 bytes for 1000 of payload is 5 %.
    // The tests prevent a division by zero and an unsigned subtraction that would wrap; otherwise
    // percent stays negative and prints as unknown.
    if (data_size && total_size > 0 && static_cast<uint64_t>(total_size) >= data_size)
        percent = 100.0 * (total_size - data_size) / data_size;

    av_log(nullptr, AV_LOG_INFO,
           "video:%1.0fkB audio:%1.0fkB subtitle:%1.0fkB other streams:%1.0fkB global headers:%1.0fkB muxing overhead: ",
           video_size / 1024.0, audio_size / 1024.0, subtitle_size / 1024.0, other_size / 1024.0,
           extra_size / 1024.0);
    if (percent >= 0.0)
        av_log(nullptr, AV_LOG_INFO, "%f%%", percent);
    else
        av_log(nullptr, AV_LOG_INFO, "unknown");
    av_log(nullptr, AV_LOG_INFO, "\n");

    for (int i = 0; i < nb_input_files; i++) {
        InputFile *f = input_files[i];
        uint64_t total_packets = 0, total_bytes = 0;

        av_log(nullptr, AV_LOG_VERBOSE, "Input file #%d (%s):\n", i, f->ctx->url);

        // Streams that appeared after opening have no record.
        for (int j = 0; j < f->nb_streams; j++) {
            // The streams of all inputs share one table, and ist_index is where this file's run
            // begins: with ist_index 3, its second stream is entry 4.
            InputStream *ist = input_streams[f->ist_index + j];
            enum AVMediaType type = ist->st->codecpar->codec_type;
            const char *type_name = av_get_media_type_string(type);

            total_bytes += ist->data_size;
            total_packets += ist->nb_packets;

            av_log(nullptr, AV_LOG_VERBOSE, "  Input stream #%d:%d (%s): ", i, j, type_name ? type_name : "unknown");
            av_log(nullptr, AV_LOG_VERBOSE, "%" PRIu64 " packets read (%" PRIu64 " bytes); ", ist->nb_packets,
                   ist->data_size);

            if (ist->decoding_needed) {
                av_log(nullptr, AV_LOG_VERBOSE, "%" PRIu64 " frames decoded", ist->frames_decoded);
                if (type == AVMEDIA_TYPE_AUDIO)
                    av_log(nullptr, AV_LOG_VERBOSE, " (%" PRIu64 " samples)", ist->samples_decoded);
                av_log(nullptr, AV_LOG_VERBOSE, "; ");
            }

            av_log(nullptr, AV_LOG_VERBOSE, "\n");
        }

        av_log(nullptr, AV_LOG_VERBOSE, "  Total: %" PRIu64 " packets (%" PRIu64 " bytes) demuxed\n", total_packets,
               total_bytes);
    }

    bool empty_output = false;
    for (int i = 0; i < nb_output_files; i++) {
        OutputFile *of = output_files[i];
        uint64_t total_packets = 0, total_bytes = 0;

        av_log(nullptr, AV_LOG_VERBOSE, "Output file #%d (%s):\n", i, of->ctx->url);

        for (unsigned j = 0; j < of->ctx->nb_streams; j++) {
            OutputStream *ost = output_streams[of->ost_index + j];
            enum AVMediaType type = ost->enc_ctx->codec_type;
            const char *type_name = av_get_media_type_string(type);

            total_bytes += ost->data_size;
            total_packets += ost->packets_written;

            av_log(nullptr, AV_LOG_VERBOSE, "  Output stream #%d:%u (%s): ", i, j, type_name ? type_name : "unknown");
            if (ost->encoding_needed) {
                av_log(nullptr, AV_LOG_VERBOSE, "%" PRIu64 " frames encoded", ost->frames_encoded);
                if (type == AVMEDIA_TYPE_AUDIO)
                    av_log(nullptr, AV_LOG_VERBOSE, " (%" PRIu64 " samples)", ost->samples_encoded);
                av_log(nullptr, AV_LOG_VERBOSE, "; ");
            }

            av_log(nullptr, AV_LOG_VERBOSE, "%" PRIu64 " packets muxed (%" PRIu64 " bytes); ", ost->packets_written,
                   ost->data_size);

            av_log(nullptr, AV_LOG_VERBOSE, "\n");
        }

        av_log(nullptr, AV_LOG_VERBOSE, "  Total: %" PRIu64 " packets (%" PRIu64 " bytes) muxed\n", total_packets,
               total_bytes);
        if (output_file_is_empty(of))
            empty_output = true;
    }
    if (empty_output) {
        av_log(nullptr, AV_LOG_WARNING, "Output file is empty, nothing was encoded ");
        if (pass1_used)
            av_log(nullptr, AV_LOG_WARNING, "\n");
        else
            av_log(nullptr, AV_LOG_WARNING, "(check -ss / -t / -frames parameters if used)\n");
    }
}

// True when each stream carries the first-pass flag without the second-pass flag. A stream with no
// encoder context, or a file with no streams, makes it false.
bool is_first_pass(const OutputFile *of)
{
    for (unsigned j = 0; j < of->ctx->nb_streams; j++) {
        const OutputStream *ost = output_streams[of->ost_index + j];
        if (!ost->enc_ctx || (ost->enc_ctx->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2)) != AV_CODEC_FLAG_PASS1)
            return false;
    }
    return of->ctx->nb_streams > 0;
}

bool output_file_is_empty(const OutputFile *of)
{
    // Global headers alone (an H.264 stream's extradata in MP4) are no
    // content: an output with streams but no payload is empty.
    uint64_t total_bytes = 0;
    bool has_content_streams = false;
    for (unsigned j = 0; j < of->ctx->nb_streams; j++) {
        const OutputStream *ost = output_streams[of->ost_index + j];
        total_bytes += ost->data_size;
        // Attachments are not counted as content, so a file holding nothing else is not called
        // empty. A file without streams is not either.
        if (ost->enc_ctx->codec_type != AVMEDIA_TYPE_ATTACHMENT)
            has_content_streams = true;
    }
    return has_content_streams && total_bytes == 0;
}

// Appends one line per encoded video frame. The file is opened on the first call and stays open
// for the following ones.
void write_video_stats(OutputStream *ost, int frame_size)
{
    if (!vstats_filename)
        return;
    if (!vstats_file) {
        // The name must be checked before fopen, because mode "w" truncates an existing file at
        // once. It is noted only after the open has succeeded.
        assert_side_file_is_free(vstats_filename, "Video statistics file");
        vstats_file = fopen(vstats_filename, "w");
        if (!vstats_file) {
            perror("fopen");
            exit_program(1);
        }
        note_side_file(vstats_filename, "Video statistics file");
    }

    AVCodecContext *enc = ost->enc_ctx;
    if (enc->codec_type != AVMEDIA_TYPE_VIDEO)
        return;

    int frame_number = static_cast<int>(ost->st->nb_frames);
    float q = ost->quality / static_cast<float>(FF_QP2LAMBDA);
    if (vstats_version <= 1)
        fprintf(vstats_file, "frame= %5d q= %2.1f ", frame_number, q);
    else
        fprintf(vstats_file, "out= %2d st= %2d frame= %5d q= %2.1f ", ost->file_index, ost->index, frame_number, q);

    // A negative error means there is no measurement for this frame. Only the luma plane is used,
    // so its scale needs no chroma correction.
    if (ost->error[0] >= 0 && (enc->flags & AV_CODEC_FLAG_PSNR))
        fprintf(vstats_file, "PSNR= %6.2f ", psnr(ost->error[0] / (enc->width * enc->height * 255.0 * 255.0)));

    fprintf(vstats_file, "f_size= %6d ", frame_size);
    int64_t end_pts = av_stream_get_end_pts(ost->st);
    double ti1 = end_pts == AV_NOPTS_VALUE ? 0 : end_pts * av_q2d(ost->st->time_base);
    // The floor keeps the average bitrate from being divided by zero or by a negative time at the
    // very start.
    if (ti1 < 0.01)
        ti1 = 0.01;

    // One tick of the encoder's time base is taken as the frame's duration: 5000 bytes at 1/25 s
    // is 40000 bits / 0.04 / 1000 = 1000 kbits/s. The average below uses all bytes so far over the
    // stream's end time.
    double bitrate = (frame_size * 8) / av_q2d(enc->time_base) / 1000.0;
    double avg_bitrate = static_cast<double>(ost->data_size * 8) / ti1 / 1000.0;
    fprintf(vstats_file, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
            static_cast<double>(ost->data_size) / 1024, ti1, bitrate, avg_bitrate);
    fprintf(vstats_file, "type= %c\n", av_get_picture_type_char(static_cast<AVPictureType>(ost->pict_type)));
}
