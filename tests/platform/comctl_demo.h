// The common-controls demo dialog (template 9001): a tree, an icon list
// under a header, a progress bar that follows a trackbar, a PNG button with
// alpha and a tooltip, buttons that open the three common dialogs and a
// two-page wizard. Shared by the headless test and the one on a real X server.
#pragma once

#include <string>
#include <vector>

#include <cstdio>

#include "platform/afxwin.h"
#include "platform/image/image.h"

namespace comctl_demo {

inline constexpr int kPngResource = 9100;  // 8x6: red, green / blue, white; bottom row alpha 128

// A 32-bit bitmap of cells of `cx` x `cy`, each filled with its colour.
inline HBITMAP Cells(int cx, int cy, const std::vector<COLORREF>& colors) {
  // The screen DC gives the bitmap its colour depth; a new memory DC holds a monochrome bitmap,
  // and one made compatible with that would lose the colours.
  HDC screen = ::GetDC(nullptr);
  HBITMAP bmp = ::CreateCompatibleBitmap(screen, cx * static_cast<int>(colors.size()), cy);
  ::ReleaseDC(nullptr, screen);
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, bmp);
  for (std::size_t i = 0; i < colors.size(); ++i) {
    // FillRect leaves out the right and bottom edges, so neighbouring cells meet without overlap:
    // with cx 16, cell 1 fills x 16 to 31.
    RECT r{static_cast<int>(i) * cx, 0, static_cast<int>(i + 1) * cx, cy};
    HBRUSH b = ::CreateSolidBrush(colors[i]);
    ::FillRect(dc, &r, b);
    ::DeleteObject(b);
  }
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  // The caller owns the bitmap. OnInitDialog hands it to a CBitmap, which deletes it.
  return bmp;
}

// An owner-drawn button whose face is a PNG resource blended with its alpha.
class CPngButton : public CButton {
 public:
  ~CPngButton() override {
    if (face_) ::DeleteObject(face_);
  }
  // Returns false and leaves face_ null when the resource is missing or can't be decoded; DrawItem
  // then stops after the frame, so a failed load still shows a plain button.
  bool Load(int id) {
    HRSRC res = ::FindResource(nullptr, MAKEINTRESOURCE(id), L"PNG");
    if (!res) return false;
    const void* data = ::LockResource(::LoadResource(nullptr, res));
    orv::image::Image img;
    if (!orv::image::Decode(data, ::SizeofResource(nullptr, res), &img)) return false;
    size_ = CSize(img.width, img.height);
    face_ = orv::image::ToBitmap(img, true);
    return face_ != nullptr;
  }
  // Four times the image size, centred in the client area: an 8x6 image becomes 32x24, so around a
  // centre of (50, 20) it spans x 34 to 66 and y 8 to 32. DrawItem paints here and the X server
  // test rests the pointer on its centre.
  CRect FaceRect() const {
    CRect rc;
    GetClientRect(&rc);
    const int w = size_.cx * 4, h = size_.cy * 4;
    return CRect(rc.CenterPoint().x - w / 2, rc.CenterPoint().y - h / 2, rc.CenterPoint().x - w / 2 + w,
                 rc.CenterPoint().y - h / 2 + h);
  }
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    CDC* dc = CDC::FromHandle(dis->hDC);
    CRect rc(dis->rcItem);
    dc->FillSolidRect(&rc, ::GetSysColor(COLOR_BTNFACE));
    dc->DrawEdge(&rc, (dis->itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    if (!face_) return;
    // The old bitmap goes back before the DC is deleted, so that face_ is selected nowhere when
    // the destructor deletes it.
    HDC mem = ::CreateCompatibleDC(dis->hDC);
    HGDIOBJ old = ::SelectObject(mem, face_);
    const CRect f = FaceRect();
    // The constant alpha of 255 leaves the blending wholly to each pixel's own alpha. AC_SRC_ALPHA
    // expects colours already multiplied by it.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::AlphaBlend(dis->hDC, f.left, f.top, f.Width(), f.Height(), mem, 0, 0, size_.cx, size_.cy, bf);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
  }

 private:
  HBITMAP face_ = nullptr;
  CSize size_;
};

class CStepOne : public CPropertyPage {
 public:
  CStepOne() : CPropertyPage(9002) {}
  // The buttons are set on each activation, not once, because the sheet shares them between pages:
  // coming Back from page two must bring Next again.
  BOOL OnSetActive() override {
    static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_NEXT);
    return CPropertyPage::OnSetActive();
  }
};

