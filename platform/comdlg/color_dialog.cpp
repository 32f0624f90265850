// The colour dialog: the 48 basic colours and 16 custom colours in a grid
// (click or arrow keys pick one), Red/Green/Blue fields for any colour, a
// preview, "Add to Custom Colors", OK/Cancel.
#include <algorithm>
#include <mutex>
#include <string>

#include "platform/comdlg/comdlg_internal.h"
#include "platform/gdi/gdi.h"

namespace orv::platform {
namespace {
// Lets the user pick a colour, or takes the answer from a scripted hook when one is set.
// ChooseColorW copies the hook under the mutex and otherwise runs a modal ColorDialog. The
// dialog's grid is a window class of its own that keeps 64 colours and a selection. A pick in the
// grid sends WM_COMMAND to the dialog, which reads the selection back, sets color_ and refills the
// number fields. Typing in a field goes the other way: it sets color_ and clears the grid's
// selection. The grid class has to be registered before the dialog creates its controls.
std::mutex g_colorHookMutex;
std::function<ColorDialogAnswer(const CHOOSECOLORW&)> g_colorHook;
}  // namespace

// An empty function removes the hook, because ChooseColorW tests it before calling. A call already
// under way keeps its own copy and is not affected.
void SetColorDialogHook(std::function<ColorDialogAnswer(const CHOOSECOLORW&)> hook) {
  std::lock_guard<std::mutex> lk(g_colorHookMutex);
  g_colorHook = std::move(hook);
}

}  // namespace orv::platform

namespace {

namespace ids = orv::platform;
using orv::platform::DialogDesc;
using orv::platform::DialogItem;

constexpr COLORREF kBasic[48] = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),
    RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),
    RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),
    RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),
    RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),
    RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128),
    RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255),
};

constexpr int kColumns = 8;
constexpr int kCells = 64;  // 48 basic, then 16 custom
// Private messages between the dialog and the grid. Setting a colour or the selection this way
// repaints but does not notify the parent, so the dialog can update the grid without being called
// back.
constexpr UINT kGridSetColor = WM_USER + 1;  // wParam cell, lParam colour
constexpr UINT kGridGetSel = WM_USER + 2;
constexpr UINT kGridSetSel = WM_USER + 3;
constexpr int kColorDialogId = 0x7E12;
#define ORV_COLOR_GRID L"OrvColorGrid"

struct Grid {
  COLORREF colors[kCells] = {};
  // Index of the selected cell, or -1 when the current colour belongs to no selected cell.
  int sel = -1;
};

// Gives the drawn area of cell i in client coordinates. Painting and hit testing both use it, so a
// change to the layout here reaches both.
RECT CellRect(HWND h, int i) {
  RECT rc{};
  ::GetClientRect(h, &rc);
  // Eight rows of cells plus the gap make nine. In a client area of 300 by 240, cells are 37 wide
  // and 26 high, and the pixels left over by the division stay unused at the right and bottom.
  const int cw = rc.right / kColumns, ch = rc.bottom / (kCells / kColumns + 1);
  // A gap row between the basic and the custom colours.
  const int row = i / kColumns + (i >= 48 ? 1 : 0);
  // The inset of 2 on each side leaves room for the selection frame. With the sizes above, cell 48
  // falls in row 7 and becomes left 2, top 184, right 35, bottom 206.
  return RECT{(i % kColumns) * cw + 2, row * ch + 2, (i % kColumns + 1) * cw - 2, (row + 1) * ch - 2};
}

// Selects a cell on the user's behalf and tells the parent. The selection is stored before the
// message goes out, because the parent asks for it with kGridGetSel while SendMessage is still
// running.
void Pick(HWND h, Grid& g, int i) {
  if (i < 0 || i >= kCells) return;
  g.sel = i;
  ::InvalidateRect(h, nullptr, TRUE);
  ::SendMessage(::GetParent(h), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(::GetDlgCtrlID(h)), 1), reinterpret_cast<LPARAM>(h));
}

