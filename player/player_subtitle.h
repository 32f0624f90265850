// Subtitle lines: the text of each decoded subtitle packet, for the video
// thread to burn into the snapshot. Guarded: the subtitle thread appends,
// the video thread takes, stream opening empties.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct subtitleStr {
    double duration = 0;  // whole seconds
    std::wstring text;
    double start = 0;     // seconds
};

inline constexpr size_t SUBTITLE_TEXT_BYTES = 1024;

// Letters kept, any other byte a space; a line feed after the letter that
// makes the text longer than 65 x the line number, at most three lines.
std::wstring subtitle_text_from_bytes(const uint8_t* data, size_t size);

void subtitle_lines_clear();
void subtitle_lines_push(const subtitleStr& line);
size_t subtitle_lines_count();
// Takes (removes) the first line whose start is not after t; false if none.
bool subtitle_lines_take_due(double t, subtitleStr* out);
// The text built from the last packet (the app's m_strSubtitleText).
std::wstring subtitle_current_text();

// BT.601 studio-range RGBA -> YUVA of one palette entry (as stored, 0xAARRGGBB).
uint32_t subtitle_rgba_to_yuva(uint32_t argb);
