// Logging, the report file, help and the listing options, and the small
// utilities the engine shares (print_error, presets, yes/no).
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <string>
#include <unistd.h>

#include "engine/ffmpeg_opt.h"
#include "engine/ffmpeg_owners.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/avstring.h>
#include <libavutil/bprint.h>
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

// Implements the process-wide side of the command line: log level, an optional report file,
// allocation and CPU settings, preset lookup, and the help and listing options. parse_loglevel
// runs over the raw arguments and may open the report through init_report, which puts
// log_callback_report in front of the callback already installed; close_report_file undoes that. A
// mutex guards the open report because log lines can arrive on library threads. The listing
// handlers walk the FFmpeg registries and print to standard output, while failures go through
// av_log. Handlers return 0 on success and leave through exit_program on bad values.
extern const char program_name[] = ENGINE_PROGRAM_NAME;
// A const at namespace scope has internal linkage in C++, so extern is what lets other source
// files link to these two constants.
extern const int program_birth_year = 2000;

namespace {

// Help output goes to standard output through the help callback; whatever
// was installed before comes back afterwards, even when the help fails.
struct HelpLogCallback {
    // Callback found at construction. Guards must be destroyed in reverse order of creation, or an
    // older one would put back the wrong callback.
    LogCallback previous;
    HelpLogCallback() : previous(current_log_callback()) { set_log_callback(log_callback_help); }
    ~HelpLogCallback() { set_log_callback(previous); }
    // Not copyable: a second destructor would restore the callback a second time, possibly over
    // one installed in between.
    HelpLogCallback(const HelpLogCallback &) = delete;
    HelpLogCallback &operator=(const HelpLogCallback &) = delete;
};

// Report state shared with the callback, which may run on library threads.
pthread_mutex_t g_report_lock = PTHREAD_MUTEX_INITIALIZER;
// The state whose report_file receives log lines, null while no report is open. The callback uses
// this instead of cmdutils_state(), since a library thread may have another state selected. Read
// and written under g_report_lock.
CmdutilsState *g_report_owner = nullptr;
// The callback that was installed before the report's own. It still gets each line first, so
// opening a report doesn't silence the normal log output. Null means the library default.
LogCallback g_report_forward = nullptr;
// Kept for av_log_format_line between calls: 1 when the next text starts a new line and needs its
// prefix, 0 when it continues an unfinished one. It goes back to 1 whenever a report opens or
// closes.
int g_report_print_prefix = 1;

// These two flags record which process-wide library settings a run has altered, so
// reset_common_options touches nothing that was left alone.
bool g_max_alloc_changed = false;
bool g_cpu_flags_forced = false;

} // namespace

// ---------------------------------------------------------------------------
// Password masking and the command line block

std::string mask_url_passwords(const char *text)
{
    std::string s(text);
    size_t pos = 0;
    while ((pos = s.find("://", pos)) != std::string::npos) {
        size_t start = pos + 3;
        // The user and host part ends at the first slash, query, fragment, pipe, quote or white
        // space, so an '@' further along in a path isn't taken for the end of the credentials.
        size_t end = s.find_first_of("/?#|'\" \t\r\n", start);
        if (end == std::string::npos)
            end = s.size();
        // Searching backwards finds the last '@' before end, so a password that itself contains
        // '@' is covered whole. end is at least 3 here, so end - 1 can't wrap.
        size_t at = s.rfind('@', end - 1);
        if (at != std::string::npos && at >= start && at < end) {
            size_t colon = s.find(':', start);
            // Needs a colon before the '@' and at least one character between them: "user@host"
            // and "user:@host" stay as they are.
            if (colon != std::string::npos && colon < at && colon + 1 < at) {
                s.replace(colon + 1, at - colon - 1, "***");
                end = colon + 1 + 3 + (end - at);
            }
        }
        // Continues behind this URL's host, so each pass moves forward and the loop ends.
        pos = end;
    }
    return s;
}

// Writes one argument in a form that can be pasted back into a shell: bare when it holds only
// plain characters, otherwise in double quotes with escapes.
void dump_argument(FILE *f, const char *a)
{
    // Unsigned bytes matter twice: those above 127 compare as greater than '~', and %02x prints
    // them as two digits instead of a sign-extended value.
    const unsigned char *p;
    for (p = reinterpret_cast<const unsigned char *>(a); *p; p++)
        if (!((*p >= '+' && *p <= ':') || (*p >= '@' && *p <= 'Z') || *p == '_' || (*p >= 'a' && *p <= 'z')))
            break;
    // The scan reached the end, so no character needs quoting. An empty argument also gets there,
    // but must be written as "" or it would vanish from the line, hence the test on *a.
    if (!*p && *a) {
        fputs(a, f);
        return;
    }
    fputc('"', f);
    for (p = reinterpret_cast<const unsigned char *>(a); *p; p++) {
        // These four characters keep a special meaning inside double quotes in a shell, so a
        // backslash goes before them. Control and non-ASCII bytes become \x and two hex digits,
        // for instance a tab as \x09.
        if (*p == '\\' || *p == '"' || *p == '$' || *p == '`')
            fprintf(f, "\\%c", *p);
        else if (*p < ' ' || *p > '~')
            fprintf(f, "\\x%02x", *p);
        else
            fputc(*p, f);
    }
    fputc('"', f);
}

// ---------------------------------------------------------------------------
// Log level and report

