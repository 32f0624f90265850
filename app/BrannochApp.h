// The application object: start-up, shutdown and the process-wide state
// record that every window and worker thread reads and writes.
//
// Fields that one thread writes while another polls them (busy, cancel,
// abort and stop flags, progress flags, the player's state and the switches
// the player's threads read) are std::atomic<int32_t>, the width of the
// plain 32-bit flags they stand for. Everything else is written by one
// thread before it starts or wakes the thread that reads it (a job's fields
// before its worker starts, results before the finished message is posted).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>

#include "app/message_services.h"
#include "app/records.h"
#include "controls/CBitmapSlider1.h"
#include "controls/CIconButton.h"
#include "controls/CMyBitmapButton.h"
#include "controls/CPictureCtrl.h"
#include "controls/CPictureCtrlnew.h"
#include "controls/CXColorStatic.h"
#include "controls/CXScrollBar.h"
#include "platform/afxwin.h"

class AudioVolume;
class CAutoUpdater;
class CListCtrlCustom;
class CRectTracker;
class CropEdit;
class Editor;
class Effectedit;
class GifGenerator;
class GifOption;
class MediaLoader;
class MetaDataAdd;
class Overlay;
class ProgressAddFile;
class Subtile;
class Trim;
class Watermark;
class playerSt;

// One engine argument list ("1.exe" first).
using EngineArgList = std::vector<CString>;

class CBrannochApp : public CWinApp {
 public:
  using ArrayTrim = brannoch::ArrayTrim;
  using SameasS = brannoch::SameasS;

  CBrannochApp();
  ~CBrannochApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  // Fills m_strVersion and m_strEdition from the product key.
  void ReadProductInfo();

  // ---- Group 1: framework, long-lived objects and windows ----
  // m_pMainWnd and m_dwRestartManagerSupportFlags are the framework's own.
  CWinThread* m_pWorkerThread = nullptr;
  CWinThread* m_pLoadThread = nullptr;
  MediaLoader* m_pMediaLoader = nullptr;
  CAutoUpdater* m_pAutoUpdater = nullptr;
  GifGenerator* m_pGifDlg = nullptr;
  MetaDataAdd* m_pMetadataDlg = nullptr;
  GifOption* m_pGifOptionDlg = nullptr;
  ProgressAddFile* m_pProgressDlg = nullptr;
  Editor* m_pEditorDlg = nullptr;
  Trim* m_pTrimDlg = nullptr;
  CropEdit* m_pCropDlg = nullptr;
  Effectedit* m_pEffectsDlg = nullptr;
  Watermark* m_pWatermarkDlg = nullptr;
  Subtile* m_pSubtitleDlg = nullptr;
  AudioVolume* m_pAudioDlg = nullptr;
  Overlay* m_pOverlayDlg = nullptr;
  playerSt* m_pPlayerDlg = nullptr;
  CListCtrlCustom* m_pFileList = nullptr;
  std::atomic<int32_t> m_nCurrentView{0};

  // ---- Group 2: update and product information ----
  CString m_strVersion;
  CString m_strEdition;
  std::atomic<int32_t> m_bUpdateRunning{0};
  std::atomic<int32_t> m_bUpdateCancelled{0};
  CString m_strInstallerPath;

  // ---- Group 3: messages and questions ----
  CString m_strMessage;
  int m_nMessageTitle = 0;
  int m_nQuestionTitle = 0;
  int m_bQuestionHideClose = 0;
  int m_bQuestionCloseIsNo = 0;
  int m_bEditorSaveQuestion = 0;
  int m_nEditorCloseKind = 0;

