// The edit filter chain of a plain conversion: the value after its "-vf".
#include <algorithm>
#include <cwchar>
#include <string>
#include <utility>

#include "app/BrannochApp.h"
#include "app/frontend.h"
#include "app/frontend_codecs.h"
#include "app/frontend_escape.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/sysfolders.h"
#include "player/colour_map.h"

namespace {

int Trunc(double v) { return static_cast<int>(v); }

int TextInt(const CString& text) { return static_cast<int>(std::wcstol(text.GetString(), nullptr, 10)); }

CString Format1(const wchar_t* format, double value) {
  CString text;
  text.Format(format, value);
  return text;
}

CString Int(int value) {
  CString text;
  text.Format(L"%d", value);
  return text;
}

int FontFactor(int basisWidth) {
  if (basisWidth < 360) return 1;
  if (basisWidth <= 640) return 2;
  if (basisWidth <= 1370) return 3;
  if (basisWidth <= 1920) return 6;
  return 7;
}

const wchar_t* BlurFor(int width) {
  if (width < 640) return L", boxblur=8:1";
  if (width <= 1024) return L", boxblur=11:1";
  if (width <= 1369) return L", boxblur=13:1";
  if (width <= 1920) return L", boxblur=16:1";
  return L", boxblur=18:1";
}

bool IsHexColour(const CString& text) {
  if (text.GetLength() != 6) return false;
  for (int i = 0; i < 6; ++i) {
    const wchar_t c = text[i];
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) return false;
  }
  return true;
}

