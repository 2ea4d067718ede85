// Controls: geometry, focus, keys, page controls, menus and actions, and
// the canvas with text measured from the font width table.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/ui/fontmetrics.h"
#include "tests/platform/ui/ui_test.h"

namespace kstest {
namespace {

using namespace ks;

// Adds no state of its own to TUiTest; a test that needs a form creates it under Application and
// deletes it at the end, and the controls go with the form that owns them.
class ControlsTest : public TUiTest {};

TEST_F(ControlsTest, AlignAndAnchorsComputeGeometry) {
  auto* f = new TForm(Application);
  f->SetClientWidth(400);
  f->SetClientHeight(300);
  auto* top = new TPanel(f);
  top->SetParent(f);
  top->SetHeight(30);
  top->SetAlign(TAlign::alTop);
  // No SetAlign call is needed here: the expected rectangle shows that a status bar goes to the
  // bottom by itself, 19 pixels high.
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
  // Bounds count from the parent, client, which is 300x251 by now. The button's right edge at 275
  // is 25 short of the parent's, and its bottom at 265 is 14 past it; the anchors keep both
  // distances.
  ok->SetBounds(200, 240, 75, 25);
  ok->SetAnchors(akRight | akBottom);
  auto* wide = new TEdit(f);
  wide->SetParent(client);
  wide->SetBounds(10, 10, 200, 21);
  wide->SetAnchors(akLeft | akTop | akRight);

  // Top and bottom bands take the full width first: 300 - 30 - 19 leaves 251 for left, which
  // starts at 30. The client panel gets what remains, 400 - 100 = 300 wide.
  EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, 400, 30));
  EXPECT_EQ(bottom->BoundsRect(), Bounds(0, 281, 400, 19));
  EXPECT_EQ(left->BoundsRect(), Bounds(0, 30, 100, 251));
  EXPECT_EQ(client->BoundsRect(), Bounds(100, 30, 300, 251));
  f->SetClientWidth(500);
  f->SetClientHeight(350);
  EXPECT_EQ(client->BoundsRect(), Bounds(100, 30, 400, 301));
  EXPECT_EQ(ok->BoundsRect(), Bounds(300, 290, 75, 25));  // kept its distance to the right and bottom
  EXPECT_EQ(wide->Width(), 300);                          // stretched with its parent
  // FormOrigin adds up the offsets of the parents: client at (100, 30) plus the button at (300,
  // 290) gives (400, 320).
  EXPECT_EQ(ok->FormOrigin(), (TPoint{400, 320}));
  // Hiding an aligned control gives its room to the others.
  left->Hide();
  EXPECT_EQ(client->Left(), 0);
  delete f;
}

// Size limits hold against code, alignment and a window's resize.
TEST_F(ControlsTest, SizeLimitsHoldThroughAlignmentAndResizing) {
  auto* f = new TForm(Application);
  f->SetClientWidth(400);
  f->SetClientHeight(300);
  auto* left = new TPanel(f);
  left->SetParent(f);
  left->SetWidth(100);
  left->SetAlign(TAlign::alLeft);
  // A limit of 0 means no limit, so the width stays 100 although MaxWidth is 0; just the height is
  // cut.
  left->SetConstraints({.MinWidth = 0, .MinHeight = 0, .MaxWidth = 0, .MaxHeight = 200});
  EXPECT_EQ(left->Height(), 200) << "the alignment asked for 300";
  auto* box = new TPanel(f);
  box->SetParent(left);
  box->SetConstraints({.MinWidth = 50, .MinHeight = 40, .MaxWidth = 80, .MaxHeight = 0});
  // 10x10 is raised to the minimum 50x40. 200x500 is cut to 80 in width, while the height of 500
  // passes because MaxHeight is 0.
  for (const auto& [width, height, shown] :
       std::vector<std::tuple<int, int, TRect>>{{10, 10, Bounds(0, 0, 50, 40)}, {200, 500, Bounds(0, 0, 80, 500)}}) {
    box->SetBounds(0, 0, width, height);
    EXPECT_EQ(box->BoundsRect(), shown);
  }
  f->SetConstraints({.MinWidth = 0, .MinHeight = 0, .MaxWidth = 600, .MaxHeight = 500});
  f->SetBounds(0, 0, 1280, 1024);
  EXPECT_EQ(f->Width(), 600);
  EXPECT_EQ(f->Height(), 500);
  // A new limit applies to the present size at once.
  f->SetConstraints({.MinWidth = 0, .MinHeight = 0, .MaxWidth = 500, .MaxHeight = 0});
  EXPECT_EQ(f->Width(), 500);
  delete f;
}

