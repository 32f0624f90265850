// Handler rows: renaming shortcuts and their warnings, the sync method,
// timestamps and the statistics/progress/SDP outputs, -target profiles and
// preset files.
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/engine/opt_test_util.h"
#include "tests/support/log_capture.h"
#include "tools/testmedia/testmedia.h"

using namespace opttest;

namespace {

class Handlers : public OptTest {};

// Applies one output group and returns its snapshot.
Snapshot output_of(std::vector<std::string> args, int expect = 0)
{
    Parsed p(std::move(args));
    EXPECT_EQ(p.split_ret, 0);
    // Globals are applied before the output, but inputs are not applied at all. A test whose
    // option looks at opened inputs has to set up FakeInputs before calling this.
    EXPECT_EQ(p.apply_global(), 0);
    // expect is the return code of this step alone. Splitting and the globals must succeed in any
    // case.
    EXPECT_EQ(p.apply_outputs(), expect);
    // With no output group the caller gets an empty snapshot, so its checks fail instead of
    // reading from an empty list.
    return p.outputs.empty() ? Snapshot{} : p.outputs.back();
}

void write_file(const std::string &path, const std::string &text)
{
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // next line runs. A file that already exists is replaced.
    std::ofstream(path) << text;
}

} // namespace

TEST_F(Handlers, RenamingShortcuts)
{
    LogCapture log;
    Snapshot o = output_of({"-vcodec", "libx264", "-acodec", "aac", "-scodec", "mov_text", "-dcodec", "copy",
                            "-vframes", "1", "-aframes", "2", "-dframes", "3", "-vf", "scale=2:2", "-af", "anull",
                            "-aq", "4", "-vtag", "xvid", "-vtag:0", "mp4v", "-atag", "mp4a", "-stag", "tx3g",
                            "-vbsf", "h264_mp4toannexb", "-absf", "aac_adtstoasc", "-qscale:a", "3", "out.mp4"});
    EXPECT_EQ(o.last("c", "v"), "libx264");
    EXPECT_EQ(o.last("c", "a"), "aac");
    EXPECT_EQ(o.last("c", "s"), "mov_text");
    EXPECT_EQ(o.last("c", "d"), "copy");
    EXPECT_EQ(o.last("frames", "v"), "1");
    EXPECT_EQ(o.last("frames", "a"), "2");
    EXPECT_EQ(o.last("frames", "d"), "3");
    EXPECT_EQ(o.last("filter", "v"), "scale=2:2");
    EXPECT_EQ(o.last("filter", "a"), "anull");
    EXPECT_EQ(o.last("q", "a"), "3"); // -qscale:a after -aq: last wins
    EXPECT_EQ(o.last("tag", "v"), "xvid");
    // A shortcut puts its own letter after the specifier the user gave: -vtag:0 is stored as tag
    // with 0:v, next to the plain v entry from -vtag.
    EXPECT_EQ(o.last("tag", "0:v"), "mp4v");
    EXPECT_EQ(o.last("tag", "a"), "mp4a");
    EXPECT_EQ(o.last("tag", "s"), "tx3g");
    EXPECT_EQ(o.last("bsf", "v"), "h264_mp4toannexb");
    EXPECT_EQ(o.last("bsf", "a"), "aac_adtstoasc");
    EXPECT_FALSE(log.contains("ambiguous"));
}