CString FontsFolder() {
  WCHAR path[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_FONTS, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return CString();
  return CString(path);
}

// The face's file in the fonts folder; a face the folder does not hold gets
// the Arial file, so that the text still renders.
CString FontFileFor(const CString& face) {  // see MarkFontFile
  const CString folder = FontsFolder();
  const CString file = folder + L"/" + face + L".ttf";
  if (!PathFileExistsW(file) && PathFileExistsW(folder + L"/Arial.ttf")) return folder + L"/Arial.ttf";
  return file;
}

// The size the crop leaves of a w x h frame; false when it crops nothing.
bool CropSize(const AllEffectApplied& e, int w, int h, int* cw, int* ch) {
  if (e.m_bCrop != 1) return false;
  const int left = std::max(0, e.m_nCropLeft);
  const int top = std::max(0, e.m_nCropTop);
  *cw = std::min(w, Trunc((e.m_nCropRight - left) * (w / 260.0)));
  *ch = std::min(h, Trunc((e.m_nCropBottom - top) * (h / 140.0)));
  // The whole preview frame (within one unit) is no crop at all.
  if (left <= 1 && top <= 1 && e.m_nCropRight >= 259 && e.m_nCropBottom >= 139) return false;
  // Even sizes: the H.264 encoder refuses odd ones.
  *cw &= ~1;
  *ch &= ~1;
  // An empty rectangle crops nothing (the crop filter refuses a size of 0).
  return *cw > 0 && *ch > 0;
}

CString CropFilter(CBrannochApp& app, AllEffectApplied& e, int w, int h) {
  if (e.m_bCrop != 1) return CString();
  if (e.m_nCropLeft < 0) e.m_nCropLeft = 0;
  if (e.m_nCropTop < 0) e.m_nCropTop = 0;
  const double sx = w / 260.0;
  const double sy = h / 140.0;
  app.m_dCropScaleX = sx;
  app.m_dCropScaleY = sy;
  int cw = 0, ch = 0;
  if (!CropSize(e, w, h, &cw, &ch)) return CString();
  return L", crop=" + Int(cw) + L":" + Int(ch) + L":" + Int(Trunc(e.m_nCropLeft * sx)) + L":" +
         Int(Trunc(e.m_nCropTop * sy));
}

// A quarter turn either way, left by the record's turns: width and height swap.
bool QuarterTurned(const AllEffectApplied& e) {
  const bool cw = e.m_bRotateCw == 1 && (e.m_nRotateCwAngle == 90 || e.m_nRotateCwAngle == 270);
  const bool ccw = e.m_bRotateCcw == 1 && (e.m_nRotateCcwAngle == 90 || e.m_nRotateCcwAngle == 270);
  return cw != ccw;
}

CString FlipAndRotate(const AllEffectApplied& e) {
  CString text;
  if (e.m_bFlipH == 1) text += L", hflip";
  if (e.m_bFlipV == 1) text += L", vflip";
  // A full turn leaves the picture as it is: no transpose at all.
  if (e.m_bRotateCw == 1) {
    if (e.m_nRotateCwAngle == 90) text += L", transpose=1";
    if (e.m_nRotateCwAngle == 180) text += L", transpose=2,transpose=2";
    if (e.m_nRotateCwAngle == 270) text += L", transpose=2";
  }
  if (e.m_bRotateCcw == 1) {
    if (e.m_nRotateCcwAngle == 90) text += L", transpose=2";
    if (e.m_nRotateCcwAngle == 180) text += L", transpose=2,transpose=2";
    if (e.m_nRotateCcwAngle == 270) text += L", transpose=1";
  }
  return text;
}

// Undoes FlipAndRotate: the turns in the other order and the other way, then the flips.
CString UndoFlipAndRotate(const AllEffectApplied& e) {
  CString text;
  if (e.m_bRotateCcw == 1) {
    if (e.m_nRotateCcwAngle == 90) text += L", transpose=1";
    if (e.m_nRotateCcwAngle == 180) text += L", transpose=2,transpose=2";
    if (e.m_nRotateCcwAngle == 270) text += L", transpose=2";
  }
  if (e.m_bRotateCw == 1) {
    if (e.m_nRotateCwAngle == 90) text += L", transpose=2";
    if (e.m_nRotateCwAngle == 180) text += L", transpose=2,transpose=2";
    if (e.m_nRotateCwAngle == 270) text += L", transpose=1";
  }
  if (e.m_bFlipV == 1) text += L", vflip";
  if (e.m_bFlipH == 1) text += L", hflip";
  return text;
}

CString TextMark(const AllEffectApplied& e, bool cropBasis, int w, int h) {
  if (e.m_bTextMark != 1 || e.m_strMarkText.IsEmpty()) return CString();
  const orv::frontend::MarkLayout m = orv::frontend::MarkLayoutOf(e, cropBasis, w, h);
  const int x = Trunc(m.basisWidth / 267.0 * e.m_nMarkLeft) + 10;
  const int y = Trunc(m.basisHeight / 140.0 * e.m_nMarkTop) + 10;
  const int size = m.fontPixels;
  // The colour is evaluated as an expression: only six hex digits go in.
  CString colour = e.m_strFontColour;
  if (!IsHexColour(colour))
    colour.Format(L"%02x%02x%02x", e.m_nTextRed & 0xFF, e.m_nTextGreen & 0xFF, e.m_nTextBlue & 0xFF);
  using orv::frontend::FilterValue;
  // Kept inside the frame, as the Watermark tab keeps its box: a later crop or
  // turn that narrowed the picture moves the text in, never cuts it off; one
  // wider than the whole frame starts at its left edge (the preview does the same).
  const CString at = L":x=" + CString(FilterValue((L"max(0,min(" + Int(x) + L",w-tw))").Str())) + L":y=" +
                     CString(FilterValue((L"max(0,min(" + Int(y) + L",h-th))").Str()));
  return L",drawtext=fontfile=" + CString(FilterValue(orv::frontend::MarkFontFile(e.m_strFontFace).Str())) +
         L":fontcolor_expr=" + colour + L":text=" + CString(FilterValue(e.m_strMarkText.Str())) + L":expansion=none" +
         at + L":fontsize=" + Int(size);
}

CString ColourFilters(const AllEffectApplied& e, const CString& blur) {
  if (e.m_bColourAdjust != 1) return CString();
  const CString brightness = Format1(L"%f", e.m_dBrightness);
  // One mapping with the preview: monotonic, exactly 1 at the neutral place.
  namespace cm = orv::colour_map;
  const CString contrast =
      cm::contrast_neutral(e.m_dContrast) ? CString(L"1") : Format1(L"%f", cm::contrast_value(e.m_dContrast));
  const CString saturation = cm::saturation_neutral(e.m_dSaturation) ? CString(L"1")
                                                                     : Format1(L"%f", cm::saturation_value(e.m_dSaturation));
  const CString gamma = cm::gamma_neutral(e.m_dGamma) ? CString(L"1") : Format1(L"%f", cm::gamma_value(e.m_dGamma));
  CString text =
      L", eq=gamma=" + gamma + L":brightness=" + brightness + L":contrast=" + contrast + L":saturation=" + saturation;
  if (e.m_bGray == 1) text += L", colorchannelmixer=.3:.4:.3:0:.3:.4:.3:0:.3:.4:.3";
  if (e.m_bSepia == 1) text += L", colorchannelmixer=.393:.769:.189:0:.349:.686:.168:0:.272:.534:.131";
  if (e.m_bNegate == 1) text += L", negate";
  if (e.m_bVignette == 1) text += L", vignette";
  if (e.m_bSwapRB == 1) text += L", colorchannelmixer=rr=0:rb=1:br=1:bb=0";
  if (e.m_bEdges == 1)
    text +=
        L", convolution=1 1 1 1 -8 1 1 1 1:1 1 1 1 -8 1 1 1 1:1 1 1 1 -8 1 1 1 1:1 1 1 1 -8 1 1 1 1:5:5:5:1:0:128:"
        L"128:0";
  if (e.m_bBlur == 1) text += blur;
  if (e.m_bMirror == 1) text += L",crop=iw:ih:0:0,split[right][tmp];[tmp]hflip[left];[right][left] hstack";
  return text;
}

// One record's pieces after the scale: the first "crop" or "watermark" entry
// of the edit order decides which comes first; without one neither runs.
CString LeadOf(CBrannochApp& app, const AllEffectApplied& e) {
  for (int k = 0; k < static_cast<int>(app.m_arrEffectOrder.GetSize()); ++k) {
    app.m_stOrderScratch = app.m_arrEffectOrder[k];
    const OrderEfect& o = app.m_stOrderScratch;
    if (o.m_strFile == e.m_strSourcePath && (o.m_strEffect == L"crop" || o.m_strEffect == L"watermark"))
      return o.m_strEffect;
  }
  return CString();
}

CString RecordPieces(CBrannochApp& app, AllEffectApplied& e, int w, int h, const CString& blur) {
  const CString lead = LeadOf(app, e);
  CString chain;
  // The text is drawn on the picture the crop and turn leave, also when it
  // was placed first: drawn before a turn it ran on its side.
  if (lead == L"crop" || lead == L"watermark") {
    chain += CropFilter(app, e, w, h);
    chain += FlipAndRotate(e);
    chain += TextMark(e, true, w, h);
  }
  chain += ColourFilters(e, blur);
  return chain;
}

CString ScaleTo(int w, int h) { return L"scale=" + Int(w) + L":" + Int(h) + L":flags=lanczos"; }

// H.263 takes only its five sizes: an edit that changed the size is scaled back.
CString H263ScaleBack(const FileOutputSet& job) {
  const AVCodec* encoder = orv::frontend::EncoderForJob(job, AVMEDIA_TYPE_VIDEO);
  if (encoder && encoder->id == AV_CODEC_ID_H263) return L", scale=" + Int(job.m_nWidth) + L":" + Int(job.m_nHeight);
  return CString();
}

}  // namespace

