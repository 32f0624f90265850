#include "ui/DlgList.h"

#include <tuple>

#include "app/BrannochApp.h"
#include "app/control_ids.h"
#include "app/jobs_common.h"
#include "controls/CGdipButton.h"
#include "platform/afx/afx_msgmap.h"
#include "ui/dialog_helpers.h"

IMPLEMENT_DYNAMIC(DlgList, CDialogEx)

BEGIN_MESSAGE_MAP(DlgList, CDialogEx)
  ON_WM_CTLCOLOR()
  ON_BN_CLICKED(IDC_ROW_SELECT, OnBnClickedSelect)
  ON_STN_CLICKED(1001, OnStnClickedRemove)
  ON_BN_CLICKED(1016, OnBnClickedEdit)
  ON_STN_CLICKED(1018, OnStnClickedThumbnail)
  ON_STN_CLICKED(1015, OnStnClickedSettings)
  ON_MESSAGE(WM_DROPLIST_SELECT, OnDropListSelect)
END_MESSAGE_MAP()

DlgList::DlgList(CWnd* parent) : CDialogEx(IDD, parent) {}

DlgList::~DlgList() = default;

namespace {

// A PNG resource drawn over the panel's colour, as a static shows bitmaps.
bool LoadIcon(UINT png, COLORREF background, CBitmap& into) {
  CGdiPlusBitmapResource image;
  HBITMAP bitmap = nullptr;
  if (!image.LoadById(png, L"PNG") || !image.GetBitmap()) return false;
  const Gdiplus::Color ground(GetRValue(background), GetGValue(background), GetBValue(background));
  if (image.GetBitmap()->GetHBITMAP(ground, &bitmap) != Gdiplus::Ok || !bitmap) return false;
  into.Attach(bitmap);
  return true;
}

}  // namespace

void DlgList::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  DDX_Control(dx, 1083, m_stcFrame);
  DDX_Control(dx, 1014, m_stcLineBlue);
  DDX_Control(dx, 1019, m_stcLineOrange);
  DDX_Control(dx, 1202, m_stcSeparator);
  DDX_Control(dx, 1016, m_btnEdit);
  DDX_Control(dx, 1018, m_picThumbnail);
}

BOOL DlgList::OnInitDialog() {
  CDialogEx::OnInitDialog();
  m_brBackground.CreateSolidBrush(0x433939);
  SetBackgroundColor(0x433939, FALSE);
  m_stcFrame.SetBackgroundColor(0x423838, FALSE);
  m_btnEdit.m_nIconId = 213;
  m_btnEdit.m_crText = 0xB4AFB0;
  m_btnEdit.UpdateCaptionFont();
  CheckDlgButton(IDC_ROW_SELECT, BST_CHECKED);
  for (auto [id, png, bitmap] : {std::tuple{1015, 244u, &m_bmSettings}, std::tuple{1001, 249u, &m_bmRemove}})
    if (LoadIcon(png, 0x433939, *bitmap))
      SendDlgItemMessage(id, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap->GetSafeHandle()));
  m_stcLineBlue.SetBackgroundColor(0x3289E1, FALSE);
  m_stcLineOrange.SetBackgroundColor(0xE87E01, FALSE);
  m_stcSeparator.SetBackgroundColor(0x574D4D, FALSE);
  // The format label takes the template button's place and text.
  if (CWnd* place = GetDlgItem(IDC_ROW_FORMAT)) {
    CRect rc;
    place->GetWindowRect(&rc);
    ScreenToClient(&rc);
    CString caption;
    place->GetWindowText(caption);
    place->DestroyWindow();
    auto button = std::make_unique<CDropButton>();
    if (button->CreateDropList(caption, rc, this, IDC_ROW_FORMAT, 0x433939, 0x423838, 0xB4AFB0, 0xB4AFB0, nullptr,
                               0xFFFFFF)) {
      button->SetMaxListHeight(0);
      button->SetAutoCaption(true);
      m_pFormatButton = std::move(button);
    }
  }
  SendBandsBehind(this, {1083});
  return TRUE;
}

