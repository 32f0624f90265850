// orv-bench: what the engine's driver costs next to the least a program on
// the same libraries must do. Every contender runs as its own process,
// started the way a user starts it, in alternated order; every output is
// checked (streams, frame count, duration) before a run counts. Prints the
// medians with min and max of wall time, CPU time (user + sys) and peak
// memory, and the ratios to the minimal program, as a Markdown table.
//
//   build/bench/orv-bench [--quick] [--make] [--runs N] [--cache DIR] [--only WORD]
//
// --make makes the missing source media and stops.
//
// Source media is made by tools/testmedia and cached in DIR (default
// $TMPDIR/orv-bench-cache), so later runs start at once.
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/testmedia/testmedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace fs = std::filesystem;

namespace {

// A default Sample counts as a failed run: status stays -1 until a whole line of figures has been
// parsed, and run_case accepts only 0.
struct Sample {
    int status = -1;
    double wall = 0, user = 0, sys = 0;
    long maxrss_kb = 0;
    double cpu() const { return user + sys; }
};

// Runs argv through the launcher; its stdout is the one line of figures.
Sample measure(const std::vector<std::string> &argv, const std::string &log)
{
    // The launcher is the program executed. The log path is its first argument and the contender's
    // own command line follows.
    std::vector<std::string> full = {ORV_BENCH_SPAWN, log};
    full.insert(full.end(), argv.begin(), argv.end());
    std::vector<char *> args;
    // The pointers lead into the strings of `full`, so `full` must not change between here and
    // execv.
    for (auto &a : full)
        args.push_back(a.data());
    args.push_back(nullptr);

    Sample s;
    int fds[2];
    if (pipe(fds) < 0)
        return s;
    // Empties the stdio buffers before the process splits, so that parent and child do not both
    // hold the same unwritten text.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the parent; 127 is the shell's usual code for a command that could not be run.
        _exit(127);
    }
    // The parent has to give up its write end: while it is open, the read below would wait forever
    // on a child that ends without printing.
    close(fds[1]);
    char line[256] = {};
    // Takes at most 255 bytes, so the zeroed array always leaves a terminator for sscanf.
    ssize_t n = read(fds[0], line, sizeof(line) - 1);
    close(fds[0]);
    int status = 0;
    // Reaps the child. Its exit status is not used: the status that counts is the first field of
    // the line it printed.
    waitpid(pid, &status, 0);
    // All five fields must parse. "0 1.52 1.40 0.08 20480" gives status 0, wall 1.52 s, CPU 1.48 s
    // and 20480 KiB, while a line cut short is turned back into a failure even if its first field
    // was 0.
    if (n <= 0 || sscanf(line, "%d %lf %lf %lf %ld", &s.status, &s.wall, &s.user, &s.sys, &s.maxrss_kb) != 5)
        s.status = -1;
    return s;
}

// --- Source media -------------------------------------------------------------

std::string cache_dir(const std::string &asked)
{
    if (!asked.empty())
        return asked;
    const char *tmp = getenv("TMPDIR");
    // A TMPDIR that is set but empty is treated like one that is not set.
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/orv-bench-cache";
}

// `path` points at a string owned by the caller. cached() writes the full file name there, also
// for a file that already exists, so the string must outlive the call.
struct Source {
    testmedia::MediaSpec spec;
    std::string name;
    std::string *path;
};

