// Static controls and buttons.
//
// Labels with AutoSize measure their caption with the font width table, so
// headless layouts have the widths the real fonts give.  A button with a
// ModalResult sets its form's before OnClick runs (the handler may reset
// it).  Check boxes and radio buttons run OnClick whenever Checked changes,
// also when code changes it, so handlers guard with set-up flags as the
// program does.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/stringlist.h"
#include "platform/ui/controls.h"

namespace ks {

class TPopupMenu;
class TImageList;

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// A control's list of items that its widget shows: every change marks the
// control changed (see TShown).
class TShownStrings : public TStringList {
 public:
  explicit TShownStrings(TControl* owner) : owner_(owner) {}
  TShownStrings(const TShownStrings&) = delete;
  // Takes the other list's items (the control's own settings stay).
  TShownStrings& operator=(const TStrings& other) {
    Assign(other);
    return *this;
  }
  TShownStrings& operator=(const TShownStrings& other) { return *this = static_cast<const TStrings&>(other); }

 protected:
  void Changed() override {
    TStringList::Changed();
    owner_->MarkChanged();
  }

 private:
  TControl* owner_;
};

// A control's picture: loading, setting or clearing it marks the control
// changed.
class TShownPicture : public TPicture {
 public:
  explicit TShownPicture(TControl* owner) : owner_(owner) {}
  TShownPicture(const TShownPicture&) = delete;
  TShownPicture& operator=(const TPicture& other) {
    TPicture::operator=(other);
    owner_->MarkChanged();
    return *this;
  }
  TShownPicture& operator=(const TShownPicture& other) { return *this = static_cast<const TPicture&>(other); }
  void SetBytes(std::vector<uint8_t> bytes) {
    TPicture::SetBytes(std::move(bytes));
    owner_->MarkChanged();
  }
  void Clear() { SetBytes({}); }
  void LoadFromFile(const std::string& fileName) {
    TPicture::LoadFromFile(fileName);
    owner_->MarkChanged();
  }

 private:
  TControl* owner_;
};

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
  std::string ClassName() const override { return "TLabel"; }
  void SetCaption(const std::string& value) override;
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  TShown<bool> WordWrap{this, false};
  TShown<bool> Transparent{this, true};
  TShown<TAlignment> Alignment{this, TAlignment::taLeftJustify};
  TWindowedControl* FocusControl = nullptr;
  // Recomputes the size from the caption when AutoSize is on.
  void AdjustSize();

 protected:
  void FontChanged() override { AdjustSize(); }
  void Loaded() override {
    TControl::Loaded();
    AdjustSize();
  }

 private:
  bool autoSize_ = true;
};

class TImage : public TControl {
 public:
  explicit TImage(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 105, 105); }
  std::string ClassName() const override { return "TImage"; }
  TShownPicture Picture{this};
  TShown<bool> Stretch{this, false};
  TShown<bool> Proportional{this, false};
  TShown<bool> Center{this, false};
  std::string DescribeState() const override;
};

class TBevel : public TControl {
 public:
  explicit TBevel(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 50, 50); }
  std::string ClassName() const override { return "TBevel"; }
};

class TPanel : public TWindowedControl {
 public:
  explicit TPanel(TComponent* owner);
  std::string ClassName() const override { return "TPanel"; }
  TShown<int> BevelWidth{this, 1};
  bool ParentBackground = true;
};

class TGroupBox : public TWindowedControl {
 public:
  explicit TGroupBox(TComponent* owner);
  std::string ClassName() const override { return "TGroupBox"; }
  TRect ClientRect() const override;
};

