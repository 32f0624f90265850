// Openings of chosen files whose streams the add dialog's check has read,
// kept for the load that follows: reading a file's streams decodes several
// pictures, and the load would otherwise read them all again.
#pragma once

#include "platform/afx/afx_string.h"

struct AVFormatContext;

namespace orv::loader {

// Keeps `fmt` (opened from `path`, its streams read, nothing else read
// since) for the next TakeOpening of the same path; takes it over. Past a
// few dozen kept openings it is closed instead.
void KeepOpening(const CString& path, AVFormatContext* fmt);

// The kept opening of `path`, handed over, when the file on disk is still
// the one that was opened (same file, size and time of change); null when
// there is none. An opening of another file is closed.
AVFormatContext* TakeOpening(const CString& path);

// Closes every kept opening.
void DropOpenings();

}  // namespace orv::loader
