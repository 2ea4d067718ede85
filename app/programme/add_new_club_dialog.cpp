#include "app/programme/add_new_club_dialog.h"

#include <exception>
#include <initializer_list>
#include <utility>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/formmain.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The values a new club takes from its pattern club.
constexpr const char* kCopiedColumns[] = {"Session_Count", "Attendance_Pts", "Uniform_Pts",   "Bible_Pts",
                                          "Handbook_Pts",  "Dues_Pd_Pts",    "Visitor_Pts",   "SS_Attend_Pts",
                                          "Bonus_Pts",     "Game_1st",       "Game_2nd",      "Game_3rd",
                                          "Game_4th",      "Dues_Amt",       "Dues_Amt_Annual"};

std::string Trimmed(const std::string& aText) {
  const size_t first = aText.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return aText.substr(first, aText.find_last_not_of(" \t") - first + 1);
}

}  // namespace

TFormAddNewClubDlg::TFormAddNewClubDlg(TComponent* Owner)
    : TFormAddNewClubDlgLayout(Owner), FClub_Year(CurrentClubYear()) {}

void TFormAddNewClubDlg::Created() {
  TFormAddNewClubDlgLayout::Created();
  TDM1* dm = DM1();
  for (ksdb::TKSDBTable* t : {dm->tblGen_Club_Name, dm->tblClub_Date_Exclude})
    if (!t->Active()) t->Open();
  dsExcludedDates->SetDataSet(dm->tblClub_Date_Exclude);
}

void TFormAddNewClubDlg::SetClub_Year(const std::string& aClub_Year) {
  FClub_Year = aClub_Year;
  SetCaption("New Club for the " + FClub_Year + " Club Year");
  if (Visible()) FillLists();
}

void TFormAddNewClubDlg::FillLists() {
  cbBaseClub->Items.Clear();
  TRavirQuery base("select Base_Club, Logical_Order from Gen_Base_Club where Club_Status = 'Active' "
                   "order by Logical_Order");
  for (ksdb::TKSDBQuery& r = base.Open(); !r.Eof(); r.Next()) cbBaseClub->Items.Add(r.Fields().Fields(0)->AsString());
  cbPatternClub->Items.Clear();
  TRavirQuery clubs("select Club_Name, Logical_Order from Gen_Club_Name where Club_Status = 'Active' "
                    "and Club_Year = :vClub_Year order by Logical_Order");
  // The year the club joins: the pattern's rows and values are read there.
  clubs.Str("vClub_Year", FClub_Year);
  for (ksdb::TKSDBQuery& r = clubs.Open(); !r.Eof(); r.Next())
    cbPatternClub->Items.Add(r.Fields().Fields(0)->AsString());
}

void TFormAddNewClubDlg::FormShow(TPersistent*) {
  SetCaption("New Club for the " + FClub_Year + " Club Year");
  FillLists();
  ApplyWay();
  // A Secondary copy adds no club.
  btnCreate->SetVisible(IsPrimaryDatabase());
  if (edClubName->CanFocus()) edClubName->SetFocus();
}

void TFormAddNewClubDlg::ApplyWay() {
  const bool copying = Copying();
  for (TControl* c : std::initializer_list<TControl*>{cbPatternClub, chkIncludeGeneral, chkIncludeThemes})
    c->SetEnabled(copying);
  for (TControl* c : std::initializer_list<TControl*>{edStartingDate, edEndingDate, gridExcludedDates, edExcludeDate,
                                                       btnAddExcludedDate})
    c->SetEnabled(!copying);
  EnableCreate();
}

void TFormAddNewClubDlg::EnableCreate() {
  // The name and the base club are checked on the click, each with its
  // message.
  const bool named = !edClubName->Text().empty() || cbBaseClub->ItemIndex() >= 0;
  const bool dated = Copying() ? cbPatternClub->ItemIndex() >= 0
                               : edStartingDate->Date() > 1 && edEndingDate->Date() > 1;
  btnCreate->SetEnabled(named && dated);
}

void TFormAddNewClubDlg::InputChange(TPersistent*) { EnableCreate(); }

void TFormAddNewClubDlg::WayClick(TPersistent*) { ApplyWay(); }

