// Option vocabulary of the engine: what engine/ffmpeg.h does not declare.
#pragma once

#include <string>

#include "engine/ffmpeg.h"

// Group indexes of ffmpeg_groups.
enum OptGroup {
    GROUP_OUTFILE = 0,
    GROUP_INFILE = 1,
};

// Per-file option context: defaults, and the release that walks the table.
void init_options(OptionsContext *o);
void uninit_options(OptionsContext *o);

// Applies and opens every group of one list in order ("input" or "output").
int open_files(OptionGroupList *l, const char *inout, int (*open_file)(OptionsContext *, const char *));

// Opens the .avpreset file of -pre for an encoder (codec_name may be null).
// Returns 0 with *s open for reading, or a negative code.
int get_preset_file_2(const char *preset_name, const char *codec_name, AVIOContext **s);

// The folder the project installs its own presets in:
// $XDG_DATA_HOME/orvandel/presets, else $HOME/.local/share/orvandel/presets.
// Empty when neither gives an absolute folder.
std::string orvandel_preset_dir();

// Library-wide settings a run's options may have changed (allocation limit,
// forced CPU flags) go back to what they were before the first change.
void reset_common_options();

// "scheme://user:secret@host" -> "scheme://user:***@host", for every URL in text.
std::string mask_url_passwords(const char *text);

// Writes one argument as the report's "Command line:" block quotes it.
void dump_argument(FILE *f, const char *a);
