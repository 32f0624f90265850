// The transcoding engine: records, run state and the functions the engine's
// files share. One run at a time per process.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/cmdutils.h"
#include "platform/core/win_types.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/eval.h>
#include <libavutil/fifo.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
#include <libswresample/swresample.h>
}

// ---------------------------------------------------------------------------
// Job control block, shared with the window that started the run.

#define WM_JOB_PROGRESS (WM_USER + 1)

// Mode values written by the starter (and 1/2 by the window during a run).
enum TranscodeMode {
    TRANSCODE_MODE_CONVERT = 0,
    TRANSCODE_MODE_PAUSE = 1,
    TRANSCODE_MODE_CANCEL = 2,
    TRANSCODE_MODE_METADATA = 3,
    TRANSCODE_MODE_WATERMARK = 4,
    TRANSCODE_MODE_OVERLAY = 5,
    TRANSCODE_MODE_AUDIO = 6,
    TRANSCODE_MODE_TRIM = 7,
    TRANSCODE_MODE_SUBTITLE = 8,
    TRANSCODE_MODE_SILENT = 9,
    TRANSCODE_MODE_GIF = 10,
};

// What a run tells its starter beyond its result. Written by the run, read
// once ffmpeg_main has returned.
struct TranscodeReport {
    // The run's first error line (not a decoder's complaint about its data);
    // "" when it logged none.
    std::string error;
    // The run logged no error of its own: `error` is the line that told of
    // the damage.
    bool error_tells_damage = false;
    // An encoder or decoder the run needed is not there.
    bool missing_codec = false;
    // The demuxer said the file is partial or damaged, or the decoders
    // refused data or concealed errors.
    bool damaged = false;
    // The first input's length as its header gives it (0: unknown) and, when
    // the run read it to its end, where its data ended (-1: not read to its end).
    double source_seconds = 0;
    double read_seconds = -1;
};

// The 32-bit fields are written by one thread and polled by the other.
struct TranscodeJob {
    HWND owner_window = nullptr;
    HANDLE worker_thread = nullptr;
    std::atomic<int32_t> percent{0};
    std::atomic<int32_t> total_seconds{0};
    std::atomic<int32_t> elapsed_seconds{0};
    std::atomic<int32_t> reserved{0};
    std::atomic<int32_t> mode{0};
    TranscodeReport report;
};

// Abort code: travels up unchanged from inside the transcode loop.
#define TRANSCODE_ABORT 100
// Result of a run a signal stopped before any output was opened or started.
constexpr int kStoppedBySignal = 255;

// Runs one argument vector. argv[0] is a placeholder and never read; the
// caller's vector is never modified.
int ffmpeg_main(TranscodeJob *job, int argc, char **argv);
int check_transcode_job();

extern std::atomic<TranscodeJob *> transcode_job;
extern HWND progress_window;

// ---------------------------------------------------------------------------
// Constants

// The engine's rounding rule: halves go up, but negative values round with
// 0.4 (so -0.5 gives 0 and -0.6 gives -1).
inline int64_t engine_round(double x)
{
    return x >= 0 ? static_cast<int64_t>(x + 0.5) : static_cast<int64_t>(x - 0.4);
}

#define VSYNC_AUTO -1
#define VSYNC_PASSTHROUGH 0
#define VSYNC_CFR 1
#define VSYNC_VFR 2
#define VSYNC_VSCFR 0xfe
#define VSYNC_DROP 0xff

#define MAX_STREAMS 1024

#define DECODING_FOR_OST 1
#define DECODING_FOR_FILTER 2

#define ENCODER_FINISHED 1
#define MUXER_FINISHED 2

enum HWAccelID {
    HWACCEL_NONE = 0,
    HWACCEL_AUTO,
    HWACCEL_GENERIC,
};

enum forced_keyframes_const {
    FKF_N,
    FKF_N_FORCED,
    FKF_PREV_FORCED_N,
    FKF_PREV_FORCED_T,
    FKF_T,
    FKF_NB
};

