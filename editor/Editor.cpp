#include "editor/Editor.h"

#include <algorithm>

#include "app/BrannochApp.h"
#include "app/frontend.h"
#include "app/preview_view.h"
#include "controls/CBitmapSlider.h"
#include "editor/AudioVolume.h"
#include "editor/CropEdit.h"
#include "editor/Effectedit.h"
#include "editor/Overlay.h"
#include "editor/Subtile.h"
#include "editor/Trim.h"
#include "editor/Watermark.h"
#include "editor/boxes.h"
#include "editor/tab_common.h"
#include "editor/trim_segments.h"
#include "platform/afx/afx_msgmap.h"
#include "player/player.h"

namespace {

constexpr COLORREF kBackground = 0x6C6060;
constexpr COLORREF kTopBar = 0x382423;
constexpr COLORREF kTitleText = 0x7D6867;
constexpr COLORREF kStrip = 0x5C5252;
constexpr COLORREF kTabText = 0x9C9798;
constexpr COLORREF kCurrentTab = 0xE57E00;
constexpr COLORREF kCurrentTabText = 0xFFFFFF;

bool AnyApplied(const CBrannochApp& app) {
  return app.m_bCropApplied == 1 || app.m_bEffectsApplied == 1 || app.m_bWatermarkApplied == 1 ||
         app.m_bSubtitleApplied == 1 || app.m_bAudioApplied == 1 || app.m_bOverlayApplied == 1;
}

std::atomic<int32_t>* TabFlag(CBrannochApp& app, int tab) {
  std::atomic<int32_t>* flags[7] = {&app.m_bTrimTabActive,     &app.m_bCropTabActive,     &app.m_bEffectsTabActive,
                                    &app.m_bWatermarkTabActive, &app.m_bSubtitleTabActive, &app.m_bAudioTabActive,
                                    &app.m_bOverlayTabActive};
  return flags[tab];
}

// Creates a tab page as a child of the editor; null when its template is missing.
template <class Tab>
Tab* CreateTab(CWnd* editor) {
  auto* tab = new Tab(editor);
  if (!tab->Create(Tab::IDD, editor)) {
    delete tab;
    return nullptr;
  }
  return tab;
}

template <class Tab>
void DestroyTab(Tab*& tab) {
  if (!tab) return;
  if (tab->GetSafeHwnd()) tab->DestroyWindow();
  delete tab;
  tab = nullptr;
}

}  // namespace

IMPLEMENT_DYNAMIC(Editor, CDialogEx)

BEGIN_MESSAGE_MAP(Editor, CDialogEx)
  ON_STN_CLICKED(1031, OnStnClickedTrim)
  ON_STN_CLICKED(1032, OnStnClickedCrop)
  ON_STN_CLICKED(1034, OnStnClickedEffects)
  ON_STN_CLICKED(1035, OnStnClickedWatermark)
  ON_STN_CLICKED(1036, OnStnClickedSubtitle)
  ON_STN_CLICKED(1038, OnStnClickedAudio)
  ON_STN_CLICKED(1037, OnStnClickedOverlay)
  ON_BN_CLICKED(1033, OnBnClickedClose)
  ON_WM_CTLCOLOR()
  ON_WM_LBUTTONDOWN()
  ON_WM_NCPAINT()
  ON_WM_PAINT()
  ON_MESSAGE(orv::editor::WM_EDITOR_TAB_DONE, OnTabDone)
  ON_MESSAGE(WM_EDITOR_RESERVED, OnEditorReserved)
END_MESSAGE_MAP()

Editor::Editor(CWnd* parent) : CDialogEx(IDD, parent) {}

Editor::~Editor() { DestroyTabs(); }

