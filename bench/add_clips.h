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

// The clips of the add benchmarks: footage like a user's, in sets that
// differ by how often a key frame may come and whether B pictures are
// forced on. A set is thirty 10 s 720p30 clips at 4 Mb/s and five 60 s
// 1080p30 clips at 8 Mb/s, named "<set>-s01.mp4"... and "<set>-l01.mp4"...
// Grain makes such clips slow to encode, so a few per set are made (each of
// its own seed) and the rest are copies of them: files of their own on disk
// and in the page cache, not links.
struct ClipSet {
  std::string name;   // "k30": the file names' stem and the set's key
  std::string title;  // for the tables
  std::string codec;  // "libx264" or "libx265"
  int keyEvery = 250;  // a key frame at most every this many pictures
  bool forcedB = false;
  bool filmOfIssue55 = false;  // the earlier film set: no B, no scene cuts, VBR
};

inline std::vector<ClipSet> ClipSets() {
  return {
      {"k30", "x264, key ≤ 30", "libx264", 30, false, false},
      {"k60", "x264, key ≤ 60", "libx264", 60, false, false},
      {"k250", "x264, key ≤ 250", "libx264", 250, false, false},
      {"b60", "x264 B forced, key 60", "libx264", 60, true, false},
      {"b250", "x264 B forced, key 250", "libx264", 250, true, false},
      {"h30", "x265, key ≤ 30", "libx265", 30, false, false},
      {"h60", "x265, key ≤ 60", "libx265", 60, false, false},
      {"h250", "x265, key ≤ 250", "libx265", 250, false, false},
      {"film", "earlier film set (no B, no scene cuts, key 250)", "libx264", 250, false, true},
  };
}

// The sets run when none is asked for.
inline std::vector<std::string> DefaultSets() { return {"k30", "k60", "k250", "b60"}; }

inline const ClipSet* FindSet(const std::string& name) {
  static const std::vector<ClipSet> sets = ClipSets();
  for (const ClipSet& s : sets)
    if (s.name == name) return &s;
  return nullptr;
}

// One clip of a set: a grainy pattern at constant bit rate (x264's CBR with
// its filler, x265 under a buffer of one second), AAC.
inline bool MakeSetClip(const ClipSet& set, const std::string& path, int width, int height, double seconds,
                        int64_t bitRate, uint32_t seed, std::string* error) {
  if (set.filmOfIssue55) return MakeFilmClip(path, width, height, seconds, bitRate, seed, error);
  testmedia::MediaSpec spec;
  spec.path = path;
  spec.duration = seconds;
  spec.width = width;
  spec.height = height;
  spec.frame_rate = AVRational{30, 1};
  spec.video_codec = set.codec;
  spec.video_bit_rate = bitRate;
  spec.gop = set.keyEvery;
  const std::string rate = std::to_string(bitRate / 1000);
  if (set.codec == "libx265") {
    spec.video_options = {{"preset", "medium"},
                          {"x265-params", "log-level=error:vbv-maxrate=" + rate + ":vbv-bufsize=" + rate}};
  } else {
    // x264's own choice (b-adapt 1) puts no B picture in grain; forced,
    // every run of three between references is B. Its scene-cut test takes
    // every grainy picture for a cut, and a cut is never B: forced B has
    // it off.
    spec.video_options = {{"preset", "veryfast"},
                          {"maxrate", std::to_string(bitRate)},
                          {"bufsize", std::to_string(bitRate)},
                          {"x264-params", set.forcedB ? "nal-hrd=cbr:bframes=3:b-adapt=0:scenecut=0" : "nal-hrd=cbr"}};
  }
  // About 12 % of the range as grain, new in every picture.
  spec.grain = 15;
  spec.grain_seed = seed;
  spec.tone_hz = 220.0 + 10.0 * static_cast<double>(seed % 50);
  spec.audio_bit_rate = 128000;
  return testmedia::make_media(spec, error);
}

struct FilmClip {
  std::string name;
  int width, height;
  double seconds;
  int64_t bitRate;
  uint32_t seed;
  std::string copyOf;  // empty: made
};

// A set's clips: "<set>-s01.mp4"... (10 s 720p) and "<set>-l01.mp4"...
// (60 s 1080p); the earlier film set keeps its names ("f01.mp4", "g01.mp4").
inline std::vector<FilmClip> ClipsOf(const ClipSet& set) {
  constexpr int kMade720 = 3, kMade1080 = 1;
  std::vector<FilmClip> clips;
  char name[32], source[32];
  const bool film = set.filmOfIssue55;
  const char* stem = set.name.c_str();
  // Each set's seeds of their own: no two sets share a picture.
  uint32_t base = 0;
  for (const char c : set.name) base = base * 31 + static_cast<uint8_t>(c);
  base = film ? 0 : base % 10000 * 200;
  for (int i = 1; i <= 30; ++i) {
    if (film) {
      std::snprintf(name, sizeof(name), "f%02d.mp4", i);
      std::snprintf(source, sizeof(source), "f%02d.mp4", (i - 1) % kMade720 + 1);
    } else {
      std::snprintf(name, sizeof(name), "%s-s%02d.mp4", stem, i);
      std::snprintf(source, sizeof(source), "%s-s%02d.mp4", stem, (i - 1) % kMade720 + 1);
    }
    clips.push_back({name, 1280, 720, 10.0, 4000000, base + static_cast<uint32_t>(i), i > kMade720 ? source : ""});
  }
  for (int i = 1; i <= 5; ++i) {
    if (film) {
      std::snprintf(name, sizeof(name), "g%02d.mp4", i);
      std::snprintf(source, sizeof(source), "g%02d.mp4", (i - 1) % kMade1080 + 1);
    } else {
      std::snprintf(name, sizeof(name), "%s-l%02d.mp4", stem, i);
      std::snprintf(source, sizeof(source), "%s-l%02d.mp4", stem, (i - 1) % kMade1080 + 1);
    }
    clips.push_back({name, 1920, 1080, 60.0, 8000000, base + 100 + static_cast<uint32_t>(i), i > kMade1080 ? source : ""});
  }
  return clips;
}

// The earlier film set (issue 55's), kept as an option.
inline std::vector<FilmClip> FilmSet() { return ClipsOf(*FindSet("film")); }

// Makes the set's clips missing from dir whose size is one of `sizes`
// ('s' 720p, 'l' 1080p), each under a temporary name first, so a run cut
// short leaves no half clip.
inline bool MakeClipSet(const ClipSet& set, const std::string& dir, std::string* error, const std::string& sizes = "sl") {
  for (const FilmClip& c : ClipsOf(set)) {
    if (sizes.find(c.width == 1280 ? 's' : 'l') == std::string::npos) continue;
    const std::string path = dir + "/" + c.name, part = path + ".part.mp4";
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
      std::fclose(f);
      continue;
    }
    std::fprintf(stderr, "making %s ...\n", path.c_str());
    bool made = false;
    if (c.copyOf.empty()) {
      made = MakeSetClip(set, part, c.width, c.height, c.seconds, c.bitRate, c.seed, error);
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

// The earlier film set's clips missing from dir whose name starts with one
// of `stems` ('f' 720p, 'g' 1080p).
inline bool MakeFilmSet(const std::string& dir, std::string* error, const std::string& stems = "fg") {
  std::string sizes;
  if (stems.find('f') != std::string::npos) sizes += 's';
  if (stems.find('g') != std::string::npos) sizes += 'l';
  return MakeClipSet(*FindSet("film"), dir, error, sizes);
}

}  // namespace orv::bench
