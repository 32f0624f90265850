#include "player/padded_picture.h"

#include <numeric>

namespace orv::player {

cv::Mat padded_picture(cv::Size size, int type) {
  if (size.width <= 0 || size.height <= 0) return {};
  const size_t pixel = CV_ELEM_SIZE(type);
  // A row of the block holds whole pixels and starts on the alignment.
  const size_t unit = std::lcm(pixel, static_cast<size_t>(kPictureAlign));
  const size_t row = (static_cast<size_t>(size.width) * pixel + kPictureRowSlack + unit - 1) / unit * unit;
  // OpenCV's own allocation starts on 64 bytes.
  cv::Mat block(size.height + 1, static_cast<int>(row / pixel), type);
  return block(cv::Rect(0, 0, size.width, size.height));
}

}  // namespace orv::player
