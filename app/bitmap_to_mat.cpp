#include "app/bitmap_to_mat.h"

#include <cstring>

cv::Mat BitmapToMat(Gdiplus::Bitmap* bitmap) {
  if (!bitmap) return cv::Mat();
  const int width = static_cast<int>(bitmap->GetWidth()), height = static_cast<int>(bitmap->GetHeight());
  if (width <= 0 || height <= 0) return cv::Mat();
  cv::Mat picture(height, width, CV_8UC3, cv::Scalar::all(0));
  Gdiplus::Rect all(0, 0, width, height);
  Gdiplus::BitmapData data;
  if (bitmap->LockBits(&all, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat24bppRGB, &data) != Gdiplus::Ok) return picture;
  const auto* rows = static_cast<const unsigned char*>(data.Scan0);
  for (int y = 0; y < height; ++y)
    std::memcpy(picture.ptr(y), rows + static_cast<std::ptrdiff_t>(y) * data.Stride, static_cast<size_t>(width) * 3);
  bitmap->UnlockBits(&data);
  return picture;
}