// The files of `sources`, made once each: the missing ones side by side, a
// child process each (grain makes a clip slow to encode), each written
// beside its name and renamed, so a run broken off leaves nothing that looks
// finished.
bool cached(const std::vector<Source> &sources, const std::string &dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::vector<std::pair<pid_t, const Source *>> making;
    for (const Source &src : sources) {
        *src.path = dir + "/" + src.name;
        // The name alone decides whether a file is reused. A spec changed under an unchanged name
        // goes on using the old media until the cached file is deleted.
        if (fs::exists(*src.path))
            continue;
        printf("making %s...\n", src.path->c_str());
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            testmedia::MediaSpec spec = src.spec;
            // The extension is repeated at the end, so "a.mp4" is written as "a.mp4.part.mp4" and
            // the temporary name still ends like the real one. The parent builds the same name
            // again below for the rename, so the two expressions must stay alike.
            spec.path = *src.path + ".part" + fs::path(src.name).extension().string();
            std::string error;
            if (!testmedia::make_media(spec, &error)) {
                fprintf(stderr, "could not make %s: %s\n", src.path->c_str(), error.c_str());
                _exit(1);
            }
            _exit(0);
        }
        if (pid < 0)
            return false;
        making.emplace_back(pid, &src);
    }
    bool ok = true;
    for (const auto &[pid, src] : making) {
        int status = 0;
        // Waiting in starting order costs nothing, since the children run at the same time and the
        // whole takes as long as the slowest.
        waitpid(pid, &status, 0);
        const std::string part = *src->path + ".part" + fs::path(src->name).extension().string();
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            fs::rename(part, *src->path, ec);
        // One failure makes the result false for good, but the loop goes on, so the remaining
        // children are still waited for and their finished files renamed.
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !ec;
    }
    return ok;
}

// Base spec of the H.264 sources, also adapted by grain_source and by the large stream-copy file.
// At 30 pictures a second a gop of 60 means a key frame every 2 s. The path is not set here,
// because cached() fills it in on its own copy.
testmedia::MediaSpec video_source(int w, int h, double seconds)
{
    testmedia::MediaSpec s;
    s.duration = seconds;
    s.width = w;
    s.height = h;
    s.frame_rate = {30, 1};
    s.video_codec = "libx264";
    s.pixel_format = "yuv420p";
    s.gop = 60;
    s.video_options = {{"preset", "veryfast"}, {"crf", "20"}};
    s.audio_codec = "aac";
    s.audio_bit_rate = 128000;
    return s;
}

// Footage like a camera's: the pattern under film grain (new noise in every
// picture, so every picture costs the encoder what a real one does) at a set
// bit rate the grain keeps spent, no B pictures, a key frame every 250.
testmedia::MediaSpec grain_source(int w, int h, double seconds, int64_t bit_rate)
{
    testmedia::MediaSpec s = video_source(w, h, seconds);
    s.gop = 250;
    // Replaces the whole option list, so the crf of video_source is gone and the bit rate below
    // governs the size. A sc_threshold of 0 turns off x264's extra key frames at scene cuts, which
    // leaves the gop to place them.
    s.video_options = {{"preset", "veryfast"}, {"bf", "0"}, {"sc_threshold", "0"}};
    s.video_bit_rate = bit_rate;
    s.grain = 10;
    // Seeding by height keeps the noise the same whenever a size is made again, and different
    // between the sizes.
    s.grain_seed = static_cast<uint32_t>(h);
    return s;
}

// --- Checks of an output --------------------------------------------------------

struct Expect {
    std::string vcodec;     // empty: no video stream
    int64_t frames = -1;    // video frames; -1: not checked
    std::string acodec;     // empty: no audio stream
    double duration = 0;    // seconds
    // Borrowed, not owned: the MediaInfo must outlive every check made with it.
    const testmedia::MediaInfo *same_packets = nullptr; // a stream copy: every packet there
    int64_t bytes = -1;     // a plain copy: the size
};

