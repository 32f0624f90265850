// Metadata, chapters and programs of an output, and their option handlers.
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

namespace {

// Splits a metadata specifier into a type letter and, depending on the type, an index or a stream
// specifier. Empty text means 'g', "c:2" gives type 'c' with index 2, and "s:a:0" gives type 's'
// with stream_spec "a:0". Outputs that the type doesn't use are left alone, so callers preset the
// index to 0 and the specifier to null.
void parse_meta_type(const char *arg, char *type, int *index, const char **stream_spec)
{
    if (!*arg) {
        *type = 'g';
        return;
    }
    *type = *arg;
    switch (*arg) {
    case 'g':
        break;
    case 's':
        // Only a colon or the end of the text may follow 's'. After a colon stream_spec points
        // into arg, so arg must outlive it.
        if (*(++arg) && *arg != ':') {
            av_log(nullptr, AV_LOG_FATAL, "Invalid metadata specifier %s.\n", arg);
            exit_program(1);
        }
        *stream_spec = *arg == ':' ? arg + 1 : "";
        break;
    case 'c':
    case 'p':
        // Without a colon the index keeps the caller's value. Base 0 lets strtol read hex and
        // octal besides decimal.
        if (*(++arg) == ':')
            *index = static_cast<int>(strtol(++arg, nullptr, 0));
        break;
    default:
        av_log(nullptr, AV_LOG_FATAL, "Invalid metadata type %c.\n", *arg);
        exit_program(1);
    }
}

// Returns the address of the dictionary pointer, not the dictionary, because av_dict_copy and
// av_dict_set may allocate it on first use and must store the new pointer in its owner.
AVDictionary **metadata_dict(char type, AVFormatContext *s, int index)
{
    switch (type) {
    case 'g':
        return &s->metadata;
    case 'c':
        if (index < 0 || index >= static_cast<int>(s->nb_chapters)) {
            av_log(nullptr, AV_LOG_FATAL, "Invalid %s index %d while processing metadata maps.\n", "chapter", index);
            exit_program(1);
        }
        return &s->chapters[index]->metadata;
    case 'p':
        if (index < 0 || index >= static_cast<int>(s->nb_programs)) {
            av_log(nullptr, AV_LOG_FATAL, "Invalid %s index %d while processing metadata maps.\n", "program", index);
            exit_program(1);
        }
        return &s->programs[index]->metadata;
    default:
        return nullptr; // streams are handled by the caller
    }
}

// Carries out one mapping from a place in ic to a place in oc. It also raises the manual flags in
// o, which the caller tests afterwards before it copies anything automatically.
void copy_metadata(const char *outspec, const char *inspec, AVFormatContext *oc, AVFormatContext *ic,
                   OptionsContext *o)
{
    char type_in, type_out;
    const char *istream_spec = nullptr, *ostream_spec = nullptr;
    int idx_in = 0, idx_out = 0;

    parse_meta_type(inspec, &type_in, &idx_in, &istream_spec);
    parse_meta_type(outspec, &type_out, &idx_out, &ostream_spec);

    // An empty output specifier parses as 'g' but stands for all three kinds here, so a plain -1
    // turns off global, stream and chapter copying, while "s" turns off the stream part alone.
    if (!ic) {
        // A negative input index only switches off the automatic copying.
        if (type_out == 'g' || !*outspec)
            o->metadata_global_manual = 1;
        if (type_out == 's' || !*outspec)
            o->metadata_streams_manual = 1;
        if (type_out == 'c' || !*outspec)
            o->metadata_chapters_manual = 1;
        return;
    }

    // Either end of the mapping counts: copying stream tags into the global slot raises both the
    // global and the streams flag.
    if (type_in == 'g' || type_out == 'g')
        o->metadata_global_manual = 1;
    if (type_in == 's' || type_out == 's')
        o->metadata_streams_manual = 1;
    if (type_in == 'c' || type_out == 'c')
        o->metadata_chapters_manual = 1;

    // For type 's' these are null. The search below then fills the input side, and the output side
    // goes unused because the copy is made stream by stream.
    AVDictionary **meta_in = metadata_dict(type_in, ic, idx_in);
    AVDictionary **meta_out = metadata_dict(type_out, oc, idx_out);

    if (type_in == 's') {
        for (unsigned i = 0; i < ic->nb_streams; i++) {
            // A positive result is a match, zero is none and a negative one is an error. The first
            // matching input stream becomes the source.
            int ret = check_stream_specifier(ic, ic->streams[i], istream_spec);
            if (ret > 0) {
                meta_in = &ic->streams[i]->metadata;
                break;
            }
            if (ret < 0)
                exit_program(1);
        }
        if (!meta_in) {
            av_log(nullptr, AV_LOG_FATAL, "Stream specifier %s does not match  any streams.\n", istream_spec);
            exit_program(1);
        }
    }

    // Unlike the source, the target may be several streams. Existing entries are kept, so when two
    // mappings set the same key on one target, the earlier one wins.
    if (type_out == 's') {
        for (unsigned i = 0; i < oc->nb_streams; i++) {
            int ret = check_stream_specifier(oc, oc->streams[i], ostream_spec);
            if (ret > 0)
                av_dict_copy(&oc->streams[i]->metadata, *meta_in, AV_DICT_DONT_OVERWRITE);
            else if (ret < 0)
                exit_program(1);
        }
    } else {
        av_dict_copy(meta_out, *meta_in, AV_DICT_DONT_OVERWRITE);
    }
}

// Copies the chapters that touch the output's time window and shifts them onto its timeline. The
// limits are converted for each chapter, since chapters carry their own time bases.
void copy_chapters(InputFile *ifile, OutputFile *ofile, AVFormatContext *os, int copy_meta)
{
    AVFormatContext *is = ifile->ctx;
    if (!is->nb_chapters)
        return;

    // Sized as if no chapter were dropped. nb_chapters grows only when a slot is filled, so
    // skipped chapters leave no gaps.
    AVChapter **tmp = static_cast<AVChapter **>(
        av_realloc_array(os->chapters, static_cast<size_t>(is->nb_chapters) + os->nb_chapters, sizeof(*os->chapters)));
    if (!tmp)
        exit_program(1);
    os->chapters = tmp;

    for (unsigned i = 0; i < is->nb_chapters; i++) {
        AVChapter *in_ch = is->chapters[i];
        int64_t start_time = ofile->start_time == AV_NOPTS_VALUE ? 0 : ofile->start_time;
        // This is the output's zero point in the chapter's units. With a 1/1000 time base, a start
        // of 10 s and no input offset it is 10000, so a chapter from 5000 to 15000 becomes 0 to
        // 5000, and a recording time of 3 s cuts its end to 3000.
        int64_t ts_off = av_rescale_q(start_time - ifile->ts_offset, AV_TIME_BASE_Q, in_ch->time_base);
        int64_t rt = ofile->recording_time == INT64_MAX
                         ? INT64_MAX
                         : av_rescale_q(ofile->recording_time, AV_TIME_BASE_Q, in_ch->time_base);

        if (in_ch->end < ts_off)
            continue;
        // Leaving the loop instead of skipping relies on chapters sorted by start time. INT64_MAX
        // means no limit and is tested first, because adding a positive ts_off to it would
        // overflow.
        if (rt != INT64_MAX && in_ch->start > rt + ts_off)
            break;

        AVChapter *out_ch = static_cast<AVChapter *>(av_mallocz(sizeof(AVChapter)));
        if (!out_ch)
            exit_program(1);
        out_ch->id = in_ch->id;
        out_ch->time_base = in_ch->time_base;
        out_ch->start = FFMAX(0, in_ch->start - ts_off);
        out_ch->end = FFMIN(rt, in_ch->end - ts_off);
        os->chapters[os->nb_chapters++] = out_ch;

        if (copy_meta)
            av_dict_copy(&out_ch->metadata, in_ch->metadata, 0);
    }
}

// Builds programs from colon-separated key=value items. "title=News:program_num=5:st=0:st=1"
// creates program 5, titles it and attaches output streams 0 and 1. The number is needed to create
// the program but may stand last in the text, hence two passes. The streams must already exist in
// oc.
void apply_programs(OptionsContext *o, AVFormatContext *oc)
{
    for (int i = 0; i < o->nb_program; i++) {
        const char *spec = reinterpret_cast<const char *>(o->program[i].u.str);
        int progid = i + 1;

        // A first pass only for the program number.
        const char *p = spec;
        while (*p) {
            TextOwner item, key;
            item.p = av_get_token(&p, ":");
            if (!item.p)
                break;
            if (*p)
                p++;
            const char *p2 = item.p;
            key.p = av_get_token(&p2, "=");
            // A malformed item just ends this pass; the second pass reads the same text and stops
            // with an error.
            if (!key.p || !*p2)
                break;
            p2++;
            if (!strcmp(key.p, "program_num"))
                progid = static_cast<int>(strtol(p2, nullptr, 0));
        }

        AVProgram *program = av_new_program(oc, progid);
        if (!program)
            exit_program(1);

        p = spec;
        while (*p) {
            TextOwner item, key;
            item.p = av_get_token(&p, ":");
            if (!item.p)
                exit_program(1);
            if (*p)
                p++;
            const char *p2 = item.p;
            key.p = av_get_token(&p2, "=");
            if (!key.p)
                exit_program(1);
            if (!*p2) {
                av_log(nullptr, AV_LOG_FATAL, "No '=' character in program string %s.\n", item.p);
                exit_program(1);
            }
            p2++;

            // program_num has an empty branch because the first pass has used it; without the
            // branch it would be rejected as an unknown key.
            if (!strcmp(key.p, "title")) {
                av_dict_set(&program->metadata, "title", p2, 0);
            } else if (!strcmp(key.p, "program_num")) {
            } else if (!strcmp(key.p, "st")) {
                char *end = nullptr;
                long st_num = strtol(p2, &end, 0);
                // Testing both end and *end refuses text without digits as well as trailing
                // characters, so "1x" is not taken for stream 1.
                if (end == p2 || *end || st_num < 0 || st_num >= static_cast<long>(oc->nb_streams)) {
                    av_log(nullptr, AV_LOG_FATAL, "Invalid stream index %s in program string %s.\n", p2, spec);
                    exit_program(1);
                }
                av_program_add_stream_index(oc, progid, static_cast<unsigned>(st_num));
            } else {
                av_log(nullptr, AV_LOG_FATAL, "Unknown program key %s.\n", key.p);
                exit_program(1);
            }
        }
    }
}

// Applies the user's key=value entries. av_dict_set without flags replaces an existing value, and
// an empty value is passed as null, which deletes the key.
void apply_manual_metadata(OptionsContext *o, OutputFile *of, AVFormatContext *oc)
{
    for (int i = 0; i < o->nb_metadata; i++) {
        const char *entry = reinterpret_cast<const char *>(o->metadata[i].u.str);
        const char *eq = strchr(entry, '=');
        if (!eq) {
            av_log(nullptr, AV_LOG_FATAL, "No '=' character in metadata string %s.\n", entry);
            exit_program(1);
        }
        // The split is at the first '=', so "comment=a=b" gives the key "comment" and the value
        // "a=b".
        std::string key(entry, eq - entry);
        const char *val = eq + 1;

        char type;
        const char *stream_spec = nullptr;
        int index = 0;
        parse_meta_type(o->metadata[i].specifier, &type, &index, &stream_spec);

        if (type == 's') {
            for (unsigned j = 0; j < oc->nb_streams; j++) {
                int ret = check_stream_specifier(oc, oc->streams[j], stream_spec);
                if (ret < 0)
                    exit_program(1);
                if (!ret)
                    continue;
                // A rotate value that av_strtod consumes completely is kept as an override on the
                // output stream and not written as a tag. Other text is stored as ordinary
                // metadata.
                if (key == "rotate") {
                    char *tail;
                    double theta = av_strtod(val, &tail);
                    if (*val && !*tail) {
                        // Stream j of this file sits at ost_index + j, as a file's streams are
                        // appended to the run-wide array one after another.
                        OutputStream *ost = output_streams[of->ost_index + static_cast<int>(j)];
                        ost->rotate_overridden = 1;
                        ost->rotate_override_value = theta;
                        continue;
                    }
                }
                av_dict_set(&oc->streams[j]->metadata, key.c_str(), *val ? val : nullptr, 0);
            }
            continue;
        }

        AVDictionary **m = nullptr;
        switch (type) {
        case 'g':
            m = &oc->metadata;
            break;
        case 'c':
            if (index < 0 || index >= static_cast<int>(oc->nb_chapters)) {
                av_log(nullptr, AV_LOG_FATAL, "Invalid chapter index %d in metadata specifier.\n", index);
                exit_program(1);
            }
            m = &oc->chapters[index]->metadata;
            break;
        case 'p':
            if (index < 0 || index >= static_cast<int>(oc->nb_programs)) {
                av_log(nullptr, AV_LOG_FATAL, "Invalid program index %d in metadata specifier.\n", index);
                exit_program(1);
            }
            m = &oc->programs[index]->metadata;
            break;
        default:
            av_log(nullptr, AV_LOG_FATAL, "Invalid metadata specifier %s.\n", o->metadata[i].specifier);
            exit_program(1);
        }
        av_dict_set(m, key.c_str(), *val ? val : nullptr, 0);
    }
}
} // namespace

