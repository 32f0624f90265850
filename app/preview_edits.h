// Hands the Editor's edit values to the preview player as one immutable
// snapshot (player/live_edits.h). Called on the GUI thread after a tab
// changes an edit; the video thread reads the last one published per frame.
#pragma once

#include "app/BrannochApp.h"
#include "player/live_edits.h"

namespace orv::app {

// The edit values of the application object as one value; pictures are shared
// here and cloned by publish_preview_edits.
orv::player::EditSnapshot preview_edit_snapshot(const CBrannochApp& app);
void publish_preview_edits(const CBrannochApp& app);
// The picture size of a video file (false when it has none or cannot be read).
bool probe_video_size(const CString& path, int* width, int* height);

// The mark text's box from its corner, in pixels of the Watermark tab's
// 401 x 228 picture: the text as the preview and the output draw it (font,
// letters, size on the picture it is placed on). 0 x 0 without a text or
// without the picture's size.
// Where a picture of `aspect` (width over height) shows in a pane that
// stretches its letterboxed snapshot over itself; empty when unknown.
CRect picture_span_in(HWND pane, double aspect);

// Where the picture shows in a placement pane: the whole client area unless a
// quarter turn stands it upright, as the pane's snapshot is letterboxed.
CRect placement_picture_span(const CBrannochApp& app, HWND pane);

CSize mark_text_box(const CBrannochApp& app, const CString& text);

}  // namespace orv::app
