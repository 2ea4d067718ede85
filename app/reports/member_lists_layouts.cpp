// The member lists' layouts, US Letter portrait.
#include "app/foundation/report_item_styles.h"
#include "app/reports/member_lists_report.h"
#include "platform/report/units.h"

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

TReportLayout MedicalListLayout(TDataSet* aMembers, TDataSet* aContacts) {
  TReportLayout l;
  l.Name = "ppReport";
  l.Page.TopMargin = l.Page.BottomMargin = Inches(0.5);
  l.Preview.Maximized = true;
  l.AllowPrintToFile = true;
  l.Pipeline = aMembers;

  TReportBand& h = l.PageHeader;
  h.Name = "ppHeaderBand1";
  h.Height = Inches(1.0);
  const TUnits c = Inches(4.6);
  h.Items = {
      Bold(MakeLabel("ppLabelTitle", 0, 0, Inches(4.5), Inches(0.3), "Medical Listing"), 14),
      MakeLabel("ppLabelSubTitle", 0, Inches(0.32), Inches(4.5), Inches(0.2), ""),
      MakeLabel("ppLabelClubs", 0, Inches(0.52), Inches(4.5), Inches(0.2), ""),
      Centered(Bold(MakeLabel("ppLabelConfidentialTop", Inches(2.0), Inches(0.74), Inches(3.5), Inches(0.2), ""))),
      Bold(MakeLabel("ppLabelChurchName", c, 0, Inches(2.9), Inches(0.2), "")),
      MakeLabel("ppLabelAddressLine1", c, Inches(0.2), Inches(2.9), Inches(0.2), ""),
      MakeLabel("ppLabelCityStatePostal", c, Inches(0.4), Inches(2.9), Inches(0.2), ""),
  };
  for (const char* name : {"ppLabelConfidentialTop"}) h.Find(name)->Font.Name = "Courier New";

  // The household's contacts, one a line.
  TReportLayout contacts;
  contacts.Name = "ppChildReportContacts";
  contacts.Pipeline = aContacts;
  contacts.Detail.Name = "ppDetailBandContact";
  contacts.Detail.Height = Inches(0.18);
  contacts.Detail.Items = {
      MakeDBText("ppDBTextContactType", 0, 0, Inches(1.0), Inches(0.17), "Type"),
      MakeDBText("ppDBTextDisplayAs", Inches(1.05), 0, Inches(1.6), Inches(0.17), "Display_As"),
      MakeDBText("ppDBTextContactPerson", Inches(2.7), 0, Inches(1.3), Inches(0.17), "Contact_Person"),
  };
  for (TReportItem& i : contacts.Detail.Items) i.Font.Size = 8;

  // ---- detail: the member's two regions, kept together
  l.Detail.Name = "ppDetailBand1";
  l.Detail.Height = Inches(1.3);
  l.Detail.Grows = true;
  TReportItem bar = MakeShape("ppShapeBar", 0, 0, kPageWidth, Inches(0.05));
  bar.Brush.Color = clSilver;
  bar.Pen.Style = TPenStyle::psClear;
  const TUnits row = Inches(0.19), high = Inches(0.17);
  TReportItem memo = MakeDBText("ppDBMemoMedical", Inches(4.1), Inches(0.08) + row, Inches(3.4), high, "Medical_Information");
  memo.Kind = TReportItemKind::Memo;
  memo.WordWrap = true;
  TReportItem needs;
  needs.Kind = TReportItemKind::CheckBox;
  needs.Name = "ppCheckBoxSpecialNeeds";
  needs.Left = Inches(4.1);
  needs.Top = Inches(0.08) + 3 * row;
  needs.Width = Inches(0.156);
  needs.Height = Inches(0.177);
  needs.Checked = true;
  TReportItem member;
  member.Kind = TReportItemKind::Region;
  member.Name = "ppRegionMember";
  member.Width = kPageWidth;
  member.Height = Inches(0.9);
  member.KeepTogether = true;
  const TUnits t = Inches(0.08);
  member.Children = {
      bar,
      Bold(MakeDBText("ppDBTextName", 0, t, Inches(2.4), high, "vMemberReportName")),
      MakeLabel("ppLabelGrade", Inches(2.45), t, Inches(0.3), high, "Gr:"),
      MakeDBText("ppDBTextGrade", Inches(2.75), t, Inches(0.3), high, "Grade"),
      MakeDBText("ppDBTextGender", Inches(3.1), t, Inches(0.6), high, "Gender"),
      MakeLabel("ppLabelDob", Inches(3.7), t, Inches(0.35), high, "dob:"),
      MakeDBText("ppDBTextBirthDate", Inches(4.05), t, Inches(0.9), high, "Birth_Date"),
      MakeLabel("ppLabelAgeCaption", Inches(5.0), t, Inches(0.35), high, "age:"),
      MakeDBText("ppDBTextAge", Inches(5.35), t, Inches(0.4), high, "vAge"),
      MakeDBText("ppDBTextParents", 0, t + row, Inches(4.0), high, "Parent_Name"),
      MakeDBText("ppDBTextAddress", 0, t + 2 * row, Inches(4.0), high, "Address_Line1"),
      MakeDBText("ppDBTextCityStateZip", 0, t + 3 * row, Inches(4.0), high, "vCityStateZip"),
      MakeSubReport("ppSubReportContacts", 0, t + 4 * row, Inches(4.0), std::move(contacts)),
      MakeLabel("ppLabelAllergies", Inches(4.1), t, Inches(0.85), high, "Allergic To:"),
      MakeDBText("ppDBTextAllergies", Inches(4.95), t, Inches(2.55), high, "Allergies"),
      memo,
      needs,
      MakeLabel("ppLabelSpecialNeeds", Inches(4.3), Inches(0.08) + 3 * row, Inches(1.0), high, "Special Needs"),
      MakeLabel("ppLabelTetanus", Inches(5.4), Inches(0.08) + 3 * row, Inches(0.95), high, "Tetanus Shot:"),
      MakeDBText("ppDBTextTetanus", Inches(6.35), Inches(0.08) + 3 * row, Inches(1.1), high, "Last_Td_Shot"),
  };
  member.Children[1].Font.Size = 10;
  TReportItem doctors;
  doctors.Kind = TReportItemKind::Region;
  doctors.Name = "ppRegionDoctors";
  doctors.Top = Inches(0.95);
  doctors.Width = kPageWidth;
  doctors.Height = Inches(0.25);
  doctors.KeepTogether = true;
  doctors.ShiftRelativeTo = "ppRegionMember";
  doctors.Children = {
      MakeLabel("ppLabelDoctor", 0, Inches(0.04), Inches(0.6), high, "Doctor:"),
      MakeDBText("ppDBTextDoctor", Inches(0.6), Inches(0.04), Inches(3.1), high, "Doctor_Name_Phone"),
      MakeLabel("ppLabelDentist", Inches(3.8), Inches(0.04), Inches(0.65), high, "Dentist:"),
      MakeDBText("ppDBTextDentist", Inches(4.45), Inches(0.04), Inches(3.05), high, "Dentist_Name_Phone"),
  };
  l.Detail.Items = {std::move(member), std::move(doctors)};
  for (const char* date : {"ppDBTextBirthDate", "ppDBTextTetanus"}) l.Detail.Find(date)->DisplayFormat = "m/d/yyyy";

  l.PageFooter.Name = "ppFooterBand1";
  l.PageFooter.Height = Inches(0.3);
  l.PageFooter.Items = {
      MakeSystemValue("ppSystemVariablePage", 0, Inches(0.08), Inches(1.5), Inches(0.18), TSystemValue::PageNoDesc),
      MakeSystemValue("ppSystemVariableDate", Inches(1.6), Inches(0.08), Inches(2.0), Inches(0.18),
                      TSystemValue::PrintDateTime),
      Centered(Bold(MakeLabel("ppLabelConfidentialBottom", Inches(4.0), Inches(0.08), Inches(3.5), Inches(0.18), ""))),
  };
  l.PageFooter.Find("ppLabelConfidentialBottom")->Font.Name = "Courier New";
  return l;
}

