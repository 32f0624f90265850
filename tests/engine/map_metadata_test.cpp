// Stream maps, channel maps, metadata (maps, defaults, manual entries, the
// rotation override), chapters and programs of an output.
#include "tests/engine/io_test_support.h"

using namespace iotest;

namespace {

// Each test either parses a command line with parse_args and inspects the global tables it fills
// (output_files, ost(), ist()), or hands one that must fail to expect_fatal. Options stand before
// the output name they apply to, so one command line can describe several outputs with different
// rules.
class MapsAndMetadata : public EngineIoTest {
protected:
    // Video (language "eng") and stereo audio, global title and a few tags
    // the output must not inherit.
    std::string av()
    {
        // Built on first use and kept, because with_chapters() also calls av() and a test may use
        // both. GoogleTest makes a new fixture object per test, so the cached path never reaches
        // another test.
        if (av_.empty()) {
            testmedia::MediaSpec spec;
            spec.duration = 1.0;
            spec.video_language = "eng";
            spec.tags = {{"title", "Hello"}, {"creation_time", "2020-01-02T03:04:05.000000Z"}};
            av_ = media(spec, "av.mkv");
        }
        return av_;
    }
    // Has no audio stream, so a map such as "0:a" finds nothing in it. Unlike av() it builds the
    // file on every call, so call it once per test and keep the result.
    std::string video_only()
    {
        testmedia::MediaSpec spec;
        spec.duration = 0.5;
        spec.audio = false;
        return media(spec, "v.mkv");
    }
    std::string with_chapters()
    {
        const std::string out = path("chapters.mkv");
        // Chapter times are in milliseconds and run to 3000, past the one second of media, which
        // leaves room to cut in the middle of them. EXPECT is used because ASSERT cannot return
        // from a function that yields a string.
        EXPECT_TRUE(merge_media(out, {av()}, {{0, 1000, "A"}, {1000, 2000, "B"}, {2000, 3000, "C"}}));
        return out;
    }
    std::string out(const char *name = "o.mkv") { return path(name); }

    // Runs the whole engine on `args` and expects exit code 1 with `message` somewhere in the log.
    // The message is matched as a substring, so it may be just part of what is printed.
    int expect_fatal(std::vector<std::string> args, const std::string &message)
    {
        // The output goes last, so the caller's trailing options apply to it. Callers must not
        // name an output themselves.
        args.insert(args.end(), {"-y", out()});
        LogCapture log;
        int rc = test_support::run_engine(args);
        EXPECT_EQ(rc, 1) << message;
        EXPECT_TRUE(log.contains(message)) << message << "\n--- got:\n" << log.text();
        return rc;
    }

