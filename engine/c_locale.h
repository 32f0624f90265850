// Numbers in the "C" locale for the engine's and the player's threads.
// The media libraries read and print numbers through the C library, which
// follows the locale: had anything in the process set one with a decimal
// comma, "25.000" would be an invalid frame rate and "0.5" a zero.
#pragma once

#include <locale.h>

// For a thread the engine or the player made, for the rest of its life.
void use_c_locale_in_this_thread();

// For a run on a caller's thread: the caller's own locale comes back after it.
struct CLocaleScope {
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;
    locale_t previous = nullptr;
};
