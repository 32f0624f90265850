// The small value records shared by the windows, the job builders and the
// preview. Each is its fields in order, copied member by member; a default
// record has empty strings and zero numbers.
#pragma once

#include <cstdint>

#include "platform/afx/afx_string.h"

// One conversion job: the output settings of one output file.
struct FileOutputSet {
  CString m_strSourcePath;
  std::uint64_t m_nFileSize = 0;
  CString m_strOutputPath;
  CString m_strSpare;
  CString m_strFormat;
  CString m_strVideoCodec;
  int m_nVideoBitrate = 0;
  double m_dFrameRate = 0.0;
  int m_nWidth = 0;
  int m_nHeight = 0;
  CString m_strAudioCodec;
  int m_nAudioBitrate = 0;
  int m_nSampleRate = 0;
  int m_nChannels = 0;
  int m_nSpare = 0;
  int m_nVideoStream = 0;
  int m_nAudioStream = 0;
  int m_nTrimStart = 0;
  int m_nTrimEnd = 0;
};

// One choice of the output-format dialog: thirteen captions, then mode and tab.
struct AdvancedSet {
  CString m_strFileName;
  CString m_strFileName2;
  CString m_strVideoCodec;
  CString m_strFrameRate;
  CString m_strResolution;
  CString m_strQuality;
  CString m_strAudioCodec;
  CString m_strBitrate;
  CString m_strChannel;
  CString m_strFormat;
  CString m_strSampleRate;
  CString m_strBrand;
  CString m_strDevice;
  int m_nMode = 0;
  int m_nPresetTab = 0;
};

// Every edit applied to one source file, keyed by m_strSourcePath.
struct AllEffectApplied {
  CString m_strSourcePath;
  CString m_strEditInput;
  CString m_strSpare;
  CString m_strFontFace;
  CString m_strFontSize;
  CString m_strFontColour;
  int m_nTextRed = 0;
  int m_nTextGreen = 0;
  int m_nTextBlue = 0;
  int m_bCrop = 0;
  int m_bFlipH = 0;
  int m_bFlipV = 0;
  int m_bRotateCw = 0;
  int m_bRotateCcw = 0;
  int m_nRotateCwAngle = 0;
  int m_nRotateCcwAngle = 0;
  int m_bColourAdjust = 0;
  int m_bGray = 0;
  int m_bSepia = 0;
  int m_bNegate = 0;
  int m_bVignette = 0;
  int m_bSwapRB = 0;
  int m_bMirror = 0;
  int m_bEdges = 0;
  int m_bBlur = 0;
  double m_dBrightness = 0.0;
  double m_dContrast = 0.0;
  double m_dSaturation = 0.0;
  double m_dSaturationSet = 0.0;
  double m_dGamma = 0.0;
  int m_nMarkLeft = 0;
  int m_nMarkTop = 0;
  int m_nMarkRight = 0;
  int m_nMarkBottom = 0;
  int m_nCropLeft = 0;
  int m_nCropTop = 0;
  int m_nCropRight = 0;
  int m_nCropBottom = 0;
  CString m_strCropWidth;
  CString m_strCropHeight;
  int m_nSavedCropLeft = 0;
  int m_nSavedCropTop = 0;
  int m_nSavedCropRight = 0;
  int m_nSavedCropBottom = 0;
  int m_bTextMark = 0;
  int m_nSpare = 0;
  CString m_strMarkText;
  int m_bSubtitle = 0;
  int m_bAudio = 0;
  int m_bOverlay = 0;
  CString m_strSubtitleInput;
  CString m_strAudioInput;
  CString m_strOverlayInput;
  CString m_strSubtitleOutput;
  CString m_strAudioOutput;
  CString m_strOverlayOutput;
  CString m_strSubtitleRestore;
  CString m_strAudioRestore;
  CString m_strOverlayRestore;
  CString m_strCurrentFile;

  bool operator==(const AllEffectApplied&) const = default;
};

// The order in which crop, colour effects and watermark were applied to a file.
struct OrderEfect {
  CString m_strFile;
  CString m_strEffect;
  int m_nApplied = 0;
};

// An edited working file converted in place of a listed source.
struct structEdid {
  CString m_strEditedPath;
  CString m_strSourcePath;
  int m_nFileIndex = 0;
  int m_bEdited = 0;
};

// The applied watermark of a source (parallel to the pre-pass lists).
struct structEdidW {
  CString m_strSourcePath;
  CString m_strEditedPath;
  CString m_strImagePath;
  int m_nFileIndex = 0;
  int m_bImageMark = 0;
  int m_nMarkLeft = 0;
  int m_nMarkTop = 0;
  int m_nMarkRight = 0;
  int m_nMarkBottom = 0;
};

// An entry of the edit log.
struct SequenceA {
  CString m_strEdit;
  CString m_strValue;
};

// Nested in CBrannochApp under these names (CBrannochApp::ArrayTrim and
// CBrannochApp::SameasS); defined here so they can be used without the
// application class.
namespace brannoch {

// One marked trim segment.
struct ArrayTrim {
  int m_nStart = 0;
  int m_nEnd = 0;
  CString m_strPath;
};

// Display information of one added file.
struct SameasS {
  CString m_strPath;
  CString m_strResolution;
  CString m_strSize;
};

}  // namespace brannoch
