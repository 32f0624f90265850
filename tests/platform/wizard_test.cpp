// The property-sheet wizard: two pages (templates 9002 and 9003) walked with
// Next, Back, Finish, Enter and Cancel; the buttons each page asks for; a
// page that refuses to move on or to be cancelled.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::Driver;

// Runs a two-page wizard sheet under a scripted driver and checks which page is active, which
// buttons it offers and how the sheet ends. Each page sets the sheet's buttons when activated, and
// its overrides decide whether Next or Cancel goes through. The fixture joins pages and sheet;
// each test queues its script with the driver before entering DoModal, then checks the recorded
// results once the modal loop has returned.
class CNamePage : public CPropertyPage {
 public:
  CNamePage() : CPropertyPage(9002) {}
  CString m_name;
  int activations = 0;

 protected:
  void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, 4002, m_name); }
  BOOL OnSetActive() override {
    ++activations;
    static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_NEXT);
    return CPropertyPage::OnSetActive();
  }
  // No name, no next page.
  LRESULT OnWizardNext() override {
    // Brings the edit's text into m_name first; without it the test below would judge the name
    // from an earlier exchange. Returning -1 keeps the sheet on this page.
    UpdateData(TRUE);
    return m_name.IsEmpty() ? -1 : CPropertyPage::OnWizardNext();
  }
};

class CFinalPage : public CPropertyPage {
 public:
  CFinalPage() : CPropertyPage(9003) {}
  int m_remember = 0;
  bool finished = false;
  bool allowCancel = true;
  int cancelAsked = 0;

 protected:
  void DoDataExchange(CDataExchange* dx) override { DDX_Check(dx, 4004, m_remember); }
  BOOL OnSetActive() override {
    static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return CPropertyPage::OnSetActive();
  }
  BOOL OnWizardFinish() override {
    UpdateData(TRUE);
    finished = true;
    return TRUE;
  }
  // Counts refused requests as well as granted ones; FALSE keeps the wizard open.
  BOOL OnQueryCancel() override {
    ++cancelAsked;
    return allowCancel;
  }
};

struct WizardFixture : ::testing::Test {
  Driver d;
  CNamePage first;
  CFinalPage second;
  CPropertySheet sheet{L"Demo Wizard"};
  void SetUp() override {
    // The order of adding fixes the indexes the tests compare: first is 0, second is 1.
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    sheet.SetWizardMode();
  }
  // Needs the sheet's window, so call it only from a script running inside DoModal.
  HWND Button(int id) const { return ::GetDlgItem(sheet.m_hWnd, id); }
  bool Shown(int id) const { return ::IsWindowVisible(Button(id)) != FALSE; }
  bool Enabled(int id) const { return ::IsWindowEnabled(Button(id)) != FALSE; }
};

TEST_F(WizardFixture, NextBackAndFinishFollowThePages) {
  struct Seen {
    int page;
    bool back, next, finish;
  };
  std::vector<Seen> seen;
  // Back is judged by being enabled, Next and Finish by being visible, since those two replace
  // each other.
  auto look = [&] { seen.push_back({sheet.GetActiveIndex(), Enabled(ID_WIZBACK), Shown(ID_WIZNEXT), Shown(ID_WIZFINISH)}); };
  d.Then([&] {
    ASSERT_NE(d.FindTopLevel(L"Demo Wizard"), nullptr);
    look();
    d.Click(Button(ID_WIZNEXT));  // no name yet: the page keeps the sheet here
    look();
    d.Click(::GetDlgItem(first.m_hWnd, 4002));
    d.Type(L"clip");
    d.Key(VK_RETURN);  // Enter is Next
    look();
    EXPECT_TRUE(second.IsWindowVisible());
    EXPECT_FALSE(first.IsWindowVisible());
    d.Click(Button(ID_WIZBACK));
    look();
    // No typing is needed this time: the name entered earlier still satisfies OnWizardNext.
    d.Click(Button(ID_WIZNEXT));
    d.Click(::GetDlgItem(second.m_hWnd, 4004));
    d.Click(Button(ID_WIZFINISH));
  });
  EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
  EXPECT_FALSE(d.Stuck());
  // Four looks: at the start, after the refused Next, after Enter and after Back. The assertion
  // guards the indexing below.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].page, 0);
  EXPECT_FALSE(seen[0].back);
  EXPECT_TRUE(seen[0].next);
  EXPECT_FALSE(seen[0].finish);
  EXPECT_EQ(seen[1].page, 0);
  EXPECT_EQ(seen[2].page, 1);
  EXPECT_TRUE(seen[2].back);
  EXPECT_FALSE(seen[2].next);  // Finish takes Next's place
  EXPECT_TRUE(seen[2].finish);
  EXPECT_EQ(seen[3].page, 0);
  EXPECT_EQ(first.m_name, L"clip");  // kept across Back
  EXPECT_EQ(first.activations, 2);
  EXPECT_TRUE(second.finished);
  EXPECT_EQ(second.m_remember, 1);
}

TEST_F(WizardFixture, CancelAsksThePageAndButtonsFollowPostedRequests) {
  bool finishShown = false, finishEnabled = false;
  d.Then([&] {
    // A worker asks for Back and Finish, as the update download does.
    HWND h = sheet.m_hWnd;
    // Joining first means the request is already posted when RunUntilIdle pumps.
    std::thread([h] { ::PostMessage(h, PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_FINISH); }).join();
    d.RunUntilIdle();
    finishShown = Shown(ID_WIZFINISH);
    finishEnabled = Enabled(ID_WIZFINISH);
    // Puts Next back for the click below, undoing the posted Back and Finish.
    sheet.SetWizardButtons(PSWIZB_NEXT);
    d.Click(::GetDlgItem(first.m_hWnd, 4002));
    d.Type(L"x");
    d.Click(Button(ID_WIZNEXT));
    second.allowCancel = false;
    d.Key(VK_ESCAPE);  // refused by the page
    EXPECT_TRUE(::IsWindowVisible(sheet.m_hWnd));
    second.allowCancel = true;
    d.Click(Button(IDCANCEL));
  });
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_TRUE(finishShown);
  EXPECT_TRUE(finishEnabled);
  // One refused Escape plus one accepted Cancel click.
  EXPECT_EQ(second.cancelAsked, 2);
  EXPECT_FALSE(second.finished);
}

}  // namespace
