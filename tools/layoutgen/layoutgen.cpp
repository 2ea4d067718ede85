// Writes the C++ side of a window layout, so that the layout and its window
// class cannot disagree on a name unnoticed:
//
//   ks_layoutgen --namespace ks --kinds ks[,more] --search <folder>... --out <header> <layout.form>
//
// For layout TFormLogin the header holds the class template
// TFormLoginLayout<Self>: a TForm with one typed member per named component
// of the layout, and a Bind that binds those members and every handler the
// layout names to the methods of Self, the window class that derives from
// it:
//
//   class TFormLogin : public ks::TFormLoginLayout<TFormLogin> {
//     friend TFormLoginLayout;  // so Bind reaches the private handlers
//    public:
//     using TFormLoginLayout::TFormLoginLayout;
//     ...
//   };
//
// A layout that inherits another (TFormSampleRecord inherits
// TFormDataEntryAncestor) gets TFormSampleRecordLayout<Self, Ancestor>, with
// Ancestor the ancestor's window class: its members come from the ancestor
// by inheritance, and this layout adds only its own components.
//
// Every line that comes from the layout is preceded by a #line directive
// naming the .form file, so a handler that Self lacks, a handler whose
// signature does not fit its event, a member that Self declares again and
// a component kind that does not exist are compile errors at the layout's
// file and line.  Component kinds are looked up in the namespaces given by
// --kinds; a kind other than the desktop layer's own must be declared before
// the header is included.  A property is an event when its last part starts
// with "On" and a capital and its value is a name, as every event of the
// layer is named.
//
// The loader still checks everything else (values, references, placement)
// when the window is made; one test loads every resource.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/layoutsyntax.h"

namespace {

using ks::ELayoutError;
using ks::TLayoutDocument;
using ks::TLayoutNode;
using ks::TLayoutValue;

struct Options {
  std::string ns = "ks";
  std::vector<std::string> kinds;
  std::vector<std::string> search;
  std::string out;
  std::string form;
};

struct Member {
  std::string name, kind;
  int line;
};

struct EventUse {
  std::string owner;      // C++ type whose member the event is
  std::string component;  // for the message: the component's name, or its kind
  std::string property, handler;
  int line;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ELayoutError("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool IsEvent(const std::string& property, const TLayoutValue& value) {
  const size_t dot = property.rfind('.');
  const std::string last = dot == std::string::npos ? property : property.substr(dot + 1);
  return value.kind == TLayoutValue::Ident && last.size() > 2 && last[0] == 'O' && last[1] == 'n' &&
         std::isupper(static_cast<unsigned char>(last[2]));
}

// Walks the resources of one window, ancestors first, keeping the kind of
// every named component; for the window's own resource it also keeps its
// new members and its events.
class Reader {
 public:
  explicit Reader(const Options& options) : options_(options) {}

  std::string FindResource(const std::string& name, const std::string& from, int line) const {
    for (const std::string& folder : options_.search) {
      const std::filesystem::path p = std::filesystem::path(folder) / (name + ".form");
      if (std::filesystem::exists(p)) return p.string();
    }
    throw ELayoutError(from + ":" + std::to_string(line) + ": the ancestor resource " + name + " was not found");
  }

  // Reads `file` and, first, the resources it inherits.
  TLayoutDocument Read(const std::string& file, bool own, int depth = 0) {
    TLayoutDocument doc = ks::ParseLayout(ReadFile(file), file);
    const std::string stem = std::filesystem::path(file).stem().string();
    if (Lower(doc.root.kind) != Lower(stem)) {
      throw ELayoutError(file + ":" + std::to_string(doc.root.line) + ": the layout describes " + doc.root.kind +
                         " but resource " + stem + " was asked for");
    }
    if (!doc.inherits.empty()) {
      if (depth > 16) throw ELayoutError(file + ":" + std::to_string(doc.inheritsLine) + ": resource " + stem + " inherits itself");
      Read(FindResource(doc.inherits, file, doc.inheritsLine), false, depth + 1);
    }
    Walk(doc.root, "LayoutBase", doc.root.name.empty() ? doc.root.kind : doc.root.name, own);
    return doc;
  }

