// The editor's job tabs show the program's progress window.
#pragma once

namespace orv::ui {

// Installs the maker of the job tabs' progress windows (ProgressAddFile).
void InstallTabProgress();

}  // namespace orv::ui