    std::string av_;
};

TEST_F(MapsAndMetadata, MapFormsSelectOrderAndSync)
{
    const std::string a = av(), v = video_only();
    LogCapture log(AV_LOG_VERBOSE);
    // Three outputs in one command: order.mkv gets two streams, removed.mkv one and sync.mkv one.
    // The codec option is repeated because it ends with the output it precedes.
    ASSERT_EQ(parse_args({"-i", a, "-i", v, "-map", "0:a", "-map", "0:v", "-c", "copy", out("order.mkv"), "-map", "0",
                          "-map", "-0:a", "-c", "copy", out("removed.mkv"), "-map", "0:v,1", "-map", "1:a?", "-c",
                          "copy", out("sync.mkv")}),
              0);
    // 2 + 1 + 1 streams. ost() counts across outputs in command line order, so ost(2) belongs to
    // removed.mkv and ost(3) to sync.mkv. The ASSERT keeps the lookups below in range.
    ASSERT_EQ(nb_output_streams, 4);
    // Map order is stream order.
    EXPECT_EQ(ost(0)->source_index, 1);
    EXPECT_EQ(ost(1)->source_index, 0);
    // Without a ",file" part the stream is its own sync reference: ist(1) is the audio of input 0.
    EXPECT_EQ(ost(0)->sync_ist, ist(1));
    // "-0:a" removed the audio entry of "0".
    EXPECT_EQ(ost(2)->file_index, 1);
    EXPECT_EQ(ost(2)->source_index, 0);
    // The first stream of input 1 syncs the video of input 0.
    EXPECT_EQ(ost(3)->file_index, 2);
    EXPECT_EQ(ost(3)->source_index, 0);
    // ist() also counts across files. Input 0 supplies ist(0) and ist(1), so the first stream of
    // input 1 is ist(2).
    EXPECT_EQ(ost(3)->sync_ist, ist(2));
    // Input 1 has no audio, but the trailing '?' turns the error into this note and parsing still
    // returns 0.
    EXPECT_TRUE(log.contains("Stream map '1:a?' matches no streams; ignoring.\n")) << log.text();
}

TEST_F(MapsAndMetadata, MapErrors)
{
    const std::string a = av(), v = video_only();
    expect_fatal({"-i", v, "-map", "0:a"},
                 "Stream map '0:a' matches no streams.\nTo ignore this, add a trailing '?' to the map.\n");
    // A negative map that removes nothing is an error as well. The message shows the map without
    // its leading minus.
    expect_fatal({"-i", a, "-map", "-0:s"},
                 "Stream map '0:s' matches no streams.\nTo ignore this, add a trailing '?' to the map.\n");
    expect_fatal({"-i", a, "-map", "2"}, "Invalid input file index: 2.\n");
    // The minus marks a removal, so "-1" means "remove file 1" and not index -1. With one input,
    // file 1 does not exist and the message names 1.
    expect_fatal({"-i", a, "-map", "-1"}, "Invalid input file index: 1.\n");
    expect_fatal({"-i", a, "-map", "0:v,5"}, "Invalid sync file index: 5.\n");
    // Here the part before the comma matches and the sync part does not, so the error quotes the
    // whole map.
    expect_fatal({"-i", a, "-map", "0:v,0:s"}, "Sync stream specification in map 0:v,0:s does not match any streams.\n");
    expect_fatal({"-i", a, "-map", "[]"}, "Invalid output link label: [].\n");
    // An unknown specifier letter ends in the same message as a specifier that matches nothing.
    expect_fatal({"-i", a, "-map", "0:q"}, "Stream map '0:q' matches no streams.\n");
    // Only video and audio are mapped here: -vn leaves the file empty.
    expect_fatal({"-i", v, "-map", "0", "-vn"}, "Output file #0 does not contain any stream\n");
}

TEST_F(MapsAndMetadata, ChannelMapsPerOutputStream)
{
    const std::string a = av();
    LogCapture log(AV_LOG_VERBOSE);
    // The first three channel entries name no output stream and apply to both. The last two end in
    // ":0.1", meaning output file 0, stream 1, and reach the second stream alone. That gives 3
    // entries for ost(0) and 3 + 2 = 5 for ost(1).
    ASSERT_EQ(parse_args({"-i", a, "-map", "0:a", "-map", "0:a", "-c:a", "ac3", "-map_channel", "0.1.1",
                          "-map_channel", "-1", "-map_channel", "0.1.3?", "-map_channel", "0.1.0:0.1", "-map_channel",
                          "-1:0.1", out()}),
              0);
    ASSERT_EQ(nb_output_streams, 2);
    ASSERT_EQ(ost(0)->audio_channels_mapped, 3);
    EXPECT_EQ(ost(0)->audio_channels_map[0], 1);
    EXPECT_EQ(ost(0)->audio_channels_map[1], -1);
    // The stereo input has no channel 3. With the '?' the entry still keeps its place in the map,
    // so the positions of later entries do not move.
    EXPECT_EQ(ost(0)->audio_channels_map[2], 3);
    ASSERT_EQ(ost(1)->audio_channels_mapped, 5);
    // Indexes 3 and 4 follow the three shared entries: channel 0 from "0.1.0:0.1" and the -1 from
    // "-1:0.1".
    EXPECT_EQ(ost(1)->audio_channels_map[3], 0);
    EXPECT_EQ(ost(1)->audio_channels_map[4], -1);
    EXPECT_TRUE(log.contains("mapchan: invalid audio channel #0.1.3\n")) << log.text();
    // The hint about adding '?' would be pointless here, as the entry already has one.
    EXPECT_FALSE(log.contains("To ignore this"));
}

TEST_F(MapsAndMetadata, ChannelMapOnAGraphOutputOnlyWarns)
{
    const std::string a = av();
    LogCapture log(AV_LOG_WARNING);
    ASSERT_EQ(parse_args({"-i", a, "-filter_complex", "[0:a]anull[x]", "-map", "[x]", "-c:a", "ac3", "-map_channel",
                          "0.1.0", out()}),
              0);
    // A stream fed by a filter graph has no single input stream to compare the entry with. The
    // entry is skipped for output stream 0.0, the map stays empty and parsing succeeds.
    EXPECT_TRUE(log.contains("Cannot determine input stream for channel mapping 0.0\n")) << log.text();
    EXPECT_EQ(ost(0)->audio_channels_mapped, 0);
}

TEST_F(MapsAndMetadata, ChannelMapErrors)
{
    const std::string a = av();
    // The cases cover a channel beyond stereo, a video stream, a bad file index, a bad stream
    // index, and two strings that do not have the three numbers file.stream.channel.
    const struct {
        const char *arg;
        const char *message;
    } cases[] = {
        {"0.1.3", "mapchan: invalid audio channel #0.1.3\nTo ignore this, add a trailing '?' to the map_channel.\n"},
        {"0.0.0", "mapchan: stream #0.0 is not an audio stream.\n"},
        {"1.0.0", "mapchan: invalid input file index: 1\n"},
        {"0.9.0", "mapchan: invalid input file stream index #0.9\n"},
        {"left", "Syntax error, mapchan usage: [file.stream.channel|-1][:syncfile:syncstream]\n"},
        {"0.1", "Syntax error, mapchan usage: [file.stream.channel|-1][:syncfile:syncstream]\n"},
    };
    for (const auto &c : cases)
        expect_fatal({"-i", a, "-c:a", "ac3", "-map_channel", c.arg}, c.message);
}

TEST_F(MapsAndMetadata, DefaultAndManualMetadata)
{
    const std::string a = av();
    // The empty value in "title=" deletes the tag, here the "Hello" that the output would
    // otherwise inherit from the input.
    ASSERT_EQ(parse_args({"-i", a, "-c:v", "mpeg4", "-c:a", "copy", "-t", "0.5", "-metadata", "artist=Me", "-metadata",
                          "title=", "-metadata:s:v", "rotate=90", "-metadata:s:a", "language=fre", out()}),
              0);
    AVFormatContext *oc = output_files[0]->ctx;
    EXPECT_EQ(dict_get(oc->metadata, "artist"), "Me");
    EXPECT_EQ(dict_get(oc->metadata, "title"), "<none>");
    EXPECT_EQ(dict_get(oc->metadata, "creation_time"), "<none>");
    // Proves that the input does carry the tag, so its absence from the output above is the result
    // of filtering.
    ASSERT_NE(dict_get(input_files[0]->ctx->metadata, "creation_time"), "<none>");

    EXPECT_EQ(dict_get(oc->streams[0]->metadata, "language"), "eng");
    // The rotate entry is taken out of the tags and kept as a number on the output stream. Code
    // that needs the angle must read rotate_override_value, not the dictionary.
    EXPECT_EQ(dict_get(oc->streams[0]->metadata, "rotate"), "<none>");
    EXPECT_EQ(ost(0)->rotate_overridden, 1);
    EXPECT_DOUBLE_EQ(ost(0)->rotate_override_value, 90.0);
    // The specifier "s:v" must leave the audio stream alone.
    EXPECT_EQ(ost(1)->rotate_overridden, 0);
    EXPECT_EQ(dict_get(oc->streams[1]->metadata, "language"), "fre");
}

TEST_F(MapsAndMetadata, MetadataMapsSwitchOffTheDefaults)
{
    const std::string a = av();
    // The first output turns copying off, the second sends the input's global tags to its audio
    // stream, and the third sends the input's video stream tags to the output's global tags.
    ASSERT_EQ(parse_args({"-i", a, "-c", "copy", "-map_metadata", "-1", out("none.mkv"), "-c", "copy",
                          "-map_metadata:s:a", "0:g", out("toaudio.mkv"), "-c", "copy", "-map_metadata", "0:s:v",
                          out("fromvideo.mkv")}),
              0);
    AVFormatContext *none = output_files[0]->ctx, *toaudio = output_files[1]->ctx, *fromvideo = output_files[2]->ctx;
    EXPECT_EQ(av_dict_count(none->metadata), 0);
    EXPECT_EQ(dict_get(none->streams[0]->metadata, "language"), "<none>");

    EXPECT_EQ(dict_get(toaudio->streams[1]->metadata, "title"), "Hello");
    EXPECT_EQ(dict_get(toaudio->streams[0]->metadata, "language"), "<none>");
    // Naming the global tags as a source also switches off their default copy, so the title exists
    // on the audio stream alone.
    EXPECT_EQ(dict_get(toaudio->metadata, "title"), "<none>");

    // The video stream's language arrives among the global tags, since the option has no target
    // specifier.
    EXPECT_EQ(dict_get(fromvideo->metadata, "language"), "eng");
    EXPECT_EQ(dict_get(fromvideo->metadata, "title"), "<none>");
    // A stream specifier on either side switches off the stream defaults.
    EXPECT_EQ(dict_get(fromvideo->streams[0]->metadata, "language"), "<none>");
}

TEST_F(MapsAndMetadata, MetadataErrors)
{
    const std::string a = av();
    // Each case is an option and its value for one output. The texts are compared exactly,
    // including the two spaces in "does not match  any streams".
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"-map_metadata", "3"}, "Invalid input file index 3 while processing metadata maps\n"},
        {{"-map_metadata", "0:s:s"}, "Stream specifier s does not match  any streams.\n"},
        {{"-map_metadata", "0:c:5"}, "Invalid chapter index 5 while processing metadata maps.\n"},
        {{"-map_metadata", "0:p:0"}, "Invalid program index 0 while processing metadata maps.\n"},
        {{"-map_metadata", "0:x"}, "Invalid metadata type x.\n"},
        {{"-map_metadata", "0:sx"}, "Invalid metadata specifier x.\n"},
        {{"-metadata", "noequals"}, "No '=' character in metadata string noequals.\n"},
        {{"-metadata:c:9", "a=b"}, "Invalid chapter index 9 in metadata specifier.\n"},
        {{"-metadata:p:0", "a=b"}, "Invalid program index 0 in metadata specifier.\n"},
        {{"-metadata:s:q", "a=b"}, "Invalid stream specifier: q.\n"},
        {{"-map_chapters", "5"}, "Invalid input file index 5 in chapter mapping.\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"-i", a, "-c", "copy"};
        // Inserted after the input and before the output that expect_fatal appends, so the option
        // is read as an output option.
        args.insert(args.end(), c.args.begin(), c.args.end());
        expect_fatal(args, c.message);
    }
}

