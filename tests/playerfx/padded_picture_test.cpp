// Pictures handed to the scaler and the codecs keep what they write inside
// their own buffers, over the picture sizes users have. The scaler's vector
// code is not seen by the sanitizer, so every picture buffer allocated here
// gets a guard band behind it, checked when the buffer is freed.
#include "player/padded_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "app/bitmap_to_mat.h"
#include "app/frame_grab.h"
#include "player/snapshot.h"
#include "tools/testmedia/testmedia.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

using namespace orv::player;

constexpr size_t kGuard = 256;

uint8_t GuardByte(size_t i) { return static_cast<uint8_t>(0xA5 ^ (i * 37)); }

// OpenCV's allocation with a guard band behind each buffer: a buffer whose
// band has changed when it is freed was written past its end.
class GuardedAllocator : public cv::MatAllocator {
 public:
  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step, cv::AccessFlag,
                         cv::UMatUsageFlags) const override {
    size_t total = CV_ELEM_SIZE(type);
    for (int i = dims - 1; i >= 0; --i) {
      if (step) {
        if (data0 && step[i] != cv::Mat::AUTO_STEP) total = step[i];
        else step[i] = total;
      }
      total *= static_cast<size_t>(sizes[i]);
    }
    auto* u = new cv::UMatData(this);
    if (data0) {
      u->data = u->origdata = static_cast<uchar*>(data0);
      u->flags |= cv::UMatData::USER_ALLOCATED;
    } else {
      auto* p = static_cast<uchar*>(std::aligned_alloc(64, (total + kGuard + 63) / 64 * 64));
      for (size_t i = 0; i < kGuard; ++i) p[total + i] = GuardByte(i);
      u->data = u->origdata = p;
    }
    u->size = total;
    return u;
  }
  bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }
  void deallocate(cv::UMatData* u) const override {
    if (!u) return;
    if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
      size_t over = 0;
      for (size_t i = 0; i < kGuard; ++i)
        if (u->origdata[u->size + i] != GuardByte(i)) over = i + 1;
      if (over) {
        std::lock_guard hold(lock_);
        damaged_.push_back(std::to_string(u->size) + "-byte buffer written " + std::to_string(over) +
                           " bytes past its end");
      }
      std::free(u->origdata);
    }
    delete u;
  }
  std::vector<std::string> TakeDamaged() const {
    std::lock_guard hold(lock_);
    return std::exchange(damaged_, {});
  }

 private:
  mutable std::mutex lock_;
  mutable std::vector<std::string> damaged_;
};

// Freed on other threads until the process ends: never destroyed.
GuardedAllocator& Guard() {
  static auto* guard = new GuardedAllocator;
  return *guard;
}

struct Size {
  int width, height;
};
// Phone and screen sizes, portrait and square, and odd ones.
constexpr Size kSizes[] = {{1080, 1920}, {1080, 1080}, {720, 1280}, {1080, 2400}, {854, 480}, {1366, 768},
                           {202, 360},   {1000, 600},  {1920, 1088}, {1, 1},     {17, 9},    {33, 33},
                           {1001, 563},  {360, 640}};

std::string Name(Size s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

class PictureGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = cv::Mat::getDefaultAllocator();
    cv::Mat::setDefaultAllocator(&Guard());
  }
  void TearDown() override {
    cv::Mat::setDefaultAllocator(before_);
    for (const std::string& d : Guard().TakeDamaged()) ADD_FAILURE() << d;
  }
  // What the buffers freed since the last call say, for one case.
  static void ExpectIntact(const std::string& what) {
    for (const std::string& d : Guard().TakeDamaged()) ADD_FAILURE() << what << ": " << d;
  }
  cv::MatAllocator* before_ = nullptr;
};

TEST_F(PictureGuard, PaddedPicturesAreAlignedWithRoomBehindEachRow) {
  for (const int type : {CV_8UC1, CV_8UC3, CV_8UC4, CV_16UC3}) {
    for (const Size s : kSizes) {
      const cv::Mat m = padded_picture(cv::Size(s.width, s.height), type);
      ASSERT_EQ(m.size(), cv::Size(s.width, s.height)) << Name(s);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(m.data) % kPictureAlign, 0u) << Name(s);
      EXPECT_EQ(m.step[0] % kPictureAlign, 0u) << Name(s);
      EXPECT_GE(m.step[0], m.cols * m.elemSize() + kPictureRowSlack) << Name(s);
      // A spare row behind the last.
      EXPECT_GE(m.u->size, m.step[0] * (static_cast<size_t>(m.rows) + 1)) << Name(s);
    }
  }
  EXPECT_TRUE(padded_picture(cv::Size(0, 4), CV_8UC3).empty());
}

