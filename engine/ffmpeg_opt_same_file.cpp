// No file the run writes may be a file the run reads. Read: every name an
// input can reach a file through (protocol prefixes, nested protocols, concat
// lists, playlists and manifests, movie and subtitle sources of filter graphs,
// attachments, a standard input that is a file). Written: the outputs, every
// name their numbering patterns and muxer options can give, and the side
// files (progress, report, statistics, two-pass logs). All are compared
// before any of them is opened, so a refusal names the pattern or option.
//
// A name no rule here knows is still caught where it is opened: every output
// context (and every muxer inside it, which takes its callback) opens through
// guarded_open, which compares the file by device and inode with what the run
// reads and with what its other outputs and side files have written, before
// the file is opened. Filters and encoders write their files without that
// callback: every text option of theirs that names an input is refused
// before a graph or an encoder exists, unless it is known only to read.
//
// An input read through a protocol that reaches local files by names no rule
// here follows is refused in a run that writes local files. A refusal ends
// the run where it is made, and the run removes every file it made.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "engine/ffmpeg.h"
#include "engine/ffmpeg_opt.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/avstring.h>
#include <libavutil/parseutils.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int kMaxDepth = 8;
constexpr char kSpaces[] = " \t\r\n";

// Ends the run for a refusal: the files it made so far go with it.
[[noreturn]] void end_refused_run();

struct ReadFile {
    std::string path; // local path the run reads
    std::string via;  // the name the user gave, for the message
    int input;        // input file index, kGraphSource or kAttachment
    int output = -1;  // or the output that writes it, for a filter or an encoder writing there too
};

constexpr int kGraphSource = -1;
constexpr int kAttachment = -2;
constexpr int kOptionRead = -3; // a file an option of the run reads

// Encoder parameters that only read the file they name.
constexpr const char *kCodecReaders[] = {"cqmfile", "qpfile", "analysis-load", "lambda-file", "scaling-list",
                                         "zonefile", "dolby-vision-rpu"};

bool is_codec_reader(const std::string &key)
{
    for (const char *r : kCodecReaders)
        if (key == r)
            return true;
    return false;
}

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

// The existing files a numbered image name ("img%03d.png") stands for.
std::vector<std::string> existing_numbered_names(const std::string &pattern);
// The existing files a DASH manifest's segment name stands for.
std::vector<std::string> existing_segment_names(const std::string &manifest, const std::string &name);
std::string read_text(const char *path);
std::string escaped(const std::string &s, char c);

void skip_labels(const char **p)
{
    for (;;) {
        *p += strspn(*p, kSpaces);
        if (**p != '[')
            return;
        const char *end = strchr(*p, ']');
        *p = end ? end + 1 : *p + strlen(*p);
    }
}

// Every filter of a graph description with its argument text, as the graph
// parser cuts them.
template <typename Visit> void for_each_filter(const char *desc, Visit visit)
{
    if (!desc)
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
        visit(name.substr(0, name.find('@')), args);
        skip_labels(&p);
        p += strspn(p, kSpaces);
        if (*p != ',' && *p != ';')
            break;
        p++;
    }
}

// Every option of a filter's argument text with its value, by the filter's
// own rules (short forms in the order of its options, aliases by their
// field) without making the filter. The option is null where the filter has
// no such option.
template <typename Visit> void for_each_option(const AVFilter *f, const std::string &args, Visit visit)
{
    void *cls = f && f->priv_class ? const_cast<AVClass **>(&f->priv_class) : nullptr;
    std::vector<const AVOption *> shorthand;
    for (const AVOption *o = nullptr; cls && (o = av_opt_next(cls, o));) {
        if (o->type == AV_OPT_TYPE_CONST || (!shorthand.empty() && shorthand.back()->offset == o->offset))
            continue;
        shorthand.push_back(o);
    }
    size_t next = 0;
    for (const char *p = args.c_str(); *p;) {
        char *key = nullptr, *value = nullptr;
        const int flags = next < shorthand.size() ? AV_OPT_FLAG_IMPLICIT_KEY : 0;
        if (av_opt_get_key_value(&p, "=", ":", flags, &key, &value) < 0) {
            // Text no option takes: any file it names counts.
            visit(nullptr, std::string(p));
            break;
        }
        const AVOption *o = nullptr;
        if (key) {
            // A named option ends the short forms, as for the filter.
            next = shorthand.size();
            o = cls ? av_opt_find(cls, key, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) : nullptr;
        } else {
            o = shorthand[next++];
        }
        const std::string text = value ? value : "";
        av_free(key);
        av_free(value);
        // The visit may end the run.
        visit(o, text);
        if (*p)
            p++;
    }
}

bool only_reads(const AVFilter *f, const AVOption *o);
std::string local_path(const std::string &name);

// Protocols that cannot read a local file: network protocols (a host and a
// path on it), the inline data of "data:", local sockets, and the protocols
// that only write.
bool reaches_no_local_file(const char *proto)
{
    static const char *const kRemote[] = {
        "http",  "https",  "httpproxy", "tcp",  "udp",   "udplite",    "rtp",   "srtp", "rtmp", "rtmpe",
        "rtmps", "rtmpt",  "rtmpte",    "rtmpts", "ffrtmpcrypt", "ffrtmphttp", "ftp",   "gopher", "gophers",
        "tls",   "mmsh",   "mmst",      "icecast", "sctp", "prompeg",    "rist",  "srt",  "sftp", "amqp",
        "zmq",   "ipfs",   "ipns",      "rtsp",  "smb",   "data",       "unix",  "md5",  "tee",  nullptr};
    for (int i = 0; kRemote[i]; i++)
        if (!strcmp(proto, kRemote[i]))
            return true;
    return false;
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
        } else if (!strcmp(proto, "pipe") || !strcmp(proto, "fd")) {
            descriptor(s);
        } else if (!strcmp(proto, "concat") && av_strstart(s, "concat:", &rest)) {
            for (const std::string &part : split_bars(rest))
                url(part, nullptr, depth + 1);
        } else if (!strcmp(proto, "concatf") && av_strstart(s, "concatf:", &rest)) {
            const size_t first = out_->size();
            url(rest, nullptr, depth + 1);
            // A copy: reading the list appends to out_.
            if (out_->size() > first)
                names_list(std::string((*out_)[first].path), depth);
        } else if (!strcmp(proto, "hls") && av_strstart(s, "hls+", &rest)) {
            // The HLS protocol reads the playlist the HLS demuxer would, and
            // every segment and variant it lists.
            url(rest, nullptr, depth + 1);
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
                return;
            }
            if (!reaches_no_local_file(proto))
                unfollowed_.push_back({proto, via_, input_});
        }
    }

    // Inputs read through a protocol that may reach local files the check
    // cannot name (path: the protocol).
    const std::vector<ReadFile> &unfollowed() const { return unfollowed_; }

    // The movie, amovie, subtitles and ass sources of a filter graph.
    void graph(const char *desc, int depth)
    {
        if (depth > kMaxDepth)
            return;
        for_each_filter(desc, [&](const std::string &name, const std::string &args) { source(name, args, depth); });
    }

