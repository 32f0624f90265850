// The engine's option table, global settings, per-file option contexts,
// ffmpeg_parse_options and the handlers that rewrite or expand options.
#include "engine/ffmpeg_opt.h"
#include "engine/ffmpeg_opt_io.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

// ---------------------------------------------------------------------------
// Global option settings. One list gives both the start values and what
// reset_global_options() puts back at the start of every run.

#define ORV_GLOBAL_SETTINGS(X)                              \
    X(float, audio_drift_threshold, 0.1f)                   \
    X(float, dts_delta_threshold, 10.0f)                    \
    X(float, dts_error_threshold, 3600.0f * 30)             \
    X(int, audio_volume, 256)                               \
    X(int, audio_sync_method, 0)                            \
    X(int, video_sync_method, VSYNC_AUTO)                   \
    X(float, frame_drop_threshold, 0.0f)                    \
    X(int, do_benchmark, 0)                                 \
    X(int, do_benchmark_all, 0)                             \
    X(int, do_deinterlace, 0)                               \
    X(int, do_hex_dump, 0)                                  \
    X(int, do_pkt_dump, 0)                                  \
    X(int, copy_ts, 0)                                      \
    X(int, start_at_zero, 0)                                \
    X(int, copy_tb, -1)                                     \
    X(int, debug_ts, 0)                                     \
    X(int, exit_on_error, 0)                                \
    X(int, abort_on_flags, 0)                               \
    X(int, print_stats, -1)                                 \
    X(int, qp_hist, 0)                                      \
    X(int, stdin_interaction, 1)                            \
    X(int, frame_bits_per_raw_sample, 0)                    \
    X(float, max_error_rate, 2.0f / 3)                      \
    X(int, filter_nbthreads, 0)                             \
    X(int, filter_complex_nbthreads, 0)                     \
    X(int, vstats_version, 2)                               \
    X(int, file_overwrite, 0)                               \
    X(int, no_file_overwrite, 0)                            \
    X(int, ignore_unknown_streams, 0)                       \
    X(int, copy_unknown_streams, 0)                         \
    X(int, find_stream_info, 1)                             \
    X(int, intra_only, 0)                                   \
    X(int, do_psnr, 0)                                      \
    X(int, input_sync, 0)                                   \
    X(int, input_stream_potentially_available, 0)

// Turns each row of the list into a definition, so the row for audio_volume becomes "int
// audio_volume = 256;". A value changed in the list changes both the start value and the reset
// value.
#define ORV_DEFINE_SETTING(type, name, value) type name = value;
ORV_GLOBAL_SETTINGS(ORV_DEFINE_SETTING)
#undef ORV_DEFINE_SETTING

char *vstats_filename = nullptr;
// Like vstats_filename, this is either null or a string made by av_strdup() and owned by the
// variable. The handlers release the old string before they store a new one, so a literal must
// never be assigned here.
char *sdp_filename = nullptr;

// The option handlers write straight into these variables. Without the reset, a flag such as -y or
// -xerror from one run would still be set in the next one of the same process.
void reset_global_options()
{
#define ORV_RESET_SETTING(type, name, value) name = value;
    ORV_GLOBAL_SETTINGS(ORV_RESET_SETTING)
#undef ORV_RESET_SETTING
    av_freep(&vstats_filename);
    // av_freep() also clears the pointer. A dangling name would be freed a second time by the next
    // opt_sdp_file().
    av_freep(&sdp_filename);
    reset_common_options();
}

// ---------------------------------------------------------------------------
// Small helpers

