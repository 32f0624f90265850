// What decoding alone costs a file's film strip, with nothing of the program:
// F_exact, the pictures a frame-exact strip needs (for each strip time, from
// the key frame before it up to its picture, a key frame's group once for
// all the times in it, pictures nothing refers to skipped), and F_full,
// every picture once. Both on one thread, the file's packets read into
// memory first, so only the decoding is timed.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace orv::bench {

struct DecodeFloor {
  bool ok = false;
  double exactCpu = 0, fullCpu = 0;  // thread CPU seconds
  int exactPictures = 0, fullPictures = 0;
};

inline double ThreadCpuNow() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// `seconds`: the strip times, from the file's start. F_full only with `full`.
inline DecodeFloor MeasureDecodeFloor(const std::string& path, const std::vector<int>& seconds, bool full) {
  DecodeFloor floor;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return floor;
  std::vector<AVPacket*> packets;
  AVCodecContext* dec = nullptr;
  AVFrame* frame = av_frame_alloc();
  const int v = avformat_find_stream_info(fmt, nullptr) >= 0
                    ? av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                    : -1;
  const AVCodec* codec = v >= 0 ? avcodec_find_decoder(fmt->streams[v]->codecpar->codec_id) : nullptr;
  auto open = [&] {
    avcodec_free_context(&dec);
    dec = avcodec_alloc_context3(codec);
    if (!dec || avcodec_parameters_to_context(dec, fmt->streams[v]->codecpar) < 0) return false;
    dec->pkt_timebase = fmt->streams[v]->time_base;
    dec->thread_count = 1;
    return avcodec_open2(dec, codec, nullptr) >= 0;
  };
  auto take = [&](int& count) {
    while (avcodec_receive_frame(dec, frame) == 0) {
      ++count;
      av_frame_unref(frame);
    }
  };
  if (codec && frame) {
    AVPacket* p = av_packet_alloc();
    while (p && av_read_frame(fmt, p) >= 0) {
      if (p->stream_index != v) {
        av_packet_unref(p);
        continue;
      }
      packets.push_back(p);
      p = av_packet_alloc();
    }
    av_packet_free(&p);
    const AVRational tb = fmt->streams[v]->time_base;
    const int64_t start = fmt->start_time == AV_NOPTS_VALUE ? 0 : fmt->start_time;
    // Each time's picture (the first shown at or after it), and the key
    // frame before it in decoding order that is shown no later.
    std::vector<std::pair<size_t, size_t>> groups;  // key, last packet wanted
    std::vector<bool> wanted(packets.size(), false);
    for (int second : seconds) {
      const int64_t at = av_rescale_q(second * static_cast<int64_t>(AV_TIME_BASE) + start, AV_TIME_BASE_Q, tb);
      size_t target = packets.size();
      for (size_t i = 0; i < packets.size(); ++i)
        if (packets[i]->pts != AV_NOPTS_VALUE && packets[i]->pts >= at &&
            (target == packets.size() || packets[i]->pts < packets[target]->pts))
          target = i;
      if (target == packets.size()) continue;
      size_t key = target + 1;
      for (size_t i = target + 1; i-- > 0;)
        if ((packets[i]->flags & AV_PKT_FLAG_KEY) && packets[i]->pts <= packets[target]->pts) {
          key = i;
          break;
        }
      if (key > target) key = 0;
      wanted[target] = true;
      auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& k) { return k.first == key; });
      if (g == groups.end()) groups.emplace_back(key, target);
      else g->second = std::max(g->second, target);
    }
    std::sort(groups.begin(), groups.end());
    if (open()) {
      const double before = ThreadCpuNow();
      for (const auto& [key, last] : groups) {
        avcodec_flush_buffers(dec);
        for (size_t i = key; i <= last; ++i) {
          dec->skip_frame = wanted[i] ? AVDISCARD_DEFAULT : AVDISCARD_NONREF;
          if (avcodec_send_packet(dec, packets[i]) >= 0) take(floor.exactPictures);
        }
        avcodec_send_packet(dec, nullptr);
        take(floor.exactPictures);
      }
      floor.exactCpu = ThreadCpuNow() - before;
      floor.ok = true;
    }
    if (full && open()) {
      const double before = ThreadCpuNow();
      for (AVPacket* p : packets)
        if (avcodec_send_packet(dec, p) >= 0) take(floor.fullPictures);
      avcodec_send_packet(dec, nullptr);
      take(floor.fullPictures);
      floor.fullCpu = ThreadCpuNow() - before;
    }
  }
  for (AVPacket*& p : packets) av_packet_free(&p);
  av_frame_free(&frame);
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  return floor;
}

}  // namespace orv::bench
