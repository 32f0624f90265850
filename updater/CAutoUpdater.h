// The update checker and downloader: created once at start-up and kept by
// the application object for the whole run.
#pragma once

#include "platform/afx/afx_string.h"

class CAutoUpdater {
 public:
  CAutoUpdater();
  virtual ~CAutoUpdater();
  CAutoUpdater(const CAutoUpdater&) = delete;
  CAutoUpdater& operator=(const CAutoUpdater&) = delete;

 protected:
  CString m_strRegistryKey;
};