  // ---- Group 4: control objects owned by the application object ----
  CPictureCtrl m_picPlayerPreview;     // 1065
  CPictureCtrl m_picTrimPreview;       // 1005
  CPictureCtrlnew m_picTrimStrip;      // 1007
  CPictureCtrl m_picCropOriginal;      // 1066
  CPictureCtrlnew m_picCropOutput;     // 1057
  CPictureCtrl m_picEffectsOriginal;   // 1070
  CPictureCtrlnew m_picEffectsOutput;  // 1071
  CPictureCtrl m_picWatermarkPreview;  // 1071 of the Watermark tab
  CPictureCtrl m_picSubtitlePreview;   // 1048
  CPictureCtrl m_picAudioPreview;      // 1051
  CPictureCtrl m_picOverlayPreview;    // 1054
  CPictureCtrl m_picGifPreview;        // 1073
  CXColorStatic m_stcTrimTime;         // 1156
  CIconButton m_btnConvert;            // 1062
  CIconButton m_btnAddFile;            // 1055
  CBitmapSlider1 m_sldTrimSeek;        // 1246
  CBitmapSlider1 m_sldPlayerSeek;      // 1273
  CStatic m_stcPageHost;               // 1072
  CMyBitmapButton m_btnPlayerPlay;     // 1082
  CMyBitmapButton m_btnTrimPlay;       // 1184
  CMyBitmapButton m_btnTrimMute;       // 1001
  CMyBitmapButton m_btnCropPlay;       // 1153
  CMyBitmapButton m_btnCropMute;       // 1152
  CMyBitmapButton m_btnEffectsPlay;    // 1185
  CMyBitmapButton m_btnEffectsMute;    // 1186
  CMyBitmapButton m_btnWatermarkPlay;  // 1187
  CMyBitmapButton m_btnWatermarkMute;  // 1188
  CMyBitmapButton m_btnSubtitlePlay;   // 1189
  CMyBitmapButton m_btnSubtitleMute;   // 1190
  CMyBitmapButton m_btnAudioPlay;      // 1191
  CMyBitmapButton m_btnAudioMute;      // 1192, and 1271 of the preview window
  CMyBitmapButton m_btnOverlayPlay;    // 1143
  CMyBitmapButton m_btnOverlayMute;    // 1144
  CMyBitmapButton m_btnGifPlay;        // 1090
  CMyBitmapButton m_btnGifMute;        // 1193
  CPictureCtrl m_picSpare[8];
  CXScrollBar m_sbSpare1;
  CXScrollBar m_sbSpare2;
  CXScrollBar m_sbSpare3;
  cv::Mat m_matWatermarkImage;
  cv::Mat m_matOverlayThumb;

  // ---- Group 5: file list, probe results and file information ----
  CArray<CString, const CString&> m_arrSourceFiles;
  int m_nMaxFiles = 256;
  int m_nFirstPendingFile = 0;
  CArray<int, int> m_arrDurations;
  CArray<CString, const CString&> m_arrThumbnails;
  CString m_strNewRowThumbnail;
  CArray<SameasS, const SameasS&> m_arrFileInfo;
  SameasS m_stFileInfo;
  int m_bInvalidFile = 0;
  int m_bProbeFailed = 0;
  CArray<CString, const CString&> m_arrNoMediaInfo;
  CString m_strInfoName;
  CString m_strInfoTime;
  CString m_strInfoResolution;
  CString m_strInfoSize;
  CString m_strInfoDuration;
  CString m_strOriginalInfo;
  int m_nDuration = 0;
  int m_nSourceFrameRate = 0;
  int m_nSourceSampleRate = 0;
  long long m_llVideoBitrate = 0;
  long long m_llAudioBitrate = 0;
  long long m_llSourceAudioBitrate = 0;
  CString m_strSourceVideoCodecId;
  int m_nVideoWidth = 0;
  int m_nVideoHeight = 0;
  CString m_strCurrentFileName;
  int m_bCheckAllRequest = 0;
  int m_bUncheckAllRequest = 0;
  std::atomic<int32_t> m_bLoadFinished{0};
  int m_bNoVideoStream = 0;

  // ---- Group 6: output settings and job defaults ----
  AdvancedSet m_stOutputSettings;
  CArray<AdvancedSet, const AdvancedSet&> m_arrGlobalSettings;
  CArray<AdvancedSet, const AdvancedSet&> m_arrFileSettings;
  AdvancedSet m_stFileSettingsMatch;
  int m_nOutputMode = 2;
  int m_nOutputTab = 1;
  int m_bFileSettingsMode = 0;
  CString m_strSettingsFileKey;
  CString m_strOutputFormat;
  CString m_strTargetInfo;
  FileOutputSet m_stDefaultOutput;
  int m_bSaveLocationAccepted = 0;
  CString m_strOutputFolder;
  CString m_strOutputFolderSlash;
  CString m_strOutputSuffix;
  int m_nOutputNameSuffix = 0;
  int m_bOutputSettingsSaved = 0;

