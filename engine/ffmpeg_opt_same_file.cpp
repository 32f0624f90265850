// No output may be a file the run reads: every name an input can reach a
// file through (protocol prefixes, nested protocols, concat lists, movie and
// subtitle sources of filter graphs) is compared with every output before
// any output is opened.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/ffmpeg.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/avstring.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int kMaxDepth = 8;
constexpr char kSpaces[] = " \t\r\n";

struct ReadFile {
    std::string path; // local path the run reads
    std::string via;  // the name the user gave, for the message
    int input;        // input file index, or -1 for a filter graph's source
};

std::filesystem::path resolved_path(const std::string &path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? std::filesystem::path(path).lexically_normal() : p;
}

// Same file: same device and inode when both exist (links and "./" forms
// included), else the same resolved path.
bool same_file(const std::string &a, const std::string &b)
{
    struct stat sa {}, sb {};
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
        return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return resolved_path(a) == resolved_path(b);
}

std::string take_token(const char **p, const char *term)
{
    char *t = av_get_token(p, term);
    std::string s = t ? t : "";
    av_free(t);
    return s;
}

// The parts of "a|b|c", as the concat protocol and the tee muxer take them.
std::vector<std::string> split_bars(const std::string &s)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t bar = s.find('|', start);
        parts.push_back(s.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos)
            return parts;
        start = bar + 1;
    }
}

std::string folder_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// An entry of a list, relative to the list's folder unless it names a
// protocol or an absolute path.
std::string relative_to(const std::string &list, const std::string &entry)
{
    const char *proto = avio_find_protocol_name(entry.c_str());
    if (entry.empty() || entry[0] == '/' || (proto && strcmp(proto, "file")) || !strncmp(entry.c_str(), "file:", 5))
        return entry;
    return folder_of(list) + entry;
}

