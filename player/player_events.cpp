// Entry, event loop, refresh thread and the GUI's requests. Requests touch
// SDL only under the player-module lock while a player is live, so they
// never race SDL_Init/SDL_Quit; a stop is kept as a token so that one made
// while a player starts is not lost.
#include <cstdlib>
#include <utility>

#include <SDL.h>

#include "engine/cmdutils.h"
#include "player/player_state.h"

namespace {

PlayerAppLink g_link;
std::mutex g_link_mutex;
std::string g_preview_file;

std::mutex g_run_mutex;    // one player at a time
std::mutex g_sdl_mutex;    // SDL start/stop against requests
bool g_live = false;       // under g_sdl_mutex
uint64_t g_live_generation = 0;  // the live player's, under g_sdl_mutex
VideoState* g_current = nullptr;  // under g_sdl_mutex

std::atomic<uint64_t> g_generation{0};
std::atomic<uint64_t> g_stop_generation{0};
std::atomic<bool> g_prepared{false};
// A start whose player is not live yet: a pause or mute asked for meanwhile
// is kept (one toggle each, two cancel out) and handed to that player when
// it comes up, so the buttons that flipped their face stay right. Under
// g_sdl_mutex.
bool g_starting = false;
bool g_pending_pause = false;
bool g_pending_mute = false;
// The place of the next player's still (seconds), -1 for a plain start.
// Under g_sdl_mutex.
double g_still_at = -1;
// A redraw asked while the newest player is not yet current: its first
// pictures may have gone through the road with the old edits. Under
// g_sdl_mutex.
bool g_pending_redraw = false;

std::mutex g_error_mutex;
std::string g_last_error;

int is_full_screen = 0;

PlayerAppLink complete(PlayerAppLink link)
{
    PlayerFields& f = player_fields();
    if (!link.m_bPlayerStopRequested)
        link.m_bPlayerStopRequested = &f.m_bPlayerStopRequested;
    if (!link.m_bHasVideo)
        link.m_bHasVideo = &f.m_bHasVideo;
    if (!link.m_bPreviewEnded)
        link.m_bPreviewEnded = &f.m_bPreviewEnded;
    if (!link.m_bPreviewStopRequested)
        link.m_bPreviewStopRequested = &f.m_bPreviewStopRequested;
    if (!link.m_nSeekStep)
        link.m_nSeekStep = &f.m_nSeekStep;
    return link;
}

// Under g_sdl_mutex, SDL up.
void push_key_locked(int key)
{
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.type = SDL_KEYDOWN;
    ev.key.state = SDL_PRESSED;
    ev.key.keysym.sym = static_cast<SDLKey>(key);
    SDL_PushEvent(&ev);
}

void push_key(int key)
{
    std::lock_guard lock(g_sdl_mutex);
    if (g_live)
        push_key_locked(key);
}

bool stop_pending_for(uint64_t generation)
{
    return generation && g_stop_generation.load() >= generation;
}

// A toggle goes to the newest player: the live one, or the one being
// started (while an older player is still ending, too). Dropped when none,
// and when the live one is ending (stopped): it would die with it, while
// the button that asked has flipped its face.
bool push_toggle(int key, bool& pending)
{
    std::lock_guard lock(g_sdl_mutex);
    const bool newer = g_starting && g_live_generation < g_generation.load();
    if (g_live && !newer && !stop_pending_for(g_live_generation)) {
        push_key_locked(key);
        return true;
    }
    if (!g_starting)
        return false;
    pending = !pending;
    return true;
}

// Under g_sdl_mutex: the start of `generation` is over (live or failed).
void end_start_locked(uint64_t generation, bool apply)
{
    if (!g_starting || generation != g_generation.load())
        return;
    g_starting = false;
    if (apply && g_pending_pause)
        push_key_locked('p');
    if (apply && g_pending_mute)
        push_key_locked('m');
    g_pending_pause = g_pending_mute = false;
}

void player_exit_hook(int)
{
    // The player's fatal path ends its playback, never the process.
    throw cmdutils::ExitRun{1};
}

void handle_key(VideoState* is, int key)
{
    double incr;
    switch (key) {
    case 27:
    case SDLK_RIGHT: incr = 10.0; break;
    case SDLK_LEFT: incr = -10.0; break;
    case SDLK_UP: incr = 60.0; break;
    case SDLK_DOWN: incr = -60.0; break;
    case SDLK_PAGEUP: incr = 600.0; break;
    case SDLK_PAGEDOWN: incr = -600.0; break;
    case '+':
    case '-': incr = player_link().m_nSeekStep->load(); break;
    case ' ':
    case 'p':
        // Asked before the first picture showed (a pause kept while the
        // player came up): it stands paused on that picture, as a still
        // does, rather than on nothing that an edit could be drawn on.
        if (!is->paused && !is->step && is->frames_shown.load() == 0) {
            is->step = 1;
            is->step_target = NAN;
            return;
        }
        // Pressed while a still or a paused seek is being shown: it was asked of
        // a paused player, so it plays on instead of pausing the step.
        if (!(is->step && !is->paused))
            stream_toggle_pause(is);
        is->step = 0;
        is->step_target = NAN;
        // Edits published while this pause was on its way found the player
        // still playing: the picture it stands at is drawn with them.
        if (is->paused) {
            is->redraw_requested = 1;
            is->force_refresh = 1;
        }
        return;
    case 's':
        if (is->paused)
            stream_toggle_pause(is);
        is->step = 1;
        is->step_target = NAN;
        return;
    case 'm': is->muted = !is->muted; return;
    case 'q': is->quit_requested = 1; return;
    case 'f':
        is_full_screen = !is_full_screen;
        video_open(is);
        is->force_refresh = 1;
        return;
    // Stream changes run on the read thread, the one that owns the input.
    case 'a': is->cycle_request = AVMEDIA_TYPE_AUDIO; return;
    case 'v': is->cycle_request = AVMEDIA_TYPE_VIDEO; return;
    case 't': is->cycle_request = AVMEDIA_TYPE_SUBTITLE; return;
    case 'w':
    case 'e':
    case 'r':
        is->show_mode = key == 'w' ? SHOW_MODE_VIDEO : key == 'e' ? SHOW_MODE_WAVES : SHOW_MODE_RDFT;
        is->force_refresh = 1;
        return;
    case 'y': is->plane_mode = 1; return;
    default: return;
    }
    const int serial = is->seek_serial.load();
    if (player_seek_by(is, incr) && is->seek_serial.load() != serial && is->paused && is->video_stream_index >= 0) {
        // Paused: the new place shows, then it stands paused again.
        is->step_target = is->seek_time.load();
        stream_toggle_pause(is);
        is->step = 1;
    }
}

} // namespace