private:
    // "pipe:", "pipe:N", "fd:N": a descriptor that is a regular file (a
    // redirected standard input) is read like a file of that name.
    void descriptor(const char *s)
    {
        const char *colon = strchr(s, ':');
        const char *digits = colon ? colon + 1 : "";
        char *end = nullptr;
        const long fd = *digits ? strtol(digits, &end, 10) : 0;
        if ((*digits && *end) || fd < 0 || fd > 65535)
            return;
        struct stat st {};
        if (fstat(static_cast<int>(fd), &st) != 0 || !S_ISREG(st.st_mode))
            return;
        out_->push_back({"/proc/self/fd/" + std::to_string(fd), via_, input_});
    }

    void local(const std::string &path, const char *format, int depth)
    {
        out_->push_back({path, via_, input_});
        // An image sequence reads every file of its pattern.
        const bool image2 = format ? !strcmp(format, "image2") : !is_regular_file(path);
        if (image2 && path.find('%') != std::string::npos) {
            for (const std::string &name : existing_numbered_names(path))
                out_->push_back({name, via_, input_});
            return;
        }
        if ((format && !strcmp(format, "concat")) || starts_with(path, "ffconcat version 1.0"))
            concat_list(path, depth);
        else if ((format && !strcmp(format, "hls")) || starts_with(path, "#EXTM3U"))
            names_list(path, depth);
        else if ((format && !strcmp(format, "dash")) || starts_with(path, "<?xml"))
            dash_manifest(path);
    }

    // The initialisation and media segments of a DASH manifest's templates
    // and lists, relative to it.
    void dash_manifest(const std::string &manifest)
    {
        const std::string text = read_text(manifest.c_str());
        if (text.find("<MPD") == std::string::npos)
            return;
        for (const std::string attr : {"initialization=\"", "media=\"", "sourceURL=\""}) {
            for (size_t at = text.find(attr); at != std::string::npos; at = text.find(attr, at + 1)) {
                const size_t start = at + attr.size();
                const size_t end = text.find('"', start);
                if (end == std::string::npos)
                    break;
                for (const std::string &n : existing_segment_names(manifest, text.substr(start, end - start)))
                    out_->push_back({n, via_, input_});
            }
        }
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
            if (!line.empty() && line[0] != '#') {
                url(relative_to(list, line), nullptr, depth + 1);
                continue;
            }
            // A playlist's keys, initialisation sections and renditions are
            // read too: URI="name" in their tags.
            const size_t at = line.find("URI=\"");
            if (line.rfind("#EXT-X-", 0) != 0 || at == std::string::npos)
                continue;
            const size_t end = line.find('"', at + 5);
            if (end != std::string::npos && end > at + 5)
                url(relative_to(list, line.substr(at + 5, end - at - 5)), nullptr, depth + 1);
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

    // The file option of a filter that reads one, parsed by the filter's own
    // option rules (short forms in the order of its options, aliases by
    // their field) without making the filter.
    void source(std::string name, const std::string &args, int depth)
    {
        name = name.substr(0, name.find('@'));
        const bool movie = name == "movie" || name == "amovie";
        if (!movie && name != "subtitles" && name != "ass") {
            // The files other filters read (a LUT, a font, a command list).
            const AVFilter *f = avfilter_get_by_name(name.c_str());
            for_each_option(f, args, [&](const AVOption *o, const std::string &value) {
                const std::string path = local_path(value);
                if (only_reads(f, o) && strcmp(o->name, "text") && is_regular_file(path))
                    out_->push_back({path, value, kGraphSource});
            });
            return;
        }
        const AVFilter *f = avfilter_get_by_name(name.c_str());
        if (!f || !f->priv_class)
            return;
        void *cls = const_cast<AVClass **>(&f->priv_class);
        const AVOption *file_opt = av_opt_find(cls, "filename", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
        const AVOption *format_opt =
            movie ? av_opt_find(cls, "format_name", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) : nullptr;
        if (!file_opt)
            return;
        std::string file, format;
        for_each_option(f, args, [&](const AVOption *o, const std::string &value) {
            if (o && o->offset == file_opt->offset)
                file = value;
            else if (o && format_opt && o->offset == format_opt->offset)
                format = value;
        });
        if (file.empty())
            return;
        const int saved_input = input_;
        const std::string saved_via = via_;
        input_ = kGraphSource;
        via_ = file;
        url(file, format.empty() ? nullptr : format.c_str(), depth + 1);
        input_ = saved_input;
        via_ = saved_via;
    }

public:
    std::string via_;
    int input_ = kGraphSource;

private:
    std::vector<ReadFile> *out_;
    std::vector<ReadFile> unfollowed_;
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

bool is_option(const Option &o, const char *name)
{
    return o.opt && o.opt->name && !strcmp(o.opt->name, name) && o.val;
}

const char *option_value(const OptionGroup &group, const char *name)
{
    const char *value = nullptr;
    for (int k = 0; k < group.nb_opts; k++)
        if (is_option(group.opts[k], name))
            value = group.opts[k].val;
    return value;
}

void collect_attachments(Collector &c, const OptionGroup &group)
{
    for (int k = 0; k < group.nb_opts; k++) {
        if (!is_option(group.opts[k], "attach"))
            continue;
        c.input_ = kAttachment;
        c.via_ = group.opts[k].val;
        c.url(group.opts[k].val, nullptr, 0);
    }
}

// A file an option names for reading, when it exists.
void option_read(const std::string &value, std::vector<ReadFile> *out)
{
    const std::string path = local_path(value);
    if (is_regular_file(path))
        out->push_back({path, value, kOptionRead});
}

// The files an output's encoders read: their parameter files, and the logs
// of a first pass that a second pass reads.
void codec_reads(const OptionGroup &group, std::vector<ReadFile> *out)
{
    for (const AVDictionaryEntry *e = nullptr; (e = av_dict_get(group.codec_opts, "", e, AV_DICT_IGNORE_SUFFIX));) {
        const std::string key = std::string(e->key).substr(0, std::string(e->key).find(':'));
        if (is_codec_reader(key))
            option_read(e->value, out);
        AVDictionary *list = nullptr;
        if (strchr(e->value, '=') && av_dict_parse_string(&list, e->value, "=", ":", 0) >= 0) {
            const AVDictionaryEntry *pass = av_dict_get(list, "pass", nullptr, 0);
            const bool second = pass && strtol(pass->value, nullptr, 10) == 2;
            for (const AVDictionaryEntry *p = nullptr; (p = av_dict_get(list, "", p, AV_DICT_IGNORE_SUFFIX));) {
                if (is_codec_reader(p->key) || (second && !strcmp(p->key, "stats"))) {
                    option_read(p->value, out);
                    option_read(std::string(p->value) + ".mbtree", out);
                }
            }
        }
        av_dict_free(&list);
    }
    bool second = false;
    std::vector<std::string> prefixes;
    for (int k = 0; k < group.nb_opts; k++) {
        if (is_option(group.opts[k], "pass"))
            second = strtol(group.opts[k].val, nullptr, 10) == 2;
        else if (is_option(group.opts[k], "passlogfile"))
            prefixes.emplace_back(group.opts[k].val);
    }
    if (!second)
        return;
    if (prefixes.empty())
        prefixes.emplace_back("ffmpeg2pass");
    for (const std::string &prefix : prefixes)
        for (const char *suffix : {"", ".mbtree"})
            for (const std::string &name : existing_numbered_names(escaped(prefix, '%') + "-%d.log" + suffix))
                out->push_back({name, name, kOptionRead});
}

// The files an output's muxer reads: the keys of an encrypted HLS output.
void muxer_reads(const OptionGroup &group, std::vector<ReadFile> *out)
{
    if (const AVDictionaryEntry *e = av_dict_get(group.format_opts, "hls_key_info_file", nullptr, 0)) {
        option_read(e->value, out);
        std::ifstream in(e->value);
        std::string line;
        if (std::getline(in, line) && std::getline(in, line))
            option_read(line, out);
    }
}

// Files read by the run: its inputs, the complex graphs, the graphs of the
// output streams made so far, the graphs and attachments given in outputs
// (when known).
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
    c.input_ = kGraphSource;
    for (int i = 0; i < nb_filtergraphs; i++)
        c.graph(filtergraphs[i]->graph_desc, 0);
    for (int i = 0; i < nb_output_streams; i++)
        if (output_streams[i])
            c.graph(output_streams[i]->avfilter, 0);
    for (int g = 0; outputs && g < outputs->nb_groups; g++) {
        const OptionGroup &group = outputs->groups[g];
        c.input_ = kGraphSource;
        for (int k = 0; k < group.nb_opts; k++) {
            bool script = false;
            if (!is_filter_option(group.opts[k], &script) || !group.opts[k].val)
                continue;
            if (script) {
                c.graph(read_text(group.opts[k].val).c_str(), 0);
                option_read(group.opts[k].val, &files);
            } else {
                c.graph(group.opts[k].val, 0);
            }
        }
        collect_attachments(c, group);
        codec_reads(group, &files);
        muxer_reads(group, &files);
    }
    return files;
}

struct NamedInput {
    std::string name;
    const char *format; // -f of the input, or null
};

// Files a command line names for reading, before any input is opened.
std::vector<ReadFile> files_named(const std::vector<NamedInput> &inputs, const std::vector<std::string> &graphs,
                                  const std::vector<std::string> &attachments,
                                  std::vector<ReadFile> *unfollowed = nullptr)
{
    std::vector<ReadFile> files;
    Collector c(&files);
    for (size_t i = 0; i < inputs.size(); i++) {
        const std::string name = inputs[i].name == "-" ? "pipe:" : inputs[i].name;
        c.input_ = static_cast<int>(i);
        c.via_ = name;
        if (inputs[i].format && !strcmp(inputs[i].format, "lavfi"))
            c.graph(name.c_str(), 0);
        else
            c.url(name, inputs[i].format, 0);
    }
    c.input_ = kGraphSource;
    for (const std::string &g : graphs)
        c.graph(g.c_str(), 0);
    for (const std::string &a : attachments) {
        c.input_ = kAttachment;
        c.via_ = a;
        c.url(a, nullptr, 0);
    }
    if (unfollowed)
        *unfollowed = c.unfollowed();
    return files;
}

// The parts of an output name: itself, or the parts of a tee
// ("a|[f=mp4]b").
struct TeePart {
    std::string name;
    std::string options; // "f=mp4:..." from the part's brackets
};

std::vector<TeePart> output_parts(const char *filename, bool tee)
{
    std::vector<TeePart> parts;
    std::string s = filename;
    if (!tee && strncmp(filename, "tee:", 4)) {
        parts.push_back({s, std::string()});
        return parts;
    }
    if (!tee)
        s.erase(0, 4);
    for (std::string part : split_bars(s)) {
        std::string options;
        if (!part.empty() && part[0] == '[') {
            size_t end = part.find(']');
            options = end == std::string::npos ? std::string() : part.substr(1, end - 1);
            part = end == std::string::npos ? std::string() : part.substr(end + 1);
        }
        parts.push_back({part, options});
    }
    return parts;
}

// The local path a name writes, or "" when it goes through another protocol.
std::string local_path(const std::string &name)
{
    if (name.empty() || name == "-")
        return std::string();
    const char *proto = avio_find_protocol_name(name.c_str());
    if (proto && strcmp(proto, "file"))
        return std::string();
    const char *path = name.c_str();
    av_strstart(name.c_str(), "file:", &path);
    return path;
}

// Local files an output name writes: through "file:", and every part of a
// tee.
std::vector<std::string> files_written(const char *filename, bool tee)
{
    std::vector<std::string> out;
    for (const TeePart &part : output_parts(filename, tee)) {
        std::string path = local_path(part.name);
        if (!path.empty())
            out.push_back(path);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Names written through patterns

enum class Syntax {
    literal,
    numbered, // "%d", "%03d", "%%", HLS's "%v"
    strftime, // any conversion stands for any text
    dash,     // "$Number%05d$", "$RepresentationID$", "$ext$", "$$"
};

// The numbers a numbered pattern can write: first to last, and with a wrap
// also 0 to wrapped_last.
struct Numbers {
    Numbers(int64_t least = 0) : first(least) {}
    Numbers(int64_t least, int64_t most, int64_t wrapped = -1) : first(least), last(most), wrapped_last(wrapped) {}
    bool contains(int64_t n) const { return (n >= first && n <= last) || (n >= 0 && n <= wrapped_last); }
    bool bounded() const { return last != INT64_MAX; }
    int64_t first;
    int64_t last = INT64_MAX;
    int64_t wrapped_last = -1;
};

// The numbers of count files numbered from start (count < 0: no bound),
// taken modulo wrap when it is set.
Numbers numbers_written(int64_t start, int64_t count, int64_t wrap)
{
    if (wrap <= 0)
        return count < 0 ? Numbers(start) : Numbers(start, start + std::max<int64_t>(count, 1) - 1);
    if (count < 0 || count >= wrap)
        return Numbers(0, wrap - 1);
    const int64_t from = ((start % wrap) + wrap) % wrap;
    const int64_t to = from + std::max<int64_t>(count, 1) - 1;
    return to < wrap ? Numbers(from, to) : Numbers(from, wrap - 1, to - wrap);
}

struct Written {
    std::string name; // a local path, or a pattern of local paths
    Syntax syntax;
    Numbers first;     // the numbers a numbered pattern writes
    std::string kind;  // for the message: "Output file", "Progress file", ...
    std::string owner; // the output that writes it, if not itself
    std::string note = std::string(); // what writes it, for the message
};

struct Piece {
    enum Kind { text, number, any } kind;
    std::string chars;
    size_t width;
    Numbers first;
};
using Pieces = std::vector<Piece>;

void add_text(Pieces *ps, const std::string &text)
{
    if (ps->empty() || ps->back().kind != Piece::text)
        ps->push_back({Piece::text, std::string(), 0, 0});
    ps->back().chars += text;
}

void add_char(Pieces *ps, char c)
{
    add_text(ps, std::string(1, c));
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A name pattern as its muxer reads it; a conversion the muxer does not
// know stays text.
Pieces parse_pattern(const std::string &t, Syntax syntax, const Numbers &first)
{
    Pieces ps;
    for (size_t i = 0; i < t.size(); i++) {
        const char c = t[i];
        if (syntax == Syntax::dash && c == '$') {
            const size_t end = t.find('$', i + 1);
            if (end == std::string::npos) {
                add_char(&ps, c);
                continue;
            }
            const std::string id = t.substr(i + 1, end - i - 1);
            i = end;
            const size_t format = id.find('%');
            const std::string key = id.substr(0, format);
            if (id.empty())
                add_char(&ps, '$');
            else if (key == "Number" || key == "RepresentationID" || key == "Bandwidth" || key == "Time")
                ps.push_back({Piece::number, std::string(),
                              format == std::string::npos ? 0 : strtoul(id.c_str() + format + 1, nullptr, 10), 0});
            else
                ps.push_back({Piece::any, std::string(), 0, 0});
            continue;
        }
        if (c != '%' || syntax == Syntax::dash || syntax == Syntax::literal || i + 1 == t.size()) {
            add_char(&ps, c);
            continue;
        }
        size_t j = i + 1;
        if (syntax == Syntax::strftime) {
            while (j + 1 < t.size() && strchr("-_0^#EO123456789", t[j]))
                j++;
            ps.push_back({Piece::any, std::string(), 0, 0});
            i = j;
            continue;
        }
        size_t width = 0;
        while (j < t.size() && is_digit(t[j]) && width < 1000)
            width = width * 10 + static_cast<size_t>(t[j++] - '0');
        if (j < t.size() && t[j] == 'd') {
            ps.push_back({Piece::number, std::string(), width, first});
            i = j;
        } else if (j == i + 1 && t[j] == '%') {
            add_char(&ps, '%');
            i = j;
        } else if (j == i + 1 && t[j] == 'v') {
            ps.push_back({Piece::any, std::string(), 0, 0});
            i = j;
        } else {
            add_char(&ps, c);
        }
    }
    return ps;
}

// Whether s from pos is one of the names of ps from k. A number is printed
// as "%0*d" prints it: at least width digits, no other leading zeros.
bool matches(const Pieces &ps, size_t k, const std::string &s, size_t pos)
{
    if (k == ps.size())
        return pos == s.size();
    const Piece &p = ps[k];
    if (p.kind == Piece::text)
        return s.compare(pos, p.chars.size(), p.chars) == 0 && matches(ps, k + 1, s, pos + p.chars.size());
    if (p.kind == Piece::any) {
        for (size_t end = pos + 1; end <= s.size() && s[end - 1] != '/'; end++)
            if (matches(ps, k + 1, s, end))
                return true;
        return false;
    }
    size_t run = 0;
    while (pos + run < s.size() && is_digit(s[pos + run]))
        run++;
    for (size_t n = 1; n <= run; n++) {
        if (n < p.width || (n > std::max<size_t>(p.width, 1) && s[pos] == '0'))
            continue;
        if (n > 18 ? p.first.bounded() : !p.first.contains(strtoll(s.substr(pos, n).c_str(), nullptr, 10)))
            continue;
        if (matches(ps, k + 1, s, pos + n))
            return true;
    }
    return false;
}

// The pattern cut at its '/'s.
std::vector<Pieces> components(const Pieces &ps)
{
    std::vector<Pieces> out(1);
    for (const Piece &p : ps) {
        if (p.kind != Piece::text) {
            out.back().push_back(p);
            continue;
        }
        for (size_t start = 0;;) {
            const size_t slash = p.chars.find('/', start);
            const std::string part = p.chars.substr(start, slash == std::string::npos ? slash : slash - start);
            if (!part.empty())
                add_text(&out.back(), part);
            if (slash == std::string::npos)
                break;
            out.emplace_back();
            start = slash + 1;
        }
    }
    return out;
}

bool is_text(const Pieces &c)
{
    return c.size() == 1 && c[0].kind == Piece::text;
}

// The names of the pattern that exist now, found by reading the folders its
// numbered parts are in.
void existing_names(const std::vector<Pieces> &comps, size_t k, const std::string &base,
                    std::vector<std::string> *out)
{
    while (k < comps.size() && comps[k].empty())
        k++;
    if (k == comps.size()) {
        out->push_back(base);
        return;
    }
    const std::string prefix = base.empty() ? std::string() : base == "/" ? base : base + "/";
    if (is_text(comps[k])) {
        existing_names(comps, k + 1, prefix + comps[k][0].chars, out);
        return;
    }
    DIR *d = opendir(base.empty() ? "." : base.c_str());
    if (!d)
        return;
    std::vector<std::string> names;
    while (const dirent *e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != ".." && matches(comps[k], 0, n, 0))
            names.push_back(n);
    }
    closedir(d);
    for (const std::string &n : names)
        existing_names(comps, k + 1, prefix + n, out);
}

std::string absolute_lexical(const std::string &path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return (ec ? std::filesystem::path(path) : p).lexically_normal().string();
}

std::vector<std::string> existing_numbered_names(const std::string &pattern)
{
    std::vector<std::string> names;
    existing_names(components(parse_pattern(absolute_lexical(pattern), Syntax::numbered, 0)), 0, "/", &names);
    return names;
}

std::string refusal_text(const std::string &subject, const ReadFile &in)
{
    const std::string tail = "'. Not overwriting an input - exiting\n";
    if (in.output >= 0)
        return subject + " is the same file as output file #" + std::to_string(in.output) + " '" + in.via +
               "'. Not writing one file twice - exiting\n";
    if (in.input >= 0)
        return subject + " is the same file as input file #" + std::to_string(in.input) + " '" + in.via + tail;
    if (in.input == kAttachment)
        return subject + " is the same file as input file '" + in.via + "' given to -attach. Not overwriting an "
                                                                         "input - exiting\n";
    if (in.input == kOptionRead)
        return subject + " is the same file as '" + in.via + "', which the run reads" + tail.substr(1);
    return subject + " is the same file as input '" + in.via + "' of a filter graph" + tail.substr(1);
}

std::string escaped(const std::string &s, char c);

std::vector<std::string> existing_segment_names(const std::string &manifest, const std::string &name)
{
    if (name.empty())
        return {};
    const std::string pattern = name[0] == '/' ? name : escaped(folder_of(manifest), '$') + name;
    std::vector<std::string> names;
    existing_names(components(parse_pattern(absolute_lexical(pattern), Syntax::dash, 0)), 0, "/", &names);
    return names;
}

[[noreturn]] void refuse(const std::string &subject, const ReadFile &in)
{
    av_log(nullptr, AV_LOG_FATAL, "%s", refusal_text(subject, in).c_str());
    end_refused_run();
}

std::string subject_of(const Written &w, const std::string &matched)
{
    std::string s = w.kind + " '" + (w.syntax == Syntax::literal ? w.name : matched) + "'";
    std::vector<std::string> notes;
    if (w.syntax != Syntax::literal)
        notes.push_back("one of '" + w.name + "'");
    if (!w.owner.empty() && w.owner != w.name)
        notes.push_back("written by output '" + w.owner + "'");
    if (!w.note.empty())
        notes.push_back(w.note);
    for (size_t i = 0; i < notes.size(); i++)
        s += (i ? ", " : " (") + notes[i];
    return notes.empty() ? s : s + ")";
}

void refuse_if_read(const Written &w, const std::vector<ReadFile> &read)
{
    if (w.syntax == Syntax::literal) {
        for (const ReadFile &in : read)
            if (same_file(w.name, in.path))
                refuse(subject_of(w, w.name), in);
        return;
    }
    // The names that exist (links to an input among them), then the inputs'
    // own names, which a folder that cannot be listed still opens.
    const Pieces own = parse_pattern(w.name, w.syntax, w.first);
    if (own.size() == 1 && own[0].kind == Piece::text) {
        // A pattern with nothing to number names one file.
        Written single = w;
        single.syntax = Syntax::literal;
        single.name = own[0].chars;
        refuse_if_read(single, read);
        return;
    }
    const Pieces ps = parse_pattern(absolute_lexical(w.name), w.syntax, w.first);
    std::vector<std::string> names;
    existing_names(components(ps), 0, "/", &names);
    for (const std::string &n : names)
        for (const ReadFile &in : read)
            if (same_file(n, in.path))
                refuse(subject_of(w, n), in);
    for (const ReadFile &in : read)
        if (matches(ps, 0, absolute_lexical(in.path), 0) || matches(ps, 0, resolved_path(in.path).string(), 0))
            refuse(subject_of(w, in.path), in);
}

bool truthy(const char *v)
{
    if (!v)
        return false;
    if (!av_strcasecmp(v, "true") || !av_strcasecmp(v, "yes") || !av_strcasecmp(v, "on"))
        return true;
    return strtol(v, nullptr, 10) != 0;
}

int64_t number_or(const char *v, int64_t fallback)
{
    return v ? strtoll(v, nullptr, 10) : fallback;
}

// s with every c doubled, so that a pattern takes it literally.
std::string escaped(const std::string &s, char c)
{
    std::string out;
    for (char x : s) {
        out += x;
        if (x == c)
            out += x;
    }
    return out;
}

// A path without its name's extension.
std::string stem_of(const std::string &path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
}

// What bounds an output: its duration (-t, -to) and its count of video
// frames (-frames, -frames:v, -vframes); negative when unbounded.
struct OutputBounds {
    double seconds = -1;
    int64_t frames = -1;
};

OutputBounds output_bounds(const OptionGroup &group)
{
    OutputBounds b;
    // Segments are cut on the output's timestamps: shifted ones give no
    // bound on their count.
    bool shifted = copy_ts;
    for (int k = 0; k < group.nb_opts; k++) {
        const Option &o = group.opts[k];
        if (!o.opt || !o.opt->name || !o.val)
            continue;
        const std::string name = o.opt->name;
        const std::string key = o.key ? o.key : "";
        int64_t us = 0;
        if (name == "output_ts_offset") {
            shifted = true;
        } else if ((name == "t" || name == "to") && av_parse_time(&us, o.val, 1) >= 0 && us >= 0) {
            const double seconds = us / 1e6;
            b.seconds = b.seconds < 0 ? seconds : std::min(b.seconds, seconds);
        } else if (name == "vframes" || (name == "frames" && (key == "frames" || key == "frames:v"))) {
            const int64_t n = strtoll(o.val, nullptr, 10);
            if (n >= 0)
                b.frames = b.frames < 0 ? n : std::min(b.frames, n);
        }
    }
    if (shifted)
        b.seconds = -1;
    return b;
}

// The most segments of a given length a run of that duration can make:
// each starts at least one length after the one before.
int64_t segment_count(const OutputBounds &b, const char *length, double fallback)
{
    if (b.seconds < 0)
        return -1;
    int64_t us = 0;
    const double each = length && av_parse_time(&us, length, 1) >= 0 ? us / 1e6 : fallback;
    if (each <= 0)
        return -1;
    return static_cast<int64_t>(b.seconds / each) + 2;
}

// The number of entries of a list of times or frames ("1,2.5,4").
int64_t list_entries(const char *list)
{
    int64_t n = 1;
    for (const char *p = list; *p; p++)
        n += *p == ',';
    return n;
}

// The files a muxer writes besides the name it is given, under the muxer's
// own naming rules: numbered images and segments, lists, initialisation
// segments, playlists written under a temporary name first.
void muxer_files(const std::string &name, const char *format, const AVDictionary *opts, const std::string &owner,
                 const OutputBounds &bounds, std::vector<Written> *out)
{
    const std::string path = local_path(name);
    if (path.empty())
        return;
    if (!format) {
        const AVOutputFormat *guessed = av_guess_format(nullptr, name.c_str(), nullptr);
        format = guessed ? guessed->name : nullptr;
    }
    if (!format)
        return;
    auto opt = [opts](const char *key) -> const char * {
        const AVDictionaryEntry *e = av_dict_get(opts, key, nullptr, 0);
        return e ? e->value : nullptr;
    };
    auto add = [&](const std::string &n, Syntax syntax, const Numbers &first) {
        const std::string p = local_path(n);
        if (!p.empty())
            out->push_back({p, syntax, first, "Output file", owner});
    };
    const Syntax clock = truthy(opt("strftime")) ? Syntax::strftime : Syntax::numbered;
    const std::string f = format;
    const std::string folder = folder_of(path);
    if (f == "image2") {
        // One file a frame: -frames bounds the numbers.
        if (!truthy(opt("update")))
            add(path, clock,
                truthy(opt("frame_pts")) ? Numbers(0)
                                         : numbers_written(number_or(opt("start_number"), 1), bounds.frames, 0));
    } else if (f == "segment" || f == "ssegment" || f == "stream_segment") {
        const char *times = opt("segment_times");
        const char *frames = opt("segment_frames");
        const int64_t count = times ? list_entries(times) + 1
                              : frames ? list_entries(frames) + 1
                                       : segment_count(bounds, opt("segment_time"), 2.0);
        add(path, clock,
            numbers_written(number_or(opt("segment_start_number"), 0), count, number_or(opt("segment_wrap"), 0)));
        if (const char *list = opt("segment_list")) {
            add(list, Syntax::literal, 0);
            add(std::string(list) + ".tmp", Syntax::literal, 0);
        }
    } else if (f == "webm_chunk") {
        add(path, Syntax::numbered, number_or(opt("chunk_start_index"), 0));
        if (const char *header = opt("header"))
            add(header, Syntax::literal, 0);
    } else if (f == "hls") {
        const char *type = opt("hls_segment_type");
        const bool fmp4 = type && (!strcmp(type, "fmp4") || !strcmp(type, "1"));
        const bool by_time = clock == Syntax::strftime || truthy(opt("use_localtime"));
        const char *flags = opt("hls_flags");
        const bool single = flags && strstr(flags, "single_file");
        const char *ext = fmp4 ? ".m4s" : ".ts";
        // The default segment name replaces the playlist's extension.
        std::string base = path;
        if (size_t dot = base.rfind('.'); dot != std::string::npos)
            base.erase(dot);
        const char *given = opt("hls_segment_filename");
        std::string segments = given ? given : base + (single ? "" : by_time ? "-%Y%m%d%H%M%S" : "%d") + ext;
        // A finished segment is renamed, its "%%s" and "%%t" made its size
        // and duration: any text, as the clock's fields are.
        if (by_time && flags && (strstr(flags, "second_level_segment_size") ||
                                 strstr(flags, "second_level_segment_duration"))) {
            for (const char *field : {"%%s", "%%t"})
                for (size_t at = segments.find(field); at != std::string::npos; at = segments.find(field, at))
                    segments.replace(at, 3, "%s");
        }
        const Syntax syntax = single ? Syntax::literal : by_time ? Syntax::strftime : Syntax::numbered;
        const char *source = opt("hls_start_number_source");
        const bool counted = !source || !strcmp(source, "generic") || !strcmp(source, "0");
        // Appended to a list, the numbers go on from the list's.
        const bool appended = flags && strstr(flags, "append_list");
        const Numbers first = !counted ? Numbers(0)
                                       : numbers_written(number_or(opt("start_number"), 0),
                                                         appended ? -1 : segment_count(bounds, opt("hls_time"), 2.0), 0);
        add(path, Syntax::numbered, 0);
        add(path + ".tmp", Syntax::numbered, 0);
        add(segments, syntax, first);
        add(segments + ".tmp", syntax, first);
        if (fmp4) {
            // The initialisation segment beside the playlist, or beside the
            // segments.
            const char *init_opt = opt("hls_fmp4_init_filename");
            const std::string init = init_opt ? init_opt : "init.mp4";
            add(escaped(folder, '%') + init, Syntax::numbered, 0);
            add(folder_of(segments) + init, Syntax::numbered, 0);
            if (init[0] == '/')
                add(init, Syntax::numbered, 0);
        }
        // An appended playlist's segments become the muxer's own, and
        // delete_segments removes them from the folder of its segments.
        if (flags && strstr(flags, "append_list") && strstr(flags, "delete_segments") && is_regular_file(path)) {
            std::ifstream in(path);
            for (std::string line; std::getline(in, line);) {
                line.erase(0, line.find_first_not_of(kSpaces));
                line.erase(line.find_last_not_of(kSpaces) + 1);
                if (line.empty() || line[0] == '#')
                    continue;
                const std::string base = line.substr(line.rfind('/') == std::string::npos ? 0 : line.rfind('/') + 1);
                for (const std::string &dir : {folder, folder_of(segments)})
                    out->push_back({dir + base, Syntax::literal, 0, "Segment", std::string(),
                                    "listed in '" + name + "', whose output deletes its old segments"});
            }
        }
        if (const char *master = opt("master_pl_name")) {
            add(escaped(folder, '%') + master, Syntax::numbered, 0);
            add(escaped(folder, '%') + master + ".tmp", Syntax::numbered, 0);
        }
    } else if (f == "smoothstreaming" || f == "hds") {
        // These open the files of the folder they make without the output's
        // callback: nothing in it may be an input.
        add(escaped(path, '$') + "/$name$", Syntax::dash, 0);
        add(escaped(path, '$') + "/$name$/$name$", Syntax::dash, 0);
    } else if (f == "dash") {
        // Segment names are relative to the manifest's folder.
        const std::string dir = escaped(folder, '$');
        const char *init = opt("init_seg_name");
        const char *media = opt("media_seg_name");
        add(path + ".tmp", Syntax::literal, 0);
        for (const std::string &n : {std::string(init ? init : "init-stream$RepresentationID$.$ext$"),
                                    std::string(media ? media : "chunk-stream$RepresentationID$-$Number%05d$.$ext$")}) {
            add(dir + n, Syntax::dash, 0);
            add(dir + n + ".tmp", Syntax::dash, 0);
        }
        // One file a stream, named after the manifest unless named.
        if (const char *single = opt("single_file_name"))
            add(dir + single, Syntax::dash, 0);
        else if (truthy(opt("single_file")))
            add(escaped(stem_of(path), '$') + "-stream$RepresentationID$.$ext$", Syntax::dash, 0);
        if (truthy(opt("hls_playlist"))) {
            add(folder + "master.m3u8", Syntax::literal, 0);
            add(folder + "master.m3u8.tmp", Syntax::literal, 0);
            add(escaped(folder, '%') + "media_%d.m3u8", Syntax::numbered, 0);
            add(escaped(folder, '%') + "media_%d.m3u8.tmp", Syntax::numbered, 0);
        }
    }
}

// A tee part's own muxer and options: "[f=hls:hls_time=2]name".
void tee_part_files(const TeePart &part, const std::string &owner, const OutputBounds &bounds,
                    std::vector<Written> *out)
{
    AVDictionary *opts = nullptr;
    for (const char *p = part.options.c_str(); *p;) {
        char *key = nullptr, *value = nullptr;
        if (av_opt_get_key_value(&p, "=", ":", 0, &key, &value) < 0)
            break;
        av_dict_set(&opts, key, value, AV_DICT_DONT_STRDUP_KEY | AV_DICT_DONT_STRDUP_VAL);
        if (*p)
            p++;
    }
    const AVDictionaryEntry *f = av_dict_get(opts, "f", nullptr, 0);
    const std::string format = f ? f->value : std::string();
    try {
        muxer_files(part.name, format.empty() ? nullptr : format.c_str(), opts, owner, bounds, out);
    } catch (...) {
        av_dict_free(&opts);
        throw;
    }
    av_dict_free(&opts);
}

// The statistics files of "-pass 1" (and 3), named after the output
// stream's place among all the run's streams.
void pass_logs(const OptionGroup &group, std::vector<Written> *out)
{
    bool writes = false;
    std::vector<std::string> prefixes;
    for (int k = 0; k < group.nb_opts; k++) {
        if (is_option(group.opts[k], "pass"))
            writes = writes || (strtol(group.opts[k].val, nullptr, 10) & 1);
        else if (is_option(group.opts[k], "passlogfile"))
            prefixes.emplace_back(group.opts[k].val);
    }
    if (!writes)
        return;
    if (prefixes.empty())
        prefixes.emplace_back("ffmpeg2pass");
    for (const std::string &prefix : prefixes)
        for (const char *suffix : {"", ".temp", ".mbtree", ".mbtree.temp"})
            out->push_back({escaped(prefix, '%') + "-%d.log" + suffix, Syntax::numbered, 0, "Two-pass log file",
                            std::string()});
}

bool group_is_tee(const OptionGroup &group)
{
    const char *f = option_value(group, "f");
    return f && !strcmp(f, "tee");
}

// The read file an existing file that url writes into is (through md5:,
// crypto:, tee: or a descriptor as well as a path), or null.
const ReadFile *read_file_written_by(const std::string &url, const std::vector<ReadFile> &read);

void refuse_output_if_read(const char *filename, bool tee, const std::vector<ReadFile> &read)
{
    const std::string subject = "Output file '" + std::string(filename) + "'";
    for (const std::string &out : files_written(filename, tee))
        for (const ReadFile &in : read)
            if (same_file(out, in.path))
                refuse(subject, in);
    if (const ReadFile *in = tee ? nullptr : read_file_written_by(filename, read))
        refuse(subject, *in);
}

// Two outputs into one file would interleave into a broken file.
void refuse_one_file_twice(const OptionGroupList *outputs)
{
    struct Name {
        std::string path;
        int output;
    };
    std::vector<Name> names;
    for (int g = 0; g < outputs->nb_groups; g++)
        for (const std::string &path : files_written(outputs->groups[g].arg, group_is_tee(outputs->groups[g])))
            names.push_back({path, g});
    for (size_t i = 0; i < names.size(); i++) {
        // The statistics file opens after the headers are written.
        if (vstats_filename && same_file(vstats_filename, names[i].path)) {
            av_log(nullptr, AV_LOG_FATAL,
                   "Video statistics file '%s' is the same file as output file #%d '%s'. Not writing one file twice - "
                   "exiting\n",
                   vstats_filename, names[i].output, outputs->groups[names[i].output].arg);
            end_refused_run();
        }
        for (size_t j = 0; j < i; j++) {
            if (!same_file(names[i].path, names[j].path))
                continue;
            av_log(nullptr, AV_LOG_FATAL,
                   "Output file #%d '%s' is the same file as output file #%d '%s'. Not writing one file twice - "
                   "exiting\n",
                   names[i].output, outputs->groups[names[i].output].arg, names[j].output,
                   outputs->groups[names[j].output].arg);
            end_refused_run();
        }
    }
}

// The files the command line names for reading, while its inputs are
// opened: an attachment dumped by an earlier input must not overwrite a
// later one.
std::vector<ReadFile> g_named_reads;

// ---------------------------------------------------------------------------
// Files written where no muxer opens them: filter and encoder options

// Options that only read the file they name (or name none at all). Every
// other text option of a filter is taken to write what it names.
struct Reader {
    const char *filter;
    const char *options[3];
};
constexpr Reader kReaders[] = {
    {"movie", {"filename"}},
    {"amovie", {"filename"}},
    {"subtitles", {"filename", "fontsdir"}},
    {"ass", {"filename", "fontsdir"}},
    {"lut3d", {"file"}},
    {"lut1d", {"file"}},
    {"drawtext", {"fontfile", "textfile", "text"}},
    {"flite", {"textfile"}},
    {"showcqt", {"fontfile", "axisfile"}},
    {"curves", {"psfile"}},
    {"selectivecolor", {"psfile"}},
    {"removelogo", {"filename"}},
    {"cover_rect", {"cover"}},
    {"find_rect", {"object"}},
    {"sendcmd", {"filename"}},
    {"asendcmd", {"filename"}},
    {"life", {"filename"}},
    {"cellauto", {"filename"}},
    {"vidstabtransform", {"input"}},
    {"sofalizer", {"sofa"}},
    {"arnndn", {"model"}},
    {"sr", {"model"}},
    {"derain", {"model"}},
    {"dnn_processing", {"model"}},
    {"dnn_detect", {"model", "labels"}},
    {"dnn_classify", {"model", "labels"}},
    {"libplacebo", {"custom_shader_path"}},
    {"ladspa", {"file"}},
    {"lv2", {"plugin"}},
    {"frei0r", {"filter_name"}},
    {"frei0r_src", {"filter_name"}},
};

bool only_reads(const AVFilter *f, const AVOption *o)
{
    if (!f || !o)
        return false;
    void *cls = const_cast<AVClass **>(&f->priv_class);
    for (const Reader &r : kReaders) {
        if (strcmp(r.filter, f->name))
            continue;
        for (const char *name : r.options) {
            const AVOption *known = name ? av_opt_find(cls, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) : nullptr;
            if (known && known->offset == o->offset)
                return true;
        }
    }
    return false;
}

// A file an option names is refused when it is one the run reads; a numbered
// name when any of its names is.
// A filter opens its file with fopen (the text is a path) or through the
// protocols (the text is a url; "-" is the standard output for some): every
// reading is checked.
void refuse_named_file(const std::string &value, const std::string &note, const std::vector<ReadFile> &read)
{
    if (value.empty())
        return;
    refuse_if_read({value, Syntax::numbered, 0, "File", std::string(), note}, read);
    const std::string path = local_path(value);
    if (!path.empty() && path != value)
        refuse_if_read({path, Syntax::numbered, 0, "File", std::string(), note}, read);
    if (const ReadFile *in = read_file_written_by(value == "-" ? "pipe:" : value, read))
        refuse("File '" + value + "' (" + note + ")", *in);
}

void refuse_filter_writes(const char *desc, const std::vector<ReadFile> &read)
{
    for_each_filter(desc, [&](const std::string &name, const std::string &args) {
        const AVFilter *f = avfilter_get_by_name(name.c_str());
        for_each_option(f, args, [&](const AVOption *o, const std::string &value) {
            // Numbers, flags and the like name no file.
            if (o && o->type != AV_OPT_TYPE_STRING && o->type != AV_OPT_TYPE_DICT)
                return;
            // Commands set options of other filters while the graph runs
            // (a file to write among them): every word of theirs counts.
            if (f && o && (!strcmp(f->name, "sendcmd") || !strcmp(f->name, "asendcmd"))) {
                const std::string commands = only_reads(f, o) ? read_text(local_path(value).c_str()) : value;
                const char *p = commands.c_str();
                while (*p) {
                    p += strspn(p, " \t\r\n,;[]{}");
                    const std::string word = take_token(&p, " \t\r\n,;[]{}");
                    if (!word.empty())
                        refuse_named_file(word, "a command of filter '" + name + "'", read);
                }
                return;
            }
            if (only_reads(f, o))
                return;
            const std::string option = o ? "option '" + std::string(o->name) + "' of " : std::string();
            refuse_named_file(value, option + "filter '" + name + "'", read);
        });
    });
}

// Encoder and decoder options: their values, and the values of the
// "key=value:..." lists some of them carry (-x264-params stats=...). Encoders
// write their statistics under the name given and beside it.
void refuse_codec_writes(const AVDictionary *opts, const std::vector<ReadFile> &read)
{
    static const char *const kReadOnly[] = {"cqmfile", "qpfile", "analysis-load", "lambda-file", "scaling-list",
                                            "zonefile", "dolby-vision-rpu", nullptr};
    auto reads_only = [](const std::string &key) {
        for (int i = 0; kReadOnly[i]; i++)
            if (key == kReadOnly[i])
                return true;
        return false;
    };
    auto check = [&](const std::string &key, const std::string &value, const std::string &note) {
        if (reads_only(key))
            return;
        for (const char *suffix : {"", ".temp", ".mbtree", ".mbtree.temp", ".cutree", ".cutree.temp"})
            refuse_named_file(value + suffix, note, read);
    };
    // A first pass asked for by the codec flags or the encoder's own
    // parameters, with no name given, writes the encoder's default name.
    bool first_pass = false;
    for (const AVDictionaryEntry *e = nullptr; (e = av_dict_get(opts, "", e, AV_DICT_IGNORE_SUFFIX));) {
        const std::string key = std::string(e->key).substr(0, std::string(e->key).find(':'));
        check(key, e->value, "option '" + key + "'");
        first_pass = first_pass || (key == "flags" && strstr(e->value, "pass1"));
        AVDictionary *list = nullptr;
        if (strchr(e->value, '=') && av_dict_parse_string(&list, e->value, "=", ":", 0) >= 0) {
            for (const AVDictionaryEntry *p = nullptr; (p = av_dict_get(list, "", p, AV_DICT_IGNORE_SUFFIX));) {
                first_pass = first_pass || (!strcmp(p->key, "pass") && (strtol(p->value, nullptr, 10) & 1));
                try {
                    check(p->key, p->value, "'" + std::string(p->key) + "' of option '" + key + "'");
                } catch (...) {
                    av_dict_free(&list);
                    throw;
                }
            }
        }
        av_dict_free(&list);
    }
    if (first_pass)
        for (const char *name : {"x264_2pass.log", "x265_2pass.log"})
            check("stats", name, "the encoder's statistics file of a first pass");
}

// ---------------------------------------------------------------------------
// The check at the place files are opened: every open for writing by an
// output's muxer (and the muxers inside it, which take its callback) is
// compared by identity with what the run reads and with what its other
// outputs have written, before the file is opened.

struct Identity {
    dev_t dev;
    ino_t ino;
};

bool identity_of(const std::string &path, Identity *id)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *id = {st.st_dev, st.st_ino};
    return true;
}

bool same_identity(const Identity &a, const Identity &b)
{
    return a.dev == b.dev && a.ino == b.ino;
}

struct ReadIdentity {
    Identity id;
    ReadFile file;
};

struct WrittenFile {
    Identity id;
    std::string path; // the name it was opened under
    std::string url;
    int output;         // kSideFile for the run's own side files
    const void *writer; // the muxer's context that opened it, or the side file's kind
};

constexpr int kSideFile = -2;

// An existing file a write url reaches; name is how the url reaches it.
struct Target {
    std::string name;
    Identity id;
    bool opened = false; // the path the url opens (not a descriptor, nor a renamed file's final name)
};

// pipe_fd: the descriptor of a bare "pipe:", the standard output for a
// write, the standard input for a read.
void write_targets(const std::string &url, int depth, std::vector<Target> *out, int pipe_fd = 1)
{
    if (depth > kMaxDepth || url.empty())
        return;
    const char *s = url.c_str();
    const char *proto = avio_find_protocol_name(s);
    const char *rest = nullptr;
    if (proto && !strcmp(proto, "pipe")) {
        // "pipe:" writes the standard output, "pipe:N" descriptor N.
        const char *digits = strchr(s, ':') ? strchr(s, ':') + 1 : "";
        char *end = nullptr;
        const long fd = *digits ? strtol(digits, &end, 10) : pipe_fd;
        struct stat st {};
        if ((!*digits || !*end) && fd >= 0 && fd <= 65535 && fstat(static_cast<int>(fd), &st) == 0 &&
            S_ISREG(st.st_mode))
            out->push_back({url, {st.st_dev, st.st_ino}});
        return;
    }
    if (proto && !strcmp(proto, "tee") && av_strstart(s, "tee:", &rest)) {
        for (const std::string &part : split_bars(rest))
            write_targets(part, depth + 1, out, pipe_fd);
        return;
    }
    if (proto && !strcmp(proto, "crypto")) {
        if (av_strstart(s, "crypto:", &rest) || av_strstart(s, "crypto+", &rest))
            write_targets(rest, depth + 1, out, pipe_fd);
        return;
    }
    // md5: writes its sum at the end into the url it wraps, or the standard
    // output.
    if (proto && !strcmp(proto, "md5")) {
        if (av_strstart(s, "md5:", &rest))
            write_targets(*rest ? rest : "pipe:", depth + 1, out, pipe_fd);
        return;
    }
    if (proto && strcmp(proto, "file"))
        return;
    std::string path = url;
    if (av_strstart(s, "file:", &rest))
        path = rest;
    Identity id {};
    if (identity_of(path, &id))
        out->push_back({path, id, true});
    // Muxers write "<name>.tmp" and rename it to the name.
    const std::string tmp = ".tmp";
    if (path.size() > tmp.size() && !path.compare(path.size() - tmp.size(), tmp.size(), tmp)) {
        const std::string final_name = path.substr(0, path.size() - tmp.size());
        if (identity_of(final_name, &id))
            out->push_back({final_name, id});
    }
}

const ReadFile *read_file_written_by(const std::string &url, const std::vector<ReadFile> &read)
{
    std::vector<Target> targets;
    write_targets(url, 0, &targets);
    for (const Target &t : targets) {
        for (const ReadFile &in : read) {
            Identity id {};
            if (identity_of(in.path, &id) && same_identity(id, t.id))
                return &in;
        }
    }
    return nullptr;
}

using OpenFn = int (*)(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **);

struct OpenGuard {
    std::mutex lock;
    std::vector<ReadIdentity> reads;
    std::vector<WrittenFile> written;
    std::vector<std::string> outputs;      // output urls by index
    std::deque<int> tags;                  // an output context's opaque points at its index here
    std::deque<int> input_tags;            // and an input context's at its index here
    std::atomic<bool> refused {false};
    OpenFn default_open = nullptr;
    std::string report; // the report file of the run, while it is open
    // What a refused run removes: the files it opened for writing, and the
    // names encoders write under, made since it started.
    std::vector<Target> created;
    std::vector<std::string> encoder_files;
    struct timespec started {};
};

OpenGuard &guard()
{
    static OpenGuard g;
    return g;
}

void end_refused_run()
{
    guard().refused = true;
    exit_program(1);
}

void add_reads(OpenGuard &g, const std::vector<ReadFile> &files)
{
    for (const ReadFile &f : files) {
        Identity id {};
        if (identity_of(f.path, &id))
            g.reads.push_back({id, f});
    }
}

// Which output a context writes for: its own tag, else a context of a muxer
// inside it that was not handed the tag (owner unknown: -1).
int output_of(OpenGuard &g, const AVFormatContext *s)
{
    for (const int &tag : g.tags)
        if (s && s->opaque == &tag)
            return tag;
    return -1;
}

// Whether an earlier write of another output is still that file: a file
// that has gone since (a deleted segment) may have left its number to
// another.
bool still_there(const WrittenFile &w)
{
    // Through the name it was reached by: a path, its final name, or a
    // descriptor ("pipe:1").
    std::vector<Target> now;
    write_targets(w.path, 0, &now);
    for (const Target &t : now)
        if (same_identity(t.id, w.id))
            return true;
    return false;
}

std::string output_name(const OpenGuard &g, int output)
{
    return output >= 0 && static_cast<size_t>(output) < g.outputs.size() ? g.outputs[output] : std::string();
}

// The message when url may not be written, or "" when it may.
// What writes it, as the messages name it.
std::string writer_name(const OpenGuard &g, const WrittenFile &w)
{
    if (w.output == kSideFile) {
        std::string kind = static_cast<const char *>(w.writer);
        kind[0] = static_cast<char>(tolower(kind[0]));
        return kind + " '" + w.url + "'";
    }
    const std::string other = "output file #" + std::to_string(w.output) + " '" + output_name(g, w.output) + "'";
    return w.url == output_name(g, w.output) ? other : "'" + w.url + "', written by " + other;
}

std::string write_refusal(OpenGuard &g, const std::string &url, int output, const void *writer)
{
    std::vector<Target> targets;
    write_targets(url, 0, &targets);
    const std::string owner = output_name(g, output);
    for (const Target &t : targets) {
        std::string subject = "Output file '" + url + "'";
        if (output == kSideFile)
            subject = static_cast<const char *>(writer) + (" '" + url + "'");
        else if (output < 0 || owner != url)
            subject += output < 0 ? " (written by a muxer of the run)" : " (written by output '" + owner + "')";
        for (const ReadIdentity &r : g.reads)
            if (same_identity(r.id, t.id))
                return refusal_text(subject, r.file);
        for (const WrittenFile &w : g.written) {
            // A muxer writes its own files again (a playlist, a wrapped
            // segment); two muxers of one output (a tee's parts) do not
            // share one.
            if (!same_identity(w.id, t.id) || (w.output == output && w.writer == writer) || !still_there(w))
                continue;
            if (output >= 0 && owner == url)
                subject = "Output file #" + std::to_string(output) + " '" + url + "'";
            return subject + " is the same file as " + writer_name(g, w) + ". Not writing one file twice - exiting\n";
        }
    }
    return std::string();
}

void note_written(OpenGuard &g, const std::string &url, int output, const void *writer)
{
    std::vector<Target> targets;
    write_targets(url, 0, &targets);
    const bool report = output == kSideFile && !strcmp(static_cast<const char *>(writer), "Report file");
    for (const Target &t : targets) {
        g.written.push_back({t.id, t.name, url, output, writer});
        // The report says what happened; it stays. A file written through
        // a link is removed by its own name, the link stays.
        if (t.opened && !report)
            g.created.push_back({resolved_path(t.name).string(), t.id, true});
    }
}

int guarded_open(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **options)
{
    OpenGuard &g = guard();
    const bool writes = flags & AVIO_FLAG_WRITE;
    int output = -1;
    if (writes) {
        std::lock_guard<std::mutex> hold(g.lock);
        output = output_of(g, s);
        const std::string refusal = write_refusal(g, url, output, s);
        if (!refusal.empty()) {
            av_log(nullptr, AV_LOG_FATAL, "%s", refusal.c_str());
            g.refused = true;
            return AVERROR(EPERM);
        }
    }
    const int ret = g.default_open(s, pb, url, flags, options);
    if (ret < 0)
        return ret;
    std::lock_guard<std::mutex> hold(g.lock);
    if (writes) {
        note_written(g, url, output, s);
    } else {
        // A file a demuxer reads (a playlist's segment, a list's part) is
        // an input as its first file is.
        for (const int &tag : g.input_tags) {
            if (s->opaque != &tag)
                continue;
            std::vector<Target> targets;
            write_targets(url, 0, &targets, STDIN_FILENO);
            for (const Target &t : targets)
                g.reads.push_back({t.id, {t.name, url, tag}});
        }
    }
    return 0;
}

} // namespace

void watch_reads(AVFormatContext *ic, int input)
{
    OpenGuard &g = guard();
    std::lock_guard<std::mutex> hold(g.lock);
    // The library's own opening, the same for every context.
    if (!g.default_open && ic->io_open != guarded_open)
        g.default_open = ic->io_open;
    ic->io_open = guarded_open;
    g.input_tags.push_back(input);
    ic->opaque = &g.input_tags.back();
}

void watch_writes(AVFormatContext *ctx, int output)
{
    OpenGuard &g = guard();
    std::lock_guard<std::mutex> hold(g.lock);
    if (!g.default_open && ctx->io_open != guarded_open)
        g.default_open = ctx->io_open;
    ctx->io_open = guarded_open;
    if (static_cast<size_t>(output) >= g.outputs.size())
        g.outputs.resize(static_cast<size_t>(output) + 1);
    g.outputs[output] = ctx->url ? ctx->url : "";
    g.tags.push_back(output);
    ctx->opaque = &g.tags.back();
}

int open_output_io(AVFormatContext *oc, const char *filename, AVDictionary **options)
{
    OpenGuard &g = guard();
    int output = -1;
    {
        std::lock_guard<std::mutex> hold(g.lock);
        output = output_of(g, oc);
        const std::string refusal = write_refusal(g, filename, output, oc);
        if (!refusal.empty()) {
            av_log(nullptr, AV_LOG_FATAL, "%s", refusal.c_str());
            end_refused_run();
        }
    }
    const int ret = avio_open2(&oc->pb, filename, AVIO_FLAG_WRITE, &oc->interrupt_callback, options);
    if (ret >= 0) {
        std::lock_guard<std::mutex> hold(g.lock);
        note_written(g, filename, output, oc);
    }
    return ret;
}

void assert_side_file_is_free(const char *url, const char *kind)
{
    OpenGuard &g = guard();
    std::lock_guard<std::mutex> hold(g.lock);
    const std::string refusal = write_refusal(g, url, kSideFile, kind);
    if (refusal.empty())
        return;
    av_log(nullptr, AV_LOG_FATAL, "%s", refusal.c_str());
    end_refused_run();
}

void note_side_file(const char *url, const char *kind)
{
    OpenGuard &g = guard();
    std::lock_guard<std::mutex> hold(g.lock);
    note_written(g, url, kSideFile, kind);
}

void end_run_if_write_refused()
{
    if (guard().refused)
        end_refused_run();
}

bool write_was_refused()
{
    return guard().refused;
}

void note_encoder_file(const char *name)
{
    OpenGuard &g = guard();
    std::lock_guard<std::mutex> hold(g.lock);
    g.encoder_files.emplace_back(name);
}

void end_refused_run_files()
{
    OpenGuard &g = guard();
    std::lock_guard<std::mutex> hold(g.lock);
    if (g.refused) {
        // Only the files this run made: the same file still, or the file a
        // temporary name was renamed to.
        for (const Target &t : g.created) {
            Identity id {};
            if (identity_of(t.name, &id) && same_identity(id, t.id))
                unlink(t.name.c_str());
            const std::string tmp = ".tmp";
            if (t.name.size() > tmp.size() && !t.name.compare(t.name.size() - tmp.size(), tmp.size(), tmp)) {
                const std::string final_name = t.name.substr(0, t.name.size() - tmp.size());
                if (identity_of(final_name, &id) && same_identity(id, t.id))
                    unlink(final_name.c_str());
            }
        }
        for (const std::string &name : g.encoder_files) {
            for (const char *suffix : {"", ".temp", ".mbtree", ".mbtree.temp"}) {
                const std::string path = name + suffix;
                struct stat st {};
                if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                    (st.st_mtim.tv_sec > g.started.tv_sec ||
                     (st.st_mtim.tv_sec == g.started.tv_sec && st.st_mtim.tv_nsec >= g.started.tv_nsec)))
                    unlink(path.c_str());
            }
        }
    }
    g.created.clear();
    g.encoder_files.clear();
    g.refused = false;
}

