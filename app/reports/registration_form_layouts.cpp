/*
 * Builds the banded report layouts for four registration forms, blank and prefilled, for clubbers
 * and for leaders, plus a sheet of labels. RegistrationFormLayout picks a form builder, which
 * places items made by small helpers into header, footer and detail bands. Blank forms carry
 * captions and ruled lines; prefilled ones also bind items to the window's queries and install
 * callbacks that run while the report prints. There a detail band's BeforePrint points the
 * sub-report queries at the current household or leader before their rows print. The callbacks
 * keep raw pointers to the window and its queries, so the window must outlive the printing.
 */
#include "app/reports/registration_form_layouts.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/session_state.h"
#include "app/reports/registration_form_report.h"
#include "platform/runtime/formatfloat.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

constexpr TColor kRuleGrey = clGray;
// Inches, as are the positions and sizes handed to the helpers below; Inches() converts them at
// the point of use. The rules start at 0.125 and run 7.5, which puts their end at kRightEdge,
// 7.625, so the three constants have to change together.
constexpr double kRuleLeft = 0.125;
constexpr double kRuleWidth = 7.5;
constexpr double kRightEdge = 7.625;

TFont ArialFont(int aSize, uint8_t aStyle = 0, const char* aName = "Arial") { return TFont{aName, aSize, aStyle, clBlack}; }

// The height is fixed at 0.17 in, so callers with larger type set Height afterwards: the size 14
// title gets 0.28 and the size 16 X gets 0.3. The name matters as much as the position, because
// later code finds some items and ties shifts to them by name.
TReportItem Caption(const std::string& aName, double aLeft, double aTop, double aWidth, const std::string& aCaption,
                    int aSize = 8, uint8_t aStyle = 0, TTextAlignment aAlign = TTextAlignment::Left) {
  TReportItem i = MakeLabel(aName, Inches(aLeft), Inches(aTop), Inches(aWidth), Inches(0.17), aCaption);
  i.Font = ArialFont(aSize, aStyle);
  i.Alignment = aAlign;
  return i;
}

TReportItem Heading(const std::string& aName, double aLeft, double aTop, double aWidth, const std::string& aCaption) {
  return Caption(aName, aLeft, aTop, aWidth, aCaption, 9, fsBold);
}

// aPipeline goes on the item itself, so a field can come from another dataset than the layout's:
// dbChurch on the prefilled leader form reads qryHousehold while the form runs over qryLeader.
TReportItem Text(const std::string& aName, double aLeft, double aTop, double aWidth, const std::string& aField,
                 TDataSet* aPipeline, int aSize = 8) {
  TReportItem i = MakeDBText(aName, Inches(aLeft), Inches(aTop), Inches(aWidth), Inches(0.17), aField);
  i.Pipeline = aPipeline;
  i.Font = ArialFont(aSize);
  return i;
}

// A label whose text is worked out as it prints.
TReportItem Computed(const std::string& aName, double aLeft, double aTop, double aWidth,
                     std::function<std::string()> aText, int aSize = 8, uint8_t aStyle = 0) {
  // The label starts with an empty caption and the callback overwrites the text. aText is captured
  // by value, so it lives on after this call, but what its own pointers refer to isn't kept alive
  // by that.
  TReportItem i = Caption(aName, aLeft, aTop, aWidth, "", aSize, aStyle);
  i.OnGetText = [aText](TReportItem&, std::string& text, TReportContext&) { text = aText(); };
  return i;
}

TReportItem WritingLine(const std::string& aName, double aLeft, double aTop, double aWidth) {
  TReportItem i = MakeLine(aName, Inches(aLeft), Inches(aTop), Inches(aWidth));
  i.Pen = TPen{clBlack, Inches(0.005), TPenStyle::psSolid};
  return i;
}

TReportItem GreyRule(const std::string& aName, double aTop) {
  TReportItem i = MakeLine(aName, Inches(kRuleLeft), Inches(aTop), Inches(kRuleWidth));
  i.Pen = TPen{kRuleGrey, Inches(0.01), TPenStyle::psSolid};
  return i;
}

TReportItem VerticalRule(const std::string& aName, double aLeft, double aTop, double aHeight) {
  // The fourth argument is the length; with the final true the line runs down from aTop, so the
  // height goes where the horizontal rules pass a width.
  TReportItem i = MakeLine(aName, Inches(aLeft), Inches(aTop), Inches(aHeight), true);
  i.Pen = TPen{kRuleGrey, Inches(0.01), TPenStyle::psSolid};
  return i;
}

TReportItem Square(const std::string& aName, double aLeft, double aTop, bool aChecked = false) {
  TReportItem i = MakeShape(aName, Inches(aLeft), Inches(aTop), Inches(0.12), Inches(0.12));
  i.Kind = TReportItemKind::CheckBox;
  i.Checked = aChecked;
  return i;
}

// A check box ticked as it prints.
TReportItem Mark(const std::string& aName, double aLeft, double aTop, std::function<bool()> aTicked) {
  // The state is assigned at each print, true or false, so a tick from one row doesn't carry over
  // to the next. The callers' aTicked reads the current record, so the query has to be on the row
  // being printed.
  TReportItem i = Square(aName, aLeft, aTop);
  i.OnPrint = [aTicked](TReportItem& item, TReportContext&) { item.Checked = aTicked(); };
  return i;
}

TReportItem Rich(const std::string& aName, double aLeft, double aTop, double aWidth, double aHeight,
                 const std::string& aText) {
  // Made as a label, then switched to wrapping rich text, so aText may run over several lines. An
  // item that must stay clear of a long text names this one in ShiftRelativeTo, as the lower
  // header rule does.
  TReportItem i = MakeLabel(aName, Inches(aLeft), Inches(aTop), Inches(aWidth), Inches(aHeight), aText);
  i.Kind = TReportItemKind::RichText;
  i.WordWrap = true;
  i.Font = ArialFont(8);
  return i;
}

TReportItem Area(const std::string& aName, double aTop, double aHeight, std::vector<TReportItem> aChildren,
                   const std::string& aBelow = "") {
  // Children are placed relative to the area, not the band: the terms area of the prefilled
  // clubber form sits at 4.6 in while its first child is at 0. aBelow names the item this area
  // shifts with, so renaming an item means changing the names that refer to it too.
  TReportItem r = MakeShape(aName, 0, Inches(aTop), Inches(7.75), Inches(aHeight));
  r.Kind = TReportItemKind::Region;
  r.Children = std::move(aChildren);
  r.Grows = true;
  r.ShiftRelativeTo = aBelow;
  return r;
}

// Labels with writing lines after them, one row each.
void AddWritingRows(std::vector<TReportItem>& aItems, const std::string& aName, double aLeft, double aTop,
                    double aLabelWidth, double aRight, const std::vector<std::string>& aLabels, double aStep = 0.25) {
  // The line fills what the label leaves of the row. With aLeft 0.125, aLabelWidth 0.85 and aRight
  // 3.5 it starts at 0.975 and is 2.525 long. Item names are numbered from 1, so aName has to
  // differ between calls on one form.
  for (size_t r = 0; r < aLabels.size(); ++r) {
    const double top = aTop + aStep * static_cast<double>(r);
    const std::string n = aName + std::to_string(r + 1);
    aItems.push_back(Caption("lbl" + n, aLeft, top, aLabelWidth, aLabels[r]));
    aItems.push_back(WritingLine("line" + n, aLeft + aLabelWidth, top + 0.16, aRight - aLeft - aLabelWidth));
  }
}