LRESULT CALLBACK GridProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // The state is created with the window and kept in its extra bytes. WM_NCCREATE then goes on to
  // DefWindowProc, whose result allows creation to continue; messages that come before it find a
  // null pointer and take the default path.
  if (msg == WM_NCCREATE) ::SetWindowLongPtr(h, 0, reinterpret_cast<LONG_PTR>(new Grid));
  auto* g = reinterpret_cast<Grid*>(::GetWindowLongPtr(h, 0));
  if (!g) return ::DefWindowProc(h, msg, w, l);
  switch (msg) {
    case WM_NCDESTROY:
      ::SetWindowLongPtr(h, 0, 0);
      // The slot is already zero here, so a later message cannot reach the freed state.
      delete g;
      return 0;
    case kGridSetColor:
      // WPARAM is unsigned, so this one comparison also rejects a negative index, which arrives as
      // a huge number.
      if (w < kCells) g->colors[w] = static_cast<COLORREF>(l);
      ::InvalidateRect(h, nullptr, TRUE);
      return 0;
    case kGridGetSel: return g->sel;
    case kGridSetSel:
      // The way through INT_PTR brings back the -1 that callers send to clear the selection.
      g->sel = static_cast<int>(static_cast<INT_PTR>(w));
      ::InvalidateRect(h, nullptr, TRUE);
      return 0;
    // Keeps the dialog from using the arrow keys to move between controls; Tab still leaves the
    // grid.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
      ::SetFocus(h);
      POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      // Growing each cell by its inset makes neighbours touch, so a click between two drawn cells
      // still counts. PtInRect leaves out the right and bottom edges: with cells 37 wide, x = 37
      // belongs to the second column only. A click in the gap row matches nothing.
      for (int i = 0; i < kCells; ++i) {
        RECT r = CellRect(h, i);
        ::InflateRect(&r, 2, 2);
        if (::PtInRect(&r, p)) Pick(h, *g, i);
      }
      return 0;
    }
    case WM_KEYDOWN: {
      // With no selection the move starts from cell 0, so Right picks cell 1.
      const int cur = std::max(0, g->sel);
      const int step = w == VK_LEFT ? -1 : w == VK_RIGHT ? 1 : w == VK_UP ? -kColumns : w == VK_DOWN ? kColumns : 0;
      // The target is limited to the grid's ends: Down from cell 60 gives 68 and lands on 63, Up
      // from cell 3 gives -5 and lands on 0. Other keys have step 0 and do nothing.
      if (step) Pick(h, *g, std::clamp(cur + step, 0, kCells - 1));
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: ::InvalidateRect(h, nullptr, TRUE); return 0;
    // Claims the background as erased, since WM_PAINT fills the whole client area itself; this
    // avoids flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(h, &ps);
      RECT rc{};
      ::GetClientRect(h, &rc);
      ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
      for (int i = 0; i < kCells; ++i) {
        RECT r = CellRect(h, i);
        HBRUSH b = ::CreateSolidBrush(g->colors[i]);
        ::FillRect(dc, &r, b);
        ::DeleteObject(b);
        ::FrameRect(dc, &r, ::GetSysColorBrush(COLOR_BTNSHADOW));
        // The frame grows into the cell's own margin, so it does not cover a neighbour.
        if (i == g->sel) {
          RECT f = r;
          ::InflateRect(&f, 2, 2);
          ::FrameRect(dc, &f, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
          if (::GetFocus() == h) {
            ::InflateRect(&f, -1, -1);
            ::DrawFocusRect(dc, &f);
          }
        }
      }
      ::EndPaint(h, &ps);
      return 0;
    }
    default: return ::DefWindowProc(h, msg, w, l);
  }
}

void RegisterGrid() {
  static std::once_flag once;
  // Registering the same class name twice would fail, so later dialogs skip it.
  std::call_once(once, [] {
    WNDCLASS wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = GridProc;
    // Room for the Grid pointer that GridProc keeps at offset 0.
    wc.cbWndExtra = static_cast<int>(sizeof(LONG_PTR));
    wc.lpszClassName = ORV_COLOR_GRID;
    ::RegisterClass(&wc);
  });
}

