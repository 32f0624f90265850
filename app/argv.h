// The engine's argc/argv for one argument list, in UTF-8, kept in the
// application object (CBrannochApp::m_pEngineArgv, m_nEngineArgc) for one run.
#pragma once

#include "app/frontend.h"

// Builds the vector of list (dropping a pre-pass list's trailing source path,
// putting CBrannochApp::m_strSelectInput for "Select" and the pre-pass output
// for the first input after a pre-pass), stores it with its count in the
// application object and returns it. The vector ends with a null pointer.
char** MakeEngineArgv(EngineArgList list);
// Frees the vector in the application object and clears the pointer, so a
// second call frees nothing.
void FreeEngineArgv();