// A splitter's drag resizes the control on its side (towards it makes it
// smaller), snaps it closed below the least size, and a double click opens
// it again at its size before.
TEST_F(ControlsTest, ASplitterResizesClosesAndOpensTheControlBesideIt) {
  struct TCase {
    TAlign Side;
    int Towards;  // the sign of a move towards the control
  };
  for (const TCase& c : {TCase{TAlign::alLeft, -1}, TCase{TAlign::alRight, 1}, TCase{TAlign::alTop, -1},
                         TCase{TAlign::alBottom, 1}}) {
    SCOPED_TRACE(static_cast<int>(c.Side));
    auto* f = new TForm(Application);
    f->SetClientWidth(400);
    f->SetClientHeight(300);
    auto* side = new TPanel(f);
    side->SetParent(f);
    side->SetBounds(0, 0, 100, 100);
    side->SetAlign(c.Side);
    auto* bar = new TSplitter(f);
    bar->SetParent(f);
    bar->SetAlign(c.Side);
    bar->MinSize = 30;
    std::string events;
    bar->OnMoved = [&](TPersistent*) { events += "moved;"; };
    bar->OnAfterClose = [&](TPersistent*) { events += "closed;"; };
    bar->OnAfterOpen = [&](TPersistent*) { events += "opened;"; };
    f->Show();
    ASSERT_EQ(bar->ResizeControl(), side);
    const bool across = c.Side == TAlign::alLeft || c.Side == TAlign::alRight;
    const auto size = [&] { return across ? side->Width() : side->Height(); };
    // The pointer moved by `by` on the screen (the bar moves with the control).
    const auto drag = [&](int by) {
      const int from = (across ? bar->Left() : bar->Top()) + 1;
      ASSERT_TRUE(ui().MouseDown(bar, TMouseButton::mbLeft, 1, 1));
      const int at = from + by - (across ? bar->Left() : bar->Top());
      ASSERT_TRUE(ui().MouseMove(bar, across ? at : 1, across ? 1 : at, ssLeft));
      ASSERT_TRUE(ui().MouseUp(bar, TMouseButton::mbLeft, across ? at : 1, across ? 1 : at));
    };
    drag(-40 * c.Towards);
    EXPECT_EQ(size(), 140);
    drag(100 * c.Towards);
    EXPECT_EQ(size(), 40);
    drag(15 * c.Towards);
    EXPECT_EQ(size(), 0);
    ASSERT_TRUE(ui().DblClickAt(bar, 1, 1));
    EXPECT_EQ(size(), 40);
    ASSERT_TRUE(ui().DblClickAt(bar, 1, 1));
    EXPECT_EQ(size(), 0);
    EXPECT_EQ(events, "moved;moved;moved;closed;opened;closed;");
    delete f;
  }
}

