/*
 * Builds a component tree from a layout text and later connects it to the window's members and
 * handlers. Loading applies the ancestor layouts first, then the layout itself, creating
 * components and setting properties through the class registry. Component references wait in the
 * context until the whole tree exists, handler names until BindLoadedTree runs. Between the two
 * calls the context is kept in a map keyed by the root, so a loaded root must be either bound or
 * discarded.
 */
#include "platform/ui/formloader.h"

#include <filesystem>
#include <fstream>
#include <sstream>


namespace ks {

void RegisterStandardClasses(TClassRegistry& registry);  // classreg.cpp

// ---- registry -------------------------------------------------------------------

TClassRegistry& TClassRegistry::Instance() {
  // The registry is not deleted, so it stays usable while other statics are destroyed.
  // Registration has to go through the reference passed in, because calling Instance() here would
  // re-enter this initialization.
  static TClassRegistry* registry = [] {
    auto* r = new TClassRegistry();
    RegisterStandardClasses(*r);
    return r;
  }();
  return *registry;
}

TClassRegistry::TClassRegistry() = default;

TClassInfo& TClassRegistry::Add(const std::string& name, const std::string& parentName) {
  auto info = std::make_unique<TClassInfo>();
  info->name = name;
  if (!parentName.empty()) {
    // The parent is looked up at once and kept as a plain pointer, so a parent class must be
    // registered before its children.
    info->parent = Find(parentName);
    if (info->parent == nullptr) throw ELayoutError("Class " + parentName + " is not registered");
  }
  TClassInfo& ref = *info;
  classes_[LowerCase(name)] = std::move(info);
  return ref;
}

const TClassInfo* TClassRegistry::Find(const std::string& name) const {
  auto it = classes_.find(LowerCase(name));
  return it == classes_.end() ? nullptr : it->second.get();
}

const TClassInfo* TClassRegistry::ClassOf(const TComponent* c) const {
  const TClassInfo* best = nullptr;
  // The class that names itself exactly wins; otherwise the deepest match.
  if (const TClassInfo* exact = Find(c->ClassName()); exact != nullptr && exact->is && exact->is(c)) return exact;
  // This serves components whose own class name is not registered. If classes at depths 1, 2 and 3
  // all accept the component, the one at depth 3 is taken.
  for (const auto& [key, info] : classes_) {
    if (info->is && info->is(c) && (best == nullptr || info->Depth() > best->Depth())) best = info.get();
  }
  return best;
}

const TPropertyInfo* TClassRegistry::FindProperty(const TClassInfo* info, const std::string& name) const {
  const std::string key = LowerCase(name);
  // The search goes from the class up to its ancestors, so a property registered again on a
  // derived class hides the inherited one. A null info finds nothing.
  for (const TClassInfo* i = info; i != nullptr; i = i->parent) {
    auto it = i->properties.find(key);
    if (it != i->properties.end()) return &it->second;
  }
  return nullptr;
}

// ---- context ----------------------------------------------------------------------

void TLayoutContext::Fail(const std::string& message) const { Fail(line, message); }

void TLayoutContext::Fail(int atLine, const std::string& message) const {
  throw ELayoutError(file_ + ":" + std::to_string(atLine) + ": " + message);
}

std::string TLayoutContext::Folder() const { return std::filesystem::path(file_).parent_path().string(); }

void TLayoutContext::RefLater(TComponent* c, const std::string& targetName,
                              std::function<bool(TComponent* target)> apply) {
  // File and line are stored with the reference because the context has moved on by the time it is
  // resolved.
  refs_.push_back({c, targetName, file_, line, std::move(apply)});
}

namespace {

TComponent* FindByPath(TComponent& root, const std::string& path) {
  // The path splits at the first dot: for Data.Table, Data is looked up in the root's owner and
  // Table in Data. A root without an owner resolves no dotted name.
  const size_t dot = path.find('.');
  if (dot == std::string::npos) {
    if (SameText(root.Name(), path)) return &root;
    return root.FindComponent(path);
  }
  // "DataModule.Component": a module owned by the root's owner (the application).
  TComponent* top = root.Owner();
  TComponent* module = top != nullptr ? top->FindComponent(path.substr(0, dot)) : nullptr;
  return module != nullptr ? module->FindComponent(path.substr(dot + 1)) : nullptr;
}

}  // namespace

void TLayoutContext::ResolveRefs() {
  std::vector<PendingRef> refs;
  // Emptying the member list first means a later load into the same context does not resolve these
  // references again.
  refs.swap(refs_);
  for (const auto& r : refs) {
    TComponent* target = FindByPath(root_, r.target);
    if (target == nullptr) {
      throw ELayoutError(r.file + ":" + std::to_string(r.line) + ": unknown component " + r.target);
    }
    if (!r.apply(target)) {
      throw ELayoutError(r.file + ":" + std::to_string(r.line) + ": component " + r.target + " is a " +
                         target->ClassName() + ", which does not fit here");
    }
  }
}

// ---- store ------------------------------------------------------------------------

TLayoutStore& TLayoutStore::Instance() {
  static TLayoutStore store;
  return store;
}

void TLayoutStore::AddFolder(const std::string& folder) {
  // Folders are searched in the order they were added, so adding one again keeps its first
  // position.
  for (const auto& f : folders_) {
    if (f == folder) return;
  }
  folders_.push_back(folder);
}

void TLayoutStore::AddText(const std::string& name, const std::string& text) { texts_[name] = text; }

void TLayoutStore::Clear() {
  folders_.clear();
  texts_.clear();
}

bool TLayoutStore::Find(const std::string& name, std::string& text, std::string& file) const {
  // Names are matched with case here, unlike class names in the registry. When nothing is found,
  // text and file are left as they were.
  if (auto it = texts_.find(name); it != texts_.end()) {
    text = it->second;
    file = name + ".form";
    return true;
  }
  for (const auto& folder : folders_) {
    const std::string path = folder + "/" + name + ".form";
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened is passed over and the next folder is tried.
    if (!in) continue;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    file = path;
    return true;
  }
  return false;
}

// ---- building a component tree from a parsed resource ------------------------------

namespace {

// Applies one parsed layout to the root. Body walks the items in written order and recurses
// through NewChild and Override, so a property written after a nested component is set after that
// component is complete.
class Builder {
 public:
  explicit Builder(TLayoutContext& ctx) : ctx_(ctx) {}

