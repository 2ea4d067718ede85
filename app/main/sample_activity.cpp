#include "app/main/sample_activity.h"

#include <map>
#include <memory>
#include <random>
#include <string>
#include <stdexcept>
#include <vector>

#include "app/foundation/component_classes.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/calendar_values.h"
#include "app/main/main_routines.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/ui/application.h"
#include "platform/ui/headless.h"

namespace ks {

namespace {

constexpr int kSampleDuesChecks = 24, kSampleLedgerPayments = 6, kSampleOfferings = 30;
constexpr int kSampleLeadersInTraining = 2, kSampleGuestCredits = 5;
// Trek meets on Sundays, T&T on Wednesdays: a member's session rows are
// one a date, so a LIT club must meet on another day than the own club.
constexpr const char* kSampleLITFromClub = "Trek";
constexpr const char* kSampleLITClub = "T&T";
// The clubbers who work through handbooks, whatever the folder's size:
// every assignment is a transaction of its own, flushed to disk.
constexpr size_t kSampleHandbookClubbers = 400;

struct TSampleMember {
  int32_t Person, Household;
  std::string Club, Type;
};

std::vector<TSampleMember> MembersWithAPrimaryRole() {
  TRavirQuery q(
      "select R.Person_ID, R.Club_Name, P.Member_Type, P.Household_ID from Role R, Person P "
      "where R.Club_Year = :vClub_Year and R.IsPrimary = True and P.Person_ID = R.Person_ID order by R.Person_ID");
  q.Str("vClub_Year", CurrentClubYear());
  std::vector<TSampleMember> out;
  ksdb::TKSDBQuery& r = q.Open();
  for (; !r.Eof(); r.Next()) {
    out.push_back({r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Household_ID")->AsInteger(),
                   r.FieldByName("Club_Name")->AsString(), r.FieldByName("Member_Type")->AsString()});
  }
  return out;
}

// The session rows of the current club year up to the day (and aAlso), as
// a live result.
std::unique_ptr<ksdb::TKSDBQuery> RowsUpTo(TDateTime aDay, const std::string& aAlso = {}) {
  auto rows = std::make_unique<ksdb::TKSDBQuery>(nullptr);
  rows->SetDatabaseName(RavirDatabaseName);
  rows->SetSQL("select * from Person_Session where Club_Year = :vClub_Year and Session_Date <= :vDay" + aAlso);
  rows->SetRequestLive(true);
  rows->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  rows->ParamByName("vDay")->SetAsDate(aDay);
  rows->Open();
  return rows;
}

// The night's marks of the rows up to the day, and their points.
void MarkSessions(TMainWindowRoutines& aMain, TDateTime aDay, std::mt19937& aRandom) {
  auto rows = RowsUpTo(aDay);
  for (rows->First(); !rows->Eof(); rows->Next()) {
    const bool attended = aRandom() % 3 != 0;
    rows->Edit();
    rows->FieldByName("Attend")->SetAsInteger(attended ? 1 : 0);
    rows->FieldByName("Uniform")->SetAsInteger(attended && aRandom() % 2 == 0 ? 1 : 0);
    rows->FieldByName("Bible")->SetAsInteger(attended && aRandom() % 2 == 0 ? 1 : 0);
    rows->FieldByName("Handbook")->SetAsInteger(attended && aRandom() % 3 == 0 ? 1 : 0);
    rows->FieldByName("Game_Points")->SetAsInteger(attended ? static_cast<int32_t>(aRandom() % 4) * 25 : 0);
    aMain.CalculateCategoryPoints(rows.get());
    rows->Post();
  }
}

// A dues check mark on the member's first attended date.
void CheckDuesOnFirstAttendedDate(TMainWindowRoutines& aMain, int32_t aPerson) {
  const TDateTime first =
      TClubCalendarRoutines::GetFirstAttendDateInClubYear(aPerson, CurrentClubYear());
  if (first < 1) return;
  ksdb::TKSDBTable& rows = RefreshedShared(DM1()->tblPerson_Session);
  if (!rows.Locate("Person_ID;Session_Date", VarArrayOf({aPerson, DateKey(first)}), {})) return;
  if (rows.FieldByName("Dues_Pd")->AsInteger() == 1) return;
  rows.Edit();
  rows.FieldByName("Dues_Pd")->SetAsInteger(1);
  rows.FieldByName("Dues_Pd_Amt")->SetAsCurrency(Currency());
  aMain.DuesPaymentIsFromLedger = false;
  aMain.CreateOrEditDuesPayment(&rows, 0);
}

// The annual dues paid by check through the household ledger.
void PayAnnualDuesInTheLedger(TMainWindowRoutines& aMain, const TSampleMember& aMember, TDateTime aDay) {
  aMain.CreateFeeForAnnualDues(aMember.Household, aMember.Person, aMember.Club, "Default");
  TRavirQuery fee(
      "select Fee_ID, Balance_Due from Fee where Person_ID = :vPerson_ID and For_Dues = True and Club_Year = "
      ":vClub_Year");
  fee.Int("vPerson_ID", aMember.Person).Str("vClub_Year", CurrentClubYear());
  ksdb::TKSDBQuery& f = fee.Open();
  if (f.Eof()) return;
  const int32_t feeID = f.FieldByName("Fee_ID")->AsInteger();
  const Currency amount = f.FieldByName("Balance_Due")->AsCurrency();
  f.Close();
  if (amount <= Currency()) return;
  ksdb::TKSDBTable& payments = OpenShared(DM1()->tblPayment);
  payments.Append();
  payments.FieldByName("Household_ID")->SetAsInteger(aMember.Household);
  payments.FieldByName("Person_ID")->SetAsInteger(aMember.Person);
  payments.FieldByName("Date_Received")->SetAsDateTime(aDay);
  payments.FieldByName("Club_Year")->SetAsString(CurrentClubYear());
  payments.FieldByName("Type")->SetAsString("Check");
  payments.FieldByName("Amount")->SetAsCurrency(amount);
  payments.FieldByName("Unapplied_Amt")->SetAsCurrency(amount);
  payments.FieldByName("Payor")->SetAsString(GetPersonMailingName(aMember.Person));
  payments.FieldByName("Reference")->SetAsString(std::to_string(1000 + aMember.Person));
  StampCreatedAndModified(&payments);
  payments.Post();
  const int32_t paymentID = payments.LastAutoIncValue();
  aMain.DuesPaymentIsFromLedger = true;
  aMain.CreateOrEditFeePaymentRecord(feeID, paymentID, aMember.Person, 0, amount, true);
  aMain.DuesPaymentIsFromLedger = false;
  aMain.UpdateTheUnappliedPaymentAmountOnPayment(paymentID);
}

// Offerings brought to some attended club dates, each kept as the member's
// automatic donation to the date's fund.
void GiveOfferings(TMainWindowRoutines& aMain, TDateTime aDay, std::mt19937& aRandom) {
  auto rows = RowsUpTo(aDay, " and Attend = 1");
  int given = 0;
  for (rows->First(); !rows->Eof() && given < kSampleOfferings; rows->Next()) {
    if (aRandom() % 4 != 0) continue;
    const Currency amount = Currency::FromScaled(static_cast<int64_t>(50 + (aRandom() % 8) * 25) * 100);
    rows->Edit();
    rows->FieldByName("Offering")->SetAsCurrency(amount);
    aMain.AssignOfferingFund(amount, rows.get());
    rows->Post();
    aMain.UpdateOfferingDonationTotal(rows->FieldByName("Person_ID")->AsInteger(),
                                      rows->FieldByName("Fund_ID")->AsInteger(),
                                      rows->FieldByName("Session_Date")->AsDateTime(), CurrentClubYear(), amount);
    ++given;
  }
}

// Every active leader's service row of the year, counted; two clubbers of
// an older club that meets on another day serve as leaders in training in
// a younger one; and a few members are credited with a guest on a date
// they attended.
void AddLeadersAndGuests(TMainWindowRoutines& aMain, const std::vector<TSampleMember>& aMembers) {
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  option.First();
  aMain.LeaderServicePinAttendanceReq = option.FieldByName("LeaderServicePinAttendanceReq")->AsInteger();
  for (const TSampleMember& m : aMembers)
    if (m.Type == "Leader" && GetPersonStatus(m.Person) == "Active") aMain.UpdateLeaderServiceRecord(m.Person);
  int lit = 0;
  for (const TSampleMember& m : aMembers) {
    if (lit >= kSampleLeadersInTraining) break;
    if (m.Type != "Clubber" || m.Club != kSampleLITFromClub) continue;
    TRavirQuery roles("select * from Role where Person_ID = :vPerson_ID");
    roles.Int("vPerson_ID", m.Person);
    ksdb::TKSDBQuery& r = roles.Open();
    aMain.CreateLITRoleSessionServiceRecords(&r, kSampleLITClub);
    SetPersonLIT(m.Person, "Yes");
    ++lit;
  }
  int credits = 0;
  for (size_t i = 0; i + 1 < aMembers.size() && credits < kSampleGuestCredits; i += 7) {
    const TSampleMember& bringer = aMembers[i];
    if (bringer.Type != "Clubber") continue;
    const TDateTime first = TClubCalendarRoutines::GetFirstAttendDateInClubYear(bringer.Person, CurrentClubYear());
    if (first < 1) continue;
    if (aMain.CreditClubberForVisitorBrought(bringer.Person, aMembers[i + 1].Person, 1, first)) ++credits;
  }
}

// The entrance booklet and the first handbook of each club, by club name.
struct TClubBooks {
  int32_t Entrance = 0, Handbook = 0;
};

TClubBooks BooksOfClub(const std::string& aClub) {
  TRavirQuery q(
      "select GB.Book_ID, GB.IsEntranceBooklet, GB.ClubOrder_BookOrder from Gen_Book GB, Gen_Club_Name GC where GC.Club_Year = :vClub_Year "
      "and GC.Club_Name = :vClub_Name and GB.Base_Club = GC.Base_Club and GB.Book_Order <= 2 "
      "and GB.IsBibleReading = False order by GB.ClubOrder_BookOrder");
  q.Str("vClub_Year", CurrentClubYear()).Str("vClub_Name", aClub);
  TClubBooks books;
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
    (r.FieldByName("IsEntranceBooklet")->AsBoolean() ? books.Entrance : books.Handbook) =
        r.FieldByName("Book_ID")->AsInteger();
  }
  return books;
}

std::string ItemOfBook(int32_t aBook, const std::string& aTranslation) {
  TRavirQuery q("select Item_Number from Gen_Book_Translation where Book_ID = :vBook_ID and Translation = :vTranslation");
  q.Int("vBook_ID", aBook).Str("vTranslation", aTranslation);
  return VarToStr(q.Scalar());
}

// Every clubber gets its club's entrance booklet and first handbook, the
// handbook primary; each assignment is a transaction of its own.
void AssignSampleHandbooks(TMainWindowRoutines& aMain, const std::vector<TSampleMember>& aClubbers) {
  std::map<std::string, TClubBooks> clubs;
  for (const TSampleMember& m : aClubbers) {
    auto at = clubs.find(m.Club);
    if (at == clubs.end()) at = clubs.emplace(m.Club, BooksOfClub(m.Club)).first;
    const std::string translation = GetPersonTranslation(m.Person);
    for (const auto& [book, primary] : {std::pair{at->second.Entrance, 0}, std::pair{at->second.Handbook, 1}}) {
      if (book > 0 && !aMain.AssignHandbookToMember(book, m.Person, 1, primary, ItemOfBook(book, translation)))
        throw std::runtime_error("the sample handbook " + std::to_string(book) + " was not assigned");
    }
  }
}

// On some of the club dates a clubber attended up to the day, the next
// section in book order is completed, as the check-in list marks it: the
// session row's section totals and points, the section's awards and the
// book's percent complete with its awards.  Entered as history: the awards
// take nothing from the sample's stock.
void CompleteSampleSections(TMainWindowRoutines& aMain, const std::vector<TSampleMember>& aClubbers, TDateTime aDay,
                            std::mt19937& aRandom) {
  struct TOpenSection {
    int32_t Book, Section;
    std::string Group;
  };
  for (const TSampleMember& m : aClubbers) {
    std::vector<TOpenSection> open;
    {
      TRavirQuery q(
          "select S.Book_ID, S.Section_ID, S.Group_Name, B.ClubOrder_BookOrder, S.Unit_Order, S.Section_Order from Section S, Book B where S.Person_ID = :vPerson_ID "
          "and B.Person_ID = S.Person_ID and B.Book_ID = S.Book_ID "
          "order by B.ClubOrder_BookOrder, S.Unit_Order, S.Section_Order");
      q.Int("vPerson_ID", m.Person);
      for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
        open.push_back({r.FieldByName("Book_ID")->AsInteger(), r.FieldByName("Section_ID")->AsInteger(),
                        r.FieldByName("Group_Name")->AsString()});
      }
    }
    std::vector<TDateTime> attended;
    {
      TRavirQuery q(
          "select Session_Date from Person_Session where Person_ID = :vPerson_ID and Club_Year = :vClub_Year "
          "and Session_Date <= :vDay and Attend = 1 order by Session_Date");
      q.Int("vPerson_ID", m.Person).Str("vClub_Year", CurrentClubYear()).Date("vDay", aDay);
      for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) attended.push_back(r.FieldByName("Session_Date")->AsDateTime());
    }
    size_t next = 0;
    for (TDateTime date : attended) {
      if (next >= open.size()) break;
      if (aRandom() % 2 != 0) continue;
      const TOpenSection& s = open[next++];
      aMain.SetNewSectionAsCompleted(m.Person, s.Book, s.Section, date);
      ksdb::TKSDBTable& rows = RefreshedShared(DM1()->tblPerson_Session);
      if (!rows.Locate("Person_ID;Session_Date", VarArrayOf({m.Person, DateKey(date)}), {})) continue;
      TRavirQuery section("select * from Section where Person_ID = :vPerson_ID and Book_ID = :vBook_ID and Section_ID = :vSection_ID");
      section.Int("vPerson_ID", m.Person).Int("vBook_ID", s.Book).Int("vSection_ID", s.Section);
      aMain.UpdateCompletedSection(&section.Open(), &rows);
      rows.Edit();
      aMain.CalculateCategoryPoints(&rows);
      rows.Post();
      aMain.UpdateSectionAwards(s.Book, s.Section, m.Person, date, GetBookAwardSet(m.Person, s.Book), s.Group, false,
                                true);
      auto book = std::make_unique<ksdb::TKSDBQuery>(nullptr);
      book->SetDatabaseName(RavirDatabaseName);
      book->SetSQL("select * from Book where Person_ID = :vPerson_ID and Book_ID = :vBook_ID");
      book->SetRequestLive(true);
      book->ParamByName("vPerson_ID")->SetAsInteger(m.Person);
      book->ParamByName("vBook_ID")->SetAsInteger(s.Book);
      book->Open();
      aMain.UpdateBookPercentComplete(book.get(), true, true);
    }
  }
}

