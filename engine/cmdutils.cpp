/*
 * Turns command lines into option values for the engine and the player. One path,
 * split_commandline, sorts the words into global options and per-file groups without applying the
 * table's options; parse_optgroup later writes a group's values through write_option, and
 * uninit_parse_context frees the lot. The other, parse_options, writes each option as it meets it.
 * Options outside the table go to opt_default, which stores them in dictionaries of the state the
 * calling thread has selected. Fatal errors go through exit_program, which ends the player's
 * process but unwinds an engine run.
 */
#include "engine/cmdutils.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/display.h>
#include <libavutil/eval.h>
#include <libavutil/parseutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

CmdutilsState g_engine_state;
CmdutilsState g_player_state{.instance = cmdutils::Instance::player};
// Every new thread starts on the engine's state, so a player thread must call cmdutils_use before
// anything here reads the current state.
thread_local CmdutilsState *g_current = &g_engine_state;

} // namespace

namespace {
// Atomic because any thread may log while another swaps a callback.
std::atomic<LogCallback> g_log_callback{av_log_default_callback};
std::atomic<LogCallback> g_log_observer{nullptr};

void dispatch_log(void *avcl, int level, const char *fmt, va_list vl)
{
    if (LogCallback observer = g_log_observer.load()) {
        // Reading a va_list uses it up, so the observer gets a copy and the callback below still
        // finds the arguments at their start.
        va_list copy;
        va_copy(copy, vl);
        observer(avcl, level, fmt, copy);
        va_end(copy);
    }
    g_log_callback.load()(avcl, level, fmt, vl);
}
}

// cb must not be null, since dispatch_log calls it unchecked. It is stored before the dispatcher
// is installed, so the first message routed there already reaches it.
void set_log_callback(LogCallback cb)
{
    g_log_callback = cb;
    av_log_set_callback(dispatch_log);
}

// Null takes the observer off again; the dispatcher stays installed and goes on feeding the main
// callback.
void set_log_observer(LogCallback observer)
{
    g_log_observer = observer;
    av_log_set_callback(dispatch_log);
}

LogCallback current_log_callback() { return g_log_callback; }

CmdutilsState &cmdutils_state() { return *g_current; }
CmdutilsState &cmdutils_engine_state() { return g_engine_state; }
CmdutilsState &cmdutils_player_state() { return g_player_state; }
// Only the address is kept, so s must live as long as the thread uses it.
void cmdutils_use(CmdutilsState &s) { g_current = &s; }

void init_dynload()
{
    // Libraries are found through the loader's own path list only; the current
    // directory is never searched, so there is nothing to change here.
}

// Frees the dictionaries of the calling thread's state only. av_dict_free also nulls each pointer,
// so a second call does no harm and later options start new dictionaries.
void uninit_opts()
{
    CmdutilsState &s = cmdutils_state();
    av_dict_free(&s.swr_opts);
    av_dict_free(&s.sws_dict);
    av_dict_free(&s.format_opts);
    av_dict_free(&s.codec_opts);
    av_dict_free(&s.resample_opts);
}

void log_callback_help(void *, int, const char *fmt, va_list vl)
{
    vfprintf(stdout, fmt, vl);
}

// Each state holds one hook; a later call from a thread on the same state replaces it.
void register_exit(void (*cb)(int ret))
{
    cmdutils_state().program_exit = cb;
}

// Does not return to its caller in either instance: parse_number_or_die has no return value after
// its call and counts on that.
void exit_program(int ret)
{
    CmdutilsState &s = cmdutils_state();
    if (s.instance == cmdutils::Instance::player) {
        if (s.program_exit)
            s.program_exit(ret);
        std::exit(ret);
    }
    // The hook runs once per fatal error; the run then unwinds to ffmpeg_main.
    if (s.program_exit) {
        auto hook = s.program_exit;
        hook(ret);
    }
    throw cmdutils::ExitRun{ret};
}

