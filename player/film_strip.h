// The Trim tab's film strip: which of the loader's small frames it shows at a
// zoom level, and the strip image itself (one row of frames on black).
// Pure functions over OpenCV images and file names.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace orv::player {

inline constexpr int kStripHeight = 50;
// The widest strip the JPEG writer takes (wider ones are sampled down).
inline constexpr int kStripMaxWidth = 65500;
// Display pixels of the strip control: x 0..879 spans the file.
inline constexpr int kStripDisplayWidth = 879;

// The frame files of a strip folder (bmp, jpeg, gif, tif, png, any case;
// no folders, no hidden entries), as "0.jpeg", "1.png"...: for k from 0 to
// the count of image names - 1, the first name whose part before its first
// '.' is k. Empty when the folder cannot be read or holds no image.
std::vector<std::string> list_strip_frames(const std::string& folder);

// Frames skipped between two shown ones: n/16 from zoom 76, n/24 for 51..74,
// n/32 for 26..49, else 0 (every frame).
int strip_sampling_step(int frame_count, int zoom);
// The zoom level the Trim tab's timeline shows: 1 up to 24, 2 for 26..49,
// 3 for 51..74, 4 from 76; 0 (none) for 25, 50 and 75.
int strip_zoom_level(int zoom);
// The indices shown at a zoom: 0, then i + step + 1, the last frame once
// i + step passes the count; stops after the last frame.
std::vector<int> strip_sample(int frame_count, int zoom);
// At most `keep` of the indices, evenly spread, first and last kept.
std::vector<int> thin_sample(const std::vector<int>& indices, size_t keep);

// One image of `rows` rows (height / rows pixels each) of the frames, each
// scaled to its aspect, left to right on black 8-bit BGR (deeper frames
// scaled into 8 bits); empty frames and ones of 2 channels or more than 4 are
// skipped; empty when none is left.
cv::Mat ComposeFrameStrip(const std::vector<cv::Mat>& frames, int height, int rows);

// Reads the sampled frames of a folder (unreadable ones skipped) and
// composes the strip, 50 pixels high, sampled down to stay within the JPEG
// writer's width. Empty when nothing could be read.
cv::Mat build_film_strip(const std::string& folder, const std::vector<std::string>& frames, int zoom);

// The second of the file a strip pixel stands for: trunc(x / 879 * duration),
// x clamped to the strip.
int strip_x_to_seconds(int x, int duration);

}  // namespace orv::player
