#include "controls/CEditVC.h"

#include <cwctype>

#include "app/BrannochApp.h"
#include "controls/edit_checks.h"
#include "platform/afx/afx_msgmap.h"
#include "platform/backend/clipboard.h"

IMPLEMENT_DYNAMIC(CEditVC, CVEdit)

BEGIN_MESSAGE_MAP(CEditVC, CVEdit)
  ON_WM_NCPAINT()
  ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

namespace {
constexpr wchar_t kTensMessage[] = L"Select value 0-5 !";
constexpr wchar_t kLengthMessage[] = L"Enter the length of GIF between 0 to 60 seconds.";
}  // namespace

void CEditVC::OnNcPaint() {
  CWindowDC dc(this);
  CRect rc;
  GetWindowRect(&rc);
  rc.OffsetRect(-rc.left, -rc.top);
  const bool folder = GetDlgCtrlID() == kSaveFolderId;
  dc.FillSolidRect(&rc, folder ? kFolderFace : 0x423838);
  CBrush frame;
  frame.CreateSolidBrush(folder ? kFolderFace : 0x6C6060);
  dc.FrameRect(&rc, &frame);
}

UINT CEditVC::OnGetDlgCode() {
  RecalcFrameOnce();
  return CVEdit::OnGetDlgCode();
}

bool CEditVC::Filtered() const {
  auto* app = static_cast<CBrannochApp*>(AfxGetApp());
  // The metadata page has its own field 1078, which takes any text.
  if (app && app->m_bMetadataMode) return false;
  const int id = GetDlgCtrlID();
  return id == kStartTimeId || id == kGifLengthId;
}

void CEditVC::Tell(const wchar_t* text, int caption) {
  auto* app = static_cast<CBrannochApp*>(AfxGetApp());
  if (!app) return;
  app->m_strMessage = text;
  if (caption) app->m_nMessageTitle = caption;
  if (app->m_fnShowMessage) app->m_fnShowMessage();
}

void CEditVC::SetTextToEnd(const CString& text) {
  SetWindowText(text);
  SetFocus();
  SetSel(65535, 65535);
}

// The text a typed key works on: a selection, and everything after it,
// goes (the filter types at the end, as Backspace leaves it).
CString CEditVC::TextBeforeSelection() {
  CString t;
  GetWindowText(t);
  int start = 0, end = 0;
  GetSel(start, end);
  if (start != end) t = t.Left(start < end ? start : end);
  return t;
}

BOOL CEditVC::TypeDigit(wchar_t digit) {
  CString t = TextBeforeSelection();
  if (GetDlgCtrlID() == kStartTimeId) {
    if (t.GetLength() >= 8) return TRUE;
    if (t.GetLength() == 2 || t.GetLength() == 5) t += L':';
    if ((t.GetLength() == 3 || t.GetLength() == 6) && digit > L'5') {
      SetTextToEnd(t);
      Tell(kTensMessage, 0);
      return TRUE;
    }
    t += digit;
  } else {
    if (t.IsEmpty() && digit > L'5') {
      Tell(kLengthMessage, 5);
      return TRUE;
    }
    if (t.GetLength() >= 2) return TRUE;
    t += digit;
  }
  SetTextToEnd(t);
  return TRUE;
}

// A colon typed where the time has one (after the hours or the minutes) is
// taken; anywhere else it is swallowed like any other non-digit.
BOOL CEditVC::TypeColon() {
  CString t = TextBeforeSelection();
  if (t.GetLength() == 2 || t.GetLength() == 5) SetTextToEnd(t + L':');
  return TRUE;
}

BOOL CEditVC::PreTranslateMessage(MSG* msg) {
  if (msg->hwnd == m_hWnd && msg->message == WM_CHAR && Filtered()) {
    const auto ch = static_cast<wchar_t>(msg->wParam);
    if (std::iswdigit(static_cast<wint_t>(ch))) return TypeDigit(ch);
    int start = 0, end = 0;
    GetSel(start, end);
    if (ch == VK_BACK) {
      if (start == end) SetSel(start, GetWindowTextLength());
      return FALSE;
    }
    // Ctrl+A, Ctrl+C, Ctrl+X, Ctrl+V and Ctrl+Z go on to the edit.
    if (ch < L' ') return FALSE;
    if (ch == L':' && GetDlgCtrlID() == kStartTimeId) return TypeColon();
    return TRUE;
  }
  if (msg->hwnd == m_hWnd) RecalcFrameOnce();
  return CVEdit::PreTranslateMessage(msg);
}

// Pasted text bypasses the key filter: it is taken only when the field
// then holds what the filter could have typed.
LRESULT CEditVC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PASTE && Filtered()) {
    auto pasted = orv::platform::GetClipboardText();
    if (!pasted) return 0;
    CString now;
    GetWindowText(now);
    int start = 0, end = 0;
    GetSel(start, end);
    CString next = now.Left(start) + CString(pasted->c_str()) + now.Mid(end);
    const bool time = GetDlgCtrlID() == kStartTimeId;
    if (time ? !orv::controls::IsTimeTextPrefix(next) : !orv::controls::IsValidGifLength(next)) {
      Tell(time ? kTensMessage : kLengthMessage, time ? 0 : 5);
      return 0;
    }
    SetTextToEnd(next);
    return 0;
  }
  return CVEdit::WindowProc(message, wParam, lParam);
}
