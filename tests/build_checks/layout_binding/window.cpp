// The classes of TFormBroken.form and its descendant; FAULT picks how one
// disagrees with its layout (none: they agree).
#include "layouts/TFormBroken.layout.h"
#include "layouts/TFormBrokenChild.layout.h"

class TFormBroken : public ks::TFormBrokenLayout<TFormBroken> {
  friend TFormBrokenLayout;

 public:
  using TFormBrokenLayout::TFormBrokenLayout;
#if defined(FAULT_MEMBER_AGAIN)
  ks::TButton* editName = nullptr;
#endif

 private:
#if !defined(FAULT_MISSING_HANDLER)
  void btnGoClick(ks::TPersistent*) {}
#endif
#if defined(FAULT_WRONG_SIGNATURE)
  void editNameChange(ks::TPersistent*, ks::TKey&, ks::TShiftState) {}
#else
  void editNameChange(ks::TPersistent*) {}
#endif
};

#if defined(FAULT_WRONG_ANCESTOR)
using TChildAncestor = ks::TForm;
#else
using TChildAncestor = TFormBroken;
#endif

class TFormBrokenChild : public ks::TFormBrokenChildLayout<TFormBrokenChild, TChildAncestor> {
  friend TFormBrokenChildLayout;

 public:
  using TFormBrokenChildLayout::TFormBrokenChildLayout;

 private:
  void btnGoChildClick(ks::TPersistent*) {}
};

// Making them compiles the classes' virtual members, Bind among them.
ks::TForm* MakeBroken() { return new TFormBroken(nullptr); }
ks::TForm* MakeBrokenChild() { return new TFormBrokenChild(nullptr); }
