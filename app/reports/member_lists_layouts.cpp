// The member lists' layouts, US Letter portrait.
#include "app/foundation/report_item_styles.h"
#include "app/reports/member_lists_report.h"

namespace ks {

namespace {

constexpr TUnits kPageWidth = Inches(7.5);

}  // namespace

TReportLayout BirthdayListLayout(TDataSet* aMembers) {
  TReportLayout l;
  l.Name = "ppReport";
  l.Page.TopMargin = l.Page.BottomMargin = Inches(0.5);
  l.Preview.Maximized = true;
  l.AllowPrintToFile = true;
  l.Pipeline = aMembers;

  // ---- columns
  constexpr TUnits kName = 0, kBirth = Inches(2.0), kAge = Inches(2.85), kClub = Inches(3.95), kAddress = Inches(5.15),
                   kGender = Inches(7.0);

  // ---- title and page header
  TReportBand& h = l.PageHeader;
  h.Name = "ppHeaderBand1";
  h.Height = Inches(1.2);
  const TUnits c = Inches(4.6);  // the church's block
  h.Items = {
      Bold(MakeLabel("ppLabelTitle", 0, 0, Inches(4.5), Inches(0.3), "Birthday List"), 14),
      MakeLabel("ppLabelClubSubTitle", 0, Inches(0.32), Inches(4.5), Inches(0.2), ""),
      MakeLabel("ppLabelMemberSubTitle", 0, Inches(0.52), Inches(4.5), Inches(0.2), ""),
      Bold(MakeLabel("ppLabelChurchName", c, 0, Inches(2.9), Inches(0.2), "")),
      MakeLabel("ppLabelAddressLine1", c, Inches(0.2), Inches(2.9), Inches(0.2), ""),
      MakeLabel("ppLabelCityStatePostal", c, Inches(0.4), Inches(2.9), Inches(0.2), ""),
      Bold(MakeLabel("ppLabelName", kName, Inches(0.92), Inches(1.9), Inches(0.2), "Name")),
      Bold(MakeLabel("ppLabelBirthDate", kBirth, Inches(0.92), Inches(0.8), Inches(0.2), "Birth Date")),
      Bold(MakeLabel("ppLabelAge", kAge, Inches(0.92), Inches(1.0), Inches(0.2), "Age")),
      Bold(MakeLabel("ppLabelClub", kClub, Inches(0.92), Inches(1.1), Inches(0.2), "Club")),
      Bold(MakeLabel("ppLabelAddress", kAddress, Inches(0.92), Inches(1.8), Inches(0.2), "Address")),
      Bold(MakeLabel("ppLabelGender", kGender, Inches(0.92), Inches(0.5), Inches(0.2), "Gender")),
      MakeLine("ppLineHeader", 0, Inches(1.14), kPageWidth),
  };

  // ---- detail: one member on two lines
  l.Detail.Name = "ppDetailBand1";
  l.Detail.Height = Inches(0.42);
  TReportItem shading = MakeShape("ppShapeShading", 0, 0, kPageWidth, Inches(0.42));
  shading.Pen.Style = TPenStyle::psClear;
  shading.Visible = false;
  const TUnits top = Inches(0.02), second = Inches(0.21), high = Inches(0.18);
  l.Detail.Items = {
      shading,
      MakeDBText("ppDBTextName", kName, top, Inches(1.95), high, "vMemberReportName"),
      MakeDBText("ppDBTextPronunciation", kName, second, Inches(1.95), high, "vPronounced"),
      MakeDBText("ppDBTextBirthDate", kBirth, top, Inches(0.8), high, "vBirthDateText"),
      MakeDBText("ppDBTextWeekDay", kBirth, second, Inches(0.8), high, "vWeekDay"),
      MakeDBText("ppDBTextAgeText", kAge, top, Inches(1.05), high, "vAgeText"),
      MakeDBText("ppDBTextClubName", kClub, top, Inches(1.15), high, "Club_Name"),
      MakeDBText("ppDBTextTeamName", kClub, second, Inches(1.15), high, "Team_Name"),
      MakeDBText("ppDBTextAddress", kAddress, top, Inches(1.8), high, "Address_Line1"),
      MakeDBText("ppDBTextCityStateZip", kAddress, second, Inches(1.8), high, "vCityStateZip"),
      MakeDBText("ppDBTextGender", kGender, top, Inches(0.5), high, "Gender"),
  };
  l.Detail.Find("ppDBTextPronunciation")->Font.Size = 8;

  // ---- footer
  l.PageFooter.Name = "ppFooterBand1";
  l.PageFooter.Height = Inches(0.3);
  l.PageFooter.Items = {
      MakeSystemValue("ppSystemVariableDate", 0, Inches(0.08), Inches(2.5), Inches(0.18), TSystemValue::PrintDateTime),
      MakeLabel("ppLabelFilter", Inches(2.6), Inches(0.08), Inches(3.0), Inches(0.18), ""),
      MakeSystemValue("ppSystemVariablePage", Inches(6.0), Inches(0.08), Inches(1.5), Inches(0.18),
                      TSystemValue::PageNoDesc),
  };
  return l;
}

}  // namespace ks
