// CObject with run-time class information, CCmdTarget and the message-map
// machinery of the framework.
#pragma once

#include "platform/afx/afx_types.h"
#include "platform/user/window.h"

class CObject;

struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  CObject* (*m_pfnCreateObject)();
  CRuntimeClass* (*m_pfnGetBaseClass)();

  // A new object of the class (DECLARE_DYNCREATE), or null.
  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

#define DECLARE_DYNAMIC(class_name)             \
 public:                                        \
  static CRuntimeClass class##class_name;       \
  static CRuntimeClass* PASCAL GetThisClass();  \
  virtual CRuntimeClass* GetRuntimeClass() const;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* PASCAL CreateObject();

#define ORV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, pfnNew)                                 \
  CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), 0xFFFF, \
                                                 pfnNew, &base_class_name::GetThisClass};                 \
  CRuntimeClass* PASCAL class_name::GetThisClass() { return &class_name::class##class_name; }            \
  CRuntimeClass* class_name::GetRuntimeClass() const { return &class_name::class##class_name; }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  ORV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                  \
  CObject* PASCAL class_name::CreateObject() { return new class_name; } \
  ORV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, &class_name::CreateObject)

class CObject {
 public:
  static CRuntimeClass classCObject;
  static CRuntimeClass* PASCAL GetThisClass() { return &classCObject; }
  virtual CRuntimeClass* GetRuntimeClass() const { return &classCObject; }
  virtual ~CObject() = default;
  BOOL IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

// p as a class_name* when it is one (IsKindOf), else null.
#define DYNAMIC_DOWNCAST(class_name, object)                                          \
  ((object) != nullptr && (object)->IsKindOf(RUNTIME_CLASS(class_name))               \
       ? static_cast<class_name*>(object)                                           \
       : nullptr)
#define STATIC_DOWNCAST(class_name, object) (static_cast<class_name*>(object))

// ---- message maps -------------------------------------------------------------

class CCmdTarget;

// One message being routed through a map.
struct AFX_MSGCALL {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  UINT id;    // commands and notifications: the control id
  UINT code;  // commands and notifications: the notification code
  LRESULT result;
};

// Calls the handler; FALSE when the handler declined (the _EX entries and a
// reflected WM_CTLCOLOR that returned no brush), so routing goes on.
typedef BOOL (*AFX_THUNK)(CCmdTarget* target, AFX_MSGCALL& call);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;
  UINT nID;
  UINT nLastID;
  const UINT* pRegistered;  // ON_REGISTERED_MESSAGE: the variable holding the id
  AFX_THUNK pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Reflected messages are routed to the control's own map at this offset.
inline constexpr UINT WM_REFLECT_BASE = 0xBC00;

#define DECLARE_MESSAGE_MAP()                                \
 protected:                                                  \
  static const AFX_MSGMAP* PASCAL GetThisMessageMap();       \
  virtual const AFX_MSGMAP* GetMessageMap() const;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }   \
  const AFX_MSGMAP* PASCAL theClass::GetThisMessageMap() {                            \
    using ThisClass [[maybe_unused]] = theClass;                                      \
    using TheBaseClass [[maybe_unused]] = baseClass;                                  \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                              \
  { 0, 0, 0, 0, nullptr, nullptr }                                                     \
  }                                                                                    \
  ;                                                                                    \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                  \
  }

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;

  // Routes a command or notification (WM_COMMAND/WM_NOTIFY entries, nCode
  // and an id range) through the maps; TRUE when a handler took it.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);

  // Runs the first entries of the maps (most derived first) that match;
  // TRUE when one handled it. For commands, notifications and reflected
  // messages, call.id/call.code are compared too.
  BOOL DispatchToMap(UINT key, AFX_MSGCALL& call);

  // The hourglass while a long operation runs (counted; afx_waitcursor.cpp).
  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

 protected:
  static const AFX_MSGMAP* PASCAL GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

// The hourglass for the lifetime of the object.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore();
};