extern const char *const forced_keyframes_const_names[];

struct HWDevice {
    char *name;
    enum AVHWDeviceType type;
    AVBufferRef *device_ref;
};

// ---------------------------------------------------------------------------
// Per-file option context

struct StreamMap {
    int disabled;
    int file_index;
    int stream_index;
    int sync_file_index;
    int sync_stream_index;
    char *linklabel;
};

struct AudioChannelMap {
    int file_idx, stream_idx, channel_idx; // input
    int ofile_idx, ostream_idx;            // output
};

struct OptionsContext {
    OptionGroup *g;

    // input/output options
    int64_t start_time;
    int64_t start_time_eof;
    int seek_timestamp;
    const char *format;

    SpecifierOpt *codec_names;
    int nb_codec_names;
    SpecifierOpt *audio_channels;
    int nb_audio_channels;
    SpecifierOpt *audio_sample_rate;
    int nb_audio_sample_rate;
    SpecifierOpt *frame_rates;
    int nb_frame_rates;
    SpecifierOpt *frame_sizes;
    int nb_frame_sizes;
    SpecifierOpt *frame_pix_fmts;
    int nb_frame_pix_fmts;

    // input options
    int64_t input_ts_offset;
    int loop;
    int rate_emu;
    int accurate_seek;
    int thread_queue_size;

    SpecifierOpt *ts_scale;
    int nb_ts_scale;
    SpecifierOpt *dump_attachment;
    int nb_dump_attachment;
    SpecifierOpt *hwaccels;
    int nb_hwaccels;
    SpecifierOpt *hwaccel_devices;
    int nb_hwaccel_devices;
    SpecifierOpt *hwaccel_output_formats;
    int nb_hwaccel_output_formats;
    SpecifierOpt *autorotate;
    int nb_autorotate;

    // output options
    StreamMap *stream_maps;
    int nb_stream_maps;
    AudioChannelMap *audio_channel_maps;
    int nb_audio_channel_maps;
    int metadata_global_manual;
    int metadata_streams_manual;
    int metadata_chapters_manual;
    const char **attachments;
    int nb_attachments;

    int chapters_input_file;

    int64_t recording_time;
    int64_t stop_time;
    uint64_t limit_filesize;
    float mux_preload;
    float mux_max_delay;
    int shortest;
    int bitexact;

    int video_disable;
    int audio_disable;
    int subtitle_disable;
    int data_disable;

    // indexed by output file stream index
    int *streamid_map;
    int nb_streamid_map;

    SpecifierOpt *metadata;
    int nb_metadata;
    SpecifierOpt *max_frames;
    int nb_max_frames;
    SpecifierOpt *bitstream_filters;
    int nb_bitstream_filters;
    SpecifierOpt *codec_tags;
    int nb_codec_tags;
    SpecifierOpt *sample_fmts;
    int nb_sample_fmts;
    SpecifierOpt *qscale;
    int nb_qscale;
    SpecifierOpt *forced_key_frames;
    int nb_forced_key_frames;
    SpecifierOpt *force_fps;
    int nb_force_fps;
    SpecifierOpt *frame_aspect_ratios;
    int nb_frame_aspect_ratios;
    SpecifierOpt *rc_overrides;
    int nb_rc_overrides;
    SpecifierOpt *intra_matrices;
    int nb_intra_matrices;
    SpecifierOpt *inter_matrices;
    int nb_inter_matrices;
    SpecifierOpt *chroma_intra_matrices;
    int nb_chroma_intra_matrices;
    SpecifierOpt *top_field_first;
    int nb_top_field_first;
    SpecifierOpt *metadata_map;
    int nb_metadata_map;
    SpecifierOpt *presets;
    int nb_presets;
    SpecifierOpt *copy_initial_nonkeyframes;
    int nb_copy_initial_nonkeyframes;
    SpecifierOpt *copy_prior_start;
    int nb_copy_prior_start;
    SpecifierOpt *filters;
    int nb_filters;
    SpecifierOpt *filter_scripts;
    int nb_filter_scripts;
    SpecifierOpt *reinit_filters;
    int nb_reinit_filters;
    SpecifierOpt *fix_sub_duration;
    int nb_fix_sub_duration;
    SpecifierOpt *canvas_sizes;
    int nb_canvas_sizes;
    SpecifierOpt *pass;
    int nb_pass;
    SpecifierOpt *passlogfiles;
    int nb_passlogfiles;
    SpecifierOpt *max_muxing_queue_size;
    int nb_max_muxing_queue_size;
    SpecifierOpt *guess_layout_max;
    int nb_guess_layout_max;
    SpecifierOpt *apad;
    int nb_apad;
    SpecifierOpt *discard;
    int nb_discard;
    SpecifierOpt *disposition;
    int nb_disposition;
    SpecifierOpt *program;
    int nb_program;
    SpecifierOpt *time_bases;
    int nb_time_bases;
    SpecifierOpt *enc_time_bases;
    int nb_enc_time_bases;
};

