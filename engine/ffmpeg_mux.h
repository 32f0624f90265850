// Muxing and reporting functions shared inside the engine but missing from
// engine/ffmpeg.h.
#pragma once

#include "engine/ffmpeg.h"

// Counts, repairs and muxes one packet, or queues it until the file's header
// is written. `unqueue` is 1 for packets taken out of the muxing queue. The
// packet is always left blank.
void write_packet(OutputFile *of, AVPacket *pkt, OutputStream *ost, int unqueue);

// (output_packet: `pkt` must be a packet even with the end-of-stream flag; the
// drained filters write into it.)

// One line of the "-vstats" file per encoded video packet.
void write_video_stats(OutputStream *ost, int frame_size);
