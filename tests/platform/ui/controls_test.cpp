// Controls: geometry, focus, keys, page controls, menus and actions, and
// the canvas with text measured from the font width table.
#include <gtest/gtest.h>

#include "tests/platform/ui/ui_test.h"

namespace kstest {
namespace {

using namespace ks;

class ControlsTest : public TUiTest {};

TEST_F(ControlsTest, AlignAndAnchorsComputeGeometry) {
  auto* f = new TForm(Application);
  f->SetClientWidth(400);
  f->SetClientHeight(300);
  auto* top = new TPanel(f);
  top->SetParent(f);
  top->SetHeight(30);
  top->SetAlign(TAlign::alTop);
  auto* bottom = new TStatusBar(f);
  bottom->SetParent(f);
  auto* left = new TPanel(f);
  left->SetParent(f);
  left->SetWidth(100);
  left->SetAlign(TAlign::alLeft);
  auto* client = new TPanel(f);
  client->SetParent(f);
  client->SetAlign(TAlign::alClient);
  auto* ok = new TButton(f);
  ok->SetParent(client);
  ok->SetBounds(200, 240, 75, 25);
  ok->SetAnchors(akRight | akBottom);
  auto* wide = new TEdit(f);
  wide->SetParent(client);
  wide->SetBounds(10, 10, 200, 21);
  wide->SetAnchors(akLeft | akTop | akRight);

  EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, 400, 30));
  EXPECT_EQ(bottom->BoundsRect(), Bounds(0, 281, 400, 19));
  EXPECT_EQ(left->BoundsRect(), Bounds(0, 30, 100, 251));
  EXPECT_EQ(client->BoundsRect(), Bounds(100, 30, 300, 251));
  f->SetClientWidth(500);
  f->SetClientHeight(350);
  EXPECT_EQ(client->BoundsRect(), Bounds(100, 30, 400, 301));
  EXPECT_EQ(ok->BoundsRect(), Bounds(300, 290, 75, 25));  // kept its distance to the right and bottom
  EXPECT_EQ(wide->Width(), 300);                          // stretched with its parent
  EXPECT_EQ(ok->FormOrigin(), (TPoint{400, 320}));
  // Hiding an aligned control gives its room to the others.
  left->Hide();
  EXPECT_EQ(client->Left(), 0);
  delete f;
}

TEST_F(ControlsTest, ExitThatRaisesKeepsTheFocus) {
  auto* f = new TForm(Application);
  f->SetName("FormFocus");
  auto* a = new TEdit(f);
  a->SetName("a");
  a->SetParent(f);
  auto* b = new TEdit(f);
  b->SetName("b");
  b->SetParent(f);
  bool refuse = true;
  a->OnExit = [&](TPersistent*) {
    if (refuse) throw EConvertError("'x' is not a valid date");
  };
  int entered = 0;
  b->OnEnter = [&](TPersistent*) { ++entered; };
  f->Show();
  EXPECT_EQ(f->ActiveControl(), a);
  ui().Expect(Box::Error("'x' is not a valid date."));
  ui().Focus(b);
  EXPECT_EQ(f->ActiveControl(), a);
  EXPECT_EQ(entered, 0);
  refuse = false;
  ui().Focus(b);
  EXPECT_EQ(f->ActiveControl(), b);
  EXPECT_EQ(entered, 1);
  // A control that is hidden loses the focus, and cannot be focused or typed into.
  ui().OnFailure = nullptr;
  b->Hide();
  EXPECT_EQ(f->ActiveControl(), nullptr);
  EXPECT_FALSE(ui().Type(b, "x"));
  a->ReadOnly = true;
  EXPECT_FALSE(ui().Type(a, "x"));
  EXPECT_EQ(ui().Failures(), (std::vector<std::string>{"cannot type into FormFocus.b: it is not shown",
                                                       "cannot type into FormFocus.a: it is read-only"}));
  delete f;
}

TEST_F(ControlsTest, KeyPreviewRunsBeforeTheFocusedControl) {
  auto* f = new TForm(Application);
  f->KeyPreview = true;
  auto* e = new TEdit(f);
  e->SetParent(f);
  std::string seen;
  f->OnKeyPress = [&](TPersistent*, char& k) {
    seen += 'F';
    if (k == 'x') k = 0;  // the form swallows x
  };
  e->OnKeyPress = [&](TPersistent*, char&) { seen += 'E'; };
  f->Show();
  ui().Type(e, "axb");
  EXPECT_EQ(seen, "FEFFE");
  EXPECT_EQ(e->Text(), "ab");
  delete f;
}

TEST_F(ControlsTest, PageControlAsksBeforeAUserChangesPage) {
  auto* f = new TForm(Application);
  auto* pc = new TPageControl(f);
  pc->SetParent(f);
  auto* p1 = new TTabSheet(f);
  p1->SetCaption("Home");
  p1->SetPageControl(pc);
  auto* p2 = new TTabSheet(f);
  p2->SetCaption("Leaders");
  p2->SetPageControl(pc);
  EXPECT_EQ(pc->ActivePage(), p1);  // a page control with pages shows one
  bool allow = false;
  int changes = 0;
  pc->OnChanging = [&](TPersistent*, bool& a) { a = allow; };
  pc->OnChange = [&](TPersistent*) { ++changes; };
  f->Show();
  ui().Select(pc, "Leaders");
  EXPECT_EQ(pc->ActivePage(), p1);
  allow = true;
  ui().Select(pc, "Leaders");
  EXPECT_EQ(pc->ActivePage(), p2);
  EXPECT_TRUE(p2->Visible());
  EXPECT_FALSE(p1->Visible());
  EXPECT_EQ(changes, 1);
  // A form docked into a sheet is its child and dies with it.
  TComponentRef<TForm> docked(new TForm(Application));
  docked->SetParent(p2);
  docked->Show();
  EXPECT_TRUE(docked->IsShowing());
  delete p2;
  EXPECT_EQ(docked.Get(), nullptr);
  EXPECT_EQ(pc->PageCount(), 1);
  delete f;
}