INT_PTR Editor::OpenForFile(const CString& path, CWnd* parent) {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0 || path.IsEmpty()) return -1;
  app.m_strPreviewFile = path;
  app.m_strWatermarkSource = path;
  app.m_stEditedScratch.m_strSourcePath = path;
  app.m_arrTrimSegments.RemoveAll();
  app.m_bTrimSaved = 0;
  app.m_bTrimTabReopened = 0;
  app.m_nCurrentView.store(0);
  // The editor starts from this file's stored edits, or from nothing: no
  // live field of the file edited before survives. Opened again on a file
  // whose applied edits are stored, closing without a change asks only
  // whether to close, and keeps them as stored.
  orv::editor::LoadStoredEdits(app, path);
  CBrannochFrontEnd probe;
  probe.ProbeFileInfo(app.m_strPreviewFile);
  Editor editor(parent);
  editor.m_stStoredAtOpen = orv::editor::TakeStoredRecords(app);
  editor.m_strWorkingAtOpen = app.m_strPreviewFile;
  app.m_pEditorDlg = &editor;
  const INT_PTR result = editor.DoModal();
  app.m_pEditorDlg = nullptr;
  return result;
}

void Editor::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  DDX_Control(dx, 1033, m_btnClose);
  DDX_Control(dx, 1106, m_stcTopBar);
  DDX_Control(dx, 1201, m_stcTitle);
  DDX_Control(dx, 1083, m_stcTabStrip);
  DDX_Control(dx, 1030, m_edtTabHost);
  for (int i = 0; i < 7; ++i) DDX_Control(dx, kTabLabels[i], m_stcTabs[i]);
}

BOOL Editor::OnInitDialog() {
  CDialogEx::OnInitDialog();
  CBrannochApp& app = App();
  m_brBackground.CreateSolidBrush(kBackground);
  SetBackgroundColor(kBackground);
  app.m_bCropLive = 0;
  app.m_bTabOkPressed = 0;
  m_stcTopBar.SetBackgroundColor(kTopBar);
  m_stcTitle.SetBackgroundColor(kTopBar);
  m_stcTitle.SetTextColor(kTitleText);
  m_stcTitle.SetTextFont(L"Arial", 9);
  m_stcTitle.SetBold(TRUE);
  m_stcTabStrip.SetBackgroundColor(kStrip);
  for (CXColorStatic& label : m_stcTabs) {
    label.SetTextFont(L"Arial", 10);
    label.SetBold(TRUE);
  }
  m_btnClose.LoadNormalImage(196, L"PNG");
  for (int i = 0; i < 7; ++i) TabFlag(app, i)->store(0);
  SwitchTab(0);
  return TRUE;
}

void Editor::ColourLabels(int current) {
  for (int i = 0; i < 7; ++i) {
    m_stcTabs[i].SetBackgroundColor(i == current ? kCurrentTab : kStrip);
    m_stcTabs[i].SetTextColor(i == current ? kCurrentTabText : kTabText);
  }
}

void Editor::DestroyTabs() {
  CBrannochApp& app = App();
  DestroyTab(app.m_pTrimDlg);
  DestroyTab(app.m_pCropDlg);
  DestroyTab(app.m_pEffectsDlg);
  DestroyTab(app.m_pWatermarkDlg);
  DestroyTab(app.m_pSubtitleDlg);
  DestroyTab(app.m_pAudioDlg);
  DestroyTab(app.m_pOverlayDlg);
}

// Pending segments before leaving the Trim tab: Yes saves them and stays,
// No drops them. True when the switch may go on.
bool Editor::AskToKeepSegments() {
  CBrannochApp& app = App();
  if (app.m_arrTrimSegments.GetSize() == 0 || app.m_bTrimSaved != 0) return true;
  if (orv::editor::Ask(L"Do you want to save the changes?", orv::editor::kSavingTitle, true)) {
    // Only a finished save marks the segments saved: a cancelled destination asks again.
    if (app.m_pTrimDlg) app.m_pTrimDlg->OnBnClickedSave();
    return false;
  }
  app.m_bTrimSaveJob = 0;
  app.m_arrTrimSegments.RemoveAll();
  return true;
}

