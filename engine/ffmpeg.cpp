// Engine entry, run life cycle, clean-up and signals.
#include "engine/c_locale.h"
#include "engine/ffmpeg.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "engine/ffmpeg_opt.h"
#include "engine/ffmpeg_owners.h"
#include "platform/core/message.h"
#include "platform/core/thread.h"

extern "C" {
#include <libavutil/time.h>
}

std::atomic<TranscodeJob *> transcode_job{nullptr};
HWND progress_window = nullptr;

InputStream **input_streams = nullptr;
int nb_input_streams = 0;
InputFile **input_files = nullptr;
int nb_input_files = 0;

OutputStream **output_streams = nullptr;
int nb_output_streams = 0;
OutputFile **output_files = nullptr;
int nb_output_files = 0;

FilterGraph **filtergraphs = nullptr;
int nb_filtergraphs = 0;

int main_return_code = 0;
std::atomic<int> received_sigterm{0};
std::atomic<int> received_nb_signals{0};
std::atomic<int> transcode_init_done{0};
int in_transcode_loop = 0;
int nb_frames_dup = 0;
unsigned dup_warning = 1000;
int nb_frames_drop = 0;
int64_t decode_error_stat[2] = {0, 0};
int64_t decode_concealed_frames = 0;
int want_sdp = 1;
AVIOContext *progress_avio = nullptr;
FILE *vstats_file = nullptr;

const char *const forced_keyframes_const_names[] = {"n", "n_forced", "prev_forced_n", "prev_forced_t", "t",
                                                    nullptr};

const AVIOInterruptCB int_cb = {decode_interrupt_cb, nullptr};

namespace {

std::atomic<bool> g_engine_busy{false};
// The thread running ffmpeg_main, 0 between runs.
std::atomic<pid_t> g_engine_thread{0};
bool g_cleanup_done = false;
bool g_null_log_installed = false;
LogCallback g_log_before_null = nullptr;

struct SavedSignals {
    bool saved = false;
    struct sigaction sigint {};
    struct sigaction sigterm {};
    struct sigaction sighup {};
    struct sigaction nudge {};
} g_saved_signals;

// A signal of no meaning of its own: its empty handler (installed without
// SA_RESTART) only makes a blocking call of the engine's thread return EINTR.
constexpr int kNudgeSignal = SIGURG;
std::atomic<bool> g_nudge_installed{false};

void nudge_handler(int) {}

void restore_signals()
{
    if (!g_saved_signals.saved)
        return;
    g_nudge_installed = false;
    sigaction(SIGINT, &g_saved_signals.sigint, nullptr);
    sigaction(SIGTERM, &g_saved_signals.sigterm, nullptr);
    sigaction(SIGHUP, &g_saved_signals.sighup, nullptr);
    sigaction(kNudgeSignal, &g_saved_signals.nudge, nullptr);
    g_saved_signals.saved = false;
}

void free_frame_queue(AVFifo **queue)
{
    drain_queue<AVFrame *>(queue, av_frame_free);
}

void free_subtitle_queue(AVFifo **queue)
{
    drain_queue<AVSubtitle>(queue, avsubtitle_free);
}

void free_packet_queue(AVFifo **queue)
{
    drain_queue<AVPacket *>(queue, av_packet_free);
}

} // namespace

void log_callback_null(void *, int, const char *, va_list) {}

int decode_interrupt_cb(void *) noexcept
{
    // A refused write ends the run: a muxer on a thread of its own (fifo)
    // stops at its next call.
    return received_nb_signals > transcode_init_done || write_was_refused();
}

void sigterm_handler(int sig)
{
    // Taken by another thread of the process, the signal is passed on to the
    // engine's: only there does it end a blocking call the interrupt callback
    // cannot reach, such as opening a FIFO that nobody writes to.
    const pid_t engine = g_engine_thread.load();
    if (engine && engine != gettid() && syscall(SYS_tgkill, getpid(), engine, sig) == 0)
        return;
    received_sigterm = sig;
    int n = ++received_nb_signals;
    if (n > 3) {
        static const char msg[] = "Received > 3 system signals, hard exiting\n";
        ssize_t r = write(STDERR_FILENO, msg, sizeof(msg) - 1);
        (void)r;
        _exit(123);
    }
}

