#include "editor/AudioVolume.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(AudioVolume, CDialogEx)

BEGIN_MESSAGE_MAP(AudioVolume, CDialogEx)
END_MESSAGE_MAP()

AudioVolume::AudioVolume(CWnd* parent) : CDialogEx(IDD, parent) {}
