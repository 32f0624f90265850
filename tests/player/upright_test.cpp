// The turn that stands a stream upright, read from its display matrix by the
// engine's rule: within a degree of a quarter, else no turn of the size.
#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include "player/upright.h"

namespace {

TEST(Upright, QuarterTurnsAndSizesByTheMatrixAngle) {
  struct Case {
    const char* name;
    bool matrix;
    double angle;  // as given to av_display_rotation_set
    int turns, width, height;
  } cases[] = {
      {"no matrix", false, 0, 0, 640, 360},
      {"no turn", true, 0, 0, 640, 360},
      {"90", true, 90, 1, 360, 640},
      {"-90", true, -90, 3, 360, 640},
      {"half turn", true, 180, 2, 640, 360},
      {"270 is -90", true, 270, 3, 360, 640},
      {"within a degree of 90", true, 89.5, 1, 360, 640},
      {"a free angle keeps the size", true, 45, 0, 640, 360},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AVFormatContext* fmt = avformat_alloc_context();
    ASSERT_NE(fmt, nullptr);
    AVStream* st = avformat_new_stream(fmt, nullptr);
    ASSERT_NE(st, nullptr);
    if (c.matrix) {
      uint8_t* sd = av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
      ASSERT_NE(sd, nullptr);
      av_display_rotation_set(reinterpret_cast<int32_t*>(sd), c.angle);
    }
    int w = 640, h = 360;
    orv::player::upright_size(st, w, h);
    EXPECT_EQ(orv::player::upright_quarter_turns(st), c.turns);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    avformat_free_context(fmt);
  }
  EXPECT_EQ(orv::player::upright_quarter_turns(nullptr), 0);
}

TEST(Upright, AMatrixThatIsNoRotationTurnsNothing) {
  AVFormatContext* fmt = avformat_alloc_context();
  AVStream* st = avformat_new_stream(fmt, nullptr);
  uint8_t* sd = av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
  std::memset(sd, 0, 9 * sizeof(int32_t));  // all zero: no angle at all
  int w = 640, h = 360;
  orv::player::upright_size(st, w, h);
  EXPECT_EQ(orv::player::upright_quarter_turns(st), 0);
  EXPECT_EQ(w, 640);
  avformat_free_context(fmt);
}

}  // namespace
