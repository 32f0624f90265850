/*
 * Runs the tab where four colour sliders and one list effect are tried on a playing preview, then
 * applied to the edited file's record or reset. The current values live in the shared application
 * object; a slider move or an accepted list click ends in PublishLiveEdits, which carries them to
 * the preview. Apply copies them into the record through RecordLive and locks the sliders, and the
 * same button then reads Reset and undoes both. OK stores the record and posts the tab-done
 * message to the parent.
 */
#include "editor/Effectedit.h"

#include <algorithm>
#include <iterator>

#include "app/BrannochApp.h"
#include "controls/CSkinScrollWnd.h"
#include "controls/group_bands.h"
#include "editor/boxes.h"
#include "editor/Watermark.h"
#include "editor/job_tab.h"
#include "editor/tab_common.h"
#include "platform/afx/afx_msgmap.h"
#include "player/view_notify.h"

IMPLEMENT_DYNAMIC(Effectedit, CDialogEx)

BEGIN_MESSAGE_MAP(Effectedit, CDialogEx)
  ON_BN_CLICKED(1129, OnBnClickedApply)
  ON_BN_CLICKED(1130, OnBnClickedOk)
  ON_MESSAGE(WM_SLIDER_POS_CHANGING, OnSliderMoved)
  ON_MESSAGE(WM_SLIDER_POS_CHANGED, OnSliderMoved)
  ON_MESSAGE(orv::player::WM_PLAYER_NOTIFY, OnPlayerNotify)
  ON_WM_CTLCOLOR()
  ON_WM_ERASEBKGND()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {
// The order matters: brightness, contrast, saturation, gamma. The ranges in StartSliders and the
// positions set in OnInitDialog use the same indexes.
constexpr int kSliderIds[4] = {1037, 1038, 1039, 1040};
constexpr UINT kEffectStrip = 205;
constexpr UINT kListSkin = 219;
constexpr const wchar_t* kResetFirst = L"You need to click 'Reset' before applying a different effect.";

// Rows follow kNames, so row 3 (BGR) gives the red-blue swap flag. Row 0 and rows beyond 8 give
// null, and the callers dereference the result unchecked, so their loops must stay within 1 to 8.
int* SwitchOf(CBrannochApp& app, int item) {
  switch (item) {
    case 1: return &app.m_bEffectGray;
    case 2: return &app.m_bEffectBlur;
    case 3: return &app.m_bEffectSwapRB;
    case 4: return &app.m_bEffectVignette;
    case 5: return &app.m_bEffectMirror;
    case 6: return &app.m_bEffectSepia;
    case 7: return &app.m_bEffectNegative;
    case 8: return &app.m_bEffectLaplacian;
    default: return nullptr;
  }
}

}  // namespace

Effectedit::Effectedit(CWnd* parent) : CDialogEx(IDD, parent) {}

void Effectedit::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  for (int i = 0; i < 4; ++i) DDX_Control(dx, kSliderIds[i], m_sliders[i]);
  DDX_Control(dx, 1129, m_btnApply);
  DDX_Control(dx, 1130, m_btnOk);
  DDX_Control(dx, 1043, m_list);
  CBrannochApp& app = App();
  DDX_Control(dx, 1070, app.m_picEffectsOriginal);
  DDX_Control(dx, 1071, app.m_picEffectsOutput);
  DDX_Control(dx, 1185, app.m_btnEffectsPlay);
  DDX_Control(dx, 1186, app.m_btnEffectsMute);
  DDX_Control(dx, 1163, m_sldSeek);
  DDX_Control(dx, 1164, m_stcTimeBox);
  DDX_Control(dx, 1114, m_stcPanel);
  DDX_Control(dx, 1165, m_stcTime);
}

void Effectedit::StartSliders() {
  // Each row is minimum, maximum and start position. Reset calls this too, so the start positions
  // must equal the neutral values written to the application object: 0, 50, 150 and 50.
  const int ranges[4][3] = {{-100, 100, 0}, {0, 100, 50}, {0, 300, 150}, {0, 100, 50}};
  for (int i = 0; i < 4; ++i) {
    m_sliders[i].SetChannelBitmaps(201, 200);
    m_sliders[i].SetThumbBitmaps(202, 0, TRUE);
    m_sliders[i].EnableFocusRect(FALSE, FALSE);
    m_sliders[i].SetRange(ranges[i][0], ranges[i][1]);
    m_sliders[i].SetPos(ranges[i][2]);
  }
}

