// An output that is one of the run's inputs is refused before anything is
// written, whatever -y says, under every name the same file can have.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/engine/e2e_support.h"
#include "tests/support/log_capture.h"

namespace {

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SameFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        av_log_set_level(AV_LOG_ERROR);
        source_ = dir_.clip();
        original_ = read_all(source_);
        ASSERT_FALSE(original_.empty());
    }

    test_support::ClipFolder dir_{"same.mp4"};
    std::string source_;
    std::string original_;
};

TEST_F(SameFile, EveryNameOfTheInputIsRefused)
{
    ASSERT_EQ(link(source_.c_str(), dir_.path("hard.mp4").c_str()), 0);
    ASSERT_EQ(symlink(source_.c_str(), dir_.path("soft.mkv").c_str()), 0);
    std::filesystem::create_directory(dir_.path("sub"));

    struct Case {
        const char *what;
        std::string input, output;
        std::vector<std::string> codecs;
    };
    const std::vector<std::string> encode = {"-c:v", "mpeg4", "-c:a", "aac"};
    const std::vector<std::string> copy = {"-c", "copy"};
    const Case cases[] = {
        {"same path, encoded", source_, source_, encode},
        {"same path, copied", source_, source_, copy},
        {"hard link", source_, dir_.path("hard.mp4"), copy},
        {"symbolic link", source_, dir_.path("soft.mkv"), copy},
        {"input through the link", dir_.path("soft.mkv"), source_, encode},
        {"dot forms", source_, dir_.dir() + "/sub/.././same.mp4", encode},
        {"file: protocol", source_, "file:" + source_, copy},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log(AV_LOG_FATAL);
        std::vector<std::string> args = {"-i", c.input};
        args.insert(args.end(), c.codecs.begin(), c.codecs.end());
        args.insert(args.end(), {"-y", c.output});
        EXPECT_EQ(e2e::run_engine(args), 1);
        EXPECT_TRUE(log.contains("is the same file as input file #0")) << log.text();
        EXPECT_TRUE(log.contains(c.output)) << log.text();
        EXPECT_EQ(read_all(source_), original_);
    }
}

// "./name" from the folder of the input, and an input given a second time
// behind another: the later output is refused before the first is opened.
TEST_F(SameFile, RelativeNamesAndLaterOutputs)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir_.dir());
    LogCapture log(AV_LOG_FATAL);
    int relative = e2e::run_engine({"-i", "same.mp4", "-c", "copy", "-y", "./same.mp4"});
    int later = e2e::run_engine({"-i", source_, "-c", "copy", "-y", "first.mkv", "-c", "copy", "-y", "./same.mp4"});
    std::filesystem::current_path(before);

    EXPECT_EQ(relative, 1);
    EXPECT_EQ(later, 1);
    EXPECT_FALSE(std::filesystem::exists(dir_.path("first.mkv")));
    EXPECT_EQ(read_all(source_), original_);
}

