#include "ui/YesNoMsg.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(YesNoMsg, CDialogEx)

BEGIN_MESSAGE_MAP(YesNoMsg, CDialogEx)
END_MESSAGE_MAP()

YesNoMsg::YesNoMsg(CWnd* parent) : CDialogEx(IDD, parent) {}
