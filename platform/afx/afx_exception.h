// The framework's exceptions: thrown as pointers (throw new ...), caught as
// CException*, and ended with Delete().
#pragma once

#include "platform/afx/afx_object.h"

class CException : public CObject {
  DECLARE_DYNAMIC(CException)

 public:
  explicit CException(BOOL autoDelete = TRUE) : m_bAutoDelete(autoDelete) {}
  ~CException() override = default;
  // Frees a heap exception (one thrown by the AfxThrow functions).
  void Delete();
  // The exception's text in `buffer` (cut to maxChars); FALSE when it has none.
  virtual BOOL GetErrorMessage(LPTSTR buffer, UINT maxChars, UINT* helpContext = nullptr) const;

  BOOL m_bAutoDelete;
};

class CSimpleException : public CException {
  DECLARE_DYNAMIC(CSimpleException)

 public:
  explicit CSimpleException(LPCWSTR message = nullptr) : message_(message) {}
  BOOL GetErrorMessage(LPTSTR buffer, UINT maxChars, UINT* helpContext = nullptr) const override;

 private:
  LPCWSTR message_;
};

class CInvalidArgException : public CSimpleException {
  DECLARE_DYNAMIC(CInvalidArgException)

 public:
  CInvalidArgException() : CSimpleException(L"Encountered an improper argument.") {}
};

class CResourceException : public CSimpleException {
  DECLARE_DYNAMIC(CResourceException)

 public:
  CResourceException() : CSimpleException(L"A required resource was unavailable.") {}
};

class CMemoryException : public CSimpleException {
  DECLARE_DYNAMIC(CMemoryException)

 public:
  CMemoryException() : CSimpleException(L"Out of memory.") {}
};

[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowResourceException();
[[noreturn]] void AfxThrowMemoryException();
