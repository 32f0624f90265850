// A GDI+ bitmap as an OpenCV picture.
#pragma once

#include <opencv2/core.hpp>

#include "platform/gdiplus/gdiplus.h"

// A new 8-bit, 3-channel picture of the bitmap's size: the bitmap locked for
// reading as 24-bit RGB (bytes B, G, R, OpenCV's order), row by row. A lock
// that fails leaves its status in the bitmap and the picture black; no
// bitmap gives an empty picture.
cv::Mat BitmapToMat(Gdiplus::Bitmap* bitmap);

class CString;
// A picture file read in 1024-byte blocks into a memory stream, decoded as a
// GDI+ bitmap and made an OpenCV picture; empty when it cannot be read or
// decoded.
cv::Mat PictureFileToMat(const CString& path);
