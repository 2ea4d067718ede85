// The layout properties of the standard component kinds.
#include <cmath>
#include <utility>

#include "platform/ui/actions.h"
#include "platform/ui/containers.h"
#include "platform/ui/crashreporter.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/editors.h"
#include "platform/ui/formloader.h"
#include "platform/ui/imglist.h"
#include "platform/ui/layoutprops.h"
#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"
#include "platform/ui/timers.h"

namespace ks {

// Declared by hand instead of through a header, so the name, the namespace and the parameter must
// match the definition, or the program fails to link.
void RegisterDataAwareClasses(TClassRegistry& registry);  // dbctrls.cpp

namespace layout {

// The table is a static inside the function, so it is built on the first call and is ready even
// for code that runs while other files are still initialising their globals. The reference stays
// valid for the rest of the program.
const std::vector<std::pair<const char*, TAlignment>>& AlignmentNames() {
  static const std::vector<std::pair<const char*, TAlignment>> names = {
      {"taLeftJustify", TAlignment::taLeftJustify}, {"taRightJustify", TAlignment::taRightJustify},
      {"taCenter", TAlignment::taCenter}};
  return names;
}

// Numbers arrive with a possible fraction, and comparing with the floor finds it: 12 and -3 pass,
// while 12.5 differs from its floor 12 and is reported at its line. Nothing is rounded silently.
int AsInt(const TLayoutValue& v, TLayoutContext& ctx) {
  if (v.kind != TLayoutValue::Number || v.number != std::floor(v.number)) ctx.Fail(v.line, "a whole number is expected");
  return static_cast<int>(v.number);
}

// Keeps the fraction, for values such as the limits, step and value of a spin edit; use AsInt for
// counts, sizes and indexes.
double AsNumber(const TLayoutValue& v, TLayoutContext& ctx) {
  if (v.kind != TLayoutValue::Number) ctx.Fail(v.line, "a number is expected");
  return v.number;
}

// Takes the bare lower-case words and nothing else: a quoted "true" is a String and 1 is a Number,
// so both are errors. No value is returned after Fail, so this function relies on Fail leaving by
// an exception; AsColor does the same.
bool AsBool(const TLayoutValue& v, TLayoutContext& ctx) {
  if (v.kind == TLayoutValue::Ident && v.text == "true") return true;
  if (v.kind == TLayoutValue::Ident && v.text == "false") return false;
  ctx.Fail(v.line, "true or false is expected");
}

// A bare word is not taken for a text, so forgotten quotes are reported instead of being accepted.
// An empty text in quotes passes and is left to the caller to judge.
std::string AsString(const TLayoutValue& v, TLayoutContext& ctx) {
  if (v.kind != TLayoutValue::String) ctx.Fail(v.line, "a text in double quotes is expected");
  return v.text;
}

// A single text counts as a list of one, so a layout may leave out the brackets for one entry. In
// a real list each entry goes through AsString, which reports a wrong one at the entry's own line.
// An empty list gives an empty result, which clears the items of the controls that use it.
std::vector<std::string> AsStrings(const TLayoutValue& v, TLayoutContext& ctx) {
  std::vector<std::string> out;
  if (v.kind == TLayoutValue::String) {
    out.push_back(v.text);
    return out;
  }
  if (v.kind != TLayoutValue::List) ctx.Fail(v.line, "a list of texts is expected");
  for (const auto& i : v.items) out.push_back(AsString(i, ctx));
  return out;
}

// Tries a colour name first, then a plain number, which is taken as the colour value itself. A
// name that IdentToColor does not know falls through both tests to the error, together with texts
// and lists.
TColor AsColor(const TLayoutValue& v, TLayoutContext& ctx) {
  TColor c = 0;
  if (v.kind == TLayoutValue::Ident && IdentToColor(v.text, c)) return c;
  if (v.kind == TLayoutValue::Number) return static_cast<TColor>(v.number);
  ctx.Fail(v.line, "unknown colour " + v.text);
}

// Checks the kind of value and not the word itself; the caller has to look the name up and report
// an unknown one, as ModalResult does below.
std::string AsIdent(const TLayoutValue& v, TLayoutContext& ctx) {
  if (v.kind != TLayoutValue::Ident) ctx.Fail(v.line, "a name is expected");
  return v.text;
}

// Loads a picture named in the layout, for TImage and for image lists. A relative name is taken
// from the layout's folder and not from the current directory: with the folder /app/forms,
// "img/a.png" becomes /app/forms/img/a.png. A name starting with a slash is used as it is.
void Picture(TPicture& picture, const TLayoutValue& v, TLayoutContext& ctx) {
  const std::string file = AsString(v, ctx);
  // The empty name is passed on unchanged; joined to the folder it would turn into the path of the
  // folder itself.
  const std::string path = file.empty() || file[0] == '/' ? file : ctx.Folder() + "/" + file;
  try {
    picture.LoadFromFile(path);
  } catch (const Exception& e) {
    // Turns the loading error into a layout error, so the message carries the line and the name as
    // written there. Exceptions outside the Exception family are not caught and pass through.
    ctx.Fail(v.line, "picture " + file + ": " + e.Message());
  }
}

}  // namespace layout

using namespace layout;

namespace {

// These tables are globals of this file, so RegisterStandardClasses must not be called from
// another file's global initialiser: the tables might not be built yet.
const std::vector<std::pair<const char*, TAlign>> kAligns = {
    {"alNone", TAlign::alNone}, {"alTop", TAlign::alTop},       {"alBottom", TAlign::alBottom},
    {"alLeft", TAlign::alLeft}, {"alRight", TAlign::alRight},   {"alClient", TAlign::alClient},
    {"alCustom", TAlign::alCustom}};
const std::vector<std::pair<const char*, TStatusPanelStyle>> kPanelStyles = {
    {"psText", TStatusPanelStyle::psText}, {"psOwnerDraw", TStatusPanelStyle::psOwnerDraw},
    {"psControl", TStatusPanelStyle::psControl}};

// A reference to the shared table, not a copy, so a name added in AlignmentNames is seen here too.
const std::vector<std::pair<const char*, TAlignment>>& kAlignments = layout::AlignmentNames();

// Puts a component into the one it is nested in, choosing the way by the child's own type.
// Controls get a parent window, menu items join a menu or another item, actions join an action
// list and status panels a status bar. Other kinds, such as timers and image lists, match no
// branch and need no placing. A new kind that must be attached to its container needs a branch
// here.
void Adopt(TComponent* parent, TComponent* child) {
  if (auto* ctl = dynamic_cast<TControl*>(child)) {
    auto* w = dynamic_cast<TWindowedControl*>(parent);
    // Controls can live in windowed controls and nowhere else. Raising here stops a misplaced
    // control from ending up with no parent and so out of sight.
    if (w == nullptr) throw EInvalidOperation(child->ClassName() + " cannot be placed in " + parent->ClassName());
    ctl->SetParent(w);
  } else if (auto* item = dynamic_cast<TMenuItem*>(child)) {
    // An item directly in a menu goes under the menu's root, which Items() returns; an item nested
    // in another item becomes part of its submenu. That is why the two parents need separate
    // calls.
    if (auto* menu = dynamic_cast<TMenu*>(parent)) menu->Items()->Add(item);
    else if (auto* pi = dynamic_cast<TMenuItem*>(parent)) pi->Add(item);
    else throw EInvalidOperation("A menu item belongs in a menu, not in " + parent->ClassName());
  } else if (auto* action = dynamic_cast<TAction*>(child)) {
    // An action outside an action list is accepted and simply has no list, unlike the other kinds
    // here, which raise an error for a wrong parent.
    if (auto* list = dynamic_cast<TActionList*>(parent)) action->SetActionList(list);
  } else if (auto* panel = dynamic_cast<TStatusPanel*>(child)) {
    auto* bar = dynamic_cast<TStatusBar*>(parent);
    if (bar == nullptr) throw EInvalidOperation("A status panel belongs in a status bar, not in " + parent->ClassName());
    panel->SetStatusBar(bar);
  }
}

// Registers the base kinds and the plain controls. Each kind names its parent kind as a text, and
// the parent stands earlier in the code; keep that order when adding one. The reference that
// Register returns is filled before the next Register call, so the code does not depend on earlier
// references staying valid.
void RegisterControls(TClassRegistry& r) {
  auto& comp = r.Register<TComponent>("TComponent", "", false);
  // Set on the root kind, which the other kinds here lead back to through their parents, so the
  // placing rules are written in a single function.
  comp.adopt = Adopt;
  Prop<TComponent>(comp, "Tag", [](TComponent* c, const TLayoutValue& v, TLayoutContext& x) { c->Tag = AsInt(v, x); });

  auto& ctl = r.Register<TControl>("TControl", "TComponent", false);
  Prop<TControl>(ctl, "Left", [](TControl* c, const TLayoutValue& v, TLayoutContext& x) { c->SetLeft(AsInt(v, x)); });
  Prop<TControl>(ctl, "Top", [](TControl* c, const TLayoutValue& v, TLayoutContext& x) { c->SetTop(AsInt(v, x)); });
  Prop<TControl>(ctl, "Width", [](TControl* c, const TLayoutValue& v, TLayoutContext& x) { c->SetWidth(AsInt(v, x)); });
  Prop<TControl>(ctl, "Height", [](TControl* c, const TLayoutValue& v, TLayoutContext& x) { c->SetHeight(AsInt(v, x)); });
  // Sets all four edges in one call, where Left, Top, Width and Height above change them one at a
  // time. A list of 8, 16, 75, 25 puts the control at 8,16 with a size of 75x25.
  Prop<TControl>(ctl, "Bounds", [](TControl* c, const TLayoutValue& v, TLayoutContext& x) {
    // The count is checked before the items are read, since indexing a shorter list would run past
    // its end.
    if (v.kind != TLayoutValue::List || v.items.size() != 4) x.Fail(v.line, "Bounds takes left, top, width, height");
    c->SetBounds(AsInt(v.items[0], x), AsInt(v.items[1], x), AsInt(v.items[2], x), AsInt(v.items[3], x));
  });
  // The four limits differ just in their name and field, so a pointer to the member stands for the
  // field. The lambda copies that pointer, because the loop variables are gone by the time a
  // layout is loaded.
  for (auto [name, field] : {std::pair{"Constraints.MinWidth", &TSizeConstraints::MinWidth},
                             std::pair{"Constraints.MinHeight", &TSizeConstraints::MinHeight},
                             std::pair{"Constraints.MaxWidth", &TSizeConstraints::MaxWidth},
                             std::pair{"Constraints.MaxHeight", &TSizeConstraints::MaxHeight}}) {
    Prop<TControl>(ctl, name, [member = field](TControl* c, const TLayoutValue& v, TLayoutContext& x) {
      // Reads the current limits, changes one and writes them all back. Thus a MinWidth of 200
      // followed by a MaxWidth of 400 leaves both in force, and the change still passes through
      // the setter.
      TSizeConstraints limits = c->Constraints();
      limits.*member = AsInt(v, x);
      c->SetConstraints(limits);
    });
  }
  Enum<TControl, TAlign>(ctl, "Align", kAligns, [](TControl* c, TAlign a) { c->SetAlign(a); });
  Prop<TControl>(ctl, "Anchors", [](TControl* c, const TLayoutValue& v, TLayoutContext& x) {
    static const std::vector<std::pair<const char*, TAnchorKind>> kinds = {
        {"akLeft", akLeft}, {"akTop", akTop}, {"akRight", akRight}, {"akBottom", akBottom}};
    // The set is built from the layout value without looking at the control's present anchors, so
    // a layout has to name each side it wants and not just the added ones.
    c->SetAnchors(static_cast<TAnchors>(SetOf<TAnchorKind>(v, x, kinds)));
  });
  Bool<TControl>(ctl, "Visible", [](TControl* c, bool b) { c->SetVisible(b); });
  Bool<TControl>(ctl, "Enabled", [](TControl* c, bool b) { c->SetEnabled(b); });
  Str<TControl>(ctl, "Caption", [](TControl* c, const std::string& s) { c->SetCaption(s); });
  Str<TControl>(ctl, "Hint", [](TControl* c, const std::string& s) { c->SetHint(s); });
  Bool<TControl>(ctl, "ShowHint", [](TControl* c, bool b) { c->ShowHint = b; });
  Bool<TControl>(ctl, "ParentFont", [](TControl* c, bool b) { c->ParentFont = b; });
  Prop<TControl>(ctl, "Color", [](TControl* c, const TLayoutValue& v, TLayoutContext& x) { c->SetColor(AsColor(v, x)); });
  // The font is copied, changed in one field and set again as a whole, so the Font properties can
  // come in any order without undoing each other. Going through SetFont also lets the control
  // learn of the change, which writing to the copy alone would not do.
  Prop<TControl>(ctl, "Font.Name", [](TControl* c, const TLayoutValue& v, TLayoutContext& x) {
    TFont f = c->Font();
    f.Name = AsString(v, x);
    c->SetFont(f);
  });
  Prop<TControl>(ctl, "Font.Size", [](TControl* c, const TLayoutValue& v, TLayoutContext& x) {
    TFont f = c->Font();
    f.Size = AsInt(v, x);
    c->SetFont(f);
  });
  Prop<TControl>(ctl, "Font.Color", [](TControl* c, const TLayoutValue& v, TLayoutContext& x) {
    TFont f = c->Font();
    f.Color = AsColor(v, x);
    c->SetFont(f);
  });
  // Keeps the name, size and colour but replaces the style as a whole: a list with fsBold alone
  // also takes away an italic set before.
  Prop<TControl>(ctl, "Font.Style", [](TControl* c, const TLayoutValue& v, TLayoutContext& x) {
    static const std::vector<std::pair<const char*, TFontStyle>> styles = {
        {"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}};
    TFont f = c->Font();
    f.Style = static_cast<uint8_t>(SetOf<TFontStyle>(v, x, styles));
    c->SetFont(f);
  });
  Ref<TControl, TPopupMenu>(ctl, "PopupMenu", [](TControl* c, TPopupMenu* m) { c->SetPopupMenu(m); });
  // Asks for the base type TBasicAction, so the property is not tied to the fuller TAction.
  Ref<TControl, TBasicAction>(ctl, "Action", [](TControl* c, TBasicAction* a) { c->SetAction(a); });
  // Events are given as pointers to the handler fields, not as lambdas. The name and the field are
  // paired by hand, and the compiler cannot notice a wrong pair when both fields have the same
  // type, so check both halves of a new line.
  Event<TControl>(ctl, "OnClick", &TControl::OnClick);
  Event<TControl>(ctl, "OnDblClick", &TControl::OnDblClick);
  Event<TControl>(ctl, "OnMouseDown", &TControl::OnMouseDown);
  Event<TControl>(ctl, "OnMouseUp", &TControl::OnMouseUp);
  Event<TControl>(ctl, "OnMouseMove", &TControl::OnMouseMove);
  Event<TControl>(ctl, "OnResize", &TControl::OnResize);

  // What needs the keyboard focus starts at this level: tab order, key events, entering and
  // leaving. Kinds registered directly under TControl, such as TLabel and TToolButton, do not get
  // these properties.
  auto& win = r.Register<TWindowedControl>("TWindowedControl", "TControl", false);
  Prop<TWindowedControl>(win, "TabOrder", [](TWindowedControl* c, const TLayoutValue& v, TLayoutContext& x) {
    c->SetTabOrder(AsInt(v, x));
  });
  Bool<TWindowedControl>(win, "TabStop", [](TWindowedControl* c, bool b) { c->TabStop = b; });
  Event<TWindowedControl>(win, "OnEnter", &TWindowedControl::OnEnter);
  Event<TWindowedControl>(win, "OnExit", &TWindowedControl::OnExit);
  Event<TWindowedControl>(win, "OnKeyDown", &TWindowedControl::OnKeyDown);
  Event<TWindowedControl>(win, "OnKeyPress", &TWindowedControl::OnKeyPress);
  Event<TWindowedControl>(win, "OnKeyUp", &TWindowedControl::OnKeyUp);

  // A form is registered as a windowed control, so size, font, colour and key events come from the
  // kinds above; what follows is particular to a window of its own.
  auto& form = r.Register<TForm>("TForm", "TWindowedControl", false);
  Prop<TForm>(form, "ClientWidth", [](TForm* c, const TLayoutValue& v, TLayoutContext& x) { c->SetClientWidth(AsInt(v, x)); });
  Prop<TForm>(form, "ClientHeight", [](TForm* c, const TLayoutValue& v, TLayoutContext& x) { c->SetClientHeight(AsInt(v, x)); });
  Enum<TForm, TBorderStyle>(form, "BorderStyle",
                            {{"bsNone", TBorderStyle::bsNone}, {"bsSingle", TBorderStyle::bsSingle},
                             {"bsSizeable", TBorderStyle::bsSizeable}, {"bsDialog", TBorderStyle::bsDialog},
                             {"bsToolWindow", TBorderStyle::bsToolWindow}, {"bsSizeToolWin", TBorderStyle::bsSizeToolWin}},
                            [](TForm* c, TBorderStyle b) { c->SetBorderStyle(b); });
  // Each position can be written with or without its prefix: ScreenCenter and poScreenCenter both
  // give poScreenCenter. A new position needs both entries, or one of the two spellings will be
  // unknown.
  Enum<TForm, TPosition>(form, "Position",
                         {{"Designed", TPosition::poDesigned}, {"poDesigned", TPosition::poDesigned},
                          {"Default", TPosition::poDefault}, {"poDefault", TPosition::poDefault},
                          {"ScreenCenter", TPosition::poScreenCenter}, {"poScreenCenter", TPosition::poScreenCenter},
                          {"MainFormCenter", TPosition::poMainFormCenter}, {"poMainFormCenter", TPosition::poMainFormCenter},
                          {"OwnerFormCenter", TPosition::poOwnerFormCenter}, {"poOwnerFormCenter", TPosition::poOwnerFormCenter}},
                         [](TForm* c, TPosition p) { c->Position = p; });
  Enum<TForm, TFormStyle>(form, "FormStyle", {{"fsNormal", TFormStyle::fsNormal}, {"fsStayOnTop", TFormStyle::fsStayOnTop}},
                          [](TForm* c, TFormStyle s) { c->SetFormStyle(s); });
  Enum<TForm, TWindowState>(form, "WindowState",
                            {{"wsNormal", TWindowState::wsNormal}, {"wsMinimized", TWindowState::wsMinimized},
                             {"wsMaximized", TWindowState::wsMaximized}},
                            [](TForm* c, TWindowState s) { c->SetWindowState(s); });
  Bool<TForm>(form, "KeyPreview", [](TForm* c, bool b) { c->KeyPreview = b; });
  Bool<TForm>(form, "TitleButtons", [](TForm* c, bool b) { c->TitleButtons = b; });
  Ref<TForm, TMainMenu>(form, "Menu", [](TForm* c, TMainMenu* m) { c->Menu = m; });
  Ref<TForm, TWindowedControl>(form, "ActiveControl", [](TForm* c, TWindowedControl* w) { c->SetActiveControl(w); });
  Event<TForm>(form, "OnCreate", &TForm::OnCreate);
  Event<TForm>(form, "OnShow", &TForm::OnShow);
  Event<TForm>(form, "OnHide", &TForm::OnHide);
  Event<TForm>(form, "OnActivate", &TForm::OnActivate);
  Event<TForm>(form, "OnDeactivate", &TForm::OnDeactivate);
  Event<TForm>(form, "OnDestroy", &TForm::OnDestroy);
  Event<TForm>(form, "OnClose", &TForm::OnClose);
  Event<TForm>(form, "OnCloseQuery", &TForm::OnCloseQuery);

  // A data module hangs on TComponent and not on TControl, so a layout can give it a Tag and these
  // two events but no bounds, caption or colour.
  auto& dm = r.Register<TDataModule>("TDataModule", "TComponent", false);
  Event<TDataModule>(dm, "OnCreate", &TDataModule::OnCreate);
  Event<TDataModule>(dm, "OnDestroy", &TDataModule::OnDestroy);

  auto& label = r.Register<TLabel>("TLabel", "TControl");
  Bool<TLabel>(label, "AutoSize", [](TLabel* c, bool b) { c->SetAutoSize(b); });
  Bool<TLabel>(label, "WordWrap", [](TLabel* c, bool b) { c->WordWrap = b; });
  Bool<TLabel>(label, "Transparent", [](TLabel* c, bool b) { c->Transparent = b; });
  Enum<TLabel, TAlignment>(label, "Alignment", kAlignments, [](TLabel* c, TAlignment a) { c->Alignment = a; });
  Ref<TLabel, TWindowedControl>(label, "FocusControl", [](TLabel* c, TWindowedControl* w) { c->FocusControl = w; });

  auto& image = r.Register<TImage>("TImage", "TControl");
  // The call is to the function layout::Picture, which loads into the control's field of the same
  // name. A file that cannot be loaded is therefore reported at the line of this property.
  Prop<TImage>(image, "Picture", [](TImage* c, const TLayoutValue& v, TLayoutContext& x) { Picture(c->Picture, v, x); });
  Bool<TImage>(image, "Stretch", [](TImage* c, bool b) { c->Stretch = b; });
  Bool<TImage>(image, "Proportional", [](TImage* c, bool b) { c->Proportional = b; });
  Bool<TImage>(image, "Center", [](TImage* c, bool b) { c->Center = b; });

  // A kind with no properties of its own is still registered, so that a layout can use its name
  // and the properties of its parent kind. TGroupBox, TScrollBox, TRichView and TDateEdit below
  // are the same case.
  r.Register<TBevel>("TBevel", "TControl");
  auto& panel = r.Register<TPanel>("TPanel", "TWindowedControl");
  Prop<TPanel>(panel, "BevelWidth", [](TPanel* c, const TLayoutValue& v, TLayoutContext& x) { c->BevelWidth = AsInt(v, x); });
  Bool<TPanel>(panel, "ParentBackground", [](TPanel* c, bool b) { c->ParentBackground = b; });
  r.Register<TGroupBox>("TGroupBox", "TWindowedControl");
  auto& split = r.Register<TSplitter>("TSplitter", "TControl");
  Prop<TSplitter>(split, "MinSize", [](TSplitter* c, const TLayoutValue& v, TLayoutContext& x) { c->MinSize = AsInt(v, x); });
  r.Register<TScrollBox>("TScrollBox", "TWindowedControl");

  auto& button = r.Register<TButton>("TButton", "TWindowedControl");
  Bool<TButton>(button, "Default", [](TButton* c, bool b) { c->Default = b; });
  Bool<TButton>(button, "Cancel", [](TButton* c, bool b) { c->Cancel = b; });
  Prop<TButton>(button, "ModalResult", [](TButton* c, const TLayoutValue& v, TLayoutContext& x) {
    TModalResult m = mrNone;
    // AsIdent has already made sure of a bare name, so v.text is the word to show in the message.
    // The starting value mrNone is not used after a failed lookup, because Fail does not come
    // back.
    if (!IdentToModalResult(AsIdent(v, x), m)) x.Fail(v.line, "unknown modal result " + v.text);
    c->ModalResult = m;
  });
  Prop<TButton>(button, "ImageIndex", [](TButton* c, const TLayoutValue& v, TLayoutContext& x) { c->ImageIndex = AsInt(v, x); });
  Ref<TButton, TImageList>(button, "Images", [](TButton* c, TImageList* i) { c->Images = i; });
  auto& drop = r.Register<TDropDownButton>("TDropDownButton", "TButton");
  Ref<TDropDownButton, TPopupMenu>(drop, "DropDownMenu", [](TDropDownButton* c, TPopupMenu* m) { c->DropDownMenu = m; });

  auto& check = r.Register<TCheckBox>("TCheckBox", "TWindowedControl");
  Bool<TCheckBox>(check, "Checked", [](TCheckBox* c, bool b) { c->SetChecked(b); });
  Bool<TCheckBox>(check, "AllowGrayed", [](TCheckBox* c, bool b) { c->AllowGrayed = b; });
  auto& radio = r.Register<TRadioButton>("TRadioButton", "TWindowedControl");
  Bool<TRadioButton>(radio, "Checked", [](TRadioButton* c, bool b) { c->SetChecked(b); });
  auto& rgroup = r.Register<TRadioGroup>("TRadioGroup", "TWindowedControl");
  Strings<TRadioGroup>(rgroup, "Items", [](TRadioGroup* c, const std::vector<std::string>& v) {
    // The old items are dropped first, so the layout's list replaces them instead of being added
    // to them. The combo boxes and the list box below follow the same rule.
    c->Items.Clear();
    for (const auto& s : v) c->Items.Add(s);
  });
  Prop<TRadioGroup>(rgroup, "ItemIndex", [](TRadioGroup* c, const TLayoutValue& v, TLayoutContext& x) { c->SetItemIndex(AsInt(v, x)); });
  Prop<TRadioGroup>(rgroup, "Columns", [](TRadioGroup* c, const TLayoutValue& v, TLayoutContext& x) { c->Columns = AsInt(v, x); });
}

// Registers what the user types or picks values in. Text, ReadOnly, MaxLength, CharCase, EmptyText
// and OnChange are stated once on TCustomEdit, and memos, spin edits and combo boxes reach them
// through their parent kinds. List boxes and the calendar hang on TWindowedControl and do not have
// them.
void RegisterEditors(TClassRegistry& r) {
  auto& edit = r.Register<TCustomEdit>("TCustomEdit", "TWindowedControl", false);
  Str<TCustomEdit>(edit, "Text", [](TCustomEdit* c, const std::string& s) { c->SetText(s); });
  Bool<TCustomEdit>(edit, "ReadOnly", [](TCustomEdit* c, bool b) { c->ReadOnly = b; });
  Prop<TCustomEdit>(edit, "MaxLength", [](TCustomEdit* c, const TLayoutValue& v, TLayoutContext& x) { c->MaxLength = AsInt(v, x); });
  Enum<TCustomEdit, TEditCharCase>(edit, "CharCase",
                                   {{"ecNormal", TEditCharCase::ecNormal}, {"ecUpperCase", TEditCharCase::ecUpperCase},
                                    {"ecLowerCase", TEditCharCase::ecLowerCase}},
                                   [](TCustomEdit* c, TEditCharCase e) { c->CharCase = e; });
  Str<TCustomEdit>(edit, "EmptyText", [](TCustomEdit* c, const std::string& s) { c->EmptyText = s; });
  Event<TCustomEdit>(edit, "OnChange", &TCustomEdit::OnChange);

  auto& e = r.Register<TEdit>("TEdit", "TCustomEdit");
  // Takes a text of at most one byte: "*" stores that character, "" stores 0 and "ab" is an error.
  Prop<TEdit>(e, "PasswordChar", [](TEdit* c, const TLayoutValue& v, TLayoutContext& x) {
    const std::string s = AsString(v, x);
    if (s.size() > 1) x.Fail(v.line, "PasswordChar is one character");
    c->PasswordChar = s.empty() ? 0 : s[0];
  });
  auto& be = r.Register<TButtonEdit>("TButtonEdit", "TEdit");
  Event<TButtonEdit>(be, "OnButtonClick", &TButtonEdit::OnButtonClick);
  auto& memo = r.Register<TMemo>("TMemo", "TCustomEdit");
  // The lines are collected first and handed over in one SetLines call, so the memo changes once
  // and not line by line.
  Strings<TMemo>(memo, "Lines", [](TMemo* c, const std::vector<std::string>& v) {
    TStringList l;
    for (const auto& s : v) l.Add(s);
    c->SetLines(l);
  });
  Bool<TMemo>(memo, "WantReturns", [](TMemo* c, bool b) { c->WantReturns = b; });
  Bool<TMemo>(memo, "WordWrap", [](TMemo* c, bool b) { c->WordWrap = b; });
  r.Register<TRichView>("TRichView", "TMemo");
  auto& spin = r.Register<TSpinEdit>("TSpinEdit", "TCustomEdit");
  // Limits, step and value may have fractions, such as an Increment of 0.25, and so use AsNumber.
  // Decimals is a count of digits and must be whole.
  Prop<TSpinEdit>(spin, "MinValue", [](TSpinEdit* c, const TLayoutValue& v, TLayoutContext& x) { c->MinValue = AsNumber(v, x); });
  Prop<TSpinEdit>(spin, "MaxValue", [](TSpinEdit* c, const TLayoutValue& v, TLayoutContext& x) { c->MaxValue = AsNumber(v, x); });
  Prop<TSpinEdit>(spin, "Increment", [](TSpinEdit* c, const TLayoutValue& v, TLayoutContext& x) { c->Increment = AsNumber(v, x); });
  Prop<TSpinEdit>(spin, "Decimals", [](TSpinEdit* c, const TLayoutValue& v, TLayoutContext& x) { c->Decimals = AsInt(v, x); });
  Prop<TSpinEdit>(spin, "Value", [](TSpinEdit* c, const TLayoutValue& v, TLayoutContext& x) { c->SetValue(AsNumber(v, x)); });
  // Stands directly under TCustomEdit and not under TSpinEdit, so MinValue, MaxValue and Increment
  // are not offered for it; its look is set by DisplayFormat instead.
  auto& cur = r.Register<TCurrencyEdit>("TCurrencyEdit", "TCustomEdit");
  Str<TCurrencyEdit>(cur, "DisplayFormat", [](TCurrencyEdit* c, const std::string& s) { c->DisplayFormat = s; });
  Prop<TCurrencyEdit>(cur, "Value", [](TCurrencyEdit* c, const TLayoutValue& v, TLayoutContext& x) { c->SetValue(AsNumber(v, x)); });
  r.Register<TDateEdit>("TDateEdit", "TCustomEdit");

  auto& combo = r.Register<TComboBox>("TComboBox", "TCustomEdit");
  Strings<TComboBox>(combo, "Items", [](TComboBox* c, const std::vector<std::string>& v) {
    c->Items.Clear();
    for (const auto& s : v) c->Items.Add(s);
  });
  Prop<TComboBox>(combo, "ItemIndex", [](TComboBox* c, const TLayoutValue& v, TLayoutContext& x) { c->SetItemIndex(AsInt(v, x)); });
  Enum<TComboBox, TComboBoxStyle>(combo, "Style",
                                  {{"csDropDown", TComboBoxStyle::csDropDown}, {"csDropDownList", TComboBoxStyle::csDropDownList}},
                                  [](TComboBox* c, TComboBoxStyle s) { c->Style = s; });
  Prop<TComboBox>(combo, "DropDownCount", [](TComboBox* c, const TLayoutValue& v, TLayoutContext& x) { c->DropDownCount = AsInt(v, x); });
  Event<TComboBox>(combo, "OnSelect", &TComboBox::OnSelect);
  Event<TComboBox>(combo, "OnCloseUp", &TComboBox::OnCloseUp);
  Event<TComboBox>(combo, "OnDropDown", &TComboBox::OnDropDown);
  auto& mru = r.Register<TMRUEdit>("TMRUEdit", "TComboBox");
  Event<TMRUEdit>(mru, "OnButtonClick", &TMRUEdit::OnButtonClick);
  // This kind is registered under TCustomEdit and not under TComboBox. Items, DropDownCount and
  // OnCloseUp are therefore stated again here, while ItemIndex, Style and OnSelect do not apply to
  // it.
  auto& cc = r.Register<TCheckComboBox>("TCheckComboBox", "TCustomEdit");
  Strings<TCheckComboBox>(cc, "Items", [](TCheckComboBox* c, const std::vector<std::string>& v) {
    c->Items.Clear();
    for (const auto& s : v) c->Items.Add(s);
  });
  Str<TCheckComboBox>(cc, "Delimiter", [](TCheckComboBox* c, const std::string& s) { c->Delimiter = s; });
  Prop<TCheckComboBox>(cc, "DropDownCount", [](TCheckComboBox* c, const TLayoutValue& v, TLayoutContext& x) { c->DropDownCount = AsInt(v, x); });
  Event<TCheckComboBox>(cc, "OnCloseUp", &TCheckComboBox::OnCloseUp);
  auto& ic = r.Register<TImageComboBox>("TImageComboBox", "TComboBox");
  Ref<TImageComboBox, TImageList>(ic, "Images", [](TImageComboBox* c, TImageList* i) { c->Images = i; });
  // Fills the list from triples: ["Open", 2, "O"] adds the text Open with image 2 and the value O.
  // The value is read as a text, so a number must be quoted too. Unlike Items, this adds to what
  // is already there and clears nothing.
  Prop<TImageComboBox>(ic, "ImageItems", [](TImageComboBox* c, const TLayoutValue& v, TLayoutContext& x) {
    if (v.kind != TLayoutValue::List) x.Fail(v.line, "ImageItems is a list of [text, image, value]");
    for (const auto& item : v.items) {
      // Reported at the line of the entry and not of the whole list, which matters in a list
      // spread over many lines. The size test also guards the three index reads that follow.
      if (item.kind != TLayoutValue::List || item.items.size() != 3) x.Fail(item.line, "an image item is [text, image, value]");
      c->AddItem(AsString(item.items[0], x), AsInt(item.items[1], x), AsString(item.items[2], x));
    }
  });
  auto& color = r.Register<TColorComboBox>("TColorComboBox", "TComboBox");
  // Goes through AsColor, so the starting colour may be a colour name or a number, just as for
  // Color.
  Prop<TColorComboBox>(color, "ColorValue", [](TColorComboBox* c, const TLayoutValue& v, TLayoutContext& x) { c->SetColorValue(AsColor(v, x)); });

  auto& list = r.Register<TListBox>("TListBox", "TWindowedControl");
  Strings<TListBox>(list, "Items", [](TListBox* c, const std::vector<std::string>& v) {
    c->Items.Clear();
    for (const auto& s : v) c->Items.Add(s);
  });
  Bool<TListBox>(list, "MultiSelect", [](TListBox* c, bool b) { c->MultiSelect = b; });
  Prop<TListBox>(list, "ItemIndex", [](TListBox* c, const TLayoutValue& v, TLayoutContext& x) { c->SetItemIndex(AsInt(v, x)); });
  auto& clist = r.Register<TCheckListBox>("TCheckListBox", "TListBox");
  Event<TCheckListBox>(clist, "OnClickCheck", &TCheckListBox::OnClickCheck);
  auto& cal = r.Register<TMonthCalendar>("TMonthCalendar", "TWindowedControl");
  Event<TMonthCalendar>(cal, "OnChange", &TMonthCalendar::OnChange);
}

// Registers the controls that hold or frame others: tab pages, status bars and tool bars, with the
// progress bar among them. TStatusPanel is the exception, being no control at all.
void RegisterContainers(TClassRegistry& r) {
  auto& sheet = r.Register<TTabSheet>("TTabSheet", "TWindowedControl");
  Bool<TTabSheet>(sheet, "TabVisible", [](TTabSheet* c, bool b) { c->SetTabVisible(b); });
  Prop<TTabSheet>(sheet, "ImageIndex", [](TTabSheet* c, const TLayoutValue& v, TLayoutContext& x) { c->ImageIndex = AsInt(v, x); });
  Event<TTabSheet>(sheet, "OnShow", &TTabSheet::OnShow);
  Event<TTabSheet>(sheet, "OnHide", &TTabSheet::OnHide);
  auto& pc = r.Register<TPageControl>("TPageControl", "TWindowedControl");
  // The reference is typed as TTabSheet, so the setter receives a page and needs no cast of its
  // own.
  Ref<TPageControl, TTabSheet>(pc, "ActivePage", [](TPageControl* c, TTabSheet* t) { c->SetActivePage(t); });
  Enum<TPageControl, TTabPosition>(pc, "TabPosition",
                                   {{"tpTop", TTabPosition::tpTop}, {"tpBottom", TTabPosition::tpBottom},
                                    {"tpLeft", TTabPosition::tpLeft}, {"tpRight", TTabPosition::tpRight}},
                                   [](TPageControl* c, TTabPosition p) { c->TabPosition = p; });
  Bool<TPageControl>(pc, "HideTabs", [](TPageControl* c, bool b) { c->HideTabs = b; });
  Bool<TPageControl>(pc, "Rotate", [](TPageControl* c, bool b) { c->Rotate = b; });
  Prop<TPageControl>(pc, "TabHeight", [](TPageControl* c, const TLayoutValue& v, TLayoutContext& x) { c->TabHeight = AsInt(v, x); });
  Ref<TPageControl, TImageList>(pc, "Images", [](TPageControl* c, TImageList* i) { c->Images = i; });
  Event<TPageControl>(pc, "OnChange", &TPageControl::OnChange);
  Event<TPageControl>(pc, "OnChanging", &TPageControl::OnChanging);

  // A status panel is a plain component, so it inherits no Width or caption from TControl and gets
  // its own Text and Width here. Adopt attaches it to its bar and refuses any other parent.
  auto& sp = r.Register<TStatusPanel>("TStatusPanel", "TComponent");
  Str<TStatusPanel>(sp, "Text", [](TStatusPanel* c, const std::string& s) { c->SetText(s); });
  Prop<TStatusPanel>(sp, "Width", [](TStatusPanel* c, const TLayoutValue& v, TLayoutContext& x) { c->SetWidth(AsInt(v, x)); });
  Enum<TStatusPanel, TAlignment>(sp, "Alignment", kAlignments, [](TStatusPanel* c, TAlignment a) { c->Alignment = a; });
  Ref<TStatusPanel, TControl>(sp, "Control", [](TStatusPanel* c, TControl* t) { c->SetControl(t); });
  Enum<TStatusPanel, TStatusPanelStyle>(sp, "Style", kPanelStyles, [](TStatusPanel* c, TStatusPanelStyle st) { c->Style = st; });
  auto& sb = r.Register<TStatusBar>("TStatusBar", "TWindowedControl");
  Bool<TStatusBar>(sb, "SimplePanel", [](TStatusBar* c, bool b) { c->SimplePanel = b; });
  Str<TStatusBar>(sb, "SimpleText", [](TStatusBar* c, const std::string& s) { c->SimpleText = s; });
  Event<TStatusBar>(sb, "OnDrawPanel", &TStatusBar::OnDrawPanel);
  auto& pb = r.Register<TProgressBar>("TProgressBar", "TWindowedControl");
  // Min, Max and Position go through setters, while Step is just stored in its field.
  Prop<TProgressBar>(pb, "Min", [](TProgressBar* c, const TLayoutValue& v, TLayoutContext& x) { c->SetMin(AsInt(v, x)); });
  Prop<TProgressBar>(pb, "Max", [](TProgressBar* c, const TLayoutValue& v, TLayoutContext& x) { c->SetMax(AsInt(v, x)); });
  Prop<TProgressBar>(pb, "Position", [](TProgressBar* c, const TLayoutValue& v, TLayoutContext& x) { c->SetPosition(AsInt(v, x)); });
  Prop<TProgressBar>(pb, "Step", [](TProgressBar* c, const TLayoutValue& v, TLayoutContext& x) { c->Step = AsInt(v, x); });

  // Registered under TControl and not TWindowedControl, so a tool button has no tab order or key
  // events in a layout.
  auto& tb = r.Register<TToolButton>("TToolButton", "TControl");
  Enum<TToolButton, TToolButtonStyle>(tb, "Style",
                                      {{"tbsButton", TToolButtonStyle::tbsButton}, {"tbsCheck", TToolButtonStyle::tbsCheck},
                                       {"tbsDropDown", TToolButtonStyle::tbsDropDown},
                                       {"tbsSeparator", TToolButtonStyle::tbsSeparator},
                                       {"tbsDivider", TToolButtonStyle::tbsDivider}},
                                      [](TToolButton* c, TToolButtonStyle s) { c->Style = s; });
  Prop<TToolButton>(tb, "ImageIndex", [](TToolButton* c, const TLayoutValue& v, TLayoutContext& x) { c->ImageIndex = AsInt(v, x); });
  Bool<TToolButton>(tb, "Down", [](TToolButton* c, bool b) { c->SetDown(b); });
  Bool<TToolButton>(tb, "Grouped", [](TToolButton* c, bool b) { c->Grouped = b; });
  Bool<TToolButton>(tb, "AllowAllUp", [](TToolButton* c, bool b) { c->AllowAllUp = b; });
  // Spelled with a small d in "down", while TDropDownButton has DropDownMenu. Both follow the
  // spelling of their fields; changing either name would break the layouts that use it.
  Ref<TToolButton, TPopupMenu>(tb, "DropdownMenu", [](TToolButton* c, TPopupMenu* m) { c->DropdownMenu = m; });
  auto& bar = r.Register<TToolBar>("TToolBar", "TWindowedControl");
  Bool<TToolBar>(bar, "ShowCaptions", [](TToolBar* c, bool b) { c->ShowCaptions = b; });
  Prop<TToolBar>(bar, "ButtonWidth", [](TToolBar* c, const TLayoutValue& v, TLayoutContext& x) { c->ButtonWidth = AsInt(v, x); });
  Prop<TToolBar>(bar, "ButtonHeight", [](TToolBar* c, const TLayoutValue& v, TLayoutContext& x) { c->ButtonHeight = AsInt(v, x); });
  Ref<TToolBar, TImageList>(bar, "Images", [](TToolBar* c, TImageList* i) { c->Images = i; });
}

// Registers the components that are not controls: menus, actions, image lists, timers, the crash
// reporter and the file dialogs. They descend from TComponent, so a Caption, Hint or Enabled known
// from controls has to be stated again for each kind that wants it.
void RegisterNonVisual(TClassRegistry& r) {
  auto& item = r.Register<TMenuItem>("TMenuItem", "TComponent");
  Str<TMenuItem>(item, "Caption", [](TMenuItem* c, const std::string& s) { c->SetCaption(s); });
  Bool<TMenuItem>(item, "Checked", [](TMenuItem* c, bool b) { c->SetChecked(b); });
  Bool<TMenuItem>(item, "Enabled", [](TMenuItem* c, bool b) { c->Enabled = b; });
  Bool<TMenuItem>(item, "Visible", [](TMenuItem* c, bool b) { c->Visible = b; });
  Bool<TMenuItem>(item, "RadioItem", [](TMenuItem* c, bool b) { c->RadioItem = b; });
  Bool<TMenuItem>(item, "AutoCheck", [](TMenuItem* c, bool b) { c->AutoCheck = b; });
  Prop<TMenuItem>(item, "GroupIndex", [](TMenuItem* c, const TLayoutValue& v, TLayoutContext& x) { c->GroupIndex = AsInt(v, x); });
  Prop<TMenuItem>(item, "ImageIndex", [](TMenuItem* c, const TLayoutValue& v, TLayoutContext& x) { c->ImageIndex = AsInt(v, x); });
  // The layout holds the key as a text, and TextToShortCut converts it while loading; the item
  // keeps the converted form. TAction does the same through its setter.
  Str<TMenuItem>(item, "ShortCut", [](TMenuItem* c, const std::string& s) { c->ShortCut = TextToShortCut(s); });
  Str<TMenuItem>(item, "Hint", [](TMenuItem* c, const std::string& s) { c->Hint = s; });
  Ref<TMenuItem, TBasicAction>(item, "Action", [](TMenuItem* c, TBasicAction* a) { c->SetAction(a); });
  Event<TMenuItem>(item, "OnClick", &TMenuItem::OnClick);
  // Holds what main and popup menus share, here the image list; TMainMenu adds nothing to it and
  // TPopupMenu adds one event.
  auto& menu = r.Register<TMenu>("TMenu", "TComponent", false);
  Ref<TMenu, TImageList>(menu, "Images", [](TMenu* c, TImageList* i) { c->Images = i; });
  r.Register<TMainMenu>("TMainMenu", "TMenu");
  auto& popup = r.Register<TPopupMenu>("TPopupMenu", "TMenu");
  Event<TPopupMenu>(popup, "OnPopup", &TPopupMenu::OnPopup);

  auto& basic = r.Register<TBasicAction>("TBasicAction", "TComponent", false);
  Event<TBasicAction>(basic, "OnExecute", &TBasicAction::OnExecute);
  Event<TBasicAction>(basic, "OnUpdate", &TBasicAction::OnUpdate);
  // Enabled, Visible, Hint, ImageIndex and ShortCut use setters here, although the same names on
  // TMenuItem are plain fields. Do not copy lines between the two kinds without looking at this.
  auto& action = r.Register<TAction>("TAction", "TBasicAction");
  Str<TAction>(action, "Caption", [](TAction* c, const std::string& s) { c->SetCaption(s); });
  Str<TAction>(action, "Hint", [](TAction* c, const std::string& s) { c->SetHint(s); });
  Bool<TAction>(action, "Enabled", [](TAction* c, bool b) { c->SetEnabled(b); });
  Bool<TAction>(action, "Visible", [](TAction* c, bool b) { c->SetVisible(b); });
  Bool<TAction>(action, "Checked", [](TAction* c, bool b) { c->SetChecked(b); });
  Bool<TAction>(action, "AutoCheck", [](TAction* c, bool b) { c->AutoCheck = b; });
  Str<TAction>(action, "ShortCut", [](TAction* c, const std::string& s) { c->SetShortCut(TextToShortCut(s)); });
  Str<TAction>(action, "Category", [](TAction* c, const std::string& s) { c->Category = s; });
  Prop<TAction>(action, "ImageIndex", [](TAction* c, const TLayoutValue& v, TLayoutContext& x) { c->SetImageIndex(AsInt(v, x)); });
  Prop<TAction>(action, "GroupIndex", [](TAction* c, const TLayoutValue& v, TLayoutContext& x) { c->GroupIndex = AsInt(v, x); });
  auto& al = r.Register<TActionList>("TActionList", "TComponent");
  Ref<TActionList, TImageList>(al, "Images", [](TActionList* c, TImageList* i) { c->Images = i; });
  Event<TActionList>(al, "OnUpdate", &TActionList::OnUpdate);
  Event<TActionList>(al, "OnExecute", &TActionList::OnExecute);

  auto& il = r.Register<TImageList>("TImageList", "TComponent");
  Prop<TImageList>(il, "Width", [](TImageList* c, const TLayoutValue& v, TLayoutContext& x) { c->Width = AsInt(v, x); });
  Prop<TImageList>(il, "Height", [](TImageList* c, const TLayoutValue& v, TLayoutContext& x) { c->Height = AsInt(v, x); });
  Prop<TImageList>(il, "Images", [](TImageList* c, const TLayoutValue& v, TLayoutContext& x) {
    // Works on a copy because v is constant and a single file name must become a list of one. The
    // item is taken from v, so the list does not end up containing itself.
    TLayoutValue list = v;
    if (v.kind == TLayoutValue::String) list.items = {v};
    else if (v.kind != TLayoutValue::List) x.Fail(v.line, "Images is a list of picture files");
    // Cleared once the value is known to be a text or a list. If a file fails to load after this,
    // the earlier pictures are gone and the list holds the files that came before the failing one.
    c->Clear();
    for (const auto& file : list.items) {
      TPicture p;
      // Files are loaded and added in the order written, so their places in the layout matter to
      // the ImageIndex properties that refer to them.
      Picture(p, file, x);
      c->Add(p);
    }
  });

  auto& timer = r.Register<TTimer>("TTimer", "TComponent");
  Prop<TTimer>(timer, "Interval", [](TTimer* c, const TLayoutValue& v, TLayoutContext& x) {
    const int i = AsInt(v, x);
    // Tested before the cast, since as an unsigned 32-bit number -1 would turn into 4294967295.
    // Zero passes.
    if (i < 0) x.Fail(v.line, "Interval cannot be negative");
    c->SetInterval(static_cast<uint32_t>(i));
  });
  Bool<TTimer>(timer, "Enabled", [](TTimer* c, bool b) { c->SetEnabled(b); });
  Event<TTimer>(timer, "OnTimer", &TTimer::OnTimer);

  auto& crash = r.Register<TCrashReporter>("TCrashReporter", "TComponent");
  Event<TCrashReporter>(crash, "OnException", &TCrashReporter::OnException);
  Event<TCrashReporter>(crash, "OnExceptionAction", &TCrashReporter::OnExceptionAction);

  // The five texts are the same ones a TFileDialogRequest carries. The filter is written in pairs
  // of a label and a pattern, as in "Text files|*.txt|All files|*.*".
  auto& open = r.Register<TOpenDialog>("TOpenDialog", "TComponent");
  Str<TOpenDialog>(open, "Title", [](TOpenDialog* c, const std::string& s) { c->Title = s; });
  Str<TOpenDialog>(open, "Filter", [](TOpenDialog* c, const std::string& s) { c->Filter = s; });
  Str<TOpenDialog>(open, "DefaultExt", [](TOpenDialog* c, const std::string& s) { c->DefaultExt = s; });
  Str<TOpenDialog>(open, "InitialDir", [](TOpenDialog* c, const std::string& s) { c->InitialDir = s; });
  Str<TOpenDialog>(open, "FileName", [](TOpenDialog* c, const std::string& s) { c->FileName = s; });
  // The save dialog takes over the properties of the open dialog, so a text added above serves
  // both.
  r.Register<TSaveDialog>("TSaveDialog", "TOpenDialog");
}

}  // namespace

// Fills a registry with the standard kinds. RegisterControls comes first because it brings in
// TComponent, TControl and TWindowedControl, which the next three functions name as parents. The
// data-aware kinds come last, when the standard ones are already there to build on.
void RegisterStandardClasses(TClassRegistry& registry) {
  RegisterControls(registry);
  RegisterEditors(registry);
  RegisterContainers(registry);
  RegisterNonVisual(registry);
  RegisterDataAwareClasses(registry);
}

}  // namespace ks
