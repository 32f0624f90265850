// Preview player: plays the application's preview file on its own threads
// (read, video, subtitle, refresh, SDL audio callback) under player_main.
// The windows drive it only through the request functions below and the
// fields of PlayerAppLink; the player links no window code.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// The application-object fields the player reads and writes. The app owns
// them (std::atomic<int32_t>, as in CBrannochApp) and hands pointers over
// with player_set_link; until then the player uses a block of its own.
struct PlayerAppLink {
    std::atomic<int32_t>* m_bPlayerStopRequested = nullptr;
    std::atomic<int32_t>* m_bHasVideo = nullptr;
    std::atomic<int32_t>* m_bPreviewEnded = nullptr;
    std::atomic<int32_t>* m_bPreviewStopRequested = nullptr;
    std::atomic<int32_t>* m_nSeekStep = nullptr;
    // UTF-8 of m_strPreviewFile, read once per playback on the preview thread.
    std::function<std::string()> preview_file;
    // Shows a user-facing failure; called on the preview thread only after
    // the player has stopped (never from the player's own threads).
    std::function<void(const std::string&)> message_box;
};

// The player's own block, used for any pointer left null in the link.
struct PlayerFields {
    std::atomic<int32_t> m_bPlayerStopRequested{0};
    std::atomic<int32_t> m_bHasVideo{0};
    std::atomic<int32_t> m_bPreviewEnded{0};
    std::atomic<int32_t> m_bPreviewStopRequested{0};
    std::atomic<int32_t> m_nSeekStep{0};
};
PlayerFields& player_fields();

// Installs the link (null members fall back to player_fields()). Call while
// no player runs.
void player_set_link(const PlayerAppLink& link);
const PlayerAppLink& player_link();
// The preview file used when the link has no preview_file function.
void player_set_preview_file(const std::string& utf8_path);

// Plays the preview file to its end or until stopped, on the calling thread.
// One player at a time: a second call waits for the first to end. Returns 0.
int player_main();

// Called by the starter (GUI thread) before it starts the thread that runs
// player_main: a player_stop made from then on stops that player even when
// it arrives before the player is up. player_main takes a token itself when
// none was prepared.
void player_prepare();

// The next player_main opens the file at `seconds` and pauses once its
// first picture shows (sound only: paused at once): a still of that place,
// which a pause toggle then plays from there. Call before starting it.
void player_start_still(double seconds);

// The starter (GUI thread) when the thread it prepared for will run no
// player after all: toggles are no longer kept for it.
void player_abandon_start();

// GUI requests, callable from any thread; each is dropped when no player is
// live (SDL not initialised), never racing SDL's own start and stop. A pause
// or mute asked for between player_prepare and that player coming up (also
// while an older player is still ending) is kept and reaches the new player
// first. The toggles are false when they were dropped, also when the live
// player is ending (stopped): the caller then starts a new one.
bool player_toggle_pause();
bool player_toggle_mute();
// For the '+' and '-' keys the caller stores n in m_nSeekStep first.
void player_seek_seconds(int n);
void player_stop();
// A paused player draws its picture again with the edits last published (an
// edit made while paused shows at once). Asked of a player still coming up
// or not yet paused (a still before its first picture), it is drawn so once
// it stands paused; nothing when no player runs or starts.
void player_redraw_paused();

// Any other key of the player's table, as its surface would get it.
void player_press_key(int sdl_key);

// The SDL 1.2 key code player_seek_seconds pushes for a step of n seconds.
int player_seek_key(int n);

// True while a player has SDL up (requests reach it).
bool player_is_live();

// A look at the running player (for the windows' status and for tests).
struct PlayerStatus {
    bool live = false;       // a player has SDL up and a state
    // Stands paused, or is taking the one picture it will stand on (a
    // still, a paused seek): what the play face shows.
    bool paused = false;
    bool muted = false;
    double clock = 0;        // place in the file from its start, seconds; NaN while unset
    double duration = 0;     // seconds; NaN when unknown
    int64_t frames_shown = 0;
    int64_t audio_bytes = 0; // bytes the audio callback handed to the device
    bool has_audio = false;
    bool has_video = false;
    bool has_subtitles = false;
};
PlayerStatus player_status();