void assert_output_is_no_input(const char *filename)
{
    // Writing over a file that is being read destroys the user's source.
    std::vector<ReadFile> read = files_read(nullptr);
    read.insert(read.end(), g_named_reads.begin(), g_named_reads.end());
    refuse_output_if_read(filename, false, read);
}

void assert_outputs_are_no_inputs(const OptionGroupList *outputs)
{
    std::vector<ReadFile> read = files_read(outputs);
    read.insert(read.end(), g_named_reads.begin(), g_named_reads.end());
    std::vector<Written> written;
    for (int i = 0; i < outputs->nb_groups; i++) {
        const OptionGroup &group = outputs->groups[i];
        const bool tee = group_is_tee(group);
        refuse_output_if_read(group.arg, tee, read);
        if (tee || !strncmp(group.arg, "tee:", 4)) {
            for (const TeePart &part : output_parts(group.arg, tee))
                tee_part_files(part, group.arg, output_bounds(group), &written);
        } else {
            muxer_files(group.arg, option_value(group, "f"), group.format_opts, group.arg, output_bounds(group),
                        &written);
        }
        pass_logs(group, &written);
    }
    if (vstats_filename)
        written.push_back({vstats_filename, Syntax::literal, 0, "Video statistics file", std::string()});
    if (sdp_filename && !local_path(sdp_filename).empty())
        written.push_back({local_path(sdp_filename), Syntax::literal, 0, "SDP file", std::string()});
    {
        OpenGuard &g = guard();
        std::lock_guard<std::mutex> hold(g.lock);
        add_reads(g, read);
    }
    g_named_reads.clear();
    for (const Written &w : written)
        refuse_if_read(w, read);
    refuse_one_file_twice(outputs);
}

