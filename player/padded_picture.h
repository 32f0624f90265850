// Pictures that a library's vector code writes into. libswscale (and the
// codecs) write whole blocks of pixels: a row may run on past its last
// pixel, and the last row past the end of a buffer of exactly the
// picture's size. Such a picture is a view into a larger, aligned block.
#pragma once

#include <opencv2/core.hpp>

namespace orv::player {

// Every row starts on this many bytes.
inline constexpr int kPictureAlign = 64;
// Room after each row's last pixel, the most a library writes past it.
inline constexpr int kPictureRowSlack = 64;

// A picture of `size` and `type` whose rows start kPictureAlign-aligned and
// have at least kPictureRowSlack bytes after their pixels, with a spare
// row after the last: the part a library may write beyond the picture
// stays inside the block. Empty for an empty size.
cv::Mat padded_picture(cv::Size size, int type);

}  // namespace orv::player
