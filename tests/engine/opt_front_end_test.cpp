// Every argument vector form the conversion front end builds splits and
// applies without an error, into the contexts the engine's openers expect.
#include "tests/engine/opt_test_util.h"
#include "tests/support/log_capture.h"

using namespace opttest;

namespace {

using Check = std::function<void(Parsed &)>;

// args leaves out the program name and must end with the output's name, since the test compares
// the last argument with the output group. check runs after globals, inputs and outputs have all
// been applied.
struct FrontEndCase {
    const char *name;
    std::vector<std::string> args;
    Check check;
};

// These graphs serve both as the argument and as the expected value, so a check passes only if
// spaces, commas and quotes come through splitting unchanged.
const std::string kChain = "scale=640:360:flags=lanczos, crop=320:180:0:0, hflip, eq=gamma=1:brightness=0.100000:"
                           "contrast=1:saturation=1, colorchannelmixer=.3:.4:.3:0:.3:.4:.3:0:.3:.4:.3";
const std::string kOverlayGif = "[1:v]format=yuva444p,lut=a=val*0.500000,scale=200:100,setsar=1,[0:v]overlay=20:40:"
                                "shortest=1";
const std::string kOverlayVideo =
    "[0:v]setpts=PTS-STARTPTS,scale=802x456[top];[0:a]asetpts=PTS-STARTPTS; [1:v]setpts=PTS-STARTPTS,scale=200x100,"
    "format=yuva420p,lut=a=val*0.500000[bottom]; [top][bottom]overlay=x=(20):y=(40):eof_action=pass";
// Cuts seconds 10 to 20 out of one input. It keeps 0-10 (av, aa), 20-21 (bv, ba) and 21 to the end
// (dv, da), sets the later pieces back to time zero, then joins in two steps: a and b give c, and
// c and d give the output.
const std::string kTrimDelete =
    "[0:v]trim=duration=10[av];[0:a]atrim=duration=10[aa]; [0:v]trim=start=20:end=21,setpts=PTS-STARTPTS[bv]; "
    "[0:a]atrim=start=20:end=21,asetpts=PTS-STARTPTS[ba]; [av][bv]concat[cv];[aa][ba]concat=v=0:a=1[ca]; "
    "[0:v]trim=start=21,setpts=PTS-STARTPTS[dv]; [0:a]atrim=start=21,asetpts=PTS-STARTPTS[da]; "
    "[cv][dv]concat[outv];[ca][da]concat=v=0:a=1[outa]";
// Takes the first 5 seconds of input 0 and the first 10 of input 1. Together they make 15 seconds,
// the same as the -t 15 in the case that uses it.
const std::string kTrimMerge = "[0:v]select='lt(t,5)'[v0]; [0:a]aselect='lt(t,5)'[a0]; [1:v]select='lt(t,10)'[v1]; "
                               "[1:a]aselect='lt(t,10)'[a1]; [v0][a0][v1][a1]concat=n=2:v=1:a=1";
const std::string kSubtitles =
    "subtitles=b.srt:force_style='FontName=Arial,FontSize=24,PrimaryColour=&H00FFFF&'";

// A failed ASSERT returns from this helper only. The calling check then goes on to its output
// tests.
void one_input(Parsed &p, const std::string &arg)
{
    ASSERT_EQ(p.inputs.size(), 1u);
    EXPECT_EQ(p.inputs[0].arg, arg);
}

const FrontEndCase kCases[] = {
    {"plain video and audio",
     {"-i", "C:/media/clip.mp4", "-vf", kChain, "-f", "mp4", "-vcodec", "libx264", "-b:v", "800k", "-r", "25.000",
      "-acodec", "aac", "-b:a", "128k", "-ar", "44100", "-ac", "2", "-cpu-used", "-5", "-deadline", "realtime", "-y",
      "C:/out/clip_1.mp4"},
     [](Parsed &p) {
         // The next checks show where each kind of option ends up: -vcodec is read back as c with
         // specifier v, whereas -b:v stays a codec option under its full key b:v. Values are
         // compared as the text given, so 25.000 keeps its zeros.
         one_input(p, "C:/media/clip.mp4");
         const Snapshot &o = p.outputs.at(0);
         EXPECT_EQ(o.arg, "C:/out/clip_1.mp4");
         EXPECT_EQ(o.last("filter", "v"), kChain);
         EXPECT_EQ(o.field("f"), "mp4");
         EXPECT_EQ(o.last("c", "v"), "libx264");
         EXPECT_EQ(o.last("c", "a"), "aac");
         EXPECT_EQ(o.copt("b:v"), "800k");
         EXPECT_EQ(o.copt("b:a"), "128k");
         EXPECT_EQ(o.last("r"), "25.000");
         EXPECT_EQ(o.last("ar"), "44100");
         EXPECT_EQ(o.last("ac"), "2");
         EXPECT_EQ(o.copt("cpu-used"), "-5");
         EXPECT_EQ(o.copt("deadline"), "realtime");
         EXPECT_EQ(file_overwrite, 1);
     }},
    {"plain audio only",
     {"-i", "song.mkv", "-vf", "scale=0:0:flags=lanczos", "-vn", "-acodec", "libmp3lame", "-b:a", "192k", "-ar",
      "44100", "-ac", "2", "-cpu-used", "-5", "-deadline", "realtime", "-y", "song_1.mp3"},
     [](Parsed &p) {
         const Snapshot &o = p.outputs.at(0);
         EXPECT_EQ(o.field("vn"), "1");
         // -vn must not touch the audio switch, which stays at its default of 0.
         EXPECT_EQ(o.field("an"), "0");
         EXPECT_EQ(o.last("c", "a"), "libmp3lame");
     }},
    {"plain video without audio, webm",
     {"-i", "clip.mov", "-vf", "scale=320:240:flags=lanczos", "-f", "mp4", "-vcodec", "libvpx-vp9", "-b:v", "500k",
      "-an", "-cpu-used", "-5", "-deadline", "realtime", "-y", "clip_1.webm"},
     [](Parsed &p) {
         const Snapshot &o = p.outputs.at(0);
         EXPECT_EQ(o.field("an"), "1");
         EXPECT_EQ(o.last("c", "v"), "libvpx-vp9");
     }},
    {"merge part",
     {"-i", "a.mp4", "-c:v", "libx264", "-vf", "scale=1280 : 720", "-r", "25", "-c:a", "aac", "-ar", "48000", "-b:a",
      "8000k", "-f", "mpegts", "-y", "/videos/1.ts"},
     [](Parsed &p) {
         const Snapshot &o = p.outputs.at(0);
         EXPECT_EQ(o.last("c", "v"), "libx264");
         // The blanks around the colon belong to a single argument and must reach the filter as
         // they are.
         EXPECT_EQ(o.last("filter", "v"), "scale=1280 : 720");
         EXPECT_EQ(o.copt("b:a"), "8000k");
         EXPECT_EQ(o.field("f"), "mpegts");
     }},
    {"merge part, audio only",
     {"-i", "song.flac", "-c:v", "libx264", "-r", "25", "-c:a", "aac", "-ar", "48000", "-b:a", "8000k", "-f",
      "mpegts", "-vn", "-y", "/videos/2.ts"},
     [](Parsed &p) { EXPECT_EQ(p.outputs.at(0).field("vn"), "1"); }},
    {"merge join",
     {"-i", "concat:/videos/1.ts|/videos/2.ts", "-f", "mp4", "-c", "copy", "-bsf:a", "aac_adtstoasc", "-y",
      "joined.mp4"},
     [](Parsed &p) {
         // The bar-separated list is one URL for the concat protocol, so there is one input and
         // not two.
         one_input(p, "concat:/videos/1.ts|/videos/2.ts");
         const Snapshot &o = p.outputs.at(0);
         EXPECT_EQ(o.last("c"), "copy");
         EXPECT_EQ(o.last("bsf", "a"), "aac_adtstoasc");
     }},
    {"frame grab",
     {"-ss", "0", "-i", "clip.mp4", "-vframes", "1", "-vf", "scale=64:36:flags=lanczos", "-an", "-preset",
      "ultrafast", "-y", "/frames/7.jpeg"},
     [](Parsed &p) {
         // -ss stands before -i and so belongs to the input, while the options after it go to the
         // output.
         EXPECT_EQ(p.inputs.at(0).field("ss"), "0");
         const Snapshot &o = p.outputs.at(0);
         EXPECT_EQ(o.last("frames", "v"), "1");
         EXPECT_EQ(o.field("an"), "1");
         EXPECT_EQ(o.copt("preset"), "ultrafast");
     }},
    {"gif",
     {"-v", "warning", "-ss", "00:00:01", "-t", "00:00:05", "-i", "/install/Gif.mkv", "-vf",
      "scale=640:-1:sws_dither=ed", "-loop", "0", "-y", "out.gif"},
     [](Parsed &p) {
         EXPECT_EQ(av_log_get_level(), AV_LOG_WARNING);
         // Times are held in microseconds: 00:00:01 becomes 1 x 1000000, and 00:00:05 becomes
         // 5000000.
         EXPECT_EQ(p.inputs.at(0).field("ss"), "1000000");
         EXPECT_EQ(p.inputs.at(0).field("t"), "5000000");
         EXPECT_EQ(p.outputs.at(0).fopt("loop"), "0");
     }},
    {"metadata",
     {"-i", "song.mp4", "-f", "mp4", "-metadata", "title=My Title", "-metadata", "genre=Pop", "-metadata",
      "Artist=Someone", "-metadata", "date=2020", "-metadata", "comment=ok", "-metadata", "copyright=", "-preset",
      "ultrafast", "-y", "song_1.mp4"},
     [](Parsed &p) {
         const Snapshot &o = p.outputs.at(0);
         // Repeated -metadata options pile up in the order given instead of replacing each other.
         // The last one has an empty value and must still be kept.
         ASSERT_EQ(o.count("metadata"), 6u);
         EXPECT_EQ(o.lists.at("metadata")[0].second, "title=My Title");
         EXPECT_EQ(o.lists.at("metadata")[5].second, "copyright=");
     }},
    {"overlay with a gif",
     {"-i", "clip.mp4", "-ignore_loop", "0", "-i", "over.gif", "-filter_complex", kOverlayGif, "-acodec", "aac",
      "-vcodec", "libxvid", "-b:v", "800k", "-qscale:v", "1", "-y", "/videos/go0.ts"},
     [](Parsed &p) {
         ASSERT_EQ(p.inputs.size(), 2u);
         // An option applies only to the next file on the command line. -ignore_loop comes after
         // the first -i, so the first input must not see it.
         EXPECT_EQ(p.inputs[0].fopt("ignore_loop"), "<unset>");
         EXPECT_EQ(p.inputs[1].fopt("ignore_loop"), "0");
         const Snapshot &o = p.outputs.at(0);
         EXPECT_EQ(o.last("q", "v"), "1");
         EXPECT_EQ(o.last("c", "v"), "libxvid");
         // The graph is a global option even though it is written among the output's options. It
         // comes before -y, hence index 0.
         EXPECT_EQ(p.global_keys().at(0), "filter_complex=" + kOverlayGif);
     }},
    {"overlay with a video, webm source",
     {"-i", "clip.webm", "-i", "second.mp4", "-filter_complex", kOverlayVideo, "-c:v", "libvpx-vp9", "-c:a", "copy",
      "-b:v", "800k", "-qscale:v", "1", "-ac", "2", "-y", "/videos/over0.ts"},
     [](Parsed &p) {
         const Snapshot &o = p.outputs.at(0);
         EXPECT_EQ(o.last("c", "a"), "copy");
         EXPECT_EQ(o.last("ac"), "2");
     }},
    {"subtitles, webm source",
     {"-i", "clip.webm", "-strict", "2", "-vf", kSubtitles, "-c:v", "libvpx-vp9", "-c:a", "copy", "-c:v", "libxvid",
      "-b:v", "800k", "-q:v", "1", "-q:a", "1", "-y", "/videos/sub0.ts"},
     [](Parsed &p) {
         const Snapshot &o = p.outputs.at(0);
         EXPECT_EQ(o.copt("strict"), "2");
         EXPECT_EQ(o.last("filter", "v"), kSubtitles);
         // Both -c:v entries and the -c:a entry are stored. The choice is made on lookup, where
         // the later libxvid beats libvpx-vp9.
         EXPECT_EQ(o.count("c"), 3u);
         EXPECT_EQ(o.last("c", "v"), "libxvid");
         EXPECT_EQ(o.last("q", "a"), "1");
     }},
    {"audio replace",
     {"-i", "clip.mp4", "-i", "music.mp3", "-c:v", "libxvid", "-b:v", "800k", "-qscale:v", "1", "-ac", "2", "-map",
      "0:v:0", "-map", "1:a:0", "-filter:a", "volume=1.0", "-shortest", "-strict", "-2", "-y", "/videos/au0.ts"},
     [](Parsed &p) {
         const Snapshot &o = p.outputs.at(0);
         // The specifiers are resolved against the opened inputs: 0:v:0 is stream 0 of file 0, and
         // 1:a:0 is stream 1 of file 1, because the fake inputs list video first and audio second.
         EXPECT_EQ(o.maps, (std::vector<std::string>{"0:0", "1:1"}));
         EXPECT_EQ(o.last("filter", "a"), "volume=1.0");
         EXPECT_EQ(o.field("shortest"), "1");
         EXPECT_EQ(o.copt("strict"), "-2");
     }},
    {"trim delete",
     {"-i", "clip.mp4", "-filter_complex", kTrimDelete, "-map", "[outv]", "-map", "[outa]", "-c:v", "h264",
      "-qscale:v", "1", "-preset", "ultrafast", "-y", "/videos/tr1.mp4"},
     [](Parsed &p) {
         // Bracketed labels are kept as text, since the graph that defines them is not built here.
         EXPECT_EQ(p.outputs.at(0).maps, (std::vector<std::string>{"[outv]", "[outa]"}));
         EXPECT_EQ(p.outputs.at(0).last("c", "v"), "h264");
     }},
    {"trim merge",
     {"-ss", "5", "-i", "clip.mp4", "-ss", "20", "-i", "clip.mp4", "-filter_complex", kTrimMerge, "-t", "15",
      "-c:v", "libxvid", "-b:v", "800k", "-qscale:v", "1", "-y", "/out/Mtrim1_1.ts"},
     [](Parsed &p) {
         ASSERT_EQ(p.inputs.size(), 2u);
         // Each -ss goes to the -i after it, so the same clip is opened twice with different
         // starts, 5 and 20 seconds.
         EXPECT_EQ(p.inputs[0].field("ss"), "5000000");
         EXPECT_EQ(p.inputs[1].field("ss"), "20000000");
         EXPECT_EQ(p.outputs.at(0).field("t"), "15000000");
     }},
    {"trim single cut",
     {"-ss", "12", "-i", "clip.mp4", "-t", "28", "-c:v", "libxvid", "-b:v", "800k", "-qscale:v", "1", "-y",
      "/out/trim1_1.ts"},
     [](Parsed &p) {
         EXPECT_EQ(p.inputs.at(0).field("ss"), "12000000");
         // Here -t follows -i and limits the output to 28 seconds. The input's own limit keeps its
         // default, INT64_MAX, meaning none.
         EXPECT_EQ(p.inputs.at(0).field("t"), std::to_string(INT64_MAX));
         EXPECT_EQ(p.outputs.at(0).field("t"), "28000000");
     }},
};

class FrontEndVectors : public OptTest {
protected:
    void TearDown() override
    {
        // The log level is global to the process and the gif case changes it through -v, so it is
        // put back for the tests that run later.
        av_log_set_level(AV_LOG_INFO);
        OptTest::TearDown();
    }
};

} // namespace