int opt_loglevel(void *, const char *, const char *arg)
{
    // Parses "[flags+]level". The loop takes the words "repeat" and "level", each with an optional
    // + or -, and what is left must be a level name or a number. "repeat+level+verbose" clears the
    // flags, allows repeated lines, turns on the level prefix and then picks the verbose level.
    static const struct {
        const char *name;
        int level;
    } log_levels[] = {
        {"quiet", AV_LOG_QUIET},     {"panic", AV_LOG_PANIC}, {"fatal", AV_LOG_FATAL},
        {"error", AV_LOG_ERROR},     {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
        {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG}, {"trace", AV_LOG_TRACE},
    };
    int flags = av_log_get_flags();
    int level = av_log_get_level();
    int i = 0;

    while (*arg) {
        const char *token = arg;
        int cmd = 0;
        if (*token == '+' || *token == '-')
            cmd = *token++;
        // Only the first word can clear the flags, and only without a sign: "level" sets exactly
        // that flag, while "+level" adds it to the current ones.
        if (!i && !cmd)
            flags = 0; // no relative prefix: the flags are built from nothing
        if (!strncmp(token, "repeat", 6)) {
            // The sense is inverted because the library flag says to skip repeats: "-repeat" sets
            // it and "repeat" clears it.
            if (cmd == '-')
                flags |= AV_LOG_SKIP_REPEATED;
            else
                flags &= ~AV_LOG_SKIP_REPEATED;
            arg = token + 6;
        } else if (!strncmp(token, "level", 5)) {
            if (cmd == '-')
                flags &= ~AV_LOG_PRINT_LEVEL;
            else
                flags |= AV_LOG_PRINT_LEVEL;
            arg = token + 5;
        } else {
            // Not a flag word. arg hasn't moved, so a sign read into cmd is still there for the
            // level parsing below.
            break;
        }
        // Counts the flag words taken; zero tells the code below that only a level was given.
        i++;
    }
    if (*arg) {
        // A '+' is just a separator and is dropped. A '-' stays, because it can be the sign of a
        // number: "-8" has to reach strtol whole.
        if (*arg == '+')
            arg++;
        else if (!i)
            flags = av_log_get_flags(); // a level alone keeps the flags

        bool found = false;
        for (const auto &l : log_levels) {
            if (!strcmp(l.name, arg)) {
                level = l.level;
                found = true;
                break;
            }
        }
        if (!found) {
            char *tail;
            errno = 0;
            // No name matched, so a number is tried. Trailing characters, an empty string after a
            // lone '+', overflow of long and values outside int are all refused.
            long v = strtol(arg, &tail, 10);
            if (*tail || !*arg || errno || v < INT_MIN || v > INT_MAX) {
                av_log(nullptr, AV_LOG_FATAL, "Invalid loglevel \"%s\". Possible levels are numbers or:\n", arg);
                for (const auto &l : log_levels)
                    av_log(nullptr, AV_LOG_FATAL, "\"%s\"\n", l.name);
                exit_program(1);
            }
            level = static_cast<int>(v);
        }
    }
    // Applied only after the whole argument has parsed, so a rejected value leaves both the flags
    // and the level as they were.
    av_log_set_flags(flags);
    av_log_set_level(level);
    return 0;
}

// The log callback in place while a report is open. It hands the line to the earlier callback
// first and then writes it to the report under the report's own level, so the file can hold more
// detail than the console.
void log_callback_report(void *ptr, int level, const char *fmt, va_list vl)
{
    va_list vl2;
    // Forwarding consumes vl, and a va_list can't be read twice, so the report formats from its
    // own copy.
    va_copy(vl2, vl);
    LogCallback forward = g_report_forward;
    // Forwarding to itself would recurse without end; the library default takes over in that case
    // and when nothing was saved.
    if (!forward || forward == log_callback_report)
        forward = av_log_default_callback;
    forward(ptr, level, fmt, vl);

    // Held from reading the owner until the flush, so close_report_file can't close the file in
    // the middle of a write. The forward call stays outside, which keeps the earlier callback from
    // running under this lock.
    pthread_mutex_lock(&g_report_lock);
    CmdutilsState *s = g_report_owner;
    if (s && s->report_file) {
        char line[1024];
        // Formatted before the level test on purpose: skipped lines must update the prefix state
        // too, or the next written line could gain or lose its prefix. Text beyond 1023 characters
        // is cut.
        av_log_format_line(ptr, level, fmt, vl2, line, sizeof(line), &g_report_print_prefix);
        if (level <= s->report_file_level) {
            // Masking allocates, so it is done only for lines that contain a URL marker.
            if (!strstr(line, "://")) {
                fputs(line, s->report_file);
            } else {
                // Nothing may leave a library callback; a line that cannot be
                // masked is not written.
                try {
                    fputs(mask_url_passwords(line).c_str(), s->report_file);
                } catch (...) {
                }
            }
            // Flushed line by line so the report is complete up to the last message if the process
            // dies.
            fflush(s->report_file);
        }
    }
    pthread_mutex_unlock(&g_report_lock);
    va_end(vl2);
}

namespace {

// Expands %p to the program name, %t to the date and time and %% to a percent sign. Any other
// letter after % is dropped together with the %, and a lone % at the end stops the expansion.
void expand_filename_template(AVBPrint *bp, const char *tmpl, const struct tm *tm)
{
    int c;
    while ((c = *tmpl++)) {
        if (c == '%') {
            if (!(c = *tmpl++))
                break;
            switch (c) {
            case 'p':
                av_bprintf(bp, "%s", program_name);
                break;
            case 't':
                // tm_year counts from 1900 and tm_mon from 0, hence the additions; January prints
                // as 01. With fixed widths, file names sort in order of time.
                av_bprintf(bp, "%04d%02d%02d-%02d%02d%02d", tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday,
                           tm->tm_hour, tm->tm_min, tm->tm_sec);
                break;
            case '%':
                av_bprint_chars(bp, static_cast<char>(c), 1);
                break;
            default:
                break;
            }
        } else {
            av_bprint_chars(bp, static_cast<char>(c), 1);
        }
    }
}

// The command line parse_loglevel opens the report for: the report must
// overwrite none of the files it reads.
thread_local int g_report_argc = 0;
// Null outside parse_loglevel, which tells init_report that there is no command line to check the
// report name against. Thread-local, so parallel callers don't see each other's arguments.
thread_local char **g_report_argv = nullptr;

// Publishes the command line for the length of a scope. The destructor clears the pointer even
// when init_report leaves by an exception; the count may stay, since it is read only when the
// pointer is set.
struct ReportArgv {
    ReportArgv(int argc, char **argv)
    {
        g_report_argc = argc;
        g_report_argv = argv;
    }
    ~ReportArgv() { g_report_argv = nullptr; }
};

} // namespace

// Opens the report described by env, a list such as "file=%p.log:level=32", or one with default
// settings when env is null. Returns 0 or a negative AVERROR code.
int init_report(const char *env)
{
    CmdutilsState &s = cmdutils_state();
    // At most one report per state: with one already open, a later request succeeds without
    // reading env or changing anything.
    if (s.report_file)
        return 0;

    time_t now = time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);

    char *filename_template = nullptr;
    int count = 0;
    // av_opt_get_key_value allocates key and val and advances env to the separator, which is then
    // skipped. Both strings belong to this loop and are released at its end.
    while (env && *env) {
        char *key = nullptr, *val = nullptr;
        int ret = av_opt_get_key_value(&env, "=", ":", 0, &key, &val);
        if (ret < 0) {
            // Silent when the very first pair fails to parse: a value like "1" then simply asks
            // for a report with default settings. After at least one good pair the failure is
            // reported.
            if (count)
                av_log(nullptr, AV_LOG_ERROR, "Failed to parse FFREPORT environment variable: %s\n",
                       av_err2str(ret));
            break;
        }
        if (*env)
            env++;
        count++;
        if (!strcmp(key, "file")) {
            // The last "file" wins. Ownership of val passes to filename_template, and val is set
            // to null so that the av_free below does nothing.
            av_free(filename_template);
            filename_template = val;
            val = nullptr;
        } else if (!strcmp(key, "level")) {
            char *tail;
            errno = 0;
            long level = strtol(val, &tail, 10);
            if (*tail || !*val || errno || level < INT_MIN || level > INT_MAX) {
                // Released by hand because exit_program doesn't return, and in the engine it
                // throws past these raw pointers.
                av_free(key);
                av_free(val);
                av_free(filename_template);
                av_log(nullptr, AV_LOG_FATAL, "Invalid report file level\n");
                exit_program(1);
            }
            s.report_file_level = static_cast<int>(level);
        } else {
            av_log(nullptr, AV_LOG_ERROR, "Unknown key '%s' in FFREPORT\n", key);
        }
        av_free(val);
        av_free(key);
    }

    AVBPrint filename;
    av_bprint_init(&filename, 0, AV_BPRINT_SIZE_AUTOMATIC);
    expand_filename_template(&filename, filename_template ? filename_template : "%p-%t.log", &tm);
    av_free(filename_template);
    // The buffer truncates when memory runs out; opening a shortened name could hit a different
    // file, so this ends with ENOMEM.
    if (!av_bprint_is_complete(&filename)) {
        av_log(nullptr, AV_LOG_ERROR, "Out of memory building report file name\n");
        av_bprint_finalize(&filename, nullptr);
        return AVERROR(ENOMEM);
    }

    // Copied so the print buffer can be released at once; from here on, the string cleans up after
    // itself even if a call below leaves by an exception.
    const std::string name = filename.str;
    av_bprint_finalize(&filename, nullptr);
    // Has to come before fopen, whose "w" mode empties an existing file. Without a published
    // command line the check is skipped.
    if (g_report_argv)
        assert_report_is_no_input(name.c_str(), g_report_argc, g_report_argv);
    FILE *f = fopen(name.c_str(), "w");
    if (!f) {
        // Saved first, since logging can itself change errno.
        int err = errno;
        av_log(nullptr, AV_LOG_ERROR, "Failed to open report \"%s\": %s\n", name.c_str(), strerror(err));
        return AVERROR(err);
    }

    note_report_file(name.c_str());
    // File, owner and prefix state change together under the lock, and the callback is installed
    // only afterwards, so its first call finds a complete report.
    pthread_mutex_lock(&g_report_lock);
    s.report_file = f;
    g_report_owner = &s;
    g_report_print_prefix = 1;
    pthread_mutex_unlock(&g_report_lock);
    LogCallback previous = current_log_callback();
    // If the report callback is already installed, the saved target is kept; storing the report
    // callback here would make it its own target.
    if (previous != log_callback_report)
        g_report_forward = previous;
    set_log_callback(log_callback_report);

    // Sent after the callback is in place, so this header is the first thing in the report as well
    // as a normal log message.
    av_log(nullptr, AV_LOG_INFO,
           "%s started on %04d-%02d-%02d at %02d:%02d:%02d\n"
           "Report written to \"%s\"\n",
           program_name, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
           name.c_str());
    return 0;
}

