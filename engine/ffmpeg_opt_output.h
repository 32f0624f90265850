// Shared by the pieces of the output opener (ffmpeg_opt_output.cpp and the
// ffmpeg_opt_ostream, _ofilter, _meta and _map files). Not part of the
// engine's shared interface.
#pragma once

#include "engine/ffmpeg.h"

// Output streams (ffmpeg_opt_ostream.cpp)
OutputStream *new_video_stream(OptionsContext *o, AVFormatContext *oc, int source_index);
OutputStream *new_audio_stream(OptionsContext *o, AVFormatContext *oc, int source_index);
OutputStream *new_data_stream(OptionsContext *o, AVFormatContext *oc, int source_index);
OutputStream *new_unknown_stream(OptionsContext *o, AVFormatContext *oc, int source_index);
OutputStream *new_attachment_stream(OptionsContext *o, AVFormatContext *oc, int source_index);
OutputStream *new_subtitle_stream(OptionsContext *o, AVFormatContext *oc, int source_index);

// Filter outputs (ffmpeg_opt_ofilter.cpp)
void init_output_filter(OutputFilter *ofilter, OptionsContext *o, AVFormatContext *oc);
// What the encoder wants from the graph output that feeds it.
void set_filter_output_constraints(OutputStream *ost);

// Metadata, chapters and programs (ffmpeg_opt_meta.cpp)
void apply_metadata_chapters_programs(OptionsContext *o, OutputFile *of, AVFormatContext *oc);

// Maps and stream selection (ffmpeg_opt_map.cpp)
void select_streams_automatically(OptionsContext *o, AVFormatContext *oc, const char *filename);
void map_streams(OptionsContext *o, AVFormatContext *oc);
void add_attachments(OptionsContext *o, AVFormatContext *oc);
int append_spec_string(SpecifierOpt **list, int *nb, const char *opt, const char *arg);
