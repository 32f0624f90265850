// CFile (binary) and CStdioFile (text lines in UTF-8, "\n" or "\r\n"), on
// the C library's streams. Open reports failure by return value (and the
// CFileException given); Read/Write/Seek failures throw CFileException*.
#pragma once

#include <cstdio>

#include "platform/afx/afx_exception.h"
#include "platform/afx/afx_string.h"

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)

 public:
  enum { none = 0, genericException, fileNotFound, badPath, tooManyOpenFiles, accessDenied, invalidFile,
         removeCurrentDir, directoryFull, badSeek, hardIO, sharingViolation, lockViolation, diskFull, endOfFile };
  explicit CFileException(int cause = none, LONG osError = -1, LPCTSTR fileName = nullptr)
      : m_cause(cause), m_lOsError(osError), m_strFileName(fileName ? fileName : L"") {}
  BOOL GetErrorMessage(LPTSTR buffer, UINT maxChars, UINT* helpContext = nullptr) const override;

  int m_cause;
  LONG m_lOsError;
  CString m_strFileName;
};

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)

 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000, modeWrite = 0x0001, modeReadWrite = 0x0002, shareCompat = 0x0000,
    shareExclusive = 0x0010, shareDenyWrite = 0x0020, shareDenyRead = 0x0030, shareDenyNone = 0x0040,
    modeNoInherit = 0x0080, modeCreate = 0x1000, modeNoTruncate = 0x2000, typeText = 0x4000,
    typeBinary = 0x8000
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  CFile(LPCTSTR path, UINT flags);  // throws CFileException* when it cannot open
  ~CFile() override;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  virtual BOOL Open(LPCTSTR path, UINT flags, CFileException* error = nullptr);
  virtual void Close();
  void Abort();  // Close without throwing
  UINT Read(void* buffer, UINT count);
  void Write(const void* buffer, UINT count);
  ULONGLONG Seek(LONGLONG offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  ULONGLONG GetPosition() const;
  ULONGLONG GetLength() const;
  void Flush();
  CString GetFilePath() const { return path_; }
  CString GetFileName() const;
  BOOL IsOpen() const { return file_ != nullptr; }

 protected:
  [[noreturn]] void Throw(int cause) const;
  std::FILE* file_ = nullptr;
  CString path_;
};

class CStdioFile : public CFile {
  DECLARE_DYNAMIC(CStdioFile)

 public:
  CStdioFile() = default;
  CStdioFile(LPCTSTR path, UINT flags) : CFile(path, flags | typeText) {}
  // One line without its line break; FALSE at the end of the file.
  BOOL ReadString(CString& line);
  // The text as it is ("\n" stays "\n").
  void WriteString(LPCTSTR text);
};
