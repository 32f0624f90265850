// Helpers for the option tests: split a vector with the engine's table,
// apply its groups the way ffmpeg_parse_options does (without opening
// anything), and keep a readable copy of every per-file context.
#pragma once

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/ffmpeg_opt.h"

namespace opttest {

// What one applied OptionsContext held, by row name (the first row naming a
// field stands for it: "c" for the codec names).
struct Snapshot {
    std::string arg;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> lists;
    std::map<std::string, std::string> fields;
    std::map<std::string, std::string> codec_opts, format_opts;
    std::vector<std::string> maps; // "file:stream" or "[label]"
    int attachments = 0;

    // Value of the entry that the per-type rule would pick, or "".
    std::string last(const std::string &row, const std::string &spec = "") const
    {
        auto it = lists.find(row);
        if (it == lists.end())
            return "";
        std::string v;
        bool found = false;
        for (const auto &e : it->second)
            if (e.first == spec) {
                v = e.second;
                found = true;
            }
        return found ? v : "";
    }
    size_t count(const std::string &row) const
    {
        auto it = lists.find(row);
        return it == lists.end() ? 0 : it->second.size();
    }
    std::string field(const std::string &row) const
    {
        auto it = fields.find(row);
        return it == fields.end() ? "" : it->second;
    }
    std::string copt(const std::string &key) const
    {
        auto it = codec_opts.find(key);
        return it == codec_opts.end() ? "<unset>" : it->second;
    }
    std::string fopt(const std::string &key) const
    {
        auto it = format_opts.find(key);
        return it == format_opts.end() ? "<unset>" : it->second;
    }
};

inline std::map<std::string, std::string> dict_copy(const AVDictionary *d)
{
    std::map<std::string, std::string> m;
    const AVDictionaryEntry *e = nullptr;
    while ((e = av_dict_get(d, "", e, AV_DICT_IGNORE_SUFFIX)))
        m[e->key] = e->value;
    return m;
}

inline std::string value_text(int flags, const void *p)
{
    char buf[64];
    if (flags & OPT_STRING) {
        const char *s = *static_cast<char *const *>(p);
        return s ? s : "<null>";
    }
    if (flags & (OPT_BOOL | OPT_INT))
        snprintf(buf, sizeof(buf), "%d", *static_cast<const int *>(p));
    else if (flags & (OPT_INT64 | OPT_TIME))
        snprintf(buf, sizeof(buf), "%" PRId64, *static_cast<const int64_t *>(p));
    else if (flags & OPT_FLOAT)
        snprintf(buf, sizeof(buf), "%g", *static_cast<const float *>(p));
    else if (flags & OPT_DOUBLE)
        snprintf(buf, sizeof(buf), "%g", *static_cast<const double *>(p));
    else
        return "?";
    return buf;
}

inline Snapshot snapshot(const OptionsContext *o, const char *arg)
{
    Snapshot s;
    s.arg = arg ? arg : "";
    const uint8_t *base = reinterpret_cast<const uint8_t *>(o);
    std::map<size_t, bool> seen;
    for (const OptionDef *po = options; po->name; po++) {
        if (!(po->flags & (OPT_SPEC | OPT_OFFSET)) || seen[po->u.off])
            continue;
        seen[po->u.off] = true;
        const void *dst = base + po->u.off;
        if (po->flags & OPT_SPEC) {
            const SpecifierOpt *so = *static_cast<SpecifierOpt *const *>(dst);
            int n = *reinterpret_cast<const int *>(static_cast<const SpecifierOpt *const *>(dst) + 1);
            for (int i = 0; i < n; i++)
                s.lists[po->name].push_back({so[i].specifier, value_text(po->flags, &so[i].u)});
        } else {
            s.fields[po->name] = value_text(po->flags, dst);
        }
    }
    s.codec_opts = dict_copy(o->g->codec_opts);
    s.format_opts = dict_copy(o->g->format_opts);
    for (int i = 0; i < o->nb_stream_maps; i++) {
        const StreamMap &m = o->stream_maps[i];
        if (m.disabled)
            continue;
        s.maps.push_back(m.linklabel ? std::string("[") + m.linklabel + "]"
                                     : std::to_string(m.file_index) + ":" + std::to_string(m.stream_index));
    }
    s.attachments = o->nb_attachments;
    return s;
}

// The opener used by Parsed: records the context instead of opening a file.
inline std::vector<Snapshot> *g_snapshots = nullptr;
inline int record_opener(OptionsContext *o, const char *filename)
{
    g_snapshots->push_back(snapshot(o, filename));
    return 0;
}

// Argument vector with the placeholder program name in front, null-ended.
struct Argv {
    std::vector<std::string> storage;
    std::vector<char *> ptrs;
    explicit Argv(std::vector<std::string> args)
    {
        storage.push_back("1.exe");
        for (auto &a : args)
            storage.push_back(std::move(a));
        for (auto &a : storage)
            ptrs.push_back(a.data());
        ptrs.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(storage.size()); }
    char **argv() { return ptrs.data(); }
};

// Splits a vector; applies nothing until asked.
struct Parsed {
    Argv args;
    OptionParseContext octx{};
    int split_ret = 0;
    std::vector<Snapshot> inputs, outputs;