void term_init()
{
    struct sigaction sa {};
    sa.sa_handler = sigterm_handler;
    sigemptyset(&sa.sa_mask);
    struct sigaction nudge {};
    nudge.sa_handler = nudge_handler;
    sigemptyset(&nudge.sa_mask);
    if (!g_saved_signals.saved) {
        sigaction(SIGINT, &sa, &g_saved_signals.sigint);
        sigaction(SIGTERM, &sa, &g_saved_signals.sigterm);
        // A closed terminal ends the run like a SIGTERM: the output is finished.
        sigaction(SIGHUP, &sa, &g_saved_signals.sighup);
        sigaction(kNudgeSignal, &nudge, &g_saved_signals.nudge);
        g_saved_signals.saved = true;
    } else {
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGHUP, &sa, nullptr);
        sigaction(kNudgeSignal, &nudge, nullptr);
    }
    g_nudge_installed = true;
}

bool term_nudge()
{
    if (!received_nb_signals || !g_nudge_installed)
        return false;
    const pid_t engine = g_engine_thread.load();
    return engine && syscall(SYS_tgkill, getpid(), engine, kNudgeSignal) == 0;
}

void term_exit()
{
    av_log(nullptr, AV_LOG_QUIET, "%s", "");
}

int check_transcode_job()
{
    TranscodeJob *job = transcode_job;
    if (!job)
        return 0;
    while (job && job->mode == TRANSCODE_MODE_PAUSE) {
        Sleep(1000);
        job = transcode_job;
    }
    if (!job)
        return 0;
    int mode = job->mode;
    if (mode >= TRANSCODE_MODE_METADATA && mode <= TRANSCODE_MODE_GIF)
        return mode;
    if (mode == TRANSCODE_MODE_CANCEL)
        return AVERROR_EXIT;
    return 0;
}