namespace {

// Filters make their files while the graphs are parsed, encoders theirs while
// they open: what their options name is compared with what the command line
// reads before any of them exists. So is a progress file on a descriptor.
void refuse_writes_outside_muxers(const OptionParseContext *octx, std::vector<std::string> graphs,
                                  const std::vector<ReadFile> &read)
{
    // Nor may they write into an output: the outputs' files and a standard
    // output written by one.
    std::vector<ReadFile> read_or_written = read;
    const OptionGroupList &outs = octx->groups[GROUP_OUTFILE];
    for (int g = 0; g < outs.nb_groups; g++) {
        const OptionGroup &group = outs.groups[g];
        const char *format = option_value(group, "f");
        if (format && !strcmp(format, "null"))
            continue; // writes nothing
        for (const std::string &path : files_written(group.arg, group_is_tee(group)))
            read_or_written.push_back({path, group.arg, kGraphSource, g});
        const char *fd = !strcmp(group.arg, "-") || !strcmp(group.arg, "pipe:") ? "1" : nullptr;
        if (fd || av_strstart(group.arg, "pipe:", &fd))
            read_or_written.push_back({std::string("/proc/self/fd/") + fd, group.arg, kGraphSource, g});
    }
    const OptionGroup &global = octx->global_opts;
    for (int k = 0; k < global.nb_opts; k++) {
        const Option &o = global.opts[k];
        if (is_option(o, "filter_complex_script"))
            graphs.push_back(read_text(o.val));
        if (is_option(o, "progress"))
            if (const ReadFile *in = read_file_written_by(!strcmp(o.val, "-") ? "pipe:" : o.val, read))
                refuse("Progress file '" + std::string(o.val) + "'", *in);
    }
    for (int list : {static_cast<int>(GROUP_INFILE), static_cast<int>(GROUP_OUTFILE)}) {
        const OptionGroupList &groups = octx->groups[list];
        for (int i = 0; i < groups.nb_groups; i++) {
            const OptionGroup &group = groups.groups[i];
            const char *format = option_value(group, "f");
            if (list == GROUP_INFILE && format && !strcmp(format, "lavfi"))
                graphs.emplace_back(group.arg);
            for (int k = 0; k < group.nb_opts; k++) {
                bool script = false;
                if (is_filter_option(group.opts[k], &script) && group.opts[k].val)
                    graphs.push_back(script ? read_text(group.opts[k].val) : std::string(group.opts[k].val));
            }
            refuse_codec_writes(group.codec_opts, read_or_written);
        }
    }
    for (const std::string &graph : graphs)
        refuse_filter_writes(graph.c_str(), read_or_written);
}

// Whether writing url can reach a local file: a path that is no device, a
// descriptor on a regular file, or a protocol writing into one of those.
bool url_writes_local_file(const std::string &url, int depth = 0)
{
    if (depth > kMaxDepth)
        return true;
    const char *s = url.c_str();
    const char *proto = avio_find_protocol_name(s);
    const char *rest = nullptr;
    if (!proto || !strcmp(proto, "file")) {
        struct stat st {};
        const std::string path = local_path(url);
        return !path.empty() && (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode));
    }
    if (!strcmp(proto, "pipe") || !strcmp(proto, "fd")) {
        std::vector<Target> targets;
        write_targets(url, 0, &targets);
        return !targets.empty();
    }
    if (!strcmp(proto, "tee") && av_strstart(s, "tee:", &rest)) {
        for (const std::string &part : split_bars(rest))
            if (url_writes_local_file(part, depth + 1))
                return true;
        return false;
    }
    if (av_strstart(s, "md5:", &rest))
        return url_writes_local_file(*rest ? rest : "pipe:", depth + 1);
    if (av_strstart(s, "crypto:", &rest) || av_strstart(s, "crypto+", &rest))
        return url_writes_local_file(rest, depth + 1);
    return !reaches_no_local_file(proto);
}

