// Runs player_main on a thread of its own, as the preview thread does, and
// waits on the player's status with generous ceilings (never on wall time).
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "player/player.h"

namespace player_test {

using namespace std::chrono_literals;

// Waits until cond() holds or the ceiling passes; true when it held.
inline bool wait_until(const std::function<bool()>& cond, std::chrono::milliseconds ceiling = 30000ms)
{
    auto end = std::chrono::steady_clock::now() + ceiling;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

struct PlayerRun {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread thread;

    explicit PlayerRun(const std::string& path, bool prepare = true)
    {
        player_set_preview_file(path);
        if (prepare)
            player_prepare();
        thread = std::thread([this] {
            player_main();
            done.set_value();
        });
    }
    ~PlayerRun()
    {
        if (thread.joinable()) {
            if (finished.wait_for(60s) != std::future_status::ready)
                player_stop();
            thread.join();
        }
    }
    bool ended(std::chrono::milliseconds ceiling = 60000ms)
    {
        bool ok = finished.wait_for(ceiling) == std::future_status::ready;
        if (ok && thread.joinable())
            thread.join();
        return ok;
    }
};

inline void reset_fields()
{
    PlayerFields& f = player_fields();
    f.m_bPlayerStopRequested = 0;
    f.m_bHasVideo = 0;
    f.m_bPreviewEnded = 0;
    f.m_bPreviewStopRequested = 0;
    f.m_nSeekStep = 0;
}

// A user stop, as the preview window makes it.
inline void user_stop()
{
    player_fields().m_bPreviewStopRequested = 1;
    player_stop();
}

} // namespace player_test
