// The subtitle canvas: painting rectangles, pushing the canvas into the
// graph, heartbeats from the other streams of the file, and the flush.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "tests/engine/filter_test_support.h"
#include "tests/support/log_capture.h"
#include "tools/testmedia/testmedia.h"

namespace {

// Checks how decoded subtitles become video frames for a filter graph. The first two tests call
// sub2video_copy_rect on a plain pixel array; the Canvas tests go through a real graph. There
// add_graph sets up the graph, configuring it gives the subtitle stream its canvas, update,
// heartbeat and flush push frames, and pull drains the sink and reduces each frame to a few facts.
// last_pts and end_pts in sub->sub2video carry the state from call to call, so the order of calls
// and pulls within a test matters.
constexpr auto kDecoded = RunRecords::Decoders::Open;

// Neither a palette colour nor 0, so a pixel painted transparent (0) can be told from one that was
// not written.
constexpr uint32_t kUntouched = 0xAAAAAAAAu;
const uint32_t kPalette[4] = {0x00000000u, 0xFFFF0000u, 0xFF00FF00u, 0x800000FFu};

// A 4x2 bitmap rectangle; index 5 lies past its 4-colour palette.
struct BitmapRect {
    uint8_t index[8] = {1, 2, 3, 0, 5, 1, 1, 1};
    uint32_t palette[256] = {};
    // Points into the index and palette arrays of this same object, so a copied BitmapRect would
    // still refer to the original's arrays, and the object must outlive each use of its rect.
    AVSubtitleRect rect{};

    BitmapRect(int x, int y, int w = 4, int h = 2)
    {
        for (int i = 0; i < 4; i++)
            palette[i] = kPalette[i];
        // junk past the colours the rectangle declares
        for (int i = 4; i < 256; i++)
            palette[i] = 0xDEADBEEFu;
        rect.type = SUBTITLE_BITMAP;
        rect.x = x;
        rect.y = y;
        rect.w = w;
        rect.h = h;
        rect.nb_colors = 4;
        rect.data[0] = index;
        rect.linesize[0] = 4;
        rect.data[1] = reinterpret_cast<uint8_t *>(palette);
    }
};

TEST(Sub2VideoCopyRect, PaintsOnlyRectanglesInsideTheCanvas)
{
    const int W = 16, H = 8;
    // The far edge decides: 12 + 4 = 16 still fits, 13 + 4 = 17 does not. A refused rectangle is
    // dropped whole, not clipped.
    struct Case {
        int x, y, w, h;
        bool painted;
        const char *warning;
    } cases[] = {
        {2, 3, 4, 2, true, nullptr},
        {12, 6, 4, 2, true, nullptr}, // touching the right and bottom edges
        {13, 3, 4, 2, false, "sub2video: rectangle (13 3 4 2) overflowing 16 8\n"},
        {-1, 3, 4, 2, false, "sub2video: rectangle (-1 3 4 2) overflowing 16 8\n"},
        {2, 7, 4, 2, false, "sub2video: rectangle (2 7 4 2) overflowing 16 8\n"},
        {2, -2, 4, 2, false, "overflowing 16 8\n"},
        // x + w wraps in 32 bits
        {INT_MAX - 1, 0, 4, 2, false, "overflowing 16 8\n"},
        {0, INT_MAX - 1, 4, 2, false, "overflowing 16 8\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        LogCapture log(AV_LOG_WARNING);
        std::vector<uint32_t> canvas(W * H, kUntouched);
        BitmapRect r(c.x, c.y, c.w, c.h);
        sub2video_copy_rect(reinterpret_cast<uint8_t *>(canvas.data()), W * 4, W, H, &r.rect);

        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                // Testing c.painted first also keeps c.x + c.w from being computed for the INT_MAX
                // cases, where it would overflow int.
                bool inside = c.painted && x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                uint32_t want = kUntouched;
                if (inside) {
                    // For the rectangle at (2, 3), canvas pixel (3, 3) reads index[1] = 2 and
                    // expects 0xFF00FF00, while (2, 4) reads index[4] = 5 and expects 0.
                    uint8_t idx = r.index[(y - c.y) * 4 + (x - c.x)];
                    // an index past the palette paints a transparent pixel
                    want = idx < 4 ? kPalette[idx] : 0;
                }
                ASSERT_EQ(canvas[y * W + x], want) << x << "," << y;
            }
        }
        if (c.warning)
            EXPECT_TRUE(log.contains(c.warning)) << log.text();
        else
            EXPECT_EQ(log.text(), "");
    }
}

