// The ON_* entries of message maps, with the framework's handler signatures.
// Use them between BEGIN_MESSAGE_MAP(theClass, baseClass) and
// END_MESSAGE_MAP(); each entry calls the handler on the class (ThisClass).
#pragma once

#include "platform/afx/afx_wnd.h"

// Builds one AFX_MSGMAP_ENTRY, trailing comma included. The lambda captures nothing, so it
// converts to the plain AFX_THUNK pointer, and it sits in a static member of the class, so
// protected handlers can be called. ThisClass comes from BEGIN_MESSAGE_MAP. The thunk returns TRUE
// after the body, which ends routing whatever the handler returned. Commas in a body must stay
// inside parentheses, or the preprocessor splits it into extra arguments.
#define ORV_ENTRY(msg, code, id_, last, body) \
  {msg, code, id_, last, nullptr, [](CCmdTarget* t_, [[maybe_unused]] AFX_MSGCALL& c_) -> BOOL { \
     [[maybe_unused]] auto* p_ = static_cast<ThisClass*>(t_);                \
     body;                                                                    \
     return TRUE;                                                             \
   }},
#define ORV_WP c_.wParam
#define ORV_LP c_.lParam
// Each 16-bit half is sign-extended, so a point left of or above the origin stays negative: a low
// word of 0xFFF6 gives x = -10, not 65526.
#define ORV_PT CPoint(GET_X_LPARAM(ORV_LP), GET_Y_LPARAM(ORV_LP))
#define ORV_WND(h) CWnd::FromHandle(reinterpret_cast<HWND>(h))

// ---- window messages ------------------------------------------------------------
#define ON_WM_CREATE() \
  ORV_ENTRY(WM_CREATE, 0, 0, 0, c_.result = p_->OnCreate(reinterpret_cast<LPCREATESTRUCT>(ORV_LP)))
#define ON_WM_DESTROY() ORV_ENTRY(WM_DESTROY, 0, 0, 0, p_->OnDestroy())
#define ON_WM_NCDESTROY() ORV_ENTRY(WM_NCDESTROY, 0, 0, 0, p_->OnNcDestroy())
#define ON_WM_CLOSE() ORV_ENTRY(WM_CLOSE, 0, 0, 0, p_->OnClose())
#define ON_WM_PAINT() ORV_ENTRY(WM_PAINT, 0, 0, 0, p_->OnPaint())
#define ON_WM_NCPAINT() ORV_ENTRY(WM_NCPAINT, 0, 0, 0, p_->OnNcPaint())
// wParam TRUE: lParam is NCCALCSIZE_PARAMS; FALSE: a RECT, read as the
// first rectangle of one (the handler touches rgrc[0] only then).
#define ON_WM_NCCALCSIZE() \
  ORV_ENTRY(WM_NCCALCSIZE, 0, 0, 0, \
            p_->OnNcCalcSize(static_cast<BOOL>(ORV_WP), reinterpret_cast<NCCALCSIZE_PARAMS*>(ORV_LP)))
// A FALSE from OnEraseBkgnd goes only into c_.result; it does not pass the message on to a base
// class's entry, so a handler that wants the base behaviour must call the base itself.
#define ON_WM_ERASEBKGND() \
  ORV_ENTRY(WM_ERASEBKGND, 0, 0, 0, c_.result = p_->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(ORV_WP))))
// c_.code carries the kind of control to the handler as its third argument. DispatchToMap does not
// compare it for this message, so one entry serves all kinds.
#define ON_WM_CTLCOLOR()                                                                                     \
  ORV_ENTRY(WM_CTLCOLOR, 0, 0, 0,                                                                            \
            c_.result = reinterpret_cast<LRESULT>(p_->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(ORV_WP)), \
                                                                 ORV_WND(ORV_LP), c_.code)))
#define ON_WM_DRAWITEM() \
  ORV_ENTRY(WM_DRAWITEM, 0, 0, 0, p_->OnDrawItem(static_cast<int>(ORV_WP), reinterpret_cast<LPDRAWITEMSTRUCT>(ORV_LP)))
#define ON_WM_MEASUREITEM()      \
  ORV_ENTRY(WM_MEASUREITEM, 0, 0, 0, \
            p_->OnMeasureItem(static_cast<int>(ORV_WP), reinterpret_cast<LPMEASUREITEMSTRUCT>(ORV_LP)))