  void Root(TComponent& root, const TLayoutNode& node, const std::string& resourceName) {
    // For an ancestor layout both names are the ancestor's, so this does not compare with the
    // actual class of the root.
    if (!SameText(node.kind, resourceName)) {
      ctx_.Fail(node.line, "the layout describes " + node.kind + " but resource " + resourceName + " was asked for");
    }
    if (!node.name.empty()) {
      ctx_.line = node.line;
      try {
        // Ancestor layouts run first, so the name given by the most derived layout stays.
        root.SetName(node.name);
      } catch (const Exception& e) {
        ctx_.Fail(node.line, e.Message());
      }
    }
    const TClassInfo* info = TClassRegistry::Instance().ClassOf(&root);
    if (info == nullptr) ctx_.Fail(node.line, root.ClassName() + " has no registered layout class");
    Body(root, info, node);
  }

 private:
  void Body(TComponent& component, const TClassInfo* info, const TLayoutNode& node) {
    for (const TLayoutNode::Item& item : node.items) {
      if (!item.isChild) {
        SetProperty(component, info, item.property);
      } else if (!item.child->singleWord) {
        // Two words, as in TEdit editName, make a new component. A single word is first tried as a
        // registered kind and otherwise taken as the name of an existing component.
        NewChild(component, info, *item.child);
      } else if (TClassRegistry::Instance().Find(item.child->kind) != nullptr) {
        NewChild(component, info, *item.child);  // an unnamed component of that kind
      } else {
        Override(*item.child);
      }
    }
  }

