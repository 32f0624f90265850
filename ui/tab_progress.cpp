/*
 * Gives the editor's job tabs their progress window: a maker function stored in g_makeTabProgress
 * wraps a modeless ProgressAddFile dialog in the TabProgress interface, and the caller owns the
 * result, whose destruction closes the dialog.
 */
#include "ui/tab_progress.h"

#include <algorithm>

#include "editor/tab_common.h"
#include "ui/ProgressAddFile.h"

namespace orv::ui {

namespace {

class ProgressWindow : public orv::editor::TabProgress {
 public:
  ~ProgressWindow() override {
    if (m_dlg.GetSafeHwnd()) m_dlg.DestroyWindow();
  }
  bool Open(CWnd* parent, const CString& title, int range) {
    if (!m_dlg.Create(ProgressAddFile::IDD, parent)) return false;
    // At least 1, so a job with a range of 0 or less still has a bar with a span, and the bounds
    // of the clamp in SetPos stay in order.
    m_range = std::max(1, range);
    m_dlg.ShowBar(true);
    m_dlg.m_sldBar.SetRange(0, m_range);
    m_dlg.m_sldBar.SetPos(0);
    m_dlg.SetTitle(title);
    if (CWnd* line = m_dlg.GetDlgItem(ProgressAddFile::IDC_LINE)) line->SetWindowText(title);
    m_dlg.ShowWindow(SW_SHOW);
    return true;
  }
  // Past the end the bar stays full rather than dropping back to the start.
  void SetPos(int pos) override {
    if (m_dlg.GetSafeHwnd()) m_dlg.m_sldBar.SetPos(std::clamp(pos, 0, m_range));
  }
  void Hide() override {
    if (m_dlg.GetSafeHwnd()) m_dlg.ShowWindow(SW_HIDE);
  }

 private:
  ProgressAddFile m_dlg;
  int m_range = 1;
};

}  // namespace

void InstallTabProgress() {
  orv::editor::g_makeTabProgress = [](CWnd* parent, const CString& title,
                                      int range) -> std::unique_ptr<orv::editor::TabProgress> {
    auto window = std::make_unique<ProgressWindow>();
    // The maker's result is null when the dialog could not be created.
    if (!window->Open(parent, title, range)) return nullptr;
    return window;
  };
}

}  // namespace orv::ui