DialogDesc ColorDesc() {
  DialogDesc d;
  d.id = kColorDialogId;
  d.style = DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  d.cx = 236;
  d.cy = 166;
  d.caption = ids::kColorCaption;
  d.fontFace = L"MS Shell Dlg";
  d.pointSize = 8;
  // Positions and sizes are in dialog units. Order matters: it is the Tab order, and the mnemonic
  // of a label such as "&Red:" moves the focus to the control added after it.
  auto add = [&](const wchar_t* cls, const wchar_t* text, int id, DWORD style, int x, int y, int cx, int cy) {
    d.items.push_back(DialogItem{cls, text, id, style | WS_VISIBLE, 0, x, y, cx, cy});
  };
  add(L"Static", L"&Basic colors:", -1, SS_LEFT, 7, 5, 120, 8);
  add(ORV_COLOR_GRID, L"", ids::kIdColorGrid, WS_TABSTOP | WS_GROUP, 7, 15, 150, 120);
  add(L"Static", L"&Red:", -1, SS_LEFT, 164, 17, 26, 8);
  add(L"Edit", L"", ids::kIdRed, ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 196, 15, 32, 12);
  add(L"Static", L"&Green:", -1, SS_LEFT, 164, 35, 26, 8);
  add(L"Edit", L"", ids::kIdGreen, ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 196, 33, 32, 12);
  add(L"Static", L"Bl&ue:", -1, SS_LEFT, 164, 53, 26, 8);
  add(L"Edit", L"", ids::kIdBlue, ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 196, 51, 32, 12);
  // Owner-drawn, so the dialog gets WM_DRAWITEM and paints color_ there.
  add(L"Static", L"", ids::kIdPreview, SS_OWNERDRAW, 164, 72, 64, 40);
  add(L"Button", L"&Add to Custom Colors", ids::kIdAddCustom, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 7, 144, 100, 14);
  add(L"Button", L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 124, 144, 50, 14);
  add(L"Button", L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 179, 144, 50, 14);
  return d;
}

class ColorDialog : public orv::comdlg::CommonDialog {
 public:
  // The comma expression registers the grid class before the base class is built. The start colour
  // is cut to its 24 colour bits, and is black without CC_RGBINIT.
  explicit ColorDialog(CHOOSECOLORW& cc)
      : CommonDialog((RegisterGrid(), ColorDesc()), cc.hwndOwner), cc_(cc),
        color_((cc.Flags & CC_RGBINIT) ? (cc.rgbResult & 0xFFFFFF) : 0) {}

  // The colour is filled in after a cancel too, so ok must be checked first.
  orv::platform::ColorDialogAnswer Run() {
    const INT_PTR r = DoModal();
    return orv::platform::ColorDialogAnswer{r == IDOK, color_};
  }