// The home page's figures of every club date marked up to the day: the
// marks above were written straight to the session rows, which flag no
// club date for the recount.
void RecountMarkedClubDates(TMainWindowRoutines& aMain, TDateTime aDay) {
  TRavirQuery flag(
      "update Club_Session set NeedsToBeUpdated = True where Club_Year = :vClub_Year and Session_Date <= :vDay");
  flag.Str("vClub_Year", CurrentClubYear()).Date("vDay", aDay).Exec();
  aMain.UpdateClubSessionAttendance();
}

void RunSampleActivity(TMainWindowRoutines& aMain, TDateTime aDay, uint32_t aSeed) {
  std::mt19937 random(aSeed * 7919u + 51u);
  const std::vector<TSampleMember> members = MembersWithAPrimaryRole();
  for (const TSampleMember& m : members) aMain.CreateSessionPointRecords(m.Person, m.Club, m.Type);
  MarkSessions(aMain, aDay, random);
  for (const TSampleMember& m : members) aMain.UpdateMemberLastAttendDate(m.Person);
  AddLeadersAndGuests(aMain, members);
  // A generator of their own: the dues draws below stay as they were.
  std::mt19937 offerings(aSeed * 104729u + 7u);
  GiveOfferings(aMain, aDay, offerings);
  // Dues for a bounded number of members, whatever the folder's size.
  int checks = 0, ledger = 0;
  for (const TSampleMember& m : members) {
    if (checks >= kSampleDuesChecks && ledger >= kSampleLedgerPayments) break;
    if (TDuesEngine::GetWeeklyDuesAmt(m.Club, CurrentClubYear()) <= Currency()) continue;
    const uint32_t draw = random() % 5;
    if (draw < 2 && checks < kSampleDuesChecks) {
      CheckDuesOnFirstAttendedDate(aMain, m.Person);
      ++checks;
    } else if (draw == 2 && ledger < kSampleLedgerPayments) {
      PayAnnualDuesInTheLedger(aMain, m, aDay);
      ++ledger;
    }
  }
}

