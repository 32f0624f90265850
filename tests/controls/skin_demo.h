// The skin demo window (template 9004): image buttons, colour statics, icon
// buttons and bitmap sliders with the program's images, shared by the
// headless tests and the ones on a real X server.
#pragma once

#include <vector>

#include "controls/CBitmapSlider.h"
#include "controls/CGdipButton.h"
#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "platform/afxwin.h"

namespace skin_demo {

inline constexpr COLORREF kBack = 0x6C6060;
inline constexpr COLORREF kAccent = 0xE57E00;
inline constexpr COLORREF kFrame = 0x423838;
inline constexpr COLORREF kPanel = 0x433939;

class CSkinDemoDlg : public CDialogEx {
 public:
  CSkinDemoDlg() : CDialogEx(9004) {}

  CGdipButton close, minimise, menu, about, convert, gif, meta;
  CXColorStatic title, time, icon;
  CBitmapSlider seek, volume, zoom, progress;
  CIconButton addFile, browse, convertBtn, makeGif, ok, cancel, apply, save, addNew;
  // Ids of the buttons clicked, in order.
  std::vector<int> clicks;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM w, LPARAM l) override;
};

}  // namespace skin_demo
