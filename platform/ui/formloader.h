// Layout resources: one text resource per window, loaded into a component
// tree and bound to the window's C++ members and handlers by name.
//
// The format (UTF-8; texts become Windows-1252):
//
//   inherits TFormDataEntryAncestor          // optional: the ancestor's resource
//   TFormLogin FormLogin {                   // root: the resource's class, its name
//     Caption = "Welcome.  Please log in."; ClientWidth = 470
//     TEdit editPassword { Bounds = 112, 278, 200, 21; OnKeyUp = editPasswordKeyUp }
//     btnOK { Caption = "Log In" }           // a component the ancestor made
//     TStatusPanel { Width = 100 }           // an unnamed new component
//   }
//
// Values: "texts" (with \" \\ \r \n \t escapes, joined by +), numbers,
// true/false, identifiers (enumerations, colours, component and handler
// names), comma lists (Bounds = 1, 2, 3, 4) and [bracketed lists].
// A component nested in another becomes its child: a control is parented, a
// menu item added to its menu, an action put in its list, a panel put in its
// status bar.  Properties end at ";" or the end of the line; "//" starts a
// comment.
//
// The loader refuses, with the resource's file and line: an unknown
// component kind, property, enumeration value or component name, a value of
// the wrong type, a text Windows-1252 cannot hold, a name given twice, an
// override of a component no ancestor made, and (when binding) a handler the
// window does not bind or binds with another signature, and a member field
// whose component the layout lacks or has of another class.
//
// A window class does not usually write its members and Bind itself: the
// build generates them from its layout (tools/layoutgen), so that a handler
// or member that the layout and the class disagree on is a compile error at
// the layout's line.  A hand-written Bind (components made at run time,
// tests) binds through TFormBinder in the same way.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ui/forms.h"
#include "platform/ui/layoutsyntax.h"

namespace ks {

class TLayoutContext;

// How a layout property is applied to a component of one class.
struct TPropertyInfo {
  // Sets a plain value; raises ELayoutError (or EConvertError) on bad values.
  std::function<void(TComponent*, const TLayoutValue&, TLayoutContext&)> set;
};

struct TClassInfo {
  std::string name;
  const TClassInfo* parent = nullptr;
  std::function<TComponent*(TComponent* owner)> create;  // empty: not creatable
  std::function<bool(const TComponent*)> is;             // instance of this class
  std::map<std::string, TPropertyInfo> properties;       // keys in lower case
  // Makes `child` (just created, nested in `parent`) part of it.
  std::function<void(TComponent* parent, TComponent* child)> adopt;
  int Depth() const { return parent ? parent->Depth() + 1 : 0; }
};

// The open registry of component kinds.  The standard kinds register
// themselves on first use; engine and program layers add their own.
class TClassRegistry {
 public:
  static TClassRegistry& Instance();
  // Registers class T with its parent's properties inherited.
  template <class T>
  TClassInfo& Register(const std::string& name, const std::string& parentName, bool creatable = true) {
    TClassInfo& info = Add(name, parentName);
    if constexpr (!std::is_abstract_v<T>) {
      if (creatable) info.create = [](TComponent* owner) -> TComponent* { return new T(owner); };
    }
    info.is = [](const TComponent* c) { return dynamic_cast<const T*>(c) != nullptr; };
    return info;
  }
  const TClassInfo* Find(const std::string& name) const;
  // The most derived registered class of `c`.
  const TClassInfo* ClassOf(const TComponent* c) const;
  const TPropertyInfo* FindProperty(const TClassInfo* info, const std::string& name) const;

 private:
  TClassRegistry();
  TClassInfo& Add(const std::string& name, const std::string& parentName);
  std::map<std::string, std::unique_ptr<TClassInfo>> classes_;  // keys in lower case
};

// Context of one load: where errors point, and what is resolved at the end.
class TLayoutContext {
 public:
  TLayoutContext(TComponent& root, std::string file) : root_(root), file_(std::move(file)) {}
  TComponent& Root() { return root_; }
  const std::string& File() const { return file_; }
  void SetFile(const std::string& f) { file_ = f; }
  int line = 0;
  [[noreturn]] void Fail(const std::string& message) const;
  [[noreturn]] void Fail(int atLine, const std::string& message) const;
  // The folder of the resource being read (pictures are relative to it).
  std::string Folder() const;

  // A reference to a component by name, resolved after the whole tree exists.
  void RefLater(TComponent* c, const std::string& targetName, std::function<bool(TComponent* target)> apply);
  // A handler name, resolved when the window binds.
  template <class Event>
  void HandlerLater(TComponent* c, const std::string& handlerName, Event* slot) {
    (void)c;
    handlers_.push_back({handlerName, file_, line, EventTypeName<Event>(), [slot](const THandlerRef& h) {
                           const Event* fn = h.template As<Event>();
                           if (fn == nullptr) return false;
                           *slot = *fn;
                           return true;
                         }});
  }
  void ResolveRefs();

  struct PendingHandler {
    std::string name, file;
    int line;
    std::string eventType;
    std::function<bool(const THandlerRef&)> apply;
  };
  std::vector<PendingHandler>& Handlers() { return handlers_; }

 private:
  struct PendingRef {
    TComponent* component;
    std::string target, file;
    int line;
    std::function<bool(TComponent*)> apply;
  };
  TComponent& root_;
  std::string file_;
  std::vector<PendingRef> refs_;
  std::vector<PendingHandler> handlers_;
};

// Where layout resources are found: folders of "<name>.form" files, and
// texts registered by name (embedded).  Registered texts win.
class TLayoutStore {
 public:
  static TLayoutStore& Instance();
  void AddFolder(const std::string& folder);
  void AddText(const std::string& name, const std::string& text);
  void Clear();
  // The text of resource `name` and the file name errors point at; false
  // when there is none.
  bool Find(const std::string& name, std::string& text, std::string& file) const;
  const std::vector<std::string>& Folders() const { return folders_; }

 private:
  std::vector<std::string> folders_;
  std::map<std::string, std::string> texts_;
};

// Loads resource `name` (and its ancestors first) into `root`, which is in
// loading state afterwards; the pending handlers are kept on the root for
// BindLoadedTree.  Raises ELayoutError.
void LoadLayoutResource(TComponent& root, const std::string& name);
// Loads a layout from text (tests, tools); `file` names it in errors.
void LoadLayoutText(TComponent& root, const std::string& text, const std::string& file);

}  // namespace ks
