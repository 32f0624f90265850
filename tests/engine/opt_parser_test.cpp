// The generic parser with the engine's table: how vectors split into groups,
// where their options land, its messages, and ffmpeg_parse_options' steps.
#include "tests/engine/opt_test_util.h"
#include "tests/support/log_capture.h"

using namespace opttest;

namespace {

// These tests drive the engine's own option table through its two stages, splitting and applying.
// Parsed splits a vector on construction into a global group plus input and output groups; its
// apply calls then run a group's options, and a recording opener stores a Snapshot where the
// engine would open a file. Each test checks split_ret before applying, because the groups are
// only meaningful after a successful split. Mistakes in the vector's shape come back as negative
// codes, while bad values unwind as ExitRun, so both routes are checked together with the captured
// log. The last tests call ffmpeg_parse_options, split_commandline and parse_options directly.
class Parser : public OptTest {};

struct SplitCase {
    std::vector<std::string> args;
    int ret;
    std::vector<std::string> inputs;  // group args
    std::vector<std::string> outputs; // group args
    std::vector<std::string> global;  // key=value
    // Null means the log is not looked at, not that it must be empty.
    const char *message;              // expected in the log, or null
};

} // namespace

TEST_F(Parser, SplitTable)
{
    // Any bare argument closes an output group, and "-" counts as a bare argument. A negated
    // switch keeps its typed key, so -noy is listed as noy=0 and not as y=0. Options left over
    // after the last file only produce a message; the split still returns 0.
    const SplitCase cases[] = {
        {{"-i", "a.mp4", "-c:v", "x", "out.mkv"}, 0, {"a.mp4"}, {"out.mkv"}, {}, nullptr},
        {{"-y", "-i", "a", "-ss", "1", "-i", "b", "o1", "-an", "o2"}, 0, {"a", "b"}, {"o1", "o2"}, {"y=1"}, nullptr},
        // a global option is gathered wherever it stands
        {{"-i", "a", "out", "-y"}, 0, {"a"}, {"out"}, {"y=1"}, nullptr},
        {{"--", "-odd-name.mp4"}, 0, {}, {"-odd-name.mp4"}, {}, nullptr},
        {{"-", "-i", "-"}, 0, {"-"}, {"-"}, {}, nullptr},
        {{"-noy"}, 0, {}, {}, {"noy=0"}, nullptr},
        {{"-nofoo", "out"}, AVERROR_OPTION_NOT_FOUND, {}, {}, {}, "Unrecognized option 'nofoo'.\n"},
        {{"-foo"}, AVERROR_OPTION_NOT_FOUND, {}, {}, {}, "Unrecognized option 'foo'.\n"},
        {{"-i"}, AVERROR(EINVAL), {}, {}, {}, "Missing argument for option 'i'.\n"},
        {{"-i", "a", "-ac"}, AVERROR(EINVAL), {"a"}, {}, {}, "Missing argument for option 'ac'.\n"},
        // the help option takes an optional argument, whatever it is
        {{"-h"}, 0, {}, {}, {"h=<null>"}, nullptr},
        {{"-version", "-i", "in"}, 0, {}, {"in"}, {"version=-i"}, nullptr},
        // a boolean takes no argument: the 0 is a file name
        {{"-find_stream_info", "0"}, 0, {}, {"0"}, {}, nullptr},
        {{"out.mp4", "-an"}, 0, {}, {"out.mp4"}, {}, "Trailing options were found on the commandline.\n"},
        {{"out.mp4", "-preset", "fast"}, 0, {}, {"out.mp4"}, {}, "Trailing options were found on the commandline.\n"},
        {{"-sws_flags", "lanczos", "out"}, 0, {}, {"out"}, {}, "Ignoring sws_flags lanczos, due to disabled swscale\n"},
        {{"-dither_method", "triangular", "out"}, AVERROR_OPTION_NOT_FOUND, {}, {}, {},
         "Unrecognized option 'dither_method'.\n"},
    };
    for (const SplitCase &c : cases) {
        std::string joined;
        for (const auto &a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        // The capture has to exist before Parsed, whose constructor already runs the split and
        // logs its messages.
        LogCapture log;
        Parsed p(c.args);
        EXPECT_EQ(p.split_ret, c.ret);
        if (c.message) {
            EXPECT_TRUE(log.contains(c.message)) << log.text();
        }
        // After a failed split the group columns are not compared. In the row "-i a -ac" the
        // listed input only shows how far the split came.
        if (c.ret < 0)
            continue;
        std::vector<std::string> in, out;
        for (int i = 0; i < p.input_list().nb_groups; i++)
            in.push_back(p.input_list().groups[i].arg);
        for (int i = 0; i < p.output_list().nb_groups; i++)
            out.push_back(p.output_list().groups[i].arg);
        EXPECT_EQ(in, c.inputs);
        EXPECT_EQ(out, c.outputs);
        EXPECT_EQ(p.global_keys(), c.global);
    }
}

TEST_F(Parser, OptionsLandInTheGroupOfTheFileThatFollows)
{
    LogCapture log;
    // Options collect until a file name closes their group: -ss 10 goes to a.mp4, -ss 20 and -t 3
    // to b.mp4, and everything from -c onwards to out.mkv.
    Parsed p({"-ss", "10", "-i", "a.mp4", "-ss", "20", "-t", "3", "-i", "b.mp4", "-c", "copy", "-c:v", "copy",
              "-b:v", "800k", "-preset", "ultrafast", "-map_metadata", "-1", "out.mkv"});
    ASSERT_EQ(p.split_ret, 0);
    ASSERT_EQ(p.apply_inputs(), 0);
    ASSERT_EQ(p.apply_outputs(), 0);
    ASSERT_EQ(p.inputs.size(), 2u);
    // Times are stored in microseconds, so 10 seconds reads 10000000. The first input has no -t
    // and must keep the INT64_MAX default, not pick up the 3 seconds typed for the second.
    EXPECT_EQ(p.inputs[0].field("ss"), "10000000");
    EXPECT_EQ(p.inputs[0].field("t"), std::to_string(INT64_MAX));
    EXPECT_EQ(p.inputs[1].field("ss"), "20000000");
    EXPECT_EQ(p.inputs[1].field("t"), "3000000");
    ASSERT_EQ(p.outputs.size(), 1u);
    const Snapshot &out = p.outputs[0];
    // Both entries stay in the list in typed order, one with no specifier and one with "v"; the
    // second does not replace the first.
    ASSERT_EQ(out.count("c"), 2u);
    EXPECT_EQ(out.lists.at("c")[0], std::make_pair(std::string(""), std::string("copy")));
    EXPECT_EQ(out.lists.at("c")[1], std::make_pair(std::string("v"), std::string("copy")));
    // preset has no row in the option table, yet it is accepted and reaches the codec dictionary
    // of the output's group. Dictionary values stay text, so 800k is not expanded here.
    EXPECT_EQ(out.copt("b:v"), "800k");
    EXPECT_EQ(out.copt("preset"), "ultrafast");
    EXPECT_EQ(out.last("map_metadata"), "-1");
    EXPECT_EQ(out.field("ss"), std::to_string(AV_NOPTS_VALUE));
    EXPECT_FALSE(log.contains("ambiguous"));
}

TEST_F(Parser, NoFindStreamInfoStaysForLaterInputsOfTheRun)
{
    Parsed p({"-nofind_stream_info", "-i", "a", "-i", "b", "out"});
    ASSERT_EQ(p.split_ret, 0);
    // The switch is recorded in the first input's group alone, but applying it writes a
    // process-wide variable, which nothing sets back when the second group is applied.
    ASSERT_EQ(p.input_list().groups[0].nb_opts, 1);
    EXPECT_EQ(p.input_list().groups[1].nb_opts, 0);
    ASSERT_EQ(p.apply_inputs(), 0);
    EXPECT_EQ(find_stream_info, 0);
}

TEST_F(Parser, WrongGroupAndBadNumbers)
{
    {
        LogCapture log;
        Parsed p({"-i", "a", "-re", "out"});
        // The split does not check an option's direction. The mismatch comes to light only when
        // the output group is applied, and then as a return code, unlike the bad values below.
        ASSERT_EQ(p.split_ret, 0);
        EXPECT_EQ(p.apply_outputs(), AVERROR(EINVAL));
        EXPECT_TRUE(log.contains("Option re (read input at native frame rate) cannot be applied to output url out "
                                 "-- you are trying to apply an input option to an output file or vice versa. Move "
                                 "this option before the file it belongs to.\n"));
        EXPECT_TRUE(log.contains("Error parsing options for output file out.\n"));
    }
    struct {
        std::vector<std::string> args;
        const char *message;
    } fatal[] = {
        {{"-ac", "1.5", "out"}, "Expected int64 for ac but found 1.5\n"},
        // 2G is 2e9 and fits; 2Gi is 2^31 and does not
        {{"-ar", "2Gi", "out"}, "The value for ar was 2Gi which is not within -2147483648.000000 - 2147483647.000000\n"},
        {{"-ac", "2x", "out"}, "Expected number for ac but found: 2x\n"},
        {{"-t", "soon", "out"}, "Invalid duration specification for t: soon\n"},
        {{"-vsync", "sometimes"}, "Expected number for vsync but found: sometimes\n"},
        {{"-vsync", "5"}, "The value for vsync was 5 which is not within -1.000000 - 2.000000\n"},
    };
    for (auto &c : fatal) {
        SCOPED_TRACE(c.message);
        LogCapture log;
        Parsed p(c.args);
        ASSERT_EQ(p.split_ret, 0);
        // Both calls are needed because the rows fail at different stages: -vsync is global and
        // throws in the first call, while -ac, -ar and -t belong to the output and throw in the
        // second.
        EXPECT_THROW(
            {
                p.apply_global();
                p.apply_outputs();
            },
            cmdutils::ExitRun);
        EXPECT_TRUE(log.contains(c.message)) << log.text();
    }
}

TEST_F(Parser, NumbersWithUnitsAndRanges)
{
    // Plain suffixes are decimal: 2G is 2 * 10^9 and 44.1k is 44100. The channel count is a 32-bit
    // int, and 2000000000 still lies below its maximum of 2147483647.
    Parsed p({"-fs", "2G", "-ac", "2G", "-ar", "44.1k", "-frames:v", "1e3", "-muxdelay", "0.5", "-q:a", "1.5", "out"});
    ASSERT_EQ(p.split_ret, 0);
    ASSERT_EQ(p.apply_outputs(), 0);
    const Snapshot &o = p.outputs[0];
    EXPECT_EQ(o.field("fs"), "2000000000");
    EXPECT_EQ(o.last("ac"), "2000000000");
    EXPECT_EQ(o.last("ar"), "44100");
    EXPECT_EQ(o.last("frames", "v"), "1000");
    // Floating values are compared as %g text; 0.5 and 1.5 are exact in binary and print without
    // rounding noise.
    EXPECT_EQ(o.field("muxdelay"), "0.5");
    EXPECT_EQ(o.last("q", "a"), "1.5");
}

// ffmpeg_parse_options: every failing step names itself, then the reason.
class ParseOptions : public OptTest {};

TEST_F(ParseOptions, FailureMessages)
{
    // A switch without an argument is passed on as '1', which is why the -sameq message quotes
    // that value. For pal-foo the norm prefix is taken off first, so the unknown target is
    // reported as foo. An empty vector and a lone -y both succeed.
    struct {
        std::vector<std::string> args;
        int ret;
        std::vector<const char *> messages;
    } cases[] = {
        {{"-foo", "bar", "out.mp4"},
         AVERROR_OPTION_NOT_FOUND,
         {"Unrecognized option 'foo'.\n", "Error splitting the argument list: Option not found\n"}},
        {{"-i"}, AVERROR(EINVAL), {"Error splitting the argument list: Invalid argument\n"}},
        {{"-sameq", "out.mp4"},
         AVERROR(EINVAL),
         {"Option 'sameq' was removed. If you are looking for an option to preserve the quality (which is not what "
          "-sameq was for), use -qscale 0 or an equivalent quality factor option.\n",
          "Failed to set value '1' for option 'sameq': Invalid argument\n",
          "Error parsing global options: Invalid argument\n"}},
        {{"-re", "out.mp4"},
         AVERROR(EINVAL),
         {"Error parsing options for output file out.mp4.\n", "Error opening output files: Invalid argument\n"}},
        {{"-target", "pal-foo", "out.mpg"},
         AVERROR(EINVAL),
         {"Unknown target: foo\n", "Failed to set value 'pal-foo' for option 'target': Invalid argument\n",
          "Error parsing options for output file out.mpg.\n", "Error opening output files: Invalid argument\n"}},
        {{"-y"}, 0, {}},
        {{}, 0, {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.messages.empty() ? "ok" : c.messages.back());
        LogCapture log;
        // Argv owns the strings that argv() points into, so it must outlive the call. It also puts
        // the program name in element 0.
        Argv a(c.args);
        EXPECT_EQ(ffmpeg_parse_options(a.argc(), a.argv()), c.ret);
        std::string text = log.text();
        size_t at = 0;
        // Each search starts where the previous message was found, so the messages must appear in
        // the listed order. A miss leaves the position alone, and the remaining messages are still
        // looked for.
        for (const char *m : c.messages) {
            size_t found = text.find(m, at);
            EXPECT_NE(found, std::string::npos) << m << "\nin:\n" << text;
            if (found != std::string::npos)
                at = found;
        }
    }
}

// A fatal error inside a group unwinds through open_files and
// ffmpeg_parse_options; under the sanitizer nothing may leak.
TEST_F(ParseOptions, FatalErrorInsideAGroupReleasesEverything)
{
    LogCapture log;
    // The failing -vpre comes after -metadata and -c:v, so the context already holds values when
    // the exception passes through. The trailing -an belongs to no file and has to be released
    // with the split's own state.
    Argv a({"-metadata", "a=b", "-c:v", "mpeg4", "-vpre", "nowhere-at-all", "-ss", "1", "out.mp4", "-an"});
    EXPECT_THROW(ffmpeg_parse_options(a.argc(), a.argv()), cmdutils::ExitRun);
    EXPECT_TRUE(log.contains("File for preset 'nowhere-at-all' not found\n"));
}

// The count decides where the vector ends, not a null element after it.
TEST_F(Parser, NeverReadsPastTheCount)
{
    std::string s[] = {"1.exe", "-i", "beyond-the-end"};
    char *argv[] = {s[0].data(), s[1].data(), s[2].data(), nullptr};
    LogCapture log;
    OptionParseContext octx;
    // A count of 2 covers the program name and -i. The third string is readable memory but lies
    // outside the vector, so it must not be taken as the argument.
    EXPECT_EQ(split_commandline(&octx, 2, argv, options, ffmpeg_groups, 2), AVERROR(EINVAL));
    // No Parsed object owns this context, so it is released by hand, after a failed split too.
    uninit_parse_context(&octx);
    EXPECT_TRUE(log.contains("Missing argument for option 'i'.\n"));

    std::string p[] = {"1.exe", "-vsync", "cfr"};
    char *pargv[] = {p[0].data(), p[1].data(), p[2].data(), nullptr};
    log.clear();
    // parse_options throws where split_commandline returns a code, and its message has no full
    // stop.
    EXPECT_THROW(parse_options(nullptr, 2, pargv, options, nullptr), cmdutils::ExitRun);
    EXPECT_TRUE(log.contains("Missing argument for option 'vsync'\n"));
}