TEST(Sub2VideoCopyRect, TextRectanglesAreSkipped)
{
    LogCapture log(AV_LOG_WARNING);
    std::vector<uint32_t> canvas(16 * 8, kUntouched);
    AVSubtitleRect text{};
    text.type = SUBTITLE_ASS;
    text.ass = const_cast<char *>("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,hello");
    sub2video_copy_rect(reinterpret_cast<uint8_t *>(canvas.data()), 16 * 4, 16, 8, &text);
    EXPECT_TRUE(log.contains("sub2video: non-bitmap subtitle\n"));
    for (uint32_t px : canvas)
        ASSERT_EQ(px, kUntouched);
}

// A subtitle stream feeding "[0:s]null[o]" of a clip with video, configured.
class Canvas : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new testmedia::TempDir();
        testmedia::MediaSpec vs;
        vs.path = dir_->path("vsubs.mkv");
        vs.audio = false;
        vs.duration = 3.0;
        vs.width = 64;
        vs.height = 48;
        vs.subtitles = {{0.2, 0.6, "hello"}};
        std::string err;
        ASSERT_TRUE(testmedia::make_media(vs, &err)) << err;
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    // Finds the two streams by type, not by a fixed index. The time base checks matter because the
    // tests write times as bare numbers: 1.0 s has to be 1000 in both streams.
    void SetUp() override
    {
        r.add_input(dir_->path("vsubs.mkv"), kDecoded);
        r.add_output(dir_->path("out.mkv"));
        for (int i = 0; i < nb_input_streams; i++) {
            if (input_streams[i]->st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                video = input_streams[i];
            else if (input_streams[i]->st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
                sub = input_streams[i];
        }
        ASSERT_NE(video, nullptr);
        ASSERT_NE(sub, nullptr);
        // both streams count time in milliseconds (matroska)
        ASSERT_EQ(sub->st->time_base.den, 1000);
        ASSERT_EQ(video->st->time_base.den, 1000);
    }

    // The order matters: init_complex_filtergraph has to run before outputs[0] is used, then
    // encoder and output are linked in both directions, and only then is the graph configured.
    // Each call appends a graph, so the newest is the last in filtergraphs. With configure false
    // the stream is linked to the graph, but its filter pointer is still null.
    FilterGraph *add_graph(bool configure = true)
    {
        EXPECT_EQ(opt_filter_complex(nullptr, "filter_complex", "[0:s]null[o]"), 0);
        FilterGraph *fg = filtergraphs[nb_filtergraphs - 1];
        EXPECT_EQ(init_complex_filtergraph(fg), 0);
        // an encoder without a format list: the canvas reaches the sink as it is
        OutputStream *ost = r.add_encoded(0, -1, AVMEDIA_TYPE_VIDEO, "rawvideo");
        fg->outputs[0]->ost = ost;
        ost->filter = fg->outputs[0];
        if (configure) {
            EXPECT_EQ(configure_filtergraph(fg), 0);
        }
        return fg;
    }

    // One subtitle with the 4x2 bitmap at (10, 20), shown from `start` to `end` seconds.
    static AVSubtitle subtitle(double start, double end, BitmapRect *rect)
    {
        AVSubtitle s{};
        s.pts = static_cast<int64_t>(start * AV_TIME_BASE);
        s.start_display_time = 0;
        // pts counts microseconds and the display time milliseconds: 1.0 to 2.0 gives pts 1000000
        // and end_display_time 1000.
        s.end_display_time = static_cast<uint32_t>((end - start) * 1000);
        s.num_rects = 1;
        // Only the array of pointers is allocated here; the rectangle stays with the caller. Tests
        // therefore free rects alone with av_freep, as avsubtitle_free would also try to free the
        // rectangle on the stack.
        s.rects = static_cast<AVSubtitleRect **>(av_malloc(sizeof(AVSubtitleRect *)));
        s.rects[0] = &rect->rect;
        return s;
    }

    struct Pulled {
        int64_t pts;
        bool has_rect; // the red pixel of the bitmap at (11, 20)
        bool blank;
    };

    // Takes whatever the sink can give now, which may be nothing. Draining also asks the source
    // for a frame it does not have, and that unmet request is what lets the next heartbeat repeat
    // the canvas.
    static std::vector<Pulled> pull(FilterGraph *fg)
    {
        std::vector<Pulled> out;
        auto frames = ftest::drain(fg->outputs[0]);
        for (AVFrame *f : frames) {
            // the sink hands out the canvas format (bgra)
            EXPECT_EQ(f->format, AV_PIX_FMT_BGRA);
            auto px = [f](int x, int y) {
                return *reinterpret_cast<const uint32_t *>(f->data[0] + y * f->linesize[0] + x * 4);
            };
            bool blank = true;
            for (int y = 0; y < f->height && blank; y++)
                for (int x = 0; x < f->width; x++)
                    if (px(x, y)) {
                        blank = false;
                        break;
                    }
            // In a bitmap placed at (10, 20), pixel (11, 20) is the second of the first row, which
            // has index 2.
            out.push_back({f->pts, px(11, 20) == kPalette[2], blank});
        }
        ftest::free_frames(frames);
        return out;
    }

    static testmedia::TempDir *dir_;
    RunRecords r;
    InputStream *video = nullptr;
    InputStream *sub = nullptr;
};

testmedia::TempDir *Canvas::dir_ = nullptr;

TEST_F(Canvas, SubtitleHeldUntilAVideoPacketPassesItsEnd)
{
    FilterGraph *fg = add_graph();
    ASSERT_NE(sub->sub2video.frame, nullptr);

    BitmapRect rect(10, 20);
    AVSubtitle s = subtitle(1.0, 2.0, &rect);
    sub2video_update(sub, &s);
    av_freep(&s.rects);
    EXPECT_EQ(sub->sub2video.last_pts, 1000);
    EXPECT_EQ(sub->sub2video.end_pts, 2000);

    auto got = pull(fg);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].pts, 1000);
    EXPECT_TRUE(got[0].has_rect);

    // the graph asked for more: the heartbeat repeats the subtitle
    sub2video_heartbeat(video, 1500);
    got = pull(fg);
    ASSERT_EQ(got.size(), 1u);
    // Repeated frames are stamped one tick before the packet's time, so 1500 gives 1499. That is
    // still below end_pts, so the canvas keeps its picture.
    EXPECT_EQ(got[0].pts, 1499);
    EXPECT_TRUE(got[0].has_rect);

    // a packet past the end: a blank canvas stamped with the end
    sub2video_heartbeat(video, 2500);
    got = pull(fg);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].pts, 2000);
    EXPECT_TRUE(got[0].blank);
    // The blank canvas has no end of its own; INT64_MAX keeps later heartbeats and the flush from
    // blanking it again.
    EXPECT_EQ(sub->sub2video.end_pts, INT64_MAX);

    // the subtitle stream is ahead of an earlier packet: nothing
    sub2video_heartbeat(video, 1800);
    EXPECT_TRUE(pull(fg).empty());

    sub2video_flush(sub);
    AVFrame *f = av_frame_alloc();
    EXPECT_EQ(av_buffersink_get_frame(fg->outputs[0]->filter, f), AVERROR_EOF);
    av_frame_free(&f);
}