namespace {

// Gives access to the option parser's shared state, of which this code uses the pending codec and
// format dictionaries.
CmdutilsState &st() { return cmdutils_state(); }

// Meant for handlers whose table row has OPT_PERFILE: they receive the context that open_files()
// gives to parse_optgroup(). The global options are parsed with a null context, so a handler for a
// global row must not look at it.
OptionsContext *ctx(void *optctx) { return static_cast<OptionsContext *>(optctx); }

// Routes a codec or format option into this file's dictionaries only, leaving
// the parser's pending dictionaries as they were.
int opt_default_new(OptionsContext *o, const char *opt, const char *arg)
{
    // The pending dictionaries are set aside and replaced by empty ones around the call. Whatever
    // opt_default() adds is then exactly what this one option produced.
    CmdutilsState &s = st();
    AVDictionary *cbak = s.codec_opts;
    AVDictionary *fbak = s.format_opts;
    s.codec_opts = nullptr;
    s.format_opts = nullptr;

    int ret = opt_default(nullptr, opt, arg);

    // Flags of 0 let the new value replace one that this file already has under the same key. A
    // failure of opt_default() does not return early, since the saved dictionaries must be put
    // back in that case as well.
    av_dict_copy(&o->g->codec_opts, s.codec_opts, 0);
    av_dict_copy(&o->g->format_opts, s.format_opts, 0);
    av_dict_free(&s.codec_opts);
    av_dict_free(&s.format_opts);
    // Without this the options still pending from the command line would be lost, and the state
    // would point at dictionaries that were just freed.
    s.codec_opts = cbak;
    s.format_opts = fbak;
    return ret;
}

// ---------------------------------------------------------------------------
// Handlers: renaming shortcuts

int opt_video_codec(void *optctx, const char *, const char *arg)
{
    // The value is parsed again under the long name and lands in the codec_names list with the
    // specifier "v", as if -codec:v had been typed. The other shortcuts below work the same way
    // and return what parse_option() reports.
    return parse_option(optctx, "codec:v", arg, options);
}

int opt_audio_codec(void *optctx, const char *, const char *arg)
{
    // The option name is ignored, so opt_target() and opt_preset() can call this directly with a
    // name of their own.
    return parse_option(optctx, "codec:a", arg, options);
}

int opt_subtitle_codec(void *optctx, const char *, const char *arg)
{
    // Reached from the -scodec row and from a "scodec" line in a preset file.
    return parse_option(optctx, "codec:s", arg, options);
}

int opt_data_codec(void *optctx, const char *, const char *arg)
{
    return parse_option(optctx, "codec:d", arg, options);
}

int opt_video_frames(void *optctx, const char *, const char *arg)
{
    // Ends up in the max_frames list, whose "frames" row is OPT_INT64, so the text is read as a
    // 64-bit number there and not here.
    return parse_option(optctx, "frames:v", arg, options);
}

int opt_audio_frames(void *optctx, const char *, const char *arg)
{
    return parse_option(optctx, "frames:a", arg, options);
}

int opt_data_frames(void *optctx, const char *, const char *arg)
{
    return parse_option(optctx, "frames:d", arg, options);
}

int opt_video_filters(void *optctx, const char *, const char *arg)
{
    // Shares the filters list with -filter, so -vf and -filter:v are two spellings of one setting
    // for a file.
    return parse_option(optctx, "filter:v", arg, options);
}

int opt_audio_filters(void *optctx, const char *, const char *arg)
{
    return parse_option(optctx, "filter:a", arg, options);
}

int opt_audio_qscale(void *optctx, const char *, const char *arg)
{
    // Stored as a double in the same qscale list that opt_qscale() fills through "q".
    return parse_option(optctx, "q:a", arg, options);
}

// vtag -> tag:v, vtag:0 -> tag:0:v, absf -> bsf:a
int opt_old2new(void *optctx, const char *opt, const char *arg)
{
    // The first letter moves to the end as the stream specifier, whatever letter it is. Only rows
    // whose name begins with the media type may use this handler: a row called "tag" would come
    // out as "ag:t".
    std::string name = std::string(opt + 1) + ":" + opt[0];
    return parse_option(optctx, name.c_str(), arg, options);
}

int opt_qscale(void *optctx, const char *opt, const char *arg)
{
    // A bare -qscale names no stream type and is taken as video after the warning. With a
    // specifier the rest of the name is kept, so "qscale:a:0" becomes "q:a:0" and needs no
    // warning.
    if (!strcmp(opt, "qscale")) {
        av_log(nullptr, AV_LOG_WARNING, "Please use -q:a or -q:v, -qscale is ambiguous\n");
        return parse_option(optctx, "q:v", arg, options);
    }
    // The row matched, so opt is "qscale" followed by ":..." here.
    std::string name = std::string("q") + (opt + strlen("qscale"));
    return parse_option(optctx, name.c_str(), arg, options);
}

// Bitrates go into the file's codec dictionary and not into a field of the context. "ab" is stored
// as "b:a" and a bare "b" as "b:v", while a name such as "b:a:1" is already a full key and is
// stored as it stands. With flags of 0 the last value given for a key wins.
int opt_bitrate(void *optctx, const char *opt, const char *arg)
{
    OptionsContext *o = ctx(optctx);
    if (!strcmp(opt, "ab"))
        return av_dict_set(&o->g->codec_opts, "b:a", arg, 0);
    if (!strcmp(opt, "b")) {
        av_log(nullptr, AV_LOG_WARNING, "Please use -b:a or -b:v, -b is ambiguous\n");
        return av_dict_set(&o->g->codec_opts, "b:v", arg, 0);
    }
    return av_dict_set(&o->g->codec_opts, opt, arg, 0);
}

// Follows the same pattern as opt_bitrate(): only the bare name is ambiguous and is taken as
// video, and "profile:a" goes into the codec dictionary unchanged.
int opt_profile(void *optctx, const char *opt, const char *arg)
{
    OptionsContext *o = ctx(optctx);
    if (!strcmp(opt, "profile")) {
        av_log(nullptr, AV_LOG_WARNING, "Please use -profile:a or -profile:v, -profile is ambiguous\n");
        return av_dict_set(&o->g->codec_opts, "profile:v", arg, 0);
    }
    return av_dict_set(&o->g->codec_opts, opt, arg, 0);
}

// The timecode is needed in two places: as a "timecode" tag in the file's global metadata, and as
// the codec option gop_timecode. The second is set only when the first was accepted, so a negative
// result may come from either step.
int opt_timecode(void *optctx, const char *, const char *arg)
{
    OptionsContext *o = ctx(optctx);
    std::string tcr = std::string("timecode=") + arg;
    int ret = parse_option(o, "metadata:g", tcr.c_str(), options);
    if (ret >= 0)
        ret = av_dict_set(&o->g->codec_opts, "gop_timecode", arg, 0);
    return ret;
}

// Returns an error whenever it is called, so a command line with -sameq or -same_quant is refused
// with this advice. The message prints the name as it was typed.
int opt_sameq(void *, const char *opt, const char *)
{
    av_log(nullptr, AV_LOG_ERROR,
           "Option '%s' was removed. "
           "If you are looking for an option to preserve the quality (which is not "
           "what -%s was for), use -qscale 0 or an equivalent quality factor option.\n",
           opt, opt);
    return AVERROR(EINVAL);
}

// -vc and -tvstd named options of capture devices; the engine opens none, so
// nothing knows "channel" or "standard" and the option is refused.
int route_capture_option(const char *opt, const char *name, const char *arg)
{
    // The lookup uses name, but the message also shows opt, so someone who typed -vc reads about
    // -vc and not just about "channel". Errors other than "option not found" are returned without
    // a message from here.
    int ret = opt_default(nullptr, name, arg);
    if (ret == AVERROR_OPTION_NOT_FOUND)
        av_log(nullptr, AV_LOG_ERROR,
               "Option -%s sets the capture device option '%s', and no capture devices are available.\n", opt,
               name);
    return ret;
}

int opt_video_channel(void *, const char *opt, const char *arg)
{
    av_log(nullptr, AV_LOG_WARNING, "This option is deprecated, use -channel.\n");
    return route_capture_option(opt, "channel", arg);
}

int opt_video_standard(void *, const char *opt, const char *arg)
{
    av_log(nullptr, AV_LOG_WARNING, "This option is deprecated, use -standard.\n");
    return route_capture_option(opt, "standard", arg);
}

// One option sets two values that have to agree: the layout as a decimal mask and the channel
// count through -ac. For "-channel_layout:a:0 stereo" the mask is 3, front left (1) plus front
// right (2), so the text "3" is stored for the layout and "2" is parsed as -ac:a:0.
int opt_channel_layout(void *optctx, const char *opt, const char *arg)
{
    OptionsContext *o = ctx(optctx);
    AVChannelLayout layout{};
    uint64_t mask = 0;

    // Only a layout in native order is fully described by a mask. A string that parses to another
    // order leaves mask at 0 and goes on to the number test.
    if (av_channel_layout_from_string(&layout, arg) >= 0 && layout.order == AV_CHANNEL_ORDER_NATIVE) {
        mask = layout.u.mask;
    } else {
        // A plain decimal mask, as older versions accepted.
        char *tail = nullptr;
        // strtoull() sets errno on overflow but does not clear it on success, so an old value
        // would make a good number look bad.
        errno = 0;
        // strtoull() would also accept leading blanks or a minus sign, hence the test for a digit
        // first. Without a digit, tail stays null and the text is refused; so is a number with
        // anything after it, such as "3x".
        unsigned long long m = *arg >= '0' && *arg <= '9' ? strtoull(arg, &tail, 10) : 0;
        if (!errno && tail && !*tail)
            mask = m;
    }
    // The mask has been copied out by now, so the layout can go. It started out zeroed, which
    // makes this valid after a failed parse too.
    av_channel_layout_uninit(&layout);
    // Zero stands for every kind of failure, and a typed "0" is refused with it, as a layout
    // without channels means nothing.
    if (!mask) {
        av_log(nullptr, AV_LOG_ERROR, "Unknown channel layout: %s\n", arg);
        return AVERROR(EINVAL);
    }

    // Large enough for a 64-bit mask, which has at most 20 decimal digits. The buffer is used
    // again below for the channel count.
    char text[32];
    snprintf(text, sizeof(text), "%" PRIu64, mask);
    // Goes through opt_default_new() so that the layout reaches this file's dictionaries alone.
    // When it is refused, the channel count is left untouched.
    int ret = opt_default_new(o, opt, text);
    if (ret < 0)
        return ret;

    // Counts the channels from the mask and not from the parsed layout, so names and plain numbers
    // take the same path.
    AVChannelLayout counted{};
    av_channel_layout_from_mask(&counted, mask);
    snprintf(text, sizeof(text), "%d", counted.nb_channels);
    av_channel_layout_uninit(&counted);

    // The specifier is carried over so that the count applies to the same streams as the layout.
    // Without one the name is just "ac".
    const char *suffix = strchr(opt, ':');
    std::string ac = std::string("ac") + (suffix ? suffix : "");
    return parse_option(o, ac.c_str(), text, options);
}

// ---------------------------------------------------------------------------
// Handlers: process-wide outputs and the sync method

int opt_vsync(void *, const char *, const char *arg)
{
    // Names are matched without regard to case. VSYNC_DROP has an effect far from here:
    // write_packet() then clears both timestamps of the video packets it muxes.
    if (!av_strcasecmp(arg, "cfr"))
        video_sync_method = VSYNC_CFR;
    else if (!av_strcasecmp(arg, "vfr"))
        video_sync_method = VSYNC_VFR;
    else if (!av_strcasecmp(arg, "passthrough"))
        video_sync_method = VSYNC_PASSTHROUGH;
    else if (!av_strcasecmp(arg, "drop"))
        video_sync_method = VSYNC_DROP;

    // None of the names sets VSYNC_AUTO, so a recognised name skips this step. A number has to lie
    // between VSYNC_AUTO and VSYNC_VFR.
    if (video_sync_method == VSYNC_AUTO)
        video_sync_method = static_cast<int>(parse_number_or_die("vsync", arg, OPT_INT, VSYNC_AUTO, VSYNC_VFR));
    return 0;
}

// Copies the name before it frees the old one, so a failed allocation leaves the earlier name in
// use. The copy is also what lets opt_vstats() pass a buffer from its own stack.
int opt_vstats_file(void *, const char *, const char *arg)
{
    char *name = av_strdup(arg);
    if (!name)
        return AVERROR(ENOMEM);
    av_free(vstats_filename);
    vstats_filename = name;
    return 0;
}

// Builds a name from the local time of day, such as "vstats_090507.log" for five minutes and seven
// seconds past nine, and hands it to opt_vstats_file(). A -vstats after -vstats_file therefore
// replaces the name given there.
int opt_vstats(void *, const char *opt, const char *)
{
    char filename[40];
    time_t now = time(nullptr);
    struct tm today;
    if (!localtime_r(&now, &today)) {
        av_log(nullptr, AV_LOG_FATAL, "Unable to get current time: %s\n", strerror(errno));
        exit_program(1);
    }
    // The zero padding keeps the names at one length, so they sort by time of day.
    snprintf(filename, sizeof(filename), "vstats_%02d%02d%02d.log", today.tm_hour, today.tm_min, today.tm_sec);
    return opt_vstats_file(nullptr, opt, filename);
}

// Uses the same order as opt_vstats_file(): copy, free the old name, store. Repeating the option
// keeps the last name without leaking the others.
int opt_sdp_file(void *, const char *, const char *arg)
{
    char *name = av_strdup(arg);
    if (!name)
        return AVERROR(ENOMEM);
    av_free(sdp_filename);
    sdp_filename = name;
    return 0;
}

// Adapts opt_report(), which takes only the option name, to the three arguments that the option
// table expects of a handler.
int opt_report_row(void *, const char *opt, const char *)
{
    return opt_report(opt);
}

} // namespace

// A lone "-" becomes "pipe:", which writes to standard output when it is opened for writing. The
// new target is opened before the old one is closed, so a failed open leaves an earlier progress
// output in place.
int opt_progress(void *, const char *, const char *arg)
{
    if (!strcmp(arg, "-"))
        arg = "pipe:";
    AVIOContext *avio = nullptr;
    // Has to run before the open, because opening a local file for writing truncates it. The name
    // is noted further down only after the open succeeded, so a target that failed is not recorded
    // as in use.
    assert_side_file_is_free(arg, "Progress file");
    int ret = avio_open2(&avio, arg, AVIO_FLAG_WRITE, &int_cb, nullptr);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Failed to open progress URL \"%s\": %s\n", arg, av_err2str(ret));
        return ret;
    }
    note_side_file(arg, "Progress file");
    // A second -progress replaces the first; the first must not stay open.
    if (progress_avio)
        avio_closep(&progress_avio);
    progress_avio = avio;
    return 0;
}

int opt_recording_timestamp(void *optctx, const char *opt, const char *arg)
{
    // The parsed time is in microseconds, and the last argument of 0 asks for a date and not a
    // duration. Dividing by 1000000 gives the whole seconds that gmtime_r() takes; the fraction is
    // dropped.
    time_t seconds = static_cast<time_t>(parse_time_or_die(opt, arg, 0) / 1000000);
    struct tm utc;
    char buf[128];
    // gmtime_r() returns null when the year does not fit its int field, and utc would then be read
    // without having been filled.
    if (!gmtime_r(&seconds, &utc)) {
        av_log(nullptr, AV_LOG_ERROR, "Invalid %s %s: the date has no calendar form.\n", opt, arg);
        return AVERROR(EINVAL);
    }
    // strftime() returns 0 when the text does not fit, and the buffer's content is then undefined,
    // so it must not be passed on.
    if (!strftime(buf, sizeof(buf), "creation_time=%Y-%m-%dT%H:%M:%S%z", &utc))
        return -1;
    // The result is parsed as an ordinary -metadata option and so joins the tags given by hand.
    // The deprecation warning appears only once the tag was accepted.
    int ret = parse_option(optctx, "metadata", buf, options);
    if (ret < 0)
        return ret;
    av_log(nullptr, AV_LOG_WARNING, "%s is deprecated, set the 'creation_time' metadata tag instead.\n", opt);
    return 0;
}

