/*
 * Turns a list of picture files into a Motion-JPEG video through OpenCV, with the helpers around
 * that job: the working folder, a check that a picture decodes whole, and the length and time text
 * of the result. IsReadablePicture reads a file's bytes, has JpegIsWhole turn down a cut-off JPEG
 * and only then decodes. WriteImagesVideo opens every picture again by its path, so one that
 * passed the check earlier can still fail there. The functions share no state; a failure comes
 * back as an empty string, false or an error text.
 */
#include "gif/gif_images.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <string_view>

#include "platform/sys/fileapi.h"
#include "platform/sys/sysfolders.h"

namespace orv::gif {

namespace {
bool Exists(const std::string& path) {
  // The error_code overload does not throw; a path that cannot be examined counts as not there.
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}
}  // namespace

std::string GifImagesFolder() {
  const std::string data = orv::platform::ProgramDataFolder();
  if (data.empty()) return std::string();
  const std::string folder = data + "/gif-images";
  return orv::platform::EnsurePrivateFolder(folder) ? folder : std::string();
}

std::string InvalidImageMessage(const std::string& path) { return path + ": invalid image. Can't create GIF."; }

// Walks the segments from marker to marker instead of searching for FF D9, because a thumbnail
// inside a segment may carry an end marker of its own. Bytes after the real end marker are
// ignored. The shortest data accepted is FF D8 FF D9.
bool JpegIsWhole(std::string_view data) {
  // A plain char may be signed, and 0xFF would then compare as -1.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  const std::size_t n = data.size();
  if (n < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return false;
  std::size_t i = 2;
  while (i + 1 < n) {
    if (byte(i) != 0xFF) return false;  // a segment must start here
    const unsigned char marker = byte(i + 1);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0xD9) return true;  // end of image
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      i += 2;
      continue;
    }
    if (i + 3 >= n) return false;
    // The length is big-endian and counts its own two bytes but not the marker: 00 10 is 16, so i
    // moves on by 18.
    const std::size_t length = (static_cast<std::size_t>(byte(i + 2)) << 8) | byte(i + 3);
    if (length < 2) return false;
    i += 2 + length;
    if (i > n) return false;
    // Only a scan header is followed by coded data. The skip below stops at the next real marker,
    // which the outer loop then handles, so files with several scans work too.
    if (marker != 0xDA) continue;
    // Entropy-coded data after a scan header runs to the next marker that is
    // neither a stuffed 0x00 nor a restart marker.
    while (i + 1 < n && !(byte(i) == 0xFF && byte(i + 1) != 0x00 && !(byte(i + 1) >= 0xD0 && byte(i + 1) <= 0xD7)))
      ++i;
  }
  return false;
}

bool IsReadablePicture(const std::string& path) {
  std::string bytes;
  if (!orv::platform::ReadWholeFile(path, bytes)) return false;
  // The decoder fills a cut-off JPEG's missing part with grey: only a whole
  // file is a picture.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xD8 && !JpegIsWhole(bytes))
    return false;
  const std::vector<unsigned char> buffer(bytes.begin(), bytes.end());
  const cv::Mat m = cv::imdecode(buffer, cv::IMREAD_COLOR);
  return !m.empty() && m.total() > 0;
}

ImagesVideo WriteImagesVideo(const std::vector<std::string>& pictures, const std::string& video, int fps, int width,
                             int height) {
  ImagesVideo out;
  // Out of range is replaced, not clamped: 10 becomes 1, not 5. GifImagesLength must keep the same
  // rule, or the length would not match the video.
  if (fps < 1 || fps > 5) fps = 1;
  if (width <= 0 || height <= 0) {
    out.error = "The GIF's resolution is not set.";
    return out;
  }
  cv::VideoWriter writer(video, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), static_cast<double>(fps),
                         cv::Size(width, height), true);
  if (!writer.isOpened()) {
    out.error = "The pictures could not be made into a video (" + video + ").";
    return out;
  }
  const int n = static_cast<int>(pictures.size());
  // 7 pictures at 5 frames per second leave 2, so the last picture is written 3 times and the
  // video has 9 frames. At 1 per second nothing is repeated.
  const int repeats = n % fps;
  cv::Mat frame;
  for (int i = 0; i < n; ++i) {
    const std::string& path = pictures[static_cast<std::size_t>(i)];
    const cv::Mat picture = Exists(path) ? cv::imread(path, cv::IMREAD_COLOR) : cv::Mat();
    // A picture gone or spoilt since it was chosen is named, never left out.
    if (picture.empty()) {
      // Frames already written may stay in the video file, so callers must go by ok and not by the
      // file being there.
      writer.release();
      out.frames = 0;
      out.error = Exists(path) ? path + " can no longer be read as a picture. Can't create GIF."
                                                  : path + " was not found. It may have been moved or deleted.";
      return out;
    }
    // Each frame must have the size the writer was opened with. The picture is stretched to it;
    // its shape is not kept.
    cv::resize(picture, frame, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    const int times = i == n - 1 ? 1 + repeats : 1;
    for (int t = 0; t < times; ++t) {
      writer.write(frame);
      ++out.frames;
    }
  }
  writer.release();
  out.ok = out.frames > 0;
  if (!out.ok) out.error = "No picture could be read. Can't create GIF.";
  return out;
}

int GifImagesLength(int pictures, int fps) {
  if (pictures <= 0) return 0;
  if (fps < 1 || fps > 5) fps = 1;
  // Rounds up to whole seconds: 7 pictures at 5 per second give 1 + 1 = 2.
  return pictures / fps + (pictures % fps != 0 ? 1 : 0);
}

// 3661 gives "01:01:01". Hours are not wrapped at 24, and negative input counts as 0.
std::string FormatGifTime(int seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
  return text;
}

}  // namespace orv::gif
