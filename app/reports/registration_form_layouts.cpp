#include "app/reports/registration_form_layouts.h"

#include <functional>
#include <string>
#include <vector>

#include "app/foundation/general_helpers.h"
#include "app/foundation/session_state.h"
#include "app/reports/registration_form_report.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

TReportItem Text(const std::string& aName, double aLeft, double aTop, double aWidth, const std::string& aField,
                 TDataSet* aPipeline) {
  TReportItem i = MakeDBText(aName, Inches(aLeft), Inches(aTop), Inches(aWidth), Inches(0.18), aField);
  i.Pipeline = aPipeline;
  return i;
}

TReportItem Caption(const std::string& aName, double aLeft, double aTop, double aWidth, const std::string& aCaption,
                    bool aBold = false) {
  TReportItem i = MakeLabel(aName, Inches(aLeft), Inches(aTop), Inches(aWidth), Inches(0.18), aCaption);
  if (aBold) i.Font.Style = fsBold;
  return i;
}

TReportItem RichArea(const std::string& aName, double aTop, const std::string& aText) {
  TReportItem i = MakeLabel(aName, 0, Inches(aTop), Inches(8), Inches(0.3), aText);
  i.Kind = TReportItemKind::RichText;
  i.WordWrap = true;
  return i;
}

// A sub-report with its column captions above its rows.
TReportLayout Table(TDataSet* aPipeline, const std::vector<std::pair<std::string, double>>& aColumns,
                    const std::vector<std::string>& aFields) {
  TReportLayout l;
  l.Pipeline = aPipeline;
  l.Title.Height = Inches(0.2);
  l.Detail.Height = Inches(0.2);
  double left = 0;
  for (size_t i = 0; i < aColumns.size(); ++i) {
    l.Title.Add(Caption("hdr" + aFields[i], left, 0, aColumns[i].second - 0.05, aColumns[i].first, true));
    l.Detail.Add(Text("fld" + aFields[i], left, 0, aColumns[i].second - 0.05, aFields[i], aPipeline));
    left += aColumns[i].second;
  }
  return l;
}

void AddHeader(TReportLayout& l, TReportRegistrationForm& w, bool aBlank) {
  l.PageHeader.Height = Inches(0.8);
  TReportItem title = Caption("lblTitle", 0, 0, 8, w.ReportTitleText, true);
  title.Font.Size = 14;
  title.Height = Inches(0.3);
  l.PageHeader.Add(title);
  l.PageHeader.Add(Caption("lblClubName", 0, 0.32, 8, w.ReportClubNameText));
  l.PageHeader.Add(Caption("lblSubtitle", 0, 0.5, 8, w.ReportSubtitleText));
  l.PageHeader.Height = Inches(1.2);
  l.PageHeader.Add(RichArea("rtInstructions", 0.75, w.InstructionsText));
  // The blank forms' centred club name is written in by hand.
  if (aBlank) l.PageHeader.Add(Caption("lblCenteredClubName", 2.5, 0.5, 3, ""));
}

// A blank area of ruled lines under a heading.
void AddBlankRows(TReportBand& aBand, const std::string& aName, double aTop, int aRows,
                  const std::vector<std::pair<std::string, double>>& aColumns) {
  double left = 0;
  for (const auto& c : aColumns) {
    aBand.Add(Caption(aName + c.first, left, aTop, c.second - 0.05, c.first, true));
    left += c.second;
  }
  for (int r = 1; r <= aRows; ++r)
    aBand.Add(MakeLine(aName + "Line" + std::to_string(r), 0, Inches(aTop + 0.3 * r), Inches(8)));
}

// The allergies, then " / " and the medical information on one line when
// there is any.
std::string AllergiesText(TDataSet* aMedical) {
  std::string text = Trim(aMedical->FieldByName("Allergies")->AsString());
  const std::string info = Trim(ReplaceLineBreaksWithSpaces(aMedical->FieldByName("Medical_Information")->AsString()));
  if (!info.empty()) text += (text.empty() ? "" : " / ") + info;
  return text;
}

// Whether the clubber has a fee of that category in the current club year.
bool HasFee(ksdb::TKSDBQuery* aNeeds, int aPerson, const char* aCategory) {
  aNeeds->Close();
  aNeeds->ParamByName("vPerson_ID")->SetAsInteger(aPerson);
  aNeeds->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  aNeeds->ParamByName("vFee_Category")->SetAsString(aCategory);
  aNeeds->Open();
  const bool found = !aNeeds->IsEmpty();
  aNeeds->Close();
  return found;
}

}  // namespace

