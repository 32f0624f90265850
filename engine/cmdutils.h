// Command-line option parsing shared by the engine and the preview player.
// Two instances exist (engine, player); each keeps its own module state.
#pragma once

#include <cstdint>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
#include <libavutil/timestamp.h>
}



// The libraries' string helpers are C compound literals; in C++ a temporary
// buffer lives to the end of the full expression, which is all they need.
struct AvStrBuf {
    char s[AV_ERROR_MAX_STRING_SIZE > AV_TS_MAX_STRING_SIZE ? AV_ERROR_MAX_STRING_SIZE : AV_TS_MAX_STRING_SIZE] = {};
};
struct AvFourccBuf {
    char s[AV_FOURCC_MAX_STRING_SIZE] = {};
};
#undef av_err2str
#define av_err2str(errnum) av_make_error_string(AvStrBuf().s, AV_ERROR_MAX_STRING_SIZE, errnum)
#undef av_ts2str
#define av_ts2str(ts) av_ts_make_string(AvStrBuf().s, ts)
#undef av_ts2timestr
#define av_ts2timestr(ts, tb) av_ts_make_time_string(AvStrBuf().s, ts, tb)
#undef av_fourcc2str
#define av_fourcc2str(fourcc) av_fourcc_make_string(AvFourccBuf().s, fourcc)

namespace cmdutils {

// Which instance a piece of code belongs to. The engine's fatal path ends
// only the current run; the player's ends the process.
enum class Instance { engine, player };

// Thrown by exit_program in the engine instance and caught by ffmpeg_main.
// Never let it cross a library callback: callbacks are noexcept.
struct ExitRun {
    int code;
};

} // namespace cmdutils

#define HAS_ARG 0x0001
#define OPT_BOOL 0x0002
#define OPT_EXPERT 0x0004
#define OPT_STRING 0x0008
#define OPT_VIDEO 0x0010
#define OPT_AUDIO 0x0020
#define OPT_INT 0x0080
#define OPT_FLOAT 0x0100
#define OPT_SUBTITLE 0x0200
#define OPT_INT64 0x0400
#define OPT_EXIT 0x0800
#define OPT_DATA 0x1000
#define OPT_PERFILE 0x2000
#define OPT_OFFSET 0x4000
#define OPT_SPEC 0x8000
#define OPT_TIME 0x10000
#define OPT_DOUBLE 0x20000
#define OPT_INPUT 0x40000
#define OPT_OUTPUT 0x80000

union SpecifierOptValue {
    uint8_t *str;
    int i;
    int64_t i64;
    uint64_t ui64;
    float f;
    double dbl;
};

struct SpecifierOpt {
    char *specifier; // stream/chapter/program/... specifier
    SpecifierOptValue u;
};

typedef int (*OptionFunc)(void *optctx, const char *opt, const char *arg);

struct OptionDef {
    const char *name;
    int flags;
    union {
        void *dst_ptr;
        OptionFunc func_arg;
        size_t off;
    } u;
    const char *help;
    const char *argname;
};

struct OptionGroupDef {
    const char *name; // group name, used in messages
    const char *sep;  // option that closes the group, or nullptr
    int flags;        // OPT_INPUT / OPT_OUTPUT that options must carry
};

struct Option {
    const OptionDef *opt;
    const char *key;
    const char *val;
};

struct OptionGroup {
    const OptionGroupDef *group_def;
    const char *arg;

    Option *opts;
    int nb_opts;

    AVDictionary *codec_opts;
    AVDictionary *format_opts;
    AVDictionary *resample_opts;
    AVDictionary *sws_dict;
    AVDictionary *swr_opts;
};

struct OptionGroupList {
    const OptionGroupDef *group_def;
    OptionGroup *groups;
    int nb_groups;
};

struct OptionParseContext {
    OptionGroup global_opts;
    OptionGroupList *groups;
    int nb_groups;
    OptionGroup cur_group; // group being filled
};