TEST_F(Canvas, HeartbeatsPushTheBlankCanvasOnlyWhenAsked)
{
    FilterGraph *fg = add_graph();
    // A configured canvas starts with end_pts 0, so the first timed packet, at 100, already lies
    // past the end.
    EXPECT_EQ(sub->sub2video.end_pts, 0);

    // a packet without a time does nothing
    sub2video_heartbeat(video, AV_NOPTS_VALUE);
    EXPECT_EQ(sub->sub2video.end_pts, 0);
    EXPECT_EQ(sub->sub2video.last_pts, INT64_MIN);

    // no subtitle yet: the first heartbeat paints the blank canvas
    sub2video_heartbeat(video, 100);
    EXPECT_EQ(sub->sub2video.end_pts, INT64_MAX);
    // nobody asked since: nothing more
    sub2video_heartbeat(video, 200);
    auto got = pull(fg);
    ASSERT_EQ(got.size(), 1u);
    // The blank frame carries the old end_pts, 0, and not the time of the packet that caused it.
    EXPECT_EQ(got[0].pts, 0);
    EXPECT_TRUE(got[0].blank);

    // the pull above found the source empty
    sub2video_heartbeat(video, 300);
    got = pull(fg);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].pts, 299);
    EXPECT_TRUE(got[0].blank);
}