// Ends the current state's report and takes the report callback out again. Calling it with no
// report open is harmless: the file pointer is null and the callback is changed only if it is the
// report's.
void close_report_file()
{
    CmdutilsState &s = cmdutils_state();
    pthread_mutex_lock(&g_report_lock);
    // The pointer is taken and cleared under the lock; after that no callback can reach the file,
    // so fclose may run outside it.
    FILE *f = s.report_file;
    s.report_file = nullptr;
    if (f)
        note_report_file(nullptr);
    // Another state may own the report that is receiving lines; its ownership is left alone.
    if (g_report_owner == &s)
        g_report_owner = nullptr;
    g_report_print_prefix = 1;
    pthread_mutex_unlock(&g_report_lock);
    // If something else has replaced the report callback in the meantime, that choice stands.
    if (current_log_callback() == log_callback_report)
        set_log_callback(g_report_forward ? g_report_forward : av_log_default_callback);
    g_report_forward = nullptr;
    if (f)
        fclose(f);
}

int opt_report(const char *)
{
    // Null selects the default name and level. When parse_loglevel has already opened the report
    // for this option, init_report returns at once.
    return init_report(nullptr);
}

// Runs over the raw arguments ahead of normal parsing, so the log level and the report already
// apply to messages from the parsing itself.
void parse_loglevel(int argc, char **argv, const OptionDef *options)
{
    check_options(options);

    // locate_option gives the position of the option, with 0 for not found, as index 0 is the
    // program name. "v" is looked up only when "loglevel" is absent.
    int idx = locate_option(argc, argv, options, "loglevel");
    if (!idx)
        idx = locate_option(argc, argv, options, "v");
    // The option may be the last argument, so the value's existence is checked before it is read.
    if (idx && idx + 1 < argc && argv[idx + 1])
        opt_loglevel(nullptr, "loglevel", argv[idx + 1]);

    idx = locate_option(argc, argv, options, "report");
    const char *env = getenv("FFREPORT");
    // Either the environment variable or the option is enough. With the option alone env is null,
    // which init_report accepts.
    if (env || idx) {
        ReportArgv command_line(argc, argv);
        init_report(env);
        CmdutilsState &s = cmdutils_state();
        // The result of init_report isn't used; whether a file is open decides. A report that
        // can't be opened has been logged and doesn't stop the run.
        if (s.report_file) {
            // Keeps log lines from other threads out of the middle of the command line block.
            pthread_mutex_lock(&g_report_lock);
            fprintf(s.report_file, "Command line:\n");
            for (int i = 0; i < argc; i++) {
                // Passwords are masked before quoting, because quoting rewrites characters and
                // could hide the URL from the mask.
                dump_argument(s.report_file, mask_url_passwords(argv[i]).c_str());
                fputc(i < argc - 1 ? ' ' : '\n', s.report_file);
            }
            fflush(s.report_file);
            pthread_mutex_unlock(&g_report_lock);
        }
    }
}