  void NewChild(TComponent& parent, const TClassInfo* parentInfo, const TLayoutNode& node) {
    const TClassInfo* info = TClassRegistry::Instance().Find(node.kind);
    if (info == nullptr) ctx_.Fail(node.line, "unknown component kind " + node.kind);
    if (!info->create) ctx_.Fail(node.line, node.kind + " cannot be placed in a layout");
    TComponent& root = ctx_.Root();
    const std::string& name = node.name;
    // Names are unique in the whole tree, not just within one parent, since the root owns the
    // components at all levels.
    if (!name.empty() && (root.FindComponent(name) != nullptr || SameText(root.Name(), name))) {
      ctx_.Fail(node.line, "a component named " + name + " already exists");
    }
    // The root becomes the owner however deep the node is nested, which lets FindComponent on the
    // root find it. Nesting is Adopt's work.
    TComponent* child = info->create(&root);
    child->BeginLoading();
    ctx_.line = node.line;
    try {
      if (!name.empty()) child->SetName(name);
      // Adoption comes before Body, so the child's properties are set when it already has its
      // place in the parent.
      Adopt(parent, parentInfo, child);
    } catch (const ELayoutError&) {
      // A layout error already carries its file and line; wrapping it again would add a second
      // position.
      throw;
    } catch (const Exception& e) {
      ctx_.Fail(node.line, e.Message());
    }
    Body(*child, info, node);
  }

  void Adopt(TComponent& parent, const TClassInfo* parentInfo, TComponent* child) {
    // The nearest class with an adopt function decides, so a derived kind can replace how its
    // ancestor takes in children.
    for (const TClassInfo* i = parentInfo; i != nullptr; i = i->parent) {
      if (i->adopt) {
        i->adopt(&parent, child);
        return;
      }
    }
    ctx_.Fail(child->ClassName() + " cannot be placed in " + parent.ClassName());
  }

  void Override(const TLayoutNode& node) {
    TComponent* c = FindByPath(ctx_.Root(), node.kind);
    // The root is refused here because its properties belong directly in the outer block.
    if (c == nullptr || c == &ctx_.Root()) {
      ctx_.Fail(node.line, "no inherited component " + node.kind + " to override (or an unknown component kind)");
    }
    Body(*c, TClassRegistry::Instance().ClassOf(c), node);
  }

  void SetProperty(TComponent& c, const TClassInfo* info, const TLayoutProperty& prop) {
    // Set before the setter runs, because references and handlers it postpones record this line
    // for their later errors.
    ctx_.line = prop.line;
    const TPropertyInfo* p = TClassRegistry::Instance().FindProperty(info, prop.name);
    if (p == nullptr) ctx_.Fail(prop.line, "unknown property " + prop.name + " of " + (info ? info->name : c.ClassName()));
    try {
      p->set(&c, prop.value, ctx_);
    } catch (const ELayoutError&) {
      throw;
    } catch (const Exception& e) {
      ctx_.Fail(prop.line, prop.name + ": " + e.Message());
    }
  }