namespace {

// The order matters: opt_target() uses the value as an index into its frame rate table. "unknown"
// has no entry there and must stay last, and it has to be ruled out before the lookup.
enum class Norm { pal, ntsc, film, unknown };

// The norm of the first video stream of the opened inputs that tells one.
// The libraries no longer keep a per-stream codec time base, so the stream's
// own time base is tried first and its frame rates after it.
Norm norm_from_inputs()
{
    for (int j = 0; j < nb_input_files; j++) {
        InputFile *f = input_files[j];
        if (!f || !f->ctx)
            continue;
        // Uses the input file's own stream count when it is set and the demuxer's count otherwise.
        // The loop also stops at the demuxer's count, so streams[i] stays within the array.
        int n = f->nb_streams ? f->nb_streams : static_cast<int>(f->ctx->nb_streams);
        for (int i = 0; i < n && i < static_cast<int>(f->ctx->nb_streams); i++) {
            AVStream *s = f->ctx->streams[i];
            if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
                continue;
            // The time base is turned over to read as a rate, so 1/25 becomes 25/1. A finer one
            // such as 1/90000 gives 90000000 below, which matches no norm, and the stream's frame
            // rates are tried next.
            const AVRational rates[] = {{s->time_base.den, s->time_base.num}, s->avg_frame_rate, s->r_frame_rate};
            for (const AVRational &r : rates) {
                // Unset rates are 0/0 or 0/1. Skipping them also keeps the division below from
                // dividing by zero.
                if (r.den <= 0 || r.num <= 0)
                    continue;
                // Compares in thousandths of a frame, rounded down: 30000/1001 gives 29970 and
                // 24000/1001 gives 23976. The cast comes before the multiplication because num *
                // 1000 can exceed an int.
                int64_t fr = static_cast<int64_t>(r.num) * 1000 / r.den;
                if (fr == 25000)
                    return Norm::pal;
                if (fr == 29970 || fr == 23976)
                    return Norm::ntsc;
            }
        }
    }
    // Reached when no video stream has a matching rate, for example with only 50 fps inputs, and
    // also when there is no input at all.
    return Norm::unknown;
}

} // namespace

// Expands one target name into a whole set of options. The norm is settled first, by prefix or
// from the inputs, because frame size, frame rate and GOP length depend on it; the rest of the
// name then picks the set. Looking at the inputs works because parse_steps() opens them before it
// handles any output's options.
int opt_target(void *optctx, const char *, const char *arg)
{
    OptionsContext *o = ctx(optctx);
    CmdutilsState &s = st();
    static const char *const frame_rates[] = {"25", "30000/1001", "24000/1001"};
    Norm norm = Norm::unknown;

    if (!strncmp(arg, "pal-", 4)) {
        norm = Norm::pal;
        // Skips the prefix so that the comparisons below see only the type: "pal-dvd" leaves
        // "dvd".
        arg += 4;
    } else if (!strncmp(arg, "ntsc-", 5)) {
        norm = Norm::ntsc;
        arg += 5;
    } else if (!strncmp(arg, "film-", 5)) {
        norm = Norm::film;
        arg += 5;
    } else {
        // norm_from_inputs() does not return film, even for 23.976 fps, so two names are enough
        // for the message. The film rate has to be asked for with its prefix.
        norm = norm_from_inputs();
        if (norm != Norm::unknown)
            av_log(nullptr, AV_LOG_INFO, "Assuming %s for target.\n", norm == Norm::pal ? "PAL" : "NTSC");
    }
    if (norm == Norm::unknown) {
        av_log(nullptr, AV_LOG_FATAL, "Could not determine norm (PAL/NTSC/NTSC-Film) for target.\n");
        av_log(nullptr, AV_LOG_FATAL, "Please prefix target with \"pal-\", \"ntsc-\" or \"film-\",\n");
        av_log(nullptr, AV_LOG_FATAL, "or set a framerate with \"-r xxx\".\n");
        // The run must end here: an unknown norm would index past the end of frame_rates.
        exit_program(1);
    }
    // Film shares the frame sizes and GOP length of NTSC and differs only in its rate. "film-dvd"
    // thus gives 720x480 at 24000/1001 with a GOP of 18.
    const bool pal = norm == Norm::pal;
    const char *rate = frame_rates[static_cast<int>(norm)];
    const char *gop = pal ? "15" : "18";

    // Two routes are used in each set. parse_option() fills this file's context at once, while
    // opt_default() only adds to the parser's pending dictionaries, which the copies at the end
    // bring into this file.
    if (!strcmp(arg, "vcd")) {
        opt_video_codec(o, "c:v", "mpeg1video");
        opt_audio_codec(o, "c:a", "mp2");
        parse_option(o, "f", "vcd", options);
        parse_option(o, "s", pal ? "352x288" : "352x240", options);
        parse_option(o, "r", rate, options);
        opt_default(nullptr, "g", gop);
        opt_default(nullptr, "b:v", "1150000");
        opt_default(nullptr, "maxrate:v", "1150000");
        opt_default(nullptr, "minrate:v", "1150000");
        opt_default(nullptr, "bufsize:v", "327680");
        parse_option(o, "ar", "44100", options);
        parse_option(o, "ac", "2", options);
        opt_default(nullptr, "b:a", "224000");
        opt_default(nullptr, "packetsize", "2324");
        opt_default(nullptr, "muxrate", "1411200");
        // from the VCD layout: 36000 + 3 * 1200 ticks of 90 kHz
        o->mux_preload = static_cast<float>((36000 + 3 * 1200) / 90000.0);
    } else if (!strcmp(arg, "svcd")) {
        opt_video_codec(o, "c:v", "mpeg2video");
        opt_audio_codec(o, "c:a", "mp2");
        parse_option(o, "f", "svcd", options);
        parse_option(o, "s", pal ? "480x576" : "480x480", options);
        parse_option(o, "r", rate, options);
        parse_option(o, "pix_fmt", "yuv420p", options);
        opt_default(nullptr, "g", gop);
        opt_default(nullptr, "b:v", "2040000");
        opt_default(nullptr, "maxrate:v", "2516000");
        opt_default(nullptr, "minrate:v", "0");
        opt_default(nullptr, "bufsize:v", "1835008");
        opt_default(nullptr, "scan_offset", "1");
        parse_option(o, "ar", "44100", options);
        opt_default(nullptr, "b:a", "224000");
        opt_default(nullptr, "packetsize", "2324");
    } else if (!strcmp(arg, "dvd")) {
        // This exact comparison has to stay above the "dv" prefix test, which "dvd" would pass as
        // well.
        opt_video_codec(o, "c:v", "mpeg2video");
        opt_audio_codec(o, "c:a", "ac3");
        parse_option(o, "f", "dvd", options);
        parse_option(o, "s", pal ? "720x576" : "720x480", options);
        parse_option(o, "r", rate, options);
        parse_option(o, "pix_fmt", "yuv420p", options);
        opt_default(nullptr, "g", gop);
        opt_default(nullptr, "b:v", "6000000");
        opt_default(nullptr, "maxrate:v", "9000000");
        opt_default(nullptr, "minrate:v", "0");
        opt_default(nullptr, "bufsize:v", "1835008");
        opt_default(nullptr, "packetsize", "2048");
        opt_default(nullptr, "muxrate", "10080000");
        opt_default(nullptr, "b:a", "448000");
        parse_option(o, "ar", "48000", options);
    } else if (!strncmp(arg, "dv", 2)) {
        // Matched by prefix, so "dv" and "dv50" share this set. It adds no codec options, only
        // values held in the context.
        parse_option(o, "f", "dv", options);
        parse_option(o, "s", pal ? "720x576" : "720x480", options);
        // A dv50 target takes yuv422p for every norm. Plain dv takes yuv420p for PAL and yuv411p
        // for NTSC and film.
        parse_option(o, "pix_fmt", !strncmp(arg, "dv50", 4) ? "yuv422p" : pal ? "yuv420p" : "yuv411p", options);
        parse_option(o, "r", rate, options);
        parse_option(o, "ar", "48000", options);
        parse_option(o, "ac", "2", options);
    } else {
        av_log(nullptr, AV_LOG_ERROR, "Unknown target: %s\n", arg);
        return AVERROR(EINVAL);
    }

    // Values this file already has win over the target's. With "-b:v 2M -target vcd" the file's
    // "b:v" is already 2M, so the pending 1150000 is not copied; a -b:v after -target replaces the
    // copied value in opt_bitrate(). Either way the explicit bitrate stays.
    av_dict_copy(&o->g->codec_opts, s.codec_opts, AV_DICT_DONT_OVERWRITE);
    av_dict_copy(&o->g->format_opts, s.format_opts, AV_DICT_DONT_OVERWRITE);
    return 0;
}

// ---------------------------------------------------------------------------
// Presets

namespace {

} // namespace