// The control may be any CWnd (a trackbar sends these too), as in MFC: the
// pointer is only retyped, never used as a CScrollBar by the framework.
#define ORV_SCROLL(fn) \
  p_->fn(LOWORD(ORV_WP), static_cast<short>(HIWORD(ORV_WP)), reinterpret_cast<CScrollBar*>(ORV_WND(ORV_LP)))
// The position is the signed high word of wParam, so it spans -32768 to 32767; a control with a
// longer range must be asked for its position.
#define ON_WM_HSCROLL() ORV_ENTRY(WM_HSCROLL, 0, 0, 0, ORV_SCROLL(OnHScroll))
#define ON_WM_VSCROLL() ORV_ENTRY(WM_VSCROLL, 0, 0, 0, ORV_SCROLL(OnVScroll))
// For client-area messages the first argument is the MK_ key flags and the point is in client
// coordinates.
#define ORV_MOUSE(msg, fn) ORV_ENTRY(msg, 0, 0, 0, p_->fn(static_cast<UINT>(ORV_WP), ORV_PT))
#define ON_WM_LBUTTONDOWN() ORV_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() ORV_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() ORV_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() ORV_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() ORV_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() ORV_MOUSE(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() ORV_MOUSE(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() ORV_MOUSE(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_MOUSEMOVE() ORV_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_MOUSEHOVER() ORV_MOUSE(WM_MOUSEHOVER, OnMouseHover)
// For the non-client messages the same two arguments mean something else: wParam is the hit-test
// code, such as HTCAPTION, and the point is in screen coordinates.
#define ON_WM_NCLBUTTONDOWN() ORV_MOUSE(WM_NCLBUTTONDOWN, OnNcLButtonDown)
#define ON_WM_NCLBUTTONUP() ORV_MOUSE(WM_NCLBUTTONUP, OnNcLButtonUp)
#define ON_WM_NCMOUSEMOVE() ORV_MOUSE(WM_NCMOUSEMOVE, OnNcMouseMove)
#define ON_WM_MOUSELEAVE() ORV_ENTRY(WM_MOUSELEAVE, 0, 0, 0, p_->OnMouseLeave())
// wParam holds the key flags in its low word and the signed distance in its high word: 0xFF880008
// gives a delta of -120 with MK_CONTROL. The point is in screen coordinates, unlike in the button
// messages.
#define ON_WM_MOUSEWHEEL()                                                                                   \
  ORV_ENTRY(WM_MOUSEWHEEL, 0, 0, 0,                                                                          \
            c_.result = p_->OnMouseWheel(GET_KEYSTATE_WPARAM(ORV_WP), GET_WHEEL_DELTA_WPARAM(ORV_WP), ORV_PT))
#define ON_WM_MOUSEACTIVATE()                                                                              \
  ORV_ENTRY(WM_MOUSEACTIVATE, 0, 0, 0,                                                                     \
            c_.result = p_->OnMouseActivate(ORV_WND(ORV_WP), LOWORD(ORV_LP), HIWORD(ORV_LP)))
// The window argument is the one under the cursor, which may be a child of the window that handles
// the message.
#define ON_WM_SETCURSOR()                                                                                  \
  ORV_ENTRY(WM_SETCURSOR, 0, 0, 0,                                                                         \
            c_.result = p_->OnSetCursor(ORV_WND(ORV_WP), LOWORD(static_cast<DWORD_PTR>(ORV_LP)),          \
                                        HIWORD(static_cast<DWORD_PTR>(ORV_LP))))
#define ON_WM_CAPTURECHANGED() ORV_ENTRY(WM_CAPTURECHANGED, 0, 0, 0, p_->OnCaptureChanged(ORV_WND(ORV_LP)))
#define ON_WM_NCHITTEST() ORV_ENTRY(WM_NCHITTEST, 0, 0, 0, c_.result = p_->OnNcHitTest(ORV_PT))
#define ON_WM_TIMER() ORV_ENTRY(WM_TIMER, 0, 0, 0, p_->OnTimer(static_cast<UINT_PTR>(ORV_WP)))
#define ON_WM_SIZE() \
  ORV_ENTRY(WM_SIZE, 0, 0, 0, p_->OnSize(static_cast<UINT>(ORV_WP), LOWORD(ORV_LP), HIWORD(ORV_LP)))
// Unlike a size, a position can be negative, so each word is cast to short: 0xFFF8 is -8 here and
// would be 65528 without the cast.
#define ON_WM_MOVE() \
  ORV_ENTRY(WM_MOVE, 0, 0, 0, p_->OnMove(static_cast<short>(LOWORD(ORV_LP)), static_cast<short>(HIWORD(ORV_LP))))
