// Whole runs that end in the muxer: remux by stream copy, a copied frame
// limit, a bitstream filter on copied audio, and the stream mapping of an
// encoding run.
#include <gtest/gtest.h>

#include <map>
#include <vector>

extern "C" {
#include <libavutil/crc.h>
}

#include "engine/ffmpeg.h"
#include "tests/support/engine_runs.h"
#include "tests/support/log_capture.h"
#include "tools/testmedia/testmedia.h"

namespace {

using test_support::run_engine;

// GoogleTest builds a new fixture object for each test, so dir_ and the files made in it belong to
// one test and several tests can use the name in.mkv.
class Remux : public ::testing::Test {
protected:
    std::string make(const std::string &name, const std::string &format = "")
    {
        testmedia::MediaSpec spec;
        spec.path = dir_.path(name);
        spec.format = format;
        // Other checks count on this length: two seconds at 25 frames a second give the 50 frames
        // that EncodingRunMapping expects, and leave CopiedFrameLimit well over its ten frames.
        spec.duration = 2.0;
        spec.width = 160;
        spec.height = 120;
        std::string err;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns a string. After a failure the path still comes back and the caller carries on
        // with it.
        EXPECT_TRUE(testmedia::make_media(spec, &err)) << err;
        return spec.path;
    }
    testmedia::TempDir dir_;
};

TEST_F(Remux, StreamCopyKeepsEveryPacket)
{
    std::string in = make("in.mkv");
    testmedia::MediaInfo src = testmedia::probe_media(in, testmedia::Count::Packets);
    // (MPEG-4 video with global headers does not decode from a transport
    // stream without its headers repeated in band: not a muxing matter.)
    for (const char *ext : {"mp4", "mkv", "avi", "mov"}) {
        SCOPED_TRACE(ext);
        std::string out = dir_.path(std::string("copy.") + ext);
        LogCapture log(AV_LOG_INFO);
        ASSERT_EQ(run_engine({"-i", in, "-c", "copy", "-y", out}), 0) << log.text();
        // One string covers the heading and both lines, so it also pins the order of the streams
        // and that nothing is logged between them.
        EXPECT_TRUE(log.contains("Stream mapping:\n  Stream #0:0 -> #0:0 (copy)\n  Stream #0:1 -> #0:1 (copy)\n"))
            << log.text();
        testmedia::MediaInfo info = testmedia::probe_media(out, testmedia::Count::Frames);
        ASSERT_TRUE(info.opened) << info.error;
        ASSERT_EQ(info.streams.size(), 2u);
        for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
            const testmedia::StreamInfo *s = info.find(type);
            const testmedia::StreamInfo *o = src.find(type);
            // Stops before s is dereferenced when the copy lost a stream. The source side has no
            // such check and relies on make() giving both types.
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->codec_name, o->codec_name);
            EXPECT_EQ(s->packets, o->packets);
            EXPECT_EQ(s->decode_errors, 0);
            // Compares the spans and not the absolute times, so a container that shifts the start
            // does not fail. The tolerance of 0.05 s is a little over one frame at 25 a second
            // (0.04 s).
            EXPECT_NEAR(s->end_time - s->first_time, o->end_time - o->first_time, 0.05);
        }
    }
}

// Each packet's bytes, stream by stream in order, keyed by media type.
std::map<int, std::vector<uint32_t>> packet_bytes(const std::string &path)
{
    std::map<int, std::vector<uint32_t>> crcs;
    AVFormatContext *ctx = nullptr;
    // A file that cannot be opened gives an empty map, which is why the caller first checks that
    // the source has two entries: two empty maps would compare equal.
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0)
        return crcs;
    AVPacket *pkt = av_packet_alloc();
    const AVCRC *table = av_crc_get_table(AV_CRC_32_IEEE);
    // A read error ends the loop just as the end of the file does, so a damaged output shows up as
    // a shorter list.
    while (pkt && av_read_frame(ctx, pkt) >= 0) {
        // The packet's size seeds the CRC, so the length counts as well as the bytes. Streams of
        // the same type would share one list.
        crcs[ctx->streams[pkt->stream_index]->codecpar->codec_type].push_back(
            av_crc(table, static_cast<uint32_t>(pkt->size), pkt->data, static_cast<size_t>(pkt->size)));
        // av_read_frame hands over a reference with each packet, which has to be released before
        // pkt is filled again.
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ctx);
    return crcs;
}