// Whether the run writes any local file: an output, a side file, a pass log.
bool writes_local_files(const OptionParseContext *octx)
{
    if (!guard().report.empty())
        return true;
    const OptionGroup &global = octx->global_opts;
    for (int k = 0; k < global.nb_opts; k++) {
        const Option &o = global.opts[k];
        if ((is_option(o, "progress") || is_option(o, "sdp_file")) &&
            url_writes_local_file(!strcmp(o.val, "-") ? "pipe:" : o.val))
            return true;
        if (is_option(o, "vstats") || is_option(o, "vstats_file"))
            return true;
    }
    const OptionGroupList &in = octx->groups[GROUP_INFILE];
    for (int i = 0; i < in.nb_groups; i++)
        if (option_value(in.groups[i], "dump_attachment"))
            return true;
    const OptionGroupList &outs = octx->groups[GROUP_OUTFILE];
    for (int g = 0; g < outs.nb_groups; g++) {
        const OptionGroup &group = outs.groups[g];
        const char *pass = option_value(group, "pass");
        if (pass && (strtol(pass, nullptr, 10) & 1))
            return true;
        const char *format = option_value(group, "f");
        if (format && !strcmp(format, "null"))
            continue;
        for (const TeePart &part : output_parts(group.arg, group_is_tee(group)))
            if (url_writes_local_file(part.name == "-" ? "pipe:" : part.name))
                return true;
    }
    return false;
}

