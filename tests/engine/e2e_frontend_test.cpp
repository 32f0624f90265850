// Every argument vector form that the conversion front end builds runs
// through the engine on generated media and gives the output it is for:
// plain conversions to each preset container, merge parts and their join,
// frame grab, GIF, metadata copy, overlays, subtitle burn-in, audio replace,
// the three trim forms and the edit filter chain.
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "tests/engine/e2e_support.h"

using testmedia::Count;
using testmedia::MediaInfo;
using testmedia::probe_media;

// libx265 leaks inside its own encoder open/close; nothing to free on our side.
extern "C" const char *__lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace {

// The chains in EditFilterChainsRender that draw text load this file by its full path, since
// drawtext gets no font name to look up. Without it the filter cannot start and the run returns
// non-zero.
const char *const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Speed options of the libvpx encoders. plain() adds them whatever the encoder is, so the x264,
// MPEG-4 and audio-only cases also require that an encoder option nobody uses does not fail the
// run.
const char *const kTail[] = {"-cpu-used", "-5", "-deadline", "realtime"};

// Holds media made once per suite and shared by its tests, which read the sources and write
// results under names of their own in the same folder. PlainConversion derives from it, and
// GoogleTest runs the suite setup and teardown again for that suite.
class Frontend : public ::testing::Test {
protected:
    // Order matters here: the folder must exist before a path is asked for, and over_ must be
    // written before the GIF is made from it.
    static void SetUpTestSuite()
    {
        av_log_set_level(AV_LOG_ERROR);
        dir_ = new testmedia::TempDir;
        // The length in seconds is the last argument, and the clip runs at 25 frames a second in
        // 160x120. This is where the 50 frames and 2.0 seconds in most expectations come from.
        src_ = e2e::make_media_file(e2e::small_clip(dir_->path("src.mp4"), 2));
        src6_ = e2e::make_media_file(e2e::small_clip(dir_->path("src6.mkv"), 6));
        testmedia::MediaSpec over = e2e::small_clip(dir_->path("over.mp4"), 1);
        over.tone_hz = 880;
        over_ = e2e::make_media_file(over);
        // Sound without a picture, for the audio-only merge part.
        testmedia::MediaSpec song = e2e::small_clip(dir_->path("song.flac"), 2);
        song.video = false;
        song.audio_codec = "flac";
        song_ = e2e::make_media_file(song);
        // Three seconds of sound against the two of src_, so that AudioIsReplaced has something
        // for -shortest to cut.
        testmedia::MediaSpec tone = e2e::small_clip(dir_->path("tone3.mkv"), 3);
        tone.video = false;
        tone.tone_hz = 1000;
        tone_ = e2e::make_media_file(tone);
        gif_ = dir_->path("over.gif");
        // The engine under test makes this GIF itself, so a broken GIF path already shows up in
        // the setup. The height of -1 keeps the shape of the picture: 160x120 becomes 40x30.
        ASSERT_EQ(e2e::run_engine({"-i", over_, "-vf", "scale=40:-1", "-y", gif_}), 0);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        // Cleared because the static pointer outlives the suite and the next suite built on this
        // fixture fills it again.
        dir_ = nullptr;
    }
    static std::string out(const std::string &name) { return dir_->path(name); }

    // A plain conversion list: the source, the edit chain, the given middle
    // part, the fixed tail and the output.
    static std::vector<std::string> plain(const std::string &source, const std::string &chain,
                                          std::vector<std::string> middle, const std::string &output)
    {
        // The engine applies options to the next file named after them. The chain therefore stands
        // after -i and its source, which makes it an output option.
        std::vector<std::string> v = {"-i", source, "-vf", chain};
        v.insert(v.end(), middle.begin(), middle.end());
        v.insert(v.end(), std::begin(kTail), std::end(kTail));
        // The output has to come last, or the options behind it would no longer belong to it. The
        // -y keeps the run from asking when the file exists.
        v.insert(v.end(), {"-y", output});
        return v;
    }

    // Static because the suite setup runs without a fixture object, while each test gets a new
    // one.
    static testmedia::TempDir *dir_;
    static std::string src_, src6_, over_, song_, tone_, gif_;
};
testmedia::TempDir *Frontend::dir_ = nullptr;
std::string Frontend::src_, Frontend::src6_, Frontend::over_, Frontend::song_, Frontend::tone_, Frontend::gif_;

// Stops at the first encoder that is not there and puts its name in missing for the skip message.
// When all are present, missing stays as it was.
bool have(std::initializer_list<const char *> encoders, std::string *missing)
{
    for (const char *e : encoders) {
        if (!e2e::has_encoder(e)) {
            *missing = e;
            return false;
        }
    }
    return true;
}

// Filled by position in the tables below, so the order of the fields must not change. When video
// is nullptr, check() ignores the size and frame limits and the tables put zeros there.
struct Expect {
    const char *format;
    const char *video; // nullptr: no video stream
    int width, height;
    // Both limits are included. Equal values demand an exact count, as when the rate stays at 25;
    // a rate change gets some room, so 2 s at 30 frames a second, or 60 frames, is accepted from
    // 59 to 61.
    int min_frames, max_frames;
    const char *audio; // nullptr: no audio stream
    double seconds;    // the longest stream, ±0.25 s
};

// Probes a finished output and compares container, streams, size, frame count and length with e.
// The ASSERT lines leave this function but not the calling test, which goes on after a failed
// check.
void check(const std::string &path, const Expect &e)
{
    MediaInfo info = probe_media(path, Count::Frames);
    ASSERT_TRUE(info.opened) << info.error;
    // Container and codec are compared separately, because presets mix them freely: p.mkv holds an
    // MP4 container and p.wav holds MP3 sound.
    EXPECT_EQ(info.format_name, e.format);
    const testmedia::StreamInfo *v = info.find(AVMEDIA_TYPE_VIDEO);
    const testmedia::StreamInfo *a = info.find(AVMEDIA_TYPE_AUDIO);
    double longest = 0;
    if (e.video) {
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->codec_name, e.video);
        EXPECT_EQ(v->width, e.width);
        EXPECT_EQ(v->height, e.height);
        EXPECT_GE(v->frames, e.min_frames);
        EXPECT_LE(v->frames, e.max_frames);
        EXPECT_EQ(v->decode_errors, 0);
        // Takes off the start offset that transport streams have: a first frame at 1.4 s and an
        // end at 3.4 s count as 2.0 s. A negative start is taken as 0, so that it does not add to
        // the length.
        longest = v->end_time - std::max(0.0, v->first_time);
    } else {
        // An unwanted stream is a failure too; this is how the audio presets prove that -vn
        // dropped the picture.
        EXPECT_EQ(v, nullptr);
    }
    if (e.audio) {
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->codec_name, e.audio);
        EXPECT_EQ(a->decode_errors, 0);
        // Audio length comes from the decoded samples, not from timestamps: 88200 samples at 44100
        // Hz are 2.0 s. A rate of 0 would divide by zero, so the video length then stands alone.
        if (a->sample_rate)
            longest = std::max(longest, static_cast<double>(a->samples) / a->sample_rate);
    } else {
        EXPECT_EQ(a, nullptr);
    }
    // The tolerance leaves room for the padding that audio encoders add and for whole audio frames
    // at the end. A value of 0 or less turns the length check off.
    if (e.seconds > 0) {
        EXPECT_NEAR(longest, e.seconds, 0.25);
    }
}

