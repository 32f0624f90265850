/*
 * Switches the calling thread to one process-wide "C" locale, created on first use and kept; if
 * creation failed, the thread's locale stays unchanged.
 */
#include "engine/c_locale.h"

namespace {

locale_t c_locale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

} // namespace

void use_c_locale_in_this_thread()
{
    if (c_locale())
        uselocale(c_locale());
}

CLocaleScope::CLocaleScope()
{
    if (c_locale())
        previous = uselocale(c_locale());
}

CLocaleScope::~CLocaleScope()
{
    if (previous)
        uselocale(previous);
}
