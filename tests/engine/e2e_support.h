// Helpers of the end-to-end engine tests: runs whose progress messages go to
// a real window.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/ffmpeg.h"
#include "platform/core/message.h"
#include "platform/core/thread.h"
#include "tests/support/engine_runs.h"
#include "tools/testmedia/testmedia.h"

namespace e2e {

using test_support::make_media_file;
using test_support::run_engine;
using test_support::small_clip;

inline bool has_encoder(const char *name)
{
    return avcodec_find_encoder_by_name(name) != nullptr;
}

struct Message {
    WPARAM wparam;
    LPARAM lparam;
    std::chrono::steady_clock::time_point at;
};

struct WindowedRun {
    int result = -1;
    std::vector<Message> messages;
    double seconds = 0;
    int percent = 0;
    int elapsed_seconds = 0;
    int total_seconds = 0;
};

// Runs the engine on a worker thread with progress going to a message window
// of the calling thread, which pumps messages until the run is over.
// on_message runs in the window's handler for every WM_JOB_PROGRESS (count is
// 1 for the first), and may change the job's mode.
inline WindowedRun run_windowed(std::vector<std::string> args, int mode,
                                std::function<void(TranscodeJob &, int count)> on_message = {},
                                std::function<void(TranscodeJob &)> on_idle = {})
{
    WindowedRun out;
    TranscodeJob job;
    constexpr UINT kDone = WM_APP + 7;
    HWND hwnd = CreateMessageWindow([&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == WM_JOB_PROGRESS) {
            out.messages.push_back({wp, lp, std::chrono::steady_clock::now()});
            if (on_message)
                on_message(job, static_cast<int>(out.messages.size()));
        }
        return 0;
    });
    job.owner_window = hwnd;
    job.mode = mode;
    auto t0 = std::chrono::steady_clock::now();
    std::thread worker([&] {
        out.result = test_support::run_engine(args, &job);
        PostMessage(hwnd, kDone, 0, 0);
    });
    for (;;) {
        DWORD w = MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        if (w == WAIT_TIMEOUT) {
            if (on_idle)
                on_idle(job);
            continue;
        }
        MSG m;
        bool done = false;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == kDone)
                done = true;
            DispatchMessage(&m);
        }
        if (done)
            break;
    }
    worker.join();
    out.percent = job.percent;
    out.elapsed_seconds = job.elapsed_seconds;
    out.total_seconds = job.total_seconds;
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    DestroyWindow(hwnd);
    return out;
}

} // namespace e2e
