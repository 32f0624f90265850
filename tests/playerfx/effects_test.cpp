// The preview's image operations against their value table, and their
// behaviour on rectangles and formats that would make the library throw.
#include <gtest/gtest.h>

#include <random>

#include <opencv2/imgproc.hpp>

#include "player/effects.h"

using namespace orv::player;

namespace {

cv::Mat solid(cv::Size size, cv::Scalar bgr) { return cv::Mat(size, CV_8UC3, bgr); }

// Takes x before y and swaps them for at(), which wants row first. Only three-channel 8-bit frames
// may be read this way; four-channel results are read as Vec4b in the tests instead.
cv::Vec3b px(const cv::Mat& m, int x, int y) { return m.at<cv::Vec3b>(y, x); }

// A frame with a picture in it (gradient), so geometry shows.
cv::Mat gradient(cv::Size size) {
  cv::Mat m(size, CV_8UC3);
  // Blue holds the column and green the row, so a pixel tells where it came from after a crop or a
  // flip. Blue wraps past column 255: in a 260-wide frame columns 256 to 259 hold 0 to 3.
  for (int y = 0; y < m.rows; ++y)
    for (int x = 0; x < m.cols; ++x)
      m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x), static_cast<uchar>(y), 200);
  return m;
}

}  // namespace

// Contrast about mid-grey with the conversion chain's gain (2 * n / 100).
TEST(EffectValues, ContrastTable) {
  // At 25 the gain is 0.5, so 100 moves halfway towards mid-grey and gives 114; at 100 the gain is
  // 2, and 200 overshoots the range and stops at 255. A setting of 0 or below counts as off, not
  // as a gain of zero that would flatten the frame.
  struct Case { int n; int in; int out; } cases[] = {{25, 100, 114}, {25, 255, 191}, {0, 100, 100}, {50, 100, 100},
                                                    {100, 100, 72}, {100, 200, 255}, {1, 0, 125}, {-20, 100, 100}};
  for (const auto& c : cases) {
    cv::Mat m = solid({4, 4}, cv::Scalar::all(c.in));
    const bool changed = adjust_contrast(m, c.n);
    // The result tells whether the frame was touched: 50 is a gain of exactly 1, so it reports
    // false just as the off values do.
    EXPECT_EQ(changed, c.n > 0 && c.n != 50) << c.n;
    EXPECT_EQ(px(m, 1, 1)[0], c.out) << "contrast " << c.n << " of " << c.in;
  }
}

// Colour moves away from (or towards) the pixel's grey by s / 150.
TEST(EffectValues, SaturationScalesTheColourAboutItsGrey) {
  // The grey of (40, 90, 200) is about 117. At 75 each channel keeps half its distance from it, so
  // red drops from 200 to about 158; at 300 the distance doubles, and blue falls below 0 while red
  // passes 255, so both are clamped.
  struct Case { double s; cv::Vec3b out; } cases[] = {{75.0, {78, 103, 158}}, {300.0, {0, 63, 255}}, {1.0, {115, 116, 119}}};
  for (const auto& c : cases) {
    cv::Mat m = solid({4, 4}, cv::Scalar(40, 90, 200));
    ASSERT_TRUE(set_saturation(m, c.s));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(px(m, 1, 1)[k], c.out[k], 1) << c.s << " channel " << k;
  }
  // 150 is a factor of 1. 0 means no setting rather than a factor of zero, which would have turned
  // the frame grey.
  for (const double neutral : {150.0, 0.0}) {
    cv::Mat m = solid({4, 4}, cv::Scalar(40, 90, 200));
    EXPECT_FALSE(set_saturation(m, neutral));
    EXPECT_EQ(px(m, 0, 0), cv::Vec3b(40, 90, 200));
  }
}

// Gamma 10^((g / 10 - 5) / 5): 0.1 at the left end, 10 at the right.
TEST(EffectValues, GammaTable) {
  // The pixel is raised to one over the gamma: at 100 the gamma is 10, and 255 * (64 / 255) ^ 0.1
  // gives 222. Fractions are dropped, so 164.7 becomes 164 in the row for 75. By the formula 0
  // would be the darkest setting, but 0 and below leave the pixel alone.
  struct Case { int g; int in; int out; } cases[] = {{5, 128, 1}, {100, 64, 222}, {75, 64, 164}, {25, 192, 103},
                                                    {50, 64, 64}, {0, 64, 64}, {-5, 64, 64}};
  for (const auto& c : cases) {
    cv::Mat m = solid({2, 2}, cv::Scalar::all(c.in));
    adjust_gamma(m, c.g);
    EXPECT_EQ(px(m, 0, 0)[2], c.out) << "gamma " << c.g << " of " << c.in;
  }
}

