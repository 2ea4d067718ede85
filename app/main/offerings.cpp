/*
 * Decides which donation fund an offering belongs to and keeps the matching donation row in step
 * with the amount entered. AssignOfferingFund takes the fund from the club's calendar date, falls
 * back on DefaultFund, and leaves the Fund_ID in the caller's record. UpdateOfferingDonationTotal
 * works from a Fund_ID and adds, changes or deletes the donation. The two name look-ups accept
 * only a single match, and the callers rely on their failure values.
 */
#include "app/main/offerings.h"

#include <tuple>
#include <utility>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/calendar_values.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

// Used both to find the fund and to name a new one. The warning in DefaultFund spells the name out
// itself, so the two must be changed together.
const char* const kDefaultFundName = "Missions";

}  // namespace

// Returns -1 both when no fund has the name and when several do; AssignOfferingFund treats the two
// alike.
int32_t TOfferings::GetFundID(const std::string& aFund) {
  TRavirQuery& q = FFundID.Use();
  q.Str("vFund", aFund);
  ksdb::TKSDBQuery& r = q.Open();
  if (r.Eof()) return -1;
  const int32_t id = r.Fields().Fields(0)->AsInteger();
  // A second row means the name is ambiguous. The ID was copied before this step because moving on
  // leaves the first row.
  r.Next();
  const bool single = r.Eof();
  r.Close();
  return single ? id : -1;
}

// Follows the same rule as GetFundID, with empty text for an unknown or repeated ID.
std::string TOfferings::GetFundName(int32_t aFund_ID) {
  TRavirQuery& q = FFundName.Use();
  q.Int("vFund_ID", aFund_ID);
  ksdb::TKSDBQuery& r = q.Open();
  if (r.Eof()) return std::string();
  const std::string name = r.Fields().Fields(0)->AsString();
  r.Next();
  const bool single = r.Eof();
  r.Close();
  return single ? name : std::string();
}

std::string TOfferings::GetAwardNameByDonationID(int32_t aDonation_ID) {
  ksdb::TKSDBTable* awards = DM1()->tblAward;
  // The table is shared, so another user may have left a different index on it; the index is set
  // only when it differs, and before the table is opened.
  if (awards->IndexName() != "Donation_ID_ndx") awards->SetIndexName("Donation_ID_ndx");
  OpenShared(awards);
  if (!awards->Locate("Donation_ID", Variant(aDonation_ID), {})) return std::string();
  return awards->FieldByName("Award_Name")->AsString();
}

// Returns the fund marked as default, and makes one when none is marked, so the caller gets a name
// and ID in either case.
std::pair<std::string, int32_t> TOfferings::DefaultFund() {
  ksdb::TKSDBTable& funds = RefreshedShared(DM1()->tblGen_Donation_Fund);
  if (funds.Locate("IsDefault", Variant(true), {}))
    return {funds.FieldByName("Fund")->AsString(), funds.FieldByName("Fund_ID")->AsInteger()};
  ShowGuardedWarning(
      "Offering Amounts entered on the Check-in List or the Member form's Attendance grid must be posted to a "
      "specific Donation record depending on the Fund. The default Donation Fund has not been set up yet so one "
      "will be established now using a Fund name of \"Missions\". You can change this name and/or set a different "
      "default Fund under Admin > Generic Lookups. You can also change which Fund is to be used each week under "
      "Admin > Club Setup > Club Calendars.");
  // An existing fund of that name is marked rather than added again: a second one would make
  // GetFundID return -1 for the name.
  if (funds.Locate("Fund", Variant(std::string(kDefaultFundName)), {})) {
    funds.Edit();
  } else {
    // Fund_ID is a plain key of its own: the next number is chosen here.
    TRavirQuery last("select Max(Fund_ID) from Gen_Donation_Fund");
    // With 4 as the highest number in use, the new fund gets 5.
    const int32_t id = last.IntScalar() + 1;
    funds.Append();
    funds.FieldByName("Fund_ID")->SetAsInteger(id);
    funds.FieldByName("Fund")->SetAsString(kDefaultFundName);
  }
  funds.FieldByName("IsDefault")->SetAsBoolean(true);
  funds.Post();
  return {kDefaultFundName, funds.FieldByName("Fund_ID")->AsInteger()};
}