TEST_F(ControlsTest, ActionsMirrorIntoLinkedControlsAndUpdateAfterEachEvent) {
  auto* f = new TForm(Application);
  auto* list = new TActionList(f);
  auto* act = new TAction(f);
  act->SetActionList(list);
  act->SetCaption("Open Member");
  auto* b = new TButton(f);
  b->SetParent(f);
  b->SetAction(act);
  auto* menu = new TPopupMenu(f);
  auto* item = new TMenuItem(f);
  menu->Items()->Add(item);
  item->SetAction(act);
  int selected = 0, runs = 0;
  list->OnUpdate = [&](TBasicAction* a, bool& handled) {
    static_cast<TAction*>(a)->SetEnabled(selected >= 1 && selected <= 10);
    handled = true;
  };
  act->OnExecute = [&](TPersistent*) { ++runs; };
  f->Show();
  Application->UpdateActions();
  EXPECT_EQ(b->Caption(), "Open Member");
  EXPECT_FALSE(b->Enabled());
  EXPECT_FALSE(item->Enabled);
  selected = 3;
  Application->Dispatch(nullptr, [] {});
  EXPECT_TRUE(b->Enabled());
  ui().Click(b);
  ui().Menu(menu, "Open Member");
  EXPECT_EQ(runs, 2);
  delete act;  // the links go with it
  EXPECT_EQ(b->Action(), nullptr);
  EXPECT_EQ(item->Action(), nullptr);
  delete f;
}

TEST_F(ControlsTest, CheckBoxesListsAndCombos) {
  auto* f = new TForm(Application);
  auto* cc = new TCheckComboBox(f);
  cc->SetParent(f);
  cc->EmptyText = "(All Clubs)";
  for (const char* s : {"Puggles", "Cubbies", "Sparks"}) cc->Items.Add(s);
  auto* combo = new TComboBox(f);
  combo->SetParent(f);
  combo->Items.Add("Leaders only");
  combo->Items.Add("Clubbers");
  auto* cb = new TCheckBox(f);
  cb->SetParent(f);
  int clicks = 0, selects = 0;
  cb->OnClick = [&](TPersistent*) { ++clicks; };
  combo->OnSelect = [&](TPersistent*) { ++selects; };
  f->Show();
  EXPECT_NE(cc->DescribeState().find("(All Clubs)"), std::string::npos);
  ui().Check(cc, {"Cubbies", "Sparks"});
  EXPECT_EQ(cc->Text(), "Cubbies;Sparks");
  ui().Select(combo, "Clubbers");
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(selects, 1);
  ui().Check(cb, true);
  cb->SetChecked(false);  // code's change runs OnClick too, as the platform does
  EXPECT_EQ(clicks, 2);
  ui().OnFailure = nullptr;
  EXPECT_FALSE(ui().Select(combo, "Nobody"));
  EXPECT_FALSE(ui().Check(cc, {"Trek"}));
  EXPECT_EQ(ui().Failures().size(), 2u);
  delete f;
}

TEST_F(ControlsTest, TextIsMeasuredWithTheFreeTwinsOfTheLayoutFonts) {
  TFont arial{"Arial", 10, 0, clBlack};
  TFont tahoma{"Tahoma", 8, 0, clBlack};
  TFont segoe{"Segoe UI", 9, 0, clBlack};
  EXPECT_EQ(FreeFamilyFor("Arial"), "Liberation Sans");
  EXPECT_EQ(FreeFamilyFor("Arial Narrow"), "Liberation Sans Narrow");
  EXPECT_EQ(FreeFamilyFor("Courier New"), "Liberation Mono");
  EXPECT_EQ(FreeFamilyFor("Segoe UI"), "DejaVu Sans");
  EXPECT_EQ(FreeFamilyFor("Wingdings"), "Tahoma");
  // Arial's advances: "A" 1366 units, "i" 455; at 10 points the em is 13 pixels.
  EXPECT_EQ(FontEmPixels(10), 13);
  EXPECT_EQ(TextWidth(arial, "A"), 9);
  EXPECT_EQ(TextWidth(arial, "iiii"), 4 * 3);
  EXPECT_EQ(TextWidth(arial, ""), 0);
  // Monospaced: every character the same.
  TFont mono{"Courier New", 10, 0, clBlack};
  EXPECT_EQ(TextWidth(mono, "iiii"), TextWidth(mono, "WWWW"));
  // Bold is wider; a Windows-1252 letter above 0x7F has its own width.
  TFont bold = tahoma;
  bold.Style = fsBold;
  EXPECT_GT(TextWidth(bold, "Log In"), TextWidth(tahoma, "Log In"));
  EXPECT_GT(TextWidth(tahoma, "\xC9"), 0);
  EXPECT_GT(TextHeight(segoe), FontEmPixels(9));

  TRecordingCanvas canvas;
  canvas.Font = arial;
  canvas.Brush.Color = clYellow;
  canvas.FillRect(Bounds(0, 0, 10, 10));
  canvas.MoveTo(1, 2);
  canvas.LineTo(30, 2);
  canvas.TextOut(5, 6, "AA");
  EXPECT_EQ(canvas.Dump(),
            "fill 0,0 10x10 brush #00FFFF\n"
            "line 1,2-30,2 pen #000000/1\n"
            "text 5,6 18x15 \"AA\" Arial 10 #000000\n");
}

}  // namespace
}  // namespace kstest