// ---------------------------------------------------------------------------
// Filter graphs

struct InputStream;
struct OutputStream;
struct FilterGraph;

struct InputFilter {
    AVFilterContext *filter;
    InputStream *ist;
    FilterGraph *graph;
    uint8_t *name;
    enum AVMediaType type; // AVMEDIA_TYPE_SUBTITLE for sub2video

    AVFifo *frame_queue; // of AVFrame*

    // parameters configured for this input
    int format;

    int width, height;
    AVRational sample_aspect_ratio;

    int sample_rate;
    int channels;
    uint64_t channel_layout;

    AVBufferRef *hw_frames_ctx;

    int eof;
};

struct OutputFilter {
    AVFilterContext *filter;
    OutputStream *ost;
    FilterGraph *graph;
    uint8_t *name;

    // temporary storage until stream maps are processed
    AVFilterInOut *out_tmp;
    enum AVMediaType type;

    // desired output stream properties
    int width, height;
    AVRational frame_rate;
    int format;
    int sample_rate;
    uint64_t channel_layout;

    // those are only set if no format is specified and the encoder gives us
    // multiple options
    int *formats;
    uint64_t *channel_layouts;
    int *sample_rates;
};

struct FilterGraph {
    int index;
    const char *graph_desc;

    AVFilterGraph *graph;
    int reconfiguration;

    InputFilter **inputs;
    int nb_inputs;
    OutputFilter **outputs;
    int nb_outputs;
};

// ---------------------------------------------------------------------------
// Engine records

struct InputStream {
    int file_index;
    AVStream *st;
    int discard;          // true if stream data should be discarded
    int user_set_discard;
    int decoding_needed;  // DECODING_FOR_* bits
    AVCodecContext *dec_ctx;
    const AVCodec *dec;
    AVFrame *decoded_frame;
    AVFrame *filter_frame; // a ref of decoded_frame, to be sent to filters

    int64_t start; // time when read started
    // predicted dts of the next packet read for this stream or (when there are
    // several frames in a packet) of the next frame in current packet (in AV_TIME_BASE units)
    int64_t next_dts;
    int64_t dts; // dts of the last packet read for this stream (in AV_TIME_BASE units)

    int64_t next_pts; // synthetic pts for the next decode frame (in AV_TIME_BASE units)
    int64_t pts;      // current pts of the decoded frame (in AV_TIME_BASE units)
    int wrap_correction_done;

    int64_t filter_in_rescale_delta_last;

    int64_t min_pts; // pts with the smallest value in a current stream
    int64_t max_pts; // pts with the higher value in a current stream

    // when forcing constant input framerate through -r,
    // this contains the pts that will be given to the next decoded frame
    int64_t cfr_next_pts;

    int64_t nb_samples; // number of samples in the last decoded audio frame before looping

    double ts_scale;
    int saw_first_ts;
    AVDictionary *decoder_opts;
    AVRational framerate; // framerate forced with -r

    int top_field_first;
    int guess_layout_max;

