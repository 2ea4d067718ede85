// The grid's own lists of child components: dropping an entry.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/runtime/components.h"

namespace ks::gridlists {

template <class T>
void EraseValue(std::vector<T*>& list, const T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Drops a component being destroyed from a list of a derived kind (the
// component is no longer of that kind by then, so it is compared as what
// it still is).
template <class T>
void EraseComponent(std::vector<T*>& list, const TComponent* component) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [component](T* item) { return static_cast<const TComponent*>(item) == component; }),
             list.end());
}

}  // namespace ks::gridlists