  // ---- Group 7: job kinds, queues and engine runs ----
  std::vector<EngineArgList> m_vecJobs;
  char** m_pEngineArgv = nullptr;
  int m_nEngineArgc = 0;
  EngineArgList m_vecWatermarkPrepassArgs;
  std::vector<EngineArgList> m_vecWatermarkPrepassJobs;
  int m_nPrepassIndex = 0;
  int m_bPrepassArgv = 0;
  int m_bUsePrepassOutput = 0;
  CString m_strSelectInput;
  EngineArgList m_vecEffectPassArgs;
  std::vector<EngineArgList> m_vecEffectPassJobs;
  int m_bFrameGrabJob = 0;
  int m_nGrabTime = 0;
  int m_nGrabIndex = 0;
  int m_bGifJob = 0;
  int m_bMetadataJob = 0;
  int m_bSubtitleJob = 0;
  int m_bOverlayJob = 0;
  int m_bSubtitleApplyJob = 0;
  int m_bAudioApplyJob = 0;
  int m_bOverlayApplyJob = 0;
  int m_bWatermarkApplyJob = 0;
  int m_bTrimSaveJob = 0;
  int m_bTrimDelete = 0;
  int m_bTrimMergeSegments = 0;
  int m_bMergeJob = 0;
  int m_bMergePerFile = 0;
  CString m_strMergeSource;
  int m_bMergeAudioOnly = 0;
  // The part being queued has no sound of its own in a merge that has:
  // it gets a silent track, so the join keeps sound and picture in step.
  int m_bMergeSilentPart = 0;
  // Why the checked files cannot be merged ("" : the fixed message).
  CString m_strMergeRefusal;
  CString m_strMergeScale;
  int m_nMergePart = 0;
  CArray<CString, const CString&> m_arrMergeParts;
  CArray<int, int> m_arrMergePartNumbers;
  int m_nMergeWidth = 0;
  int m_nMergeHeight = 0;
  CString m_strMergeExtension;
  int m_nTrimOutputCounter = 0;
  CArray<CString, const CString&> m_arrTrimOutputs;
  CString m_strTrimOutputExt;
  CString m_strTrimIntermediate;

  // ---- Group 8: busy state, cancel, progress and results ----
  std::atomic<int32_t> m_bBusy{0};
  int m_bConverting = 0;
  std::atomic<int32_t> m_bAbortRequested{0};
  // 1 while the stop question is open: workers wait before their next step.
  std::atomic<int32_t> m_bWorkPaused{0};
  std::atomic<int32_t> m_bPercentProgress{0};
  std::atomic<int32_t> m_bFrameExtractAborted{0};
  CString m_strWorkingFile;
  CString m_strProgressLine1;
  CString m_strProgressLine2;
  CArray<CString, const CString&> m_arrJobStatus;
  CArray<CString, const CString&> m_arrResultFiles;

