// Stream maps and the automatic stream selection of an output, attachments,
// and their option handlers.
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

void select_streams_automatically(OptionsContext *o, AVFormatContext *oc, const char *filename)
{
    if (!o->video_disable &&
        av_guess_codec(oc->oformat, nullptr, filename, nullptr, AVMEDIA_TYPE_VIDEO) != AV_CODEC_ID_NONE) {
        int area = 0, idx = -1;
        int qcr = avformat_query_codec(oc->oformat, oc->oformat->video_codec, 0);
        const bool apic_only = qcr == static_cast<int>(MKTAG('A', 'P', 'I', 'C'));
        for (int i = 0; i < nb_input_streams; i++) {
            InputStream *ist = input_streams[i];
            AVCodecParameters *par = ist->st->codecpar;
            // Packets read while probing stand for "frames decoded while
            // probing", which the libraries no longer publish.
            int new_area = par->width * par->height +
                           100000000 * !!(ist->st->event_flags & AVSTREAM_EVENT_FLAG_NEW_PACKETS);
            if (!apic_only && (ist->st->disposition & AV_DISPOSITION_ATTACHED_PIC))
                new_area = 1;
            if (par->codec_type == AVMEDIA_TYPE_VIDEO && new_area > area) {
                if (apic_only && !(ist->st->disposition & AV_DISPOSITION_ATTACHED_PIC))
                    continue;
                area = new_area;
                idx = i;
            }
        }
        if (idx >= 0)
            new_video_stream(o, oc, idx);
    }

    if (!o->audio_disable &&
        av_guess_codec(oc->oformat, nullptr, filename, nullptr, AVMEDIA_TYPE_AUDIO) != AV_CODEC_ID_NONE) {
        int best_score = 0, idx = -1;
        for (int i = 0; i < nb_input_streams; i++) {
            InputStream *ist = input_streams[i];
            int score = ist->st->codecpar->ch_layout.nb_channels +
                        100000000 * !!(ist->st->event_flags & AVSTREAM_EVENT_FLAG_NEW_PACKETS);
            if (ist->st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && score > best_score) {
                best_score = score;
                idx = i;
            }
        }
        if (idx >= 0)
            new_audio_stream(o, oc, idx);
    }

    const char *subtitle_codec_name = match_per_type_str(o->codec_names, o->nb_codec_names, "s");
    const AVCodec *output_codec = avcodec_find_encoder(oc->oformat->subtitle_codec);
    if (!o->subtitle_disable && (output_codec || subtitle_codec_name)) {
        for (int i = 0; i < nb_input_streams; i++) {
            if (input_streams[i]->st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
                continue;
            const AVCodecDescriptor *input_descriptor =
                avcodec_descriptor_get(input_streams[i]->st->codecpar->codec_id);
            const AVCodecDescriptor *output_descriptor = output_codec ? avcodec_descriptor_get(output_codec->id) : nullptr;
            int input_props = 0, output_props = 0;
            if (input_descriptor)
                input_props = input_descriptor->props & (AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB);
            if (output_descriptor)
                output_props = output_descriptor->props & (AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB);
            if (subtitle_codec_name || (input_props & output_props) ||
                // e.g. DVB teletext, which has neither property
                (input_descriptor && output_descriptor && (!input_descriptor->props || !output_descriptor->props))) {
                new_subtitle_stream(o, oc, i);
                break;
            }
        }
    }

    if (!o->data_disable) {
        enum AVCodecID codec_id = av_guess_codec(oc->oformat, nullptr, filename, nullptr, AVMEDIA_TYPE_DATA);
        for (int i = 0; codec_id != AV_CODEC_ID_NONE && i < nb_input_streams; i++) {
            if (input_streams[i]->st->codecpar->codec_type == AVMEDIA_TYPE_DATA &&
                input_streams[i]->st->codecpar->codec_id == codec_id)
                new_data_stream(o, oc, i);
        }
    }
}

void map_streams(OptionsContext *o, AVFormatContext *oc)
{
    for (int i = 0; i < o->nb_stream_maps; i++) {
        StreamMap *map = &o->stream_maps[i];
        if (map->disabled)
            continue;

        if (map->linklabel) {
            OutputFilter *ofilter = nullptr;
            for (int j = 0; j < nb_filtergraphs && !ofilter; j++) {
                FilterGraph *fg = filtergraphs[j];
                for (int k = 0; k < fg->nb_outputs; k++) {
                    AVFilterInOut *out = fg->outputs[k]->out_tmp;
                    // Unlabeled outputs have no name.
                    if (out && out->name && !strcmp(out->name, map->linklabel)) {
                        ofilter = fg->outputs[k];
                        break;
                    }
                }
            }
            if (!ofilter) {
                av_log(nullptr, AV_LOG_FATAL,
                       "Output with label '%s' does not exist in any defined filter graph, or was already used "
                       "elsewhere.\n",
                       map->linklabel);
                exit_program(1);
            }
            init_output_filter(ofilter, o, oc);
            continue;
        }

        int src_idx = input_files[map->file_index]->ist_index + map->stream_index;
        InputStream *ist = input_streams[src_idx];
        enum AVMediaType type = ist->st->codecpar->codec_type;
        if ((o->subtitle_disable && type == AVMEDIA_TYPE_SUBTITLE) || (o->audio_disable && type == AVMEDIA_TYPE_AUDIO) ||
            (o->video_disable && type == AVMEDIA_TYPE_VIDEO) || (o->data_disable && type == AVMEDIA_TYPE_DATA))
            continue;

        OutputStream *ost = nullptr;
        switch (type) {
        case AVMEDIA_TYPE_VIDEO:
            ost = new_video_stream(o, oc, src_idx);
            break;
        case AVMEDIA_TYPE_AUDIO:
            ost = new_audio_stream(o, oc, src_idx);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            ost = new_subtitle_stream(o, oc, src_idx);
            break;
        case AVMEDIA_TYPE_DATA:
            ost = new_data_stream(o, oc, src_idx);
            break;
        case AVMEDIA_TYPE_ATTACHMENT:
            ost = new_attachment_stream(o, oc, src_idx);
            break;
        default:
            if (type == AVMEDIA_TYPE_UNKNOWN && copy_unknown_streams) {
                ost = new_unknown_stream(o, oc, src_idx);
                break;
            }
            av_log(nullptr, ignore_unknown_streams ? AV_LOG_WARNING : AV_LOG_FATAL,
                   "Cannot map stream #%d:%d - unsupported type.\n", map->file_index, map->stream_index);
            if (!ignore_unknown_streams) {
                av_log(nullptr, AV_LOG_FATAL,
                       "If you want unsupported types ignored instead of failing, please use the -ignore_unknown "
                       "option\nIf you want them copied, please use -copy_unknown\n");
                exit_program(1);
            }
        }
        if (ost)
            ost->sync_ist = input_streams[input_files[map->sync_file_index]->ist_index + map->sync_stream_index];
    }
}

void add_attachments(OptionsContext *o, AVFormatContext *oc)
{
    for (int i = 0; i < o->nb_attachments; i++) {
        const char *name = o->attachments[i];
        AvioOwner pb;
        if (avio_open2(&pb.p, name, AVIO_FLAG_READ, &int_cb, nullptr) < 0) {
            av_log(nullptr, AV_LOG_FATAL, "Could not open attachment file %s.\n", name);
            exit_program(1);
        }
        int64_t len = avio_size(pb.p);
        if (len <= 0) {
            av_log(nullptr, AV_LOG_FATAL, "Could not get size of the attachment %s.\n", name);
            exit_program(1);
        }
        // Extradata is an int-sized buffer followed by the libraries' padding.
        AvFreeOwner data;
        if (len > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE ||
            !(data.p = av_mallocz(static_cast<size_t>(len) + AV_INPUT_BUFFER_PADDING_SIZE))) {
            av_log(nullptr, AV_LOG_FATAL, "Attachment %s too large to fit into memory.\n", name);
            exit_program(1);
        }
        int got = 0;
        while (got < len) {
            int r = avio_read(pb.p, static_cast<uint8_t *>(data.p) + got, static_cast<int>(len - got));
            if (r <= 0)
                break;
            got += r;
        }
        if (got != len) {
            av_log(nullptr, AV_LOG_FATAL, "Could not read the attachment %s.\n", name);
            exit_program(1);
        }

        OutputStream *ost = new_attachment_stream(o, oc, -1);
        ost->stream_copy = 0;
        ost->attachment_filename = name;
        ost->st->codecpar->extradata = static_cast<uint8_t *>(data.release());
        ost->st->codecpar->extradata_size = static_cast<int>(len);

        const char *p = strrchr(name, '/');
        av_dict_set(&ost->st->metadata, "filename", (p && *p) ? p + 1 : name, AV_DICT_DONT_OVERWRITE);
    }
}

int append_spec_string(SpecifierOpt **list, int *nb, const char *opt, const char *arg)
{
    *list = static_cast<SpecifierOpt *>(grow_array(*list, sizeof(**list), nb, *nb + 1));
    SpecifierOpt *so = &(*list)[*nb - 1];
    const char *p = strchr(opt, ':');
    so->specifier = av_strdup(p ? p + 1 : "");
    so->u.str = reinterpret_cast<uint8_t *>(av_strdup(arg));
    if (!so->specifier || !so->u.str)
        return AVERROR(ENOMEM);
    return 0;
}

int opt_map(void *optctx, const char *, const char *arg)
{
    OptionsContext *o = ctx_of(optctx);
    bool negative = false;
    if (*arg == '-') {
        negative = true;
        arg++;
    }
    std::string map(arg);
    int sync_file_idx = -1, sync_stream_idx = 0;

    size_t comma = map.find(',');
    if (comma != std::string::npos) {
        const char *sync_text = map.c_str() + comma + 1;
        char *sync = nullptr;
        long idx = strtol(sync_text, &sync, 0);
        if (idx < 0 || idx >= nb_input_files) {
            av_log(nullptr, AV_LOG_FATAL, "Invalid sync file index: %d.\n", static_cast<int>(idx));
            exit_program(1);
        }
        sync_file_idx = static_cast<int>(idx);
        if (*sync)
            sync++;
        InputFile *sf = input_files[sync_file_idx];
        int i;
        for (i = 0; i < sf->nb_streams; i++)
            if (check_stream_specifier(sf->ctx, sf->ctx->streams[i], sync) == 1) {
                sync_stream_idx = i;
                break;
            }
        if (i == sf->nb_streams) {
            av_log(nullptr, AV_LOG_FATAL, "Sync stream specification in map %s does not match any streams.\n", arg);
            exit_program(1);
        }
        map.resize(comma);
    }

    bool matched = false;
    bool allow_unused = false;
    if (map[0] == '[') {
        const char *c = map.c_str() + 1;
        AvFreeOwner label(av_get_token(&c, "]"));
        if (!label.p)
            return AVERROR(ENOMEM);
        if (!*static_cast<char *>(label.p)) {
            av_log(nullptr, AV_LOG_ERROR, "Invalid output link label: %s.\n", map.c_str());
            exit_program(1);
        }
        GROW_ARRAY(o->stream_maps, o->nb_stream_maps);
        o->stream_maps[o->nb_stream_maps - 1].linklabel = static_cast<char *>(label.release());
        matched = true;
    } else {
        size_t q = map.find('?');
        if (q != std::string::npos) {
            allow_unused = true;
            map.resize(q);
        }
        char *p = nullptr;
        long file_idx = strtol(map.c_str(), &p, 0);
        if (file_idx < 0 || file_idx >= nb_input_files) {
            av_log(nullptr, AV_LOG_FATAL, "Invalid input file index: %d.\n", static_cast<int>(file_idx));
            exit_program(1);
        }
        const char *spec = *p == ':' ? p + 1 : p;
        InputFile *f = input_files[file_idx];
        if (negative) {
            for (int i = 0; i < o->nb_stream_maps; i++) {
                StreamMap *m = &o->stream_maps[i];
                // A removal never touches filter-graph output entries.
                if (m->linklabel || m->file_index != file_idx)
                    continue;
                if (check_stream_specifier(f->ctx, f->ctx->streams[m->stream_index], spec) > 0) {
                    m->disabled = 1;
                    matched = true;
                }
            }
        } else {
            for (int i = 0; i < f->nb_streams; i++) {
                if (check_stream_specifier(f->ctx, f->ctx->streams[i], spec) <= 0)
                    continue;
                GROW_ARRAY(o->stream_maps, o->nb_stream_maps);
                StreamMap *m = &o->stream_maps[o->nb_stream_maps - 1];
                m->file_index = static_cast<int>(file_idx);
                m->stream_index = i;
                if (sync_file_idx >= 0) {
                    m->sync_file_index = sync_file_idx;
                    m->sync_stream_index = sync_stream_idx;
                } else {
                    m->sync_file_index = static_cast<int>(file_idx);
                    m->sync_stream_index = i;
                }
                matched = true;
            }
        }
    }

    if (!matched) {
        if (allow_unused) {
            av_log(nullptr, AV_LOG_VERBOSE, "Stream map '%s' matches no streams; ignoring.\n", arg);
        } else {
            av_log(nullptr, AV_LOG_FATAL,
                   "Stream map '%s' matches no streams.\nTo ignore this, add a trailing '?' to the map.\n", arg);
            exit_program(1);
        }
    }
    return 0;
}

int opt_map_channel(void *optctx, const char *, const char *arg)
{
    OptionsContext *o = ctx_of(optctx);
    GROW_ARRAY(o->audio_channel_maps, o->nb_audio_channel_maps);
    AudioChannelMap *m = &o->audio_channel_maps[o->nb_audio_channel_maps - 1];

    // muted channel: -1, optionally followed by the output file and stream
    int n = sscanf(arg, "%d:%d.%d", &m->channel_idx, &m->ofile_idx, &m->ostream_idx);
    if ((n == 1 || n == 3) && m->channel_idx == -1) {
        m->file_idx = m->stream_idx = -1;
        if (n == 1)
            m->ofile_idx = m->ostream_idx = -1;
        return 0;
    }

    n = sscanf(arg, "%d.%d.%d:%d.%d", &m->file_idx, &m->stream_idx, &m->channel_idx, &m->ofile_idx,
               &m->ostream_idx);
    if (n != 3 && n != 5) {
        av_log(nullptr, AV_LOG_FATAL,
               "Syntax error, mapchan usage: [file.stream.channel|-1][:syncfile:syncstream]\n");
        exit_program(1);
    }
    if (n != 5)
        m->ofile_idx = m->ostream_idx = -1;

    if (m->file_idx < 0 || m->file_idx >= nb_input_files) {
        av_log(nullptr, AV_LOG_FATAL, "mapchan: invalid input file index: %d\n", m->file_idx);
        exit_program(1);
    }
    if (m->stream_idx < 0 || m->stream_idx >= input_files[m->file_idx]->nb_streams) {
        av_log(nullptr, AV_LOG_FATAL, "mapchan: invalid input file stream index #%d.%d\n", m->file_idx,
               m->stream_idx);
        exit_program(1);
    }
    AVStream *st = input_files[m->file_idx]->ctx->streams[m->stream_idx];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        av_log(nullptr, AV_LOG_FATAL, "mapchan: stream #%d.%d is not an audio stream.\n", m->file_idx,
               m->stream_idx);
        exit_program(1);
    }
    const bool allow_unused = strchr(arg, '?') != nullptr;
    if (m->channel_idx < 0 || m->channel_idx >= st->codecpar->ch_layout.nb_channels) {
        if (allow_unused) {
            av_log(nullptr, AV_LOG_VERBOSE, "mapchan: invalid audio channel #%d.%d.%d\n", m->file_idx,
                   m->stream_idx, m->channel_idx);
        } else {
            av_log(nullptr, AV_LOG_FATAL,
                   "mapchan: invalid audio channel #%d.%d.%d\nTo ignore this, add a trailing '?' to the "
                   "map_channel.\n",
                   m->file_idx, m->stream_idx, m->channel_idx);
            exit_program(1);
        }
    }
    return 0;
}

int opt_attach(void *optctx, const char *, const char *arg)
{
    OptionsContext *o = ctx_of(optctx);
    GROW_ARRAY(o->attachments, o->nb_attachments);
    o->attachments[o->nb_attachments - 1] = arg;
    return 0;
}

int opt_streamid(void *optctx, const char *opt, const char *arg)
{
    OptionsContext *o = ctx_of(optctx);
    char idx_str[16];
    av_strlcpy(idx_str, arg, sizeof(idx_str));
    char *p = strchr(idx_str, ':');
    if (!p) {
        av_log(nullptr, AV_LOG_FATAL, "Invalid value '%s' for option '%s', required syntax is 'index:value'\n", arg,
               opt);
        exit_program(1);
    }
    *p++ = '\0';
    int idx = static_cast<int>(parse_number_or_die(opt, idx_str, OPT_INT, 0, MAX_STREAMS - 1));
    o->streamid_map =
        static_cast<int *>(grow_array(o->streamid_map, sizeof(*o->streamid_map), &o->nb_streamid_map, idx + 1));
    o->streamid_map[idx] = static_cast<int>(parse_number_or_die(opt, p, OPT_INT, 0, INT_MAX));
    return 0;
}