// The decoded frame to BGR (the player, the editor's panes and snapshots),
// the frame road with a picture mark, and the mark's picture as the editor
// loads it.
TEST_F(PictureGuard, ThePreviewsPicturesStayInsideTheirBuffers) {
  testmedia::TempDir dir;
  for (const Size s : kSizes) {
    for (const AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV422P}) {
      const std::string what = Name(s) + " " + av_get_pix_fmt_name(format);
      AVFrame* frame = av_frame_alloc();
      frame->format = format;
      frame->width = s.width;
      frame->height = s.height;
      ASSERT_EQ(av_frame_get_buffer(frame, 0), 0) << what;
      testmedia::draw_pattern(frame, 0);
      SwsContext* scaler = nullptr;
      {
        const cv::Mat bgr = frame_to_bgr(frame, &scaler);
        ASSERT_EQ(bgr.size(), cv::Size(s.width, s.height)) << what;
        // The colours are the frame's (a 1x1 picture is all marker).
        const int x = s.width / 2, y = s.height / 2;
        const testmedia::Rgb want = testmedia::pattern_pixel(s.width, s.height, 0, x, y);
        const cv::Vec3b got = bgr.at<cv::Vec3b>(y, x);
        if (s.width > 1) {
          EXPECT_LE(testmedia::colour_distance(want, testmedia::Rgb{got[2], got[1], got[0]}), 40) << what;
        }
      }
      sws_freeContext(scaler);
      ExpectIntact(what + " frame_to_bgr");

      if (format == AV_PIX_FMT_YUV420P) {
        // A mark picture of the same size, read as the Watermark tab reads it.
        const std::string mark = dir.path("mark " + Name(s) + ".png");
        ASSERT_TRUE(cv::imwrite(mark, cv::Mat(s.height, s.width, CV_8UC3, cv::Scalar(20, 200, 90))));
        EditSnapshot e;
        e.applied.watermark_applied = e.applied.watermark_image = e.applied.watermark_image_loaded = true;
        e.applied.watermark_picture = PictureFileToMat(CString::FromUtf8(mark.c_str()));
        ASSERT_EQ(e.applied.watermark_picture.size(), cv::Size(s.width, s.height)) << what;
        e.applied.watermark_opacity = 50;
        e.applied.watermark_box = {10, 10, 80, 60};
        e.applied.effects_applied = true;
        e.applied.colour.brightness = 20;
        {
          FrameRoadState state;
          state.folder = dir.dir();
          const FrameRoadResult r = player_frame_road(frame, e, state);
          EXPECT_TRUE(r.wrote_frame && r.wrote_play) << what;
        }
        e.applied.watermark_picture.release();
        ExpectIntact(what + " frame road");
      }
      av_frame_free(&frame);
    }
  }
}

// A row's thumbnail and the Trim strip, read from clips of each size.
TEST_F(PictureGuard, TheRowThumbnailAndTheTrimStripStayInsideTheirBuffers) {
  testmedia::TempDir dir;
  for (const Size s : kSizes) {
    if (s.width < 16 || s.height < 16) continue;  // the clip maker's smallest
    testmedia::MediaSpec spec;
    spec.path = dir.path(Name(s) + ".mkv");
    spec.width = s.width;
    spec.height = s.height;
    spec.duration = 1.0;
    spec.frame_rate = {4, 1};
    spec.audio = false;
    // Any size: a lossless codec that takes odd ones.
    spec.video_codec = "ffv1";
    spec.pixel_format = "yuv420p";
    std::string error;
    ASSERT_TRUE(testmedia::make_media(spec, &error)) << Name(s) << ": " << error;
    const std::string strip = dir.path("strip " + Name(s));
    std::filesystem::create_directories(strip);
    orv::loader::GrabPlan plan;
    plan.seconds = {0};
    plan.folder = CString::FromUtf8(strip.c_str());
    plan.thumbnail = CString::FromUtf8(dir.path("thumb " + Name(s) + ".png").c_str());
    plan.threads = 1;
    const orv::loader::GrabOutcome got = orv::loader::GrabFrames(CString::FromUtf8(spec.path.c_str()), plan, {});
    EXPECT_TRUE(got.thumbnail) << Name(s);
    EXPECT_EQ(got.stripFrames, 1) << Name(s);
    EXPECT_EQ(cv::imread(dir.path("thumb " + Name(s) + ".png")).size(), cv::Size(309, 210)) << Name(s);
    ExpectIntact(Name(s) + " thumbnail and strip");
  }
}

}  // namespace
