#include "ui/DlgList.h"

#include <iterator>
#include <tuple>
#include <utility>

#include "app/BrannochApp.h"
#include "app/control_ids.h"
#include "app/frontend.h"
#include "app/jobs_common.h"
#include "app/probe.h"
#include "controls/CGdipButton.h"
#include "controls/CListCtrlCustom.h"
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
  ON_WM_MOUSEWHEEL()
  ON_WM_MOUSEMOVE()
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

constexpr COLORREF kPanel = 0x433939;
constexpr COLORREF kFrame = 0x423838;

// The info icons beside the Source and Output texts.
constexpr std::pair<int, UINT> kInfoIcons[] = {{1007, 180}, {1010, 180}, {1008, 168}, {1012, 168},
                                               {1009, 169}, {1013, 169}, {1011, 166}};

bool MakeFont(CFont& font, int height, int weight) {
  return font.CreateFont(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS | DEFAULT_PITCH, L"Segoe UI") != FALSE;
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
  CBrannochApp& app = App();
  m_brBackground.CreateSolidBrush(kPanel);
  m_brFrame.CreateSolidBrush(kFrame);
  SetBackgroundColor(kPanel, FALSE);
  m_tooltip.Create(this);
  m_stcFrame.SetBackgroundColor(kFrame, FALSE);
  m_btnEdit.m_nIconId = 213;
  m_btnEdit.m_crText = 0xB4AFB0;
  MakeFont(m_btnEdit.m_fontCaption, 18, FW_NORMAL);
  CheckDlgButton(IDC_ROW_SELECT, BST_CHECKED);
  for (auto [id, png, bitmap] : {std::tuple{1015, 244u, &m_bmSettings}, std::tuple{1001, 249u, &m_bmRemove}})
    if (LoadIcon(png, kFrame, *bitmap))
      SendDlgItemMessage(id, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap->GetSafeHandle()));
  for (std::size_t i = 0; i < std::size(kInfoIcons); ++i)
    if (LoadIcon(kInfoIcons[i].second, kFrame, m_bmInfo[i]))
      SendDlgItemMessage(kInfoIcons[i].first, STM_SETIMAGE, IMAGE_BITMAP,
                         reinterpret_cast<LPARAM>(m_bmInfo[i].GetSafeHandle()));
  m_stcLineBlue.SetBackgroundColor(0x3289E1, FALSE);
  m_stcLineOrange.SetBackgroundColor(0xE87E01, FALSE);
  m_stcSeparator.SetBackgroundColor(0x574D4D, FALSE);
  if (MakeFont(m_fontLabel, 20, FW_NORMAL))
    for (int id : {1086, 1087})
      if (CWnd* w = GetDlgItem(id)) w->SetFont(&m_fontLabel, FALSE);
  if (MakeFont(m_fontText, 18, FW_MEDIUM))
    for (int id : {1056, 1057, 1058, 1059, 1061, 1060})
      if (CWnd* w = GetDlgItem(id)) w->SetFont(&m_fontText, FALSE);
  // The format label takes the template button's place and text; it looks
  // the same on every row, whichever dialog was open before it was made.
  if (CWnd* place = GetDlgItem(IDC_ROW_FORMAT)) {
    CRect rc;
    place->GetWindowRect(&rc);
    ScreenToClient(&rc);
    CString caption;
    place->GetWindowText(caption);
    place->DestroyWindow();
    auto button = std::make_unique<CDropButton>();
    const int lightBorder = std::exchange(app.m_bDropButtonLightBorder, 0);
    const BOOL made = button->CreateDropList(caption, rc, this, IDC_ROW_FORMAT, kPanel, kFrame, 0xB4AFB0, 0xB4AFB0,
                                             nullptr, 0xFFFFFF);
    app.m_bDropButtonLightBorder = lightBorder;
    if (made) {
      button->SetMaxListHeight(0);
      button->SetAutoCaption(true);
      m_pFormatButton = std::move(button);
    }
  }
  SendBandsBehind(this, {1083});
  return TRUE;
}

