// The image side of the GIF maker: pictures become Motion-JPEG videos (the
// preview's aa.avi at 1 frame per second, the engine's gif.avi at the picked
// rate) in a private working folder of the program, never among the user's
// pictures.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv::gif {

// $XDG_DATA_HOME/orvandel/gif-images, private to the user (0700); "" when
// it cannot be made.
std::string GifImagesFolder();

// The message for a picture that cannot be read: the path, ": ", then
// "invalid image. Can't create GIF.".
std::string InvalidImageMessage(const std::string& path);

// True when the file decodes as a picture, whole (a cut-off JPEG is not one).
bool IsReadablePicture(const std::string& path);

// True when JPEG data runs from its start marker through its end marker.
bool JpegIsWhole(std::string_view data);

struct ImagesVideo {
  bool ok = false;
  int frames = 0;      // frames written
  std::string error;   // for the user when !ok
};
// Writes every readable picture once, resized to width x height, at fps
// frames per second; the last picture is written (n mod fps) more times.
// fps outside 1..5 counts as 1.
ImagesVideo WriteImagesVideo(const std::vector<std::string>& pictures, const std::string& video, int fps, int width,
                             int height);

// The GIF's length in seconds for n pictures at fps (no pick: 1 per second).
int GifImagesLength(int pictures, int fps);
// Seconds as "hh:mm:ss" (the engine refuses "00:00:61").
std::string FormatGifTime(int seconds);

}  // namespace orv::gif
