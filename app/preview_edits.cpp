#include "app/preview_edits.h"

#include "editor/Watermark.h"

namespace orv::app {

namespace {

orv::player::EditRect rect_of(const CRect& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

orv::player::EditSnapshot preview_edit_snapshot(const CBrannochApp& app) {
  orv::player::EditSnapshot e;
  e.view = app.m_nCurrentView.load();
  e.large_preview = app.m_bLargePreview.load() != 0;
  e.trim_tab = app.m_bTrimTabActive.load() == 1;
  e.watermark_tab = app.m_bWatermarkTabActive.load() == 1;
  e.subtitle_tab = app.m_bSubtitleTabActive.load() == 1;
  e.audio_tab = app.m_bAudioTabActive.load() == 1;
  e.overlay_tab = app.m_bOverlayTabActive.load() == 1;
  for (INT_PTR i = 0; i < app.m_arrEffectOrder.GetSize(); ++i) {
    const OrderEfect& entry = app.m_arrEffectOrder.GetAt(i);
    e.order.push_back({entry.m_strFile.Str(), entry.m_strEffect.Str()});
  }
  e.current_key = app.m_stCurrentEffects.m_strSourcePath.Str();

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
  l.watermark_editing = app.m_bWatermarkEditing.load() == 1;
  l.overlay_live = app.m_bOverlayLive.load() == 1;
  l.tracker_present = app.m_pTracker != nullptr;
  if (app.m_pTracker) l.tracker = rect_of(app.m_pTracker->m_rect);  // a copy; the tracker stays the GUI's
  l.selection = rect_of(app.m_rcSelection);
  l.text_rgb_live = {app.m_clrWatermarkTextLive[0], app.m_clrWatermarkTextLive[1], app.m_clrWatermarkTextLive[2]};
  l.mark_text_width = app.m_nMarkTextWidth;
  l.mark_text_height = app.m_nMarkTextHeight;
  l.browsed_media = !app.m_strBrowsedMedia.IsEmpty();
  l.watermark_image_loading = app.m_bWatermarkImageLoading != 0;
  l.overlay_thumb = app.m_matOverlayThumb;
  l.overlay_opacity = app.m_nOverlayOpacity;
  e.watermark_tab_window = app.m_pWatermarkDlg ? app.m_pWatermarkDlg->m_hWnd : nullptr;
  return e;
}

void publish_preview_edits(const CBrannochApp& app) { orv::player::publish_edit_snapshot(preview_edit_snapshot(app)); }

}  // namespace orv::app
