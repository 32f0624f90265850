// The wait cursor: nested Begin/End pairs share one hourglass; the cursor
// shown before the first Begin comes back at the last End.
#include <mutex>

#include "platform/afx/afx_object.h"
#include "platform/res/resources.h"
#include "platform/user/input.h"

namespace {

struct WaitState {
  std::mutex m;
  int depth = 0;
  HCURSOR saved = nullptr;
};

WaitState& W() {
  static auto* w = new WaitState;
  return *w;
}

void Begin() {
  WaitState& w = W();
  std::lock_guard<std::mutex> lk(w.m);
  HCURSOR old = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
  if (w.depth++ == 0) w.saved = old;
}

void End() {
  WaitState& w = W();
  std::lock_guard<std::mutex> lk(w.m);
  if (w.depth == 0) return;
  if (--w.depth == 0) ::SetCursor(w.saved);
}

void Restore() {
  WaitState& w = W();
  std::lock_guard<std::mutex> lk(w.m);
  if (w.depth > 0) ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
}

}  // namespace

void CCmdTarget::BeginWaitCursor() { Begin(); }
void CCmdTarget::EndWaitCursor() { End(); }
void CCmdTarget::RestoreWaitCursor() { Restore(); }

CWaitCursor::CWaitCursor() { Begin(); }
CWaitCursor::~CWaitCursor() { End(); }
void CWaitCursor::Restore() { ::Restore(); }