TEST_F(Handlers, AmbiguousFormsWarnAndPickVideo)
{
    struct {
        std::vector<std::string> args;
        const char *warning; // or null: no warning at all
        const char *key;
        const char *value;
    } cases[] = {
        {{"-b", "1000k", "o"}, "Please use -b:a or -b:v, -b is ambiguous\n", "b:v", "1000k"},
        {{"-ab", "128k", "o"}, nullptr, "b:a", "128k"},
        {{"-b:a", "128k", "o"}, nullptr, "b:a", "128k"},
        {{"-b:v:0", "1M", "o"}, nullptr, "b:v:0", "1M"},
        {{"-b:v", "1M", "-b:v", "2M", "o"}, nullptr, "b:v", "2M"},
        {{"-profile", "high", "o"}, "Please use -profile:a or -profile:v, -profile is ambiguous\n", "profile:v", "high"},
        {{"-profile:a", "aac_low", "o"}, nullptr, "profile:a", "aac_low"},
    };
    // Each row gives the key under which the value must be found. -b and -profile without a
    // specifier are turned into their video form with a warning, and the rows that name a stream
    // type must stay quiet.
    for (auto &c : cases) {
        SCOPED_TRACE(c.key);
        LogCapture log;
        Snapshot o = output_of(c.args);
        EXPECT_EQ(o.copt(c.key), c.value);
        if (c.warning) {
            EXPECT_TRUE(log.contains(c.warning));
        } else {
            EXPECT_FALSE(log.contains("ambiguous"));
        }
        // Only the bare -b row has both this key and a warning. A single entry proves that no
        // audio bitrate was set along with b:v.
        if (!strcmp(c.key, "b:v") && c.warning) {
            EXPECT_EQ(o.codec_opts.size(), 1u) << "-b sets only b:v";
        }
    }

    // Tested apart from the table because -qscale is stored as q with a specifier, not as a codec
    // option, so it is read with last() instead of copt().
    LogCapture log;
    Snapshot o = output_of({"-qscale", "2", "o"});
    EXPECT_TRUE(log.contains("Please use -q:a or -q:v, -qscale is ambiguous\n"));
    EXPECT_EQ(o.last("q", "v"), "2");
}

TEST_F(Handlers, TimecodeAndChannelLayout)
{
    Snapshot o = output_of({"-timecode", "01:00:00:00", "-channel_layout:a", "5.1", "o.mov"});
    // One -timecode lands in two places: the global metadata for the container and the codec
    // option gop_timecode.
    EXPECT_EQ(o.last("metadata", "g"), "timecode=01:00:00:00");
    EXPECT_EQ(o.copt("gop_timecode"), "01:00:00:00");
    EXPECT_EQ(o.copt("channel_layout:a"), std::to_string(AV_CH_LAYOUT_5POINT1_BACK)) << "\"5.1\" names the back layout";
    // The handler also sets the channel count under the same specifier: 5.1 is five full channels
    // and one low-frequency channel, six in all.
    EXPECT_EQ(o.last("ac", "a"), "6");

    Snapshot plain = output_of({"-channel_layout", "stereo", "o.mov"});
    // The layout is stored as a bit mask in decimal: front left is 1 and front right is 2, so
    // stereo is 3. Two bits set give the channel count of 2 checked next.
    EXPECT_EQ(plain.copt("channel_layout"), "3");
    EXPECT_EQ(plain.last("ac"), "2");

    LogCapture log;
    // The error has to come back as a return code from applying the output, and not as an ExitRun
    // exception.
    output_of({"-channel_layout", "sideways", "o.mov"}, AVERROR(EINVAL));
    EXPECT_TRUE(log.contains("Unknown channel layout: sideways\n"));
}

