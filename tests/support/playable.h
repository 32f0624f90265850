// Reading an output back as a phone or browser would: its picture format,
// the codec's profile, and GStreamer's own decoders reading it to its end.
#pragma once

#include <string>
#include <vector>

#include "tests/support/x11_session.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace orv::test::playable {

// What a player needs of a video stream: its picture format, the codec's
// profile, and the container it is in.
struct Picture {
  bool opened = false;
  std::string container, codec, pixels;
  int profile = FF_PROFILE_UNKNOWN;
  int depth = 0;
  int chromaW = -1, chromaH = -1;
};

inline Picture PictureOf(const std::string& path) {
  Picture p;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return p;
  if (avformat_find_stream_info(fmt, nullptr) >= 0) {
    p.container = fmt->iformat->name;
    const int i = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (i >= 0) {
      const AVCodecParameters* par = fmt->streams[i]->codecpar;
      p.opened = true;
      p.codec = avcodec_get_name(par->codec_id);
      p.profile = par->profile;
      const auto format = static_cast<AVPixelFormat>(par->format);
      if (const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format)) {
        p.pixels = desc->name;
        p.depth = desc->comp[0].depth;
        p.chromaW = desc->log2_chroma_w;
        p.chromaH = desc->log2_chroma_h;
      }
    }
  }
  avformat_close_input(&fmt);
  return p;
}

// Profiles every phone, browser and hardware decoder plays.
inline bool PlayableProfile(const Picture& p) {
  if (p.codec == "h264")
    return p.profile == FF_PROFILE_H264_BASELINE || p.profile == FF_PROFILE_H264_CONSTRAINED_BASELINE ||
           p.profile == FF_PROFILE_H264_MAIN || p.profile == FF_PROFILE_H264_HIGH;
  if (p.codec == "hevc") return p.profile == FF_PROFILE_HEVC_MAIN;
  if (p.codec == "vp9") return p.profile == FF_PROFILE_VP9_0;
  return true;
}

// The demuxer GStreamer needs for a container ("" when it has none of its own).
inline const char* GstDemuxerFor(const std::string& container) {
  if (container.find("mp4") != std::string::npos) return "qtdemux";
  if (container.find("matroska") != std::string::npos) return "matroskademux";
  if (container == "avi") return "avidemux";
  if (container == "flv") return "flvdemux";
  if (container == "asf") return "asfdemux";
  if (container == "mpeg") return "mpegpsdemux";
  return "";
}

inline bool GstHas(const char* element) {
  const pid_t pid = orv::test::Spawn({"gst-inspect-1.0", "--exists", element}, {});
  const int status = pid > 0 ? orv::test::WaitForExit(pid) : -1;
  return status == 0;
}

// gst-launch-1.0 decoding every file to its end (one pipeline each, in one
// process); true when it ends with EOS.
inline bool GstDecodes(const std::vector<std::string>& files) {
  std::vector<std::string> argv{"gst-launch-1.0", "-q"};
  for (const std::string& f : files)
    argv.insert(argv.end(), {"filesrc", "location=" + f, "!", "decodebin", "!", "fakesink"});
  const pid_t pid = orv::test::Spawn(argv, {});
  return pid > 0 && orv::test::WaitForExit(pid, 300000) == 0;
}

// Whether the file plays where the user meant it to: 8-bit 4:2:0 pictures in
// a profile every player takes, decoded by GStreamer to its end (that part
// only where GStreamer and the container's demuxer are installed).
inline ::testing::AssertionResult PlaysOnDevices(const std::string& path) {
  const Picture p = PictureOf(path);
  if (!p.opened) return ::testing::AssertionFailure() << path << ": no video";
  if (p.depth != 8 || p.chromaW != 1 || p.chromaH != 1)
    return ::testing::AssertionFailure() << path << ": pictures " << p.pixels;
  if (!PlayableProfile(p)) return ::testing::AssertionFailure() << path << ": " << p.codec << " profile " << p.profile;
  const char* demuxer = GstDemuxerFor(p.container);
  if (OnPath("gst-launch-1.0") && OnPath("gst-inspect-1.0") && *demuxer && GstHas(demuxer) && !GstDecodes({path}))
    return ::testing::AssertionFailure() << path << ": GStreamer does not decode it to its end";
  return ::testing::AssertionSuccess();
}

}  // namespace orv::test::playable