// Per-instance module state.
struct CmdutilsState {
    AVDictionary *sws_dict = nullptr;
    AVDictionary *swr_opts = nullptr;
    AVDictionary *format_opts = nullptr;
    AVDictionary *codec_opts = nullptr;
    AVDictionary *resample_opts = nullptr;
    void (*program_exit)(int ret) = nullptr;
    // Report file (engine instance only writes one).
    FILE *report_file = nullptr;
    int report_file_level = AV_LOG_DEBUG;
    cmdutils::Instance instance = cmdutils::Instance::engine;
};

// The state the current thread's code works on. Engine code and player code
// select their instance with cmdutils_use(); the default is the engine's.
CmdutilsState &cmdutils_state();
CmdutilsState &cmdutils_engine_state();
CmdutilsState &cmdutils_player_state();
// Makes `s` the state of the calling thread (the player's threads call it).
void cmdutils_use(CmdutilsState &s);

// The library log callback is process-wide. Everything in the project sets it
// through here, so a run can put back what was there before it changed it.
typedef void (*LogCallback)(void *avcl, int level, const char *fmt, va_list vl);
void set_log_callback(LogCallback cb);
LogCallback current_log_callback();
// Sees every library log line before the callback does (null: none). The
// engine's runs read their own causes from it.
void set_log_observer(LogCallback observer);

void init_dynload();
void register_exit(void (*cb)(int ret));
[[noreturn]] void exit_program(int ret);

void uninit_opts();
void log_callback_help(void *ptr, int level, const char *fmt, va_list vl);

double parse_number_or_die(const char *context, const char *numstr, int type, double min, double max);
int64_t parse_time_or_die(const char *context, const char *timestr, int is_duration);

int parse_option(void *optctx, const char *opt, const char *arg, const OptionDef *options);
void parse_options(void *optctx, int argc, char **argv, const OptionDef *options,
                   void (*parse_arg_function)(void *optctx, const char *));
int parse_optgroup(void *optctx, OptionGroup *g);
int split_commandline(OptionParseContext *octx, int argc, char *argv[], const OptionDef *options,
                      const OptionGroupDef *groups, int nb_groups);
void uninit_parse_context(OptionParseContext *octx);
int write_option(void *optctx, const OptionDef *po, const char *opt, const char *arg);
const OptionDef *find_option(const OptionDef *po, const char *name);
int locate_option(int argc, char **argv, const OptionDef *options, const char *optname);
int opt_default(void *optctx, const char *opt, const char *arg);

int check_stream_specifier(AVFormatContext *s, AVStream *st, const char *spec);
AVDictionary *filter_codec_opts(AVDictionary *opts, enum AVCodecID codec_id, AVFormatContext *s, AVStream *st,
                                const AVCodec *codec);
AVDictionary **setup_find_stream_info_opts(AVFormatContext *s, AVDictionary *codec_opts);

void *grow_array(void *array, int elem_size, int *size, int new_size);
double get_rotation(AVStream *st);

// The table check: every per-file row must name the file kinds it applies to.
void check_options(const OptionDef *po);

#define GROW_ARRAY(array, nb_elems) \
    array = static_cast<decltype(array)>(grow_array(array, sizeof(*array), &nb_elems, nb_elems + 1))

// Per-stream lookup over an OPT_SPEC list: the last matching entry wins.
#define MATCH_PER_STREAM_OPT(name, type, outvar, fmtctx, st)                  \
    do {                                                                      \
        for (int _i = 0; _i < o->nb_##name; _i++) {                           \
            char *_spec = o->name[_i].specifier;                              \
            int _r = check_stream_specifier(fmtctx, st, _spec);               \
            if (_r > 0)                                                       \
                outvar = o->name[_i].u.type;                                  \
            else if (_r < 0)                                                  \
                exit_program(1);                                              \
        }                                                                     \
    } while (0)

// Per-type lookup: only entries whose specifier is exactly one media letter.
#define MATCH_PER_TYPE_OPT(name, type, outvar, fmtctx, mediatype)             \
    do {                                                                      \
        for (int _i = 0; _i < o->nb_##name; _i++) {                           \
            const char *_spec = o->name[_i].specifier;                        \
            if (!strcmp(_spec, mediatype))                                    \
                outvar = o->name[_i].u.type;                                  \
        }                                                                     \
    } while (0)
