/*
 * Changes single video frames held as cv::Mat: geometry, colour adjustments, named effects, and
 * text or pictures laid on top. Functions taking a frame by reference either write into its pixels
 * or replace it with a new matrix, so its type and size can differ afterwards. The colour
 * adjustments turn slider values into factors through colour_map, and the table-based ones then
 * look pixels up in 256-entry tables. Steps that need 8-bit BGR go through to_bgr8, which is also
 * what makes the unusual output of some effects usable by later steps. Empty frames are left as
 * they are.
 */
#include "player/effects.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "player/colour_map.h"

namespace orv::player {

// The flags are a priority list, not a combination: with gray and mirror both set, the result is
// Gray.
NamedEffect EffectFlags::first() const {
  if (gray) return NamedEffect::Gray;
  if (blur) return NamedEffect::Blur;
  if (sepia) return NamedEffect::Sepia;
  if (negative) return NamedEffect::Negative;
  if (laplacian) return NamedEffect::Laplacian;
  if (swap_rb) return NamedEffect::SwapRB;
  if (vignette) return NamedEffect::Vignette;
  if (mirror) return NamedEffect::Mirror;
  return NamedEffect::None;
}

// Scales into a separate matrix, so other matrices sharing the old pixels keep their picture. An
// equal size returns early without copying.
void resize_frame(cv::Mat& frame, cv::Size size) {
  if (frame.empty() || size.width <= 0 || size.height <= 0) return;
  if (frame.size() == size) return;
  cv::Mat out;
  cv::resize(frame, out, size, 0, 0, cv::INTER_LINEAR);
  frame = out;
}

// Here the four fields are left, top, right and bottom, and the height is taken two rows short:
// {10, 20, 110, 100} gives 100 by 78. On false the frame is unchanged.
bool region_crop(cv::Mat& frame, const EditRect& ltrb) {
  if (frame.empty()) return false;
  // Widened so that extreme values cannot overflow the subtraction.
  const long long w = static_cast<long long>(ltrb.c) - ltrb.a;
  const long long h = static_cast<long long>(ltrb.d) - ltrb.b - 2;
  if (w <= 0 || h <= 0) return false;
  // Clips to the frame after the size is known: a = -10 and c = 50 give w = 60, then x0 = 0 and x1
  // = 50.
  const long long x0 = std::max<long long>(ltrb.a, 0), y0 = std::max<long long>(ltrb.b, 0);
  const long long x1 = std::min<long long>(ltrb.a + w, frame.cols), y1 = std::min<long long>(ltrb.b + h, frame.rows);
  if (x1 <= x0 || y1 <= y0) return false;
  // The result is a view of the old pixels, not a copy. Later in-place steps write into that same
  // buffer, and its rows need not be contiguous.
  frame = frame(cv::Rect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                         static_cast<int>(y1 - y0)));
  return true;
}

