// Playing generated files headless: natural end, the GUI's requests, stops
// at every stage of start-up, broken inputs, and the audio device opening.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <vector>

#include <SDL_keysym.h>

#include "player/player_audio.h"
#include "player/player_state.h"
#include "player/player_subtitle.h"
#include "tests/player/player_support.h"
#include "tools/testmedia/testmedia.h"

namespace {

using namespace player_test;

struct Media {
    testmedia::TempDir dir;
    std::string full;      // 3 s: video, audio, subtitles
    std::string long_clip; // 20 s for seeking
    std::string tiny;      // 1 s for start/stop cycles
};
Media* g_media = nullptr;

std::string make(const std::string& name, std::function<void(testmedia::MediaSpec&)> edit)
{
    testmedia::MediaSpec spec;
    spec.path = g_media->dir.path(name);
    spec.width = 160;
    spec.height = 96;
    spec.frame_rate = {25, 1};
    edit(spec);
    std::string error;
    EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
    return spec.path;
}

class Playback : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_media = new Media;
        g_media->full = make("full.mkv", [](auto& s) {
            s.duration = 3.0;
            s.subtitles = {{0.5, 1.5, "Hello, World 2!"}, {2.0, 2.8, "second line"}};
        });
        g_media->long_clip = make("long.mkv", [](auto& s) {
            s.duration = 20.0;
            s.frame_rate = {10, 1};
            s.width = 96;
            s.height = 64;
        });
        g_media->tiny = make("tiny.mkv", [](auto& s) {
            s.duration = 1.0;
            s.width = 64;
            s.height = 48;
        });
    }
    static void TearDownTestSuite()
    {
        delete g_media;
        g_media = nullptr;
    }
    void SetUp() override
    {
        reset_fields();
        player_refresh_hook_fn = nullptr;
    }
    void TearDown() override { player_refresh_hook_fn = nullptr; }
};

std::atomic<int64_t> g_shown{0};
std::atomic<int64_t> g_audio_bytes{0};
void count_refresh(VideoState* is, bool shown)
{
    if (shown)
        g_shown++;
    g_audio_bytes = std::max<int64_t>(g_audio_bytes, is->audio_bytes_played);
}

TEST_F(Playback, GeneratedClipPlaysToItsEnd)
{
    g_shown = 0;
    g_audio_bytes = 0;
    player_refresh_hook_fn = count_refresh;
    PlayerRun run(g_media->full);
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(player_fields().m_bPreviewEnded, 1);
    EXPECT_EQ(player_fields().m_bHasVideo, 1);
    EXPECT_EQ(player_last_error(), "");
    EXPECT_GT(g_shown, 25);  // of 75 pictures
    // The sound was played out: at least 95 % of 3 s of 44.1 kHz stereo.
    EXPECT_GE(g_audio_bytes, static_cast<int64_t>(0.95 * 3.0 * 44100 * 4));
    // Subtitle text lines were decoded for the frame road.
    subtitleStr line;
    ASSERT_TRUE(subtitle_lines_take_due(10.0, &line));
    EXPECT_EQ(line.text, L"Hello  World   ");
    EXPECT_DOUBLE_EQ(line.start, 0.5);
    EXPECT_DOUBLE_EQ(line.duration, 1.0);  // 1000 ms end display, whole seconds
    EXPECT_FALSE(player_is_live());
}

TEST_F(Playback, OversizedSubtitleEndsSubtitlesOnly)
{
    std::string path = make("bigsub.mkv", [](auto& s) {
        s.duration = 2.0;
        s.subtitles = {{0.2, 0.6, std::string(1100, 'a')}, {1.0, 1.5, "after"}};
    });
    subtitle_lines_clear();
    g_shown = 0;
    g_audio_bytes = 0;
    player_refresh_hook_fn = count_refresh;
    PlayerRun run(path);
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(player_fields().m_bPreviewEnded, 1);
    EXPECT_EQ(subtitle_lines_count(), 0u);  // neither the big one nor the next
    EXPECT_GT(g_shown, 10);                 // pictures and sound went on
    EXPECT_GE(g_audio_bytes, static_cast<int64_t>(0.95 * 2.0 * 44100 * 4));
}

