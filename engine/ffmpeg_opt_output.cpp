// Opening the outputs of a run: the muxer, its streams, maps and metadata,
// and the output file itself.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "engine/ffmpeg_opt.h"
#include "engine/ffmpeg_opt_io.h"
#include "engine/ffmpeg_opt_output.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

using namespace orv_io;

// Returns the whole file as a NUL-terminated string that the caller releases with av_free, or null
// on failure. An empty file is not a failure: the terminator alone makes the size 1, so the result
// is "".
uint8_t *read_file(const char *filename)
{
    AvioOwner pb;
    if (avio_open(&pb.p, filename, AVIO_FLAG_READ) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Error opening file %s.\n", filename);
        return nullptr;
    }
    AVIOContext *dyn_buf = nullptr;
    if (avio_open_dyn_buf(&dyn_buf) < 0)
        return nullptr;
    uint8_t buf[1024];
    int ret;
    while ((ret = avio_read(pb.p, buf, sizeof(buf))) > 0)
        avio_write(dyn_buf, buf, ret);
    // The terminator goes through the same buffer, so it is counted in the size that closing
    // reports.
    avio_w8(dyn_buf, 0);
    uint8_t *text = nullptr;
    // Closing comes before the read result is checked because it hands over the buffer, which the
    // error path must free.
    int size = avio_close_dyn_buf(dyn_buf, &text);
    // A read error is not the end of the file: never hand on half a text.
    if (ret < 0 && ret != AVERROR_EOF) {
        av_log(nullptr, AV_LOG_ERROR, "Error reading file %s.\n", filename);
        av_free(text);
        return nullptr;
    }
    if (size <= 0) {
        av_free(text);
        return nullptr;
    }
    return text;
}

