// The control set demo window (template 9012): one of each control that no
// window of the program creates, shared by the headless and X11 tests.
#pragma once

#include "controls/CColorButton.h"
#include "controls/CColorComboBox.h"
#include "controls/CColorEdit.h"
#include "controls/CColorStatic.h"
#include "controls/CMyMFCColorButton.h"
#include "controls/CMySliderControl.h"
#include "controls/CPictureEx.h"
#include "controls/CProSliderCtrl.h"
#include "controls/CSXButton.h"
#include "controls/CSliderCtrlEx.h"
#include "controls/CToolTipListCtrl.h"
#include "controls/CXScrollBar.h"
#include "controls/RangeClass.h"
#include "controls/xlist.h"
#include "platform/afxwin.h"

namespace orv::test {

// Builds a dialog holding one of each control and gives them fixed colours, ranges and rows that
// callers can check against. Creating the window runs OnInitDialog, whose base call leads to
// DoDataExchange, so the template's controls are attached before they are configured. The two
// scroll bars are created afterwards in code. From then on OnWndMsg records what the bars send in
// a public list, and other messages take the usual dialog route.
class CControlSetDemo : public CDialogEx {
 public:
  CControlSetDemo() : CDialogEx(9012) {}

  CXScrollBar hbar, vbar;
  CColorStatic colourStatic;
  CColorEdit colourEdit;
  CColorComboBox colourCombo;
  CColorButton colourButton;
  CSliderCtrlEx gradient;
  CSXButton themed;
  CMyMFCColorButton mfcColour;
  CProSliderCtrl pro;
  CMySliderControl custom;
  CToolTipListCtrl tips;
  xlist tree;
  CPictureEx picture;
  RangeClass range;
  // Grows with each bar message and is not emptied here, so clear it before counting the messages
  // of one action.
  std::vector<std::pair<UINT, int>> scrolls;  // code, position (WM_HSCROLL / WM_VSCROLL from the bars)
  // Null until OnInitDialog has filled the tree; then the "movie.mkv" item.
  HTREEITEM treeSecond = nullptr;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    CDialogEx::DoDataExchange(dx);
    // The two scroll bars are absent because OnInitDialog creates them itself.
    const std::pair<int, CWnd*> bound[] = {{3003, &colourStatic}, {3004, &colourEdit}, {3005, &colourCombo},
                                           {3006, &colourButton}, {3007, &gradient},   {3008, &themed},
                                           {3013, &mfcColour},    {3012, &pro},        {3014, &custom},
                                           {3009, &tips},         {3015, &tree},       {3010, &picture},
                                           {3011, &range}};
    for (auto [id, w] : bound) DDX_Control(dx, id, *w);
  }

  BOOL OnInitDialog() override {
    CDialogEx::OnInitDialog();
    // A COLORREF is 0x00BBGGRR, so this is blue 0x6C, green 0x60, red 0x60.
    SetBackgroundColor(0x6C6060);
    hbar.CreateFromStatic(WS_CHILD | WS_VISIBLE, this, 3101, 3001);
    vbar.CreateFromStatic(WS_CHILD | WS_VISIBLE | CXScrollBar::kVertical, this, 3102, 3002);
    hbar.SetScrollRange(0, 100);
    hbar.SetThumbColor(RGB(0, 126, 229));
    vbar.SetScrollRange(0, 20);
    colourStatic.SetColors(0xB4AFB0, 0x423838, 0xFFFFFF, 0x6C6060);
    colourEdit.SetColors(0xFFFFFF, 0x423838, 0x00FFFF, 0x202020);
    colourEdit.EnableHotTracking(TRUE);
    colourEdit.SetDisabledColors(0x808080, 0xC0C0C0);
    colourCombo.SetColors(0xFFFFFF, 0x423838, 0x00FFFF, 0x202020);
    colourCombo.SetDisabledColors(0x808080, 0xC0C0C0);
    for (const wchar_t* s : {L"One", L"Two", L"Three"}) colourCombo.AddString(s);
    colourCombo.SetCurSel(0);
    colourButton.SetTextColor(RGB(24, 48, 40));
    // The range comes before the bands: a band outside it can be refused, and a range that grows
    // drops the bands already added.
    gradient.SetRange(0, 100);
    // Two colours blend across the band: at 10 of 0..50, green is 255 * 10 / 50 = 51.
    gradient.AddColor(0, 50, RGB(255, 0, 0), RGB(255, 255, 0));
    gradient.AddColor(50, 100, RGB(0, 160, 0));
    gradient.SetPos(30);
    themed.SetColorMark(RGB(229, 126, 0));
    pro.SetRange(0, 100);
    pro.SetProgressRange(0, 100);
    pro.SetProgress(60);
    custom.SetRange(0, 100);
    custom.SetPos(40);
    tips.InsertColumn(0, L"Name", LVCFMT_LEFT, 90);
    tips.InsertColumn(1, L"Size", LVCFMT_LEFT, 60);
    const wchar_t* rows[][2] = {{L"clip.mp4", L"30"}, {L"song.mp3", L"4"}, {L"movie.mkv", L"700"}};
    for (int i = 0; i < 3; ++i) {
      tips.InsertItem(i, rows[i][0]);
      tips.SetItemText(i, 1, rows[i][1]);
      tips.SetItemData(i, static_cast<DWORD_PTR>(i));
    }
    // Compared as numbers the sizes order 4, 30, 700; as text, "4" would come after "30".
    tips.SetColumnSortType(1, CToolTipListCtrl::kSortable, CToolTipListCtrl::kNumber);
    tree.SetTextColor(0xB4AFB0);
    HTREEITEM root = tree.InsertItem(L"Videos");
    tree.InsertItem(L"clip.mp4", root);
    treeSecond = tree.InsertItem(L"movie.mkv", root);
    // Expanding comes after the children are inserted, since an item without children has nothing
    // to expand.
    tree.Expand(root, TVE_EXPAND);
    CRect rr;
    range.GetClientRect(&rr);
    range.Create(nullptr, nullptr, 0, CRect(rr.left + 4, rr.top, rr.right + 4, rr.bottom), this, 3011);
    return TRUE;
  }

  // Sliders also send scroll messages to their parent, so the sender's handle is compared and only
  // the two bars are recorded.
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if ((message == WM_HSCROLL || message == WM_VSCROLL) &&
        (reinterpret_cast<HWND>(lParam) == hbar.m_hWnd || reinterpret_cast<HWND>(lParam) == vbar.m_hWnd)) {
      // The cast to short keeps the sign: a high word of 0xFFFF is stored as -1, not 65535.
      scrolls.emplace_back(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
      return TRUE;
    }
    return CDialogEx::OnWndMsg(message, wParam, lParam, result);
  }
};

}  // namespace orv::test