// ---------------------------------------------------------------------------
// Common option handlers

int opt_max_alloc(void *, const char *, const char *arg)
{
    char *tail;
    // strtoll signals overflow only through errno, so it has to be cleared first. Trailing
    // characters are refused as well: "10k" isn't read as 10.
    errno = 0;
    long long max = strtoll(arg, &tail, 10);
    if (*tail || !*arg || errno) {
        av_log(nullptr, AV_LOG_FATAL, "Invalid max_alloc \"%s\".\n", arg);
        exit_program(1);
    }
    av_max_alloc(static_cast<size_t>(max));
    g_max_alloc_changed = true;
    return 0;
}

int opt_cpuflags(void *, const char *, const char *arg)
{
    // Starts from the flags in force, which gives av_parse_cpu_caps a base for relative values. On
    // a parse error nothing has been forced yet, and the error code goes back to the caller.
    unsigned flags = static_cast<unsigned>(av_get_cpu_flags());
    int ret = av_parse_cpu_caps(&flags, arg);
    if (ret < 0)
        return ret;
    av_force_cpu_flags(static_cast<int>(flags));
    g_cpu_flags_forced = true;
    return 0;
}

int opt_timelimit(void *, const char *opt, const char *)
{
    // A CPU time limit would end the whole application, not just the run.
    av_log(nullptr, AV_LOG_WARNING, "-%s not implemented on this OS\n", opt);
    // Reports success, so command lines that carry the option still run.
    return 0;
}

// Undoes opt_max_alloc and opt_cpuflags, whose settings live in the library and would otherwise
// carry over into the next run in the same process.
void reset_common_options()
{
    if (g_max_alloc_changed) {
        // INT_MAX is the library's own default limit.
        av_max_alloc(INT_MAX);
        g_max_alloc_changed = false;
    }
    if (g_cpu_flags_forced) {
        // -1 ends the forcing, and the library detects the CPU's features again.
        av_force_cpu_flags(-1);
        g_cpu_flags_forced = false;
    }
}

// ---------------------------------------------------------------------------
// Utilities

void print_error(const char *filename, int err)
{
    char errbuf[128];
    const char *errbuf_ptr = errbuf;
    // A negative result means av_strerror has no text for this code; the code is then turned back
    // into an errno value for strerror.
    if (av_strerror(err, errbuf, sizeof(errbuf)) < 0)
        errbuf_ptr = strerror(AVUNERROR(err));
    av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", filename, errbuf_ptr);
}

// Only the first character decides: "yes" gives 1, while " y", an empty line and end of input give
// 0.
int read_yesno()
{
    int c = getchar();
    int yesno = (av_toupper(c) == 'Y');
    // Drains the rest of the line, so leftover characters aren't taken as the answer to the next
    // question.
    while (c != '\n' && c != EOF)
        c = getchar();
    return yesno;
}

// Tries XDG_DATA_HOME, then HOME. A relative path is treated like an unset variable, since it
// would depend on the working directory. An empty result means that neither was usable, which
// callers must check.
std::string orvandel_preset_dir()
{
    const char *xdg = getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/orvandel/presets";
    const char *home = getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/share/orvandel/presets";
    return std::string();
}

namespace {

// Folder of the running program, or empty.
std::string program_folder()
{
    char path[PATH_MAX];
    // readlink adds no terminator, so one byte is held back for it and set by hand.
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return std::string();
    path[n] = 0;
    char *ls = strrchr(path, '/');
    // For "/opt/app/bin/tool" the result is "/opt/app/bin". A program directly under the root
    // gives an empty result, like a failed lookup.
    if (!ls || ls == path)
        return std::string();
    *ls = 0;
    return std::string(path);
}

} // namespace

// Opens a preset for reading and leaves the path it tried last in filename, so on success that
// names the opened file. The caller closes the returned file. If no base folder is set, the result
// is null and filename isn't written.
FILE *get_preset_file(char *filename, size_t filename_size, const char *preset_name, int is_path,
                      const char *codec_name)
{
    FILE *f = nullptr;
    if (is_path) {
        av_strlcpy(filename, preset_name, filename_size);
        return fopen(filename, "r");
    }
    std::string exe = program_folder();
    if (!exe.empty())
        exe += "/ffpresets";
    // base[2] points into exe, so that string must stay alive and unchanged until the loop is
    // done.
    const char *base[3] = {getenv("FFMPEG_DATADIR"), getenv("HOME"), exe.empty() ? nullptr : exe.c_str()};

    for (int i = 0; i < 3 && !f; i++) {
        if (!base[i] || !*base[i])
            continue;
        // Only the HOME entry gets the hidden subfolder. With HOME=/home/u, preset "fast" and
        // codec "libx264", the tries are /home/u/.ffmpeg/fast.ffpreset and then
        // /home/u/.ffmpeg/libx264-fast.ffpreset.
        const char *sub = i != 1 ? "" : "/.ffmpeg";
        snprintf(filename, filename_size, "%s%s/%s.ffpreset", base[i], sub, preset_name);
        f = fopen(filename, "r");
        if (!f && codec_name) {
            snprintf(filename, filename_size, "%s%s/%s-%s.ffpreset", base[i], sub, codec_name, preset_name);
            f = fopen(filename, "r");
        }
    }
    return f;
}

// ---------------------------------------------------------------------------
// Banner, version, licence

void show_banner(int, char **, const OptionDef *) {}

int show_version(void *, const char *, const char *)
{
    HelpLogCallback help;
    return 0;
}

int show_buildconf(void *, const char *, const char *)
{
    printf("\n  configuration:\n    %s\n", avcodec_configuration());
    return 0;
}

int show_license(void *, const char *, const char *)
{
    printf("%s is the conversion engine of Orvandel.\n"
           "It is built on the FFmpeg libraries, used under their licence: %s.\n",
           program_name, avcodec_license());
    return 0;
}

// ---------------------------------------------------------------------------
// Help

void show_help_options(const OptionDef *options, const char *msg, int req_flags, int rej_flags, int alt_flags)
{
    bool first = true;
    for (const OptionDef *po = options; po->name; po++) {
        // An option is listed when it has all of req_flags, at least one of alt_flags (if any are
        // given) and none of rej_flags. With req 0x4 and alt 0x30, flags 0x15 pass, while 0x11
        // lacks 0x4 and is skipped.
        if ((po->flags & req_flags) != req_flags || (alt_flags && !(po->flags & alt_flags)) ||
            (po->flags & rej_flags))
            continue;
        // The heading waits for the first match, so an empty group prints no title.
        if (first) {
            printf("%s\n", msg);
            first = false;
        }
        char buf[64];
        av_strlcpy(buf, po->name, sizeof(buf));
        if (po->argname) {
            av_strlcat(buf, " ", sizeof(buf));
            av_strlcat(buf, po->argname, sizeof(buf));
        }
        printf("-%-17s  %s\n", buf, po->help);
    }
    printf("\n");
}