// Serves -vpre, -apre, -spre and -fpre, told apart by their first letter. The letter selects the
// codec name for the search, and "f" marks the argument as the path of the file itself. The codec
// is looked up among the names parsed so far, so -c:v has to come before -vpre to have an effect
// on the search.
int opt_preset(void *optctx, const char *opt, const char *arg)
{
    OptionsContext *o = ctx(optctx);
    char filename[1000], line[1000];
    const char letter[2] = {opt[0], 0};
    const char *codec_name = orv_io::match_per_type_str(o->codec_names, o->nb_codec_names, letter);

    FilePtr f{get_preset_file(filename, sizeof(filename), arg, opt[0] == 'f', codec_name)};
    if (!f) {
        // Compared as a prefix, so longer names that begin this way get the same advice.
        if (!strncmp(arg, "libx264-lossless", strlen("libx264-lossless")))
            av_log(nullptr, AV_LOG_FATAL, "Please use -preset <speed> -qp 0\n");
        else
            av_log(nullptr, AV_LOG_FATAL, "File for preset '%s' not found\n", arg);
        exit_program(1);
    }

    while (fgets(line, sizeof(line), f.get())) {
        // Skips empty lines and lines that start with "#". A "#" further along does not start a
        // comment and stays part of the value.
        if (strcspn(line, "#\n\r") == 0)
            continue;
        std::string text(line);
        // Splits at the first "=", so later ones belong to the value.
        size_t eq = text.find('=');
        // fgets() keeps the line ending, so the value stops at the first CR or LF: "b=1000k\r\n"
        // gives "b" and "1000k". A last line without an ending is used up to its end.
        size_t end = eq == std::string::npos ? eq : text.find_first_of("\r\n", eq + 1);
        std::string key = eq == std::string::npos ? std::string() : text.substr(0, eq);
        std::string value =
            eq == std::string::npos ? std::string() : text.substr(eq + 1, end == std::string::npos ? end : end - eq - 1);
        // A line without "=" leaves both parts empty and ends the run, as do "=x" and "x=".
        if (key.empty() || value.empty()) {
            av_log(nullptr, AV_LOG_FATAL, "%s: Invalid syntax: '%s'\n", filename, line);
            exit_program(1);
        }
        av_log(nullptr, AV_LOG_DEBUG, "ffpreset[%s]: set '%s' = '%s'\n", filename, key.c_str(), value.c_str());

        // These four keys are shortcuts of the option table and not library options, so they go to
        // the handlers that rename them. Any other key must be known to opt_default_new(), which
        // keeps it within this file's dictionaries.
        if (key == "acodec")
            opt_audio_codec(o, key.c_str(), value.c_str());
        else if (key == "vcodec")
            opt_video_codec(o, key.c_str(), value.c_str());
        else if (key == "scodec")
            opt_subtitle_codec(o, key.c_str(), value.c_str());
        else if (key == "dcodec")
            opt_data_codec(o, key.c_str(), value.c_str());
        else if (opt_default_new(o, key.c_str(), value.c_str()) < 0) {
            av_log(nullptr, AV_LOG_FATAL, "%s: Invalid option or argument: '%s', parsed as '%s' = '%s'\n", filename,
                   line, key.c_str(), value.c_str());
            // One bad line ends the run, so a preset never takes effect with some of its library
            // options left out.
            exit_program(1);
        }
    }
    return 0;
}

// Looks in up to three directories and stops at the first file that opens: AVCONV_DATADIR, then
// .avconv under the home directory, then the engine's preset directory. For codec libx264 and
// preset fast, each is tried with libx264-fast.avpreset and then with fast.avpreset. On success
// the caller owns the context in *s; otherwise the result is negative.
int get_preset_file_2(const char *preset_name, const char *codec_name, AVIOContext **s)
{
    const char *home = getenv("HOME");
    // Kept in a local variable because base[2] points into it for the whole loop.
    const std::string datadir = orvandel_preset_dir();
    const char *base[3] = {getenv("AVCONV_DATADIR"), home, datadir.empty() ? nullptr : datadir.c_str()};
    char filename[1000];
    // Negative from the start, so that the loop is entered and the call reports failure when no
    // directory is set.
    int ret = -1;

    for (int i = 0; i < 3 && ret < 0; i++) {
        // An empty directory name is skipped like an unset one. It would otherwise produce a path
        // at the root, such as "/fast.avpreset".
        if (!base[i] || !*base[i])
            continue;
        const char *sub = i == 1 ? "/.avconv" : "";
        if (codec_name) {
            snprintf(filename, sizeof(filename), "%s%s/%s-%s.avpreset", base[i], sub, codec_name, preset_name);
            ret = avio_open2(s, filename, AVIO_FLAG_READ, &int_cb, nullptr);
        }
        // Also true when no codec name was given, since ret is still negative then. The general
        // file is therefore the fallback within each directory and not only after all of them.
        if (ret < 0) {
            snprintf(filename, sizeof(filename), "%s%s/%s.avpreset", base[i], sub, preset_name);
            ret = avio_open2(s, filename, AVIO_FLAG_READ, &int_cb, nullptr);
        }
    }
    return ret;
}

// ---------------------------------------------------------------------------
// Checks used by the openers

void assert_avoptions(AVDictionary *m)
{
    // An empty key with AV_DICT_IGNORE_SUFFIX matches any entry, so this fetches the first one. An
    // entry still in the dictionary counts as an option that nothing took; only the first is named
    // before the run ends. An empty or null dictionary passes.
    const AVDictionaryEntry *t = av_dict_get(m, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (t) {
        av_log(nullptr, AV_LOG_FATAL, "Option %s not found.\n", t->key);
        exit_program(1);
    }
}

// Returns only when the output may be written, and every refusal ends the run. The checks go from
// conflicting flags to clashes with an input, and the question to the user comes last.
void assert_file_overwrite(const char *filename)
{
    const char *proto_name = avio_find_protocol_name(filename);

    if (file_overwrite && no_file_overwrite) {
        fprintf(stderr, "Error, both -y and -n supplied. Exiting.\n");
        exit_program(1);
    }
    // Stands before the test of file_overwrite on purpose: -y allows replacing an existing file,
    // but not one that is being read.
    assert_output_is_no_input(filename);
    if (file_overwrite)
        return;
    // Only local files are checked for existence. avio_check() with flags of 0 returns 0 when the
    // file is there; any other result, another protocol or an unknown one goes on without a
    // question.
    if (!proto_name || strcmp(proto_name, "file") || avio_check(filename, 0) != 0)
        return;

    // With -n or with interaction turned off the question is skipped, and an existing file ends
    // the run below.
    if (stdin_interaction && !no_file_overwrite) {
        fprintf(stderr, "File '%s' already exists. Overwrite ? [y/N] ", filename);
        fflush(stderr);
        // Without a terminal there is nobody to answer: that is a no.
        bool yes = false;
        if (isatty(STDIN_FILENO)) {
            // The terminal goes back to its normal mode so that the answer can be typed as a line.
            // With the default action restored, Ctrl-C at the prompt ends the process at once.
            term_exit();
            signal(SIGINT, SIG_DFL);
            yes = read_yesno();
        }
        if (!yes) {
            av_log(nullptr, AV_LOG_FATAL, "Not overwriting - exiting\n");
            exit_program(1);
        }
        // Sets the terminal and the signal handling up again. Only a yes gets this far, and a yes
        // can only come from the branch that called term_exit().
        term_init();
        return;
    }
    av_log(nullptr, AV_LOG_FATAL, "File '%s' already exists. Exiting.\n", filename);
    exit_program(1);
}

// Builds a new dictionary that the caller must free, and leaves the given one as it was. An empty
// input gives null, since av_dict_set() allocates on the first entry. "b:v" and "b:a" both shrink
// to "b", and the later entry then replaces the earlier one.
AVDictionary *strip_specifiers(AVDictionary *dict)
{
    AVDictionary *ret = nullptr;
    const AVDictionaryEntry *e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
        const char *p = strchr(e->key, ':');
        if (p) {
            // Cuts at the first colon, so "b:v:0" becomes "b" as well.
            std::string key(e->key, static_cast<size_t>(p - e->key));
            av_dict_set(&ret, key.c_str(), e->value, 0);
        } else {
            av_dict_set(&ret, e->key, e->value, 0);
        }
    }
    return ret;
}

// ---------------------------------------------------------------------------
// The option table

#define OFFSET(x) offsetof(OptionsContext, x)

