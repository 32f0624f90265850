// What the add-files benchmarks share: the clips they add and how their
// figures are summed up.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/testmedia/testmedia.h"

namespace orv::bench {

struct Stats {
  double median = 0, min = 0, max = 0;
};

inline Stats Of(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  s.min = v.front();
  s.max = v.back();
  return s;
}

// "median (min–max)", three decimals.
inline std::string Text(const Stats& s) {
  char buf[96];
  std::snprintf(buf, sizeof(buf), "%.3f (%.3f–%.3f)", s.median, s.min, s.max);
  return buf;
}

// An ordinary camera-like clip: H.264 4:2:0 at preset veryfast, 25 fps, a
// key frame every 250 pictures, AAC.
inline bool MakeAddClip(const std::string& path, int width, int height, double seconds, std::string* error) {
  testmedia::MediaSpec spec;
  spec.path = path;
  spec.duration = seconds;
  spec.width = width;
  spec.height = height;
  spec.video_codec = "libx264";
  spec.video_options = {{"preset", "veryfast"}};
  spec.gop = 250;
  return testmedia::make_media(spec, error);
}

}  // namespace orv::bench
