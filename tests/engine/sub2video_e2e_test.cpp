// A DVD subtitle burnt into the video through "[0:v][0:s]overlay": the
// picture changes only inside the subtitle's rectangle and time window.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/ffmpeg_owners.h"
#include "tests/engine/e2e_support.h"
#include "tools/testmedia/testmedia.h"

namespace {

// Builds a short clip with a DVD subtitle, runs the engine with an overlay filter on it, and
// compares input and output pixel by pixel. make_clip_with_dvd_subtitle encodes and muxes the clip
// from the constants below, and the test uses the same constants to work out where and when pixels
// may differ. Both videos are FFV1, which is lossless, so compression adds no differences of its
// own.
constexpr int kW = 160, kH = 120;
constexpr int kFps = 25;
constexpr double kSeconds = 3.0;
constexpr double kSubStart = 1.0, kSubEnd = 2.0;
// Covers columns 40 to 71 and rows 90 to 105, 512 pixels in all. The edges are even, so in YUV
// 4:2:0 the box fills whole 2x2 chroma blocks and shares none with the picture around it.
const testmedia::Box kRect{40, 90, 32, 16};

// avformat_free_context does not close the file, so pb is closed first, while the context still
// exists. Once a unique_ptr holds the context this runs on each way out, so a finished clip is
// closed on disk before the engine opens it.
struct FormatCloser {
    void operator()(AVFormatContext *oc) const
    {
        if (oc && oc->pb)
            avio_closep(&oc->pb);
        avformat_free_context(oc);
    }
};

bool fail(std::string *error, const char *what)
{
    *error = what;
    return false;
}

// Writes a Matroska clip: the test pattern in lossless video and one DVD
// subtitle (an opaque white box) shown from kSubStart to kSubEnd.
bool make_clip_with_dvd_subtitle(const std::string &path, std::string *error)
{
    AVFormatContext *raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "matroska", path.c_str()) < 0)
        return fail(error, "no matroska muxer");
    std::unique_ptr<AVFormatContext, FormatCloser> oc(raw);

    const AVCodec *venc = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    const AVCodec *senc = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    if (!venc || !senc)
        return fail(error, "no ffv1 or dvdsub encoder");

    CodecContextPtr vctx(avcodec_alloc_context3(venc));
    vctx->width = kW;
    vctx->height = kH;
    vctx->pix_fmt = AV_PIX_FMT_YUV420P;
    vctx->time_base = AVRational{1, kFps};
    vctx->framerate = AVRational{kFps, 1};
    // Has to be set before avcodec_open2, where the encoder decides whether its headers go into
    // extradata.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        vctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(vctx.get(), venc, nullptr) < 0)
        return fail(error, "cannot open ffv1");

    CodecContextPtr sctx(avcodec_alloc_context3(senc));
    sctx->width = kW;
    sctx->height = kH;
    sctx->time_base = AVRational{1, 1000};
    if (avcodec_open2(sctx.get(), senc, nullptr) < 0)
        return fail(error, "cannot open dvdsub");

    AVStream *vst = avformat_new_stream(oc.get(), nullptr);
    AVStream *sst = avformat_new_stream(oc.get(), nullptr);
    avcodec_parameters_from_context(vst->codecpar, vctx.get());
    avcodec_parameters_from_context(sst->codecpar, sctx.get());
    vst->time_base = vctx->time_base;
    sst->time_base = AVRational{1, 1000};
    if (avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(oc.get(), nullptr) < 0)
        return fail(error, "cannot write header");

    PacketPtr owned_pkt(av_packet_alloc());
    AVPacket *pkt = owned_pkt.get();
    // the subtitle first: subtitles are muxed ahead of the video they cover
    {
        std::vector<uint8_t> index(kRect.w * kRect.h, 1);
        uint32_t palette[256] = {0x00000000u, 0xFFFFFFFFu};
        AVSubtitleRect rect{};
        rect.type = SUBTITLE_BITMAP;
        rect.x = kRect.x;
        rect.y = kRect.y;
        rect.w = kRect.w;
        rect.h = kRect.h;
        rect.nb_colors = 2;
        rect.data[0] = index.data();
        rect.linesize[0] = kRect.w;
        rect.data[1] = reinterpret_cast<uint8_t *>(palette);
        AVSubtitleRect *rects[1] = {&rect};
        AVSubtitle sub{};
        sub.pts = static_cast<int64_t>(kSubStart * AV_TIME_BASE);
        sub.end_display_time = static_cast<uint32_t>((kSubEnd - kSubStart) * 1000);
        sub.num_rects = 1;
        sub.rects = rects;
        std::vector<uint8_t> buf(1 << 16);
        int n = avcodec_encode_subtitle(sctx.get(), buf.data(), static_cast<int>(buf.size()), &sub);
        if (n <= 0)
            return fail(error, "dvdsub encoding failed");
        av_new_packet(pkt, n);
        memcpy(pkt->data, buf.data(), n);
        pkt->stream_index = sst->index;
        pkt->pts = pkt->dts = av_rescale_q(sub.pts, AV_TIME_BASE_Q, sst->time_base);
        pkt->duration = sub.end_display_time;
        pkt->flags |= AV_PKT_FLAG_KEY;
        // The muxer takes over the packet's data and leaves pkt empty, so the same packet can
        // serve the video loop below.
        if (av_interleaved_write_frame(oc.get(), pkt) < 0)
            return fail(error, "cannot write subtitle");
    }

    FramePtr owned_frame(av_frame_alloc());
    AVFrame *frame = owned_frame.get();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kW;
    frame->height = kH;
    av_frame_get_buffer(frame, 0);
    bool ok = true;
    const int frames = static_cast<int>(kSeconds * kFps);
    // Runs once more than there are frames: at i = 75 a null frame is sent, which drains the
    // packets the encoder still holds.
    for (int i = 0; i <= frames && ok; i++) {
        if (i < frames) {
            // The encoder may still hold a reference to the previous picture, so the frame needs a
            // buffer of its own before it is drawn over.
            av_frame_make_writable(frame);
            testmedia::draw_pattern(frame, i);
            frame->pts = i;
        }
        ok = avcodec_send_frame(vctx.get(), i < frames ? frame : nullptr) >= 0;
        while (ok && avcodec_receive_packet(vctx.get(), pkt) >= 0) {
            // avformat_write_header may have replaced the stream's time base, so packets are
            // converted to the current one; in Matroska's milliseconds frame 1 lands at 40.
            av_packet_rescale_ts(pkt, vctx->time_base, vst->time_base);
            pkt->stream_index = vst->index;
            ok = av_interleaved_write_frame(oc.get(), pkt) >= 0;
        }
    }
    if (!ok || av_write_trailer(oc.get()) < 0)
        return fail(error, "cannot write video");
    return true;
}