// The sliders stay locked while effects are applied, so the shown positions cannot drift from what
// was recorded.
void Effectedit::EnableSliders(BOOL on) {
  for (CBitmapSlider& s : m_sliders) {
    s.SetEnabled(on);
    s.Invalidate();
  }
}

BOOL Effectedit::OnInitDialog() {
  CDialogEx::OnInitDialog();
  CBrannochApp& app = App();
  orv::editor::PlaceInHost(this, app);
  app.m_bThinScrollBars = 1;
  app.m_bCropLive = 0;
  app.m_bWatermarkEditing = 0;
  app.m_bOverlayLive = 0;
  StartSliders();
  for (CIconButton* b : {&m_btnApply, &m_btnOk}) {
    b->m_crText = 0xFFFFFF;
    b->UpdateCaptionFont();
  }
  m_list.SetBkColor(0x564C4C);
  m_list.SetTextColor(0xB4AFB0);
  m_list.SetTextBkColor(0x564C4C);
  FillEffectList();
  // The list is a member of this dialog, so the captured pointer stays valid as long as the
  // callback can be called.
  m_list.m_onClick = [this](int item) { OnClickList(item); };
  if (m_bmListSkin.LoadBitmap(kListSkin)) SkinWndScroll(&m_list, m_bmListSkin);
  // Reopened on a file with applied effects: the sliders show the applied values but stay locked,
  // and the caption says Reset because OnBnClickedApply reads its state from that caption.
  if (app.m_bEffectsApplied == 1) {
    app.m_bEffectsLive = 0;
    m_btnApply.SetWindowText(L"Reset");
    m_sliders[0].SetPos(app.m_nBrightness);
    // Zero counts as not set and shows the neutral position, here and for saturation and gamma.
    // Brightness needs no such test because its neutral value is 0.
    m_sliders[1].SetPos(app.m_nContrast == 0 ? 50 : app.m_nContrast);
    m_sliders[2].SetPos(app.m_dSaturation == 0.0 ? 150 : static_cast<int>(app.m_dSaturation));
    m_sliders[3].SetPos(app.m_nGamma == 0 ? 50 : app.m_nGamma);
    ShowLiveSwitches();
    EnableSliders(FALSE);
  } else {
    EnableSliders(TRUE);
    app.m_bSaturationOn = 0;
    // The live values start where the sliders stand, so the preview and an
    // Apply see neutral values until a slider moves.
    app.m_nBrightness = 0;
    app.m_nContrast = 50;
    app.m_dSaturation = 150;
    app.m_nGamma = 50;
    app.m_bEffectsLive = 1;
  }
  for (CXColorStatic* s : {&m_stcTimeBox, &m_stcTime}) {
    s->SetBackgroundColor(0x423838, FALSE);
    s->SetTextColor(0xFFFFFF, FALSE);
  }
  m_stcTimeBox.SetTextFont(L"Segoe UI", 9, FALSE);
  m_stcTimeBox.SetBold(TRUE, FALSE);
  m_stcTime.SetTextFont(L"Segoe UI", 8, FALSE);
  // One filled band under the sliders and the list, the labels' own colour.
  m_stcPanel.SetBackgroundColor(0x564C4C, FALSE);
  m_sldSeek.KeepWindowWidth();
  m_sldSeek.SetChannelBitmaps(215, 216);
  m_sldSeek.SetThumbBitmaps(222, 0, TRUE);
  m_sldSeek.EnableFocusRect(FALSE, FALSE);
  m_sldSeek.SetRange(0, app.m_nDuration);
  m_sldSeek.SetPos(0);
  // 1164 is the time box and 1114 the panel. Both are filled areas, so they must lie beneath the
  // controls placed on them.
  SendBandsBehind(this, {1164, 1114});
  ShowWindow(SW_SHOW);
  // Opened last, when the controls are bound and the live values are set, because the preview
  // starts from both.
  orv::editor::OpenTabPreview(kView, this, &app.m_picEffectsOriginal, &app.m_picEffectsOutput, app.m_btnEffectsPlay,
                              app.m_btnEffectsMute, m_stcTime, false);
  return TRUE;
}

void Effectedit::FillEffectList() {
  // Eight 100 x 50 pictures side by side in bitmap 205; 0xFF00FF shows the list through.
  if (!m_imgEffects.GetSafeHandle() && m_imgEffects.Create(100, 50, ILC_COLOR8 | ILC_MASK, 8, 1)) {
    // The image list keeps its own copy of the pixels, so the local strip may go at the end of
    // this block.
    CBitmap strip;
    if (strip.LoadBitmap(kEffectStrip)) m_imgEffects.Add(&strip, RGB(255, 0, 255));
  }
  m_list.SetImageList(&m_imgEffects, LVSIL_NORMAL);
  m_list.DeleteAllItems();
  // Rows are inserted in index order, so the row number a click reports is also the item number
  // SwitchOf and SetSwitches expect.
  for (int i = 0; i < 9; ++i) m_list.InsertItem(LVIF_TEXT | LVIF_IMAGE, i, kNames[i], 0, 0, i % 8, 0);
}

