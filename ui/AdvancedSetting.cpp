/*
 * Lets the user choose output format, codecs, bitrate, size or target device, for all files or for
 * one, and shows the choice on the file rows. The Open functions note the app's settings and run
 * the dialog modally, and OnInitDialog builds the controls for the current mode (1 mobile, 2
 * video, 3 audio) and tab (1 presets, 0 advanced). Drop lists are made on demand and kept by
 * control id, and their captions are the working choice. A pick changes m_stOutputSettings at
 * once; OnBnClickedOk reads the captions again, stores the result and updates the rows, while
 * closing makes the Open function put the old settings back.
 */
#include "ui/AdvancedSetting.h"

#include <future>
#include <vector>

#include "app/BrannochApp.h"
#include "app/control_ids.h"
#include "app/frontend.h"
#include "app/frontend_codecs.h"
#include "app/probe.h"
#include "controls/CDropList.h"
#include "controls/CListCtrlCustom.h"
#include "platform/afx/afx_msgmap.h"
#include "platform/sys/paths.h"
#include "ui/DlgList.h"
#include "ui/dialog_helpers.h"

namespace cat = orv::catalogue;

namespace {

// COLORREF holds its bytes as 0x00BBGGRR, so these read backwards from web colours: kSelectedTab
// 0xE57E00 is red 0, green 126, blue 229, a strong blue.
constexpr COLORREF kBackground = 0x6C6060;
constexpr COLORREF kBand = 0x382423;
constexpr COLORREF kTitleText = 0x7D6867;
constexpr COLORREF kTabBand = 0x5C5252;
constexpr COLORREF kLabelText = 0x9C9798;
constexpr COLORREF kHeaderText = 0xDCAD7A;
constexpr COLORREF kSelectedTab = 0xE57E00;
constexpr COLORREF kListFace = 0x423838;
constexpr COLORREF kItemText = 0xB4AFB0;

constexpr int kSizeTextId = 1060;
constexpr int kOkId = 3;  // the template's OK, not IDOK

// rect is left, top, right, bottom here, so {175, 210, 420, 242} is 245 wide and 32 high.
// maxHeight applies when Make is called with 0.
struct ListPlace {
  int id;
  RECT rect;
  int maxHeight;
};
// Several lists share one place: 1260, 1262 and 1198 all sit at 175, 210, and 1261, 1263 and 1200
// at 550, 210. Whoever shows one of them has to hide the others first, or they cover each other.
constexpr ListPlace kPlaces[] = {
    {1260, {175, 210, 420, 242}, 100}, {1261, {550, 210, 795, 242}, 200}, {1262, {175, 210, 420, 242}, 300},
    {1263, {550, 210, 795, 242}, 100}, {1275, {550, 130, 795, 162}, 300}, {1198, {175, 210, 420, 242}, 140},
    {1200, {550, 210, 795, 242}, 120}, {1199, {175, 258, 420, 290}, 100}, {1265, {550, 258, 795, 290}, 100},
    {1266, {175, 352, 420, 384}, 120}, {1267, {550, 352, 795, 384}, 100}, {1268, {175, 398, 420, 430}, 100},
    {1269, {550, 398, 795, 430}, 100},
};

// Audio part of the Advanced Settings tab: (x, y, w, h) per mode group.
struct AudioPlace {
  // Both RECTs hold x, y, width and height, unlike ListPlace: right and bottom are sizes, and
  // ApplyAudioLayout hands them to MoveWindow as they are.
  int id;
  RECT video;  // Mobile Device and Video
  RECT audio;
};
// Audio mode hides the video lists, so its column moves up by 138 to 143 pixels into the space
// they leave; list 1266 goes from y 355 to 213.
constexpr AudioPlace kAudioLayout[] = {
    {1183, {27, 325, 147, 20}, {27, 182, 147, 20}},   {1178, {53, 360, 55, 16}, {53, 219, 55, 16}},
    {1179, {455, 360, 55, 16}, {455, 219, 55, 16}},   {1180, {53, 405, 90, 16}, {53, 267, 90, 16}},
    {1181, {455, 405, 55, 16}, {455, 267, 55, 16}},   {1266, {175, 355, 245, 30}, {175, 213, 245, 30}},
    {1267, {550, 355, 245, 30}, {550, 213, 245, 30}}, {1268, {175, 400, 245, 30}, {175, 260, 245, 30}},
    {1269, {550, 400, 245, 30}, {550, 260, 245, 30}},
};

// Each id listed here gets a CXColorStatic in DoDataExchange. Code that dereferences m_labels[id]
// without a check relies on the id being in this table.
constexpr int kLabelIds[] = {1240, 1123, 1174, 1173, 1172, 1126, 1124, 1128, 1182, 1127, 1125, 1274, 1175,
                             1177, 1183, 1178, 1179, 1180, 1181, 1237, 1238, 1239, 1241, 1242, 1243};
constexpr int kAdvancedLabels[] = {1175, 1177, 1178, 1179, 1180, 1181, 1183, 1274};
constexpr int kVideoLists[] = {1198, 1200, 1199, 1265};
constexpr int kAudioLists[] = {1266, 1267, 1268, 1269};
constexpr int kAdvancedLists[] = {1275, 1198, 1200, 1199, 1265, 1266, 1267, 1268, 1269};

// These opening lists are what CreateAdvancedLists puts in first; FillCodecLists then replaces
// them at the end of OnInitDialog when the catalogue knows the format.
constexpr const wchar_t* kOpeningVideoCodecs[] = {L"MPEG-4", L"H264"};
constexpr const wchar_t* kOpeningAudioCodecs[] = {L"mp3", L"aac"};
constexpr const wchar_t* kLaterVideoCodecs[] = {L"Auto", L"MPEG-4", L"H264"};
constexpr const wchar_t* kVideoModeAudioCodecs[] = {L"Auto", L"ac3", L"aac"};
constexpr const wchar_t* kAudioModeAudioCodecs[] = {L"Auto", L"mp3"};
constexpr const wchar_t* kAudioModeAudioCodecsAgain[] = {L"Auto", L"MP3"};

CString TextOf(const CWnd* wnd) {
  CString text;
  if (wnd && wnd->GetSafeHwnd()) wnd->GetWindowText(text);
  return text;
}

// The size estimates of the rows, probed on worker threads while the
// dialog keeps painting; at most one message for the files that fail.
void EstimateRows(std::vector<std::pair<HWND, CString>> rows, const AdvancedSet& choice, long long audioKbps) {
  if (rows.empty()) return;
  CBrannochApp& app = App();
  // probes[i] belongs to rows[i], which is how a result finds its row again. Each probe gets a
  // thread of its own through std::launch::async, with its own copy of the request.
  std::vector<std::future<orv::probe::SizeEstimate>> probes;
  for (const auto& [panel, path] : rows) {
    orv::probe::EstimateRequest request;
    request.path = path;
    request.quality = choice.m_strQuality;
    request.resolution = choice.m_strResolution;
    request.format = choice.m_strFormat;
    request.audioBitrateKbps = audioKbps;
    probes.push_back(std::async(std::launch::async, orv::probe::EstimateOutputSizeOf, request));
  }
  bool noStreamInfo = false;
  for (std::size_t i = 0; i < probes.size(); ++i) {
    // Polls with a zero wait, paints, then sleeps until a paint or sent message arrives or 10 ms
    // pass. Only WM_PAINT is taken from the queue, so clicks and keys stay there and cannot start
    // a handler while the estimates are pending.
    while (probes[i].wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      MSG msg;
      while (::PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) ::DispatchMessage(&msg);
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_PAINT | QS_SENDMESSAGE);
    }
    const orv::probe::SizeEstimate e = probes[i].get();
    // The status decides how much is written. Unreadable and NoStreamInfo leave the app's info
    // fields alone, NoStreams and DecoderFailed give the name and perhaps the resolution, and the
    // rest also give time, duration and bitrate. With several rows the fields end up holding the
    // values of the last row that supplied them.
    if (e.status == orv::probe::EstimateStatus::NoStreamInfo) noStreamInfo = true;
    if (e.status == orv::probe::EstimateStatus::NoStreams) app.m_bProbeFailed = 1;
    if (e.status == orv::probe::EstimateStatus::Unreadable || e.status == orv::probe::EstimateStatus::NoStreamInfo)
      continue;
    app.m_strInfoName = e.name;
    if (!e.resolutionText.IsEmpty()) app.m_strInfoResolution = e.resolutionText;
    if (e.status == orv::probe::EstimateStatus::NoStreams || e.status == orv::probe::EstimateStatus::DecoderFailed)
      continue;
    app.m_strInfoTime = e.timeText;
    app.m_strInfoDuration = e.durationText;
    app.m_nDuration = e.seconds;
    app.m_llVideoBitrate = e.videoBitrateKbps;
    if (!e.size) continue;  // no audio: the row keeps its own size text
    app.m_strInfoSize = *e.size;
    ::SetDlgItemText(rows[i].first, kSizeTextId, e.size->GetString());
    DlgList::FitInfoIcons(rows[i].first);
  }
  if (noStreamInfo) ShowFailure(L"Couldn't find stream information.");
}

}  // namespace

