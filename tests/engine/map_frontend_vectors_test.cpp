// The argument vectors the conversion front end builds (plain, merge, frame
// grab, GIF, metadata, overlay, subtitle, audio and trim jobs): the outputs
// they open, with the expected streams, sources, encoders and graph links;
// and a few of them run end to end into files with valid headers.
#include "tests/engine/io_test_support.h"

using namespace iotest;

namespace {

struct StreamExpect {
    AVMediaType type;
    const char *encoder; // "copy" for stream copy
    int source;          // input stream index, -1 for a graph output
};

class FrontEndVectors : public EngineIoTest {
protected:
    void SetUp() override
    {
        EngineIoTest::SetUp();
        testmedia::MediaSpec spec;
        spec.duration = 1.0;
        av_ = media(spec, "av.mkv");
        testmedia::MediaSpec gif;
        gif.duration = 0.4;
        gif.audio = false;
        gif.width = 80;
        gif.height = 60;
        gif.video_codec = "gif";
        gif_ = media(gif, "over.gif");
        testmedia::MediaSpec mp3;
        mp3.duration = 1.0;
        mp3.video = false;
        mp3.audio_codec = "libmp3lame";
        mp3_ = media(mp3, "song.mp3");
        write_srt(path("b.srt"));
    }
    static void write_srt(const std::string &p)
    {
        std::string error;
        EXPECT_TRUE(testmedia::write_srt(p, {{0.1, 0.5, "hello"}}, &error)) << error;
    }

    void expect_streams(int file, const std::vector<StreamExpect> &want)
    {
        ASSERT_LT(file, nb_output_files);
        OutputFile *of = output_files[file];
        ASSERT_EQ(static_cast<size_t>(of->ctx->nb_streams), want.size());
        for (size_t i = 0; i < want.size(); i++) {
            OutputStream *o = output_streams[of->ost_index + static_cast<int>(i)];
            SCOPED_TRACE("stream " + std::to_string(i));
            EXPECT_EQ(o->st->codecpar->codec_type, want[i].type);
            if (!strcmp(want[i].encoder, "copy")) {
                EXPECT_EQ(o->stream_copy, 1);
            } else {
                ASSERT_NE(o->enc, nullptr);
                EXPECT_STREQ(o->enc->name, want[i].encoder);
            }
            EXPECT_EQ(o->source_index, want[i].source);
            if (want[i].source < 0) {
                ASSERT_NE(o->filter, nullptr);
                EXPECT_EQ(o->filter->ost, o);
                EXPECT_FALSE(filtergraph_is_simple(o->filter->graph));
            }
        }
    }

