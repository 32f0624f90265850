#include "player/snapshot.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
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
#include "player/padded_picture.h"
#include "player/refresh.h"

namespace orv::player {

namespace {

bool all_digits(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The folders this process made, removed when it ends.
struct OwnFolders {
  std::mutex mutex;
  std::set<std::string> bases;  // swept once each
  std::vector<std::string> made;
  pid_t owner = ::getpid();  // a forked child that exits leaves them
  ~OwnFolders() {
    if (::getpid() != owner) return;
    std::error_code ec;
    for (const std::string& f : made) std::filesystem::remove_all(f, ec);
  }
};

OwnFolders& own_folders() {
  static OwnFolders folders;
  return folders;
}

// The process's own folder in `base`. The first time: what a process that
// ended without its clean-up left in `base` goes, and so does anything in
// the own folder (a dead process of the same id left it).
std::string process_folder(const std::string& base) {
  const std::string own = orv::platform::join_path(base, std::to_string(::getpid()));
  OwnFolders& folders = own_folders();
  std::lock_guard lock(folders.mutex);
  if (!folders.bases.count(base)) {
    if (!orv::platform::EnsurePrivateFolder(base)) return {};
    std::error_code ec;
    std::vector<std::filesystem::path> stale;
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!all_digits(name) || name.size() > 9) continue;
      const pid_t pid = static_cast<pid_t>(std::stol(name));
      if (pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH)) stale.push_back(it->path());
    }
    for (const std::filesystem::path& f : stale) std::filesystem::remove_all(f, ec);
    if (!orv::platform::EnsurePrivateFolder(own)) return {};
    folders.bases.insert(base);
    folders.made.push_back(own);
    return own;
  }
  return orv::platform::EnsurePrivateFolder(own) ? own : std::string();
}

}  // namespace

std::string snapshot_folder() {
  // Snapshots are replaced for every frame and worth nothing after the
  // playback: a private folder in memory (the user's runtime folder, else
  // /dev/shm) keeps the disk out of the frame's path; a disk write here costs
  // up to 4 ms per file under load, a memory one a few microseconds. Each
  // process has its own: another player of the same user (a test beside
  // another, a benchmark beside the program) would replace the pictures a
  // pane is about to read.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder;
  if (runtime && runtime[0] == '/')
    folder = process_folder(orv::platform::join_path(runtime, "orvandel-preview"));
  else if (::access("/dev/shm", W_OK | X_OK) == 0)
    folder = process_folder("/dev/shm/orvandel-preview-" + std::to_string(::getuid()));
  if (!folder.empty()) return folder;
  const std::string pictures = orv::platform::ShellFolder(CSIDL_COMMON_PICTURES, true);
  return pictures.empty() ? pictures : process_folder(orv::platform::join_path(pictures, "orvandel-preview"));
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

namespace {

bool mixed(const EditSnapshot& e) {
  const EffectFlags& fx = e.applied.colour.effects;
  return (e.applied.effects_applied || e.live.effects_live) && (fx.gray || fx.sepia || fx.swap_rb);
}

}  // namespace

int written_colour_matrix(const AVFrame* frame, const EditSnapshot& e) {
  return mixed(e) ? AVCOL_SPC_SMPTE170M : filter_colour_matrix(frame);
}

int viewer_colour_matrix(const AVFrame* frame, const EditSnapshot& e, int upright_turns) {
  // A mixed picture is tagged as written; otherwise the conversion writes no
  // colour tag and a player goes by the picture's height.
  if (mixed(e)) return AVCOL_SPC_SMPTE170M;
  if (!frame) return AVCOL_SPC_SMPTE170M;
  const int height = upright_turns % 2 != 0 ? frame->width : frame->height;
  return height > 576 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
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

namespace {

struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using OwnedFrame = std::unique_ptr<AVFrame, FrameFree>;

// A copy of the frame with the eq run on its own planes, as the conversion's
// filter runs it: luma through its table, both chroma through theirs. Null
// when the colours are neutral or the frame is no 8-bit YUV of separate
// luma and chroma planes.
OwnedFrame eq_on_planes(const AVFrame* frame, const ColourEdits& c) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  if (!d || (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM)) ||
      d->nb_components < 3)
    return nullptr;
  for (int k = 0; k < 3; ++k)
    if (d->comp[k].depth != 8) return nullptr;
  if (d->comp[0].plane != 0 || d->comp[0].step != 1 || d->comp[1].plane == 0 || d->comp[2].plane == 0)
    return nullptr;
  cv::Mat tables;
  if (!eq_tables(c.brightness, c.contrast, c.saturation_on ? c.saturation : 0.0, c.gamma, &tables)) return nullptr;
  std::vector<cv::Mat> per;
  cv::split(tables, per);
  OwnedFrame out(av_frame_alloc());
  if (!out) return nullptr;
  out->format = frame->format;
  out->width = frame->width;
  out->height = frame->height;
  if (av_frame_get_buffer(out.get(), 0) < 0 || av_frame_copy_props(out.get(), frame) < 0) return nullptr;
  for (int p : {0, d->comp[1].plane, d->comp[2].plane}) {
    const bool chroma = p != 0;
    const int shift_w = chroma ? d->log2_chroma_w : 0, shift_h = chroma ? d->log2_chroma_h : 0;
    const int rows = AV_CEIL_RSHIFT(frame->height, shift_h);
    const int bytes = AV_CEIL_RSHIFT(frame->width, shift_w) * (chroma ? d->comp[1].step : 1);
    const cv::Mat in(rows, bytes, CV_8UC1, frame->data[p], static_cast<size_t>(frame->linesize[p]));
    cv::Mat to(rows, bytes, CV_8UC1, out->data[p], static_cast<size_t>(out->linesize[p]));
    cv::LUT(in, per[chroma ? 1 : 0], to);
    if (chroma && d->comp[1].plane == d->comp[2].plane) break;  // both chroma in one plane
  }
  return out;
}

}  // namespace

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
  cv::Mat bgr = padded_picture(cv::Size(frame->width, frame->height), CV_8UC3);
  uint8_t* dst[4] = {bgr.data, nullptr, nullptr, nullptr};
  int dst_stride[4] = {static_cast<int>(bgr.step[0]), 0, 0, 0};
  if (sws_scale(*scaler, frame->data, frame->linesize, 0, frame->height, dst, dst_stride) <= 0) return {};
  return bgr;
}