// The contact block of the blank forms: a number, a person and a text
// box per row (the e-mail row has no text box).
void AddBlankContacts(std::vector<TReportItem>& aItems, const std::vector<std::string>& aRows,
                      const std::string& aNumberHeading) {
  aItems.push_back(Caption("lblContactNumber", 4.55, 0, 1.6, aNumberHeading, 8, fsBold));
  aItems.push_back(Caption("lblContactPerson", 6.2, 0, 1.0, "Contact Person", 8, fsBold));
  aItems.push_back(Caption("lblContactText", 7.25, 0, 0.4, "Text?", 8, fsBold));
  // Rows start at 0.2 and step 0.25, so the sixth is at 0.2 + 0.25 * 5 = 1.45 in. The address rows
  // at the left use the same start and step, which keeps both sides level.
  for (size_t r = 0; r < aRows.size(); ++r) {
    const double top = 0.2 + 0.25 * static_cast<double>(r);
    const std::string n = std::to_string(r + 1);
    aItems.push_back(Caption("lblContact" + n, 3.7, top, 0.85, aRows[r]));
    aItems.push_back(WritingLine("lineContactNumber" + n, 4.55, top + 0.16, 1.6));
    aItems.push_back(WritingLine("lineContactPerson" + n, 6.2, top + 0.16, 1.0));
    // The exact caption is compared, so a caller that words the e-mail row differently, say
    // without the colon, gets a text box on it.
    if (aRows[r] != "E-Mail:") aItems.push_back(Square("chkText" + n, 7.35, top + 0.03));
  }
}

// Terms at the left, the office-use box at the right, then the agreement
// and the signature line.
void AddTermsAndSignature(std::vector<TReportItem>& aItems, double aTop, const std::string& aTerms,
                          const std::string& aOfficeUse, const std::string& aSigner, double aTermsHeight = 1.3) {
  aItems.push_back(Heading("lblTerms", kRuleLeft, aTop, 2.0, "Terms and Conditions"));
  aItems.push_back(Rich("rtTerms", kRuleLeft, aTop + 0.18, 5.53, aTermsHeight, aTerms));
  aItems.push_back(VerticalRule("lineOfficeUse", 5.72, aTop, aTermsHeight + 0.2));
  aItems.push_back(Heading("lblOfficeUse", 5.75, aTop, 1.0, " Office Use "));
  // PrefilledClubberForm looks this item up by name, to put the fee summary above it and to hide
  // it, so the name can't be changed here alone.
  aItems.push_back(Rich("rtOfficeUse", 5.75, aTop + 0.18, 1.88, aTermsHeight, aOfficeUse));
  // The agreement hangs 0.3 in under the terms box, so aTermsHeight moves everything from here
  // down. With aTop 5.15 and a height of 1.6, agree is 7.05 and the signature line is at 7.5.
  const double agree = aTop + aTermsHeight + 0.3;
  aItems.push_back(Caption("lblAgree", kRuleLeft, agree, 5.0, "I have read and agree to the Terms and Conditions stated above"));
  TReportItem x = Caption("lblX", kRuleLeft, agree + 0.2, 0.3, "X", 16, fsBold);
  x.Height = Inches(0.3);
  aItems.push_back(x);
  aItems.push_back(WritingLine("lineSignature", 0.45, agree + 0.45, 4.2));
  aItems.push_back(Caption("lblSignature", 0.45, agree + 0.48, 3.0, aSigner));
  aItems.push_back(WritingLine("lineDate", 5.0, agree + 0.45, 2.0));
  aItems.push_back(Caption("lblDate", 5.0, agree + 0.48, 1.0, "Date"));
}

// A sub-report with bold column captions above its rows; a column whose
// field is empty gets only its caption.
struct TColumn {
  std::string Caption;
  // Also names the items: hdr plus Field for the caption, fld plus Field for the value. A leading
  // minus marks a column with no bound value; the name still serves to find the caption, as in
  // hdr-book, while the caller adds the cell itself or leaves it blank for writing.
  std::string Field;
  double Left;
  double Width;
};

// Caption and value get the same Left and Width in the Title and Detail bands, so they stay in
// line. Callers adjust single items afterwards by looking up their generated names.
TReportLayout Table(TDataSet* aPipeline, const std::vector<TColumn>& aColumns, double aRowHeight = 0.18) {
  TReportLayout l;
  l.Pipeline = aPipeline;
  l.Title.Height = Inches(0.18);
  l.Detail.Height = Inches(aRowHeight);
  for (const TColumn& c : aColumns) {
    l.Title.Add(Caption("hdr" + c.Field, c.Left, 0, c.Width, c.Caption, 8, fsBold));
    if (!c.Field.empty() && c.Field[0] != '-') l.Detail.Add(Text("fld" + c.Field, c.Left, 0, c.Width, c.Field, aPipeline));
  }
  return l;
}

// aKind changes just the middle of the band: a confidential line for the prefilled clubber form,
// an empty centred label for the two blank ones. The texts are read from the window while the
// layout is being built.
void AddHeader(TReportLayout& l, TReportRegistrationForm& w, TRegistrationFormKind aKind) {
  const bool blank = aKind == TRegistrationFormKind::BlankClubber || aKind == TRegistrationFormKind::BlankLeader;
  TReportBand& h = l.PageHeader;
  h.Grows = true;
  h.Height = Inches(1.05);
  TReportItem title = Caption("lblTitle", 0, 0, 4.0, w.ReportTitleText, 14, fsBold);
  title.Height = Inches(0.28);
  h.Add(title);
  h.Add(Caption("lblSubtitle", 0, 0.3, 3.0, w.ReportSubtitleText, 9));
  h.Add(Caption("lblPleasePrint", 2.9, 0.05, 1.8, "- Please Print -", 10, fsBold, TTextAlignment::Center));
  if (aKind == TRegistrationFormKind::PrefilledClubber) {
    TReportItem confidential = Caption("lblConfidentialHeader", 2.9, 0.3, 1.8, "- CONFIDENTIAL -", 10, fsBold,
                                       TTextAlignment::Center);
    confidential.Font.Name = "Courier New";
    h.Add(confidential);
  }
  // The blank forms' centred club name is written in by hand.
  if (blank) h.Add(Caption("lblCenteredClubName", 2.9, 0.3, 1.8, "", 9, fsBold, TTextAlignment::Center));
  h.Add(Caption("lblClubName", 4.75, 0, 2.875, w.ReportClubNameText, 9, fsBold, TTextAlignment::Right));
  h.Add(Caption("lblChurchAddress", 4.75, 0.17, 2.875, w.ChurchAddressText, 8, 0, TTextAlignment::Right));
  h.Add(Caption("lblChurchCity", 4.75, 0.32, 2.875, w.ChurchCityText, 8, 0, TTextAlignment::Right));
  h.Add(GreyRule("lineHeaderTop", 0.55));
  h.Add(Rich("rtInstructions", kRuleLeft, 0.6, kRuleWidth, 0.35, w.InstructionsText));
  TReportItem bottom = GreyRule("lineHeaderBottom", 1.0);
  // The instructions take 0.35 in from 0.6 and end at 0.95, just above this rule at 1.0. The tie
  // lets a longer text move the rule down instead of running through it.
  bottom.ShiftRelativeTo = "rtInstructions";
  h.Add(bottom);
}

// Both texts are optional, and an empty one adds no item. They would overlap, 2.9 to 4.7 in
// against 2.0 to 7.625 at the same height, so a form should pass one at most, as the callers here
// do.
void AddFooter(TReportLayout& l, const std::string& aCentre, const std::string& aNote) {
  TReportBand& f = l.PageFooter;
  f.Height = Inches(0.3);
  f.Add(GreyRule("lineFooter", 0.02));
  TReportItem printed =
      MakeSystemValue("sysPrinted", Inches(kRuleLeft), Inches(0.07), Inches(1.8), Inches(0.17), TSystemValue::PrintDateTime);
  printed.Font = ArialFont(8, 0, "Arial Narrow");
  f.Add(printed);
  if (!aCentre.empty()) {
    TReportItem c = Caption("lblConfidentialFooter", 2.9, 0.07, 1.8, aCentre, 10, fsBold, TTextAlignment::Center);
    c.Font.Name = "Courier New";
    f.Add(c);
  }
  if (!aNote.empty()) f.Add(Caption("lblPrivateNote", 2.0, 0.07, 5.625, aNote, 8, fsItalic));
}

// The allergies, then " / " and the medical information on one line when
// there is any.
std::string AllergiesText(TDataSet* aMedical) {
  // Both parts are trimmed first, so a field of blanks counts as empty. Nuts and Asthma give "Nuts
  // / Asthma"; with no allergies the result is just "Asthma", because the separator is chosen by
  // whether text is still empty at that point.
  std::string text = Trim(aMedical->FieldByName("Allergies")->AsString());
  const std::string info = Trim(ReplaceLineBreaksWithSpaces(aMedical->FieldByName("Medical_Information")->AsString()));
  if (!info.empty()) text += (text.empty() ? "" : " / ") + info;
  return text;
}

