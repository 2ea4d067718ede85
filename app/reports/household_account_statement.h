// TReportHouseholdAccountStatement (report 155): one letter-style statement
// per household, each on pages of its own: the church's heading, the
// household's mailing name and address (placed for a window envelope when
// asked), the opening paragraph of Report_Text row "Account_Stmt_Text",
// the household's fees with what was paid on each and the balance,
// optionally its members and their clubs, and the footnotes on waived or
// discounted fees and unapplied payments.
//
// Opened with household filing names: one name selects "The Household of:",
// several check those households (a name missing from the list of Active
// households is added to it), none selects the households of a status.
// The household list is never saved with the other criteria.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/reports/report_window_base.h"
#include "engine/access/table.h"
#include "platform/runtime/currency.h"
#include "layouts/TReportHouseholdAccountStatement.layout.h"

namespace ks {

inline constexpr int AccountStatementReportID = 155;
inline constexpr const char* AccountStatementTextName = "Account_Stmt_Text";
inline constexpr const char* ZeroBalanceCaption = "Do not print statements for households with a zero balance";

// The statement's layout in its design state over the three queries:
// the address block placed without the envelope, the members shown.
TReportLayout HouseholdAccountStatementLayout(TDataSet* aHouseholds, TDataSet* aFees, TDataSet* aMembers);

class TReportHouseholdAccountStatement
    : public TReportHouseholdAccountStatementLayout<TReportHouseholdAccountStatement, TReportDataEntryAncestor> {
  friend TReportHouseholdAccountStatementLayout;

 public:
  using TReportHouseholdAccountStatementLayout::TReportHouseholdAccountStatementLayout;
  ~TReportHouseholdAccountStatement() override;

  void SetupReport() override;
  int GetReportID() override { return AccountStatementReportID; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  // Places the address block, then the queries; then the members section
  // and the opening paragraph.
  void PrepareReport() override;
  void SetReportTitles() override {}
  void BuildAndOpenQuery() override;
  void FillCriteriaLists() override;
  void PopulateCheckComboBoxSelections(const std::vector<std::string>& aList, const std::string& aMemberType) override;
  bool CanPrintReport() override;

  // The layout of the last PrepareReport.
  const TReportLayout& Layout() const { return FLayout; }
  // The households query's SQL of the last run.
  const std::string& HouseholdSql() const { return FHouseholdSql; }
  // The opening paragraph of the last run ("" when its row is missing).
  const std::string& OpeningParagraph() const { return FOpeningParagraph; }

  // The zero-balance filter's households, in database "Memory".
  ksdb::TKSDBTable* memHousehold = nullptr;
  // The fees and members of every household of the run, read by one
  // query each and kept in household order, in database "Memory"; the
  // sub-reports see the current household's rows only.
  ksdb::TKSDBTable* memFee = nullptr;
  ksdb::TKSDBTable* memMember = nullptr;

 private:
  void UpdateControlStates();
  std::string WhereClause() const;
  void FillZeroBalanceTable();
  void PlaceAddressBlock();
  void ReadOpeningParagraph();
  void PrepareFeeFields();
  void FreeScratchTable();
  // The households' IDs chosen by the run's criteria, as a subquery.
  std::string HouseholdIDs(const std::string& aWhere) const;
  void LoadFees(const std::string& aHouseholds);
  void LoadMembers(const std::string& aHouseholds);
  void ShowHouseholdRows();

  void cxRadioButtonSelectionClick(TPersistent* Sender);
  void cxCheckComboBoxHouseholdsChange(TPersistent* Sender);
  void cxCheckBoxMembersClick(TPersistent* Sender);
  void cxCheckBoxEnvelopeClick(TPersistent* Sender);

  TReportLayout FDesign;
  TReportLayout FLayout;
  std::string FHouseholdSql;
  std::string FOpeningParagraph;
  // Whether a fee of the household being printed carried the asterisk.
  bool FAsteriskPrinted = false;
  // Per household of the run: its first and last row in memFee and in
  // memMember (an empty range when it has none), and its unapplied money.
  struct TRowRange {
    int32_t First = 0, Last = -1;
  };
  std::map<int32_t, TRowRange> FFeeRows, FMemberRows;
  std::map<int32_t, Currency> FUnapplied;
};

}  // namespace ks
