// Compiled with the configure-time key (updater/CMakeLists.txt).
#include "updater/update_key.h"

#ifndef ORV_UPDATE_PUBLIC_KEY
#define ORV_UPDATE_PUBLIC_KEY ""
#endif

namespace orv::update {

std::string_view BuiltInPublicKey() { return ORV_UPDATE_PUBLIC_KEY; }

}  // namespace orv::update