// "extern" gives the table external linkage, which a const array would not have by itself. The
// flags say how the union is read: OPT_SPEC and OPT_OFFSET rows hold an offset into
// OptionsContext, other rows hold a handler or the address of a global setting. uninit_options()
// casts and frees by the same flags, so they must match the type of the field. Two rows may share
// a field, as "c" and "codec" do. The row with a null name ends every walk.
extern const OptionDef options[] = {
    // common options
    {"L", OPT_EXIT, {.func_arg = show_license}, "show license", nullptr},
    {"h", OPT_EXIT, {.func_arg = show_help}, "show help", "topic"},
    {"?", OPT_EXIT, {.func_arg = show_help}, "show help", "topic"},
    {"help", OPT_EXIT, {.func_arg = show_help}, "show help", "topic"},
    {"-help", OPT_EXIT, {.func_arg = show_help}, "show help", "topic"},
    {"version", OPT_EXIT, {.func_arg = show_version}, "show version", nullptr},
    {"formats", OPT_EXIT, {.func_arg = show_formats}, "show available formats", nullptr},
    {"codecs", OPT_EXIT, {.func_arg = show_codecs}, "show available codecs", nullptr},
    {"decoders", OPT_EXIT, {.func_arg = show_decoders}, "show available decoders", nullptr},
    {"encoders", OPT_EXIT, {.func_arg = show_encoders}, "show available encoders", nullptr},
    {"bsfs", OPT_EXIT, {.func_arg = show_bsfs}, "show available bit stream filters", nullptr},
    {"protocols", OPT_EXIT, {.func_arg = show_protocols}, "show available protocols", nullptr},
    {"filters", OPT_EXIT, {.func_arg = show_filters}, "show available filters", nullptr},
    {"pix_fmts", OPT_EXIT, {.func_arg = show_pix_fmts}, "show available pixel formats", nullptr},
    {"layouts", OPT_EXIT, {.func_arg = show_layouts}, "show standard channel layouts", nullptr},
    {"sample_fmts", OPT_EXIT, {.func_arg = show_sample_fmts}, "show available audio sample formats", nullptr},
    {"loglevel", HAS_ARG, {.func_arg = opt_loglevel}, "set logging level", "loglevel"},
    {"v", HAS_ARG, {.func_arg = opt_loglevel}, "set logging level", "loglevel"},
    {"report", 0, {.func_arg = opt_report_row}, "generate a report", nullptr},
    {"max_alloc", HAS_ARG, {.func_arg = opt_max_alloc}, "set maximum size of a single allocated block", "bytes"},
    {"cpuflags", HAS_ARG | OPT_EXPERT, {.func_arg = opt_cpuflags}, "force specific cpu flags", "flags"},

    // main options
    {"f", HAS_ARG | OPT_STRING | OPT_OFFSET | OPT_INPUT | OPT_OUTPUT, {.off = OFFSET(format)}, "force format",
     "fmt"},
    {"y", OPT_BOOL, {&file_overwrite}, "overwrite output files", nullptr},
    {"n", OPT_BOOL, {&no_file_overwrite}, "never overwrite output files", nullptr},
    {"ignore_unknown", OPT_BOOL, {&ignore_unknown_streams}, "Ignore unknown stream types", nullptr},
    {"copy_unknown", OPT_BOOL | OPT_EXPERT, {&copy_unknown_streams}, "Copy unknown stream types", nullptr},
    {"c", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_INPUT | OPT_OUTPUT, {.off = OFFSET(codec_names)}, "codec name",
     "codec"},
    {"codec", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_INPUT | OPT_OUTPUT, {.off = OFFSET(codec_names)},
     "codec name", "codec"},
    {"pre", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_OUTPUT, {.off = OFFSET(presets)}, "preset name", "preset"},
    {"map", HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_map}, "set input stream mapping",
     "[-]input_file_id[:stream_specifier][,sync_file_id[:stream_specifier]]"},
    {"map_channel", HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_map_channel},
     "map an audio channel from one stream to another", "file.stream.channel[:syncfile.syncstream]"},
    {"map_metadata", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_OUTPUT, {.off = OFFSET(metadata_map)},
     "set metadata information of outfile from infile", "outfile[,metadata]:infile[,metadata]"},
    {"map_chapters", HAS_ARG | OPT_INT | OPT_EXPERT | OPT_OFFSET | OPT_OUTPUT, {.off = OFFSET(chapters_input_file)},
     "set chapters mapping", "input_file_index"},
    {"t", HAS_ARG | OPT_TIME | OPT_OFFSET | OPT_INPUT | OPT_OUTPUT, {.off = OFFSET(recording_time)},
     "record or transcode \"duration\" seconds of audio/video", "duration"},
    {"to", HAS_ARG | OPT_TIME | OPT_OFFSET | OPT_INPUT | OPT_OUTPUT, {.off = OFFSET(stop_time)},
     "record or transcode stop time", "time_stop"},
    {"fs", HAS_ARG | OPT_INT64 | OPT_OFFSET | OPT_OUTPUT, {.off = OFFSET(limit_filesize)},
     "set the limit file size in bytes", "limit_size"},
    {"ss", HAS_ARG | OPT_TIME | OPT_OFFSET | OPT_INPUT | OPT_OUTPUT, {.off = OFFSET(start_time)},
     "set the start time offset", "time_off"},
    {"sseof", HAS_ARG | OPT_TIME | OPT_OFFSET | OPT_INPUT | OPT_OUTPUT, {.off = OFFSET(start_time_eof)},
     "set the start time offset relative to EOF", "time_off"},
    {"seek_timestamp", HAS_ARG | OPT_INT | OPT_OFFSET | OPT_INPUT, {.off = OFFSET(seek_timestamp)},
     "enable/disable seeking by timestamp with -ss", nullptr},
    {"accurate_seek", OPT_BOOL | OPT_OFFSET | OPT_EXPERT | OPT_INPUT, {.off = OFFSET(accurate_seek)},
     "enable/disable accurate seeking with -ss", nullptr},
    {"itsoffset", HAS_ARG | OPT_TIME | OPT_OFFSET | OPT_EXPERT | OPT_INPUT, {.off = OFFSET(input_ts_offset)},
     "set the input ts offset", "time_off"},
    {"itsscale", HAS_ARG | OPT_DOUBLE | OPT_SPEC | OPT_EXPERT | OPT_INPUT, {.off = OFFSET(ts_scale)},
     "set the input ts scale", "scale"},
    {"timestamp", HAS_ARG | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_recording_timestamp},
     "set the recording timestamp ('now' to set the current time)", "time"},
    {"metadata", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_OUTPUT, {.off = OFFSET(metadata)}, "add metadata",
     "string=string"},
    {"program", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_EXPERT | OPT_OUTPUT, {.off = OFFSET(program)},
     "add program with specified streams", "title=string:st=number..."},
    {"dframes", HAS_ARG | OPT_PERFILE | OPT_EXPERT | OPT_OUTPUT, {.func_arg = opt_data_frames},
     "set the number of data frames to output", "number"},
    {"benchmark", OPT_BOOL | OPT_EXPERT, {&do_benchmark}, "add timings for benchmarking", nullptr},
    {"benchmark_all", OPT_BOOL | OPT_EXPERT, {&do_benchmark_all}, "add timings for each task", nullptr},
    {"progress", HAS_ARG | OPT_EXPERT, {.func_arg = opt_progress}, "write program-readable progress information",
     "url"},
    {"stdin", OPT_BOOL | OPT_EXPERT, {&stdin_interaction}, "enable or disable interaction on standard input",
     nullptr},
    {"timelimit", HAS_ARG | OPT_EXPERT, {.func_arg = opt_timelimit}, "set max runtime in seconds", "limit"},
    {"dump", OPT_BOOL | OPT_EXPERT, {&do_pkt_dump}, "dump each input packet", nullptr},
    {"hex", OPT_BOOL | OPT_EXPERT, {&do_hex_dump}, "when dumping packets, also dump the payload", nullptr},
    {"re", OPT_BOOL | OPT_EXPERT | OPT_OFFSET | OPT_INPUT, {.off = OFFSET(rate_emu)},
     "read input at native frame rate", ""},
    {"target", HAS_ARG | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_target},
     "specify target file type (\"vcd\", \"svcd\", \"dvd\", \"dv\" or \"dv50\" "
     "with optional prefixes \"pal-\", \"ntsc-\" or \"film-\")",
     "type"},
    {"vsync", HAS_ARG | OPT_EXPERT, {.func_arg = opt_vsync}, "video sync method", ""},
    {"frame_drop_threshold", HAS_ARG | OPT_FLOAT | OPT_EXPERT, {&frame_drop_threshold}, "frame drop threshold",
     ""},
    {"async", HAS_ARG | OPT_INT | OPT_EXPERT, {&audio_sync_method}, "audio sync method", ""},
    {"adrift_threshold", HAS_ARG | OPT_FLOAT | OPT_EXPERT, {&audio_drift_threshold}, "audio drift threshold",
     "threshold"},
    {"copyts", OPT_BOOL | OPT_EXPERT, {&copy_ts}, "copy timestamps", nullptr},
    {"start_at_zero", OPT_BOOL | OPT_EXPERT, {&start_at_zero},
     "shift input timestamps to start at 0 when using copyts", nullptr},
    {"copytb", HAS_ARG | OPT_INT | OPT_EXPERT, {&copy_tb}, "copy input stream time base when stream copying",
     "mode"},
    {"shortest", OPT_BOOL | OPT_EXPERT | OPT_OFFSET | OPT_OUTPUT, {.off = OFFSET(shortest)},
     "finish encoding within shortest input", nullptr},
    {"bitexact", OPT_BOOL | OPT_EXPERT | OPT_OFFSET | OPT_OUTPUT | OPT_INPUT, {.off = OFFSET(bitexact)},
     "bitexact mode", nullptr},
    {"apad", OPT_STRING | HAS_ARG | OPT_SPEC | OPT_OUTPUT, {.off = OFFSET(apad)}, "audio pad", ""},
    {"dts_delta_threshold", HAS_ARG | OPT_FLOAT | OPT_EXPERT, {&dts_delta_threshold},
     "timestamp discontinuity delta threshold", "threshold"},
    {"dts_error_threshold", HAS_ARG | OPT_FLOAT | OPT_EXPERT, {&dts_error_threshold},
     "timestamp error delta threshold", "threshold"},
    {"xerror", OPT_BOOL | OPT_EXPERT, {&exit_on_error}, "exit on error", "error"},
    {"copyinkf", OPT_BOOL | OPT_EXPERT | OPT_SPEC | OPT_OUTPUT, {.off = OFFSET(copy_initial_nonkeyframes)},
     "copy initial non-keyframes", nullptr},
    {"copypriorss", OPT_INT | HAS_ARG | OPT_EXPERT | OPT_SPEC | OPT_OUTPUT, {.off = OFFSET(copy_prior_start)},
     "copy or discard frames before start time", nullptr},
    {"frames", OPT_INT64 | HAS_ARG | OPT_SPEC | OPT_OUTPUT, {.off = OFFSET(max_frames)},
     "set the number of frames to output", "number"},
    {"tag", OPT_STRING | HAS_ARG | OPT_SPEC | OPT_EXPERT | OPT_OUTPUT | OPT_INPUT, {.off = OFFSET(codec_tags)},
     "force codec tag/fourcc", "fourcc/tag"},
    {"q", HAS_ARG | OPT_EXPERT | OPT_DOUBLE | OPT_SPEC | OPT_OUTPUT, {.off = OFFSET(qscale)},
     "use fixed quality scale (VBR)", "q"},
    {"qscale", HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_qscale},
     "use fixed quality scale (VBR)", "q"},
    {"profile", HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_profile}, "set profile",
     "profile"},
    {"filter", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_OUTPUT, {.off = OFFSET(filters)}, "set stream filtergraph",
     "filter_graph"},
    {"filter_threads", HAS_ARG | OPT_INT, {&filter_nbthreads}, "number of non-complex filter threads", nullptr},
    {"filter_script", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_OUTPUT, {.off = OFFSET(filter_scripts)},
     "read stream filtergraph description from a file", "filename"},
    {"reinit_filter", HAS_ARG | OPT_INT | OPT_SPEC | OPT_INPUT, {.off = OFFSET(reinit_filters)},
     "reinit filtergraph on input parameter changes", ""},
    {"filter_complex", HAS_ARG | OPT_EXPERT, {.func_arg = opt_filter_complex}, "create a complex filtergraph",
     "graph_description"},
    {"filter_complex_threads", HAS_ARG | OPT_INT, {&filter_complex_nbthreads},
     "number of threads for -filter_complex", nullptr},
    {"lavfi", HAS_ARG | OPT_EXPERT, {.func_arg = opt_filter_complex}, "create a complex filtergraph",
     "graph_description"},
    {"filter_complex_script", HAS_ARG | OPT_EXPERT, {.func_arg = opt_filter_complex_script},
     "read complex filtergraph description from a file", "filename"},
    {"stats", OPT_BOOL, {&print_stats}, "print progress report during encoding", nullptr},
    {"attach", HAS_ARG | OPT_PERFILE | OPT_EXPERT | OPT_OUTPUT, {.func_arg = opt_attach},
     "add an attachment to the output file", "filename"},
    {"dump_attachment", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_EXPERT | OPT_INPUT, {.off = OFFSET(dump_attachment)},
     "extract an attachment into a file", "filename"},
    {"stream_loop", OPT_INT | HAS_ARG | OPT_EXPERT | OPT_INPUT | OPT_OFFSET, {.off = OFFSET(loop)},
     "set number of times input stream shall be looped", "loop count"},
    {"debug_ts", OPT_BOOL | OPT_EXPERT, {&debug_ts}, "print timestamp debugging info", nullptr},
    {"max_error_rate", HAS_ARG | OPT_FLOAT, {&max_error_rate},
     "ratio of errors (0.0: no errors, 1.0: 100% errors) above which the engine returns an error instead of "
     "success.",
     "maximum error rate"},
    {"discard", OPT_STRING | HAS_ARG | OPT_SPEC | OPT_INPUT, {.off = OFFSET(discard)}, "discard", ""},
    {"disposition", OPT_STRING | HAS_ARG | OPT_SPEC | OPT_OUTPUT, {.off = OFFSET(disposition)}, "disposition",
     ""},
    {"thread_queue_size", HAS_ARG | OPT_INT | OPT_OFFSET | OPT_EXPERT | OPT_INPUT, {.off = OFFSET(thread_queue_size)},
     "set the maximum number of queued packets from the demuxer", nullptr},
    {"find_stream_info", OPT_BOOL | OPT_PERFILE | OPT_INPUT | OPT_EXPERT, {&find_stream_info},
     "read and decode the streams to fill missing information with heuristics", nullptr},

    // video options
    {"vframes", OPT_VIDEO | HAS_ARG | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_video_frames},
     "set the number of video frames to output", "number"},
    {"r", OPT_VIDEO | HAS_ARG | OPT_STRING | OPT_SPEC | OPT_INPUT | OPT_OUTPUT, {.off = OFFSET(frame_rates)},
     "set frame rate (Hz value, fraction or abbreviation)", "rate"},
    {"s", OPT_VIDEO | HAS_ARG | OPT_SUBTITLE | OPT_STRING | OPT_SPEC | OPT_INPUT | OPT_OUTPUT,
     {.off = OFFSET(frame_sizes)}, "set frame size (WxH or abbreviation)", "size"},
    {"aspect", OPT_VIDEO | HAS_ARG | OPT_STRING | OPT_SPEC | OPT_OUTPUT, {.off = OFFSET(frame_aspect_ratios)},
     "set aspect ratio (4:3, 16:9 or 1.3333, 1.7777)", "aspect"},
    {"pix_fmt", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_STRING | OPT_SPEC | OPT_INPUT | OPT_OUTPUT,
     {.off = OFFSET(frame_pix_fmts)}, "set pixel format", "format"},
    {"bits_per_raw_sample", OPT_VIDEO | OPT_INT | HAS_ARG, {&frame_bits_per_raw_sample},
     "set the number of bits per raw sample", "number"},
    {"intra", OPT_VIDEO | OPT_BOOL | OPT_EXPERT, {&intra_only}, "deprecated use -g 1", nullptr},
    {"vn", OPT_VIDEO | OPT_BOOL | OPT_OFFSET | OPT_INPUT | OPT_OUTPUT, {.off = OFFSET(video_disable)},
     "disable video", nullptr},
    {"rc_override", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_STRING | OPT_SPEC | OPT_OUTPUT,
     {.off = OFFSET(rc_overrides)}, "rate control override for specific intervals", "override"},
    {"vcodec", OPT_VIDEO | HAS_ARG | OPT_PERFILE | OPT_INPUT | OPT_OUTPUT, {.func_arg = opt_video_codec},
     "force video codec ('copy' to copy stream)", "codec"},
    {"sameq", OPT_VIDEO | OPT_EXPERT, {.func_arg = opt_sameq}, "Removed", nullptr},
    {"same_quant", OPT_VIDEO | OPT_EXPERT, {.func_arg = opt_sameq}, "Removed", nullptr},
    {"timecode", OPT_VIDEO | HAS_ARG | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_timecode},
     "set initial TimeCode value.", "hh:mm:ss[:;.]ff"},
    {"pass", OPT_VIDEO | HAS_ARG | OPT_SPEC | OPT_INT | OPT_OUTPUT, {.off = OFFSET(pass)},
     "select the pass number (1 to 3)", "n"},
    {"passlogfile", OPT_VIDEO | HAS_ARG | OPT_STRING | OPT_EXPERT | OPT_SPEC | OPT_OUTPUT,
     {.off = OFFSET(passlogfiles)}, "select two pass log file name prefix", "prefix"},
    {"deinterlace", OPT_VIDEO | OPT_BOOL | OPT_EXPERT, {&do_deinterlace},
     "this option is deprecated, use the yadif filter instead", nullptr},
    {"psnr", OPT_VIDEO | OPT_BOOL | OPT_EXPERT, {&do_psnr}, "calculate PSNR of compressed frames", nullptr},
    {"vstats", OPT_VIDEO | OPT_EXPERT, {.func_arg = opt_vstats}, "dump video coding statistics to file", nullptr},
    {"vstats_file", OPT_VIDEO | HAS_ARG | OPT_EXPERT, {.func_arg = opt_vstats_file},
     "dump video coding statistics to file", "file"},
    {"vstats_version", OPT_VIDEO | OPT_INT | HAS_ARG | OPT_EXPERT, {&vstats_version},
     "Version of the vstats format to use.", nullptr},
    {"vf", OPT_VIDEO | HAS_ARG | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_video_filters}, "set video filters",
     "filter_graph"},
    {"intra_matrix", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_STRING | OPT_SPEC | OPT_OUTPUT,
     {.off = OFFSET(intra_matrices)}, "specify intra matrix coeffs", "matrix"},
    {"inter_matrix", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_STRING | OPT_SPEC | OPT_OUTPUT,
     {.off = OFFSET(inter_matrices)}, "specify inter matrix coeffs", "matrix"},
    {"chroma_intra_matrix", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_STRING | OPT_SPEC | OPT_OUTPUT,
     {.off = OFFSET(chroma_intra_matrices)}, "specify intra matrix coeffs", "matrix"},
    {"top", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_INT | OPT_SPEC | OPT_INPUT | OPT_OUTPUT,
     {.off = OFFSET(top_field_first)}, "top=1/bottom=0/auto=-1 field first", ""},
    {"vtag", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_INPUT | OPT_OUTPUT, {.func_arg = opt_old2new},
     "force video tag/fourcc", "fourcc/tag"},
    {"qphist", OPT_VIDEO | OPT_BOOL | OPT_EXPERT, {&qp_hist}, "show QP histogram", nullptr},
    {"force_fps", OPT_VIDEO | OPT_BOOL | OPT_EXPERT | OPT_SPEC | OPT_OUTPUT, {.off = OFFSET(force_fps)},
     "force the selected framerate, disable the best supported framerate selection", nullptr},
    {"streamid", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_streamid},
     "set the value of an outfile streamid", "streamIndex:value"},
    {"force_key_frames", OPT_VIDEO | OPT_STRING | HAS_ARG | OPT_EXPERT | OPT_SPEC | OPT_OUTPUT,
     {.off = OFFSET(forced_key_frames)}, "force key frames at specified timestamps", "timestamps"},
    {"ab", OPT_VIDEO | HAS_ARG | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_bitrate},
     "audio bitrate (please use -b:a)", "bitrate"},
    {"b", OPT_VIDEO | HAS_ARG | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_bitrate},
     "video bitrate (please use -b:v)", "bitrate"},
    {"hwaccel", OPT_VIDEO | OPT_STRING | HAS_ARG | OPT_EXPERT | OPT_SPEC | OPT_INPUT, {.off = OFFSET(hwaccels)},
     "use HW accelerated decoding", "hwaccel name"},
    {"hwaccel_device", OPT_VIDEO | OPT_STRING | HAS_ARG | OPT_EXPERT | OPT_SPEC | OPT_INPUT,
     {.off = OFFSET(hwaccel_devices)}, "select a device for HW acceleration", "devicename"},
    {"hwaccel_output_format", OPT_VIDEO | OPT_STRING | HAS_ARG | OPT_EXPERT | OPT_SPEC | OPT_INPUT,
     {.off = OFFSET(hwaccel_output_formats)}, "select output format used with HW accelerated decoding", "format"},
    {"hwaccels", OPT_EXIT, {.func_arg = show_hwaccels}, "show available HW acceleration methods", nullptr},
    {"autorotate", HAS_ARG | OPT_BOOL | OPT_SPEC | OPT_EXPERT | OPT_INPUT, {.off = OFFSET(autorotate)},
     "automatically insert correct rotate filters", nullptr},

    // audio options
    {"aframes", OPT_AUDIO | HAS_ARG | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_audio_frames},
     "set the number of audio frames to output", "number"},
    {"aq", OPT_AUDIO | HAS_ARG | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_audio_qscale},
     "set audio quality (codec-specific)", "quality"},
    {"ar", OPT_AUDIO | HAS_ARG | OPT_INT | OPT_SPEC | OPT_INPUT | OPT_OUTPUT, {.off = OFFSET(audio_sample_rate)},
     "set audio sampling rate (in Hz)", "rate"},
    {"ac", OPT_AUDIO | HAS_ARG | OPT_INT | OPT_SPEC | OPT_INPUT | OPT_OUTPUT, {.off = OFFSET(audio_channels)},
     "set number of audio channels", "channels"},
    {"an", OPT_AUDIO | OPT_BOOL | OPT_OFFSET | OPT_INPUT | OPT_OUTPUT, {.off = OFFSET(audio_disable)},
     "disable audio", nullptr},
    {"acodec", OPT_AUDIO | HAS_ARG | OPT_PERFILE | OPT_INPUT | OPT_OUTPUT, {.func_arg = opt_audio_codec},
     "force audio codec ('copy' to copy stream)", "codec"},
    {"atag", OPT_AUDIO | HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_old2new},
     "force audio tag/fourcc", "fourcc/tag"},
    {"vol", OPT_AUDIO | HAS_ARG | OPT_INT, {&audio_volume}, "change audio volume (256=normal)", "volume"},
    {"sample_fmt", OPT_AUDIO | HAS_ARG | OPT_EXPERT | OPT_SPEC | OPT_STRING | OPT_INPUT | OPT_OUTPUT,
     {.off = OFFSET(sample_fmts)}, "set sample format", "format"},
    {"channel_layout", OPT_AUDIO | HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_INPUT | OPT_OUTPUT,
     {.func_arg = opt_channel_layout}, "set channel layout", "layout"},
    {"af", OPT_AUDIO | HAS_ARG | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_audio_filters}, "set audio filters",
     "filter_graph"},
    {"guess_layout_max", OPT_AUDIO | HAS_ARG | OPT_INT | OPT_SPEC | OPT_EXPERT | OPT_INPUT,
     {.off = OFFSET(guess_layout_max)}, "set the maximum number of channels to try to guess the channel layout",
     nullptr},

    // subtitle options
    {"sn", OPT_SUBTITLE | OPT_BOOL | OPT_OFFSET | OPT_INPUT | OPT_OUTPUT, {.off = OFFSET(subtitle_disable)},
     "disable subtitle", nullptr},
    {"scodec", OPT_SUBTITLE | HAS_ARG | OPT_PERFILE | OPT_INPUT | OPT_OUTPUT, {.func_arg = opt_subtitle_codec},
     "force subtitle codec ('copy' to copy stream)", "codec"},
    {"stag", OPT_SUBTITLE | HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_old2new},
     "force subtitle tag/fourcc", "fourcc/tag"},
    {"fix_sub_duration", OPT_BOOL | OPT_EXPERT | OPT_SUBTITLE | OPT_SPEC | OPT_INPUT,
     {.off = OFFSET(fix_sub_duration)}, "fix subtitles duration", nullptr},
    {"canvas_size", OPT_SUBTITLE | HAS_ARG | OPT_STRING | OPT_SPEC | OPT_INPUT, {.off = OFFSET(canvas_sizes)},
     "set canvas size (WxH or abbreviation)", "size"},

    // grab options
    {"vc", HAS_ARG | OPT_EXPERT | OPT_VIDEO, {.func_arg = opt_video_channel}, "deprecated, use -channel",
     "channel"},
    {"tvstd", HAS_ARG | OPT_EXPERT | OPT_VIDEO, {.func_arg = opt_video_standard}, "deprecated, use -standard",
     "standard"},
    {"isync", OPT_BOOL | OPT_EXPERT, {&input_sync}, "this option is deprecated and does nothing", ""},

    // muxer options
    {"muxdelay", OPT_FLOAT | HAS_ARG | OPT_EXPERT | OPT_OFFSET | OPT_OUTPUT, {.off = OFFSET(mux_max_delay)},
     "set the maximum demux-decode delay", "seconds"},
    {"muxpreload", OPT_FLOAT | HAS_ARG | OPT_EXPERT | OPT_OFFSET | OPT_OUTPUT, {.off = OFFSET(mux_preload)},
     "set the initial demux-decode delay", "seconds"},
    {"sdp_file", HAS_ARG | OPT_EXPERT | OPT_OUTPUT, {.func_arg = opt_sdp_file},
     "specify a file in which to print sdp information", "file"},
    {"time_base", HAS_ARG | OPT_STRING | OPT_EXPERT | OPT_SPEC | OPT_OUTPUT, {.off = OFFSET(time_bases)},
     "set the desired time base hint for output stream (1:24, 1:48000 or 0.04166, 2.0833e-5)", "ratio"},
    {"enc_time_base", HAS_ARG | OPT_STRING | OPT_EXPERT | OPT_SPEC | OPT_OUTPUT, {.off = OFFSET(enc_time_bases)},
     "set the desired time base for the encoder (1:25, 1:10000 or 0.04, 0.0001). "
     "two special values are defined - "
     "0 = use frame rate (video) or sample rate (audio), "
     "-1 = match source time base",
     "ratio"},
    {"bsf", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_EXPERT | OPT_OUTPUT, {.off = OFFSET(bitstream_filters)},
     "A comma-separated list of bitstream filters", "bitstream_filters"},
    {"absf", HAS_ARG | OPT_AUDIO | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_old2new}, "deprecated",
     "audio bitstream_filters"},
    {"vbsf", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_old2new}, "deprecated",
     "video bitstream_filters"},
    {"apre", HAS_ARG | OPT_AUDIO | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_preset},
     "set the audio options to the indicated preset", "preset"},
    {"vpre", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_preset},
     "set the video options to the indicated preset", "preset"},
    {"spre", HAS_ARG | OPT_SUBTITLE | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_preset},
     "set the subtitle options to the indicated preset", "preset"},
    {"fpre", HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, {.func_arg = opt_preset},
     "set options from indicated preset file", "filename"},
    {"max_muxing_queue_size", HAS_ARG | OPT_INT | OPT_SPEC | OPT_EXPERT | OPT_OUTPUT,
     {.off = OFFSET(max_muxing_queue_size)},
     "maximum number of packets that can be buffered while waiting for all streams to initialize", "packets"},

    // data codec support
    {"dcodec", HAS_ARG | OPT_DATA | OPT_PERFILE | OPT_EXPERT | OPT_INPUT | OPT_OUTPUT, {.func_arg = opt_data_codec},
     "force data codec ('copy' to copy stream)", "codec"},
    {"dn", OPT_BOOL | OPT_VIDEO | OPT_OFFSET | OPT_INPUT | OPT_OUTPUT, {.off = OFFSET(data_disable)},
     "disable data", nullptr},

    {"init_hw_device", HAS_ARG | OPT_EXPERT, {.func_arg = opt_init_hw_device}, "initialise hardware device",
     "args"},
    {"filter_hw_device", HAS_ARG | OPT_EXPERT, {.func_arg = opt_filter_hw_device},
     "set hardware device used when filtering", "device"},

    {nullptr, 0, {nullptr}, nullptr, nullptr},
};

