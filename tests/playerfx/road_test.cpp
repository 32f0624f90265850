// A clip played with the road installed leaves its frame snapshot, whatever
// the clip's name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>
#include <thread>

#include <opencv2/imgcodecs.hpp>

#include "player/live_edits.h"
#include "player/player.h"
#include "player/player_state.h"
#include "player/player_subtitle.h"
#include "player/preview_road.h"
#include "player/snapshot.h"
#include "tests/support/odd_names.h"
#include "tools/testmedia/testmedia.h"

namespace {

TEST(PreviewRoad, PlayedClipLeavesItsFrameSnapshot)
{
    testmedia::TempDir dir;
    ::setenv("XDG_RUNTIME_DIR", dir.dir().c_str(), 1);
    orv::player::publish_edit_snapshot(orv::player::EditSnapshot{});
    orv::player::install_preview_road();
    const std::string folder = orv::player::snapshot_folder();
    // A plain name, then every name users have, each in a folder of its own.
    std::vector<std::string> stems = {"clip"};
    for (const auto& n : orv::test::OddNames())
        stems.push_back(n.stem);
    int run = 0;
    for (const std::string& stem : stems) {
        SCOPED_TRACE(stem);
        const std::string clips = dir.path("c" + std::to_string(run++));
        std::filesystem::create_directories(clips);
        testmedia::MediaSpec spec;
        spec.path = clips + "/plain.mkv";  // only the player meets the odd name
        spec.duration = 0.6;
        spec.audio = false;
        std::string error;
        ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
        const std::string clip = clips + "/" + stem + ".mkv";
        std::filesystem::rename(spec.path, clip);
        std::filesystem::remove(folder + "/ffframe.jpeg");

        PlayerFields& f = player_fields();
        f.m_bPlayerStopRequested = 0;
        f.m_bPreviewEnded = 0;
        f.m_bPreviewStopRequested = 0;
        player_set_preview_file(clip);
        player_prepare();
        std::thread t([] { player_main(); });
        t.join();

        EXPECT_EQ(f.m_bPreviewEnded, 1);
        const cv::Mat frame = cv::imread(folder + "/ffframe.jpeg");
        ASSERT_FALSE(frame.empty());
        // The snapshot is the preview size of the clip's last picture, not a stub.
        EXPECT_GT(frame.cols, 64);
        EXPECT_GT(frame.rows, 32);
        // Nothing is written among the user's files.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(clips), std::filesystem::directory_iterator()), 1);
    }
    player_frame_hook_fn = nullptr;
    orv::player::clear_edit_snapshot();
    ::unsetenv("XDG_RUNTIME_DIR");
}

// The subtitle thread's lines reach the road: a line (start 2.0, 3.0 s) is
// burnt in strictly inside its time, then the next due line follows.
TEST(PreviewRoad, SubtitleLineAtTheFramesTime)
{
    subtitle_lines_clear();
    subtitleStr first;
    first.start = 2.0;
    first.duration = 3.0;
    first.text = L"Hello";
    subtitleStr second = first;
    second.start = 6.0;
    second.text = L"Again";
    subtitle_lines_push(first);
    subtitle_lines_push(second);
    orv::player::SubtitleShown shown;
    const std::pair<double, const wchar_t*> frames[] = {{1.0, L""},    {2.0, L""},      {2.04, L"Hello"},
                                                        {4.96, L"Hello"}, {5.0, L""}, {5.5, L""},
                                                        {6.5, L"Again"}, {9.5, L""}};
    for (auto [t, text] : frames)
        EXPECT_EQ(orv::player::preview_subtitle_at(t, shown), text) << t;
    EXPECT_EQ(subtitle_lines_count(), 0u);
}

}  // namespace
