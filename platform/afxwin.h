// The framework in one include, for window code: windows, messages, GDI,
// dialogs, controls, strings, collections, the application object.
#pragma once

#include "platform/win_types.h"
#include "platform/gdi.h"
#include "platform/resources.h"
#include "platform/message.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "platform/window_controls.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/dialog.h"

#include "platform/afx_types.h"
#include "platform/afx_string.h"
#include "platform/afx_coll.h"
#include "platform/afx_object.h"
#include "platform/afx_gdi.h"
#include "platform/afx_wnd.h"
#include "platform/afx_msgmap.h"
#include "platform/afx_dialog.h"
#include "platform/afx_static.h"
#include "platform/afx_button.h"
#include "platform/afx_edit.h"
#include "platform/afx_listbox.h"
#include "platform/afx_app.h"