// A protocol that may read local files the check cannot name is no input of
// a run that writes local files.
void refuse_unfollowed_protocols(const OptionParseContext *octx, const std::vector<ReadFile> &unfollowed)
{
    if (unfollowed.empty() || !writes_local_files(octx))
        return;
    const ReadFile &in = unfollowed.front();
    std::string subject = "Input '" + in.via + "' of a filter graph";
    if (in.input >= 0)
        subject = "Input file #" + std::to_string(in.input) + " '" + in.via + "'";
    else if (in.input == kAttachment)
        subject = "Input file '" + in.via + "' given to -attach";
    av_log(nullptr, AV_LOG_FATAL,
           "%s is read through protocol '%s', whose files cannot be compared with the files the run writes. Not "
           "overwriting an input - exiting\n",
           subject.c_str(), in.path.c_str());
    end_refused_run();
}

} // namespace

void reset_open_guard()
{
    OpenGuard &g = guard();
    std::lock_guard<std::mutex> hold(g.lock);
    g.reads.clear();
    g.written.clear();
    g.outputs.clear();
    g.tags.clear();
    g.input_tags.clear();
    g.refused = false;
    g.created.clear();
    g.encoder_files.clear();
    clock_gettime(CLOCK_REALTIME_COARSE, &g.started);
    // The report opens before the command line is split, and stays open.
    if (!g.report.empty())
        note_written(g, g.report, kSideFile, "Report file");
}