// Gives numstr as a double or ends the run. av_strtod takes SI suffixes, so "10k" gives 10000,
// while "25x" leaves "x" in tail and is refused.
double parse_number_or_die(const char *context, const char *numstr, int type, double min, double max)
{
    char *tail;
    const char *error;
    double d = av_strtod(numstr, &tail);
    // The first failing test picks the message. Range comes before the whole-number tests, which
    // cast back and forth: 1.5 becomes 1 and is refused. The int64 bound uses >= because
    // 9223372036854775808.0 is one past the largest int64, and casting it would be undefined.
    if (*tail)
        error = "Expected number for %s but found: %s\n";
    else if (d < min || d > max)
        error = "The value for %s was %s which is not within %f - %f\n";
    else if (type == OPT_INT64 &&
             (d < -9223372036854775808.0 || d >= 9223372036854775808.0 ||
              static_cast<double>(static_cast<int64_t>(d)) != d))
        error = "Expected int64 for %s but found %s\n";
    else if (type == OPT_INT && (d < INT_MIN || d > INT_MAX || static_cast<double>(static_cast<int>(d)) != d))
        error = "Expected int for %s but found %s\n";
    else
        return d;
    // One call serves all the messages: formats with two conversions ignore the trailing min and
    // max.
    av_log(nullptr, AV_LOG_FATAL, error, context, numstr, min, max);
    exit_program(1);
}

// The result is in microseconds: as a duration, "1:30" gives 90000000. With is_duration 0 the text
// is read as a date.
int64_t parse_time_or_die(const char *context, const char *timestr, int is_duration)
{
    int64_t us;
    if (av_parse_time(&us, timestr, is_duration) < 0) {
        av_log(nullptr, AV_LOG_FATAL, "Invalid %s specification for %s: %s\n", is_duration ? "duration" : "date",
               context, timestr);
        exit_program(1);
    }
    return us;
}

// Looks up the part of name before any colon, so "c:v" finds "c". When nothing matches it returns
// the table's closing entry, whose name is null, and not a null pointer; callers test po->name.
const OptionDef *find_option(const OptionDef *po, const char *name)
{
    const char *p = strchr(name, ':');
    size_t len = p ? static_cast<size_t>(p - name) : strlen(name);

    while (po->name) {
        // The length test is needed because strncmp alone would let "c" match a longer name such
        // as "codec".
        if (!strncmp(name, po->name, len) && strlen(po->name) == len)
            break;
        po++;
    }
    return po;
}

// Converts arg by the option's type flag and stores it, or hands it to the option's function.
// Returns 0 or a negative error code, but a malformed number or time does not come back: it leaves
// through exit_program.
int write_option(void *optctx, const OptionDef *po, const char *opt, const char *arg)
{
    // new-style options contain an offset into optctx, old-style address of a global var
    void *dst = po->flags & (OPT_OFFSET | OPT_SPEC) ? static_cast<uint8_t *>(optctx) + po->u.off : po->u.dst_ptr;
    int *dstcount;
    char *str;

    // An option with a specifier adds an entry each time it is given: "c:v" and then "c:a" leave
    // two entries, with specifiers "v" and "a". Without a colon the specifier is an empty string.
    if (po->flags & OPT_SPEC) {
        SpecifierOpt **so = static_cast<SpecifierOpt **>(dst);
        const char *p = strchr(opt, ':');

        // Copied first: a failed copy must not leave an entry without a specifier.
        str = av_strdup(p ? p + 1 : "");
        if (!str)
            return AVERROR(ENOMEM);
        // The entry count is read from the int right behind the array pointer, so the options
        // struct must keep each such pair together and in that order.
        dstcount = reinterpret_cast<int *>(so + 1);
        *so = static_cast<SpecifierOpt *>(grow_array(*so, sizeof(**so), dstcount, *dstcount + 1));
        (*so)[*dstcount - 1].specifier = str;
        // From here the value goes into the new entry's union, so the type branches below serve
        // plain and per-stream options alike.
        dst = &(*so)[*dstcount - 1].u;
    }

    // The new copy is made before the old value is freed, so a failed allocation leaves the old
    // string in place and a repeated option does not leak. The destination owns the copy.
    if (po->flags & OPT_STRING) {
        str = av_strdup(arg);
        if (!str)
            return AVERROR(ENOMEM);
        av_freep(dst);
        *static_cast<char **>(dst) = str;
    } else if (po->flags & OPT_BOOL || po->flags & OPT_INT) {
        *static_cast<int *>(dst) = static_cast<int>(parse_number_or_die(opt, arg, OPT_INT64, INT_MIN, INT_MAX));
    } else if (po->flags & OPT_INT64) {
        *static_cast<int64_t *>(dst) =
            static_cast<int64_t>(parse_number_or_die(opt, arg, OPT_INT64, static_cast<double>(INT64_MIN),
                                                     static_cast<double>(INT64_MAX)));
    } else if (po->flags & OPT_TIME) {
        *static_cast<int64_t *>(dst) = parse_time_or_die(opt, arg, 1);
    } else if (po->flags & OPT_FLOAT) {
        *static_cast<float *>(dst) = static_cast<float>(parse_number_or_die(opt, arg, OPT_FLOAT, -INFINITY, INFINITY));
    } else if (po->flags & OPT_DOUBLE) {
        *static_cast<double *>(dst) = parse_number_or_die(opt, arg, OPT_DOUBLE, -INFINITY, INFINITY);
    } else if (po->u.func_arg) {
        int ret = po->u.func_arg(optctx, opt, arg);
        if (ret < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Failed to set value '%s' for option '%s': %s\n", arg, opt,
                   av_err2str(ret));
            return ret;
        }
    }
    // Reached only after the option's own action succeeded; the run then ends with code 0.
    if (po->flags & OPT_EXIT)
        exit_program(0);

    return 0;
}