// The clubbers with a fee of the current club year of that category, for
// the need-book and need-uniform marks: read once for the run.
using TNeeds = std::set<std::pair<int, std::string>>;
std::shared_ptr<TNeeds> ReadNeeds(ksdb::TKSDBQuery* aNeeds) {
  // The set drops duplicates, so two Book fees for one person make one entry. It is shared because
  // the callbacks that look into it run after this call has ended. It is also a snapshot: fees
  // entered later show once the layout is built again.
  auto needs = std::make_shared<TNeeds>();
  aNeeds->Close();
  aNeeds->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  aNeeds->Open();
  for (; !aNeeds->Eof(); aNeeds->Next())
    needs->insert({aNeeds->FieldByName("Person_ID")->AsInteger(), aNeeds->FieldByName("Fee_Category")->AsString()});
  aNeeds->Close();
  return needs;
}

// A household's fees and payments of the current club year.
struct TFeeFigures {
  // Comes from a row count, not from the total, so a household whose only fee is 0 still counts as
  // having one.
  bool AnyFee = false;
  double Due = 0, Discounts = 0, Paid = 0;
};

// The fee figures of the households of the run, in one query on Fee and
// one on Payment.
std::shared_ptr<std::map<int, TFeeFigures>> ReadFeeFigures(TDataSet* aHouseholds) {
  // Walks aHouseholds without opening it, so it must be open already, and sets it back to the
  // first record so that printing starts there. Each household found gets a zero entry, which
  // stays as it is if there are no fees or payments.
  auto figures = std::make_shared<std::map<int, TFeeFigures>>();
  std::string ids;
  for (aHouseholds->First(); !aHouseholds->Eof(); aHouseholds->Next()) {
    const int household = aHouseholds->FieldByName("Household_ID")->AsInteger();
    (*figures)[household] = TFeeFigures{};
    // Gives a list such as 12,15,19 for the in clauses. The parts are integers turned to text, so
    // just numbers are pasted into the SQL; the club year goes in as a parameter.
    ids += (ids.empty() ? "" : ",") + IntToStr(household);
  }
  aHouseholds->First();
  // With no household the clause would read "in ()", which isn't standard SQL, so both queries are
  // skipped and the map stays empty.
  if (ids.empty()) return figures;
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select Household_ID, count(*) as Fees, sum(Amount) as Total from Fee where Household_ID in (" + ids +
           ") and Club_Year = :vClub_Year group by Household_ID");
  q.ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  q.Open();
  for (; !q.Eof(); q.Next()) {
    TFeeFigures& f = (*figures)[q.FieldByName("Household_ID")->AsInteger()];
    f.AnyFee = q.FieldByName("Fees")->AsInteger() > 0;
    // This query gives one row per household, so the total is assigned, not added. The sum is null
    // when the amounts are all null, and then counts as 0.
    f.Due = q.FieldByName("Total")->IsNull() ? 0.0 : q.FieldByName("Total")->AsFloat();
  }
  q.Close();
  q.SetSQL("select Household_ID, Type, sum(Amount) as Total from Payment where Household_ID in (" + ids +
           ") and Club_Year = :vClub_Year group by Household_ID, Type");
  q.ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  q.Open();
  for (; !q.Eof(); q.Next()) {
    TFeeFigures& f = (*figures)[q.FieldByName("Household_ID")->AsInteger()];
    // Payment gives a row per household and type, so amounts are added up. The type Discount goes
    // to Discounts and other types to Paid: 5 of Discount plus 40 and 10 of two other types make
    // Discounts 5 and Paid 50.
    const double total = q.FieldByName("Total")->IsNull() ? 0.0 : q.FieldByName("Total")->AsFloat();
    (q.FieldByName("Type")->AsString() == "Discount" ? f.Discounts : f.Paid) += total;
  }
  q.Close();
  return figures;
}

std::string MoneyText(double aValue) { return FormatFloat("$0.00", aValue); }

// The contact lines of a household: the five standard ones and its others;
// a private row is starred and, unless private numbers are included, its
// number reads "(private)".
TReportLayout ContactsTable(TReportRegistrationForm& w) {
  TReportRegistrationForm* win = &w;
  TReportLayout contacts = Table(w.qryContacts, {{"", "-mark", 0, 0.1},
                                                 {"", "Type", 0.1, 0.9},
                                                 {"Phone / E-Mail Address", "Display_As", 1.0, 1.75},
                                                 {"Contact Person", "Contact_Person", 2.8, 1.39}},
                                 0.16);
  // Fills the first column, which Table left without a value because its field name begins with a
  // minus.
  contacts.Detail.Add(Computed("fldPrivateMark", 0, 0, 0.1, [win] {
    return win->qryContacts->FieldByName("IsPrivate")->AsBoolean() ? std::string("*") : std::string();
  }));
  if (TReportItem* number = contacts.Detail.Find("fldDisplay_As")) {
    // The field's own text stays unless the row is private and the box is clear. The check box is
    // read while printing, so its state at that moment decides, not its state when the layout was
    // built.
    number->OnGetText = [win](TReportItem&, std::string& text, TReportContext&) {
      if (win->qryContacts->FieldByName("IsPrivate")->AsBoolean() && !win->cxCheckBoxIncludePrivate->Checked())
        text = "(private)";
    };
  }
  return contacts;
}

TReportItem ContactsSubReport(TReportRegistrationForm& w) {
  // Used by both prefilled forms. It starts at 3.43 in and is 4.19 wide, ending at 7.62, just
  // inside the right edge. The area that follows on each form shifts with the name subContacts.
  TReportItem sub = MakeSubReport("subContacts", Inches(3.43), 0, Inches(4.19), ContactsTable(w));
  sub.Height = Inches(1.51);
  return sub;
}

// The city line of a household: City, State and Postal Code.
std::string CityLine(TDataSet* aSource) {
  // Gives, for example, "Springfield, IL  62701", with two spaces before the postal code. The
  // separators are fixed, so they print even where a field is blank.
  return aSource->FieldByName("City")->AsString() + ", " + aSource->FieldByName("State")->AsString() + "  " +
         aSource->FieldByName("Postal_Code")->AsString();
}

void ReopenFor(ksdb::TKSDBQuery* aQuery, const char* aParam, int aValue) {
  // Runs the query again for the new value, unlike ShowHousehold, which narrows an open query by a
  // filter. The close comes first because a changed parameter takes effect at the next Open.
  aQuery->Close();
  aQuery->ParamByName(aParam)->SetAsInteger(aValue);
  aQuery->Open();
}

// The rows of one household of a query over every printed household.
void ShowHousehold(ksdb::TKSDBQuery* aQuery, int aHousehold) {
  // The query is opened at the first household and left open; later calls just swap the filter,
  // for example to Household_ID = 12. First then puts the cursor at the start of that household's
  // rows.
  if (!aQuery->Active()) aQuery->Open();
  aQuery->SetFilter("Household_ID = " + IntToStr(aHousehold));
  aQuery->SetFilteredValue(true);
  aQuery->First();
}

// ---- the medical section of the clubber forms

enum { kChild, kDoctor, kDentist, kInsurance, kLastTd, kAllergies, kMedicalColumns };

// Columns is indexed by the constants above, and kMedicalColumns, being last, is their count. The
// same order is repeated in the line names, the headings, the prefilled form's field list and the
// widths in RegistrationMedicalColumns, so a new column has to be added to each of them.
struct TMedicalSection {
  bool Grid = true;
  TMedicalColumn Columns[kMedicalColumns];
};

void AddMedicalLines(std::vector<TReportItem>& aItems, const TMedicalSection& aSection, double aTop, int aRows,
                     double aStep) {
  static const char* const names[kMedicalColumns] = {"Child", "Doctor", "Dentist", "Insurance", "LastTd", "Allergies"};
  for (int c = 0; c < kMedicalColumns; ++c) {
    const TMedicalColumn& col = aSection.Columns[c];
    if (!col.Visible || col.Width <= 0) continue;
    for (int r = 1; r <= aRows; ++r)
      aItems.push_back(WritingLine(std::string("lineMedical") + names[c] + std::to_string(r), col.Left,
                            aTop + aStep * r, col.Width));
  }
}

