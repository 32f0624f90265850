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
// The scroll bar of the file rows.
inline constexpr int IDC_MAIN_ROW_SCROLL = 1073;

// The metadata page (dialog 182): the file tree, the file to tag, the eight
// tag fields from Episode to Comments, Add New File and Save.
inline constexpr int IDC_META_TREE = 1096;
inline constexpr int IDC_META_FILE = 1078;
inline constexpr int IDC_META_EPISODE = 1079;
inline constexpr int IDC_META_YEAR = 1080;
inline constexpr int IDC_META_ACTOR = 1081;
inline constexpr int IDC_META_DIRECTOR = 1082;
inline constexpr int IDC_META_GENRE = 1083;
inline constexpr int IDC_META_TITLE = 1084;
inline constexpr int IDC_META_COPYRIGHT = 1085;
inline constexpr int IDC_META_COMMENTS = 1086;
inline constexpr int IDC_META_ADD_FILE = 1095;
inline constexpr int IDC_META_SAVE = 1171;
