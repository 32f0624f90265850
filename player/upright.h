// The turn a stream's display matrix asks for, as the engine applies it
// (autorotate): a phone's portrait clip is stored landscape with a quarter
// turn, and everything after the decoder sees the upright picture.
#pragma once

struct AVStream;

namespace orv::player {

// Quarter turns clockwise (0 to 3) that stand the stream's picture upright;
// 0 for no matrix, a matrix that is no rotation, or an angle the engine turns
// freely (no multiple of 90 degrees: its picture keeps the stored size).
int upright_quarter_turns(const AVStream* st);

// The stream's picture size as the engine's filters and output see it: the
// sides swapped by a quarter turn.
void upright_size(const AVStream* st, int& width, int& height);

}  // namespace orv::player