PlayerFields& player_fields()
{
    static PlayerFields fields;
    return fields;
}

void player_set_link(const PlayerAppLink& link)
{
    std::lock_guard lock(g_link_mutex);
    g_link = complete(link);
}

const PlayerAppLink& player_link()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::lock_guard lock(g_link_mutex);
        if (!g_link.m_bPlayerStopRequested)
            g_link = complete(g_link);
    });
    return g_link;
}

void player_set_preview_file(const std::string& utf8_path)
{
    std::lock_guard lock(g_link_mutex);
    g_preview_file = utf8_path;
}

void player_redraw_paused()
{
    std::lock_guard lock(g_sdl_mutex);
    const bool newer = g_starting && g_live_generation < g_generation.load();
    if (!g_live || !g_current || newer) {
        // Kept for the player coming up.
        if (g_starting || g_live)
            g_pending_redraw = true;
        return;
    }
    // One still on its way to its pause (a still's first picture, a paused
    // seek) keeps it too: the picture it stops on may carry the old edits.
    g_current->redraw_requested = 1;
    if (g_current->paused)
        g_current->force_refresh = 1;  // a paused player refreshes only when forced
}

int player_seek_key(int n)
{
    switch (n) {
    case 10: return SDLK_RIGHT;
    case 60: return SDLK_UP;
    case 600: return SDLK_PAGEUP;
    case -10: return SDLK_LEFT;
    case -60: return SDLK_DOWN;
    case -600: return SDLK_PAGEDOWN;
    default: return n < 0 ? '-' : '+';
    }
}

void player_press_key(int sdl_key) { push_key(sdl_key); }
bool player_toggle_pause() { return push_toggle('p', g_pending_pause); }
bool player_toggle_mute() { return push_toggle('m', g_pending_mute); }
void player_seek_seconds(int n) { push_key(player_seek_key(n)); }

void player_prepare()
{
    std::lock_guard lock(g_sdl_mutex);
    g_generation++;
    g_prepared = true;
    g_starting = true;
    g_pending_pause = g_pending_mute = false;
    g_pending_redraw = false;
}

void player_start_still(double seconds)
{
    std::lock_guard lock(g_sdl_mutex);
    g_still_at = seconds >= 0 ? seconds : 0;
}

void player_abandon_start()
{
    std::lock_guard lock(g_sdl_mutex);
    g_still_at = -1;
    if (!g_prepared.exchange(false))
        return;
    end_start_locked(g_generation.load(), false);
}