void ffmpeg_cleanup(int ret)
{
    if (g_cleanup_done)
        return;
    g_cleanup_done = true;
    run_report_inputs();

    if (do_benchmark)
        av_log(nullptr, AV_LOG_INFO, "bench: maxrss=%ikB\n", 0);

    for (int i = 0; i < nb_filtergraphs; i++) {
        FilterGraph *fg = filtergraphs[i];
        avfilter_graph_free(&fg->graph);
        for (int j = 0; j < fg->nb_inputs; j++) {
            InputFilter *ifilter = fg->inputs[j];
            free_frame_queue(&ifilter->frame_queue);
            if (ifilter->ist)
                free_subtitle_queue(&ifilter->ist->sub2video.sub_queue);
            av_buffer_unref(&ifilter->hw_frames_ctx);
            av_freep(&ifilter->name);
            av_freep(&fg->inputs[j]);
        }
        av_freep(&fg->inputs);
        for (int j = 0; j < fg->nb_outputs; j++) {
            OutputFilter *ofilter = fg->outputs[j];
            avfilter_inout_free(&ofilter->out_tmp);
            av_freep(&ofilter->name);
            av_freep(&ofilter->formats);
            av_freep(&ofilter->channel_layouts);
            av_freep(&ofilter->sample_rates);
            av_freep(&fg->outputs[j]);
        }
        av_freep(&fg->outputs);
        av_freep(&fg->graph_desc);
        av_freep(&filtergraphs[i]);
    }
    av_freep(&filtergraphs);

    free_subtitle_encode_buffer();

    // Every list is freed whether or not the run got as far as its outputs:
    // a run that failed while opening its inputs must not leak them.
    for (int i = 0; output_files && i < nb_output_files; i++) {
        OutputFile *of = output_files[i];
        if (!of)
            continue;
        AVFormatContext *s = of->ctx;
        // A fifo's thread writes until its trailer stops it, and a tee frees
        // its parts only there: a run ended before the trailers writes
        // theirs before the context goes.
        if (s && of->header_written && !of->trailer_written && s->oformat &&
            (!strcmp(s->oformat->name, "fifo") || !strcmp(s->oformat->name, "tee")))
            av_write_trailer(s);
        if (s && s->oformat && !(s->oformat->flags & AVFMT_NOFILE))
            avio_closep(&s->pb);
        avformat_free_context(s);
        av_dict_free(&of->opts);
        av_freep(&output_files[i]);
    }
    for (int i = 0; output_streams && i < nb_output_streams; i++) {
        OutputStream *ost = output_streams[i];
        if (!ost)
            continue;
        for (int j = 0; j < ost->nb_bitstream_filters; j++)
            av_bsf_free(&ost->bsf_ctx[j]);
        av_freep(&ost->bsf_ctx);

        av_frame_free(&ost->filtered_frame);
        av_frame_free(&ost->last_frame);
        av_dict_free(&ost->encoder_opts);

        av_freep(&ost->forced_keyframes);
        av_expr_free(ost->forced_keyframes_pexpr);
        ost->forced_keyframes_pexpr = nullptr;
        av_freep(&ost->forced_kf_pts);
        av_freep(&ost->avfilter);
        av_freep(&ost->filters);
        av_freep(&ost->filters_script);
        av_freep(&ost->logfile_prefix);
        if (ost->logfile) {
            fclose(ost->logfile);
            ost->logfile = nullptr;
        }
        av_freep(&ost->apad);
        av_freep(&ost->disposition);

        av_freep(&ost->audio_channels_map);
        ost->audio_channels_mapped = 0;

        av_dict_free(&ost->sws_dict);
        av_dict_free(&ost->swr_opts);
        av_dict_free(&ost->resample_opts);

        if (ost->enc_ctx) {
            // The codec context does not own these two; the engine set them.
            av_freep(&ost->enc_ctx->stats_in);
            av_freep(&ost->enc_ctx->chroma_intra_matrix);
        }
        avcodec_free_context(&ost->enc_ctx);
        avcodec_parameters_free(&ost->ref_par);

        free_packet_queue(&ost->muxing_queue);

        av_freep(&output_streams[i]);
    }
    for (int i = 0; input_files && i < nb_input_files; i++) {
        if (!input_files[i])
            continue;
        avformat_close_input(&input_files[i]->ctx);
        av_freep(&input_files[i]);
    }
    for (int i = 0; input_streams && i < nb_input_streams; i++) {
        InputStream *ist = input_streams[i];
        if (!ist)
            continue;
        av_frame_free(&ist->decoded_frame);
        av_frame_free(&ist->filter_frame);
        av_dict_free(&ist->decoder_opts);
        avsubtitle_free(&ist->prev_sub.subtitle);
        av_frame_free(&ist->sub2video.frame);
        free_subtitle_queue(&ist->sub2video.sub_queue);
        av_freep(&ist->filters);
        av_freep(&ist->hwaccel_device);
        av_freep(&ist->dts_buffer);
        avcodec_free_context(&ist->dec_ctx);
        av_freep(&input_streams[i]);
    }

    if (vstats_file) {
        if (fclose(vstats_file))
            av_log(nullptr, AV_LOG_ERROR, "Error closing vstats file, loss of information possible: %s\n",
                   av_err2str(AVERROR(errno)));
        vstats_file = nullptr;
    }
    av_freep(&vstats_filename);

    av_freep(&input_streams);
    av_freep(&input_files);
    av_freep(&output_streams);
    av_freep(&output_files);

    uninit_opts();
    avformat_network_deinit();

    hw_device_free_all();
    if (progress_avio)
        avio_closep(&progress_avio);

    if (received_sigterm) {
        av_log(nullptr, AV_LOG_INFO, "Exiting normally, received signal %d.\n", received_sigterm.load());
    } else if (ret && transcode_init_done) {
        av_log(nullptr, AV_LOG_INFO, "Conversion failed!\n");
    }
    term_exit();
}

void reset_run_state()
{
    nb_frames_dup = 0;
    nb_frames_drop = 0;
    nb_input_streams = nb_input_files = nb_output_streams = nb_output_files = nb_filtergraphs = 0;
    input_streams = nullptr;
    input_files = nullptr;
    output_streams = nullptr;
    output_files = nullptr;
    filtergraphs = nullptr;
    progress_avio = nullptr;
    in_transcode_loop = 0;
    g_cleanup_done = false;
}

namespace {

// Start of a run: nothing an earlier run did (a failure, a cancel, a signal,
// a "-d") may change what this run does or returns. A signal taken by the
// handlers the caller installed for this run (term_init before the run) is
// this run's and stays.
void reset_for_new_run(bool keep_signals)
{
    reset_run_state();
    main_return_code = 0;
    if (!keep_signals) {
        received_sigterm = 0;
        received_nb_signals = 0;
    }
    transcode_init_done = 0;
    decode_error_stat[0] = decode_error_stat[1] = 0;
    decode_concealed_frames = 0;
    want_sdp = 1;
    dup_warning = 1000;
    g_cleanup_done = false;
    if (g_null_log_installed) {
        set_log_callback(g_log_before_null ? g_log_before_null : av_log_default_callback);
        g_null_log_installed = false;
    }
    reset_global_options();
    reset_report_state();
    reset_open_guard();
}

struct BusyGuard {
    BusyGuard() { g_engine_thread = gettid(); }
    ~BusyGuard()
    {
        g_engine_thread = 0;
        g_engine_busy = false;
    }
};

} // namespace