TMedicalSection MedicalSection(TReportRegistrationForm& w, bool aPrefilled) {
  TMedicalSection s;
  // With the alternate text chosen Grid is false and the six columns come back hidden, so the form
  // builders test Grid before using them.
  s.Grid = w.cxRadioButtonMedical->Checked();
  const std::vector<TMedicalColumn> cols =
      RegistrationMedicalColumns(s.Grid, w.cxCheckBoxDentistInfo->Checked(), w.cxCheckBoxInsuranceInfo->Checked(),
                                 w.cxCheckBoxLastTdShot->Checked(), aPrefilled);
  for (int c = 0; c < kMedicalColumns; ++c) s.Columns[c] = cols[static_cast<size_t>(c)];
  return s;
}

// The prefilled form puts its own wording in place of the child and insurance entries and takes
// the others from here.
const char* const kMedicalHeadings[kMedicalColumns] = {
    "Child", "Doctor Name and Phone", "Dentist Name and Phone", "Insurance Co and Policy #", "Last Td Shot",
    "Allergies / Meds / Special Needs"};

// ---- the four forms

TReportLayout BlankClubberForm(TReportRegistrationForm& w) {
  // No Pipeline is set, as nothing on this form is bound to data. Items are gathered in a vector
  // first because the shared helpers append to one, and are moved into Detail at the end.
  TReportLayout l;
  l.Name = "ppReportBlankForm";
  l.Page.TopMargin = Inches(0.5);
  l.Page.BottomMargin = Inches(0.5);
  l.Page.LeftMargin = Inches(0.5);
  l.Page.RightMargin = Inches(0.25);
  AddHeader(l, w, TRegistrationFormKind::BlankClubber);
  AddFooter(l, "", "");
  std::vector<TReportItem> items;
  items.push_back(Heading("lblParent", kRuleLeft, 0, 2.0, "Parent /Guardian"));
  AddWritingRows(items, "Parent", kRuleLeft, 0.2, 0.85, 3.5, {"Name(s):", "Address:", "City:"});
  // State and Zip share the fourth row, at 0.2 + 0.25 * 3 = 0.95, and their lines at 1.11 keep the
  // 0.16 in offset that AddWritingRows uses.
  items.push_back(Caption("lblState", kRuleLeft, 0.95, 0.5, "State:"));
  items.push_back(WritingLine("lineState", kRuleLeft + 0.5, 1.11, 0.9));
  items.push_back(Caption("lblZip", 1.7, 0.95, 0.4, "Zip:"));
  items.push_back(WritingLine("lineZip", 2.1, 1.11, 1.4));
  AddWritingRows(items, "Church", kRuleLeft, 1.2, 0.85, 3.5, {"Home Church:"});
  items.push_back(Caption("lblPickup", kRuleLeft, 1.45, 3.4,
                          "Persons (other than parents) authorized to pick up the children:", 7));
  items.push_back(WritingLine("linePickup", kRuleLeft, 1.78, 3.375));
  AddBlankContacts(items, {"Cell Phone:", "E-Mail:", "Home Phone:", "Work Phone:", "Other:", "Emergency*:"},
                   "Number / E-mail address");
  items.push_back(Caption("lblEmergencyNote", 3.7, 1.72, 3.9, "* Emergency Contact During Club Time (other than parents)",
                          7, fsItalic));

  // The children: five ruled rows.
  const std::string school = w.cxRadioButtonSchoolName->Checked() ? std::string("School") : w.cxTextEditCustomHeading->Text();
  // Drives the caption loop below. The school entry holds the custom heading when the school name
  // option is off, and the last caption comes from a text box, so the user can word both.
  const struct {
    const char* name;
    std::string caption;
    double left, width;
  } childColumns[] = {{"ChildName", "Child's First and Last Name", kRuleLeft, 1.9}, {"Nickname", "Nickname", 2.05, 0.8},
                      {"BirthDate", "Birth Date", 2.9, 0.7}, {"Gender", "Gender", 3.65, 0.5},
                      {"Grade", "Grade", 4.2, 0.45}, {"School", school, 4.7, 1.3},
                      {"NeedBook", "Need Book", 6.0, 0.55}, {"NeedUniform", "Need Uniform", 6.55, 0.7},
                      {"Narrow", w.cxTextEditCustomNarrowHeading->Text(), 7.27, 0.355}};
  constexpr double childTop = 2.0;
  for (const auto& c : childColumns) {
    // True when the caption begins with "Need ", which selects the smaller type for those two
    // narrow columns. The wording is tested, so a custom heading that begins the same way is set
    // smaller too.
    const bool mark = c.caption.rfind("Need ", 0) == 0;
    items.push_back(Caption(std::string("lblChild") + c.name, c.left, childTop, c.width, c.caption, mark ? 7 : 8, fsBold));
  }
  for (int r = 1; r <= 5; ++r) {
    // Lines run from 2.0 + 0.18 + 0.25 = 2.43 for row 1 to 3.43 for row 5, just above the medical
    // section at 3.47. The boxes start 0.15 above the line and are 0.12 high, which leaves them
    // 0.03 clear of it.
    const double top = childTop + 0.18 + 0.25 * r;
    items.push_back(WritingLine("lineChild" + std::to_string(r), kRuleLeft, top, kRightEdge - kRuleLeft));
    items.push_back(Square("chkNeedBook" + std::to_string(r), 6.2, top - 0.15));
    items.push_back(Square("chkNeedUniform" + std::to_string(r), 6.83, top - 0.15));
  }

  // The medical section: the grid of the chosen columns, or the alternate text.
  constexpr double medicalTop = 3.47;
  const TMedicalSection medical = MedicalSection(w, false);
  if (medical.Grid) {
    for (int c = 0; c < kMedicalColumns; ++c) {
      const TMedicalColumn& col = medical.Columns[c];
      if (!col.Visible) continue;
      TReportItem h = Caption(std::string("lblMedical") + std::to_string(c), col.Left, medicalTop, col.Width,
                              kMedicalHeadings[c], 8, fsUnderline);
      h.Font.Name = "Arial Narrow";
      items.push_back(h);
    }
    AddMedicalLines(items, medical, medicalTop + 0.05, 5, 0.22);
  } else {
    // Takes the same space as the grid: 3.47 + 1.15 = 4.62, where the last grid line would be.
    items.push_back(Rich("rtMedicalAlternate", kRuleLeft, medicalTop, kRuleWidth, 1.15, w.MedicalAlternateText));
  }
  items.push_back(Rich("rtBackgroundCheck", kRuleLeft, 4.75, kRuleWidth, 0.35, w.BackgroundCheckText));
  AddTermsAndSignature(items, 5.15, w.TermsText, w.OfficeUseText, "Signature of Parent/Guardian", 1.6);
  l.Detail.Height = Inches(7.9);
  for (TReportItem& i : items) l.Detail.Add(std::move(i));
  return l;
}

