// Opening inputs: the file and stream records, decoders, time window, seek,
// the per-stream options, the unused-option checks and attachment dumps.
#include "tests/engine/io_test_support.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace iotest;

namespace {

// Generates small media files, runs option vectors over them and compares the resulting global
// records and log text with expected values. Except in the fatal cases, parse_args stops after
// option parsing, so the tests read input_files and input_streams before any transcode. Streams of
// all inputs share one flat list in -i order, which is why ist(2) is the first stream of a second
// two-stream input. A test that parses again calls free_run_records first, and the fixture's
// teardown frees the last records. Fatal cases use run_engine instead, because they check a run's
// result code.
class InputOpen : public EngineIoTest {
protected:
    // Yields video as stream 0 and audio as stream 1, an order the index checks below rely on.
    // Generation failure is reported by media() without stopping the test, and the path is
    // returned regardless.
    std::string av()
    {
        testmedia::MediaSpec spec;
        spec.duration = 1.0;
        spec.tags = {{"title", "Hello"}};
        return media(spec, "av.mkv");
    }
};

TEST_F(InputOpen, RecordsOfTwoInputsAreContiguousWithTheirOptions)
{
    const std::string a = av();
    // Per-file options bind to the next -i, so the first input gets none and shows the defaults,
    // while the long list belongs to the second. Opening the same file twice makes any difference
    // between the records come from the options.
    ASSERT_EQ(parse_args({"-i", a, "-itsoffset", "2", "-stream_loop", "3", "-re", "-noaccurate_seek", "-itsscale:v",
                          "2", "-autorotate:v", "0", "-reinit_filter:a", "0", "-discard:a", "nokey", "-r:v", "30",
                          "-top:v", "1", "-guess_layout_max", "1", "-hwaccel_device", "/dev/dri/x", "-i", a}),
              0);
    ASSERT_EQ(nb_input_files, 2);
    ASSERT_EQ(nb_input_streams, 4);
    EXPECT_EQ(input_stream_potentially_available, 1);

    InputFile *f0 = input_files[0], *f1 = input_files[1];
    EXPECT_EQ(f0->ist_index, 0);
    // Index of the file's first stream in the flat list: the first file fills 0 and 1, so the
    // second starts at 2.
    EXPECT_EQ(f1->ist_index, 2);
    EXPECT_EQ(f0->nb_streams, 2);
    EXPECT_EQ(f0->start_time, AV_NOPTS_VALUE);
    EXPECT_EQ(f0->recording_time, INT64_MAX);
    EXPECT_EQ(f0->loop, 0);
    EXPECT_EQ(f0->accurate_seek, 1);
    EXPECT_EQ(f0->ts_offset, 0);
    EXPECT_EQ(f0->time_base.num, 1);
    EXPECT_EQ(f0->time_base.den, 1);

    // Offsets are held in microseconds, so 2 seconds become 2000000. With no -ss on this input
    // there is no seek target to subtract, and ts_offset keeps the same value.
    EXPECT_EQ(f1->input_ts_offset, 2000000);
    EXPECT_EQ(f1->ts_offset, 2000000);
    EXPECT_EQ(f1->loop, 3);
    EXPECT_EQ(f1->rate_emu, 1);
    EXPECT_EQ(f1->accurate_seek, 0);

    // Integer division picks the file and the remainder the stream within it: i = 3 gives file 1,
    // stream 1.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(ist(i)->file_index, i / 2);
        EXPECT_EQ(ist(i)->st, input_files[i / 2]->ctx->streams[i % 2]);
        // The vector names no output, so nothing has claimed these streams and they remain
        // discarded.
        EXPECT_EQ(ist(i)->discard, 1);
        EXPECT_EQ(ist(i)->st->discard, AVDISCARD_ALL);
        // The extremes are deliberately reversed, so that the first real timestamp replaces both
        // the minimum and the maximum.
        EXPECT_EQ(ist(i)->min_pts, INT64_MAX);
        EXPECT_EQ(ist(i)->max_pts, INT64_MIN);
        EXPECT_EQ(ist(i)->filter_in_rescale_delta_last, AV_NOPTS_VALUE);
        ASSERT_NE(ist(i)->dec_ctx, nullptr);
        ASSERT_NE(ist(i)->dec, nullptr);
    }
    // First input: defaults.
    EXPECT_EQ(ist(0)->dec->id, AV_CODEC_ID_MPEG4);
    EXPECT_EQ(ist(0)->ts_scale, 1.0);
    EXPECT_EQ(ist(0)->autorotate, 1);
    // Here -1 means that the option was not given, which stays distinct from an explicit 0 such as
    // the one ist(3) receives.
    EXPECT_EQ(ist(0)->reinit_filters, -1);
    EXPECT_EQ(ist(0)->top_field_first, -1);
    EXPECT_EQ(ist(0)->hwaccel_id, HWACCEL_NONE);
    EXPECT_EQ(ist(0)->hwaccel_output_format, AV_PIX_FMT_NONE);
    EXPECT_EQ(ist(0)->hwaccel_pix_fmt, AV_PIX_FMT_NONE);
    EXPECT_EQ(ist(0)->framerate.num, 0);
    EXPECT_EQ(ist(0)->dec_ctx->framerate.num, ist(0)->st->avg_frame_rate.num);
    EXPECT_EQ(ist(1)->user_set_discard, AVDISCARD_NONE);
    EXPECT_EQ(ist(1)->guess_layout_max, INT_MAX);
    EXPECT_EQ(ist(1)->dec->id, AV_CODEC_ID_AAC);

