// How long the test-media generator takes for the default two-second clip
// (320x240, 25 fps, stereo AAC in MP4), per video encoder. The test suite
// makes many such clips, so this is what a test's set-up costs.
//
//   build/bench/bench_testmedia_generate
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "tools/testmedia/testmedia.h"

namespace {

void make_clip(benchmark::State &state, const char *vcodec)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orv-bench-media-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    testmedia::MediaSpec spec;
    spec.path = (dir / (std::string(vcodec) + ".mp4")).string();
    spec.video_codec = vcodec;
    for (auto _ : state) {
        std::string error;
        if (!testmedia::make_media(spec, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace

BENCHMARK_CAPTURE(make_clip, mpeg4, "mpeg4")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(make_clip, libx264, "libx264")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