TEST_F(ControlsTest, ExitThatRaisesKeepsTheFocus) {
  auto* f = new TForm(Application);
  // The names are needed for the failure texts checked at the end, which call the controls
  // FormFocus.a and FormFocus.b.
  f->SetName("FormFocus");
  auto* a = new TEdit(f);
  a->SetName("a");
  a->SetParent(f);
  auto* b = new TEdit(f);
  b->SetName("b");
  b->SetParent(f);
  bool refuse = true;
  // The handler captures refuse by reference, so the same handler first blocks the exit and later
  // lets it through once the flag is cleared.
  a->OnExit = [&](TPersistent*) {
    if (refuse) throw EConvertError("'x' is not a valid date");
  };
  int entered = 0;
  b->OnEnter = [&](TPersistent*) { ++entered; };
  f->Show();
  EXPECT_EQ(f->ActiveControl(), a);
  // The expected box has to be announced before the focus change that raises it. Its text ends in
  // a full stop that the exception's message does not have.
  ui().Expect(Box::Error("'x' is not a valid date."));
  ui().Focus(b);
  EXPECT_EQ(f->ActiveControl(), a);
  // The exit handler of a runs before the enter handler of b, so an exception in the first means
  // the second is not run at all.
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
  // With OnFailure cleared, a refused action returns false and its reason is collected in
  // Failures(), in the order of the attempts. Both reasons differ: b is hidden, while a is
  // read-only.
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
  // The key is passed by reference, and setting it to 0 ends its way: neither the edit's handler
  // nor its text sees it.
  f->OnKeyPress = [&](TPersistent*, char& k) {
    seen += 'F';
    if (k == 'x') k = 0;  // the form swallows x
  };
  e->OnKeyPress = [&](TPersistent*, char&) { seen += 'E'; };
  f->Show();
  ui().Type(e, "axb");
  // Traced by key: "a" gives FE, "x" gives F alone because the form zeroed it, and "b" gives FE
  // again.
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
  // The veto travels through the bool reference. While allow is false the page stays and OnChange
  // is not run, which is why changes is 1 after two attempts.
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
  // One handler on the list decides for its action: enabled while selected is from 1 to 10.
  // Setting handled reports that the update has been answered. At 0 the button and the menu item
  // are both disabled, at 3 both are enabled.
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
  // An empty event is enough: the actions are updated after it, so the new value of selected
  // reaches the button without a direct call to UpdateActions.
  Application->Dispatch(nullptr, [] {});
  EXPECT_TRUE(b->Enabled());
  ui().Click(b);
  ui().Menu(menu, "Open Member");
  // One run comes from the button and one from the menu item, as both execute the same action.
  EXPECT_EQ(runs, 2);
  // The button and the menu item outlive the action here, so their links must be cleared or they
  // would point to freed memory.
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
  // EmptyText stands in for the text as long as no item is checked; afterwards the checked items
  // are shown, joined by semicolons.
  EXPECT_NE(cc->DescribeState().find("(All Clubs)"), std::string::npos);
  ui().Check(cc, {"Cubbies", "Sparks"});
  EXPECT_EQ(cc->Text(), "Cubbies;Sparks");
  ui().Select(combo, "Clubbers");
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(selects, 1);
  ui().Check(cb, true);
  cb->SetChecked(false);  // code's change runs OnClick too, as the platform does
  // One click comes from the simulated user and one from SetChecked.
  EXPECT_EQ(clicks, 2);
  ui().OnFailure = nullptr;
  EXPECT_FALSE(ui().Select(combo, "Nobody"));
  EXPECT_FALSE(ui().Check(cc, {"Trek"}));
  // Each request for an item that does not exist, "Nobody" and "Trek", adds one failure.
  EXPECT_EQ(ui().Failures().size(), 2u);
  delete f;
}

