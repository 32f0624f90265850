// GIF files with every frame (giflib): each frame's own rectangle, delay and
// disposal, and the picture as it shows at that frame (composed on the
// logical screen by the disposals of the frames before it).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/image/image.h"

namespace orv::image {

struct GifFrame {
  Image canvas;          // logical-screen size, what shows at this frame
  RECT rect{};           // the frame's own area on the screen
  unsigned delayCs = 0;  // hundredths of a second
  int disposal = 0;      // 0..3 as in the graphic control extension
  int transparentIndex = -1;
};

struct GifAnimation {
  int width = 0;
  int height = 0;
  COLORREF background = 0xFFFFFF;  // background colour index of the global table
  bool hasGlobalTable = false;
  int loopCount = -1;  // NETSCAPE2.0 loop count (0 = forever), -1 without
  std::vector<GifFrame> frames;
};

bool IsGif(const void* data, std::size_t size);
// False with a message for a file that is not a GIF or has no frame; frames
// after a damaged one are dropped, the frames before it kept.
bool DecodeGif(const void* data, std::size_t size, GifAnimation* out, std::string* error = nullptr);

}  // namespace orv::image