TEST(EffectValues, BrightnessMinus100SubtractsTwoHundred) {
  // 199 is one less than the amount taken off, so the blue channel shows that the result stops at
  // 0 instead of wrapping round to 255.
  cv::Mat m = solid({2, 2}, cv::Scalar(199, 230, 255));
  adjust_brightness(m, -100);
  EXPECT_EQ(px(m, 0, 0), cv::Vec3b(0, 30, 55));
}

// The conversion's sepia (red, green, blue weights of its colour mixer): pure
// red gives blue .272, green .349, red .393 of full scale.
TEST(EffectValues, SepiaOnPureRed) {
  cv::Mat m = solid({2, 2}, cv::Scalar(0, 0, 255));
  apply_named_effect(m, NamedEffect::Sepia);
  // Sepia changes the frame to four channels, so whatever runs next must accept that format. The
  // fourth channel comes out as 1, not 255; the others are 255 times the weights, such as 255 *
  // 0.349 = 89 for green.
  ASSERT_EQ(m.type(), CV_8UC4);
  EXPECT_EQ(m.at<cv::Vec4b>(0, 0), cv::Vec4b(69, 89, 100, 1));
}

TEST(EffectValues, FormatsLeftByTheNamedEffects) {
  struct Case { NamedEffect fx; int type; } cases[] = {{NamedEffect::Gray, CV_8UC1}, {NamedEffect::Blur, CV_8UC3},
                                                      {NamedEffect::Negative, CV_8UC3}, {NamedEffect::Laplacian, CV_16SC3},
                                                      {NamedEffect::SwapRB, CV_8UC4}, {NamedEffect::Vignette, CV_8UC3}};
  // The effects do not share an output format: grey leaves one channel, and the Laplacian leaves
  // signed 16-bit values because its differences can be negative. The size is kept by all the
  // effects listed here.
  for (const auto& c : cases) {
    cv::Mat m = gradient({260, 146});
    apply_named_effect(m, c.fx);
    EXPECT_EQ(m.type(), c.type) << static_cast<int>(c.fx);
    EXPECT_EQ(m.size(), cv::Size(260, 146));
  }
  cv::Mat m = solid({3, 3}, cv::Scalar(10, 20, 30));
  apply_named_effect(m, NamedEffect::Negative);
  EXPECT_EQ(px(m, 0, 0), cv::Vec3b(245, 235, 225));
  // The swap also adds a fourth channel, filled with 255 here, where sepia leaves 1.
  cv::Mat rgba = solid({3, 3}, cv::Scalar(10, 20, 30));
  apply_named_effect(rgba, NamedEffect::SwapRB);
  EXPECT_EQ(rgba.at<cv::Vec4b>(0, 0), cv::Vec4b(30, 20, 10, 255));
}

TEST(EffectValues, VignetteKeepsTheCentreAndDimsTheCorners) {
  // The centre of a 260 x 146 frame is 130 across and 73 down from the corner, and the root of 130
  // * 130 + 73 * 73 is 149.09.
  EXPECT_NEAR(max_corner_distance({260, 146}, {130, 73}), 149.09, 0.01);
  cv::Mat mask(146, 260, CV_64F);
  make_vignette_mask(mask);
  EXPECT_DOUBLE_EQ(mask.at<double>(73, 130), 1.0);
  EXPECT_NEAR(mask.at<double>(0, 0), 0.2356, 0.002);

  cv::Mat grey = solid({260, 146}, cv::Scalar::all(200));
  cv::Mat out = apply_vignette(grey);
  cv::Mat lab_in, lab_out;
  // The dimming is measured on Lab lightness, channel 0, because equal steps in BGR are not equal
  // steps in lightness. On an even grey, corner over original then comes out as the mask's own
  // corner value, about 0.236.
  cv::cvtColor(grey, lab_in, cv::COLOR_BGR2Lab);
  cv::cvtColor(out, lab_out, cv::COLOR_BGR2Lab);
  const double centre = lab_out.at<cv::Vec3b>(73, 130)[0], corner = lab_out.at<cv::Vec3b>(0, 0)[0];
  const double original = lab_in.at<cv::Vec3b>(73, 130)[0];
  EXPECT_NEAR(centre, original, 1.0);
  EXPECT_NEAR(corner / original, 0.236, 0.02);
  EXPECT_EQ(px(grey, 0, 0), cv::Vec3b(200, 200, 200)) << "the input stays as it was";
  EXPECT_TRUE(apply_vignette(cv::Mat()).empty());
}

