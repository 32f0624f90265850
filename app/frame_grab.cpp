#include "app/frame_grab.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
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

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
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

bool WriteThumbnailPng(const cv::Mat& bgr, const CString& target) {
  cv::Mat small;
  cv::resize(bgr, small, cv::Size(kThumbWidth, kThumbHeight), 0, 0, cv::INTER_LINEAR);
  // OpenCV picks the writer by extension: the temporary name keeps ".png".
  const std::string final = target.ToUtf8();
  const std::string temporary = final + ".part.png";
  if (!cv::imwrite(temporary, small) || std::rename(temporary.c_str(), final.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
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

bool Rotated(const AVStream* st) {
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!matrix || size < 9 * sizeof(int32_t)) return false;
  const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  return angle == angle && angle != 0.0;  // NaN for a matrix that is no rotation
}

// One decoder on one stream of the open file, with what it has been fed.
class StreamDecoder {
 public:
  StreamDecoder(AVFormatContext* fmt, int stream) : fmt_(fmt), stream_(stream) {}

  bool Open(int threads) {
    const AVStream* st = fmt_->streams[stream_];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return false;
    dec_.ctx = avcodec_alloc_context3(codec);
    if (!dec_.ctx || avcodec_parameters_to_context(dec_.ctx, st->codecpar) < 0) return false;
    dec_.ctx->pkt_timebase = st->time_base;
    dec_.ctx->thread_count = threads;
    return avcodec_open2(dec_.ctx, codec, nullptr) >= 0;
  }

  AVCodecContext* ctx() const { return dec_.ctx; }
  bool fed() const { return fed_; }
  int64_t lastDts() const { return lastDts_; }

  // After a seek of the file: nothing fed yet.
  void Reset() {
    avcodec_flush_buffers(dec_.ctx);
    draining_ = false;
    fed_ = false;
    lastDts_ = AV_NOPTS_VALUE;
  }

  // Decodes on from where the file stands to the first picture at or after
  // target (stream time base; INT64_MIN takes the first picture at all).
  // Pictures before the target that nothing refers to are skipped, not
  // decoded. False at the end of the stream or on a decoder failure.
  bool NextPicture(int64_t target, AVFrame* out, AVPacket* pkt) {
    for (;;) {
      const int got = avcodec_receive_frame(dec_.ctx, out);
      if (got == 0) {
        const int64_t t = out->best_effort_timestamp;
        if (target == INT64_MIN || (t != AV_NOPTS_VALUE && t >= target)) return true;
        av_frame_unref(out);
        continue;
      }
      if (got != AVERROR(EAGAIN) || draining_) return false;
      if (av_read_frame(fmt_, pkt) < 0) {
        draining_ = true;
        avcodec_send_packet(dec_.ctx, nullptr);
        continue;
      }
      if (pkt->stream_index == stream_) {
        fed_ = true;
        if (pkt->dts != AV_NOPTS_VALUE) lastDts_ = pkt->dts;
        const bool before = target != INT64_MIN && pkt->pts != AV_NOPTS_VALUE && pkt->pts < target;
        dec_.ctx->skip_frame = before ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        // A damaged packet is passed over, as a player would.
        avcodec_send_packet(dec_.ctx, pkt);
      }
      av_packet_unref(pkt);
    }
  }

 private:
  AVFormatContext* fmt_;
  int stream_;
  CodecContext dec_;
  bool draining_ = false;
  bool fed_ = false;
  int64_t lastDts_ = AV_NOPTS_VALUE;
};

// The first picture in BGR at its own size, as the image library hands it
// over (bicubic conversion), written as the thumbnail.
bool WriteThumbnailFrom(const AVFrame* f, const CString& target) {
  if (f->width <= 0 || f->height <= 0) return false;
  Scaler s;
  s.sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                         AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!s.sws) return false;
  cv::Mat bgr(f->height, f->width, CV_8UC3);
  uint8_t* planes[4] = {bgr.data, nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(bgr.step[0]), 0, 0, 0};
  if (sws_scale(s.sws, f->data, f->linesize, 0, f->height, planes, strides) != f->height) return false;
  return WriteThumbnailPng(bgr, target);
}

// The strip frames' scaler, kept while the pictures keep their size, format
// and range: setting one up for a large picture costs more than the scaling.
struct strip_scaler {
  Scaler s;
  int width = 0, height = 0;
  AVPixelFormat from = AV_PIX_FMT_NONE, to = AV_PIX_FMT_NONE;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  AVColorRange outRange = AVCOL_RANGE_UNSPECIFIED;
};

SwsContext* strip_scaler_for(strip_scaler& c, const AVFrame* f, AVPixelFormat to) {
  const AVPixelFormat from = static_cast<AVPixelFormat>(f->format);
  if (c.s.sws && c.width == f->width && c.height == f->height && c.from == from && c.to == to &&
      c.range == f->color_range)
    return c.s.sws;
  sws_freeContext(c.s.sws);
  c.s.sws = sws_getContext(f->width, f->height, from, kStripWidth, kStripHeight, to, SWS_LANCZOS, nullptr, nullptr,
                           nullptr);
  c.width = f->width;
  c.height = f->height;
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

// A strip frame as the engine makes it from "-vf scale=64:36:flags=lanczos"
// into a JPEG picture: the same conversion, format and encoder settings.
bool WriteStripFrame(const AVFrame* f, AVChromaLocation chroma, AVRational frameRate, strip_scaler& scaler,
                     const CString& target) {
  static const AVPixelFormat kFormats[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P,
                                           AV_PIX_FMT_NONE};
  const AVPixelFormat src = static_cast<AVPixelFormat>(f->format);
  const AVPixelFormat dst = avcodec_find_best_pix_fmt_of_list(kFormats, src, 0, nullptr);
  if (dst == AV_PIX_FMT_NONE || f->width <= 0 || f->height <= 0) return false;

  SwsContext* sws = strip_scaler_for(scaler, f, dst);
  if (!sws) return false;
  Frame small;
  small.f->format = dst;
  small.f->width = kStripWidth;
  small.f->height = kStripHeight;
  if (av_frame_get_buffer(small.f, 0) < 0) return false;
  if (f->color_range != AVCOL_RANGE_UNSPECIFIED) small.f->color_range = scaler.outRange;
  if (sws_scale(sws, f->data, f->linesize, 0, f->height, small.f->data, small.f->linesize) != kStripHeight)
    return false;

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
  AVRational sar = f->sample_aspect_ratio;
  if (sar.num) sar = av_mul_q(sar, AVRational{kStripHeight * f->width, kStripWidth * f->height});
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
  CString target;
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
  std::thread worker;

  picture_writer();
  picture_writer(const picture_writer&) = delete;
  picture_writer& operator=(const picture_writer&) = delete;
  ~picture_writer();
};

void write_pictures(picture_writer& w) {
  strip_scaler scaler;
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
    if (!job->strip)
      w.thumbnailWritten = WriteThumbnailFrom(job->picture.f, job->target);
    else if (WriteStripFrame(job->picture.f, job->chroma, job->frameRate, scaler, job->target))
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

// What the lanes of one grab share: the step callback is called by one lane
// at a time, with the strip frames handled so far.
struct grab_lanes {
  const GrabPlan& plan;
  const std::function<bool(int)>& step;
  picture_writer& writer;
  AVRational frameRate{25, 1};
  std::mutex stepLock;
  int handled = 0;  // under stepLock
  std::atomic<bool> stop{false};
};

bool may_go_on(grab_lanes& g) {
  std::lock_guard<std::mutex> hold(g.stepLock);
  if (g.stop) return false;
  if (g.step && !g.step(g.handled)) g.stop = true;
  return !g.stop;
}

void count_handled(grab_lanes& g) {
  std::lock_guard<std::mutex> hold(g.stepLock);
  ++g.handled;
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

// The strip frames split by the key frame each starts from, the groups dealt
// out in turn to at most `lanes` lanes; one lane when the index does not tell.
std::vector<std::vector<int>> deal_strip_frames(AVStream* st, const strip_clock& c, const std::vector<int>& seconds,
                                                int lanes) {
  const int count = static_cast<int>(seconds.size());
  std::vector<int> group(seconds.size(), 0);
  int groups = count > 0 ? 1 : 0;
  int64_t previous = AV_NOPTS_VALUE;
  for (int j = 0; j < count && lanes > 1; ++j) {
    const int64_t key = key_frame_before(st, c, strip_time_of(c, seconds[static_cast<size_t>(j)]));
    if (key == AV_NOPTS_VALUE) {
      groups = 1;
      break;
    }
    if (j > 0 && key != previous) ++groups;
    group[static_cast<size_t>(j)] = groups - 1;
    previous = key;
  }
  const int used = std::max(1, std::min(lanes, groups));
  std::vector<std::vector<int>> dealt(static_cast<size_t>(used));
  for (int j = 0; j < count; ++j)
    dealt[static_cast<size_t>(used == 1 ? 0 : group[static_cast<size_t>(j)] % used)].push_back(j);
  return dealt;
}

// One lane's strip frames (ascending) from its open file.
void grab_strip(AVFormatContext* fmt, int stream, StreamDecoder& strip, const std::vector<int>& frames,
                grab_lanes& g) {
  AVStream* st = fmt->streams[stream];
  const strip_clock clock = strip_clock_of(fmt);
  Packet pkt;
  Frame frame;
  // The picture of the last strip frame, kept for a later time that falls
  // before the next picture.
  Frame last;
  int64_t lastPts = AV_NOPTS_VALUE;
  bool ended = false;  // no later time has a picture either
  for (const int j : frames) {
    if (!may_go_on(g)) return;
    if (ended) {
      count_handled(g);
      continue;
    }
    const int64_t at = strip_time_of(clock, g.plan.seconds[static_cast<size_t>(j)]);
    const int64_t target = av_rescale_q(at, AV_TIME_BASE_Q, st->time_base);
    const int64_t seekAt = seek_time_of(clock, at);
    if (lastPts == AV_NOPTS_VALUE || lastPts < target) {
      // Decoding on reaches the target without a seek when its key frame
      // has been fed already.
      bool onward = false;
      if (strip.fed() && strip.lastDts() != AV_NOPTS_VALUE) {
        const int64_t key = key_frame_before(st, clock, at);
        onward = key != AV_NOPTS_VALUE && key <= strip.lastDts();
      }
      // A file that cannot seek is decoded on, as the engine does then.
      if (!onward && avformat_seek_file(fmt, -1, INT64_MIN, seekAt, seekAt, 0) >= 0) strip.Reset();
      if (!strip.NextPicture(target, frame.f, pkt.p)) {
        ended = true;
        count_handled(g);
        continue;
      }
      av_frame_unref(last.f);
      av_frame_move_ref(last.f, frame.f);
      lastPts = last.f->best_effort_timestamp;
    }
    auto job = std::make_unique<picture_job>();
    job->target = StripFrameName(g.plan.folder, j);
    job->chroma = strip.ctx()->chroma_sample_location;
    job->frameRate = g.frameRate;
    queue_picture(g.writer, last.f, std::move(job));
    count_handled(g);
  }
}

// A lane of its own for a share of the strip frames: the file opened again,
// the same stream decoded. False when it could not start; its frames are
// then left to the first lane.
bool grab_strip_lane(const CString& path, int stream, int threads, const std::vector<int>& frames, grab_lanes& g) {
  Input in;
  const std::string utf8 = path.ToUtf8();
  if (avformat_open_input(&in.fmt, utf8.c_str(), nullptr, nullptr) < 0) return false;
  if (avformat_find_stream_info(in.fmt, nullptr) < 0) return false;
  if (stream >= static_cast<int>(in.fmt->nb_streams) || StripStreamOf(in.fmt) != stream) return false;
  StreamDecoder strip(in.fmt, stream);
  if (!strip.Open(threads)) return false;
  grab_strip(in.fmt, stream, strip, frames, g);
  return true;
}

}  // namespace

bool CaptureThumbnail(const CString& path, const CString& target) {
  // OpenCV's FFmpeg backend reads the file as a file: the default backend
  // took names for pipeline descriptions.
  cv::VideoCapture capture(path.ToUtf8(), cv::CAP_FFMPEG);
  cv::Mat frame;
  if (!capture.isOpened() || !capture.read(frame) || frame.empty()) return false;
  return WriteThumbnailPng(frame, target);
}

bool WritePlayMarked(const CString& picture, const CString& mark, const CString& target) {
  cv::Mat image = cv::imread(picture.ToUtf8(), cv::IMREAD_COLOR);
  if (image.empty()) return false;
  const cv::Mat play = cv::imread(mark.ToUtf8(), cv::IMREAD_UNCHANGED);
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

GrabOutcome GrabFrames(const CString& path, const GrabPlan& plan, const std::function<bool(int)>& step) {
  GrabOutcome outcome;
  Input in;
  const std::string utf8 = path.ToUtf8();
  if (avformat_open_input(&in.fmt, utf8.c_str(), nullptr, nullptr) < 0) return outcome;
  if (avformat_find_stream_info(in.fmt, nullptr) < 0) return outcome;
  outcome.opened = true;
  AVFormatContext* fmt = in.fmt;

  const int thumbStream = ThumbnailStreamOf(fmt);
  const int stripStream = plan.folder.IsEmpty() || plan.seconds.empty() ? -1 : StripStreamOf(fmt);
  const strip_clock clock = strip_clock_of(fmt);
  // Lanes of their own for groups of pictures that start at different key
  // frames; each decoder then keeps to one core.
  const std::vector<std::vector<int>> dealt =
      stripStream >= 0 ? deal_strip_frames(fmt->streams[stripStream], clock, plan.seconds, plan.lanes)
                       : std::vector<std::vector<int>>{};
  AVRational frameRate{25, 1};
  if (stripStream >= 0) {
    const AVRational rate = av_guess_frame_rate(fmt, fmt->streams[stripStream], nullptr);
    if (rate.num > 0 && rate.den > 0) frameRate = rate;
  }
  const int threads = dealt.size() > 1 ? 1
                      : stripStream >= 0 ? lone_lane_threads(fmt, fmt->streams[stripStream], frameRate, plan.threads)
                                         : plan.threads;

  StreamDecoder strip(fmt, stripStream);
  const bool stripOpen = stripStream >= 0 && strip.Open(threads);

  picture_writer writer;
  grab_lanes lanes{plan, step, writer, frameRate};
  // The other lanes open the file while this one takes the thumbnail.
  std::vector<std::thread> others;
  std::vector<char> started(dealt.size(), 0);
  if (stripOpen)
    for (size_t k = 1; k < dealt.size(); ++k)
      others.emplace_back([&, k] { started[k] = grab_strip_lane(path, stripStream, threads, dealt[k], lanes); });

  if (!plan.thumbnail.IsEmpty() && thumbStream >= 0) {
    Packet pkt;
    Frame frame;
    auto thumbnail = [&](const AVFrame* f) {
      auto job = std::make_unique<picture_job>();
      job->strip = false;
      job->target = plan.thumbnail;
      queue_picture(writer, f, std::move(job));
    };
    if (Rotated(fmt->streams[thumbStream])) {
      // The image library turns such pictures upright its own way.
      outcome.thumbnail = CaptureThumbnail(path, plan.thumbnail);
    } else if (thumbStream == stripStream && stripOpen) {
      if (strip.NextPicture(INT64_MIN, frame.f, pkt.p)) thumbnail(frame.f);
    } else {
      StreamDecoder first(fmt, thumbStream);
      if (first.Open(plan.threads) && first.NextPicture(INT64_MIN, frame.f, pkt.p)) thumbnail(frame.f);
      if (stripOpen) {
        avformat_seek_file(fmt, -1, INT64_MIN, 0, 0, 0);
        strip.Reset();
      }
    }
  }
  if (!stripOpen) {
    finish_writing(writer);
    outcome.thumbnail = outcome.thumbnail || writer.thumbnailWritten;
    return outcome;
  }

  grab_strip(fmt, stripStream, strip, dealt[0], lanes);
  for (std::thread& t : others) t.join();
  // The frames of a lane that could not start, from here.
  for (size_t k = 1; k < dealt.size(); ++k) {
    if (started[k]) continue;
    avformat_seek_file(fmt, -1, INT64_MIN, 0, 0, 0);
    strip.Reset();
    grab_strip(fmt, stripStream, strip, dealt[k], lanes);
  }
  finish_writing(writer);
  outcome.thumbnail = outcome.thumbnail || writer.thumbnailWritten;
  outcome.stripFrames = writer.stripWritten;
  outcome.stopped = lanes.stop || (step && !step(static_cast<int>(plan.seconds.size())));
  return outcome;
}

}  // namespace orv::loader