bool is_regular_file(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Only regular files are looked into: a FIFO or a device would lose what is
// read from it, or block.
bool starts_with(const std::string &path, const char *header)
{
    if (!is_regular_file(path))
        return false;
    const size_t n = strlen(header);
    std::ifstream in(path, std::ios::binary);
    std::string head(n, '\0');
    in.read(head.data(), static_cast<std::streamsize>(n));
    return in.gcount() == static_cast<std::streamsize>(n) && head == header;
}

class Collector {
public:
    explicit Collector(std::vector<ReadFile> *out) : out_(out) {}

    // Every local file url reaches; format is the demuxer that reads it.
    void url(const std::string &name, const char *format, int depth)
    {
        if (depth > kMaxDepth || name.empty())
            return;
        const char *s = name.c_str();
        const char *rest = nullptr;
        const char *proto = avio_find_protocol_name(s);
        if (!proto) {
            // A name no protocol takes ("x:y"): compared as a path.
            local(name, format, depth);
            return;
        }
        if (!strcmp(proto, "file")) {
            av_strstart(s, "file:", &rest);
            local(rest ? rest : s, format, depth);
        } else if (!strcmp(proto, "concat") && av_strstart(s, "concat:", &rest)) {
            for (const std::string &part : split_bars(rest))
                url(part, nullptr, depth + 1);
        } else if (!strcmp(proto, "concatf") && av_strstart(s, "concatf:", &rest)) {
            const size_t first = out_->size();
            url(rest, nullptr, depth + 1);
            if (out_->size() > first)
                names_list((*out_)[first].path, depth);
        } else if (!strcmp(proto, "subfile")) {
            // subfile,,start,N,end,M,,:url or subfile:url
            const char *inner = strstr(s, ",,:");
            if (inner)
                url(inner + 3, format, depth + 1);
            else if (av_strstart(s, "subfile:", &rest))
                url(rest, format, depth + 1);
        } else {
            // Protocols that read another URL: "cache:url", "async:url",
            // "crypto:url", "crypto+url".
            static const char *const kNested[] = {"cache", "async", "crypto", nullptr};
            for (int i = 0; kNested[i]; i++) {
                if (strcmp(proto, kNested[i]))
                    continue;
                size_t n = strlen(kNested[i]);
                if (!strncmp(s, kNested[i], n) && (s[n] == ':' || s[n] == '+'))
                    url(s + n + 1, format, depth + 1);
            }
        }
    }

    // The movie, amovie, subtitles and ass sources of a filter graph.
    void graph(const char *desc, int depth)
    {
        if (!desc || depth > kMaxDepth)
            return;
        const char *p = desc;
        p += strspn(p, kSpaces);
        if (!strncmp(p, "sws_flags=", 10)) {
            const char *semi = strchr(p, ';');
            if (!semi)
                return;
            p = semi + 1;
        }
        while (*p) {
            skip_labels(&p);
            std::string name = take_token(&p, "=,;[");
            std::string args;
            if (*p == '=') {
                p++;
                args = take_token(&p, "[],;");
            }
            source(name, args, depth);
            skip_labels(&p);
            p += strspn(p, kSpaces);
            if (*p != ',' && *p != ';')
                break;
            p++;
        }
    }

private:
    void local(const std::string &path, const char *format, int depth)
    {
        out_->push_back({path, via_, input_});
        if ((format && !strcmp(format, "concat")) || starts_with(path, "ffconcat version 1.0"))
            concat_list(path, depth);
        else if ((format && !strcmp(format, "hls")) || starts_with(path, "#EXTM3U"))
            names_list(path, depth);
    }

    // A file of names, one a line, relative to it: an HLS playlist's segments
    // and variants, a concatf list's parts. Lines with '#' are tags.
    void names_list(const std::string &list, int depth)
    {
        if (!is_regular_file(list))
            return;
        std::ifstream in(list);
        for (std::string line; std::getline(in, line);) {
            line.erase(0, line.find_first_not_of(kSpaces));
            line.erase(line.find_last_not_of(kSpaces) + 1);
            if (!line.empty() && line[0] != '#')
                url(relative_to(list, line), nullptr, depth + 1);
        }
    }

    // "file" lines of a concat demuxer's list.
    void concat_list(const std::string &list, int depth)
    {
        if (!is_regular_file(list))
            return;
        std::ifstream in(list);
        for (std::string line; std::getline(in, line);) {
            const char *p = line.c_str();
            p += strspn(p, kSpaces);
            if (!*p || *p == '#')
                continue;
            std::string keyword = take_token(&p, kSpaces);
            if (keyword != "file")
                continue;
            p += strspn(p, kSpaces);
            std::string entry = take_token(&p, kSpaces);
            url(relative_to(list, entry), nullptr, depth + 1);
        }
    }

    static void skip_labels(const char **p)
    {
        for (;;) {
            *p += strspn(*p, kSpaces);
            if (**p != '[')
                return;
            const char *end = strchr(*p, ']');
            *p = end ? end + 1 : *p + strlen(*p);
        }
    }

    // The file option of a filter that reads one, parsed by the filter's own
    // option rules (short forms in the order of its options, aliases by
    // their field) without making the filter.
    void source(std::string name, const std::string &args, int depth)
    {
        name = name.substr(0, name.find('@'));
        const bool movie = name == "movie" || name == "amovie";
        if (!movie && name != "subtitles" && name != "ass")
            return;
        const AVFilter *f = avfilter_get_by_name(name.c_str());
        if (!f || !f->priv_class)
            return;
        void *cls = const_cast<AVClass **>(&f->priv_class);
        const AVOption *file_opt = av_opt_find(cls, "filename", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
        const AVOption *format_opt =
            movie ? av_opt_find(cls, "format_name", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) : nullptr;
        if (!file_opt)
            return;
        std::vector<const AVOption *> shorthand;
        for (const AVOption *o = nullptr; (o = av_opt_next(cls, o));) {
            if (o->type == AV_OPT_TYPE_CONST || (!shorthand.empty() && shorthand.back()->offset == o->offset))
                continue;
            shorthand.push_back(o);
        }
        std::string file, format;
        size_t next = 0;
        for (const char *p = args.c_str(); *p;) {
            char *key = nullptr, *value = nullptr;
            const int flags = next < shorthand.size() ? AV_OPT_FLAG_IMPLICIT_KEY : 0;
            if (av_opt_get_key_value(&p, "=", ":", flags, &key, &value) < 0)
                break;
            const AVOption *o = nullptr;
            if (key) {
                // A named option ends the short forms, as for the filter.
                next = shorthand.size();
                o = av_opt_find(cls, key, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
            } else {
                o = shorthand[next++];
            }
            if (o && o->offset == file_opt->offset)
                file = value ? value : "";
            else if (o && format_opt && o->offset == format_opt->offset)
                format = value ? value : "";
            av_free(key);
            av_free(value);
            if (*p)
                p++;
        }
        if (file.empty())
            return;
        const int saved_input = input_;
        const std::string saved_via = via_;
        input_ = -1;
        via_ = file;
        url(file, format.empty() ? nullptr : format.c_str(), depth + 1);
        input_ = saved_input;
        via_ = saved_via;
    }

public:
    std::string via_;
    int input_ = -1;

private:
    std::vector<ReadFile> *out_;
};

bool is_filter_option(const Option &o, bool *script)
{
    if (!o.opt || !o.opt->name)
        return false;
    const char *n = o.opt->name;
    *script = !strcmp(n, "filter_script");
    return *script || !strcmp(n, "filter") || !strcmp(n, "vf") || !strcmp(n, "af");
}

std::string read_text(const char *path)
{
    if (!is_regular_file(path))
        return std::string();
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files read by the run: its inputs, the complex graphs, the graphs of the
// output streams made so far and the graphs given in outputs (when known).
std::vector<ReadFile> files_read(const OptionGroupList *outputs)
{
    std::vector<ReadFile> files;
    Collector c(&files);
    for (int i = 0; i < nb_input_files; i++) {
        AVFormatContext *ic = input_files[i] ? input_files[i]->ctx : nullptr;
        if (!ic || !ic->url)
            continue;
        c.input_ = i;
        c.via_ = ic->url;
        const char *format = ic->iformat ? ic->iformat->name : nullptr;
        if (format && !strcmp(format, "lavfi"))
            c.graph(ic->url, 0);
        else
            c.url(ic->url, format, 0);
    }
    c.input_ = -1;
    for (int i = 0; i < nb_filtergraphs; i++)
        c.graph(filtergraphs[i]->graph_desc, 0);
    for (int i = 0; i < nb_output_streams; i++)
        if (output_streams[i])
            c.graph(output_streams[i]->avfilter, 0);
    for (int g = 0; outputs && g < outputs->nb_groups; g++) {
        const OptionGroup &group = outputs->groups[g];
        for (int k = 0; k < group.nb_opts; k++) {
            bool script = false;
            if (!is_filter_option(group.opts[k], &script) || !group.opts[k].val)
                continue;
            if (script)
                c.graph(read_text(group.opts[k].val).c_str(), 0);
            else
                c.graph(group.opts[k].val, 0);
        }
    }
    return files;
}

// Local files an output name writes: through "file:", and every part of a
// tee ("a|[f=mp4]b").
std::vector<std::string> files_written(const char *filename, bool tee)
{
    std::vector<std::string> names, out;
    std::string s = filename;
    if (tee || !strncmp(filename, "tee:", 4)) {
        if (!tee)
            s.erase(0, 4);
        // A part may begin with its options: "[f=mp4]name".
        for (std::string part : split_bars(s)) {
            if (!part.empty() && part[0] == '[') {
                size_t end = part.find(']');
                part = end == std::string::npos ? std::string() : part.substr(end + 1);
            }
            names.push_back(part);
        }
    } else {
        names.push_back(s);
    }
    for (const std::string &n : names) {
        const char *proto = avio_find_protocol_name(n.c_str());
        if (proto && strcmp(proto, "file"))
            continue;
        const char *path = n.c_str();
        av_strstart(n.c_str(), "file:", &path);
        if (*path)
            out.emplace_back(path);
    }
    return out;
}

void refuse_if_read(const char *filename, bool tee, const std::vector<ReadFile> &read)
{
    for (const std::string &out : files_written(filename, tee)) {
        for (const ReadFile &in : read) {
            if (!same_file(out, in.path))
                continue;
            if (in.input >= 0)
                av_log(nullptr, AV_LOG_FATAL,
                       "Output file '%s' is the same file as input file #%d '%s'. Not overwriting an input - "
                       "exiting\n",
                       filename, in.input, in.via.c_str());
            else
                av_log(nullptr, AV_LOG_FATAL,
                       "Output file '%s' is the same file as input '%s' of a filter graph. Not overwriting an "
                       "input - exiting\n",
                       filename, in.via.c_str());
            exit_program(1);
        }
    }
}

bool group_is_tee(const OptionGroup &group)
{
    bool tee = false;
    for (int k = 0; k < group.nb_opts; k++)
        if (group.opts[k].opt && !strcmp(group.opts[k].opt->name, "f") && group.opts[k].val)
            tee = !strcmp(group.opts[k].val, "tee");
    return tee;
}

} // namespace

void assert_output_is_no_input(const char *filename)
{
    // Writing over a file that is being read destroys the user's source.
    refuse_if_read(filename, false, files_read(nullptr));
}

void assert_outputs_are_no_inputs(const OptionGroupList *outputs)
{
    const std::vector<ReadFile> read = files_read(outputs);
    for (int i = 0; i < outputs->nb_groups; i++)
        refuse_if_read(outputs->groups[i].arg, group_is_tee(outputs->groups[i]), read);
}