 private:
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_DRAWITEM) {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      if (dis && static_cast<int>(dis->CtlID) == ids::kIdPreview) {
        HBRUSH b = ::CreateSolidBrush(color_);
        ::FillRect(dis->hDC, &dis->rcItem, b);
        ::DeleteObject(b);
        ::FrameRect(dis->hDC, &dis->rcItem, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        return TRUE;
      }
    }
    return CommonDialog::WindowProc(msg, w, l);
  }

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    dlg_ = m_hWnd;
    HWND grid = Item(ids::kIdColorGrid);
    for (int i = 0; i < 48; ++i) ::SendMessage(grid, kGridSetColor, static_cast<WPARAM>(i), static_cast<LPARAM>(kBasic[i]));
    for (int i = 0; i < 16; ++i) {
      const COLORREF c = cc_.lpCustColors ? cc_.lpCustColors[i] : RGB(255, 255, 255);
      ::SendMessage(grid, kGridSetColor, static_cast<WPARAM>(48 + i), static_cast<LPARAM>(c & 0xFFFFFF));
    }
    // The first match wins: RGB(64, 0, 64) stands at 38 and 46 and selects 38. A colour that is
    // not a basic one leaves the grid without a selection, even if a custom cell holds it.
    const auto* hit = std::find(std::begin(kBasic), std::end(kBasic), color_);
    ::SendMessage(grid, kGridSetSel, hit == std::end(kBasic) ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(hit - kBasic), 0);
    ShowFields();
    ::SetFocus(grid);
    // FALSE tells the dialog manager that the focus has been set here, so it does not move it to
    // the first control.
    return FALSE;
  }

  void ShowFields() {
    // Setting a field's text raises EN_CHANGE at once. Without this flag the first field would
    // trigger a recalculation from the new red and the old green and blue, and color_ would be
    // spoiled before the other two were written.
    updating_ = true;
    ::SetDlgItemInt(dlg_, ids::kIdRed, GetRValue(color_), FALSE);
    ::SetDlgItemInt(dlg_, ids::kIdGreen, GetGValue(color_), FALSE);
    ::SetDlgItemInt(dlg_, ids::kIdBlue, GetBValue(color_), FALSE);
    updating_ = false;
    ::InvalidateRect(Item(ids::kIdPreview), nullptr, TRUE);
  }

  // Reads one channel: 300 becomes 255, and an empty field counts as 0.
  BYTE Field(int id) const {
    BOOL ok = FALSE;
    const UINT v = ::GetDlgItemInt(dlg_, id, &ok, FALSE);
    return static_cast<BYTE>(ok ? std::min<UINT>(v, 255) : 0);
  }

  // Returns TRUE for what it handled; FALSE passes the command on to the framework dialog.
  BOOL OnControl(int id, int code) override {
    if (id == ids::kIdColorGrid) {
      const int sel = static_cast<int>(::SendMessage(Item(id), kGridGetSel, 0, 0));
      // Cells 48 to 63 map to entries 0 to 15 of the caller's array.
      color_ = sel < 48 ? kBasic[sel] : (cc_.lpCustColors ? cc_.lpCustColors[sel - 48] & 0xFFFFFF : RGB(255, 255, 255));
      ShowFields();
    } else if ((id == ids::kIdRed || id == ids::kIdGreen || id == ids::kIdBlue) && code == EN_CHANGE) {
      if (updating_) return TRUE;
      // The fields are not rewritten here, so the user's text and caret stay as they are: 300
      // remains visible while color_ holds 255.
      color_ = RGB(Field(ids::kIdRed), Field(ids::kIdGreen), Field(ids::kIdBlue));
      ::SendMessage(Item(ids::kIdColorGrid), kGridSetSel, static_cast<WPARAM>(-1), 0);
      ::InvalidateRect(Item(ids::kIdPreview), nullptr, TRUE);
    } else if (id == ids::kIdAddCustom && code == BN_CLICKED) {
      // Goes straight into the caller's array, so added colours remain there even if the dialog is
      // cancelled.
      if (cc_.lpCustColors) cc_.lpCustColors[nextCustom_] = color_;
      ::SendMessage(Item(ids::kIdColorGrid), kGridSetColor, static_cast<WPARAM>(48 + nextCustom_), static_cast<LPARAM>(color_));
      // Runs round the 16 custom cells: after cell 15 the next addition replaces cell 0.
      nextCustom_ = (nextCustom_ + 1) % 16;
    } else if (id == IDOK) {
      // Values typed but out of range are clamped: the answer is what the preview shows.
      color_ = RGB(Field(ids::kIdRed), Field(ids::kIdGreen), Field(ids::kIdBlue));
      EndDialog(IDOK);
    } else if (id == IDCANCEL) {
      EndDialog(IDCANCEL);
    } else {
      return FALSE;
    }
    return TRUE;
  }

  // Refers to the caller's record, which must outlive the dialog.
  CHOOSECOLORW& cc_;
  COLORREF color_;
  HWND dlg_ = nullptr;
  bool updating_ = false;
  int nextCustom_ = 0;
};

}  // namespace

// Points to static storage of 48 entries; the caller must not free it.
const COLORREF* BasicColors() { return kBasic; }

BOOL ChooseColorW(LPCHOOSECOLORW cc) {
  if (!cc) return FALSE;
  std::function<orv::platform::ColorDialogAnswer(const CHOOSECOLORW&)> hook;
  {
    std::lock_guard<std::mutex> lk(orv::platform::g_colorHookMutex);
    // Copied so that the hook runs without the lock held; a hook that calls SetColorDialogHook
    // would otherwise deadlock.
    hook = orv::platform::g_colorHook;
  }
  const orv::platform::ColorDialogAnswer a = hook ? hook(*cc) : ColorDialog(*cc).Run();
  if (!a.ok) return FALSE;
  // Reached only after OK, so a cancelled dialog leaves rgbResult untouched. The mask applies to
  // hook answers as well.
  cc->rgbResult = a.color & 0xFFFFFF;
  return TRUE;
}