TEST_F(Handlers, RemovedAndCaptureOptions)
{
    struct {
        std::vector<std::string> args;
        std::vector<const char *> messages;
    } cases[] = {
        {{"-same_quant"},
         {"Option 'same_quant' was removed. If you are looking for an option to preserve the quality (which is not "
          "what -same_quant was for), use -qscale 0 or an equivalent quality factor option.\n"}},
        {{"-vc", "1"},
         {"This option is deprecated, use -channel.\n",
          "Option -vc sets the capture device option 'channel', and no capture devices are available.\n"}},
        {{"-tvstd", "pal"},
         {"This option is deprecated, use -standard.\n",
          "Option -tvstd sets the capture device option 'standard', and no capture devices are available.\n"}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        LogCapture log;
        // These vectors name no output: the options are global ones, so they already fail in
        // apply_global.
        Parsed p(c.args);
        ASSERT_EQ(p.split_ret, 0);
        EXPECT_LT(p.apply_global(), 0);
        for (const char *m : c.messages)
            EXPECT_TRUE(log.contains(m)) << log.text();
    }
}

TEST_F(Handlers, VsyncWordsAndNumbers)
{
    struct {
        std::vector<std::string> args;
        int method;
    } cases[] = {
        {{"-vsync", "cfr"}, VSYNC_CFR},
        {{"-vsync", "VFR"}, VSYNC_VFR},
        {{"-vsync", "passthrough"}, VSYNC_PASSTHROUGH},
        {{"-vsync", "drop"}, VSYNC_DROP},
        {{"-vsync", "2"}, VSYNC_VFR},
        {{"-vsync", "-1"}, VSYNC_AUTO},
        {{"-vsync", "vfr", "-vsync", "1"}, VSYNC_VFR}, // no longer automatic: the number is ignored
        {{"-vsync", "0", "-vsync", "cfr"}, VSYNC_CFR},
    };
    // Words are matched without regard to case and replace whatever is set, as in the last row,
    // where cfr follows 0. A number counts only while the method is still automatic.
    for (auto &c : cases) {
        SCOPED_TRACE(c.args.back());
        // Needed for the numeric rows: a method left over from the row before would no longer be
        // automatic, and the number would be ignored.
        reset_global_options();
        Parsed p(c.args);
        ASSERT_EQ(p.apply_global(), 0);
        EXPECT_EQ(video_sync_method, c.method);
    }
}

TEST_F(Handlers, RecordingTimestamp)
{
    LogCapture log;
    Snapshot o = output_of({"-timestamp", "2020-01-02 03:04:05Z", "o.mp4"});
    // The Z marks the input as UTC, so the clock time is unchanged and the zone is written as
    // +0000.
    EXPECT_EQ(o.last("metadata"), "creation_time=2020-01-02T03:04:05+0000");
    EXPECT_TRUE(log.contains("timestamp is deprecated, set the 'creation_time' metadata tag instead.\n"));

    // Before 1970 the calendar form still exists here.
    Snapshot old = output_of({"-timestamp", "1969-12-31 23:59:59Z", "o.mp4"});
    // This moment is one second before the epoch, a time value of -1, which must not be taken for
    // an error.
    EXPECT_EQ(old.last("metadata"), "creation_time=1969-12-31T23:59:59+0000");
}

TEST_F(Handlers, StatisticsSdpAndProgressOutputs)
{
    testmedia::TempDir dir;
    std::string progress = dir.path("progress.txt");
    {
        // Both options are given twice to cover replacing a value that is already set. For
        // -sdp_file the second name must win, and -progress must cope with opening the same file
        // again.
        Parsed p({"-vstats", "-sdp_file", "a.sdp", "-sdp_file", "b.sdp", "-progress", progress, "-progress",
                  progress});
        ASSERT_EQ(p.apply_global(), 0);
    }
    // Parsed has gone out of scope by now, so the globals read from here on must not depend on its
    // lifetime.
    ASSERT_NE(vstats_filename, nullptr);
    EXPECT_EQ(strncmp(vstats_filename, "vstats_", 7), 0);
    // The digits come from the clock, so only the prefix and the length are checked: 7 characters
    // of prefix, 6 digits and 4 for the extension make 17.
    EXPECT_EQ(strlen(vstats_filename), strlen("vstats_hhmmss.log"));
    EXPECT_STREQ(sdp_filename, "b.sdp");
    ASSERT_NE(progress_avio, nullptr);
    // Closes the file and sets the pointer to null. The last check of this test relies on that, as
    // it expects null after a failed open.
    avio_closep(&progress_avio);
    struct stat sb;
    EXPECT_EQ(stat(progress.c_str(), &sb), 0);

    {
        Parsed p({"-vstats_file", "mine.log"});
        ASSERT_EQ(p.apply_global(), 0);
    }
    EXPECT_STREQ(vstats_filename, "mine.log");

    LogCapture log;
    std::string bad = dir.path("no/such/folder/p.txt");
    Parsed p({"-progress", bad});
    EXPECT_LT(p.apply_global(), 0);
    EXPECT_TRUE(log.contains("Failed to open progress URL \"" + bad + "\": No such file or directory\n"))
        << log.text();
    EXPECT_EQ(progress_avio, nullptr);
}

// -target with the norm from the inputs or from a prefix.
class Target : public OptTest {};

TEST_F(Target, NormFromInputsAndProfiles)
{
    LogCapture log;
    {
        // The audio stream comes first on purpose: the search has to move on to the video stream.
        // That one has no frame rate, so its time base of 1/25 decides for PAL.
        FakeInputs in({{{AVMEDIA_TYPE_AUDIO, {1, 44100}, {0, 1}}, {AVMEDIA_TYPE_VIDEO, {1, 25}, {0, 1}}}});
        Snapshot o = output_of({"-target", "vcd", "out.mpg"});
        EXPECT_TRUE(log.contains("Assuming PAL for target.\n"));
        EXPECT_EQ(o.last("c", "v"), "mpeg1video");
        EXPECT_EQ(o.last("c", "a"), "mp2");
        EXPECT_EQ(o.field("f"), "vcd");
        EXPECT_EQ(o.last("s"), "352x288");
        EXPECT_EQ(o.last("r"), "25");
        EXPECT_EQ(o.last("ar"), "44100");
        EXPECT_EQ(o.last("ac"), "2");
        // The group length goes with the norm: 15 for PAL here, 18 for NTSC and film in the cases
        // below.
        EXPECT_EQ(o.copt("g"), "15");
        EXPECT_EQ(o.copt("b:v"), "1150000");
        EXPECT_EQ(o.copt("bufsize:v"), "327680");
        EXPECT_EQ(o.copt("b:a"), "224000");
        EXPECT_EQ(o.fopt("packetsize"), "2324");
        EXPECT_EQ(o.fopt("muxrate"), "1411200");
        EXPECT_EQ(o.field("muxpreload"), "0.44");
    }
    log.clear();
    {
        // A time base of 1/90000 tells nothing; the frame rate does.
        FakeInputs in({{{AVMEDIA_TYPE_VIDEO, {1, 90000}, {30000, 1001}}}});
        Snapshot o = output_of({"-b:v", "4000k", "-target", "dvd", "out.vob"});
        EXPECT_TRUE(log.contains("Assuming NTSC for target.\n"));
        EXPECT_EQ(o.last("s"), "720x480");
        EXPECT_EQ(o.last("r"), "30000/1001");
        EXPECT_EQ(o.last("pix_fmt"), "yuv420p");
        EXPECT_EQ(o.last("ar"), "48000");
        EXPECT_EQ(o.copt("g"), "18");
        // The user's -b:v stands before -target and still holds, because the profile does not
        // overwrite it. The audio rate was not given, so it takes the profile's 448000.
        EXPECT_EQ(o.copt("b:v"), "4000k"); // the user's value for this output wins
        EXPECT_EQ(o.copt("b:a"), "448000");
        EXPECT_EQ(o.last("c", "a"), "ac3");
    }

    struct {
        const char *target;
        const char *size;
        const char *pix_fmt;
        const char *rate;
    } dv[] = {
        {"ntsc-dv50", "720x480", "yuv422p", "30000/1001"},
        {"pal-dv", "720x576", "yuv420p", "25"},
        {"ntsc-dv", "720x480", "yuv411p", "30000/1001"},
        {"film-dv", "720x480", "yuv411p", "24000/1001"},
    };
    // The prefix settles the norm, so no inputs are needed. The pixel format depends on both parts
    // of the name: dv50 gives yuv422p, while plain dv gives yuv420p for PAL and yuv411p for NTSC
    // and film.
    for (auto &c : dv) {
        SCOPED_TRACE(c.target);
        Snapshot o = output_of({"-target", c.target, "out.dv"});
        EXPECT_EQ(o.field("f"), "dv");
        EXPECT_EQ(o.last("s"), c.size);
        EXPECT_EQ(o.last("pix_fmt"), c.pix_fmt);
        EXPECT_EQ(o.last("r"), c.rate);
        EXPECT_EQ(o.last("ac"), "2");
        // For DV the profile sets no codec options, unlike vcd and dvd above, which set bitrates
        // and a group length.
        EXPECT_TRUE(o.codec_opts.empty());
    }

    Snapshot s = output_of({"-target", "film-svcd", "out.mpg"});
    EXPECT_EQ(s.last("s"), "480x480");
    EXPECT_EQ(s.copt("scan_offset"), "1");
    EXPECT_EQ(s.copt("g"), "18");
}

TEST_F(Target, UndecidedNormEndsTheRun)
{
    LogCapture log;
    // Exactly 30 frames a second matches none of the norms. NTSC is 30000/1001, about 29.97, and
    // the nearby value is not rounded to it.
    FakeInputs in({{{AVMEDIA_TYPE_VIDEO, {1, 30}, {30, 1}}}});
    Parsed p({"-target", "vcd", "out.mpg"});
    // A fatal error is thrown as ExitRun where a command line program would exit, so the test
    // process lives on and can read the log.
    EXPECT_THROW(p.apply_outputs(), cmdutils::ExitRun);
    EXPECT_TRUE(log.contains("Could not determine norm (PAL/NTSC/NTSC-Film) for target.\n"
                             "Please prefix target with \"pal-\", \"ntsc-\" or \"film-\",\n"
                             "or set a framerate with \"-r xxx\".\n"));
    EXPECT_FALSE(log.contains("Unknown target"));
}

// Preset files: .ffpreset for -apre/-vpre/-spre/-fpre, .avpreset for -pre.
class Presets : public OptTest {
protected:
    // Must stay declared before data_ and home_: members are initialised in order of declaration,
    // and both of those call dir_.path().
    testmedia::TempDir dir_;
    std::string data_ = dir_.path("data");
    std::string home_ = dir_.path("home");
    void SetUp() override
    {
        OptTest::SetUp();
        mkdir(data_.c_str(), 0755);
        // mkdir makes one level at a time, so home_ has to exist before the two folders inside it.
        mkdir(home_.c_str(), 0755);
        mkdir((home_ + "/.ffmpeg").c_str(), 0755);
        mkdir((home_ + "/.avconv").c_str(), 0755);
    }
};

TEST_F(Presets, FfpresetSearchOrderAndContents)
{
    EnvVar d("FFMPEG_DATADIR", data_.c_str());
    EnvVar h("HOME", home_.c_str());
    // The same preset name gets a different g in each place, 48 here and 12 under HOME, so the
    // value found tells which file was read.
    write_file(data_ + "/libx264-fast.ffpreset", "g=48\n");
    write_file(home_ + "/.ffmpeg/fast.ffpreset", "g=12\n");

    // FFMPEG_DATADIR/<codec>-<name> is found before HOME's folder.
    Snapshot o = output_of({"-c:v", "libx264", "-vpre", "fast", "o.mp4"});
    EXPECT_EQ(o.copt("g"), "48");

    // ... and FFMPEG_DATADIR/<name> before <codec>-<name> of the same folder.
    write_file(data_ + "/fast.ffpreset",
               "# comment\n\r\nvcodec=mpeg4\nacodec=aac\nb=1200k\r\nflags=+cgop\n");
    LogCapture log;
    o = output_of({"-c:v", "libx264", "-vpre", "fast", "o.mp4"});
    // An unset g proves that only the first file found is read and that files are not merged. The
    // comment and the blank line were skipped, and b lost its carriage return.
    EXPECT_EQ(o.copt("g"), "<unset>");
    EXPECT_EQ(o.copt("b"), "1200k");
    EXPECT_EQ(o.copt("flags"), "+cgop");
    // vcodec and acodec lines choose codecs instead of setting options. The file's mpeg4 beats the
    // libx264 given earlier on the command line.
    EXPECT_EQ(o.last("c", "v"), "mpeg4");
    EXPECT_EQ(o.last("c", "a"), "aac");
    EXPECT_TRUE(log.contains("ffpreset[" + data_ + "/fast.ffpreset]: set 'b' = '1200k'\n"));

    // Without FFMPEG_DATADIR, HOME/.ffmpeg is searched.
    EnvVar nd("FFMPEG_DATADIR", nullptr);
    o = output_of({"-vpre", "fast", "o.mp4"});
    EXPECT_EQ(o.copt("g"), "12");

    // -fpre names the file itself.
    write_file(dir_.path("direct.txt"), "bufsize=1M\n");
    // The path is used as given: the name has no .ffpreset ending and lies in none of the searched
    // folders.
    o = output_of({"-fpre", dir_.path("direct.txt"), "o.mp4"});
    EXPECT_EQ(o.copt("bufsize"), "1M");
}

TEST_F(Presets, MissingAndBrokenFilesEndTheRun)
{
    EnvVar d("FFMPEG_DATADIR", data_.c_str());
    EnvVar h("HOME", home_.c_str());
    write_file(data_ + "/nokey.ffpreset", "=1\n");
    write_file(data_ + "/novalue.ffpreset", "g=\n");
    write_file(data_ + "/unknown.ffpreset", "no_such_option=1\n");
    struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-apre", "absent", "o"}, "File for preset 'absent' not found\n"},
        {{"-vpre", "libx264-lossless_fast", "o"}, "Please use -preset <speed> -qp 0\n"},
        {{"-vpre", "nokey", "o"}, data_ + "/nokey.ffpreset: Invalid syntax: '=1\n'\n"},
        {{"-vpre", "novalue", "o"}, data_ + "/novalue.ffpreset: Invalid syntax: 'g=\n'\n"},
        {{"-spre", "unknown", "o"},
         data_ + "/unknown.ffpreset: Invalid option or argument: 'no_such_option=1\n', parsed as 'no_such_option' = '1'\n"},
    };
    // The first two rows fail because no file is found, and the old lossless name gets a hint
    // instead of the usual message. The others quote the offending line as it was read, which is
    // why the newline stands inside the quotes.
    for (auto &c : cases) {
        SCOPED_TRACE(c.message);
        LogCapture log;
        Parsed p(c.args);
        EXPECT_THROW(p.apply_outputs(), cmdutils::ExitRun);
        EXPECT_TRUE(log.contains(c.message)) << log.text();
    }
}