// One row of the preset table. The name becomes part of the test name, so it must be unique and
// made of letters, digits or underscores. Where middle has no -f, the extension of file chooses
// the container.
struct PlainCase {
    const char *name;
    const char *file;
    const char *chain;
    std::vector<std::string> middle;
    // Encoders that may be absent from a build; a missing one skips the case instead of failing
    // it. An empty list means the case runs in every build.
    std::vector<const char *> encoders;
    Expect expect;
};

class PlainConversion : public Frontend, public ::testing::WithParamInterface<PlainCase> {};

TEST_P(PlainConversion, Converts)
{
    const PlainCase &c = GetParam();
    for (const char *e : c.encoders)
        if (!e2e::has_encoder(e))
            GTEST_SKIP() << "encoder " << e << " is not in this build";
    const std::string path = out(c.file);
    // The result code is tested first, as probing the output of a failed run would only add
    // misleading errors.
    ASSERT_EQ(e2e::run_engine(plain(src_, c.chain, c.middle, path)), 0);
    check(path, c.expect);
}

// The source already has this size, so the picture keeps its dimensions while the scale filter
// still takes its place at the head of the chain.
const char *const kScale = "scale=160:120:flags=lanczos";
// The name libavformat reports for its one reader of the whole MP4 and QuickTime family. MP4, MOV,
// 3GP and F4V outputs all compare equal to it, so it cannot tell them apart.
const char *const kMp4 = "mov,mp4,m4a,3gp,3g2,mj2";

