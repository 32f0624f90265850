// Run-time classes and message-map routing.
#include "platform/afx/afx_object.h"

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // A class counts as derived from itself, and a null base never matches. The walk ends at
  // CObject, whose base pointer is null.
  for (const CRuntimeClass* c = this; c; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr) {
    if (c == base) return TRUE;
  }
  return FALSE;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::DispatchToMap(UINT key, AFX_MSGCALL& call) {
  const bool coded = key == WM_COMMAND || key == WM_NOTIFY || key == WM_REFLECT_BASE + WM_COMMAND ||
                     key == WM_REFLECT_BASE + WM_NOTIFY;
  const bool ranged = key == WM_COMMAND || key == WM_NOTIFY;
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      const UINT m = e->pRegistered ? *e->pRegistered : e->nMessage;
      // Zero never matches, so an ON_REGISTERED_MESSAGE variable that has not been filled in yet
      // is skipped.
      if (m != key || m == 0) continue;
      if (coded && e->nCode != call.code) continue;
      if (ranged && (call.id < e->nID || call.id > e->nLastID)) continue;
      // A handler that declines does not end the search: later entries, then the base maps, get
      // their turn.
      if (e->pfn(this, call)) return TRUE;
    }
  }
  return FALSE;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void*, void*) {
  // call.id keeps the whole nID while wParam holds 16 bits of it: for 70000 the low word is 4464,
  // but the range test still sees 70000.
  AFX_MSGCALL call{WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nID), static_cast<WORD>(nCode)), 0, nID,
                   static_cast<UINT>(static_cast<WORD>(nCode)), 0};
  return DispatchToMap(WM_COMMAND, call);
}