void TFormAddNewClubDlg::DateExit(TPersistent*) {
  const TDateTime start = edStartingDate->Date(), end = edEndingDate->Date();
  if (start > 1 && end > 1 && end - start < 7) {
    ShowErrorMessage("The Ending Date must be at least one week greater than the Starting Date");
    edEndingDate->Clear();
  }
  EnableCreate();
}

void TFormAddNewClubDlg::btnAddExcludedDateClick(TPersistent*) {
  const TDateTime date = edExcludeDate->Date();
  if (date < 1) return;
  ksdb::TKSDBTable& t = *DM1()->tblClub_Date_Exclude;
  // A date listed twice is one exclusion.
  if (!t.Locate("Excluded_Date", Variant::FromDateTime(date), {})) {
    t.Append();
    t.FieldByName("Excluded_Date")->SetAsDateTime(date);
    t.Post();
  }
  edExcludeDate->Clear();
}

int32_t TFormAddNewClubDlg::CreateClub(const std::string& aClub_Name, TDateTime aStart, TDateTime aEnd) {
  const std::string pattern = cbPatternClub->ItemIndex() >= 0 ? cbPatternClub->Text() : std::string();
  const TDateTime now = UiNow();
  // The club row, with the pattern club's values (none without one).
  {
    std::vector<std::pair<std::string, TField*>> copied;
    TRavirQuery source("select * from Gen_Club_Name where Club_Name = :vClub_Name and Club_Year = :vClub_Year");
    source.Str("vClub_Name", pattern).Str("vClub_Year", FClub_Year);
    ksdb::TKSDBQuery& r = source.Open();
    if (!pattern.empty() && !r.Eof())
      for (const char* c : kCopiedColumns)
        if (!r.FieldByName(c)->IsNull()) copied.emplace_back(c, r.FieldByName(c));
    std::string columns, values;
    for (const auto& [c, f] : copied) {
      columns += ", " + c;
      values += ", :v" + c;
    }
    TRavirQuery insert(
        "insert into Gen_Club_Name (Club_Year, Club_Status, Club_Name, Starting_Date, Ending_Date, Base_Club, "
        "Logical_Order, Meeting_Day, Created, Created_By, Modified, Modified_By" + columns + ") values (:vClub_Year, "
        "'Active', :vClub_Name, :vStart, :vEnd, :vBase_Club, :vLogical_Order, :vMeeting_Day, :vCreated, "
        ":vCreated_By, :vModified, :vModified_By" + values + ")");
    TRavirQuery order("select Logical_Order from Gen_Base_Club where Base_Club = :vBase_Club");
    order.Str("vBase_Club", cbBaseClub->Text());
    insert.Str("vClub_Year", FClub_Year)
        .Str("vClub_Name", aClub_Name)
        .Date("vStart", aStart)
        .Date("vEnd", aEnd)
        .Str("vBase_Club", cbBaseClub->Text())
        .Int("vLogical_Order", order.IntScalar())
        .Str("vMeeting_Day", GetDayOfWeekName(aStart))
        .Stamp("vCreated", now)
        .Int("vCreated_By", CurrentUserID())
        .Stamp("vModified", now)
        .Int("vModified_By", CurrentUserID());
    for (const auto& [c, f] : copied) {
      if (c.rfind("Dues_Amt", 0) == 0) insert.Money("v" + c, f->AsCurrency());
      else insert.Int("v" + c, f->AsInteger());
    }
    insert.Exec();
  }

  // The calendar.
  const int weeks = static_cast<int>((static_cast<int64_t>(aEnd) - static_cast<int64_t>(aStart)) / 7);
  const int q = (weeks + 1) / 4;
  TRavirQuery existing("select count(*) from Club_Session where Club_Name = :vClub_Name and Club_Year = :vClub_Year");
  existing.Str("vClub_Name", aClub_Name).Str("vClub_Year", FClub_Year);
  if (existing.IntScalar() > 0) {
    ShowGuardedInformation(std::string("Club Session records already exist for this Club Year and Club Name ") +
                           LineBreak + "therefore none will not be created.");
    return 0;
  }
  TRavirQuery insert(
      "insert into Club_Session (Club_Name, Club_Year, Week_Number, Session_Date, Meeting_Day, Quarter, IsClubDate, "
      "Theme, Note, Responsibilities, Created, Created_By, Modified, Modified_By) values (:vClub_Name, :vClub_Year, "
      ":vWeek_Number, :vSession_Date, :vMeeting_Day, :vQuarter, :vIsClubDate, :vTheme, :vNote, :vResponsibilities, "
      ":vCreated, :vCreated_By, :vModified, :vModified_By)");
  auto row = [&](int aWeek, TDateTime aDate, const std::string& aQuarter, bool aClubDate, const std::string& aTheme,
                 const std::string& aNote, const std::string& aResponsibilities) {
    insert.Str("vClub_Name", aClub_Name)
        .Str("vClub_Year", FClub_Year)
        .Int("vWeek_Number", aWeek)
        .Date("vSession_Date", aDate)
        .Str("vMeeting_Day", GetDayOfWeekName(aDate))
        .Str("vQuarter", aQuarter)
        .Bool("vIsClubDate", aClubDate)
        .Str("vTheme", aTheme)
        .Str("vNote", aNote)
        .Str("vResponsibilities", aResponsibilities)
        .Stamp("vCreated", now)
        .Int("vCreated_By", CurrentUserID())
        .Stamp("vModified", now)
        .Int("vModified_By", CurrentUserID())
        .Exec();
  };
  if (Copying()) {
    TRavirQuery rows(std::string("select Week_Number, Session_Date, Quarter, IsClubDate, Theme, Note, "
                                 "Responsibilities from Club_Session where Club_Name = :vClub_Name and "
                                 "Club_Year = :vClub_Year") +
                     (chkIncludeGeneral->Checked() ? "" : " and IsClubDate = True") + " order by Session_Date");
    rows.Str("vClub_Name", pattern).Str("vClub_Year", FClub_Year);
    const bool texts = chkIncludeThemes->Checked();
    for (ksdb::TKSDBQuery& r = rows.Open(); !r.Eof(); r.Next())
      row(r.FieldByName("Week_Number")->AsInteger(), r.FieldByName("Session_Date")->AsDateTime(),
          r.FieldByName("Quarter")->AsString(), r.FieldByName("IsClubDate")->AsBoolean(),
          texts ? r.FieldByName("Theme")->AsString() : std::string(),
          texts ? r.FieldByName("Note")->AsString() : std::string(),
          texts ? r.FieldByName("Responsibilities")->AsString() : std::string());
  } else {
    TRavirQuery excluded("select count(*) from Club_Date_Exclude where Excluded_Date = :vDate");
    int week = 0;
    for (TDateTime date = aStart; date <= aEnd; date = date + 7) {
      excluded.Query().Close();
      if (excluded.Date("vDate", date).IntScalar() > 0) continue;
      row(++week, date, "", true, "", "", "");
    }
  }
  TRavirQuery quarter(
      "update Club_Session set Quarter = :vQuarter "
      "where (Week_Number between :vBegin and :vEnd) and (Club_Year = :vClub_Year) "
      "and (Club_Name = :vClub_Name) ");
  const struct {
    const char* name;
    int begin, end;
  } bands[] = {{"1st", 1, q}, {"2nd", q + 1, 2 * q}, {"3rd", 2 * q + 1, 3 * q}, {"4th", 3 * q + 1, weeks + 1}};
  for (const auto& b : bands)
    quarter.Str("vQuarter", b.name)
        .Int("vBegin", b.begin)
        .Int("vEnd", b.end)
        .Str("vClub_Year", FClub_Year)
        .Str("vClub_Name", aClub_Name)
        .Exec();
  const int32_t count = TClubCalendarRoutines::GetNumberOfSessionsByClubYearForClub(FClub_Year, aClub_Name);
  TRavirQuery("update Gen_Club_Name set Session_Count = :vCount where Club_Name = :vClub_Name and "
              "Club_Year = :vClub_Year")
      .Int("vCount", count)
      .Str("vClub_Name", aClub_Name)
      .Str("vClub_Year", FClub_Year)
      .Exec();
  return count;
}