void show_help_children(const AVClass *cls, int flags)
{
    if (cls->option) {
        // The function expects an object whose first member is an AVClass pointer, and the address
        // of cls looks just like that. It prints through av_log, which is why show_help installs
        // its own callback first.
        av_opt_show2(&cls, nullptr, flags, 0);
        printf("\n");
    }
    void *iter = nullptr;
    const AVClass *child;
    // Descends into nested classes, so options of inner components appear after those of their
    // parent.
    while ((child = av_opt_child_class_iterate(cls, &iter)))
        show_help_children(child, flags);
}

namespace {

char media_type_char(enum AVMediaType type)
{
    switch (type) {
    case AVMEDIA_TYPE_VIDEO:
        return 'V';
    case AVMEDIA_TYPE_AUDIO:
        return 'A';
    case AVMEDIA_TYPE_DATA:
        return 'D';
    case AVMEDIA_TYPE_SUBTITLE:
        return 'S';
    case AVMEDIA_TYPE_ATTACHMENT:
        return 'T';
    default:
        return '?';
    }
}

// Steps through all registered codecs and returns the next encoder or decoder for id. iter holds
// the position between calls: start with null, and pass the same variable until the result is
// null.
const AVCodec *next_codec_for_id(enum AVCodecID id, void **iter, int encoder)
{
    const AVCodec *c;
    while ((c = av_codec_iterate(iter))) {
        if (c->id == id && (encoder ? av_codec_is_encoder(c) : av_codec_is_decoder(c)))
            return c;
    }
    return nullptr;
}

void print_codec(const AVCodec *c)
{
    int encoder = av_codec_is_encoder(c);

    printf("%s %s [%s]:\n", encoder ? "Encoder" : "Decoder", c->name, c->long_name ? c->long_name : "");
    printf("    General capabilities: ");
    const struct {
        int bit;
        const char *word;
    } caps[] = {
        {AV_CODEC_CAP_DRAW_HORIZ_BAND, "horizband "},
        {AV_CODEC_CAP_DR1, "dr1 "},
        {AV_CODEC_CAP_TRUNCATED, "trunc "},
        {AV_CODEC_CAP_DELAY, "delay "},
        {AV_CODEC_CAP_SMALL_LAST_FRAME, "small "},
        {AV_CODEC_CAP_SUBFRAMES, "subframes "},
        {AV_CODEC_CAP_EXPERIMENTAL, "exp "},
        {AV_CODEC_CAP_CHANNEL_CONF, "chconf "},
        {AV_CODEC_CAP_PARAM_CHANGE, "paramchange "},
        {AV_CODEC_CAP_VARIABLE_FRAME_SIZE, "variable "},
        {AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS | AV_CODEC_CAP_OTHER_THREADS, "threads "},
    };
    // The last table entry combines three bits, and any one of them prints "threads". The exact
    // kind follows in the next section for video and audio.
    for (const auto &cap : caps)
        if (c->capabilities & cap.bit)
            printf("%s", cap.word);
    if (!c->capabilities)
        printf("none");
    printf("\n");

    if (c->type == AVMEDIA_TYPE_VIDEO || c->type == AVMEDIA_TYPE_AUDIO) {
        printf("    Threading capabilities: ");
        switch (c->capabilities &
                (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS | AV_CODEC_CAP_OTHER_THREADS)) {
        case AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS:
            printf("frame and slice");
            break;
        case AV_CODEC_CAP_FRAME_THREADS:
            printf("frame");
            break;
        case AV_CODEC_CAP_SLICE_THREADS:
            printf("slice");
            break;
        case AV_CODEC_CAP_OTHER_THREADS:
            printf("auto");
            break;
        default:
            printf("none");
            break;
        }
        printf("\n");
    }

    // The lists below are optional, and a null pointer skips the section. Each has its own end
    // mark: a zero numerator, the NONE format, a zero rate or a layout with no channels.
    if (c->supported_framerates) {
        printf("    Supported framerates:");
        for (const AVRational *fps = c->supported_framerates; fps->num; fps++)
            printf(" %d/%d", fps->num, fps->den);
        printf("\n");
    }
    if (c->pix_fmts) {
        printf("    Supported pixel formats:");
        for (const enum AVPixelFormat *p = c->pix_fmts; *p != AV_PIX_FMT_NONE; p++) {
            const char *name = av_get_pix_fmt_name(*p);
            printf(" %s", name ? name : "?");
        }
        printf("\n");
    }
    if (c->supported_samplerates) {
        printf("    Supported sample rates:");
        for (const int *r = c->supported_samplerates; *r; r++)
            printf(" %d", *r);
        printf("\n");
    }
    if (c->sample_fmts) {
        printf("    Supported sample formats:");
        for (const enum AVSampleFormat *f = c->sample_fmts; *f != AV_SAMPLE_FMT_NONE; f++) {
            const char *name = av_get_sample_fmt_name(*f);
            printf(" %s", name ? name : "?");
        }
        printf("\n");
    }
    if (c->ch_layouts) {
        printf("    Supported channel layouts:");
        for (const AVChannelLayout *l = c->ch_layouts; l->nb_channels; l++) {
            char name[128];
            if (av_channel_layout_describe(l, name, sizeof(name)) < 0)
                snprintf(name, sizeof(name), "?");
            printf(" %s", name);
        }
        printf("\n");
    }
    if (c->priv_class)
        show_help_children(c->priv_class, AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_DECODING_PARAM);
}

// Accepts the name of one implementation or of a coding format. An exact implementation name wins
// and prints alone; otherwise the descriptor is looked up and every matching codec is printed.
// Asking for the encoder "h264" can thus list libx264.
void show_help_codec(const char *name, int encoder)
{
    if (!name) {
        av_log(nullptr, AV_LOG_ERROR, "No codec name specified.\n");
        return;
    }
    const AVCodec *codec = encoder ? avcodec_find_encoder_by_name(name) : avcodec_find_decoder_by_name(name);
    if (codec) {
        print_codec(codec);
        return;
    }
    const AVCodecDescriptor *desc = avcodec_descriptor_get_by_name(name);
    if (desc) {
        void *iter = nullptr;
        bool printed = false;
        while ((codec = next_codec_for_id(desc->id, &iter, encoder))) {
            printed = true;
            print_codec(codec);
        }
        if (!printed)
            av_log(nullptr, AV_LOG_ERROR,
                   "Codec '%s' is known to FFmpeg, but no %s for it are available. FFmpeg might need to be "
                   "recompiled with additional external libraries.\n",
                   name, encoder ? "encoders" : "decoders");
    } else {
        av_log(nullptr, AV_LOG_ERROR, "Codec '%s' is not recognized by FFmpeg.\n", name);
    }
}

void show_help_demuxer(const char *name)
{
    const AVInputFormat *fmt = name ? av_find_input_format(name) : nullptr;
    if (!fmt) {
        av_log(nullptr, AV_LOG_ERROR, "Unknown format '%s'.\n", name ? name : "");
        return;
    }
    printf("Demuxer %s [%s]:\n", fmt->name, fmt->long_name ? fmt->long_name : "");
    if (fmt->extensions)
        printf("    Common extensions: %s.\n", fmt->extensions);
    if (fmt->priv_class)
        show_help_children(fmt->priv_class, AV_OPT_FLAG_DECODING_PARAM);
}

void show_help_muxer(const char *name)
{
    const AVOutputFormat *fmt = name ? av_guess_format(name, nullptr, nullptr) : nullptr;
    if (!fmt) {
        av_log(nullptr, AV_LOG_ERROR, "Unknown format '%s'.\n", name ? name : "");
        return;
    }
    printf("Muxer %s [%s]:\n", fmt->name, fmt->long_name ? fmt->long_name : "");
    if (fmt->extensions)
        printf("    Common extensions: %s.\n", fmt->extensions);
    if (fmt->mime_type)
        printf("    Mime type: %s.\n", fmt->mime_type);
    const AVCodecDescriptor *desc;
    // desc is assigned inside the condition, so the name is printed only when the muxer has a
    // default codec and a descriptor for it exists.
    if (fmt->video_codec != AV_CODEC_ID_NONE && (desc = avcodec_descriptor_get(fmt->video_codec)))
        printf("    Default video codec: %s.\n", desc->name);
    if (fmt->audio_codec != AV_CODEC_ID_NONE && (desc = avcodec_descriptor_get(fmt->audio_codec)))
        printf("    Default audio codec: %s.\n", desc->name);
    if (fmt->subtitle_codec != AV_CODEC_ID_NONE && (desc = avcodec_descriptor_get(fmt->subtitle_codec)))
        printf("    Default subtitle codec: %s.\n", desc->name);
    if (fmt->priv_class)
        show_help_children(fmt->priv_class, AV_OPT_FLAG_ENCODING_PARAM);
}

void show_help_bsf(const char *name)
{
    const AVBitStreamFilter *bsf = name ? av_bsf_get_by_name(name) : nullptr;
    if (!bsf) {
        av_log(nullptr, AV_LOG_ERROR, "Unknown bit stream filter '%s'.\n", name ? name : "");
        return;
    }
    printf("Bit stream filter %s\n", bsf->name);
    if (bsf->codec_ids) {
        printf("    Supported codecs:");
        for (const enum AVCodecID *id = bsf->codec_ids; *id != AV_CODEC_ID_NONE; id++)
            printf(" %s", avcodec_get_name(*id));
        printf("\n");
    }
    if (bsf->priv_class)
        show_help_children(bsf->priv_class, AV_OPT_FLAG_BSF_PARAM);
}

} // namespace

