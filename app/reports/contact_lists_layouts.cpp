// The contact rosters' layouts, portrait Letter: a page header with the
// title, the church, the subtitle, the column captions and the confidential
// caption; each member one region kept together and ended by a rule; the
// household's public contacts in a sub-report; each group on a new page.
#include "app/foundation/report_item_styles.h"
#include "app/reports/contact_lists_report.h"
#include "platform/data/dataset.h"
#include "platform/data/fields.h"
#include "app/main/member_lookups.h"
#include "platform/runtime/datetime.h"

namespace ks {

namespace contact_layouts {

constexpr TUnits kWidth = Inches(8.0);
constexpr TUnits kRow = Inches(0.19);
constexpr TUnits kSecondLeft = Inches(2.9), kContactsLeft = Inches(4.75);
constexpr TUnits kCaptionTop = Inches(1.15);

std::string FieldText(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet == nullptr || !aDataSet->Active() || aDataSet->IsEmpty() ? nullptr : aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

void Header(TReportLayout& l, const std::string& aTitle, const std::vector<std::pair<TUnits, std::string>>& aCaptions) {
  TReportBand& h = l.PageHeader;
  h.Name = "ppHeaderBand1";
  h.Height = Inches(1.42);
  const TUnits c = Inches(4.6);
  h.Items = {
      Bold(MakeLabel("ppLabelTitle", 0, 0, Inches(4.5), Inches(0.3), aTitle), 14),
      Right(Bold(MakeLabel("ppLabelChurchName", c, 0, Inches(3.4), kRow, ""))),
      Right(MakeLabel("ppLabelAddressLine1", c, Inches(0.2), Inches(3.4), kRow, "")),
      Right(MakeLabel("ppLabelCityStatePostal", c, Inches(0.4), Inches(3.4), kRow, "")),
      Bold(MakeLabel("ppLabelSubTitle", 0, Inches(0.36), Inches(4.5), kRow, "")),
      MakeLabel("ppLabelStatus", 0, Inches(0.58), Inches(4.5), kRow, ""),
      Centered(Bold(MakeLabel("ppLabelConfidentialHeader", Inches(2), Inches(0.84), Inches(4), kRow, "- CONFIDENTIAL -"))),
      MakeLine("ppLineHeader", 0, Inches(1.08), kWidth),
  };
  int i = 0;
  for (const auto& [left, caption] : aCaptions)
    h.Items.push_back(Bold(MakeLabel("ppLabelCaption" + std::to_string(++i), left, kCaptionTop, Inches(2.5), kRow, caption)));
}

void Footer(TReportLayout& l) {
  l.PageFooter.Name = "ppFooterBand1";
  l.PageFooter.Height = Inches(0.32);
  l.PageFooter.Items = {
      MakeLine("ppLineFooter", 0, 0, kWidth),
      MakeSystemValue("ppSystemVariableDate", 0, Inches(0.08), Inches(2.5), Inches(0.18), TSystemValue::PrintDateTime),
      Centered(Bold(MakeLabel("ppLabelConfidentialFooter", Inches(2.5), Inches(0.08), Inches(3), Inches(0.18),
                              "- CONFIDENTIAL -"))),
      Right(MakeSystemValue("ppSystemVariablePage", Inches(5.5), Inches(0.08), Inches(2.5), Inches(0.18),
                            TSystemValue::PageNoDesc)),
  };
}

TReportLayout Base(std::string aName, TDataSet* aPipeline) {
  TReportLayout l;
  l.Name = std::move(aName);
  l.Page.TopMargin = l.Page.BottomMargin = Inches(0.4);
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::PageWidth;
  l.AllowPrintToFile = true;
  l.Pipeline = aPipeline;
  return l;
}

TReportItem Text(std::string name, TUnits left, TUnits top, TUnits width, std::string field, TDataSet* pipe = nullptr) {
  TReportItem t = MakeDBText(std::move(name), left, top, width, kRow, std::move(field));
  t.Pipeline = pipe;
  return t;
}

// The household's city line.
TReportItem CityLine(TUnits left, TUnits top, TDataSet* aHouseholds) {
  TReportItem t = MakeLabel("ppLabelCityStateZip", left, top, Inches(1.8), kRow, "");
  t.OnGetText = [aHouseholds](TReportItem&, std::string& text, TReportContext&) {
    const std::string city = FieldText(aHouseholds, "City");
    text = city.empty() && FieldText(aHouseholds, "State").empty()
               ? std::string()
               : city + ", " + FieldText(aHouseholds, "State") + " " + FieldText(aHouseholds, "Postal_Code");
  };
  return t;
}

TReportItem NameText(TUnits width) {
  TReportItem t = Bold(MakeLabel("ppLabelMemberName", 0, Inches(0.04), width, kRow, ""));
  t.OnGetText = [](TReportItem&, std::string& text, TReportContext& ctx) { text = MemberReportName(ctx.Pipeline); };
  return t;
}

TReportItem Contacts(TDataSet* aContacts, TUnits top) {
  TReportLayout sub;
  sub.Name = "ppChildReportContacts";
  sub.Pipeline = aContacts;
  sub.Detail.Name = "ppDetailBandContacts";
  sub.Detail.Height = kRow;
  TReportItem person = Text("ppDBTextContactPerson", Inches(2.35), 0, Inches(0.9), "Contact_Person");
  person.Font.Size = 7;
  TReportItem type = Text("ppDBTextContactType", 0, 0, Inches(0.8), "Type");
  TReportItem shown = Text("ppDBTextDisplayAs", Inches(0.82), 0, Inches(1.5), "Display_As");
  type.Font.Size = shown.Font.Size = 9;
  sub.Detail.Items = {std::move(type), std::move(shown), std::move(person)};
  TReportItem s = MakeSubReport("ppSubReportContacts", kContactsLeft, top, kWidth - kContactsLeft, std::move(sub));
  s.KeepTogether = true;
  return s;
}

TReportItem Member(std::vector<TReportItem> aChildren, TUnits aHeight) {
  TReportItem r;
  r.Kind = TReportItemKind::Region;
  r.Name = "ppRegionMember";
  r.Width = kWidth;
  r.Height = aHeight;
  r.KeepTogether = true;
  r.Children = std::move(aChildren);
  return r;
}

// The rule below the member's region, wherever the region ends.
TReportItem Rule(TUnits aRegionHeight) {
  TReportItem line = MakeLine("ppLineMember", 0, aRegionHeight + Inches(0.03), kWidth);
  line.ShiftRelativeTo = "ppRegionMember";
  return line;
}

TReportGroup PageGroup(const std::string& aField) {
  TReportGroup g;
  g.Name = aField;
  g.BreakField = aField;
  g.NewPage = true;
  g.Header.Name = "ppGroupHeaderBand" + aField;
  g.Footer.Name = "ppGroupFooterBand" + aField;
  return g;
}

TReportLayout ClubberLayout(TDataSet* aClubbers, TDataSet* aHouseholds, TDataSet* aContacts) {
  TReportLayout l = Base("ppReport", aClubbers);
  Header(l, "Clubber List - Contact Information",
         {{0, "Clubber Info"}, {kSecondLeft, "Parents / Guardian"}, {kContactsLeft, "Household Contact Info"}});

  TReportItem birth = Text("ppDBTextBirthDate", Inches(1.22), Inches(0.24), Inches(0.85), "Birth_Date");
  birth.DisplayFormat = "m/d/yyyy";
  TReportItem age = MakeLabel("ppLabelAgeValue", Inches(2.45), Inches(0.24), Inches(0.4), kRow, "");
  age.OnGetText = [](TReportItem&, std::string& text, TReportContext& ctx) {
    TField* f = ctx.Pipeline == nullptr ? nullptr : ctx.Pipeline->FindField("Birth_Date");
    text = f == nullptr || f->IsNull() || f->AsDateTime() <= 0 ? std::string()
                                                               : std::to_string(TMemberLookups::Age(f->AsDateTime()));
  };
  TReportItem ageCaption = MakeLabel("ppLabelAge", Inches(2.1), Inches(0.24), Inches(0.35), kRow, "Age");
  ageCaption.OnPrint = [](TReportItem& item, TReportContext& ctx) {
    TField* f = ctx.Pipeline == nullptr ? nullptr : ctx.Pipeline->FindField("Birth_Date");
    item.Visible = f != nullptr && !f->IsNull() && f->AsDateTime() > 0;
  };
  // "Leader:" only with a leader.
  const auto withLeader = [](TReportItem& item, TReportContext& ctx) {
    item.Visible = !FieldText(ctx.Pipeline, "Leader_Name").empty();
  };
  TReportItem leaderCaption = MakeLabel("ppLabelLeader", Inches(1.3), Inches(0.44), Inches(0.5), kRow, "Leader:");
  leaderCaption.OnPrint = withLeader;
  TReportItem leader = Text("ppDBTextLeaderName", Inches(1.8), Inches(0.44), Inches(1.05), "Leader_Name");
  leader.OnPrint = withLeader;
  TReportItem guest = MakeLabel("ppLabelGuestOf", 0, Inches(0.64), Inches(2.85), kRow, "");
  guest.OnGetText = [](TReportItem&, std::string& text, TReportContext& ctx) {
    TField* date = ctx.Pipeline == nullptr ? nullptr : ctx.Pipeline->FindField("Date_Visited");
    const std::string when = date == nullptr || date->IsNull() ? std::string() : DateToStr(date->AsDateTime());
    text = "Guest of: " + FieldText(ctx.Pipeline, "Brought_By_Name") + " on " + when;
  };
  guest.Font.Size = 9;
  constexpr TUnits kRegion = Inches(0.86);
  l.Detail.Name = "ppDetailBand1";
  l.Detail.Height = kRegion + Inches(0.06);
  l.Detail.Grows = true;
  l.Detail.Items = {
      Member({NameText(Inches(2.8)),
              MakeLabel("ppLabelGr", 0, Inches(0.24), Inches(0.25), kRow, "Gr:"),
              Text("ppDBTextGrade", Inches(0.27), Inches(0.24), Inches(0.3), "Grade"),
              Text("ppDBTextGender", Inches(0.6), Inches(0.24), Inches(0.6), "Gender"),
              std::move(birth), std::move(ageCaption), std::move(age),
              Text("ppDBTextClubName", 0, Inches(0.44), Inches(1.25), "Club_Name"),
              std::move(leaderCaption), std::move(leader), std::move(guest),
              Text("ppDBTextParentName", kSecondLeft, Inches(0.04), Inches(1.8), "Parent_Name", aHouseholds),
              Text("ppDBTextAddressLine1", kSecondLeft, Inches(0.24), Inches(1.8), "Address_Line1", aHouseholds),
              CityLine(kSecondLeft, Inches(0.44), aHouseholds), Contacts(aContacts, Inches(0.04))},
             kRegion),
      Rule(kRegion),
  };
  for (const char* field : {"Current_Club_Year", "Grade", "Team_Color", "Team_Name", "Leader_Name"})
    l.Groups.push_back(PageGroup(field));
  Footer(l);
  return l;
}

TReportLayout LeaderLayout(TDataSet* aLeaders, TDataSet* aHouseholds, TDataSet* aContacts, TDataSet* aRoles) {
  TReportLayout l = Base("ppReport", aLeaders);
  Header(l, "Leader List - Contact Information",
         {{0, "Leader"}, {kSecondLeft, "Mailing Name and Address"}, {kContactsLeft, "Contact Info"}});

  TReportLayout roles;
  roles.Name = "ppChildReportRoles";
  roles.Pipeline = aRoles;
  roles.Detail.Name = "ppDetailBandRoles";
  roles.Detail.Height = kRow;
  roles.Detail.Items = {Text("ppDBTextRoleClub", Inches(0.1), 0, Inches(1.2), "Club_Name"),
                        Text("ppDBTextRoleName", Inches(1.35), 0, Inches(1.4), "Role_Name")};
  TReportItem roleList = MakeSubReport("ppSubReportRoles", 0, Inches(0.24), Inches(2.8), std::move(roles));
  roleList.KeepTogether = true;

  constexpr TUnits kRegion = Inches(0.66);
  l.Detail.Name = "ppDetailBand1";
  l.Detail.Height = kRegion + Inches(0.06);
  l.Detail.Grows = true;
  l.Detail.Items = {
      Member({NameText(Inches(2.8)), std::move(roleList),
              Text("ppDBTextMailingName", kSecondLeft, Inches(0.04), Inches(1.8), "Mailing_Name"),
              Text("ppDBTextAddressLine1", kSecondLeft, Inches(0.24), Inches(1.8), "Address_Line1", aHouseholds),
              CityLine(kSecondLeft, Inches(0.44), aHouseholds), Contacts(aContacts, Inches(0.04))},
             kRegion),
      Rule(kRegion),
  };
  for (const char* field : {"NoGroup", "Club_Name"}) l.Groups.push_back(PageGroup(field));
  Footer(l);
  return l;
}

}  // namespace contact_layouts

TReportLayout ClubberListLayout(TDataSet* aClubbers, TDataSet* aHouseholds, TDataSet* aContacts) {
  return contact_layouts::ClubberLayout(aClubbers, aHouseholds, aContacts);
}
TReportLayout LeaderListLayout(TDataSet* aLeaders, TDataSet* aHouseholds, TDataSet* aContacts, TDataSet* aRoles) {
  return contact_layouts::LeaderLayout(aLeaders, aHouseholds, aContacts, aRoles);
}

}  // namespace ks
