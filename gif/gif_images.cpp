#include "gif/gif_images.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>

#include "platform/sys/sysfolders.h"

namespace orv::gif {

std::string GifImagesFolder() {
  const std::string data = orv::platform::ProgramDataFolder();
  if (data.empty()) return std::string();
  const std::string folder = data + "/gif-images";
  return orv::platform::EnsurePrivateFolder(folder) ? folder : std::string();
}

std::string InvalidImageMessage(const std::string& path) { return path + "invalid image. Can't create GIF."; }

bool IsReadablePicture(const std::string& path) {
  const cv::Mat m = cv::imread(path, cv::IMREAD_COLOR);
  return !m.empty() && m.total() > 0;
}

ImagesVideo WriteImagesVideo(const std::vector<std::string>& pictures, const std::string& video, int fps, int width,
                             int height) {
  ImagesVideo out;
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
  const int repeats = n % fps;
  cv::Mat frame;
  for (int i = 0; i < n; ++i) {
    const cv::Mat picture = cv::imread(pictures[static_cast<std::size_t>(i)], cv::IMREAD_COLOR);
    if (picture.empty()) continue;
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
  return pictures / fps + (pictures % fps != 0 ? 1 : 0);
}

std::string FormatGifTime(int seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
  return text;
}

}  // namespace orv::gif