int show_help(void *, const char *, const char *arg)
{
    HelpLogCallback help;
    // The argument is const, so the text is copied before '=' is overwritten. "encoder=libx264"
    // becomes the topic "encoder" and par "libx264"; without '=' par stays null, and the printers
    // below handle that. t and par point into this copy.
    char *topic = av_strdup(arg ? arg : "");
    if (!topic)
        return AVERROR(ENOMEM);
    AvPtr<char> topic_owner(topic);
    char *par = strchr(topic, '=');
    if (par)
        *par++ = 0;
    const char *t = topic;

    if (!*t)
        show_help_default(t, par);
    else if (!strcmp(t, "decoder"))
        show_help_codec(par, 0);
    else if (!strcmp(t, "encoder"))
        show_help_codec(par, 1);
    else if (!strcmp(t, "demuxer"))
        show_help_demuxer(par);
    else if (!strcmp(t, "muxer"))
        show_help_muxer(par);
    else if (!strcmp(t, "bsf"))
        show_help_bsf(par);
    else
        show_help_default(t, par);
    return 0;
}

// ---------------------------------------------------------------------------
// Listings

namespace {

enum class Which { both, muxers, demuxers };

bool is_device(const AVClass *avclass)
{
    return avclass && (AV_IS_INPUT_DEVICE(avclass->category) || AV_IS_OUTPUT_DEVICE(avclass->category));
}

// Prints an alphabetical list without building one: each pass over the registries picks the
// smallest name greater than the last one printed. A name known as both muxer and demuxer comes
// out once, with both letters.
int show_formats_devices(bool device_only, Which which)
{
    printf("%s\n"
           " D. = Demuxing supported\n"
           " .E = Muxing supported\n"
           " --\n",
           device_only ? "Devices:" : "File formats:");
    // Starting bound for the comparison; a name has to sort after it to be listed.
    const char *last_name = "000";
    for (;;) {
        bool decode = false, encode = false;
        const char *name = nullptr, *long_name = nullptr;
        void *iter = nullptr;
        if (which != Which::demuxers) {
            const AVOutputFormat *ofmt;
            while ((ofmt = av_muxer_iterate(&iter))) {
                if (device_only && !is_device(ofmt->priv_class))
                    continue;
                if ((!name || strcmp(ofmt->name, name) < 0) && strcmp(ofmt->name, last_name) > 0) {
                    name = ofmt->name;
                    long_name = ofmt->long_name;
                    encode = true;
                }
            }
        }
        // Muxers and demuxers are separate registries, so the walk has to start again from null.
        iter = nullptr;
        if (which != Which::muxers) {
            const AVInputFormat *ifmt;
            while ((ifmt = av_demuxer_iterate(&iter))) {
                if (device_only && !is_device(ifmt->priv_class))
                    continue;
                // A demuxer with a smaller name replaces the muxer found above, so encode is
                // cleared. With muxers avi and mp4 and demuxers aac and avi, the passes print aac
                // as D, avi as DE and mp4 as E.
                if ((!name || strcmp(ifmt->name, name) < 0) && strcmp(ifmt->name, last_name) > 0) {
                    name = ifmt->name;
                    long_name = ifmt->long_name;
                    encode = false;
                }
                if (name && !strcmp(ifmt->name, name))
                    decode = true;
            }
        }
        // Nothing sorts after last_name any more, so the list is complete.
        if (!name)
            break;
        last_name = name;
        printf(" %s%s %-15s %s\n", decode ? "D" : " ", encode ? "E" : " ", name, long_name ? long_name : " ");
    }
    return 0;
}

int compare_codec_desc(const void *a, const void *b)
{
    // The array holds pointers, and qsort passes the address of each element, hence the double
    // indirection.
    const AVCodecDescriptor *da = *static_cast<const AVCodecDescriptor *const *>(a);
    const AVCodecDescriptor *db = *static_cast<const AVCodecDescriptor *const *>(b);
    if (da->type != db->type)
        return da->type < db->type ? -1 : 1;
    return strcmp(da->name, db->name);
}

// Every codec descriptor, sorted by media type and name; the caller frees it.
unsigned get_codecs_sorted(const AVCodecDescriptor ***rcodecs)
{
    const AVCodecDescriptor *desc = nullptr;
    unsigned nb_codecs = 0;
    while ((desc = avcodec_descriptor_next(desc)))
        nb_codecs++;
    // Asks for at least one element, so a null result can only mean that memory ran out.
    const AVCodecDescriptor **codecs =
        static_cast<const AVCodecDescriptor **>(av_calloc(nb_codecs ? nb_codecs : 1, sizeof(*codecs)));
    if (!codecs) {
        av_log(nullptr, AV_LOG_ERROR, "Out of memory\n");
        exit_program(1);
    }
    unsigned i = 0;
    desc = nullptr;
    while ((desc = avcodec_descriptor_next(desc)) && i < nb_codecs)
        codecs[i++] = desc;
    qsort(codecs, i, sizeof(*codecs), compare_codec_desc);
    *rcodecs = codecs;
    return i;
}

void print_codecs_for_id(enum AVCodecID id, int encoder)
{
    void *iter = nullptr;
    const AVCodec *codec;
    printf(" (%s: ", encoder ? "encoders" : "decoders");
    while ((codec = next_codec_for_id(id, &iter, encoder)))
        printf("%s ", codec->name);
    printf(")");
}

int print_codecs(int encoder)
{
    const AVCodecDescriptor **codecs;
    unsigned nb_codecs = get_codecs_sorted(&codecs);

    printf("%s:\n"
           " V..... = Video\n"
           " A..... = Audio\n"
           " S..... = Subtitle\n"
           " .F.... = Frame-level multithreading\n"
           " ..S... = Slice-level multithreading\n"
           " ...X.. = Codec is experimental\n"
           " ....B. = Supports draw_horiz_band\n"
           " .....D = Supports direct rendering method 1\n"
           " ------\n",
           encoder ? "Encoders" : "Decoders");
    for (unsigned i = 0; i < nb_codecs; i++) {
        const AVCodecDescriptor *desc = codecs[i];
        const AVCodec *codec;
        // Reset for each descriptor, so every one searches the whole codec registry; this groups
        // the output by media type and format name.
        void *iter = nullptr;
        while ((codec = next_codec_for_id(desc->id, &iter, encoder))) {
            printf(" %c", media_type_char(desc->type));
            printf("%c", (codec->capabilities & AV_CODEC_CAP_FRAME_THREADS) ? 'F' : '.');
            printf("%c", (codec->capabilities & AV_CODEC_CAP_SLICE_THREADS) ? 'S' : '.');
            printf("%c", (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) ? 'X' : '.');
            printf("%c", (codec->capabilities & AV_CODEC_CAP_DRAW_HORIZ_BAND) ? 'B' : '.');
            printf("%c", (codec->capabilities & AV_CODEC_CAP_DR1) ? 'D' : '.');
            printf(" %-20s %s", codec->name, codec->long_name ? codec->long_name : "");
            // Shows the format when the implementation has another name: libx264 is followed by
            // "(codec h264)".
            if (strcmp(codec->name, desc->name))
                printf(" (codec %s)", desc->name);
            printf("\n");
        }
    }
    av_free(codecs);
    return 0;
}

} // namespace