// The video and audio parts of the plain form for the presets' containers
// and codecs (-f, -vcodec, -b:v, -r, -acodec, -b:a, -ar, -ac; -vn for audio).
INSTANTIATE_TEST_SUITE_P(
    Presets, PlainConversion,
    ::testing::Values(
        PlainCase{"mp4", "p.mp4", kScale,
                  {"-f", "mp4", "-vcodec", "libx264", "-b:v", "800k", "-r", "25.000", "-acodec", "aac", "-b:a", "128k",
                   "-ar", "44100", "-ac", "2"},
                  {"libx264"}, {kMp4, "h264", 160, 120, 50, 50, "aac", 2.0}},
        // The presets write MKV outputs as MP4 containers.
        PlainCase{"mkv", "p.mkv", kScale,
                  {"-f", "mp4", "-vcodec", "libx264", "-b:v", "800k", "-r", "25.000", "-acodec", "aac", "-b:a", "128k",
                   "-ar", "48000", "-ac", "1"},
                  {"libx264"}, {kMp4, "h264", 160, 120, 50, 50, "aac", 2.0}},
        PlainCase{"mov", "p.mov", kScale,
                  {"-f", "mov", "-vcodec", "mpeg4", "-b:v", "800k", "-r", "30.000", "-acodec", "aac", "-b:a", "96k",
                   "-ar", "44100", "-ac", "2"},
                  {}, {kMp4, "mpeg4", 160, 120, 59, 61, "aac", 2.0}},
        PlainCase{"avi", "p.avi", kScale,
                  {"-f", "avi", "-vcodec", "libxvid", "-b:v", "800k", "-r", "25.000", "-acodec", "libmp3lame", "-b:a",
                   "128k", "-ar", "44100", "-ac", "2"},
                  {"libxvid", "libmp3lame"}, {"avi", "mpeg4", 160, 120, 50, 50, "mp3", 2.0}},
        PlainCase{"wmv", "p.wmv", kScale,
                  {"-f", "asf", "-vcodec", "wmv2", "-b:v", "800k", "-r", "25.000", "-acodec", "wmav1", "-b:a", "128k",
                   "-ar", "44100", "-ac", "2"},
                  {}, {"asf", "wmv2", 160, 120, 50, 50, "wmav1", 2.0}},
        PlainCase{"flv", "p.flv", kScale,
                  {"-f", "f4v", "-vcodec", "h264", "-b:v", "800k", "-r", "25.000", "-acodec", "aac", "-b:a", "128k",
                   "-ar", "44100", "-ac", "2"},
                  {"libx264"}, {kMp4, "h264", 160, 120, 50, 50, "aac", 2.0}},
        PlainCase{"ogv", "p.ogv", kScale,
                  {"-f", "ogg", "-b:v", "800k", "-r", "25.000", "-acodec", "libvorbis", "-b:a", "128k", "-ar", "44100",
                   "-ac", "2"},
                  {"libtheora", "libvorbis"}, {"ogg", "theora", 160, 120, 50, 50, "vorbis", 2.0}},
        PlainCase{"mpeg", "p.mpg", kScale,
                  {"-f", "mpeg", "-vcodec", "mpeg2video", "-b:v", "800k", "-r", "25.000", "-b:a", "128k", "-ar",
                   "44100", "-ac", "2"},
                  {}, {"mpeg", "mpeg2video", 160, 120, 50, 50, "mp2", 2.0}},
        // 3gp: the MP4 container with its own default video encoder.
        PlainCase{"3gp", "p.3gp", "scale=176:144:flags=lanczos",
                  {"-f", "mp4", "-b:v", "300k", "-r", "25.000", "-acodec", "aac", "-b:a", "96k", "-ar", "44100", "-ac",
                   "1"},
                  {"libx264"}, {kMp4, "h264", 176, 144, 50, 50, "aac", 2.0}},
        PlainCase{"webm", "p.webm", kScale,
                  {"-vcodec", "libvpx-vp9", "-b:v", "800k", "-r", "25.000", "-acodec", "libvorbis", "-b:a", "128k",
                   "-ar", "44100", "-ac", "2"},
                  {"libvpx-vp9", "libvorbis"}, {"matroska,webm", "vp9", 160, 120, 50, 50, "vorbis", 2.0}},
        PlainCase{"hevc", "h.mp4", kScale,
                  {"-f", "mp4", "-vcodec", "libx265", "-b:v", "800k", "-r", "25.000", "-acodec", "aac"},
                  {"libx265"}, {kMp4, "hevc", 160, 120, 50, 50, "aac", 2.0}},
        // Audio outputs: the chain is still given, the video is dropped.
        PlainCase{"mp3", "p.mp3", kScale, {"-vn", "-acodec", "libmp3lame", "-b:a", "128k", "-ar", "44100", "-ac", "2"},
                  {"libmp3lame"}, {"mp3", nullptr, 0, 0, 0, 0, "mp3", 2.0}},
        PlainCase{"m4a", "p.m4a", kScale,
                  {"-f", "mp4", "-vn", "-acodec", "aac", "-b:a", "256k", "-ar", "48000", "-ac", "2"}, {},
                  {kMp4, nullptr, 0, 0, 0, 0, "aac", 2.0}},
        PlainCase{"flac", "p.flac", kScale, {"-vn", "-acodec", "flac", "-ar", "44100", "-ac", "2"}, {},
                  {"flac", nullptr, 0, 0, 0, 0, "flac", 2.0}},
        PlainCase{"wav", "p.wav", kScale, {"-vn", "-acodec", "libmp3lame", "-b:a", "128k", "-ar", "44100", "-ac", "2"},
                  {"libmp3lame"}, {"wav", nullptr, 0, 0, 0, 0, "mp3", 2.0}},
        PlainCase{"ac3", "p.ac3", kScale, {"-vn", "-acodec", "ac3", "-b:a", "192k", "-ar", "48000", "-ac", "2"}, {},
                  {"ac3", nullptr, 0, 0, 0, 0, "ac3", 2.0}},
        PlainCase{"aiff", "p.aiff", kScale, {"-vn", "-acodec", "pcm_s24be", "-ar", "44100", "-ac", "2"}, {},
                  {"aiff", nullptr, 0, 0, 0, 0, "pcm_s24be", 2.0}},
        PlainCase{"ogg", "p.ogg", kScale,
                  {"-f", "ogg", "-vn", "-acodec", "libvorbis", "-b:a", "128k", "-ar", "44100", "-ac", "2"},
                  {"libvorbis"}, {"ogg", nullptr, 0, 0, 0, 0, "vorbis", 2.0}},
        PlainCase{"wma", "p.wma", kScale, {"-vn", "-acodec", "wmav1", "-b:a", "128k", "-ar", "44100", "-ac", "2"}, {},
                  {"asf", nullptr, 0, 0, 0, 0, "wmav1", 2.0}},
        PlainCase{"mka", "p.mka", kScale, {"-vn", "-acodec", "aac", "-b:a", "128k", "-ar", "44100", "-ac", "2"}, {},
                  {"matroska,webm", nullptr, 0, 0, 0, 0, "aac", 2.0}}),
    [](const ::testing::TestParamInfo<PlainCase> &info) { return std::string(info.param.name); });