void player_stop()
{
    player_link().m_bPlayerStopRequested->store(1);
    g_stop_generation = g_generation.load();
    std::lock_guard lock(g_sdl_mutex);
    if (g_live && g_current) {
        SDL_Event ev{};
        ev.type = FF_QUIT_EVENT;
        ev.user.type = FF_QUIT_EVENT;
        ev.user.data1 = g_current;
        // A full queue drops it: the refresh thread then pushes the quit itself.
        SDL_PushEvent(&ev);
    }
}

bool player_is_live()
{
    std::lock_guard lock(g_sdl_mutex);
    return g_live;
}

bool player_stop_pending(const VideoState* is)
{
    return stop_pending_for(is->generation);
}

PlayerStatus player_status()
{
    PlayerStatus st;
    std::lock_guard lock(g_sdl_mutex);
    // The state is freed only after g_current is cleared under this lock.
    VideoState* is = g_current;
    if (!g_live || !is)
        return st;
    st.live = true;
    st.paused = is->paused || is->step;
    st.muted = is->muted;
    st.clock = get_position(is);
    st.duration = is->duration;
    st.frames_shown = is->frames_shown;
    st.audio_bytes = is->audio_bytes_played;
    st.has_audio = is->audio_stream_index >= 0;
    st.has_video = is->video_stream_index >= 0;
    st.has_subtitles = is->subtitle_stream_index >= 0;
    return st;
}

std::string player_last_error()
{
    std::lock_guard lock(g_error_mutex);
    return g_last_error;
}

void player_push_user_event(int type, VideoState* is)
{
    SDL_Event ev{};
    ev.type = static_cast<Uint8>(type);
    ev.user.type = static_cast<Uint8>(type);
    ev.user.data1 = is;
    SDL_PushEvent(&ev);
}

void player_record_error(VideoState* is, const std::string& text)
{
    av_log(nullptr, AV_LOG_ERROR, "%s\n", text.c_str());
    {
        std::lock_guard lock(is->error_mutex);
        if (is->error_text.empty())
            is->error_text = text;
    }
    player_request_quit(is);
}

void player_request_quit(VideoState* is)
{
    is->quit_requested = 1;
    player_push_user_event(FF_QUIT_EVENT, is);
}

int video_open(VideoState* is)
{
    Uint32 flags = SDL_HWSURFACE | SDL_ASYNCBLIT | SDL_HWACCEL | SDL_NOFRAME;
    flags |= is_full_screen ? SDL_FULLSCREEN : SDL_RESIZABLE;
    SDL_Surface* screen = SDL_SetVideoMode(1, 1, 0, flags);
    if (!screen) {
        player_record_error(is, "SDL: could not set video mode - exiting");
        return -1;
    }
    SDL_WM_SetCaption("Orvandel", "Orvandel");
    is->width = screen->w;
    is->height = screen->h;
    return 0;
}

