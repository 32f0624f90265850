// Packet queues, clocks with an injected "now", the sync rule, pause and
// seek requests, the key table, subtitle text and the audio output.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "player/player_audio.h"
#include "player/player_state.h"
#include "player/player_subtitle.h"

namespace {

double g_fake_now = 100.0;
double fake_now() { return g_fake_now; }

struct FakeClock : ::testing::Test {
    void SetUp() override
    {
        g_fake_now = 100.0;
        player_now_fn = fake_now;
    }
    void TearDown() override { player_now_fn = saved; }
    PlayerNowFn saved = player_now_fn.load();
};

AVPacket* make_packet(int size)
{
    AVPacket* p = av_packet_alloc();
    av_new_packet(p, size);
    std::memset(p->data, 7, static_cast<size_t>(size));
    return p;
}

TEST(PacketQueue, StartsStoppedFreesRefusedPacketsAndCountsNodes)
{
    PacketQueue q;
    packet_queue_init(&q);
    AVPacket* p = make_packet(100);
    EXPECT_EQ(packet_queue_put(&q, p), -1);  // stopped: refused, data freed
    EXPECT_EQ(p->data, nullptr);
    av_packet_free(&p);

    packet_queue_start(&q);  // the flush marker comes first
    p = make_packet(100);
    EXPECT_EQ(packet_queue_put(&q, p), 0);
    av_packet_free(&p);
    EXPECT_EQ(packet_queue_count(&q), 2);
    EXPECT_EQ(packet_queue_size(&q), 100 + 2 * static_cast<int>(sizeof(PacketNode)));

    AVPacket* out = av_packet_alloc();
    bool flush = false;
    ASSERT_EQ(packet_queue_get(&q, out, &flush, false), 1);
    EXPECT_TRUE(flush);
    ASSERT_EQ(packet_queue_get(&q, out, &flush, false), 1);
    EXPECT_FALSE(flush);
    EXPECT_EQ(out->size, 100);
    EXPECT_EQ(packet_queue_get(&q, out, &flush, false), 0);

    // After an abort a get returns -1 even with packets left.
    p = make_packet(10);
    packet_queue_put(&q, p);
    av_packet_free(&p);
    packet_queue_abort(&q);
    EXPECT_EQ(packet_queue_get(&q, out, &flush, true), -1);
    av_packet_free(&out);
    packet_queue_destroy(&q);
}

TEST(PacketQueue, BlockingGetWakesOnPutAndOnAbort)
{
    PacketQueue q;
    packet_queue_init(&q);
    packet_queue_start(&q);
    packet_queue_flush(&q);
    int got = 0;
    std::thread reader([&] {
        AVPacket* out = av_packet_alloc();
        bool flush;
        got = packet_queue_get(&q, out, &flush, true);
        got += packet_queue_get(&q, out, &flush, true) * 10;  // wakes on abort: -1
        av_packet_free(&out);
    });
    AVPacket* p = make_packet(5);
    packet_queue_put(&q, p);
    av_packet_free(&p);
    while (packet_queue_count(&q) != 0)
        std::this_thread::yield();
    packet_queue_abort(&q);
    reader.join();
    EXPECT_EQ(got, 1 - 10);
    packet_queue_destroy(&q);
}

TEST(PacketQueue, ThousandCyclesAcrossThreeThreads)
{
    for (int cycle = 0; cycle < 1000; cycle++) {
        PacketQueue q;
        packet_queue_init(&q);
        packet_queue_start(&q);
        std::atomic<int> taken{0};
        std::thread producer([&] {
            for (int i = 0; i < 8; i++) {
                AVPacket* p = make_packet(16);
                packet_queue_put(&q, p);
                av_packet_free(&p);
            }
        });
        std::thread consumer([&] {
            AVPacket* out = av_packet_alloc();
            bool flush;
            while (packet_queue_get(&q, out, &flush, true) > 0)
                taken++;
            av_packet_free(&out);
        });
        std::thread stopper([&] {
            if (cycle % 2)
                std::this_thread::yield();
            packet_queue_abort(&q);
        });
        producer.join();
        stopper.join();
        consumer.join();
        packet_queue_destroy(&q);
        EXPECT_LE(taken.load(), 9);
    }
}

TEST_F(FakeClock, ClocksUnsetUntilFirstSetAndFollowNow)
{
    VideoState is;
    EXPECT_TRUE(std::isnan(get_video_clock(&is)));
    EXPECT_TRUE(std::isnan(get_master_clock(&is)));
    update_video_pts(&is, 2.0, 1234);
    g_fake_now += 0.5;
    EXPECT_DOUBLE_EQ(get_video_clock(&is), 2.5);
    EXPECT_DOUBLE_EQ(get_master_clock(&is), 2.5);  // no audio: the video clock

    is.audio_stream_index = 1;
    EXPECT_TRUE(std::isnan(get_master_clock(&is)));  // audio, not yet played
    set_audio_clock_at(&is, 7.0, g_fake_now);
    g_fake_now += 1.0;
    EXPECT_DOUBLE_EQ(get_master_clock(&is), 8.0);
}

// A clip without sound: the place told is the picture on the screen, never
// a time the clock ran on to past it (the last picture of a 2 s clip is at
// 1.96 s); with sound it is the sound's clock.
TEST_F(FakeClock, PositionNamesThePictureShown)
{
    VideoState is;
    is.video_stream_index = 0;
    EXPECT_TRUE(std::isnan(get_position(&is)));
    update_video_pts(&is, 1.96, 0);
    g_fake_now += 0.5;  // no further picture: the end not seen yet
    EXPECT_NEAR(get_video_clock(&is), 2.46, 1e-9);
    EXPECT_DOUBLE_EQ(get_position(&is), 1.96);
    stream_toggle_pause(&is);
    EXPECT_DOUBLE_EQ(get_position(&is), 1.96);
    stream_toggle_pause(&is);
    is.start_seconds = 1.4;  // a transport stream's start
    EXPECT_NEAR(get_position(&is), 0.56, 1e-9);

    is.start_seconds = 0;
    is.audio_stream_index = 1;
    set_audio_clock_at(&is, 3.0, g_fake_now);
    g_fake_now += 0.25;
    EXPECT_NEAR(get_position(&is), 3.25, 1e-9);
}

TEST_F(FakeClock, TargetDelayTable)
{
    struct Case {
        bool audio;
        double diff;  // video clock - audio clock
        double delay;
        double expected;
    } cases[] = {
        {false, -5.0, 0.04, 0.04},  // without audio the delay never changes
        {false, 5.0, 0.04, 0.04},
        {true, 0.0, 0.04, 0.04},
        {true, -0.039, 0.04, 0.04},
        {true, -0.0401, 0.04, 0.0},  // late by the threshold: show at once
        {true, -2.0, 0.04, 0.0},
        {true, 0.0401, 0.04, 0.08},  // early: wait twice
        {true, 9.9, 0.04, 0.08},
        {true, 10.0, 0.04, 0.04},   // out of sync range: unchanged
        {true, -12.0, 0.04, 0.04},
        {true, -0.005, 0.001, 0.001},  // the threshold is at least 10 ms
        {true, -0.0101, 0.001, 0.0},
    };
    for (const Case& c : cases) {
        VideoState is;
        update_video_pts(&is, 50.0 + c.diff, 0);
        if (c.audio) {
            is.audio_stream_index = 0;
            set_audio_clock_at(&is, 50.0, g_fake_now);
        }
        EXPECT_NEAR(compute_target_delay(c.delay, &is), c.expected, 1e-9)
            << "audio " << c.audio << " diff " << c.diff << " delay " << c.delay;
    }
}

TEST_F(FakeClock, PausingTwiceContinuesFromThePauseTime)
{
    VideoState is;
    update_video_pts(&is, 3.0, 0);
    is.frame_timer = 100.0;
    g_fake_now = 101.0;  // video clock 4.0
    stream_toggle_pause(&is);
    g_fake_now = 111.0;  // ten seconds paused
    EXPECT_DOUBLE_EQ(get_video_clock(&is), 4.0);
    stream_toggle_pause(&is);
    EXPECT_DOUBLE_EQ(get_video_clock(&is), 4.0);
    g_fake_now = 112.0;
    EXPECT_DOUBLE_EQ(get_video_clock(&is), 5.0);
    EXPECT_DOUBLE_EQ(is.frame_timer, 110.0);  // moved on by the paused time
}

TEST_F(FakeClock, SeekRequestsSkipUnsetClocksClampAndIgnoreWhilePending)
{
    VideoState is;
    is.seek_by_bytes = 0;
    EXPECT_FALSE(player_seek_by(&is, 10));  // clock unset: no seek
    EXPECT_EQ(is.seek_requested, 0);

    update_video_pts(&is, 1.7e9, 0);  // a wall-clock reading
    EXPECT_FALSE(player_seek_by(&is, 10));

    is.duration = 30.0;
    update_video_pts(&is, 25.0, 0);
    EXPECT_TRUE(player_seek_by(&is, 10));
    EXPECT_EQ(is.seek_target, 30000000);  // clamped to the duration
    EXPECT_EQ(is.seek_relative, 10000000);
    EXPECT_EQ(is.seek_flags, 0);
    EXPECT_TRUE(player_seek_by(&is, -60));  // pending: ignored
    EXPECT_EQ(is.seek_target, 30000000);

    is.seek_requested = 0;
    update_video_pts(&is, 5.0, 0);
    player_seek_by(&is, -60);
    EXPECT_EQ(is.seek_target, 0);  // clamped to the start
}

TEST(PlayerKeys, SeekSecondsMapToKeys)
{
    struct {
        int n;
        int key;
    } cases[] = {{10, 275}, {-10, 276}, {60, 273}, {-60, 274}, {600, 280}, {-600, 281},
                 {15, '+'}, {0, '+'},   {-15, '-'}, {1, '+'},   {-1, '-'}};
    for (auto c : cases)
        EXPECT_EQ(player_seek_key(c.n), c.key) << c.n;
}

TEST(PlayerSubtitle, LineBreakingTable)
{
    auto text = [](const std::string& s) {
        return subtitle_text_from_bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    EXPECT_EQ(text("Hello, World 2!"), L"Hello  World   ");
    EXPECT_EQ(text(""), L"");
    EXPECT_EQ(text("\x01\xc3\xa9"), L"   ");

    std::wstring seventy = text(std::string(70, 'a'));
    EXPECT_EQ(seventy, std::wstring(66, L'a') + L"\n" + std::wstring(4, L'a'));

    std::wstring two_hundred = text(std::string(200, 'b'));
    EXPECT_EQ(two_hundred, std::wstring(66, L'b') + L"\n" + std::wstring(64, L'b') + L"\n" + std::wstring(70, L'b'));

    // A space that crosses the limit breaks after the next letter.
    std::wstring spaced = text(std::string(65, 'c') + "  d");
    EXPECT_EQ(spaced, std::wstring(65, L'c') + L"  d\n");

    // The walk is bounded to 1024 bytes.
    EXPECT_EQ(text(std::string(5000, ' ')).size(), 1024u);
}

TEST(PlayerSubtitle, LinesAreTakenWhenDue)
{
    subtitle_lines_clear();
    subtitle_lines_push({3.0, L"first", 2.0});
    subtitle_lines_push({1.0, L"second", 6.0});
    subtitleStr line;
    EXPECT_FALSE(subtitle_lines_take_due(1.5, &line));
    ASSERT_TRUE(subtitle_lines_take_due(2.5, &line));
    EXPECT_EQ(line.text, L"first");
    EXPECT_FALSE(subtitle_lines_take_due(5.9, &line));
    EXPECT_TRUE(subtitle_lines_take_due(6.0, &line));
    EXPECT_EQ(subtitle_lines_count(), 0u);
}

TEST(PlayerSubtitle, PaletteToYuva)
{
    EXPECT_EQ(subtitle_rgba_to_yuva(0xff000000u), 0xff108080u);  // black: Y 16
    EXPECT_EQ(subtitle_rgba_to_yuva(0x80ffffffu) >> 24, 0x80u);   // alpha kept
    EXPECT_EQ((subtitle_rgba_to_yuva(0xffffffffu) >> 16) & 0xff, 235u);
}

TEST(PlayerAudio, FallbackTable)
{
    int expected[] = {0, 0, 1, 6, 2, 6, 4, 6, 6, 6};
    for (int n = 0; n < 10; n++)
        EXPECT_EQ(audio_fallback_channels(n), expected[n]) << n;
}

// The callback over a prepared buffer: muted gives zeros with the clock
// running; paused leaves the clock standing.
TEST_F(FakeClock, CallbackMuteGivesZerosAndKeepsTheClock)
{
    VideoState is;
    is.audio_stream_index = 0;
    is.audio_target.freq = 1000;
    is.audio_target.channels = 2;
    is.audio_hw_buffer_size = 400;
    std::vector<uint8_t> data(8000, 0x55);
    is.audio_buffer = data.data();
    is.audio_buffer_size = 8000;
    is.audio_clock = 10.0;
    is.muted = 1;

    std::vector<uint8_t> out(1000, 0xaa);
    sdl_audio_callback(&is, out.data(), static_cast<int>(out.size()));
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 1000);
    // 10 s - (2 x 400 + 7000 unwritten bytes) / 4000 bytes per second
    EXPECT_NEAR(get_audio_clock(&is), 10.0 - 7800.0 / 4000.0, 1e-9);
    g_fake_now += 0.25;
    EXPECT_NEAR(get_audio_clock(&is), 10.0 - 7800.0 / 4000.0 + 0.25, 1e-9);

    is.muted = 0;
    sdl_audio_callback(&is, out.data(), static_cast<int>(out.size()));
    EXPECT_EQ(std::count(out.begin(), out.end(), 0x55), 1000);
    EXPECT_EQ(is.audio_bytes_played, 2000);

    is.paused = 1;
    double before = get_audio_clock(&is);
    g_fake_now += 5;
    sdl_audio_callback(&is, out.data(), static_cast<int>(out.size()));
    EXPECT_DOUBLE_EQ(get_audio_clock(&is), before);
}

} // namespace