// The edit chains a converted file can carry, each on a plain conversion.
TEST_F(Frontend, EditFilterChainsRender)
{
    if (!e2e::has_encoder("libx264"))
        GTEST_SKIP() << "libx264 is not in this build";
    // Starts with its own comma so that it can be added straight behind any chain; eq and mirror
    // are built the same way.
    const std::string text = std::string(",drawtext=fontfile=") + kFont +
                             ":fontcolor_expr=ffffff:text='Orvandel':x=13:y=18:fontsize=12";
    const std::string eq = ", eq=gamma=1:brightness=0.100000:contrast=1.200000:saturation=1";
    // Splits the picture, flips one copy and sets the two side by side, the unflipped one on the
    // left. This doubles the width and leaves one open input and one open output, which -vf
    // requires.
    const std::string mirror = ",crop=iw:ih:0:0,split[right][tmp];[tmp]hflip[left];[right][left] hstack";
    struct Chain {
        const char *name;
        std::string chain;
        // The size after every crop, turn and mirror. In crop-first, 80x60 turns to 60x80 and the
        // mirror makes it 120x80. In watermark-first, 120x90 passes through 90x120 and back. In
        // full-turn, transpose values from 4 up leave a landscape picture alone, so 160x120 stays.
        int width, height;
    } chains[] = {
        // Crop first: crop, flips, a clockwise quarter turn, the text, colour, grey, mirror.
        {"crop-first", std::string(kScale) + ", crop=80:60:0:0, hflip, vflip, transpose=1" + text + eq +
                           ", colorchannelmixer=.3:.4:.3:0:.3:.4:.3:0:.3:.4:.3" + mirror,
         120, 80},
        // Watermark first, then crop and a half turn.
        {"watermark-first", std::string(kScale) + text + ", crop=120:90:10:10, transpose=2,transpose=2", 120, 90},
        // The Effects tab alone: colour and every other named effect.
        {"effects", std::string(kScale) + ", eq=gamma=1.500000:brightness=0.000000:contrast=1:saturation=1.200000" +
                        ", colorchannelmixer=.393:.769:.189:0:.349:.686:.168:0:.272:.534:.131, negate, vignette" +
                        ", colorchannelmixer=rr=0:rb=1:br=1:bb=0" +
                        ", convolution=1 1 1 1 -8 1 1 1 1:1 1 1 1 -8 1 1 1 1:1 1 1 1 -8 1 1 1 1:1 1 1 1 -8 1 1 1 1:"
                        "5:5:5:1:0:128:128:0, boxblur=8:1",
         160, 120},
        {"full-turn", std::string(kScale) + ", crop=160:120:0:0, transpose=4", 160, 120},
    };
    for (const Chain &c : chains) {
        // Failures inside check() are reported at its own lines, so the trace is what tells which
        // chain they belong to.
        SCOPED_TRACE(c.name);
        const std::string path = out(std::string("edit-") + c.name + ".mp4");
        ASSERT_EQ(e2e::run_engine(plain(src_, c.chain,
                                 {"-f", "mp4", "-vcodec", "libx264", "-r", "25.000", "-acodec", "aac", "-b:a", "128k",
                                  "-ar", "44100", "-ac", "2"},
                                 path)),
                  0);
        // None of the filters drops or repeats pictures, so the count must stay at 50 whatever the
        // chain does to the size.
        check(path, {kMp4, "h264", c.width, c.height, 50, 50, "aac", 2.0});
    }
}

