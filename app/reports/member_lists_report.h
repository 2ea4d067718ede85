// The member lists of the current club year, each read through the
// members' primary Role row:
// - TReportBirthdayList (report 110): the members whose birthday (month
//   and day) falls in a date range, with the weekday of that birthday and
//   the age they "just turned" or "will be".
// - TReportMedicalList (report 161): the members marked for the medical
//   listing with every contact of their household, the private ones
//   included (it is the confidential emergency listing), their allergies,
//   medical notes, special needs, last tetanus shot, doctor and dentist.
// - TReportMemberListWithPhotos (report 190): two columns of member cards
//   with the primary photo, the household's address and up to four of its
//   phones (the primary first), club and team; for clubbers age, birth
//   date, grade and parents.  Grouped with a new page per group.
#pragma once

#include <string>

#include "app/reports/report_window_base.h"
#include "layouts/TReportBirthdayList.layout.h"
#include "layouts/TReportMedicalList.layout.h"
#include "layouts/TReportMemberListWithPhotos.layout.h"

namespace ks {

// The birthday list's layout in its design state, over its member query.
TReportLayout BirthdayListLayout(TDataSet* aMembers);
// The medical list's layout over its member query and the household's
// contacts.
TReportLayout MedicalListLayout(TDataSet* aMembers, TDataSet* aContacts);
// The photo list's layout over its member query, the household's phones
// and the member's primary photo, with every group.
TReportLayout PhotoListLayout(TDataSet* aMembers, TDataSet* aPhones, TDataSet* aPhotos);

// The birthday with the month and day of aBirthDate that falls within the
// range aFrom..aTo: in the from date's year, or in the next year when the
// range runs over the year end and the month and day lie before the from
// date's.  A 29 February birthday is 28 February in a year without one.
TDateTime BirthdayInRange(TDateTime aBirthDate, TDateTime aFrom, TDateTime aTo);

class TReportBirthdayList : public TReportBirthdayListLayout<TReportBirthdayList, TReportDataEntryAncestor> {
  friend TReportBirthdayListLayout;

 public:
  using TReportBirthdayListLayout::TReportBirthdayListLayout;

  void SetupReport() override;
  int GetReportID() override { return 110; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;
  bool CanPrintReport() override;

  const TReportLayout& Layout() const { return FLayout; }

 private:
  void dateeditPropertiesChange(TPersistent* Sender);
  void qryMemberCalcFields(TDataSet* DataSet);

  TReportLayout FDesign;
  TReportLayout FLayout;
  // The range of the run and its moment.
  TDateTime FFrom = 0, FTo = 0, FToday = 0;
};

class TReportMedicalList : public TReportMedicalListLayout<TReportMedicalList, TReportDataEntryAncestor> {
  friend TReportMedicalListLayout;

 public:
  using TReportMedicalListLayout::TReportMedicalListLayout;

  void SetupReport() override;
  int GetReportID() override { return 161; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;

 private:
  void qryClubberCalcFields(TDataSet* DataSet);
  void ppDetailBand1BeforePrint(TReportBand& Band, TReportContext& Ctx);

  TReportLayout FDesign;
  TReportLayout FLayout;
};

class TReportMemberListWithPhotos
    : public TReportMemberListWithPhotosLayout<TReportMemberListWithPhotos, TReportDataEntryAncestor> {
  friend TReportMemberListWithPhotosLayout;

 public:
  using TReportMemberListWithPhotosLayout::TReportMemberListWithPhotosLayout;

  void SetupReport() override;
  int GetReportID() override { return 190; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;

 private:
  void qryMemberCalcFields(TDataSet* DataSet);
  void ppHeaderBand1BeforePrint(TReportBand& Band, TReportContext& Ctx);
  void ppDetailBand1BeforePrint(TReportBand& Band, TReportContext& Ctx);

  TReportLayout FDesign;
  TReportLayout FLayout;
};

}  // namespace ks
