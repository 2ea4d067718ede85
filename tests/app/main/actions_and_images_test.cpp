// The shared actions and images without a window: the pictures every index
// names, the two image combos, and the "new" actions with and without the
// windows of later subsystems.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/main/dm_actions_and_images.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/foundation/foundation_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;
using Calls = std::vector<std::string>;

// A record dialog, and the photo list, that note their set-up and answer OK.
class TStandInDialog : public TForm, public IRecordDialog, public IFeeDialog, public IPhotoList {
 public:
  // Log is borrowed, not owned: the dialog writes into the fixture's vector, which therefore has
  // to outlive each dialog a factory makes.
  TStandInDialog(TComponent* Owner, Calls* Log) : TForm(Owner), FLog(Log) {}
  std::string ClassName() const override { return "TStandInDialog"; }
  // The three overloads are told apart by their argument count, so one class can stand in for a
  // record dialog (two numbers), the fee dialog (three) and the photo list (one), and the log line
  // shows which of them was called.
  void SetupRecord(int aRecord_ID, int aPerson_ID) override {
    FLog->push_back("SetupRecord " + IntToStr(aRecord_ID) + " " + IntToStr(aPerson_ID));
  }
  void SetupRecord(int aRecord_ID, int aHousehold_ID, int aPerson_ID) override {
    FLog->push_back("SetupRecord " + IntToStr(aRecord_ID) + " " + IntToStr(aHousehold_ID) + " " + IntToStr(aPerson_ID));
  }
  void SetupRecord(int aPerson_ID) override { FLog->push_back("photos from " + IntToStr(aPerson_ID)); }

 private:
  Calls* FLog;
};

// Gives each test a form manager and a freshly built module on top of the open data modules. The
// Register helpers fill the static class registry of TFormManager with factories that write to
// Log, so the log reads as the order in which windows were made, set up and shown.
class ActionsAndImagesTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    OpenDataModules();
    Manager = std::make_unique<TFormManager>();
    // SetFormManager gets a raw pointer while the fixture keeps the ownership, so the manager must
    // stay alive for as long as the module's actions may run.
    SetFormManager(Manager.get());
    Module = new TDMActionsAndImages(Application);
  }
  void TearDown() override {
    // The module goes first, then the windows a test left open; the manager is released after them
    // because the loop still reads its window list.
    delete Module;
    for (TForm* f : Manager->Windows()) delete f;
    // The registry is static and outlives the fixture, while the factories capture this. One left
    // behind would let a later test call into a destroyed object, so the names are removed whether
    // or not this test registered them.
    for (const char* c : {"TFormMember", "TFormInventory"}) TFormManager::UnregisterFormClass(c);
    for (const char* c : {"TFormAwardDlg", "TFormFeeDlg", PhotoListDialogClass}) TFormManager::UnregisterDialogClass(c);
    Manager.reset();
    FoundationTest::TearDown();
  }
  void RegisterWindow(const std::string& ClassName) {
    // ClassName is captured by value because the factory runs after the parameter is gone. The
    // window is a plain TForm, so the log entry is what tells which class was asked for.
    TFormManager::RegisterFormClass(ClassName, [this, ClassName](TComponent* Owner, const TFormOpenArgs& Args) -> TForm* {
      Log.push_back(ClassName + " " + IntToStr(Args.RecordID));
      return new TForm(Owner);
    });
  }
  void RegisterDialog(const std::string& ClassName) {
    TFormManager::RegisterDialogClass(ClassName, [this, ClassName](TComponent* Owner) -> TForm* {
      Log.push_back(ClassName);
      return new TStandInDialog(Owner, &Log);
    });
  }

  std::unique_ptr<TFormManager> Manager;
  TDMActionsAndImages* Module = nullptr;
  Calls Log;
};

TEST_F(ActionsAndImagesTest, EveryNamedIndexHoldsAPictureAndTheCombosShowTheColours) {
  EXPECT_EQ(DMActionsAndImages(), Module);
  const TImageList& small = *Module->ImageList16px;
  // A count of 202 makes 0 to 201 the valid indexes. The check is fatal because the lines below
  // index into the list.
  ASSERT_EQ(small.Count(), 202) << "no index a window names may raise";
  EXPECT_TRUE(small.Image(0).Empty());
  EXPECT_TRUE(small.Image(ImageTeamColorNone).Empty()) << "\"None\" is blank";
  for (int i = 2; i <= ImageColorWhite; ++i) {
    EXPECT_EQ(small.Image(i).Format(), "BMP") << i;
    EXPECT_EQ(small.Image(i).Width(), 16) << i;
  }
  EXPECT_NE(small.Image(2).Bytes(), small.Image(3).Bytes()) << "each colour its own swatch";
  for (int i : {ImagePrimaryDatabase, ImageSecondaryDatabase, ImageStayOnTopOff, ImageStayOnTopOn})
    EXPECT_EQ(small.Image(i).Format(), "PNG") << i;
  // An index inside the list that has no picture gives an empty image instead of an error.
  EXPECT_TRUE(small.Image(100).Empty());
  const TImageList& large = *Module->ImageList24px;
  ASSERT_EQ(large.Count(), ImageColorWhite + 1);
  EXPECT_EQ(large.Image(ImageColorBlack).Height(), 24);
  EXPECT_EQ(Module->ActionManager1->Images, &large);

  const TGridEditorProperties& team = Module->teamColorComboBox->Properties;
  ASSERT_EQ(team.ImageItems.size(), 13u);
  // The items follow TeamColorNames in order with the image index one higher, as image 0 is not
  // used by the combo: item 0 shows image 1, and item 12, Brown, shows image 13.
  for (size_t i = 0; i < team.ImageItems.size(); ++i) {
    EXPECT_EQ(team.ImageItems[i].Value, TeamColorNames[i]);
    EXPECT_EQ(team.ImageItems[i].Description, TeamColorNames[i]);
    EXPECT_EQ(team.ImageItems[i].ImageIndex, static_cast<int>(i) + 1);
  }
  EXPECT_EQ(team.ImageItems[12].Value, "Brown");
  EXPECT_EQ(team.DefaultDescription, "None");
  EXPECT_EQ(team.DefaultImageIndex, 1);
  EXPECT_EQ(team.DropDownRows, 14);
  EXPECT_EQ(team.ClearKey, TextToShortCut("Del"));
  EXPECT_TRUE(team.ImmediatePost);
  EXPECT_EQ(team.Images, &small);

  // Collected into pairs so that one comparison covers the values, their order and their number.
  // The image indexes are not consecutive here: they jump from 5 for Blue to 14 for Black.
  std::vector<std::pair<std::string, int>> flags;
  for (const auto& item : Module->flagComboBox->Properties.ImageItems) flags.emplace_back(item.Value, item.ImageIndex);
  EXPECT_EQ(flags, (std::vector<std::pair<std::string, int>>{
                       {"Red", 2}, {"Yellow", 3}, {"Green", 4}, {"Blue", 5}, {"Black", 14}, {"White", 15}}));
}