// Every other way a run reads a file: protocols, nested protocols, concat
// lists and the sources of filter graphs. Each is refused before any output
// is opened and every file stays byte for byte as it was.
TEST_F(SameFile, FilesReadThroughProtocolsListsAndFiltersAreRefused)
{
    // The concat demuxer's safe names for the parts; the lists' entries are
    // relative to the lists.
    const std::string p1 = e2e::make_media_file(e2e::small_clip(dir_.path("part_1.ts"), 1.0));
    const std::string p2 = e2e::make_media_file(e2e::small_clip(dir_.path("part_2.ts"), 1.0));
    const std::string other = e2e::make_media_file(e2e::small_clip(dir_.path("another clip é.mp4"), 1.0));
    const std::string list = dir_.path("parts.txt");
    {
        std::ofstream out(list);
        out << "ffconcat version 1.0\n# the parts\nfile 'part_1.ts'\nfile 'part_2.ts'\n";
    }
    const std::string nested = dir_.path("nested.txt");
    {
        std::ofstream out(nested);
        out << "ffconcat version 1.0\nfile parts.txt\n";
    }
    std::filesystem::create_directory(dir_.path("sub"));
    const std::string names = dir_.path("sub/names.txt");
    {
        std::ofstream out(names);
        out << p2 << "\n";
    }
    const std::string playlist = dir_.path("parts.m3u8");
    {
        std::ofstream out(playlist);
        out << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\npart_1.ts\n#EXTINF:1.0,\npart_2.ts\n"
               "#EXT-X-ENDLIST\n";
    }
    const std::vector<std::string> files = {source_, p1, p2, other, list, nested, names, playlist};
    std::vector<std::string> before;
    for (const std::string &f : files)
        before.push_back(read_all(f));

    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::string output;
        const char *message;
    };
    const std::string source_escaped = "'" + source_ + "'";
    const Case cases[] = {
        {"concat protocol of one part", {"-i", "concat:" + source_, "-c", "copy"}, source_, "input file #0"},
        {"concat protocol, first part", {"-i", "concat:" + p1 + "|" + p2, "-c", "copy"}, p1, "input file #0"},
        {"concat protocol, second part", {"-i", "concat:" + p1 + "|" + p2, "-c", "copy"}, p2, "input file #0"},
        {"concat list entry", {"-f", "concat", "-safe", "0", "-i", list, "-c", "copy"}, p1, "input file #0"},
        {"concat list itself", {"-f", "concat", "-safe", "0", "-i", list, "-c", "copy", "-f", "mpegts"}, list,
         "input file #0"},
        {"list found by its header", {"-i", list, "-c", "copy"}, p2, "input file #0"},
        {"list inside a list", {"-i", nested, "-c", "copy"}, p2, "input file #0"},
        {"HLS playlist segment", {"-i", playlist, "-c", "copy"}, p1, "input file #0"},
        {"concatf names file", {"-i", "concatf:" + names, "-c", "copy"}, p2, "input file #0"},
        {"cache", {"-i", "cache:" + source_, "-c", "copy"}, source_, "input file #0"},
        {"async", {"-i", "async:" + source_, "-c", "copy"}, source_, "input file #0"},
        {"subfile", {"-i", "subfile,,start,0,end,0,,:" + source_, "-c", "copy"}, source_, "input file #0"},
        {"protocols nested", {"-i", "cache:async:file:" + source_, "-c", "copy"}, source_, "input file #0"},
        {"second input through a protocol",
         {"-i", other, "-i", "cache:" + source_, "-map", "0", "-c", "copy"},
         source_,
         "input file #1"},
        {"movie source", {"-i", other, "-vf", "movie=" + source_escaped + "[m];[in][m]overlay", "-t", "1"},
         source_, "of a filter graph"},
        {"movie source by option name",
         {"-i", other, "-vf", "movie=filename=" + source_escaped + ":loop=1[m];[in][m]overlay", "-t", "1"},
         source_, "of a filter graph"},
        {"amovie in a complex graph",
         {"-i", other, "-filter_complex", "amovie=" + source_escaped + "[a]", "-map", "[a]", "-t", "1"},
         source_, "of a filter graph"},
        {"movie reading a list", {"-i", other, "-vf", "movie=" + list + ":f=concat[m];[in][m]overlay", "-t", "1"},
         p1, "of a filter graph"},
        {"subtitles file", {"-i", other, "-vf", "subtitles=" + source_escaped, "-t", "1"}, source_,
         "of a filter graph"},
        {"filter of a later output",
         {"-i", other, "-t", "1", "-c", "copy", "-y", dir_.path("first.mkv"), "-vf",
          "scale=80:60,movie=" + source_escaped + "[m];[in][m]overlay", "-t", "1"},
         source_, "of a filter graph"},
        {"one part of a tee", {"-i", source_, "-map", "0", "-c", "copy", "-f", "tee"},
         "[f=matroska]" + dir_.path("copy.mkv") + "|" + source_, "input file #0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log(AV_LOG_FATAL);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-y", c.output});
        EXPECT_EQ(e2e::run_engine(args), 1);
        EXPECT_TRUE(log.contains("is the same file as input")) << log.text();
        EXPECT_TRUE(log.contains(c.message)) << log.text();
        for (size_t i = 0; i < files.size(); i++)
            EXPECT_EQ(read_all(files[i]), before[i]) << files[i];
        EXPECT_FALSE(std::filesystem::exists(dir_.path("first.mkv")));
        EXPECT_FALSE(std::filesystem::exists(dir_.path("copy.mkv")));
    }
}

// The lists and graphs are read only for names: a list whose parts differ
// from the output, and a graph source that is not the output, convert.
TEST_F(SameFile, ListsAndFilterSourcesOtherThanTheOutputConvert)
{
    const std::string p1 = e2e::make_media_file(e2e::small_clip(dir_.path("p1.ts"), 1.0));
    const std::string p2 = e2e::make_media_file(e2e::small_clip(dir_.path("p2.ts"), 1.0));
    const std::string list = dir_.path("l.txt");
    {
        std::ofstream out(list);
        out << "file 'p1.ts'\nfile 'p2.ts'\n";
    }
    const std::string joined = dir_.path("joined.ts");
    ASSERT_EQ(e2e::run_engine({"-f", "concat", "-i", list, "-c", "copy", "-y", joined}), 0);
    testmedia::MediaInfo info = testmedia::probe_media(joined, testmedia::Count::Frames);
    const testmedia::StreamInfo *v = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->frames, 50);

    const std::string overlaid = dir_.path("overlaid.mp4");
    ASSERT_EQ(e2e::run_engine({"-i", source_, "-vf", "movie=" + p1 + "[m];[in][m]overlay", "-c:v", "mpeg4", "-an",
                               "-t", "1", "-y", overlaid}),
              0);
    info = testmedia::probe_media(overlaid, testmedia::Count::Frames);
    v = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->frames, 25);
    EXPECT_EQ(read_all(source_), original_);
}

TEST_F(SameFile, ADistinctOutputStillConverts)
{
    const std::string out = dir_.path("same_1.mp4");
    ASSERT_EQ(e2e::run_engine({"-i", source_, "-c:v", "mpeg4", "-c:a", "aac", "-y", out}), 0);
    testmedia::MediaInfo info = testmedia::probe_media(out, testmedia::Count::Frames);
    const testmedia::StreamInfo *v = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->frames, 50);
    EXPECT_EQ(read_all(source_), original_);
    // Writing to a device is no overwrite of the input.
    EXPECT_EQ(e2e::run_engine({"-i", source_, "-f", "null", "-y", "/dev/null"}), 0);
}

} // namespace
