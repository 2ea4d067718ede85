#include "platform/ui/formloader.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/runtime/encoding.h"

namespace ks {

void RegisterStandardClasses(TClassRegistry& registry);  // classreg.cpp

// ---- registry -------------------------------------------------------------------

TClassRegistry& TClassRegistry::Instance() {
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
  for (const auto& [key, info] : classes_) {
    if (info->is && info->is(c) && (best == nullptr || info->Depth() > best->Depth())) best = info.get();
  }
  return best;
}

const TPropertyInfo* TClassRegistry::FindProperty(const TClassInfo* info, const std::string& name) const {
  const std::string key = LowerCase(name);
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
  refs_.push_back({c, targetName, file_, line, std::move(apply)});
}

namespace {

TComponent* FindByPath(TComponent& root, const std::string& path) {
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
  if (auto it = texts_.find(name); it != texts_.end()) {
    text = it->second;
    file = name + ".form";
    return true;
  }
  for (const auto& folder : folders_) {
    const std::string path = folder + "/" + name + ".form";
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    file = path;
    return true;
  }
  return false;
}

// ---- parser -------------------------------------------------------------------------

namespace {

struct Token {
  enum Kind { End, Ident, String, Number, Symbol, Newline } kind = End;
  std::string text;
  double number = 0;
  int line = 0;
};

class Lexer {
 public:
  Lexer(const std::string& text, TLayoutContext& ctx) : s_(text), ctx_(ctx) {}

  Token Next() {
    for (;;) {
      while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r')) ++pos_;
      if (pos_ + 1 < s_.size() && s_[pos_] == '/' && s_[pos_ + 1] == '/') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
        continue;
      }
      break;
    }
    Token t;
    t.line = line_;
    if (pos_ >= s_.size()) return t;
    const char c = s_[pos_];
    if (c == '\n') {
      ++pos_;
      ++line_;
      t.kind = Token::Newline;
      return t;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = pos_;
      while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_' || s_[pos_] == '.')) ++pos_;
      t.kind = Token::Ident;
      t.text = s_.substr(start, pos_ - start);
      return t;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '-' && pos_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1])))) {
      size_t start = pos_++;
      while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.')) ++pos_;
      t.kind = Token::Number;
      t.text = s_.substr(start, pos_ - start);
      try {
        t.number = std::stod(t.text);
      } catch (...) {
        ctx_.Fail(line_, "bad number " + t.text);
      }
      return t;
    }
    if (c == '"') {
      ++pos_;
      std::string utf8;
      for (;;) {
        if (pos_ >= s_.size() || s_[pos_] == '\n') ctx_.Fail(t.line, "unterminated text");
        char d = s_[pos_++];
        if (d == '"') break;
        if (d == '\\') {
          if (pos_ >= s_.size()) ctx_.Fail(t.line, "unterminated text");
          char e = s_[pos_++];
          switch (e) {
            case 'r': utf8 += '\r'; break;
            case 'n': utf8 += '\n'; break;
            case 't': utf8 += '\t'; break;
            case '"': utf8 += '"'; break;
            case '\\': utf8 += '\\'; break;
            default: ctx_.Fail(t.line, std::string("unknown escape \\") + e);
          }
          continue;
        }
        utf8 += d;
      }
      auto text = Utf8ToWin1252(utf8);
      if (!text) ctx_.Fail(t.line, "text \"" + utf8 + "\" cannot be held in Windows-1252");
      t.kind = Token::String;
      t.text = *text;
      return t;
    }
    if (std::string("{}=;,[]+").find(c) != std::string::npos) {
      ++pos_;
      t.kind = Token::Symbol;
      t.text = std::string(1, c);
      return t;
    }
    ctx_.Fail(line_, std::string("unexpected character '") + c + "'");
  }

 private:
  const std::string& s_;
  TLayoutContext& ctx_;
  size_t pos_ = 0;
  int line_ = 1;
};

class Parser {
 public:
  Parser(const std::string& text, TLayoutContext& ctx) : lex_(text, ctx), ctx_(ctx) { Advance(); }

  // "inherits X" when present.
  std::string Header() {
    SkipNewlines();
    if (tok_.kind == Token::Ident && tok_.text == "inherits") {
      ctx_.line = tok_.line;
      Advance();
      if (tok_.kind != Token::Ident && tok_.kind != Token::String) ctx_.Fail(tok_.line, "inherits needs a resource name");
      std::string name = tok_.text;
      Advance();
      return name;
    }
    return "";
  }

