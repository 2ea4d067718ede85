#include "app/reports/name_tags_report.h"

#include <memory>
#include <set>

#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/scratch_tables.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/main_routines.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

std::string TagText(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

struct TTagField {
  const char* Name;
  TFieldType Type;
  int Size;
};

// The tag row's columns after its key.
const TTagField kTagFields[] = {
    {"Person_ID", ftInteger, 0},     {"Household_ID", ftInteger, 0}, {"External_HH_ID", ftString, 10},
    {"Title", ftString, 10},         {"First_Name", ftString, 25},   {"Last_Name", ftString, 25},
    {"Nickname", ftString, 25},      {"Preferred_Name", ftString, 25}, {"Member_Type", ftString, 10},
    {"Status", ftString, 10},        {"Club_Name", ftString, 20},    {"Team_Name", ftString, 20},
    {"Team_Color", ftString, 10},    {"Leader_Name", ftString, 40},  {"Grade", ftString, 3},
    {"Flag", ftString, 10},          {"Code", ftString, 5},          {"Points", ftInteger, 0},
    {"Allergies", ftString, 40},     {"Logo", ftGraphic, 0},         {"Photo", ftGraphic, 0},
};

// The columns copied from the member query.
const char* const kCopied[] = {"External_HH_ID", "First_Name",  "Last_Name",  "Nickname",  "Preferred_Name",
                               "Member_Type",    "Status",      "Club_Name",  "Team_Name", "Team_Color",
                               "Leader_Name",    "Grade",       "Flag",       "Code",      "Allergies"};

const char* const kSortOrders[] = {
    " Order by Preferred_Name, Last_Name ",          " Order by Last_Name, Preferred_Name ",
    " Order by Team_Color, Preferred_Name ",         " Order by Team_Color, Last_Name ",
    " Order by Club_Name, Team_Color, Preferred_Name ", " Order by Club_Name, Team_Color, Last_Name ",
    " Order by Club_Name, Preferred_Name, Last_Name ",  " Order by Club_Name, Last_Name, Preferred_Name "};

}  // namespace