// A bar between an aligned control and the rest of its parent.  Dragging it
// with the left button resizes that control (the sibling aligned to the same
// side right next to it); a size below MinSize snaps it closed (0).  A
// double click closes the control, or opens it again at its size before.
class TSplitter : public TControl {
 public:
  explicit TSplitter(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 3, 100); }
  std::string ClassName() const override { return "TSplitter"; }
  int MinSize = 30;
  // The control it resizes (nullptr when no sibling touches it).
  TControl* ResizeControl() const;
  bool ControlClosed() const;
  void CloseControl();
  void OpenControl();
  // After a drag ended that changed the size, and after the control was
  // closed or opened (by a drag or a double click).
  TNotifyEvent OnMoved;
  TNotifyEvent OnAfterClose;
  TNotifyEvent OnAfterOpen;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void DblClick() override;

 private:
  int SizeOf(const TControl* c) const;
  void SetSizeOf(TControl* c, int size);
  bool dragging_ = false;
  int dragFrom_ = 0, sizeFrom_ = 0;
  bool closedFrom_ = false;
  int openSize_ = 0;
};

class TScrollBox : public TWindowedControl {
 public:
  explicit TScrollBox(TComponent* owner);
  std::string ClassName() const override { return "TScrollBox"; }
};

class TButton : public TWindowedControl {
 public:
  explicit TButton(TComponent* owner);
  std::string ClassName() const override { return "TButton"; }
  TShown<bool> Default{this, false};
  bool Cancel = false;
  TModalResult ModalResult = mrNone;
  TShown<int> ImageIndex{this, -1};
  TShown<TImageList*> Images{this, nullptr};
  void Click() override;
  std::string DescribeState() const override;
};

// A button whose click drops down a pop-up menu.
class TDropDownButton : public TButton {
 public:
  explicit TDropDownButton(TComponent* owner) : TButton(owner) {}
  std::string ClassName() const override { return "TDropDownButton"; }
  TPopupMenu* DropDownMenu = nullptr;
  void Click() override;
};

enum class TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCheckBox : public TWindowedControl {
 public:
  explicit TCheckBox(TComponent* owner);
  std::string ClassName() const override { return "TCheckBox"; }
  bool Checked() const { return state_ == TCheckBoxState::cbChecked; }
  void SetChecked(bool v) { SetState(v ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked); }
  TCheckBoxState State() const { return state_; }
  virtual void SetState(TCheckBoxState s);
  TShown<bool> AllowGrayed{this, false};
  // A user's click toggles (through grayed when allowed).
  void Click() override;
  std::string DescribeState() const override;

 protected:
  TCheckBoxState state_ = TCheckBoxState::cbUnchecked;
};

class TRadioButton : public TWindowedControl {
 public:
  explicit TRadioButton(TComponent* owner);
  std::string ClassName() const override { return "TRadioButton"; }
  bool Checked() const { return checked_; }
  // Checking unchecks the other radio buttons of the same parent.
  void SetChecked(bool v);
  void Click() override;
  // The arrow keys move the choice to the next (or previous) radio button
  // of the same parent, as they move the focus.
  void KeyDown(TKey& key, TShiftState shift) override;
  std::string DescribeState() const override;

 private:
  bool checked_ = false;
};

// A framed group of radio items under its caption: the items share the
// client rectangle (below the caption, inside the frame) as a group box's
// children do, flowing down the columns in rows of equal height.
class TRadioGroup : public TWindowedControl {
 public:
  explicit TRadioGroup(TComponent* owner);
  std::string ClassName() const override { return "TRadioGroup"; }
  TShownStrings Items{this};
  TShown<int> Columns{this, 1};
  TRect ClientRect() const override;
  // Where item `index` is drawn, in the group's coordinates.
  TRect ItemRect(int index) const;
  int ItemIndex() const { return itemIndex_; }
  // Runs OnClick when the index changes.
  void SetItemIndex(int index);
  std::string DescribeState() const override;
  // The arrow keys move the choice itself (not only the focus), round at
  // the ends, so Enter then runs what the user sees chosen.
  void KeyDown(TKey& key, TShiftState shift) override;

 private:
  int itemIndex_ = -1;
};

}  // namespace ks
