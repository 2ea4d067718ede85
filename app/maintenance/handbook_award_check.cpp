#include "app/maintenance/handbook_award_check.h"

#include <exception>
#include <filesystem>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/log_report.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/main/main_routines.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "app/maintenance/misc_procedures_dialog.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/stringlist.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kAwardCheckQuestion =
    "This procedure will review all handbooks* assigned to all active members to confirm that the appropriate* "
    "award records exist. If they do not, they will be created. At the end of this procedure you will see a log "
    "showing which awards, if any, were created. You can also open the main Awards list and refer to the Created "
    "column (in the Record Properties band) to see any records created with today's date.\r\rThis procedure may be "
    "run if you think that any book or section-level awards may be missing (possibly a previous version of KS may "
    "have failed to create a book/section-level award in some cases), or if you have added or changed any "
    "book/section-level awards since the time a book may have been completed and you want to create additional "
    "award records retroactively. Another reason to run this would be to auto-create all the awards for older books "
    "that were entered while in \"History\" or \"Speed\" mode.\r\rNote: \r    Running this procedure will NOT create "
    "duplicate awards. Also be advised that any award records created by this procedure will NOT reduce your "
    "inventory Qty in Stock values. So if you are keeping accurate inventory counts you need to review the log for "
    "any newly created Awards (relevant to the current club year) and decide if you need to manually reduce the "
    "corresponding inventory records Qty in Stock values.\r\rTip: Be advised this procedure may take a few minutes "
    "to run depending on the number of active members and the speed of your computer.\r\r* Books and awards related "
    "to Pals, Chums, Guards, etc are not in the system.\r\r* Entrance Booklets are excluded from this "
    "procedure.\r\rDo you want to run this procedure?";

struct TMarker {
  const char* Text;
  size_t Length;  // 0: the marker itself
};

// In the order they are tried.
const TMarker kMarkers[] = {{"Green Jewel", 13},       {"Red Jewel", 11},         {"Skipper Rank Path", 0},
                            {"Hiker Rank Path", 0},    {"Climber Rank Path", 0},  {"Discovery", 11},
                            {"Challenge", 11}};

struct TCheckedBook {
  int32_t Person_ID;
  std::string Filing_Name;
  int32_t Book_ID;
  std::string Book_Name;
  bool Completed;
  TDateTime Completed_Date;
};

// Option.Inventory_Reduction_Enabled switched off for the check, and the
// bulk flag set; both put back on every way out.
class TAwardCheckScope {
 public:
  explicit TAwardCheckScope(TMainWindowRoutines& aMain) : FMain(aMain) {
    FMain.CheckAllHandbooksForAwardsIsRunning = true;
    ksdb::TKSDBTable& option = *DM1()->tblOption;
    if (!option.Active()) option.Open();
    option.First();
    TField* field = option.FieldByName("Inventory_Reduction_Enabled");
    FRemembered = !field->IsNull() && field->AsBoolean();
    if (FRemembered) {
      option.Edit();
      field->SetAsBoolean(false);
      option.Post();
    }
  }
  ~TAwardCheckScope() {
    try {
      Restore();
    } catch (...) {
    }
  }
  // The option back and the flag cleared; once.
  void Restore() {
    FMain.CheckAllHandbooksForAwardsIsRunning = false;
    if (FRestored) return;
    FRestored = true;
    if (!FRemembered) return;
    ksdb::TKSDBTable& option = *DM1()->tblOption;
    if (!option.Active()) option.Open();
    option.First();
    option.Edit();
    option.FieldByName("Inventory_Reduction_Enabled")->SetAsBoolean(true);
    option.Post();
  }

 private:
  TMainWindowRoutines& FMain;
  bool FRemembered = false;
  bool FRestored = false;
};

}  // namespace

std::string AwardInfoFromNote(const std::string& aNote) {
  std::string info;
  for (const TMarker& m : kMarkers) {
    const size_t at = aNote.find(m.Text);
    if (at == std::string::npos) continue;
    info = m.Length == 0 ? std::string(m.Text) : aNote.substr(at, m.Length);
    break;
  }
  if (aNote.find("Review") != std::string::npos) info += " Review";
  return info;
}

void NormaliseAwardInfo() {
  std::vector<std::pair<int32_t, std::string>> awards;
  {
    TRavirQuery q(
        "select Award_ID, Note from Award where Award_Info is null and (Award_Source is null or Award_Source not in "
        "('Book', 'Event', 'Club Attendance'))");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      awards.emplace_back(r.Fields().Fields(0)->AsInteger(), r.Fields().Fields(1)->AsString());
  }
  {
    TRavirQuery update("update Award set Award_Info = :vAward_Info where Award_ID = :vAward_ID");
    update.Query().Prepare();
    for (const auto& [id, note] : awards) update.Str("vAward_Info", AwardInfoFromNote(note)).Int("vAward_ID", id).Exec();
  }
  TRavirQuery("update Award set Award_Info = 'Rank' where Award_Info = 'Rank Section'").Exec();
  TRavirQuery(
      "update Award set Award_Info = 'Green Jewel 2 - Missions' where (Book_ID = 210 or Book_ID = 235) and "
      "Award_Info = 'Green Jewel 2'")
      .Exec();
  TRavirQuery("update Award set Award_Info = 'Red Jewel 2 - Missions' where Book_ID = 225 and Award_Info = 'Red Jewel 2'")
      .Exec();
}

