// The skin's edits in their demo window (9006): text centred vertically,
// the start-time and GIF-length filters for typed and pasted text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "controls/CEditVC.h"
#include "controls/edit_checks.h"
#include "platform/afxwin.h"
#include "platform/backend/clipboard.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::Driver;

class CEditDemoDlg : public CDialogEx {
 public:
  CEditDemoDlg() : CDialogEx(9006) {}
  CEditVC start, length, folder, low;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, 1078, start);
    DDX_Control(dx, 1079, length);
    DDX_Control(dx, 1286, folder);
    DDX_Control(dx, 2103, low);
  }
  BOOL OnInitDialog() override {
    CDialogEx::OnInitDialog();
    for (CEditVC* e : {&start, &length, &folder, &low}) e->SendMessage(WM_GETDLGCODE);
    return TRUE;
  }
};

class EditsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    theApp.m_fnShowMessage = [this] { shown.push_back({theApp.m_strMessage, theApp.m_nMessageTitle}); };
    theApp.m_nMessageTitle = 0;
    theApp.m_bMetadataMode = 0;
    ASSERT_TRUE(dlg.Create(9006));
    dlg.ShowWindow(SW_SHOW);
    d.RunUntilIdle();
  }
  void TearDown() override {
    dlg.DestroyWindow();
    theApp.m_fnShowMessage = nullptr;
    theApp.m_bMetadataMode = 0;
  }
  // Types into the field holding `before`; Ctrl+A first selects it all.
  CString TypeInto(CEditVC& e, const std::wstring& keys, const wchar_t* before = L"", bool selectAll = false) {
    e.SetWindowText(before);
    e.SetFocus();
    e.SetSel(65535, 65535);
    if (selectAll) {
      d.KeyDown(VK_CONTROL);
      d.Key('A', 0x01);
      d.KeyUp(VK_CONTROL);
    }
    d.Type(keys);
    d.RunUntilIdle();
    CString t;
    e.GetWindowText(t);
    return t;
  }
  struct Shown {
    CString text;
    int caption;
  };
  std::vector<Shown> shown;
  Driver d;
  CEditDemoDlg dlg;
};

TEST_F(EditsTest, TypedDigitsFollowTheirFieldsShape) {
  struct Case {
    CEditVC CEditDemoDlg::*field;
    std::wstring keys;
    const wchar_t* text;
    const wchar_t* message;  // null: none
    int caption;
    const wchar_t* before = L"";
    bool selectAll = false;
  } cases[] = {
      {&CEditDemoDlg::start, L"123456", L"12:34:56", nullptr, 0},
      {&CEditDemoDlg::start, L"1234567", L"12:34:56", nullptr, 0},
      {&CEditDemoDlg::start, L"127", L"12:", L"Select value 0-5 !", 0},
      {&CEditDemoDlg::length, L"7", L"", L"Enter the length of GIF between 0 to 60 seconds.", 5},
      {&CEditDemoDlg::length, L"59", L"59", nullptr, 0},
      {&CEditDemoDlg::length, L"591", L"59", nullptr, 0},
      {&CEditDemoDlg::length, L"ab", L"", nullptr, 0},
      // The time typed as it is shown, its colons where they stand; a colon
      // or a letter anywhere else is swallowed.
      {&CEditDemoDlg::start, L"00:00:08", L"00:00:08", nullptr, 0},
      {&CEditDemoDlg::start, L"1:2::3a4", L"12:34", nullptr, 0},
      // Ctrl+A, then typing replaces the whole text; a refused digit keeps it.
      {&CEditDemoDlg::start, L"00:00:08", L"00:00:08", nullptr, 0, L"12:34:56", true},
      {&CEditDemoDlg::start, L"000008", L"00:00:08", nullptr, 0, L"12:34:56", true},
      {&CEditDemoDlg::length, L"05", L"05", nullptr, 0, L"04", true},
      {&CEditDemoDlg::length, L"7", L"04", L"Enter the length of GIF between 0 to 60 seconds.", 5, L"04", true},
      // Without a selection a full field takes nothing more.
      {&CEditDemoDlg::length, L"5", L"04", nullptr, 0, L"04"},
  };
  for (const Case& c : cases) {
    shown.clear();
    EXPECT_EQ(TypeInto(dlg.*c.field, c.keys, c.before, c.selectAll), CString(c.text))
        << CString(c.keys.c_str()).ToUtf8() << " over " << CString(c.before).ToUtf8();
    if (c.message) {
      ASSERT_EQ(shown.size(), 1u) << CString(c.keys.c_str()).ToUtf8();
      EXPECT_EQ(shown[0].text, CString(c.message));
      if (c.caption) {
        EXPECT_EQ(shown[0].caption, c.caption);
      }
    } else {
      EXPECT_TRUE(shown.empty()) << CString(c.keys.c_str()).ToUtf8();
    }
  }
  // The metadata page's field 1078 takes any text.
  theApp.m_bMetadataMode = 1;
  EXPECT_EQ(TypeInto(dlg.start, L"127"), CString(L"127"));
}

