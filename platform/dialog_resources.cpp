// Dialog descriptions from the embedded templates of res/dialogs/.
#include "platform/dialog.h"

namespace orv::platform {

bool FindDialogDescFromResources(int, DialogDesc*) { return false; }

}  // namespace orv::platform
