// The printed supply order form: the supplier's title block, the church,
// contact and ship-to blocks, the order's numbers and comments, the lines
// and the totals.  Previewed on screen; printed to a PDF named after the
// order.
#include <exception>
#include <string>

#include "app/finances/order_window.h"
#include "app/foundation/report_item_styles.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"
#include "platform/report/output.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace order_form_layout {

constexpr TUnits kWidth = Inches(7.5);
constexpr TUnits kRow = Inches(0.19);
constexpr const char* kMoney = "$,0.00";

TReportItem Link(std::string name, TUnits left, TUnits top, TUnits width, std::string caption, std::string url) {
  TReportItem l = MakeLabel(std::move(name), left, top, width, kRow, std::move(caption));
  l.Kind = TReportItemKind::Hyperlink;
  l.Url = std::move(url);
  l.Font.Color = clBlue;
  return l;
}

std::string Text(ksdb::TKSDBQuery& r, const char* column) {
  if (r.Eof()) return {};
  TField* f = r.FieldByName(column);
  return f->IsNull() ? std::string() : f->AsString();
}

// "City, ST  Zip", empty when only the comma is left.
std::string CityLine(const std::string& city, const std::string& state, const std::string& zip) {
  const std::string line = Trim(city + ", " + state + "  " + zip);
  return line == "," ? std::string() : line;
}

}  // namespace order_form_layout

std::string OrderPrintFileName(const std::string& aReportFolder, const std::string& anOrderNumber,
                               TDateTime anOrderDate, const std::string& aCustomerNumber) {
  std::string date = anOrderDate != 0 ? DateToStr(anOrderDate) : std::string();
  for (char& c : date)
    if (c == '/') c = '-';
  return PrintFileName(ExpandReportFolder(aReportFolder),
                       "Order " + Trim(anOrderNumber) + date + " Cust " + aCustomerNumber);
}

