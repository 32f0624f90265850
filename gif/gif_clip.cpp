#include "gif/gif_clip.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "app/job_outcome.h"
#include "app/jobs_common.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace orv::gif {

namespace {
// A clip that ends this close to the data's end is whole: the last
// picture's length is not always known.
constexpr double kEndSlack = 0.25;
}  // namespace

ClipReach CheckClipReach(const std::string& path, double start, double length) {
  ClipReach reach;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return reach;
  const int video = avformat_find_stream_info(fmt, nullptr) >= 0
                        ? av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                        : -1;
  if (video < 0) {
    avformat_close_input(&fmt);
    return reach;
  }
  reach.opened = true;
  const AVStream* st = fmt->streams[video];
  const double tb = av_q2d(st->time_base);
  // The picture stream's own length where the file gives one: a longer
  // sound track is no promise of pictures.
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
    reach.headerSeconds = static_cast<double>(st->duration) * tb;
  else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
    reach.headerSeconds = static_cast<double>(fmt->duration) / AV_TIME_BASE;
  const int64_t origin = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  const double until = start + length;
  const double frame = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? 1.0 / av_q2d(st->avg_frame_rate) : 0;
  // The engine seeks the same way; a seek it cannot take leaves it reading
  // from the file's start.
  if (start > 0) {
    int64_t ts = static_cast<int64_t>(start * AV_TIME_BASE);
    if (fmt->start_time != AV_NOPTS_VALUE) ts += fmt->start_time;
    if (avformat_seek_file(fmt, -1, INT64_MIN, ts, ts, 0) < 0) reach.seekable = false;
  }
  AVPacket* pkt = av_packet_alloc();
  while (pkt && av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == video) {
      const int64_t pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
      if (pts != AV_NOPTS_VALUE) {
        // A packet without a length lasts one frame of the stream's rate.
        const double lasts = pkt->duration > 0 ? static_cast<double>(pkt->duration) * tb : frame;
        const double end = static_cast<double>(pts - origin) * tb + lasts;
        if (end > reach.readEnd) reach.readEnd = end;
      }
    }
    av_packet_unref(pkt);
    if (reach.readEnd >= until) break;
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  reach.dataReaches = reach.readEnd + kEndSlack >= until;
  reach.reaches = reach.seekable && reach.dataReaches;
  return reach;
}

CString CutShortText(const CString& path) {
  const std::string file = path.ToUtf8();
  const ClipReach header = CheckClipReach(file, 0, 0);
  if (!header.opened || header.headerSeconds <= 0) return CString();
  const ClipReach whole = CheckClipReach(file, 0, header.headerSeconds);
  if (whole.reaches) return CString();
  return orv::jobs::FileNameOf(path) + L" is damaged or cut short: its pictures end at " +
         orv::jobs::ClockText(whole.readEnd) + L" of " + orv::jobs::ClockText(header.headerSeconds) + L".";
}

CString FailureLine(const CString& input, const CString& cause) {
  const CString cut = CutShortText(input);
  if (!cut.IsEmpty()) return cut;
  // The engine's own causes are written to follow "Failed: " in the result
  // list; a cause that starts with a file's name keeps it as it is.
  CString line = cause;
  for (const wchar_t* own : {L"the source is damaged", L"the conversion ended"})
    if (line.Find(own) == 0) line.SetAt(0, static_cast<wchar_t>(std::towupper(line[0])));
  return line;
}

int ScaledHeight(int width, int sourceWidth, int sourceHeight) {
  if (width <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return 0;
  return static_cast<int>((static_cast<long long>(width) * sourceHeight + sourceWidth / 2) / sourceWidth);
}

}  // namespace orv::gif