TReportLayout PrefilledClubberForm(TReportRegistrationForm& w) {
  // The form runs over qryHousehold, with contacts, clubbers, medical rows and fees as sub-reports
  // in its detail band. Building it already reads data: ReadNeeds runs its query, and with the fee
  // summary on ReadFeeFigures walks qryHousehold, which must be open by then.
  TReportRegistrationForm* win = &w;
  TDataSet* h = w.qryHousehold;
  TReportLayout l;
  l.Name = "ppReportPrefilled";
  l.Pipeline = w.qryHousehold;
  l.Page.TopMargin = Inches(0.25);
  l.Page.BottomMargin = Inches(0.5);
  l.Page.LeftMargin = Inches(0.5);
  l.Page.RightMargin = Inches(0.25);
  AddHeader(l, w, TRegistrationFormKind::PrefilledClubber);
  AddFooter(l, w.ConfidentialText, "");
  TReportGroup household;
  household.Name = "grpHousehold";
  household.BreakField = "Household_ID";
  // Together with the break on Household_ID this starts the next household on a new page, so two
  // families don't share a sheet.
  household.NewPage = true;
  l.Groups.push_back(household);

  TReportBand& d = l.Detail;
  d.Height = Inches(7.4);
  d.Grows = true;
  // Text has no style argument, so bold is set on the item that Add returns.
  d.Add(Text("dbFilingName", kRuleLeft, 0, 3.2, "Filing_Name", h, 10)).Font.Style = fsBold;
  d.Add(Caption("lblParents", kRuleLeft, 0.22, 0.75, "Parent(s):"));
  d.Add(Text("dbParentName", 0.9, 0.22, 2.45, "Parent_Name", h));
  d.Add(Caption("lblAddress", kRuleLeft, 0.4, 0.75, "Address:"));
  d.Add(Text("dbAddress", 0.9, 0.4, 2.45, "Address_Line1", h));
  d.Add(Computed("vCityStateZip", 0.9, 0.56, 2.45, [h] { return CityLine(h); }));
  d.Add(Caption("lblChurch", kRuleLeft, 0.74, 0.75, "Home Church:"));
  d.Add(Text("dbChurch", 0.9, 0.74, 2.45, "Church_Name", h));
  d.Add(Caption("lblPickup", kRuleLeft, 0.95, 3.25, "Persons (other than parents) authorized to pick up the children:", 7));
  d.Add(Text("dbPickup", kRuleLeft, 1.1, 3.25, "Non_Parent_Pickup", h));
  d.Add(ContactsSubReport(w));

  // The clubbers over six writing rows.
  const bool schoolName = w.cxRadioButtonSchoolName->Checked();
  // The columns with a minus for name, register and the two needs are filled by the computed items
  // and marks below. When a custom heading replaces the school, its cell stays empty for writing.
  TReportLayout clubbers = Table(w.qryClubber, {{"Register", "-register", kRuleLeft, 0.45},
                                                {"Child's Name", "-name", 0.65, 1.25},
                                                {"Nickname", "Nickname", 1.95, 0.7},
                                                {"Birth Date", "Birth_Date", 2.7, 0.65},
                                                {"Gender", "Gender", 3.4, 0.45},
                                                {"Grade", "Grade", 3.9, 0.4},
                                                {schoolName ? "School" : w.cxTextEditCustomHeading->Text(),
                                                 schoolName ? "School_Name" : "-school", 4.35, 1.2},
                                                {"Club", "Club_Name", 5.6, 0.8},
                                                {"Need Book", "-book", 6.4, 0.55},
                                                {"Need Uniform", "-uniform", 6.95, 0.675}},
                                 0.2);
  if (TReportItem* grade = clubbers.Detail.Find("fldGrade")) grade->Alignment = TTextAlignment::Center;
  if (TReportItem* born = clubbers.Detail.Find("fldBirth_Date")) born->DisplayFormat = "m/d/yyyy";
  if (TReportItem* book = clubbers.Title.Find("hdr-book")) book->Font.Size = 7;
  if (TReportItem* uniform = clubbers.Title.Find("hdr-uniform")) uniform->Font.Size = 7;
  clubbers.Detail.Add(Computed("vChildName", 0.65, 0, 1.25, [win] {
    return win->qryClubber->FieldByName("First_Name")->AsString() + " " +
           win->qryClubber->FieldByName("Last_Name")->AsString();
  }));
  clubbers.Detail.Add(Mark("chkRegister", 0.28, 0.03, [win] {
    // Trimmed and compared without regard to case, so yes or YES ticks the box and an empty value
    // leaves it clear.
    return SameText(Trim(win->qryClubber->FieldByName("Registration_Current")->AsString()), "Yes");
  }));
  // Both need marks hold this shared set, so it lives as long as either callback. The categories
  // Book and Uniform are matched exactly, case included.
  const std::shared_ptr<TNeeds> needs = ReadNeeds(w.qryNeeds);
  clubbers.Detail.Add(Mark("chkNeedBook", 6.55, 0.03, [win, needs] {
    return needs->count({win->qryClubber->FieldByName("Person_ID")->AsInteger(), "Book"}) != 0;
  }));
  clubbers.Detail.Add(Mark("chkNeedUniform", 7.22, 0.03, [win, needs] {
    return needs->count({win->qryClubber->FieldByName("Person_ID")->AsInteger(), "Uniform"}) != 0;
  }));
  std::vector<TReportItem> clubberArea;
  TReportItem clubberList = MakeSubReport("subClubbers", 0, 0, Inches(7.75), clubbers);
  clubberList.Height = Inches(1.49);
  clubberArea.push_back(clubberList);
  // The lines follow the rows of the table: 0.18 in of captions and 0.2 a row put line r at 0.18 +
  // 0.2 * r, from 0.38 to 1.38. A new row height in the table needs the same change here.
  for (int r = 1; r <= 6; ++r)
    clubberArea.push_back(WritingLine("lineClubber" + std::to_string(r), kRuleLeft, 0.18 + 0.2 * r, kRightEdge - kRuleLeft));
  // Starts a chain that keeps the sections apart: clubbers shift with the contacts, medical with
  // the clubbers, terms with medical. A longer contact list therefore moves the rest of the page
  // down.
  d.Add(Area("rgnClubbers", 1.6, 1.49, std::move(clubberArea), "subContacts"));

  // The medical section at 3.125 in: the grid or the alternate text.
  const TMedicalSection medical = MedicalSection(w, true);
  std::vector<TReportItem> medicalArea;
  if (medical.Grid) {
    // The allergies entry has a minus because its text is put together from two fields, by the
    // computed item below.
    static const char* const fields[kMedicalColumns] = {"First_Name", "Doctor_Name_Phone", "Dentist_Name_Phone",
                                                        "Insurance_Info", "Last_Td_Shot", "-allergies"};
    std::vector<TColumn> columns;
    for (int c = 0; c < kMedicalColumns; ++c) {
      const TMedicalColumn& col = medical.Columns[c];
      if (!col.Visible) continue;
      columns.push_back({c == kChild       ? "Clubber"
                         : c == kInsurance ? "Insurance Co & Policy #"
                                           : kMedicalHeadings[c],
                         fields[c], col.Left, col.Width});
    }
    // This table has its own query instead of sharing qryClubber, so the clubber and medical
    // sub-reports don't move each other's cursor.
    TReportLayout table = Table(w.qryClubberMedical, columns, 0.2);
    const TMedicalColumn& allergies = medical.Columns[kAllergies];
    table.Detail.Add(Computed("vAllergies", allergies.Left, 0, allergies.Width,
                              [win] { return AllergiesText(win->qryClubberMedical); }));
    TReportItem sub = MakeSubReport("subMedical", 0, 0, Inches(7.75), table);
    sub.Height = Inches(1.4);
    medicalArea.push_back(sub);
    AddMedicalLines(medicalArea, medical, 0.18, 6, 0.2);
  } else {
    medicalArea.push_back(Rich("rtMedicalAlternate", kRuleLeft, 0.115, kRuleWidth, 1.2, w.MedicalAlternateText));
  }
  d.Add(Area("rgnMedical", 3.125, 1.4, std::move(medicalArea), "rgnClubbers"));

  // Background check, terms, the office-use box with the fee summary, and
  // the signature.
  std::vector<TReportItem> termsArea;
  termsArea.push_back(Rich("rtBackgroundCheck", kRuleLeft, 0, kRuleWidth, 0.35, w.BackgroundCheckText));
  AddTermsAndSignature(termsArea, 0.4, w.TermsText, w.OfficeUseText, "Signature of Parent/Guardian", 1.5);
  // Each household's figures, read once for the run.
  const bool feeSummary = w.cxCheckBoxDisplayFeeSummary->Checked();
  // Without the summary the map is empty but the pointer isn't null, so the callbacks can capture
  // it either way, and the fee totals aren't queried.
  const std::shared_ptr<std::map<int, TFeeFigures>> figures =
      feeSummary ? ReadFeeFigures(w.qryHousehold) : std::make_shared<std::map<int, TFeeFigures>>();
  if (feeSummary) {
    // The office-use text goes under the summary.
    for (TReportItem& i : termsArea)
      if (i.Name == "rtOfficeUse") i.ShiftRelativeTo = "subFees";
    TReportLayout fees;
    fees.Pipeline = w.qryFees;
    fees.Title.Height = Inches(0.17);
    fees.Title.Add(Caption("lblFees", 0, 0, 1.0, "Fees", 8, fsBold));
    fees.Detail.Height = Inches(0.15);
    fees.Detail.Add(Text("fldFeeName", 0, 0, 0.6, "First_Name", w.qryFees, 7));
    fees.Detail.Add(Text("fldFeeCategory", 0.6, 0, 0.65, "Fee_Category", w.qryFees, 7));
    TReportItem amount = Text("fldFeeAmount", 1.25, 0, 0.6, "Amount", w.qryFees, 7);
    amount.Alignment = TTextAlignment::Right;
    amount.DisplayFormat = "$0.00";
    fees.Detail.Add(amount);
    // The household's totals of the club year.
    fees.Summary.Height = Inches(0.68);
    // Adds the caption and an empty value for one total, named lbl and v plus aName. The summary's
    // BeforePrint finds them by those names and fills in the amounts.
    const auto figure = [&fees](const std::string& aName, double aTop, const std::string& aCaption) {
      fees.Summary.Add(Caption("lbl" + aName, 0, aTop, 1.0, aCaption));
      TReportItem v = Caption("v" + aName, 1.05, aTop, 0.8, "", 8, 0, TTextAlignment::Right);
      fees.Summary.Add(v);
    };
    figure("TotalDue", 0.02, "Total Due:");
    figure("Discounts", 0.18, "Discounts:");
    figure("TotalPaid", 0.34, "Total Paid:");
    figure("Balance", 0.5, "Balance:");
    // The amounts are taken from the figures read at build time, keyed by the household on the
    // current record. Due 60, discounts 5 and paid 50 give a balance of 5; an overpayment gives a
    // negative one.
    fees.Summary.BeforePrint = [h, figures](TReportBand& band, TReportContext&) {
      const TFeeFigures& f = (*figures)[h->FieldByName("Household_ID")->AsInteger()];
      const double due = f.Due, discounts = f.Discounts, paid = f.Paid;
      const double balance = due - discounts - paid;
      band.Find("vTotalDue")->Caption = MoneyText(due);
      band.Find("vDiscounts")->Caption = MoneyText(discounts);
      band.Find("vTotalPaid")->Caption = MoneyText(paid);
      band.Find("vBalance")->Caption = MoneyText(balance);
      // Half a cent is the limit because sums held in doubles can miss zero by a tiny amount.
      // Caption and value are both switched on or off here, so the pair follows the household at
      // hand.
      const bool discounted = discounts > 0.005;  // a cent or more
      band.Find("lblDiscounts")->Visible = discounted;
      band.Find("vDiscounts")->Visible = discounted;
      if (balance > 0.005) {
        band.Find("lblBalance")->Font.Style = fsBold;
        band.Find("vBalance")->Font.Style = fsBold;
      }
    };
    // Starts at 0.58, the same top as the office-use text (0.4 + 0.18), and so relies on that text
    // shifting below it.
    TReportItem sub = MakeSubReport("subFees", Inches(5.75), Inches(0.58), Inches(1.88), fees);
    sub.Height = Inches(0.3);
    // Before the office-use text, which is placed below it.
    std::vector<TReportItem> ordered;
    for (TReportItem& i : termsArea) {
      if (i.Name == "rtOfficeUse") ordered.push_back(sub);
      ordered.push_back(std::move(i));
    }
    termsArea = std::move(ordered);
  }
  d.Add(Area("rgnTerms", 4.6, 2.9, std::move(termsArea), "rgnMedical"));

  // Runs before the band prints, which is what lets the sub-reports show this household's rows.
  // The queries hold many households and are narrowed by filter; qryFees is left alone here unless
  // the summary is on.
  d.BeforePrint = [win, feeSummary, figures](TReportBand& band, TReportContext&) {
    const int household = win->qryHousehold->FieldByName("Household_ID")->AsInteger();
    for (ksdb::TKSDBQuery* q : {win->qryContacts, win->qryClubber, win->qryClubberMedical}) ShowHousehold(q, household);
    if (feeSummary) {
      ShowHousehold(win->qryFees, household);
      // The office-use text shows only for a household with no fee of the
      // year yet.
      if ((*figures)[household].AnyFee)
        if (TReportItem* office = band.Find("rtOfficeUse")) office->Visible = false;
    }
  };
  return l;
}