#define ON_WM_MOVING() \
  ORV_ENTRY(WM_MOVING, 0, 0, 0, p_->OnMoving(static_cast<UINT>(ORV_WP), reinterpret_cast<LPRECT>(ORV_LP)))
#define ON_WM_GETMINMAXINFO() \
  ORV_ENTRY(WM_GETMINMAXINFO, 0, 0, 0, p_->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(ORV_LP)))
// Edits to the WINDOWPOS take effect, since the move has not happened yet; in
// ON_WM_WINDOWPOSCHANGED the structure only reports.
#define ON_WM_WINDOWPOSCHANGING() \
  ORV_ENTRY(WM_WINDOWPOSCHANGING, 0, 0, 0, p_->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(ORV_LP)))
#define ON_WM_WINDOWPOSCHANGED() \
  ORV_ENTRY(WM_WINDOWPOSCHANGED, 0, 0, 0, p_->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(ORV_LP)))
#define ON_WM_SHOWWINDOW() \
  ORV_ENTRY(WM_SHOWWINDOW, 0, 0, 0, p_->OnShowWindow(static_cast<BOOL>(ORV_WP), static_cast<UINT>(ORV_LP)))
#define ON_WM_ENABLE() ORV_ENTRY(WM_ENABLE, 0, 0, 0, p_->OnEnable(static_cast<BOOL>(ORV_WP)))
// The low word of lParam is the repeat count, the high word the scan code and flags: 0x401E0001
// gives a count of 1 and flags 0x401E, whose 0x4000 bit says the key was already down.
#define ORV_KEY(msg, fn)                                                                                     \
  ORV_ENTRY(msg, 0, 0, 0,                                                                                    \
            p_->fn(static_cast<UINT>(ORV_WP), LOWORD(static_cast<DWORD_PTR>(ORV_LP)),                       \
                   HIWORD(static_cast<DWORD_PTR>(ORV_LP))))
#define ON_WM_KEYDOWN() ORV_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() ORV_KEY(WM_KEYUP, OnKeyUp)
// wParam is a character code here, not a virtual-key code.
#define ON_WM_CHAR() ORV_KEY(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() ORV_KEY(WM_SYSKEYDOWN, OnSysKeyDown)
// The system uses the low four bits of wParam, so a handler masks it with 0xFFF0 before comparing
// it with an SC_ value.
#define ON_WM_SYSCOMMAND() ORV_ENTRY(WM_SYSCOMMAND, 0, 0, 0, p_->OnSysCommand(static_cast<UINT>(ORV_WP), ORV_LP))
// The argument is the window losing the focus; in ON_WM_KILLFOCUS it is the one gaining it.
#define ON_WM_SETFOCUS() ORV_ENTRY(WM_SETFOCUS, 0, 0, 0, p_->OnSetFocus(ORV_WND(ORV_WP)))
#define ON_WM_KILLFOCUS() ORV_ENTRY(WM_KILLFOCUS, 0, 0, 0, p_->OnKillFocus(ORV_WND(ORV_WP)))
#define ON_WM_ACTIVATE()                                                                  \
  ORV_ENTRY(WM_ACTIVATE, 0, 0, 0,                                                         \
            p_->OnActivate(LOWORD(ORV_WP), ORV_WND(ORV_LP), static_cast<BOOL>(HIWORD(ORV_WP))))
#define ON_WM_NCACTIVATE() ORV_ENTRY(WM_NCACTIVATE, 0, 0, 0, c_.result = p_->OnNcActivate(static_cast<BOOL>(ORV_WP)))
#define ON_WM_GETDLGCODE() ORV_ENTRY(WM_GETDLGCODE, 0, 0, 0, c_.result = p_->OnGetDlgCode())
#define ON_WM_QUERYDRAGICON() \
  ORV_ENTRY(WM_QUERYDRAGICON, 0, 0, 0, c_.result = reinterpret_cast<LRESULT>(p_->OnQueryDragIcon()))
// A menu asked for from the keyboard comes with lParam -1, which ORV_PT turns into the point (-1,
// -1); the handler must then choose a position itself.
#define ON_WM_CONTEXTMENU() ORV_ENTRY(WM_CONTEXTMENU, 0, 0, 0, p_->OnContextMenu(ORV_WND(ORV_WP), ORV_PT))
#define ON_WM_ENTERSIZEMOVE() ORV_ENTRY(WM_ENTERSIZEMOVE, 0, 0, 0, p_->OnEnterSizeMove())
#define ON_WM_EXITSIZEMOVE() ORV_ENTRY(WM_EXITSIZEMOVE, 0, 0, 0, p_->OnExitSizeMove())
#define ON_WM_DROPFILES() ORV_ENTRY(WM_DROPFILES, 0, 0, 0, p_->OnDropFiles(reinterpret_cast<HANDLE>(ORV_WP)))

