/*
 * Probes one file, makes its film strip and then its thumbnail, one step after another. The
 * probe's video stream index decides whether there is a strip at all, the plan decides how many
 * frames it has, and each frame is an ffmpeg_main call of its own. The thumbnail is tried whatever
 * became of the strip.
 */
#include "bench/loader_old_way.h"

#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/MediaLoader.h"
#include "app/frame_grab.h"
#include "app/frontend.h"
#include "app/jobs_grab_gif_meta.h"
#include "engine/ffmpeg.h"
#include "platform/sys/fileapi.h"

namespace orv::bench {

OldWayFile LoadFileOldWay(const CString& path, int index, int durationSeconds) {
  OldWayFile out;
  CBrannochApp& app = App();
  app.m_strInfoName.Empty();
  app.m_strInfoTime.Empty();
  app.m_strInfoResolution.Empty();
  app.m_strInfoSize.Empty();
  CBrannochFrontEnd probe;
  probe.ProbeRowInfo(path);
  out.videoStream = probe.m_nProbedVideoStream;
  if (out.videoStream >= 0) {
    const MediaLoader::StripPlan plan = MediaLoader::PlanStrip(durationSeconds);
    const CString folder = MediaLoader::StripFolderOf(path);
    if (plan.frames > 0 && !folder.IsEmpty()) {
      CreateDirectoryW(folder.GetString(), nullptr);
      TranscodeJob job;
      job.mode = TRANSCODE_MODE_SILENT;
      for (int j = 0; j < plan.frames; ++j) {
        EngineArgList list = orv::jobs::FrameGrabArgv(path, folder, j, MediaLoader::StripFrameSecond(plan, j));
        std::vector<std::string> args;
        for (const CString& a : list) args.push_back(a.ToUtf8());
        // Filled only once `args` is complete: a growing vector may move its strings, which would
        // leave earlier pointers dangling.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int result = ffmpeg_main(&job, static_cast<int>(args.size()), argv.data());
        // Counted before the abort test, so an aborted run is included. Any other result goes on
        // to the next frame.
        ++out.stripFrames;
        if (result == TRANSCODE_ABORT) break;
      }
    }
  }
  const CString target = MediaLoader::ThumbnailPathOf(index);
  if (!target.IsEmpty() && orv::loader::CaptureThumbnail(path, target)) out.thumbnail = target;
  return out;
}

}  // namespace orv::bench