TReportLayout BlankLeaderForm(TReportRegistrationForm& w) {
  // The top follows the blank clubber form and keeps its 0.25 in step, so Home Church at 1.7 is
  // the seventh row, 0.2 + 0.25 * 6, below the gender boxes. This form has no Pipeline either.
  TReportLayout l;
  l.Name = "ppReportBlankFormLeaders";
  l.Page.TopMargin = Inches(0.5);
  l.Page.BottomMargin = Inches(0.5);
  l.Page.LeftMargin = Inches(0.5);
  l.Page.RightMargin = Inches(0.25);
  AddHeader(l, w, TRegistrationFormKind::BlankLeader);
  AddFooter(l, "", "");
  std::vector<TReportItem> items;
  items.push_back(Heading("lblLeaderName", kRuleLeft, 0, 2.0, "Leader's Name:"));
  AddWritingRows(items, "Leader", kRuleLeft, 0.2, 0.85, 3.5, {"First / Last:", "Address:", "City:"});
  items.push_back(Caption("lblState", kRuleLeft, 0.95, 0.5, "State:"));
  items.push_back(WritingLine("lineState", kRuleLeft + 0.5, 1.11, 0.9));
  items.push_back(Caption("lblZip", 1.7, 0.95, 0.4, "Zip:"));
  items.push_back(WritingLine("lineZip", 2.1, 1.11, 1.4));
  items.push_back(Caption("lblBirthDate", kRuleLeft, 1.2, 0.85, "Birth Date:"));
  items.push_back(WritingLine("lineBirthDate", 0.975, 1.36, 1.0));
  items.push_back(Caption("lblBirthYearNote", 2.05, 1.2, 1.5, "(the year will be kept private)", 7, fsItalic));
  items.push_back(Caption("lblGender", kRuleLeft, 1.45, 0.85, "Gender:"));
  items.push_back(Square("chkMale", 0.975, 1.48));
  items.push_back(Caption("lblMale", 1.12, 1.45, 0.5, "Male"));
  items.push_back(Square("chkFemale", 1.7, 1.48));
  items.push_back(Caption("lblFemale", 1.85, 1.45, 0.6, "Female"));
  AddWritingRows(items, "Church", kRuleLeft, 1.7, 0.85, 3.5, {"Home Church:"});
  AddBlankContacts(items, {"Cell Phone:", "E-Mail:", "Home Phone:", "Work Phone:", "Other:", "Emergency:"},
                   "Phone / E-mail Address");

  // Service history and training: four ruled rows each.
  constexpr double serviceTop = 2.05;
  items.push_back(Heading("lblService", kRuleLeft, serviceTop, 1.8, "Ravir Service History  "));
  items.push_back(Caption("lblServiceExample", 1.95, serviceTop + 0.01, 4.5,
                          "(example: Sparks  Leader  2019-2022  First Bible Church)", 8, fsItalic));
  const struct {
    const char* name;
    const char* caption;
    double left, width;
  } serviceColumns[] = {{"Club", "Club (e.g. Sparks)", kRuleLeft, 1.3},
                        {"Role", "Role (Director, Leader, etc)", 1.45, 1.6},
                        {"Dates", "      Dates or Club Years      ", 3.1, 1.45},
                        {"Church", "Church Name", 4.6, 1.55},
                        {"Note", "Note", 6.2, 1.4}};
  for (const auto& c : serviceColumns)
    items.push_back(Caption(std::string("lblService") + c.name, c.left, serviceTop + 0.2, c.width, c.caption, 8, fsBold));
  // Lines run from 2.05 + 0.37 + 0.25 = 2.67 to 3.42, clear of the training heading at 3.55.
  for (int r = 1; r <= 4; ++r)
    items.push_back(WritingLine("lineService" + std::to_string(r), kRuleLeft, serviceTop + 0.37 + 0.25 * r,
                         kRightEdge - kRuleLeft));
  constexpr double trainingTop = 3.55;
  items.push_back(Heading("lblTraining", kRuleLeft, trainingTop, 1.3, "Training History"));
  items.push_back(Caption("lblTrainingExample", 1.45, trainingTop + 0.01, 2.9,
                          "(example: Cubbies Basic Training  Completed 8/2007) ", 8, fsItalic));
  items.push_back(Caption("lblTrainingDescription", kRuleLeft, trainingTop + 0.2, 2.3, "Description of Training / Events",
                          8, fsBold));
  items.push_back(Caption("lblTrainingDate", 2.45, trainingTop + 0.2, 0.7, "Date", 8, fsBold));
  items.push_back(Caption("lblTrainingNote", 3.2, trainingTop + 0.2, 1.1, "Note", 8, fsBold));
  // Training and medical stand side by side: these lines are 4.175 long and stop at 4.3, and the
  // medical ones begin at 4.45.
  for (int r = 1; r <= 4; ++r)
    items.push_back(WritingLine("lineTraining" + std::to_string(r), kRuleLeft, trainingTop + 0.37 + 0.25 * r, 4.175));
  items.push_back(Heading("lblMedical", 4.45, trainingTop, 1.5, "Medical Information"));
  items.push_back(Caption("lblMedicalBack", 4.45, trainingTop + 0.16, 3.0, "(use the back of this form if needed)", 7));
  items.push_back(Caption("lblMedicalNeeds", 4.45, trainingTop + 0.3, 3.175,
                          "Allergies / Conditions / Special Needs or Concerns"));
  for (int r = 1; r <= 4; ++r)
    items.push_back(WritingLine("lineMedical" + std::to_string(r), 4.45, trainingTop + 0.37 + 0.25 * r, kRightEdge - 4.45));

  // The last two sections hang on this value: the opportunities start here and the terms 0.9 in
  // lower, at 5.85.
  constexpr double opportunitiesTop = 4.95;
  items.push_back(Heading("lblServiceOpportunities", kRuleLeft, opportunitiesTop, 2.0, "Service Opportunities"));
  items.push_back(Rich("rtServiceOpportunities", kRuleLeft, opportunitiesTop + 0.18, kRuleWidth, 0.6,
                       w.ServiceOpportunitiesText));
  AddTermsAndSignature(items, opportunitiesTop + 0.9, w.TermsText, w.OfficeUseText, "Signature of Leader", 1.3);
  l.Detail.Height = Inches(8.0);
  for (TReportItem& i : items) l.Detail.Add(std::move(i));
  return l;
}

