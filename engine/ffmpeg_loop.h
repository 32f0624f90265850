// Private to the transcode loop, the decoding side and the encoding side.
#pragma once

#include "engine/ffmpeg.h"
#include "engine/ffmpeg_owners.h"

inline constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

// Starts the time of a "-benchmark_all" step.
inline void benchmark_mark()
{
    if (do_benchmark_all)
        update_benchmark(nullptr);
}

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
void copy_stream_packet(InputStream *ist, OutputStream *ost, const AVPacket *pkt);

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