HBRUSH DlgList::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  CDialogEx::OnCtlColor(dc, wnd, ctlColor);
  dc->SetBkMode(TRANSPARENT);
  if (wnd && (wnd->GetDlgCtrlID() == IDC_ROW_NAME || wnd->GetDlgCtrlID() == 1060))
    dc->SetTextColor(0xB4AFB0);
  else
    dc->SetTextColor(0xC6B6AA);
  return static_cast<HBRUSH>(m_brBackground.GetSafeHandle());
}

// Select All follows the rows: the main window counts them and checks Select
// All when every row is checked, else unchecks it.
void DlgList::OnBnClickedSelect() {
  if (App().m_bBusy) {
    CheckDlgButton(IDC_ROW_SELECT, IsDlgButtonChecked(IDC_ROW_SELECT) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    return;
  }
  CWnd* top = GetTopLevelParent();
  if (top) top->SendMessage(WM_ROW_ACTION, kRowChecked, reinterpret_cast<LPARAM>(this));
}

// Removed after this handler returns: the main window gets the request
// posted, so the panel is never destroyed under its own handler.
void DlgList::OnStnClickedRemove() {
  if (App().m_bBusy) return;
  if (CWnd* top = GetTopLevelParent()) top->PostMessage(WM_ROW_ACTION, kRowRemove, reinterpret_cast<LPARAM>(this));
}

// The editor is modal: it opens after this handler returns. A file with
// sound only, or a row converting to a sound format, has no picture to edit.
void DlgList::OnBnClickedEdit() {
  if (App().m_bBusy) return;
  const orv::jobs::StreamKinds kinds = orv::jobs::ProbeStreamKinds(m_strSourcePath);
  if (kinds.opened && kinds.audio && !kinds.video) {
    ShowMessage(L"Video editing option not available with the selected file format.", 3);
    return;
  }
  CString format;
  if (m_pFormatButton && m_pFormatButton->GetSafeHwnd()) m_pFormatButton->GetWindowText(format);
  for (const wchar_t* sound : {L"MP3", L"AAC", L"WMA", L"WAV", L"M4A", L"M4B", L"M4R", L"MKA", L"AC3", L"AIFF", L"OGG",
                               L"FLAC", L"AU"})
    if (format.CompareNoCase(sound) == 0) {
      ShowMessage(L"Video editing option not available with the selected output format.", 3);
      return;
    }
  if (CWnd* top = GetTopLevelParent()) top->PostMessage(WM_ROW_ACTION, kRowEdit, reinterpret_cast<LPARAM>(this));
}

// The preview window is modal as well: it opens after this handler returns.
void DlgList::OnStnClickedThumbnail() {
  App().m_bInvalidFile = 0;
  if (App().m_bBusy) return;
  if (CWnd* top = GetTopLevelParent()) top->PostMessage(WM_ROW_ACTION, kRowPreview, reinterpret_cast<LPARAM>(this));
}

// The output format of this row's file only; the dialog opens after this
// handler returns.
void DlgList::OnStnClickedSettings() {
  if (App().m_bBusy) return;
  if (CWnd* top = GetTopLevelParent()) top->PostMessage(WM_ROW_ACTION, kRowSettings, reinterpret_cast<LPARAM>(this));
}

LRESULT DlgList::OnDropListSelect(WPARAM id, LPARAM index) {
  if (id != IDC_ROW_FORMAT || !m_pFormatButton) return 0;
  if (CDropList* list = m_pFormatButton->GetDropList(); list && index >= 0 && index < list->GetCount()) {
    CString text;
    list->GetText(static_cast<int>(index), text);
    m_pFormatButton->SetWindowText(text);
  }
  return 1;
}