// The record in aDataSet is neither put into edit mode nor posted here; the caller has to do both
// around the call.
void TOfferings::AssignOfferingFund(Currency, TDataSet* aDataSet) {
  const std::string club = aDataSet->FieldByName("Club_Name")->AsString();
  const TDateTime date = aDataSet->FieldByName("Session_Date")->AsDateTime();
  std::string fund;
  int32_t fundID = 0;
  ksdb::TKSDBTable& dates = OpenShared(DM1()->tblClub_Session);
  const bool dateFound = dates.Locate("Session_Date;Club_Name", VarArrayOf({DateKey(date), club}), {});
  if (dateFound) {
    fund = dates.FieldByName("Offering_Fund")->AsString();
    if (!fund.empty()) fundID = GetFundID(fund);
  }
  // The calendar names a fund that cannot be resolved: the default fund's ID is used for this
  // entry, and the calendar text stays as it is.
  if (!fund.empty() && fundID == -1) {
    WriteErrorLog("FormMain.AssignOfferingFund: the Offering Fund " + fund + " of " + club + " on " +
                  DateToStr(date) + " matches no single fund");
    fundID = DefaultFund().second;
  } else if (fund.empty()) {
    // The calendar names no fund: the default is also written to the club's date, so the next
    // entry for that club and date finds it and shows no message.
    std::tie(fund, fundID) = DefaultFund();
    // The row is located again because DefaultFund can show a message and edit shared tables in
    // between, and Edit must act on this club's date.
    if (dateFound && dates.Locate("Session_Date;Club_Name", VarArrayOf({DateKey(date), club}), {})) {
      dates.Edit();
      dates.FieldByName("Offering_Fund")->SetAsString(fund);
      dates.Post();
    }
    ShowGuardedInformation("This week's Offering Fund has been set to \"" + fund + "\" for all " +
                           "members assigned to the " + club + " club. " + "\r\r" +
                           "Note: You can specify the Offering Fund that is to be used by " +
                           "specific clubs each week under Admin > Club Setup > Club " +
                           "Calendars, just like you can specify a Theme/Event for each " +
                           "week, and doing so will eliminate this message.");
  }
  aDataSet->FieldByName("Fund_ID")->SetAsInteger(fundID);
}

// An existing donation is changed for a positive amount and deleted otherwise; without one, a
// positive amount adds a row and anything else does nothing. Example: entering 5.00 adds a
// donation, and clearing it to 0 later deletes that donation.
void TOfferings::UpdateOfferingDonationTotal(int32_t aPerson_ID, int32_t aFund_ID, TDateTime aSession_Date,
                                             const std::string& aClub_Year, Currency anAmount) {
  const std::string fund = GetFundName(aFund_ID);
  TRavirQuery& automatic = FAutomaticDonation.Use();
  automatic.Int("vPerson_ID", aPerson_ID).Date("vDate_Received", aSession_Date).Str("vFund", fund);
  const int32_t id = automatic.IntScalar();
  // Closed once the ID is copied, so the kept query can be bound afresh on the next call.
  automatic.Query().Close();
  if (id > 0 && anAmount > Currency()) {
    // The audit stamps stay as they are.
    FChangeDonation.Use()
        .Date("vDate_Received", aSession_Date)
        .Money("vAmount", anAmount)
        .Int("vDonation_ID", id)
        .Exec();
  } else if (id > 0) {
    // DeleteDonation is given the table rather than an ID, so the table is refreshed and placed on
    // the row first; if the row is not found, nothing is deleted.
    ksdb::TKSDBTable& donations = RefreshedShared(DM1()->tblDonation);
    if (donations.Locate("Donation_ID", Variant(id), {})) RoutinesOf(*this).DeleteDonation(&donations);
  } else if (anAmount > Currency()) {
    ksdb::TKSDBTable& donations = OpenShared(DM1()->tblDonation);
    donations.Append();
    donations.FieldByName("Person_ID")->SetAsInteger(aPerson_ID);
    donations.FieldByName("Date_Received")->SetAsDateTime(aSession_Date);
    donations.FieldByName("Amount")->SetAsCurrency(anAmount);
    donations.FieldByName("Fund_ID")->SetAsInteger(aFund_ID);
    donations.FieldByName("Fund")->SetAsString(fund);
    donations.FieldByName("Club_Year")->SetAsString(aClub_Year);
    donations.FieldByName("AutoCreated")->SetAsBoolean(true);
    // The stamps are set while the new row is still pending, so they are saved by the same Post.
    StampCreatedAndModified(&donations);
    donations.Post();
  }
}

}  // namespace ks