TEST_F(FrontEndVectors, SplitAndApplyIntoTheExpectedContexts)
{
    // Two opened inputs with a video and an audio stream each, for -map.
    FakeInputs in({{{AVMEDIA_TYPE_VIDEO, {1, 25}, {25, 1}}, {AVMEDIA_TYPE_AUDIO, {1, 48000}, {0, 1}}},
                   {{AVMEDIA_TYPE_VIDEO, {1, 25}, {25, 1}}, {AVMEDIA_TYPE_AUDIO, {1, 48000}, {0, 1}}}});
    for (const FrontEndCase &c : kCases) {
        SCOPED_TRACE(c.name);
        // Options write to globals. Without this reset, file_overwrite left at 1 by one case would
        // satisfy the check for the next.
        reset_global_options();
        av_log_set_level(AV_LOG_INFO);
        LogCapture log(AV_LOG_WARNING);
        Parsed p(c.args);
        // An ASSERT leaves the whole test, so the cases after a failing one do not run. The trace
        // above names the one that failed.
        ASSERT_EQ(p.split_ret, 0) << log.text();
        // complex graphs are built by the filter code inside a run
        ASSERT_EQ(p.apply_global({"filter_complex"}), 0) << log.text();
        ASSERT_EQ(p.apply_inputs(), 0) << log.text();
        ASSERT_EQ(p.apply_outputs(), 0) << log.text();
        // Only warnings and worse are captured, so a shortcut that begins to warn about being
        // ambiguous or deprecated fails here.
        EXPECT_EQ(log.text(), "") << "no warning or error";
        // Holds for the whole table because each vector contains -y. A new case without it would
        // fail at this point.
        EXPECT_EQ(file_overwrite, 1);
        EXPECT_EQ(p.outputs.size(), 1u);
        EXPECT_EQ(p.outputs.back().arg, c.args.back());
        c.check(p);
    }
}