TEST_F(Presets, AvpresetSearchOrder)
{
    std::string avconv = dir_.path("avconv");
    std::string xdg = dir_.path("xdg");
    mkdir(avconv.c_str(), 0755);
    mkdir(xdg.c_str(), 0755);
    mkdir((xdg + "/orvandel").c_str(), 0755);
    mkdir((xdg + "/orvandel/presets").c_str(), 0755);
    EnvVar a("AVCONV_DATADIR", avconv.c_str());
    EnvVar h("HOME", home_.c_str());
    EnvVar x("XDG_DATA_HOME", xdg.c_str());

    // Returns the start of the file that the search opened, or a marker if there was none. The
    // buffer is zeroed and one byte is held back, so the text is always terminated.
    auto opened = [](const char *name, const char *codec) {
        AVIOContext *s = nullptr;
        if (get_preset_file_2(name, codec, &s) < 0)
            return std::string("<none>");
        char buf[64] = {0};
        avio_read(s, reinterpret_cast<unsigned char *>(buf), sizeof(buf) - 1);
        avio_closep(&s);
        return std::string(buf);
    };

    // The files are created from the last place searched to the first. Each new one must take over
    // from those already there, which proves the order step by step.
    EXPECT_EQ(opened("fast", "libx264"), "<none>");
    write_file(xdg + "/orvandel/presets/fast.avpreset", "data");
    EXPECT_EQ(opened("fast", "libx264"), "data");
    write_file(home_ + "/.avconv/fast.avpreset", "home");
    EXPECT_EQ(opened("fast", "libx264"), "home");
    write_file(avconv + "/fast.avpreset", "plain");
    EXPECT_EQ(opened("fast", "libx264"), "plain");
    write_file(avconv + "/libx264-fast.avpreset", "codec");
    EXPECT_EQ(opened("fast", "libx264"), "codec");
    // Without a codec name the codec-specific file is passed over, although it exists by now.
    EXPECT_EQ(opened("fast", nullptr), "plain");

    // The project's folder follows XDG_DATA_HOME, else HOME; never a relative folder.
    EXPECT_EQ(orvandel_preset_dir(), xdg + "/orvandel/presets");
    EnvVar rel("XDG_DATA_HOME", "relative/place");
    // A relative XDG_DATA_HOME is ignored as if it were unset, so the folder is built from HOME.
    EXPECT_EQ(orvandel_preset_dir(), home_ + "/.local/share/orvandel/presets");
    EnvVar nohome("HOME", nullptr);
    EXPECT_EQ(orvandel_preset_dir(), "");
}