IMPLEMENT_DYNAMIC(AdvancedSetting, CDialogEx)

BEGIN_MESSAGE_MAP(AdvancedSetting, CDialogEx)
  ON_BN_CLICKED(kOkId, OnBnClickedOk)
  ON_WM_CTLCOLOR()
  ON_BN_CLICKED(1000, OnBnClickedClose)
  ON_BN_CLICKED(IDCANCEL, OnBnClickedClose)
  ON_STN_CLICKED(1173, OnStnClickedDefaultPresets)
  ON_STN_CLICKED(1172, OnStnClickedAdvancedSettings)
  ON_BN_CLICKED(1134, OnBnClickedMobileDevice)
  ON_BN_CLICKED(1135, OnBnClickedVideo)
  ON_BN_CLICKED(1136, OnBnClickedAudio)
  ON_MESSAGE(WM_DROPLIST_SELECT, OnDropListSelect)
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

AdvancedSetting::AdvancedSetting(CWnd* parent) : CDialogEx(IDD, parent) {}

AdvancedSetting::~AdvancedSetting() = default;

namespace {

// Runs the dialog for both entry points and settles what remains of the choice afterwards. Returns
// -1 without opening anything while the app is busy.
INT_PTR OpenOutputFormat(bool perFile, const CString& path) {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0) return -1;
  // What the dialog may change before OK: put back unless the choice is stored.
  const AdvancedSet snapshot = app.m_stOutputSettings;
  const CString format = app.m_strOutputFormat;
  const long long audioBitrate = app.m_llAudioBitrate;
  // Mode and key have to be set before DoModal, because RestoreSelections reads them while the
  // dialog opens and UpdateRows reads them on OK.
  app.m_bFileSettingsMode = perFile ? 1 : 0;
  // Keyed by the full path: two files of one name are two files.
  app.m_strSettingsFileKey = perFile ? path : CString();
  app.m_bOutputSettingsSaved = 0;
  AdvancedSetting dlg;
  const INT_PTR result = dlg.DoModal();
  // The dialog's result cannot tell OK from close, since both end with IDOK; only this flag, set
  // at the end of OnBnClickedOk, says that the choice was stored.
  const bool stored = app.m_bOutputSettingsSaved == 1;
  // Three outcomes: a closed dialog puts everything back, OK for one file puts the global choice
  // back in place, and OK for all files leaves the new settings standing. The output mode and tab
  // are not part of the snapshot.
  if (!stored) {
    app.m_stOutputSettings = snapshot;
    app.m_strOutputFormat = format;
    app.m_llAudioBitrate = audioBitrate;
  } else if (perFile) {
    // Files without a choice of their own keep converting with the global one.
    app.m_stOutputSettings = app.m_arrGlobalSettings.GetSize() > 0 ? app.m_arrGlobalSettings[0] : snapshot;
    app.m_strOutputFormat = format;
    app.m_llAudioBitrate = audioBitrate;
  }
  app.m_bFileSettingsMode = 0;
  return result;
}

}  // namespace

