// What the grid's dialogs (the custom filter, the customisation form) share.
#pragma once

#include "platform/ui/forms.h"

namespace ks {

// A control of a grid dialog, named and placed on the form.
template <class T>
T* MakeDialogControl(TForm* form, const char* name, int left, int top, int width, int height) {
  auto* c = new T(form);
  c->SetName(name);
  c->SetParent(form);
  c->SetBounds(left, top, width, height);
  return c;
}

}  // namespace ks