void Effectedit::OnDestroy() {
  // The preview draws into this dialog's child windows, so it is closed while they still exist.
  orv::editor::CloseTabPreview(kView);
  CDialogEx::OnDestroy();
}

// A colour slider moved (the slider stored its value): the next frame shows it.
LRESULT Effectedit::OnSliderMoved(WPARAM id, LPARAM) {
  // Both the changing and the changed message arrive here, so the preview follows a drag and not
  // just its end. The seek slider is not in the list and publishes nothing.
  if (std::find(std::begin(kSliderIds), std::end(kSliderIds), static_cast<int>(id)) != std::end(kSliderIds))
    orv::editor::PublishLiveEdits(App());
  return 0;
}

LRESULT Effectedit::OnPlayerNotify(WPARAM, LPARAM what) {
  orv::editor::ShowPlayerReport(m_sldSeek, m_stcTime, App().m_btnEffectsPlay, what);
  return 0;
}

// Sets the selection of rows 1 to 8 from the flags. After a refused click this moves the highlight
// back to the effect that is really applied.
void Effectedit::ShowLiveSwitches() {
  CBrannochApp& app = App();
  for (int i = 1; i <= 8; ++i) m_list.SetItemState(i, *SwitchOf(app, i) ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

BOOL Effectedit::PreTranslateMessage(MSG* msg) {
  if (orv::editor::SwallowTabKey(msg)) return FALSE;
  return CDialogEx::PreTranslateMessage(msg);
}

BOOL Effectedit::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  // Fills the whole client area, and the TRUE below tells Windows that no further erasing is
  // needed.
  dc->FillRect(&r, &m_brBack);
  return TRUE;
}

HBRUSH Effectedit::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  dc->SetBkMode(TRANSPARENT);
  // The panel's rules show against the panel.
  if (id == 1119 || id == 1120) return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
  // 1119 and 1120 also lie in this range, so they must be answered before this test. The brushes
  // returned stay owned by the dialog and must live as long as its controls.
  if (ctlColor == CTLCOLOR_STATIC && id >= 1067 && id <= 1120) {
    dc->SetTextColor(id == 1067 || id == 1118 ? 0xFFFFFF : 0xB4AFB0);
    return static_cast<HBRUSH>(m_brPanel.GetSafeHandle());
  }
  dc->SetTextColor(0xFFFFFF);
  return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}

void Effectedit::SetSwitches(int item) {
  CBrannochApp& app = App();
  // Keeps at most one effect on: item 3 sets the red-blue swap and clears the other seven, and
  // item 0 clears all eight.
  for (int i = 1; i <= 8; ++i) *SwitchOf(app, i) = i == item;
  if (item >= 5) app.m_bSaturationOn = 0;
}

void Effectedit::OnClickList(int item) {
  CBrannochApp& app = App();
  // A click beside the rows can report a negative index; it changes nothing.
  if (item < 0 || item > 8) return;
  if (app.m_bEffectsApplied == 1) {
    orv::editor::Say(kResetFirst);
    ShowLiveSwitches();
    return;
  }
  if (item == 5 && app.m_bWatermarkApplied == 1) {
    orv::editor::Say(app.m_bCropApplied == 1 ? L"Mirror effect will not apply after crop effect."
                                             : L"Mirror effect will not apply after watermark effect.");
    return;
  }
  SetSwitches(item);
  orv::editor::PublishLiveEdits(app);
}

// Fills in the values only. The callers set m_bColourAdjust and add the order entry themselves.
void Effectedit::RecordLive(AllEffectApplied& r) {
  CBrannochApp& app = App();
  r.m_strEditInput = app.m_strPreviewFile;
  // The scales differ: brightness -40 becomes -0.4, contrast 50 becomes 0.5 and saturation 150
  // becomes 1.5, but gamma is divided by 10, so 50 becomes 5.0. A negative contrast, saturation or
  // gamma leaves the record's field as it was.
  r.m_dBrightness = app.m_nBrightness / 100.0;
  if (app.m_nContrast >= 0) r.m_dContrast = app.m_nContrast / 100.0;
  if (app.m_dSaturation >= 0) r.m_dSaturation = app.m_dSaturation / 100.0;
  if (app.m_nGamma >= 0) r.m_dGamma = app.m_nGamma / 10.0;
  r.m_bGray = app.m_bEffectGray;
  r.m_bBlur = app.m_bEffectBlur;
  r.m_bSwapRB = app.m_bEffectSwapRB;
  r.m_bVignette = app.m_bEffectVignette;
  r.m_bMirror = app.m_bEffectMirror;
  r.m_bSepia = app.m_bEffectSepia;
  r.m_bNegate = app.m_bEffectNegative;
  r.m_bEdges = app.m_bEffectLaplacian;
  // The preview applies the saturation only once its slider was moved.
  r.m_dSaturationSet = app.m_bSaturationOn;
}

