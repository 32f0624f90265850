// Private to the transcode loop, the decoding side and the encoding side.
#pragma once

#include "engine/ffmpeg.h"
#include "engine/ffmpeg_owners.h"

inline constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

// The library's conversion between these time bases (a stream copy's usual
// case) gives every timestamp back unchanged but -INT64_MAX, which it makes
// the unset mark: such timestamps are kept without the division.
inline bool keeps_timestamps(AVRational from, AVRational to)
{
    return from.num > 0 && from.den > 0 && av_cmp_q(from, to) == 0;
}

// av_rescale_q for timestamps.
inline int64_t rescale_ts(int64_t ts, AVRational from, AVRational to)
{
    return keeps_timestamps(from, to) && ts != -INT64_MAX ? ts : av_rescale_q(ts, from, to);
}

// Starts the time of a "-benchmark_all" step.
inline void benchmark_mark()
{
    if (do_benchmark_all)
        update_benchmark(nullptr);
}

// The packets the loop reads into and copies through: one of each per
// thread, kept from packet to packet instead of two allocations per packet.
enum class LoopPacket { read, copy };
AVPacket *loop_packet(LoopPacket which); // none when it cannot be allocated

// Empties a loop packet when its packet's turn ends, a fatal error's unwind
// included, so no payload outlives the turn.
struct LoopPacketTurn {
    AVPacket *pkt;
    explicit LoopPacketTurn(AVPacket *p) : pkt(p) {}
    LoopPacketTurn(const LoopPacketTurn &) = delete;
    LoopPacketTurn &operator=(const LoopPacketTurn &) = delete;
    ~LoopPacketTurn() { av_packet_unref(pkt); }
};

// Transcode loop (ffmpeg_transcode.cpp)
int transcode_step();
OutputStream *choose_output();
int need_output();
int transcode_from_filter(FilterGraph *graph, InputStream **best_ist);
int process_input(int file_index);
int get_input_packet(InputFile *f, AVPacket *pkt);
int seek_to_start(InputFile *ifile, AVFormatContext *is);
void report_new_stream(int input_index, const AVPacket *pkt);
// Steps of process_input between reading a packet and decoding it: wrap
// correction, offsets, scale, loop shift and the discontinuity rules.
void fix_input_timestamps(InputFile *ifile, InputStream *ist, AVPacket *pkt);

// Decoding (ffmpeg_decode.cpp)
int decode_audio(InputStream *ist, AVPacket *pkt, int *got_output, int *decode_failed);
int decode_video(InputStream *ist, AVPacket *pkt, int *got_output, int64_t *duration_pts, int eof,
                 int *decode_failed);
int transcode_subtitles(InputStream *ist, AVPacket *pkt, int *got_output, int *decode_failed);
int decode(AVCodecContext *avctx, AVFrame *frame, int *got_frame, const AVPacket *pkt);
void check_decode_result(InputStream *ist, int *got_output, int ret);
int send_frame_to_filters(InputStream *ist, AVFrame *decoded_frame);
int send_filter_eof(InputStream *ist);
int ifilter_has_all_input_formats(FilterGraph *fg);
int ifilter_parameters_from_codecpar(InputFilter *ifilter, const AVCodecParameters *par);
int check_output_constraints(InputStream *ist, OutputStream *ost);
// take_payload: the packet's last taker moves its payload reference instead
// of adding one (pkt is left empty).
void copy_stream_packet(InputStream *ist, OutputStream *ost, AVPacket *pkt, int take_payload);

// Encoding (ffmpeg_encode.cpp)
void encode_audio(OutputFile *of, OutputStream *ost, AVFrame *frame);
void encode_video(OutputFile *of, OutputStream *ost, AVFrame *next_picture, double sync_ipts);
void encode_subtitle(OutputFile *of, OutputStream *ost, AVSubtitle *sub);
// The sync method a stream uses for the automatic choice and the others.
int video_sync_method_for(OutputFile *of, InputStream *ist);
// The dup/drop arithmetic of one output turn: how many pictures go out
// (*nb0_frames of them repeat the previous one). Updates sync_opts,
// last_nb0_frames, last_dropped and the run's dup/drop counters. -1 means the
// turn is skipped ("frame duplication too large").
int video_sync_frames(OutputStream *ost, int method, bool have_picture, double *sync_ipts, double duration,
                      int *nb0_frames);
