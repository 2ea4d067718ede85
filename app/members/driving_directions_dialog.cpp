/*
 * Edits one household's directions through a live query and prints a sheet built from four
 * datasets. Created prepares the queries, SetupRecord points them at a household and opens just
 * that row, and the contacts and members are opened only for a preview. DrivingDirectionsLayout
 * describes the sheet without reading data itself; its text handlers read the datasets as the
 * report runs, so these must stay open until printing ends. SetupRecord has to come before any
 * button is used.
 */
#include "app/members/driving_directions_dialog.h"

#include <exception>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "engine/access/table.h"
#include "platform/report/output.h"

namespace ks {

namespace {

// The owner frees the query. aLive asks for a result that can be edited, which the household query
// needs because the directions are posted through it.
ksdb::TKSDBQuery* MakeQuery(TComponent* aOwner, const std::string& aSql, bool aLive = false) {
  auto* q = new ksdb::TKSDBQuery(aOwner);
  q->SetDatabaseName(RavirDatabaseName);
  q->SetRequestLive(aLive);
  q->SetSQL(aSql);
  return q;
}

// Positions and widths are in inches. aPipeline is passed just for items that read a dataset other
// than the layout's own, as the church lines in the page header do.
TReportItem Text(const std::string& aName, double aLeft, double aTop, double aWidth, const std::string& aField,
                 TDataSet* aPipeline = nullptr) {
  TReportItem i = MakeDBText(aName, Inches(aLeft), Inches(aTop), Inches(aWidth), Inches(0.18), aField);
  i.Pipeline = aPipeline;
  return i;
}

TReportItem Heading(const std::string& aName, double aLeft, double aTop, double aWidth, const std::string& aCaption,
                    bool aBold = true) {
  TReportItem i = MakeLabel(aName, Inches(aLeft), Inches(aTop), Inches(aWidth), Inches(0.18), aCaption);
  if (aBold) i.Font.Style = fsBold;
  return i;
}

// A sub-report with its column captions above its rows.
TReportLayout Table(TDataSet* aPipeline, const std::vector<std::pair<std::string, double>>& aColumns,
                    const std::vector<std::string>& aFields) {
  TReportLayout l;
  l.Pipeline = aPipeline;
  l.Title.Height = Inches(0.2);
  l.Detail.Height = Inches(0.2);
  // Running left edge of the columns. With widths 1.5 and 2.5 the second column starts at 1.5 and
  // is 2.45 wide, the 0.05 being the gap to its neighbour.
  double left = 0;
  for (size_t i = 0; i < aColumns.size(); ++i) {
    // Captions and fields are paired by index, so aFields needs at least as many entries as
    // aColumns. The "fld" name prefix matters too: the layout below finds its club column by it.
    l.Title.Add(Heading("hdr" + aFields[i], left, 0, aColumns[i].second - 0.05, aColumns[i].first));
    l.Detail.Add(Text("fld" + aFields[i], left, 0, aColumns[i].second - 0.05, aFields[i]));
    left += aColumns[i].second;
  }
  return l;
}

}  // namespace

TReportLayout DrivingDirectionsLayout(TDataSet* aHousehold, TDataSet* aContacts, TDataSet* aMembers,
                                      TDataSet* aAdministration) {
  TReportLayout l;
  l.Name = "DrivingDirections";
  l.DocumentName = "Household Contact Info and Driving Directions";
  l.Pipeline = aHousehold;
  l.PageHeader.Height = Inches(1.0);
  TReportItem title = Heading("lblTitle", 0, 0, 8, "Household Contact Info and Driving Directions");
  title.Font.Size = 14;
  title.Height = Inches(0.3);
  l.PageHeader.Add(title);
  l.PageHeader.Add(Text("dbChurchName", 0, 0.35, 8, "Church_Name", aAdministration));
  l.PageHeader.Add(Text("dbChurchAddress", 0, 0.55, 8, "Address_Line1", aAdministration));
  l.PageHeader.Add(Text("dbChurchCSZ", 0, 0.75, 8, "City_State_Postal_Code", aAdministration));

  l.Detail.Height = Inches(2.0);
  // The contacts, directions and members vary in length, so the band's height is only a starting
  // size.
  l.Detail.Grows = true;
  l.Detail.Add(Heading("lblHousehold", 0, 0, 4, "Household Name and Address"));
  l.Detail.Add(Text("dbFilingName", 0.2, 0.2, 5, "Filing_Name"));
  l.Detail.Add(Text("dbParentName", 0.2, 0.4, 5, "Parent_Name"));
  l.Detail.Add(Text("dbAddress", 0.2, 0.6, 5, "Address_Line1"));
  TReportItem csz = MakeLabel("vCityStateZip", Inches(0.2), Inches(0.8), Inches(5), Inches(0.18), "");
  // Joins three fields into one line, for example "Salem, OR 97301". The handler holds the dataset
  // pointer and reads it at print time, so the text follows the row being printed.
  csz.OnGetText = [aHousehold](TReportItem&, std::string& text, TReportContext&) {
    text = aHousehold->FieldByName("City")->AsString() + ", " + aHousehold->FieldByName("State")->AsString() + " " +
           aHousehold->FieldByName("Postal_Code")->AsString();
  };
  l.Detail.Add(csz);
  l.Detail.Add(Heading("lblContactInfo", 0, 1.05, 4, "Contact Info"));
  l.Detail.Add(MakeSubReport("subContacts", Inches(0.2), Inches(1.25), Inches(7.5),
                             Table(aContacts,
                                   {{"Type", 1.5}, {"Phone / E-mail Address", 2.5}, {"Contact_Person", 1.8},
                                     {"Contact_Relationship", 1.7}},
                                   {"Type", "Display_As", "Contact_Person", "Contact_Relationship"})));
  TReportItem dirHeading = Heading("lblDirections", 0, 1.5, 5, "Driving Directions (from club location)");
  // Starts a chain: this heading shifts with the contacts, the directions shift with the heading,
  // and the members shift with the directions. The fixed tops are only the places before anything
  // above has grown, so a new block in between must be linked into the chain.
  dirHeading.ShiftRelativeTo = "subContacts";
  l.Detail.Add(dirHeading);
  TReportItem directions = MakeDBText("dbDirections", Inches(0.2), Inches(1.7), Inches(7.5), Inches(0.18),
                                      "Driving_Directions");
  // A memo that wraps, because directions can run over many lines where the other fields take one.
  directions.Kind = TReportItemKind::Memo;
  directions.WordWrap = true;
  directions.ShiftRelativeTo = "lblDirections";
  l.Detail.Add(directions);
  TReportLayout members = Table(aMembers,
                                {{"Name", 2.2}, {"Gender", 0.8}, {"Mbr Type", 0.9}, {"Status", 0.9},
                                 {"Club Name", 1.2}, {"Allergies", 1.5}},
                                {"Filing_Name", "Gender", "Member_Type", "Status", "vClub_Name", "Allergies"});
  // The members query has no vClub_Name column, so the item becomes a label whose text is looked
  // up by Person_ID for each row. Without the main window the club stays blank.
  if (TReportItem* club = members.Detail.Find("fldvClub_Name")) {
    club->Kind = TReportItemKind::Label;
    club->OnGetText = [aMembers](TReportItem&, std::string& text, TReportContext&) {
      TMainWindowRoutines* main = FormMain();
      text = main != nullptr ? main->GetPrimaryClubNameForMember(aMembers->FieldByName("Person_ID")->AsInteger()) : "";
    };
  }
  TReportItem sub = MakeSubReport("subMembers", Inches(0.2), Inches(1.95), Inches(7.5), members);
  sub.ShiftRelativeTo = "dbDirections";
  l.Detail.Add(sub);
  return l;
}

// The queries are only set up here, as no household is known yet. The members query leaves out a
// Person_ID of zero or below.
void TFormDrivingDirectionsDlg::Created() {
  qryHousehold = MakeQuery(this, "select * from Household where Household_ID = :vHousehold_ID", true);
  qryCommunication = MakeQuery(this, "select * from Communication where Household_ID = :vHousehold_ID");
  qryMembers = MakeQuery(this,
                         "select Person_ID, Filing_Name, Gender, Member_Type, Status, Allergies from Person where "
                         "(Household_ID = :vHousehold_ID) and (Person_ID > 0) order by Filing_Name");
  ksdb::TKSDBTable* admin = DM1()->tblAdministration;
  // Opened for the church name and address at the top of the sheet.
  if (!admin->Active()) admin->Open();
}

void TFormDrivingDirectionsDlg::SetupRecord(int32_t aHousehold_ID) {
  FHousehold_ID = aHousehold_ID;
  // Closing first makes each query run again with the new household when it is next opened, so no
  // rows of an earlier household remain.
  for (ksdb::TKSDBQuery* q : {qryHousehold, qryCommunication, qryMembers}) {
    q->Close();
    q->ParamByName("vHousehold_ID")->SetAsInteger(aHousehold_ID);
  }
  qryHousehold->Open();
  dsHousehold->SetDataSet(qryHousehold);
}

void TFormDrivingDirectionsDlg::btnOKClick(TPersistent*) {
  // Moves text still in the memo's editor into the field before the state is tested; otherwise the
  // last typing could be missed. An untouched row is not in edit mode and is not posted.
  cxDBMemoDirections->PostEditValue();
  if (IsEditMode(qryHousehold->State())) qryHousehold->Post();
}

void TFormDrivingDirectionsDlg::btnCancelClick(TPersistent*) {
  if (IsEditMode(qryHousehold->State())) qryHousehold->Cancel();
}

void TFormDrivingDirectionsDlg::btnPrintPreviewClick(TPersistent*) {
  // The sheet prints what the dataset holds, so the edits are posted first. Cancel afterwards
  // drops just what is typed after the preview.
  cxDBMemoDirections->PostEditValue();
  if (IsEditMode(qryHousehold->State())) qryHousehold->Post();
  // Detaches the window's controls from the household while the report reads it. Both the normal
  // path and the error path attach them again, and a new way out of this method must do so too.
  dsHousehold->SetDataSet(nullptr);
  try {
    qryCommunication->Open();
    qryMembers->Open();
    TReportLayout layout = DrivingDirectionsLayout(qryHousehold, qryCommunication, qryMembers,
                                                   DM1()->tblAdministration);
    layout.FileFolder = ReportPath();
    layout.FileTitle = "Driving_Directions " + qryHousehold->FieldByName("Filing_Name")->AsString();
    PrintReport(layout, TReportDevice::Screen);
  } catch (const std::exception& e) {
    dsHousehold->SetDataSet(qryHousehold);
    HandleDataSetError(qryHousehold, e);
    return;
  }
  // Closed so that the next preview reads contacts and members afresh.
  qryCommunication->Close();
  qryMembers->Close();
  dsHousehold->SetDataSet(qryHousehold);
}

// Ties the class name to a function that makes the dialog, so the form manager can create it by
// name. This has to run before the dialog is first asked for that way.
void RegisterDrivingDirectionsDialog() {
  TFormManager::RegisterDialogClass(DrivingDirectionsDialogClass, [](TComponent* Owner) -> TForm* {
    return MakeForm<TFormDrivingDirectionsDlg>(Owner);
  });
}

}  // namespace ks
