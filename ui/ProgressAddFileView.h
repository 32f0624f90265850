// The program's progress window (ProgressAddFile) as the editor's rendering
// tabs see it; the application installs MakeProgressAddFileView for them.
#pragma once

#include <memory>

#include "editor/job_tab.h"

class ProgressAddFile;

class ProgressAddFileView : public orv::editor::JobProgressView {
 public:
  explicit ProgressAddFileView(CWnd* owner);
  ~ProgressAddFileView() override;

  void Show(const CString& title, int range, std::atomic<int32_t>* jobMode) override;
  void Move(int position) override;
  void Hide() override;
  HWND Window() const override;

 private:
  CWnd* m_pOwner;
  std::unique_ptr<ProgressAddFile> m_window;
};

std::unique_ptr<orv::editor::JobProgressView> MakeProgressAddFileView(CWnd* owner);