int show_formats(void *, const char *, const char *)
{
    return show_formats_devices(false, Which::both);
}

int show_muxers(void *, const char *, const char *)
{
    return show_formats_devices(false, Which::muxers);
}

int show_demuxers(void *, const char *, const char *)
{
    return show_formats_devices(false, Which::demuxers);
}

int show_devices(void *, const char *, const char *)
{
    return show_formats_devices(true, Which::both);
}

int show_codecs(void *, const char *, const char *)
{
    const AVCodecDescriptor **codecs;
    unsigned nb_codecs = get_codecs_sorted(&codecs);

    printf("Codecs:\n"
           " D..... = Decoding supported\n"
           " .E.... = Encoding supported\n"
           " ..V... = Video codec\n"
           " ..A... = Audio codec\n"
           " ..S... = Subtitle codec\n"
           " ...I.. = Intra frame-only codec\n"
           " ....L. = Lossy compression\n"
           " .....S = Lossless compression\n"
           " -------\n");
    for (unsigned i = 0; i < nb_codecs; i++) {
        const AVCodecDescriptor *desc = codecs[i];
        if (strstr(desc->name, "_deprecated"))
            continue;
        printf(" ");
        printf("%c", avcodec_find_decoder(desc->id) ? 'D' : '.');
        printf("%c", avcodec_find_encoder(desc->id) ? 'E' : '.');
        printf("%c", media_type_char(desc->type));
        printf("%c", (desc->props & AV_CODEC_PROP_INTRA_ONLY) ? 'I' : '.');
        printf("%c", (desc->props & AV_CODEC_PROP_LOSSY) ? 'L' : '.');
        printf("%c", (desc->props & AV_CODEC_PROP_LOSSLESS) ? 'S' : '.');
        printf(" %-20s %s", desc->name, desc->long_name ? desc->long_name : "");

        // list the codecs only when their names differ from the descriptor's
        for (int encoder = 0; encoder < 2; encoder++) {
            void *iter = nullptr;
            const AVCodec *codec;
            while ((codec = next_codec_for_id(desc->id, &iter, encoder))) {
                // One differing name is enough: print_codecs_for_id then lists all codecs of this
                // descriptor with its own iterator, and the break keeps the list from being
                // printed again.
                if (strcmp(codec->name, desc->name)) {
                    print_codecs_for_id(desc->id, encoder);
                    break;
                }
            }
        }
        printf("\n");
    }
    av_free(codecs);
    return 0;
}

