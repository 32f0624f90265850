// Demo windows of the lists, pickers and picture controls, shared by the
// headless tests and the X server runs.
#pragma once

#include <string>

#include "controls/CDropButton.h"
#include "controls/CPictureCtrl.h"
#include "platform/afxwin.h"

namespace orv::test {

constexpr UINT kContainerId = 2201;

// 9011: a drop-down list of five containers and the watermark colour picker.
class CDropDemoDlg : public CDialogEx {
 public:
  CDropDemoDlg() : CDialogEx(9011) {}
  CDropButton container, colour, empty;

 protected:
  BOOL OnInitDialog() override {
    CDialogEx::OnInitDialog();
    SetBackgroundColor(0x423838);
    container.CreateDropList(L"MP4", CRect(110, 10, 250, 32), this, kContainerId, 0x433939, 0x4A4040, 0xB4AFB0, 0,
                             nullptr, 0x423838);
    for (const wchar_t* s : {L"MP4", L"AVI", L"MKV", L"MOV", L"WEBM"})
      container.GetDropList()->AddGroupItem(s, 0, 0xB4AFB0, 0xB4AFB0);
    container.GetDropList()->SetBackColor(0xE57E00);
    colour.CreateDropList(L"Colour", CRect(110, 60, 250, 82), this, CDropButton::kWatermarkColourId, -1, -1, 0, 0,
                          nullptr, 0x423838);
    empty.CreateDropList(L"", CRect(110, 110, 250, 132), this, 2202, -1, -1, 0, 0, nullptr, 0x423838);
    return TRUE;
  }
};

// 9010: a preview picture control.
class CPictureDemoDlg : public CDialogEx {
 public:
  CPictureDemoDlg() : CDialogEx(9010) {}
  CPictureCtrl picture;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, 1065, picture);
  }
};

}  // namespace orv::test

#include "controls/CListCtrlCustom.h"
#include "controls/CSkinScrollWnd.h"
#include "controls/CXColorStatic.h"

namespace orv::test {

// 9005: the file list with 20 row panels, its scroll bars drawn from the
// skin bitmap 135, or (fixedBar) the list's own 12-pixel skinned bar.
class CFileListDemoDlg : public CDialogEx {
 public:
  static constexpr int kRows = 20;
  static constexpr int kRowHeight = 40;
  explicit CFileListDemoDlg(bool fixedBar = false) : CDialogEx(9005), m_bFixedBar(fixedBar) {}
  CListCtrlCustom list;
  CBitmap skin;
  CSkinScrollWnd* frame = nullptr;

  CXColorStatic* AddRow(int at, const CString& text) {
    CString number;
    number.Format(L"%d", at);
    int item = list.InsertItem(at, number);
    auto* panel = new CXColorStatic;
    panel->Create(text, WS_CHILD | SS_CENTERIMAGE, CRect(0, 0, 10, 10), &list, 3000 + at);
    panel->SetBackgroundColor(item % 2 ? 0x4A4040 : 0x6C6060, FALSE);
    panel->SetTextColor(0xB4AFB0, FALSE);
    list.SetCellWindow(item, 0, panel);
    return panel;
  }

 protected:
  BOOL OnInitDialog() override {
    CDialogEx::OnInitDialog();
    SetBackgroundColor(0x423838);
    CWnd* place = GetDlgItem(1062);
    CRect rc;
    place->GetWindowRect(&rc);
    ScreenToClient(&rc);
    place->ShowWindow(SW_HIDE);
    // Room for the fixed bar beside the list and below its bottom.
    if (m_bFixedBar) rc.DeflateRect(0, 0, 24, 14);
    list.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LVS_REPORT | LVS_SORTASCENDING, rc, this, 1063);
    list.InsertColumn(0, L"Files", LVCFMT_LEFT, rc.Width() - 60);
    list.SetRowHeight(kRowHeight);
    for (int i = 0; i < kRows; ++i) {
      CString text;
      text.Format(L"  clip%02d.mp4", i + 1);
      AddRow(i, text);
    }
    if (m_bFixedBar) {
      list.PlaceScrollBar();
      return TRUE;
    }
    skin.LoadBitmap(135);
    frame = SkinWndScroll(&list, skin);
    return TRUE;
  }

 private:
  bool m_bFixedBar;
};

}  // namespace orv::test