void DlgList::FitInfoIcons(HWND panel) {
  for (auto [icon, text] : {std::pair{1008, 1057}, {1009, 1058}, {1012, 1059}, {1013, 1061}, {1011, 1060}}) {
    const HWND h = ::GetDlgItem(panel, icon);
    if (h) ::ShowWindow(h, ::GetWindowTextLengthW(::GetDlgItem(panel, text)) > 0 ? SW_SHOW : SW_HIDE);
  }
}

// The keys a dialog acts on go to the focused control, not to the panel:
// Enter or Esc in a row would end the panel's dialog and hide the row.
BOOL DlgList::PreTranslateMessage(MSG* msg) {
  if (m_tooltip.GetSafeHwnd()) m_tooltip.RelayEvent(msg);
  if (PassDialogKeys(msg)) return FALSE;
  if (TabOutOfRow(msg)) return TRUE;
  return CDialogEx::PreTranslateMessage(msg);
}

// Tab on the row's last stop (Shift+Tab on its first) goes on to the main
// window's next stop, instead of going round the row's two for ever.
bool DlgList::TabOutOfRow(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN || msg->wParam != VK_TAB || ::GetKeyState(VK_CONTROL) < 0) return false;
  const HWND panel = GetSafeHwnd(), focus = ::GetFocus();
  if (!panel || !focus || !::IsChild(panel, focus)) return false;
  const bool back = ::GetKeyState(VK_SHIFT) < 0;
  if (focus != ::GetNextDlgTabItem(panel, nullptr, back ? FALSE : TRUE)) return false;
  HWND main = ::GetAncestor(panel, GA_ROOT);
  HWND anchor = panel;
  while (anchor && ::GetParent(anchor) != main) anchor = ::GetParent(anchor);
  if (!main || !anchor) return false;
  HWND next = ::GetNextDlgTabItem(main, anchor, back ? TRUE : FALSE);
  if (!next || next == anchor) return false;
  ::SendMessage(main, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
  return true;
}

// The wheel scrolls the list over any panel.
BOOL DlgList::OnMouseWheel(UINT flags, short delta, CPoint point) {
  if (CListCtrlCustom* list = App().m_pFileList; list && list->GetSafeHwnd())
    return static_cast<BOOL>(list->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(flags, static_cast<WORD>(delta)),
                                               MAKELPARAM(point.x, point.y)));
  return CDialogEx::OnMouseWheel(flags, delta, point);
}

// One tool for the name, made once, its text kept to the name shown.
void DlgList::OnMouseMove(UINT flags, CPoint point) {
  CWnd* name = GetDlgItem(IDC_ROW_NAME);
  if (name && m_tooltip.GetSafeHwnd()) {
    CString text;
    name->GetWindowText(text);
    if (m_tooltip.GetToolCount() == 0)
      m_tooltip.AddTool(name, text);
    else if (text != m_strTipText)
      m_tooltip.UpdateTipText(text, name);
    m_strTipText = text;
    m_tooltip.Activate(TRUE);
  }
  CDialogEx::OnMouseMove(flags, point);
}

HBRUSH DlgList::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  CDialogEx::OnCtlColor(dc, wnd, ctlColor);
  dc->SetBkMode(TRANSPARENT);
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (id == 1086 || id == 1087)
    dc->SetTextColor(0xFFFFFF);
  else if (id == IDC_ROW_NAME || id == 1060)
    dc->SetTextColor(0xB4AFB0);
  else
    dc->SetTextColor(0xC6B6AA);
  dc->SetBkColor(kPanel);
  return static_cast<HBRUSH>(m_brBackground.GetSafeHandle());
}

