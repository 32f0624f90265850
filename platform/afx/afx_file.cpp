/*
 * Reads and writes files through a C stream, and turns errno values into CFileException causes and
 * messages. Open reports failure by its result and an optional exception object, while the
 * constructor and Throw use heap exceptions, which the catcher must end with Delete. The methods
 * share file_, which is null while nothing is open, and the stream's single position. CStdioFile
 * adds lines of text, stored as UTF-8.
 */
#include "platform/afx/afx_file.h"

#include <cerrno>
#include <cwchar>
#include <string>

#include "platform/sys/paths.h"
#include "platform/sys/strconv.h"

IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)

namespace {

int CauseOf(int err) {
  switch (err) {
    case ENOENT: return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return CFileException::badPath;
    case EMFILE:
    case ENFILE: return CFileException::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return CFileException::accessDenied;
    case ENOSPC: return CFileException::diskFull;
    case EIO: return CFileException::hardIO;
    default: return CFileException::genericException;
  }
}

const wchar_t* TextOf(int cause) {
  switch (cause) {
    case CFileException::fileNotFound: return L"was not found.";
    case CFileException::badPath: return L"contains an invalid path.";
    case CFileException::tooManyOpenFiles: return L"could not be opened because there are too many open files.";
    case CFileException::accessDenied: return L"could not be accessed.";
    case CFileException::badSeek: return L"could not be positioned.";
    case CFileException::diskFull: return L"could not be written: the disk is full.";
    case CFileException::endOfFile: return L"was read past its end.";
    case CFileException::hardIO: return L"could not be read or written (a device error).";
    default: return L"could not be used.";
  }
}

}  // namespace

BOOL CFileException::GetErrorMessage(LPTSTR buffer, UINT maxChars, UINT* helpContext) const {
  if (helpContext) *helpContext = 0;
  if (!buffer || maxChars == 0) return FALSE;
  // For a missing a.txt this gives "a.txt" was not found., with the name in quotes; without a name
  // the sentence starts with The file.
  std::wstring text = (m_strFileName.IsEmpty() ? std::wstring(L"The file") : L"\"" + std::wstring(m_strFileName) + L"\"") +
                      L" " + TextOf(m_cause);
  std::size_t n = std::min<std::size_t>(text.size(), maxChars - 1);
  std::wmemcpy(buffer, text.c_str(), n);
  buffer[n] = 0;
  return TRUE;
}

CFile::CFile(LPCTSTR path, UINT flags) {
  CFileException e;
  if (!Open(path, flags, &e)) throw new CFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CFile::~CFile() { Abort(); }

BOOL CFile::Open(LPCTSTR path, UINT flags, CFileException* error) {
  Abort();
  path_ = path ? path : L"";
  const UINT access = flags & 0x3;
  const char* mode = "rb";
  // The low two bits choose the access. Writing without modeCreate uses rb+, which keeps the
  // content and fails on a missing file.
  if (access == modeWrite || access == modeReadWrite) {
    if (flags & modeCreate) {
      mode = (flags & modeNoTruncate) ? "ab+" : (access == modeWrite ? "wb" : "wb+");
    } else {
      mode = "rb+";
    }
  }
  file_ = std::fopen(orv::platform::to_utf8(std::wstring_view(path_.GetString())).c_str(), mode);
  // Read access leaves the mode at rb, which does not create a missing file; this second try makes
  // it, empty.
  if (!file_ && (flags & modeCreate) && (flags & modeNoTruncate)) {
    file_ = std::fopen(orv::platform::to_utf8(std::wstring_view(path_.GetString())).c_str(), "wb+");
  }
  if (!file_) {
    // Saved first, because the calls below may change errno.
    const int err = errno;
    if (error) {
      error->m_cause = CauseOf(err);
      error->m_lOsError = err;
      error->m_strFileName = path_;
    }
    return FALSE;
  }
  // Where an append stream starts reading is up to the C library, so it is set to byte 0.
  if ((flags & modeCreate) && (flags & modeNoTruncate)) std::fseek(file_, 0, SEEK_SET);
  return TRUE;
}

void CFile::Throw(int cause) const { throw new CFileException(cause, errno, path_); }

void CFile::Close() {
  if (!file_) return;
  const int rc = std::fclose(file_);
  // fclose ends the stream even when it fails, so the pointer is cleared before Throw; otherwise
  // the destructor would close it twice. A failure here can be buffered data that did not reach
  // the disk.
  file_ = nullptr;
  if (rc != 0) Throw(CauseOf(errno));
}

// Ignores the result of fclose, since the destructor must not throw; buffered data is still
// written out.
void CFile::Abort() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

UINT CFile::Read(void* buffer, UINT count) {
  if (!file_) Throw(CFileException::invalidFile);
  if (count == 0) return 0;
  std::size_t n = std::fread(buffer, 1, count, file_);
  // Fewer bytes without a stream error mean the end of the file, which is no exception: the caller
  // sees a short count, then 0.
  if (n < count && std::ferror(file_)) Throw(CauseOf(errno));
  return static_cast<UINT>(n);
}

void CFile::Write(const void* buffer, UINT count) {
  if (!file_) Throw(CFileException::invalidFile);
  if (count == 0) return;
  if (std::fwrite(buffer, 1, count, file_) != count) Throw(CauseOf(errno));
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  if (!file_) Throw(CFileException::invalidFile);
  const int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
  if (from > end || std::fseek(file_, static_cast<long>(offset), whence) != 0) Throw(CFileException::badSeek);
  return GetPosition();
}

ULONGLONG CFile::GetPosition() const {
  if (!file_) Throw(CFileException::invalidFile);
  long p = std::ftell(file_);
  if (p < 0) Throw(CFileException::badSeek);
  return static_cast<ULONGLONG>(p);
}

ULONGLONG CFile::GetLength() const {
  if (!file_) Throw(CFileException::invalidFile);
  long here = std::ftell(file_);
  std::fseek(file_, 0, SEEK_END);
  long len = std::ftell(file_);
  std::fseek(file_, here, SEEK_SET);
  return len < 0 ? 0 : static_cast<ULONGLONG>(len);
}

void CFile::Flush() {
  if (file_ && std::fflush(file_) != 0) Throw(CauseOf(errno));
}

CString CFile::GetFileName() const {
  return CString(std::wstring(orv::platform::file_name_of(std::wstring_view(path_.GetString()))).c_str());
}

BOOL CStdioFile::ReadString(CString& line) {
  if (!file_) Throw(CFileException::invalidFile);
  std::string bytes;
  int c;
  // Tells an empty line from the end of the file: "a\r\n\nb" gives a, an empty line and b, each
  // with TRUE, then FALSE.
  bool any = false;
  while ((c = std::fgetc(file_)) != EOF) {
    any = true;
    if (c == '\n') break;
    bytes.push_back(static_cast<char>(c));
  }
  if (std::ferror(file_)) Throw(CauseOf(errno));
  if (!any) {
    line.Empty();
    return FALSE;
  }
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  line = CString(orv::platform::from_utf8(bytes).c_str());
  return TRUE;
}

void CStdioFile::WriteString(LPCTSTR text) {
  if (!text) return;
  std::string bytes = orv::platform::to_utf8(std::wstring_view(text));
  // Adds no line end; the count is of UTF-8 bytes, so é counts as 2.
  Write(bytes.data(), static_cast<UINT>(bytes.size()));
}
