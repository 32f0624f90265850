// Help with its topics and the listing options: headers, columns, and the
// log callback being put back afterwards.
#include <regex>
#include <sstream>

#include "tests/engine/opt_test_util.h"
#include "tests/support/log_capture.h"

using namespace opttest;

namespace {

std::string captured(const std::function<void()> &f)
{
    fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string help(const char *topic)
{
    return captured([&] { EXPECT_EQ(show_help(nullptr, "h", topic), 0); });
}

std::string listing(OptionFunc f)
{
    return captured([&] { EXPECT_EQ(f(nullptr, "x", nullptr), 0); });
}

bool starts_with(const std::string &s, const std::string &prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool has(const std::string &s, const std::string &what)
{
    return s.find(what) != std::string::npos;
}

std::vector<std::string> lines_after(const std::string &text, const std::string &header)
{
    std::vector<std::string> lines;
    std::istringstream in(text.substr(header.size()));
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// "-name arg" padded as the help prints it.
std::string help_row(const std::string &name_arg, const std::string &text)
{
    return "-" + name_arg + std::string(name_arg.size() < 17 ? 17 - name_arg.size() : 0, ' ') + "  " + text + "\n";
}

class Help : public OptTest {};

} // namespace

TEST_F(Help, BasicLongAndUnknownTopics)
{
    const std::string intro = "Hyper fast Audio and Video encoder\n"
                              "usage: Mireloft [options] [[infile options] -i infile]... {[outfile options] outfile}...\n"
                              "\n"
                              "Getting help:\n"
                              "    -h      -- print basic options\n"
                              "    -h long -- print more options\n"
                              "    -h full -- print all options (including all format and codec specific options, very "
                              "long)\n"
                              "    -h type=name -- print all options for the named decoder/encoder/demuxer/muxer/"
                              "filter/bsf\n"
                              "    See man Mireloft for detailed description of the options.\n"
                              "\n"
                              "Print help / information / capabilities:\n" +
                              help_row("L", "show license") + help_row("h topic", "show help");
    std::string basic = help(nullptr);
    EXPECT_TRUE(starts_with(basic, intro)) << basic.substr(0, 800);
    for (const char *section : {"Global options (affect whole program instead of just one file:\n",
                                "Per-file main options:\n", "Video options:\n", "Audio options:\n",
                                "Subtitle options:\n"})
        EXPECT_TRUE(has(basic, std::string("\n\n") + section)) << section;
    EXPECT_FALSE(has(basic, "Advanced"));
    EXPECT_TRUE(has(basic, help_row("y", "overwrite output files")));
    EXPECT_TRUE(has(basic, help_row("f fmt", "force format")));
    EXPECT_TRUE(has(basic, help_row("vframes number", "set the number of video frames to output")));
    EXPECT_TRUE(has(basic, help_row("re ", "read input at native frame rate")) == false);
    EXPECT_TRUE(has(basic, help_row("target type",
                                    "specify target file type (\"vcd\", \"svcd\", \"dvd\", \"dv\" or \"dv50\" with "
                                    "optional prefixes \"pal-\", \"ntsc-\" or \"film-\")")));

    std::string lng = help("long");
    for (const char *section : {"Advanced global options:\n", "Advanced per-file options:\n",
                                "Advanced Video options:\n", "Advanced Audio options:\n"})
        EXPECT_TRUE(has(lng, section)) << section;
    EXPECT_TRUE(has(lng, help_row("re ", "read input at native frame rate")));
    EXPECT_TRUE(has(lng, help_row("benchmark", "add timings for benchmarking")));
    EXPECT_FALSE(has(lng, "AVCodecContext AVOptions:"));

    std::string unknown = help("nonsense");
    EXPECT_TRUE(starts_with(unknown, "Unknown help option 'nonsense'.\n" + intro));
    EXPECT_FALSE(has(unknown, "Advanced"));
    std::string filter = help("filter=scale");
    EXPECT_TRUE(starts_with(filter, "Unknown help option 'filter'.\n" + intro));
}

TEST_F(Help, FullListsTheComponentOptions)
{
    std::string full = help("full");
    EXPECT_TRUE(has(full, "Advanced global options:\n"));
    for (const char *cls : {"AVCodecContext AVOptions:", "AVFormatContext AVOptions:", "SWResampler AVOptions:",
                            "AVFilter AVOptions:", "libx264 AVOptions:"})
        EXPECT_TRUE(has(full, cls)) << cls;
}

TEST_F(Help, ComponentTopics)
{
    std::string dec = help("decoder=h264");
    EXPECT_TRUE(starts_with(dec, "Decoder h264 [H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10]:\n"
                                 "    General capabilities: "))
        << dec;
    EXPECT_TRUE(has(dec, "\n    Threading capabilities: frame and slice\n"));

    std::string enc = help("encoder=aac");
    EXPECT_TRUE(starts_with(enc, "Encoder aac [AAC (Advanced Audio Coding)]:\n")) << enc;
    EXPECT_TRUE(has(enc, "    Supported sample rates: 96000 88200 64000"));
    EXPECT_TRUE(has(enc, "    Supported sample formats: fltp\n"));
    EXPECT_TRUE(has(enc, "AAC encoder AVOptions:"));

    // By descriptor name: every encoder of the codec.
    EXPECT_TRUE(starts_with(help("encoder=h264"), "Encoder libx264 ["));
    EXPECT_EQ(help("encoder=h263i"),
              "Codec 'h263i' is known to FFmpeg, but no encoders for it are available. FFmpeg might need to be "
              "recompiled with additional external libraries.\n");
    EXPECT_EQ(help("decoder=nothing_like_it"), "Codec 'nothing_like_it' is not recognized by FFmpeg.\n");
    EXPECT_EQ(help("decoder"), "No codec name specified.\n");

    std::string dmx = help("demuxer=matroska");
    EXPECT_TRUE(starts_with(dmx, "Demuxer matroska,webm [Matroska / WebM]:\n    Common extensions: ")) << dmx;
    EXPECT_EQ(help("demuxer=nosuchformat"), "Unknown format 'nosuchformat'.\n");

    std::string mux = help("muxer=mp4");
    EXPECT_TRUE(starts_with(mux, "Muxer mp4 [MP4 (MPEG-4 Part 14)]:\n"
                                 "    Common extensions: mp4.\n"
                                 "    Mime type: video/mp4.\n"
                                 "    Default video codec: h264.\n"
                                 "    Default audio codec: aac.\n"))
        << mux;
    EXPECT_EQ(help("muxer=nosuchformat"), "Unknown format 'nosuchformat'.\n");

    EXPECT_TRUE(starts_with(help("bsf=aac_adtstoasc"), "Bit stream filter aac_adtstoasc\n    Supported codecs: aac\n"));
    EXPECT_EQ(help("bsf=nope"), "Unknown bit stream filter 'nope'.\n");
}

// Help prints through the help callback and then puts back the one that
// was there, so later messages keep their way (a capture, the report).
TEST_F(Help, PutsBackTheLogCallback)
{
    LogCapture log;
    LogCallback before = current_log_callback();
    help("decoder");
    captured([] { EXPECT_EQ(show_version(nullptr, "version", nullptr), 0); });
    EXPECT_EQ(current_log_callback(), before);
    av_log(nullptr, AV_LOG_ERROR, "after help\n");
    EXPECT_TRUE(log.contains("after help\n"));
    EXPECT_FALSE(log.contains("No codec name specified."));

    // Through a run: -h ends it with 0 and the callback is back.
    std::string out = captured([] {
        Argv a({"-h", "long"});
        TranscodeJob job;
        EXPECT_EQ(ffmpeg_main(&job, a.argc(), a.argv()), 0);
    });
    EXPECT_TRUE(has(out, "Advanced global options:\n"));
    EXPECT_EQ(current_log_callback(), before);
}

class Listings : public OptTest {};

TEST_F(Listings, FormatsMuxersDemuxers)
{
    const std::string header = "File formats:\n D. = Demuxing supported\n .E = Muxing supported\n --\n";
    std::string all = listing(show_formats);
    ASSERT_TRUE(starts_with(all, header));
    std::regex line(R"( ([D ])([E ]) (\S+)\s+.*)");
    std::string last = "000";
    for (const std::string &l : lines_after(all, header)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        EXPECT_GT(m[3].str(), last) << "names ascend, each once";
        last = m[3].str();
    }
    EXPECT_TRUE(has(all, "\n DE mp3             MP3 (MPEG audio layer 3)\n"));
    EXPECT_TRUE(has(all, "\n  E mp4             MP4 (MPEG-4 Part 14)\n"));
    EXPECT_TRUE(has(all, "\n D  mov,mp4,m4a,3gp,3g2,mj2 QuickTime / MOV\n"));

    std::string mux = listing(show_muxers);
    for (const std::string &l : lines_after(mux, header))
        EXPECT_EQ(l.compare(0, 3, "  E"), 0) << l;
    std::string dmx = listing(show_demuxers);
    for (const std::string &l : lines_after(dmx, header))
        EXPECT_EQ(l.compare(0, 3, " D "), 0) << l;
    EXPECT_TRUE(has(dmx, "\n D  mp3             MP2/3 (MPEG audio layer 2/3)\n"));
}

TEST_F(Listings, CodecsDecodersEncoders)
{
    const std::string header = "Codecs:\n D..... = Decoding supported\n .E.... = Encoding supported\n"
                               " ..V... = Video codec\n ..A... = Audio codec\n ..S... = Subtitle codec\n"
                               " ...I.. = Intra frame-only codec\n ....L. = Lossy compression\n"
                               " .....S = Lossless compression\n -------\n";
    std::string codecs = listing(show_codecs);
    ASSERT_TRUE(starts_with(codecs, header));
    std::regex line(R"( [D.][E.][VADST?][I.][L.][S.] \S+ *.*)");
    for (const std::string &l : lines_after(codecs, header))
        ASSERT_TRUE(std::regex_match(l, line)) << l;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(codecs, m, std::regex(R"(\n DEV\.LS h264 +H\.264[^\n]*)")));
    EXPECT_TRUE(has(m.str(), "(encoders: libx264 ")) << m.str();
    EXPECT_FALSE(has(codecs, "_deprecated"));

    for (int encoder = 0; encoder < 2; encoder++) {
        const std::string h = std::string(encoder ? "Encoders" : "Decoders") +
                              ":\n V..... = Video\n A..... = Audio\n S..... = Subtitle\n"
                              " .F.... = Frame-level multithreading\n ..S... = Slice-level multithreading\n"
                              " ...X.. = Codec is experimental\n ....B. = Supports draw_horiz_band\n"
                              " .....D = Supports direct rendering method 1\n ------\n";
        std::string text = listing(encoder ? show_encoders : show_decoders);
        ASSERT_TRUE(starts_with(text, h));
        std::regex l(R"( [VADST?][F.][S.][X.][B.][D.] \S+ *.*)");
        for (const std::string &s : lines_after(text, h))
            ASSERT_TRUE(std::regex_match(s, l)) << s;
        if (encoder) {
            EXPECT_TRUE(has(text, " libx264              libx264 H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10 "
                                  "(codec h264)\n"));
        } else {
            EXPECT_TRUE(has(text, "\n VFS..D h264                 H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10\n"));
        }
    }
}

TEST_F(Listings, FiltersBsfsProtocols)
{
    std::string filters = listing(show_filters);
    EXPECT_FALSE(has(filters, "No filters available"));
    ASSERT_TRUE(starts_with(filters, "Filters:\n  T.. = Timeline support\n  .S. = Slice threading\n"
                                     "  ..C = Command support\n  A = Audio input/output\n  V = Video input/output\n"
                                     "  N = Dynamic number and/or type of input/output\n  | = Source or sink filter\n"));
    EXPECT_TRUE(std::regex_search(filters, std::regex(R"(\n [T.][S.][C.] scale +V->V +Scale the input video)")));
    EXPECT_TRUE(std::regex_search(filters, std::regex(R"(\n [T.][S.][C.] anullsrc +\|->A )")));
    EXPECT_TRUE(std::regex_search(filters, std::regex(R"(\n [T.][S.][C.] amix +N->A )")));
    EXPECT_TRUE(std::regex_search(filters, std::regex(R"(\n [T.][S.][C.] overlay +VV->V )")));

    std::string bsfs = listing(show_bsfs);
    EXPECT_TRUE(starts_with(bsfs, "Bitstream filters:\n"));
    EXPECT_TRUE(has(bsfs, "\naac_adtstoasc\n"));
    EXPECT_EQ(bsfs.substr(bsfs.size() - 2), "\n\n");

    std::string protocols = listing(show_protocols);
    EXPECT_TRUE(starts_with(protocols, "Supported file protocols:\nInput:\n"));
    size_t output = protocols.find("Output:\n");
    ASSERT_NE(output, std::string::npos);
    EXPECT_LT(protocols.find("  file\n"), output);
    EXPECT_NE(protocols.find("  file\n", output), std::string::npos);
    EXPECT_NE(protocols.find("  concat\n"), std::string::npos);
}

TEST_F(Listings, PixelFormatsLayoutsSampleFormats)
{
    std::string pix = listing(show_pix_fmts);
    EXPECT_TRUE(starts_with(pix, "Pixel formats:\nI.... = Supported Input  format for conversion\n"
                                 ".O... = Supported Output format for conversion\n..H.. = Hardware accelerated format\n"
                                 "...P. = Paletted format\n....B = Bitstream format\n"
                                 "FLAGS NAME            NB_COMPONENTS BITS_PER_PIXEL\n-----\n"));
    EXPECT_TRUE(has(pix, "\n..... yuv420p                3            12\n"));
    EXPECT_TRUE(has(pix, "\n...P. pal8                   1             8\n"));
    EXPECT_TRUE(has(pix, "\n....B monob                  1             1\n"));
    EXPECT_TRUE(has(pix, "\n..H.. vaapi                  0             0\n"));

    std::string layouts = listing(show_layouts);
    EXPECT_TRUE(starts_with(layouts, "Individual channels:\nNAME           DESCRIPTION\nFL             front left\n"));
    EXPECT_TRUE(has(layouts, "\nStandard channel layouts:\nNAME           DECOMPOSITION\nmono           FC\n"));
    EXPECT_TRUE(has(layouts, "\nstereo         FL+FR\n"));
    EXPECT_TRUE(has(layouts, "\n5.1(side)      FL+FR+FC+LFE+SL+SR\n"));
    EXPECT_FALSE(has(layouts, "USR"));

    std::string fmts = listing(show_sample_fmts);
    EXPECT_TRUE(starts_with(fmts, "name   depth\nu8        8 \n")) << fmts;
    EXPECT_TRUE(has(fmts, "\nfltp     32 \n"));
}