// Applies one option, given without its dash. Returns 1 when it used arg, 0 when it did not, and a
// negative code on failure; parse_options adds the result to its index.
int parse_option(void *optctx, const char *opt, const char *arg, const OptionDef *options)
{
    const OptionDef *po;
    int ret;

    po = find_option(options, opt);
    // The "no" form is tried only if no option has the full name, so an option that really begins
    // with "no" wins. For a boolean foo, "nofoo" writes "0".
    if (!po->name && opt[0] == 'n' && opt[1] == 'o') {
        // handle 'no' bool option
        po = find_option(options, opt + 2);
        if ((po->name && (po->flags & OPT_BOOL)))
            arg = "0";
    } else if (po->flags & OPT_BOOL)
        arg = "1";

    // A table may hold an entry named "default" that receives whatever no other entry matched.
    if (!po->name)
        po = find_option(options, "default");
    if (!po->name) {
        av_log(nullptr, AV_LOG_ERROR, "Unrecognized option '%s'\n", opt);
        return AVERROR(EINVAL);
    }
    if (po->flags & HAS_ARG && !arg) {
        av_log(nullptr, AV_LOG_ERROR, "Missing argument for option '%s'\n", opt);
        return AVERROR(EINVAL);
    }

    ret = write_option(optctx, po, opt, arg);
    if (ret < 0)
        return ret;

    return !!(po->flags & HAS_ARG);
}

// Handles argv in order from index 1, applying options at once. Words that are not options go to
// parse_arg_function, or are dropped if it is null.
void parse_options(void *optctx, int argc, char **argv, const OptionDef *options,
                   void (*parse_arg_function)(void *, const char *))
{
    const char *opt;
    int optindex, handleoptions = 1, ret;

    optindex = 1;
    while (optindex < argc) {
        opt = argv[optindex++];

        if (handleoptions && opt[0] == '-' && opt[1] != '\0') {
            // After "--" every word counts as a plain argument, even one with a dash. A lone "-"
            // is plain anyway, by the test above.
            if (opt[1] == '-' && opt[2] == '\0') {
                handleoptions = 0;
                continue;
            }
            opt++;

            // The next word is only offered as a value; the index moves past it if parse_option
            // reports having used it. At the end of argv null is offered, which an option needing
            // a value refuses.
            if ((ret = parse_option(optctx, opt, optindex < argc ? argv[optindex] : nullptr, options)) < 0)
                exit_program(1);
            optindex += ret;
        } else {
            if (parse_arg_function)
                parse_arg_function(optctx, opt);
        }
    }
}

