// The main window: a modal dialog (template 102) whose end ends the process.
// The same class carries the conversion front end; a hidden instance (no
// window) serves the other windows as their job builder.
#pragma once

#include <memory>
#include <vector>

#include "app/frontend.h"
#include "controls/CGdipButton.h"
#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "platform/afx/afx_dialog.h"

class DlgList;
struct ConvertBatch;
struct LoadedRow;
class CUpdatePropertySheet;

// Posted by the conversion worker when its batch is done (lParam the batch).
inline constexpr UINT WM_CONVERT_DONE = WM_USER + 121;
// Handled and never sent: the loader makes each row's thumbnail with its row.
inline constexpr UINT WM_MAKE_THUMBNAILS = WM_USER + 111;

class CBrannochDlg : public CDialogEx, public CBrannochFrontEnd {
  DECLARE_DYNAMIC(CBrannochDlg)
 public:
  enum { IDD = 102 };

  explicit CBrannochDlg(CWnd* parent = nullptr);
  ~CBrannochDlg() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // The front end's view of the window: the row panel (DlgList) of a row
  // of the file list, and the message box.
  int FrontEndRowCount() override;
  HWND FrontEndRowPanel(int row) override;
  CString FrontEndRowTarget(HWND panel) override;
  void FrontEndShowMessage() override;

  // 1 when the row is checked and belongs to the listed file of
  // CBrannochApp::m_strCurrentFileName (its full path, or a name for a panel
  // without one); the row's format and Target texts are copied only then.
  int IsRowChecked(int row);
  void ReadTranscodeMode();
  // Builds the row of one listed file (index in CBrannochApp::m_arrSourceFiles).
  void AddListRowFromFile(CString path, int index);

  // The window's work the Output Format, Update and About buttons start.
  virtual void OpenOutputFormat();
  virtual void OpenUpdateWizard();
  virtual void OpenAbout();
  // The update wizard while it runs.
  CUpdatePropertySheet* m_pUpdateSheet = nullptr;

  // The close sequence after Yes: stops the player and the worker, deletes
  // the working files, frees the job block and ends the window.
  void CleanUpAndQuit();

  // The listed file the row checks look for (with
  // CBrannochApp::m_strCurrentFileName); empty matches by name.
  CString m_strCurrentSource;

  int m_nTranscodeMode = 0;
  int m_bTopBarHidden = 0;
  CString m_strFileNameInfo;
  int m_bNoFirstFrame = 0;

 protected:
  void DoDataExchange(CDataExchange* dx) override;