// Returns an empty string for a good output and otherwise the reason it was refused. With `bytes`
// set only the size is compared and the file is never opened as media, so the other fields of
// Expect have no effect.
std::string check(const std::string &path, const Expect &e)
{
    std::error_code ec;
    if (e.bytes >= 0) {
        auto size = static_cast<int64_t>(fs::file_size(path, ec));
        return !ec && size == e.bytes ? "" : "size differs";
    }
    // Only packets are counted, which spares decoding the output. The "frames" compared below are
    // therefore video packets.
    testmedia::MediaInfo info = testmedia::probe_media(path, testmedia::Count::Packets);
    if (!info.opened)
        return "does not open: " + info.error;
    const int video = info.count(AVMEDIA_TYPE_VIDEO), audio = info.count(AVMEDIA_TYPE_AUDIO);
    // Demands exactly one stream of each kind that has a codec name in Expect and none of a kind
    // whose name is empty. A second audio track fails just as a missing one does.
    if (video != (e.vcodec.empty() ? 0 : 1) || audio != (e.acodec.empty() ? 0 : 1))
        return "streams: " + std::to_string(video) + " video, " + std::to_string(audio) + " audio";
    if (const testmedia::StreamInfo *v = info.find(AVMEDIA_TYPE_VIDEO)) {
        if (v->codec_name != e.vcodec)
            return "video codec " + v->codec_name;
        if (e.frames >= 0 && v->packets != e.frames)
            return "video frames " + std::to_string(v->packets) + " of " + std::to_string(e.frames);
    }
    if (const testmedia::StreamInfo *a = info.find(AVMEDIA_TYPE_AUDIO)) {
        if (a->codec_name != e.acodec)
            return "audio codec " + a->codec_name;
    }
    for (const auto &st : info.streams) {
        // Measured from the stream's own first time, so a stream that starts late is not taken for
        // a longer one. For an expected 60 s, 59.9 s passes the 0.15 s tolerance and 59.8 s does
        // not.
        const double length = st.end_time - st.first_time;
        if (std::fabs(length - e.duration) > 0.15)
            return "stream " + std::to_string(st.index) + " lasts " + std::to_string(length) + " s";
    }
    if (e.same_packets) {
        for (const auto &st : info.streams) {
            // Looking the source stream up by type is enough, because the test above let through
            // at most one video and one audio stream.
            const testmedia::StreamInfo *src = e.same_packets->find(st.type);
            if (!src || src->packets != st.packets)
                return "stream " + std::to_string(st.index) + ": " + std::to_string(st.packets) + " packets";
        }
    }
    return "";
}

// --- Cases --------------------------------------------------------------------

struct Contender {
    std::string name;
    std::vector<std::string> argv;
    std::string output; // empty: nothing to check
};

// A case with a single contender has no yardstick. main takes such a case to be the plain copy and
// uses its result as the floor for the stream-copy rows, so another single-contender case would
// replace it there.
struct Case {
    std::string title;
    std::vector<Contender> contenders; // the second is the yardstick
    Expect expect;
};

struct Stat {
    double median = 0, min = 0, max = 0;
};

// Needs at least one value, which main ensures by never running a case fewer than once. The vector
// is taken by value because it is sorted. An even count averages the middle two: 1, 2, 3, 10 gives
// a median of 2.5.
Stat stat_of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    Stat s;
    s.min = v.front();
    s.max = v.back();
    const size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return s;
}

// `fmt` must take exactly one double, as it is used for all three figures. With "%.2f" and scale
// 1, a median of 1.5 between 1.4 and 1.7 becomes "1.50 (1.40–1.70)".
std::string cell(const Stat &s, double scale, const char *fmt)
{
    char a[32], b[32], c[32], out[128];
    snprintf(a, sizeof(a), fmt, s.median * scale);
    snprintf(b, sizeof(b), fmt, s.min * scale);
    snprintf(c, sizeof(c), fmt, s.max * scale);
    snprintf(out, sizeof(out), "%s (%s–%s)", a, b, c);
    return out;
}

struct Result {
    Stat wall, cpu, mem;
};

