// Whole engine runs from the tests: an argument vector through ffmpeg_main,
// the process's open files, and a temporary folder with a generated clip.
#pragma once

#include <string>
#include <vector>

#include "engine/ffmpeg.h"
#include "tools/testmedia/testmedia.h"

namespace test_support {

// Runs "1.exe" + args. Without a job, a silent one of its own.
int run_engine(std::vector<std::string> args, TranscodeJob *job = nullptr);

// Descriptors open in this process (a leak check around runs).
int open_fd_count();

// A small clip: 160x120, 25 fps, stereo AAC, in the container of its name.
testmedia::MediaSpec small_clip(const std::string &path, double seconds = 2.0);

// Writes the media of spec (a test failure when it cannot); its path.
std::string make_media_file(const testmedia::MediaSpec &spec);

// A temporary folder holding one small clip, removed with its content.
class ClipFolder {
public:
    explicit ClipFolder(const std::string &clip_name = "in.mp4", double seconds = 2.0);
    const std::string &clip() const { return clip_; }
    const std::string &dir() const { return dir_.dir(); }
    std::string path(const std::string &name) const { return dir_.path(name); }

private:
    testmedia::TempDir dir_;
    std::string clip_;
};

} // namespace test_support
