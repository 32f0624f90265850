/*
 * Collects log lines through a plain callback that finds its LogCapture object by a global
 * pointer, so one object captures at a time. The constructor installs the callback and the
 * destructor puts the previous callback and level back. Lines are added and read under the
 * object's mutex.
 */
#include "tests/support/log_capture.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<LogCapture *> g_active{nullptr};
}

LogCapture::LogCapture(int max_level)
    : previous_(current_log_callback()), previous_level_(av_log_get_level()), max_level_(max_level)
{
    // Set before the callback is installed, so the first line already finds its object.
    g_active = this;
    av_log_set_level(AV_LOG_DEBUG);
    set_log_callback(&LogCapture::callback);
}

LogCapture::~LogCapture()
{
    g_active = nullptr;
    set_log_callback(previous_);
    av_log_set_level(previous_level_);
}

void LogCapture::callback(void *, int level, const char *fmt, va_list vl)
{
    LogCapture *self = g_active;
    // A higher level is less important: with a maximum of 32, a line of level 48 is dropped.
    if (!self || level > self->max_level_)
        return;
    char buf[4096];
    vsnprintf(buf, sizeof(buf), fmt, vl);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.push_back({level, buf});
}

std::vector<LogLine> LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::string LogCapture::text() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all;
    for (const auto &l : lines_)
        all += l.text;
    return all;
}

bool LogCapture::contains(const std::string &needle) const
{
    // text() takes the mutex itself, so it must not be held here. The search runs over the joined
    // text and can match across several captured pieces.
    return text().find(needle) != std::string::npos;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}