TEST_F(Playback, RequestsPauseMuteSeekAndUserStop)
{
    PlayerRun run(g_media->long_clip);
    ASSERT_TRUE(wait_until([] {
        PlayerStatus s = player_status();
        return s.live && s.has_audio && s.clock > 0.3;
    }));

    // +10 s lands within a second of the target.
    double before = player_status().clock;
    auto asked = std::chrono::steady_clock::now();
    player_seek_seconds(10);
    ASSERT_TRUE(wait_until([&] { return player_status().clock > before + 5; }));
    double after = player_status().clock;
    double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_NEAR(after - played, before + 10, 1.0);

    // '+' seeks by the stored step; backwards below 0 lands at the start.
    before = player_status().clock;
    player_fields().m_nSeekStep = -15;
    player_seek_seconds(-15);
    ASSERT_TRUE(wait_until([&] { return player_status().clock < before - 5; }));
    EXPECT_LT(player_status().clock, 3.0);

    // Paused: the clock stands while the callback goes on with silence.
    player_toggle_pause();
    ASSERT_TRUE(wait_until([] { return player_status().paused; }));
    double paused_at = player_status().clock;
    int64_t bytes = player_status().audio_bytes;
    ASSERT_TRUE(wait_until([&] { return player_status().audio_bytes > bytes + 16384; }));
    EXPECT_DOUBLE_EQ(player_status().clock, paused_at);
    player_toggle_pause();
    ASSERT_TRUE(wait_until([] { return !player_status().paused; }));

    // Muted: the clock keeps running.
    player_toggle_mute();
    ASSERT_TRUE(wait_until([] { return player_status().muted; }));
    double muted_at = player_status().clock;
    ASSERT_TRUE(wait_until([&] { return player_status().clock > muted_at + 0.2; }));

    // Escape seeks forward 10 s and does not stop: the clock goes on from there.
    before = player_status().clock;
    asked = std::chrono::steady_clock::now();
    player_press_key(SDLK_ESCAPE);
    ASSERT_TRUE(wait_until([&] { return player_status().clock > before + 5; }));
    after = player_status().clock;
    played = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_NEAR(after - played, before + 10, 1.0);
    ASSERT_TRUE(wait_until([&] { return player_status().clock > after + 0.2; }));
    EXPECT_TRUE(player_status().live);
    EXPECT_EQ(player_fields().m_bPreviewEnded, 0);

    user_stop();
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(player_fields().m_bPreviewEnded, 0);
    EXPECT_EQ(player_fields().m_bPreviewStopRequested, 0);
}

TEST_F(Playback, StreamKeysWithOneStreamEach)
{
    std::string path = make("cycle.mkv", [](auto& s) {
        s.duration = 20.0;
        s.frame_rate = {10, 1};
        s.width = 64;
        s.height = 48;
        s.subtitles = {{0.5, 19.0, "text"}};
    });
    PlayerRun run(path);
    ASSERT_TRUE(wait_until([] { return player_status().has_subtitles && player_status().clock > 0.2; }));
    // 't' with one subtitle stream: off, then on again.
    player_press_key('t');
    ASSERT_TRUE(wait_until([] { return !player_status().has_subtitles; }));
    player_press_key('t');
    ASSERT_TRUE(wait_until([] { return player_status().has_subtitles; }));
    // 'a' with one audio stream changes nothing: sound and clock go on.
    player_press_key('a');
    double at = player_status().clock;
    ASSERT_TRUE(wait_until([&] { return player_status().clock > at + 0.2; }));
    EXPECT_TRUE(player_status().has_audio);
    user_stop();
    ASSERT_TRUE(run.ended());
}

// Where an older player is held while it ends: in its event loop (still
// live) or closing its threads (no longer live, not yet gone).
std::atomic<int> g_hold_at{0};  // 1 event loop, 2 video thread
std::atomic<bool> g_holding{false};
std::atomic<bool> g_held{false};
void hold_refresh(VideoState*, bool)
{
    while (g_hold_at == 1 && g_holding) {
        g_held = true;
        std::this_thread::sleep_for(2ms);
    }
}
void hold_frame(VideoState*, AVFrame*, double, int64_t)
{
    while (g_hold_at == 2 && g_holding) {
        g_held = true;
        std::this_thread::sleep_for(2ms);
    }
}

