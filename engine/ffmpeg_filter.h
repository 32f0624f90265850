// Pieces of the filter graphs, the subtitle canvas and the hardware devices
// that are shared between their files (and reached by their tests).
#pragma once

#include "engine/ffmpeg.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

// Subtitle canvas (ffmpeg_sub2video.cpp).
// Paints one bitmap rectangle onto a 32-bit canvas of w x h pixels.
void sub2video_copy_rect(uint8_t *dst, int dst_linesize, int w, int h, const AVSubtitleRect *r);
// Stamps the canvas with pts and hands it to every configured filter input of ist.
void sub2video_push_ref(InputStream *ist, int64_t pts);

// Hardware devices (ffmpeg_hw.cpp).
// "type%d" with the smallest free index below 1000, or nullptr.
char *hw_device_default_name(enum AVHWDeviceType type);
// 1 when this build of the libraries can create devices of the type. Names
// such as "dxva2" or "d3d11va" are known to the library everywhere but have
// no implementation on Linux.
int hw_device_type_available(enum AVHWDeviceType type);
