// Layout resources: every layout the platform's tests use loads and binds;
// bad resources are refused with their file and line; a descendant inherits
// its ancestor's layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/report/preview.h"
#include "tests/platform/ui/test_forms.h"
#include "tests/platform/ui/ui_test.h"

namespace kstest {
namespace {

using namespace ks;

// Checks layouts along two routes. MakeForm builds the windows whose layouts come from resource
// files, and MakePlain loads layout text that a test hands it under the single class name
// TFormPlain. Tests on the first route read the finished controls. Tests on the second either read
// the values a layout set or catch ELayoutError and compare its message. The tests delete the
// windows they get, and the bad-layout test relies on this kind of clean-up when it expects
// Application to hold no forms at its end.
class LayoutTest : public TUiTest {};

// A form with no behaviour, for layouts given as text.
class TFormPlain : public TForm {
 public:
  using TForm::TForm;
  std::string ClassName() const override { return "TFormPlain"; }
  std::function<void(TFormBinder&)> bind;

 protected:
  // An empty bind is allowed, since calling an empty std::function would throw. MakePlain cannot
  // call this protected method, so it repeats the same test on the public bind field.
  void Bind(TFormBinder& b) override {
    if (bind) bind(b);
  }
};

// Stores the text under the class name, then goes through loading step by step. The caller owns
// the returned form and deletes it. Every call reuses the name TFormPlain, so the tests depend on
// the newest text being the one that loads.
TFormPlain* MakePlain(const std::string& text, std::function<void(TFormBinder&)> bind = {}) {
  TLayoutStore::Instance().AddText("TFormPlain", text);
  auto* f = new TFormPlain(Application);
  f->bind = std::move(bind);
  try {
    f->LoadFromResources();
    TFormBinder b(f);
    // The binder must know the handlers and members before BindLoadedTree matches the layout
    // against it. Without a bind function, a layout that names a handler is refused, as the
    // "unbound handler" case expects.
    if (f->bind) f->bind(b);
    BindLoadedTree(f, b);
    f->EndLoading();
  } catch (...) {
    // The caller never receives the pointer when loading fails, so the half-built form has to be
    // discarded and deleted here. The bare throw then passes on the same exception, with its
    // message intact for the test to compare.
    DiscardLayout(f);
    delete f;
    throw;
  }
  return f;
}

TEST_F(LayoutTest, EveryResourceLoadsAndBinds) {
  // Each copy under tests/platform/ui/forms must have a stand-in here that
  // binds it; the platform's own windows load from resources/forms (the
  // program's windows there are the program's tests' business).
  int checked = 0;
  RegisterReportClasses(TClassRegistry::Instance());
  // ASSERT_NE leaves only this lambda, not the test. A null form therefore also misses the
  // increment, and the total at the end comes out short.
  auto check = [&](TForm* form) {
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->IsLoading());
    delete form;
    ++checked;
  };
  // The iterator gives no fixed order and does not enter subfolders; the test needs neither,
  // because each file is picked by its stem.
  for (const auto& entry : std::filesystem::directory_iterator(TestFormsDir())) {
    if (entry.path().extension() != ".form") continue;
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    if (name == "TFormLogin") check(MakeForm<TFormLogin>(Application));
    else if (name == "TFormDataEntryAncestor") check(MakeForm<TFormDataEntryAncestor>(Application));
    else if (name == "TFormSampleRecord") check(MakeForm<TFormSampleRecord>(Application));
    else ADD_FAILURE() << "no window class loads " << name;
  }
  check(MakeForm<TFormReportPreview>(Application));
  check(MakeForm<TFormReportPrintDialog>(Application));
  // Three windows from the folder plus the two report windows. If one .form file disappeared, the
  // loop would stay silent and only this count, 4 instead of 5, would show it.
  EXPECT_EQ(checked, 5);
}

TEST_F(LayoutTest, LoginLabelsSitLeftOfTheirEdits) {
  auto* f = MakeForm<TFormLogin>(Application);
  for (const char* name : {"Label1", "Label2"}) {
    SCOPED_TRACE(name);
    auto* label = dynamic_cast<TLabel*>(f->FindComponent(name));
    ASSERT_NE(label, nullptr);
    // The label's own FocusControl link picks the edit to compare with, so a label linked to the
    // wrong edit is measured against that one.
    const TWindowedControl* edit = label->FocusControl;
    ASSERT_NE(edit, nullptr);
    // Strictly less: a label at 10 with width 50 ends at 60, so its edit must start at 61 or
    // later.
    EXPECT_LT(label->Left() + label->Width(), edit->Left());
    // On the edit's line, not under it.
    EXPECT_GE(label->Top(), edit->Top());
    EXPECT_LE(label->Top() + label->Height(), edit->Top() + edit->Height());
  }
  delete f;
}

TEST_F(LayoutTest, LoginLayoutHasItsDesignedControls) {
  auto* f = MakeForm<TFormLogin>(Application);
  EXPECT_EQ(f->Name(), "FormLogin");
  EXPECT_EQ(f->Caption(), "Welcome.  Please log in.");
  EXPECT_EQ(f->ClientWidth(), 470);
  EXPECT_EQ(f->ClientHeight(), 420);
  EXPECT_EQ(f->btnOK->Caption(), "Log In");
  EXPECT_FALSE(f->btnOK->Enabled());
  EXPECT_TRUE(f->btnOK->Default);
  EXPECT_EQ(f->btnCancel->ModalResult, mrCancel);
  EXPECT_EQ(f->editPassword->PasswordChar, '*');
  // The interval is in milliseconds, so this is one minute.
  EXPECT_EQ(f->Timer1->Interval(), 60000u);
  EXPECT_EQ(f->PopupMenu(), f->PopupMenu1);
  EXPECT_TRUE(f->mnuRestore->RadioItem);
  ASSERT_NE(f->PopupMenu1->Items()->Find("Log off all users and reset my account (requires admin name & password)"), nullptr);
  EXPECT_EQ(f->cxDBImage1->Picture.Format(), "PNG");
  EXPECT_EQ(f->cxDBImage1->Parent()->Name(), "Panel1");
  // The photo fills its panel.
  EXPECT_EQ(f->cxDBImage1->Width(), 446);
  EXPECT_EQ(f->cxDBImage1->Height(), 160);
  // Only the first 31 characters are compared, which is why the expected text stops in the middle
  // of a word.
  EXPECT_EQ(dynamic_cast<TLabel*>(f->FindComponent("cxLabelDateTimeWarning2"))->Caption().substr(0, 31),
            "The Check-out/Check-in processi");
  delete f;
}

TEST_F(LayoutTest, DescendantShowsTheAncestorsToolBarWithItsAdditions) {
  auto* f = MakeForm<TFormSampleRecord>(Application);
  EXPECT_EQ(f->Name(), "FormSampleRecord");
  EXPECT_EQ(f->Caption(), "Sample Record");
  EXPECT_EQ(f->ClientWidth(), 480);
  EXPECT_EQ(f->ClientHeight(), 480);  // the ancestor's
  std::vector<std::string> captions;
  for (TControl* c : f->ToolBar->Items()) captions.push_back(c->Caption());
  // The order matters as well as the texts. The ancestor has seven buttons and the descendant
  // eight, and "Print Record" stands where the ancestor's own window says "Print Preview".
  EXPECT_EQ(captions, (std::vector<std::string>{"&Close", "&Save and Close", "Save", "Refresh", "Delete",
                                                "Print Record", "Stay On Top", "Notes"}));
  // The buttons sit one after another on the bar.
  const auto items = f->ToolBar->Items();
  // Starts at 1 because each button is compared with the one before it: its left edge must equal
  // the previous right edge, with no gap or overlap.
  for (size_t i = 1; i < items.size(); ++i) EXPECT_EQ(items[i]->Left(), items[i - 1]->Left() + items[i - 1]->Width());
  EXPECT_EQ(f->dxBarButtonStayOnTop->Hint(), "Keep window on top of the Main Window");
  ASSERT_NE(f->editNote, nullptr);
  EXPECT_EQ(f->editNote->Parent(), f->panelClientArea);
  // The client panel takes what the tool bar and status bar leave.
  EXPECT_EQ(f->panelClientArea->Top(), f->ToolBar->Height());
  // 480 is the client height checked above. With bars of 30 and 20, for example, the panel would
  // be 430 high.
  EXPECT_EQ(f->panelClientArea->Height(), 480 - f->ToolBar->Height() - f->StatusBar->Height());
  EXPECT_EQ(f->panelClientArea->Width(), 480);

  // The ancestor itself keeps its own caption.
  auto* a = MakeForm<TFormDataEntryAncestor>(Application);
  // Built while the descendant is still alive, so an override that leaked into the ancestor's
  // layout would show here as a changed caption or an eighth button.
  EXPECT_EQ(a->dxBarButtonPrint->Caption(), "Print Preview");
  EXPECT_EQ(a->ToolBar->Items().size(), 7u);
  delete a;
  delete f;
}

struct BadLayout {
  const char* what;
  const char* text;
  const char* error;  // the expected message after "TFormPlain.form:"
};

TEST_F(LayoutTest, BadLayoutsAreRefusedWithFileAndLine) {
  const BadLayout cases[] = {
      {"unknown property", "TFormPlain F {\n  Caption = \"x\"\n  Colour = clRed\n}", "3: unknown property Colour of TForm"},
      {"unknown kind", "TFormPlain F {\n  TFancyButton b1 { }\n}", "2: unknown component kind TFancyButton"},
      {"unbound handler", "TFormPlain F {\n\n  TButton b1 { OnClick = b1Click }\n}", "3: handler b1Click is not bound by TFormPlain"},
      {"wrong value type", "TFormPlain F {\n  TButton b1 { Left = \"ten\" }\n}", "2: a whole number is expected"},
      {"unknown enumeration value", "TFormPlain F {\n  TButton b1 { Align = alMiddle }\n}", "2: unknown value alMiddle"},
      {"unknown reference", "TFormPlain F {\n  PopupMenu = Popup9\n}", "2: unknown component Popup9"},
      {"reference of the wrong class", "TFormPlain F {\n  TButton b1 { }\n  PopupMenu = b1\n}",
       "3: component b1 is a TButton, which does not fit here"},
      {"name given twice", "TFormPlain F {\n  TButton b1 { }\n  TEdit b1 { }\n}", "3: a component named b1 already exists"},
      {"override of nothing", "TFormPlain F {\n  b9 { Caption = \"x\" }\n}", "2: no inherited component b9 to override (or an unknown component kind)"},
      {"control in a menu", "TFormPlain F {\n  TPopupMenu p {\n    TButton b1 { }\n  }\n}", "3: TButton cannot be placed in TPopupMenu"},
      {"text outside Windows-1252", "TFormPlain F {\n  Caption = \"\xE2\x82\xAC \xE2\x98\x83\"\n}",
       "2: text \"\xE2\x82\xAC \xE2\x98\x83\" cannot be held in Windows-1252"},
      {"missing ancestor", "inherits TFormNowhere\nTFormPlain F { }", "1: the ancestor resource TFormNowhere was not found"},
      {"bad shortcut", "TFormPlain F {\n  TActionList l { TAction a { ShortCut = \"Ctrl+Banana\" } }\n}",
       "2: ShortCut: 'Ctrl+Banana' is not a valid shortcut"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // For a refused layout MakePlain throws before delete has anything to free. If the layout is
      // wrongly accepted, the form is deleted first and the failure is recorded after it.
      delete MakePlain(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const ELayoutError& e) {
      EXPECT_EQ(e.Message(), std::string("TFormPlain.form:") + c.error);
    }
  }
  // Nothing of a refused window is left behind.
  EXPECT_EQ(Application->Forms().size(), 0u);
}

TEST_F(LayoutTest, HandlersAndMembersMustMatchTheirSignatureAndClass) {
  const char* text = "TFormPlain F {\n  TEdit e1 {\n    OnKeyUp = e1Changed\n  }\n}";
  try {
    // The name matches but the signature does not: OnKeyUp takes a TKeyEvent, while this registers
    // a TNotifyEvent.
    delete MakePlain(text, [](TFormBinder& b) { b.HandlerOf<TNotifyEvent>("e1Changed", [](TPersistent*) {}); });
    ADD_FAILURE() << "a notify handler was bound to a key event";
  } catch (const ELayoutError& e) {
    // Only the start of the message is fixed; the type description after "is a " is left open.
    EXPECT_NE(e.Message().find("TFormPlain.form:3: handler e1Changed is a "), std::string::npos) << e.Message();
  }
  TButton* button = nullptr;
  try {
    // The pointer's declared type is what clashes here: a TButton* offered for a TEdit. The
    // message names the class and the member, but no line.
    delete MakePlain("TFormPlain F {\n  TEdit e1 { }\n}", [&](TFormBinder& b) { b.Field("e1", button); });
    ADD_FAILURE() << "an edit was bound to a button member";
  } catch (const ELayoutError& e) {
    EXPECT_EQ(e.Message(), "TFormPlain: member e1 does not fit component e1 of class TEdit");
  }
  try {
    delete MakePlain("TFormPlain F { }", [&](TFormBinder& b) { b.Field("btnGone", button); });
    ADD_FAILURE() << "a member without a component was accepted";
  } catch (const ELayoutError& e) {
    EXPECT_EQ(e.Message(), "TFormPlain: member btnGone has no component in the layout");
  }
  // A key handler of the right signature binds, and runs.
  int ups = 0;
  // The same text that was refused above now loads, which shows that the handler's signature alone
  // caused the refusal.
  auto* f = MakePlain(text, [&](TFormBinder& b) {
    b.HandlerOf<TKeyEvent>("e1Changed", [&](TPersistent*, TKey&, TShiftState) { ++ups; });
  });
  auto* e1 = dynamic_cast<TEdit*>(f->FindComponent("e1"));
  TKey k = 'A';
  e1->KeyUp(k, 0);
  EXPECT_EQ(ups, 1);
  delete f;
}

TEST_F(LayoutTest, ValuesOfEveryShape) {
  // The adjacent literals form one text. It covers escapes, strings joined with +, semicolons
  // between properties, a list that runs over two lines, dotted font properties, sets and nested
  // components.
  auto* f = MakePlain(
      "// a comment line\n"
      "TFormPlain F {\n"
      "  Caption = \"Line one\\rLine \\\"two\\\"\" + \" joined\"; KeyPreview = true\n"
      "  TComboBox c1 { Items = [\"Leaders only\", \"Clubbers\",\n    \"All\"]; ItemIndex = 1 }\n"
      "  TLabel l1 { Caption = \"Bold\"; Font.Name = \"Arial\"; Font.Size = 10; Font.Style = [fsBold, fsItalic] }\n"
      "  TPanel p1 { Bounds = 1, 2, 300, 200; Anchors = [akLeft, akTop, akRight]; Color = clYellow\n"
      "    TStatusBar s1 { TStatusPanel { Width = 120; Text = \"Ready\" } }\n"
      "  }\n"
      "}\n");
  EXPECT_EQ(f->Caption(), "Line one\rLine \"two\" joined");
  EXPECT_TRUE(f->KeyPreview);
  auto* c1 = dynamic_cast<TComboBox*>(f->FindComponent("c1"));
  EXPECT_EQ(c1->Items.Count(), 3);
  // ItemIndex counts from 0, so 1 selects the second item.
  EXPECT_EQ(c1->Text(), "Clubbers");
  auto* l1 = dynamic_cast<TLabel*>(f->FindComponent("l1"));
  EXPECT_EQ(l1->Font().Style, fsBold | fsItalic);
  // Auto-sized from the width table: Liberation Sans Bold Italic at 10 points.
  EXPECT_EQ(l1->Width(), TextWidth(l1->Font(), "Bold"));
  auto* p1 = dynamic_cast<TPanel*>(f->FindComponent("p1"));
  // The four numbers are left, top, width and height; the status bar check below uses the 200 as
  // the panel's height.
  EXPECT_EQ(p1->BoundsRect(), Bounds(1, 2, 300, 200));
  EXPECT_EQ(p1->Anchors(), akLeft | akTop | akRight);
  auto* s1 = dynamic_cast<TStatusBar*>(f->FindComponent("s1"));
  ASSERT_EQ(s1->PanelCount(), 1);
  EXPECT_EQ(s1->Panels(0)->Text(), "Ready");
  EXPECT_EQ(s1->Top(), 200 - s1->Height());  // aligned to the bottom of its panel
  delete f;
}

}  // namespace
}  // namespace kstest
