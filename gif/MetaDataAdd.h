// The metadata page of the main window; the object is made at start-up,
// its window later (and anew at every Meta Data press) as a child of the main
// window. It writes a tagged copy of one file, always MP4, through the job
// runner.
#pragma once

#include <vector>

#include "controls/CEditVC.h"
#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "gif/Treelist.h"
#include "platform/afx/afx_dialog.h"

namespace orv::jobs {
struct JobResult;
}

class MetaDataAdd : public CDialogEx {
  DECLARE_DYNAMIC(MetaDataAdd)
 public:
  enum { IDD = 182 };

  explicit MetaDataAdd(CWnd* parent = nullptr);
  ~MetaDataAdd() override;

  // The file filter of Add New File.
  static const wchar_t* AddFileFilter();

  void UpdateParentCheckState(HTREEITEM item);
  void SetChildrenCheckState(HTREEITEM item);

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  afx_msg void OnTvnSelchangedFileTree(NMHDR* nm, LRESULT* result);
  afx_msg void OnNMClickFileTree(NMHDR* nm, LRESULT* result);
  afx_msg void OnBnClickedAddFile();
  afx_msg void OnBnClickedSave();
  afx_msg LRESULT OnJobProgress(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnJobFinished(WPARAM wParam, LPARAM lParam);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  // A file of the tree: the full path its item stands for (two files of one
  // name are told apart by it) and its duration in seconds.
  struct TreeFile {
    CString path;
    int duration = 0;
  };

  void AppendFileItem(const CString& path, int duration);
  void SetDefaultTags();
  void SetBusyLook(bool busy);
  void JobEnded(const orv::jobs::JobResult& result);
  void DestroyProgress();

  CBrush m_brPage;
  CBrush m_brEdit;
  CXColorStatic m_stcTitle;
  CIconButton m_btnSave;
  CIconButton m_btnAddFile;
  CEditVC m_edtFields[9];
  CXColorStatic m_stcBottomBar;
  CXColorStatic m_stcLabels[9];
  CXColorStatic m_stcLines[2];
  CImageList m_imlTree;
  Treelist m_treeFiles;
  HBITMAP m_hScrollBitmap = nullptr;
  CFont m_fontTree;
  HTREEITEM m_hRoot = nullptr;
  std::vector<TreeFile> m_vecFiles;  // item data k + 1 is m_vecFiles[k]
};