// parse_steps() indexes the parsed groups with GROUP_OUTFILE and GROUP_INFILE, so the order of
// these rows must match those constants. An input is introduced by its "i" option; an output has
// no such option, and a plain argument closes its group.
extern const OptionGroupDef ffmpeg_groups[2] = {
    {"output url", nullptr, OPT_OUTPUT},
    {"input url", "i", OPT_INPUT},
};

// ---------------------------------------------------------------------------
// Per-file option context

void init_options(OptionsContext *o)
{
    // Also gives every list a null pointer and a count of 0, which uninit_options() depends on
    // when parsing stops early.
    memset(o, 0, sizeof(*o));
    // The largest value means "no limit" here, and likewise for recording_time and limit_filesize
    // below.
    o->stop_time = INT64_MAX;
    o->mux_max_delay = 0.7f;
    // Zero is a time the user may ask for, so the unset marker stands for "not given". The same
    // holds for start_time_eof.
    o->start_time = AV_NOPTS_VALUE;
    o->start_time_eof = AV_NOPTS_VALUE;
    o->recording_time = INT64_MAX;
    o->limit_filesize = UINT64_MAX;
    // Stands for "no -map_chapters given". Zero could not, as it is the index of the first input.
    o->chapters_input_file = INT_MAX;
    o->accurate_seek = 1;
}