// Apply acts whenever a value differs from neutral or an effect is on
// (not only once the preview has shown a changed frame).
void Effectedit::OnBnClickedApply() {
  CBrannochApp& app = App();
  AllEffectApplied& r = orv::editor::CurrentRecord(app);
  CString caption;
  m_btnApply.GetWindowText(caption);
  // The caption is the button's state, so changing this text means changing each SetWindowText
  // call that sets it.
  if (caption == L"Apply") {
    // Apply takes what the preview has shown changed.
    if (app.m_bEffectPreviewChanged.load() != 1) return;
    EnableSliders(FALSE);
    m_btnApply.SetWindowText(L"Reset");
    app.m_bEffectsApplied = 1;
    app.m_bEffectsLive = 0;
    r.m_bColourAdjust = 1;
    RecordLive(r);
    // The entry is found again by source path and the word "effect"; Reset removes it with the
    // same pair.
    orv::editor::AppendOrder(app, r.m_strSourcePath, L"effect");
    app.m_bEditsUnchanged = 0;
  } else {
    orv::editor::RemoveFirstOrder(app, r.m_strSourcePath, L"effect");
    // Without this, Apply or OK would still see the old change as pending after the reset.
    app.m_bEffectPreviewChanged = 0;
    app.m_bEditsUnchanged = 0;
    r.m_strEditInput.Empty();
    // The record goes back to zeros, while the live values below go back to the sliders' neutral
    // positions.
    r.m_dBrightness = r.m_dContrast = r.m_dSaturation = r.m_dGamma = r.m_dSaturationSet = 0.0;
    r.m_bColourAdjust = 0;
    r.m_bGray = r.m_bBlur = r.m_bSwapRB = r.m_bVignette = r.m_bMirror = r.m_bSepia = r.m_bNegate = r.m_bEdges = 0;
    EnableSliders(TRUE);
    m_btnApply.SetWindowText(L"Apply");
    app.m_dSaturation = 150;
    app.m_nBrightness = 0;
    app.m_nContrast = 50;
    app.m_nGamma = 50;
    SetSwitches(0);
    app.m_bSaturationOn = 0;
    app.m_bEffectsLive = 1;
    app.m_bEffectsApplied = 0;
    StartSliders();
    for (int i = 1; i <= 8; ++i) m_list.SetItemState(i, 0, LVIS_SELECTED);
  }
  // Published after either branch has finished, so the preview sees the complete new state.
  orv::editor::PublishLiveEdits(app);
  m_btnApply.Invalidate();
}

void Effectedit::OnBnClickedOk() {
  CBrannochApp& app = App();
  AllEffectApplied& r = orv::editor::CurrentRecord(app);
  app.m_bPreviewPlaying = 0;
  app.m_bPreviewEnded = 0;
  // Apply already filled the record; only gamma and the saturation switch are written again here.
  if (app.m_bEffectsApplied == 1) {
    r.m_dGamma = app.m_nGamma / 10.0;
    r.m_dSaturationSet = app.m_bSaturationOn;
  } else if (app.m_bEffectPreviewChanged.load() == 1) {
    // A pending change is applied on the way out.
    app.m_bEffectsLive = 0;
    RecordLive(r);
    r.m_bColourAdjust = 1;
    orv::editor::AppendOrder(app, r.m_strSourcePath, L"effect");
  }
  // The watermark and crop flags belong to other tabs but share this record, so they are copied in
  // before it is stored.
  r.m_bTextMark = app.m_bWatermarkApplied;
  r.m_bCrop = app.m_bCropApplied;
  orv::editor::StoreCurrentRecord(app);
  Watermark::CommitMarkOfFile();
  app.m_bTabOkPressed = 1;
  // Posted rather than sent, so this handler returns before the host acts on the tab.
  if (CWnd* parent = GetParent()) parent->PostMessage(orv::editor::WM_EDITOR_TAB_DONE, kView, 0);
}