double picture_aspect(cv::Size source, const AppliedEdits& a) {
  if (source.width <= 0 || source.height <= 0) return 0.0;
  double w = source.width, h = source.height;
  if (!a.crop_applied) return w / h;
  // The crop is kept left, top, right, bottom in crop units; the whole
  // frame within one unit is no crop, as the conversion reads it.
  const int left = std::max(0, a.crop.a), top = std::max(0, a.crop.b);
  const bool whole = left <= 1 && top <= 1 && a.crop.c >= kCropUnitSize.width - 1 &&
                     a.crop.d >= kCropUnitSize.height - 1;
  if (!whole && a.crop.c > left && a.crop.d > top) {
    w = std::min(w, (a.crop.c - left) * w / kCropUnitSize.width);
    h = std::min(h, (a.crop.d - top) * h / kCropUnitSize.height);
  }
  int angle = 0;
  if (a.turns.rotate_cw) angle -= a.turns.rotate_cw_angle;
  if (a.turns.rotate_acw) angle += a.turns.rotate_acw_angle;
  // A quarter turn swaps the sides; other angles keep the frame's shape.
  if (angle % 90 == 0 && (angle / 90) % 2 != 0) return h / w;
  return w / h;
}

cv::Mat upright(const cv::Mat& image, int turns) {
  if (image.empty() || turns % 4 == 0) return image;
  cv::Mat out;
  cv::rotate(image, out, turns % 4 == 1 ? cv::ROTATE_90_CLOCKWISE
                         : turns % 4 == 2 ? cv::ROTATE_180
                                          : cv::ROTATE_90_COUNTERCLOCKWISE);
  return out;
}

LetterboxSpan letterbox_span(cv::Size area, double aspect, double pane_aspect) {
  LetterboxSpan whole{0, 0, std::max(area.width, 0), std::max(area.height, 0)};
  if (area.width <= 0 || area.height <= 0 || aspect <= 0.0) return whole;
  if (pane_aspect <= 0.0) pane_aspect = static_cast<double>(area.width) / area.height;
  // A picture near the pane's own shape (16:9 in every pane) fills it.
  const double ratio = aspect / pane_aspect;
  if (ratio > 1.0 / kFillTolerance && ratio < kFillTolerance) return whole;
  LetterboxSpan span = whole;
  if (ratio < 1.0) {
    span.width = std::clamp(static_cast<int>(std::lround(area.width * ratio)), 1, area.width);
    span.left = (area.width - span.width) / 2;
  } else {
    span.height = std::clamp(static_cast<int>(std::lround(area.height / ratio)), 1, area.height);
    span.top = (area.height - span.height) / 2;
  }
  return span;
}