// Applies a group's options in the order given and stops at the first failure; values written
// before it stay written.
int parse_optgroup(void *optctx, OptionGroup *g)
{
    av_log(nullptr, AV_LOG_DEBUG, "Parsing a group of options: %s %s.\n", g->group_def->name, g->arg);

    for (int i = 0; i < g->nb_opts; i++) {
        Option *o = &g->opts[i];

        // Group flags of 0, as in the global group, accept any option. Otherwise the option must
        // share at least one flag with the group.
        if (g->group_def->flags && !(g->group_def->flags & o->opt->flags)) {
            av_log(nullptr, AV_LOG_ERROR,
                   "Option %s (%s) cannot be applied to "
                   "%s %s -- you are trying to apply an input option to an "
                   "output file or vice versa. Move this option before the "
                   "file it belongs to.\n",
                   o->key, o->opt->help, g->group_def->name, g->arg);
            return AVERROR(EINVAL);
        }

        av_log(nullptr, AV_LOG_DEBUG, "Applying option %s (%s) with argument %s.\n", o->key, o->opt->help,
               o->val ? o->val : "(null)");

        int ret = write_option(optctx, o->opt, o->key, o->val);
        if (ret < 0)
            return ret;
    }

    av_log(nullptr, AV_LOG_DEBUG, "Successfully parsed a group of options.\n");

    return 0;
}

// Finds optname without applying anything and returns its index, or 0 for absent, which is
// unambiguous because the search starts at 1.
int locate_option(int argc, char **argv, const OptionDef *options, const char *optname)
{
    for (int i = 1; i < argc; i++) {
        const char *cur_opt = argv[i];

        // The test itself moves cur_opt past the dash, so the lookups below see the bare name.
        if (*cur_opt++ != '-')
            continue;

        const OptionDef *po = find_option(options, cur_opt);
        if (!po->name && cur_opt[0] == 'n' && cur_opt[1] == 'o')
            po = find_option(options, cur_opt + 2);

        // Known options compare by table name, so "-nofoo" and "-foo:v" are both found as "foo";
        // unknown ones compare by their full text.
        if ((!po->name && !strcmp(cur_opt, optname)) || (po->name && !strcmp(optname, po->name)))
            return i;

        // Skips the option's value, so a value that looks like an option is not mistaken for one.
        // Unknown options are assumed to take a value.
        if (!po->name || po->flags & HAS_ARG)
            i++;
    }
    return 0;
}

// Treats an option without any flags as not found.
static const AVOption *opt_find(void *obj, const char *name, const char *unit, int opt_flags, int search_flags)
{
    const AVOption *o = av_opt_find(obj, name, unit, opt_flags, search_flags);
    if (o && !o->flags)
        return nullptr;
    return o;
}

// For a flags option, a value starting with + or - is appended to the stored text, so "+a" and
// then "+b" give "+a+b"; other values replace it. The macro reads the caller's o and arg.
#define FLAGS (o->type == AV_OPT_TYPE_FLAGS && (arg[0] == '-' || arg[0] == '+')) ? AV_DICT_APPEND : 0
// Files an option under the codec or format dictionary by asking the libraries whether they know
// its name. The value is stored unchecked. Returns 0 when taken and AVERROR_OPTION_NOT_FOUND
// otherwise.
int opt_default(void *, const char *opt, const char *arg)
{
    CmdutilsState &s = cmdutils_state();
    const AVOption *o;
    int consumed = 0;
    char opt_stripped[128];
    const char *p;
    const AVClass *cc = avcodec_get_class(), *fc = avformat_get_class();

    if (!strcmp(opt, "debug") || !strcmp(opt, "fdebug"))
        av_log_set_level(AV_LOG_DEBUG);

    if (!(p = strchr(opt, ':')))
        p = opt + strlen(opt);
    // The size counts the terminator: for "b:v" the colon is at 1, so the size is 2 and "b" is
    // copied. Longer names are cut to fit the buffer.
    av_strlcpy(opt_stripped, opt, FFMIN(sizeof(opt_stripped), static_cast<size_t>(p - opt + 1)));

    // A leading v, a or s may stand for the stream type, so "ab" is also looked up as "b". The key
    // is stored in full, specifier included, and filter_codec_opts resolves it per stream.
    if ((o = opt_find(&cc, opt_stripped, nullptr, 0, AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ)) ||
        ((opt[0] == 'v' || opt[0] == 'a' || opt[0] == 's') &&
         (o = opt_find(&cc, opt + 1, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ)))) {
        av_dict_set(&s.codec_opts, opt, arg, FLAGS);
        consumed = 1;
    }
    // Not an else: a name known to both layers must reach both dictionaries.
    if ((o = opt_find(&fc, opt, nullptr, 0, AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ))) {
        av_dict_set(&s.format_opts, opt, arg, FLAGS);
        if (consumed)
            av_log(nullptr, AV_LOG_VERBOSE, "Routing option %s to both codec and muxer layer\n", opt);
        consumed = 1;
    }
    if (!consumed && !strcmp(opt, "sws_flags")) {
        av_log(nullptr, AV_LOG_WARNING, "Ignoring %s %s, due to disabled swscale\n", opt, arg);
        consumed = 1;
    }

    if (consumed)
        return 0;
    return AVERROR_OPTION_NOT_FOUND;
}

