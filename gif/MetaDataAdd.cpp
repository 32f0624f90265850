#include "gif/MetaDataAdd.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(MetaDataAdd, CDialogEx)

BEGIN_MESSAGE_MAP(MetaDataAdd, CDialogEx)
END_MESSAGE_MAP()

MetaDataAdd::MetaDataAdd(CWnd* parent) : CDialogEx(IDD, parent) {}
