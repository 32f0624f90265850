// Image operations of the preview: resizing, crop, rotation, flips, the four
// colour adjustments, the eight named effects, the text stamp and the picture
// blend. Every operation keeps the library's errors inside: a rectangle is
// clamped to the frame (an empty one skips the step), a picture is brought to
// 8-bit BGR before it is blended, and an empty frame is left alone.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include <opencv2/core.hpp>

namespace orv::player {

// Preview sizes (width x height).
inline const cv::Size kPreviewSize{260, 146};
inline const cv::Size kLargePreviewSize{520, 260};
inline const cv::Size kCropUnitSize{260, 140};
inline const cv::Size kWatermarkUnitSize{267, 140};

// Four integers as the tabs store them: left, top, right, bottom for a crop;
// x, y, width, height for a watermark or overlay box.
struct EditRect {
  int a = 0, b = 0, c = 0, d = 0;
  bool operator==(const EditRect&) const = default;
};

enum class NamedEffect { None, Gray, Blur, Sepia, Negative, Laplacian, SwapRB, Vignette, Mirror };

// The eight effect flags in the order they are tested.
struct EffectFlags {
  bool gray = false, blur = false, sepia = false, negative = false, laplacian = false, swap_rb = false,
       vignette = false, mirror = false;
  NamedEffect first() const;
  bool any() const { return first() != NamedEffect::None; }
};

// Bilinear resize to exactly `size` (an empty frame stays empty).
void resize_frame(cv::Mat& frame, cv::Size size);
// Sub-image (left, top, right - left, bottom - top - 2), clamped to the frame;
// false (frame unchanged) when nothing of it lies inside.
bool region_crop(cv::Mat& frame, const EditRect& ltrb);
// Rotation about (cols/2, rows/2), same size, black edges; positive turns anticlockwise.
void rotate_frame(cv::Mat& frame, double degrees);
void flip_horizontal(cv::Mat& frame);
void flip_vertical(cv::Mat& frame);

// Adds 2b to every colour channel, saturated.
void adjust_brightness(cv::Mat& frame, int b);
// Slider positions to the values the preview uses: the conversion chain's own
// mapping of the positions the Effects tab stores (n / 100, s / 100, g / 10).
// Positions outside the sliders' travel are held at its ends.
double contrast_gain(int n);         // 0..100, 50 neutral
double saturation_factor(double s);  // 0..300, 150 neutral
double gamma_value(int g);           // 0..100, 50 neutral
// Contrast about mid-grey; 0 (never moved) and 50 do nothing (false).
bool adjust_contrast(cv::Mat& frame, int n);
// Colour away from the pixel's grey scaled; 0 (never moved) and 150 do nothing (false).
bool set_saturation(cv::Mat& frame, double s);
// Every byte through pow(i / 255, 1 / gamma) * 255, truncated.
cv::Mat gamma_correct(const cv::Mat& image, double gamma);
// 0 (never moved) and 50 do nothing (false).
bool adjust_gamma(cv::Mat& frame, int g);

// The conversion's eq filter on a BGR frame, so that the preview shows the
// colours the output gets: the frame is taken to limited-range YUV as the
// decoder gives it (BT.601, or BT.709 with `bt709`), contrast, brightness and gamma reshape the luma
// (pow(contrast (y - 0.5) + 0.5 + brightness, 1 / gamma)) and saturation
// scales the chroma about its middle. Slider positions as the tab holds them
// (brightness -100..100, contrast 0..100, saturation 0..300, gamma 0..100;
// 0 for contrast, saturation or gamma means never moved). False, frame
// untouched, when all four are neutral.
// `bt709` picks the matrix the frame's YCbCr was read with (the filter
// reshapes the planes themselves).
bool apply_eq(cv::Mat& frame, int brightness, int contrast, double saturation, int gamma, bool bt709 = false);
// The eq's 256-entry tables (8-bit, three channels): luma as the filter
// reshapes it, then chroma scaled about 128 twice. False when all four
// positions are neutral.
bool eq_tables(int brightness, int contrast, double saturation, int gamma, cv::Mat* tables);

double max_corner_distance(cv::Size size, cv::Point point);
void make_vignette_mask(cv::Mat& mask);
// Lab lightness times cos(0.8 d / D)^4; the mask is cached per size and
// thread. An empty image gives an empty result.
cv::Mat apply_vignette(cv::Mat image);

// Runs one named effect on the frame. Mirror needs `aux` (flipped in place,
// sized and converted to match the frame); without it Mirror does nothing.
void apply_named_effect(cv::Mat& frame, NamedEffect effect, cv::Mat* aux = nullptr);
void blur_passes(cv::Mat& frame, int passes);
void apply_sepia(cv::Mat& frame);
void invert_frame(cv::Mat& frame);
void mirror_join(cv::Mat& frame, cv::Mat& aux);

// Any frame (grey, 4-channel, 16-bit signed...) as 8-bit BGR, saturated.
cv::Mat to_bgr8(const cv::Mat& image);

// Leading decimal digits of the size text (bounded), through the scale table;
// any other size is its own scale, no digits give 0.
double text_scale(std::wstring_view font_size);
// Low byte of each UTF-16 unit.
std::string narrow_text(std::wstring_view text);

enum class TextStyle { Coloured, Grey };
// Draws text with its baseline's left end at origin, thickness 1, line type 12.
// Coloured: italic simplex in `bgr`; Grey: upright simplex in (128, 128, 128).
void stamp_text(cv::Mat& frame, std::wstring_view text, double scale, cv::Scalar bgr, cv::Point origin,
                TextStyle style);
// Same, with an explicit face (the live stamp draws upright in its own colour).
void stamp_text_face(cv::Mat& frame, std::wstring_view text, double scale, cv::Scalar bgr, cv::Point origin,
                     int face);

// Paints `bgr` through an 8-bit coverage mask whose top-left lies at `at`;
// what lies outside the frame is left out.
void paint_mask(cv::Mat& frame, const cv::Mat& mask, cv::Point at, cv::Scalar bgr);

// Box x, y, width, height clamped to the frame; empty when nothing is inside.
cv::Rect clamp_box(const EditRect& xywh, cv::Size frame);
// alpha = opacity / 100 (clamped to 0..100): region = alpha picture + (1 - alpha)
// region. `picture` is already sized to the box; a frame or picture in another
// format is brought to 8-bit BGR first. False when nothing was blended.
bool blend_picture(cv::Mat& frame, const cv::Mat& picture, const cv::Rect& box, int opacity);
// A copy of `picture` with pixels of its own, 8-bit BGR, resized to `size`;
// empty when either is empty.
cv::Mat sized_copy(const cv::Mat& picture, cv::Size size);

}  // namespace orv::player