void note_report_file(const char *name)
{
    OpenGuard &g = guard();
    std::lock_guard<std::mutex> hold(g.lock);
    g.report = name ? name : "";
    if (name)
        note_written(g, name, kSideFile, "Report file");
}

void assert_side_files_are_no_inputs(const OptionParseContext *octx)
{
    reset_open_guard();
    // -progress opens its file while the global options are read, and
    // -dump_attachment its files while the inputs are opened: the inputs are
    // known by their names only.
    std::vector<Written> side;
    const OptionGroup &global = octx->global_opts;
    std::vector<std::string> graphs;
    for (int k = 0; k < global.nb_opts; k++) {
        const Option &o = global.opts[k];
        if (is_option(o, "progress") && !local_path(o.val).empty())
            side.push_back({local_path(o.val), Syntax::literal, 0, "Progress file", std::string()});
        else if (is_option(o, "filter_complex") || is_option(o, "lavfi"))
            graphs.emplace_back(o.val);
    }
    std::vector<NamedInput> inputs;
    const OptionGroupList &in = octx->groups[GROUP_INFILE];
    for (int i = 0; i < in.nb_groups; i++) {
        const OptionGroup &group = in.groups[i];
        inputs.push_back({group.arg, option_value(group, "f")});
        for (int k = 0; k < group.nb_opts; k++)
            if (is_option(group.opts[k], "dump_attachment") && !local_path(group.opts[k].val).empty())
                side.push_back({local_path(group.opts[k].val), Syntax::literal, 0, "Attachment file", std::string()});
    }
    // The graphs of the outputs and the scripts read before any side file
    // opens count as read from the start too.
    std::vector<std::string> attachments, read_graphs = graphs, scripts;
    for (int k = 0; k < global.nb_opts; k++)
        if (is_option(global.opts[k], "filter_complex_script"))
            scripts.emplace_back(global.opts[k].val);
    const OptionGroupList &outs = octx->groups[GROUP_OUTFILE];
    for (int g = 0; g < outs.nb_groups; g++) {
        for (int k = 0; k < outs.groups[g].nb_opts; k++) {
            const Option &o = outs.groups[g].opts[k];
            bool script = false;
            if (is_option(o, "attach"))
                attachments.emplace_back(o.val);
            else if (is_filter_option(o, &script) && o.val)
                (script ? scripts : read_graphs).emplace_back(o.val);
        }
    }
    for (const std::string &script : scripts)
        read_graphs.push_back(read_text(script.c_str()));
    std::vector<ReadFile> unfollowed;
    g_named_reads = files_named(inputs, read_graphs, attachments, &unfollowed);
    refuse_unfollowed_protocols(octx, unfollowed);
    for (const std::string &script : scripts)
        option_read(script, &g_named_reads);
    for (int g = 0; g < outs.nb_groups; g++)
        muxer_reads(outs.groups[g], &g_named_reads);
    // What the encoders read is no side file either (their own statistics
    // are checked by what they write).
    std::vector<ReadFile> side_reads = g_named_reads;
    for (int g = 0; g < outs.nb_groups; g++)
        codec_reads(outs.groups[g], &side_reads);
    // Every message goes to the standard error: when that is a file the run
    // reads, not even the refusal may be written there.
    if (read_file_written_by("pipe:2", side_reads))
        end_refused_run();
    for (const Written &w : side)
        refuse_if_read(w, side_reads);
    refuse_writes_outside_muxers(octx, graphs, g_named_reads);
}

