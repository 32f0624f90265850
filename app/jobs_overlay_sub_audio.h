// The overlay, subtitle and audio forms of the front end's argument lists:
// members of CBrannochFrontEnd (app/frontend.h), chosen by BuildJobArgv when
// CBrannochApp::m_bOverlayJob, m_bSubtitleJob or m_bAudioApplyJob is 1. Each
// writes an MPEG-TS file in the program's Videos working folder, which becomes
// CBrannochApp::m_strPreviewFile and a temporary file.
//
// The editor tabs read the output from a fixed element of the list:
#pragma once

#include "app/frontend.h"
#include "platform/afx/afx_string.h"
#include "platform/afx/afx_types.h"

inline constexpr int kOverlayOutputElement = 18;  // both kinds
inline constexpr int kSubtitleOutputElement = 16;
inline constexpr int kAudioListLength = 25;  // 26 with "-shortest"

namespace orv::jobs {

// Size and place of the overlay in pixels of the edited video (W x H), from
// the placement box drawn on the 401 x 228 preview; the opacity as "%f".
struct OverlayGeometry {
  int w = 0;
  int h = 0;
  int x = 0;
  int y = 0;
  CString opacity;
};
OverlayGeometry ComputeOverlayGeometry(int videoWidth, int videoHeight, double boxWidth, double boxHeight, int left,
                                       int top, int opacityPercent);

// A box placed on the edited preview, which shows the picture cropped,
// flipped and turned as the record says (`edited`), put where it lands on
// the source picture (W x H) that the job writes onto: the conversion then
// crops and turns it back to the place the user chose. `turn` holds the
// filters, each followed by ',', that make the placed picture upright
// after the conversion's turn ("" when there is none).
struct SourcePlacement {
  OverlayGeometry g;
  CString turn;
};
SourcePlacement PlaceOnSource(int videoWidth, int videoHeight, const AllEffectApplied& record, bool edited,
                              double boxWidth, double boxHeight, int left, int top, int opacityPercent);

// CBrannochApp::m_rcPlacement holds the box in the order right, left, top,
// bottom: its left value is in the rectangle's second slot, its top value in
// the third.
int PlacementLeft(const CRect& placement);
int PlacementTop(const CRect& placement);

// The text after "volume=" for a volume step 0..10 (5 leaves the volume).
CString AudioVolumeText(int step);

}  // namespace orv::jobs
