// A window combining a track bar with a one-row strip of the thumbnails of a
// folder's images. Its window exists already (a custom control of class
// "MFCRangeSlider" in a template); Create makes the children inside it.
#pragma once

#include <vector>

#include "controls/CImageArea.h"
#include "platform/afxwin.h"

// Registered from "RANGE_CHANGED{2E7439A4-12DB-42a2-BB95-3462B3EC39CE}CRangeSlider".
extern const UINT g_nRangeChangedMsg;

class RangeClass : public CWnd {
  DECLARE_DYNAMIC(RangeClass)
 public:
  RangeClass();
  static BOOL RegisterWindowClass();
  static constexpr const wchar_t* kClassName = L"MFCRangeSlider";

  // The folder shown: a setting ("RangeSlider"/"Folder" of the profile)
  // unless set here first.
  void SetFolder(const CString& folder) { m_strFolder = folder; }
  const CString& GetFolder() const { return m_strFolder; }
  BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              void* context = nullptr) override;
  const std::vector<CString>& Names() const { return m_names; }
  CListCtrl& List() { return m_list; }
  CSliderCtrl& Slider() { return m_slider; }
  void SetDrawing(int on) { m_nDrawing = on; }

  int ListImageFiles();
  void FillThumbnails();

 protected:
  afx_msg void OnPaint();

  CListCtrl m_list;
  CSliderCtrl m_slider;
  CImageArea m_imageArea;
  CString m_strFolder;
  CImageList m_images;
  std::vector<CString> m_names;
  int m_nDrawing = 0;

  DECLARE_MESSAGE_MAP()
};