    explicit Parsed(std::vector<std::string> a) : args(std::move(a))
    {
        split_ret = split_commandline(&octx, args.argc(), args.argv(), options, ffmpeg_groups, 2);
    }
    ~Parsed() { uninit_parse_context(&octx); }
    Parsed(const Parsed &) = delete;
    Parsed &operator=(const Parsed &) = delete;

    OptionGroup &global() { return octx.global_opts; }
    OptionGroupList &input_list() { return octx.groups[GROUP_INFILE]; }
    OptionGroupList &output_list() { return octx.groups[GROUP_OUTFILE]; }

    // Applies the global group, skipping rows whose handlers belong to
    // other parts of the engine (they need a run around them).
    int apply_global(const std::vector<std::string> &skip = {})
    {
        OptionGroup g = octx.global_opts;
        std::vector<Option> kept;
        for (int i = 0; i < g.nb_opts; i++) {
            bool skipped = false;
            for (const auto &name : skip)
                if (name == g.opts[i].opt->name)
                    skipped = true;
            if (!skipped)
                kept.push_back(g.opts[i]);
        }
        g.opts = kept.data();
        g.nb_opts = static_cast<int>(kept.size());
        return parse_optgroup(nullptr, &g);
    }
    int apply_inputs()
    {
        g_snapshots = &inputs;
        return open_files(&input_list(), "input", record_opener);
    }
    int apply_outputs()
    {
        g_snapshots = &outputs;
        return open_files(&output_list(), "output", record_opener);
    }
    // Keys of the global group's options, in typed order.
    std::vector<std::string> global_keys()
    {
        std::vector<std::string> k;
        for (int i = 0; i < octx.global_opts.nb_opts; i++)
            k.push_back(std::string(octx.global_opts.opts[i].key) + "=" +
                        (octx.global_opts.opts[i].val ? octx.global_opts.opts[i].val : "<null>"));
        return k;
    }
};

// Opened-input stand-ins for the handlers that look at the inputs
// (-target norm detection, -map): each file gets the given streams.
struct FakeStream {
    AVMediaType type;
    AVRational time_base;
    AVRational avg_frame_rate;
};

struct FakeInputs {
    explicit FakeInputs(const std::vector<std::vector<FakeStream>> &files)
    {
        n_ = static_cast<int>(files.size());
        input_files = static_cast<InputFile **>(av_calloc(n_ ? n_ : 1, sizeof(InputFile *)));
        int first = 0;
        for (int f = 0; f < n_; f++) {
            InputFile *in = static_cast<InputFile *>(av_mallocz(sizeof(InputFile)));
            in->ctx = avformat_alloc_context();
            for (const FakeStream &fs : files[f]) {
                AVStream *st = avformat_new_stream(in->ctx, nullptr);
                st->codecpar->codec_type = fs.type;
                st->time_base = fs.time_base;
                st->avg_frame_rate = fs.avg_frame_rate;
            }
            in->nb_streams = static_cast<int>(in->ctx->nb_streams);
            in->ist_index = first;
            first += in->nb_streams;
            input_files[f] = in;
        }
        nb_input_files = n_;
    }
    ~FakeInputs()
    {
        for (int f = 0; f < n_; f++) {
            avformat_free_context(input_files[f]->ctx);
            av_freep(&input_files[f]);
        }
        av_freep(&input_files);
        nb_input_files = 0;
    }
    FakeInputs(const FakeInputs &) = delete;
    FakeInputs &operator=(const FakeInputs &) = delete;

private:
    int n_ = 0;
};

// Sets or clears an environment variable for the lifetime of the object.
struct EnvVar {
    std::string name;
    bool had;
    std::string old;
    EnvVar(const char *n, const char *value) : name(n)
    {
        const char *o = getenv(n);
        had = o != nullptr;
        if (had)
            old = o;
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~EnvVar()
    {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// Every test starts from the engine's start values and with no exit hook
// of an earlier run installed.
class OptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        register_exit(nullptr);
        reset_global_options();
    }
    void TearDown() override { reset_global_options(); }
};

} // namespace opttest