// ---- any message ---------------------------------------------------------------
// LRESULT handler(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) ORV_ENTRY(message, 0, 0, 0, c_.result = p_->memberFxn(ORV_WP, ORV_LP))
// The message id is a variable (RegisterWindowMessage), read when routing.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                                       \
  {0, 0, 0, 0, &(nMessageVariable), [](CCmdTarget* t_, [[maybe_unused]] AFX_MSGCALL& c_) -> BOOL {                \
     c_.result = static_cast<ThisClass*>(t_)->memberFxn(c_.wParam, c_.lParam);                   \
     return TRUE;                                                                                 \
   }},

// ---- commands (WM_COMMAND): code and control id -----------------------------------
#define ON_COMMAND(id_, memberFxn) ORV_ENTRY(WM_COMMAND, 0, static_cast<UINT>(id_), static_cast<UINT>(id_), p_->memberFxn())
// Both ends are included, and the handler gets the id that matched: with 100 to 103, id 102 calls
// memberFxn(102) and 104 is passed over.
#define ON_COMMAND_RANGE(id_, idLast_, memberFxn) \
  ORV_ENTRY(WM_COMMAND, 0, static_cast<UINT>(id_), static_cast<UINT>(idLast_), p_->memberFxn(c_.id))
// The code is cut to 16 bits, as OnCmdMsg cuts the one it routes, so the two compare equal.
#define ON_CONTROL(code, id_, memberFxn) \
  ORV_ENTRY(WM_COMMAND, static_cast<WORD>(code), static_cast<UINT>(id_), static_cast<UINT>(id_), p_->memberFxn())
#define ON_CONTROL_RANGE(code, id_, idLast_, memberFxn) \
  ORV_ENTRY(WM_COMMAND, static_cast<WORD>(code), static_cast<UINT>(id_), static_cast<UINT>(idLast_), p_->memberFxn(c_.id))
// BN_CLICKED is 0, the code ON_COMMAND uses, so both macros build the same key for one id; within
// a map, the entry listed first takes the click.
#define ON_BN_CLICKED(id_, memberFxn) ON_CONTROL(BN_CLICKED, id_, memberFxn)
#define ON_BN_DOUBLECLICKED(id_, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id_, memberFxn)
#define ON_BN_SETFOCUS(id_, memberFxn) ON_CONTROL(BN_SETFOCUS, id_, memberFxn)
#define ON_BN_KILLFOCUS(id_, memberFxn) ON_CONTROL(BN_KILLFOCUS, id_, memberFxn)
#define ON_EN_CHANGE(id_, memberFxn) ON_CONTROL(EN_CHANGE, id_, memberFxn)
#define ON_EN_UPDATE(id_, memberFxn) ON_CONTROL(EN_UPDATE, id_, memberFxn)
#define ON_EN_SETFOCUS(id_, memberFxn) ON_CONTROL(EN_SETFOCUS, id_, memberFxn)
#define ON_EN_KILLFOCUS(id_, memberFxn) ON_CONTROL(EN_KILLFOCUS, id_, memberFxn)
#define ON_EN_MAXTEXT(id_, memberFxn) ON_CONTROL(EN_MAXTEXT, id_, memberFxn)
// A static control sends this only when it has the SS_NOTIFY style.
#define ON_STN_CLICKED(id_, memberFxn) ON_CONTROL(STN_CLICKED, id_, memberFxn)
#define ON_STN_DBLCLK(id_, memberFxn) ON_CONTROL(STN_DBLCLK, id_, memberFxn)
#define ON_CBN_SELCHANGE(id_, memberFxn) ON_CONTROL(CBN_SELCHANGE, id_, memberFxn)
#define ON_CBN_DROPDOWN(id_, memberFxn) ON_CONTROL(CBN_DROPDOWN, id_, memberFxn)
#define ON_CBN_CLOSEUP(id_, memberFxn) ON_CONTROL(CBN_CLOSEUP, id_, memberFxn)
#define ON_CBN_EDITCHANGE(id_, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id_, memberFxn)
// Codes repeat between kinds of control: LBN_SELCHANGE and CBN_SELCHANGE are both 1, so only the
// id tells them apart. A list box needs the LBS_NOTIFY style to send it.
#define ON_LBN_SELCHANGE(id_, memberFxn) ON_CONTROL(LBN_SELCHANGE, id_, memberFxn)
#define ON_LBN_DBLCLK(id_, memberFxn) ON_CONTROL(LBN_DBLCLK, id_, memberFxn)