TEST_F(ControlsTest, AnEditorsSelectionIsCutCopiedAndReplaced) {
  auto* f = new TForm(Application);
  auto* memo = new TMemo(f);
  memo->SetParent(f);
  auto* other = new TEdit(f);
  other->SetParent(f);
  int ups = 0, changes = 0;
  memo->OnMouseUp = [&](TPersistent*, TMouseButton, TShiftState, int, int) { ++ups; };
  memo->OnChange = [&](TPersistent*) { ++changes; };
  f->Show();
  ui().Type(memo, "ab");
  EXPECT_EQ(memo->SelStart(), 2);  // typing leaves the caret at the end
  memo->Select(0, 1);
  memo->SetText("one\r\ntwo");
  EXPECT_EQ(memo->SelStart(), 0);  // a memo's new text, at the start
  EXPECT_EQ(memo->SelLength(), 0);
  other->SetText("Ann");
  EXPECT_EQ(other->SelStart(), 3);  // an edit's, at the end
  // Kept within the text.
  memo->Select(6, 99);
  EXPECT_EQ(memo->SelLength(), 2);
  EXPECT_EQ(memo->SelText(), "wo");
  memo->Select(-3, 2);
  EXPECT_EQ(memo->SelStart(), 0);
  EXPECT_EQ(memo->SelText(), "on");

  // The driver's selection focuses the memo and ends with the release.
  ui().Focus(other);
  ui().Select(memo, 3, 2);
  EXPECT_EQ(f->ActiveControl(), memo);
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(memo->SelText(), "\r\n");
  changes = 0;
  memo->CopyToClipboard();
  EXPECT_EQ(ui().Clipboard(), "\r\n");
  EXPECT_EQ(memo->Text(), "one\r\ntwo");
  memo->Select(0, 3);
  memo->CutToClipboard();
  EXPECT_EQ(ui().Clipboard(), "one");
  EXPECT_EQ(memo->Text(), "\r\ntwo");
  EXPECT_EQ(memo->SelStart(), 0);
  EXPECT_EQ(changes, 1);
  memo->SetSelStart(2);
  memo->SetSelText("2");
  EXPECT_EQ(memo->Text(), "\r\n2two");
  EXPECT_EQ(memo->SelStart(), 3);
  // A read-only memo copies but keeps its text; nothing selected copies nothing.
  memo->ReadOnly = true;
  memo->SelectAll();
  memo->CutToClipboard();
  EXPECT_EQ(memo->Text(), "\r\n2two");
  EXPECT_EQ(ui().Clipboard(), "one");
  memo->SetSelStart(0);
  memo->CopyToClipboard();
  EXPECT_EQ(ui().Clipboard(), "one");
  memo->SetEnabled(false);
  ui().OnFailure = nullptr;
  EXPECT_FALSE(ui().Select(memo, 0, 1));
  delete f;
}

TEST_F(ControlsTest, TextIsMeasuredWithTheFreeTwinsOfTheLayoutFonts) {
  TFont arial{"Arial", 10, 0, clBlack};
  TFont tahoma{"Tahoma", 8, 0, clBlack};
  TFont segoe{"Segoe UI", 9, 0, clBlack};
  EXPECT_EQ(FreeFamilyFor("Arial"), "Liberation Sans");
  // The narrow family must get its own twin and not the one for the name it begins with, or its
  // text would measure too wide.
  EXPECT_EQ(FreeFamilyFor("Arial Narrow"), "Liberation Sans Narrow");
  EXPECT_EQ(FreeFamilyFor("Courier New"), "Liberation Mono");
  EXPECT_EQ(FreeFamilyFor("Segoe UI"), "DejaVu Sans");
  // A family without a twin of its own falls back to Tahoma.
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
  // Colours are printed blue first, so yellow reads 00FFFF. The width of "AA" is 18, twice the
  // rounded 9; rounding the sum of 17.3 would give 17, so each character is rounded by itself.
  EXPECT_EQ(canvas.Dump(),
            "fill 0,0 10x10 brush #00FFFF\n"
            "line 1,2-30,2 pen #000000/1\n"
            "text 5,6 18x15 \"AA\" Arial 10 #000000\n");
}

TEST_F(ControlsTest, TabSheetsFollowEveryResizeOfTheirPageControl) {
  auto* f = new TForm(Application);
  f->SetClientWidth(400);
  f->SetClientHeight(300);
  auto* pc = new TPageControl(f);
  pc->SetParent(f);
  pc->SetAlign(TAlign::alClient);
  auto* shown = new TTabSheet(f);
  shown->SetPageControl(pc);
  auto* hidden = new TTabSheet(f);
  hidden->SetPageControl(pc);
  auto* grid = new TPanel(f);
  grid->SetParent(shown);
  grid->SetAlign(TAlign::alClient);
  f->Show();
  // A maximised window: every sheet (shown or not) and what fills it grow.
  f->SetClientWidth(1000);
  f->SetClientHeight(700);
  const TRect client = pc->ClientRect();
  // The hidden sheet is checked as well because a sheet left at its old size would show a wrong
  // layout once the user turns to it.
  for (TTabSheet* sheet : {shown, hidden}) {
    EXPECT_EQ(sheet->BoundsRect().Width(), client.Width());
    EXPECT_EQ(sheet->BoundsRect().Height(), client.Height());
  }
  EXPECT_EQ(grid->Width(), shown->ClientWidth());
  EXPECT_EQ(grid->Height(), shown->ClientHeight());
  delete f;
}

