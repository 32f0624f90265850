// Captures the media libraries' log for the lifetime of the object.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/cmdutils.h"

struct LogLine {
    int level;
    std::string text;
};

class LogCapture {
public:
    // Lines above max_level (less important) are dropped; AV_LOG_DEBUG keeps all but trace.
    explicit LogCapture(int max_level = AV_LOG_DEBUG);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<LogLine> lines() const;
    // Every captured text joined, lines as the library wrote them.
    std::string text() const;
    bool contains(const std::string &needle) const;
    void clear();

private:
    static void callback(void *avcl, int level, const char *fmt, va_list vl);
    LogCallback previous_;
    int previous_level_;
    int max_level_;
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};