void TFormAddNewClubDlg::btnCreateClick(TPersistent*) {
  if (!IsPrimaryDatabase()) return;
  const std::string name = Trimmed(edClubName->Text());
  if (cbBaseClub->ItemIndex() < 0) {
    ShowErrorMessage("You must select a Base Club name");
    return;
  }
  if (name.empty()) {
    ShowErrorMessage("You must enter a New Club name");
    return;
  }
  if (name.size() > kClubNameLength) {
    ShowErrorMessage("The New Club name may have at most " + IntToStr(static_cast<int>(kClubNameLength)) +
                     " characters.");
    return;
  }
  {
    TRavirQuery there("select count(*) from Gen_Club_Name where Club_Name = :vClub_Name and Club_Year = :vClub_Year");
    there.Str("vClub_Name", name).Str("vClub_Year", FClub_Year);
    if (there.IntScalar() > 0) {
      ShowWarningMessage("The Club_Name of " + name + " already exists for the " + FClub_Year + " club year." +
                         LineBreak + LineBreak + "If you did not see this club name in the list, go to Club Setup and " +
                         "change the Club Status field in the toolbar to show Inactive clubs " +
                         "and then you may change the club's status from Inactive back to " + "Active for this year.");
      return;
    }
  }
  TDateTime start = edStartingDate->Date(), end = edEndingDate->Date();
  const std::string pattern = cbPatternClub->Text();
  if (Copying()) {
    TRavirQuery dates("select Starting_Date, Ending_Date from Gen_Club_Name where Club_Name = :vClub_Name and "
                      "Club_Year = :vClub_Year");
    dates.Str("vClub_Name", pattern).Str("vClub_Year", FClub_Year);
    ksdb::TKSDBQuery& r = dates.Open();
    start = r.Eof() ? 0 : r.Fields().Fields(0)->AsDateTime();
    end = r.Eof() ? 0 : r.Fields().Fields(1)->AsDateTime();
    r.Close();
    TRavirQuery rows("select count(*) from Club_Session where Club_Name = :vClub_Name and Club_Year = :vClub_Year");
    rows.Str("vClub_Name", pattern).Str("vClub_Year", FClub_Year);
    if (rows.IntScalar() == 0) {
      ShowInformationMessage("There are no club session records for " + pattern + " in the " + FClub_Year +
                             " Club Year, therefore you must use the option " +
                             "to create a new set of dates or select another club as the pattern.");
      return;
    }
  }
  int32_t count = 0;
  try {
    TCursorGuard hourglass;
    TDatabaseTransaction transaction;
    count = CreateClub(name, start, end);
    transaction.Commit();
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormAddANewClubDlg.cxButtonRun: ") + e.what());
    ShowErrorMessage(std::string("Error: ") + e.what());
    return;
  }
  if (TDM1* dm = DM1()) {
    dm->RefreshDataSetsUsingTableName("Gen_Club_Name");
    dm->RefreshDataSetsUsingTableName("Club_Session");
  }
  ShowInformationMessage("The new " + name + " club has been created and " + IntToStr(count) + " dates have been " +
                         "added to the club calendar beginning on " + DateToStr(start) + " and ending " +
                         DateToStr(end) + "." + LineBreak + LineBreak +
                         "Tip: Remember to edit this new club's dues and point values when you return to the Club " +
                         "Setup screen.");
  edClubName->Clear();
  cbBaseClub->SetItemIndex(-1);
  btnCreate->SetEnabled(false);
}

void TFormAddNewClubDlg::btnCloseClick(TPersistent*) {
  ksdb::TKSDBTable* t = DM1()->tblGen_Club_Name;
  if (t->Active() && (t->State() == dsEdit || t->State() == dsInsert)) t->Cancel();
  Close();
}

void TFormAddNewClubDlg::FormClose(TPersistent*, TCloseAction& Action) {
  ksdb::TKSDBTable* t = DM1()->tblClub_Date_Exclude;
  if (t->Active() && (t->State() == dsEdit || t->State() == dsInsert)) t->Post();
  if (auto* main = dynamic_cast<TFormMain*>(FormMain())) {
    main->PopulateCurrentClubDate();
    main->SetCurrentClubSessionInfo();
  }
  Action = TCloseAction::caFree;
}

void RegisterAddNewClubDialog() {
  TFormManager::RegisterDialogClass(AddNewClubDialogClass, [](TComponent* Owner) -> TForm* {
    return MakeForm<TFormAddNewClubDlg>(Owner);
  });
}

}  // namespace ks