// A history of five rows at most in a fixed area above ruled rows, with a
// note when the leader has more on file.
TReportItem HistoryArea(const std::string& aName, ksdb::TKSDBQuery* aQuery, const std::vector<TColumn>& aColumns,
                        double aWidth, const std::string& aMoreNote, const std::string& aHeading) {
  // The sub-report may not grow, which keeps it within the ruled rows however long the history is.
  // Area is given a top of 0, so the caller has to set Top and ShiftRelativeTo on the result.
  TReportLayout table = Table(aQuery, aColumns, 0.18);
  // Row counter shared by the two callbacks below: the title sets it to 0 for the next table and
  // the detail counts up. It is on the heap because both run after this function has returned.
  auto printed = std::make_shared<int>(0);
  // The training table has this field and the service table doesn't, so for the latter Find yields
  // null and the step is skipped.
  if (TReportItem* done = table.Detail.Find("fldDate_Completed")) done->DisplayFormat = "m/d/yyyy";
  table.Title.BeforePrint = [printed](TReportBand&, TReportContext&) { *printed = 0; };
  table.Detail.BeforePrint = [printed](TReportBand& band, TReportContext&) {
    // The count goes up before the test, so rows 1 to 5 print and the sixth, making 6 > 5, is
    // hidden.
    if (++*printed > 5) band.Visible = false;
  };
  std::vector<TReportItem> area;
  area.push_back(Heading("lbl" + aName, kRuleLeft, 0, 2.0, aHeading));
  TReportItem sub = MakeSubReport("sub" + aName, 0, Inches(0.18), Inches(aWidth), table);
  sub.Height = Inches(1.1);
  sub.Grows = false;
  area.push_back(sub);
  // The sub-report's top of 0.18 plus 0.18 of captions gives 0.36, so line r marks the lower edge
  // of row r, the fifth at 1.26.
  for (int r = 1; r <= 5; ++r)
    area.push_back(WritingLine("line" + aName + std::to_string(r), kRuleLeft, 0.36 + 0.18 * r, aWidth - kRuleLeft));
  // RecordCount is read while printing, once the query has been opened for this leader. Five
  // records give no note; seven give five rows and the note.
  area.push_back(Computed("lblMore" + aName, kRuleLeft, 1.3, aWidth - kRuleLeft,
                          [aQuery, aMoreNote] { return aQuery->RecordCount() > 5 ? aMoreNote : std::string(); }, 8,
                          fsItalic));
  return Area("rgn" + aName, 0, 1.5, std::move(area));
}