// Checks whether given option is a group separator; returns its index or -1.
static int match_group_separator(const OptionGroupDef *groups, int nb_groups, const char *opt)
{
    for (int i = 0; i < nb_groups; i++) {
        const OptionGroupDef *p = &groups[i];
        // A group without a separator is skipped here; split_commandline closes the group at index
        // 0 by a bare word instead.
        if (p->sep && !strcmp(p->sep, opt))
            return i;
    }
    return -1;
}

// Closes the current group into the list of group_idx; the module
// dictionaries move to the new group.
static void finish_group(OptionParseContext *octx, int group_idx, const char *arg)
{
    CmdutilsState &s = cmdutils_state();
    OptionGroupList *l = &octx->groups[group_idx];
    OptionGroup *g;

    GROW_ARRAY(l->groups, l->nb_groups);
    // Taken after the growth, which may move the list.
    g = &l->groups[l->nb_groups - 1];

    *g = octx->cur_group;
    // The structure copy above handed over the option array too. arg is not copied and points into
    // argv, as do the keys and values, so argv must outlive the groups.
    g->arg = arg;
    g->group_def = l->group_def;
    g->sws_dict = s.sws_dict;
    g->swr_opts = s.swr_opts;
    g->codec_opts = s.codec_opts;
    g->format_opts = s.format_opts;
    g->resample_opts = s.resample_opts;

    // Cleared without freeing, since the group now owns these dictionaries; otherwise the next
    // file's options would land in this group's.
    s.codec_opts = nullptr;
    s.format_opts = nullptr;
    s.resample_opts = nullptr;
    s.sws_dict = nullptr;
    s.swr_opts = nullptr;
    av_dict_set(&s.sws_dict, "flags", "bicubic", 0);

    // Forgets the option array that moved to the group, so uninit_parse_context does not free it
    // twice.
    memset(&octx->cur_group, 0, sizeof(octx->cur_group));
}

static void add_opt(OptionParseContext *octx, const OptionDef *opt, const char *key, const char *val)
{
    // An option with none of these flags is global wherever it stands. The others wait in
    // cur_group for the next file, which is why they must precede the file they belong to.
    int global = !(opt->flags & (OPT_PERFILE | OPT_SPEC | OPT_OFFSET));
    OptionGroup *g = global ? &octx->global_opts : &octx->cur_group;

    GROW_ARRAY(g->opts, g->nb_opts);
    g->opts[g->nb_opts - 1].opt = opt;
    g->opts[g->nb_opts - 1].key = key;
    g->opts[g->nb_opts - 1].val = val;
}

static void init_parse_context(OptionParseContext *octx, const OptionGroupDef *groups, int nb_groups)
{
    // Static because the context keeps its address after this function returns.
    static const OptionGroupDef global_group = {"global", nullptr, 0};

    memset(octx, 0, sizeof(*octx));

    octx->nb_groups = nb_groups;
    octx->groups = static_cast<OptionGroupList *>(av_calloc(octx->nb_groups, sizeof(*octx->groups)));
    if (!octx->groups)
        exit_program(1);

    for (int i = 0; i < octx->nb_groups; i++)
        octx->groups[i].group_def = &groups[i];

    octx->global_opts.group_def = &global_group;
    octx->global_opts.arg = "";

    av_dict_set(&cmdutils_state().sws_dict, "flags", "bicubic", 0);
}