  void Root(TComponent& root, const std::string& resourceName) {
    SkipNewlines();
    if (tok_.kind != Token::Ident) ctx_.Fail(tok_.line, "a layout starts with its class and name");
    const std::string kind = tok_.text;
    const int line = tok_.line;
    Advance();
    if (!SameText(kind, resourceName)) {
      ctx_.Fail(line, "the layout describes " + kind + " but resource " + resourceName + " was asked for");
    }
    if (tok_.kind == Token::Ident) {
      ctx_.line = tok_.line;
      try {
        root.SetName(tok_.text);
      } catch (const Exception& e) {
        ctx_.Fail(tok_.line, e.Message());
      }
      Advance();
    }
    const TClassInfo* info = TClassRegistry::Instance().ClassOf(&root);
    if (info == nullptr) ctx_.Fail(line, root.ClassName() + " has no registered layout class");
    Body(root, info);
    SkipNewlines();
    if (tok_.kind != Token::End) ctx_.Fail(tok_.line, "text after the end of the layout");
  }

 private:
  void Advance() { tok_ = lex_.Next(); }
  void SkipNewlines() {
    while (tok_.kind == Token::Newline || (tok_.kind == Token::Symbol && tok_.text == ";")) Advance();
  }
  bool IsSymbol(const char* s) const { return tok_.kind == Token::Symbol && tok_.text == s; }
  void Expect(const char* s) {
    if (!IsSymbol(s)) ctx_.Fail(tok_.line, std::string("expected '") + s + "'");
    Advance();
  }

  void Body(TComponent& component, const TClassInfo* info) {
    Expect("{");
    for (;;) {
      SkipNewlines();
      if (IsSymbol("}")) {
        Advance();
        return;
      }
      if (tok_.kind != Token::Ident) ctx_.Fail(tok_.line, "expected a property or a component");
      const Token first = tok_;
      Advance();
      if (IsSymbol("=")) {
        Advance();
        TLayoutValue v = Value();
        if (!(tok_.kind == Token::Newline || tok_.kind == Token::End || IsSymbol(";") || IsSymbol("}"))) {
          ctx_.Fail(tok_.line, "expected the end of the property");
        }
        SetProperty(component, info, first.text, v, first.line);
      } else if (tok_.kind == Token::Ident) {
        const Token name = tok_;
        Advance();
        NewChild(component, info, first, name.text);
      } else if (IsSymbol("{")) {
        if (TClassRegistry::Instance().Find(first.text) != nullptr) {
          NewChild(component, info, first, "");
        } else {
          Override(first);
        }
      } else {
        ctx_.Fail(tok_.line, "expected '=' or a component after " + first.text);
      }
    }
  }

  void NewChild(TComponent& parent, const TClassInfo* parentInfo, const Token& kind, const std::string& name) {
    const TClassInfo* info = TClassRegistry::Instance().Find(kind.text);
    if (info == nullptr) ctx_.Fail(kind.line, "unknown component kind " + kind.text);
    if (!info->create) ctx_.Fail(kind.line, kind.text + " cannot be placed in a layout");
    TComponent& root = ctx_.Root();
    if (!name.empty() && (root.FindComponent(name) != nullptr || SameText(root.Name(), name))) {
      ctx_.Fail(kind.line, "a component named " + name + " already exists");
    }
    TComponent* child = info->create(&root);
    child->BeginLoading();
    ctx_.line = kind.line;
    try {
      if (!name.empty()) child->SetName(name);
      Adopt(parent, parentInfo, child);
    } catch (const ELayoutError&) {
      throw;
    } catch (const Exception& e) {
      ctx_.Fail(kind.line, e.Message());
    }
    Body(*child, info);
  }

  void Adopt(TComponent& parent, const TClassInfo* parentInfo, TComponent* child) {
    for (const TClassInfo* i = parentInfo; i != nullptr; i = i->parent) {
      if (i->adopt) {
        i->adopt(&parent, child);
        return;
      }
    }
    ctx_.Fail(child->ClassName() + " cannot be placed in " + parent.ClassName());
  }

  void Override(const Token& name) {
    TComponent* c = FindByPath(ctx_.Root(), name.text);
    if (c == nullptr || c == &ctx_.Root()) {
      ctx_.Fail(name.line, "no inherited component " + name.text + " to override (or an unknown component kind)");
    }
    Body(*c, TClassRegistry::Instance().ClassOf(c));
  }

