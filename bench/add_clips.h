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

// A clip like a camera's: the pattern under film grain, H.264 4:2:0 at
// preset veryfast and a set bit rate (the grain keeps it spent), 30 fps,
// no B pictures, a key frame every 250 pictures, AAC. Clips of different
// seeds are different files.
inline bool MakeFilmClip(const std::string& path, int width, int height, double seconds, int64_t bitRate,
                         uint32_t seed, std::string* error) {
  testmedia::MediaSpec spec;
  spec.path = path;
  spec.duration = seconds;
  spec.width = width;
  spec.height = height;
  spec.frame_rate = AVRational{30, 1};
  spec.video_codec = "libx264";
  spec.video_options = {{"preset", "veryfast"}, {"bf", "0"}, {"sc_threshold", "0"}};
  spec.video_bit_rate = bitRate;
  spec.gop = 250;
  spec.grain = 10;
  spec.grain_seed = seed;
  spec.tone_hz = 220.0 + 10.0 * static_cast<double>(seed % 50);
  spec.audio_bit_rate = 128000;
  return testmedia::make_media(spec, error);
}

// The add benchmarks' default set, footage like a user's: thirty 10 s 720p
// clips at 4 Mb/s ("f01.mp4"...) and five 60 s 1080p clips at 8 Mb/s
// ("g01.mp4"...). Grain makes such clips slow to encode (minutes each), so
// a few are made and the rest are copies of them: files of their own on
// disk and in the page cache, not links.
struct FilmClip {
  std::string name;
  int width, height;
  double seconds;
  int64_t bitRate;
  uint32_t seed;
  std::string copyOf;  // empty: made
};

inline std::vector<FilmClip> FilmSet() {
  constexpr int kMade720 = 3, kMade1080 = 1;
  std::vector<FilmClip> set;
  char name[32], source[32];
  for (int i = 1; i <= 30; ++i) {
    std::snprintf(name, sizeof(name), "f%02d.mp4", i);
    std::snprintf(source, sizeof(source), "f%02d.mp4", (i - 1) % kMade720 + 1);
    set.push_back({name, 1280, 720, 10.0, 4000000, static_cast<uint32_t>(i), i > kMade720 ? source : ""});
  }
  for (int i = 1; i <= 5; ++i) {
    std::snprintf(name, sizeof(name), "g%02d.mp4", i);
    std::snprintf(source, sizeof(source), "g%02d.mp4", (i - 1) % kMade1080 + 1);
    set.push_back({name, 1920, 1080, 60.0, 8000000, static_cast<uint32_t>(100 + i), i > kMade1080 ? source : ""});
  }
  return set;
}

// Makes the set's clips missing from dir whose name starts with one of
// `stems` (each under a temporary name first, so a run cut short leaves no
// half clip).
inline bool MakeFilmSet(const std::string& dir, std::string* error, const std::string& stems = "fg") {
  for (const FilmClip& c : FilmSet()) {
    if (stems.find(c.name[0]) == std::string::npos) continue;
    const std::string path = dir + "/" + c.name, part = path + ".part.mp4";
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
      std::fclose(f);
      continue;
    }
    std::fprintf(stderr, "making %s ...\n", path.c_str());
    bool made = false;
    if (c.copyOf.empty()) {
      made = MakeFilmClip(part, c.width, c.height, c.seconds, c.bitRate, c.seed, error);
    } else if (std::FILE* in = std::fopen((dir + "/" + c.copyOf).c_str(), "rb")) {
      std::FILE* out = std::fopen(part.c_str(), "wb");
      std::vector<char> buf(1 << 20);
      size_t n = 0;
      made = out != nullptr;
      while (made && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0) made = std::fwrite(buf.data(), 1, n, out) == n;
      made = std::fclose(in) == 0 && made;
      made = out && std::fclose(out) == 0 && made;
      if (!made && error) *error = "cannot copy " + c.copyOf;
    }
    if (!made || std::rename(part.c_str(), path.c_str()) != 0) {
      std::remove(part.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace orv::bench