INT_PTR AdvancedSetting::OpenForAllFiles() { return OpenOutputFormat(false, CString()); }

INT_PTR AdvancedSetting::OpenForFile(const CString& path) { return OpenOutputFormat(true, path); }

// Null means the list has not been made yet. Callers use this both as a guard and as the test for
// whether a tab has been built.
CDropButton* AdvancedSetting::List(int id) const {
  const auto it = m_lists.find(id);
  return it == m_lists.end() ? nullptr : it->second.get();
}

// The base class's OnInitDialog runs this, so the labels exist only after that call. It may run
// again on a later UpdateData; the null check then keeps the object already attached to the window
// instead of replacing it.
void AdvancedSetting::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  DDX_Control(dx, 1000, m_btnClose);
  DDX_Control(dx, kOkId, m_btnOk);
  for (int id : kLabelIds) {
    auto& label = m_labels[id];
    if (!label) label = std::make_unique<CXColorStatic>();
    DDX_Control(dx, id, *label);
  }
}

// Makes a list once and returns the same one afterwards. Caption and height count only on the
// first call, so code that reuses a list sets its caption separately. An id missing from kPlaces
// or a failed creation gives null and stores nothing, and later calls for that id then do nothing.
CDropButton* AdvancedSetting::Make(int id, const CString& caption, int maxHeight) {
  if (CDropButton* existing = List(id)) return existing;
  for (const ListPlace& p : kPlaces) {
    if (p.id != id) continue;
    auto button = std::make_unique<CDropButton>();
    if (!button->CreateDropList(caption, p.rect, this, static_cast<UINT>(id), kListFace, kListFace, kLabelText,
                                0xFFFFFF, nullptr, 0xFFFFFF))
      return nullptr;
    button->SetMaxListHeight(maxHeight > 0 ? maxHeight : p.maxHeight);
    button->SetAutoCaption(false);
    if (CDropList* list = button->GetDropList()) {
      list->SetHighlightColor(kListFace);
      list->SetBackColor(kSelectedTab);
    }
    // A Tab stop of its own, before OK as a user reads the dialog.
    button->ModifyStyle(0, WS_TABSTOP | WS_GROUP);
    // Tab order follows the Z order. The new list goes right after the window that precedes OK,
    // that is, just before OK, so lists made one after another are also reached in that order.
    if (CWnd* ok = GetDlgItem(kOkId))
      if (HWND before = ::GetWindow(ok->GetSafeHwnd(), GW_HWNDPREV))
        ::SetWindowPos(button->GetSafeHwnd(), before, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    CDropButton* raw = button.get();
    m_lists[id] = std::move(button);
    return raw;
  }
  return nullptr;
}

// Replaces the items but leaves the caption, so a caller whose old caption may not be in the new
// items has to set it too. An empty span just clears the list.
void AdvancedSetting::Fill(int id, std::span<const wchar_t* const> items) {
  CDropButton* button = List(id);
  CDropList* list = button ? button->GetDropList() : nullptr;
  if (!list) return;
  while (list->GetCount() > 0) list->DeleteString(0);
  for (const wchar_t* item : items) list->AddGroupItem(item, 0, kItemText, kItemText);
}

void AdvancedSetting::SetCaption(int id, const CString& caption) {
  if (CDropButton* button = List(id)) {
    button->SetWindowText(caption);
    button->Invalidate();
  }
}

// Gives an empty string for a list that was never made, which is why OnBnClickedOk checks List(id)
// before it overwrites a stored field.
CString AdvancedSetting::Caption(int id) const { return TextOf(List(id)); }

// A list that was never made is skipped, so a tab can hide the other tab's lists without knowing
// whether they exist.
void AdvancedSetting::ShowList(int id, bool show) {
  if (CDropButton* button = List(id)) button->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void AdvancedSetting::ShowItem(int id, bool show) {
  if (CWnd* w = GetDlgItem(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void AdvancedSetting::SetText(int id, const wchar_t* text) {
  if (CWnd* w = GetDlgItem(id)) {
    w->SetWindowText(text);
    w->Invalidate();
  }
}

// True marks 1173, the presets tab, as selected and false marks 1172. It uses both labels
// unchecked, so DoDataExchange must have run.
void AdvancedSetting::StyleTabs(bool presets) {
  CXColorStatic& p = *m_labels[1173];
  CXColorStatic& a = *m_labels[1172];
  p.SetBackgroundColor(presets ? kSelectedTab : kTabBand);
  p.SetTextColor(presets ? 0xFFFFFF : kLabelText);
  a.SetBackgroundColor(presets ? kTabBand : kSelectedTab);
  a.SetTextColor(presets ? kLabelText : 0xFFFFFF);
}

// Shrinks the window to half its full height plus 65 and brings OK up with it; a full height of
// 500 becomes 315. The sum starts from m_rcFull, not from the present size, so repeated calls do
// not shrink it further.
void AdvancedSetting::HalfHeight() {
  SetWindowPos(nullptr, 0, 0, m_rcFull.Width(), m_rcFull.Height() / 2 + 65, SWP_NOMOVE | SWP_NOZORDER);
  m_btnOk.MoveWindow(707, 272, 100, 30);
}

void AdvancedSetting::FullHeight() {
  SetWindowPos(nullptr, 0, 0, m_rcFull.Width(), m_rcFull.Height(), SWP_NOMOVE | SWP_NOZORDER);
  m_btnOk.MoveWindow(707, 455, 100, 30);
}

int AdvancedSetting::GetStoredMode(int* tab) { return orv::frontend::StoredModeOf(App(), tab); }

BOOL AdvancedSetting::OnInitDialog() {
  CDialogEx::OnInitDialog();
  CBrannochApp& app = App();
  // Starts from defaults so that nothing of an earlier choice shows through; RestoreSelections
  // fills in the stored one further down. The caller's snapshot is what brings the old values back
  // on close.
  app.m_stOutputSettings = AdvancedSet();
  const bool stored = app.m_arrGlobalSettings.GetSize() > 0 || app.m_arrFileSettings.GetSize() > 0;
  if (stored) {
    int tab = 1;
    const int storedMode = GetStoredMode(&tab);
    // With a stored choice the dialog opens in that choice's mode and tab, and a mode of 0 becomes
    // 1. With nothing stored, the app's present mode and tab are kept.
    app.m_nOutputMode = storedMode == 0 ? 1 : storedMode;
    app.m_nOutputTab = tab;
  }
  const int radios[] = {1134, 1135, 1136};
  for (int i = 0; i < 3; ++i) CheckDlgButton(radios[i], app.m_nOutputMode == i + 1 ? BST_CHECKED : BST_UNCHECKED);

  // The full size has to be taken before HalfHeight, since both height functions compute from it.
  GetWindowRect(&m_rcFull);
  if (app.m_nOutputTab == 1) HalfHeight();

  m_brBackground.CreateSolidBrush(kBackground);
  m_brRadio.CreateSolidBrush(kBackground);
  SetBackgroundColor(kBackground);
  m_btnClose.LoadNormalImage(196, L"PNG");
  m_btnOk.m_crText = 0xFFFFFF;
  for (int id : kLabelIds) {
    CXColorStatic& l = *m_labels[id];
    l.SetBackgroundColor(kBackground);
    l.SetTextColor(kLabelText);
    l.SetTextFont(L"Segoe UI", 10);
  }
  for (int id : {1237, 1238, 1239, 1241, 1242, 1243}) m_labels[id]->SetBackgroundColor(kTabBand);
  // Labels 1237 to 1239 belong to the advanced tab and 1241 to 1243 to the presets tab. Each
  // switch shows one trio and hides the other; the dialog is first set up as presets and turned
  // over below if the advanced tab is wanted.
  for (int id : {1237, 1238, 1239}) ShowItem(id, false);
  app.m_bDropButtonLightBorder = 1;
  StyleTabs(true);
  m_labels[1240]->SetBackgroundColor(kBand);
  m_labels[1174]->SetBackgroundColor(kTabBand);
  m_labels[1123]->SetBackgroundColor(kBand);
  m_labels[1123]->SetTextColor(kTitleText);
  m_labels[1182]->SetTextColor(kHeaderText);
  m_labels[1183]->SetTextColor(kHeaderText);
  SetText(1127, L"Select Mobile");
  SetText(1125, L"Device");
  for (int id : kAdvancedLabels) ShowItem(id, false);
  SendBandsBehind(this, {1240, 1174});

  if (app.m_nOutputTab == 1) {
    ShowPresetLists(app.m_nOutputMode);
  } else {
    FullHeight();
    for (int id : {1237, 1238, 1239}) ShowItem(id, true);
    for (int id : {1241, 1242, 1243}) ShowItem(id, false);
    for (int id : kAdvancedLabels) ShowItem(id, true);
    StyleTabs(false);
    SetText(1127, L"Codec");
    SetText(1125, L"Frame Rate");
    CreateAdvancedLists(true);
    // The audio labels move with their lists, in every mode: left at their
    // template places they stood beside the wrong lists.
    ApplyAudioLayout(app.m_nOutputMode == 3);
    // CreateAdvancedLists fills 1275 with video formats in every mode but mobile, so audio mode
    // has to swap in its own formats and caption here.
    if (app.m_nOutputMode == 3) {
      ShowAdvancedVideo(false);
      Fill(1275, cat::AudioFormats());
      SetCaption(1275, L"MP3");
    }
  }
  if (stored) RestoreSelections();
  // Comes after RestoreSelections because it reads the restored format caption. False keeps the
  // restored codec captions while the items are matched to the format.
  if (List(1275)) FillCodecLists(Caption(1275), false);
  SetDefID(kOkId);  // Return is OK, which is not IDOK here
  return TRUE;
}

// Builds the nine lists of the advanced tab. When they are made as the dialog opens, frame rate
// starts at 25 and channels at 2; made later by a click on the tab, both start at Auto and the
// codec lists offer Auto as well.
void AdvancedSetting::CreateAdvancedLists(bool atOpening) {
  const int mode = App().m_nOutputMode;
  Make(1275, L"MP4", 0);
  Fill(1275, mode == 1 ? cat::MobileFormats() : cat::VideoFormats());
  Make(1198, L"Auto", 0);
  if (atOpening)
    Fill(1198, kOpeningVideoCodecs);
  else
    Fill(1198, kLaterVideoCodecs);
  Make(1200, atOpening ? L"25" : L"Auto", 0);
  Fill(1200, cat::FrameRates());
  Make(1199, L"Same as source", 0);
  Fill(1199, cat::Resolutions());
  Make(1265, L"Same as source", 0);
  Fill(1265, cat::Qualities());
  Make(1266, L"Auto", 0);
  if (atOpening)
    Fill(1266, kOpeningAudioCodecs);
  else if (mode == 3)
    Fill(1266, kAudioModeAudioCodecs);
  else
    Fill(1266, kVideoModeAudioCodecs);
  Make(1267, L"Auto", 0);
  Fill(1267, cat::Bitrates());
  Make(1268, L"Auto", 0);
  Fill(1268, cat::SampleRates());
  Make(1269, atOpening ? L"2" : L"Auto", 0);
  Fill(1269, cat::Channels());
  if (!atOpening) m_bAdvancedCreatedLater = true;
}

// Matches the codec lists to a format. After a pick (atPick) the codec captions are reset, because
// the old codec may not suit the new format; at opening they stay, because they show the stored
// choice. For an unknown format, opening changes nothing, while a pick empties the audio codecs in
// audio mode and the video codecs otherwise.
void AdvancedSetting::FillCodecLists(const CString& format, bool atPick) {
  if (App().m_nOutputMode == 3) {
    const cat::Items items = cat::CodecsOfAudioFormat(format);
    if (!atPick && items.empty()) return;
    Fill(1266, items);
    if (atPick) SetCaption(1266, L"Auto");
    return;
  }
  const cat::VideoFormatCodecs* row = cat::CodecsOfVideoFormat(format);
  if (!row) {
    if (atPick) Fill(1198, {});
    return;
  }
  Fill(1198, row->videoItems);
  Fill(1266, atPick ? row->audioItems : row->audioItemsOpening);
  if (atPick) {
    SetCaption(1198, row->pickCaption);
    SetCaption(1266, L"Auto");
  }
}

void AdvancedSetting::ApplyAudioLayout(bool audioMode) {
  for (const AudioPlace& p : kAudioLayout) {
    const RECT& r = audioMode ? p.audio : p.video;
    // Entries may be lists made at run time or labels from the template. A control that does not
    // exist is skipped, so lists must be made before this call if they are to be moved.
    CWnd* w = List(p.id) ? static_cast<CWnd*>(List(p.id)) : GetDlgItem(p.id);
    if (w) w->MoveWindow(r.left, r.top, r.right, r.bottom);
  }
}

void AdvancedSetting::ShowAdvancedVideo(bool show) {
  for (int id : {1182, 1127, 1125, 1175, 1177}) ShowItem(id, show);
  for (int id : kVideoLists) ShowList(id, show);
}

// Shows the preset lists of a mode with their default captions, so earlier picks in them are
// dropped from view. It leaves m_stOutputSettings alone; at opening, RestoreSelections puts stored
// captions over these defaults.
void AdvancedSetting::ShowPresetLists(int mode) {
  if (mode == 1) {
    ShowList(1262, false);
    ShowList(1263, false);
    const bool first = !List(1260);
    Make(1260, L"Apple", 0);
    Make(1261, L"iPhone X", 0);
    if (first) Fill(1260, cat::Brands());
    SetCaption(1260, L"Apple");
    SetCaption(1261, L"iPhone X");
    Fill(1261, cat::ModelsOf(L"Apple"));
    ShowList(1260, true);
    ShowList(1261, true);
    SetText(1127, L"Select Mobile");
    SetText(1125, L"Device");
    return;
  }
  ShowList(1260, false);
  ShowList(1261, false);
  // The pair 1262 and 1263 serves two modes. In audio mode 1263 offers bitrates, in video mode
  // resolutions, so its caption means nothing without the mode.
  const bool audio = mode == 3;
  SetText(1127, L"Format Type");
  SetText(1125, audio ? L"Bitrate" : L"Resolution");
  Make(1262, audio ? L"MP3" : L"MP4", 0);
  Make(1263, audio ? L"Auto" : L"Same as source", audio ? 140 : 100);
  Fill(1262, audio ? cat::AudioFormats() : cat::VideoFormats());
  Fill(1263, audio ? cat::Bitrates() : cat::Resolutions());
  SetCaption(1262, audio ? L"MP3" : L"MP4");
  SetCaption(1263, audio ? L"Auto" : L"Same as source");
  ShowList(1262, true);
  ShowList(1263, true);
  if (CDropButton* b = List(1263)) b->EnableWindow(TRUE);
  SetText(1182, audio ? L"Advance Audio Formats" : L"Advance Video Formats");
}

void AdvancedSetting::RestoreSelections() {
  CBrannochApp& app = App();
  AdvancedSet& s = app.m_stOutputSettings;
  // Looks for the choice from general to special: the global entry first, then in file mode the
  // file's own entry over it. If only files have entries and the dialog is open for all files, the
  // preset captions just shown are taken instead. s is a reference, so each step writes the app's
  // settings.
  if (app.m_arrGlobalSettings.GetSize() > 0) s = app.m_arrGlobalSettings[0];
  if (app.m_bFileSettingsMode == 1) {
    for (INT_PTR i = 0; i < app.m_arrFileSettings.GetSize(); ++i) {
      if (app.m_arrFileSettings[i].m_strFileName == app.m_strSettingsFileKey) {
        s = app.m_arrFileSettings[i];
        break;
      }
    }
  } else if (app.m_arrGlobalSettings.GetSize() == 0) {
    s.m_strFormat = Caption(1262);
    (app.m_nOutputMode == 3 ? s.m_strBitrate : s.m_strResolution) = Caption(1263);
    s.m_nMode = app.m_nOutputMode;
  }
  const int mode = app.m_nOutputMode;
  if (app.m_nOutputTab == 0) {
    SetCaption(1275, s.m_strFormat);
    // The video lists are hidden in audio mode and keep their captions.
    if (mode != 3) {
      SetCaption(1198, s.m_strVideoCodec);
      SetCaption(1200, s.m_strFrameRate);
      SetCaption(1199, s.m_strResolution);
      SetCaption(1265, s.m_strQuality);
    }
    SetCaption(1266, s.m_strAudioCodec);
    SetCaption(1267, s.m_strBitrate);
    SetCaption(1268, s.m_strSampleRate);
    SetCaption(1269, s.m_strChannel);
    return;
  }
  if (mode == 1) {
    // Brand comes before model because the brand decides which models are listed. A choice without
    // a device gets the first model of its brand.
    if (s.m_strBrand.IsEmpty()) s.m_strBrand = L"Apple";
    SetCaption(1260, s.m_strBrand);
    const cat::Items models = cat::ModelsOf(s.m_strBrand);
    Fill(1261, models);
    if (s.m_strDevice.IsEmpty() && !models.empty()) s.m_strDevice = models.front();
    SetCaption(1261, s.m_strDevice);
  } else if (mode == 2) {
    // The stored format may be of the other kind than the mode. An audio format in video mode
    // shows MP4 and leaves the resolution at its default; in audio mode below, a format that is
    // not audio, such as MP4, is itself changed to MP3.
    if (cat::IsAudioFormat(s.m_strFormat)) {
      SetCaption(1262, L"MP4");
    } else {
      SetCaption(1262, s.m_strFormat);
      SetCaption(1263, s.m_strResolution);
    }
  } else {
    if (!cat::IsAudioFormat(s.m_strFormat)) s.m_strFormat = L"MP3";
    SetCaption(1262, s.m_strFormat);
    SetCaption(1263, s.m_strBitrate);
  }
}

// wParam is the list's control id and index the item picked; an unknown list or an index out of
// range is ignored. The choice goes into the app's settings at once, before OK, and
// OpenOutputFormat undoes it if the dialog is closed.
LRESULT AdvancedSetting::OnDropListSelect(WPARAM wParam, LPARAM index) {
  const int id = static_cast<int>(wParam);
  CDropButton* button = List(id);
  CDropList* list = button ? button->GetDropList() : nullptr;
  if (!list || index < 0 || index >= list->GetCount()) return 0;
  CString text;
  list->GetText(static_cast<int>(index), text);
  SetCaption(id, text);
  CBrannochApp& app = App();
  AdvancedSet& s = app.m_stOutputSettings;
  switch (id) {
    case 1198: s.m_strVideoCodec = text; break;
    case 1200: s.m_strFrameRate = text; break;
    case 1199: s.m_strResolution = text; break;
    case 1265: s.m_strQuality = text; break;
    case 1266: s.m_strAudioCodec = text; break;
    case 1267: s.m_strBitrate = text; break;
    case 1268: s.m_strSampleRate = text; break;
    case 1269: s.m_strChannel = text; break;
    // Takes the text whichever mode is on, so in audio mode this field receives a bitrate.
    case 1263: s.m_strResolution = text; break;
    case 1262:
      app.m_strOutputFormat = text;
      s.m_strFormat = text;
      break;
    case 1275:
      app.m_strOutputFormat = text;
      s.m_strFormat = text;
      FillCodecLists(text, true);
      break;
    // The new brand's first model is only put in the caption here; OnBnClickedOk reads it from
    // there into m_strDevice.
    case 1260: {
      app.m_strOutputFormat = text;
      s.m_strBrand = text;
      s.m_strFormat = L"mp4";
      const cat::Items models = cat::ModelsOf(text);
      Fill(1261, models);
      SetCaption(1261, models.empty() ? CString() : CString(models.front()));
      break;
    }
    case 1261:
      app.m_strOutputFormat = text;
      s.m_strResolution = text;
      s.m_strDevice = text;
      break;
    default:
      break;
  }
  return 0;
}

// Switches mode within the current tab. On the advanced tab the audio captions return to Auto and
// the format to MP3 or MP4, so audio and format picks made in the previous mode are no longer
// shown.
void AdvancedSetting::ChooseMode(int mode) {
  CBrannochApp& app = App();
  app.m_nOutputMode = mode;
  const int radios[] = {1134, 1135, 1136};
  for (int i = 0; i < 3; ++i) CheckDlgButton(radios[i], mode == i + 1 ? BST_CHECKED : BST_UNCHECKED);
  SetText(1182, mode == 3 ? L"Advance Audio Formats" : L"Advance Video Formats");
  if (app.m_nOutputTab == 1) {
    ShowPresetLists(mode);
    return;
  }
  ShowList(1260, false);
  ShowList(1261, false);
  ShowList(1262, false);
  ShowList(1263, false);
  const bool audio = mode == 3;
  ShowAdvancedVideo(!audio);
  if (!audio) SetText(1182, L"Advance Video Formats");
  ApplyAudioLayout(audio);
  for (int id : kAudioLists) SetCaption(id, L"Auto");
  Fill(1275, audio ? cat::AudioFormats() : (mode == 1 ? cat::MobileFormats() : cat::VideoFormats()));
  SetCaption(1275, audio ? L"MP3" : L"MP4");
  if (audio)
    Fill(1266, kAudioModeAudioCodecs);
  else
    Fill(1266, kVideoModeAudioCodecs);
  SetCaption(1266, L"Auto");
}

void AdvancedSetting::OnBnClickedMobileDevice() { ChooseMode(1); }
void AdvancedSetting::OnBnClickedVideo() { ChooseMode(2); }
void AdvancedSetting::OnBnClickedAudio() { ChooseMode(3); }

void AdvancedSetting::OnStnClickedDefaultPresets() {
  CBrannochApp& app = App();
  app.m_nOutputTab = 1;
  HalfHeight();
  ShowList(1275, false);
  ShowItem(1274, false);
  for (int id : kAdvancedLists) ShowList(id, false);
  for (int id : kAdvancedLabels) ShowItem(id, false);
  for (int id : {1237, 1238, 1239}) ShowItem(id, false);
  for (int id : {1241, 1242, 1243}) ShowItem(id, true);
  const int mode = app.m_nOutputMode;
  // Returning in mobile mode only shows the lists again, so brand and model stay as picked. Other
  // modes go through ShowPresetLists, which resets the captions.
  if (mode == 1 && List(1260)) {
    ShowList(1262, false);
    ShowList(1263, false);
    ShowList(1260, true);
    ShowList(1261, true);
    SetText(1127, L"Select Mobile");
    SetText(1125, L"Device");
  } else {
    ShowPresetLists(mode);
  }
  SetText(1182, mode == 3 ? L"Advance Audio Formats" : L"Advance Video Formats");
  StyleTabs(true);
  // Audio mode on the advanced tab hides these three labels, and the presets need them in every
  // mode.
  for (int id : {1127, 1125, 1182}) ShowItem(id, true);
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
}

void AdvancedSetting::OnStnClickedAdvancedSettings() {
  CBrannochApp& app = App();
  app.m_nOutputTab = 0;
  FullHeight();
  SetText(1182, L"Advance Video Formats");
  for (int id : {1237, 1238, 1239}) ShowItem(id, true);
  for (int id : {1241, 1242, 1243}) ShowItem(id, false);
  for (int id : kAdvancedLabels) ShowItem(id, true);
  for (int id : {1260, 1261, 1262, 1263}) ShowList(id, false);
  SetText(1127, L"Codec");
  SetText(1125, L"Frame Rate");
  StyleTabs(false);
  const int mode = app.m_nOutputMode;
  const bool audio = mode == 3;
  // The tab labels repaint after the resize has repainted the band under them.
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
  // On the first visit the lists are made, with the codecs of the mode. Later visits only refill
  // the audio codecs, and not in mobile mode.
  if (!List(1275)) {
    CreateAdvancedLists(false);
  } else if (mode == 2) {
    Fill(1266, kVideoModeAudioCodecs);
    SetCaption(1266, L"Auto");
  } else if (audio) {
    Fill(1266, kAudioModeAudioCodecsAgain);
    SetCaption(1266, L"Auto");
  }
  Fill(1275, audio ? cat::AudioFormats() : (mode == 1 ? cat::MobileFormats() : cat::VideoFormats()));
  SetCaption(1275, audio ? L"MP3" : L"MP4");
  // These calls have to follow the creation: new lists sit at their kPlaces positions, so the
  // video ones must be hidden and the audio ones moved for audio mode.
  ShowAdvancedVideo(!audio);
  ApplyAudioLayout(audio);
  for (int id : kAudioLists) ShowList(id, true);
  ShowList(1275, true);
}

void AdvancedSetting::OnBnClickedOk() {
  CBrannochApp& app = App();
  AdvancedSet& s = app.m_stOutputSettings;
  const bool presets = app.m_nOutputTab == 1;
  // A caption with a number gives its kbps, and Auto gives the source's bitrate. Any other text
  // leaves m_llAudioBitrate as it was.
  auto bitrateFrom = [&](const CString& caption) {
    const int kbits = cat::BitrateKbps(caption);
    if (kbits > 0)
      app.m_llAudioBitrate = kbits;
    else if (caption == L"Auto")
      app.m_llAudioBitrate = app.m_llSourceAudioBitrate;
  };
  // Reads every list that exists, hidden or not, and later reads win over earlier ones: on the
  // presets tab 1262 can replace the format read here, and 1263 the resolution.
  if (List(1275)) s.m_strFormat = Caption(1275);
  if (presets) {
    s.m_strVideoCodec = L"Auto";
  } else {
    if (List(1198)) s.m_strVideoCodec = Caption(1198);
    if (List(1200)) s.m_strFrameRate = Caption(1200);
  }
  if (List(1199)) s.m_strResolution = Caption(1199);
  if (List(1265)) s.m_strQuality = Caption(1265);
  if (presets)
    s.m_strAudioCodec = L"Auto";
  else if (List(1266))
    s.m_strAudioCodec = Caption(1266);
  if (List(1267)) {
    s.m_strBitrate = Caption(1267);
    bitrateFrom(s.m_strBitrate);
  }
  if (List(1268)) s.m_strSampleRate = Caption(1268);
  if (List(1269)) s.m_strChannel = Caption(1269);
  s.m_strBrand = List(1260) ? Caption(1260) : CString();
  if (List(1261)) s.m_strDevice = Caption(1261);
  // The format and size lists of the Video and Audio presets are hidden in
  // Mobile Device mode: their captions are not the device's choice.
  const bool presetLists = presets && app.m_nOutputMode != 1;
  if (List(1262) && presetLists) {
    s.m_strFormat = Caption(1262);
    // m_strResolution can hold a bitrate, because OnDropListSelect puts picks from 1263 there in
    // audio mode as well. Text with a kbps value, or Auto, is therefore copied to m_strBitrate; a
    // true resolution is not, and an empty bitrate then becomes Auto.
    if (cat::BitrateKbps(s.m_strResolution) > 0 || s.m_strResolution == L"Auto") {
      bitrateFrom(s.m_strResolution);
      s.m_strBitrate = s.m_strResolution;
    } else if (s.m_strBitrate.IsEmpty()) {
      s.m_strBitrate = L"Auto";
    }
  }
  // The device shown is the device applied, as if it had been picked.
  if (presets && app.m_nOutputMode == 1 && List(1261) && !Caption(1261).IsEmpty()) {
    s.m_strFormat = L"mp4";
    // A device choice carries the model name in all three fields, so m_strResolution need not be a
    // size in mobile mode.
    s.m_strDevice = s.m_strResolution = app.m_strOutputFormat = Caption(1261);
  }
  s.m_nMode = app.m_nOutputMode;
  // Audio mode is left out because 1263 then shows a bitrate.
  if (s.m_nMode != 3 && List(1263) && presetLists) s.m_strResolution = Caption(1263);
  s.m_nPresetTab = app.m_nOutputTab;

  // For all files the choice is stored once, before the rows change. For one file UpdateRows does
  // the storing when it reaches that file's row.
  if (app.m_bFileSettingsMode == 0) {
    orv::frontend::StoreChoiceForAllFiles(app);
    UpdateRows();
  } else {
    UpdateRows();
  }
  app.m_bOutputSettingsSaved = 1;
  EndDialog(IDOK);
}

// One row's texts for choice s: its format, its target, and (true) whether
// its size wants an estimate.
bool AdvancedSetting::ShowChoiceOnRow(HWND h, const CString& path, AdvancedSet& s, bool perFile) {
  CBrannochApp& app = App();
  // s is changed, not just read: in mobile mode the format may become mp4 here, and callers store
  // or estimate with the changed value.
  bool wantsEstimate = false;
  const bool presetsMobile = s.m_nMode == 1 && s.m_nPresetTab == 1;
  if (!s.m_strFormat.IsEmpty()) ::SetDlgItemText(h, IDC_ROW_FORMAT, s.m_strFormat.GetString());
  // Only the quality Auto rules out an estimate. Other text, an empty string included, allows one,
  // provided the target is not the source's own resolution.
  const bool estimate = s.m_strQuality != L"Auto";
  if (cat::IsAudioFormat(s.m_strFormat)) {
    if (s.m_nMode == 1) {
      s.m_strFormat = L"mp4";
      ::SetDlgItemText(h, IDC_ROW_FORMAT, L"mp4");
      DlgList::ShowTarget(h, presetsMobile ? s.m_strDevice : s.m_strResolution);
    } else {
      DlgList::ShowTarget(h, CString());
      if (estimate) wantsEstimate = true;
    }
  } else if (!s.m_strResolution.IsEmpty() && s.m_strResolution != L"Same as source") {
    DlgList::ShowTarget(h, presetsMobile ? s.m_strDevice : s.m_strResolution);
    // MOV keeps its name for a device and other formats become mp4. The comparison is
    // case-sensitive.
    if (perFile && s.m_nMode == 1 && s.m_strFormat != L"MOV") {
      s.m_strFormat = L"mp4";
      ::SetDlgItemText(h, IDC_ROW_FORMAT, L"mp4");
    }
    if (estimate) wantsEstimate = true;
  } else {
    // Nothing is resized here, so the row goes back to the file's own resolution and size from its
    // info entry, with no estimate. The first entry with the path is used; without one the row's
    // texts stay.
    for (INT_PTR i = 0; i < app.m_arrFileInfo.GetSize(); ++i) {
      const auto& info = app.m_arrFileInfo[i];
      if (info.m_strPath != path) continue;
      DlgList::ShowTarget(h, presetsMobile ? s.m_strDevice : info.m_strResolution);
      ::SetDlgItemText(h, kSizeTextId, info.m_strSize.GetString());
      break;
    }
    if (perFile && s.m_nMode == 1 && s.m_strFormat != L"MOV") s.m_strFormat = L"mp4";
  }
  DlgList::FitInfoIcons(h);
  return wantsEstimate;
}

// The rows the choice reaches: every row for all files, the key's row
// (stored as that file's entry) for one file.
void AdvancedSetting::UpdateRows() {
  CBrannochApp& app = App();
  AdvancedSet& s = app.m_stOutputSettings;
  CListCtrlCustom* fileList = app.m_pFileList;
  // The main window knows its rows, wherever it hosts them.
  CBrannochFrontEnd* main = dynamic_cast<CBrannochFrontEnd*>(AfxGetMainWnd());
  const int rows = main ? main->FrontEndRowCount()
                        : fileList && fileList->GetSafeHwnd() ? fileList->GetItemCount() : 0;
  const bool perFile = app.m_bFileSettingsMode == 1;
  std::vector<std::pair<HWND, CString>> estimates;
  for (int row = 0; row < rows; ++row) {
    // FromHandlePermanent finds only windows that already have a lasting MFC object and gives null
    // otherwise, so the type check below never sees a temporary wrapper.
    CWnd* cell = main ? CWnd::FromHandlePermanent(main->FrontEndRowPanel(row)) : fileList->GetCellWindow(row, 1);
    auto* panel = cell && cell->IsKindOf(RUNTIME_CLASS(DlgList)) ? static_cast<DlgList*>(cell) : nullptr;
    if (!panel) continue;
    if (perFile && panel->m_strSourcePath != app.m_strSettingsFileKey) continue;
    if (ShowChoiceOnRow(panel->GetSafeHwnd(), panel->m_strSourcePath, s, perFile))
      estimates.emplace_back(panel->GetSafeHwnd(), panel->m_strSourcePath);
    // Stored after ShowChoiceOnRow so that the entry holds the format as that call adjusted it. If
    // no row has the key's path, nothing is stored.
    if (perFile) orv::frontend::StoreChoiceForFile(app, panel->m_strSourcePath);
  }
  // Runs after the loop so that all rows show the new choice first and the probes work side by
  // side. The dialog stays open until the last one is done.
  EstimateRows(std::move(estimates), s, app.m_llAudioBitrate);
}

void AdvancedSetting::ShowChoiceOnAddedRow(HWND h, const CString& path, const AdvancedSet& choice) {
  // Works on a copy because ShowChoiceOnRow may change the format, and the caller's choice must
  // serve for the next row too.
  AdvancedSet s = choice;
  if (!ShowChoiceOnRow(h, path, s, false)) return;
  // The audio bitrate the choice names; "Auto" is the source's own.
  const CBrannochApp& app = App();
  // An empty or unreadable bitrate counts as Auto as well: only a value above zero is used.
  const int kbits = cat::BitrateKbps(s.m_strBitrate);
  EstimateRows({{h, path}}, s, kbits > 0 ? kbits : app.m_llSourceAudioBitrate);
}

void AdvancedSetting::OnBnClickedClose() {
  App().m_bSaveLocationAccepted = 0;
  // Ends with IDOK like the OK button, but leaves m_bOutputSettingsSaved at 0, so OpenOutputFormat
  // restores the earlier settings.
  EndDialog(IDOK);
}

BOOL AdvancedSetting::PreTranslateMessage(MSG* msg) {
  // An open list takes the keys (picking with the keyboard); else Return
  // is OK and Esc the close, through the dialog manager.
  for (const auto& [id, button] : m_lists)
    if (button->IsDropListShown()) return CDialogEx::PreTranslateMessage(msg);
  // Reached only with every list closed; an open list gets its keys before either helper sees
  // them.
  if (MoveAmongRadios(this, msg)) return TRUE;
  if (PassButtonKeys(msg)) return TRUE;
  return CDialogEx::PreTranslateMessage(msg);
}

HBRUSH AdvancedSetting::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  CDialogEx::OnCtlColor(dc, wnd, ctlColor);
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (id == 1134 || id == 1135 || id == 1136) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(kLabelText);
    // Windows goes on using the brush after this returns, so it has to be a member that lives as
    // long as the dialog, not a local.
    return m_brRadio;
  }
  return m_brBackground;
}

void AdvancedSetting::OnLButtonDown(UINT flags, CPoint point) {
  DragByClientArea(this, point);
  CDialogEx::OnLButtonDown(flags, point);
}