namespace {

// The frame stands for the output in box units; the pane, stretching the
// snapshot over itself, shows it at the output's own shape between bars of
// its empty colour.
cv::Mat letterboxed(const cv::Mat& image, double aspect, double pane_aspect) {
  if (image.empty() || aspect <= 0.0) return image;
  const LetterboxSpan span = letterbox_span(image.size(), aspect, pane_aspect);
  if (span.width == image.cols && span.height == image.rows) return image;
  cv::Mat out(image.size(), image.type(), cv::Scalar::all(0));
  cv::Mat picture;
  cv::resize(image, picture, cv::Size(span.width, span.height), 0, 0, cv::INTER_AREA);
  picture.copyTo(out(cv::Rect(span.left, span.top, span.width, span.height)));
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
    // Converted once at the source size; the two small images are resized from it.
    cv::Mat source = upright(frame_to_bgr(frame, &state.scaler), state.upright_turns);
    if (source.empty()) return result;
    result.converted = true;
    // The conversion's eq reshapes the decoded planes, so here too: colours
    // the picture's RGB cannot hold (the bars' -I and +Q) keep what the
    // output makes of them. A picture mark is blended before the eq reaches
    // it, so that frame keeps the eq on its RGB.
    cv::Mat adjusted;
    const AppliedEdits& a = edits.applied;
    if (((edits.view != 0 && a.effects_applied) || edits.live.effects_live) &&
        !(a.watermark_applied && a.watermark_image))
      if (OwnedFrame planes = eq_on_planes(frame, a.colour))
        adjusted = upright(frame_to_bgr(planes.get(), &state.scaler), state.upright_turns);
    if (!adjusted.empty()) {
      if (!tuned) tuned.emplace(edits);
      tuned->applied.colour.eq_on_planes = true;
    }
    const EditSnapshot& e = tuned ? *tuned : edits;
    const cv::Mat& effect_source = adjusted.empty() ? source : adjusted;
    PreviewFrames f;
    const cv::Size size = e.large_preview ? kLargePreviewSize : kPreviewSize;
    cv::resize(source, f.preview_frame, size, 0, 0, cv::INTER_LINEAR);
    cv::resize(effect_source, f.effect_frame, size, 0, 0, cv::INTER_LINEAR);
    f.effect_aux_frame = effect_source;

    if (e.view != 0) apply_pipeline(choose_pipeline(e.order, e.current_key), f, e.applied);
    if (e.watermark_tab || e.subtitle_tab || e.audio_tab || e.overlay_tab) f.preview_frame = f.effect_frame;

    LiveResult live = run_live_stages(f, e);
    if (live.wanted_tracker && *live.wanted_tracker != e.live.tracker) {
      result.wanted_tracker = live.wanted_tracker;
      post_wanted_tracker_rect(e.watermark_tab_window, *live.wanted_tracker);
    }

    // What is shown is the picture as a player shows the output: the
    // filters' colours as the file holds them, read with the player's matrix.
    const int written = written_colour_matrix(frame, e), viewer_matrix = viewer_colour_matrix(frame, e, state.upright_turns);
    const auto shown = [&](const cv::Mat& image) {
      cv::Mat out = image;
      as_viewer_shows(out, written, viewer_matrix);
      return out;
    };
    // The placement tabs' trackers map the shown picture's span to the output.
    // A box being dragged crops the Output pane as Apply will.
    AppliedEdits shaped = e.applied;
    if (e.live.crop_live && e.live.tracker_present) {
      shaped.crop_applied = true;
      shaped.crop = e.live.selection;
    }
    const double aspect = e.view != 0 ? picture_aspect(source.size(), shaped) : 0.0;
    if (snapshot_flags(e).play) {
      if (e.watermark_tab || e.subtitle_tab || e.audio_tab) f.effect_frame = f.preview_frame;
      result.wrote_play =
          write_snapshot(state.folder, kPlaySnapshot, letterboxed(shown(f.effect_frame), aspect, e.pane_aspect));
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
    // These tabs show the output in their one pane; the player window and
    // the Original panes show the source, at its own shape as well. The GIF
    // maker's frame has its shape already.
    const bool frame_output = e.subtitle_tab || e.audio_tab || e.watermark_tab || e.overlay_tab;
    const double frame_aspect = frame_output               ? aspect
                                : e.view == kGifMakerView ? 0.0
                                                          : static_cast<double>(source.cols) / source.rows;
    result.wrote_frame =
        write_snapshot(state.folder, kFrameSnapshot, letterboxed(shown(f.preview_frame), frame_aspect, e.pane_aspect));
    if (frames_out) *frames_out = f;
  } catch (...) {
    // One bad frame keeps the previous snapshots; the next frame starts afresh.
  }
  return result;
}

}  // namespace orv::player
