// The access keys a user can press at once in a window: its menu bar's,
// its tabs', and those of its buttons, check boxes, radio buttons and of
// labels that lead to a control, on the pages that show together (a docked
// list with the page it is on).  Two controls that share one are a clash.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace kstest {

class TAccessKeys {
 public:
  // Each clash reads "<one> and <other>: Alt+K".
  static std::vector<std::string> Clashes(const ks::TForm& aForm) {
    TAccessKeys keys;
    std::map<char, std::string> top;
    if (aForm.Menu != nullptr)
      for (int i = 0; i < aForm.Menu->Items()->Count(); ++i) {
        const ks::TMenuItem* item = aForm.Menu->Items()->Items(i);
        if (item->Visible) keys.Add(top, item->Caption(), item->Name());
      }
    keys.Walk(aForm, top);
    return keys.clashes_;
  }

 private:
  void Add(std::map<char, std::string>& aScope, const std::string& aCaption, const std::string& aName) {
    const char key = ks::AccessKeyOf(aCaption);
    if (key == 0) return;
    const auto [at, added] = aScope.emplace(key, aName);
    if (!added) clashes_.push_back(at->second + " and " + aName + ": Alt+" + std::string(1, key));
  }
  // The controls under aParent that show with it, then each page of its
  // page controls with what shows beside it.
  void Walk(const ks::TWindowedControl& aParent, std::map<char, std::string>& aScope) {
    std::vector<const ks::TTabSheet*> pages;
    Collect(aParent, aScope, pages);
    for (const ks::TTabSheet* page : pages) {
      std::map<char, std::string> scope = aScope;
      Walk(*page, scope);
    }
  }
  void Collect(const ks::TWindowedControl& aParent, std::map<char, std::string>& aScope,
               std::vector<const ks::TTabSheet*>& aPages) {
    for (int i = 0; i < aParent.ControlCount(); ++i) {
      const ks::TControl* c = aParent.Controls(i);
      if (!c->Visible()) continue;
      const auto* label = dynamic_cast<const ks::TLabel*>(c);
      if ((label != nullptr && label->FocusControl != nullptr) || dynamic_cast<const ks::TButton*>(c) != nullptr ||
          dynamic_cast<const ks::TCheckBox*>(c) != nullptr || dynamic_cast<const ks::TRadioButton*>(c) != nullptr)
        Add(aScope, c->Caption(), c->Name());
      if (const auto* pages = dynamic_cast<const ks::TPageControl*>(c)) {
        for (int p = 0; p < pages->PageCount(); ++p) {
          const ks::TTabSheet* sheet = pages->Pages(p);
          if (!sheet->TabVisible()) continue;
          Add(aScope, sheet->Caption(), sheet->Name());
          aPages.push_back(sheet);
        }
      } else if (const auto* w = dynamic_cast<const ks::TWindowedControl*>(c)) {
        Collect(*w, aScope, aPages);
      }
    }
  }
  std::vector<std::string> clashes_;
};

inline std::vector<std::string> AccessKeyClashes(const ks::TForm& aForm) { return TAccessKeys::Clashes(aForm); }

}  // namespace kstest