    int autorotate;

    int fix_sub_duration;
    struct { // previous decoded subtitle and related variables
        int got_output;
        int ret;
        AVSubtitle subtitle;
    } prev_sub;

    struct sub2video {
        int64_t last_pts;
        int64_t end_pts;
        AVFifo *sub_queue; // AVSubtitle values waiting for the filter graph
        AVFrame *frame;
        int w, h;
    } sub2video;

    int dr1;

    // decoded data from this stream goes into all those filters
    // currently video and audio only
    InputFilter **filters;
    int nb_filters;

    int reinit_filters;

    // hwaccel options
    enum HWAccelID hwaccel_id;
    enum AVHWDeviceType hwaccel_device_type;
    char *hwaccel_device;
    enum AVPixelFormat hwaccel_output_format;

    // hwaccel context
    void *hwaccel_ctx;
    void (*hwaccel_uninit)(AVCodecContext *s);
    int (*hwaccel_get_buffer)(AVCodecContext *s, AVFrame *frame, int flags);
    int (*hwaccel_retrieve_data)(AVCodecContext *s, AVFrame *frame);
    enum AVPixelFormat hwaccel_pix_fmt;
    enum AVPixelFormat hwaccel_retrieved_pix_fmt;
    AVBufferRef *hw_frames_ctx;

    // stats
    uint64_t data_size;   // combined size of all the packets read
    uint64_t nb_packets;  // number of packets successfully read for this stream
    uint64_t frames_decoded;
    uint64_t samples_decoded;

    int64_t *dts_buffer;
    int nb_dts_buffer;

    int got_output;
};

struct InputFile {
    AVFormatContext *ctx;
    int eof_reached; // true if eof reached
    int eagain;      // true if last read attempt returned EAGAIN
    int ist_index;   // index of first stream in input_streams
    int loop;        // set number of times input stream should be looped
    int64_t duration; // actual duration of the longest stream in a file at the moment when looping happens
    AVRational time_base; // time base of the duration
    int64_t input_ts_offset;

    int64_t ts_offset;
    int64_t last_ts;
    int64_t start_time; // user-specified start time in AV_TIME_BASE or AV_NOPTS_VALUE
    int seek_timestamp;
    int64_t recording_time;
    int nb_streams;      // number of streams that ffmpeg is aware of; may be different
                         // from ctx.nb_streams if new streams appear during av_read_frame()
    int nb_streams_warn; // number of streams that the user was warned of
    int rate_emu;
    int accurate_seek;
    // The end of the furthest packet read of a used stream (AV_TIME_BASE),
    // valid once read_any is set.
    int64_t read_end;
    int read_any;
};

struct OutputStream {
    int file_index;   // file index
    int index;        // stream index in the output file
    int source_index; // InputStream index
    AVStream *st;     // stream in the output file
    int encoding_needed; // true if encoding needed for this stream
    int frame_number;
    // input pts and corresponding output pts for A/V sync
    InputStream *sync_ist; // input stream to sync against
    int64_t sync_opts; // output frame counter, could be changed to some true timestamp
    // pts of the first frame encoded for this stream, used for limiting
    // recording time
    int64_t first_pts;
    // dts of the last packet sent to the muxer
    int64_t last_mux_dts;
    // the timebase of the packets sent to the muxer
    AVRational mux_timebase;
    AVRational enc_timebase;

    int nb_bitstream_filters;
    AVBSFContext **bsf_ctx;

    AVCodecContext *enc_ctx;
    AVCodecParameters *ref_par; // associated input codec parameters with encoders options applied
    const AVCodec *enc;
    int64_t max_frames;
    AVFrame *filtered_frame;
    AVFrame *last_frame;
    int last_dropped;
    int last_nb0_frames[3];

    void *hwaccel_ctx;

    // video only
    AVRational frame_rate;
    int is_cfr;
    int force_fps;
    int top_field_first;
    int rotate_overridden;
    double rotate_override_value;

    AVRational frame_aspect_ratio;