std::string MissingAwardsLogFileName(int aLineCount) {
  return "MissingAwardsCreated_" + DateTextForFileNames(UiNow()) + "_" + std::to_string(aLineCount) + ".txt";
}

void TFormDBMiscUtils::CheckSectionAwards(int32_t aBook_ID, int32_t aSection_ID, int32_t aPerson_ID,
                                          TDateTime aCompleted_Date, const std::string& anAward_Set,
                                          const std::string& aGroup_Name) {
  FormMain()->UpdateSectionAwards(aBook_ID, aSection_ID, aPerson_ID, aCompleted_Date, anAward_Set, aGroup_Name, false,
                                  false);
}

void TFormDBMiscUtils::cxButtonCheckAllHandbooksForAwardsClick(TPersistent*) {
  if (FProcedureRunning) return;
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  TRunning running(*this);
  main->FCheckAllHandbooksForAwardsWasCancelled = false;
  if (!AskYesNo(kAwardCheckQuestion)) return;
  struct TEnable {
    TFormDBMiscUtils& Form;
    ~TEnable() {
      Screen.SetCursor(TCursor::crDefault);
      Form.EnableAllProcedureButtons();
    }
  } enable{*this};
  main->ClearLogMemo();
  SetMessage("Please wait while the handbooks are checked...");
  cxProgressBar1->SetPosition(0);
  DisableAllProcedureButtons();
  {
    TAwardCheckScope scope(*main);
    NormaliseAwardInfo();
    main->ClearLogMemo();
    main->AddLineToLogMemo("Following is a list of Awards that were found missing and created on " + DateToStr(UiNow()));
    main->AddLineToLogMemo(" ");
    Screen.SetCursor(TCursor::crHourGlass);
    std::vector<TCheckedBook> books;
    {
      TRavirQuery q(
          "select P.Person_ID, P.Filing_Name, B.Book_ID, B.Book_Name, B.Completed, B.Completed_Date from Person P, "
          "Book B where P.Person_ID = B.Person_ID and P.Status = 'Active' and (B.IsEntranceBooklet = False or "
          "B.IsEntranceBooklet is null) order by P.Filing_Name, B.Completed_Date");
      for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
        TField* date = r.FieldByName("Completed_Date");
        books.push_back({r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Filing_Name")->AsString(),
                         r.FieldByName("Book_ID")->AsInteger(), r.FieldByName("Book_Name")->AsString(),
                         r.FieldByName("Completed")->AsString() == "Yes", date->IsNull() ? 0 : date->AsDateTime()});
      }
    }
    cxProgressBar1->SetMax(static_cast<int>(books.size()));
    TRavirQuery sections(
        "select Section_ID, Group_Name, Completed_Date from Section where Person_ID = :vPerson_ID and Book_ID = "
        ":vBook_ID and Completed = 'Yes'");
    for (const TCheckedBook& b : books) {
      SetMessage("Now checking the books assigned to:  " + b.Filing_Name + "  -  " + b.Book_Name);
      if (b.Completed) main->UpdateBookAwards(b.Book_ID, b.Person_ID, b.Completed_Date, true, false);
      struct TSection {
        int32_t Section_ID;
        std::string Group_Name;
        TDateTime Completed_Date;
      };
      std::vector<TSection> completed;
      sections.Query().Close();
      sections.Int("vPerson_ID", b.Person_ID).Int("vBook_ID", b.Book_ID);
      for (ksdb::TKSDBQuery& s = sections.Open(); !s.Eof(); s.Next()) {
        TField* date = s.FieldByName("Completed_Date");
        completed.push_back({s.FieldByName("Section_ID")->AsInteger(), s.FieldByName("Group_Name")->AsString(),
                             date->IsNull() ? 0 : date->AsDateTime()});
      }
      sections.Query().Close();
      if (!completed.empty()) {
        const std::string awardSet = GetBookAwardSet(b.Person_ID, b.Book_ID);
        for (const TSection& s : completed)
          CheckSectionAwards(b.Book_ID, s.Section_ID, b.Person_ID, s.Completed_Date, awardSet, s.Group_Name);
      }
      cxProgressBar1->StepIt();
      if (Application != nullptr) Application->ProcessMessages();
      if (main->FCheckAllHandbooksForAwardsWasCancelled) {
        Screen.SetCursor(TCursor::crDefault);
        scope.Restore();
        ShowInformationMessage("This procedure was cancelled, processing will now terminate.");
        cxProgressBar1->SetPosition(0);
        SetMessage("");
        main->FCheckAllHandbooksForAwardsWasCancelled = false;
        return;
      }
    }
    scope.Restore();
  }
  SetMessage("Done.");
  Screen.SetCursor(TCursor::crDefault);
  PauseWithMessages(2000);
  const std::vector<std::string> lines = main->LogMemoLines();
  if (lines.size() > 2) {
    const std::string path =
        (std::filesystem::path(ExePath()) / MissingAwardsLogFileName(static_cast<int>(lines.size()))).string();
    TStringList text;
    for (const std::string& line : lines) text.Add(line);
    std::string failure;
    try {
      SaveLogLinesToFile(text, path);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure.empty()) {
      ShowErrorMessage("The log file " + path + " could not be written: " + failure);
    } else {
      ShowInformationMessage("Award records were created. The log will now be displayed.");
      if (Application != nullptr) Application->Backend().ShellOpen(path);
    }
  } else {
    ShowInformationMessage("Process Complete. No Award records were created.");
  }
  cxProgressBar1->SetPosition(0);
  SetMessage("");
}

}  // namespace ks
