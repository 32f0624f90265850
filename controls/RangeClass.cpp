/*
 * Registers a window class and fills a window of it with a slider and a strip of thumbnails.
 * Create builds the controls, then ListImageFiles collects matching names into m_names and
 * FillThumbnails turns them into pictures and list items. A name, its picture and its item share
 * one index, so the three must be rebuilt together.
 */
#include "controls/RangeClass.h"

#include <cwctype>
#include <memory>

#include "platform/afx/afx_msgmap.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/sys/fileapi.h"

IMPLEMENT_DYNAMIC(RangeClass, CWnd)

BEGIN_MESSAGE_MAP(RangeClass, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

const UINT g_nRangeChangedMsg = ::RegisterWindowMessageW(L"RANGE_CHANGED{2E7439A4-12DB-42a2-BB95-3462B3EC39CE}CRangeSlider");

namespace {
constexpr int kSliderId = 1003, kListId = 1004;
constexpr DWORD kListAlignLeft = 0x0800;  // LVS_ALIGNLEFT
constexpr int kThumbW = 100, kThumbH = 75;

// Compares just the last three characters, in lower case: "A.JPG" gives "jpg" and passes, while
// "a.jpeg" gives "peg" and is refused.
bool IsImageName(const CString& name) {
  if (name.GetLength() < 3) return false;
  CString ext = name.Right(3);
  ext.MakeLower();
  return ext == L"bmp" || ext == L"jpg" || ext == L"gif" || ext == L"tif" || ext == L"png";
}

// The error box of the strip: caption string 102 "Thumbnail".
void ShowError(const CString& body) {
  CString caption;
  caption.LoadString(102);
  CWnd* main = AfxGetMainWnd();
  ::MessageBoxW(main ? main->GetSafeHwnd() : nullptr, body, caption, MB_OK | MB_ICONERROR);
}

void ShowError(UINT textId) {
  CString body;
  body.LoadString(textId);
  ShowError(body);
}

// The system's text for a failed folder search.
void ShowSearchError(DWORD err) {
  wchar_t text[512] = {};
  CString msg = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, err, 0, text, 511, nullptr) ? CString(text)
                                                                                                : CString();
  if (msg.IsEmpty()) msg.LoadString(103);
  ShowError(msg);
}
}  // namespace

RangeClass::RangeClass() {
  if (!RegisterWindowClass()) AfxThrowResourceException();
}

BOOL RangeClass::RegisterWindowClass() {
  HINSTANCE inst = AfxGetInstanceHandle();
  WNDCLASS wc{};
  // A second object finds the class already registered; registering the same name again would fail
  // and make the constructor throw.
  if (::GetClassInfo(inst, kClassName, &wc)) return TRUE;
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = inst;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  return ::RegisterClass(&wc) != 0;
}

BOOL RangeClass::Create(LPCTSTR, LPCTSTR, DWORD, const RECT& rect, CWnd*, UINT, void*) {
  CRect r(rect);
  // The slider takes the top 30 units and the list the rest, both moved 4 to the left: a rect of
  // 0,0,400,120 gives -4,0,396,30 and -4,30,396,120.
  m_slider.Create(WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS | TBS_TOP, CRect(r.left - 4, r.top, r.right - 4, r.top + 30),
                  this, kSliderId);
  m_slider.SetTic(100);
  m_slider.SetRange(0, 100, FALSE);
  m_slider.SetLineSize(10);
  m_list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_ICON | LVS_NOSCROLL | kListAlignLeft,
                CRect(r.left - 4, r.top + 30, r.right - 4, r.bottom), this, kListId);
  m_images.Create(kThumbW, kThumbH, ILC_COLOR24, 0, 1);
  m_list.SetImageList(&m_images, LVSIL_NORMAL);
  // A folder set beforehand wins over the profile. If both are empty, the controls stay but no
  // search is made.
  if (m_strFolder.IsEmpty()) m_strFolder = AfxGetApp() ? AfxGetApp()->GetProfileString(L"RangeSlider", L"Folder", L"") : CString();
  if (m_strFolder.IsEmpty()) {
    ShowError(103);
    return 0;
  }
  CWaitCursor wait;
  if (ListImageFiles()) {
    FillThumbnails();
    m_list.SetFocus();
    m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  return 0;
}