// Frees what the options stored without naming the fields, since the table knows each offset and
// type. The lists filled by handlers have no such row and are released by name at the end.
// Pointers are cleared and counts set to 0 throughout, so a second call finds nothing to free.
void uninit_options(OptionsContext *o)
{
    uint8_t *base = reinterpret_cast<uint8_t *>(o);
    for (const OptionDef *po = options; po->name; po++) {
        if (po->flags & OPT_SPEC) {
            SpecifierOpt **so = reinterpret_cast<SpecifierOpt **>(base + po->u.off);
            // Depends on the layout of OptionsContext: each OPT_SPEC list is a pointer followed
            // directly by its int count. A field put between the two would be read as the count.
            int *count = reinterpret_cast<int *>(so + 1);
            for (int i = 0; i < *count; i++) {
                av_freep(&(*so)[i].specifier);
                // Only string values own memory; the union's number types must not be handed to
                // av_freep().
                if (po->flags & OPT_STRING)
                    av_freep(&(*so)[i].u.str);
            }
            // The count has to be cleared along with the array. "c" and "codec" name the same
            // list, so the loop comes here twice, and an old count would make the second visit
            // index a null pointer.
            av_freep(so);
            *count = 0;
        } else if (po->flags & OPT_OFFSET && po->flags & OPT_STRING) {
            // Single strings such as the one set by -f. Offset rows of other types hold plain
            // numbers and need no release.
            av_freep(base + po->u.off);
        }
    }
    // The labels belong to the entries and have to go before the array. The lists after this one
    // are freed as plain arrays.
    for (int i = 0; i < o->nb_stream_maps; i++)
        av_freep(&o->stream_maps[i].linklabel);
    av_freep(&o->stream_maps);
    o->nb_stream_maps = 0;
    av_freep(&o->audio_channel_maps);
    o->nb_audio_channel_maps = 0;
    av_freep(&o->streamid_map);
    o->nb_streamid_map = 0;
    av_freep(&o->attachments);
    o->nb_attachments = 0;
}

