// The run's own report: its first error line, whether its source was
// damaged, and how much of the source it read. The library log is
// process-wide, so only lines logged while a run is busy, from threads that
// are not the player's, are taken.
#include <mutex>
#include <string>

#include "engine/ffmpeg.h"

namespace {

std::mutex g_mutex;
TranscodeReport *g_report = nullptr;  // under g_mutex
std::string g_pending;                // a line logged in pieces
int g_pending_level = AV_LOG_QUIET;
AVClassCategory g_pending_category = AV_CLASS_CATEGORY_NA;
std::string g_damage_line;  // the first line that told of damage

AVClassCategory category_of(void *avcl)
{
    if (!avcl)
        return AV_CLASS_CATEGORY_NA;
    const AVClass *cls = *static_cast<const AVClass **>(avcl);
    if (!cls)
        return AV_CLASS_CATEGORY_NA;
    return cls->get_category ? cls->get_category(avcl) : cls->category;
}

bool contains(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

bool names_missing_codec(const std::string &line)
{
    return contains(line, "not found for input stream") || contains(line, "not found for output stream") ||
           contains(line, "Unknown encoder") || contains(line, "Unknown decoder") ||
           contains(line, "Automatic encoder selection failed");
}

bool names_damage(const std::string &line)
{
    return contains(line, "partial file") || contains(line, "ended prematurely") || contains(line, "runcated") ||
           contains(line, "corrupt") || contains(line, "Corrupt");
}

void take_line(TranscodeReport &report, int level, AVClassCategory category, std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    if (line.empty())
        return;
    const bool demuxer = category == AV_CLASS_CATEGORY_DEMUXER;
    const bool decoder = category == AV_CLASS_CATEGORY_DECODER;
    // A demuxer's error is about the data it reads: it skipped what it could
    // not parse.
    const bool damage = (demuxer && level <= AV_LOG_ERROR) ||
                        ((demuxer || category == AV_CLASS_CATEGORY_NA) && names_damage(line));
    if (damage) {
        report.damaged = true;
        if (g_damage_line.empty())
            g_damage_line = line;
    }
    if (level > AV_LOG_ERROR)
        return;
    if (names_missing_codec(line))
        report.missing_codec = true;
    // A complaint about the data (a decoder's, a partial file) is the
    // damage; the cause is what the run could not do with it.
    if (!decoder && !damage && report.error.empty())
        report.error = line;
}

void observe(void *avcl, int level, const char *fmt, va_list vl)
{
    if (level > AV_LOG_WARNING || !fmt)
        return;
    if (cmdutils_state().instance == cmdutils::Instance::player)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_report)
        return;
    va_list copy;
    va_copy(copy, vl);
    const int length = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (length <= 0)
        return;
    std::string piece(static_cast<std::size_t>(length) + 1, '\0');
    vsnprintf(piece.data(), piece.size(), fmt, vl);
    piece.resize(static_cast<std::size_t>(length));
    if (g_pending.empty()) {
        g_pending_level = level;
        g_pending_category = category_of(avcl);
    }
    g_pending += piece;
    if (g_pending.empty() || g_pending.back() != '\n')
        return;
    take_line(*g_report, g_pending_level, g_pending_category, std::move(g_pending));
    g_pending.clear();
}

} // namespace

void run_report_begin(TranscodeReport *report)
{
    *report = TranscodeReport{};
    std::lock_guard<std::mutex> lock(g_mutex);
    g_report = report;
    g_pending.clear();
    g_damage_line.clear();
    set_log_observer(observe);
}

void run_report_inputs()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_report || nb_input_files < 1 || !input_files || !input_files[0] || !input_files[0]->ctx)
        return;
    const InputFile *f = input_files[0];
    const AVFormatContext *ctx = f->ctx;
    // A length guessed from the bitrate promises nothing.
    if (ctx->duration > 0 && ctx->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
        g_report->source_seconds = static_cast<double>(ctx->duration) / AV_TIME_BASE;
    // The packets of a stream the run does not take are never read, so only
    // the streams it takes say how far their data should go (a file's sound
    // may run on after its pictures). One of unknown length keeps the file's.
    const int64_t start = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    int64_t taken_end = 0;
    bool skips = false, known = true;
    for (int i = 0; i < f->nb_streams && i < static_cast<int>(ctx->nb_streams); ++i) {
        const AVStream *st = ctx->streams[i];
        if (input_streams[f->ist_index + i]->discard) {
            skips = true;
            continue;
        }
        if (st->duration <= 0 || st->duration == AV_NOPTS_VALUE) {
            known = false;
            continue;
        }
        const int64_t first = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        taken_end = FFMAX(taken_end, av_rescale_q(first + st->duration, st->time_base, AV_TIME_BASE_Q) - start);
    }
    if (skips && known && taken_end > 0 && g_report->source_seconds > 0)
        g_report->source_seconds = FFMIN(g_report->source_seconds, static_cast<double>(taken_end) / AV_TIME_BASE);
    // Only a whole read says where the data ended: a run told to read part
    // of its input, or to loop it, ends where it was told.
    if (f->eof_reached && f->read_any && f->recording_time == INT64_MAX && !f->loop) {
        g_report->read_seconds = static_cast<double>(f->read_end - start) / AV_TIME_BASE;
    }
}

void run_report_end(TranscodeReport *report)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_pending.empty())
        take_line(*report, g_pending_level, g_pending_category, std::move(g_pending));
    g_pending.clear();
    g_report = nullptr;
    if (report->error.empty() && !g_damage_line.empty()) {
        report->error = g_damage_line;
        report->error_tells_damage = true;
    }
    if (decode_error_stat[1] > 0 || decode_concealed_frames > 0)
        report->damaged = true;
}
