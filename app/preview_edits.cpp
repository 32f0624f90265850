#include "app/preview_edits.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "app/frontend.h"
#include "controls/picture_tracking.h"
#include "editor/Watermark.h"
#include "platform/gdi/gdi.h"
#include "player/snapshot.h"
#include "player/view_notify.h"

namespace orv::app {

namespace {

orv::player::EditRect rect_of(const CRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// The text drawn white on black with the face at the size in pixels, its
// rows above the tallest letter left out: the output's text starts at its
// place with the top of its letters. Empty when it cannot be drawn.
cv::Mat DrawnText(const CString& text, const CString& face, int pixels) {
  if (text.IsEmpty() || pixels <= 0 || pixels > 2000) return {};
  cv::Mat out;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return {};
  HFONT font = CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, face.GetString());
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SIZE extent{};
  if (font && GetTextExtentPoint32W(dc, text.GetString(), text.GetLength(), &extent) && extent.cx > 0 &&
      extent.cy > 0 && extent.cx < 16384) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = extent.cx;
    bmi.bmiHeader.biHeight = -extent.cy;  // top-down
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
      HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(255, 255, 255));
      TextOutW(dc, 0, 0, text.GetString(), text.GetLength());
      GdiFlush();
      const cv::Mat bgra(extent.cy, extent.cx, CV_8UC4, bits);
      cv::extractChannel(bgra, out, 1);
      SelectObject(dc, oldBitmap);
    }
    if (bitmap) DeleteObject(bitmap);
  }
  if (oldFont) SelectObject(dc, oldFont);
  if (font) DeleteObject(font);
  DeleteDC(dc);
  if (out.empty()) return {};
  int top = 0;
  while (top < out.rows - 1 && cv::countNonZero(out.row(top)) == 0) ++top;
  return out.rowRange(top, out.rows).clone();
}

// Fewer rows than the drawn text: a stroke that covers half a row shows at
// full strength, so thin strokes (an accent, a tilde, the dots of an umlaut)
// stay visible where averaging would fade them out. An upright picture
// squeezes its height the most.
cv::Mat SqueezedMask(const cv::Mat& drawn, cv::Size size) {
  cv::Mat out;
  cv::resize(drawn, out, size, 0, 0, cv::INTER_AREA);
  if (size.height < drawn.rows) out.convertTo(out, CV_8U, 2.0);
  return out;
}

// The mark text as the conversion will draw it, at the scale of the 267 x 140
// preview frame that stands for the picture it is placed on.
// The size of the picture the editor shows, read once per file.
bool ShownPictureSize(const CBrannochApp& app, int* w, int* h) {
  static CString probedPath;
  static int probedW = 0, probedH = 0;
  const CString& path = app.m_strPreviewFile;
  if (path != probedPath) {
    probedPath = path;
    probedW = probedH = 0;
    if (!path.IsEmpty() && !probe_video_size(path, &probedW, &probedH)) probedW = probedH = 0;
  }
  *w = probedW > 0 ? probedW : app.m_nVideoWidth;
  *h = probedH > 0 ? probedH : app.m_nVideoHeight;
  return *w > 0 && *h > 0;
}

void MarkText(const CBrannochApp& app, const CString& text, orv::player::AppliedEdits& a, bool cropBasis) {
  int w = 0, h = 0;
  if (text.IsEmpty() || !ShownPictureSize(app, &w, &h)) return;
  AllEffectApplied record = app.m_stCurrentEffects;
  record.m_strFontSize = app.m_strMarkFontSize;
  const orv::frontend::MarkLayout m = orv::frontend::MarkLayoutOf(record, cropBasis, w, h);
  if (m.basisWidth <= 0 || m.basisHeight <= 0) return;
  const double sx = 267.0 / m.basisWidth, sy = 140.0 / m.basisHeight;
  // Drawn once per text, face and size; the snapshot is published often.
  static std::mutex cacheMutex;
  static CString cachedText, cachedFace;
  static int cachedPixels = 0, cachedW = 0, cachedH = 0;
  static cv::Mat cached;
  std::lock_guard lock(cacheMutex);
  if (cachedText != text || cachedFace != app.m_strMarkFont || cachedPixels != m.fontPixels ||
      cachedW != m.basisWidth || cachedH != m.basisHeight) {
    cachedText = text;
    cachedFace = app.m_strMarkFont;
    cachedPixels = m.fontPixels;
    cachedW = m.basisWidth;
    cachedH = m.basisHeight;
    cached.release();
    const cv::Mat drawn = DrawnText(text, app.m_strMarkFont, m.fontPixels);
    if (!drawn.empty()) {
      const cv::Size size(std::max(1, static_cast<int>(std::lround(drawn.cols * sx))),
                          std::max(1, static_cast<int>(std::lround(drawn.rows * sy))));
      cached = SqueezedMask(drawn, size);
    }
  }
  a.mark_mask = cached;
  // The output places the text 10 pixels right of and below the box's corner.
  a.mark_offset = cv::Point(static_cast<int>(std::lround(10 * sx)), static_cast<int>(std::lround(10 * sy)));
}

}  // namespace

