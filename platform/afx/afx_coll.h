// The framework's collections: CArray and the typed arrays, CList and the
// typed lists (POSITION-based iteration), CMapStringToString.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/afx/afx_exception.h"
#include "platform/afx/afx_object.h"
#include "platform/afx/afx_string.h"

// A vector behind the framework's array interface; ARG_TYPE is the type in which elements are
// passed in. Growing may move the storage, so references, iterators and GetData pointers must not
// be kept across a call that adds elements.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  CArray() = default;
  CArray(const CArray& o) : CObject(), v_(o.v_) {}
  CArray& operator=(const CArray& o) {
    v_ = o.v_;
    return *this;
  }

  INT_PTR GetSize() const { return static_cast<INT_PTR>(v_.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  // -1 for an empty array, so a loop up to and including this bound does not run.
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  BOOL IsEmpty() const { return v_.empty(); }
  // growBy is accepted for compatibility; storage grows as needed.
  void SetSize(INT_PTR newSize, INT_PTR growBy = -1) {
    (void)growBy;
    // A negative size counts as 0. New elements are value-initialised (numbers 0, pointers null);
    // shrinking drops elements from the end.
    v_.resize(static_cast<std::size_t>(std::max<INT_PTR>(newSize, 0)));
  }
  void FreeExtra() { v_.shrink_to_fit(); }
  void RemoveAll() { v_.clear(); }

  // An index outside the array throws CInvalidArgException*.
  const TYPE& GetAt(INT_PTR i) const { return v_[Checked(i)]; }
  TYPE& GetAt(INT_PTR i) { return v_[Checked(i)]; }
  void SetAt(INT_PTR i, ARG_TYPE e) { v_[Checked(i)] = e; }
  TYPE& ElementAt(INT_PTR i) { return v_[Checked(i)]; }
  const TYPE& ElementAt(INT_PTR i) const { return v_[Checked(i)]; }
  const TYPE* GetData() const { return v_.data(); }
  TYPE* GetData() { return v_.data(); }
  // Unlike SetAt, an index past the end grows the array: with 2 elements, setting index 5 makes
  // the size 6 and leaves 2 to 4 at their default value. Only a negative index throws.
  void SetAtGrow(INT_PTR i, ARG_TYPE e) {
    if (i < 0) AfxThrowInvalidArgException();
    if (i >= GetSize()) SetSize(i + 1);
    v_[static_cast<std::size_t>(i)] = e;
  }
  INT_PTR Add(ARG_TYPE e) {
    v_.push_back(e);
    return GetSize() - 1;
  }
  // Returns the old size, which is the index of the first appended element.
  INT_PTR Append(const CArray& src) {
    INT_PTR old = GetSize();
    v_.insert(v_.end(), src.v_.begin(), src.v_.end());
    return old;
  }
  void Copy(const CArray& src) {
    if (&src != this) v_ = src.v_;
  }
  TYPE& operator[](INT_PTR i) { return ElementAt(i); }
  const TYPE& operator[](INT_PTR i) const { return GetAt(i); }
  // A start past the end is first filled up with default elements: with size 2, inserting 3 copies
  // at 4 gives size 7, with the copies at 4 to 6.
  void InsertAt(INT_PTR i, ARG_TYPE e, INT_PTR count = 1) {
    if (i < 0 || count < 0) AfxThrowInvalidArgException();
    if (i > GetSize()) SetSize(i);
    v_.insert(v_.begin() + i, static_cast<std::size_t>(count), e);
  }
  void InsertAt(INT_PTR start, const CArray* src) {
    if (start < 0 || !src) AfxThrowInvalidArgException();
    if (start > GetSize()) SetSize(start);
    v_.insert(v_.begin() + start, src->v_.begin(), src->v_.end());
  }
  // Does nothing for an index outside the array, where GetAt would throw. The count is cut at the
  // end: with size 5, removing 10 from index 3 removes elements 3 and 4.
  void RemoveAt(INT_PTR i, INT_PTR count = 1) {
    if (i < 0 || count <= 0 || i >= GetSize()) return;
    INT_PTR last = std::min(GetSize(), i + count);
    v_.erase(v_.begin() + i, v_.begin() + last);
  }

  // Range-for support.
  typename std::vector<TYPE>::iterator begin() { return v_.begin(); }
  typename std::vector<TYPE>::iterator end() { return v_.end(); }
  typename std::vector<TYPE>::const_iterator begin() const { return v_.begin(); }
  typename std::vector<TYPE>::const_iterator end() const { return v_.end(); }

 private:
  // The one check behind GetAt, SetAt, ElementAt and the index operators. The test comes before
  // the cast, which would turn a negative index into a huge one.
  std::size_t Checked(INT_PTR i) const {
    if (i < 0 || i >= GetSize()) AfxThrowInvalidArgException();
    return static_cast<std::size_t>(i);
  }
  std::vector<TYPE> v_;
};

// Takes plain string pointers but stores CString objects. The pointer arrays below do not own what
// they point to: removing an element deletes nothing else.
class CStringArray : public CArray<CString, LPCTSTR> {};
class CPtrArray : public CArray<void*, void*> {};
class CObArray : public CArray<CObject*, CObject*> {};
class CUIntArray : public CArray<UINT, UINT> {};
class CDWordArray : public CArray<DWORD, DWORD> {};
class CWordArray : public CArray<WORD, WORD> {};
class CByteArray : public CArray<BYTE, BYTE> {};

// An opaque iteration position (null = past the end).
struct __POSITION {};
// CList stores a node's address in it and CMapStringToString an index plus one, so a position has
// meaning only for the container that gave it.
typedef __POSITION* POSITION;

// A doubly linked list that owns its nodes. head_ and tail_ are both null exactly when count_ is
// 0; the head has no prev and the tail no next. InsertBefore, InsertAfter and RemoveAt are where
// the links change, and the other editing methods go through them.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
  struct Node {
    Node* prev;
    Node* next;
    TYPE data;
  };
  // A bare cast: a position whose node was removed, or one from another list, is not detected.
  static Node* N(POSITION p) { return reinterpret_cast<Node*>(p); }
  static POSITION P(Node* n) { return reinterpret_cast<POSITION>(n); }

 public:
  CList() = default;
  // Copying the members would leave two lists deleting the same nodes.
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;
  ~CList() override { RemoveAll(); }

  INT_PTR GetCount() const { return count_; }
  INT_PTR GetSize() const { return count_; }
  BOOL IsEmpty() const { return count_ == 0; }

  // The list must not be empty: the head is used without a test. The same holds for GetTail,
  // RemoveHead and RemoveTail.
  TYPE& GetHead() { return head_->data; }
  const TYPE& GetHead() const { return head_->data; }
  TYPE& GetTail() { return tail_->data; }
  const TYPE& GetTail() const { return tail_->data; }
  POSITION GetHeadPosition() const { return P(head_); }
  POSITION GetTailPosition() const { return P(tail_); }
  // Moves pos on before returning the element, so the node just visited can be removed, by a
  // position saved beforehand, without breaking the loop. pos must not be null on entry; it
  // becomes null after the tail.
  TYPE& GetNext(POSITION& pos) {
    Node* n = N(pos);
    pos = P(n->next);
    return n->data;
  }
  const TYPE& GetNext(POSITION& pos) const {
    Node* n = N(pos);
    pos = P(n->next);
    return n->data;
  }
  TYPE& GetPrev(POSITION& pos) {
    Node* n = N(pos);
    pos = P(n->prev);
    return n->data;
  }
  TYPE& GetAt(POSITION pos) { return N(pos)->data; }
  const TYPE& GetAt(POSITION pos) const { return N(pos)->data; }
  void SetAt(POSITION pos, ARG_TYPE e) { N(pos)->data = e; }

  POSITION AddHead(ARG_TYPE e) { return InsertBefore(P(head_), e); }
  POSITION AddTail(ARG_TYPE e) { return InsertAfter(P(tail_), e); }
  void AddTail(const CList* other) {
    for (Node* n = other->head_; n; n = n->next) AddTail(n->data);
  }
  TYPE RemoveHead() {
    // Copied first, because RemoveAt deletes the node that holds it.
    TYPE d = head_->data;
    RemoveAt(P(head_));
    return d;
  }
  TYPE RemoveTail() {
    TYPE d = tail_->data;
    RemoveAt(P(tail_));
    return d;
  }
  POSITION InsertBefore(POSITION pos, ARG_TYPE e) {
    Node* at = N(pos);
    // A null position means before the head. If at is still null the list is empty, and the new
    // node becomes both head and tail.
    if (!at) at = head_;
    Node* n = new Node{at ? at->prev : nullptr, at, e};
    if (n->prev) n->prev->next = n; else head_ = n;
    if (at) at->prev = n; else tail_ = n;
    ++count_;
    return P(n);
  }
  POSITION InsertAfter(POSITION pos, ARG_TYPE e) {
    Node* at = N(pos);
    // The mirror of InsertBefore: a null position means after the tail.
    if (!at) at = tail_;
    Node* n = new Node{at, at ? at->next : nullptr, e};
    if (n->next) n->next->prev = n; else tail_ = n;
    if (at) at->next = n; else head_ = n;
    ++count_;
    return P(n);
  }
  void RemoveAt(POSITION pos) {
    Node* n = N(pos);
    if (!n) return;
    // The neighbours, or head_ and tail_ at the ends, are joined past the node before it is
    // deleted. Positions of other nodes stay valid.
    if (n->prev) n->prev->next = n->next; else head_ = n->next;
    if (n->next) n->next->prev = n->prev; else tail_ = n->prev;
    delete n;
    --count_;
  }
  void RemoveAll() {
    while (head_) RemoveAt(P(head_));
  }
  POSITION Find(ARG_TYPE value, POSITION after = nullptr) const {
    // The search starts behind the given position, so passing the last hit finds the next one.
    for (Node* n = after ? N(after)->next : head_; n; n = n->next) {
      if (n->data == value) return P(n);
    }
    return nullptr;
  }
  POSITION FindIndex(INT_PTR index) const {
    if (index < 0) return nullptr;
    // Counts from 0 by walking from the head; an index at or past the count runs off the end and
    // gives null.
    Node* n = head_;
    while (n && index-- > 0) n = n->next;
    return P(n);
  }

 private:
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  INT_PTR count_ = 0;
};