  std::vector<Member> members;
  std::vector<EventUse> events;

 private:
  // `owner` is the C++ type of the node's component, `label` its name for messages.
  void Walk(const TLayoutNode& node, const std::string& owner, const std::string& label, bool own) {
    for (const TLayoutNode::Item& item : node.items) {
      if (!item.isChild) {
        const auto& p = item.property;
        if (own && IsEvent(p.name, p.value)) events.push_back({owner, label, p.name, p.value.text, p.line});
        continue;
      }
      const TLayoutNode& child = *item.child;
      if (!child.singleWord) {
        known_[Lower(child.name)] = child.kind;
        if (own) members.push_back({child.name, child.kind, child.line});
        Walk(child, Kind(child.kind), child.name, own);
      } else if (auto it = known_.find(Lower(child.kind)); it != known_.end()) {
        Walk(child, Kind(it->second), child.kind, own);  // a component made before, overridden
      } else {
        Walk(child, Kind(child.kind), child.kind, own);  // an unnamed component of that kind
      }
    }
  }

  static std::string Kind(const std::string& kind) { return "layout_kinds::" + kind; }

  const Options& options_;
  std::map<std::string, std::string> known_;  // lower-case name -> kind
};

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The header's lines; a line taken from the layout is marked with the
// layout's file and line, and the header's own lines are marked again after.
class Writer {
 public:
  Writer(std::string form, std::string header) : form_(Quoted(form)), header_(Quoted(header)) {}
  void Line(const std::string& text) {
    if (inForm_) {
      lines_.push_back("#line " + std::to_string(lines_.size() + 2) + " " + header_);
      inForm_ = false;
    }
    lines_.push_back(text);
  }
  void FromForm(int line, const std::string& text) {
    lines_.push_back("#line " + std::to_string(line) + " " + form_);
    lines_.push_back(text);
    inForm_ = true;
  }
  std::string Text() const {
    std::string s;
    for (const std::string& l : lines_) s += l + "\n";
    return s;
  }