// Also clears up after a split that failed midway, as split_commandline frees nothing on its error
// returns. It empties the calling thread's dictionaries as well, so run it with the same state
// selected as for the split.
void uninit_parse_context(OptionParseContext *octx)
{
    for (int i = 0; octx->groups && i < octx->nb_groups; i++) {
        OptionGroupList *l = &octx->groups[i];

        for (int j = 0; j < l->nb_groups; j++) {
            av_freep(&l->groups[j].opts);
            av_dict_free(&l->groups[j].codec_opts);
            av_dict_free(&l->groups[j].format_opts);
            av_dict_free(&l->groups[j].resample_opts);

            av_dict_free(&l->groups[j].sws_dict);
            av_dict_free(&l->groups[j].swr_opts);
        }
        av_freep(&l->groups);
    }
    av_freep(&octx->groups);

    // Still filled when options trailed the last file or the split stopped early.
    av_freep(&octx->cur_group.opts);
    av_freep(&octx->global_opts.opts);

    uninit_opts();
}

// Tries each word as a bare name, a group separator, a table option, a library option and last a
// "no" boolean. With -i as a separator and ss per-file, "-ss 5 -i a.mp4 out.mp4" puts ss in the
// group of a.mp4, and out.mp4 closes an empty group in list 0.
int split_commandline(OptionParseContext *octx, int argc, char *argv[], const OptionDef *options,
                      const OptionGroupDef *groups, int nb_groups)
{
    CmdutilsState &s = cmdutils_state();
    int optindex = 1;
    // Starts where dashdash + 1 cannot equal optindex.
    int dashdash = -2;

    init_parse_context(octx, groups, nb_groups);
    av_log(nullptr, AV_LOG_DEBUG, "Splitting the commandline.\n");

    while (optindex < argc) {
        const char *opt = argv[optindex++], *arg;
        const OptionDef *po;
        int ret;

        av_log(nullptr, AV_LOG_DEBUG, "Reading option '%s' ...", opt);

        if (opt[0] == '-' && opt[1] == '-' && !opt[2]) {
            // Makes just the next word a file name, even with a leading dash: for "--" at index 3
            // this stores 4, and reading index 4 moves optindex to 5, which is dashdash + 1.
            dashdash = optindex;
            continue;
        }
        // unnamed group separators, e.g. output filename
        if (opt[0] != '-' || !opt[1] || dashdash + 1 == optindex) {
            finish_group(octx, 0, opt);
            av_log(nullptr, AV_LOG_DEBUG, " matched as %s.\n", groups[0].name);
            continue;
        }
        opt++;

// On a missing value this returns from split_commandline itself, so the lines after a use can rely
// on arg.
#define GET_ARG(arg)                                                                   \
    do {                                                                               \
        arg = optindex < argc ? argv[optindex++] : nullptr;                            \
        if (!arg) {                                                                    \
            av_log(nullptr, AV_LOG_ERROR, "Missing argument for option '%s'.\n", opt); \
            return AVERROR(EINVAL);                                                    \
        }                                                                              \
    } while (0)

        // named group separators, e.g. -i
        if ((ret = match_group_separator(groups, nb_groups, opt)) >= 0) {
            GET_ARG(arg);
            finish_group(octx, ret, arg);
            av_log(nullptr, AV_LOG_DEBUG, " matched as %s with argument '%s'.\n", groups[ret].name, arg);
            continue;
        }

        // normal options
        po = find_option(options, opt);
        if (po->name) {
            if (po->flags & OPT_EXIT) {
                // optional argument, e.g. -h
                arg = optindex < argc ? argv[optindex++] : nullptr;
            } else if (po->flags & HAS_ARG) {
                GET_ARG(arg);
            } else {
                arg = "1";
            }

            add_opt(octx, po, opt, arg);
            av_log(nullptr, AV_LOG_DEBUG, " matched as option '%s' (%s) with argument '%s'.\n", po->name, po->help,
                   arg ? arg : "(null)");
            continue;
        }

        // AVOptions
        if (optindex < argc && argv[optindex]) {
            // The dictionaries are filled already during the split, so that finish_group can hand
            // them to the file that follows. The value is consumed only on success, leaving an
            // unknown name for the "no" test below.
            ret = opt_default(nullptr, opt, argv[optindex]);
            if (ret >= 0) {
                av_log(nullptr, AV_LOG_DEBUG, " matched as AVOption '%s' with argument '%s'.\n", opt, argv[optindex]);
                optindex++;
                continue;
            } else if (ret != AVERROR_OPTION_NOT_FOUND) {
                av_log(nullptr, AV_LOG_ERROR, "Error parsing option '%s' with argument '%s'.\n", opt, argv[optindex]);
                return ret;
            }
        }

        // boolean -nofoo options
        if (opt[0] == 'n' && opt[1] == 'o' && (po = find_option(options, opt + 2)) && po->name &&
            po->flags & OPT_BOOL) {
            // The key keeps the typed "nofoo" while po describes "foo"; the "0" is what switches
            // it off.
            add_opt(octx, po, opt, "0");
            av_log(nullptr, AV_LOG_DEBUG, " matched as option '%s' (%s) with argument 0.\n", po->name, po->help);
            continue;
        }

        av_log(nullptr, AV_LOG_ERROR, "Unrecognized option '%s'.\n", opt);
        return AVERROR_OPTION_NOT_FOUND;
#undef GET_ARG
    }

    // No file name followed to close these into a group, so they only cause a warning.
    if (octx->cur_group.nb_opts || s.codec_opts || s.format_opts || s.resample_opts)
        av_log(nullptr, AV_LOG_WARNING, "Trailing options were found on the commandline.\n");

    av_log(nullptr, AV_LOG_DEBUG, "Finished splitting the commandline.\n");

    return 0;
}