void assert_report_is_no_input(const char *report, int argc, char **argv)
{
    // The report opens before the command line is split: its inputs are
    // found by the options that name them.
    std::vector<NamedInput> inputs;
    std::vector<std::string> graphs, attachments, scripts;
    const char *format = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a[0] != '-' || !next) {
            format = nullptr;
            continue;
        }
        if (!strcmp(a, "-i")) {
            inputs.push_back({next, format});
            format = nullptr;
        } else if (!strcmp(a, "-f")) {
            format = next;
        } else if (!strcmp(a, "-attach")) {
            attachments.emplace_back(next);
        } else if (const std::string name = std::string(a).substr(0, std::string(a).find(':'));
                   name == "-filter_complex" || name == "-lavfi" || name == "-filter" || name == "-vf" ||
                   name == "-af") {
            graphs.emplace_back(next);
        } else if (name == "-filter_script" || name == "-filter_complex_script") {
            scripts.emplace_back(next);
            graphs.push_back(read_text(next));
        } else {
            continue;
        }
        i++;
    }
    if (inputs.empty() && graphs.empty() && attachments.empty())
        return;
    std::vector<ReadFile> read = files_named(inputs, graphs, attachments);
    for (const std::string &script : scripts)
        option_read(script, &read);
    refuse_if_read({report, Syntax::literal, 0, "Report file", std::string()}, read);
}