TReportLayout TFormOrder::BuildOrderForm() {
  using namespace order_form_layout;
  TRavirQuery orderQuery("select * from \"Order\" where Order_ID = :vOrder_ID");
  ksdb::TKSDBQuery& o = orderQuery.Int("vOrder_ID", FFormRecordID).Open();
  TRavirQuery defaultsQuery("select Ravir_Phone, Ravir_Fax, Ravir_Email, Ravir_Website from Order_Default");
  ksdb::TKSDBQuery& d = defaultsQuery.Open();
  TRavirQuery adminQuery("select City_State_Postal_Code, Report_Path from Administration");
  ksdb::TKSDBQuery& a = adminQuery.Open();

  TReportLayout l;
  l.Name = "ppReportOrder";
  l.Page.LeftMargin = l.Page.RightMargin = Inches(0.5);
  l.Page.TopMargin = l.Page.BottomMargin = Inches(0.5);
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::PageWidth;
  const std::string number = Text(o, "Order_Number");
  const TDateTime date = o.Eof() || o.FieldByName("Order_Date")->IsNull() ? 0 : o.FieldByName("Order_Date")->AsDateTime();
  std::string folder = Text(a, "Report_Path");
  if (folder.empty()) folder = ReportPath().empty() ? std::string("($MyDocuments)") : ReportPath();
  const std::string file = OrderPrintFileName(folder, number, date, Text(o, "Customer_Number"));
  const size_t slash = file.rfind('/');
  l.FileFolder = file.substr(0, slash);
  l.FileTitle = file.substr(slash + 1);
  l.DocumentName = "Order " + Trim(number);
  l.AllowPrintToFile = true;
  l.OnPrintDialogClose = [](const std::string& aFileName) {
    if (TMainWindowRoutines* main = FormMain()) main->SaveReportPath(aFileName);
  };

  // ---- the title: the supplier and the order's blocks
  TReportBand& t = l.Title;
  t.Name = "ppTitleBand";
  t.Height = Inches(3.6);
  const TUnits c2 = Inches(2.6), c3 = Inches(5.2), w = Inches(2.4);
  const std::string email = Text(d, "Ravir_Email"), web = Text(d, "Ravir_Website");
  t.Items = {
      Bold(MakeLabel("ppLabelTitle", 0, 0, Inches(4), Inches(0.32), "Ravir - Supply Order"), 16),
      MakeLabel("ppLabelRavirAddress", 0, Inches(0.36), Inches(3.5), kRow, Text(o, "Ravir_Address")),
      MakeLabel("ppLabelRavirCSZ", 0, Inches(0.56), Inches(3.5), kRow, Text(o, "Ravir_CSZ")),
      Right(MakeLabel("ppLabelRavirPhone", Inches(4.0), Inches(0.0), Inches(3.5), kRow, "Phone: " + Text(d, "Ravir_Phone"))),
      Right(MakeLabel("ppLabelRavirFax", Inches(4.0), Inches(0.2), Inches(3.5), kRow, "Fax: " + Text(d, "Ravir_Fax"))),
      Right(Link("ppLinkRavirEmail", Inches(4.0), Inches(0.4), Inches(3.5), email, email.empty() ? "" : "mailto:" + email)),
      Right(Link("ppLinkRavirWebsite", Inches(4.0), Inches(0.6), Inches(3.5), web, web)),
      MakeLine("ppLineTitle", 0, Inches(0.86), kWidth),
      Bold(MakeLabel("ppLabelChurchBlock", 0, Inches(0.95), w, kRow, " Church Name ")),
      MakeLabel("ppLabelChurchName", 0, Inches(1.15), w, kRow, Text(o, "Church_Name")),
      MakeLabel("ppLabelChurchAddress", 0, Inches(1.35), w, kRow, Text(o, "Church_Address_Line")),
      MakeLabel("ppLabelChurchCSZ", 0, Inches(1.55), w, kRow, Text(a, "City_State_Postal_Code")),
      Bold(MakeLabel("ppLabelContactBlock", c2, Inches(0.95), w, kRow, "Contact")),
      MakeLabel("ppLabelContactName", c2, Inches(1.15), w, kRow, Text(o, "Contact_Name")),
      MakeLabel("ppLabelContactPhone", c2, Inches(1.35), w, kRow, Text(o, "Contact_Phone")),
      MakeLabel("ppLabelContactEmail", c2, Inches(1.55), w, kRow, Text(o, "Contact_Email")),
      Bold(MakeLabel("ppLabelShipToBlock", c3, Inches(0.95), w, kRow, " Ship To ")),
      MakeLabel("ppLabelShipToName", c3, Inches(1.15), w, kRow, Text(o, "ShipTo_Name")),
      MakeLabel("ppLabelShipToAddress", c3, Inches(1.35), w, kRow, Text(o, "ShipTo_Address_Line")),
      MakeLabel("ppLabelShipToCSZ", c3, Inches(1.55), w, kRow,
                CityLine(Text(o, "ShipTo_City"), Text(o, "ShipTo_State"), Text(o, "ShipTo_Postal_Code"))),
      Bold(MakeLabel("ppLabelShippingMethodCaption", 0, Inches(1.9), w, kRow, "Shipping Method")),
      MakeLabel("ppLabelShippingMethod", 0, Inches(2.1), w, kRow, Text(o, "Shipping_Method")),
      Bold(MakeLabel("ppLabelPurchaseOrderCaption", c2, Inches(1.9), w, kRow, "Church Purchase Order")),
      MakeLabel("ppLabelPurchaseOrder", c2, Inches(2.1), w, kRow, Text(o, "Purchase_Order")),
      Bold(MakeLabel("ppLabelCustomerCaption", c3, Inches(1.9), Inches(1.1), kRow, " Customer # ")),
      MakeLabel("ppLabelCustomer", c3, Inches(2.1), Inches(1.1), kRow, Text(o, "Customer_Number")),
      Bold(MakeLabel("ppLabelOrderCaption", c3 + Inches(1.2), Inches(1.9), Inches(1.1), kRow, " Order # ")),
      MakeLabel("ppLabelOrderNumber", c3 + Inches(1.2), Inches(2.1), Inches(1.1), kRow, number),
      MakeLabel("ppLabelOfficeUse", c3 + Inches(1.2), Inches(2.3), Inches(1.1), kRow, "(office use only)"),
      Bold(MakeLabel("ppLabelCommentsCaption", 0, Inches(2.55), Inches(1.2), kRow, " Comments  ")),
      MakeLabel("ppLabelComments", 0, Inches(2.75), kWidth, kRow, Text(o, "Comments")),
      MakeLine("ppLineColumns", 0, Inches(3.15), kWidth),
      Bold(MakeLabel("ppLabelLineNumber", 0, Inches(3.25), Inches(0.5), kRow, "Line #")),
      Bold(MakeLabel("ppLabelItemNumber", Inches(0.55), Inches(3.25), Inches(1.0), kRow, "Item Number")),
      Right(Bold(MakeLabel("ppLabelOrderQty", Inches(1.6), Inches(3.25), Inches(0.7), kRow, "Order Qty"))),
      Right(Bold(MakeLabel("ppLabelPkgQty", Inches(2.35), Inches(3.25), Inches(0.6), kRow, "Pkg Qty"))),
      Bold(MakeLabel("ppLabelDescription", Inches(3.1), Inches(3.25), Inches(2.7), kRow, "Item Description")),
      Right(Bold(MakeLabel("ppLabelPrice", Inches(5.85), Inches(3.25), Inches(0.75), kRow, "Price"))),
      Right(Bold(MakeLabel("ppLabelExtension", Inches(6.65), Inches(3.25), Inches(0.85), kRow, "Extension"))),
      MakeLine("ppLineColumnsBottom", 0, Inches(3.5), kWidth),
  };

  // ---- the lines
  qryOrderFormLines->Close();
  qryOrderFormLines->ParamByName("vOrder_ID")->SetAsInteger(FFormRecordID);
  qryOrderFormLines->Open();
  l.Pipeline = qryOrderFormLines;
  l.Detail.Name = "ppDetailBand";
  l.Detail.Height = Inches(0.22);
  auto money = [](TReportItem item) {
    item.DisplayFormat = kMoney;
    return Right(std::move(item));
  };
  l.Detail.Items = {
      MakeDBText("ppDBTextLineNumber", 0, Inches(0.02), Inches(0.5), kRow, "Line_Number"),
      MakeDBText("ppDBTextItemNumber", Inches(0.55), Inches(0.02), Inches(1.0), kRow, "Item_Number"),
      Right(MakeDBText("ppDBTextOrderQty", Inches(1.6), Inches(0.02), Inches(0.7), kRow, "Qty_Ordered")),
      Right(MakeDBText("ppDBTextPkgQty", Inches(2.35), Inches(0.02), Inches(0.6), kRow, "Pkg_Qty")),
      MakeDBText("ppDBTextDescription", Inches(3.1), Inches(0.02), Inches(2.7), kRow, "Description"),
      money(MakeDBText("ppDBTextPrice", Inches(5.85), Inches(0.02), Inches(0.75), kRow, "Cost")),
      money(MakeDBText("ppDBTextExtension", Inches(6.65), Inches(0.02), Inches(0.85), kRow, "Extension")),
  };

  // ---- the totals
  auto moneyText = [&o](const char* column) {
    return o.Eof() || o.FieldByName(column)->IsNull() ? std::string("$0.00")
                                                       : FormatFieldText(o.FieldByName(column), kMoney);
  };
  l.Summary.Name = "ppSummaryBand";
  l.Summary.Height = Inches(1.0);
  const TUnits lc = Inches(5.0), vc = Inches(6.65);
  l.Summary.Items = {
      MakeLine("ppLineSummary", vc, Inches(0.03), Inches(0.85)),
      Right(Bold(MakeLabel("ppLabelSubtotal", lc, Inches(0.08), Inches(1.55), kRow, "Subtotal:"))),
      Right(MakeLabel("ppLabelSubtotalValue", vc, Inches(0.08), Inches(0.85), kRow, moneyText("SubTotal"))),
      Right(Bold(MakeLabel("ppLabelShipping", lc, Inches(0.28), Inches(1.55), kRow, "Shipping/Handling:"))),
      Right(MakeLabel("ppLabelShippingValue", vc, Inches(0.28), Inches(0.85), kRow, moneyText("Shipping_Cost"))),
      Right(Bold(MakeLabel("ppLabelTax", lc, Inches(0.48), Inches(1.55), kRow, "Tax:"))),
      Right(MakeLabel("ppLabelTaxValue", vc, Inches(0.48), Inches(0.85), kRow, moneyText("Tax"))),
      Right(Bold(MakeLabel("ppLabelOrderTotal", lc, Inches(0.72), Inches(1.55), kRow, "Order Total:"))),
      Right(Bold(MakeLabel("ppLabelOrderTotalValue", vc, Inches(0.72), Inches(0.85), kRow, moneyText("Total")))),
  };
  return l;
}

void TFormOrder::DoPrint() { PrintPreview(); }

void TFormOrder::PrintPreview() {
  try {
    if (FNeedToSave && !Save()) return;
    PrintReport(BuildOrderForm(), TReportDevice::Screen);
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("Form Order.ActionPreview: ") + e.what());
    AdviseOrderError(tblOrder, e);
  }
}

}  // namespace ks
