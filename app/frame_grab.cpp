#include "app/frame_grab.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "app/jobs_common.h"
#include "app/kept_openings.h"
#include "player/padded_picture.h"
#include "player/snapshot.h"
#include "player/upright.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace orv::loader {

namespace {

constexpr int kThumbWidth = 309, kThumbHeight = 210;
constexpr int kStripWidth = 64, kStripHeight = 36;

// Written under a temporary name, then renamed: a reader never sees half a
// picture, and a failed write leaves nothing behind.
bool WritePublished(const CString& target, const std::function<bool(const std::string&)>& write) {
  const std::string final = target.ToUtf8();
  const std::string temporary = final + ".part";
  if (!write(temporary) || std::rename(temporary.c_str(), final.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// The row's box: a landscape picture fills it, a portrait one keeps its
// shape between black bars rather than being stretched wide.
cv::Mat ThumbnailPicture(const cv::Mat& bgr) {
  cv::Mat small;
  if (bgr.rows > bgr.cols) {
    const auto span = orv::player::letterbox_span(cv::Size(kThumbWidth, kThumbHeight),
                                                  static_cast<double>(bgr.cols) / bgr.rows, 0.0);
    small = cv::Mat(kThumbHeight, kThumbWidth, bgr.type(), cv::Scalar::all(0));
    cv::Mat picture = small(cv::Rect(span.left, span.top, span.width, span.height));
    cv::resize(bgr, picture, picture.size(), 0, 0, cv::INTER_AREA);
  } else {
    cv::resize(bgr, small, cv::Size(kThumbWidth, kThumbHeight), 0, 0, cv::INTER_LINEAR);
  }
  return small;
}

bool WriteThumbnailPng(const cv::Mat& small, const CString& target) {
  // OpenCV picks the writer by extension: the temporary name keeps ".png".
  const std::string final = target.ToUtf8();
  const std::string temporary = final + ".part.png";
  if (!cv::imwrite(temporary, small) || std::rename(temporary.c_str(), final.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// The play mark, read again only when the file changed: every row's picture
// has it.
cv::Mat PlayMark(const CString& path) {
  static std::mutex lock;
  static std::string read;
  static struct stat readStat {};
  static cv::Mat mark;
  if (path.IsEmpty()) return cv::Mat();
  const std::string name = path.ToUtf8();
  struct stat now {};
  if (::stat(name.c_str(), &now) != 0) return cv::Mat();
  std::lock_guard<std::mutex> hold(lock);
  if (name != read || now.st_ino != readStat.st_ino || now.st_dev != readStat.st_dev ||
      now.st_size != readStat.st_size || now.st_mtim.tv_sec != readStat.st_mtim.tv_sec ||
      now.st_mtim.tv_nsec != readStat.st_mtim.tv_nsec) {
    mark = cv::imread(name, cv::IMREAD_UNCHANGED);
    read = name;
    readStat = now;
  }
  return mark;
}

bool WriteMarkedPicture(cv::Mat image, const CString& mark, const CString& target) {
  if (image.empty() || image.type() != CV_8UC3) return false;
  const cv::Mat play = PlayMark(mark);
  if (!play.empty() && (play.channels() == 4 || play.channels() == 3)) {
    cv::Mat scaled;
    cv::resize(play, scaled, image.size(), 0, 0, cv::INTER_LINEAR);
    for (int y = 0; y < image.rows; ++y) {
      cv::Vec3b* out = image.ptr<cv::Vec3b>(y);
      const uchar* in = scaled.ptr<uchar>(y);
      for (int x = 0; x < image.cols; ++x, in += scaled.channels()) {
        const int alpha = scaled.channels() == 4 ? in[3] : 255;
        for (int c = 0; c < 3; ++c)
          out[x][c] = static_cast<uchar>((in[c] * alpha + out[x][c] * (255 - alpha) + 127) / 255);
      }
    }
  }
  std::vector<uchar> bmp;
  if (!cv::imencode(".bmp", image, bmp) || bmp.empty()) return false;
  return WritePublished(target, [&](const std::string& name) {
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(bmp.data(), 1, bmp.size(), out) == bmp.size();
    return std::fclose(out) == 0 && written;
  });
}

struct CodecContext {
  AVCodecContext* ctx = nullptr;
  CodecContext() = default;
  CodecContext(const CodecContext&) = delete;
  CodecContext& operator=(const CodecContext&) = delete;
  ~CodecContext() { avcodec_free_context(&ctx); }
};

struct Frame {
  AVFrame* f = av_frame_alloc();
  Frame() = default;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  ~Frame() { av_frame_free(&f); }
};

struct Packet {
  AVPacket* p = av_packet_alloc();
  Packet() = default;
  Packet(const Packet&) = delete;
  Packet& operator=(const Packet&) = delete;
  ~Packet() { av_packet_free(&p); }
};

struct packet_free {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

struct Scaler {
  SwsContext* sws = nullptr;
  Scaler() = default;
  Scaler(const Scaler&) = delete;
  Scaler& operator=(const Scaler&) = delete;
  ~Scaler() { sws_freeContext(sws); }
};

// The engine's pick of the video stream to grab from: the largest picture,
// the default one first; a cover picture only when nothing else is there.
int StripStreamOf(const AVFormatContext* fmt) {
  int best = -1;
  long long area = 0;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream* st = fmt->streams[i];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    long long score = static_cast<long long>(st->codecpar->width) * st->codecpar->height +
                      5000000LL * ((st->disposition & AV_DISPOSITION_DEFAULT) ? 1 : 0);
    if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) score = 1;
    if (score > area) {
      area = score;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// The image library's pick for the first frame: the first video stream.
int ThumbnailStreamOf(const AVFormatContext* fmt) {
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return static_cast<int>(i);
  return -1;
}

}  // namespace

// Pools by buffer size; a decoder's picture takes a buffer per plane.
struct PicturePools {
  std::mutex lock;
  std::vector<std::pair<size_t, AVBufferPool*>> bySize;
  PicturePools() = default;
  PicturePools(const PicturePools&) = delete;
  PicturePools& operator=(const PicturePools&) = delete;
  ~PicturePools() {
    // A buffer still out (a picture being written) frees itself later.
    for (auto& [size, pool] : bySize) av_buffer_pool_uninit(&pool);
  }
  AVBufferRef* Get(size_t size) {
    AVBufferPool* pool = nullptr;
    {
      std::lock_guard<std::mutex> hold(lock);
      for (auto& [s, p] : bySize)
        if (s == size) pool = p;
      if (!pool) {
        // Not zeroed: every picture's planes are written whole by the
        // decoder before they are read.
        pool = av_buffer_pool_init(size, av_buffer_alloc);
        if (!pool) return nullptr;
        bySize.emplace_back(size, pool);
      }
    }
    return av_buffer_pool_get(pool);
  }
};

std::shared_ptr<PicturePools> MakePicturePools() { return std::make_shared<PicturePools>(); }

namespace {

// The library's own layout of a decoded picture (its dimensions aligned as
// the decoder asks, each line aligned, padding past the end of each plane
// for the SIMD code), its planes from the shared pools.
int pooled_get_buffer(AVCodecContext* ctx, AVFrame* f, int flags) {
  auto* pools = static_cast<PicturePools*>(ctx->opaque);
  const AVPixelFormat format = static_cast<AVPixelFormat>(f->format);
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  if (!pools || !d || (d->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)) ||
      !(ctx->codec->capabilities & AV_CODEC_CAP_DR1) || f->width <= 0 || f->height <= 0)
    return avcodec_default_get_buffer2(ctx, f, flags);
  int w = f->width, h = f->height;
  int align[AV_NUM_DATA_POINTERS];
  avcodec_align_dimensions2(ctx, &w, &h, align);
  int lines[4] = {0, 0, 0, 0};
  for (bool unaligned = true; unaligned;) {
    if (av_image_fill_linesizes(lines, format, w) < 0) return avcodec_default_get_buffer2(ctx, f, flags);
    w += w & ~(w - 1);
    unaligned = false;
    for (int i = 0; i < 4; ++i) unaligned = unaligned || (align[i] && lines[i] % align[i]);
  }
  const ptrdiff_t strides[4] = {lines[0], lines[1], lines[2], lines[3]};
  size_t sizes[4] = {0, 0, 0, 0};
  if (av_image_fill_plane_sizes(sizes, format, h, strides) < 0) return avcodec_default_get_buffer2(ctx, f, flags);
  // As the library pads its own: 16 bytes and a SIMD register's alignment.
  constexpr size_t kPadding = 16 + 64 - 1;
  for (int i = 0; i < 4 && sizes[i] > 0; ++i) {
    f->buf[i] = pools->Get(sizes[i] + kPadding);
    if (!f->buf[i]) {
      for (int k = 0; k < i; ++k) av_buffer_unref(&f->buf[k]);
      return AVERROR(ENOMEM);
    }
    f->data[i] = f->buf[i]->data;
    f->linesize[i] = lines[i];
  }
  f->extended_data = f->data;
  return 0;
}

// One decoder on one stream of the open file, with what it has been fed.
class StreamDecoder {
 public:
  StreamDecoder(AVFormatContext* fmt, int stream) : fmt_(fmt), stream_(stream) {}

  // `par`: the stream's parameters as another opening of the file read them.
  // `pools`: where its pictures' buffers come from; none: its own.
  bool Open(int threads, const AVCodecParameters* par = nullptr, PicturePools* pools = nullptr) {
    const AVStream* st = fmt_->streams[stream_];
    if (!par) par = st->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return false;
    dec_.ctx = avcodec_alloc_context3(codec);
    if (!dec_.ctx || avcodec_parameters_to_context(dec_.ctx, par) < 0) return false;
    dec_.ctx->pkt_timebase = st->time_base;
    dec_.ctx->thread_count = threads;
    if (pools) {
      dec_.ctx->opaque = pools;
      dec_.ctx->get_buffer2 = pooled_get_buffer;
#if LIBAVCODEC_VERSION_MAJOR < 60
      // The pools are safe on a frame thread; unmarked, every picture's
      // set-up would be handed back to the reading thread.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
      dec_.ctx->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
    }
    return avcodec_open2(dec_.ctx, codec, nullptr) >= 0;
  }

  // The first picture shown, from a decoder fresh at the stream's start.
  // `alone`: nothing after it is wanted before the next seek. The first
  // picture shown is the earliest of the first (reorder delay + 1) in
  // decoding order, so the decoder hands it over once that one is in,
  // instead of decoding on until its reorder buffer fills.
  bool FirstPicture(AVFrame* out, AVPacket* pkt, bool alone) {
    if (!alone) return NextPicture(INT64_MIN, out, pkt);
    const int delay = std::max(0, fmt_->streams[stream_]->codecpar->video_delay);
    int64_t first = AV_NOPTS_VALUE;
    bool known = true;
    for (int seen = 0; seen <= delay;) {
      std::unique_ptr<AVPacket, packet_free> p(av_packet_alloc());
      if (!p || av_read_frame(fmt_, p.get()) < 0) break;
      if (p->stream_index != stream_) continue;
      // A start the decoder may pass over (no key frame, pictures to be
      // dropped, no times) is decoded the usual way.
      if (p->pts == AV_NOPTS_VALUE || (p->flags & AV_PKT_FLAG_DISCARD) || (seen == 0 && !(p->flags & AV_PKT_FLAG_KEY)))
        known = false;
      else if (first == AV_NOPTS_VALUE || p->pts < first)
        first = p->pts;
      ahead_.push_back(std::move(p));
      ++seen;
    }
    if (!known || first == AV_NOPTS_VALUE) return NextPicture(INT64_MIN, out, pkt);
    if (NextPicture(first, out, pkt, true)) return true;
    // Its picture was not handed over: from the start again, decoded on.
    const int64_t start = fmt_->start_time == AV_NOPTS_VALUE ? 0 : fmt_->start_time;
    if (avformat_seek_file(fmt_, -1, INT64_MIN, start, start, 0) < 0) return false;
    Reset();
    return NextPicture(INT64_MIN, out, pkt);
  }

  AVCodecContext* ctx() const { return dec_.ctx; }
  bool fed() const { return fed_; }
  // Told to hand over what it holds: nothing more is fed before a seek.
  bool drained() const { return draining_; }
  // The last NextPicture stopped at the key frame it was sought to: shown
  // after the wanted picture. Called again, it decodes on from that key.
  bool keyShownAfter() const { return keyShownAfter_; }
  int64_t lastDts() const { return lastDts_; }
  // The time of the last picture the decoder handed over since the seek.
  int64_t lastShown() const { return lastShown_; }
  // Pictures handed over, counted for the grab's figures.
  int received() const { return received_; }
  void ForgetReceived() { received_ = 0; }

  // After a seek of the file for the key frame `key` (AV_NOPTS_VALUE: as
  // the seek lands): nothing fed yet. A demuxer may land a group of
  // pictures early (the MP4 family's index gives decoding times, its seek
  // takes shown ones); the packets before the key frame are then passed
  // over unread by the decoder, as the key frame needs none of them.
  void Reset(int64_t key = AV_NOPTS_VALUE) {
    avcodec_flush_buffers(dec_.ctx);
    ahead_.clear();
    draining_ = false;
    fed_ = false;
    enterAt_ = key;
    lastDts_ = AV_NOPTS_VALUE;
    lastShown_ = AV_NOPTS_VALUE;
  }

  // Decodes on from where the file stands to the first picture at or after
  // target (stream time base; INT64_MIN takes the first picture at all).
  // Pictures before the target that nothing refers to are skipped, not
  // decoded. With `last`, nothing after this picture is wanted before the
  // next seek: once its packet is in, the decoder hands over what it holds
  // instead of decoding the pictures after it. False at the end of the
  // stream or on a decoder failure.
  bool NextPicture(int64_t target, AVFrame* out, AVPacket* pkt, bool last = false) {
    keyShownAfter_ = false;
    for (;;) {
      const int got = avcodec_receive_frame(dec_.ctx, out);
      if (got == 0) {
        const int64_t t = out->best_effort_timestamp;
        ++received_;
        lastShown_ = t;
        if (target == INT64_MIN || (t != AV_NOPTS_VALUE && t >= target)) return true;
        av_frame_unref(out);
        continue;
      }
      if (got != AVERROR(EAGAIN) || draining_) return false;
      if (!ahead_.empty()) {
        av_packet_move_ref(pkt, ahead_.front().get());
        ahead_.pop_front();
      } else if (av_read_frame(fmt_, pkt) < 0) {
        draining_ = true;
        avcodec_send_packet(dec_.ctx, nullptr);
        continue;
      }
      if (pkt->stream_index == stream_ && enterAt_ != AV_NOPTS_VALUE) {
        const bool key = pkt->flags & AV_PKT_FLAG_KEY;
        const int64_t at = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        const bool reached = (pkt->dts != AV_NOPTS_VALUE && pkt->dts >= enterAt_) ||
                             (pkt->pts != AV_NOPTS_VALUE && pkt->pts >= enterAt_);
        // Past the key frame without meeting it (packets not marked as the
        // index is): decoded on from there.
        const bool passed = !key && at != AV_NOPTS_VALUE && at > enterAt_;
        if ((key && reached) || passed) {
          enterAt_ = AV_NOPTS_VALUE;
          // A key frame decoded before the wanted picture but shown after
          // it (the MP4 family's index gives decoding times): the picture
          // hangs on an earlier key frame. Kept for a caller that has none.
          if (key && target != INT64_MIN && pkt->pts != AV_NOPTS_VALUE && pkt->pts > target) {
            keyShownAfter_ = true;
            std::unique_ptr<AVPacket, packet_free> kept(av_packet_alloc());
            if (kept) {
              av_packet_move_ref(kept.get(), pkt);
              ahead_.push_front(std::move(kept));
            }
            return false;
          }
        } else {
          av_packet_unref(pkt);
          continue;
        }
      }
      if (pkt->stream_index == stream_) {
        fed_ = true;
        if (pkt->dts != AV_NOPTS_VALUE) lastDts_ = pkt->dts;
        const bool before = target != INT64_MIN && pkt->pts != AV_NOPTS_VALUE && pkt->pts < target;
        dec_.ctx->skip_frame = before ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        // The wanted picture's own packet is in.
        const bool wanted = last && target != INT64_MIN && pkt->pts == target;
        // A damaged packet is passed over, as a player would.
        avcodec_send_packet(dec_.ctx, pkt);
        if (wanted) {
          draining_ = true;
          avcodec_send_packet(dec_.ctx, nullptr);
        }
      }
      av_packet_unref(pkt);
    }
  }

 private:
  AVFormatContext* fmt_;
  int stream_;
  CodecContext dec_;
  // Packets read ahead, fed before the file's next ones.
  std::deque<std::unique_ptr<AVPacket, packet_free>> ahead_;
  bool keyShownAfter_ = false;
  bool draining_ = false;
  bool fed_ = false;
  int64_t enterAt_ = AV_NOPTS_VALUE;
  int64_t lastDts_ = AV_NOPTS_VALUE;
  int64_t lastShown_ = AV_NOPTS_VALUE;
  int received_ = 0;
};

// The first picture in BGR at its own size, as the image library hands it
// over (bicubic conversion), stood upright and written as the thumbnail.
bool WriteThumbnailFrom(const AVFrame* f, int turns, const CString& target, Scaler& s, cv::Mat* written = nullptr) {
  if (f->width <= 0 || f->height <= 0) return false;
  // Kept from the last picture of the same size and format.
  s.sws = sws_getCachedContext(s.sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                               AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!s.sws) return false;
  cv::Mat bgr = orv::player::padded_picture(cv::Size(f->width, f->height), CV_8UC3);
  uint8_t* planes[4] = {bgr.data, nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(bgr.step[0]), 0, 0, 0};
  if (sws_scale(s.sws, f->data, f->linesize, 0, f->height, planes, strides) != f->height) return false;
  cv::Mat small = ThumbnailPicture(orv::player::upright(bgr, turns));
  if (!WriteThumbnailPng(small, target)) return false;
  if (written) *written = std::move(small);
  return true;
}

// The strip frames' scaler, kept while the pictures keep their size, format
// and range: setting one up for a large picture costs more than the scaling.
struct strip_scaler {
  Scaler s;
  int width = 0, height = 0;
  int outWidth = 0, outHeight = 0;
  AVPixelFormat from = AV_PIX_FMT_NONE, to = AV_PIX_FMT_NONE;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  AVColorRange outRange = AVCOL_RANGE_UNSPECIFIED;
};

SwsContext* strip_scaler_for(strip_scaler& c, const AVFrame* f, AVPixelFormat to, int outWidth, int outHeight) {
  const AVPixelFormat from = static_cast<AVPixelFormat>(f->format);
  if (c.s.sws && c.width == f->width && c.height == f->height && c.outWidth == outWidth &&
      c.outHeight == outHeight && c.from == from && c.to == to && c.range == f->color_range)
    return c.s.sws;
  sws_freeContext(c.s.sws);
  c.s.sws = sws_getContext(f->width, f->height, from, outWidth, outHeight, to, SWS_LANCZOS, nullptr, nullptr, nullptr);
  c.width = f->width;
  c.height = f->height;
  c.outWidth = outWidth;
  c.outHeight = outHeight;
  c.from = from;
  c.to = to;
  c.range = f->color_range;
  c.outRange = AVCOL_RANGE_UNSPECIFIED;
  if (c.s.sws && f->color_range != AVCOL_RANGE_UNSPECIFIED) {
    int *inv = nullptr, *table = nullptr, inFull = 0, outFull = 0, brightness = 0, contrast = 0, saturation = 0;
    sws_getColorspaceDetails(c.s.sws, &inv, &inFull, &table, &outFull, &brightness, &contrast, &saturation);
    inFull = f->color_range == AVCOL_RANGE_JPEG;
    sws_setColorspaceDetails(c.s.sws, inv, inFull, table, outFull, brightness, contrast, saturation);
    c.outRange = outFull ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  }
  return c.s.sws;
}

// The planes of `in` turned clockwise by `turns` quarters into `out`, whose
// buffers are of the turned size. Each plane's subsampling is the same both
// ways (4:2:0 or 4:4:4) when a quarter turn swaps the sides.
void TurnPlanes(const AVFrame* in, AVFrame* out, int turns) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(in->format));
  for (int p = 0; p < 3; ++p) {
    const int sx = p == 0 ? 0 : d->log2_chroma_w, sy = p == 0 ? 0 : d->log2_chroma_h;
    const int w = AV_CEIL_RSHIFT(in->width, sx), h = AV_CEIL_RSHIFT(in->height, sy);
    const uint8_t* src = in->data[p];
    uint8_t* dst = out->data[p];
    const int is = in->linesize[p], os = out->linesize[p];
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t v = src[y * is + x];
        if (turns == 1) dst[x * os + (h - 1 - y)] = v;
        else if (turns == 2) dst[(h - 1 - y) * os + (w - 1 - x)] = v;
        else dst[(w - 1 - x) * os + y] = v;
      }
  }
}

// A strip frame as the engine makes it from "-vf scale=64:36:flags=lanczos"
// into a JPEG picture: the same conversion, format and encoder settings. A
// picture the engine stands upright (`turns`) is scaled to the turned size
// and turned then: 64x36 pixels to move instead of the whole picture.
bool WriteStripFrame(const AVFrame* f, int turns, AVChromaLocation chroma, AVRational frameRate,
                     strip_scaler& scaler, const CString& target) {
  static const AVPixelFormat kFormats[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P,
                                           AV_PIX_FMT_NONE};
  const AVPixelFormat src = static_cast<AVPixelFormat>(f->format);
  const AVPixelFormat dst = avcodec_find_best_pix_fmt_of_list(kFormats, src, 0, nullptr);
  if (dst == AV_PIX_FMT_NONE || f->width <= 0 || f->height <= 0) return false;
  turns %= 4;
  const bool sideways = turns % 2 != 0;
  // 4:2:2 turned a quarter is no 4:2:2: the picture is turned in 4:4:4.
  const AVPixelFormat scaled = sideways && dst == AV_PIX_FMT_YUVJ422P ? AV_PIX_FMT_YUVJ444P : dst;
  const int scaledWidth = sideways ? kStripHeight : kStripWidth, scaledHeight = sideways ? kStripWidth : kStripHeight;

  SwsContext* sws = strip_scaler_for(scaler, f, scaled, scaledWidth, scaledHeight);
  if (!sws) return false;
  auto blank = [&](Frame& frame, AVPixelFormat format, int width, int height) {
    frame.f->format = format;
    frame.f->width = width;
    frame.f->height = height;
    if (av_frame_get_buffer(frame.f, 0) < 0) return false;
    if (f->color_range != AVCOL_RANGE_UNSPECIFIED) frame.f->color_range = scaler.outRange;
    return true;
  };
  Frame small;
  if (!blank(small, scaled, scaledWidth, scaledHeight)) return false;
  if (sws_scale(sws, f->data, f->linesize, 0, f->height, small.f->data, small.f->linesize) != scaledHeight)
    return false;
  if (turns != 0) {
    Frame turned;
    if (!blank(turned, scaled, kStripWidth, kStripHeight)) return false;
    TurnPlanes(small.f, turned.f, turns);
    av_frame_unref(small.f);
    av_frame_move_ref(small.f, turned.f);
  }
  if (scaled != dst) {
    Scaler back;
    back.sws = sws_getContext(kStripWidth, kStripHeight, scaled, kStripWidth, kStripHeight, dst, SWS_LANCZOS, nullptr,
                              nullptr, nullptr);
    Frame chromaHalved;
    if (!back.sws || !blank(chromaHalved, dst, kStripWidth, kStripHeight) ||
        sws_scale(back.sws, small.f->data, small.f->linesize, 0, kStripHeight, chromaHalved.f->data,
                  chromaHalved.f->linesize) != kStripHeight)
      return false;
    av_frame_unref(small.f);
    av_frame_move_ref(small.f, chromaHalved.f);
  }

  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (!codec) return false;
  // A new encoder per picture: its rate control would carry one picture's
  // bits over to the next.
  CodecContext enc;
  enc.ctx = avcodec_alloc_context3(codec);
  if (!enc.ctx) return false;
  enc.ctx->width = kStripWidth;
  enc.ctx->height = kStripHeight;
  enc.ctx->pix_fmt = dst;
  enc.ctx->time_base = av_inv_q(frameRate);
  enc.ctx->framerate = frameRate;
  // A quarter turn swaps the pixel's sides as the picture's.
  AVRational sar = f->sample_aspect_ratio;
  const int uprightWidth = sideways ? f->height : f->width, uprightHeight = sideways ? f->width : f->height;
  if (sar.num && sideways) sar = AVRational{sar.den, sar.num};
  if (sar.num) sar = av_mul_q(sar, AVRational{kStripHeight * uprightWidth, kStripWidth * uprightHeight});
  enc.ctx->sample_aspect_ratio = sar;
  enc.ctx->chroma_sample_location = chroma;
  enc.ctx->color_range = small.f->color_range;
  // One thread: slice threads are set up and ended for every picture, and
  // the bytes equal the engine's pictures all the same.
  enc.ctx->thread_count = 1;
  if (avcodec_open2(enc.ctx, codec, nullptr) < 0) return false;
  small.f->pts = 0;
  small.f->sample_aspect_ratio = sar;
  Packet pkt;
  if (avcodec_send_frame(enc.ctx, small.f) < 0 || avcodec_send_frame(enc.ctx, nullptr) < 0) return false;
  if (avcodec_receive_packet(enc.ctx, pkt.p) < 0 || pkt.p->size <= 0) return false;
  return WritePublished(target, [&](const std::string& name) {
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(pkt.p->data, 1, static_cast<size_t>(pkt.p->size), out) ==
                         static_cast<size_t>(pkt.p->size);
    return std::fclose(out) == 0 && written;
  });
}

CString StripFrameName(const CString& folder, int j) {
  CString name;
  name.Format(L"%d.jpeg", j);
  return orv::jobs::JoinPath(folder, name);
}

struct Input {
  AVFormatContext* fmt = nullptr;
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input() {
    if (fmt) avformat_close_input(&fmt);
  }
};

// Decoder threads for a file decoded on one lane. A picture of few bits is
// mostly blocks copied from the one before: it decodes in well under a
// millisecond, and frame threads' hand-over of every picture costs more
// than it saves (a third more CPU at 0.01 bit per pixel), while a picture of
// many bits decodes nearly twice as fast on two of them.
int lone_lane_threads(const AVFormatContext* fmt, const AVStream* st, AVRational rate, int threads) {
  constexpr double kFewBitsPerPixel = 0.05;
  const int64_t bits = st->codecpar->bit_rate > 0 ? st->codecpar->bit_rate : fmt->bit_rate;
  const double pixels = static_cast<double>(st->codecpar->width) * st->codecpar->height * av_q2d(rate);
  if (threads != 0 || bits <= 0 || pixels <= 0) return threads;
  return static_cast<double>(bits) / pixels < kFewBitsPerPixel ? 1 : threads;
}

// One picture on its way to a file.
struct picture_job {
  Frame picture;      // a reference of its own to the decoded picture
  bool strip = true;  // a strip frame, else the thumbnail
  int turns = 0;      // quarter turns clockwise that stand it upright
  CString target;
  CString rowTarget, mark;  // the thumbnail's row picture, when asked for
  AVChromaLocation chroma = AVCHROMA_LOC_UNSPECIFIED;
  AVRational frameRate{25, 1};
};

// Scaling, encoding and writing the pictures of one grab on a thread of its
// own, so that the decoding lanes go on meanwhile. The counts are read after
// the thread has ended.
struct picture_writer {
  // A lane waits while this many pictures are queued: each holds a decoded
  // picture, 12 MB at 4K, and the strip may have hundreds of them.
  static constexpr size_t kQueued = 4;
  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable room;
  std::deque<std::unique_ptr<picture_job>> jobs;
  bool closing = false;
  int stripWritten = 0;
  bool thumbnailWritten = false;
  bool rowWritten = false;
  std::thread worker;

  picture_writer();
  picture_writer(const picture_writer&) = delete;
  picture_writer& operator=(const picture_writer&) = delete;
  ~picture_writer();
};

// The writers' scalers, kept from one grab to the next: setting one up
// computes its filters, which costs more than scaling a picture, and the
// files of a load mostly share their size.
struct writer_scalers {
  strip_scaler strip;
  Scaler thumbnail;
};

std::mutex& scalers_lock() {
  static std::mutex m;
  return m;
}

std::vector<std::unique_ptr<writer_scalers>>& idle_scalers() {
  static auto* idle = new std::vector<std::unique_ptr<writer_scalers>>;
  return *idle;
}

std::unique_ptr<writer_scalers> take_scalers() {
  std::lock_guard<std::mutex> hold(scalers_lock());
  auto& idle = idle_scalers();
  if (idle.empty()) return std::make_unique<writer_scalers>();
  std::unique_ptr<writer_scalers> taken = std::move(idle.back());
  idle.pop_back();
  return taken;
}

void give_back_scalers(std::unique_ptr<writer_scalers> scalers) {
  constexpr std::size_t kKept = 8;  // as many as grabs run side by side
  std::lock_guard<std::mutex> hold(scalers_lock());
  if (idle_scalers().size() < kKept) idle_scalers().push_back(std::move(scalers));
}

void write_pictures(picture_writer& w) {
  std::unique_ptr<writer_scalers> scalers = take_scalers();
  struct back_at_end {
    std::unique_ptr<writer_scalers>& s;
    ~back_at_end() { give_back_scalers(std::move(s)); }
  } back{scalers};
  strip_scaler& scaler = scalers->strip;
  for (;;) {
    std::unique_ptr<picture_job> job;
    {
      std::unique_lock<std::mutex> hold(w.lock);
      w.wake.wait(hold, [&] { return w.closing || !w.jobs.empty(); });
      if (w.jobs.empty()) return;
      job = std::move(w.jobs.front());
      w.jobs.pop_front();
    }
    w.room.notify_all();
    if (!job->strip) {
      // The row's picture from the thumbnail in memory, not read back.
      cv::Mat small;
      w.thumbnailWritten =
          WriteThumbnailFrom(job->picture.f, job->turns, job->target, scalers->thumbnail,
                             job->rowTarget.IsEmpty() ? nullptr : &small);
      if (w.thumbnailWritten && !job->rowTarget.IsEmpty())
        w.rowWritten = WriteMarkedPicture(std::move(small), job->mark, job->rowTarget);
    } else if (WriteStripFrame(job->picture.f, job->turns, job->chroma, job->frameRate, scaler, job->target))
      ++w.stripWritten;
  }
}

picture_writer::picture_writer() : worker([this] { write_pictures(*this); }) {}

// Every picture queued is written before the thread ends.
void finish_writing(picture_writer& w) {
  if (!w.worker.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(w.lock);
    w.closing = true;
  }
  w.wake.notify_one();
  w.worker.join();
}

picture_writer::~picture_writer() { finish_writing(*this); }

bool queue_picture(picture_writer& w, const AVFrame* picture, std::unique_ptr<picture_job> job) {
  if (av_frame_ref(job->picture.f, picture) < 0) return false;
  {
    std::unique_lock<std::mutex> hold(w.lock);
    w.room.wait(hold, [&] { return w.jobs.size() < picture_writer::kQueued; });
    w.jobs.push_back(std::move(job));
  }
  w.wake.notify_one();
  return true;
}

// How the engine's "-ss" places a strip time: counted from the file's start,
// a stream with reordered pictures sought a little earlier.
struct strip_clock {
  int64_t start = 0;
  bool delayed = false;
};

strip_clock strip_clock_of(const AVFormatContext* fmt) {
  strip_clock c;
  c.start = fmt->start_time == AV_NOPTS_VALUE ? 0 : fmt->start_time;
  if (!(fmt->iformat->flags & AVFMT_SEEK_TO_PTS))
    for (unsigned i = 0; i < fmt->nb_streams; ++i) c.delayed = c.delayed || fmt->streams[i]->codecpar->video_delay;
  return c;
}

int64_t strip_time_of(const strip_clock& c, int second) {
  return static_cast<int64_t>(second) * AV_TIME_BASE + c.start;
}

int64_t seek_time_of(const strip_clock& c, int64_t at) { return c.delayed ? at - 3 * AV_TIME_BASE / 23 : at; }

// The key frame a seek for time `at` lands on, from the file's index;
// AV_NOPTS_VALUE when the index does not tell.
int64_t key_frame_before(AVStream* st, const strip_clock& c, int64_t at) {
  const int k =
      av_index_search_timestamp(st, av_rescale_q(seek_time_of(c, at), AV_TIME_BASE_Q, st->time_base), AVSEEK_FLAG_BACKWARD);
  const AVIndexEntry* key = k >= 0 ? avformat_index_get_entry(st, k) : nullptr;
  return key ? key->timestamp : AV_NOPTS_VALUE;
}

// One strip frame of a piece: the first picture at or after `target`
// (stream time base), decoded on from the key frame `key` (AV_NOPTS_VALUE
// when the index does not tell: sought at `seekAt`, AV_TIME_BASE).
struct strip_target {
  int j = 0;
  int64_t target = 0;
  int64_t key = AV_NOPTS_VALUE;
  int64_t seekAt = 0;
};

// When the key frame of index time `key` is shown (stream time base), read
// from its packet; AV_NOPTS_VALUE when it cannot be told. Moves the file.
// Sought forward: a demuxer that takes the time as a shown one lands a
// seek backward on the key frame before when this one is shown later.
int64_t key_shown_at(AVFormatContext* fmt, int stream, int64_t key) {
  if (av_seek_frame(fmt, stream, key, 0) < 0) return AV_NOPTS_VALUE;
  Packet pkt;
  for (int read = 0; read < 256 && av_read_frame(fmt, pkt.p) >= 0; ++read) {
    const AVPacket* p = pkt.p;
    const bool mine = p->stream_index == stream;
    const int64_t at = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
    const int64_t shown = mine && (p->flags & AV_PKT_FLAG_KEY) && at == key ? p->pts : AV_NOPTS_VALUE;
    const bool past = mine && at != AV_NOPTS_VALUE && at > key;
    av_packet_unref(pkt.p);
    if (shown != AV_NOPTS_VALUE || past) return shown;
  }
  return AV_NOPTS_VALUE;
}

// The strip frames cut into pieces, one per key frame decoded from: every
// frame is its own time's picture (a key frame even a few pictures on may
// open the next scene), so a piece decodes its key frame's group once, up to
// its last frame's picture. `moved`: key frames' packets were read.
std::vector<std::vector<strip_target>> plan_pieces(AVFormatContext* fmt, int stream, const strip_clock& c,
                                                   const std::vector<int>& seconds, bool& moved) {
  AVStream* st = fmt->streams[stream];
  const size_t count = seconds.size();
  std::vector<strip_target> frames(count);
  bool indexed = true;
  // An index of decoding times with pictures shown out of order: a key frame
  // found just before a time may be shown after it, its picture then hangs
  // on the key frame before. Within this span its packet tells.
  const AVRational rate = av_guess_frame_rate(fmt, st, nullptr);
  const int64_t span = st->codecpar->video_delay > 0 && rate.num > 0 && rate.den > 0
                           ? av_rescale_q(2 * (st->codecpar->video_delay + 1), av_inv_q(rate), st->time_base)
                           : 0;
  std::vector<std::pair<int64_t, int64_t>> shown;  // key, when shown
  for (size_t j = 0; j < count; ++j) {
    const int64_t at = strip_time_of(c, seconds[j]);
    strip_target& f = frames[j];
    f.j = static_cast<int>(j);
    f.target = av_rescale_q(at, AV_TIME_BASE_Q, st->time_base);
    f.key = key_frame_before(st, c, at);
    f.seekAt = seek_time_of(c, at);
    while (span > 0 && f.key != AV_NOPTS_VALUE && f.key > f.target - span) {
      auto known = std::find_if(shown.begin(), shown.end(), [&](const auto& k) { return k.first == f.key; });
      if (known == shown.end()) {
        known = shown.insert(shown.end(), {f.key, key_shown_at(fmt, stream, f.key)});
        moved = true;
      }
      if (known->second == AV_NOPTS_VALUE || known->second <= f.target) break;
      const int k = av_index_search_timestamp(st, f.key - 1, AVSEEK_FLAG_BACKWARD);
      const AVIndexEntry* earlier = k >= 0 ? avformat_index_get_entry(st, k) : nullptr;
      if (!earlier || earlier->timestamp >= f.key) break;
      f.key = earlier->timestamp;
    }
    indexed = indexed && f.key != AV_NOPTS_VALUE;
  }
  std::vector<std::vector<strip_target>> pieces;
  if (!indexed) {
    // Without an index everything is one chain from the start, as it comes.
    pieces.push_back(frames);
    return pieces;
  }
  for (const strip_target& f : frames) {
    auto at = std::find_if(pieces.begin(), pieces.end(), [&](const auto& p) { return p.front().key == f.key; });
    if (at == pieces.end()) pieces.push_back({f});
    else at->push_back(f);
  }
  for (auto& p : pieces)
    std::stable_sort(p.begin(), p.end(), [](const strip_target& a, const strip_target& b) { return a.target < b.target; });
  // The longest chains are taken first, so the last pieces of a load are
  // short and no core idles long while the other ends a chain. The first
  // piece stays first: the thumbnail's decoding already stands in it.
  if (pieces.size() > 2)
    std::stable_sort(pieces.begin() + 1, pieces.end(), [](const auto& a, const auto& b) {
      return a.back().target - a.front().key > b.back().target - b.front().key;
    });
  return pieces;
}

// An opening of the file with its strip decoder, kept for later pieces.
struct strip_input {
  Input in;
  std::unique_ptr<StreamDecoder> decoder;
};

}  // namespace

struct codec_parameters_free {
  void operator()(AVCodecParameters* par) const { avcodec_parameters_free(&par); }
};

struct GrabSession {
  CString path;
  GrabPlan plan;
  std::function<bool(int)> step;
  GrabOutcome outcome;
  int stripStream = -1;
  int threads = 0;
  AVRational frameRate{25, 1};
  strip_clock clock;
  // The strip stream as the first opening read it; set when a later opening
  // may take it over instead of reading the streams again.
  std::unique_ptr<AVCodecParameters, codec_parameters_free> stripParameters;
  AVRational stripTimeBase{0, 1};
  std::vector<std::vector<strip_target>> pieces;
  picture_writer writer;
  std::mutex inputLock;
  std::vector<std::unique_ptr<strip_input>> idle;
  // The step callback is called by one piece at a time, with the strip
  // frames handled so far.
  std::mutex stepLock;
  int handled = 0;  // under stepLock, as the shown times
  std::atomic<bool> stop{false};
  std::atomic<int> decoded{0};
  std::atomic<int> openings{0};
};

void GrabSessionEnd::operator()(GrabSession* session) const {
  if (session) finish_writing(session->writer);
  delete session;
}

namespace {

bool may_go_on(GrabSession& g) {
  std::lock_guard<std::mutex> hold(g.stepLock);
  if (g.stop) return false;
  if (g.step && !g.step(g.handled)) g.stop = true;
  return !g.stop;
}

void count_handled(GrabSession& g, int j, int64_t shown) {
  std::lock_guard<std::mutex> hold(g.stepLock);
  ++g.handled;
  g.outcome.shown[static_cast<size_t>(j)] = shown;
}

// An opening of the file for a piece: a free one, else a new one.
std::unique_ptr<strip_input> take_input(GrabSession& g) {
  {
    std::lock_guard<std::mutex> hold(g.inputLock);
    if (!g.idle.empty()) {
      std::unique_ptr<strip_input> in = std::move(g.idle.back());
      g.idle.pop_back();
      return in;
    }
  }
  auto in = std::make_unique<strip_input>();
  const std::string utf8 = g.path.ToUtf8();
  ++g.openings;
  if (avformat_open_input(&in->in.fmt, utf8.c_str(), nullptr, nullptr) < 0) return nullptr;
  // Reading the streams decodes several pictures (a tenth of a second for a
  // 1080p film); an index read whole at the opening needs none of it when
  // the stream is the one the first opening read.
  const AVCodecParameters* known = g.stripParameters.get();
  if (known) {
    const AVStream* st = g.stripStream < static_cast<int>(in->in.fmt->nb_streams) ? in->in.fmt->streams[g.stripStream]
                                                                                   : nullptr;
    const bool same = st && st->codecpar->codec_id == known->codec_id && st->codecpar->width == known->width &&
                      st->codecpar->height == known->height &&
                      av_cmp_q(st->time_base, g.stripTimeBase) == 0;
    if (!same) known = nullptr;
  }
  if (!known) {
    if (avformat_find_stream_info(in->in.fmt, nullptr) < 0) return nullptr;
    if (g.stripStream >= static_cast<int>(in->in.fmt->nb_streams) || StripStreamOf(in->in.fmt) != g.stripStream)
      return nullptr;
  }
  in->decoder = std::make_unique<StreamDecoder>(in->in.fmt, g.stripStream);
  if (!in->decoder->Open(g.threads, known, g.plan.pools.get())) return nullptr;
  return in;
}

// One piece's strip frames (ascending) from an opening of the file.
void grab_strip(strip_input& input, const std::vector<strip_target>& frames, GrabSession& g) {
  AVFormatContext* fmt = input.in.fmt;
  StreamDecoder& strip = *input.decoder;
  const AVStream* st = fmt->streams[g.stripStream];
  const int64_t start = g.clock.start;
  const int before = strip.received();
  Packet pkt;
  Frame frame;
  // The picture of the last strip frame, kept for a later time that falls
  // before the next picture.
  Frame last;
  int64_t lastPts = AV_NOPTS_VALUE;
  bool ended = false;  // no later time has a picture either
  for (const strip_target& t : frames) {
    if (!may_go_on(g)) break;
    if (ended) {
      count_handled(g, t.j, -1);
      continue;
    }
    if (lastPts == AV_NOPTS_VALUE || lastPts < t.target) {
      // Decoding on reaches the target without a seek when the decoder
      // stands in its key frame's group, before it.
      const bool onward = strip.fed() && !strip.drained() && t.key != AV_NOPTS_VALUE && strip.lastDts() != AV_NOPTS_VALUE &&
                          t.key <= strip.lastDts() && strip.lastShown() != AV_NOPTS_VALUE &&
                          strip.lastShown() < t.target;
      if (!onward) {
        // A file that cannot seek is decoded on, as the engine does then.
        const int sought = t.key != AV_NOPTS_VALUE ? av_seek_frame(fmt, g.stripStream, t.key, AVSEEK_FLAG_BACKWARD)
                                                   : avformat_seek_file(fmt, -1, INT64_MIN, t.seekAt, t.seekAt, 0);
        if (sought >= 0) strip.Reset(t.key);
      }
      bool got = strip.NextPicture(t.target, frame.f, pkt.p, &t == &frames.back());
      // From the key frames before, until one is shown no later than the
      // wanted picture; without one, decoded on from the key frame reached.
      for (int64_t key = t.key; !got && strip.keyShownAfter();) {
        AVStream* sought = fmt->streams[g.stripStream];
        const int k = key == AV_NOPTS_VALUE ? -1 : av_index_search_timestamp(sought, key - 1, AVSEEK_FLAG_BACKWARD);
        const AVIndexEntry* earlier = k >= 0 ? avformat_index_get_entry(sought, k) : nullptr;
        if (earlier && earlier->timestamp < key &&
            av_seek_frame(fmt, g.stripStream, earlier->timestamp, AVSEEK_FLAG_BACKWARD) >= 0) {
          key = earlier->timestamp;
          strip.Reset(key);
        } else {
          key = AV_NOPTS_VALUE;
        }
        got = strip.NextPicture(t.target, frame.f, pkt.p, &t == &frames.back());
      }
      if (!got) {
        ended = true;
        count_handled(g, t.j, -1);
        continue;
      }
      av_frame_unref(last.f);
      av_frame_move_ref(last.f, frame.f);
      lastPts = last.f->best_effort_timestamp;
    }
    auto job = std::make_unique<picture_job>();
    job->target = StripFrameName(g.plan.folder, t.j);
    job->chroma = strip.ctx()->chroma_sample_location;
    job->turns = orv::player::upright_quarter_turns(st);
    job->frameRate = g.frameRate;
    queue_picture(g.writer, last.f, std::move(job));
    count_handled(g, t.j,
                  lastPts == AV_NOPTS_VALUE ? -1 : std::max<int64_t>(0, av_rescale_q(lastPts, st->time_base, AV_TIME_BASE_Q) - start));
  }
  g.decoded += strip.received() - before;
}

}  // namespace

GrabSessionPtr BeginGrab(const CString& path, const GrabPlan& given, std::function<bool(int)> step,
                         const std::function<void(AVFormatContext*, GrabPlan&)>& opened) {
  GrabSessionPtr g(new GrabSession);
  g->path = path;
  g->plan = given;
  g->step = std::move(step);
  g->outcome.shown.assign(given.seconds.size(), -1);
  auto input = std::make_unique<strip_input>();
  const std::string utf8 = path.ToUtf8();
  ++g->openings;
  // The add dialog's check has most likely read the streams already.
  input->in.fmt = TakeOpening(path);
  if (!input->in.fmt) {
    if (avformat_open_input(&input->in.fmt, utf8.c_str(), nullptr, nullptr) < 0) return g;
    if (avformat_find_stream_info(input->in.fmt, nullptr) < 0) return g;
  }
  g->outcome.opened = true;
  AVFormatContext* fmt = input->in.fmt;
  if (opened) {
    opened(fmt, g->plan);
    g->outcome.shown.assign(g->plan.seconds.size(), -1);
  }
  const GrabPlan& plan = g->plan;
  g->clock = strip_clock_of(fmt);

  const int thumbStream = ThumbnailStreamOf(fmt);
  g->stripStream = plan.folder.IsEmpty() || plan.seconds.empty() ? -1 : StripStreamOf(fmt);
  if (g->stripStream >= 0) {
    AVStream* st = fmt->streams[g->stripStream];
    // Matroska reads its index of key frames at the first seek: without it
    // every strip picture would be decoded on from the first one.
    if (plan.seconds.size() > 1 && avformat_index_get_entries_count(st) < 2 && fmt->pb &&
        (fmt->pb->seekable & AVIO_SEEKABLE_NORMAL))
      avformat_seek_file(fmt, -1, INT64_MIN, g->clock.start, g->clock.start, 0);
    bool moved = false;
    g->pieces = plan_pieces(fmt, g->stripStream, g->clock, plan.seconds, moved);
    // Back to the start for the thumbnail's first picture.
    if (moved) avformat_seek_file(fmt, -1, INT64_MIN, g->clock.start, g->clock.start, 0);
    // The MP4 family's index comes whole with the opening.
    if (std::strncmp(fmt->iformat->name, "mov,", 4) == 0 && g->pieces.size() > 1) {
      g->stripParameters.reset(avcodec_parameters_alloc());
      if (!g->stripParameters || avcodec_parameters_copy(g->stripParameters.get(), st->codecpar) < 0)
        g->stripParameters.reset();
      g->stripTimeBase = st->time_base;
    }
    const AVRational rate = av_guess_frame_rate(fmt, st, nullptr);
    if (rate.num > 0 && rate.den > 0) g->frameRate = rate;
  }
  // Pieces side by side each keep to one core; a lone chain may use more.
  size_t chains = 0;
  for (const auto& p : g->pieces) chains += p.back().target != p.front().key;
  g->threads = plan.lanes > 1 && chains > 1 ? 1
               : g->stripStream >= 0 ? lone_lane_threads(fmt, fmt->streams[g->stripStream], g->frameRate, plan.threads)
                                     : plan.threads;
  if (g->stripStream >= 0) {
    input->decoder = std::make_unique<StreamDecoder>(fmt, g->stripStream);
    if (!input->decoder->Open(g->threads, nullptr, plan.pools.get())) {
      input->decoder.reset();
      g->pieces.clear();
    }
  }

  if (!plan.thumbnail.IsEmpty() && thumbStream >= 0) {
    Packet pkt;
    Frame frame;
    auto thumbnail = [&](const AVFrame* f) {
      auto job = std::make_unique<picture_job>();
      job->strip = false;
      job->turns = orv::player::upright_quarter_turns(fmt->streams[thumbStream]);
      job->target = plan.thumbnail;
      job->rowTarget = plan.rowPicture;
      job->mark = plan.playMark;
      queue_picture(g->writer, f, std::move(job));
    };
    if (thumbStream == g->stripStream && input->decoder) {
      // Decoded on only when the first piece starts from the same key frame.
      AVStream* st = fmt->streams[thumbStream];
      int64_t firstKey = AV_NOPTS_VALUE;
      for (int k = 0, n = avformat_index_get_entries_count(st); k < n && firstKey == AV_NOPTS_VALUE; ++k) {
        const AVIndexEntry* e = avformat_index_get_entry(st, k);
        if (e && (e->flags & AVINDEX_KEYFRAME)) firstKey = e->timestamp;
      }
      const int64_t pieceKey = g->pieces.empty() ? AV_NOPTS_VALUE : g->pieces.front().front().key;
      const bool alone = g->pieces.empty() || (pieceKey != AV_NOPTS_VALUE && firstKey != AV_NOPTS_VALUE && pieceKey > firstKey);
      if (input->decoder->FirstPicture(frame.f, pkt.p, alone)) thumbnail(frame.f);
    } else {
      StreamDecoder first(fmt, thumbStream);
      if (first.Open(plan.threads, nullptr, plan.pools.get()) && first.FirstPicture(frame.f, pkt.p, true))
        thumbnail(frame.f);
      g->decoded += first.received();
      if (input->decoder) {
        avformat_seek_file(fmt, -1, INT64_MIN, 0, 0, 0);
        input->decoder->Reset();
      }
    }
  }
  if (input->decoder) {
    g->decoded += input->decoder->received();
    input->decoder->ForgetReceived();
    g->idle.push_back(std::move(input));
  }
  return g;
}

int StripPieces(const GrabSession& session) { return static_cast<int>(session.pieces.size()); }

void RunStripPiece(GrabSession& g, int piece) {
  const std::vector<strip_target>& frames = g.pieces[static_cast<size_t>(piece)];
  std::unique_ptr<strip_input> input = take_input(g);
  if (!input) {
    // The file could not be opened again: these frames have no picture.
    for (const strip_target& t : frames)
      if (may_go_on(g)) count_handled(g, t.j, -1);
    return;
  }
  grab_strip(*input, frames, g);
  std::lock_guard<std::mutex> hold(g.inputLock);
  g.idle.push_back(std::move(input));
}

GrabOutcome EndGrab(GrabSession& g) {
  finish_writing(g.writer);
  {
    std::lock_guard<std::mutex> hold(g.inputLock);
    g.idle.clear();
  }
  GrabOutcome outcome = g.outcome;
  outcome.thumbnail = outcome.thumbnail || g.writer.thumbnailWritten;
  outcome.rowPicture = outcome.rowPicture || g.writer.rowWritten;
  outcome.stripFrames = g.writer.stripWritten;
  outcome.decoded = g.decoded;
  outcome.openings = g.openings;
  if (!g.pieces.empty()) outcome.stopped = g.stop || (g.step && !g.step(static_cast<int>(g.plan.seconds.size())));
  return outcome;
}

bool CaptureThumbnail(const CString& path, const CString& target) {
  // OpenCV's FFmpeg backend reads the file as a file: the default backend
  // took names for pipeline descriptions.
  cv::VideoCapture capture(path.ToUtf8(), cv::CAP_FFMPEG);
  cv::Mat frame;
  if (!capture.isOpened() || !capture.read(frame) || frame.empty()) return false;
  return WriteThumbnailPng(ThumbnailPicture(frame), target);
}

bool WritePlayMarked(const CString& picture, const CString& mark, const CString& target) {
  cv::Mat image = cv::imread(picture.ToUtf8(), cv::IMREAD_COLOR);
  return !image.empty() && WriteMarkedPicture(std::move(image), mark, target);
}

GrabOutcome GrabFrames(const CString& path, const GrabPlan& plan, const std::function<bool(int)>& step) {
  GrabSessionPtr g = BeginGrab(path, plan, step);
  const int pieces = StripPieces(*g);
  std::atomic<int> next{0};
  auto lane = [&] {
    for (int k = next++; k < pieces; k = next++) RunStripPiece(*g, k);
  };
  std::vector<std::thread> others;
  for (int k = 1; k < std::min(plan.lanes, pieces); ++k) others.emplace_back(lane);
  lane();
  for (std::thread& t : others) t.join();
  return EndGrab(*g);
}

}  // namespace orv::loader
