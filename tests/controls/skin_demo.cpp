/*
 * Binds a dialog's child controls to their C++ members, gives them images, colours, ranges and
 * starting values, and records button clicks. Creating the dialog leads to OnInitDialog, whose
 * base call runs DoDataExchange, so each member has its window before styling starts. Later clicks
 * arrive in OnCommand, which appends their ids to the list the tests read.
 */
#include "tests/controls/skin_demo.h"

#include <utility>

namespace skin_demo {

void CSkinDemoDlg::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  const std::pair<int, CWnd*> bound[] = {
      {2001, &minimise}, {2002, &menu},       {2003, &about},   {2004, &close},      {2005, &convert},
      {2006, &gif},      {2007, &meta},       {2010, &title},   {2011, &time},       {2012, &icon},
      {1142, &seek},     {1267, &volume},     {1243, &zoom},    {1250, &progress},   {2020, &addFile},
      {2021, &browse},   {2022, &convertBtn}, {2023, &makeGif}, {IDOK, &ok},         {IDCANCEL, &cancel},
      {2024, &apply},    {2025, &save},       {2026, &addNew}};
  for (auto [id, w] : bound) DDX_Control(dx, id, *w);
}

BOOL CSkinDemoDlg::OnInitDialog() {
  // Must come first: the base call attaches the controls, and the styling below acts on their
  // windows.
  CDialogEx::OnInitDialog();
  SetBackgroundColor(kBack);
  minimise.LoadNormalImage(194, L"PNG");
  menu.LoadNormalImage(190, L"PNG");
  about.LoadNormalImage(188, L"PNG");
  about.SetToolTipText(CString(L"About"));
  close.LoadNormalImage(196, L"PNG");
  close.LoadAlternateImage(197, L"PNG");
  convert.LoadNormalImage(170, L"PNG");
  convert.LoadAlternateImage(247, L"PNG");
  convert.SetImageState(1);
  gif.LoadNormalImage(161, L"PNG");
  gif.LoadAlternateImage(245, L"PNG");
  meta.LoadNormalImage(162, L"PNG");
  meta.SetImageState(2);
  for (CXColorStatic* s : {&title, &time}) {
    s->SetBackgroundColor(kBack, FALSE);
    // A COLORREF holds blue in the high byte, so 0xB4AFB0 is red B0, green AF, blue B4.
    s->SetTextColor(0xB4AFB0, FALSE);
  }
  title.SetTextFont(L"DejaVu Sans", 10, FALSE);
  title.SetBold(TRUE, FALSE);
  time.SetTextFont(L"DejaVu Sans", 9, FALSE);
  icon.SetBackgroundColor(kFrame, FALSE);
  icon.SetDisplayIcon(::LoadIcon(::GetModuleHandleW(nullptr), MAKEINTRESOURCE(128)), FALSE);
  seek.SetChannelBitmaps(242, 243);
  seek.SetThumbBitmaps(222, 222);
  seek.EnableFocusRect(FALSE, FALSE);
  seek.SetRange(0, 100);
  // On the 400 px channel with a 12 px thumb, 30 puts the thumb's centre at 6 + 30 * 388 / 100 =
  // 122.
  seek.SetPos(30);
  volume.SetChannelBitmaps(201, 200);
  volume.SetThumbBitmaps(202, 0, TRUE);
  volume.EnableFocusRect(FALSE, FALSE);
  volume.SetRange(0, 100);
  volume.SetPos(60);
  zoom.SetVertical();
  zoom.SetChannelBitmaps(220, 221);
  zoom.SetThumbBitmaps(222, 222);
  zoom.EnableFocusRect(FALSE, FALSE);
  zoom.SetRange(0, 100);
  zoom.SetPos(90);
  progress.SetChannelBitmaps(238, 239);
  progress.SetRange(0, 100);
  progress.SetPos(45);
  for (CIconButton* b : {&addFile, &browse, &convertBtn, &makeGif, &ok, &cancel, &apply, &save, &addNew}) {
    b->ModifyStyle(0, BS_OWNERDRAW);
    b->m_crText = 0xFFFFFF;
    b->UpdateCaptionFont();
  }
  // The single-button settings follow the loop, which would otherwise turn these captions white
  // again.
  addFile.m_nIconId = 212;
  addFile.m_crText = 0xB4AFB0;
  browse.m_crText = 0xB4AFB0;
  addNew.m_nIconId = 212;
  addNew.m_crText = 0xB4AFB0;
  return TRUE;
}

BOOL CSkinDemoDlg::OnCommand(WPARAM w, LPARAM l) {
  // OK and Cancel go on to the base class, whose default handling closes the dialog; other clicks
  // stop here.
  if (HIWORD(w) == BN_CLICKED && LOWORD(w) != IDOK && LOWORD(w) != IDCANCEL) {
    clicks.push_back(LOWORD(w));
    if (LOWORD(w) == 2006) gif.SetImageState(1);  // the mode picked shows its active face
    return TRUE;
  }
  return CDialogEx::OnCommand(w, l);
}

}  // namespace skin_demo