// Merge: every file becomes a transport-stream part with fixed settings, then
// the parts are joined by stream copy.
TEST_F(Frontend, MergePartsAndJoin)
{
    std::string missing;
    if (!have({"libx264"}, &missing))
        GTEST_SKIP() << "encoder " << missing << " is not in this build";
    const std::string p1 = out("1.ts"), p2 = out("2.ts");
    // Every part gets the same rate and audio settings because the join copies packets without
    // encoding again, and one stream header must fit them all. The audio bit rate is far beyond
    // what AAC can hold, so the encoder has to reduce it by itself.
    const std::vector<std::string> fixed = {"-r", "25", "-c:a", "aac", "-ar", "48000", "-b:a", "8000k", "-f", "mpegts"};
    // Builds and runs the command for one part and returns the engine's result. An empty scale
    // marks an audio-only part: it gets no filter and -vn instead.
    auto part = [&](const std::string &source, const std::string &scale, const std::string &path) {
        std::vector<std::string> v = {"-i", source, "-c:v", "libx264"};
        if (!scale.empty())
            v.insert(v.end(), {"-vf", "scale=" + scale});
        v.insert(v.end(), fixed.begin(), fixed.end());
        if (scale.empty())
            v.push_back("-vn");
        v.insert(v.end(), {"-y", path});
        return e2e::run_engine(v);
    };
    // The Target text's spaces stay in the scale ("160 : 120").
    ASSERT_EQ(part(src_, "160 : 120", p1), 0);
    // This source lasts 1 s, so the second part adds 25 frames to the 50 of the first.
    ASSERT_EQ(part(over_, "160 : 120", p2), 0);
    check(p1, {"mpegts", "h264", 160, 120, 50, 50, "aac", 2.0});

    // With mp4 set, the container is forced whatever the extension says, so merged.avi must come
    // out as MP4. Otherwise the extension decides.
    struct Join {
        const char *file;
        bool mp4;
        const char *format;
    } joins[] = {{"merged.mp4", true, kMp4}, {"merged.avi", true, kMp4}, {"merged.mkv", false, "matroska,webm"}};
    for (const Join &j : joins) {
        SCOPED_TRACE(j.file);
        // The concat protocol reads the files as one run of bytes. That works for transport
        // streams, which can be put end to end, and the order of the names is the order of
        // playing.
        std::vector<std::string> v = {"-i", "concat:" + p1 + "|" + p2};
        if (j.mp4)
            v.insert(v.end(), {"-f", "mp4"});
        // AAC in a transport stream carries an ADTS header on each frame, while MP4 and Matroska
        // keep the setup once in the stream header. The bitstream filter converts between them,
        // which a plain copy would not do.
        v.insert(v.end(), {"-c", "copy", "-bsf:a", "aac_adtstoasc", "-y", out(j.file)});
        ASSERT_EQ(e2e::run_engine(v), 0);
        // 50 and 25 frames make exactly 75, and 2 s and 1 s make 3.0, so a picture lost or doubled
        // at the seam fails here.
        check(out(j.file), {j.format, "h264", 160, 120, 75, 75, "aac", 3.0});
    }

    // Audio-only parts keep the video encoder option but drop the video.
    const std::string a1 = out("a1.ts");
    // The source has no picture at all, so this part must succeed on sound alone.
    ASSERT_EQ(part(song_, "", a1), 0);
    check(a1, {"mpegts", nullptr, 0, 0, 0, 0, "aac", 2.0});
}