int show_decoders(void *, const char *, const char *)
{
    return print_codecs(0);
}

int show_encoders(void *, const char *, const char *)
{
    return print_codecs(1);
}

int show_bsfs(void *, const char *, const char *)
{
    const AVBitStreamFilter *bsf;
    void *opaque = nullptr;
    printf("Bitstream filters:\n");
    while ((bsf = av_bsf_iterate(&opaque)))
        printf("%s\n", bsf->name);
    printf("\n");
    return 0;
}

int show_protocols(void *, const char *, const char *)
{
    void *opaque = nullptr;
    const char *name;
    printf("Supported file protocols:\n"
           "Input:\n");
    while ((name = avio_enum_protocols(&opaque, 0)))
        printf("  %s\n", name);
    printf("Output:\n");
    // The second argument selects the direction, and the output list needs a fresh walk.
    opaque = nullptr;
    while ((name = avio_enum_protocols(&opaque, 1)))
        printf("  %s\n", name);
    return 0;
}

int show_filters(void *, const char *, const char *)
{
    printf("Filters:\n"
           "  T.. = Timeline support\n"
           "  .S. = Slice threading\n"
           "  ..C = Command support\n"
           "  A = Audio input/output\n"
           "  V = Video input/output\n"
           "  N = Dynamic number and/or type of input/output\n"
           "  | = Source or sink filter\n");
    const AVFilter *filter;
    void *opaque = nullptr;
    while ((filter = av_filter_iterate(&opaque))) {
        std::string descr;
        for (int i = 0; i < 2; i++) {
            if (i)
                descr += "->";
            const AVFilterPad *pad = i ? filter->outputs : filter->inputs;
            unsigned n = avfilter_filter_pad_count(filter, i);
            // One letter per pad, so overlay reads "VV->V". The length limit covers both sides
            // together, and the null check handles filters without a pad array.
            for (unsigned j = 0; pad && j < n && descr.size() < 60; j++)
                descr += media_type_char(avfilter_pad_get_type(pad, static_cast<int>(j)));
            // No fixed pads on this side: 'N' if the filter creates them at run time, '|' if it
            // has none at all, so the source anullsrc reads "|->A".
            if (!n) {
                bool dynamic = (!i && (filter->flags & AVFILTER_FLAG_DYNAMIC_INPUTS)) ||
                               (i && (filter->flags & AVFILTER_FLAG_DYNAMIC_OUTPUTS));
                descr += dynamic ? 'N' : '|';
            }
        }
        printf(" %c%c%c %-17s %-10s %s\n", (filter->flags & AVFILTER_FLAG_SUPPORT_TIMELINE) ? 'T' : '.',
               (filter->flags & AVFILTER_FLAG_SLICE_THREADS) ? 'S' : '.', filter->process_command ? 'C' : '.',
               filter->name, descr.c_str(), filter->description ? filter->description : "");
    }
    return 0;
}

int show_pix_fmts(void *, const char *, const char *)
{
    printf("Pixel formats:\n"
           "I.... = Supported Input  format for conversion\n"
           ".O... = Supported Output format for conversion\n"
           "..H.. = Hardware accelerated format\n"
           "...P. = Paletted format\n"
           "....B = Bitstream format\n"
           "FLAGS NAME            NB_COMPONENTS BITS_PER_PIXEL\n"
           "-----\n");
    const AVPixFmtDescriptor *desc = nullptr;
    while ((desc = av_pix_fmt_desc_next(desc))) {
        // The bit count is an average per pixel: yuv420p has 3 components and 12 bits, 8 for luma
        // and 2 for each quarter-size chroma plane.
        printf("%c%c%c%c%c %-16s       %d            %2d\n", '.', '.',
               (desc->flags & AV_PIX_FMT_FLAG_HWACCEL) ? 'H' : '.', (desc->flags & AV_PIX_FMT_FLAG_PAL) ? 'P' : '.',
               (desc->flags & AV_PIX_FMT_FLAG_BITSTREAM) ? 'B' : '.', desc->name, desc->nb_components,
               av_get_bits_per_pixel(desc));
    }
    return 0;
}

int show_layouts(void *, const char *, const char *)
{
    char name[128], descr[128];
    printf("Individual channels:\n"
           "NAME           DESCRIPTION\n");
    for (int i = 0; i < 63; i++) {
        av_channel_name(name, sizeof(name), static_cast<enum AVChannel>(i));
        // The library gives values without a name of their own a "USR" placeholder, which is what
        // the test looks for.
        if (strstr(name, "USR"))
            continue; // a channel bit without a name
        av_channel_description(descr, sizeof(descr), static_cast<enum AVChannel>(i));
        printf("%-14s %s\n", name, descr);
    }
    printf("\nStandard channel layouts:\n"
           "NAME           DECOMPOSITION\n");
    void *iter = nullptr;
    const AVChannelLayout *layout;
    while ((layout = av_channel_layout_standard(&iter))) {
        av_channel_layout_describe(layout, name, sizeof(name));
        printf("%-14s ", name);
        for (int i = 0; i < 63; i++) {
            // Gives the channel's position in the layout, or a negative value if it isn't part of
            // it. Position 0 gets no plus sign, so stereo prints as "FL+FR". descr is reused here
            // for the short channel name.
            int idx = av_channel_layout_index_from_channel(layout, static_cast<enum AVChannel>(i));
            if (idx >= 0) {
                av_channel_name(descr, sizeof(descr), static_cast<enum AVChannel>(i));
                printf("%s%s", idx ? "+" : "", descr);
            }
        }
        printf("\n");
    }
    return 0;
}

int show_sample_fmts(void *, const char *, const char *)
{
    char fmt_str[128];
    // Starts at -1 because av_get_sample_fmt_string returns the table's header line for a negative
    // format.
    for (int i = -1; i < AV_SAMPLE_FMT_NB; i++)
        printf("%s\n", av_get_sample_fmt_string(fmt_str, sizeof(fmt_str), static_cast<enum AVSampleFormat>(i)));
    return 0;
}
