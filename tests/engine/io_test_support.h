// Shared pieces of the input/output opener tests: argument vectors run through
// the option parser (records inspected afterwards), a teardown of the run's
// records, and media with streams, chapters and attachments the generator
// cannot make on its own.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <list>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/ffmpeg.h"
#include "tests/support/engine_runs.h"
#include "tests/support/log_capture.h"
#include "tools/testmedia/testmedia.h"

extern "C" {
#include <libavutil/avstring.h>
}

namespace iotest {

// Argument vectors of parses whose records are still alive: like the
// caller's vector of a run, they must outlive the records.
inline std::list<std::vector<std::string>> &live_args()
{
    static std::list<std::vector<std::string>> args;
    return args;
}

// Frees everything a parse may leave in the run lists with the engine's own
// clean-up, then empties the lists for the next case.
inline void free_run_records()
{
    avformat_network_init(); // the clean-up deinitialises it once
    ffmpeg_cleanup(0);
    reset_run_state();
    live_args().clear();
}

inline std::vector<char *> make_argv(std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Runs the option parser on "1.exe" + args and leaves the records in the run
// lists. Returns 0, the parser's negative code, or the fatal-error code.
inline int parse_args(std::vector<std::string> in)
{
    in.insert(in.begin(), "1.exe");
    std::vector<std::string> &args = live_args().emplace_back(std::move(in));
    auto argv = make_argv(args);
    register_exit(nullptr);
    try {
        return ffmpeg_parse_options(static_cast<int>(args.size()), argv.data());
    } catch (const cmdutils::ExitRun &e) {
        return e.code;
    }
}

struct ChapterSpec {
    int64_t start_ms;
    int64_t end_ms;
    std::string title;
};

struct AttachmentSpec {
    std::string filename_tag;
    std::string data;
};

// Copies every stream of every input into one new file (default Matroska),
// with chapters and attachments added.
inline bool merge_media(const std::string &out, const std::vector<std::string> &inputs,
                        const std::vector<ChapterSpec> &chapters = {},
                        const std::vector<AttachmentSpec> &attachments = {}, const char *format = "matroska")
{
    AVFormatContext *oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, format, out.c_str()) < 0)
        return false;
    std::vector<AVFormatContext *> ics;
    std::vector<int> base;
    bool ok = true;
    for (const auto &in : inputs) {
        AVFormatContext *ic = nullptr;
        if (avformat_open_input(&ic, in.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(ic, nullptr) < 0) {
            ok = false;
            break;
        }
        ics.push_back(ic);
        base.push_back(static_cast<int>(oc->nb_streams));
        for (unsigned i = 0; i < ic->nb_streams; i++) {
            AVStream *st = avformat_new_stream(oc, nullptr);
            avcodec_parameters_copy(st->codecpar, ic->streams[i]->codecpar);
            st->codecpar->codec_tag = 0;
            st->time_base = ic->streams[i]->time_base;
            st->disposition = ic->streams[i]->disposition;
            av_dict_copy(&st->metadata, ic->streams[i]->metadata, 0);
        }
    }
    for (const auto &a : attachments) {
        AVStream *st = avformat_new_stream(oc, nullptr);
        st->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
        st->codecpar->codec_id = AV_CODEC_ID_TTF;
        st->codecpar->extradata = static_cast<uint8_t *>(av_mallocz(a.data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        memcpy(st->codecpar->extradata, a.data.data(), a.data.size());
        st->codecpar->extradata_size = static_cast<int>(a.data.size());
        av_dict_set(&st->metadata, "filename", a.filename_tag.c_str(), 0);
        av_dict_set(&st->metadata, "mimetype", "application/x-truetype-font", 0);
    }
    if (!chapters.empty()) {
        oc->chapters = static_cast<AVChapter **>(av_calloc(chapters.size(), sizeof(AVChapter *)));
        for (const auto &c : chapters) {
            AVChapter *ch = static_cast<AVChapter *>(av_mallocz(sizeof(AVChapter)));
            ch->id = oc->nb_chapters + 1;
            ch->time_base = AVRational{1, 1000};
            ch->start = c.start_ms;
            ch->end = c.end_ms;
            av_dict_set(&ch->metadata, "title", c.title.c_str(), 0);
            oc->chapters[oc->nb_chapters++] = ch;
        }
    }
    if (ok && ics.size() == 1)
        av_dict_copy(&oc->metadata, ics[0]->metadata, 0);
    if (ok && avio_open(&oc->pb, out.c_str(), AVIO_FLAG_WRITE) < 0)
        ok = false;
    if (ok && avformat_write_header(oc, nullptr) < 0)
        ok = false;
    AVPacket *pkt = av_packet_alloc();
    for (size_t f = 0; ok && f < ics.size(); f++) {
        while (av_read_frame(ics[f], pkt) >= 0) {
            AVStream *ist = ics[f]->streams[pkt->stream_index];
            pkt->stream_index += base[f];
            av_packet_rescale_ts(pkt, ist->time_base, oc->streams[pkt->stream_index]->time_base);
            pkt->pos = -1;
            if (av_interleaved_write_frame(oc, pkt) < 0) {
                ok = false;
                break;
            }
        }
    }
    av_packet_free(&pkt);
    if (ok && av_write_trailer(oc) < 0)
        ok = false;
    avio_closep(&oc->pb);
    avformat_free_context(oc);
    for (auto *ic : ics)
        avformat_close_input(&ic);
    return ok;
}

inline std::string dict_get(AVDictionary *d, const char *key)
{
    const AVDictionaryEntry *e = av_dict_get(d, key, nullptr, 0);
    return e ? e->value : "<none>";
}

// Runs in a fresh temporary folder (also the working folder) and tears the
// run's records down after each test.
class EngineIoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char buf[4096];
        if (getcwd(buf, sizeof(buf)))
            old_cwd_ = buf;
        ASSERT_EQ(chdir(dir_.dir().c_str()), 0);
        reset_global_options();
        file_overwrite = 1; // the front end always writes -y
    }
    void TearDown() override
    {
        free_run_records();
        reset_global_options();
        if (!old_cwd_.empty())
            (void)!chdir(old_cwd_.c_str());
    }

    std::string media(testmedia::MediaSpec spec, const std::string &name)
    {
        spec.path = dir_.path(name);
        std::string error;
        EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
        return spec.path;
    }
    std::string path(const std::string &name) const { return dir_.path(name); }

    InputStream *ist(int i) const { return input_streams[i]; }
    OutputStream *ost(int i) const { return output_streams[i]; }

    testmedia::TempDir dir_;
    std::string old_cwd_;
};

} // namespace iotest