// The loop reuses its packets from packet to packet and from run to run: one
// input copied into two outputs, twice in one process, keeps every packet's
// bytes in both each time.
TEST_F(Remux, CopiedPacketsKeepTheirBytesInTwoOutputsRunTwice)
{
    std::string in = make("in.mkv");
    const auto source = packet_bytes(in);
    ASSERT_EQ(source.size(), 2u);
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        std::string mkv = dir_.path("twice.mkv"), mp4 = dir_.path("twice.mp4");
        LogCapture log;
        // Options belong to the output that follows them, so -map and -c are given once per
        // output. The second pass writes over the same two names, which needs -y.
        ASSERT_EQ(run_engine({"-y", "-i", in, "-map", "0", "-c", "copy", mkv, "-map", "0", "-c", "copy", mp4}), 0)
            << log.text();
        EXPECT_EQ(packet_bytes(mkv), source);
        EXPECT_EQ(packet_bytes(mp4), source);
    }
}

TEST_F(Remux, CopiedFrameLimit)
{
    std::string in = make("in.mkv");
    std::string out = dir_.path("frames.mkv");
    // The limit names video only, so the audio packet count is left unchecked.
    ASSERT_EQ(run_engine({"-i", in, "-c", "copy", "-frames:v", "10", "-y", out}), 0);
    testmedia::MediaInfo info = testmedia::probe_media(out, testmedia::Count::Packets);
    ASSERT_TRUE(info.opened) << info.error;
    EXPECT_EQ(info.find(AVMEDIA_TYPE_VIDEO)->packets, 10);
}

TEST_F(Remux, TransportStreamAudioThroughTheBitstreamFilter)
{
    std::string in = make("in.ts", "mpegts");
    std::string out = dir_.path("fromts.mp4");
    LogCapture log;
    // AAC in a transport stream carries ADTS headers, while MP4 keeps that setup once in the
    // stream header. The filter moves it there, one packet out for each packet in, so the counts
    // below must match.
    ASSERT_EQ(run_engine({"-i", in, "-c", "copy", "-bsf:a", "aac_adtstoasc", "-y", out}), 0) << log.text();
    testmedia::MediaInfo src = testmedia::probe_media(in, testmedia::Count::Packets);
    testmedia::MediaInfo info = testmedia::probe_media(out, testmedia::Count::Frames);
    ASSERT_TRUE(info.opened) << info.error;
    const testmedia::StreamInfo *a = info.find(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->packets, src.find(AVMEDIA_TYPE_AUDIO)->packets);
    EXPECT_EQ(a->decode_errors, 0);
    EXPECT_FALSE(log.contains("Error applying bitstream filters"));
}

TEST_F(Remux, EncodingRunMapping)
{
    std::string in = make("in.mkv");
    std::string out = dir_.path("enc.mp4");
    LogCapture log(AV_LOG_INFO);
    ASSERT_EQ(run_engine({"-i", in, "-c:v", "mpeg4", "-c:a", "aac", "-y", out}), 0) << log.text();
    // For an encoded stream the brackets name decoder and encoder, where a copied stream has
    // (copy).
    EXPECT_TRUE(log.contains("Stream mapping:\n"
                             "  Stream #0:0 -> #0:0 (mpeg4 (native) -> mpeg4 (native))\n"
                             "  Stream #0:1 -> #0:1 (aac (native) -> aac (native))\n"))
        << log.text();
    testmedia::MediaInfo info = testmedia::probe_media(out, testmedia::Count::Frames);
    ASSERT_TRUE(info.opened) << info.error;
    EXPECT_EQ(info.find(AVMEDIA_TYPE_VIDEO)->frames, 50);
    EXPECT_NEAR(info.duration, 2.0, 0.1);
}

} // namespace