 private:
  std::string form_, header_;
  std::vector<std::string> lines_;
  bool inForm_ = false;
};

std::string Generate(const Options& options) {
  Reader reader(options);
  const TLayoutDocument doc = reader.Read(options.form, true);
  const std::string name = doc.root.kind;
  const std::string layout = name + "Layout";
  const bool inherits = !doc.inherits.empty();
  const std::string formPath = std::filesystem::absolute(options.form).lexically_normal().string();

  Writer w(formPath, std::filesystem::absolute(options.out).lexically_normal().string());
  w.Line("// Generated by ks_layoutgen from " + formPath + "; do not edit.");
  w.Line("#pragma once");
  w.Line("");
  w.Line("#include <string>");
  w.Line("#include <string_view>");
  w.Line("#include <type_traits>");
  w.Line("#include <utility>");
  w.Line("");
  w.Line("#include \"platform/ui/ui.h\"");
  w.Line("");
  w.Line("// Where the layouts' component kinds are found.  A namespace of kinds");
  w.Line("// that the including file does not use is only declared here.");
  for (const std::string& k : options.kinds) w.Line("namespace " + k + " {}");
  w.Line("namespace " + options.ns + "::layout_kinds {");
  for (const std::string& k : options.kinds) w.Line("using namespace ::" + k + ";");
  w.Line("}  // namespace " + options.ns + "::layout_kinds");
  w.Line("");
  w.Line("namespace " + options.ns + " {");
  w.Line("");
  w.Line("// The components of layout " + name + " as members, and the Bind that binds them");
  w.Line("// and the layout's handlers to Self, the window class deriving from this one.");
  if (inherits) {
    w.Line("template <class Self, class Ancestor>");
    w.Line("class " + layout + " : public Ancestor {");
    // A requires-expression, so an ancestor with no layout at all gets this message too.
    w.FromForm(doc.inheritsLine, "  static_assert(requires { requires Ancestor::kLayoutName == std::string_view(" +
                                     Quoted(doc.inherits) + "); }, \"the ancestor of " + layout +
                                     " must be the window class of layout " + doc.inherits + "\");");
    w.Line(" public:");
    w.Line("  using LayoutBase = Ancestor;");
    w.Line("  using Ancestor::Ancestor;");
  } else {
    w.Line("template <class Self>");
    w.Line("class " + layout + " : public ::ks::TForm {");
    w.Line(" public:");
    w.Line("  using LayoutBase = ::ks::TForm;");
    w.Line("  using ::ks::TForm::TForm;");
  }
  w.Line("  static constexpr std::string_view kLayoutName = " + Quoted(name) + ";");
  w.Line("  std::string ClassName() const override { return std::string(kLayoutName); }");
  w.Line("");
  for (const Member& m : reader.members) {
    w.FromForm(m.line, "  layout_kinds::" + m.kind + "* " + m.name + " = nullptr;");
  }
  w.Line("");
  w.Line(" protected:");
  w.Line("  void Bind(::ks::TFormBinder& b) override {");
  w.Line("    static_assert(std::is_base_of_v<" + layout + ", Self>, \"Self must be the window class deriving from " +
         layout + "\");");
  w.Line("    LayoutBase::Bind(b);");
  for (const Member& m : reader.members) {
    w.FromForm(m.line, "    static_assert(std::is_same_v<decltype(&Self::" + m.name + "), layout_kinds::" + m.kind +
                           "* " + layout + "::*>, \"the window class declares " + m.name +
                           " again: the layout's member is the one bound\");");
    w.Line("    b.Field(" + Quoted(m.name) + ", " + m.name + ");");
  }
  std::set<std::string> bound;
  for (const EventUse& e : reader.events) {
    w.FromForm(e.line, "    static_assert(::ks::kHandlerFits<decltype(std::declval<" + e.owner + "&>()." + e.property +
                           "), decltype(&Self::" + e.handler + ")>, \"" + e.handler + " does not fit event " +
                           e.property + " of " + e.component + "\");");
    if (bound.insert(e.handler).second) {
      w.FromForm(e.line, "    b.Handler(" + Quoted(e.handler) + ", &Self::" + e.handler + ");");
    }
  }
  w.Line("  }");
  w.Line("};");
  w.Line("");
  w.Line("}  // namespace " + options.ns);
  return w.Text();
}

std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, ',')) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

int Usage() {
  std::cerr << "usage: ks_layoutgen [--namespace ns] [--kinds ns,ns] [--search folder]... --out header layout.form\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--namespace" && hasValue) options.ns = argv[++i];
    else if (a == "--kinds" && hasValue) options.kinds = SplitCommas(argv[++i]);
    else if (a == "--search" && hasValue) options.search.push_back(argv[++i]);
    else if (a == "--out" && hasValue) options.out = argv[++i];
    else if (!a.empty() && a[0] != '-' && options.form.empty()) options.form = a;
    else return Usage();
  }
  if (options.form.empty() || options.out.empty()) return Usage();
  if (options.kinds.empty()) options.kinds = {"ks"};
  // The layout's own folder is searched first for its ancestors.
  options.search.insert(options.search.begin(), std::filesystem::path(options.form).parent_path().string());
  try {
    const std::string text = Generate(options);
    // Rewritten only when it changes, so unchanged windows are not compiled again.
    std::ifstream old(options.out, std::ios::binary);
    std::ostringstream before;
    if (old) before << old.rdbuf();
    if (!old || before.str() != text) {
      old.close();
      std::filesystem::create_directories(std::filesystem::path(options.out).parent_path());
      std::ofstream out(options.out, std::ios::binary | std::ios::trunc);
      out << text;
      if (!out.flush()) {
        std::cerr << "ks_layoutgen: cannot write " << options.out << "\n";
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
