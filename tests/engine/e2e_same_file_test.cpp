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