TEST_F(Frontend, FrameGrabWritesOneSmallPicture)
{
    const std::string folder = out("frames");
    // The engine does not create folders for its outputs, so this one has to exist before the run.
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/7.jpeg";
    // Placed before -i, -ss seeks in the source, and -vframes ends the run after one picture. The
    // target of 64x36 is taken as given, although the source is 4:3. The -preset option means
    // nothing to the JPEG encoder and must not fail the run.
    ASSERT_EQ(e2e::run_engine({"-ss", "1", "-i", src_, "-vframes", "1", "-vf", "scale=64:36:flags=lanczos", "-an", "-preset",
                        "ultrafast", "-y", path}),
              0);
    MediaInfo info = probe_media(path, Count::Frames);
    ASSERT_TRUE(info.opened) << info.error;
    // Must stop the test when there is no video stream, since the lines below use the result of
    // find() without a test of their own.
    ASSERT_NE(info.find(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(info.find(AVMEDIA_TYPE_VIDEO)->codec_name, "mjpeg");
    EXPECT_EQ(info.find(AVMEDIA_TYPE_VIDEO)->width, 64);
    EXPECT_EQ(info.find(AVMEDIA_TYPE_VIDEO)->height, 36);
    EXPECT_EQ(info.find(AVMEDIA_TYPE_VIDEO)->frames, 1);
}

TEST_F(Frontend, GifFromAClip)
{
    const std::string copy = out("Gif.mp4");
    std::filesystem::copy_file(src_, copy, std::filesystem::copy_options::overwrite_existing);
    const std::string path = out("clip.gif");
    // Both -ss and -t stand before -i and so limit what is read: the first second, or about 25
    // frames. The width of 80 with a height of -1 gives 80x60. The -loop value is stored for
    // players and does not lengthen the file.
    ASSERT_EQ(e2e::run_engine({"-v", "warning", "-ss", "00:00:00", "-t", "00:00:01", "-i", copy, "-vf",
                        "scale=80:-1:sws_dither=ed", "-loop", "0", "-y", path}),
              0);
    check(path, {"gif", "gif", 80, 60, 24, 26, nullptr, 1.0});
}

TEST_F(Frontend, MetadataCopyWritesTheTags)
{
    if (!e2e::has_encoder("libx264"))
        GTEST_SKIP() << "libx264 is not in this build";
    const std::string path = out("tagged.mp4");
    ASSERT_EQ(e2e::run_engine({"-i", src_, "-f", "mp4", "-metadata", "title=Evening", "-metadata", "genre=Jazz", "-metadata",
                        "Artist=Someone", "-metadata", "date=2021", "-metadata", "comment=Kept", "-metadata",
                        "copyright=", "-preset", "ultrafast", "-y", path}),
              0);
    check(path, {kMp4, "h264", 160, 120, 50, 50, "aac", 2.0});
    MediaInfo info = probe_media(path);
    // A missing tag reads as an empty string through the brackets, which adds the key, and so
    // fails the comparison without stopping the test. The last check uses count() because it adds
    // nothing.
    EXPECT_EQ(info.tags["title"], "Evening");
    EXPECT_EQ(info.tags["genre"], "Jazz");
    // Given as Artist but read back in lower case: MP4 stores this tag under a fixed code, so the
    // spelling on the command line is lost.
    EXPECT_EQ(info.tags["artist"], "Someone");
    EXPECT_EQ(info.tags["date"], "2021");
    EXPECT_EQ(info.tags["comment"], "Kept");
    EXPECT_EQ(info.tags.count("copyright"), 0u);
}

TEST_F(Frontend, OverlayWithAVideo)
{
    std::string missing;
    if (!have({"libxvid"}, &missing))
        GTEST_SKIP() << "encoder " << missing << " is not in this build";
    const std::string path = out("over0.ts");
    // The overlay gets an alpha plane from yuva420p before lut halves it; without that plane there
    // would be nothing to halve. It lasts 1 s against 2 s for the source, and eof_action=pass lets
    // the remaining frames through bare, giving 50. The unlabelled ends of the graph go to the
    // output by themselves.
    ASSERT_EQ(e2e::run_engine({"-i", src_, "-i", over_, "-filter_complex",
                        "[0:v]setpts=PTS-STARTPTS,scale=160x120[top];[0:a]asetpts=PTS-STARTPTS; "
                        "[1:v]setpts=PTS-STARTPTS,scale=40x20,format=yuva420p,lut=a=val*0.500000[bottom]; "
                        "[top][bottom]overlay=x=(8):y=(10):eof_action=pass",
                        "-acodec", "aac", "-vcodec", "libxvid", "-b:v", "800k", "-qscale:v", "1", "-ac", "2", "-y",
                        path}),
              0);
    check(path, {"mpegts", "mpeg4", 160, 120, 50, 50, "aac", 2.0});
}

TEST_F(Frontend, OverlayWithALoopingGif)
{
    std::string missing;
    if (!have({"libxvid"}, &missing))
        GTEST_SKIP() << "encoder " << missing << " is not in this build";
    const std::string path = out("go0.ts");
    // With -ignore_loop 0 the GIF repeats without end, so shortest=1 is what stops the run when
    // the source is over. The labelled input comes first in overlay, which makes the source the
    // base and the GIF, arriving through the comma, the layer on top.
    ASSERT_EQ(e2e::run_engine({"-i", src_, "-ignore_loop", "0", "-i", gif_, "-filter_complex",
                        "[1:v]format=yuva444p,lut=a=val*0.500000,scale=40:20,setsar=1,[0:v]overlay=8:10:shortest=1",
                        "-acodec", "aac", "-vcodec", "libxvid", "-b:v", "800k", "-qscale:v", "1", "-y", path}),
              0);
    // The GIF loops; the source's end ends the overlay.
    check(path, {"mpegts", "mpeg4", 160, 120, 49, 51, "aac", 2.0});
}

// The text appears in the picture while its cue is shown.
TEST_F(Frontend, SubtitlesAreBurnedIn)
{
    std::string missing;
    if (!have({"libxvid"}, &missing))
        GTEST_SKIP() << "encoder " << missing << " is not in this build";
    // This filter depends on libass, which a build can lack even when the encoder is there.
    if (!avfilter_get_by_name("subtitles"))
        GTEST_SKIP() << "the subtitles filter is not in this build";
    std::string error;
    ASSERT_TRUE(testmedia::write_srt(out("b.srt"), {{0.0, 1.0, "HELLO HELLO"}}, &error)) << error;
    // The filter names the copy by its bare name, found in the current folder.
    char previous[4096];
    // The current folder belongs to the whole process, so it is saved here and restored below for
    // the tests that follow.
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(dir_->dir().c_str()), 0);
    const std::string path = out("sub0.ts");
    // The result is kept and tested after the folder is restored; an ASSERT around the call would
    // leave the process in the wrong folder on failure. The colour is written blue, green, red, so
    // 00FFFF is yellow.
    int rc = e2e::run_engine({"-i", src_, "-strict", "2", "-vf",
                       "subtitles=b.srt:force_style='FontName=DejaVu Sans,FontSize=28,PrimaryColour=&H00FFFF&'",
                       "-c:v", "libxvid", "-b:v", "800k", "-q:v", "1", "-q:a", "1", "-y", path});
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_EQ(rc, 0);
    check(path, {"mpegts", "mpeg4", 160, 120, 50, 50, "mp2", 2.0});

    // Pictures are compared in a copy whose index lets a decoder start on the
    // key frame.
    const std::string indexed = out("sub0.mkv");
    // A stream copy keeps the coded pictures as they are, so comparing this file is the same as
    // comparing the transport stream.
    ASSERT_EQ(e2e::run_engine({"-i", path, "-c", "copy", "-y", indexed}), 0);
    // Count pixels that differ from the source in the lower part of the picture.
    auto changed = [&](double t) {
        testmedia::DecodedFrame a, b;
        EXPECT_TRUE(testmedia::decode_video_frame(indexed, t, &a, &error)) << error;
        EXPECT_TRUE(testmedia::decode_video_frame(src_, t, &b, &error)) << error;
        int n = 0;
        // Row 60 is the middle of the 120-row picture, and subtitles stand in the lower half by
        // default. The distance limit of 80 ignores the small colour errors of lossy coding.
        for (int y = 60; y < a.image.height && y < b.image.height; y++)
            for (int x = 0; x < a.image.width && x < b.image.width; x++)
                n += testmedia::colour_distance(a.image.at(x, y), b.image.at(x, y)) > 80;
        return n;
    };
    // The cue runs from 0 to 1 s, so 0.5 s must show the text and 1.6 s must not. The 30 pixels
    // allowed at the later time are for coding differences.
    EXPECT_GT(changed(0.5), 100);
    EXPECT_LT(changed(1.6), 30);
}

TEST_F(Frontend, AudioIsReplaced)
{
    std::string missing;
    if (!have({"libxvid"}, &missing))
        GTEST_SKIP() << "encoder " << missing << " is not in this build";
    // A volume of 0 must still give a full audio stream, silent but present, so all three values
    // share one expectation. Each pass writes over the same file.
    for (const char *volume : {"2.000000", "1.0", "0.000000"}) {
        SCOPED_TRACE(volume);
        const std::string path = out("au0.ts");
        // The new audio is longer than the video: -shortest ends the output with the video.
        ASSERT_EQ(e2e::run_engine({"-i", src_, "-i", tone_, "-c:v", "libxvid", "-b:v", "800k", "-qscale:v", "1", "-ac", "2",
                            "-map", "0:v:0", "-map", "1:a:0", "-filter:a", std::string("volume=") + volume,
                            "-shortest", "-strict", "-2", "-y", path}),
                  0);
        // The source's own sound is left out by -map, and no audio encoder is named, so the
        // container's default gives MP2. The frame limits leave room for where -shortest makes its
        // cut.
        check(path, {"mpegts", "mpeg4", 160, 120, 48, 51, "mp2", 2.0});
    }
}

TEST_F(Frontend, TrimSingleCut)
{
    std::string missing;
    if (!have({"libxvid"}, &missing))
        GTEST_SKIP() << "encoder " << missing << " is not in this build";
    const std::string path = out("trim1_1.ts");
    // The -ss before -i seeks in the source and the -t after it limits the output, so seconds 1 to
    // 4 remain: 3 s at 25 frames, or 75, give or take one.
    ASSERT_EQ(e2e::run_engine({"-ss", "1", "-i", src6_, "-t", "3", "-c:v", "libxvid", "-b:v", "800k", "-qscale:v", "1", "-y",
                        path}),
              0);
    check(path, {"mpegts", "mpeg4", 160, 120, 74, 76, "mp2", 3.0});
}

TEST_F(Frontend, TrimMergeOfSegments)
{
    std::string missing;
    if (!have({"libxvid"}, &missing))
        GTEST_SKIP() << "encoder " << missing << " is not in this build";
    const std::string path = out("Mtrim2_1.ts");
    // Segments 1-2 and 3-5 of a 6 s file.
    ASSERT_EQ(e2e::run_engine({"-ss", "1", "-i", src6_, "-ss", "3", "-i", src6_, "-filter_complex",
                        "[0:v]select='lt(t,1)'[v0]; [0:a]aselect='lt(t,1)'[a0]; [1:v]select='lt(t,2)'[v1]; "
                        "[1:a]aselect='lt(t,2)'[a1]; [v0][a0][v1][a1]concat=n=2:v=1:a=1",
                        "-t", "3", "-c:v", "libxvid", "-b:v", "800k", "-qscale:v", "1", "-y", path}),
              0);
    check(path, {"mpegts", "mpeg4", 160, 120, 73, 76, "mp2", 3.0});
}

TEST_F(Frontend, TrimDeleteOfARange)
{
    if (!e2e::has_encoder("libx264"))
        GTEST_SKIP() << "libx264 is not in this build";
    // Start 2, end 4 of 6 s: L 2, M 4, R 5; seconds 2 to 4 go.
    const std::string path = out("tr3.mkv");
    // Three pieces are kept: 0 to 2, 4 to 5 and 5 to 6, so 2 + 1 + 1 makes 4 s and about 100
    // frames. Trimming keeps the old timestamps, so pieces that start later are set back to 0
    // before concat adds its own offsets. By default concat joins video alone, hence v=0:a=1 for
    // sound.
    ASSERT_EQ(e2e::run_engine({"-i", src6_, "-filter_complex",
                        "[0:v]trim=duration=2[av];[0:a]atrim=duration=2[aa]; "
                        "[0:v]trim=start=4:end=5,setpts=PTS-STARTPTS[bv]; "
                        "[0:a]atrim=start=4:end=5,asetpts=PTS-STARTPTS[ba]; "
                        "[av][bv]concat[cv];[aa][ba]concat=v=0:a=1[ca]; [0:v]trim=start=5,setpts=PTS-STARTPTS[dv]; "
                        "[0:a]atrim=start=5,asetpts=PTS-STARTPTS[da]; "
                        "[cv][dv]concat[outv];[ca][da]concat=v=0:a=1[outa]",
                        "-map", "[outv]", "-map", "[outa]", "-c:v", "h264", "-qscale:v", "1", "-preset", "ultrafast",
                        "-y", path}),
              0);
    // No audio encoder is named, so Vorbis here is the default of the Matroska container, while
    // h264 names the codec and lets the engine find an encoder.
    check(path, {"matroska,webm", "h264", 160, 120, 99, 101, "vorbis", 4.0});
}

} // namespace