TReportLayout RegistrationFormLayout(TReportRegistrationForm& w, TRegistrationFormKind aKind) {
  TReportLayout l;
  l.TwoPass = true;
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::PageWidth;
  switch (aKind) {
    case TRegistrationFormKind::BlankClubber: {
      l.Name = "BlankClubberForm";
      AddHeader(l, w, true);
      l.Detail.Height = Inches(6);
      l.Detail.Add(Caption("lblHousehold", 0, 0, 4, "Household Name and Address", true));
      AddBlankRows(l.Detail, "Household", 0.2, 3, {{"Name", 4}, {"Address", 4}});
      l.Detail.Add(Caption("lblContacts", 0, 1.4, 4, "Contact Info", true));
      AddBlankRows(l.Detail, "Contact", 1.6, 5, {{"Type", 1.5}, {"Phone / E-mail", 3}, {"Contact Person", 3.5}});
      l.Detail.Add(Caption("lblClubbers", 0, 3.5, 4, "Clubbers", true));
      AddBlankRows(l.Detail, "Clubber", 3.7, 5, {{"First Name", 1.5}, {"Last Name", 1.5}, {"Birth Date", 1},
                                                  {"Grade", 0.7}, {"Gender", 0.7}, {"School Name", 2.6}});
      l.Detail.Add(RichArea("rtTerms", 5.4, w.TermsText));
      break;
    }
    case TRegistrationFormKind::PrefilledClubber: {
      l.Name = "PrefilledClubberForm";
      l.Pipeline = w.qryHousehold;
      AddHeader(l, w, false);
      TReportGroup household;
      household.Name = "grpHousehold";
      household.BreakField = "Household_ID";
      household.NewPage = true;
      l.Groups.push_back(household);
      l.Detail.Height = Inches(2);
      l.Detail.Grows = true;
      l.Detail.Add(Caption("lblConfidential", 6, 0, 2, "- CONFIDENTIAL -", true));
      l.Detail.Add(Text("dbFilingName", 0, 0, 5, "Filing_Name", w.qryHousehold));
      l.Detail.Add(Text("dbAddress", 0, 0.2, 5, "Address_Line1", w.qryHousehold));
      TDataSet* h = w.qryHousehold;
      TReportItem csz = Caption("vCityStateZip", 0, 0.4, 5, "");
      csz.OnGetText = [h](TReportItem&, std::string& text, TReportContext&) {
        text = h->FieldByName("City")->AsString() + ", " + h->FieldByName("State")->AsString() + "  " +
               h->FieldByName("Postal_Code")->AsString();
      };
      l.Detail.Add(csz);
      TReportRegistrationForm* win = &w;
      // The contact lines: the five standard ones and the household's others.
      TReportLayout contacts = Table(w.qryContacts, {{"Type", 1.5}, {"Phone / E-mail", 2.6}, {"", 0.8},
                                                      {"Contact Person", 3.1}},
                                     {"Type", "Display_As", "vPrivate", "Contact_Person"});
      if (TReportItem* number = contacts.Detail.Find("fldDisplay_As")) {
        number->Kind = TReportItemKind::Label;
        number->OnGetText = [win](TReportItem&, std::string& text, TReportContext&) {
          text = win->qryContacts->FieldByName("Display_As")->AsString();
          if (win->qryContacts->FieldByName("IsPrivate")->AsBoolean())
            text = win->cxCheckBoxIncludePrivate->Checked() ? "* " + text : "*";
        };
      }
      if (TReportItem* mark = contacts.Detail.Find("fldvPrivate")) {
        mark->Kind = TReportItemKind::Label;
        mark->OnGetText = [win](TReportItem&, std::string& text, TReportContext&) {
          text = win->qryContacts->FieldByName("IsPrivate")->AsBoolean() ? "(private)" : "";
        };
      }
      l.Detail.Add(MakeSubReport("subContacts", 0, Inches(0.7), Inches(8), contacts));
      TReportLayout clubbers = Table(w.qryClubber,
                                     {{"Register", 0.7}, {"First Name", 1.2}, {"Last Name", 1.2}, {"Grade", 0.5},
                                      {"Gender", 0.6}, {"Club", 1.1}, {"School Name", 1.5}, {"Need Book", 0.6},
                                      {"Need Uniform", 0.6}},
                                     {"vRegister", "First_Name", "Last_Name", "Grade", "Gender", "Club_Name",
                                      "School_Name", "vNeedBook", "vNeedUniform"});
      const auto mark = [&clubbers](const std::string& aField, std::function<bool()> aTicked) {
        if (TReportItem* i = clubbers.Detail.Find("fld" + aField)) {
          i->Kind = TReportItemKind::Label;
          i->OnGetText = [aTicked](TReportItem&, std::string& text, TReportContext&) { text = aTicked() ? "X" : ""; };
        }
      };
      mark("vRegister", [win] { return SameText(win->qryClubber->FieldByName("Registration_Current")->AsString(), "Yes"); });
      mark("vNeedBook", [win] {
        return HasFee(win->qryNeeds, win->qryClubber->FieldByName("Person_ID")->AsInteger(), "Book");
      });
      mark("vNeedUniform", [win] {
        return HasFee(win->qryNeeds, win->qryClubber->FieldByName("Person_ID")->AsInteger(), "Uniform");
      });
      TReportItem clubberList = MakeSubReport("subClubbers", 0, Inches(1.0), Inches(8), clubbers);
      clubberList.ShiftRelativeTo = "subContacts";
      l.Detail.Add(clubberList);
      TReportLayout medicalTable = Table(w.qryClubberMedical, {{"Clubber", 1.4}, {"Doctor", 2.2}, {"Allergies", 4.4}},
                                         {"First_Name", "Doctor_Name_Phone", "vAllergies"});
      if (TReportItem* allergies = medicalTable.Detail.Find("fldvAllergies")) {
        allergies->Kind = TReportItemKind::Label;
        allergies->OnGetText = [win](TReportItem&, std::string& text, TReportContext&) {
          text = AllergiesText(win->qryClubberMedical);
        };
      }
      TReportItem medical = MakeSubReport("subMedical", 0, Inches(1.3), Inches(8), medicalTable);
      medical.ShiftRelativeTo = "subClubbers";
      l.Detail.Add(medical);
      TReportItem terms = RichArea("rtTerms", 1.6, w.TermsText);
      terms.ShiftRelativeTo = "subMedical";
      l.Detail.Add(terms);
      l.Detail.BeforePrint = [win](TReportBand&, TReportContext&) {
        const int household = win->qryHousehold->FieldByName("Household_ID")->AsInteger();
        for (ksdb::TKSDBQuery* q : {win->qryClubber, win->qryClubberMedical, win->qryContacts}) {
          q->Close();
          q->ParamByName("vHousehold_ID")->SetAsInteger(household);
          q->Open();
        }
      };
      break;
    }
    case TRegistrationFormKind::BlankLeader: {
      l.Name = "BlankLeaderForm";
      AddHeader(l, w, true);
      l.Detail.Height = Inches(5.6);
      l.Detail.Add(Caption("lblLeader", 0, 0, 4, "Leader Name and Address", true));
      AddBlankRows(l.Detail, "Leader", 0.2, 3, {{"Name", 4}, {"Address", 4}});
      l.Detail.Add(Caption("lblService", 0, 1.4, 4, "Leadership Service", true));
      AddBlankRows(l.Detail, "Service", 1.6, 5, {{"Club Year", 1.2}, {"Club", 2}, {"Position", 4.8}});
      l.Detail.Add(Caption("lblTraining", 0, 3.3, 4, "Training", true));
      AddBlankRows(l.Detail, "Training", 3.5, 5, {{"Club Year", 1.2}, {"Training", 4.8}, {"Completed", 2}});
      l.Detail.Add(RichArea("rtTerms", 5.2, w.TermsText));
      break;
    }
    case TRegistrationFormKind::PrefilledLeader: {
      l.Name = "PrefilledLeaderForm";
      l.Pipeline = w.qryLeader;
      AddHeader(l, w, false);
      TReportGroup leader;
      leader.Name = "grpLeader";
      leader.BreakField = "Person_ID";
      leader.NewPage = true;
      l.Groups.push_back(leader);
      l.Detail.Height = Inches(1);
      l.Detail.Add(Caption("lblConfidential", 6, 0, 2, "- CONFIDENTIAL -", true));
      l.Detail.Add(Text("dbFilingName", 0, 0, 5, "Filing_Name", w.qryLeader));
      l.Detail.Add(Text("dbAddress", 0, 0.2, 5, "Address_Line1", w.qryLeader));
      l.Detail.Add(RichArea("rtTerms", 0.5, w.TermsText));
      break;
    }
  }
  return l;
}

TReportLayout RegistrationLabelsLayout(TDataSet* aLines) {
  TReportLayout l;
  l.Name = "RegistrationLabels";
  l.Pipeline = aLines;
  l.TwoPass = true;
  l.Page.PaperBin = "Manual Feed (Tray 1)";
  l.Page.TopMargin = Inches(0.5);
  l.Page.BottomMargin = Inches(0.5);
  l.Page.LeftMargin = Inches(0.2);
  l.Page.RightMargin = 0;
  l.Columns = 3;
  l.ColumnWidth = Inches(2.63);
  l.ColumnPositions = {Inches(6.35 / 25.4), Inches(77.724 / 25.4), Inches(147.32 / 25.4)};
  l.Detail.Height = Inches(1);
  const double tops[] = {0.146, 0.323, 0.5, 0.677};
  for (int i = 0; i < 4; ++i) {
    const std::string field = "vLine" + std::to_string(i + 1);
    TReportItem line = Text(field, 0.135, tops[i], 2.35, field, aLines);
    line.Font.Name = "Arial";
    line.Font.Size = 10;
    l.Detail.Add(line);
  }
  return l;
}

}  // namespace ks
