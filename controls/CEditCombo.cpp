/*
 * An empty message map, so each message goes on to CComboBox.
 */
#include "controls/CEditCombo.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CEditCombo, CComboBox)

BEGIN_MESSAGE_MAP(CEditCombo, CComboBox)
END_MESSAGE_MAP()
