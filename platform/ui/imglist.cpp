/*
 * Looks up a stored picture by index, throwing EListError outside 0 to Count() - 1.
 */
#include "platform/ui/imglist.h"

namespace ks {

const TPicture& TImageList::Image(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", index));
  return images_[static_cast<size_t>(index)];
}

}  // namespace ks
