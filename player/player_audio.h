// Audio output through SDL: the device opening can be replaced (tests drive
// the channel fallback and refused formats through it).
#pragma once

#include <atomic>

#include <SDL.h>

using PlayerAudioOpenFn = int (*)(SDL_AudioSpec* wanted, SDL_AudioSpec* obtained);
extern std::atomic<PlayerAudioOpenFn> player_audio_open_fn;

// Next channel count to try after a refused open (0 = give up).
int audio_fallback_channels(int channels);