TEST(EffectValues, MirrorJoinsTheFlippedAuxiliaryFrame) {
  cv::Mat frame = solid({260, 146}, cv::Scalar(0, 0, 0));
  cv::Mat aux = gradient({260, 146});
  // Read before the call, so the expected value holds even if the join alters the auxiliary frame.
  const cv::Vec3b aux_left = px(aux, 0, 5);
  apply_named_effect(frame, NamedEffect::Mirror, &aux);
  ASSERT_EQ(frame.size(), cv::Size(520, 146));
  // The auxiliary frame is flipped left to right before it is joined on the right, so its column 0
  // lands in the last column, 519. Column 259 is still the last one of the original frame.
  EXPECT_EQ(px(frame, 519, 5), aux_left);
  EXPECT_EQ(px(frame, 259, 5), cv::Vec3b(0, 0, 0));

  // A crop-sized auxiliary frame (the join would throw) is sized to match.
  cv::Mat framed = solid({267, 140}, cv::Scalar(0, 0, 0));
  cv::Mat small = gradient({200, 118});
  EXPECT_NO_THROW(mirror_join(framed, small));
  EXPECT_EQ(framed.rows, 140);
  // A grey frame joined with a colour one.
  cv::Mat gray = cv::Mat(146, 260, CV_8UC1, cv::Scalar(9));
  cv::Mat colour = gradient({260, 146});
  EXPECT_NO_THROW(mirror_join(gray, colour));
  EXPECT_EQ(gray.cols, 520);
}

