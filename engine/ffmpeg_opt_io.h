// Helpers shared by the option handlers and the input and output openers
// (ffmpeg_opt*.cpp). Not part of the engine's shared interface.
#pragma once

#include <cstdlib>
#include <cstring>

#include "engine/ffmpeg.h"
#include "engine/ffmpeg_owners.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

namespace orv_io {

// The per-file option context an option handler is given.
inline OptionsContext *ctx_of(void *optctx) { return static_cast<OptionsContext *>(optctx); }

// The per-stream rule for an OPT_SPEC list: the last entry whose specifier
// matches wins; an invalid specifier ends the run.
inline const SpecifierOpt *match_per_stream(const SpecifierOpt *list, int n, AVFormatContext *s, AVStream *st)
{
    const SpecifierOpt *found = nullptr;
    for (int i = 0; i < n; i++) {
        int r = check_stream_specifier(s, st, list[i].specifier);
        if (r > 0)
            found = &list[i];
        else if (r < 0)
            exit_program(1);
    }
    return found;
}

inline const char *spec_str(const SpecifierOpt *so)
{
    return so ? reinterpret_cast<const char *>(so->u.str) : nullptr;
}

// The per-type rule: among entries whose specifier is exactly `type`, the last.
inline const char *match_per_type_str(const SpecifierOpt *list, int n, const char *type)
{
    const char *found = nullptr;
    for (int i = 0; i < n; i++)
        if (!strcmp(list[i].specifier, type))
            found = reinterpret_cast<const char *>(list[i].u.str);
    return found;
}

// A codec tag: a number in any base, otherwise the first four bytes.
inline uint32_t parse_codec_tag(const char *text)
{
    char *next = nullptr;
    uint32_t tag = static_cast<uint32_t>(strtol(text, &next, 0));
    if (*next) {
        uint8_t b[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4 && text[i]; i++)
            b[i] = static_cast<uint8_t>(text[i]);
        tag = AV_RL32(b);
    }
    return tag;
}

// -t / -to / -ss of one file: resolves the recording time.
inline void resolve_time_window(OptionsContext *o)
{
    if (o->stop_time != INT64_MAX && o->recording_time != INT64_MAX) {
        o->stop_time = INT64_MAX;
        av_log(nullptr, AV_LOG_WARNING, "-t and -to cannot be used together; using -t.\n");
    }
    if (o->stop_time != INT64_MAX && o->recording_time == INT64_MAX) {
        int64_t start_time = o->start_time == AV_NOPTS_VALUE ? 0 : o->start_time;
        if (o->stop_time <= start_time) {
            av_log(nullptr, AV_LOG_ERROR, "-to value smaller than -ss; aborting.\n");
            exit_program(1);
        }
        o->recording_time = o->stop_time - start_time;
    }
}

// Deletes from *a every key present in b.
inline void remove_avoptions(AVDictionary **a, AVDictionary *b)
{
    const AVDictionaryEntry *t = nullptr;
    while ((t = av_dict_get(b, "", t, AV_DICT_IGNORE_SUFFIX)))
        av_dict_set(a, t->key, nullptr, AV_DICT_MATCH_CASE);
}

// Warns about (or refuses) codec options of a file that no stream took.
// `decoding` selects the input wording and flag.
void check_unused_codec_options(OptionsContext *o, int first_stream, int end_stream, int file_index,
                                const char *filename, bool decoding);

} // namespace orv_io