// Runs every contender `runs` times, in an order that turns each run, so no
// one always comes first or after the same neighbour.
bool run_case(const Case &c, int runs, const testmedia::TempDir &work, std::vector<Result> *results)
{
    const size_t n = c.contenders.size();
    std::vector<std::vector<Sample>> samples(n);
    printf("%s: ", c.title.c_str());
    fflush(stdout);
    for (int r = 0; r < runs; r++) {
        for (size_t k = 0; k < n; k++) {
            // The starting contender moves on by one each run: with two of them, run 0 goes 0, 1
            // and run 1 goes 1, 0.
            const size_t i = (k + static_cast<size_t>(r)) % n;
            const Contender &who = c.contenders[i];
            const std::string log = work.path("run.log");
            Sample s = measure(who.argv, log);
            if (s.status != 0) {
                printf("\n%s failed (status %d); its log: %s\n", who.name.c_str(), s.status, log.c_str());
                std::string keep = log + ".failed";
                std::error_code ec;
                fs::copy_file(log, keep, fs::copy_options::overwrite_existing, ec);
                return false;
            }
            if (!who.output.empty()) {
                std::string why = check(who.output, c.expect);
                if (!why.empty()) {
                    printf("\n%s wrote a wrong %s: %s\n", who.name.c_str(), who.output.c_str(), why.c_str());
                    return false;
                }
                // Removed after each good run, so the next one has to write its own output and
                // cannot pass the check with a leftover.
                fs::remove(who.output);
            }
            // Filed under the contender, not under its place in this run's order, so the figures
            // stay together whatever the rotation.
            samples[i].push_back(s);
            printf(".");
            fflush(stdout);
        }
    }
    printf("\n");
    for (size_t i = 0; i < n; i++) {
        std::vector<double> wall, cpu, mem;
        for (const Sample &s : samples[i]) {
            wall.push_back(s.wall);
            cpu.push_back(s.cpu());
            mem.push_back(static_cast<double>(s.maxrss_kb) / 1024.0);
        }
        // Appended in the order of c.contenders. The table relies on that when it pairs r[i] with
        // contenders[i].
        results->push_back({stat_of(wall), stat_of(cpu), stat_of(mem)});
    }
    return true;
}

// Counts the lines ldd prints, so entries such as the dynamic loader are in the number as well.
// The result is -1 when the pipe cannot be opened or gives no number.
int count_libraries(const std::string &program)
{
    std::string cmd = "ldd '" + program + "' 2>/dev/null | wc -l";
    FILE *p = popen(cmd.c_str(), "r");
    int n = -1;
    if (p) {
        if (fscanf(p, "%d", &n) != 1)
            n = -1;
        pclose(p);
    }
    return n;
}

} // namespace

