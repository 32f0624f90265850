/*
 * Runs the engine inside the test process and generates the small clips it reads; ClipFolder makes
 * its clip as it is constructed.
 */
#include "tests/support/engine_runs.h"

#include <dirent.h>
#include <gtest/gtest.h>

namespace test_support {

int run_engine(std::vector<std::string> args, TranscodeJob *job)
{
    TranscodeJob local;
    local.mode = TRANSCODE_MODE_SILENT;
    if (!job)
        job = &local;
    args.insert(args.begin(), "1.exe");
    // These pointers aim into the strings of args, so they are taken only after the insert, and
    // args must stay unchanged until the run returns.
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    // The closing null is not counted: one argument passed in gives a count of 2 and 3 pointers.
    argv.push_back(nullptr);
    return ffmpeg_main(job, static_cast<int>(args.size()), argv.data());
}

// The count takes in ".", ".." and the descriptor opendir itself holds, so compare two counts
// rather than read one alone.
int open_fd_count()
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (d && readdir(d))
        n++;
    if (d)
        closedir(d);
    return n;
}

testmedia::MediaSpec small_clip(const std::string &path, double seconds)
{
    testmedia::MediaSpec spec;
    spec.path = path;
    spec.duration = seconds;
    spec.width = 160;
    spec.height = 120;
    return spec;
}

std::string make_media_file(const testmedia::MediaSpec &spec)
{
    std::string error;
    EXPECT_TRUE(testmedia::make_media(spec, &error)) << spec.path << ": " << error;
    return spec.path;
}

// dir_ is declared before clip_, so the folder stands when the clip is written into it.
ClipFolder::ClipFolder(const std::string &clip_name, double seconds)
    : clip_(make_media_file(small_clip(dir_.path(clip_name), seconds)))
{
}

} // namespace test_support