    // Second input: what was written before its -i.
    EXPECT_EQ(ist(2)->ts_scale, 2.0);
    EXPECT_EQ(ist(2)->autorotate, 0);
    EXPECT_EQ(ist(2)->framerate.num, 30);
    EXPECT_EQ(ist(2)->framerate.den, 1);
    EXPECT_EQ(ist(2)->top_field_first, 1);
    ASSERT_NE(ist(2)->hwaccel_device, nullptr);
    EXPECT_STREQ(ist(2)->hwaccel_device, "/dev/dri/x");
    EXPECT_EQ(ist(3)->reinit_filters, 0);
    EXPECT_EQ(ist(3)->user_set_discard, AVDISCARD_NONKEY);
    EXPECT_EQ(ist(3)->guess_layout_max, 1);
    // The :a specifier confined -reinit_filter to the audio stream, so the video stream of the
    // same input keeps the unset value.
    EXPECT_EQ(ist(2)->reinit_filters, -1);
}

TEST_F(InputOpen, TimeWindowAndSeek)
{
    const std::string a = av();
    {
        LogCapture log(AV_LOG_WARNING);
        ASSERT_EQ(parse_args({"-ss", "0.2", "-to", "0.7", "-i", a, "-to", "0.9", "-t", "0.3", "-i", a}), 0);
        EXPECT_TRUE(log.contains("-t and -to cannot be used together; using -t.\n"));
    }
    // -to is a position, not a length: 0.7 s minus the 0.2 s start leaves 500000 microseconds to
    // read.
    EXPECT_EQ(input_files[0]->start_time, 200000);
    EXPECT_EQ(input_files[0]->recording_time, 500000);
    // Without -copyts the file is shifted back by its seek target.
    const int64_t own_start = input_files[0]->ctx->start_time == AV_NOPTS_VALUE ? 0 : input_files[0]->ctx->start_time;
    // With an own start of 0 this is -200000, which brings the seek point to time zero.
    EXPECT_EQ(input_files[0]->ts_offset, -(200000 + own_start));
    // Taken from -t 0.3; had -to won, the value would be 900000.
    EXPECT_EQ(input_files[1]->recording_time, 300000);
    // The lists must be emptied before parsing again, or input_files[0] would still be the earlier
    // record. This also destroys the stored argument strings, so no record may be used afterwards.
    free_run_records();

    // -sseof counts back from the end of a file of known duration.
    ASSERT_EQ(parse_args({"-sseof", "-0.25", "-i", a}), 0);
    // Compared with the duration the container reports, as the muxed length need not be exactly
    // one second. A duration of 1000000 would give 750000.
    EXPECT_EQ(input_files[0]->start_time, input_files[0]->ctx->duration - 250000);
    free_run_records();

    // With timestamps copied, the seek target is not subtracted: the offset stays at 1000000
    // instead of dropping to 500000.
    copy_ts = 1;
    ASSERT_EQ(parse_args({"-ss", "0.5", "-itsoffset", "1", "-i", a}), 0);
    EXPECT_EQ(input_files[0]->ts_offset, 1000000);
}