    // forced key frames
    int64_t *forced_kf_pts;
    int forced_kf_count;
    int forced_kf_index;
    char *forced_keyframes;
    AVExpr *forced_keyframes_pexpr;
    double forced_keyframes_expr_const_values[FKF_NB];

    // audio only
    int *audio_channels_map; // list of the channels id to pick from the source stream
    int audio_channels_mapped; // number of channels in audio_channels_map

    char *logfile_prefix;
    FILE *logfile;

    OutputFilter *filter;
    char *avfilter;
    char *filters;        // filtergraph associated to the -filter option
    char *filters_script; // filtergraph script associated to the -filter_script option

    AVDictionary *encoder_opts;
    AVDictionary *sws_dict;
    AVDictionary *swr_opts;
    AVDictionary *resample_opts;
    char *apad;
    int finished; // ENCODER_FINISHED | MUXER_FINISHED
    int unavailable; // true if the steram is unavailable (possibly temporarily)
    int stream_copy;

    // init_output_stream() has been called for this stream
    // The encoder and the bitstream filters have been initialized and the stream
    // parameters are set in the AVStream.
    int initialized;

    int inputs_done;

    const char *attachment_filename;
    int copy_initial_nonkeyframes;
    int copy_prior_start;
    char *disposition;

    int keep_pix_fmt;

    // stats
    uint64_t data_size;      // combined size of all the packets written
    uint64_t packets_written; // number of packets send to the muxer
    uint64_t frames_encoded;
    uint64_t samples_encoded;

    // packet quality factor
    int quality;

    int max_muxing_queue_size;

    // the packets are buffered here until the muxer is ready to be initialized
    AVFifo *muxing_queue; // of AVPacket*

    // packet picture type
    int pict_type;

    // frame encode sum of squared error values
    int64_t error[4];
};

struct OutputFile {
    AVFormatContext *ctx;
    AVDictionary *opts;
    int ost_index;          // index of the first stream in output_streams
    int64_t recording_time; // desired length of the resulting file in microseconds == AV_TIME_BASE units
    int64_t start_time;     // start time in microseconds == AV_TIME_BASE units
    // With -copyts, a -to is a position on the timeline the run keeps: the
    // output ends where its timestamps reach start_time + recording_time,
    // not that long after its first frame.
    int stop_at_position;
    uint64_t limit_filesize; // filesize limit expressed in bytes

    int shortest;

    int header_written;
    int trailer_written; // the trailer was written, or its writing failed
};

// ---------------------------------------------------------------------------
// Run state (process-wide; reset at the start and the end of every run)

extern InputStream **input_streams;
extern int nb_input_streams;
extern InputFile **input_files;
extern int nb_input_files;

extern OutputStream **output_streams;
extern int nb_output_streams;
extern OutputFile **output_files;
extern int nb_output_files;

extern FilterGraph **filtergraphs;
extern int nb_filtergraphs;

extern int main_return_code;
extern std::atomic<int> received_sigterm;
extern std::atomic<int> received_nb_signals;
extern std::atomic<int> transcode_init_done;
extern int nb_frames_dup;
extern unsigned dup_warning;
extern int nb_frames_drop;
extern int64_t decode_error_stat[2];
// Frames the decoders gave with errors concealed, this run.
extern int64_t decode_concealed_frames;
// The run's report (TranscodeJob::report) is filled between the two.
void run_report_begin(TranscodeReport *report);
// The inputs' part, read before the files are closed.
void run_report_inputs();
void run_report_end(TranscodeReport *report);
extern int want_sdp;
extern AVIOContext *progress_avio;
extern FILE *vstats_file;
extern float max_error_rate;
extern const AVIOInterruptCB int_cb;

// Global option settings (written by global rows; reset at every run start).
extern char *vstats_filename;
extern char *sdp_filename;

extern float audio_drift_threshold;
extern float dts_delta_threshold;
extern float dts_error_threshold;

