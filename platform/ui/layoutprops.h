// Helpers for registering the layout properties of a component kind (see
// formloader.h).  Layers that add kinds (data-aware controls, datasets) use
// them the same way:
//   auto& info = TClassRegistry::Instance().Register<TMyEdit>("TMyEdit", "TEdit");
//   Bool<TMyEdit>(info, "AutoSelect", [](TMyEdit* c, bool b) { c->AutoSelect = b; });
//   Event<TMyEdit>(info, "OnValidate", &TMyEdit::OnValidate);
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/formloader.h"
#include "platform/ui/stdctrls.h"

namespace ks {

namespace layout {

int AsInt(const TLayoutValue& v, TLayoutContext& ctx);
double AsNumber(const TLayoutValue& v, TLayoutContext& ctx);
bool AsBool(const TLayoutValue& v, TLayoutContext& ctx);
std::string AsString(const TLayoutValue& v, TLayoutContext& ctx);
std::vector<std::string> AsStrings(const TLayoutValue& v, TLayoutContext& ctx);
TColor AsColor(const TLayoutValue& v, TLayoutContext& ctx);
std::string AsIdent(const TLayoutValue& v, TLayoutContext& ctx);
// Loads a picture file named relative to the resource's folder.
void Picture(TPicture& picture, const TLayoutValue& v, TLayoutContext& ctx);
// The names of the text alignments ("taLeftJustify", ...).
const std::vector<std::pair<const char*, TAlignment>>& AlignmentNames();

}  // namespace layout

template <class T, class F>
void Prop(TClassInfo& info, const std::string& name, F set) {
  info.properties[LowerCase(name)].set = [set, name](TComponent* c, const TLayoutValue& v, TLayoutContext& ctx) {
    T* t = dynamic_cast<T*>(c);
    if (t == nullptr) ctx.Fail(name + " does not apply to " + (c != nullptr ? c->ClassName() : std::string("nothing")));
    set(t, v, ctx);
  };
}

template <class T, class F>
void Bool(TClassInfo& info, const std::string& name, F set) {
  Prop<T>(info, name, [set](T* c, const TLayoutValue& v, TLayoutContext& ctx) { set(c, layout::AsBool(v, ctx)); });
}

template <class T, class F>
void Str(TClassInfo& info, const std::string& name, F set) {
  Prop<T>(info, name, [set](T* c, const TLayoutValue& v, TLayoutContext& ctx) { set(c, layout::AsString(v, ctx)); });
}

template <class T, class F>
void Strings(TClassInfo& info, const std::string& name, F set) {
  Prop<T>(info, name, [set](T* c, const TLayoutValue& v, TLayoutContext& ctx) { set(c, layout::AsStrings(v, ctx)); });
}

template <class T, class E, class F>
void Enum(TClassInfo& info, const std::string& name, std::vector<std::pair<const char*, E>> values, F set) {
  Prop<T>(info, name, [set, values](T* c, const TLayoutValue& v, TLayoutContext& ctx) {
    const std::string id = layout::AsIdent(v, ctx);
    for (const auto& [n, e] : values) {
      if (SameText(id, n)) {
        set(c, e);
        return;
      }
    }
    ctx.Fail(v.line, "unknown value " + id);
  });
}

// A [set, of, flags] value.
template <class E>
unsigned SetOf(const TLayoutValue& v, TLayoutContext& ctx, const std::vector<std::pair<const char*, E>>& values) {
  if (v.kind != TLayoutValue::List) ctx.Fail(v.line, "a [bracketed] set is expected");
  unsigned bits = 0;
  for (const auto& item : v.items) {
    const std::string id = layout::AsIdent(item, ctx);
    bool found = false;
    for (const auto& [n, e] : values) {
      if (SameText(id, n)) {
        bits |= static_cast<unsigned>(e);
        found = true;
      }
    }
    if (!found) ctx.Fail(item.line, "unknown value " + id);
  }
  return bits;
}

// A reference to another component by name, resolved when the tree exists.
template <class T, class Target, class F>
void Ref(TClassInfo& info, const std::string& name, F set) {
  Prop<T>(info, name, [set](T* c, const TLayoutValue& v, TLayoutContext& ctx) {
    const std::string target = layout::AsIdent(v, ctx);
    ctx.RefLater(c, target, [c, set](TComponent* found) {
      Target* t = dynamic_cast<Target*>(found);
      if (t == nullptr) return false;
      set(c, t);
      return true;
    });
  });
}

// An event: the value names a handler that the window binds.
template <class T, class Ev>
void Event(TClassInfo& info, const std::string& name, Ev T::*member) {
  Prop<T>(info, name, [member](T* c, const TLayoutValue& v, TLayoutContext& ctx) {
    ctx.HandlerLater<Ev>(c, layout::AsIdent(v, ctx), &(c->*member));
  });
}

}  // namespace ks
