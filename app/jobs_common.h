// Small pieces shared by the job forms of the front end (merge, frame grab,
// GIF, metadata, overlay, subtitle, audio and trim lists).
#pragma once

#include <functional>

#include "app/frontend.h"
#include "platform/afx/afx_string.h"

namespace orv::jobs {

// "%d".
CString IntText(int value);
// "%dk" of the low 32 bits, as the lists write bitrates.
CString KbpsText(long long kbps);
// Text after the last '.' of the file name; "" when it has none.
CString ExtensionOf(const CString& path);
// Text after the last '/'.
CString FileNameOf(const CString& path);
// folder + '/' + name.
CString JoinPath(const CString& folder, const CString& name);
// True when text ends with tail (exact case).
bool EndsWith(const CString& text, const wchar_t* tail);

// The install folder (registry value "Path" of the product key), read each
// time; "" when it cannot be read.
CString InstallFolder();
// A working folder of the program (CSIDL_COMMON_VIDEO, _PICTURES, _MUSIC);
// "" when it cannot be found or made.
CString WorkingFolder(int csidl);
// The install folder, else the program's Videos working folder: where a
// private copy of an input is made. "" when neither exists.
CString CopyFolder();

// What a file carries, read with the media libraries. Attached pictures
// (cover art) do not count as video.
struct StreamKinds {
  bool opened = false;
  bool video = false;
  bool audio = false;
  // The first picture stream's size as shown (a quarter turn applied).
  int width = 0;
  int height = 0;
  unsigned streams = 0;
  // Its colour description (AVColorPrimaries, AVColorTransferCharacteristic,
  // AVColorSpace, AVColorRange), unspecified when untagged.
  int primaries = 2, transfer = 2, matrix = 2, range = 0;
};
StreamKinds ProbeStreamKinds(const CString& path);

// Appends path to CBrannochApp::m_arrTempFiles.
void AddTempFile(const CString& path);

// The conversion's renaming rule: the counter before the last '.' of the
// file name (clip_1.mp4 with counter 2 gives clip_12.mp4); a name without
// '.' gets the counter and a trailing '.'.
CString RenumberedPath(const CString& path, int counter);
// An output name that replaces nothing: `path` when it is free, else the
// renaming rule with CBrannochApp::m_nOutputNameSuffix counted up until the
// name neither exists on disk nor is `taken` (earlier outputs of the batch).
CString FreeOutputName(const CString& path, const std::function<bool(const CString&)>& taken = {});
// Where a job writes before its output is whole: a hidden name beside the
// final one, keeping its extension (the engine picks the container by it).
// Never the name of an existing file.
CString TemporaryOutputName(const CString& final);
// Gives a finished temporary file its final name without replacing a file:
// a final name taken meanwhile gets the next free one. The name given, or ""
// when the move failed (the temporary file is then deleted).
CString PublishOutput(const CString& temporary, const CString& final);

}  // namespace orv::jobs