TEST_F(InputOpen, DecoderChoiceAndHardwareNames)
{
    const std::string a = av();
    // Three inputs of two streams each put video at indexes 0, 2 and 4 and audio at 1, 3 and 5.
    ASSERT_EQ(parse_args({"-c:a", "aac_fixed", "-hwaccel", "none", "-i", a, "-hwaccel", "auto", "-i", a, "-hwaccel",
                          "nvdec", "-hwaccel_output_format", "nv12", "-i", a}),
              0);
    EXPECT_STREQ(ist(1)->dec->name, "aac_fixed");
    // A forced decoder also sets the codec id on the format context, whereas the second input,
    // with no -c:a, leaves it at NONE.
    EXPECT_EQ(input_files[0]->ctx->audio_codec_id, AV_CODEC_ID_AAC);
    EXPECT_EQ(input_files[1]->ctx->audio_codec_id, AV_CODEC_ID_NONE);
    EXPECT_EQ(ist(0)->hwaccel_id, HWACCEL_NONE);
    EXPECT_EQ(ist(2)->hwaccel_id, HWACCEL_AUTO);
    // nvdec has no method of its own: it resolves to the generic path with the CUDA device type.
    EXPECT_EQ(ist(4)->hwaccel_id, HWACCEL_GENERIC);
    EXPECT_EQ(ist(4)->hwaccel_device_type, AV_HWDEVICE_TYPE_CUDA);
    EXPECT_EQ(ist(4)->hwaccel_output_format, AV_PIX_FMT_NV12);
    // Not applied to audio streams.
    EXPECT_EQ(ist(5)->hwaccel_id, HWACCEL_NONE);
}

TEST_F(InputOpen, GuessesAMissingChannelLayoutWithinTheLimit)
{
    // Raw PCM carries only a channel count.
    const std::string raw = path("s16.raw");
    {
        // The inner scope closes the stream, flushing the samples to disk before the parser opens
        // the file.
        std::ofstream out(raw, std::ios::binary);
        // One stereo 16-bit frame takes 4 bytes, so 4410 frames make 17640 bytes, or 0.1 s at
        // 44100 Hz.
        std::string zeros(4 * 4410, '\0');
        out << zeros;
    }
    {
        LogCapture log(AV_LOG_WARNING);
        ASSERT_EQ(parse_args({"-f", "s16le", "-ar", "44100", "-ac", "2", "-i", raw}), 0);
        EXPECT_TRUE(log.contains("Guessed Channel Layout for Input Stream #0.0 : stereo\n")) << log.text();
    }
    EXPECT_EQ(ist(0)->dec_ctx->ch_layout.order, AV_CHANNEL_ORDER_NATIVE);
    EXPECT_EQ(ist(0)->dec_ctx->sample_rate, 44100);
    // The guess reaches the stream's own parameters too.
    EXPECT_EQ(ist(0)->st->codecpar->ch_layout.order, AV_CHANNEL_ORDER_NATIVE);
    free_run_records();

    // Two channels exceed the limit of 1, so no layout is guessed and only the count survives.
    ASSERT_EQ(parse_args({"-f", "s16le", "-ac", "2", "-guess_layout_max", "1", "-i", raw}), 0);
    EXPECT_EQ(ist(0)->dec_ctx->ch_layout.order, AV_CHANNEL_ORDER_UNSPEC);
    EXPECT_EQ(ist(0)->dec_ctx->ch_layout.nb_channels, 2);
}

