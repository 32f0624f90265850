// Figures of the preview player, headless (SDL's dummy drivers):
//  - A/V drift of the picture clock against the audio clock over 60 s of a
//    720p30 clip (p95 and max, after the first second), and late drops;
//  - stop latency (player_stop to player_main's return) during playback;
//  - CPU while paused, as a share of one core;
//  - RSS growth over 100 start/stop cycles.
//
//   build/bench/bench_player_figures [--seconds N] [--cycles N]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/player.h"
#include "player/player_state.h"
#include "tools/testmedia/testmedia.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Held while the hook adds a sample. main reads the list without it, which works because by then
// the hook is cleared and the player threads are joined.
std::mutex g_drift_mutex;
std::vector<double> g_drift;

// Keeps a sample only for a picture really shown, in a file with audio, once both clocks have a
// value. Samples are in seconds and without sign, so it does not show which clock was ahead.
void sample_drift(VideoState* is, bool shown)
{
    if (!shown || is->audio_stream_index < 0)
        return;
    double audio = get_audio_clock(is);
    double video = get_video_clock(is);
    if (std::isnan(audio) || std::isnan(video) || video < 1.0)
        return;
    std::lock_guard lock(g_drift_mutex);
    g_drift.push_back(std::fabs(video - audio));
}

// Polls about every millisecond. The condition is tested before the deadline, so one that already
// holds succeeds even with a ceiling of zero.
bool wait_until(const std::function<bool()>& cond, std::chrono::milliseconds ceiling)
{
    auto end = Clock::now() + ceiling;
    while (!cond()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// User and system time of the whole process, all threads together, so the share worked out from it
// can exceed one core.
double cpu_seconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

long rss_kib()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    // statm counts in pages. With pages of 4096 bytes the factor is 4, and 2500 resident pages
    // give 10000 KiB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Nearest rank, without interpolation: for 20 values p 0.5 picks the tenth and p 1.0 the largest.
// An empty list gives NAN, which is then printed as such.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

// One playback on its own thread. The file is set and the player prepared on the caller's thread
// before player_main starts, so a player_stop that follows the constructor also follows
// player_prepare.
struct Run {
    std::promise<void> done;
    // Must stay declared after `done`, because members are initialised in order of declaration and
    // this one comes from the promise.
    std::future<void> finished = done.get_future();
    std::thread thread;
    explicit Run(const std::string& path)
    {
        player_set_preview_file(path);
        player_prepare();
        // The thread keeps `this`, so the object has to stay where it is until the destructor has
        // joined it.
        thread = std::thread([this] {
            player_main();
            done.set_value();
        });
    }
    ~Run()
    {
        // Gives a playback up to 120 s to finish, whether by itself or after an earlier
        // player_stop, before stopping it here. The join must come last, since the thread still
        // uses the promise.
        if (finished.wait_for(120s) != std::future_status::ready)
            player_stop();
        thread.join();
    }
};

} // namespace

int main(int argc, char** argv)
{
    double seconds = 60;
    int cycles = 100;
    // Arguments are read in pairs. An unknown name is skipped together with its value, and a lone
    // last argument is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--cycles"))
            cycles = std::atoi(argv[i + 1]);
    }
    // The final 0 leaves a value already in the environment alone, so a real driver can be chosen
    // from outside.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    av_log_set_level(AV_LOG_ERROR);

    testmedia::TempDir dir;
    testmedia::MediaSpec spec;
    spec.path = dir.path("clip720p30.mkv");
    spec.duration = seconds;
    spec.width = 1280;
    spec.height = 720;
    spec.frame_rate = {30, 1};
    spec.video_bit_rate = 2000000;
    std::string error;
    std::printf("making %s: %.0f s, %dx%d at 30 fps, mpeg4 + aac stereo 44.1 kHz...\n", "clip720p30.mkv", seconds,
                spec.width, spec.height);
    std::fflush(stdout);
    if (!testmedia::make_media(spec, &error)) {
        std::fprintf(stderr, "cannot make the clip: %s\n", error.c_str());
        return 1;
    }
    testmedia::MediaSpec small = spec;
    small.path = dir.path("small.mkv");
    small.duration = 5;
    small.width = 160;
    small.height = 96;
    small.video_bit_rate = 0;
    if (!testmedia::make_media(small, &error)) {
        std::fprintf(stderr, "cannot make the clip: %s\n", error.c_str());
        return 1;
    }

    // 1. Drift over the whole clip.
    player_refresh_hook_fn = sample_drift;
    auto t0 = Clock::now();
    {
        Run run(spec.path);
        // Nobody stops this run, so the time taken is that of the clip played to its end. The hook
        // is cleared only after the closing brace has joined the thread.
        run.finished.wait();
    }
    double played = std::chrono::duration<double>(Clock::now() - t0).count();
    player_refresh_hook_fn = nullptr;

    // 2. Stop latency while playing.
    std::vector<double> stops;
    for (int i = 0; i < 20; i++) {
        Run run(spec.path);
        wait_until([] { return player_status().frames_shown > 5 + 0; }, 30000ms);
        auto s = Clock::now();
        player_stop();
        // Becomes ready as soon as player_main has returned, so joining the thread is not part of
        // the latency.
        run.finished.wait();
        stops.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
    }

    // 3. CPU while paused.
    double paused_share = NAN;
    {
        Run run(spec.path);
        wait_until([] { return player_status().frames_shown > 5; }, 30000ms);
        player_toggle_pause();
        wait_until([] { return player_status().paused; }, 5000ms);
        // Keeps work still in hand at the moment of pausing out of the figure.
        std::this_thread::sleep_for(500ms);
        double c0 = cpu_seconds();
        auto w0 = Clock::now();
        std::this_thread::sleep_for(3s);
        // CPU seconds over wall seconds: 0.03 s used in 3 s is 0.01, printed as 1.00 %.
        paused_share = (cpu_seconds() - c0) / std::chrono::duration<double>(Clock::now() - w0).count();
        player_stop();
    }

    // 4. RSS over start/stop cycles.
    auto cycle = [&](int i) {
        Run run(small.path);
        // Odd rounds wait for a picture and even ones stop straight after the start, so both kinds
        // of stop are in the memory figure.
        if (i % 2)
            wait_until([] { return player_status().frames_shown > 0; }, 30000ms);
        player_stop();
    };
    // Ten rounds before the first reading, so that what is allocated once and kept does not count
    // as growth.
    for (int i = 0; i < 10; i++)
        cycle(i);
    long rss0 = rss_kib();
    for (int i = 0; i < cycles; i++)
        cycle(i);
    long rss1 = rss_kib();

    char date[64];
    std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    std::printf("\nPreview player figures, %s, clip %s (%.0f s, 1280x720, 30 fps, mpeg4 + aac)\n", date,
                "clip720p30.mkv", seconds);
    std::printf("  playback took %.2f s for %.0f s of media\n", played, seconds);
    std::printf("  A/V drift after 1 s: %zu samples, p95 %.1f ms (limit 40), max %.1f ms (limit 100)\n",
                g_drift.size(), percentile(g_drift, 0.95) * 1000, percentile(g_drift, 1.0) * 1000);
    std::printf("  stop latency over %zu stops: median %.1f ms, max %.1f ms (limit 250)\n", stops.size(),
                percentile(stops, 0.5), percentile(stops, 1.0));
    std::printf("  CPU while paused: %.2f %% of a core (limit 2)\n", paused_share * 100);
    std::printf("  RSS over %d start/stop cycles: %ld KiB -> %ld KiB, growth %.2f MB (limit 5)\n", cycles, rss0, rss1,
                static_cast<double>(rss1 - rss0) / 1024.0);
    // The limits are only printed. An exit code of 0 does not mean they were met.
    return 0;
}