bool probe_video_size(const CString& path, int* width, int* height) {
  cv::VideoCapture cap(path.ToUtf8(), cv::CAP_FFMPEG);
  if (!cap.isOpened()) return false;
  *width = static_cast<int>(cap.get(cv::CAP_PROP_FRAME_WIDTH));
  *height = static_cast<int>(cap.get(cv::CAP_PROP_FRAME_HEIGHT));
  return *width > 0 && *height > 0;
}

orv::player::EditSnapshot preview_edit_snapshot(const CBrannochApp& app) {
  orv::player::EditSnapshot e;
  e.view = app.m_nCurrentView.load();
  e.large_preview = app.m_bLargePreview.load() != 0;
  e.trim_tab = app.m_bTrimTabActive.load() == 1;
  e.watermark_tab = app.m_bWatermarkTabActive.load() == 1;
  e.subtitle_tab = app.m_bSubtitleTabActive.load() == 1;
  e.audio_tab = app.m_bAudioTabActive.load() == 1;
  e.overlay_tab = app.m_bOverlayTabActive.load() == 1;
  e.current_key = app.m_stCurrentEffects.m_strSourcePath.Str();
  // A text mark is drawn on the cropped, turned picture whichever came first,
  // as the conversion draws it; only a picture mark is in the file before.
  const bool textMark = app.m_bWatermarkApplied == 1 && app.m_bWatermarkImage == 0;
  for (INT_PTR i = 0; i < app.m_arrEffectOrder.GetSize(); ++i) {
    const OrderEfect& entry = app.m_arrEffectOrder.GetAt(i);
    if (textMark && entry.m_strEffect == L"watermark" && entry.m_strFile.Str() == e.current_key) continue;
    e.order.push_back({entry.m_strFile.Str(), entry.m_strEffect.Str()});
  }

  orv::player::AppliedEdits& a = e.applied;
  a.crop_applied = app.m_bCropApplied == 1;
  a.crop = rect_of(app.m_rcCrop);
  a.turns = {app.m_bRotateCw == 1,     app.m_nRotateCwAngle,       app.m_bRotateAcw == 1,
             app.m_nRotateAcwAngle,    app.m_bFlipHorizontal == 1, app.m_bFlipVertical == 1};
  a.watermark_image = app.m_bWatermarkImage != 0;
  a.watermark_applied = app.m_bWatermarkApplied == 1;
  a.watermark_image_loaded = app.m_bWatermarkImageLoaded != 0;
  a.watermark_picture = app.m_matWatermarkImage;
  a.watermark_opacity = app.m_nWatermarkOpacity;
  a.watermark_box = rect_of(app.m_rcWatermark);
  a.mark_text = app.m_strMarkText.Str();
  a.mark_font_size = app.m_strMarkFontSize.Str();
  a.text_rgb = {app.m_clrWatermarkText[0], app.m_clrWatermarkText[1], app.m_clrWatermarkText[2]};
  // The applied text sits on the cropped, turned picture unless it came first.
  const bool watermarkFirst = &orv::player::choose_pipeline(e.order, e.current_key) == &orv::player::kWatermarkFirst;
  MarkText(app, app.m_strMarkText, a, app.m_bCropApplied == 1 && !(a.watermark_applied && watermarkFirst));
  a.effects_applied = app.m_bEffectsApplied == 1;
  a.colour.brightness = app.m_nBrightness;
  a.colour.contrast = app.m_nContrast;
  a.colour.saturation_on = app.m_bSaturationOn == 1;
  a.colour.saturation = app.m_dSaturation;
  a.colour.gamma = app.m_nGamma;
  a.colour.effects = {app.m_bEffectGray == 1,      app.m_bEffectBlur == 1,  app.m_bEffectSepia == 1,
                      app.m_bEffectNegative == 1,  app.m_bEffectLaplacian == 1, app.m_bEffectSwapRB == 1,
                      app.m_bEffectVignette == 1,  app.m_bEffectMirror == 1};

  orv::player::LiveEdits& l = e.live;
  l.crop_live = app.m_bCropLive.load() == 1;
  l.effects_live = app.m_bEffectsLive.load() == 1;
  l.preview_changed = &app.m_bEffectPreviewChanged;
  l.watermark_editing = app.m_bWatermarkEditing.load() == 1;
  l.overlay_live = app.m_bOverlayLive.load() == 1;
  l.tracker_present = app.m_pTracker != nullptr;
  if (app.m_pTracker) {
    // A copy (the tracker stays the GUI's), in the whole pane's terms the boxes use.
    const CRect shown = app.m_pTracker->m_rect;
    l.shown_tracker = rect_of(shown);
    l.tracker = rect_of((e.watermark_tab || e.overlay_tab) ? orv::controls::ToWholeControl(shown, app.m_rcPlacementPicture)
                                                          : shown);
  }
  l.selection = rect_of(app.m_rcSelection);
  l.text_rgb_live = {app.m_clrWatermarkTextLive[0], app.m_clrWatermarkTextLive[1], app.m_clrWatermarkTextLive[2]};
  l.mark_text_width = app.m_nMarkTextWidth;
  l.mark_text_height = app.m_nMarkTextHeight;
  l.browsed_media = !app.m_strBrowsedMedia.IsEmpty();
  l.watermark_image_loading = app.m_bWatermarkImageLoading != 0;
  l.overlay_thumb = app.m_matOverlayThumb;
  l.overlay_opacity = app.m_nOverlayOpacity;
  e.watermark_tab_window = app.m_pWatermarkDlg ? app.m_pWatermarkDlg->m_hWnd : nullptr;
  // The control that shows the turned picture stretches the snapshot over itself.
  const orv::player::ViewHandles views = orv::player::view_handles(e.view);
  const HWND pane = (e.view == 2 || e.view == 3) ? views.second : views.control;
  RECT client{};
  if (pane && ::IsWindow(pane) && ::GetClientRect(pane, &client) && client.right > 0 && client.bottom > 0)
    e.pane_aspect = static_cast<double>(client.right) / client.bottom;
  return e;
}