bool inside(int x, int y)
{
    return x >= kRect.x && x < kRect.x + kRect.w && y >= kRect.y && y < kRect.y + kRect.h;
}

TEST(Sub2VideoEndToEnd, DvdSubtitleOverlaidOnlyInsideItsWindowAndRectangle)
{
    testmedia::TempDir dir;
    std::string in = dir.path("in.mkv");
    std::string out = dir.path("out.mkv");
    std::string error;
    ASSERT_TRUE(make_clip_with_dvd_subtitle(in, &error)) << error;

    ASSERT_EQ(e2e::run_engine({"-y", "-i", in, "-filter_complex", "[0:v][0:s]overlay", "-c:v", "ffv1", out}), 0);

    testmedia::MediaInfo info = testmedia::probe_media(out, testmedia::Count::Frames);
    ASSERT_TRUE(info.opened) << info.error;
    const testmedia::StreamInfo *v = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->width, kW);
    EXPECT_EQ(v->height, kH);
    EXPECT_EQ(v->frames, static_cast<int64_t>(kSeconds * kFps));

    // At 25 fps frames 24 and 25 are at 0.96 and 1.0, and frames 49 and 50 at 1.96 and 2.0. These
    // pairs pin both ends of the window: the start is included, the end is not.
    struct Probe {
        double t;
        bool shown;
    } probes[] = {{0.2, false}, {0.96, false}, {1.0, true}, {1.5, true}, {1.96, true}, {2.0, false}, {2.8, false}};
    for (const Probe &p : probes) {
        SCOPED_TRACE("t=" + std::to_string(p.t));
        testmedia::DecodedFrame src, dst;
        ASSERT_TRUE(testmedia::decode_video_frame(in, p.t, &src, &error)) << error;
        ASSERT_TRUE(testmedia::decode_video_frame(out, p.t, &dst, &error)) << error;
        // 1.5 s falls between frames 37 and 38, so this makes sure that the same picture is taken
        // from both files.
        ASSERT_NEAR(src.time, dst.time, 0.001);
        int changed_outside = 0, white_inside = 0;
        for (int y = 0; y < kH; y++) {
            for (int x = 0; x < kW; x++) {
                int d = testmedia::colour_distance(src.image.at(x, y), dst.image.at(x, y));
                // While the subtitle shows, a wrong pixel in the box is just not counted, and the
                // total then falls short of 512. When it does not show, the box goes to the other
                // branch and has to be unchanged like the rest.
                if (inside(x, y) && p.shown) {
                    if (testmedia::colour_distance(dst.image.at(x, y), testmedia::kSquareColour) <= 24)
                        white_inside++;
                } else if (d > 2) {
                    changed_outside++;
                }
            }
        }
        EXPECT_EQ(changed_outside, 0);
        if (p.shown) {
            EXPECT_EQ(white_inside, kRect.w * kRect.h);
        }
    }
}

} // namespace
