// Image lists: numbered pictures shared by menus, tool bars, actions and
// image combo boxes.  Pictures are kept as encoded bytes (see TPicture).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/uitypes.h"

namespace ks {

class TImageList : public TComponent {
 public:
  explicit TImageList(TComponent* owner) : TComponent(owner) {}
  std::string ClassName() const override { return "TImageList"; }

  int Width = 16;
  int Height = 16;
  int Count() const { return static_cast<int>(images_.size()); }
  int Add(const TPicture& picture) {
    images_.push_back(picture);
    return Count() - 1;
  }
  // Raises EListError "List index out of bounds (%d)".
  const TPicture& Image(int index) const;
  void Clear() { images_.clear(); }

 private:
  std::vector<TPicture> images_;
};

}  // namespace ks