TEST_F(ControlsTest, RadioGroupItemsSitBelowTheCaptionInsideTheFrame) {
  auto* f = new TForm(Application);
  auto* group = new TRadioGroup(f);
  group->SetParent(f);
  group->SetBounds(10, 10, 200, 90);
  group->SetCaption("Page Range");
  group->Items.Add("All");
  group->Items.Add("Pages");
  group->Items.Add("Current");
  // Three items in two columns make two rows: items 0 and 1 fill the first column and item 2
  // starts the second.
  group->Columns = 2;
  const int captionBottom = TextHeight(group->Font());
  for (int i = 0; i < 3; ++i) {
    const TRect r = group->ItemRect(i);
    EXPECT_GE(r.Top, captionBottom) << i;
    EXPECT_GE(r.Left, group->ClientRect().Left) << i;
    EXPECT_LE(r.Right, group->Width() - 2) << i;
    EXPECT_LE(r.Bottom, group->Height() - 2) << i;
  }
  // Down the first column, then the second; no item overlaps another.
  EXPECT_EQ(group->ItemRect(0).Left, group->ItemRect(1).Left);
  EXPECT_GE(group->ItemRect(1).Top, group->ItemRect(0).Bottom);
  EXPECT_GT(group->ItemRect(2).Left, group->ItemRect(0).Right);
  // Index 3 is one past the last item and yields an empty rectangle.
  EXPECT_EQ(group->ItemRect(3).Width(), 0);
  delete f;
}

TEST_F(ControlsTest, PointerEventsReachHandlersAndTheStatusBarNamesThePanel) {
  auto* f = new TForm(Application);
  f->SetClientWidth(500);
  auto* bar = new TStatusBar(f);
  bar->SetParent(f);
  // The panels start at 0, 100 and 250, so x = 120 hits panel 1, x = 260 hits panel 2 and x = 40
  // hits panel 0.
  for (int w : {100, 150, 80}) bar->AddPanel()->SetWidth(w);
  std::vector<std::string> seen;
  auto note = [&](const std::string& what) { seen.push_back(what + " " + IntToStr(bar->HitPanel())); };
  bar->OnMouseDown = [&](TPersistent*, TMouseButton b, TShiftState s, int x, int y) {
    note(std::string(b == TMouseButton::mbRight ? "right" : "down") + ((s & ssDouble) ? " double" : "") + " " +
         IntToStr(x) + "," + IntToStr(y));
  };
  bar->OnMouseUp = [&](TPersistent*, TMouseButton, TShiftState, int, int) { note("up"); };
  bar->OnClick = [&](TPersistent*) { note("click"); };
  bar->OnDblClick = [&](TPersistent*) { note("double-click"); };
  bar->OnMouseMove = [&](TPersistent*, TShiftState s, int x, int) { note("move " + IntToStr(x) + ((s & ssLeft) ? " left" : "")); };
  f->Show();
  ui().ClickAt(bar, 120, 5);
  ui().DblClickAt(bar, 260, 5);
  ui().ClickAt(bar, 40, 5, TMouseButton::mbRight);
  ui().MouseMove(bar, 300, 4, ssLeft);
  // A click is reported between down and up, and a double click is a whole click followed by a
  // second press marked double. The right button raises no click. The move at 300 still reports
  // panel 0, because HitPanel keeps the panel of the last press.
  EXPECT_EQ(seen, (std::vector<std::string>{"down 120,5 1", "click 1", "up 1", "down 260,5 2", "click 2", "up 2",
                                            "down double 260,5 2", "double-click 2", "up 2", "right 40,5 0", "up 0",
                                            "move 300 left 0"}));
  // The last panel takes the rest of the bar; a simple bar has no panels.
  EXPECT_EQ(bar->PanelAt(499), 2);
  EXPECT_EQ(bar->PanelAt(500), -1);
  bar->SimplePanel = true;
  EXPECT_EQ(bar->PanelAt(10), -1);
  delete f;
}