void Editor::SwitchTab(int tab) {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0) return;
  if (tab != 0 && !AskToKeepSegments()) return;
  if (TabFlag(app, tab)->load() == 1) return;
  app.m_bTabNeedsRepaint = 1;
  if (tab == 1) app.m_arrTrimSegments.RemoveAll();
  Invalidate();
  for (int i = 0; i < 7; ++i) TabFlag(app, i)->store(i == tab ? 1 : 0);
  app.m_bTrimTabShown.store(tab == 0 ? 1 : 0);
  if (tab != 0) app.m_bTrimStripShown.store(0);
  app.m_bCropLive = 0;
  app.m_bEffectsLive = 0;
  app.m_bWatermarkEditing = 0;
  app.m_bOverlayLive = 0;
  delete app.m_pTracker;
  app.m_pTracker = nullptr;
  if (CWnd* host = GetDlgItem(1030)) {
    CRect r;
    host->GetWindowRect(&r);
    app.m_rcEditorTabHost = r;
  }
  ColourLabels(tab);
  // A playing preview pauses for the next tab instead of stopping.
  orv::editor::TabSwitch keepPreview;
  DestroyTabs();
  if (tab == 0) app.m_bTrimTabReopened = app.m_nCurrentView.load() != 0 ? 1 : 0;
  if (tab == 4) app.m_bDropButtonLightBorder = 1;
  if (tab == 6) app.m_strBrowsedMedia.Empty();
  app.m_nCurrentView.store(tab + 1);
  m_nCurrentTab = tab;
  switch (tab) {
    case 0: app.m_pTrimDlg = CreateTab<Trim>(this); break;
    case 1: app.m_pCropDlg = CreateTab<CropEdit>(this); break;
    case 2: app.m_pEffectsDlg = CreateTab<Effectedit>(this); break;
    case 3: app.m_pWatermarkDlg = CreateTab<Watermark>(this); break;
    case 4: app.m_pSubtitleDlg = CreateTab<Subtile>(this); break;
    case 5: app.m_pAudioDlg = CreateTab<AudioVolume>(this); break;
    case 6: app.m_pOverlayDlg = CreateTab<Overlay>(this); break;
    default: break;
  }
  // The labels took their colours at once; the window repaints under them
  // now, so they repaint after it.
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void Editor::OnStnClickedTrim() { SwitchTab(0); }
void Editor::OnStnClickedCrop() { SwitchTab(1); }
void Editor::OnStnClickedEffects() { SwitchTab(2); }
void Editor::OnStnClickedWatermark() { SwitchTab(3); }
void Editor::OnStnClickedSubtitle() { SwitchTab(4); }
void Editor::OnStnClickedAudio() { SwitchTab(5); }
void Editor::OnStnClickedOverlay() { SwitchTab(6); }

void Editor::CommitEditedFile() {
  CBrannochApp& app = App();
  app.m_stEditedScratch.m_strEditedPath = app.m_strPreviewFile;
  for (INT_PTR i = 0; i < app.m_arrEditedFiles.GetSize(); ++i) {
    if (app.m_arrEditedFiles[i].m_strSourcePath == app.m_stEditedScratch.m_strSourcePath) {
      app.m_arrEditedFiles.RemoveAt(i);
      break;
    }
  }
  app.m_arrEditedFiles.Add(app.m_stEditedScratch);
  // The conversion finds a file's record and its mark's pre-pass by the file
  // it reads: every edit of this file names the working file stored above,
  // whichever tab applied it and whatever job made a newer working file since.
  const CString& source = app.m_stEditedScratch.m_strSourcePath;
  const CString& edited = app.m_stEditedScratch.m_strEditedPath;
  if (app.m_stCurrentEffects.m_strSourcePath == source) app.m_stCurrentEffects.m_strEditInput = edited;
  for (INT_PTR i = 0; i < app.m_arrFileEffects.GetSize(); ++i)
    if (app.m_arrFileEffects[i].m_strSourcePath == source) app.m_arrFileEffects[i].m_strEditInput = edited;
  for (INT_PTR i = 0; i < app.m_arrWatermarkFiles.GetSize(); ++i)
    if (app.m_arrWatermarkFiles[i].m_strSourcePath == source) app.m_arrWatermarkFiles[i].m_strEditedPath = edited;
}