  // ---- Group 9: editor state ----
  CArray<AllEffectApplied, const AllEffectApplied&> m_arrFileEffects;
  AllEffectApplied m_stCurrentEffects;
  AllEffectApplied m_stEffectsAtOpen;
  AllEffectApplied m_stEffectsScratch;
  CArray<OrderEfect, const OrderEfect&> m_arrEffectOrder;
  OrderEfect m_stOrderScratch;
  int m_nEffectOrderCounter = 0;
  CArray<structEdid, const structEdid&> m_arrEditedFiles;
  structEdid m_stEditedScratch;
  CArray<structEdidW, const structEdidW&> m_arrWatermarkFiles;
  structEdidW m_stWatermarkScratch;
  CArray<SequenceA, const SequenceA&> m_arrEditLog;
  SequenceA m_stEditLogEntry;
  CString m_strPreviewFile;
  int m_nEditFileIndex = 0;
  int m_bCropApplied = 0;
  int m_bEffectsApplied = 0;
  int m_bWatermarkApplied = 0;
  int m_bSubtitleApplied = 0;
  int m_bAudioApplied = 0;
  int m_bOverlayApplied = 0;
  std::atomic<int32_t> m_bTrimTabActive{0};
  std::atomic<int32_t> m_bCropTabActive{0};
  std::atomic<int32_t> m_bWatermarkTabActive{0};
  std::atomic<int32_t> m_bAudioTabActive{0};
  std::atomic<int32_t> m_bSubtitleTabActive{0};
  std::atomic<int32_t> m_bOverlayTabActive{0};
  std::atomic<int32_t> m_bEffectsTabActive{0};
  std::atomic<int32_t> m_bTrimTabShown{0};
  int m_bTrimTabReopened = 0;
  int m_bSliderTabShown = 0;
  std::atomic<int32_t> m_bCropLive{0};
  std::atomic<int32_t> m_bEffectsLive{0};
  // Set by the preview when a live colour step changed the picture it
  // shows; the Effects tab's Apply acts only then. Reset clears it.
  mutable std::atomic<int32_t> m_bEffectPreviewChanged{0};
  std::atomic<int32_t> m_bOverlayLive{0};
  std::atomic<int32_t> m_bWatermarkEditing{0};
  int m_bCropChanged = 0;
  std::atomic<int32_t> m_bSubtitleApplyRestart{0};
  std::atomic<int32_t> m_bOverlayApplyRestart{0};
  std::atomic<int32_t> m_bTrimApplyRestart{0};
  std::atomic<int32_t> m_bWatermarkApplyRestart{0};
  int m_bCloseAfterApply = 0;
  int m_bTabOkPressed = 0;
  int m_bEditsUnchanged = 0;
  int m_bHadStoredEdits = 0;
  std::atomic<int32_t> m_bStoppedByReset{0};
  int m_bSingleStreamSource = 0;
  int m_bTrimSaved = 0;
  int m_nRotateCwAngle = 0;
  int m_nRotateCwCount = 0;
  int m_nRotateAcwAngle = 0;
  int m_nRotateAcwCount = 0;
  int m_bRotateCw = 0;
  int m_bRotateAcw = 0;
  int m_bFlipVertical = 0;
  int m_bFlipHorizontal = 0;
  int m_nBrightness = 0;
  int m_nContrast = 0;
  double m_dSaturation = 0.0;
  int m_nGamma = 0;
  int m_bSaturationOn = 0;
  int m_bEffectGray = 0;
  int m_bEffectBlur = 0;
  int m_bEffectVignette = 0;
  int m_bEffectMirror = 0;
  int m_bEffectSepia = 0;
  int m_bEffectNegative = 0;
  int m_bEffectLaplacian = 0;
  int m_bEffectSwapRB = 0;
  CRect m_rcSelection;
  CRect m_rcSelectionPrev;
  CRect m_rcCrop;
  CRect m_rcWatermark;
  CRect m_rcPlacement;
  double m_dPlacementWidth = 0.0;
  double m_dPlacementHeight = 0.0;
  CRect m_rcPreview;
  // The upright picture's span in the Watermark or Overlay pane; empty: all of it.
  CRect m_rcPlacementPicture;
  // The source picture's span in the Crop tab's Original pane; empty: all of it.
  CRect m_rcCropPicture;
  CRectTracker* m_pTracker = nullptr;
  int m_bTracking = 0;
  HDC m_hGuideDC = nullptr;
  int m_nCropSourceWidth = 0;
  int m_nCropSourceHeight = 0;
  double m_dCropScaleX = 0.0;
  double m_dCropScaleY = 0.0;
  CString m_strCropWidth;
  CString m_strCropHeight;
  int m_nWatermarkOpacity = 0;
  int m_nOverlayOpacity = 0;
  int m_nAudioVolume = 0;
  int m_bOriginalAudio = 0;
  int m_nAudioFileDuration = 0;
  CString m_strAudioSecondInput;
  int m_bWatermarkImage = 0;
  int m_bWatermarkImageLoaded = 0;
  int m_bWatermarkImageLoading = 0;
  CString m_strWatermarkImage;
  CString m_strAppliedWatermarkImage;
  CString m_strBrowsedMedia;
  CString m_strWatermarkSource;
  CString m_strWatermarkOutput;
  CString m_strMarkText;
  CString m_strMarkFont;
  CString m_strMarkFontSize;
  CString m_strMarkColour;
  int m_nMarkTextWidth = 0;
  int m_nMarkTextHeight = 0;
  int m_clrWatermarkTextLive[3] = {0, 0, 0};
  int m_clrWatermarkText[3] = {255, 255, 255};
  CString m_strSubtitleFont;
  CString m_strSubtitleFontSize;
  CString m_strSubtitleColour;
  CString m_strSubtitleCopy;
  CString m_strSecondInput;
  int m_nOverlayKind = 0;
  CString m_strOverlayPicture;
  CString m_strOverlayInput;
  int m_nImageWidth = 0;
  int m_nImageHeight = 0;
  CString m_strSubtitleRestore;
  CString m_strAudioRestore;
  CString m_strOverlayRestore;
  int m_nTrimStart = 0;
  int m_nTrimEnd = 0;
  ArrayTrim m_stTrimSegment;
  CArray<ArrayTrim, const ArrayTrim&> m_arrTrimSegments;
  CString m_strTrimSource;
  CString m_strTrimDeleteSource;
  CRect m_rcEditorTabHost;
  int m_nTickHours = 0;
  int m_nTickMinutes = 0;
  int m_nTickSeconds = 0;