extern int audio_volume;
extern int audio_sync_method;
extern int video_sync_method;
extern float frame_drop_threshold;
extern int do_benchmark;
extern int do_benchmark_all;
extern int do_deinterlace;
extern int do_hex_dump;
extern int do_pkt_dump;
extern int copy_ts;
extern int start_at_zero;
extern int copy_tb;
extern int debug_ts;
extern int exit_on_error;
extern int abort_on_flags;
extern int print_stats;
extern int qp_hist;
extern int stdin_interaction;
extern int frame_bits_per_raw_sample;

extern int filter_nbthreads;
extern int filter_complex_nbthreads;
extern int vstats_version;

extern int file_overwrite;
extern int no_file_overwrite;
extern int ignore_unknown_streams;
extern int copy_unknown_streams;
extern int find_stream_info;
extern int intra_only;
extern int do_psnr;
extern int input_sync;
extern int input_stream_potentially_available;

extern const OptionDef options[];
extern const OptionGroupDef ffmpeg_groups[2];

extern HWDevice *filter_hw_device;
extern HWDevice **hw_devices;
extern int nb_hw_devices;

// ---------------------------------------------------------------------------
// Entry and life cycle (ffmpeg.cpp)

void ffmpeg_cleanup(int ret);
void sigterm_handler(int sig);
void term_init();
void term_exit();
// A stop signal that landed just before the engine's thread entered a
// blocking call (opening a FIFO that never gets a writer) would be lost
// there: whoever waits for the run calls this now and then, and while a stop
// was received and the run lasts it interrupts the engine's thread again.
// True when it nudged.
bool term_nudge();
int decode_interrupt_cb(void *ctx) noexcept;
void log_callback_null(void *ptr, int level, const char *fmt, va_list vl);
// Puts every process-wide run setting back to its start value.
void reset_run_state();

// ---------------------------------------------------------------------------
// Option table, per-file contexts, shortcuts, presets, targets (ffmpeg_opt.cpp)

int ffmpeg_parse_options(int argc, char **argv);
void show_usage();
void show_help_default(const char *opt, const char *arg);
// Puts every global option setting back to its default.
void reset_global_options();
void assert_avoptions(AVDictionary *m);
void assert_file_overwrite(const char *filename);
// Ends the run when filename writes a file the run reads (ffmpeg_opt_same_file.cpp).
void assert_output_is_no_input(const char *filename);
// The same for every output of the list, the files their muxers and options
// name and the side files, before any is opened; two outputs into one file too.
void assert_outputs_are_no_inputs(const OptionGroupList *outputs);
// Ends the run when the -progress or a -dump_attachment file is one the
// command line reads; notes those files for the attachments dumped later.
void assert_side_files_are_no_inputs(const OptionParseContext *octx);
// Ends the run when the report file is one the command line reads.
void assert_report_is_no_input(const char *report, int argc, char **argv);
// The report open for this run (null once closed): a side file no output
// may write over.
void note_report_file(const char *name);
// Every file a context's muxers or demuxers open goes through the run's
// check: a write is refused when it would reach a file the run reads or one
// another output wrote (ffmpeg_opt_same_file.cpp).
void watch_reads(AVFormatContext *ic, int input);
void watch_writes(AVFormatContext *oc, int output);
// Opens an output's own file, refused as a muxer's write would be.
int open_output_io(AVFormatContext *oc, const char *filename, AVDictionary **options);
// The run's own side files (progress, statistics, logs): refused as an
// output is, and noted so that no output writes over them. kind is a
// literal ("Progress file"), it names the file in messages.
void assert_side_file_is_free(const char *url, const char *kind);
void note_side_file(const char *url, const char *kind);
// Ends the run when a muxer's write was refused (the muxer only fails).
void end_run_if_write_refused();
bool write_was_refused();
// A file an encoder writes itself (a first pass's statistics).
void note_encoder_file(const char *name);
// After a refused run: removes every file it made, so that nothing is left
// that looks whole; then forgets the refusal.
void end_refused_run_files();
void reset_open_guard();
AVDictionary *strip_specifiers(AVDictionary *dict);
int opt_progress(void *optctx, const char *opt, const char *arg);
int opt_recording_timestamp(void *optctx, const char *opt, const char *arg);
int opt_target(void *optctx, const char *opt, const char *arg);
int opt_preset(void *optctx, const char *opt, const char *arg);

