// Runs one engine job from the command line, the way a window runs it: the
// engine works on a worker thread and reports progress to a window of ours.
//   orvandel-engine -i in.mp4 out.mkv
#include <cstdio>
#include <string>
#include <vector>

#include "engine/ffmpeg.h"
#include "platform/core/message.h"
#include "platform/core/thread.h"

namespace {

struct Run {
    TranscodeJob job;
    std::vector<std::string> args;
    int result = 0;
    DWORD main_thread = 0;
};

UINT engine_thread(LPVOID param)
{
    Run *run = static_cast<Run *>(param);
    std::vector<char *> argv;
    for (auto &a : run->args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    run->result = ffmpeg_main(&run->job, static_cast<int>(run->args.size()), argv.data());
    PostThreadMessage(run->main_thread, WM_QUIT, 0, 0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // A stop asked for while the run is being set up is the run's own: the
    // engine's handlers take it from the first moment.
    term_init();
    Run run;
    run.main_thread = GetCurrentThreadId();
    run.args.emplace_back("1.exe");
    for (int i = 1; i < argc; i++)
        run.args.emplace_back(argv[i]);

    // The progress line is ended at the end only when one was written: a
    // run refused before it writes nothing more.
    bool progress_shown = false;
    HWND window = CreateMessageWindow([&run, &progress_shown](HWND, UINT msg, WPARAM wparam, LPARAM lparam) -> LRESULT {
        if (msg != WM_JOB_PROGRESS)
            return 0;
        progress_shown = true;
        if (wparam == 102 && run.job.total_seconds > 0)
            fprintf(stderr, "\rprogress: %3ld%%", static_cast<long>(lparam));
        else
            fprintf(stderr, "\rprogress: %lds", static_cast<long>(lparam));
        return 0;
    });
    run.job.owner_window = window;
    run.job.mode = TRANSCODE_MODE_CONVERT;
    transcode_job = &run.job;

    HANDLE worker = CreateThread(nullptr, 0, engine_thread, &run, CREATE_SUSPENDED, nullptr);
    if (!worker) {
        fprintf(stderr, "could not start the engine thread\n");
        return 1;
    }
    run.job.worker_thread = worker;
    ResumeThread(worker);

    // Waits for the run's end, serving the progress messages; a stop that
    // arrived while the engine's thread was not yet blocked is passed on
    // again until the run ends.
    for (bool running = true; running;) {
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT) == WAIT_TIMEOUT) {
            term_nudge();
            continue;
        }
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                running = false;
            else
                DispatchMessage(&msg);
        }
    }
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    DestroyWindow(window);
    if (progress_shown)
        fprintf(stderr, "\n");
    return run.result;
}