// Makes the sources first, then builds the list of cases, runs them and prints the table last. A
// failed run or a wrong output ends the program with 1 before any of the table is printed.
int main(int argc, char **argv)
{
    bool quick = false, make_only = false;
    int runs = 0; // 0: 3, or 1 with --quick
    std::string cache, only;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--quick")
            quick = true;
        else if (a == "--make")
            make_only = true;
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else if (a == "--cache" && i + 1 < argc)
            cache = argv[++i];
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else {
            // An option that needs a value but stands last on the line also ends up here, because
            // its branch requires a following argument.
            fprintf(stderr, "usage: orv-bench [--quick] [--make] [--runs N] [--cache DIR] [--only WORD]\n");
            return 1;
        }
    }
    if (runs == 0)
        runs = quick ? 1 : 3;
    av_log_set_level(AV_LOG_ERROR);
    // Checked before the slow making of media. The sources need libx264 and aac, and the MP3 case
    // needs libmp3lame. A missing encoder stops --make too.
    for (const char *enc : {"libx264", "aac", "libmp3lame"}) {
        if (!avcodec_find_encoder_by_name(enc)) {
            fprintf(stderr, "%s is not available; nothing to measure\n", enc);
            return 1;
        }
    }

    const std::string dir = cache_dir(cache) + (quick ? "/quick" : "");
    // Quick sizes are a fifth of the full ones: 60 s becomes 12 s and 5 s becomes 1 s.
    const double scale = quick ? 0.2 : 1.0;
    const double s360 = 60 * scale, s1080 = 10 * scale, s2160 = 5 * scale, swav = 600 * scale;
    auto secs = [](double s) { return std::to_string(static_cast<int>(std::lround(s))) + "s"; };

    // Grain clips at every size, at bit rates a camera or phone gives them.
    const double g360 = 60 * scale, g720 = 20 * scale, g1080 = 10 * scale, g2160 = 5 * scale;
    // Filled by cached() through the pointers in `sources`; until then they are empty, so no case
    // may be built before that call.
    std::string v360, v1080, v2160, wav, big, f360, f720, f1080, f2160;
    testmedia::MediaSpec w;
    w.video = false;
    w.duration = swav;
    w.audio_codec = "pcm_s16le";
    // The stream copy: a real encoded file of many packets. Lossless intra
    // pictures make the bytes at a low resolution; about 500 MB in 10 min.
    const double sbig = 600 * scale;
    testmedia::MediaSpec b = video_source(480, 270, sbig);
    b.gop = 1;
    b.video_options = {{"preset", "ultrafast"}, {"qp", "0"}};
    const std::vector<Source> sources = {
        {video_source(640, 360, s360), "h264-360p-" + secs(s360) + ".mp4", &v360},
        {video_source(1920, 1080, s1080), "h264-1080p-" + secs(s1080) + ".mp4", &v1080},
        {video_source(3840, 2160, s2160), "h264-2160p-" + secs(s2160) + ".mp4", &v2160},
        {w, "pcm-" + secs(swav) + ".wav", &wav},
        {b, "h264-lossless-270p-" + secs(sbig) + ".mp4", &big},
        {grain_source(640, 360, g360, 1000000), "grain-360p-" + secs(g360) + ".mp4", &f360},
        {grain_source(1280, 720, g720, 4000000), "grain-720p-" + secs(g720) + ".mp4", &f720},
        {grain_source(1920, 1080, g1080, 8000000), "grain-1080p-" + secs(g1080) + ".mp4", &f1080},
        {grain_source(3840, 2160, g2160, 24000000), "grain-2160p-" + secs(g2160) + ".mp4", &f2160},
    };
    if (!cached(sources, dir))
        return 1;
    if (make_only)
        return 0;

    // Holds the log and all outputs. The cases below store paths inside it, so it has to live
    // until the last run is over.
    testmedia::TempDir work;
    const std::string driver = ORV_ENGINE_CLI, direct = ORV_BENCH_DIRECT, remux = ORV_BENCH_REMUX,
                      copy = ORV_BENCH_COPY;
    std::vector<Case> cases;

    // Adds one case with the same encoder settings for both programs, each in its own spelling,
    // such as 128k and 128000. The expected frame count is read from the source itself and not
    // worked out from seconds and rate.
    auto transcode = [&](const std::string &title, const std::string &src, double seconds) {
        const testmedia::MediaInfo in = testmedia::probe_media(src, testmedia::Count::Packets);
        Case c;
        c.title = title;
        c.contenders = {
            {"orvandel-engine",
             {driver, "-i", src, "-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-c:a", "aac", "-b:a",
              "128k", "-y", work.path("engine.mp4")},
             work.path("engine.mp4")},
            {"minimal program",
             {direct, src, work.path("direct.mp4"), "--vcodec", "libx264", "--preset", "veryfast", "--crf", "23",
              "--acodec", "aac", "--abitrate", "128000"},
             work.path("direct.mp4")},
        };
        c.expect.vcodec = "h264";
        c.expect.acodec = "aac";
        // Without a video stream in the source the count is -1, which switches the frame check
        // off.
        c.expect.frames = in.find(AVMEDIA_TYPE_VIDEO) ? in.find(AVMEDIA_TYPE_VIDEO)->packets : -1;
        c.expect.duration = seconds;
        cases.push_back(c);
    };
    // `rate` is in thousands, as bare digits: "192" becomes "192k" for one program and "192000"
    // for the other. The encoder and the resulting codec are passed separately because they can
    // differ, as libmp3lame writes mp3.
    auto audio = [&](const std::string &title, const std::string &codec, const std::string &rate,
                     const std::string &ext, const std::string &codec_name) {
        Case c;
        c.title = title;
        c.contenders = {
            {"orvandel-engine",
             {driver, "-i", wav, "-c:a", codec, "-b:a", rate + "k", "-y", work.path("engine" + ext)},
             work.path("engine" + ext)},
            {"minimal program",
             {direct, wav, work.path("direct" + ext), "--acodec", codec, "--abitrate", rate + "000"},
             work.path("direct" + ext)},
        };
        // vcodec stays empty, so a video stream in the output would be refused.
        c.expect.acodec = codec_name;
        c.expect.duration = swav;
        cases.push_back(c);
    };

    auto length = [](double s) { return std::to_string(static_cast<int>(std::lround(s))) + " s"; };
    const std::string to_h264 = " → x264 veryfast crf 23 + AAC 128k, MP4";
    transcode("360p30 " + length(s360) + to_h264, v360, s360);
    transcode("1080p30 " + length(s1080) + to_h264, v1080, s1080);
    transcode("2160p30 " + length(s2160) + to_h264, v2160, s2160);
    transcode("grain 360p30 " + length(g360) + ", 1 Mb/s" + to_h264, f360, g360);
    transcode("grain 720p30 " + length(g720) + ", 4 Mb/s" + to_h264, f720, g720);
    transcode("grain 1080p30 " + length(g1080) + ", 8 Mb/s" + to_h264, f1080, g1080);
    transcode("grain 2160p30 " + length(g2160) + ", 24 Mb/s" + to_h264, f2160, g2160);
    audio(length(swav) + " WAV → MP3 192k", "libmp3lame", "192", ".mp3", "mp3");
    audio(length(swav) + " WAV → AAC 128k, M4A", "aac", "128", ".m4a", "aac");

    // The stream-copy cases keep a pointer to this, so it must stay alive and unchanged until they
    // have run.
    static testmedia::MediaInfo big_info;
    big_info = testmedia::probe_media(big, testmedia::Count::Packets);
    std::error_code ec;
    const auto big_bytes = static_cast<int64_t>(fs::file_size(big, ec));
    char size_text[32];
    // Decimal megabytes: 512000000 bytes reads "512 MB".
    snprintf(size_text, sizeof(size_text), "%.0f MB", static_cast<double>(big_bytes) / 1e6);
    int64_t big_packets = 0;
    for (const auto &st : big_info.streams)
        big_packets += st.packets;
    for (const std::string ext : {".mkv", ".mp4"}) {
        Case c;
        // The words "stream copy" in the title have a job: the table looks for them to decide
        // which rows are compared with the plain copy. Rewording them here drops that figure.
        c.title = std::string(size_text) + " (" + std::to_string(big_packets) + " packets) stream copy → " +
                  (ext == ".mkv" ? "MKV" : "MP4");
        c.contenders = {
            {"orvandel-engine", {driver, "-i", big, "-c", "copy", "-y", work.path("engine" + ext)},
             work.path("engine" + ext)},
            {"minimal remux", {remux, big, work.path("remux" + ext)}, work.path("remux" + ext)},
        };
        c.expect.vcodec = "h264";
        c.expect.acodec = "aac";
        c.expect.duration = sbig;
        c.expect.same_packets = &big_info;
        cases.push_back(c);
    }
    {
        Case c;
        c.title = "plain copy of the " + std::string(size_text) + " file";
        c.contenders = {{"plain copy", {copy, big, work.path("plain.bin")}, work.path("plain.bin")}};
        c.expect.bytes = big_bytes;
        cases.push_back(c);
    }
    {
        // Measures start-up and exit. The output names are empty, so run_case checks the exit
        // status and nothing else.
        Case c;
        c.title = "-version alone";
        c.contenders = {{"orvandel-engine", {driver, "-version"}, ""}, {"minimal program", {direct, "--version"}, ""}};
        cases.push_back(c);
    }

    // The table points into `cases`, so no case may be added from here on: a growing vector would
    // move them.
    std::vector<std::pair<const Case *, std::vector<Result>>> table;
    for (const Case &c : cases) {
        // --only is a case-sensitive search in the title. It can also leave out the plain copy, in
        // which case the figure against it is not printed.
        if (!only.empty() && c.title.find(only) == std::string::npos)
            continue;
        std::vector<Result> r;
        if (!run_case(c, runs, work, &r))
            return 1;
        table.emplace_back(&c, r);
    }

    char date[32];
    time_t now = time(nullptr);
    strftime(date, sizeof(date), "%Y-%m-%d", gmtime(&now));
    // The cores the runs may use (taskset narrows them), out of the machine's.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // If the affinity cannot be read this is -1 and the heading gives the online cores alone. With
    // a mask of 4 on a machine of 16 it says "4 of 16 cores".
    const int usable = sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : -1;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    char cores[64];
    if (usable > 0 && usable < online)
        snprintf(cores, sizeof(cores), "%d of %ld cores", usable, online);
    else
        snprintf(cores, sizeof(cores), "%ld cores", online);
    printf("\n%s, %s, %d alternated run%s per case%s; median (min–max)\n\n", date, cores, runs, runs > 1 ? "s" : "",
           quick ? ", quick sizes" : "");
    printf("| case | program | wall s | CPU s (user+sys) | peak MiB | wall ratio | CPU ratio | memory ratio |\n");
    printf("|---|---|---|---|---|---|---|---|\n");
    // Looked up in a pass of its own, because the plain copy comes after the stream-copy rows that
    // need it.
    const Result *plain_ref = nullptr;
    for (const auto &[c, r] : table) {
        if (c->contenders.size() == 1)
            plain_ref = &r[0];
    }
    for (const auto &[c, r] : table) {
        for (size_t i = 0; i < r.size(); i++) {
            // The row format ends right after the opening bar of the ratio cells, so this string
            // has to bring the contents and closing bars of all three.
            std::string ratios = "| | |";
            const Result *ref = r.size() > 1 ? &r[1] : nullptr;
            if (i == 0 && ref) {
                char buf[96];
                // Median over median, so 3.30 s against 3.00 s shows as 1.10 and anything above 1
                // means the first program needed more.
                snprintf(buf, sizeof(buf), "%.2f | %.2f | %.2f |", r[0].wall.median / ref->wall.median,
                         r[0].cpu.median / ref->cpu.median, r[0].mem.median / ref->mem.median);
                ratios = buf;
            } else if (i == 1 && plain_ref && c->title.find("stream copy") != std::string::npos) {
                // The second row of a stream-copy case, the minimal remux, is set against the
                // plain copy, by wall time only.
                char buf[96];
                snprintf(buf, sizeof(buf), "%.2f vs plain copy | | |", r[1].wall.median / plain_ref->wall.median);
                ratios = buf;
            }
            printf("| %s | %s | %s | %s | %s | %s\n", i == 0 ? c->title.c_str() : "", c->contenders[i].name.c_str(),
                   cell(r[i].wall, 1, "%.2f").c_str(), cell(r[i].cpu, 1, "%.2f").c_str(),
                   cell(r[i].mem, 1, "%.0f").c_str(), ratios.c_str());
        }
    }
    printf("\nshared libraries loaded (ldd | wc -l): orvandel-engine %d, minimal program %d\n", count_libraries(driver),
           count_libraries(direct));
    printf("ratios: orvandel-engine / the yardstick below it (medians)\n");
    return 0;
}