TEST_F(MapsAndMetadata, ChaptersAreShiftedAndCut)
{
    const std::string c = with_chapters();
    const std::string a = av();
    // Streams come from input 0 in all four outputs, while the chapters come from input 1. The
    // outputs differ in their chapter options: untouched, cut by time, switched off, and copied
    // without tags.
    ASSERT_EQ(parse_args({"-i", a, "-i", c, "-c", "copy", "-map", "0", out("all.mkv"), "-c", "copy", "-map", "0",
                          "-ss", "1.5", "-t", "1", out("cut.mkv"), "-c", "copy", "-map", "0", "-map_chapters", "-1",
                          out("none.mkv"), "-c", "copy", "-map", "0", "-map_metadata:c", "-1", "-metadata:c:1",
                          "title=Second", out("bare.mkv")}),
              0);
    // Converts from the chapter's own time base to milliseconds, so the checks hold whatever time
    // base the container uses.
    auto ms = [](const AVChapter *ch, int64_t t) { return av_rescale_q(t, ch->time_base, AVRational{1, 1000}); };
    const AVChapter *in_ch = input_files[1]->ctx->chapters[1];
    // The first input has no chapters: the second one's are taken.
    AVFormatContext *all = output_files[0]->ctx;
    ASSERT_EQ(all->nb_chapters, 3u);
    EXPECT_EQ(all->chapters[1]->time_base.num, in_ch->time_base.num);
    EXPECT_EQ(all->chapters[1]->time_base.den, in_ch->time_base.den);
    EXPECT_EQ(all->chapters[1]->start, in_ch->start);
    EXPECT_EQ(ms(all->chapters[1], all->chapters[1]->end), 2000);
    EXPECT_EQ(dict_get(all->chapters[2]->metadata, "title"), "C");

    // -ss 1.5 -t 1: A ends before the start, B and C are shifted and cut.
    AVFormatContext *cut = output_files[1]->ctx;
    // The window is 1500 to 2500 ms. B (1000-2000) becomes -500 to 500 and is clipped to start at
    // 0; C (2000-3000) becomes 500 to 1500 and is clipped to end at 1000.
    ASSERT_EQ(cut->nb_chapters, 2u);
    EXPECT_EQ(dict_get(cut->chapters[0]->metadata, "title"), "B");
    EXPECT_EQ(ms(cut->chapters[0], cut->chapters[0]->start), 0);
    EXPECT_EQ(ms(cut->chapters[0], cut->chapters[0]->end), 500);
    EXPECT_EQ(ms(cut->chapters[1], cut->chapters[1]->start), 500);
    EXPECT_EQ(ms(cut->chapters[1], cut->chapters[1]->end), 1000);
    // Ids are carried over, not renumbered: the second chapter of the cut still has the id of the
    // third input chapter.
    EXPECT_EQ(cut->chapters[1]->id, input_files[1]->ctx->chapters[2]->id);

    EXPECT_EQ(output_files[2]->ctx->nb_chapters, 0u);

    AVFormatContext *bare = output_files[3]->ctx;
    // "-map_metadata:c -1" drops the chapter tags but not the chapters. The manual title is then
    // set on index 1, counted from 0.
    ASSERT_EQ(bare->nb_chapters, 3u);
    EXPECT_EQ(dict_get(bare->chapters[0]->metadata, "title"), "<none>");
    EXPECT_EQ(dict_get(bare->chapters[1]->metadata, "title"), "Second");
}

