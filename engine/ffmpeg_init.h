// Stream initialisation helpers shared inside the engine but missing from
// engine/ffmpeg.h.
#pragma once

#include "engine/ffmpeg.h"

// Decoder callbacks installed by init_input_stream. They run inside the
// libraries and must never throw.
enum AVPixelFormat get_format(AVCodecContext *s, const enum AVPixelFormat *pix_fmts) noexcept;
int get_buffer(AVCodecContext *s, AVFrame *frame, int flags) noexcept;

// Writes the header once every stream of the file is initialised, then muxes
// the packets queued meanwhile.
int check_init_output_file(OutputFile *of, int file_index);