// An older player still ending: a pause for it is refused (it would die
// with it while the button flipped its face); one asked for a new start
// reaches the new player once it is up, and it stays paused on its first
// picture (a pane has something to show, and to draw an edit on).
TEST_F(Playback, APauseWhileAnOlderPlayerEndsGoesToTheNewOne)
{
    for (int at : {1, 2}) {
        reset_fields();
        g_hold_at = at;
        g_held = false;
        g_holding = true;
        player_refresh_hook_fn = hold_refresh;
        player_frame_hook_fn = hold_frame;
        PlayerRun old_run(g_media->long_clip);
        ASSERT_TRUE(wait_until([] { return g_held.load(); })) << at;
        user_stop();
        EXPECT_FALSE(player_toggle_pause()) << at;
        PlayerRun new_run(g_media->long_clip);
        EXPECT_TRUE(player_toggle_pause()) << at;
        g_holding = false;
        ASSERT_TRUE(old_run.ended()) << at;
        ASSERT_TRUE(wait_until([] {
            return player_status().live && player_status().paused && player_status().frames_shown >= 1;
        })) << at;
        EXPECT_TRUE(wait_until([] { return player_status().audio_bytes > 16384; })) << at;
        EXPECT_TRUE(player_status().paused) << at;
        EXPECT_EQ(player_status().frames_shown, 1) << at;
        user_stop();
        ASSERT_TRUE(new_run.ended()) << at;
    }
    player_refresh_hook_fn = nullptr;
    player_frame_hook_fn = nullptr;
}

std::atomic<int> g_paused_redraws{0};
std::atomic<uint64_t> g_first_generation{0};
bool count_paused_redraw(VideoState* is)
{
    // The picture to draw again is known by the player's generation: the
    // first one already carried it.
    if (is->paused && is->generation != 0 && is->generation == g_first_generation)
        g_paused_redraws++;
    return true;
}
void note_and_hold_frame(VideoState* is, AVFrame* frame, double pts, int64_t pos)
{
    uint64_t none = 0;
    g_first_generation.compare_exchange_strong(none, is->generation);
    hold_frame(is, frame, pts, pos);
}

// An edit made while a still comes up (before its player is up, or while its
// first picture is on its way) is drawn on the picture it stops on.
TEST_F(Playback, ARedrawAskedWhileAStillComesUpIsDrawnOnceItStandsPaused)
{
    for (bool up : {false, true}) {
        reset_fields();
        g_paused_redraws = 0;
        g_first_generation = 0;
        g_hold_at = 2;
        g_held = false;
        g_holding = up;
        player_frame_hook_fn = note_and_hold_frame;
        player_redraw_hook_fn = count_paused_redraw;
        player_set_preview_file(g_media->long_clip);
        player_prepare();
        player_start_still(4.0);
        if (!up)
            player_redraw_paused();
        PlayerRun run(g_media->long_clip, false);
        if (up) {
            ASSERT_TRUE(wait_until([] { return g_held.load() && player_status().live; })) << up;
            player_redraw_paused();
            g_holding = false;
        }
        EXPECT_TRUE(wait_until([] { return player_status().live && player_status().paused; })) << up;
        EXPECT_TRUE(wait_until([] { return g_paused_redraws.load() >= 1; })) << up;
        user_stop();
        ASSERT_TRUE(run.ended()) << up;
    }
    player_frame_hook_fn = nullptr;
    player_redraw_hook_fn = nullptr;
}

