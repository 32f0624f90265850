// Hands the Editor's edit values to the preview player as one immutable
// snapshot (player/live_edits.h). Called on the GUI thread after a tab
// changes an edit; the video thread reads the last one published per frame.
#pragma once

#include "app/BrannochApp.h"
#include "player/live_edits.h"

namespace orv::app {

// The edit values of the application object as one value; pictures are shared
// here and cloned by publish_preview_edits.
orv::player::EditSnapshot preview_edit_snapshot(const CBrannochApp& app);
void publish_preview_edits(const CBrannochApp& app);

}  // namespace orv::app
