/*
 * Turns a folder of numbered frame pictures into one strip image for a timeline. list_strip_frames
 * puts the names in number order; build_film_strip picks indices for the zoom through
 * strip_sample, reads those pictures, thins them until their summed width fits the JPEG limit and
 * hands them to ComposeFrameStrip for scaling and joining. No state is kept between calls, and an
 * unreadable folder or picture leads to an empty or shorter result, not an error.
 */
#include "player/film_strip.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/sys/paths.h"

namespace orv::player {

namespace {

bool is_image_name(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  // The byte goes in as unsigned char because std::tolower is undefined for the negative values a
  // plain char can hold in non-ASCII names.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == "bmp" || ext == "jpeg" || ext == "gif" || ext == "tif" || ext == "png";
}

}  // namespace

std::vector<std::string> list_strip_frames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
  if (!dir) return {};
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;  // hidden, "." and ".."
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is listed too; an entry that
    // vanished since readdir is skipped.
    if (::stat(orv::platform::join_path(folder, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (is_image_name(name)) names.push_back(name);
  }
  ::closedir(dir);
  // The first name (in listing order) for each number before the first '.'.
  std::map<std::string, std::string> by_stem;
  // emplace leaves an existing key alone, which is what makes the first listed of "4.png" and
  // "4.jpeg" win.
  for (const std::string& name : names) by_stem.emplace(name.substr(0, name.find('.')), name);
  std::vector<std::string> frames;
  // Counting k up puts 2 before 10, which sorting the names as text would not. Gaps are passed
  // over, and a number at or above the count is dropped: with 0, 1 and 5 present, k ends at 2.
  // "007" is not found either, as to_string writes no leading zeros.
  for (size_t k = 0; k < names.size(); ++k) {
    const auto it = by_stem.find(std::to_string(k));
    if (it != by_stem.end()) frames.push_back(it->second);
  }
  return frames;
}

// The divisions truncate: at zoom 80, 100 frames give a step of 6, and fewer than 16 give 0, so a
// short strip shows every frame.
int strip_sampling_step(int n, int zoom) {
  if (n <= 0) return 0;
  if (zoom >= 76) return n / 16;
  if (zoom >= 51 && zoom <= 74) return n / 24;
  if (zoom >= 26 && zoom <= 49) return n / 32;
  return 0;
}

int strip_zoom_level(int zoom) {
  if (zoom <= 24) return 1;
  if (zoom >= 26 && zoom <= 49) return 2;
  if (zoom >= 51 && zoom <= 74) return 3;
  if (zoom >= 76) return 4;
  return 0;
}

// With n 100 and zoom 80 the step is 6: the indices run 0, 7, 14 up to 98, then 98 + 6 passes 100
// and 99 closes the list.
std::vector<int> strip_sample(int n, int zoom) {
  std::vector<int> out;
  const int k = strip_sampling_step(n, zoom);
  for (int i = 0; i >= 0 && i < n;) {
    out.push_back(i);
    // Without this exit a step of 2 or more would loop for ever, since from n - 1 the next line
    // lands on n - 1 again.
    if (i == n - 1) break;
    i = (i + k > n) ? n - 1 : i + k + 1;
  }
  return out;
}

std::vector<int> thin_sample(const std::vector<int>& indices, size_t keep) {
  if (indices.size() <= keep) return indices;
  if (keep == 0) return {};
  // The spread below divides by keep - 1, so a single kept index needs its own case.
  if (keep == 1) return {indices.front()};
  std::vector<int> out;
  out.reserve(keep);
  // Ten indices with keep 4 take positions 0, 3, 6 and 9.
  for (size_t j = 0; j < keep; ++j) out.push_back(indices[j * (indices.size() - 1) / (keep - 1)]);
  return out;
}

cv::Mat ComposeFrameStrip(const std::vector<cv::Mat>& input, int height, int rows) {
  std::vector<cv::Mat> frames;
  for (const cv::Mat& f : input) {
    const int c = f.channels();
    if (f.empty() || f.rows <= 0 || f.cols <= 0 || (c != 1 && c != 3 && c != 4)) continue;
    if (f.depth() == CV_8U) {
      frames.push_back(f);
      continue;
    }
    // A deeper picture is scaled into 8 bits, not clipped white.
    const double scale = f.depth() == CV_16U ? 1.0 / 257 : (f.depth() == CV_32F || f.depth() == CV_64F) ? 255.0 : 1.0;
    // The factor 1 / 257 takes 65535 to exactly 255; floating-point frames are taken to run from 0
    // to 1.
    cv::Mat eight;
    f.convertTo(eight, CV_MAKETYPE(CV_8U, c), scale);
    frames.push_back(std::move(eight));
  }
  const int n = static_cast<int>(frames.size());
  if (n == 0 || height <= 0 || rows <= 0) return {};
  rows = std::min(rows, n);
  // Rounded up, so 7 frames in 3 rows sit as 3, 3 and 1.
  const int per_row = (n + rows - 1) / rows;
  const int h = height / rows;
  if (h <= 0) return {};
  std::vector<int> widths;
  for (const cv::Mat& f : frames)
    widths.push_back(std::max(1, static_cast<int>(std::ceil(static_cast<double>(h) * f.cols / f.rows))));
  int canvas_width = 0;
  for (int start = 0; start < n; start += per_row) {
    int sum = 0;
    for (int j = start; j < std::min(n, start + per_row); ++j) sum += widths[static_cast<size_t>(j)];
    canvas_width = std::max(canvas_width, sum);
  }
  // As wide as the widest row; shorter rows, and the pixels height / rows leaves over, stay black.
  cv::Mat canvas(height, canvas_width, CV_8UC3, cv::Scalar::all(0));
  for (int j = 0; j < n; ++j) {
    const int row = j / per_row;
    int x = 0;
    for (int i = row * per_row; i < j; ++i) x += widths[static_cast<size_t>(i)];
    cv::Mat bgr;
    const cv::Mat& f = frames[static_cast<size_t>(j)];
    if (f.channels() == 1)
      cv::cvtColor(f, bgr, cv::COLOR_GRAY2BGR);
    else if (f.channels() == 4)
      cv::cvtColor(f, bgr, cv::COLOR_BGRA2BGR);
    else
      bgr = f;
    cv::Mat scaled;
    cv::resize(bgr, scaled, cv::Size(widths[static_cast<size_t>(j)], h), 0, 0, cv::INTER_LINEAR);
    if (scaled.type() != canvas.type()) scaled.convertTo(scaled, canvas.type());
    scaled.copyTo(canvas(cv::Rect(x, row * h, scaled.cols, scaled.rows)));
  }
  return canvas;
}

cv::Mat build_film_strip(const std::string& folder, const std::vector<std::string>& names, int zoom) {
  try {
    std::vector<int> sample = strip_sample(static_cast<int>(names.size()), zoom);
    std::vector<cv::Mat> frames;
    int widest = 1;
    for (int i : sample) {
      cv::Mat f = cv::imread(orv::platform::join_path(folder, names[static_cast<size_t>(i)]), cv::IMREAD_COLOR);
      if (f.empty() || f.rows <= 0) continue;  // unreadable: skipped
      // Must match the width ComposeFrameStrip computes for one row, or the limit below no longer
      // holds. A 260 x 146 frame at height 50 gives 89.04, rounded up to 90.
      widest = std::max(widest, static_cast<int>(std::ceil(static_cast<double>(kStripHeight) * f.cols / f.rows)));
      frames.push_back(std::move(f));
    }
    // Sampled down to what the JPEG writer can take.
    const size_t fit = static_cast<size_t>(kStripMaxWidth / widest);
    // No frame is wider than widest, so fit of them cannot pass the limit: with widest 90, fit is
    // 727. A picture so wide that fit is 0 leaves the strip empty.
    if (frames.size() > fit) {
      std::vector<int> all(frames.size());
      for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
      std::vector<cv::Mat> kept;
      for (int i : thin_sample(all, fit)) kept.push_back(frames[static_cast<size_t>(i)]);
      frames.swap(kept);
    }
    return ComposeFrameStrip(frames, kStripHeight, 1);
  } catch (...) {
    return {};
  }
}

int strip_x_to_seconds(int x, int duration) {
  x = std::clamp(x, 0, kStripDisplayWidth);
  // For a 600 second file, pixel 440 gives 300.3, cut to 300, and pixel 879 gives the full 600.
  return static_cast<int>(static_cast<double>(x) / kStripDisplayWidth * duration);
}

}  // namespace orv::player
