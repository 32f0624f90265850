// Joins the player's video thread to the frame road: once installed, every
// decoded frame becomes the preview snapshots with the file's edits.
#pragma once

namespace orv::player {

// Sets the player's frame hook to the frame road; idempotent.
void install_preview_road();

}  // namespace orv::player