// A few Trek and Journey clubbers with the books of the citation award:
// the Trek outreach book with a friend brought, the Journey Bible readings
// with all (the first) or some of their sections read, and the first
// service and training book with its faith shared.  Entered as history:
// the sections and the books' percent complete, without awards or points.
void AddCitationProgress(TMainWindowRoutines& aMain, const std::vector<TSampleMember>& aClubbers, TDateTime aDay) {
  const auto complete = [&aMain, aDay](int32_t aPerson, int32_t aBook, int aSections, int aDaysBack) {
    TRavirQuery ids("select Section_ID from Section where Person_ID = :vPerson_ID and Book_ID = :vBook_ID "
                    "order by Section_ID");
    ids.Int("vPerson_ID", aPerson).Int("vBook_ID", aBook);
    std::vector<int32_t> sections;
    for (ksdb::TKSDBQuery& r = ids.Open(); !r.Eof(); r.Next()) sections.push_back(r.FieldByName("Section_ID")->AsInteger());
    for (int i = 0; i < aSections && i < static_cast<int>(sections.size()); ++i) {
      TRavirQuery done("update Section set Completed = 'Yes', Completed_Date = :vDate where Person_ID = :vPerson_ID "
                       "and Book_ID = :vBook_ID and Section_ID = :vSection_ID");
      done.Date("vDate", aDay - aDaysBack + 7 * i).Int("vPerson_ID", aPerson).Int("vBook_ID", aBook).Int("vSection_ID", sections[i]);
      done.Exec();
    }
    // The book's percent complete (and completion) follow; no awards.
    auto book = std::make_unique<ksdb::TKSDBQuery>(nullptr);
    book->SetDatabaseName(RavirDatabaseName);
    book->SetSQL("select * from Book where Person_ID = :vPerson_ID and Book_ID = :vBook_ID");
    book->SetRequestLive(true);
    book->ParamByName("vPerson_ID")->SetAsInteger(aPerson);
    book->ParamByName("vBook_ID")->SetAsInteger(aBook);
    book->Open();
    aMain.UpdateBookPercentComplete(book.get(), false, true);
  };
  int trek = 0, journey = 0;
  for (const TSampleMember& m : aClubbers) {
    const std::string translation = GetPersonTranslation(m.Person);
    const auto assign = [&](int32_t aBook) {
      if (!aMain.AssignHandbookToMember(aBook, m.Person, 1, 0, ItemOfBook(aBook, translation)))
        throw std::runtime_error("the sample handbook " + std::to_string(aBook) + " was not assigned");
    };
    if (m.Club == "Trek" && trek < 3) {
      assign(196);
      complete(m.Person, 196, 1 + trek, 60);
      ++trek;
    } else if (m.Club == "Journey" && journey < 3) {
      for (const int32_t book : {350, 360, 370}) assign(book);
      complete(m.Person, 350, journey == 0 ? 6 : 3, 70);
      complete(m.Person, 360, 2 + journey, 63);
      complete(m.Person, 370, 1, 56);
      ++journey;
    }
    if (trek >= 3 && journey >= 3) break;
  }
}

}  // namespace