  TLayoutContext& ctx_;
};

// The contexts of loaded roots, until they are bound.
std::map<const TComponent*, std::unique_ptr<TLayoutContext>>& Pending() {
  // The key is an address, so an entry must be gone before its root is destroyed, or a new root at
  // the same address would inherit it.
  static std::map<const TComponent*, std::unique_ptr<TLayoutContext>> pending;
  return pending;
}

void LoadDocument(TComponent& root, const TLayoutDocument& doc, const std::string& file, const std::string& name,
                  TLayoutContext& ctx, int depth);

void LoadNamed(TComponent& root, const std::string& name, TLayoutContext& ctx, int depth) {
  // Depth 0 is the resource asked for, so sixteen levels of ancestors are accepted. Two layouts
  // inheriting each other end here at depth 17.
  if (depth > 16) ctx.Fail("resource " + name + " inherits itself");
  std::string text, file;
  if (!TLayoutStore::Instance().Find(name, text, file)) {
    // At depth 0 no layout is being read yet, so there is no file or line to report.
    if (depth == 0) throw ELayoutError("Layout resource " + name + " was not found");
    ctx.Fail("the ancestor resource " + name + " was not found");
  }
  LoadDocument(root, ParseLayout(text, file), file, name, ctx, depth);
}

void LoadDocument(TComponent& root, const TLayoutDocument& doc, const std::string& file, const std::string& name,
                  TLayoutContext& ctx, int depth) {
  const std::string outer = ctx.File();
  ctx.SetFile(file);
  if (!doc.inherits.empty()) {
    ctx.line = doc.inheritsLine;
    // The ancestor must be complete first: its components have to exist before they can be
    // overridden, and values set later replace its own.
    LoadNamed(root, doc.inherits, ctx, depth + 1);
    ctx.SetFile(file);
  }
  Builder(ctx).Root(root, doc.root, name);
  ctx.SetFile(outer);
}

TLayoutContext& ContextFor(TComponent& root) {
  auto& slot = Pending()[&root];
  // A second load into a root not yet bound reuses the context and adds its handlers to those
  // already waiting.
  if (!slot) slot = std::make_unique<TLayoutContext>(root, "");
  return *slot;
}

}  // namespace

void LoadLayoutResource(TComponent& root, const std::string& name) {
  root.BeginLoading();
  TLayoutContext& ctx = ContextFor(root);
  try {
    LoadNamed(root, name, ctx, 0);
    // Resolving after the whole chain lets an ancestor's property refer to a component that a
    // descendant layout adds.
    ctx.ResolveRefs();
  } catch (...) {
    // A failed load drops its waiting handlers, but components already created are not removed
    // here.
    Pending().erase(&root);
    throw;
  }
}

void LoadLayoutText(TComponent& root, const std::string& text, const std::string& file) {
  root.BeginLoading();
  TLayoutContext& ctx = ContextFor(root);
  try {
    // The root's kind names the resource.
    const TLayoutDocument doc = ParseLayout(text, file);
    // Passing the root's own kind makes the name check in Root succeed for any text. Ancestors are
    // still looked up in the store.
    LoadDocument(root, doc, file, doc.root.kind, ctx, 0);
    ctx.ResolveRefs();
  } catch (...) {
    Pending().erase(&root);
    throw;
  }
}

// Erasing a root that has no entry does nothing, so this may also follow a bind or a failed load.
void DiscardLayout(TComponent* root) { Pending().erase(root); }

void BindLoadedTree(TComponent* root, TFormBinder& binder) {
  std::unique_ptr<TLayoutContext> ctx;
  if (auto it = Pending().find(root); it != Pending().end()) {
    // Taking the context out first frees it on every exit, including a throw. Binding the same
    // root again then assigns the members but no layout handlers.
    ctx = std::move(it->second);
    Pending().erase(it);
  }
  const std::string where = ctx ? ctx->File() : root->ClassName();
  for (const auto& f : binder.Fields()) {
    TComponent* c = root->FindComponent(f.name);
    if (c == nullptr) {
      throw ELayoutError(root->ClassName() + ": member " + f.name + " has no component in the layout");
    }
    if (!f.assign(c)) {
      throw ELayoutError(root->ClassName() + ": member " + f.name + " does not fit component " + f.name +
                         " of class " + c->ClassName());
    }
  }
  // A tree without a pending layout still gets its members assigned above.
  if (!ctx) return;
  // Handlers apply in load order, so when an ancestor and a descendant name one for the same
  // event, the descendant's replaces it. The components must still exist, as each entry writes
  // through a pointer to the event.
  for (const auto& h : ctx->Handlers()) {
    const THandlerRef* ref = binder.FindHandler(h.name);
    if (ref == nullptr) {
      throw ELayoutError(h.file + ":" + std::to_string(h.line) + ": handler " + h.name + " is not bound by " +
                         root->ClassName());
    }
    if (!h.apply(*ref)) {
      throw ELayoutError(h.file + ":" + std::to_string(h.line) + ": handler " + h.name + " is a " +
                         ref->Signature() + ", but the event needs a " + h.eventType);
    }
  }
}

}  // namespace ks