void Editor::OnBnClickedClose() {
  CBrannochApp& app = App();
  app.m_bEditorSaveQuestion = 0;
  app.m_nEditorCloseKind = 0;
  if (app.m_bBusy.load() != 0) return;

  auto finish = [&] {
    player_stop();
    app.m_bPreviewPlaying.store(0);
    // A preview that ran to its end leaves nothing to stop; one still running
    // was stopped by the user.
    if (app.m_bPreviewEnded.load() == 1) {
      app.m_bPreviewEnded.store(0);
      app.m_bPreviewStopRequested.store(0);
    } else {
      app.m_bPreviewStopRequested.store(1);
    }
    app.m_bRowThumbnailDraw = 0;
    if (app.m_bCloseAfterApply == 0) app.m_vecJobs.clear();
    DestroyTabs();
    app.m_nCurrentView.store(10);
    app.m_bCropLive = 0;
    app.m_bTrimStripShown.store(0);
    app.m_bMainNeedsRepaint = 1;
    EndDialog(IDCANCEL);
  };
  if (app.m_bTabOkPressed == 1) {
    CommitEditedFile();
    app.m_bTabOkPressed = 0;
    finish();
    return;
  }

  // What changed since the editor opened: an Apply or Reset, or a new
  // working file (a Trim Delete). A file opened with stored edits counts as
  // changed only when its record differs from the one it opened with.
  const bool applied = AnyApplied(app) && app.m_bEditsUnchanged == 0;
  const bool cut = app.m_strPreviewFile != m_strWorkingAtOpen;
  const bool pendingSegments = app.m_arrTrimSegments.GetSize() > 0 && app.m_bTrimSaved == 0;
  int kind = 4;
  if (applied || cut)
    kind = 1;
  else if (app.m_bHadStoredEdits == 1)
    kind = orv::editor::SameEdits(app.m_stCurrentEffects, app.m_stEffectsAtOpen) ? 2 : 3;
  const bool save = kind == 1 || kind == 3 || pendingSegments;
  app.m_bEditorSaveQuestion = save ? 1 : 0;
  app.m_nEditorCloseKind = kind;
  const wchar_t* question = save ? L"Do you want to save changes and close the Editor?"
                                 : L"Do you want to close the Editor?";
  if (!orv::editor::Ask(question, orv::editor::kCloseEditorTitle)) {
    if (!save) return;  // "No" to "close?" keeps the editor open
    // "No" to the save question closes without saving.
    app.m_bCropApplied = app.m_bEffectsApplied = app.m_bWatermarkApplied = 0;
    app.m_bSubtitleApplied = app.m_bAudioApplied = app.m_bOverlayApplied = 0;
    app.m_arrTrimSegments.RemoveAll();
    if (app.m_nEditorCloseKind == 3) app.m_nEditorCloseKind = 0;
    // No keeps what was stored before: a tab's Apply or Reset changed the
    // file's records since the editor opened.
    orv::editor::RestoreStoredRecords(app, m_stStoredAtOpen);
    finish();
    return;
  }
  if (pendingSegments && app.m_pTrimDlg) {
    // Keep the segments: save them first; Close is pressed again once saved.
    app.m_pTrimDlg->OnBnClickedSave();
    return;
  }
  delete app.m_pTracker;
  app.m_pTracker = nullptr;
  // Yes stores every applied edit as the tabs' OK does; a stored file whose
  // edits were reset stores the record as it now stands.
  if (applied)
    CommitEdits();
  else if (kind == 3)
    CommitStoredEdits();
  if (applied || kind == 3 || cut) CommitEditedFile();
  finish();
}

void Editor::CommitEdits() {
  if (AnyApplied(App())) CommitStoredEdits();
}