// Returns 1 only when at least one picture name was found; on the other paths m_names keeps its
// earlier contents.
int RangeClass::ListImageFiles() {
  CString pattern = m_strFolder;
  if (pattern.Right(1) != L"/" && pattern.Right(1) != L"\\") pattern += L"/";
  pattern += L"*.*";
  WIN32_FIND_DATAW fd{};
  HANDLE find = ::FindFirstFileW(pattern, &fd);
  if (find == INVALID_HANDLE_VALUE) {
    ShowSearchError(::GetLastError());
    return 0;
  }
  std::vector<CString> found;
  constexpr DWORD skip = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY;
  do {
    // In a do-while loop, continue jumps to the condition, so FindNextFileW still moves on past a
    // skipped entry.
    if (fd.dwFileAttributes & skip) continue;
    CString name(fd.cFileName);
    if (IsImageName(name)) found.push_back(name);
  } while (::FindNextFileW(find, &fd));
  // The error code must be read before FindClose, which may overwrite it.
  DWORD end = ::GetLastError();
  ::FindClose(find);
  if (end != ERROR_NO_MORE_FILES) {
    ShowSearchError(end);
    return 0;
  }
  if (found.empty()) return 0;
  m_names = std::move(found);
  return 1;
}

// The image list keeps its own copy of each thumbnail: the bitmap made for
// it is freed at once.
void RangeClass::FillThumbnails() {
  if (m_names.empty()) return;
  m_list.SetRedraw(FALSE);
  while (m_images.GetImageCount() > 0) m_images.Remove(0);
  m_list.DeleteAllItems();
  // One slot per name lets Replace write at index i. A file that cannot be decoded still keeps its
  // slot and gets an item, so later indexes do not shift.
  m_images.SetImageCount(static_cast<UINT>(m_names.size()));
  for (std::size_t i = 0; i < m_names.size(); ++i) {
    CString path;
    path.Format(L"%s/%s", static_cast<LPCTSTR>(m_strFolder), static_cast<LPCTSTR>(m_names[i]));
    std::unique_ptr<Gdiplus::Bitmap> source(Gdiplus::Bitmap::FromFile(path));
    if (source && source->GetLastStatus() == Gdiplus::Ok) {
      Gdiplus::Bitmap thumb(kThumbW, kThumbH, Gdiplus::PixelFormat24bppRGB);
      {
        // The inner scope destroys g before GetHBITMAP reads thumb, so the drawing is finished by
        // then.
        Gdiplus::Graphics g(&thumb);
        g.DrawImage(source.get(), 0, 0, kThumbW, kThumbH);
      }
      HBITMAP h = nullptr;
      if (thumb.GetHBITMAP(Gdiplus::Color(0, 0, 0), &h) == Gdiplus::Ok && h) {
        CBitmap bmp;
        bmp.Attach(h);
        m_images.Replace(static_cast<int>(i), &bmp, nullptr);
      }
    }
    const int item = m_list.InsertItem(LVIF_TEXT | LVIF_IMAGE, static_cast<int>(i), L"", 0, 0, static_cast<int>(i), 0);
    POINT pt{};
    m_list.GetItemPosition(item, &pt);
    // Steps of 106 leave 6 between thumbnails 100 wide: items 0, 1 and 2 start at 6, 112 and 218.
    pt.x = 6 + 106 * static_cast<int>(i);
    m_list.SetItemPosition(item, pt);
  }
  m_list.SetRedraw(TRUE);
}

void RangeClass::OnPaint() {
  // Made before the early return because it validates the update region; without that WM_PAINT
  // would keep coming.
  CPaintDC dc(this);
  if (m_nDrawing != 1) return;
  Gdiplus::Graphics g(dc.GetSafeHdc());
  Gdiplus::Pen pen(Gdiplus::Color(0xFF03C910), 4);
  g.DrawLine(&pen, 0, 0, 0, 20);
}