  afx_msg void OnSysCommand(UINT id, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg int OnMouseActivate(CWnd* top, UINT hit, UINT message);
  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
  afx_msg LRESULT OnGiveToJob(WPARAM, LPARAM);
  afx_msg void OnMove(int x, int y);
  afx_msg LRESULT OnJobProgress(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnIgnored(WPARAM, LPARAM) { return 0; }
  afx_msg LRESULT OnMakeThumbnails(WPARAM, LPARAM) { return 0; }
  afx_msg LRESULT OnConvertDone(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnRowAction(WPARAM wParam, LPARAM lParam);
  afx_msg void OnBnClickedConvert();
  afx_msg void OnBnClickedAdd();
  afx_msg void OnBnClickedAddFile();
  afx_msg LRESULT OnAddListRow(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnLoadFinished(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnFilesProbed(WPARAM wParam, LPARAM lParam);
  afx_msg void OnBnClickedConvertMode();
  afx_msg void OnBnClickedGifMaker();
  afx_msg void OnBnClickedMetaData();
  afx_msg void OnBnClickedOutputFormat();
  afx_msg void OnBnClickedSelectAll();
  afx_msg void OnBnClickedMergeSelected();
  afx_msg void OnBnClickedMenu();
  afx_msg void OnBnClickedAbout();
  afx_msg void OnBnClickedHelp();
  afx_msg void OnBnClickedUpdate();
  afx_msg void OnBnClickedMinimize();
  afx_msg void OnBnClickedClose();

  // 0 Convert, 1 GIF maker, 2 Metadata.
  void HighlightMode(int mode);
  // The look of an empty list; applied once each time the list empties.
  void ApplyEmptyLook();
  // The media libraries' format and codec names into the application.
  void EnumerateFormats();
  // The list tools shown once files are listed.
  void SetListBandColor(COLORREF color);
  void ShowListTools();
  // Chooses files and starts the loading thread for those after `first`.
  void AddFiles(bool fromEmptyList);
  void StartLoading(int first);
  // The progress window of an Add: made once, titled "Adding Files", shown.
  void ShowAddingProgress();
  void AddRowPanel(const LoadedRow& row);
  // The file list over the place holder 1026, with its skin bars; made when
  // the first row comes, gone with the window (or CleanUpAndQuit).
  void CreateFileList();
  void DestroyFileList();
  // Shows or hides the list with the Convert page.
  void ShowFileList(bool show);
  // Column 1 spans the rows' view: narrower by the bar while the rows overflow.
  void FitRowColumn();
  // The row panels of the list, in list order.
  std::vector<DlgList*> RowPanels() const;
  // The panel when it is still one of the list's rows, else null.
  DlgList* ListedPanel(LPARAM panel) const;
  void RemoveRow(DlgList* panel);
  // Undoes a click on a check box while busy.
  void UndoCheckClick(int id);
  bool AllRowsTicked();
  void ShowSelectAllAsRows();
  static CString ControlTextOf(HWND panel, int id);
  // Stops a running batch and waits for its worker, serving messages.
  void StopAndJoinWorker();
  // The progress window of a job this window started, while it shows: the
  // window is busy then, and the activation and the keys belong to it.
  HWND ShownJobWindow() const;
  // A job is up, or a road (Convert, Add, a mode, the output format) is
  // still open with its dialogs: a second one would run inside the first.
  bool Busy() const;
  struct OpenRoad {
    explicit OpenRoad(CBrannochDlg* d) : dlg(d) { ++dlg->m_nOpenRoads; }
    ~OpenRoad() { --dlg->m_nOpenRoads; }
    OpenRoad(const OpenRoad&) = delete;
    OpenRoad& operator=(const OpenRoad&) = delete;
    CBrannochDlg* dlg;
  };
  int m_nOpenRoads = 0;

  CBrush m_brBackground;
  CBrush m_brAddArea;
  CBrush m_brListHeader;
  CFont m_fontButtons;
  CXColorStatic m_stcModeBand, m_stcListBand, m_stcBottomBand, m_stcTitle, m_stcTopBand, m_stcLabelConvert,
      m_stcLabelGif, m_stcLabelMeta, m_stcLabelSelectAll, m_stcEmptyFrame, m_stcHeaderLine, m_stcSeparator,
      m_stcLabelMerge;
  CGdipButton m_btnAdd, m_btnModeConvert, m_btnModeGif, m_btnModeMeta, m_btnMenu, m_btnLogo, m_btnAbout, m_btnHelp,
      m_btnUpdate, m_btnClose, m_btnMinimize;
  CIconButton m_btnOutputFormat;
  // Select All and Merge Selected: plain check boxes, bound so that Space
  // reaches them through the button's own key handling.
  CButton m_chkSelectAll, m_chkMerge;
  CToolTipCtrl m_tooltip;
  HICON m_hIcon = nullptr;
  // The window's images are drawn with GDI+ while it lives.
  ULONG_PTR m_gdiplusToken = 0;
  HBITMAP m_hListScrollBitmap = nullptr;

  bool m_bEmptyLookShown = false;
  // The running batch (its worker thread and job block); null when idle.
  ConvertBatch* m_pBatch = nullptr;
  bool m_bClosing = false;

  DECLARE_MESSAGE_MAP()
};