class CStringList : public CList<CString, LPCTSTR> {};
class CPtrList : public CList<void*, void*> {};
class CObList : public CList<CObject*, CObject*> {};

// Strings to strings, keys compared exactly. Iterated in key order; a
// POSITION stays valid until the map changes.
class CMapStringToString : public CObject {
 public:
  INT_PTR GetCount() const { return static_cast<INT_PTR>(m_.size()); }
  INT_PTR GetSize() const { return GetCount(); }
  BOOL IsEmpty() const { return m_.empty(); }
  BOOL Lookup(LPCTSTR key, CString& value) const {
    // A null key is treated as "", as in the other methods that take a key. When nothing is found,
    // value keeps what it had.
    auto it = m_.find(key ? key : L"");
    if (it == m_.end()) return FALSE;
    value = it->second;
    return TRUE;
  }
  void SetAt(LPCTSTR key, LPCTSTR value) { m_[key ? key : L""] = CString(value ? value : L""); }
  // Unlike Lookup, this adds a missing key with an empty string, so even reading through it can
  // make the map larger.
  CString& operator[](LPCTSTR key) { return m_[key ? key : L""]; }
  BOOL RemoveKey(LPCTSTR key) { return m_.erase(key ? key : L"") ? TRUE : FALSE; }
  void RemoveAll() { m_.clear(); }
  POSITION GetStartPosition() const { return m_.empty() ? nullptr : Pos(0); }
  void GetNextAssoc(POSITION& pos, CString& key, CString& value) const {
    // A null position wraps round to a huge index here; the next line catches it before it is
    // used.
    const std::size_t i = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(pos)) - 1;
    if (!pos || i >= m_.size()) AfxThrowInvalidArgException();
    // Steps from the first entry on every call, so going through a large map takes time that grows
    // with the square of its size.
    auto it = std::next(m_.begin(), static_cast<std::ptrdiff_t>(i));
    key = CString(it->first.c_str());
    value = it->second;
    pos = i + 1 < m_.size() ? Pos(i + 1) : nullptr;
  }

 private:
  // The index is stored plus one, so that entry 0 does not look like the null that marks the end.
  static POSITION Pos(std::size_t i) { return reinterpret_cast<POSITION>(static_cast<std::uintptr_t>(i + 1)); }
  std::map<std::wstring, CString> m_;
};