TEST_F(Playback, StopsAtEveryStageOfStartUp)
{
    // Stopped before the player thread even runs, when SDL is up, and once
    // pictures show: each ends promptly as a user stop.
    for (int stage = 0; stage < 3; stage++) {
        for (int i = 0; i < 3; i++) {
            reset_fields();
            player_set_preview_file(g_media->long_clip);
            player_prepare();
            if (stage == 0)
                user_stop();
            PlayerRun run(g_media->long_clip, false);
            if (stage == 1)
                wait_until([] { return player_status().live; });
            if (stage == 2)
                wait_until([] { return player_status().frames_shown > 0; });
            if (stage > 0)
                user_stop();
            ASSERT_TRUE(run.ended()) << "stage " << stage;
            EXPECT_EQ(player_fields().m_bPreviewEnded, 0) << "stage " << stage;
        }
    }
    // A stop with no player does nothing but set the flag.
    reset_fields();
    player_stop();
    EXPECT_EQ(player_fields().m_bPlayerStopRequested, 1);
    EXPECT_FALSE(player_is_live());
}

TEST_F(Playback, RequestStormDuringStartStopCycles)
{
    std::atomic<bool> storming{true};
    auto storm = [&](int seed) {
        int n = seed;
        while (storming) {
            switch (n++ % 5) {
            case 0: player_toggle_pause(); break;
            case 1: player_toggle_mute(); break;
            case 2: player_seek_seconds(n % 2 ? 10 : -10); break;
            case 3: player_seek_seconds(7); break;
            default: player_status(); break;
            }
            std::this_thread::yield();
        }
    };
    std::thread a(storm, 0), b(storm, 3);
    for (int cycle = 0; cycle < 100; cycle++) {
        reset_fields();
        PlayerRun run(g_media->tiny);
        if (cycle % 3)
            wait_until([] { return player_status().live; }, 10000ms);
        player_stop();
        ASSERT_TRUE(run.ended()) << "cycle " << cycle;
        EXPECT_EQ(player_fields().m_bPreviewEnded, 1);
    }
    storming = false;
    a.join();
    b.join();
    EXPECT_FALSE(player_is_live());
}

TEST_F(Playback, AudioOnlyFilesAndTheExtensionRule)
{
    std::string mp3 = make("song.MP3", [](auto& s) {
        s.video = false;
        s.audio_codec = "libmp3lame";
        s.duration = 1.0;
    });
    std::string mp4 = make("clip.mp4", [](auto& s) {
        s.video = false;
        s.duration = 1.0;
    });
    {
        PlayerRun run(mp3);
        ASSERT_TRUE(run.ended());
        EXPECT_EQ(player_fields().m_bHasVideo, 0);
        EXPECT_EQ(player_fields().m_bPreviewEnded, 1);
    }
    reset_fields();
    {
        PlayerRun run(mp4);
        ASSERT_TRUE(run.ended());
        EXPECT_EQ(player_fields().m_bHasVideo, 1);  // by extension
        EXPECT_EQ(player_fields().m_bPreviewEnded, 1);
    }
    EXPECT_FALSE(player_is_audio_only_extension("/media/no.dot/name"));
    EXPECT_TRUE(player_is_audio_only_extension("a.b.FlAc"));
}