TColor TeamBlockColor(const std::string& aTeamColor) {
  static const struct {
    const char* Name;
    unsigned Rgb;
  } colours[] = {{"Red", 0xFF0000},    {"Green", 0x008000}, {"Blue", 0x0000FF},  {"Yellow", 0xFFFF00},
                 {"Purple", 0x800080}, {"Silver", 0xC0C0C0}, {"Aqua", 0x00FFFF}, {"Orange", 0xFF8000},
                 {"Pink", 0xEE82EE},   {"Gold", 0xFFD700},  {"Gray", 0x808080},  {"Brown", 0xA0522D}};
  unsigned rgb = 0xFFFFFF;
  for (const auto& c : colours)
    if (aTeamColor == c.Name) rgb = c.Rgb;
  // TColor keeps blue in the high byte.
  return static_cast<TColor>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

TReportNameTags::~TReportNameTags() {
  for (ksdb::TKSDBQuery* q : {qryMemTablePerson, qryMember, qrySpecificNames, qryLogo})
    if (q != nullptr) q->Close();
  FreeScratchTable(memTablePerson);
}

void TReportNameTags::SetupReport() {
  // Filled from the data: a saved position would name whoever stands there now.
  ExcludeFromSettings(cxCheckComboBox1);
  static int windows = 0;
  memTablePerson = new ksdb::TKSDBTable(nullptr);
  memTablePerson->SetDatabaseName(MemoryDatabaseName);
  memTablePerson->SetTableName("memTablePerson" + std::to_string(++windows));
  memTablePerson->FieldDefs().Clear();
  memTablePerson->IndexDefs().Clear();
  memTablePerson->FieldDefs().Add("PrimaryKey", ftAutoInc, 0, true);
  for (const TTagField& f : kTagFields) memTablePerson->FieldDefs().Add(f.Name, f.Type, f.Size);
  memTablePerson->IndexDefs().Add("", "PrimaryKey", TIndexOptions{ixPrimary});
  if (memTablePerson->Exists()) memTablePerson->DeleteTable();
  memTablePerson->CreateTable(0, 1, 0, false, {}, {}, 4096, 512);
  memTablePerson->Open();
  // The clubs' logos of the year, read by the window's own query so that
  // the shared club table keeps its position and filter.
  qryLogo->Close();
  qryLogo->SetSQL("select Club_Name, Logo from Gen_Club_Name where Club_Year = :vClub_Year");
  qryLogo->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  qryLogo->Open();
}

void TReportNameTags::FillCriteriaLists() {
  TReportDataEntryAncestor::FillCriteriaLists();
  FillTagNames();
  FillComboWithClubDates(cxComboBoxClubDate, CurrentClubYear());
}

bool TReportNameTags::CanPrintReport() {
  if (cxRadioButtonCriteria->Checked()) return true;
  return !cxCheckComboBox1->CheckedItems().empty();
}

void TReportNameTags::FormShow(TPersistent*) {
  cxRadioGroupSize->SetEnabled(PhotoType());
  if (!PhotoType()) cxRadioGroupSize->SetItemIndex(0);
  cxComboBoxClubDate->SetEnabled(cxCheckBoxPriorAttendance->Checked());
  cxComboBoxClubDate->SetItemIndex(cxComboBoxClubDate->Items.IndexOf(DateToStr(CurrentClubDate() - 7)));
  UncheckAllCheckComboItems(cxCheckComboBox1);
  UpdateNameTagCaptions();
  UpdateTagControls();
  ApplyYearsOfServiceRule();
  EnablePrintButtons();
}

void TReportNameTags::memberTypeComboBoxPropertiesChange(TPersistent*) {
  UpdateNameTagCaptions();
  FillTagNames();
  ApplyYearsOfServiceRule();
  EnablePrintButtons();
}

void TReportNameTags::cxRadioGroupTypePropertiesChange(TPersistent*) {
  cxRadioGroupSize->SetEnabled(PhotoType());
  if (!PhotoType()) cxRadioGroupSize->SetItemIndex(0);
  ApplyYearsOfServiceRule();
}

void TReportNameTags::ApplyYearsOfServiceRule() {
  const bool on = PhotoType() && memberTypeComboBox->Text() != "Clubber";
  cxCheckBoxYrsOfService->SetEnabled(on);
  if (!on) cxCheckBoxYrsOfService->SetChecked(false);
}

void TReportNameTags::cxRadioButtonClick(TPersistent*) {
  UpdateTagControls();
  EnablePrintButtons();
}

void TReportNameTags::cxCheckComboBox1PropertiesEditValueChanged(TPersistent*) { EnablePrintButtons(); }

void TReportNameTags::cxCheckBoxPriorAttendancePropertiesEditValueChanged(TPersistent*) {
  cxComboBoxClubDate->SetEnabled(cxCheckBoxPriorAttendance->Checked());
}

// The border follows the box when the layout is built for a print.
void TReportNameTags::borderCheckBoxPropertiesEditValueChanged(TPersistent*) {}

void TReportNameTags::UpdateNameTagCaptions() {
  const std::string type = memberTypeComboBox->Text();
  if (type != "Clubbers and Leaders") {
    cxRadioButtonCriteria->SetCaption("All " + type + "s that match the following conditions:");
    cxRadioButtonSpecificNames->SetCaption("Only those Active/Visiting " + type + "s selected below:");
  } else {
    cxRadioButtonCriteria->SetCaption("All members that match the following conditions:");
    cxRadioButtonSpecificNames->SetCaption("Only those Active/Visiting members selected below:");
  }
}

void TReportNameTags::UpdateTagControls() {
  const bool criteria = cxRadioButtonCriteria->Checked();
  for (TControl* c : std::initializer_list<TControl*>{clubNameLabel, clubNameCheckComboBox, teamNameLabel,
                                                       teamNameCheckComboBox, memberStatusLabel, memberStatusCheckComboBox,
                                                       memberCodeLabel, memberCodeText, memberCodeNoteLabel})
    c->SetEnabled(criteria);
  cxCheckComboBox1->SetEnabled(cxRadioButtonSpecificNames->Checked());
}

void TReportNameTags::FillTagNames() {
  const std::string type = memberTypeComboBox->Text();
  std::string sql = type == "Clubber" || type == "Leader"
                        ? "Select Filing_Name, Mailing_Name from Person where Member_Type = " + QuotedSqlText(type) + " and "
                        : std::string("Select Filing_Name, Mailing_Name from Person where ");
  sql += "(status = " + QuotedSqlText("Active") + " or status = " + QuotedSqlText("Visitor") + ") Order by Filing_Name";
  qrySpecificNames->Close();
  qrySpecificNames->SetSQL(sql);
  qrySpecificNames->Open();
  cxCheckComboBox1->Items.Clear();
  for (; !qrySpecificNames->Eof(); qrySpecificNames->Next())
    cxCheckComboBox1->Items.Add(TagText(qrySpecificNames, "Filing_Name"));
  qrySpecificNames->Close();
  cxCheckComboBox1->SetText("");
  UncheckAllCheckComboItems(cxCheckComboBox1);
}

void TReportNameTags::PrepareReport() {
  FSkip = static_cast<int>(cxSpinEditSkip->Value());
  FLayout = PhotoType() ? PhotoTagsLayout(qryMemTablePerson, cxRadioGroupSize->ItemIndex() + 1,
                                           cxCheckBoxIncludeTeamName->Checked())
                        : NameTagsLayout(qryMemTablePerson);
  HookLayout(FLayout);
  TReportDataEntryAncestor::PrepareReport();
  FillTagRows();
  OpenTagRows();
}

void TReportNameTags::BuildAndOpenQuery() {
  std::string sql =
      "select P.Person_ID, P.Household_ID, P.First_Name, P.Last_Name, P.Nickname, P.Preferred_Name, P.Gender, "
      "P.Member_Type, P.Status, R.Club_Name, R.Club_Year, R.Team_Color, R.Team_Name, P.Leader_Name, P.Grade, P.Flag, "
      "P.Code, P.Allergies, H.External_ID as External_HH_ID, 0 as Points from Person P inner join Role R on "
      "P.Person_ID = R.Person_ID left outer join Household H on P.Household_ID = H.Household_ID "
      "where (P.Person_ID = R.Person_ID) and (R.Club_Year = :vClub_Year) and (R.IsPrimary = True) ";
  if (cxRadioButtonSpecificNames->Checked()) {
    std::string names;
    for (const std::string& n : cxCheckComboBox1->CheckedItems()) names += (names.empty() ? "" : ",") + QuotedSqlText(n);
    sql += "and (P.Filing_Name in (" + (names.empty() ? QuotedSqlText("") : names) + "))";
  } else {
    clubNameDBFieldName = "R.Club_Name";
    teamNameDBFieldName = "R.Team_Name";
    statusDBFieldName = "P.Status";
    memberTypeDBFieldName = "P.Member_Type";
    memberCodeDBFieldName = "P.Code";
    sql += GetCriteriaWhereClause();
  }
  const bool attended = cxCheckBoxPriorAttendance->Checked();
  if (attended)
    sql += " and P.Person_ID in (select Person_ID from Person_Session where Session_Date = :vSession_Date and Attend = 1) ";
  const int sort = cxRadioGroupSortBy->ItemIndex();
  sql += kSortOrders[sort < 0 || sort > 7 ? 1 : sort];
  qryMember->Close();
  qryMember->SetSQL(sql);
  qryMember->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  if (attended) {
    TDateTime day = 0;
    if (!TryStrToDate(cxComboBoxClubDate->Text(), day, DefaultFormatSettings())) day = 0;
    qryMember->ParamByName("vSession_Date")->SetAsDate(day);
  }
  qryMember->Open();
  if (qryMember->IsEmpty()) throw ENoRecordsToDisplayError("No records match the selection criteria.");
}

void TReportNameTags::FillTagRows() {
  qryMemTablePerson->Close();
  memTablePerson->Open();
  memTablePerson->First();
  while (!memTablePerson->IsEmpty()) memTablePerson->Delete();
  for (int i = 0; i < FSkip; ++i) {
    memTablePerson->Append();
    memTablePerson->FieldByName("Person_ID")->SetAsInteger(0);
    memTablePerson->FieldByName("Household_ID")->SetAsInteger(0);
    for (const char* f : kCopied) memTablePerson->FieldByName(f)->SetAsString("");
    memTablePerson->FieldByName("Club_Name")->SetAsString("none");
    memTablePerson->Post();
  }
  FLogos.clear();
  FPhotos.clear();
  const int copies = std::max(1, static_cast<int>(cxSpinEditCopies->Value()));
  TMainWindowRoutines* main = FormMain();
  std::set<int32_t> members;
  for (qryMember->First(); !qryMember->Eof(); qryMember->Next()) {
    const int32_t person = qryMember->FieldByName("Person_ID")->AsInteger();
    const int32_t points = main != nullptr ? main->GetPersonNetPoints(person, CurrentClubYear()) : 0;
    const std::string club = TagText(qryMember, "Club_Name");
    TField* logo = nullptr;
    if (qryLogo->Active())
      for (qryLogo->First(); !qryLogo->Eof(); qryLogo->Next())
        if (TagText(qryLogo, "Club_Name") == club) {
          logo = qryLogo->FieldByName("Logo");
          break;
        }
    if (logo != nullptr && !logo->IsNull()) FLogos[club] = logo->AsBytes();
    members.insert(person);
    for (int c = 0; c < copies; ++c) {
      memTablePerson->Append();
      memTablePerson->FieldByName("Person_ID")->SetAsInteger(person);
      TField* household = qryMember->FieldByName("Household_ID");
      memTablePerson->FieldByName("Household_ID")->SetAsInteger(household->IsNull() ? 0 : household->AsInteger());
      for (const char* f : kCopied) memTablePerson->FieldByName(f)->SetAsString(TagText(qryMember, f));
      memTablePerson->FieldByName("Points")->SetAsInteger(points);
      memTablePerson->Post();
    }
  }
  // The members' primary photos for the badges, read in one pass.
  if (PhotoType()) {
    TRavirQuery photos("select Person_ID, Image from Photo where IsPrimary = True");
    ksdb::TKSDBQuery& rows = photos.Open();
    for (; !rows.Eof(); rows.Next()) {
      TField* id = rows.FieldByName("Person_ID");
      TField* image = rows.FieldByName("Image");
      if (id->IsNull() || image->IsNull() || members.count(id->AsInteger()) == 0) continue;
      FPhotos.emplace(id->AsInteger(), image->AsBytes());
    }
  }
  memTablePerson->First();
}

void TReportNameTags::OpenTagRows() {
  qryMemTablePerson->Close();
  qryMemTablePerson->SetSQL("select * from \"\\Memory\\" + memTablePerson->TableName() + "\" order by PrimaryKey");
  qryMemTablePerson->Open();
  qryMemTablePerson->First();
  memTablePerson->Close();
}

void TReportNameTags::HookLayout(TReportLayout& l) {
  const bool photo = PhotoType();
  struct TNames {
    const char *Last, *TeamColor, *TeamName, *Block, *External, *Code, *Allergies, *Logo, *Points, *Border;
  };
  static const TNames simple = {"ppDBTextLastName", "ppDBTextTeamColor", "ppDBTextTeamName", "ppShapeTeamColor",
                                "ppDBTextExternalHHID", "ppDBTextCode", "ppLabelAllergies", "ppDBImageLogo",
                                "ppDBTextPoints", "ppShapeBorder1"};
  static const TNames badge = {"ppDBTextLast_Name_Photo", "ppDBTextTeam_Color_Photo", "ppDBTextTeam_Name_Photo",
                               "ppShapeTeamColorOutline", "ppDBTextExternalHHID_Photo", "ppDBTextCode_Photo",
                               "ppLabelAllergies_Photo", "ppDBImageLogo_Photo", "ppDBTextPoints_Photo", "ppShapeBorder"};
  const TNames& n = photo ? badge : simple;
  auto visible = [&](const char* aName, bool aOn) {
    if (TReportItem* i = l.FindItem(aName)) i->Visible = aOn;
  };
  visible(n.Last, cxCheckBoxIncludeLastName->Checked());
  visible(n.TeamColor, cxCheckBoxIncludeTeamColor->Checked());
  visible(n.TeamName, cxCheckBoxIncludeTeamName->Checked());
  visible(n.Block, cxCheckBoxColorPrinter->Checked());
  visible(n.External, cxCheckBoxIncludeExternalHHID->Checked());
  visible(n.Code, cxCheckBoxIncludeCode->Checked());
  visible(n.Allergies, cxCheckBoxIncludeAllergies->Checked());
  visible(n.Logo, cxCheckBoxIncludeLogo->Checked());
  visible(n.Points, cxCheckBoxIncludePoints->Checked());
  visible(n.Border, borderCheckBox->Checked());
  const double adj = cxSpinEditTopMarginAdj->Value();
  l.Page.TopMargin += Inches(adj);
  // The bottom margin gives way as the top one does, so that a column
  // keeps its tags on the sheet.
  if (adj > 0) l.Page.BottomMargin = Inches(std::max(0.0, 0.5 - adj));
  const TReportItem* lastName = l.FindItem(n.Last);
  FLastNameBaseSize = lastName != nullptr ? lastName->Font.Size : 14;
  const bool colour = cxCheckBoxColorPrinter->Checked(), allergies = cxCheckBoxIncludeAllergies->Checked();
  const bool years = photo && cxCheckBoxYrsOfService->Checked();
  TDataSet* rows = qryMemTablePerson;
  l.Detail.BeforePrint = [rows, allergies, years, n](TReportBand& band, TReportContext&) {
    if (TReportItem* a = band.Find(n.Allergies)) {
      const std::string text = TagText(rows, "Allergies");
      a->Caption = allergies && !text.empty() ? "Allergic to: " + text : std::string();
    }
    if (TReportItem* y = band.Find("ppLabelYrsOfService_Photo")) {
      y->Caption.clear();
      if (years && TagText(rows, "Member_Type") == "Leader")
        y->Caption = std::to_string(GetTotalYearsOfService(rows->FieldByName("Person_ID")->AsInteger())) + " Yrs";
    }
  };
  if (TReportItem* block = l.FindItem(n.Block))
    block->OnPrint = [rows, colour](TReportItem& item, TReportContext&) {
      item.Brush.Color = TeamBlockColor(TagText(rows, "Team_Color"));
      item.Visible = colour && !TagText(rows, "Last_Name").empty();
    };
  if (TReportItem* text = l.FindItem(n.TeamColor)) {
    text->OnPrint = [rows, colour](TReportItem& item, TReportContext&) {
      item.Font.Color = colour && TagText(rows, "Team_Color") != "Yellow" ? clWhite : clBlack;
    };
    if (photo)
      text->OnGetText = [](TReportItem&, std::string& aText, TReportContext&) {
        if (aText == "None") aText.clear();
      };
  }
  // The tag's club logo and the member's photo, kept by the window while
  // the tag rows are filled.
  auto picture = [](TReportItem& aItem, const std::vector<uint8_t>* aBytes) {
    aItem.Kind = TReportItemKind::Image;
    aItem.Picture.Clear();
    if (aBytes == nullptr) return;
    try {
      aItem.Picture.SetBytes(*aBytes);
    } catch (const std::exception&) {
      aItem.Picture.Clear();
    }
  };
  if (TReportItem* logo = l.FindItem(n.Logo))
    logo->OnPrint = [this, rows, picture, on = cxCheckBoxIncludeLogo->Checked()](TReportItem& item, TReportContext&) {
      const std::string club = TagText(rows, "Club_Name");
      const auto it = FLogos.find(club);
      item.Visible = on && club != "none";
      picture(item, it == FLogos.end() ? nullptr : &it->second);
    };
  if (TReportItem* image = l.FindItem("ppDBImagePhoto"))
    image->OnPrint = [this, rows, picture](TReportItem& item, TReportContext&) {
      TField* person = rows->FindField("Person_ID");
      const auto it = person == nullptr || person->IsNull() ? FPhotos.end() : FPhotos.find(person->AsInteger());
      picture(item, it == FPhotos.end() ? nullptr : &it->second);
    };
  // Long last names from the base size: one point less on three columns,
  // two on two.
  const bool threeColumns = l.Columns == 3;
  if (TReportItem* last = l.FindItem(n.Last))
    last->OnPrint = [this, rows, threeColumns](TReportItem& item, TReportContext&) {
      const size_t length = TagText(rows, "Last_Name").size();
      if (threeColumns)
        item.Font.Size = length < 16 ? FLastNameBaseSize : FLastNameBaseSize - 1;
      else
        item.Font.Size = length < 17 ? FLastNameBaseSize : FLastNameBaseSize - 2;
    };
}

}  // namespace ks