    std::string av_, gif_, mp3_;
};

const AVMediaType V = AVMEDIA_TYPE_VIDEO, A = AVMEDIA_TYPE_AUDIO;

TEST_F(FrontEndVectors, PlainConversions)
{
    ASSERT_EQ(parse_args({"-i", av_, "-vf", "null", "-f", "mp4", "-vcodec", "libx264", "-b:v", "500k", "-r", "25.000",
                          "-acodec", "aac", "-b:a", "128k", "-ar", "44100", "-ac", "2", "-cpu-used", "-5", "-deadline",
                          "realtime", "-y", path("out.mp4")}),
              0);
    expect_streams(0, {{V, "libx264", 0}, {A, "aac", 1}});
    EXPECT_EQ(dict_get(ost(0)->encoder_opts, "b"), "500k");
    EXPECT_EQ(dict_get(ost(1)->encoder_opts, "b"), "128k");
    EXPECT_EQ(ost(0)->frame_rate.num, 25);
    EXPECT_STREQ(ost(0)->avfilter, "null");
    EXPECT_EQ(ost(1)->filter->sample_rate, 44100);
    free_run_records();

    // Audio list output: -vn, still with -vf.
    ASSERT_EQ(parse_args({"-i", av_, "-vf", "null", "-vn", "-acodec", "libmp3lame", "-b:a", "192k", "-cpu-used", "-5",
                          "-deadline", "realtime", "-y", path("out.mp3")}),
              0);
    expect_streams(0, {{A, "libmp3lame", 1}});
    free_run_records();

    // webm default codec and copy.
    ASSERT_EQ(parse_args({"-i", av_, "-vf", "null", "-vcodec", "libvpx-vp9", "-acodec", "copy", "-cpu-used", "-5",
                          "-deadline", "realtime", "-y", path("out.webm")}),
              0);
    expect_streams(0, {{V, "libvpx-vp9", 0}, {A, "copy", 1}});
    EXPECT_EQ(dict_get(ost(0)->encoder_opts, "deadline"), "realtime");
}

TEST_F(FrontEndVectors, MergePartsAndJoin)
{
    ASSERT_EQ(parse_args({"-i", av_, "-c:v", "libx264", "-vf", "scale=160 : 120", "-r", "25", "-c:a", "aac", "-ar",
                          "48000", "-b:a", "8000k", "-f", "mpegts", "-y", path("1.ts")}),
              0);
    expect_streams(0, {{V, "libx264", 0}, {A, "aac", 1}});
    EXPECT_STREQ(ost(0)->avfilter, "scale=160 : 120");
    EXPECT_STREQ(output_files[0]->ctx->oformat->name, "mpegts");
    free_run_records();

    ASSERT_EQ(parse_args({"-i", mp3_, "-c:v", "libx264", "-r", "25", "-c:a", "aac", "-ar", "48000", "-b:a", "8000k",
                          "-f", "mpegts", "-vn", "-y", path("2.ts")}),
              0);
    expect_streams(0, {{A, "aac", 0}});
    free_run_records();

    ASSERT_TRUE(merge_media(path("p1.ts"), {av_}, {}, {}, "mpegts"));
    ASSERT_TRUE(merge_media(path("p2.ts"), {av_}, {}, {}, "mpegts"));
    ASSERT_EQ(parse_args({"-i", "concat:" + path("p1.ts") + "|" + path("p2.ts"), "-f", "mp4", "-c", "copy", "-bsf:a",
                          "aac_adtstoasc", "-y", path("joined.mp4")}),
              0);
    expect_streams(0, {{V, "copy", 0}, {A, "copy", 1}});
    ASSERT_EQ(ost(1)->nb_bitstream_filters, 1);
    EXPECT_STREQ(ost(1)->bsf_ctx[0]->filter->name, "aac_adtstoasc");
    EXPECT_EQ(ost(0)->nb_bitstream_filters, 0);
}

TEST_F(FrontEndVectors, FrameGrabGifAndMetadata)
{
    ASSERT_EQ(parse_args({"-ss", "0", "-i", av_, "-vframes", "1", "-vf", "scale=64:36:flags=lanczos", "-an", "-preset",
                          "ultrafast", "-y", path("0.jpeg")}),
              0);
    expect_streams(0, {{V, "mjpeg", 0}});
    EXPECT_EQ(ost(0)->max_frames, 1);
    EXPECT_EQ(input_files[0]->start_time, 0);
    free_run_records();

    ASSERT_EQ(parse_args({"-v", "warning", "-ss", "00:00:00", "-t", "0.5", "-i", av_, "-vf", "scale=160:-1:sws_dither=ed",
                          "-loop", "0", "-y", path("out.gif")}),
              0);
    expect_streams(0, {{V, "gif", 0}});
    EXPECT_EQ(input_files[0]->recording_time, 500000);
    EXPECT_EQ(dict_get(output_files[0]->opts, "loop"), "0");
    free_run_records();

    ASSERT_EQ(parse_args({"-i", av_, "-f", "mp4", "-metadata", "title=Clip", "-metadata", "Artist=Me", "-metadata",
                          "copyright=", "-preset", "ultrafast", "-y", path("meta.mp4")}),
              0);
    expect_streams(0, {{V, "libx264", 0}, {A, "aac", 1}});
    AVFormatContext *oc = output_files[0]->ctx;
    EXPECT_EQ(dict_get(oc->metadata, "title"), "Clip");
    EXPECT_EQ(dict_get(oc->metadata, "artist"), "Me");
    EXPECT_EQ(dict_get(oc->metadata, "copyright"), "<none>");
    EXPECT_EQ(dict_get(ost(0)->encoder_opts, "preset"), "ultrafast");
}

TEST_F(FrontEndVectors, OverlaySubtitleAndAudioJobs)
{
    // Overlay with a GIF: one unlabeled graph output, audio chosen as usual.
    ASSERT_EQ(parse_args({"-i", av_, "-ignore_loop", "0", "-i", gif_, "-filter_complex",
                          "[1:v]format=yuva444p,lut=a=val*0.5,scale=40:30,setsar=1,[0:v]overlay=10:10:shortest=1",
                          "-acodec", "aac", "-vcodec", "libxvid", "-b:v", "500k", "-qscale:v", "1", "-y",
                          path("go.mp4")}),
              0);
    expect_streams(0, {{V, "libxvid", -1}, {A, "aac", 1}});
    EXPECT_TRUE(ost(0)->enc_ctx->flags & AV_CODEC_FLAG_QSCALE);
    EXPECT_EQ(ost(0)->enc_ctx->global_quality, FF_QP2LAMBDA);
    free_run_records();

    // Overlay with a video: the graph gives both the video and the audio.
    ASSERT_EQ(parse_args({"-i", av_, "-i", av_, "-filter_complex",
                          "[0:v]setpts=PTS-STARTPTS,scale=320x240[top];[0:a]asetpts=PTS-STARTPTS; "
                          "[1:v]setpts=PTS-STARTPTS,scale=80x60,format=yuva420p,lut=a=val*0.5[bottom]; "
                          "[top][bottom]overlay=x=(10):y=(10):eof_action=pass",
                          "-acodec", "aac", "-vcodec", "libxvid", "-b:v", "500k", "-qscale:v", "1", "-ac", "2", "-y",
                          path("over.mp4")}),
              0);
    ASSERT_EQ(nb_output_streams, 2);
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(ost(i)->source_index, -1);
    int audio = ost(0)->st->codecpar->codec_type == A ? 0 : 1;
    EXPECT_STREQ(ost(audio)->enc->name, "aac");
    EXPECT_STREQ(ost(1 - audio)->enc->name, "libxvid");
    EXPECT_EQ(ost(audio)->filter->channel_layout, static_cast<uint64_t>(AV_CH_LAYOUT_STEREO));
    free_run_records();

    // Burned-in subtitles of a webm source: the later -c:v wins.
    ASSERT_EQ(parse_args({"-i", av_, "-strict", "2", "-vf", "subtitles=b.srt", "-c:v", "libvpx-vp9", "-c:a", "copy",
                          "-c:v", "libxvid", "-b:v", "500k", "-q:v", "1", "-q:a", "1", "-y", path("sub.mp4")}),
              0);
    expect_streams(0, {{V, "libxvid", 0}, {A, "copy", 1}});
    EXPECT_STREQ(ost(0)->avfilter, "subtitles=b.srt");
    EXPECT_TRUE(ost(1)->enc_ctx->flags & AV_CODEC_FLAG_QSCALE);
    free_run_records();

    // Replaced audio with a volume filter.
    ASSERT_EQ(parse_args({"-i", av_, "-i", mp3_, "-c:v", "libxvid", "-b:v", "500k", "-qscale:v", "1", "-ac", "2", "-map",
                          "0:v:0", "-map", "1:a:0", "-filter:a", "volume=1.0", "-shortest", "-strict", "-2", "-y",
                          path("au.mp4")}),
              0);
    expect_streams(0, {{V, "libxvid", 0}, {A, "aac", 2}});
    EXPECT_STREQ(ost(1)->avfilter, "volume=1.0");
    EXPECT_STREQ(ost(0)->avfilter, "null");
    EXPECT_EQ(output_files[0]->shortest, 1);
    EXPECT_EQ(ist(1)->discard, 1);
}

TEST_F(FrontEndVectors, TrimJobs)
{
    ASSERT_EQ(parse_args({"-ss", "0", "-i", av_, "-ss", "0", "-i", av_, "-filter_complex",
                          "[0:v]select='lt(t,1)'[v0]; [0:a]aselect='lt(t,1)'[a0]; [1:v]select='lt(t,1)'[v1]; "
                          "[1:a]aselect='lt(t,1)'[a1]; [v0][a0][v1][a1]concat=n=2:v=1:a=1",
                          "-t", "2", "-c:v", "libxvid", "-b:v", "500k", "-qscale:v", "1", "-y", path("merged.mp4")}),
              0);
    ASSERT_EQ(nb_output_streams, 2);
    EXPECT_EQ(output_files[0]->recording_time, 2000000);
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(ost(i)->source_index, -1);
    free_run_records();

    ASSERT_EQ(parse_args({"-i", av_, "-filter_complex", "[0:v]trim=0:1[outv];[0:a]atrim=0:1[outa]", "-map", "[outv]",
                          "-map", "[outa]", "-c:v", "h264", "-qscale:v", "1", "-preset", "ultrafast", "-y",
                          path("effect.mp4")}),
              0);
    expect_streams(0, {{V, "libx264", -1}, {A, "aac", -1}});
    free_run_records();

    ASSERT_EQ(parse_args({"-ss", "0", "-i", av_, "-t", "1", "-c:v", "libxvid", "-b:v", "500k", "-qscale:v", "1", "-y",
                          path("cut.mp4")}),
              0);
    expect_streams(0, {{V, "libxvid", 0}, {A, "aac", 1}});
    EXPECT_EQ(output_files[0]->recording_time, 1000000);
}

// Whole runs: the engine writes files whose header a demuxer reads back.
TEST_F(FrontEndVectors, RunsWriteReadableFiles)
{
    const std::string plain = path("plain.mp4");
    ASSERT_EQ(test_support::run_engine({"-i", av_, "-vf", "scale=160:120", "-f", "mp4", "-vcodec", "libx264", "-b:v", "300k", "-acodec",
                        "aac", "-b:a", "64k", "-metadata", "title=Run", "-cpu-used", "-5", "-deadline", "realtime", "-y",
                        plain}),
              0);
    testmedia::MediaInfo info = testmedia::probe_media(plain);
    ASSERT_TRUE(info.opened) << info.error;
    ASSERT_EQ(info.streams.size(), 2u);
    EXPECT_EQ(info.streams[0].codec_name, "h264");
    EXPECT_EQ(info.streams[0].width, 160);
    EXPECT_EQ(info.streams[1].codec_name, "aac");
    EXPECT_EQ(info.tags["title"], "Run");

    const std::string copied = path("copied.mkv");
    ASSERT_EQ(test_support::run_engine({"-i", av_, "-c", "copy", "-map", "0:a", "-map", "0:v", "-y", copied}), 0);
    info = testmedia::probe_media(copied);
    ASSERT_TRUE(info.opened) << info.error;
    ASSERT_EQ(info.streams.size(), 2u);
    EXPECT_EQ(info.streams[0].type, A);
    EXPECT_EQ(info.streams[1].codec_name, "mpeg4");
}

} // namespace