// Inputs (ffmpeg_opt_input.cpp)
int open_input_file(OptionsContext *o, const char *filename);
const AVCodec *find_codec_or_die(const char *name, enum AVMediaType type, int encoder);
void dump_attachment(AVStream *st, const char *filename);

// Outputs, maps, metadata, chapters (ffmpeg_opt_output.cpp)
int open_output_file(OptionsContext *o, const char *filename);
uint8_t *read_file(const char *filename);
int opt_map(void *optctx, const char *opt, const char *arg);
int opt_map_channel(void *optctx, const char *opt, const char *arg);
int opt_attach(void *optctx, const char *opt, const char *arg);
int opt_metadata(void *optctx, const char *opt, const char *arg);
int opt_map_metadata(void *optctx, const char *opt, const char *arg);
int opt_streamid(void *optctx, const char *opt, const char *arg);

// ---------------------------------------------------------------------------
// Filter graphs (ffmpeg_filter.cpp)

int opt_filter_complex(void *optctx, const char *opt, const char *arg);
int opt_filter_complex_script(void *optctx, const char *opt, const char *arg);
int filtergraph_is_simple(FilterGraph *fg);
int init_simple_filtergraph(InputStream *ist, OutputStream *ost);
int init_complex_filtergraph(FilterGraph *fg);
void check_filter_outputs();
int configure_filtergraph(FilterGraph *fg);
int configure_output_filter(FilterGraph *fg, OutputFilter *ofilter, AVFilterInOut *out);
int ifilter_parameters_from_frame(InputFilter *ifilter, const AVFrame *frame);
int ist_in_filtergraph(FilterGraph *fg, InputStream *ist);
// The uint64 mask the filter records keep for a library layout: 0 when the
// layout is not a native-order mask (the records then keep only the count).
uint64_t channel_layout_to_mask(const AVChannelLayout *layout);

// ---------------------------------------------------------------------------
// Transcode loop, decoding, encoding (ffmpeg_transcode.cpp, ffmpeg_decode.cpp,
// ffmpeg_encode.cpp)

int transcode();
void close_output_stream(OutputStream *ost);
void finish_output_stream(OutputStream *ost);
// The last output stream that copies pkt takes its payload: pkt may be left empty.
int process_input_packet(InputStream *ist, AVPacket *pkt, int no_eof);
int ifilter_send_frame(InputFilter *ifilter, AVFrame *frame);
int ifilter_send_eof(InputFilter *ifilter, int64_t pts);
int reap_filters(int flush);
void flush_encoders();
int check_recording_time(OutputStream *ost);
void free_subtitle_encode_buffer();

// Stream initialisation, muxing, progress (ffmpeg_init.cpp, ffmpeg_mux.cpp,
// ffmpeg_report.cpp)

InputStream *get_input_stream(OutputStream *ost);
int transcode_init();
int init_input_stream(int ist_index, char *error, int error_len);
// `frame`, when given, is the stream's first filtered picture: the encoder
// takes its colour description.
int init_output_stream(OutputStream *ost, char *error, int error_len, const AVFrame *frame = nullptr);
// `pkt` must be a packet even with the end-of-stream flag: the drained
// bitstream filters write into it.
void output_packet(OutputFile *of, AVPacket *pkt, OutputStream *ost, int eof);
// Counts, repairs and muxes one packet, or queues it until the file's header
// is written. `unqueue` is 1 for packets taken out of the muxing queue. The
// packet is always left blank.
void write_packet(OutputFile *of, AVPacket *pkt, OutputStream *ost, int unqueue);
void close_all_output_streams(OutputStream *ost, int this_stream, int others);
void print_report(int is_last_report, int64_t timer_start, int64_t cur_time);
void print_final_stats(int64_t total_size);
// True when an output with streams to fill received no payload at all.
bool output_file_is_empty(const OutputFile *of);
// Every stream of the file is the first pass of a two-pass encode.
bool is_first_pass(const OutputFile *of);
void update_benchmark(const char *fmt, ...);
// One line of the "-vstats" file per encoded video packet.
void write_video_stats(OutputStream *ost, int frame_size);
// Forgets the time of the last status report (run start).
void reset_report_state();