TEST_F(Playback, BrokenInputsEndCleanly)
{
    std::string subs_only = make("subs.mkv", [](auto& s) {
        s.video = false;
        s.audio = false;
        s.subtitles = {{0.1, 0.5, "only text"}};
    });
    reset_fields();
    // The message box comes only once the player has stopped.
    std::vector<std::string> boxes;
    bool live_during_box = true;
    PlayerAppLink link;
    link.message_box = [&](const std::string& text) {
        boxes.push_back(text);
        live_during_box = player_is_live();
    };
    player_set_link(link);
    {
        PlayerRun run(subs_only);
        ASSERT_TRUE(run.ended());
        EXPECT_EQ(player_last_error(), "could not open codecs");
        EXPECT_EQ(player_fields().m_bPreviewEnded, 1);
        EXPECT_EQ(boxes, std::vector<std::string>{"could not open codecs"});
        EXPECT_FALSE(live_during_box);
    }
    player_set_link(PlayerAppLink{});
    // SDL that cannot start: a recorded error and an end, and the process goes
    // on. In a child: the SDL 1.2 layer never starts again after a failure,
    // and the players below need it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        for (int i = 0; i < 2; i++) {  // the second start must not hang either
            reset_fields();
            std::thread t([] { player_main(); });
            t.join();
            if (player_last_error().rfind("Could not initialize SDL ", 0) != 0 ||
                player_fields().m_bPreviewEnded != 1)
                _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct Case {
        const char* name;
        testmedia::DamageKind kind;
    } cases[] = {{"trunc.mkv", testmedia::DamageKind::Truncated},
                 {"garbage.mkv", testmedia::DamageKind::Garbage},
                 {"header.mkv", testmedia::DamageKind::HeaderDestroyed},
                 {"empty.mkv", testmedia::DamageKind::Empty}};
    for (const Case& c : cases) {
        std::string path = g_media->dir.path(c.name);
        std::string error;
        ASSERT_TRUE(testmedia::make_damaged(g_media->full, path, c.kind, &error)) << error;
        reset_fields();
        PlayerRun run(path);
        ASSERT_TRUE(run.ended()) << c.name;
        EXPECT_EQ(player_fields().m_bPreviewEnded, 1) << c.name;
    }
    reset_fields();
    // Missing, with a long UTF-8 name.
    std::string missing = g_media->dir.path(std::string(300, 'x') + "-\xc3\xa9t\xc3\xa9.mkv");
    PlayerRun run(missing);
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(player_fields().m_bPreviewEnded, 1);
}

// The device opening through an injected open function.
std::vector<int> g_tried;
int g_max_channels = 2;
int refusing_open(SDL_AudioSpec* wanted, SDL_AudioSpec* obtained)
{
    g_tried.push_back(wanted->channels);
    if (wanted->channels > g_max_channels)
        return -1;
    *obtained = *wanted;
    obtained->size = wanted->samples * wanted->channels * 2u;
    return 0;
}
int float_open(SDL_AudioSpec* wanted, SDL_AudioSpec* obtained)
{
    *obtained = *wanted;
    obtained->format = 0x8120;  // 32-bit float, as SDL2 offers it
    return 0;
}

struct AudioOpen : ::testing::Test {
    void SetUp() override { g_tried.clear(); }
    void TearDown() override
    {
        player_audio_open_fn = SDL_OpenAudio;
        unsetenv("SDL_AUDIO_CHANNELS");
    }
};

TEST_F(AudioOpen, ChannelFallbackAndRefusedFormats)
{
    VideoState is;
    AudioParams out;
    AVChannelLayout six;
    av_channel_layout_default(&six, 6);
    player_audio_open_fn = refusing_open;
    int size = audio_open(&is, &six, 48000, &out);
    EXPECT_EQ(g_tried, (std::vector<int>{6, 4, 2}));
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.channel_layout.nb_channels, 2);
    EXPECT_EQ(out.freq, 48000);
    EXPECT_EQ(size, 1024 * 2 * 2);

    g_tried.clear();
    g_max_channels = 0;  // nothing is accepted: 6, 4, 2, 1, then give up
    EXPECT_EQ(audio_open(&is, &six, 48000, &out), -1);
    EXPECT_EQ(g_tried, (std::vector<int>{6, 4, 2, 1}));
    g_max_channels = 2;

    player_audio_open_fn = float_open;
    EXPECT_EQ(audio_open(&is, &six, 48000, &out), -1);

    player_audio_open_fn = refusing_open;
    EXPECT_EQ(audio_open(&is, &six, 0, &out), -1);  // no rate
    EXPECT_EQ(audio_open(&is, nullptr, 44100, &out), -1);  // no channels

    // SDL_AUDIO_CHANNELS overrides only with 1..8.
    g_tried.clear();
    setenv("SDL_AUDIO_CHANNELS", "1", 1);
    audio_open(&is, &six, 44100, &out);
    EXPECT_EQ(g_tried, (std::vector<int>{1}));
    g_tried.clear();
    setenv("SDL_AUDIO_CHANNELS", "12", 1);
    audio_open(&is, &six, 44100, &out);
    EXPECT_EQ(g_tried.front(), 6);
    av_channel_layout_uninit(&six);
    av_channel_layout_uninit(&out.channel_layout);
}

} // namespace
