// The check of all assigned handbooks for missing awards through the misc
// procedures window, as the support account, and the normalisation of the
// awards' Award_Info that it starts with.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/maintenance/database_utilities_dialog.h"
#include "app/maintenance/handbook_award_check.h"
#include "tests/app/maintenance/misc_procedures_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

const char* const kCheckQuestionStart =
    "This procedure will review all handbooks* assigned to all active members to confirm that the appropriate* award "
    "records exist.";

TEST(AwardInfoFromNote, TheFirstMarkerOfTheNoteDecides) {
  const struct {
    const char* note;
    const char* info;
  } cases[] = {
      {"Earned Green Jewel 2 today", "Green Jewel 2"},
      {"Red Jewel 1", "Red Jewel 1"},
      {"Hiker Rank Path done", "Hiker Rank Path"},
      {"Skipper Rank Path", "Skipper Rank Path"},
      {"Discovery 3.2 Review", "Discovery 3 Review"},
      {"The Challenge", "Challenge"},
      {"nothing here", ""},
      {"Review only", " Review"},
      // Case-sensitive, and the earlier marker wins.
      {"green jewel 2", ""},
      {"Challenge then Green Jewel 3", "Green Jewel 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(AwardInfoFromNote(c.note), c.info) << c.note;
}

class HandbookAwardCheckTest : public MiscProceduresTest {
 protected:
  void SetUp() override {
    MiscProceduresTest::SetUp();
    SetCurrentUser(10, "Support", "Support", "Administrator", 0);
    Exec("update Option set Inventory_Reduction_Enabled = True");
  }
  std::vector<std::string> LogFiles() {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(ProgramFolder()))
      if (e.path().filename().string().rfind("MissingAwardsCreated_", 0) == 0) files.push_back(e.path().string());
    return files;
  }
  void RemoveLogFiles() {
    for (const std::string& f : LogFiles()) std::filesystem::remove(f);
  }
  // Runs the check, answering Yes; aThen are the boxes that follow.
  void RunCheck(const std::vector<Box>& aThen, const std::function<void(Misc&)>& aSet = nullptr,
                const std::function<void(Misc&, TUiDriver&)>& aDuring = nullptr) {
    RunMisc(
        [&](Misc& d, TUiDriver& drv) {
          if (aDuring) aDuring(d, drv);
          ui().Expect(Box::Question(kCheckQuestionStart).Prefix()).Answer(mrYes);
          for (const Box& box : aThen) ui().Expect(box);
          EXPECT_TRUE(drv.Click(d.cxButtonCheckAllHandbooksForAwards));
        },
        aSet);
  }
  // Brings the data to where nothing is missing.
  void Settle() {
    RunMisc([&](Misc& d, TUiDriver& drv) {
      ui().Expect(Box::Question(kCheckQuestionStart).Prefix()).Answer(mrYes);
      // Whichever closing box the starting data gives.
      ui().Expect(Box::Information("").Prefix());
      EXPECT_TRUE(drv.Click(d.cxButtonCheckAllHandbooksForAwards));
    });
    RemoveLogFiles();
  }
  static constexpr const char* kAwardsOfActiveMembers =
      "Award A, Person P, Book B where A.Person_ID = P.Person_ID and B.Person_ID = A.Person_ID and B.Book_ID = "
      "A.Book_ID and P.Status = 'Active' and B.Completed = 'Yes' and B.IsEntranceBooklet = False and "
      "A.Award_Source in ('Book', 'Section')";
  bool OptionOn() { return Value("select Inventory_Reduction_Enabled from Option") == "True"; }
};

TEST_F(HandbookAwardCheckTest, TheNormalisationOfAwardInfoAndItsFixedCorrections) {
  struct TCase {
    const char* source;
    int book;
    const char* note;
    const char* info;  // nullptr: null before
    const char* after;
  };
  const std::vector<TCase> cases = {
      {"Section", 100, "Earned Green Jewel 2 today", nullptr, "Green Jewel 2"},
      {"Section", 100, "Discovery 3.2 Review", nullptr, "Discovery 3 Review"},
      {"Section", 100, "at the end Challenge", nullptr, "Challenge"},
      {"Section", 100, "nothing here", nullptr, ""},
      {"Book", 100, "Red Jewel 1", nullptr, ""},
      {"Event", 100, "Red Jewel 1", nullptr, ""},
      {"Section", 100, "Red Jewel 1", "Kept", "Kept"},
      {"Section", 100, "", "Rank Section", "Rank"},
      {"Section", 210, "Green Jewel 2", nullptr, "Green Jewel 2 - Missions"},
      {"Section", 235, "", "Green Jewel 2", "Green Jewel 2 - Missions"},
      {"Section", 236, "", "Green Jewel 2", "Green Jewel 2"},
      {"Section", 225, "", "Red Jewel 2", "Red Jewel 2 - Missions"},
      {"Section", 210, "", "Red Jewel 2", "Red Jewel 2"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    Exec("insert into Award (Person_ID, Award_Name, Award_Source, Book_ID, Note, Award_Info) values (1, 'Case " +
         std::to_string(i) + "', '" + c.source + "', " + std::to_string(c.book) + ", '" + c.note + "', " +
         (c.info == nullptr ? std::string("null") : "'" + std::string(c.info) + "'") + ")");
  }
  NormaliseAwardInfo();
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(Value("select Award_Info from Award where Award_Name = 'Case " + std::to_string(i) + "'"),
              cases[i].after)
        << cases[i].note << " / " << (cases[i].info ? cases[i].info : "null");
}

TEST_F(HandbookAwardCheckTest, TheMissingAwardsOfCompletedBooksAndSectionsAreRecreatedAndListed) {
  Settle();
  const int awards = Count("Award");
  const std::string stock = Rows("select Inventory_ID, qty_in_stock from Inventory order by Inventory_ID");
  const std::string keys =
      "select A.Person_ID, A.Book_ID, A.Item_Number, A.Award_Name, A.Award_Source, A.Award_Info, A.Date_Earned from " +
      std::string(kAwardsOfActiveMembers);
  const std::string all = Rows(keys + " order by A.Person_ID, A.Book_ID, A.Award_Name, A.Award_Info");
  // Three awards of completed books go (the sections' own awards are not
  // the check's).
  const std::string gone = Rows("select A.Award_ID from " + std::string(kAwardsOfActiveMembers) +
                                " and A.Award_Source = 'Book' order by A.Award_ID");
  std::vector<std::string> ids;
  for (size_t start = 0; ids.size() < 3 && start < gone.size();) {
    const size_t end = std::min(gone.find('|', start), gone.size());
    ids.push_back(gone.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(ids.size(), 3u);
  Exec("delete from Award where Award_ID in (" + ids[0] + ", " + ids[1] + ", " + ids[2] + ")");
  ASSERT_EQ(Count("Award"), awards - 3);
  const size_t shells = ui().ShellCalls().size();
  const std::string last = Value("select Max(Award_ID) from Award");

  RunCheck({Box::Information("Award records were created. The log will now be displayed.")});

  EXPECT_EQ(Count("Award"), awards);
  EXPECT_EQ(Rows(keys + " order by A.Person_ID, A.Book_ID, A.Award_Name, A.Award_Info"), all);
  EXPECT_EQ(Count("Award where Award_ID > " + last + " and Award_Received = 'Yes' and Date_Received = Date_Earned"), 3);
  EXPECT_EQ(Rows("select Inventory_ID, qty_in_stock from Inventory order by Inventory_ID"), stock);
  EXPECT_TRUE(OptionOn());
  EXPECT_FALSE(Main().CheckAllHandbooksForAwardsIsRunning);
  const std::string path = (std::filesystem::path(ProgramFolder()) / MissingAwardsLogFileName(5)).string();
  ASSERT_EQ(LogFiles(), std::vector<std::string>{path});
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("Following is a list of Awards that were found missing and created on ", 0), 0u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
  EXPECT_EQ(text.find("\r\n \r\n") != std::string::npos, true);
  ASSERT_EQ(ui().ShellCalls().size(), shells + 1);
  EXPECT_EQ(ui().ShellCalls().back(), path);

  // Nothing is missing now.
  RemoveLogFiles();
  RunCheck({Box::Information("Process Complete. No Award records were created.")});
  EXPECT_TRUE(LogFiles().empty());
  EXPECT_EQ(Count("Award"), awards);
}

TEST_F(HandbookAwardCheckTest, ALogFileThatCannotBeWrittenIsShownAndTheAwardsStay) {
  // The program folder is a file: nothing can be written below it.
  const std::string blocked = (std::filesystem::path(ProgramFolder()) / "blocked").string();
  std::ofstream(blocked) << "x";
  SetExePath(blocked);
  const int before = Count("Award");
  const std::string path = (std::filesystem::path(blocked) / MissingAwardsLogFileName(0)).string();
  RunCheck({Box::Error("The log file " + path.substr(0, path.rfind('_')) + "_").Prefix()});
  EXPECT_GT(Count("Award"), before);
  EXPECT_TRUE(OptionOn());
  SetExePath(ProgramFolder());
}

TEST_F(HandbookAwardCheckTest, EntranceBookletsAndMembersWhoAreNotActiveAreLeftOut) {
  Settle();
  const std::string member = Value("select Max(A.Person_ID) from " + std::string(kAwardsOfActiveMembers));
  ASSERT_FALSE(member.empty());
  const int awards = Count("Award");
  Exec("update Person set Status = 'Inactive' where Person_ID = " + member);
  Exec("delete from Award where Person_ID = " + member + " and Award_Source in ('Book', 'Section')");
  // Every completed book of another member counts as an entrance booklet.
  const std::string other =
      Value("select Min(A.Person_ID) from " + std::string(kAwardsOfActiveMembers) + " and A.Person_ID <> " + member);
  ASSERT_FALSE(other.empty());
  Exec("update Book set IsEntranceBooklet = True where Person_ID = " + other);
  Exec("delete from Award where Person_ID = " + other + " and Award_Source in ('Book', 'Section')");
  const int left = Count("Award");
  ASSERT_LT(left, awards);
  RunCheck({Box::Information("Process Complete. No Award records were created.")});
  EXPECT_EQ(Count("Award"), left);
}

TEST_F(HandbookAwardCheckTest, CloseDuringTheWalkCancelsItWithTheOptionAndFlagsRestored) {
  Settle();
  Exec("delete from Award where Award_Source in ('Book', 'Section')");
  const int before = Count("Award");
  bool closed = false;
  RunMisc([&](Misc& d, TUiDriver& drv) {
    ui().Expect(Box::Question(kCheckQuestionStart).Prefix()).Answer(mrYes);
    ui().Expect(Box::Information("This procedure was cancelled, processing will now terminate."));
    // Close once the walk is under way.
    std::function<void()> closeDuringWalk = [&] {
      if (!Main().CheckAllHandbooksForAwardsIsRunning || d.cxProgressBar1->Position() == 0) {
        ui().AtNextPump(closeDuringWalk);
        return;
      }
      EXPECT_FALSE(OptionOn());
      EXPECT_TRUE(drv.Click(d.cxButtonClose));
    };
    ui().AtNextPump(closeDuringWalk);
    EXPECT_TRUE(drv.Click(d.cxButtonCheckAllHandbooksForAwards));
    closed = d.ModalResult() != mrNone;
  });
  EXPECT_TRUE(closed);
  EXPECT_TRUE(OptionOn());
  EXPECT_FALSE(Main().CheckAllHandbooksForAwardsIsRunning);
  EXPECT_FALSE(Main().FCheckAllHandbooksForAwardsWasCancelled);
  EXPECT_TRUE(LogFiles().empty());
  // What was created before the cancel stays.
  EXPECT_GE(Count("Award"), before);
}

TEST_F(HandbookAwardCheckTest, AFailureOfTheSectionAwardsRestoresTheOptionAndTheFlagFirst) {
  Exec("delete from Award where Award_Source = 'Section'");
  std::string failure;
  bool restored = false;
  const TExceptionEvent saved = Application->OnException;
  Application->OnException = [&](TPersistent*, const Exception& e) {
    failure = e.Message();
    restored = OptionOn() && !Main().CheckAllHandbooksForAwardsIsRunning;
  };
  RunMisc(
      [&](Misc& d, TUiDriver& drv) {
        ui().Expect(Box::Question(kCheckQuestionStart).Prefix()).Answer(mrYes);
        drv.Click(d.cxButtonCheckAllHandbooksForAwards);
        EXPECT_TRUE(d.cxButtonFixPersonIDAutoIncValues->Enabled());
      },
      [](Misc& d) { d.FailSectionAwards = true; });
  Application->OnException = saved;
  EXPECT_EQ(failure, Misc::kFailure);
  EXPECT_TRUE(restored);
}

}  // namespace
}  // namespace kstest::foundation