TEST(EffectValues, TextScaleTable) {
  // Even sizes from 8 to 26 come from a table that rises by 0.06 per entry. A number outside it,
  // such as 15, is used as the scale itself. Only the leading digits count, so 16pt reads as 16,
  // and text without any gives 0.
  struct Case { const wchar_t* size; double scale; } cases[] = {
      {L"8", 0.12}, {L"10", 0.18}, {L"12", 0.24}, {L"14", 0.30}, {L"16", 0.36}, {L"18", 0.42}, {L"20", 0.48},
      {L"22", 0.54}, {L"24", 0.60}, {L"26", 0.66}, {L"15", 15.0}, {L"", 0.0}, {L"x", 0.0}, {L"16pt", 0.36}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(text_scale(c.size), c.scale) << c.size;
  // A runaway size text is bounded, never overflows.
  EXPECT_LE(text_scale(L"99999999999999999999"), 9999.0);
}

TEST(EffectGeometry, CropRotationAndFlips) {
  cv::Mat m = gradient({260, 140});
  // The rectangle holds edges, not a width and height, and the crop takes two rows less than
  // bottom minus top: 139 - 0 - 2 = 137 here, and 130 - 10 - 2 = 118 below.
  ASSERT_TRUE(region_crop(m, {0, 0, 259, 139}));
  EXPECT_EQ(m.size(), cv::Size(259, 137));
  cv::Mat n = gradient({260, 140});
  ASSERT_TRUE(region_crop(n, {20, 10, 220, 130}));
  EXPECT_EQ(n.size(), cv::Size(200, 118));
  EXPECT_EQ(px(n, 0, 0), cv::Vec3b(20, 10, 200));
  // Outside or empty: clamped, or skipped with the frame unchanged.
  cv::Mat o = gradient({260, 140});
  EXPECT_TRUE(region_crop(o, {200, 100, 400, 300}));
  EXPECT_EQ(o.size(), cv::Size(60, 40));
  cv::Mat p = gradient({260, 140});
  // Right lies left of left here, and the next rectangle starts beyond the frame. Both return
  // false, and p keeps its size through the two calls.
  EXPECT_FALSE(region_crop(p, {10, 10, 5, 11}));
  EXPECT_FALSE(region_crop(p, {300, 300, 400, 400}));
  EXPECT_EQ(p.size(), cv::Size(260, 140));

  cv::Mat r = solid({260, 140}, cv::Scalar::all(255));
  // Width and height are not swapped by a quarter turn. The turned picture no longer reaches the
  // sides, so column 10 is black fill while the centre stays white.
  rotate_frame(r, -90);
  EXPECT_EQ(r.size(), cv::Size(260, 140));
  EXPECT_EQ(px(r, 10, 70), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(px(r, 130, 70), cv::Vec3b(255, 255, 255));

  cv::Mat f = gradient({10, 6});
  flip_horizontal(f);
  EXPECT_EQ(px(f, 0, 0), cv::Vec3b(9, 0, 200));
  flip_vertical(f);
  EXPECT_EQ(px(f, 0, 0), cv::Vec3b(9, 5, 200));
}

TEST(EffectBlend, OpacityAndFormats) {
  cv::Mat frame = solid({267, 140}, cv::Scalar(0, 0, 0));
  // The picture is brought to the box's size, 20 x 10, before the blend.
  cv::Mat pic = sized_copy(solid({50, 50}, cv::Scalar(200, 100, 50)), {20, 10});
  ASSERT_TRUE(blend_picture(frame, pic, {10, 10, 20, 10}, 100));
  EXPECT_EQ(px(frame, 15, 15), cv::Vec3b(200, 100, 50));
  EXPECT_EQ(px(frame, 5, 5), cv::Vec3b(0, 0, 0));
  cv::Mat zero = solid({267, 140}, cv::Scalar(9, 9, 9));
  // Opacity 0 still returns true although no pixel changes, so this result means the blend ran,
  // unlike that of adjust_contrast.
  ASSERT_TRUE(blend_picture(zero, pic, {10, 10, 20, 10}, 0));
  EXPECT_EQ(px(zero, 15, 15), cv::Vec3b(9, 9, 9));
  // A grey or 16-bit picture (after an effect) is brought to the frame's format.
  cv::Mat gray(10, 20, CV_8UC1, cv::Scalar(100));
  EXPECT_TRUE(blend_picture(frame, gray, {0, 0, 20, 10}, 50));
  // At full opacity the picture replaces what the blend above left, and values outside 8 bits are
  // clamped: -5 becomes 0 and 300 becomes 255.
  cv::Mat lap(10, 20, CV_16SC3, cv::Scalar(-5, 300, 7));
  EXPECT_TRUE(blend_picture(frame, lap, {0, 0, 20, 10}, 100));
  EXPECT_EQ(px(frame, 1, 1), cv::Vec3b(0, 255, 7));
  // The last two numbers are a width and height here, not edges as in region_crop: only 267 - 260
  // = 7 columns and 140 - 130 = 10 rows remain inside.
  EXPECT_EQ(clamp_box({260, 130, 50, 50}, {267, 140}), cv::Rect(260, 130, 7, 10));
  EXPECT_TRUE(clamp_box({0, 0, 0, 10}, {267, 140}).empty());
}

// Random rectangles, opacities, effects and formats: no operation lets an
// error out.
TEST(EffectRobustness, TenThousandRandomCallsThrowNothing) {
  // The fixed seed repeats the same sequence on each run of a given build, so the iteration number
  // in a failure message is enough to find the case again.
  std::mt19937 rng(17);
  auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int types[] = {CV_8UC1, CV_8UC3, CV_8UC4, CV_16SC3};
  for (int i = 0; i < 10000; ++i) {
    const int w = any(0, 40), h = any(0, 30);
    cv::Mat m = (w && h) ? cv::Mat(h, w, types[any(0, 3)], cv::Scalar::all(any(0, 255))) : cv::Mat();
    cv::Mat aux = any(0, 1) ? cv::Mat(any(1, 30), any(1, 30), types[any(0, 3)], cv::Scalar::all(7)) : cv::Mat();
    // The values are drawn independently, so rectangles may be reversed, empty or wholly outside
    // the frame.
    const EditRect r{any(-50, 300), any(-50, 300), any(-50, 300), any(-50, 300)};
    // All calls work on the same m, so each one meets the size and format the previous ones left,
    // such as the 16-bit result of the Laplacian reaching adjust_contrast.
    ASSERT_NO_THROW({
      region_crop(m, r);
      blend_picture(m, aux, clamp_box(r, m.size()), any(-20, 120));
      apply_named_effect(m, static_cast<NamedEffect>(any(0, 8)), &aux);
      adjust_contrast(m, any(0, 100));
      set_saturation(m, any(0, 300));
      adjust_gamma(m, any(0, 100));
      rotate_frame(m, any(-360, 360));
      stamp_text(m, L"Mark", text_scale(L"16"), cv::Scalar(1, 2, 3), {r.a, r.b}, TextStyle::Coloured);
    }) << "iteration " << i;
  }
}
