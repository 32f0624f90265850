#include "player/snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "platform/sys/paths.h"
#include "platform/sys/sysfolders.h"
#include "player/refresh.h"

namespace orv::player {

std::string snapshot_folder() {
  // Snapshots are replaced for every frame and worth nothing after the
  // playback: a private folder in memory (the user's runtime folder, else
  // /dev/shm) keeps the disk out of the frame's path; a disk write here costs
  // up to 4 ms per file under load, a memory one a few microseconds.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder;
  if (runtime && runtime[0] == '/')
    folder = orv::platform::join_path(runtime, "orvandel-preview");
  else if (::access("/dev/shm", W_OK | X_OK) == 0)
    folder = "/dev/shm/orvandel-preview-" + std::to_string(::getuid());
  if (!folder.empty() && orv::platform::EnsurePrivateFolder(folder)) return folder;
  return orv::platform::ShellFolder(CSIDL_COMMON_PICTURES, true);
}

std::string snapshot_path(const std::string& folder, const char* name) {
  return orv::platform::join_path(folder, name);
}

namespace {

bool write_all(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool write_snapshot(const std::string& folder, const char* name, const cv::Mat& image) {
  if (folder.empty() || image.empty()) return false;
  std::vector<unsigned char> jpeg;
  try {
    const cv::Mat bgr = (image.depth() == CV_8U && (image.channels() == 3 || image.channels() == 1)) ? image
                                                                                                       : to_bgr8(image);
    if (!cv::imencode(".jpeg", bgr, jpeg) || jpeg.empty()) return false;
  } catch (...) {
    return false;
  }
  static std::atomic<unsigned> counter{0};
  const std::string target = snapshot_path(folder, name);
  const std::string temp = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = write_all(fd, jpeg.data(), jpeg.size());
  if (::close(fd) != 0 || !written || std::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

SnapshotFlags snapshot_flags(const EditSnapshot& e) {
  SnapshotFlags flags;
  flags.play = e.live.crop_live || e.applied.crop_applied || e.live.effects_live || e.applied.effects_applied ||
               e.trim_tab;
  return flags;
}

std::wstring subtitle_step(std::deque<SubtitleLine>& lines, double t, SubtitleShown& shown) {
  if (lines.empty()) return {};
  if (t > shown.end) {
    shown.text.clear();
    for (auto it = lines.begin(); it != lines.end(); ++it) {
      if (it->start <= t) {
        shown.end = it->start + it->duration;
        shown.text = it->text;
        shown.start = it->start;
        lines.erase(it);
        break;
      }
    }
  }
  if (shown.start < t && t < shown.end && !shown.text.empty()) return shown.text;
  return {};
}

FrameRoadState::~FrameRoadState() { sws_freeContext(scaler); }

namespace {

bool tagged(int colorspace) {
  return colorspace != AVCOL_SPC_UNSPECIFIED && colorspace != AVCOL_SPC_RESERVED && colorspace != AVCOL_SPC_RGB;
}

// Luma weights of red and blue for a colour matrix (BT.709 or BT.601).
cv::Vec2d luma_weights(int colorspace) {
  return colorspace == AVCOL_SPC_BT709 ? cv::Vec2d(0.2126, 0.0722) : cv::Vec2d(0.299, 0.114);
}

}  // namespace

int filter_colour_matrix(const AVFrame* frame) {
  return frame && tagged(frame->colorspace) ? frame->colorspace : AVCOL_SPC_SMPTE170M;
}

int written_colour_matrix(const AVFrame* frame, const EditSnapshot& e) {
  const EffectFlags& fx = e.applied.colour.effects;
  const bool mixer = (e.applied.effects_applied || e.live.effects_live) && (fx.gray || fx.sepia || fx.swap_rb);
  return mixer ? AVCOL_SPC_SMPTE170M : filter_colour_matrix(frame);
}

int viewer_colour_matrix(const AVFrame* frame) {
  // The conversion writes no colour tag: a player goes by the picture's height.
  return frame && frame->height > 576 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

void as_viewer_shows(cv::Mat& bgr, int filter_matrix, int viewer_matrix) {
  const cv::Vec2d from = luma_weights(filter_matrix), to = luma_weights(viewer_matrix);
  if (bgr.empty() || from == to) return;
  if (bgr.type() != CV_8UC3) bgr = to_bgr8(bgr);
  // Written as YCbCr with one matrix's weights, read back with the other's.
  const double kr = from[0], kb = from[1], kg = 1.0 - kr - kb;
  const double tr = to[0], tb = to[1], tg = 1.0 - tr - tb;
  // Rows: Y, Pb, Pr from B, G, R.
  const cv::Matx33d to_ypbpr(kb, kg, kr,  //
                             (1.0 - kb) / (2 * (1 - kb)), -kg / (2 * (1 - kb)), -kr / (2 * (1 - kb)),
                             -kb / (2 * (1 - kr)), -kg / (2 * (1 - kr)), (1.0 - kr) / (2 * (1 - kr)));
  const double pb = 2 * (1 - tb), pr = 2 * (1 - tr);
  // B, G, R from Y, Pb, Pr.
  const cv::Matx33d to_bgr(1.0, pb, 0.0,  //
                           1.0, -tb * pb / tg, -tr * pr / tg,  //
                           1.0, 0.0, pr);
  const cv::Matx33f m = cv::Matx33f(to_bgr * to_ypbpr);
  cv::Mat out;
  cv::transform(bgr, out, m);
  bgr = out;
}

cv::Mat frame_to_bgr(const AVFrame* frame, SwsContext** scaler) {
  if (!frame || frame->width <= 0 || frame->height <= 0 || !frame->data[0]) return {};
  if (!av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format))) return {};
  *scaler = sws_getCachedContext(*scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                 frame->width, frame->height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr,
                                 nullptr);
  if (!*scaler) return {};
  // The matrix the conversion's filters read the frame with.
  int *inv = nullptr, *table = nullptr, src_range = 0, dst_range = 0, brightness = 0, contrast = 0, saturation = 0;
  if (sws_getColorspaceDetails(*scaler, &inv, &src_range, &table, &dst_range, &brightness, &contrast,
                               &saturation) >= 0)
    sws_setColorspaceDetails(*scaler, sws_getCoefficients(filter_colour_matrix(frame)), src_range, table, dst_range,
                             brightness, contrast, saturation);
  cv::Mat bgr(frame->height, frame->width, CV_8UC3);
  uint8_t* dst[4] = {bgr.data, nullptr, nullptr, nullptr};
  int dst_stride[4] = {static_cast<int>(bgr.step[0]), 0, 0, 0};
  if (sws_scale(*scaler, frame->data, frame->linesize, 0, frame->height, dst, dst_stride) <= 0) return {};
  return bgr;
}

namespace {

// Width over height of the picture the conversion makes when a quarter turn
// makes it stand upright; 0 when the frame's own shape shows it.
double upright_aspect(cv::Size source, const AppliedEdits& a) {
  if (!a.crop_applied || source.width <= 0 || source.height <= 0) return 0.0;
  int angle = 0;
  if (a.turns.rotate_cw) angle -= a.turns.rotate_cw_angle;
  if (a.turns.rotate_acw) angle += a.turns.rotate_acw_angle;
  if (angle % 90 != 0 || (angle / 90) % 2 == 0) return 0.0;
  double w = source.width, h = source.height;
  if (a.crop.c > 0 && a.crop.d > 0) {
    w = a.crop.c * w / kCropUnitSize.width;
    h = a.crop.d * h / kCropUnitSize.height;
  }
  const double aspect = h / w;  // turned: the sides swap
  return aspect < 1.0 ? aspect : 0.0;
}

// The frame stands for the output in box units; the pane, stretching the
// snapshot over itself, shows it at the output's own shape between bars of
// its empty colour.
cv::Mat letterboxed(const cv::Mat& image, double aspect, double pane_aspect) {
  if (image.empty() || aspect <= 0.0) return image;
  const double shown = pane_aspect > 0.0 ? image.cols * aspect / pane_aspect : image.rows * aspect;
  const int inner = std::clamp(static_cast<int>(std::lround(shown)), 1, image.cols);
  cv::Mat out(image.size(), image.type(), cv::Scalar::all(0));
  cv::Mat picture;
  cv::resize(image, picture, cv::Size(inner, image.rows), 0, 0, cv::INTER_AREA);
  picture.copyTo(out(cv::Rect((image.cols - inner) / 2, 0, inner, image.rows)));
  return out;
}

// The largest size of `source`'s shape within `box`.
cv::Size fitted_size(const cv::Size& source, const cv::Size& box) {
  if (source.width <= 0 || source.height <= 0) return box;
  if (static_cast<long long>(box.width) * source.height > static_cast<long long>(box.height) * source.width)
    return {std::max(1, static_cast<int>(std::lround(static_cast<double>(box.height) * source.width / source.height))),
            box.height};
  return {box.width,
          std::max(1, static_cast<int>(std::lround(static_cast<double>(box.width) * source.height / source.width)))};
}

}  // namespace

FrameRoadResult player_frame_road(const AVFrame* frame, const EditSnapshot& edits, FrameRoadState& state,
                                  const std::wstring& subtitle_text, PreviewFrames* frames_out) {
  FrameRoadResult result;
  try {
    // The eq reshapes the planes as they are: its copy here goes through the
    // matrix the frame is read with.
    std::optional<EditSnapshot> tuned;
    if (filter_colour_matrix(frame) == AVCOL_SPC_BT709) {
      tuned.emplace(edits);
      tuned->applied.colour.bt709 = true;
    }
    const EditSnapshot& e = tuned ? *tuned : edits;
    // Converted once at the source size; the two small images are resized from it.
    cv::Mat source = frame_to_bgr(frame, &state.scaler);
    if (source.empty()) return result;
    result.converted = true;
    PreviewFrames f;
    const cv::Size size = e.large_preview ? kLargePreviewSize : kPreviewSize;
    cv::resize(source, f.preview_frame, size, 0, 0, cv::INTER_LINEAR);
    cv::resize(source, f.effect_frame, size, 0, 0, cv::INTER_LINEAR);
    f.effect_aux_frame = source;

    if (e.view != 0) apply_pipeline(choose_pipeline(e.order, e.current_key), f, e.applied);
    if (e.watermark_tab || e.subtitle_tab || e.audio_tab || e.overlay_tab) f.preview_frame = f.effect_frame;

    LiveResult live = run_live_stages(f, e);
    if (live.wanted_tracker && *live.wanted_tracker != e.live.tracker) {
      result.wanted_tracker = live.wanted_tracker;
      post_wanted_tracker_rect(e.watermark_tab_window, *live.wanted_tracker);
    }

    // What is shown is the picture as a player shows the output: the
    // filters' colours as the file holds them, read with the player's matrix.
    const int written = written_colour_matrix(frame, e), viewer_matrix = viewer_colour_matrix(frame);
    const auto shown = [&](const cv::Mat& image) {
      cv::Mat out = image;
      as_viewer_shows(out, written, viewer_matrix);
      return out;
    };
    // The tabs with a placement tracker keep the frame's shape: their trackers
    // map the whole control to the output.
    const double upright = (e.view != 0 && !e.watermark_tab && !e.overlay_tab) ? upright_aspect(source.size(), e.applied)
                                                                              : 0.0;
    if (snapshot_flags(e).play) {
      if (e.watermark_tab || e.subtitle_tab || e.audio_tab) f.effect_frame = f.preview_frame;
      result.wrote_play =
          write_snapshot(state.folder, kPlaySnapshot, letterboxed(shown(f.effect_frame), upright, e.pane_aspect));
    }
    if (!subtitle_text.empty()) {
      guarded_stage([&] {
        if (f.preview_frame.depth() != CV_8U) f.preview_frame = to_bgr8(f.preview_frame);
        cv::putText(f.preview_frame, narrow_text(subtitle_text), cv::Point(5, 130), cv::FONT_HERSHEY_SIMPLEX, 0.2,
                    cv::Scalar(255, 255, 255), 1, cv::LINE_8);
      });
    }
    // The GIF maker's preview shows the clip at its own shape (its control
    // keeps a picture's shape, as the GIF keeps the source's): the frame is
    // the source fitted into the large preview size, not stretched to it.
    if (e.view == kGifMakerView) {
      const cv::Size fit = fitted_size(source.size(), kLargePreviewSize);
      cv::resize(source, f.preview_frame, fit, 0, 0, cv::INTER_AREA);
    }
    const bool frame_turned = e.subtitle_tab || e.audio_tab;
    result.wrote_frame = write_snapshot(state.folder, kFrameSnapshot,
                                        letterboxed(shown(f.preview_frame), frame_turned ? upright : 0.0, e.pane_aspect));
    if (frames_out) *frames_out = f;
  } catch (...) {
    // One bad frame keeps the previous snapshots; the next frame starts afresh.
  }
  return result;
}

}  // namespace orv::player