TEST_F(MapsAndMetadata, ProgramsWithNumbersTitlesAndStreams)
{
    const std::string a = av();
    // "-metadata:p:1" picks a program by its position from 0, not by its number, so it reaches the
    // one numbered 7.
    ASSERT_EQ(parse_args({"-i", a, "-c", "copy", "-program", "title=Main:st=0:st=1", "-program",
                          "program_num=7:title=Other:st=1", "-metadata:p:1", "service_name=Seven", out("o.ts")}),
              0);
    AVFormatContext *oc = output_files[0]->ctx;
    ASSERT_EQ(oc->nb_programs, 2u);
    // No program_num was given, so the first program gets number 1.
    EXPECT_EQ(oc->programs[0]->id, 1);
    EXPECT_EQ(dict_get(oc->programs[0]->metadata, "title"), "Main");
    ASSERT_EQ(oc->programs[0]->nb_stream_indexes, 2u);
    EXPECT_EQ(oc->programs[0]->stream_index[1], 1u);
    EXPECT_EQ(oc->programs[1]->id, 7);
    EXPECT_EQ(dict_get(oc->programs[1]->metadata, "title"), "Other");
    EXPECT_EQ(dict_get(oc->programs[1]->metadata, "service_name"), "Seven");
    // Stream 1 is listed in both programs, which is allowed.
    ASSERT_EQ(oc->programs[1]->nb_stream_indexes, 1u);
}

TEST_F(MapsAndMetadata, ProgramErrors)
{
    const std::string a = av();
    const struct {
        const char *program;
        const char *message;
    } cases[] = {
        {"title=Main:foo=1", "Unknown program key foo.\n"},
        {"st=5", "Invalid stream index 5 in program string st=5.\n"},
        {"st=-1", "Invalid stream index -1 in program string st=-1.\n"},
        {"title", "No '=' character in program string title.\n"},
    };
    for (const auto &c : cases) {
        // Built by hand because expect_fatal always writes o.mkv, and these cases use the same
        // kind of output as the test above.
        std::vector<std::string> args = {"-i", a, "-c", "copy", "-program", c.program, "-y", out("o.ts")};
        // A new capture per case, so a message from an earlier case cannot satisfy a later one.
        LogCapture log;
        EXPECT_EQ(test_support::run_engine(args), 1) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message << "\n--- got:\n" << log.text();
    }
}

} // namespace