int ffmpeg_main(TranscodeJob *job, int argc, char **argv)
{
    bool idle = false;
    if (!g_engine_busy.compare_exchange_strong(idle, true)) {
        av_log(nullptr, AV_LOG_ERROR, "The engine is already running a job; this run was refused.\n");
        return 1;
    }
    BusyGuard busy;
    CLocaleScope c_numbers;
    // "-v" belongs to this run only; the caller's log level comes back after it.
    const int caller_log_level = av_log_get_level();
    cmdutils_use(cmdutils_engine_state());
    // Handlers still saved from before the entry were installed for this run
    // by its caller; else they are installed now, before any file is opened.
    reset_for_new_run(g_saved_signals.saved);
    term_init();

    transcode_job = job;
    progress_window = job ? job->owner_window : nullptr;
    TranscodeReport own_report;
    TranscodeReport *report = job ? &job->report : &own_report;
    run_report_begin(report);

    // The engine works on its own copy of the vector.
    std::vector<char *> args;
    args.reserve(static_cast<size_t>(argc > 0 ? argc : 0) + 1);
    for (int i = 0; i < argc; i++)
        args.push_back(argv[i]);
    args.push_back(nullptr);

    int transcode_ret = 0;
    int result = 0;
    bool reached_end = false;
    try {
        init_dynload();
        register_exit(ffmpeg_cleanup);
        setvbuf(stderr, nullptr, _IONBF, 0);
        av_log_set_flags(AV_LOG_SKIP_REPEATED);
        parse_loglevel(argc, args.data(), options);

        if (argc > 1 && !strcmp(args[1], "-d")) {
            g_log_before_null = current_log_callback();
            g_null_log_installed = true;
            set_log_callback(log_callback_null);
            args.erase(args.begin() + 1);
            argc--;
        }

        avformat_network_init();
        show_banner(argc, args.data(), options);

        if (ffmpeg_parse_options(argc, args.data()) < 0)
            exit_program(1);

        if (nb_output_files <= 0 && nb_input_files == 0) {
            show_usage();
            av_log(nullptr, AV_LOG_WARNING, "Use -h to get full help or, even better, run 'man %s'\n", program_name);
            exit_program(1);
        }

        if (nb_output_files <= 0) {
            av_log(nullptr, AV_LOG_FATAL, "At least one output file must be specified\n");
            exit_program(1);
        }

        for (int i = 0; i < nb_output_files; i++) {
            if (strcmp(output_files[i]->ctx->oformat->name, "rtp"))
                want_sdp = 0;
        }

        int64_t ti = av_gettime_relative();
        transcode_ret = transcode();
        // Stopped by a signal before the loop: no failure of its own.
        if (transcode_ret < 0)
            exit_program(received_sigterm ? kStoppedBySignal : 1);
        if (do_benchmark) {
            av_log(nullptr, AV_LOG_INFO, "bench: utime=%0.3fs\n",
                   static_cast<double>(av_gettime_relative() - ti) / 1000000.0);
        }
        // Said to the user when the error rate ends the run.
        const bool too_many = (decode_error_stat[0] + decode_error_stat[1]) * max_error_rate < decode_error_stat[1];
        av_log(nullptr, too_many ? AV_LOG_FATAL : AV_LOG_DEBUG,
               "%" PRIu64 " frames successfully decoded, %" PRIu64 " decoding errors\n",
               static_cast<uint64_t>(decode_error_stat[0]), static_cast<uint64_t>(decode_error_stat[1]));
        if (too_many)
            exit_program(69);

        reached_end = true;
        exit_program(received_nb_signals ? kStoppedBySignal : main_return_code);
    } catch (const cmdutils::ExitRun &e) {
        // A write a muxer was refused fails the run, wherever it ended: a
        // muxer on its own thread (fifo) may have failed no call of ours.
        if (write_was_refused())
            result = 1;
        else if (transcode_ret == TRANSCODE_ABORT || in_transcode_loop)
            result = TRANSCODE_ABORT;
        else if (reached_end)
            result = main_return_code;
        else
            result = e.code;
    }
    run_report_end(report);
    ffmpeg_cleanup(result);
    end_refused_run_files();
    reset_run_state();
    restore_signals();
    transcode_job = nullptr;
    av_log_set_level(caller_log_level);
    // Process-wide library settings would otherwise rule the player and probes too.
    reset_common_options();
    return result;
}