TReportLayout PhotoListLayout(TDataSet* aMembers, TDataSet* aPhones, TDataSet* aPhotos) {
  TReportLayout l;
  l.Name = "ppReport";
  l.Page.TopMargin = l.Page.BottomMargin = Inches(0.5);
  l.Preview.Maximized = true;
  l.AllowPrintToFile = true;
  l.Pipeline = aMembers;
  l.Columns = 2;
  l.ColumnWidth = Millimetres(95.25);

  TReportBand& h = l.PageHeader;
  h.Name = "ppHeaderBand1";
  h.Height = Inches(1.0);
  const TUnits c = Inches(4.6);
  h.Items = {
      Bold(MakeLabel("ppLabelTitle", 0, 0, Inches(4.5), Inches(0.3), "Member List with Photos"), 14),
      MakeLabel("ppLabelClubs", 0, Inches(0.32), Inches(4.5), Inches(0.2), ""),
      MakeLabel("ppLabelSubTitle", 0, Inches(0.52), Inches(4.5), Inches(0.2), ""),
      Centered(Bold(MakeLabel("ppLabelConfidentialTop", Inches(2.0), Inches(0.74), Inches(3.5), Inches(0.2), ""))),
      Bold(MakeLabel("ppLabelChurchName", c, 0, Inches(2.9), Inches(0.2), "")),
      MakeLabel("ppLabelAddressLine1", c, Inches(0.2), Inches(2.9), Inches(0.2), ""),
      MakeLabel("ppLabelCityStatePostal", c, Inches(0.4), Inches(2.9), Inches(0.2), ""),
  };
  h.Find("ppLabelConfidentialTop")->Font.Name = "Courier New";

  // Up to four of the household's phones, the primary first.
  TReportLayout phones;
  phones.Name = "ppChildReportPhones";
  phones.Pipeline = aPhones;
  phones.Detail.Name = "ppDetailBandPhone";
  phones.Detail.Height = Millimetres(4.1);
  phones.Detail.Items = {
      MakeDBText("ppDBTextPhone", 0, 0, Millimetres(26), Millimetres(3.8), "Display_As"),
      MakeDBText("ppDBTextPhoneType", Millimetres(27), 0, Millimetres(17), Millimetres(3.8), "Type"),
      MakeDBText("ppDBTextPhoneContact", Millimetres(45), 0, Millimetres(18), Millimetres(3.8), "Contact_Person"),
  };
  for (TReportItem& i : phones.Detail.Items) {
    i.Font.Size = 7;
    // A long text is cut at its box: the card beside it starts right after.
    i.OnGetText = [](TReportItem& item, std::string& text, TReportContext&) {
      while (!text.empty() && TextWidthUnits(item.Font, text) > item.Width) text.pop_back();
    };
  }

  // ---- detail: one card
  l.Detail.Name = "ppDetailBand1";
  l.Detail.Height = Millimetres(45.085);
  const TUnits left = Millimetres(31), width = Millimetres(63), line = Millimetres(4);
  TReportItem frame = MakeShape("ppShapePhotoFrame", Millimetres(1), Millimetres(1), Millimetres(28.6), Millimetres(36.5));
  frame.Brush.Style = TBrushStyle::bsClear;
  TReportItem photo;
  photo.Kind = TReportItemKind::DBImage;
  photo.Name = "ppDBImagePhoto";
  photo.Left = Millimetres(1);
  photo.Top = Millimetres(1);
  photo.Width = Millimetres(28.6);
  photo.Height = Millimetres(36.5);
  photo.Pipeline = aPhotos;
  photo.DataField = "Image";
  photo.KeepProportions = true;
  photo.Center = true;
  TReportItem phoneArea = MakeSubReport("ppSubReportPhones", left, Millimetres(26), width, std::move(phones));
  phoneArea.Height = Millimetres(16.4);
  phoneArea.Grows = false;
  l.Detail.Items = {
      frame,
      photo,
      Bold(MakeDBText("ppDBTextName", left, Millimetres(1), width, line, "vMemberReportName"), 9),
      MakeLabel("ppLabelLine1", left, Millimetres(5.5), width, line, ""),
      MakeLabel("ppLabelLine2", left, Millimetres(9.5), width, line, ""),
      MakeLabel("ppLabelParent", left, Millimetres(13.5), Millimetres(11), line, "Parent:"),
      MakeLabel("ppLabelLine3", left + Millimetres(11), Millimetres(13.5), width - Millimetres(11), line, ""),
      MakeLabel("ppLabelLine4", left, Millimetres(17.5), width, line, ""),
      MakeLabel("ppLabelLine5", left, Millimetres(21.5), width, line, ""),
      std::move(phoneArea),
  };
  for (TReportItem& i : l.Detail.Items)
    if (i.Kind == TReportItemKind::Label) i.Font.Size = 8;

  // ---- groups: the constant one, then each choice on its own pages
  TReportGroup none;
  none.Name = none.BreakField = "vStaticValue";
  l.Groups.push_back(none);
  for (const char* field : {"Club_Name", "Grade", "Team_Color", "Team_Name", "Leader_Name"}) {
    TReportGroup g;
    g.Name = g.BreakField = field;
    g.NewPage = true;
    l.Groups.push_back(g);
  }

  l.PageFooter.Name = "ppFooterBand1";
  l.PageFooter.Height = Inches(0.35);
  l.PageFooter.Items = {
      MakeLine("ppLineFooter", 0, Inches(0.02), kPageWidth),
      MakeSystemValue("ppSystemVariableDate", 0, Inches(0.1), Inches(2.0), Inches(0.18), TSystemValue::PrintDateTime),
      MakeLabel("ppLabelFilter", Inches(2.1), Inches(0.1), Inches(1.8), Inches(0.18), ""),
      Centered(Bold(MakeLabel("ppLabelConfidentialBottom", Inches(3.9), Inches(0.1), Inches(2.4), Inches(0.18), ""))),
      MakeSystemValue("ppSystemVariablePage", Inches(6.3), Inches(0.1), Inches(1.2), Inches(0.18), TSystemValue::PageNoDesc),
  };
  l.PageFooter.Find("ppLabelConfidentialBottom")->Font.Name = "Courier New";
  return l;
}

}  // namespace ks