// Builds one output file from its options, appends it to output_files and returns 0. Failures
// leave through exit_program, so there is no error code to handle. Streams are created first, then
// checked and wired to their inputs, and the file itself is opened near the end.
int open_output_file(OptionsContext *o, const char *filename)
{
    // resolve_time_window drops a -to that came with a -t.
    const bool to_given = o->stop_time != INT64_MAX && o->recording_time == INT64_MAX;
    resolve_time_window(o);

    GROW_ARRAY(output_files, nb_output_files);
    OutputFile *of = static_cast<OutputFile *>(av_mallocz(sizeof(*of)));
    if (!of)
        exit_program(1);
    output_files[nb_output_files - 1] = of;

    // Taken before this file adds streams, so its own streams run from ost_index up to
    // nb_output_streams. The loops below rely on that range.
    of->ost_index = nb_output_streams;
    of->recording_time = o->recording_time;
    of->start_time = o->start_time;
    of->stop_at_position = to_given && copy_ts;
    of->limit_filesize = o->limit_filesize;
    of->shortest = o->shortest;
    av_dict_copy(&of->opts, o->g->format_opts, 0);

    // Must precede the muxer lookup and the open, which both take the name.
    if (!strcmp(filename, "-"))
        filename = "pipe:";

    AVFormatContext *oc = nullptr;
    int err = avformat_alloc_output_context2(&oc, nullptr, o->format, filename);
    if (!oc) {
        print_error(filename, err);
        exit_program(1);
    }
    of->ctx = oc;
    watch_writes(oc, nb_output_files - 1);
    if (o->recording_time != INT64_MAX)
        oc->duration = o->recording_time;
    oc->interrupt_callback = int_cb;
    if (o->bitexact)
        oc->flags |= AVFMT_FLAG_BITEXACT;

    // Unlabeled graph outputs go to the first output file.
    for (int i = 0; i < nb_filtergraphs; i++) {
        FilterGraph *fg = filtergraphs[i];
        for (int j = 0; j < fg->nb_outputs; j++) {
            OutputFilter *ofilter = fg->outputs[j];
            // Skips outputs with no pending out_tmp entry and those carrying a label.
            if (!ofilter->out_tmp || ofilter->out_tmp->name)
                continue;
            switch (ofilter->type) {
            case AVMEDIA_TYPE_VIDEO:
                o->video_disable = 1;
                break;
            case AVMEDIA_TYPE_AUDIO:
                o->audio_disable = 1;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                o->subtitle_disable = 1;
                break;
            default:
                break;
            }
            init_output_filter(ofilter, o, oc);
        }
    }

    if (!o->nb_stream_maps)
        select_streams_automatically(o, oc, filename);
    else
        map_streams(o, oc);

    add_attachments(o, oc);

    for (int i = of->ost_index; i < nb_output_streams; i++) {
        OutputStream *ost = output_streams[i];
        if (!ost->stream_copy && !ost->attachment_filename)
            continue;
        const AVDictionaryEntry *e = nullptr;
        // Ignoring the suffix makes this a prefix search, and passing e back resumes after the
        // last hit. With "flags2" then "flags:v", key[5] is '2' and the search goes on, then ':'
        // and it stops; key + 6 below is then "v".
        while ((e = av_dict_get(o->g->codec_opts, "flags", e, AV_DICT_IGNORE_SUFFIX))) {
            // "flags" itself or "flags:<stream specifier>", not "flags2".
            if (e->key[5] == '\0' || e->key[5] == ':')
                break;
        }
        if (!e)
            continue;
        if (e->key[5] && check_stream_specifier(oc, ost->st, e->key + 6) <= 0)
            continue;
        // The copied stream's parameters are carried by its codec context.
        if (av_opt_set(ost->enc_ctx, "flags", e->value, 0) < 0)
            exit_program(1);
    }

    if (!oc->nb_streams && !(oc->oformat->flags & AVFMT_NOSTREAMS)) {
        av_dump_format(oc, nb_output_files - 1, oc->url, 1);
        av_log(nullptr, AV_LOG_ERROR, "Output file #%d does not contain any stream\n", nb_output_files - 1);
        exit_program(1);
    }

    check_unused_codec_options(o, of->ost_index, nb_output_streams, nb_output_files - 1, filename, false);

    for (int i = of->ost_index; i < nb_output_streams; i++) {
        OutputStream *ost = output_streams[i];
        // A negative source_index means there is no input stream to look up here.
        if (ost->encoding_needed && ost->source_index >= 0) {
            InputStream *ist = input_streams[ost->source_index];
            // Or-ed in, so other reasons for decoding the same input are kept.
            ist->decoding_needed |= DECODING_FOR_OST;
            enum AVMediaType type = ost->st->codecpar->codec_type;
            if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) {
                if (init_simple_filtergraph(ist, ost) < 0) {
                    av_log(nullptr, AV_LOG_ERROR,
                           "Error initializing a simple filtergraph between streams %d:%d->%d:%d\n",
                           ist->file_index, ist->st->index, ost->file_index, ost->index);
                    exit_program(1);
                }
            }
        }
        // Tested after the simple graph is set up, so a filter attached there gets its constraints
        // too.
        if (ost->filter)
            set_filter_output_constraints(ost);
    }

    if (oc->oformat->flags & AVFMT_NEEDNUMBER) {
        // Such muxers need a number pattern in the name, such as img%03d.png.
        if (!av_filename_number_test(oc->url)) {
            print_error(oc->url, AVERROR(EINVAL));
            exit_program(1);
        }
    }

    if (!(oc->oformat->flags & AVFMT_NOSTREAMS) && !input_stream_potentially_available) {
        av_log(nullptr, AV_LOG_ERROR, "No input streams but output needs an input stream\n");
        exit_program(1);
    }

    // The checks above exit before an existing file can be opened for writing.
    if (!(oc->oformat->flags & AVFMT_NOFILE)) {
        assert_file_overwrite(filename);
        if ((err = open_output_io(oc, filename, &of->opts)) < 0) {
            // An open interrupted by a signal ends with its own exit status and no error message.
            if (received_sigterm)
                exit_program(kStoppedBySignal);
            print_error(filename, err);
            exit_program(1);
        }
    } else if (!strcmp(oc->oformat->name, "image2") && !av_filename_number_test(filename)) {
        // No file is opened here for image2, but a name without a number pattern is one fixed
        // file, so the overwrite check still applies.
        assert_file_overwrite(filename);
    }

    // Seconds become AV_TIME_BASE units: 0.5 gives 500000. Zero leaves the option unset.
    if (o->mux_preload)
        av_dict_set_int(&of->opts, "preload", static_cast<int64_t>(o->mux_preload * AV_TIME_BASE), 0);
    oc->max_delay = static_cast<int>(o->mux_max_delay * AV_TIME_BASE);

    apply_metadata_chapters_programs(o, of, oc);

    return 0;
}
