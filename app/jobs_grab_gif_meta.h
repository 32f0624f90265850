// The single-frame grab, GIF and metadata forms of the front end's argument
// lists: members of CBrannochFrontEnd (app/frontend.h), chosen by
// BuildJobArgv when CBrannochApp::m_bFrameGrabJob, m_bGifJob or
// m_bMetadataJob is 1.
//
// Frame grab: one 64 x 36 JPEG at m_nGrabTime seconds, written to
//   <m_strGifFps>/<m_nGrabIndex>.jpeg (that field holds the frame folder).
// GIF: from the video m_strPreviewFile (through a private copy, written anew
//   each time, "Gif.<ext>" in the install folder) or from the image-sequence
//   video m_strGifImagesInput; cut by "-ss"/"-t", scaled to the width.
// Metadata: the file rewritten as MP4 with the tags that are neither
//   "Default" nor empty (an empty copyright is written and clears the tag);
//   the Episode and Director texts have no tag and are not written.
#pragma once

#include "app/frontend.h"

namespace orv::jobs {

// The frame-grab list of one film-strip frame: `source` at `second`, 64 x 36,
// as <folder>/<index>.jpeg. Empty without a folder.
EngineArgList FrameGrabArgv(const CString& source, const CString& folder, int index, int second);

}  // namespace orv::jobs