// The overwrite question, and the two checks the openers use.
class OpenerChecks : public OptTest {
protected:
    testmedia::TempDir dir_;
};

TEST_F(OpenerChecks, OverwriteRules)
{
    std::string existing = dir_.path("exists.mp4");
    write_file(existing, "x");
    // The test's own standard input may be a terminal: give it none.
    int saved = dup(STDIN_FILENO);
    // Reopens stdin on /dev/null, so a question gets end of file instead of waiting for a person.
    // The descriptor saved above keeps the real input for the end of the test.
    FILE *devnull = freopen("/dev/null", "r", stdin);
    ASSERT_NE(devnull, nullptr);

    // The first three columns stand for -y, -n and whether questions are allowed. A new name and
    // pipe:1 pass without a question. The last row uses a file that does not exist, so -y together
    // with -n is refused whatever the path.
    struct {
        int y, n, stdin_on;
        std::string path;
        const char *fatal; // null: the file may be written
    } cases[] = {
        {1, 0, 1, existing, nullptr},
        {0, 0, 1, dir_.path("new.mp4"), nullptr},
        {0, 0, 1, "pipe:1", nullptr},
        {0, 0, 1, existing, "Not overwriting - exiting\n"}, // no terminal: the answer is no
        {0, 0, 0, existing, "already exists. Exiting.\n"},
        {0, 1, 1, existing, "already exists. Exiting.\n"},
        {1, 1, 1, dir_.path("new.mp4"), ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.path + (c.fatal ? c.fatal : ""));
        // The globals are set directly, without parsing, and all three for each row, so nothing
        // carries over from the row before.
        file_overwrite = c.y;
        no_file_overwrite = c.n;
        stdin_interaction = c.stdin_on;
        LogCapture log;
        if (!c.fatal) {
            EXPECT_NO_THROW(assert_file_overwrite(c.path.c_str()));
            continue;
        }
        // The question and the complaint about -y with -n are written straight to stderr and not
        // to the log, so they need a capture of their own.
        testing::internal::CaptureStderr();
        EXPECT_THROW(assert_file_overwrite(c.path.c_str()), cmdutils::ExitRun);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(log.contains(c.fatal)) << log.text();
        if (c.y && c.n) {
            EXPECT_EQ(err, "Error, both -y and -n supplied. Exiting.\n");
        } else if (c.stdin_on && !c.n) {
            // The question appears only when input is allowed and -n is absent. Otherwise the
            // refusal comes without asking.
            EXPECT_EQ(err, "File '" + c.path + "' already exists. Overwrite ? [y/N] ");
        }
    }
    dup2(saved, STDIN_FILENO);
    close(saved);
    // Reading /dev/null leaves the end-of-file flag set on the stdin stream. Restoring the
    // descriptor does not clear it, so later reads would still see the end.
    clearerr(stdin);
}

TEST_F(OpenerChecks, StripSpecifiersAndLeftoverOptions)
{
    AVDictionary *d = nullptr;
    av_dict_set(&d, "b:v", "1M", 0);
    av_dict_set(&d, "g", "12", 0);
    av_dict_set(&d, "b:a:0", "64k", 0);
    AVDictionary *s = strip_specifiers(d);
    // Keys are cut at the first colon, so b:v and b:a:0 both become b. The later entry replaces
    // the earlier one: 1M is set first, then 64k, and three entries become two.
    EXPECT_EQ(dict_copy(s), (std::map<std::string, std::string>{{"b", "64k"}, {"g", "12"}}));
    EXPECT_EQ(dict_copy(d).size(), 3u) << "the source keeps its keys";
    // The stripped dictionary is a separate one that the caller has to free. d is still needed
    // below.
    av_dict_free(&s);

    EXPECT_NO_THROW(assert_avoptions(nullptr));
    LogCapture log;
    // Any entry left over ends the run, and the message names the first, here b:v. A null
    // dictionary means that nothing is left and passes.
    EXPECT_THROW(assert_avoptions(d), cmdutils::ExitRun);
    EXPECT_TRUE(log.contains("Option b:v not found.\n"));
    av_dict_free(&d);
}
