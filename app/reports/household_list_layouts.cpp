// The household list's layout: Letter portrait; the confidential text at
// the top and bottom of every page; per household a region kept together
// with its name, parents, address and family church on the left, its
// public contacts on the right and its members below, then a silver bar.
#include "app/foundation/report_item_styles.h"
#include "app/reports/household_list_reports.h"

namespace ks {

namespace household_list_layout_detail {

constexpr TUnits kWidth = Inches(8);
constexpr TUnits kRow = Inches(0.18);
constexpr TUnits kContactsLeft = Inches(4.2);
// The members start at least this far below the household's top.
constexpr TUnits kMembersTop = Inches(0.8125);

TReportItem Small(TReportItem aItem) {
  aItem.Font.Size = 8;
  return aItem;
}

TReportLayout Contacts(TDataSet* aContacts) {
  TReportLayout sub;
  sub.Name = "ppChildReportContacts";
  sub.Pipeline = aContacts;
  sub.Detail.Name = "ppDetailBandContacts";
  sub.Detail.Height = kRow;
  sub.Detail.Items = {
      Small(MakeDBText("ppDBTextType", 0, Inches(0.01), Inches(0.9), Inches(0.16), "Type")),
      Small(MakeDBText("ppDBTextDisplayAs", Inches(0.95), Inches(0.01), Inches(1.7), Inches(0.16), "Display_As")),
      Small(MakeDBText("ppDBTextContactPerson", Inches(2.7), Inches(0.01), Inches(1.1), Inches(0.16), "Contact_Person")),
  };
  return sub;
}

TReportLayout Members(TDataSet* aMembers) {
  TReportLayout sub;
  sub.Name = "ppChildReportMembers";
  sub.Pipeline = aMembers;
  sub.Detail.Name = "ppDetailBandMembers";
  sub.Detail.Height = kRow;
  sub.Detail.Items = {
      Small(MakeDBText("ppDBTextMemberName", 0, Inches(0.01), Inches(1.9), Inches(0.16), "vMemberReportName")),
      Small(MakeDBText("ppDBTextStatusClub", Inches(1.95), Inches(0.01), Inches(2.0), Inches(0.16), "vStatusClubNameMemberType")),
      Small(MakeDBText("ppDBTextGender", Inches(4.0), Inches(0.01), Inches(0.55), Inches(0.16), "Gender")),
      Small(MakeDBText("ppDBTextGrade", Inches(4.6), Inches(0.01), Inches(0.7), Inches(0.16), "vGrade")),
      Small(MakeDBText("ppDBTextDob", Inches(5.35), Inches(0.01), Inches(0.3), Inches(0.16), "vDob")),
      Small(MakeDBText("ppDBTextBirthDate", Inches(5.65), Inches(0.01), Inches(0.7), Inches(0.16), "vBirthDate")),
      Small(MakeDBText("ppDBTextAge", Inches(6.4), Inches(0.01), Inches(0.6), Inches(0.16), "vAge")),
      Small(MakeDBText("ppDBTextExternalID", Inches(7.05), Inches(0.01), Inches(0.7), Inches(0.16), "vExternalID")),
  };
  return sub;
}

TReportLayout Build(TDataSet* aHouseholds, TDataSet* aMembers, TDataSet* aContacts) {
  TReportLayout l;
  l.Name = "ppReport";
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::PageWidth;
  l.AllowPrintToFile = true;
  l.Pipeline = aHouseholds;

  const TUnits c = Inches(4.6);
  l.Title.Name = "ppTitleBand1";
  l.Title.Height = Inches(0.7);
  l.Title.Items = {
      Bold(MakeLabel("ppLabelTitle", 0, 0, Inches(4.5), Inches(0.3), "Household List - Contact Information"), 14),
      Bold(MakeLabel("ppLabelSubTitle", 0, Inches(0.32), Inches(4.5), Inches(0.2), "")),
      Bold(MakeLabel("ppLabelChurchName", c, 0, Inches(3.4), Inches(0.2), "")),
      MakeLabel("ppLabelAddressLine1", c, Inches(0.2), Inches(3.4), Inches(0.2), ""),
      MakeLabel("ppLabelCityStatePostal", c, Inches(0.4), Inches(3.4), Inches(0.2), ""),
  };

  TReportBand& h = l.PageHeader;
  h.Name = "ppHeaderBand1";
  h.Height = Inches(0.55);
  h.Items = {
      Centered(Bold(MakeLabel("ppLabelConfidentialTop", 0, 0, kWidth, Inches(0.2), ""))),
      Bold(MakeLabel("ppLabelHouseholdCaption", 0, Inches(0.28), Inches(3), Inches(0.2), "Household Name and Address")),
      Bold(MakeLabel("ppLabelContactCaption", kContactsLeft, Inches(0.28), Inches(2), Inches(0.2), "Contact Info")),
      MakeLine("ppLineHeader", 0, Inches(0.5), kWidth),
  };

  TReportItem region;
  region.Kind = TReportItemKind::Region;
  region.Name = "ppRegionHousehold";
  region.Width = kWidth;
  region.Height = kMembersTop;
  region.KeepTogether = true;
  TReportItem members = MakeSubReport("ppSubReportMembers", Inches(0.3), kMembersTop, kWidth - Inches(0.3), Members(aMembers));
  members.ShiftRelativeTo = "ppSubReportContacts";
  region.Children = {
      Bold(MakeDBText("ppDBTextHouseholdName", 0, Inches(0.02), Inches(4), Inches(0.18), "vHouseholdReportName")),
      MakeDBText("ppDBTextParentName", 0, Inches(0.2), Inches(4), Inches(0.18), "Parent_Name"),
      MakeDBText("ppDBTextAddress", 0, Inches(0.38), Inches(4), Inches(0.18), "Address_Line1"),
      MakeDBText("ppDBTextCityStateZip", 0, Inches(0.56), Inches(4), Inches(0.18), "vCityStateZip"),
      MakeSubReport("ppSubReportContacts", kContactsLeft, Inches(0.02), kWidth - kContactsLeft, Contacts(aContacts)),
      std::move(members),
  };
  // "Family Church:" beside the city line's right.
  region.Children.push_back(MakeLabel("ppLabelFamilyChurch", Inches(2.2), Inches(0.2), Inches(0.95), Inches(0.18), "Family Church:"));
  region.Children.push_back(MakeDBText("ppDBTextFamilyChurch", Inches(2.2), Inches(0.38), Inches(1.9), Inches(0.18), "Church_Name"));
  l.Detail.Name = "ppDetailBand1";
  l.Detail.Height = kMembersTop;
  l.Detail.Grows = true;
  l.Detail.Items = {std::move(region)};

  TReportGroup g;
  g.Name = "Household_ID";
  g.BreakField = "Household_ID";
  g.KeepTogether = true;
  g.Header.Name = "ppGroupHeaderBand2";
  g.Footer.Name = "ppGroupFooterBand2";
  g.Footer.Height = Inches(0.14);
  TReportItem bar = MakeShape("ppShapeBar", 0, Inches(0.03), kWidth, Inches(0.06));
  bar.Brush.Color = clSilver;
  bar.Pen.Style = TPenStyle::psClear;
  g.Footer.Items = {bar};
  l.Groups.push_back(g);

  l.PageFooter.Name = "ppFooterBand1";
  l.PageFooter.Height = Inches(0.5);
  l.PageFooter.Items = {
      Centered(Bold(MakeLabel("ppLabelConfidentialBottom", 0, Inches(0.04), kWidth, Inches(0.2), ""))),
      MakeSystemValue("ppSystemVariableDate", 0, Inches(0.28), Inches(2.5), Inches(0.18), TSystemValue::PrintDateTime),
      Right(MakeSystemValue("ppSystemVariablePage", Inches(5.5), Inches(0.28), Inches(2.5), Inches(0.18),
                            TSystemValue::PageNoDesc)),
  };
  return l;
}

TReportLayout IDMembers(TDataSet* aMembers) {
  TReportLayout sub;
  sub.Name = "ppChildReportMembers";
  sub.Pipeline = aMembers;
  sub.Detail.Name = "ppDetailBandMembers";
  sub.Detail.Height = Inches(0.26);
  TReportItem square = MakeShape("ppShapeSquare", Inches(3.3), Inches(0.04), Inches(0.16), Inches(0.16));
  sub.Detail.Items = {
      MakeDBText("ppDBTextMemberID", 0, Inches(0.05), Inches(0.55), Inches(0.16), "External_ID"),
      MakeDBText("ppDBTextMemberName", Inches(0.6), Inches(0.05), Inches(1.45), Inches(0.16), "vMemberReportName"),
      MakeDBText("ppDBTextClubName", Inches(2.1), Inches(0.05), Inches(1.0), Inches(0.16), "Club_Name"),
      MakeLine("ppLineSignature", Inches(3.15), Inches(0.22), Inches(1.55)),
      square,
  };
  for (TReportItem& i : sub.Detail.Items) i.Font.Size = 8;
  return sub;
}

TReportLayout BuildIDList(TDataSet* aHouseholds, TDataSet* aMembers) {
  TReportLayout l;
  l.Name = "ppReport";
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::PageWidth;
  l.AllowPrintToFile = true;
  l.Pipeline = aHouseholds;
  const TUnits c = Inches(4.6);
  constexpr TUnits kMembersLeft = Inches(3.3);
  l.Title.Name = "ppTitleBand1";
  l.Title.Height = Inches(0.75);
  l.Title.Items = {
      Bold(MakeLabel("ppLabelTitle", 0, 0, Inches(4.5), Inches(0.3), "Household and Member ID List"), 14),
      Bold(MakeLabel("ppLabelSubTitle", 0, Inches(0.32), Inches(4.5), Inches(0.2), "")),
      MakeLabel("ppLabelSubTitle2", 0, Inches(0.52), Inches(4.5), Inches(0.2), ""),
      Bold(MakeLabel("ppLabelChurchName", c, 0, Inches(3.4), Inches(0.2), "")),
      MakeLabel("ppLabelAddressLine1", c, Inches(0.2), Inches(3.4), Inches(0.2), ""),
      MakeLabel("ppLabelCityStatePostal", c, Inches(0.4), Inches(3.4), Inches(0.2), ""),
  };
  TReportBand& h = l.PageHeader;
  h.Name = "ppHeaderBand1";
  h.Height = Inches(0.72);
  h.Items = {
      Centered(Bold(MakeLabel("ppLabelConfidentialTop", 0, 0, kWidth, Inches(0.2), ""))),
      Bold(MakeLabel("ppLabelHouseholdID", 0, Inches(0.28), Inches(0.55), Inches(0.2), "ID")),
      Bold(MakeLabel("ppLabelHouseholdName", Inches(0.6), Inches(0.28), Inches(2.6), Inches(0.2), "Household Name / Parents & Others")),
      Bold(MakeLabel("ppLabelMemberID", kMembersLeft, Inches(0.28), Inches(0.55), Inches(0.2), "ID")),
      Bold(MakeLabel("ppLabelMemberName", kMembersLeft + Inches(0.6), Inches(0.28), Inches(2.0), Inches(0.2), "Members Name and Club")),
      Bold(MakeLabel("ppLabelHeading", kMembersLeft + Inches(3.15), Inches(0.28), Inches(1.55), Inches(0.2), "")),
      MakeLabel("ppLabelPickup", Inches(0.6), Inches(0.46), Inches(2.6), Inches(0.2), "Authorized to Pick Up the Children"),
      MakeLine("ppLineHeader", 0, Inches(0.68), kWidth),
  };
  TReportItem shading = MakeShape("ppShapeShading", 0, 0, kWidth, Inches(0.6));
  shading.Pen.Style = TPenStyle::psClear;
  shading.StretchWithParent = true;
  shading.Visible = false;
  TReportItem members = MakeSubReport("ppSubReportMembers", kMembersLeft, 0, kWidth - kMembersLeft, IDMembers(aMembers));
  members.KeepTogether = true;
  TReportItem pickup = MakeDBText("ppDBTextPickup", Inches(0.6), Inches(0.4), Inches(2.6), Inches(0.18), "Non_Parent_Pickup");
  pickup.WordWrap = true;
  l.Detail.Name = "ppDetailBand1";
  l.Detail.Height = Inches(0.6);
  l.Detail.Grows = true;
  l.Detail.Items = {
      shading,
      MakeDBText("ppDBTextHouseholdID", 0, Inches(0.05), Inches(0.55), Inches(0.18), "External_ID"),
      Bold(MakeDBText("ppDBTextFilingName", Inches(0.6), Inches(0.05), Inches(2.6), Inches(0.18), "Filing_Name")),
      MakeDBText("ppDBTextParentName", Inches(0.6), Inches(0.22), Inches(2.6), Inches(0.18), "Parent_Name"),
      pickup,
      std::move(members),
  };
  TReportGroup g;
  g.Name = "Household_ID";
  g.BreakField = "Household_ID";
  g.KeepTogether = true;
  g.Header.Name = "ppGroupHeaderBand1";
  g.Footer.Name = "ppGroupFooterBand1";
  l.Groups.push_back(g);
  l.PageFooter.Name = "ppFooterBand1";
  l.PageFooter.Height = Inches(0.5);
  l.PageFooter.Items = {
      Centered(Bold(MakeLabel("ppLabelConfidentialBottom", 0, Inches(0.04), kWidth, Inches(0.2), ""))),
      MakeSystemValue("ppSystemVariableDate", 0, Inches(0.28), Inches(2.5), Inches(0.18), TSystemValue::PrintDateTime),
      Right(MakeSystemValue("ppSystemVariablePage", Inches(5.5), Inches(0.28), Inches(2.5), Inches(0.18),
                            TSystemValue::PageNoDesc)),
  };
  return l;
}

}  // namespace household_list_layout_detail

TReportLayout HouseholdListLayout(TDataSet* aHouseholds, TDataSet* aMembers, TDataSet* aContacts) {
  return household_list_layout_detail::Build(aHouseholds, aMembers, aContacts);
}

TReportLayout HouseholdIDListLayout(TDataSet* aHouseholds, TDataSet* aMembers) {
  return household_list_layout_detail::BuildIDList(aHouseholds, aMembers);
}

}  // namespace ks