// A bar narrower than its panels (a small or scaled screen) takes the room
// from the text panels' space beyond their text, the most spacious first;
// every text stays whole while it can, and the panels without text of their
// own keep their widths.
TEST_F(ControlsTest, ANarrowStatusBarShrinksThePanelsWithRoomToSpareFirst) {
  auto* f = new TForm(Application);
  auto* bar = new TStatusBar(f);
  bar->SetParent(f);
  // Without this the bar would follow the width of the form, and the SetBounds calls below could
  // not make it narrower.
  bar->SetAlign(TAlign::alNone);
  const std::vector<std::pair<int, std::string>> design = {
      {120, "Version 1.0.0.1"}, {260, "Data: /srv/keystead/Data"}, {200, "User: Demonstration Administrator"},
      {150, "Today is: 12/16/2026"}};
  for (const auto& [w, text] : design) {
    TStatusPanel* p = bar->AddPanel();
    p->SetWidth(w);
    p->SetText(text);
  }
  TStatusPanel* drawn = bar->AddPanel();
  drawn->SetWidth(200);
  drawn->Style = TStatusPanelStyle::psOwnerDraw;
  // The least width that shows a panel's text whole, measured in the bar's own font.
  auto needs = [&](int i) { return TextWidth(bar->Font(), bar->Panels(i)->Text()); };
  bar->SetBounds(0, 0, 1000, 19);
  EXPECT_EQ(bar->PanelRect(1).Width(), 260) << "wide enough: as designed";
  // The four text panels add up to 730, so the last panel takes 270 of the 1000 although it was
  // given 200.
  EXPECT_EQ(bar->PanelRect(4).Width(), 1000 - 730);
  // The design needs 930 in all, so these widths are short by 30, 130 and 190, and the text panels
  // have to give up all of it.
  for (int width : {900, 800, 740}) {
    SCOPED_TRACE(width);
    bar->SetBounds(0, 0, width, 19);
    for (int i = 0; i < 4; ++i) EXPECT_GE(bar->PanelRect(i).Width(), needs(i)) << bar->Panels(i)->Text();
    EXPECT_EQ(bar->PanelRect(4).Width(), 200) << "the drawn panel keeps its width while the texts have room";
  }
  // Past the texts' room the last panel gives way.
  bar->SetBounds(0, 0, 400, 19);
  for (int i = 0; i < 4; ++i) EXPECT_GE(bar->PanelRect(i).Width(), needs(i));
  EXPECT_LT(bar->PanelRect(4).Width(), 200);
  delete f;
}

TEST_F(ControlsTest, OwnerDrawnStatusPanelsGetTheirDrawEvent) {
  auto* f = new TForm(Application);
  f->SetClientWidth(300);
  auto* bar = new TStatusBar(f);
  bar->SetParent(f);
  bar->AddPanel()->SetText("Browse");
  TStatusPanel* drawn = bar->AddPanel();
  drawn->Style = TStatusPanelStyle::psOwnerDraw;
  // An owner-drawn panel's text is not painted by the bar, so this string must be missing from the
  // recorded texts.
  drawn->SetText("not shown");
  std::vector<TRect> asked;
  bar->OnDrawPanel = [&](TStatusBar*, TStatusPanel* panel, const TRect& r, TCanvas& canvas) {
    EXPECT_EQ(panel, drawn);
    asked.push_back(r);
    canvas.Brush.Color = clRed;
    canvas.FillRect(r);
  };
  TRecordingCanvas canvas;
  bar->Paint(canvas);
  // Stops the test here if the count is wrong, since the next lines read asked[0].
  ASSERT_EQ(asked.size(), 1u);
  // The first panel has its default width of 50; the drawn one is last and runs on to the bar's
  // end at 300.
  EXPECT_EQ(asked[0].Left, 50);
  EXPECT_EQ(asked[0].Right, 300);
  std::vector<std::string> texts;
  for (const auto& item : canvas.Items())
    if (item.kind == TRecordingCanvas::Item::Text) texts.push_back(item.text);
  EXPECT_EQ(texts, std::vector<std::string>{"Browse"});
  delete f;
}

