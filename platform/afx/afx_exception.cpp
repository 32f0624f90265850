/*
 * Gives the framework's exceptions their text and their end of life. A throw function makes the
 * exception on the heap; the catcher reads it through GetErrorMessage, which reports FALSE and an
 * empty buffer when there is no text, and finally calls Delete.
 */
#include "platform/afx/afx_exception.h"

#include <algorithm>
#include <cwchar>

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CSimpleException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CSimpleException)
IMPLEMENT_DYNAMIC(CResourceException, CSimpleException)
IMPLEMENT_DYNAMIC(CMemoryException, CSimpleException)

void CException::Delete() {
  if (m_bAutoDelete) delete this;
}

BOOL CException::GetErrorMessage(LPTSTR buffer, UINT maxChars, UINT* helpContext) const {
  if (helpContext) *helpContext = 0;
  if (buffer && maxChars > 0) buffer[0] = 0;
  return FALSE;
}

BOOL CSimpleException::GetErrorMessage(LPTSTR buffer, UINT maxChars, UINT* helpContext) const {
  if (helpContext) *helpContext = 0;
  if (!buffer || maxChars == 0) return FALSE;
  if (!message_) {
    buffer[0] = 0;
    return FALSE;
  }
  // One place is kept for the ending zero: with maxChars 8, "Out of memory." becomes "Out of ".
  std::size_t n = std::min<std::size_t>(std::wcslen(message_), maxChars - 1);
  std::wmemcpy(buffer, message_, n);
  buffer[n] = 0;
  return TRUE;
}

void AfxThrowInvalidArgException() { throw new CInvalidArgException; }
void AfxThrowResourceException() { throw new CResourceException; }
void AfxThrowMemoryException() { throw new CMemoryException; }