class CStepTwo : public CPropertyPage {
 public:
  CStepTwo() : CPropertyPage(9003) {}
  // Finish takes the place of Next here, as no page follows.
  BOOL OnSetActive() override {
    static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return CPropertyPage::OnSetActive();
  }
};

// Each handler reports its outcome through Say, so a test can use a control and then wait for one
// known string. OnInitDialog fills the controls, and the wizard and common dialogs run modally
// inside their button handlers.
class CComctlDemoDlg : public CDialogEx {
 public:
  CComctlDemoDlg() : CDialogEx(9001) {}
  CTreeCtrl m_tree;
  CHeaderCtrl m_header;
  CListCtrl m_list;
  CProgressCtrl m_progress;
  CSliderCtrl m_slider;
  CPngButton m_png;
  CToolTipCtrl m_tip;
  // The last report, kept beside the label so that tests can compare it without reading a window.
  std::wstring status;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, 3001, m_tree);
    DDX_Control(dx, 3002, m_header);
    DDX_Control(dx, 3003, m_list);
    DDX_Control(dx, 3004, m_progress);
    DDX_Control(dx, 3005, m_slider);
    DDX_Control(dx, 3010, m_png);
  }

  BOOL OnInitDialog() override {
    // Must come first: the base class runs DoDataExchange, which ties the members to their
    // controls. Before that m_tree and the others have no window to fill.
    CDialogEx::OnInitDialog();
    small_.Create(16, 16, ILC_COLOR24, 0, 2);
    CBitmap s;
    s.Attach(Cells(16, 16, {RGB(230, 180, 0), RGB(0, 120, 200)}));
    // Add copies the pixels, so the CBitmap may delete its strip when this method ends.
    small_.Add(&s, nullptr);
    big_.Create(32, 32, ILC_COLOR24, 0, 3);
    CBitmap b;
    b.Attach(Cells(32, 32, {RGB(200, 40, 40), RGB(40, 160, 40), RGB(40, 40, 200)}));
    big_.Add(&b, nullptr);

    m_tree.SetImageList(&small_, TVSIL_NORMAL);
    // Image 0 marks the groups and image 1 their children, the two cells of small_.
    HTREEITEM formats = m_tree.InsertItem(L"Formats", 0, 0);
    for (const wchar_t* f : {L"MP4", L"MKV", L"GIF"}) m_tree.InsertItem(f, 1, 1, formats);
    HTREEITEM devices = m_tree.InsertItem(L"Devices", 0, 0);
    m_tree.InsertItem(L"Phone", 1, 1, devices);
    m_tree.Expand(formats, TVE_EXPAND);

    HDITEM hi{};
    hi.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    hi.fmt = HDF_STRING | HDF_SORTUP;
    hi.cxy = 200;
    hi.pszText = const_cast<LPWSTR>(L"Clip");
    m_header.InsertItem(0, &hi);
    // The same struct serves both columns, so the format is set again to keep the sort arrow off
    // the second.
    hi.fmt = HDF_STRING;
    hi.cxy = 140;
    hi.pszText = const_cast<LPWSTR>(L"Kind");
    m_header.InsertItem(1, &hi);

    m_list.SetImageList(&big_, LVSIL_NORMAL);
    for (int i = 0; i < 3; ++i) m_list.InsertItem(LVIF_TEXT | LVIF_IMAGE, i, (L"Clip " + std::to_wstring(i + 1)).c_str(), 0, 0, i, 0);

    // The bar and the trackbar share the range 0 to 100 and the start 30, which lets OnHScroll
    // copy the position without scaling.
    m_progress.SetRange32(0, 100);
    m_progress.SetPos(30);
    m_slider.SetRange(0, 100, TRUE);
    m_slider.SetTicFreq(10);
    m_slider.SetPageSize(10);
    m_slider.SetPos(30);

    m_png.Load(kPngResource);
    m_tip.Create(this);
    m_tip.AddTool(&m_png, L"A PNG button");
    m_tip.SetDelayTime(TTDT_INITIAL, 500);
    return TRUE;
  }

  BOOL PreTranslateMessage(MSG* msg) override {
    // The tooltip learns of the mouse over the button only from messages relayed here. Messages
    // can arrive before OnInitDialog has created it, hence the handle check.
    if (m_tip.m_hWnd) m_tip.RelayEvent(msg);
    return CDialogEx::PreTranslateMessage(msg);
  }

  void Say(const std::wstring& text) {
    status = text;
    SetDlgItemText(3011, text.c_str());
  }

  afx_msg void OnTreeSel(NMHDR* nm, LRESULT*) {
    Say(L"tree: " + std::wstring(m_tree.GetItemText(reinterpret_cast<NMTREEVIEW*>(nm)->itemNew.hItem).GetString()));
  }
  afx_msg void OnListChange(NMHDR* nm, LRESULT*) {
    auto* lv = reinterpret_cast<NMLISTVIEW*>(nm);
    // A change of selection also notifies for the item that loses it. Going from Clip 1 to Clip 3,
    // the notice for Clip 1 has the selected bit clear in uNewState and is passed over.
    if (lv->uNewState & LVIS_SELECTED) Say(L"list: " + std::wstring(m_list.GetItemText(lv->iItem, 0).GetString()));
  }
  afx_msg void OnHScroll(UINT, UINT, CScrollBar* bar) {
    // The sender comes typed as a scroll bar whatever control it is, so only its address is
    // compared.
    if (reinterpret_cast<CWnd*>(bar) == &m_slider) {
      m_progress.SetPos(m_slider.GetPos());
      Say(L"trackbar: " + std::to_wstring(m_slider.GetPos()));
    }
  }
  afx_msg void OnOpenFile() {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, L"Video|*.mp4;*.mkv|All files|*.*||", this);
    Say(dlg.DoModal() == IDOK ? L"file: " + std::wstring(dlg.GetPathName().GetString()) : L"file: cancelled");
  }
  afx_msg void OnColor() {
    CColorDialog dlg(RGB(255, 0, 0), 0, this);
    wchar_t hex[16] = {};
    if (dlg.DoModal() == IDOK) {
      // Two digits a channel: RGB(255, 0, 0) gives ff0000, which with its terminator fits the
      // buffer easily.
      std::swprintf(hex, 16, L"%02x%02x%02x", GetRValue(dlg.GetColor()), GetGValue(dlg.GetColor()), GetBValue(dlg.GetColor()));
      Say(L"color: " + std::wstring(hex));
    } else {
      Say(L"color: cancelled");
    }
  }
  afx_msg void OnFolder() {
    wchar_t name[MAX_PATH] = {};
    BROWSEINFO bi{};
    bi.hwndOwner = m_hWnd;
    bi.lpszTitle = L"Select a folder";
    bi.pszDisplayName = name;
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE pidl = SHBrowseForFolder(&bi);
    wchar_t path[MAX_PATH] = {};
    // A null pidl means the user cancelled; a chosen item without a file system path is reported
    // the same way.
    if (pidl && SHGetPathFromIDList(pidl, path)) Say(L"folder: " + std::wstring(path));
    else Say(L"folder: cancelled");
    // Freeing null is allowed, so the cancelled case needs no branch.
    CoTaskMemFree(pidl);
  }
  afx_msg void OnWizard() {
    // The sheet holds pointers to the pages. Declared before it, they outlive it and its modal
    // loop.
    CStepOne one;
    CStepTwo two;
    CPropertySheet sheet(L"Demo Wizard", this);
    sheet.AddPage(&one);
    sheet.AddPage(&two);
    sheet.SetWizardMode();
    Say(sheet.DoModal() == ID_WIZFINISH ? L"wizard: finished" : L"wizard: cancelled");
  }

  DECLARE_MESSAGE_MAP()

 private:
  // The controls refer to these lists without owning them, so they are members and not locals of
  // OnInitDialog.
  CImageList small_;
  CImageList big_;
};

}  // namespace comctl_demo