TEST_F(InputOpen, SubtitleCanvasAndFixDuration)
{
    testmedia::MediaSpec spec;
    spec.duration = 1.0;
    // Without audio the subtitle track becomes stream 1, directly after the video.
    spec.audio = false;
    spec.subtitles = {{0.1, 0.5, "one"}};
    const std::string s = media(spec, "sub.mkv");
    ASSERT_EQ(parse_args({"-canvas_size", "640x480", "-fix_sub_duration", "-i", s}), 0);
    ASSERT_EQ(nb_input_streams, 2);
    EXPECT_EQ(ist(1)->st->codecpar->codec_type, AVMEDIA_TYPE_SUBTITLE);
    ASSERT_NE(ist(1)->dec, nullptr);
    EXPECT_EQ(ist(1)->dec_ctx->width, 640);
    EXPECT_EQ(ist(1)->dec_ctx->height, 480);
    EXPECT_EQ(ist(1)->fix_sub_duration, 1);
    // The canvas size applies to subtitle streams only.
    EXPECT_EQ(ist(0)->dec_ctx->width, 320);
}

// Each case ends the run with its message; later inputs are never opened.
TEST_F(InputOpen, FatalErrorsEndTheRunWithTheirMessage)
{
    const std::string a = av();
    testmedia::MediaSpec sub;
    sub.duration = 1.0;
    sub.subtitles = {{0.1, 0.5, "one"}};
    const std::string s = media(sub, "sub.mkv");

    // The arguments describe just the failing first input; the loop adds the rest of the command
    // line.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-ss", "10", "-to", "5", "-i", a}, "-to value smaller than -ss; aborting.\n"},
        {{"-f", "bogus", "-i", a}, "Unknown input format: 'bogus'\n"},
        {{"-c:v", "nosuchcodec", "-i", a}, "Unknown decoder 'nosuchcodec'\n"},
        {{"-c:v", "aac", "-i", a}, "Invalid decoder type 'aac'\n"},
        {{"-c:a", "nosuchcodec", "-i", a}, "Unknown decoder 'nosuchcodec'\n"},
        {{"-c:0", "copy", "-i", a}, "Unknown decoder 'copy'\n"},
        {{"-hwaccel", "bogus", "-i", a}, "Unrecognized hwaccel: bogus.\n"},
        {{"-discard:a", "bogus", "-i", a}, "Error parsing discard bogus.\n"},
        {{"-r:v", "fast", "-i", a}, "Error parsing framerate fast.\n"},
        {{"-canvas_size", "huge", "-i", s}, "Invalid canvas size: huge.\n"},
        {{"-c:x", "h264", "-i", a}, "Invalid stream specifier: x.\n"},
        {{"-g", "10", "-i", a},
         "Codec AVOption g (set the group of picture (GOP) size) specified for input file #0 (" + a +
             ") is not a decoding option.\n"},
        {{"-i", path("missing.mkv")}, path("missing.mkv") + ": No such file or directory"},
        {{"-i", "nope://x"}, "Did you mean file:nope://x?\n"},
        {{"-dump_attachment:a", "", "-i", a}, "No filename specified and no 'filename' tagin stream #0:1.\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.args;
        // A valid second input and a null output follow, so the bad option is the sole reason to
        // stop. If the first input were accepted, the log would go on to mention Input #1.
        args.insert(args.end(), {"-i", a, "-f", "null", "-"});
        // A new capture per case keeps an earlier case's message from satisfying this one.
        LogCapture log;
        EXPECT_EQ(test_support::run_engine(args), 1) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message << "\n--- got:\n" << log.text();
        EXPECT_FALSE(log.contains("Input #1")) << c.message;
    }
}

