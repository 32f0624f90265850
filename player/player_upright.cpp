#include "player/upright.h"

#include <cmath>
#include <cstdint>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace orv::player {

int upright_quarter_turns(const AVStream* st) {
  if (!st) return 0;
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!matrix || size < 9 * sizeof(int32_t)) return 0;
  // The matrix holds the anticlockwise angle; the engine turns by its negation.
  double theta = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (!std::isfinite(theta)) return 0;
  theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
  // Within a degree of a quarter, as the engine picks its transpose and flips.
  for (int q = 1; q <= 3; ++q)
    if (std::fabs(theta - 90.0 * q) < 1.0) return q;
  return 0;
}

void upright_size(const AVStream* st, int& width, int& height) {
  if (upright_quarter_turns(st) % 2 != 0) std::swap(width, height);
}

}  // namespace orv::player