// Positive when the stream matches, 0 when it does not, negative when the specifier is malformed.
int check_stream_specifier(AVFormatContext *s, AVStream *st, const char *spec)
{
    int ret = avformat_match_stream_specifier(s, st, spec);
    if (ret < 0)
        av_log(s, AV_LOG_ERROR, "Invalid stream specifier: %s.\n", spec);
    return ret;
}

// Builds the options for one stream as a new dictionary that the caller must free. A context with
// an output format selects encoding options, any other decoding options.
AVDictionary *filter_codec_opts(AVDictionary *opts, enum AVCodecID codec_id, AVFormatContext *s, AVStream *st,
                                const AVCodec *codec)
{
    AVDictionary *ret = nullptr;
    const AVDictionaryEntry *t = nullptr;
    int flags = s->oformat ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
    char prefix = 0;
    const AVClass *cc = avcodec_get_class();

    // The lookup may still give null; the test in the loop then lets every key through.
    if (!codec)
        codec = s->oformat ? avcodec_find_encoder(codec_id) : avcodec_find_decoder(codec_id);

    switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        prefix = 'v';
        flags |= AV_OPT_FLAG_VIDEO_PARAM;
        break;
    case AVMEDIA_TYPE_AUDIO:
        prefix = 'a';
        flags |= AV_OPT_FLAG_AUDIO_PARAM;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        prefix = 's';
        flags |= AV_OPT_FLAG_SUBTITLE_PARAM;
        break;
    default:
        break;
    }

    while ((t = av_dict_get(opts, "", t, AV_DICT_IGNORE_SUFFIX))) {
        // The key is examined without its specifier; work on a copy so the
        // source dictionary is never written to.
        char key[256];
        av_strlcpy(key, t->key, sizeof(key));
        char *p = strchr(key, ':');

        // a stream specifier after the name limits the option to matching streams
        if (p) {
            // With "b:v", a video stream cuts the key to "b" and goes on; an audio stream gets 0,
            // and continue moves the while loop to the next entry.
            switch (check_stream_specifier(s, st, p + 1)) {
            case 1:
                *p = 0;
                break;
            case 0:
                continue;
            default:
                exit_program(1);
            }
        }

        // Keeps keys known to all codecs or to this codec's private class. Failing that, a key led
        // by the stream type's letter loses it: "ab" reaches an audio stream as "b".
        if (av_opt_find(&cc, key, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ) || !codec ||
            (codec->priv_class && av_opt_find(const_cast<const AVClass **>(&codec->priv_class), key, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ)))
            av_dict_set(&ret, key, t->value, 0);
        else if (key[0] == prefix && av_opt_find(&cc, key + 1, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ))
            av_dict_set(&ret, key + 1, t->value, 0);
    }
    return ret;
}