void Editor::CommitStoredEdits() {
  CBrannochApp& app = App();
  AllEffectApplied& r = orv::editor::CurrentRecord(app);
  app.m_bPreviewPlaying = 0;
  app.m_bPreviewEnded = 0;
  r.m_strEditInput = app.m_strPreviewFile;
  if (app.m_bCropApplied == 1) {
    r.m_nSavedCropLeft = app.m_rcCrop.left;
    r.m_nSavedCropTop = app.m_rcCrop.top;
    r.m_nSavedCropRight = app.m_rcCrop.right;
    r.m_nSavedCropBottom = app.m_rcCrop.bottom;
    CropEdit::RecordLiveTurns(r);
  }
  if (app.m_bEffectsApplied == 1 && app.m_nGamma >= 0) r.m_dGamma = app.m_nGamma / 10.0;
  r.m_dSaturationSet = app.m_bSaturationOn;
  orv::editor::StoreCurrentRecord(app);
  // The watermark entry and its pre-pass, or none for this file.
  Watermark::CommitMarkOfFile();
  app.m_bEditsUnchanged = 0;
  app.m_bCropApplied = app.m_bEffectsApplied = app.m_bWatermarkApplied = 0;
  app.m_bSubtitleApplied = app.m_bAudioApplied = app.m_bOverlayApplied = 0;
}

LRESULT Editor::OnEditorReserved(WPARAM, LPARAM) { return 0; }

// A tab's OK stored its edits: the editor closes without asking. A notice
// from a tab that is no longer the current one is stale.
LRESULT Editor::OnTabDone(WPARAM view, LPARAM) {
  CBrannochApp& app = App();
  if (static_cast<int>(view) != m_nCurrentTab + 1 || app.m_nCurrentView.load() != static_cast<int>(view)) return 0;
  app.m_bTabOkPressed = 1;
  OnBnClickedClose();
  return 0;
}

void Editor::OnPaint() {
  CPaintDC dc(this);
  CBrannochApp& app = App();
  // The pictures repaint from the snapshots the preview last wrote.
  const int view = app.m_nCurrentView.load();
  if ((app.m_bPreviewPlaying.load() == 1 || app.m_bPreviewEnded.load() == 1) && view <= 8) {
    ShowPreviewSnapshots(view);
    if (view == 1 && app.m_bTrimStripShown.load() == 1 && app.m_picTrimStrip.GetSafeHwnd())
      app.m_picTrimStrip.ShowPicture(TrimStripImagePath());
  }
  // The crop tab's tracker starts over the whole original picture.
  if (app.m_nCurrentView.load() != CropEdit::kView || app.m_pTracker || !app.m_bCropLive ||
      !app.m_picCropOriginal.GetSafeHwnd())
    return;
  CRect r = CropEdit::WholePicture();
  app.m_rcSelection = CropEdit::FullFrame();
  app.m_pTracker = new CRectTracker(&r, CRectTracker::solidLine | CRectTracker::resizeInside);
  app.m_pTracker->m_nHandleSize = 16;
  app.m_picCropOriginal.Invalidate(FALSE);
}

void Editor::OnCancel() { OnBnClickedClose(); }

BOOL Editor::PreTranslateMessage(MSG* msg) {
  // No pumping here: the modal loop serves the messages, and a pumped tab
  // click could destroy the tab whose own filter is running.
  if (msg->message == WM_KEYDOWN && !IsSliderKey(msg)) {
    switch (msg->wParam) {
      case VK_RETURN:
      case VK_ESCAPE:
      case VK_SPACE:
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
        return TRUE;
      default:
        break;
    }
  }
  return CDialogEx::PreTranslateMessage(msg);
}

HBRUSH Editor::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  CDialogEx::OnCtlColor(dc, wnd, ctlColor);
  return m_brBackground;
}

void Editor::OnLButtonDown(UINT flags, CPoint point) {
  if (App().m_bBusy.load() == 0)
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
  CDialogEx::OnLButtonDown(flags, point);
}