// end_pts is still 1000 when the flush comes, so a blank frame goes out at that time before the
// input closes; no heartbeat is needed to end the subtitle.
TEST_F(Canvas, FlushEndsAShownSubtitleThenTheInput)
{
    FilterGraph *fg = add_graph();
    BitmapRect rect(10, 20);
    AVSubtitle s = subtitle(0.5, 1.0, &rect);
    sub2video_update(sub, &s);
    av_freep(&s.rects);
    sub2video_flush(sub);
    auto got = pull(fg);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].has_rect);
    EXPECT_EQ(got[1].pts, 1000);
    EXPECT_TRUE(got[1].blank);
}

// Configuration has to drain the queue and paint the entry as if it had just arrived: 400000
// microseconds become 400, and 300 ms of display end at 700.
TEST_F(Canvas, SubtitlesQueuedBeforeConfigurationArePainted)
{
    FilterGraph *fg = add_graph(false);
    // what the decoder side queues while the graph does not exist
    sub->sub2video.sub_queue = av_fifo_alloc2(8, sizeof(AVSubtitle), AV_FIFO_FLAG_AUTO_GROW);
    AVSubtitle s{};
    s.pts = 400000;
    s.end_display_time = 300;
    s.num_rects = 1;
    s.rects = static_cast<AVSubtitleRect **>(av_mallocz(sizeof(AVSubtitleRect *)));
    // The rectangle, its pixels and its palette are separate heap blocks, the layout
    // avsubtitle_free releases. Writing to the queue copies the AVSubtitle with its pointers, and
    // the test itself frees none of them, unlike the pointer arrays in the other tests.
    AVSubtitleRect *rect = static_cast<AVSubtitleRect *>(av_mallocz(sizeof(AVSubtitleRect)));
    s.rects[0] = rect;
    rect->type = SUBTITLE_BITMAP;
    rect->x = 10;
    rect->y = 20;
    rect->w = 2;
    rect->h = 1;
    rect->nb_colors = 4;
    rect->data[0] = static_cast<uint8_t *>(av_malloc(2));
    rect->data[0][0] = 1;
    rect->data[0][1] = 2;
    rect->linesize[0] = 2;
    rect->data[1] = static_cast<uint8_t *>(av_mallocz(1024));
    memcpy(rect->data[1], kPalette, sizeof(kPalette));
    ASSERT_GE(av_fifo_write(sub->sub2video.sub_queue, &s, 1), 0);

    ASSERT_EQ(configure_filtergraph(fg), 0);
    EXPECT_EQ(av_fifo_can_read(sub->sub2video.sub_queue), 0u);
    auto got = pull(fg);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].pts, 400);
    EXPECT_TRUE(got[0].has_rect);
    EXPECT_EQ(sub->sub2video.end_pts, 700);
}

// The stream feeds two graphs, and update, heartbeat and flush have to step over the one whose
// filter is null. The first graph still gets the subtitle and the blank frame; the flush adds no
// third frame because end_pts is INT64_MAX by then.
TEST_F(Canvas, AStreamFeedingAnUnconfiguredGraphToo)
{
    FilterGraph *first = add_graph();
    add_graph(false);
    ASSERT_EQ(sub->nb_filters, 2);
    ASSERT_EQ(sub->filters[1]->filter, nullptr);

    BitmapRect rect(10, 20);
    AVSubtitle s = subtitle(1.0, 2.0, &rect);
    sub2video_update(sub, &s);
    av_freep(&s.rects);
    sub2video_heartbeat(video, 2500);
    sub2video_flush(sub);
    auto got = pull(first);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].has_rect);
    EXPECT_TRUE(got[1].blank);
}

// No graph uses the stream, so it has no canvas and the calls leave its times alone. last_pts is
// still 0 here, not the INT64_MIN it has after configuration.
TEST_F(Canvas, NoCanvasNoWork)
{
    ASSERT_EQ(sub->sub2video.frame, nullptr);
    BitmapRect rect(10, 20);
    AVSubtitle s = subtitle(1.0, 2.0, &rect);
    sub2video_update(sub, &s);
    av_freep(&s.rects);
    sub2video_heartbeat(video, 1000);
    EXPECT_EQ(sub->sub2video.end_pts, 0);
    EXPECT_EQ(sub->sub2video.last_pts, 0);
}

} // namespace