TEST_F(EditsTest, PastedTextIsCheckedAsTypedTextWouldBe) {
  struct Case {
    CEditVC CEditDemoDlg::*field;
    const wchar_t* pasted;
    const wchar_t* text;
  } cases[] = {
      {&CEditDemoDlg::start, L"01:02:03", L"01:02:03"},
      {&CEditDemoDlg::start, L"99:99:99", L""},
      {&CEditDemoDlg::start, L"-ss 1", L""},
      {&CEditDemoDlg::length, L"45", L"45"},
      {&CEditDemoDlg::length, L"75", L""},
      {&CEditDemoDlg::length, L"1;x", L""},
  };
  for (const Case& c : cases) {
    CEditVC& e = dlg.*c.field;
    e.SetWindowText(L"");
    ASSERT_TRUE(orv::platform::SetClipboardText(c.pasted));
    e.SendMessage(WM_PASTE);
    CString t;
    e.GetWindowText(t);
    EXPECT_EQ(t, CString(c.text)) << CString(c.pasted).ToUtf8();
  }
}

TEST(EditChecks, WholeValues) {
  using orv::controls::IsValidGifLength;
  using orv::controls::IsValidTimeText;
  for (const wchar_t* ok : {L"00:00:00", L"12:34:56", L"99:59:59"}) EXPECT_TRUE(IsValidTimeText(ok)) << ok;
  for (const wchar_t* bad : {L"", L"12:34", L"12:60:00", L"12:34:5x", L"123:4:56", L"12:34:567"})
    EXPECT_FALSE(IsValidTimeText(bad));
  for (const wchar_t* ok : {L"1", L"59", L"60"}) EXPECT_TRUE(IsValidGifLength(ok));
  for (const wchar_t* bad : {L"", L"0", L"61", L"100", L"5a", L"-5"}) EXPECT_FALSE(IsValidGifLength(bad));
}

TEST_F(EditsTest, TextLineIsCentredAndALowFieldKeepsAClientArea) {
  CRect wr, cr;
  dlg.start.GetWindowRect(&wr);
  dlg.start.GetClientRect(&cr);
  EXPECT_LT(cr.Height(), wr.Height() - 4);  // moved in above and below
  EXPECT_GE(cr.Height(), 10);
  dlg.low.GetClientRect(&cr);
  EXPECT_GE(cr.Height(), 0);
  EXPECT_GE(cr.Width(), 0);
  // Skin colours on the frame: the folder field a read-only grey, the others dark.
  EXPECT_EQ(d.ScreenPixel(wr.left, wr.top), 0x6C6060u);
  // The frame closes at the sides too, where the text line runs, and the
  // text keeps off it.
  dlg.start.SetWindowText(L"00:00:00");
  d.RunUntilIdle();
  const int middle = wr.top + wr.Height() / 2;
  EXPECT_EQ(d.ScreenPixel(wr.left, middle), 0x6C6060u);
  EXPECT_EQ(d.ScreenPixel(wr.right - 1, middle), 0x6C6060u);
  CRect client;
  dlg.start.GetClientRect(&client);
  dlg.start.ClientToScreen(&client);
  EXPECT_GE(client.left, wr.left + 2);
  EXPECT_LE(client.right, wr.right - 2);
  dlg.folder.GetWindowRect(&wr);
  EXPECT_EQ(d.ScreenPixel(wr.left, wr.top), static_cast<unsigned>(CEditVC::kFolderFace));
}

}  // namespace