// Opens the files of one kind in the order they were given and stops at the first failure. Files
// opened before the failure are not closed here.
int open_files(OptionGroupList *l, const char *inout, int (*open_file)(OptionsContext *, const char *))
{
    for (int i = 0; i < l->nb_groups; i++) {
        OptionGroup *g = &l->groups[i];
        // A fresh context for each file keeps the options of one from reaching the next.
        OptionsContext o;
        init_options(&o);
        o.g = g;
        int ret;
        // The context is released by hand, so each way out has to do it: a parse error, an
        // exception from either call, and the return of the opener.
        try {
            ret = parse_optgroup(&o, g);
            if (ret < 0) {
                av_log(nullptr, AV_LOG_ERROR, "Error parsing options for %s file %s.\n", inout, g->arg);
                uninit_options(&o);
                return ret;
            }
            av_log(nullptr, AV_LOG_DEBUG, "Opening an %s file: %s.\n", inout, g->arg);
            ret = open_file(&o, g->arg);
        } catch (...) {
            uninit_options(&o);
            throw;
        }
        // Runs whether or not the file was opened. Strings and lists of the context are gone after
        // this line, so an opener must copy or take over what it wants to keep. The argument in g
        // belongs to the group and can still be printed below.
        uninit_options(&o);
        if (ret < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Error opening %s file %s.\n", inout, g->arg);
            return ret;
        }
        av_log(nullptr, AV_LOG_DEBUG, "Successfully opened the file.\n");
    }
    return 0;
}

namespace {

int init_complex_filters()
{
    // Stops at the first graph that fails, and with no graphs reports success.
    for (int i = 0; i < nb_filtergraphs; i++) {
        int ret = init_complex_filtergraph(filtergraphs[i]);
        if (ret < 0)
            return ret;
    }
    return 0;
}

// The order of the steps carries the dependencies. Splitting only sorts the arguments into groups;
// global options come next, then the inputs, the complex graphs that read from them, and the
// outputs last. Each failure returns its error code, and the caller prints its text.
int parse_steps(OptionParseContext *octx, int argc, char **argv)
{
    int ret = split_commandline(octx, argc, argv, options, ffmpeg_groups, FF_ARRAY_ELEMS(ffmpeg_groups));
    if (ret < 0) {
        // The message has no line ending because ffmpeg_parse_options() completes the line with
        // the error text.
        av_log(nullptr, AV_LOG_FATAL, "Error splitting the argument list: ");
        return ret;
    }
    // -progress opens its file among the global options, -dump_attachment
    // among the inputs.
    assert_side_files_are_no_inputs(octx);
    // Global options have no file, so the context is null and their values go into the global
    // settings.
    ret = parse_optgroup(nullptr, &octx->global_opts);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_FATAL, "Error parsing global options: ");
        return ret;
    }
    // Placed after the global options, so a command line refused up to here returns before this
    // call.
    term_init();
    ret = open_files(&octx->groups[GROUP_INFILE], "input", open_input_file);
    // A signal while the inputs were opened (a probe it cut short, say)
    // stops the run here, before any output exists.
    if (received_sigterm)
        exit_program(kStoppedBySignal);
    // Tested only after the signal: an input that failed to open because of one ends the run as
    // stopped and not as an open error.
    if (ret < 0) {
        av_log(nullptr, AV_LOG_FATAL, "Error opening input files: ");
        return ret;
    }
    // Needs the inputs to be open, and has to come before the outputs, which can take their
    // streams from these graphs.
    ret = init_complex_filters();
    if (ret < 0) {
        av_log(nullptr, AV_LOG_FATAL, "Error initializing complex filters.\n");
        return ret;
    }
    // No output is opened while any of them would overwrite an input.
    assert_outputs_are_no_inputs(&octx->groups[GROUP_OUTFILE]);
    // Looks again because setting up the graphs may take a while; past this point output files are
    // created.
    if (received_sigterm)
        exit_program(kStoppedBySignal);
    ret = open_files(&octx->groups[GROUP_OUTFILE], "output", open_output_file);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_FATAL, "Error opening output files: ");
        return ret;
    }
    // Has to wait for the last output, since any of them may still take up a graph's output.
    check_filter_outputs();
    return 0;
}

} // namespace

// Entry point for a whole command line. The parsed groups, with the dictionaries that the file
// contexts point into, live in octx, so it is released only after all files were opened, and also
// when an exception passes through. A negative result means failure.
int ffmpeg_parse_options(int argc, char **argv)
{
    OptionParseContext octx;
    // A zeroed context can be released even when splitting the arguments fails at once.
    memset(&octx, 0, sizeof(octx));
    int ret;
    try {
        ret = parse_steps(&octx, argc, argv);
    } catch (...) {
        uninit_parse_context(&octx);
        throw;
    }
    uninit_parse_context(&octx);
    if (ret < 0) {
        // Finishes the line that parse_steps() began, for instance "Error opening input files: "
        // followed by this text.
        char error[128];
        av_strerror(ret, error, sizeof(error));
        av_log(nullptr, AV_LOG_FATAL, "%s\n", error);
    }
    return ret;
}

// ---------------------------------------------------------------------------
// Usage and help

void show_usage()
{
    av_log(nullptr, AV_LOG_INFO, "Hyper fast Audio and Video encoder\n");
    av_log(nullptr, AV_LOG_INFO, "usage: %s [options] [[infile options] -i infile]... {[outfile options] outfile}...\n",
           program_name);
    av_log(nullptr, AV_LOG_INFO, "\n");
}

// Prints the help in sections chosen by the flags of the option table, so a new row shows up
// without a change here. An unknown word is reported, but the basic help still follows.
void show_help_default(const char *opt, const char *)
{
    // per-file options have at least one of those set
    const int per_file = OPT_SPEC | OPT_OFFSET | OPT_PERFILE;
    int show_advanced = 0, show_avoptions = 0;

    // Without a word both switches stay 0 and only the basic sections appear. "long" adds the
    // expert rows, and "full" adds the libraries' own options on top.
    if (opt && *opt) {
        if (!strcmp(opt, "long"))
            show_advanced = 1;
        else if (!strcmp(opt, "full"))
            show_advanced = show_avoptions = 1;
        else
            av_log(nullptr, AV_LOG_ERROR, "Unknown help option '%s'.\n", opt);
    }

    show_usage();

    printf("Getting help:\n"
           "    -h      -- print basic options\n"
           "    -h long -- print more options\n"
           "    -h full -- print all options (including all format and codec specific options, very long)\n"
           "    -h type=name -- print all options for the named decoder/encoder/demuxer/muxer/filter/bsf\n"
           "    See man %s for detailed description of the options.\n"
           "\n",
           program_name);

    // The last three arguments filter the rows: flags that must all be set, flags of which none
    // may be set, and flags of which at least one must be set. A 0 turns the test off.
    show_help_options(options, "Print help / information / capabilities:", OPT_EXIT, 0, 0);

    // A global option is recognised by the lack of any per-file flag, so those flags are given as
    // the ones to reject.
    show_help_options(options, "Global options (affect whole program instead of just one file:", 0,
                      per_file | OPT_EXIT | OPT_EXPERT, 0);
    // Requires OPT_EXPERT where the call above rejects it, so a row such as -xerror is listed here
    // and never in both.
    if (show_advanced)
        show_help_options(options, "Advanced global options:", OPT_EXPERT, per_file | OPT_EXIT, 0);

    // Here the per-file flags are the alternatives, so one of them is enough. Rows with a media
    // type are left out because they have sections of their own below.
    show_help_options(options, "Per-file main options:", 0,
                      OPT_EXPERT | OPT_AUDIO | OPT_VIDEO | OPT_SUBTITLE | OPT_EXIT, per_file);
    if (show_advanced)
        show_help_options(options, "Advanced per-file options:", OPT_EXPERT, OPT_AUDIO | OPT_VIDEO | OPT_SUBTITLE,
                          per_file);

    // A row that carries two types can appear twice: -s is marked for video and subtitles and is
    // listed under both.
    show_help_options(options, "Video options:", OPT_VIDEO, OPT_EXPERT | OPT_AUDIO, 0);
    if (show_advanced)
        show_help_options(options, "Advanced Video options:", OPT_EXPERT | OPT_VIDEO, OPT_AUDIO, 0);

    show_help_options(options, "Audio options:", OPT_AUDIO, OPT_EXPERT | OPT_VIDEO, 0);
    if (show_advanced)
        show_help_options(options, "Advanced Audio options:", OPT_EXPERT | OPT_AUDIO, OPT_VIDEO, 0);
    // Rejects nothing, so expert rows such as -stag show up in the basic help as well, and no
    // advanced section is needed.
    show_help_options(options, "Subtitle options:", OPT_SUBTITLE, 0, 0);
    printf("\n");

    if (show_avoptions) {
        // Codec and format options are listed when they apply to decoding or encoding. The
        // resampler, filter and bitstream filter classes below are selected by media type instead,
        // and the last two also by a flag of their own.
        const int flags = AV_OPT_FLAG_DECODING_PARAM | AV_OPT_FLAG_ENCODING_PARAM;
        show_help_children(avcodec_get_class(), flags);
        show_help_children(avformat_get_class(), flags);
        show_help_children(swr_get_class(), AV_OPT_FLAG_AUDIO_PARAM);
        show_help_children(avfilter_get_class(),
                           AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_FILTERING_PARAM);
        show_help_children(av_bsf_get_class(),
                           AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_BSF_PARAM);
    }
}