  // ---- Group 10: preview player state ----
  std::atomic<int32_t> m_bPreviewPlaying{0};
  std::atomic<int32_t> m_bPreviewPaused{0};
  std::atomic<int32_t> m_bPreviewEnded{0};
  std::atomic<int32_t> m_bPreviewStopRequested{0};
  std::atomic<int32_t> m_bPlayerStopRequested{0};
  std::atomic<int32_t> m_bPreviewMuted{0};
  CString m_strSubtitleText;
  std::atomic<int32_t> m_bLargePreview{0};
  std::atomic<int32_t> m_bHasVideo{0};
  std::atomic<int32_t> m_bSuspendDisplay{0};
  std::atomic<int32_t> m_nPosition{0};
  std::atomic<int32_t> m_nLastReportedSecond{0};
  CString m_strPositionText;
  CString m_strDurationText;
  std::atomic<int32_t> m_nSeekStep{0};
  std::atomic<int32_t> m_nSeekSliderPos{0};
  std::atomic<int32_t> m_bSeekDragging{0};
  std::atomic<int32_t> m_nStripZoom{0};
  std::vector<CString> m_vecStripFrameFiles;
  CString m_strStripFolderName;
  std::atomic<int32_t> m_bTrimStripShown{0};
  std::atomic<int32_t> m_bRebuildStrip{0};
  CString m_strTrimStripImage;
  int m_bPauseKeySent = 0;
  CWnd* m_pPreviewOwner = nullptr;
  // Set by the preview player: the seek bars call them on release (empty
  // while no player is built in).
  std::function<void(int step)> m_fnSeekPreview;
  std::function<void()> m_fnRebuildTrimStrip;
  // The player buttons' requests (the controls link no player): set by the
  // application object.
  std::function<void()> m_fnStartPreview;
  // False when no player took it (none up or starting, or the one up is
  // ending).
  std::function<bool()> m_fnTogglePreviewPause;
  std::function<void()> m_fnTogglePreviewMute;
  std::function<void()> m_fnStopPreview;
  // Shows m_strMessage in the message dialog with caption code m_nMessageTitle
  // (set by the windows; the controls cannot reach the dialog themselves).
  std::function<void()> m_fnShowMessage;

  // ---- Group 11: GIF maker and metadata editor ----
  int m_bGifMode = 0;
  int m_bMetadataMode = 0;
  int m_bGifFromVideo = 0;
  int m_bGifFromImages = 0;
  CString m_strGifStart;
  CString m_strGifLength;
  CString m_strGifLoop;
  CString m_strGifFps;
  CString m_strGifWidth;
  CString m_strGifHeight;
  CString m_strGifResolution;
  std::vector<CString> m_vecGifImageFiles;
  CString m_strGifImageFolder;
  CString m_strGifPreviewVideo;
  CString m_strGifImagesInput;
  int m_nGifImagesLength = 0;
  CString m_strGifVideoCopy;
  int m_bGifPlaceholderShown = 0;
  int m_bGifPreviewRestart = 0;
  int m_bGifPreviewStarted = 0;
  int m_bGifResumeOnMove = 0;
  CString m_strMetaFile;
  CString m_strMetaTitle;
  CString m_strMetaActor;
  CString m_strMetaComments;
  CString m_strMetaYear;
  CString m_strMetaGenre;
  CString m_strMetaCopyright;
  CString m_strMetaEpisode;

  // The media libraries' names, filled once by the main window's set-up.
  CArray<CString, const CString&> m_arrInputFormats;
  CArray<CString, const CString&> m_arrOutputFormats;
  CArray<CString, const CString&> m_arrVideoCodecs;
  CArray<CString, const CString&> m_arrAudioCodecs;

  // ---- Group 12: temporary files, layout and repaint ----
  CArray<CString, const CString&> m_arrTempFiles;
  CArray<CString, const CString&> m_arrTempFolders;
  CRect m_rcMainPageHost;
  CRect m_rcMainWindow;
  int m_bMainNeedsRepaint = 0;
  int m_bTabNeedsRepaint = 0;
  int m_bRepaintAfterMinimize = 0;
  int m_bRowThumbnailDraw = 0;
  int m_bMinimized = 0;
  int m_nRepaintCount = 0;
  int m_bDropButtonLightBorder = 0;
  int m_bThinScrollBars = 0;

 protected:
  DECLARE_MESSAGE_MAP()
};

// The one application object, defined with the start-up that creates the
// windows (BrannochApp.cpp, library orv_app).
extern CBrannochApp theApp;

// The application object as the libraries below orv_app (the front end, the
// main window) reach it: through the framework, so they link nothing above
// them. Valid while theApp lives (from before the program's entry).
inline CBrannochApp& App() { return *static_cast<CBrannochApp*>(AfxGetApp()); }
