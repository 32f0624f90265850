// CListBox and CComboBox: the "ListBox" and "ComboBox" controls. Owner-drawn
// ones (LBS_OWNERDRAW*, CBS_OWNERDRAW*) get their parent's WM_MEASUREITEM and
// WM_DRAWITEM reflected to MeasureItem and DrawItem.
#pragma once

#include "platform/afx/afx_wnd.h"

// Thin typed calls over the LB_ messages. The control's own error codes come back unchanged:
// LB_ERR is -1, so test results for being negative, not for zero, which is a valid index.
class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_LISTBOX, L"", style, rect, parent, id);
  }
  int AddString(LPCTSTR s) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
  // An i of -1 appends. Unlike AddString, this does not put the string in order in a sorted list.
  int InsertString(int i, LPCTSTR s) {
    return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s)));
  }
  // Returns the number of items left. Items after i move down by one, so delete from the end when
  // removing several.
  int DeleteString(UINT i) { return static_cast<int>(SendMessage(LB_DELETESTRING, i, 0)); }
  void ResetContent() { SendMessage(LB_RESETCONTENT, 0, 0); }
  int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT, 0, 0)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL, 0, 0)); }
  // An i of -1 clears the selection; the control then answers LB_ERR even though nothing went
  // wrong.
  int SetCurSel(int i) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(i), 0)); }
  // Length in characters without the terminator, or -1 for a bad index; GetText relies on both.
  int GetTextLen(int i) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)); }
  void GetText(int i, CString& s) const;
  // A bad index yields LB_ERR widened to all ones, which looks the same as a stored value of -1.
  DWORD_PTR GetItemData(int i) const { return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(i), 0)); }
  int SetItemData(int i, DWORD_PTR d) {
    return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(d)));
  }
  // Matches a prefix, ignoring case. The search begins after start and wraps round, so -1 searches
  // from the first item.
  int FindString(int start, LPCTSTR s) const {
    return static_cast<int>(SendMessage(LB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s)));
  }
  // As FindString, but the whole string must match, not just its beginning.
  int FindStringExact(int start, LPCTSTR s) const {
    return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s)));
  }
  // Finds by prefix as FindString does and also selects the match; without a match the selection
  // stays as it was.
  int SelectString(int start, LPCTSTR s) {
    return static_cast<int>(SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s)));
  }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX, 0, 0)); }
  int SetTopIndex(int i) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(i), 0)); }
  // Returns LB_ERR on failure, hence int and not BOOL.
  int GetItemRect(int i, LPRECT rc) const {
    return static_cast<int>(SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(rc)));
  }
  // The item nearest to a client point; outside is set past the items.
  UINT ItemFromPoint(CPoint pt, BOOL& outside) const {
    // The answer packs two values: the index in the low word and the outside flag in the high
    // word. 0x00010004 means item 4 is nearest, but the point lies outside.
    const DWORD r = static_cast<DWORD>(SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y)));
    outside = HIWORD(r) != 0;
    return LOWORD(r);
  }
  // The height travels in the low word, so only its lower 16 bits arrive. Unless the list has
  // variable-height items, i should be 0 and the height applies to all of them.
  int SetItemHeight(int i, UINT height) {
    return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, static_cast<WPARAM>(i), MAKELPARAM(height, 0)));
  }
  int GetItemHeight(int i) const { return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, static_cast<WPARAM>(i), 0)); }
  // Called through OnReflectedDrawItem, which reports the message as handled, so an owner-drawn
  // list without an override shows no item content.
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  // Without an override the struct goes back with the sizes it came with, and the message still
  // counts as handled.
  virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  BOOL OnReflectedDrawItem(LPDRAWITEMSTRUCT dis) override;
};

// The CB_ counterpart of CListBox, with the same -1 error convention (CB_ERR) and the same
// reflected owner-draw path, plus calls for the edit field and the drop-down list.
class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_COMBOBOX, L"", style, rect, parent, id);
  }
  int AddString(LPCTSTR s) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
  // As in the list box, -1 appends and no sorting takes place.
  int InsertString(int i, LPCTSTR s) {
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s)));
  }
  int DeleteString(UINT i) { return static_cast<int>(SendMessage(CB_DELETESTRING, i, 0)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT, 0, 0); }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT, 0, 0)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL, 0, 0)); }
  // An i of -1 clears the selection and the edit field, and CB_ERR comes back for that too.
  int SetCurSel(int i) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i), 0)); }
  // GetLBText sizes its buffer from this, so the terminator is not counted.
  int GetLBTextLen(int i) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0)); }
  void GetLBText(int i, CString& s) const;
  DWORD_PTR GetItemData(int i) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i), 0)); }
  int SetItemData(int i, DWORD_PTR d) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(d)));
  }
  int FindString(int start, LPCTSTR s) const {
    return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s)));
  }
  int FindStringExact(int start, LPCTSTR s) const {
    return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s)));
  }
  // On a match the item is selected and its text is copied to the edit field; otherwise both stay
  // unchanged.
  int SelectString(int start, LPCTSTR s) {
    return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s)));
  }
  BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE, 0, 0)); }
  // The edit field of a CBS_DROPDOWN combo: selection (start in the low word) and text limit.
  DWORD GetEditSel() const { return static_cast<DWORD>(SendMessage(CB_GETEDITSEL, 0, 0)); }
  // Both ends are cut to 16 bits. SetEditSel(0, -1) sends 0 in the low word and 0xFFFF in the high
  // word, which selects all the text.
  BOOL SetEditSel(int start, int end) {
    return static_cast<BOOL>(SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(static_cast<WORD>(start), static_cast<WORD>(end))));
  }
  // Limits what the user can type, not text already there or set by the program.
  BOOL LimitText(int max) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(max), 0)); }
  void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show, 0); }
  // i == -1: the selection field.
  int SetItemHeight(int i, UINT height) {
    return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(i), MAKELPARAM(height, 0)));
  }
  int GetItemHeight(int i) const { return static_cast<int>(SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(i), 0)); }
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  BOOL OnReflectedDrawItem(LPDRAWITEMSTRUCT dis) override;
};