// ---- notifications (WM_NOTIFY): void handler(NMHDR*, LRESULT*) -----------------------
#define ON_NOTIFY(code, id_, memberFxn)                                                            \
  ORV_ENTRY(WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id_), static_cast<UINT>(id_), \
            p_->memberFxn(reinterpret_cast<NMHDR*>(ORV_LP), &c_.result))
// The code keeps all 32 bits, because common-control codes are negative: NM_CLICK is -2, stored as
// 0xFFFFFFFE. The handler answers through the pointer to c_.result.
#define ON_NOTIFY_RANGE(code, id_, idLast_, memberFxn)                                                  \
  ORV_ENTRY(WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id_), static_cast<UINT>(idLast_), \
            p_->memberFxn(c_.id, reinterpret_cast<NMHDR*>(ORV_LP), &c_.result))

// ---- reflected to the control itself -------------------------------------------------
#define ORV_ENTRY_EX(msg, code, body)                                                              \
  {msg, code, 0, 0, nullptr, [](CCmdTarget* t_, [[maybe_unused]] AFX_MSGCALL& c_) -> BOOL {                         \
     [[maybe_unused]] auto* p_ = static_cast<ThisClass*>(t_);                                     \
     body;                                                                                         \
   }},
// Keyed on 0xBC00 + 0x0111 = 0xBD11, which keeps it apart from the WM_COMMAND entries for the
// window's own children. DispatchToMap compares the code but not the id for this key, so the ids
// are 0. The entry always counts as handled.
#define ON_CONTROL_REFLECT(code, memberFxn) \
  ORV_ENTRY(WM_REFLECT_BASE + WM_COMMAND, static_cast<WORD>(code), 0, 0, p_->memberFxn())
// BOOL handler(): FALSE lets the parent handle the notification too.
#define ON_CONTROL_REFLECT_EX(code, memberFxn) \
  ORV_ENTRY_EX(WM_REFLECT_BASE + WM_COMMAND, static_cast<WORD>(code), return p_->memberFxn())
#define ON_NOTIFY_REFLECT(code, memberFxn)                             \
  ORV_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, \
            p_->memberFxn(reinterpret_cast<NMHDR*>(ORV_LP), &c_.result))
// The BOOL returned steers the routing, while the pointer carries the answer; a result written
// before returning FALSE stays in c_.result for the next handler.
#define ON_NOTIFY_REFLECT_EX(code, memberFxn)                         \
  ORV_ENTRY_EX(WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), \
               return p_->memberFxn(reinterpret_cast<NMHDR*>(ORV_LP), &c_.result))
#define ON_BN_CLICKED_REFLECT(memberFxn) ON_CONTROL_REFLECT(BN_CLICKED, memberFxn)
// HBRUSH CtlColor(CDC*, UINT nCtlColor); a null brush leaves the colours to the parent.
#define ON_WM_CTLCOLOR_REFLECT()                                                                  \
  ORV_ENTRY_EX(WM_REFLECT_BASE + WM_CTLCOLOR, 0, {                                                \
    HBRUSH b_ = p_->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(ORV_WP)), c_.code);          \
    c_.result = reinterpret_cast<LRESULT>(b_);                                                   \
    return b_ != nullptr;                                                                        \
  })
// The control id in wParam is dropped, as the target is the control itself. Where DrawItem is
// virtual, an override such as CMFCButton's is reached through a base class's entry.
#define ON_WM_DRAWITEM_REFLECT() \
  ORV_ENTRY(WM_REFLECT_BASE + WM_DRAWITEM, 0, 0, 0, p_->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(ORV_LP)))
#define ON_WM_MEASUREITEM_REFLECT() \
  ORV_ENTRY(WM_REFLECT_BASE + WM_MEASUREITEM, 0, 0, 0, p_->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(ORV_LP)))
#define ON_WM_HSCROLL_REFLECT() \
  ORV_ENTRY(WM_REFLECT_BASE + WM_HSCROLL, 0, 0, 0, p_->HScroll(LOWORD(ORV_WP), static_cast<short>(HIWORD(ORV_WP))))
#define ON_WM_VSCROLL_REFLECT() \
  ORV_ENTRY(WM_REFLECT_BASE + WM_VSCROLL, 0, 0, 0, p_->VScroll(LOWORD(ORV_WP), static_cast<short>(HIWORD(ORV_WP))))