TReportLayout PrefilledLeaderForm(TReportRegistrationForm& w) {
  // The form runs over qryLeader. Here qryHousehold is a lookup reopened for the leader at hand,
  // whereas it drives the prefilled clubber form, so for this form it needs a vHousehold_ID
  // parameter.
  TReportRegistrationForm* win = &w;
  TDataSet* p = w.qryLeader;
  TReportLayout l;
  l.Name = "ppReportPrefilledLeaders";
  l.Pipeline = w.qryLeader;
  l.Page.TopMargin = Inches(0.5);
  l.Page.BottomMargin = Inches(0.5);
  l.Page.LeftMargin = Inches(0.5);
  l.Page.RightMargin = Inches(0.25);
  AddHeader(l, w, TRegistrationFormKind::PrefilledLeader);
  AddFooter(l, "", "* Phone numbers and E-Mail addresses marked as private will be considered confidential");
  TReportGroup leader;
  leader.Name = "grpLeader";
  leader.BreakField = "Person_ID";
  leader.NewPage = true;
  l.Groups.push_back(leader);

  TReportBand& d = l.Detail;
  d.Height = Inches(7.9);
  d.Grows = true;
  d.Add(Text("dbMailingName", kRuleLeft, 0, 3.2, "Mailing_Name", p, 10)).Font.Style = fsBold;
  d.Add(Caption("lblFilingName", kRuleLeft, 0.22, 0.85, "Filing Name:"));
  d.Add(Text("dbFilingName", 0.975, 0.22, 2.4, "Filing_Name", p));
  d.Add(Caption("lblAddress", kRuleLeft, 0.4, 0.85, "Address:"));
  d.Add(Text("dbAddress", 0.975, 0.4, 2.4, "Address_Line1", p));
  d.Add(Computed("vCityStateZip", 0.975, 0.56, 2.4, [p] { return CityLine(p); }));
  d.Add(Caption("lblBirthDate", kRuleLeft, 0.74, 0.85, "Birth Date:"));
  TReportItem born = Text("dbBirthDate", 0.975, 0.74, 0.8, "Birth_Date", p);
  born.DisplayFormat = "m/d/yyyy";
  d.Add(born);
  d.Add(Caption("lblBirthDateNote", 1.8, 0.74, 0.9, "(confidential)", 7, fsItalic));
  d.Add(Caption("lblGender", kRuleLeft, 0.92, 0.85, "Gender:"));
  d.Add(Text("dbGender", 0.975, 0.92, 1.0, "Gender", p));
  d.Add(Caption("lblChurch", kRuleLeft, 1.1, 0.85, "Home Church:"));
  // The church comes from the household, not the leader, so it depends on BeforePrint having
  // reopened qryHousehold.
  d.Add(Text("dbChurch", 0.975, 1.1, 2.4, "Church_Name", w.qryHousehold));
  d.Add(ContactsSubReport(w));

  TReportItem service = HistoryArea("Service", w.qryService,
                                    {{"Club", "Club_Name", kRuleLeft, 1.3},
                                     {"Leadership Role", "Leadership_Role", 1.45, 1.6},
                                     {"Club Year", "Club_Year", 3.1, 0.8},
                                     {"Church Name", "Church_Name", 3.95, 2.0},
                                     {"Note", "Note", 6.0, 1.6}},
                                    kRightEdge, " ... more service records are on file", "Ravir Service History  ");
  // 1.6 plus the area's height of 1.5 ends at 3.1, and training follows at 3.15. The shifts keep
  // that order when the contacts run longer.
  service.Top = Inches(1.6);
  service.ShiftRelativeTo = "subContacts";
  d.Add(service);

  TReportItem training = HistoryArea("Training", w.qryTraining,
                                     {{"Description", "Description", kRuleLeft, 2.3},
                                      {"Date", "Date_Completed", 2.45, 0.8},
                                      {"Note", "Note", 3.3, 1.0}},
                                     4.3, " ... more training records are on file", "Training History");
  training.Top = Inches(3.15);
  training.ShiftRelativeTo = "rgnService";
  // The medical block joins the training area as extra children, to the right of the 4.3 in table,
  // so it moves along when that area is shifted.
  training.Children.push_back(Heading("lblMedical", 4.45, 0, 1.5, "Medical Information"));
  training.Children.push_back(Caption("lblMedicalBack", 4.45, 0.16, 3.0, "(use the back of this form if needed)", 7));
  training.Children.push_back(Caption("lblMedicalNeeds", 4.45, 0.3, 3.175,
                                      "Allergies / Conditions / Special Needs or Concerns"));
  TReportItem frame = MakeShape("shpMedical", Inches(4.45), Inches(0.48), Inches(3.14), Inches(1.06));
  frame.Pen = TPen{kRuleGrey, Inches(0.01), TPenStyle::psSolid};
  // The clear brush leaves just an outline, so the frame doesn't cover what lies inside it.
  frame.Brush = TBrush{clWhite, TBrushStyle::bsClear};
  training.Children.push_back(frame);
  TReportItem info = Text("dbMedical", 4.5, 0.5, 3.04, "Medical_Information", p);
  // Text makes an item one line high; as a wrapping memo from 0.5 with a height of 1.02 it ends at
  // 1.52, inside the frame, which runs from 0.48 to 1.54.
  info.Kind = TReportItemKind::Memo;
  info.WordWrap = true;
  info.Height = Inches(1.02);
  training.Children.push_back(info);
  d.Add(training);

  std::vector<TReportItem> termsArea;
  termsArea.push_back(Heading("lblServiceOpportunities", kRuleLeft, 0, 2.0, "Service Opportunities"));
  termsArea.push_back(Rich("rtServiceOpportunities", kRuleLeft, 0.18, kRuleWidth, 0.6, w.ServiceOpportunitiesText));
  AddTermsAndSignature(termsArea, 0.9, w.TermsText, w.OfficeUseText, "Signature of Leader", 1.3);
  d.Add(Area("rgnTerms", 4.75, 3.1, std::move(termsArea), "rgnTraining"));

  // The household and both histories are reopened by parameter, while the contacts are filtered.
  // This has to come before the band prints, because the church name and the sub-reports read
  // these queries.
  d.BeforePrint = [win](TReportBand&, TReportContext&) {
    const int person = win->qryLeader->FieldByName("Person_ID")->AsInteger();
    ReopenFor(win->qryHousehold, "vHousehold_ID", win->qryLeader->FieldByName("Household_ID")->AsInteger());
    ShowHousehold(win->qryContacts, win->qryLeader->FieldByName("Household_ID")->AsInteger());
    ReopenFor(win->qryService, "vPerson_ID", person);
    ReopenFor(win->qryTraining, "vPerson_ID", person);
  };
  return l;
}

}  // namespace

// Lays the six columns out with 0.09 in gaps, then closes up after those switched off, and finally
// gives the allergies what remains up to kRightEdge. Hidden columns stay in the result, since
// MedicalSection copies kMedicalColumns entries by index.
std::vector<TMedicalColumn> RegistrationMedicalColumns(bool aGrid, bool aDentist, bool aInsurance, bool aTetanus,
                                                       bool aPrefilled) {
  std::vector<TMedicalColumn> c(kMedicalColumns);
  const double widths[kMedicalColumns] = {0.396, 1.5, 1.5, 1.35, aPrefilled ? 0.65 : 0.63, 0};
  c[kChild].Left = kRuleLeft;
  for (int i = 0; i < kMedicalColumns; ++i) {
    c[i].Width = widths[i];
    // Needs the previous column's width, set one pass earlier. On the blank form the lefts come to
    // 0.125, 0.611, 2.201, 3.791, 5.231 and 5.951.
    if (i > 0) c[i].Left = c[i - 1].Left + c[i - 1].Width + 0.09;
  }
  // Uses a gap of 0.25 in, wider than the first layout's. It reads the current left and width of
  // aPrevious, so the calls must follow the width changes and go from left to right.
  const auto after = [&c](int aColumn, int aPrevious) {
    c[aColumn].Left = c[aPrevious].Left + c[aPrevious].Width + 0.25;
  };
  if (!aDentist) c[kDentist].Width = 0;
  if (!aInsurance) c[kInsurance].Width = 0;
  if (!aTetanus) c[kLastTd].Width = 0;
  // The doctor column widens from 1.5 to 2.0 and the rest moves left. On the blank form with the
  // other columns on, insurance lands at 0.611 + 2.0 + 0.25 = 2.861, last Td at 4.461 and
  // allergies at 5.341.
  if (!aDentist) {
    c[kDoctor].Width = 2.0;
    after(kInsurance, kDoctor);
    after(kLastTd, kInsurance);
    after(kAllergies, kLastTd);
  }
  // Insurance has no width now but its left still serves as the anchor. With the dentist shown,
  // last Td lands at 3.791 + 0.25 = 4.041 and, on the blank form, allergies at 4.921.
  if (!aInsurance) {
    after(kLastTd, kInsurance);
    after(kAllergies, kLastTd);
  }
  // A hidden last Td has width 0, so with the other columns on allergies move to 5.231 + 0.25 =
  // 5.481. The prefilled form takes the wider gap even with last Td shown: 5.231 + 0.65 + 0.25 =
  // 6.131.
  if (!aTetanus || aPrefilled) after(kAllergies, kLastTd);
  // Must follow the moves above, as it uses the final left. On the blank form the width is 7.625 -
  // 5.951 = 1.674 with the six columns on, and 7.625 - 3.361 = 4.264 with dentist, insurance and
  // last Td off.
  c[kAllergies].Width = kRightEdge - c[kAllergies].Left;
  c[kChild].Visible = c[kDoctor].Visible = c[kAllergies].Visible = aGrid;
  c[kDentist].Visible = aGrid && aDentist;
  c[kInsurance].Visible = aGrid && aInsurance;
  c[kLastTd].Visible = aGrid && aTetanus;
  return c;
}

TReportLayout RegistrationFormLayout(TReportRegistrationForm& w, TRegistrationFormKind aKind) {
  TReportLayout l;
  switch (aKind) {
    case TRegistrationFormKind::BlankClubber: l = BlankClubberForm(w); break;
    case TRegistrationFormKind::PrefilledClubber: l = PrefilledClubberForm(w); break;
    case TRegistrationFormKind::BlankLeader: l = BlankLeaderForm(w); break;
    case TRegistrationFormKind::PrefilledLeader: l = PrefilledLeaderForm(w); break;
  }
  // These settings are shared by the four forms and have to come after the switch, because a
  // builder's result replaces the whole of l. A kind outside the four cases would leave an
  // otherwise empty layout.
  l.TwoPass = true;
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::PageWidth;
  l.Preview.OnePage = true;
  return l;
}

TReportLayout RegistrationLabelsLayout(TDataSet* aLines) {
  // A record of aLines makes one label, 1 in high, in one of three columns. The dataset must
  // supply the fields vLine1 to vLine4, whose names also serve as item names.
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
  // Millimetres divided by 25.4: 6.35 gives 0.25 in, 77.724 gives 3.06 and 147.32 gives 5.8, one
  // position for each of the three columns.
  l.ColumnPositions = {Inches(6.35 / 25.4), Inches(77.724 / 25.4), Inches(147.32 / 25.4)};
  l.Detail.Height = Inches(1);
  // Lines step by 0.177 in. The last starts at 0.677 and, being 0.17 high, ends at 0.847, inside
  // the 1 in label.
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