// Positive angles turn counter-clockwise. The frame keeps its size, so corners turned outside are
// cut off and uncovered areas become black.
void rotate_frame(cv::Mat& frame, double degrees) {
  if (frame.empty()) return;
  const cv::Point2f centre(static_cast<float>(frame.cols / 2), static_cast<float>(frame.rows / 2));
  const cv::Mat m = cv::getRotationMatrix2D(centre, degrees, 1.0);
  cv::Mat out;
  cv::warpAffine(frame, out, m, frame.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  frame = out;
}

// Flips within the frame's own buffer, so any matrix sharing it sees the change too.
void flip_horizontal(cv::Mat& frame) {
  if (!frame.empty()) cv::flip(frame, frame, 1);
}

void flip_vertical(cv::Mat& frame) {
  if (!frame.empty()) cv::flip(frame, frame, 0);
}

void adjust_brightness(cv::Mat& frame, int b) {
  if (frame.empty()) return;
  // The slider counts double: b = 30 adds 60, and an 8-bit 220 saturates at 255. A fourth channel
  // gets 0 and so stays unchanged.
  const double add = 2.0 * b;
  frame = frame + cv::Scalar(add, add, add, 0);
}

namespace {

// Applies a byte table to an 8-bit frame (any other depth is brought to 8-bit BGR first).
void apply_table(cv::Mat& frame, const cv::Mat& table) {
  if (frame.depth() != CV_8U) frame = to_bgr8(frame);
  cv::Mat out;
  // A one-channel table serves every channel of the frame, a fourth one included.
  cv::LUT(frame, table, out);
  frame = out;
}

}  // namespace

// Maps 0..100 to a gain: 75 gives 1.5 and 50 gives 1. Position 0 also gives 1, as it means never
// moved, while 1 gives 0.02.
double contrast_gain(int n) { return colour_map::contrast_value(std::clamp(n, 0, 100) / 100.0); }

double saturation_factor(double s) {
  // std::clamp would let NaN through, so it is turned into the neutral 0 first. 225 is stored as
  // 2.25 and yields a factor of 1.5.
  const double stored = std::isnan(s) ? 0.0 : std::clamp(s, 0.0, 300.0) / 100.0;
  return colour_map::saturation_value(stored);
}

// Position 100 gives 10, 50 gives 1, and 0 counts as never moved and gives 1.
double gamma_value(int g) { return colour_map::gamma_value(std::clamp(g, 0, 100) / 10.0); }

// Returns whether the frame was changed. Comparing with exactly 1.0 is sound because colour_map
// yields exactly 1 at the neutral position.
bool adjust_contrast(cv::Mat& frame, int n) {
  const double gain = contrast_gain(n);
  if (gain == 1.0 || frame.empty()) return false;  // neutral or never moved
  // The table stretches values around 127.5, the middle of the byte range. With gain 1.5, 200
  // becomes 236.25 and is stored as 236, while 240 becomes 296.25 and saturates at 255.
  cv::Mat table(1, 256, CV_8U);
  for (int v = 0; v < 256; ++v)
    table.at<uchar>(v) = cv::saturate_cast<uchar>(std::nearbyint((v - 127.5) * gain + 127.5));
  apply_table(frame, table);
  return true;
}

bool set_saturation(cv::Mat& frame, double s) {
  if (frame.empty()) return false;
  const double factor = saturation_factor(s);
  if (factor == 1.0) return false;  // neutral or never moved
  cv::Mat bgr = (frame.type() == CV_8UC3) ? frame : to_bgr8(frame);
  cv::Mat grey, grey3;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(grey, grey3, cv::COLOR_GRAY2BGR);
  cv::Mat out;
  // Moves each channel away from or towards its grey value: 200 over grey 150 with factor 1.5
  // gives 300 - 75 = 225. Above factor 1 the grey weight is negative.
  cv::addWeighted(bgr, factor, grey3, 1.0 - factor, 0.0, out);  // saturates to 0..255
  frame = out;
  return true;
}

// A gamma above 1 brightens: with gamma 2, 64 becomes 127. The negated test also catches NaN; such
// a gamma returns a plain copy. The input is not modified.
cv::Mat gamma_correct(const cv::Mat& image, double gamma) {
  if (image.empty() || !(gamma > 0.0)) return image.clone();
  cv::Mat table(1, 256, CV_8U);
  for (int i = 0; i < 256; ++i)
    table.at<uchar>(i) = cv::saturate_cast<uchar>(std::trunc(std::pow(i / 255.0, 1.0 / gamma) * 255.0));
  cv::Mat out = image.clone();
  apply_table(out, table);
  return out;
}

bool adjust_gamma(cv::Mat& frame, int g) {
  const double gamma = gamma_value(g);
  if (gamma == 1.0 || frame.empty()) return false;  // neutral or never moved
  frame = gamma_correct(frame, gamma);
  return true;
}

// Folds four adjustments into one three-channel table: contrast, brightness and gamma shape the
// first channel, saturation the other two. When all are neutral it returns false and leaves *out
// untouched.
bool eq_tables(int brightness, int contrast, double saturation, int gamma, cv::Mat* out) {
  const double bright = std::clamp(brightness, -100, 100) / 100.0;
  const double gain = contrast_gain(contrast);
  const double chroma = saturation_factor(saturation);
  const double power = gamma_value(gamma);
  if (bright == 0.0 && gain == 1.0 && chroma == 1.0 && power == 1.0) return false;
  cv::Mat tables(1, 256, CV_8UC3);
  for (int i = 0; i < 256; ++i) {
    // Contrast works around 0.5, then brightness shifts, then gamma bends. Brightness 10, contrast
    // 75 and neutral gamma take 128 to about 0.603, stored as 154.
    double v = gain * (i / 255.0 - 0.5) + 0.5 + bright;
    uchar y = 0;
    // Values at or below zero stay 0, because a fractional power of a negative number is NaN.
    // Below, 1.0 and above is capped before the cast, since 256 does not fit a byte.
    if (v > 0.0) {
      v = std::pow(v, 1.0 / power);
      y = v >= 1.0 ? 255 : static_cast<uchar>(256.0 * v);
    }
    // 128 means no colour and stays fixed; with factor 2, 100 moves to 72.
    const uchar c = cv::saturate_cast<uchar>(std::nearbyint(chroma * (i - 128.0) + 128.0));
    tables.at<cv::Vec3b>(0, i) = cv::Vec3b(y, c, c);
  }
  *out = tables;
  return true;
}

// Does the whole adjustment in luma and chroma: converts BGR to limited-range YUV, applies the
// tables and converts back. False means the frame was left alone.
bool apply_eq(cv::Mat& frame, int brightness, int contrast, double saturation, int gamma, bool bt709) {
  cv::Mat tables;
  if (frame.empty() || !eq_tables(brightness, contrast, saturation, gamma, &tables)) return false;
  // Limited range, with the matrix the decoder's planes are read with.
  static const auto matrices = [](double kr, double kb) {
    const double kg = 1.0 - kr - kb, cb = 2 * (1 - kb), cr = 2 * (1 - kr);
    // Limited range has 219 luma steps above 16 and 224 chroma steps around 128, so white 255
    // becomes 219 + 16 = 235.
    const double y = 219.0 / 255, c = 224.0 / 255;
    const cv::Matx34f to_yuv(float(y * kb), float(y * kg), float(y * kr), 16.f,  //
                             float(c * 0.5), float(-c * kg / cb), float(-c * kr / cb), 128.f,  //
                             float(-c * kb / cr), float(-c * kg / cr), float(c * 0.5), 128.f);
    const double iy = 255.0 / 219, ic = 255.0 / 224;
    const double b_u = ic * cb, r_v = ic * cr, g_u = -ic * kb * cb / kg, g_v = -ic * kr * cr / kg;
    // The fourth column takes the 16 and 128 offsets out again, so Y 16 with both chroma values at
    // 128 returns to black.
    const cv::Matx34f to_bgr(float(iy), float(b_u), 0.f, float(-iy * 16 - b_u * 128),  //
                             float(iy), float(g_u), float(g_v), float(-iy * 16 - (g_u + g_v) * 128),  //
                             float(iy), 0.f, float(r_v), float(-iy * 16 - r_v * 128));
    return std::pair{to_yuv, to_bgr};
  };
  // Both matrix pairs are built once, on the first call that gets this far.
  static const auto bt601 = matrices(0.299, 0.114), bt709m = matrices(0.2126, 0.0722);
  const auto& [to_yuv, to_bgr] = bt709 ? bt709m : bt601;
  const cv::Mat bgr = frame.type() == CV_8UC3 ? frame : to_bgr8(frame);
  cv::Mat yuv, shaped, out;
  cv::transform(bgr, yuv, to_yuv);
  // The channel order Y, U, V must match the order in which eq_tables fills its entries.
  cv::LUT(yuv, tables, shaped);
  cv::transform(shaped, out, to_bgr);
  frame = out;
  return true;
}

// Scales the vignette so that the farthest corner counts as distance 1: for 640 by 480 with centre
// (320, 240) the result is 400.
double max_corner_distance(cv::Size size, cv::Point point) {
  const cv::Point corners[4] = {{0, 0}, {size.width, 0}, {0, size.height}, {size.width, size.height}};
  double best = 0.0;
  for (const cv::Point& c : corners) {
    const double d = std::hypot(static_cast<double>(c.x - point.x), static_cast<double>(c.y - point.y));
    if (d > best) best = d;
  }
  return best;
}

// The mask must already be allocated as CV_64F, since its rows are written as doubles. The weight
// is 1 in the centre and falls to cos(0.8)^4, about 0.24, at the farthest corner.
void make_vignette_mask(cv::Mat& mask) {
  mask.setTo(cv::Scalar(1.0));
  if (mask.empty()) return;
  const int cx = mask.cols / 2, cy = mask.rows / 2;
  const double max_d = max_corner_distance(mask.size(), cv::Point(cx, cy));
  if (!(max_d > 0.0)) return;
  for (int i = 0; i < mask.rows; ++i) {
    double* row = mask.ptr<double>(i);
    for (int j = 0; j < mask.cols; ++j) {
      const double d = std::hypot(static_cast<double>(cx - j), static_cast<double>(cy - i));
      const double c = std::cos(0.8 * d / max_d);
      row[j] = c * c * c * c;
    }
  }
}

cv::Mat apply_vignette(cv::Mat image) {
  if (image.empty()) return cv::Mat();
  cv::Mat bgr = (image.type() == CV_8UC3) ? image : to_bgr8(image);
  // The mask depends only on the size: kept per thread, rebuilt when the size changes.
  thread_local cv::Mat mask;
  if (mask.size() != bgr.size()) {
    mask.create(bgr.size(), CV_64F);
    make_vignette_mask(mask);
  }
  cv::Mat lab;
  cv::cvtColor(bgr, lab, cv::COLOR_BGR2Lab);
  for (int i = 0; i < lab.rows; ++i) {
    uchar* p = lab.ptr<uchar>(i);
    const double* m = mask.ptr<double>(i);
    // Only lightness, the first of three Lab channels, is dimmed, so the colour channels keep
    // their values. The weights never exceed 1, so the product fits a byte.
    for (int j = 0; j < lab.cols; ++j) p[3 * j] = static_cast<uchar>(p[3 * j] * m[j]);
  }
  cv::Mat out;
  cv::cvtColor(lab, out, cv::COLOR_Lab2BGR);
  return out;
}

// Repeated small box filters add up to a soft, wide one: apart from rounding, n passes act like a
// kernel n + 1 pixels wide, so 15 passes reach 16 pixels.
void blur_passes(cv::Mat& frame, int passes) {
  if (frame.empty()) return;
  for (int i = 0; i < passes; ++i)
    cv::blur(frame, frame, cv::Size(2, 2), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
}

void apply_sepia(cv::Mat& frame) {
  if (frame.empty()) return;
  if (frame.depth() != CV_8U || (frame.channels() != 3 && frame.channels() != 4)) frame = to_bgr8(frame);
  // The sepia weights of red, green and blue as the conversion's colour mixer
  // has them, written for the frame's blue, green, red order.
  const float k[16] = {0.131f, 0.534f, 0.272f, 0.f, 0.168f, 0.686f, 0.349f, 0.f,
                       0.189f, 0.769f, 0.393f, 0.f, 0.f,    0.f,    0.f,    1.f};
  // Wraps the array without copying it; the matrix is only read and does not outlive k. Each row
  // makes one output channel, so the result has four even for a three-channel frame. An even grey
  // of 100 becomes blue 94, green 120, red 135.
  cv::Mat m(4, 4, CV_32F, const_cast<float*>(k));
  // Three channels: the fourth column is the constant; four: all four weigh in.
  cv::Mat out;
  cv::transform(frame, out, m);
  frame = out;
}

void invert_frame(cv::Mat& frame) {
  if (!frame.empty()) cv::bitwise_not(frame, frame);
}

// Puts the flipped second picture to the right of the frame. aux is flipped in its own buffer, so
// the caller's picture changes and it must not share pixels with the frame.
void mirror_join(cv::Mat& frame, cv::Mat& aux) {
  if (frame.empty() || aux.empty()) return;
  cv::flip(aux, aux, 1);
  cv::Mat right = aux;
  // Joining needs equal heights and types, but widths may differ: 640 and 320 columns at the same
  // height give 960.
  if (right.rows != frame.rows) cv::resize(right, right, frame.size(), 0, 0, cv::INTER_LINEAR);
  if (right.type() != frame.type()) {
    right = to_bgr8(right);
    if (frame.type() != CV_8UC3) frame = to_bgr8(frame);
  }
  cv::Mat out;
  cv::hconcat(frame, right, out);
  frame = out;
}

// The output type depends on the effect: Gray leaves one channel, Laplacian signed 16-bit values
// and SwapRB four channels.
void apply_named_effect(cv::Mat& frame, NamedEffect effect, cv::Mat* aux) {
  if (frame.empty()) return;
  switch (effect) {
    case NamedEffect::None:
      return;
    case NamedEffect::Gray: {
      if (frame.channels() == 1) return;
      cv::Mat src = frame.depth() == CV_8U && frame.channels() == 3 ? frame : to_bgr8(frame);
      // The conversion's colour mixer weighs red, green and blue .3, .4, .3.
      const cv::Matx13f weights(0.3f, 0.4f, 0.3f);
      cv::Mat out;
      cv::transform(src, out, weights);
      frame = out;
      return;
    }
    case NamedEffect::Blur:
      blur_passes(frame, 15);
      return;
    case NamedEffect::Sepia:
      apply_sepia(frame);
      return;
    case NamedEffect::Negative:
      invert_frame(frame);
      return;
    case NamedEffect::Laplacian: {
      cv::Mat out;
      // Signed 16-bit output is needed because responses go below 0 and beyond 255: a lone 255
      // pixel on black gives -2040.
      cv::Laplacian(frame, out, CV_16S, 3, 1.0, 0.0, cv::BORDER_REFLECT_101);
      frame = out;
      return;
    }
    case NamedEffect::SwapRB: {
      cv::Mat src = frame.depth() == CV_8U && frame.channels() == 3 ? frame : to_bgr8(frame);
      cv::Mat out;
      cv::cvtColor(src, out, cv::COLOR_BGR2RGBA);
      frame = out;
      return;
    }
    case NamedEffect::Vignette:
      frame = apply_vignette(frame);
      return;
    case NamedEffect::Mirror:
      if (aux) mirror_join(frame, *aux);
      return;
  }
}

// An 8-bit three-channel image comes back sharing the caller's pixels, so clone the result before
// writing if the source must survive.
cv::Mat to_bgr8(const cv::Mat& image) {
  if (image.empty()) return cv::Mat();
  cv::Mat eight;
  if (image.depth() == CV_8U)
    eight = image;
  else
    image.convertTo(eight, CV_8U);  // saturating: negative responses become 0
  cv::Mat out;
  switch (eight.channels()) {
    case 1:
      cv::cvtColor(eight, out, cv::COLOR_GRAY2BGR);
      break;
    case 3:
      out = eight;
      break;
    case 4:
      cv::cvtColor(eight, out, cv::COLOR_BGRA2BGR);
      break;
    default: {
      // Two channels are filled up with a repeat of the first; of five or more, the first three
      // are kept.
      std::vector<cv::Mat> planes;
      cv::split(eight, planes);
      while (planes.size() < 3) planes.push_back(planes.front());
      planes.resize(3);
      cv::merge(planes, out);
    }
  }
  return out;
}

// Reads only the leading digits, so "18pt" gives 0.42. A number not in the table is used as the
// scale itself, and text without leading digits gives 0, which stamp_text_face declines to draw.
double text_scale(std::wstring_view font_size) {
  long value = 0;
  int digits = 0;
  for (wchar_t ch : font_size) {
    if (ch < L'0' || ch > L'9') break;
    if (++digits > 4) break;  // bounded: the scale is only ever a few units
    value = value * 10 + (ch - L'0');
  }
  static constexpr std::array<std::pair<int, double>, 10> kTable{
      {{8, 0.12}, {10, 0.18}, {12, 0.24}, {14, 0.30}, {16, 0.36}, {18, 0.42}, {20, 0.48}, {22, 0.54}, {24, 0.60}, {26, 0.66}}};
  for (const auto& [size, scale] : kTable)
    if (size == value) return scale;
  return static_cast<double>(value);
}

std::string narrow_text(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t ch : text) out.push_back(static_cast<char>(static_cast<unsigned>(ch) & 0xFF));
  return out;
}

void stamp_text_face(cv::Mat& frame, std::wstring_view text, double scale, cv::Scalar bgr, cv::Point origin,
                     int face) {
  if (frame.empty() || text.empty() || !(scale > 0.0)) return;
  if (frame.depth() != CV_8U) frame = to_bgr8(frame);
  cv::putText(frame, narrow_text(text), origin, face, scale, bgr, 1, 12);
}

void stamp_text(cv::Mat& frame, std::wstring_view text, double scale, cv::Scalar bgr, cv::Point origin,
                TextStyle style) {
  // Grey ignores the given colour and is upright; the other style uses the colour and slants the
  // letters.
  if (style == TextStyle::Grey)
    stamp_text_face(frame, text, scale, cv::Scalar(128, 128, 128), origin, cv::FONT_HERSHEY_SIMPLEX);
  else
    stamp_text_face(frame, text, scale, bgr, origin, cv::FONT_HERSHEY_SIMPLEX | cv::FONT_ITALIC);
}

void paint_mask(cv::Mat& frame, const cv::Mat& mask, cv::Point at, cv::Scalar bgr) {
  if (frame.empty() || mask.empty() || mask.type() != CV_8UC1) return;
  const cv::Rect inside = cv::Rect(at, mask.size()) & cv::Rect(0, 0, frame.cols, frame.rows);
  if (inside.empty()) return;
  if (frame.type() != CV_8UC3) frame = to_bgr8(frame);
  // Shifts the clipped rectangle into mask coordinates: with the mask placed at x = -5, frame
  // column 0 reads mask column 5.
  const cv::Mat cover = mask(inside - at);
  // Taken after the conversion above, which may have given the frame a new buffer; writes through
  // this view land in the frame.
  cv::Mat region = frame(inside);
  for (int y = 0; y < inside.height; ++y) {
    const uchar* a = cover.ptr<uchar>(y);
    cv::Vec3b* p = region.ptr<cv::Vec3b>(y);
    for (int x = 0; x < inside.width; ++x) {
      if (a[x] == 0) continue;
      // The mask value is the coverage: 51 gives k = 0.2, so 100 painted with 200 becomes 80 + 40
      // = 120.
      const double k = a[x] / 255.0;
      for (int c = 0; c < 3; ++c) p[x][c] = cv::saturate_cast<uchar>(p[x][c] * (1.0 - k) + bgr[c] * k);
    }
  }
}

// Here the last two fields are width and height, unlike in region_crop. x = -10 with width 50
// leaves columns 0 to 39; a box wholly outside gives an empty rectangle.
cv::Rect clamp_box(const EditRect& xywh, cv::Size frame) {
  if (xywh.c <= 0 || xywh.d <= 0) return {};
  const long long x0 = std::max<long long>(xywh.a, 0), y0 = std::max<long long>(xywh.b, 0);
  const long long x1 = std::min<long long>(static_cast<long long>(xywh.a) + xywh.c, frame.width);
  const long long y1 = std::min<long long>(static_cast<long long>(xywh.b) + xywh.d, frame.height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

cv::Mat sized_copy(const cv::Mat& picture, cv::Size size) {
  if (picture.empty() || size.width <= 0 || size.height <= 0) return {};
  // The clone is needed because to_bgr8 can return the caller's own pixels, and resize_frame
  // copies nothing when the size already fits.
  cv::Mat copy = to_bgr8(picture).clone();
  resize_frame(copy, size);
  return copy;
}

bool blend_picture(cv::Mat& frame, const cv::Mat& picture, const cv::Rect& box, int opacity) {
  if (frame.empty() || picture.empty() || box.empty()) return false;
  const cv::Rect inside = box & cv::Rect(0, 0, frame.cols, frame.rows);
  if (inside.empty()) return false;
  if (frame.type() != CV_8UC3) frame = to_bgr8(frame);
  cv::Mat pic = picture.type() == CV_8UC3 ? picture : to_bgr8(picture);
  // The whole picture is scaled to the visible part of the box rather than cropped: a box 100 wide
  // starting at x = -20 shows all of it in 80 columns.
  if (pic.size() != inside.size()) cv::resize(pic, pic, inside.size(), 0, 0, cv::INTER_LINEAR);
  const double alpha = std::clamp(opacity, 0, 100) / 100.0;
  cv::Mat region = frame(inside);
  // Opacity 25 mixes 200 over 100 to 50 + 75 = 125, written straight into the frame through the
  // view.
  cv::addWeighted(pic, alpha, region, 1.0 - alpha, 0.0, region);
  return true;
}

}  // namespace orv::player