  TLayoutValue Single() {
    TLayoutValue v;
    v.line = tok_.line;
    if (tok_.kind == Token::String) {
      v.kind = TLayoutValue::String;
      v.text = tok_.text;
      Advance();
      while (IsSymbol("+")) {
        Advance();
        while (tok_.kind == Token::Newline) Advance();
        if (tok_.kind != Token::String) ctx_.Fail(tok_.line, "'+' joins texts only");
        v.text += tok_.text;
        Advance();
      }
    } else if (tok_.kind == Token::Number) {
      v.kind = TLayoutValue::Number;
      v.number = tok_.number;
      v.text = tok_.text;
      Advance();
    } else if (tok_.kind == Token::Ident) {
      v.kind = TLayoutValue::Ident;
      v.text = tok_.text;
      Advance();
    } else if (IsSymbol("[")) {
      Advance();
      v.kind = TLayoutValue::List;
      for (;;) {
        while (tok_.kind == Token::Newline) Advance();
        if (IsSymbol("]")) break;
        v.items.push_back(Single());
        while (tok_.kind == Token::Newline) Advance();
        if (IsSymbol(",")) Advance();
        else if (!IsSymbol("]")) ctx_.Fail(tok_.line, "expected ',' or ']'");
      }
      Advance();
    } else {
      ctx_.Fail(tok_.line, "expected a value");
    }
    return v;
  }

  TLayoutValue Value() {
    TLayoutValue first = Single();
    if (!IsSymbol(",")) return first;
    TLayoutValue list;
    list.kind = TLayoutValue::List;
    list.line = first.line;
    list.items.push_back(first);
    while (IsSymbol(",")) {
      Advance();
      while (tok_.kind == Token::Newline) Advance();
      list.items.push_back(Single());
    }
    return list;
  }

  void SetProperty(TComponent& c, const TClassInfo* info, const std::string& name, const TLayoutValue& v, int line) {
    ctx_.line = line;
    const TPropertyInfo* p = TClassRegistry::Instance().FindProperty(info, name);
    if (p == nullptr) ctx_.Fail(line, "unknown property " + name + " of " + (info ? info->name : c.ClassName()));
    try {
      p->set(&c, v, ctx_);
    } catch (const ELayoutError&) {
      throw;
    } catch (const Exception& e) {
      ctx_.Fail(line, name + ": " + e.Message());
    }
  }

  Lexer lex_;
  TLayoutContext& ctx_;
  Token tok_;
};

// The contexts of loaded roots, until they are bound.
std::map<const TComponent*, std::unique_ptr<TLayoutContext>>& Pending() {
  static std::map<const TComponent*, std::unique_ptr<TLayoutContext>> pending;
  return pending;
}

void LoadInto(TComponent& root, const std::string& text, const std::string& file, const std::string& name,
              TLayoutContext& ctx, int depth);

void LoadNamed(TComponent& root, const std::string& name, TLayoutContext& ctx, int depth) {
  if (depth > 16) ctx.Fail("resource " + name + " inherits itself");
  std::string text, file;
  if (!TLayoutStore::Instance().Find(name, text, file)) {
    if (depth == 0) throw ELayoutError("Layout resource " + name + " was not found");
    ctx.Fail("the ancestor resource " + name + " was not found");
  }
  LoadInto(root, text, file, name, ctx, depth);
}

void LoadInto(TComponent& root, const std::string& text, const std::string& file, const std::string& name,
              TLayoutContext& ctx, int depth) {
  const std::string outer = ctx.File();
  ctx.SetFile(file);
  Parser header(text, ctx);
  const std::string ancestor = header.Header();
  if (!ancestor.empty()) {
    LoadNamed(root, ancestor, ctx, depth + 1);
    ctx.SetFile(file);
  }
  header.Root(root, name);
  ctx.SetFile(outer);
}

TLayoutContext& ContextFor(TComponent& root) {
  auto& slot = Pending()[&root];
  if (!slot) slot = std::make_unique<TLayoutContext>(root, "");
  return *slot;
}

}  // namespace

void LoadLayoutResource(TComponent& root, const std::string& name) {
  root.BeginLoading();
  TLayoutContext& ctx = ContextFor(root);
  try {
    LoadNamed(root, name, ctx, 0);
    ctx.ResolveRefs();
  } catch (...) {
    Pending().erase(&root);
    throw;
  }
}

void LoadLayoutText(TComponent& root, const std::string& text, const std::string& file) {
  root.BeginLoading();
  TLayoutContext& ctx = ContextFor(root);
  try {
    // The root's kind line names the resource; take it from the text itself.
    std::string kind;
    {
      std::istringstream in(text);
      std::string word;
      while (in >> word) {
        if (word.rfind("//", 0) == 0) {
          std::getline(in, word);
          continue;
        }
        if (word == "inherits") {
          in >> word;
          continue;
        }
        kind = word;
        break;
      }
    }
    LoadInto(root, text, file, kind, ctx, 0);
    ctx.ResolveRefs();
  } catch (...) {
    Pending().erase(&root);
    throw;
  }
}

void DiscardLayout(TComponent* root) { Pending().erase(root); }

void BindLoadedTree(TComponent* root, TFormBinder& binder) {
  std::unique_ptr<TLayoutContext> ctx;
  if (auto it = Pending().find(root); it != Pending().end()) {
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
  if (!ctx) return;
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
