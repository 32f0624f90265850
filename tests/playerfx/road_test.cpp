// A clip played with the road installed leaves its frame snapshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <opencv2/imgcodecs.hpp>

#include "player/live_edits.h"
#include "player/player.h"
#include "player/player_state.h"
#include "player/preview_road.h"
#include "player/snapshot.h"
#include "tools/testmedia/testmedia.h"

namespace {

TEST(PreviewRoad, PlayedClipLeavesItsFrameSnapshot)
{
    testmedia::TempDir dir;
    ::setenv("XDG_RUNTIME_DIR", dir.dir().c_str(), 1);
    testmedia::MediaSpec spec;
    spec.path = dir.path("clip.mkv");
    spec.duration = 1.0;
    spec.audio = false;
    std::string error;
    ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;

    orv::player::publish_edit_snapshot(orv::player::EditSnapshot{});
    orv::player::install_preview_road();

    PlayerFields& f = player_fields();
    f.m_bPlayerStopRequested = 0;
    f.m_bPreviewEnded = 0;
    f.m_bPreviewStopRequested = 0;
    player_set_preview_file(spec.path);
    player_prepare();
    std::thread t([] { player_main(); });
    t.join();
    player_frame_hook_fn = nullptr;
    orv::player::clear_edit_snapshot();

    EXPECT_EQ(f.m_bPreviewEnded, 1);
    const std::string folder = orv::player::snapshot_folder();
    const cv::Mat frame = cv::imread(folder + "/ffframe.jpeg");
    ASSERT_FALSE(frame.empty());
    // The snapshot is the preview size of the clip's last picture, not a stub.
    EXPECT_GT(frame.cols, 64);
    EXPECT_GT(frame.rows, 32);
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
