#pragma GCC diagnostic ignored "-Wunused-parameter"
// Weak stand-ins for engine functions whose files are not written yet.
// A real definition anywhere in the engine replaces its stand-in.
#include "engine/ffmpeg.h"

#define WEAK __attribute__((weak))

// AVERROR turns the errno value into a negative number, so a caller that tests for a result below
// 0 takes the failure path.
WEAK int ffmpeg_parse_options(int argc, char **argv) { return AVERROR(ENOSYS); }
WEAK void show_usage() {}
WEAK void show_help_default(const char *opt, const char *arg) {}
WEAK void reset_global_options() {}
// Entries left over in m pass without a message, because the dictionary is not looked at.
WEAK void assert_avoptions(AVDictionary *m) {}
WEAK void assert_file_overwrite(const char *filename) {}
// A null AVDictionary pointer is libavutil's normal form of an empty dictionary, so the result can
// go straight to the av_dict functions. The dictionary passed in is neither changed nor freed.
WEAK AVDictionary * strip_specifiers(AVDictionary *dict) { return nullptr; }
WEAK int opt_progress(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int opt_recording_timestamp(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int opt_target(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int opt_preset(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int open_input_file(OptionsContext *o, const char *filename) { return AVERROR(ENOSYS); }
// Control does come back to the caller here, with nullptr for the codec.
WEAK const AVCodec * find_codec_or_die(const char *name, enum AVMediaType type, int encoder) { return nullptr; }
WEAK void dump_attachment(AVStream *st, const char *filename) {}
WEAK int open_output_file(OptionsContext *o, const char *filename) { return AVERROR(ENOSYS); }
// No buffer is allocated, so after nullptr there is nothing to free.
WEAK uint8_t * read_file(const char *filename) { return nullptr; }
WEAK int opt_map(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int opt_map_channel(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int opt_attach(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int opt_metadata(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int opt_map_metadata(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int opt_streamid(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int opt_filter_complex(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int opt_filter_complex_script(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int filtergraph_is_simple(FilterGraph *fg) { return AVERROR(ENOSYS); }
WEAK int init_simple_filtergraph(InputStream *ist, OutputStream *ost) { return AVERROR(ENOSYS); }
WEAK int init_complex_filtergraph(FilterGraph *fg) { return AVERROR(ENOSYS); }
WEAK void check_filter_outputs() {}
WEAK int configure_filtergraph(FilterGraph *fg) { return AVERROR(ENOSYS); }
WEAK int configure_output_filter(FilterGraph *fg, OutputFilter *ofilter, AVFilterInOut *out) { return AVERROR(ENOSYS); }
WEAK int ifilter_parameters_from_frame(InputFilter *ifilter, const AVFrame *frame) { return AVERROR(ENOSYS); }
WEAK int ist_in_filtergraph(FilterGraph *fg, InputStream *ist) { return AVERROR(ENOSYS); }
WEAK int transcode() { return AVERROR(ENOSYS); }
WEAK void close_output_stream(OutputStream *ost) {}
WEAK void finish_output_stream(OutputStream *ost) {}
// The packet is left as it was; its reference stays with the caller.
WEAK int process_input_packet(InputStream *ist, const AVPacket *pkt, int no_eof) { return AVERROR(ENOSYS); }
WEAK int ifilter_send_frame(InputFilter *ifilter, AVFrame *frame) { return AVERROR(ENOSYS); }
WEAK int ifilter_send_eof(InputFilter *ifilter, int64_t pts) { return AVERROR(ENOSYS); }
WEAK int reap_filters(int flush) { return AVERROR(ENOSYS); }
WEAK void flush_encoders() {}
WEAK int check_recording_time(OutputStream *ost) { return AVERROR(ENOSYS); }
WEAK void free_subtitle_encode_buffer() {}
WEAK InputStream * get_input_stream(OutputStream *ost) { return nullptr; }
WEAK int transcode_init() { return AVERROR(ENOSYS); }
// Nothing is written into error. After the call the buffer holds what the caller put there, so it
// must be set to an empty string before it is printed.
WEAK int init_input_stream(int ist_index, char *error, int error_len) { return AVERROR(ENOSYS); }
WEAK int init_output_stream(OutputStream *ost, char *error, int error_len) { return AVERROR(ENOSYS); }
WEAK void output_packet(OutputFile *of, AVPacket *pkt, OutputStream *ost, int eof) {}
WEAK void close_all_output_streams(OutputStream *ost, int this_stream, int others) {}
WEAK void print_report(int is_last_report, int64_t timer_start, int64_t cur_time) {}
WEAK void print_final_stats(int64_t total_size) {}
// The variable arguments are not read, though the caller still evaluates them: an argument with a
// side effect keeps it.
WEAK void update_benchmark(const char *, ...) {}
WEAK void reset_report_state() {}
WEAK int sub2video_get_blank_frame(InputStream *ist) { return AVERROR(ENOSYS); }
WEAK void sub2video_update(InputStream *ist, AVSubtitle *sub) {}
WEAK void sub2video_heartbeat(InputStream *ist, int64_t pts) {}
WEAK void sub2video_flush(InputStream *ist) {}
WEAK HWDevice * hw_device_get_by_name(const char *name) { return nullptr; }
WEAK HWDevice * hw_device_get_by_type(enum AVHWDeviceType type) { return nullptr; }
// Here and in hw_device_init_from_type the out pointer is not written, so it means something after
// a failure only if the caller set it beforehand.
WEAK int hw_device_init_from_string(const char *arg, HWDevice **dev) { return AVERROR(ENOSYS); }
WEAK int hw_device_init_from_type(enum AVHWDeviceType type, const char *device, HWDevice **dev_out) { return AVERROR(ENOSYS); }
WEAK void hw_device_free_all() {}
WEAK int hw_device_setup_for_decode(InputStream *ist) { return AVERROR(ENOSYS); }
WEAK int hw_device_setup_for_encode(OutputStream *ost) { return AVERROR(ENOSYS); }
WEAK int hwaccel_decode_init(AVCodecContext *avctx) { return AVERROR(ENOSYS); }
WEAK int opt_init_hw_device(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int opt_filter_hw_device(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int show_hwaccels(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK void parse_loglevel(int argc, char **argv, const OptionDef *options) {}
WEAK int init_report(const char *env) { return AVERROR(ENOSYS); }
// Has the shape av_log_set_callback expects. If this body is installed as the callback, log
// messages are dropped; vl is not consumed, and its va_end remains the caller's.
WEAK void log_callback_report(void *ptr, int level, const char *fmt, va_list vl) {}
WEAK void print_error(const char *filename, int err) {}
WEAK int read_yesno() { return AVERROR(ENOSYS); }
// The filename buffer is left untouched as well, so it holds no path to report after nullptr.
WEAK FILE * get_preset_file(char *filename, size_t filename_size, const char *preset_name, int is_path, const char *codec_name) { return nullptr; }
WEAK void show_banner(int argc, char **argv, const OptionDef *options) {}
WEAK void show_help_options(const OptionDef *options, const char *msg, int req_flags, int rej_flags, int alt_flags) {}
WEAK void show_help_children(const AVClass *cls, int flags) {}
WEAK int show_help(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int show_version(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int show_buildconf(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int show_license(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int show_formats(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int show_muxers(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int show_demuxers(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int show_devices(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int show_codecs(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int show_decoders(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int show_encoders(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int show_filters(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int show_bsfs(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int show_protocols(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int show_pix_fmts(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int show_layouts(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int show_sample_fmts(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int opt_loglevel(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int opt_report(const char *opt) { return AVERROR(ENOSYS); }
WEAK int opt_max_alloc(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int opt_cpuflags(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK int opt_timelimit(void *optctx, const char *opt, const char *arg) { return AVERROR(ENOSYS); }
WEAK void close_report_file() {}

// Settings of the option table.
WEAK char *vstats_filename = nullptr;
WEAK char *sdp_filename = nullptr;
WEAK float audio_drift_threshold = 0.1f;
WEAK float dts_delta_threshold = 10;
// The product is worked out in int and then converted: 108000, which a float holds exactly.
WEAK float dts_error_threshold = 3600 * 30;
WEAK int audio_volume = 256;
WEAK int audio_sync_method = 0;
WEAK int video_sync_method = VSYNC_AUTO;
WEAK float frame_drop_threshold = 0;
WEAK int do_benchmark = 0;
WEAK int do_benchmark_all = 0;
WEAK int do_deinterlace = 0;
WEAK int do_hex_dump = 0;
WEAK int do_pkt_dump = 0;
WEAK int copy_ts = 0;
WEAK int start_at_zero = 0;
// Neither 0 nor 1, so code can tell "not set" from a choice of off or on. print_stats starts the
// same way.
WEAK int copy_tb = -1;
WEAK int debug_ts = 0;
WEAK int exit_on_error = 0;
WEAK int abort_on_flags = 0;
WEAK int print_stats = -1;
WEAK int qp_hist = 0;
WEAK int stdin_interaction = 1;
WEAK int frame_bits_per_raw_sample = 0;
// The f suffix makes this a float division, about 0.667. Written as 2 / 3 it would be an int
// division and give 0.
WEAK float max_error_rate = 2.0f / 3;
WEAK int filter_nbthreads = 0;
WEAK int filter_complex_nbthreads = 0;
WEAK int vstats_version = 2;
WEAK int file_overwrite = 0;
WEAK int no_file_overwrite = 0;
WEAK int ignore_unknown_streams = 0;
WEAK int copy_unknown_streams = 0;
WEAK int find_stream_info = 1;
WEAK int intra_only = 0;
WEAK int do_psnr = 0;
WEAK int input_sync = 0;
WEAK int input_stream_potentially_available = 0;
// A const at namespace scope is local to its file in C++, and a weak symbol must be visible to the
// linker, hence the extern despite the initializer. The one entry has a null name, so a loop that
// runs until a null name ends at once and finds no option.
WEAK extern const OptionDef options[] = {{nullptr, 0, {nullptr}, nullptr, nullptr}};
// The order matters to code that indexes the array: entry 0 is the output group, entry 1 the input
// group. The input group has the separator "i"; the output group has nullptr there.
WEAK extern const OptionGroupDef ffmpeg_groups[2] = {{"output url", nullptr, OPT_OUTPUT}, {"input url", "i", OPT_INPUT}};
WEAK HWDevice *filter_hw_device = nullptr;
// Goes with nb_hw_devices below: a null array with a count of 0, so a loop over the count does not
// touch the pointer. Replace the two together.
WEAK HWDevice **hw_devices = nullptr;
WEAK int nb_hw_devices = 0;
// An array, not a pointer, so ENGINE_PROGRAM_NAME has to expand to a string literal.
WEAK extern const char program_name[] = ENGINE_PROGRAM_NAME;
WEAK extern const int program_birth_year = 2000;