// Clicked with nothing registered, each action says which window is
// missing and opens nothing.
TEST_F(ActionsAndImagesTest, EachActionWithoutItsWindowSaysSo) {
  const struct {
    TAction* action;
    const char* caption;
    const char* text;
  } cases[] = {
      {Module->ActionNewMember, "Member", "The member window is not available in this version."},
      {Module->ActionNewFee, "Fee", "The fee dialog is not available in this version."},
      {Module->ActionNewAward, "Award", "The award dialog is not available in this version."},
      {Module->ActionNewEvent, "Event", "The event dialog is not available in this version."},
      {Module->ActionNewContact, "Contact", "The contact dialog is not available in this version."},
      {Module->ActionNewDonation, "Donation", "The donation dialog is not available in this version."},
      {Module->ActionNewService, "Leadership Service", "The leader service dialog is not available in this version."},
      {Module->ActionNewTraining, "Leadership Training",
       "The leader training dialog is not available in this version."},
      {Module->ActionNewItem, "Inventory Item", "The inventory item window is not available in this version."},
      {Module->ActionNewOrder, "Order", "The supply order window is not available in this version."},
      {Module->ActionManagePhotos, "Manage Photos", "The photo list is not available in this version."},
  };
  // The number matches the rows of the table above, so a new action fails here until it is given a
  // row and a message of its own.
  ASSERT_EQ(Module->ActionManager1->ActionCount(), 11);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(c.action->Caption(), c.caption);
    EXPECT_EQ(c.action->ActionList(), Module->ActionManager1);
    // The expected box has to be announced before Execute, which shows it while it runs. Execute
    // still returns true, because the action was handled even though no window opened.
    ui().Expect(Box::Information(c.text));
    EXPECT_TRUE(c.action->Execute());
  }
  EXPECT_TRUE(Manager->Windows().empty());
  EXPECT_TRUE(ErrorLogDescriptions().empty()) << "a missing window is no fault";
}

TEST_F(ActionsAndImagesTest, TheActionsOpenTheRegisteredWindowsForANewRecord) {
  RegisterWindow("TFormMember");
  RegisterWindow("TFormInventory");
  RegisterDialog("TFormAwardDlg");
  RegisterDialog("TFormFeeDlg");
  RegisterDialog(PhotoListDialogClass);
  // Answers each modal dialog while the action is still waiting in it; without the modal result
  // the action would not return to the test.
  ui().OnEveryModal<TStandInDialog>([this](TStandInDialog& d, TUiDriver&) {
    Log.push_back("shown modally");
    d.SetModalResult(mrOk);
  });
  Module->ActionNewMember->Execute();
  Module->ActionNewItem->Execute();
  Module->ActionNewAward->Execute();
  Module->ActionNewFee->Execute();
  Module->ActionManagePhotos->Execute();
  // Record 0 stands for a new record. The two windows leave one line each, since they are not
  // shown modally, while each dialog leaves three: made, set up, shown. The photo list is started
  // from -1 instead of 0.
  EXPECT_EQ(Log, Calls({"TFormMember 0", "TFormInventory 0", "TFormAwardDlg", "SetupRecord 0 0", "shown modally",
                        "TFormFeeDlg", "SetupRecord 0 0 0", "shown modally", "TFormPhotoList", "photos from -1",
                        "shown modally"}));
  EXPECT_EQ(Manager->Windows().size(), 2u);
  // Pending messages are run first, so that a dialog whose release was put off to the message
  // queue is gone before the search.
  Application->ProcessMessages();
  EXPECT_EQ(Application->FindForm("TStandInDialog"), nullptr) << "the dialogs are freed";
}

TEST_F(ActionsAndImagesTest, ANewMemberNeedsTheClubCalendar) {
  // The window is registered, so a missing class cannot be the reason that nothing opens; the
  // empty log below shows that its factory was not even called.
  RegisterWindow("TFormMember");
  Exec("delete from Club_Session");
  ui().Expect(Box::Warning("A set of Club Session records must be created before you can enter Members. Open the "
                           "Administration form and use the New Year Setup procedure to create a set of records for "
                           "the current Club Year. \n\nNote: If you have just purged the sample data, be sure to "
                           "customize the database by using the various sections of the Administration form."));
  Module->ActionNewMember->Execute();
  EXPECT_TRUE(Log.empty());
  EXPECT_TRUE(Manager->Windows().empty());
}

}  // namespace
}  // namespace kstest::foundation