void AddSampleActivity(const std::string& aFolder, uint32_t aSeed) {
  const TDateTime day = EncodeDate(kSampleActivityYear, kSampleActivityMonth, kSampleActivityDay);
  auto backend = std::make_unique<THeadlessBackend>(day + EncodeTime(19, 0, 0, 0), 1280, 1024);
  std::vector<std::string> failures;
  backend->OnFailure = [&failures](const std::string& aMessage) { failures.push_back(aMessage); };
  backend->OnBox = [&failures](const TMessageBoxRequest& aBox) { failures.push_back("a box: " + aBox.text); };
  TApplication app(std::move(backend));
  RegisterProgramComponentClasses();
  auto* dm0 = new TDM0(Application);
  SetDataPath(aFolder);
  dm0->KSDBDatabase1->SetDirectory(aFolder);
  dm0->KSDBDatabase1->Open();
  new TDM1(Application);
  SetCurrentUser(100, "Demo", "Demonstration Administrator", "Administrator", 2);
  SetCurrentClubYear(TClubCalendarRoutines::GetLatestClubSessionClubYear());
  SetCurrentClubDate(day);
  SetCurrentWeekNumber(TClubCalendarRoutines::GetWeekNumberFromClubDate(day));
  SetIsPrimaryDatabase(true);
  {
    TMainWindowRoutines main;
    main.Current_Meeting_Interval = TClubCalendarRoutines::GetClubYearMeetingInterval(CurrentClubYear());
    ksdb::TKSDBDatabase& db = *dm0->KSDBDatabase1;
    // One transaction: the rows reach the disk together.
    db.StartTransaction();
    try {
      RunSampleActivity(main, day, aSeed);
      db.Commit(true);
    } catch (...) {
      if (db.InTransaction()) db.Rollback();
      throw;
    }
    std::vector<TSampleMember> clubbers = MembersWithAPrimaryRole();
    std::erase_if(clubbers, [](const TSampleMember& m) { return m.Type != "Clubber"; });
    if (clubbers.size() > kSampleHandbookClubbers) clubbers.resize(kSampleHandbookClubbers);
    main.CreateMemTableAward();
    AssignSampleHandbooks(main, clubbers);
    std::mt19937 sections(aSeed * 6151u + 13u);
    db.StartTransaction();
    try {
      CompleteSampleSections(main, clubbers, day, sections);
      RecountMarkedClubDates(main, day);
      db.Commit(true);
    } catch (...) {
      if (db.InTransaction()) db.Rollback();
      throw;
    }
    // Each assignment a transaction of its own.
    AddCitationProgress(main, clubbers, day);
  }
  dm0->KSDBDatabase1->Close();
  if (!failures.empty()) throw std::runtime_error("the sample activity failed: " + failures.front());
}

}  // namespace ks