// The order matters. Explicit mappings come first because they raise the flags that hold back
// automatic copying. Manual entries come last so that they can address copied chapters and new
// programs and override copied tags.
void apply_metadata_chapters_programs(OptionsContext *o, OutputFile *of, AVFormatContext *oc)
{
    for (int i = 0; i < o->nb_metadata_map; i++) {
        const char *value = reinterpret_cast<const char *>(o->metadata_map[i].u.str);
        char *p;
        // For "0:s:1" strtol stops at the colon, leaving input 0 and the specifier "s:1". For "-1"
        // the specifier is empty and copy_metadata gets a null input context.
        long in_file_index = strtol(value, &p, 0);
        if (in_file_index >= nb_input_files) {
            av_log(nullptr, AV_LOG_FATAL, "Invalid input file index %d while processing metadata maps\n",
                   static_cast<int>(in_file_index));
            exit_program(1);
        }
        copy_metadata(o->metadata_map[i].specifier, *p ? p + 1 : p, oc,
                      in_file_index >= 0 ? input_files[in_file_index]->ctx : nullptr, o);
    }

    if (o->chapters_input_file >= nb_input_files) {
        // INT_MAX marks that no input was chosen: the first one with chapters is taken, or -1
        // disables the copy if none has any.
        if (o->chapters_input_file == INT_MAX) {
            o->chapters_input_file = -1;
            for (int i = 0; i < nb_input_files; i++)
                if (input_files[i]->ctx->nb_chapters) {
                    o->chapters_input_file = i;
                    break;
                }
        } else {
            av_log(nullptr, AV_LOG_FATAL, "Invalid input file index %d in chapter mapping.\n",
                   o->chapters_input_file);
            exit_program(1);
        }
    }
    if (o->chapters_input_file >= 0)
        copy_chapters(input_files[o->chapters_input_file], of, oc, !o->metadata_chapters_manual);

    if (!o->metadata_global_manual && nb_input_files) {
        // Global tags come from the first input alone. Its duration would be wrong for an output
        // with a time limit, and its creation time describes the input, so these are removed.
        av_dict_copy(&oc->metadata, input_files[0]->ctx->metadata, AV_DICT_DONT_OVERWRITE);
        if (o->recording_time != INT64_MAX)
            av_dict_set(&oc->metadata, "duration", nullptr, 0);
        av_dict_set(&oc->metadata, "creation_time", nullptr, 0);
    }
    if (!o->metadata_streams_manual) {
        // Running to the end of the array is right only while this output is the last one opened.
        for (int i = of->ost_index; i < nb_output_streams; i++) {
            OutputStream *ost = output_streams[i];
            if (ost->source_index < 0) // attachments, graph outputs
                continue;
            InputStream *ist = input_streams[ost->source_index];
            av_dict_copy(&ost->st->metadata, ist->st->metadata, AV_DICT_DONT_OVERWRITE);
            // Once a stream is encoded anew, the input's encoder tag no longer applies; a copied
            // stream keeps it.
            if (!ost->stream_copy)
                av_dict_set(&ost->st->metadata, "encoder", nullptr, 0);
        }
    }

    apply_programs(o, oc);
    apply_manual_metadata(o, of, oc);
}

// Collects the entry for later; apply_manual_metadata parses its specifier and text once the
// output's streams exist.
int opt_metadata(void *optctx, const char *opt, const char *arg)
{
    OptionsContext *o = ctx_of(optctx);
    return append_spec_string(&o->metadata, &o->nb_metadata, opt, arg);
}

int opt_map_metadata(void *optctx, const char *opt, const char *arg)
{
    OptionsContext *o = ctx_of(optctx);
    return append_spec_string(&o->metadata_map, &o->nb_metadata_map, opt, arg);
}