TEST_F(InputOpen, WarningsLeaveTheRunGoing)
{
    testmedia::MediaSpec spec;
    spec.duration = 1.0;
    spec.video = false;
    const std::string audio_only = media(spec, "a.mkv");
    const std::string a = av();
    LogCapture log(AV_LOG_VERBOSE);
    // skip_loop_filter is a genuine decoding option, unlike -g above, but an audio-only input has
    // no video decoder to take it, so it draws a warning instead of ending the run.
    ASSERT_EQ(parse_args({"-skip_loop_filter", "all", "-i", audio_only, "-hwaccel_output_format", "nosuch", "-i", a}),
              0);
    EXPECT_TRUE(log.contains("Codec AVOption skip_loop_filter (skip loop filtering process for the selected frames) "
                             "specified for input file #0 (" +
                             audio_only + ") has not been used for any stream."))
        << log.text();
    EXPECT_TRUE(log.contains("Unrecognised hwaccel output format: nosuch")) << log.text();
    EXPECT_EQ(nb_input_files, 2);
    // The audio-only file supplies one stream, making ist(1) the second input's video. The unknown
    // format name falls back to NONE.
    EXPECT_EQ(ist(1)->hwaccel_output_format, AV_PIX_FMT_NONE);
}

class AttachmentDump : public InputOpen {
protected:
    // Stores the tag as the attachment's filename metadata and FONTDATA as its extradata.
    // merge_media appends attachments after the copied streams, so the order is video 0, subtitle
    // 1, attachment 2.
    std::string with_attachment(const std::string &tag)
    {
        testmedia::MediaSpec spec;
        spec.duration = 0.5;
        spec.audio = false;
        spec.subtitles = {{0.1, 0.3, "x"}};
        const std::string base = media(spec, "base.mkv");
        const std::string out = path("att.mkv");
        EXPECT_TRUE(merge_media(out, {base}, {}, {{tag, "FONTDATA"}}));
        return out;
    }
    // A missing file reads as an empty string, so comparing with FONTDATA also proves that the
    // file exists.
    static std::string slurp(const std::string &p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(AttachmentDump, WritesNamedAndTaggedFilesInsideTheWorkingFolder)
{
    const std::string f = with_attachment("../../evil/font.ttf");
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    // Working one level below the temporary folder gives the test a parent directory in which
    // misplaced files can be looked for.
    ASSERT_EQ(chdir(path("sub").c_str()), 0);
    // Both options match the same attachment and each writes its own file: the empty name falls
    // back to the tag, the other is used as given.
    ASSERT_EQ(parse_args({"-dump_attachment:t", "", "-dump_attachment:t", "named.bin", "-i", f}), 0);
    // Only the tag's last component, in the working folder.
    EXPECT_EQ(slurp(path("sub/font.ttf")), "FONTDATA");
    EXPECT_EQ(slurp(path("sub/named.bin")), "FONTDATA");
    struct stat sb;
    EXPECT_NE(stat(path("evil").c_str(), &sb), 0);
    EXPECT_NE(stat(path("font.ttf").c_str(), &sb), 0);
}

TEST_F(AttachmentDump, TagThatIsAProtocolStaysAFile)
{
    // Opened as a URL, this name would mean standard output through the pipe protocol; the dump
    // must instead create a file with a colon in its name.
    const std::string f = with_attachment("pipe:1");
    ASSERT_EQ(parse_args({"-dump_attachment:t", "", "-i", f}), 0);
    EXPECT_EQ(slurp(path("pipe:1")), "FONTDATA");
}

TEST_F(AttachmentDump, StreamWithoutExtradataOnlyWarns)
{
    const std::string f = with_attachment("font.ttf");
    LogCapture log(AV_LOG_WARNING);
    // The :s specifier selects the subtitle stream, which carries no extradata, and the attachment
    // itself is not matched.
    ASSERT_EQ(parse_args({"-dump_attachment:s", "x.bin", "-i", f}), 0);
    EXPECT_TRUE(log.contains("No extradata to dump in stream #0:1.\n")) << log.text();
    struct stat sb;
    // Not even an empty file may be left behind.
    EXPECT_NE(stat(path("x.bin").c_str(), &sb), 0);
}

} // namespace