// Returns one dictionary per stream, in stream order; the caller frees each and then the array.
// Null means either no streams or a failed allocation.
AVDictionary **setup_find_stream_info_opts(AVFormatContext *s, AVDictionary *codec_opts)
{
    AVDictionary **opts;

    if (!s->nb_streams)
        return nullptr;
    opts = static_cast<AVDictionary **>(av_calloc(s->nb_streams, sizeof(*opts)));
    if (!opts) {
        av_log(nullptr, AV_LOG_ERROR, "Could not alloc memory for stream options.\n");
        return nullptr;
    }
    for (unsigned i = 0; i < s->nb_streams; i++)
        opts[i] = filter_codec_opts(codec_opts, s->streams[i]->codecpar->codec_id, s, s->streams[i], nullptr);
    return opts;
}

// Returns the array, possibly moved, so the caller must replace its old pointer. It never shrinks,
// and *size changes only when it grows.
void *grow_array(void *array, int elem_size, int *size, int new_size)
{
    // Keeps the byte count within an int: with 8-byte elements, a new_size of 268435455 or more is
    // refused.
    if (new_size >= INT_MAX / elem_size) {
        av_log(nullptr, AV_LOG_ERROR, "Array too big.\n");
        exit_program(1);
    }
    if (*size < new_size) {
        uint8_t *tmp = static_cast<uint8_t *>(av_realloc_array(array, new_size, elem_size));
        if (!tmp) {
            av_log(nullptr, AV_LOG_ERROR, "Could not alloc buffer.\n");
            exit_program(1);
        }
        // Zeroes only the added elements and must run before *size is updated: growing 24-byte
        // elements from 2 to 3 clears bytes 48 to 71. write_option relies on this when it frees a
        // new entry's null string.
        memset(tmp + static_cast<size_t>(*size) * elem_size, 0, static_cast<size_t>(new_size - *size) * elem_size);
        *size = new_size;
        return tmp;
    }
    return array;
}

// Gives the rotation in degrees, or 0 without a display matrix. The sign is flipped because
// av_display_rotation_get measures counterclockwise.
double get_rotation(AVStream *st)
{
    const uint8_t *displaymatrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    double theta = 0;
    if (displaymatrix)
        theta = -av_display_rotation_get(reinterpret_cast<const int32_t *>(displaymatrix));

    // Brings the angle into -0.9 up to, but not including, 359.1. So -90 becomes 270, while 359.5
    // becomes -0.5 and stays close to zero instead of counting as nearly a full turn.
    theta -= 360 * floor(theta / 360 + 0.9 / 360);

    // Warns when the angle is over 2 degrees from a quarter turn: 91.5 passes, 95 warns. The angle
    // is returned unrounded either way.
    if (fabs(theta - 90 * round(theta / 90)) > 2)
        av_log(nullptr, AV_LOG_WARNING,
               "Odd rotation angle.\n"
               "If you want to help, upload a sample "
               "of this file to the Orvandel issue tracker "
               "and contact the Orvandel developers.\n");

    return theta;
}

// Checks a table up to its null-named entry and aborts on a per-file option marked for neither
// input nor output, which parse_optgroup could not match to a file kind.
void check_options(const OptionDef *po)
{
    while (po->name) {
        if (po->flags & OPT_PERFILE) {
            if (!(po->flags & (OPT_INPUT | OPT_OUTPUT))) {
                fprintf(stderr, "Assertion failed: option %s is per-file but names no file kind\n", po->name);
                abort();
            }
        }
        po++;
    }
}