// Set by transcode() while its loop runs: a fatal error then means abort.
extern int in_transcode_loop;

// Subtitle canvas (ffmpeg_sub2video.cpp)
int sub2video_get_blank_frame(InputStream *ist);
void sub2video_update(InputStream *ist, AVSubtitle *sub);
void sub2video_heartbeat(InputStream *ist, int64_t pts);
void sub2video_flush(InputStream *ist);

// Hardware devices (ffmpeg_hw.cpp)
HWDevice *hw_device_get_by_name(const char *name);
HWDevice *hw_device_get_by_type(enum AVHWDeviceType type);
int hw_device_init_from_string(const char *arg, HWDevice **dev);
int hw_device_init_from_type(enum AVHWDeviceType type, const char *device, HWDevice **dev_out);
void hw_device_free_all();
int hw_device_setup_for_decode(InputStream *ist);
int hw_device_setup_for_encode(OutputStream *ost);
int hwaccel_decode_init(AVCodecContext *avctx);
int opt_init_hw_device(void *optctx, const char *opt, const char *arg);
int opt_filter_hw_device(void *optctx, const char *opt, const char *arg);
int show_hwaccels(void *optctx, const char *opt, const char *arg);

// ---------------------------------------------------------------------------
// Logging, report and listings (cmdutils_common.cpp)

#define ENGINE_PROGRAM_NAME "Mireloft"
extern const char program_name[];
extern const int program_birth_year;

void parse_loglevel(int argc, char **argv, const OptionDef *options);
int init_report(const char *env);
void log_callback_report(void *ptr, int level, const char *fmt, va_list vl);
void print_error(const char *filename, int err);
int read_yesno();
FILE *get_preset_file(char *filename, size_t filename_size, const char *preset_name, int is_path,
                      const char *codec_name);
void show_banner(int argc, char **argv, const OptionDef *options);
void show_help_options(const OptionDef *options, const char *msg, int req_flags, int rej_flags, int alt_flags);
void show_help_children(const AVClass *cls, int flags);
int show_help(void *optctx, const char *opt, const char *arg);
int show_version(void *optctx, const char *opt, const char *arg);
int show_buildconf(void *optctx, const char *opt, const char *arg);
int show_license(void *optctx, const char *opt, const char *arg);
int show_formats(void *optctx, const char *opt, const char *arg);
int show_muxers(void *optctx, const char *opt, const char *arg);
int show_demuxers(void *optctx, const char *opt, const char *arg);
int show_devices(void *optctx, const char *opt, const char *arg);
int show_codecs(void *optctx, const char *opt, const char *arg);
int show_decoders(void *optctx, const char *opt, const char *arg);
int show_encoders(void *optctx, const char *opt, const char *arg);
int show_filters(void *optctx, const char *opt, const char *arg);
int show_bsfs(void *optctx, const char *opt, const char *arg);
int show_protocols(void *optctx, const char *opt, const char *arg);
int show_pix_fmts(void *optctx, const char *opt, const char *arg);
int show_layouts(void *optctx, const char *opt, const char *arg);
int show_sample_fmts(void *optctx, const char *opt, const char *arg);
int opt_loglevel(void *optctx, const char *opt, const char *arg);
int opt_report(const char *opt);
int opt_max_alloc(void *optctx, const char *opt, const char *arg);
int opt_cpuflags(void *optctx, const char *opt, const char *arg);
int opt_timelimit(void *optctx, const char *opt, const char *arg);
// Closes the report file (end of process or tests).
void close_report_file();