void refresh_thread(VideoState* is)
{
    bool quit_pushed = false;
    while (!is->abort_request) {
        // The quit survives a full SDL queue: pushed again until it got in.
        if (!quit_pushed && (player_stop_pending(is) || is->quit_requested)) {
            SDL_Event ev{};
            ev.type = FF_QUIT_EVENT;
            ev.user.type = FF_QUIT_EVENT;
            ev.user.data1 = is;
            quit_pushed = SDL_PushEvent(&ev) == 0;
        }
        if (!is->refresh_pending && (!is->paused || is->force_refresh)) {
            is->refresh_pending = 1;
            SDL_Event ev{};
            ev.type = FF_REFRESH_EVENT;
            ev.user.type = FF_REFRESH_EVENT;
            ev.user.data1 = is;
            if (SDL_PushEvent(&ev) != 0)
                is->refresh_pending = 0;
        }
        // Paused, nothing is pushed: look less often (stops still come quickly).
        int ms = (is->paused || (is->audio_stream_index >= 0 && is->show_mode != SHOW_MODE_VIDEO)) ? 20 : 5;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

void event_loop(VideoState* is)
{
    while (is && !is->quit_requested && !player_stop_pending(is)) {
        SDL_Event ev;
        if (!SDL_WaitEvent(&ev))
            break;
        // Events carrying another player's state are left alone.
        bool ours = ev.type < SDL_USEREVENT || ev.user.data1 == is;
        if (!ours)
            continue;
        try {
            switch (ev.type) {
            case SDL_KEYDOWN: handle_key(is, ev.key.keysym.sym); break;
            case SDL_QUIT:
            case FF_QUIT_EVENT: is->quit_requested = 1; break;
            case SDL_VIDEORESIZE:
                is->width = ev.resize.w;
                is->height = ev.resize.h;
                is->force_refresh = 1;
                break;
            case SDL_VIDEOEXPOSE: is->force_refresh = 1; break;
            case FF_REFRESH_EVENT:
                try {
                    video_refresh(is);
                } catch (...) {
                    // A failed refresh is dropped; the next one comes.
                }
                is->refresh_pending = 0;
                break;
            default: break;
            }
        } catch (...) {
            break;  // any way out of the loop still shuts down once, below
        }
    }
}

int player_main()
{
    CLocaleScope c_numbers;
    std::lock_guard run(g_run_mutex);
    uint64_t generation = 0;
    double still_at = -1;
    {
        std::lock_guard lock(g_sdl_mutex);
        if (!g_prepared.exchange(false)) {
            g_generation++;
            g_starting = true;
            g_pending_pause = g_pending_mute = false;
            g_pending_redraw = false;
        }
        generation = g_generation.load();
        still_at = g_still_at;
        g_still_at = -1;
    }
    const PlayerAppLink& link = player_link();
    if (!stop_pending_for(generation))
        link.m_bPlayerStopRequested->store(0);
    link.m_bHasVideo->store(0);
    std::string path;
    {
        std::lock_guard lock(g_link_mutex);
        path = link.preview_file ? link.preview_file() : g_preview_file;
    }
    {
        std::lock_guard lock(g_error_mutex);
        g_last_error.clear();
    }

    cmdutils_use(cmdutils_player_state());
    register_exit(player_exit_hook);
    avformat_network_init();
    {
        char name[] = "orvandel";
        char* argv[] = {name, nullptr};
        static const OptionDef player_options[] = {{nullptr, 0, {nullptr}, nullptr, nullptr}};
        parse_options(nullptr, 1, argv, player_options, nullptr);
    }

    // SDL's own SIGINT/SIGTERM handlers would turn the GUI's signals into a
    // player quit and swallow them: the process keeps its own handling.
    static bool hint_set = false;
    if (!hint_set) {
        setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
        hint_set = true;
    }
    std::string error;
    VideoState* is = nullptr;
    bool sdl_up = false;
    {
        std::lock_guard lock(g_sdl_mutex);
        // After one failed start the SDL 1.2 layer reports success but runs
        // nothing (and waits for events forever): check that it really runs.
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_TIMER) == 0 && SDL_WasInit(SDL_INIT_VIDEO)) {
            sdl_up = true;
            SDL_EventState(SDL_ACTIVEEVENT, SDL_IGNORE);
            SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
            SDL_EventState(SDL_USEREVENT, SDL_IGNORE);
            g_live = true;
            g_live_generation = generation;
            // Queued before any frame: the event loop takes them first.
            end_start_locked(generation, true);
        } else {
            error = std::string("Could not initialize SDL ") + SDL_GetError();
            SDL_Quit();  // whatever part of it did start
        }
    }
    if (sdl_up && !stop_pending_for(generation)) {
        is = stream_open(path, still_at, generation);
        if (is) {
            std::lock_guard lock(g_sdl_mutex);
            g_current = is;
            if (generation == g_generation.load() && std::exchange(g_pending_redraw, false))
                is->redraw_requested = 1;
        } else {
            error = "Failed to initialize VideoState!";
        }
    }

    event_loop(is);

    // Shutdown, once, from here: no request reaches SDL from now on.
    {
        std::lock_guard lock(g_sdl_mutex);
        g_live = false;
        g_live_generation = 0;
        g_current = nullptr;
        end_start_locked(generation, false);
    }
    if (is) {
        std::string failure = stream_close(is);  // joins every player thread, frees the state
        if (error.empty())
            error = failure;
        is = nullptr;
    }
    if (sdl_up) {
        std::lock_guard lock(g_sdl_mutex);
        SDL_Quit();
    }
    uninit_opts();
    avformat_network_deinit();
    cmdutils_use(cmdutils_engine_state());

    // A newer start made while this one ended owns the end flag: its
    // starter has set it for the new preview.
    const bool superseded = g_generation.load() != generation;
    if (link.m_bPreviewStopRequested->load() == 1) {
        if (!superseded)
            link.m_bPreviewEnded->store(0);
        link.m_bPreviewStopRequested->store(0);
    } else if (!superseded) {
        link.m_bPreviewEnded->store(1);
    }
    if (!error.empty()) {
        {
            std::lock_guard lock(g_error_mutex);
            g_last_error = error;
        }
        if (link.message_box)
            link.message_box(error);
    }
    return 0;
}