CString CBrannochFrontEnd::BuildEditFilterChain(const FileOutputSet& job) {
  CBrannochApp& app = App();
  const int w = job.m_nWidth;
  const int h = job.m_nHeight;
  CString chain = ScaleTo(w, h);
  bool edited = false;

  for (int i = 0; i < static_cast<int>(app.m_arrFileEffects.GetSize()); ++i) {
    app.m_stCurrentEffects = app.m_arrFileEffects[i];
    AllEffectApplied& e = app.m_stCurrentEffects;
    if (e.m_strEditInput.CompareNoCase(job.m_strSourcePath) != 0) continue;
    chain += RecordPieces(app, e, w, h, BlurFor(w));
    edited = true;
  }
  if (edited) chain += H263ScaleBack(job);
  return chain;
}

CString CBrannochFrontEnd::BuildEffectPassFilterChain(const FileOutputSet& job) {
  CBrannochApp& app = App();
  // A copy: the pass reads the editor's record and leaves it as it is.
  AllEffectApplied e = app.m_stCurrentEffects;
  return ScaleTo(job.m_nWidth, job.m_nHeight) + RecordPieces(app, e, job.m_nWidth, job.m_nHeight, L", boxblur=9:1") +
         H263ScaleBack(job);
}

namespace orv::frontend {

KeptPicture KeptPictureOf(const AllEffectApplied& record, int w, int h) {
  KeptPicture kept;
  kept.w = w;
  kept.h = h;
  AllEffectApplied e = record;
  int cw = 0, ch = 0;
  if (CropSize(e, w, h, &cw, &ch)) {
    kept.x = Trunc(std::max(0, e.m_nCropLeft) * (w / 260.0));
    kept.y = Trunc(std::max(0, e.m_nCropTop) * (h / 140.0));
    kept.w = cw;
    kept.h = ch;
  }
  kept.turn = FlipAndRotate(e);
  kept.undo = UndoFlipAndRotate(e);
  return kept;
}

MarkLayout MarkLayoutOf(const AllEffectApplied& record, bool cropBasis, int w, int h) {
  MarkLayout m;
  m.basisWidth = w;
  m.basisHeight = h;
  // After the crop and the turns the text is placed on the picture the
  // preview showed it on: the cropped, turned frame.
  if (cropBasis) {
    int cw = 0, ch = 0;
    if (CropSize(record, w, h, &cw, &ch)) {
      m.basisWidth = cw;
      m.basisHeight = ch;
    }
    if (QuarterTurned(record)) std::swap(m.basisWidth, m.basisHeight);
  }
  m.fontPixels = FontFactor(m.basisWidth) * TextInt(record.m_strFontSize);
  return m;
}

CString MarkFontFile(const CString& face) { return FontFileFor(face); }

void EditedPictureSize(CBrannochApp& app, const CString& source, int* w, int* h) {
  const int sw = *w, sh = *h;
  for (int i = 0; i < static_cast<int>(app.m_arrFileEffects.GetSize()); ++i) {
    const AllEffectApplied& e = app.m_arrFileEffects[i];
    // As the conversion: a record takes part through its edit input.
    if (e.m_strSourcePath.CompareNoCase(source) != 0 || e.m_strEditInput.IsEmpty()) continue;
    if (!LeadOf(app, e).IsEmpty()) {
      int cw = 0, ch = 0;
      if (CropSize(e, sw, sh, &cw, &ch)) {
        *w = cw;
        *h = ch;
      }
      if (QuarterTurned(e)) std::swap(*w, *h);
    }
    if (e.m_bColourAdjust == 1 && e.m_bMirror == 1) *w *= 2;  // the mirror stands beside the picture
  }
}

}  // namespace orv::frontend