TEST_F(ControlsTest, NumberAndDateEditorsStepByKeysAndArrows) {
  auto* f = new TForm(Application);
  auto* spin = new TSpinEdit(f);
  spin->SetParent(f);
  spin->MinValue = 0;
  spin->MaxValue = 20;
  auto* money = new TCurrencyEdit(f);
  money->SetParent(f);
  money->Increment = 0.25;
  auto* date = new TDateEdit(f);
  date->SetParent(f);
  f->Show();
  struct Case {
    TCustomEdit* edit;
    TKey key;
    std::string text;
  };
  // The order matters, as each step starts from the value the one before left. The spin editor
  // goes 0, 1, 11, then 20 because 21 is over MaxValue, then 10 and 9. The first step on the empty
  // date editor gives a date; the next ones move it by a day.
  const std::vector<Case> cases = {{spin, VK_UP, "1"},        {spin, VK_PRIOR, "11"},     {spin, VK_PRIOR, "20"},
                                   {spin, VK_NEXT, "10"},     {spin, VK_DOWN, "9"},       {money, VK_UP, "$0.25"},
                                   {money, VK_DOWN, "$0.00"}, {date, VK_UP, "12/16/2026"}, {date, VK_UP, "12/17/2026"},
                                   {date, VK_DOWN, "12/16/2026"}};
  for (const Case& c : cases) {
    ui().Key(c.edit, c.key);
    EXPECT_EQ(c.edit->Text(), c.text) << c.edit->ClassName() << " key " << c.key;
  }
  // The arrows and the calendar are the same steps; a read-only editor refuses them.
  EXPECT_TRUE(spin->UserStep(-2));
  EXPECT_EQ(spin->Text(), "7");
  // The 0.75 is a time of day, 18:00, and the editor keeps just the date.
  EXPECT_TRUE(date->UserPickDate(EncodeDate(2027, 1, 2) + 0.75));
  EXPECT_EQ(date->Date(), EncodeDate(2027, 1, 2));
  date->ReadOnly = true;
  // Read-only holds for both ways in: the pick returns false, and the key press below leaves the
  // date as it was.
  EXPECT_FALSE(date->UserPickDate(EncodeDate(2027, 1, 3)));
  ui().Key(date, VK_UP);
  EXPECT_EQ(date->Date(), EncodeDate(2027, 1, 2));
  delete f;
}

TEST_F(ControlsTest, ADateEditorRefusesADateAfterItsLatest) {
  auto* f = new TForm(Application);
  auto* date = new TDateEdit(f);
  date->SetParent(f);
  auto* other = new TEdit(f);
  other->SetParent(f);
  f->Show();
  date->SetDate(EncodeDate(2027, 5, 25));
  // Setting the latest date brings a later one down to it.
  date->SetMaxDate(EncodeDate(2027, 5, 24));
  EXPECT_EQ(date->Date(), EncodeDate(2027, 5, 24));
  // Stepping and picking past it are refused; the latest itself is taken.
  ui().Key(date, VK_UP);
  EXPECT_EQ(date->Date(), EncodeDate(2027, 5, 24));
  EXPECT_FALSE(date->UserPickDate(EncodeDate(2027, 6, 1)));
  EXPECT_TRUE(date->UserPickDate(EncodeDate(2027, 5, 20)));
  ui().Key(date, VK_UP);
  EXPECT_EQ(date->Date(), EncodeDate(2027, 5, 21));
  // A later date typed goes back to the last one taken when the editor is
  // left; an earlier one typed stays.
  ui().Retype(date, "6/30/2027");
  ui().Focus(other);
  EXPECT_EQ(date->Text(), "5/21/2027");
  ui().Retype(date, "5/2/2027");
  ui().Focus(other);
  EXPECT_EQ(date->Text(), "5/2/2027");
  ui().Retype(date, "7/4/2027");
  ui().Focus(other);
  EXPECT_EQ(date->Text(), "5/2/2027");
  // Without a latest date any date goes.
  date->SetMaxDate(0);
  EXPECT_TRUE(date->UserPickDate(EncodeDate(2030, 1, 1)));
  delete f;
}

}  // namespace
}  // namespace kstest
