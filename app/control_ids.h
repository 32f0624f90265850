// The control ids the code reaches by number: the file row panel (DlgList)
// and the main window (dialog 102).
#pragma once

// A file row (DlgList): the select check box (checked: the row takes part in
// Convert and Merge), the file name label, the format drop button (its text
// is the row's output format) and the Target label.
inline constexpr int IDC_ROW_SELECT = 1017;
inline constexpr int IDC_ROW_NAME = 1056;
inline constexpr int IDC_ROW_FORMAT = 1270;
inline constexpr int IDC_ROW_TARGET = 1061;

// The main window: Convert, Add File, and the hidden placeholder that gives
// the place of the GIF maker and metadata pages.
inline constexpr int IDC_MAIN_CONVERT = 1062;
inline constexpr int IDC_MAIN_ADD_FILE = 1055;
inline constexpr int IDC_MAIN_PAGE_HOST = 1072;
