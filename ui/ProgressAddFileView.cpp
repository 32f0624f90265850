/*
 * Keeps one ProgressAddFile window behind the JobProgressView interface. Show creates it on first
 * need and reuses it for later runs, while Hide leaves it in existence with the run's mode field
 * detached.
 */
#include "ui/ProgressAddFileView.h"

#include "ui/ProgressAddFile.h"

ProgressAddFileView::ProgressAddFileView(CWnd* owner) : m_pOwner(owner) {}

ProgressAddFileView::~ProgressAddFileView() {
  if (m_window && m_window->GetSafeHwnd()) m_window->DestroyWindow();
}

void ProgressAddFileView::Show(const CString& title, int range, std::atomic<int32_t>* jobMode) {
  if (!m_window) {
    m_window = std::make_unique<ProgressAddFile>(m_pOwner);
    // A window that could not be created is dropped, so the next Show tries again and Window gives
    // null meanwhile.
    if (!m_window->Create(ProgressAddFile::IDD, m_pOwner)) {
      m_window.reset();
      return;
    }
  }
  m_window->SetTitle(title);
  m_window->m_sldBar.SetRange(0, range);
  m_window->m_sldBar.SetPos(0);
  m_window->ShowBar(true);
  m_window->m_pJobMode = jobMode;
  m_window->ShowWindow(SW_SHOW);
}

void ProgressAddFileView::Move(int position) {
  if (m_window && m_window->GetSafeHwnd()) m_window->m_sldBar.SetPos(position);
}

void ProgressAddFileView::Hide() {
  if (!m_window) return;
  // A stop question still open then finds no mode field to write to when its loop ends.
  m_window->m_pJobMode = nullptr;
  if (m_window->GetSafeHwnd()) m_window->ShowWindow(SW_HIDE);
}

HWND ProgressAddFileView::Window() const { return m_window ? m_window->GetSafeHwnd() : nullptr; }

std::unique_ptr<orv::editor::JobProgressView> MakeProgressAddFileView(CWnd* owner) {
  return std::make_unique<ProgressAddFileView>(owner);
}