void DlgList::OnBnClickedSelect() {
  if (App().m_bBusy) {
    CheckDlgButton(IDC_ROW_SELECT, IsDlgButtonChecked(IDC_ROW_SELECT) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    return;
  }
  RecountChecked();
}

// The main window checks Select All when every row is checked, else
// unchecks it, before its next message.
void DlgList::RecountChecked() {
  CBrannochApp& app = App();
  app.m_bCheckAllRequest = 0;
  app.m_bUncheckAllRequest = 0;
  if (CWnd* top = GetTopLevelParent()) top->SendMessage(WM_ROW_ACTION, kRowChecked, reinterpret_cast<LPARAM>(this));
}

bool DlgList::HasVideoStream(const CString& path) {
  CBrannochApp& app = App();
  const orv::jobs::StreamKinds kinds = orv::jobs::ProbeStreamKinds(path);
  if (!kinds.opened) return false;
  app.m_bSingleStreamSource = kinds.streams == 1 ? 1 : 0;
  if (kinds.audio && !kinds.video) {
    app.m_bInvalidFile = 1;
    ShowMessage(L"Video editing option not available with the selected file format.", 3);
    return false;
  }
  if (!kinds.video) return false;
  app.m_nVideoWidth = kinds.width;
  app.m_nVideoHeight = kinds.height;
  return true;
}

bool DlgList::ProbeStreams(const CString& path) {
  CBrannochFrontEnd probe;
  if (!probe.ProbeFileInfo(path)) return false;
  App().m_bNoVideoStream = probe.m_nProbedVideoStream == -1 ? 1 : 0;
  return true;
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
  App().m_bInvalidFile = 0;
  if (App().m_bBusy) return;
  App().m_bSingleStreamSource = 0;
  HasVideoStream(m_strSourcePath);
  if (App().m_bInvalidFile == 1) return;
  CString format;
  if (m_pFormatButton && m_pFormatButton->GetSafeHwnd()) m_pFormatButton->GetWindowText(format);
  for (const wchar_t* sound : {L"MP3", L"AAC", L"WMA", L"WAV", L"M4A", L"M4B", L"M4R", L"MKA", L"AC3", L"AIFF", L"OGG",
                               L"FLAC", L"AU"})
    if (format.CompareNoCase(sound) == 0) {
      ShowMessage(L"Video editing option not available with the selected output format.", 3);
      return;
    }
  NoteOriginalInfo();
  CBrannochApp& app = App();
  for (INT_PTR i = 0; i < app.m_arrSourceFiles.GetSize(); ++i)
    if (app.m_arrSourceFiles[i] == m_strSourcePath) {
      app.m_nEditFileIndex = static_cast<int>(i);
      break;
    }
  if (CWnd* top = GetTopLevelParent()) top->PostMessage(WM_ROW_ACTION, kRowEdit, reinterpret_cast<LPARAM>(this));
}

// The Crop tab's label: the row's resolution text.
void DlgList::NoteOriginalInfo() {
  App().m_strOriginalInfo = L"Original " + m_strTarget;
}

void DlgList::ShowTarget(HWND panel, const CString& chosen) {
  CWnd* cell = panel ? CWnd::FromHandlePermanent(panel) : nullptr;
  if (cell && cell->IsKindOf(RUNTIME_CLASS(DlgList))) {
    auto* row = static_cast<DlgList*>(cell);
    row->m_strTarget = chosen;
    row->ShowOutputPicture();
    return;
  }
  ::SetDlgItemText(panel, IDC_ROW_TARGET, chosen.GetString());
}

// A device or an empty choice names no size: its text stays.
void DlgList::ShowOutputPicture() {
  CString label = m_strTarget;
  int w = 0, h = 0;
  if (orv::frontend::SizeOfTarget(m_strTarget, &w, &h)) {
    int ow = w, oh = h;
    orv::frontend::EditedPictureSize(App(), m_strSourcePath, &ow, &oh);
    if (ow != w || oh != h) label = L"Resolution : " + orv::probe::ResolutionText(ow, oh);
  }
  SetDlgItemText(IDC_ROW_TARGET, label);
  FitInfoIcons(m_hWnd);
}

// The preview window is modal as well: it opens after this handler returns.
void DlgList::OnStnClickedThumbnail() {
  App().m_bInvalidFile = 0;
  if (App().m_bBusy) return;
  NoteOriginalInfo();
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