CSize mark_text_box(const CBrannochApp& app, const CString& text) {
  orv::player::AppliedEdits a;
  MarkText(app, text, a, app.m_bCropApplied == 1);
  if (a.mark_mask.empty()) return CSize(0, 0);
  constexpr double kControlWidth = 401.0, kControlHeight = 228.0;
  return CSize(static_cast<int>(std::ceil((a.mark_offset.x + a.mark_mask.cols) * kControlWidth / 267.0)),
               static_cast<int>(std::ceil((a.mark_offset.y + a.mark_mask.rows) * kControlHeight / 140.0)));
}

CRect picture_span_in(HWND pane, double aspect) {
  RECT client{};
  if (aspect <= 0.0 || !pane || !::IsWindow(pane) || !::GetClientRect(pane, &client) || client.right <= 0 ||
      client.bottom <= 0)
    return CRect();
  // The pane stretches the snapshot over itself: the picture's span in the
  // client is the same share of it as in the snapshot.
  const auto span = orv::player::letterbox_span(cv::Size(client.right, client.bottom), aspect, 0.0);
  return CRect(span.left, span.top, span.left + span.width, span.top + span.height);
}

CRect placement_picture_span(const CBrannochApp& app, HWND pane) {
  int w = 0, h = 0;
  if (!ShownPictureSize(app, &w, &h)) return CRect();
  orv::player::AppliedEdits a;
  a.crop_applied = app.m_bCropApplied == 1;
  a.crop = rect_of(app.m_rcCrop);
  a.turns = {app.m_bRotateCw == 1,     app.m_nRotateCwAngle,       app.m_bRotateAcw == 1,
             app.m_nRotateAcwAngle,    app.m_bFlipHorizontal == 1, app.m_bFlipVertical == 1};
  return picture_span_in(pane, orv::player::picture_aspect(cv::Size(w, h), a));
}

void publish_preview_edits(const CBrannochApp& app) { orv::player::publish_edit_snapshot(preview_edit_snapshot(app)); }

}  // namespace orv::app
