// The syntax of layout resources (the format is described in formloader.h):
// a resource read into a tree of component nodes, knowing nothing of the
// component kinds.  Two readers use the one tree: the loader, which makes a
// window's components from it at run time, and the build's layout
// generator, which writes each window class's members and bindings from it.
//
// The parser promises: a resource that parses gives a document whose nodes,
// properties and values carry the line they start on; one that does not is
// refused with ELayoutError("<file>:<line>: <message>").  Texts are turned
// into Windows-1252 here, so a text that code page cannot hold is a syntax
// error.  Properties and child components keep their order in the resource,
// since the loader applies them in that order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/sysutils.h"

namespace ks {

// A fault in a layout resource or in its binding to a window class.
class ELayoutError : public Exception {
 public:
  using Exception::Exception;
};

// A parsed value of a layout.
struct TLayoutValue {
  enum Kind { String, Number, Ident, List } kind = Ident;
  std::string text;  // String: Windows-1252 text; Ident: the identifier; Number: as written
  double number = 0;
  std::vector<TLayoutValue> items;
  int line = 0;
};

struct TLayoutNode;

// "Name = value".  Dotted names (Font.Size) are one name.
struct TLayoutProperty {
  std::string name;
  TLayoutValue value;
  int line = 0;
};

// One component of a resource.  "TEdit editNote { ... }" gives kind and
// name; a single word before the brace ("TStatusPanel { ... }" or
// "ToolBar { ... }") is either the kind of an unnamed component or the name
// of a component made before, which the body overrides: only the reader
// knows which, so the word is kept as it stands.
struct TLayoutNode {
  std::string kind;  // the kind, or the single word
  std::string name;  // empty for a single word (and for an unnamed root)
  bool singleWord = false;
  int line = 0;

  // The body in resource order: each item is a property or a child.
  struct Item {
    bool isChild = false;
    TLayoutProperty property;            // when !isChild
    std::unique_ptr<TLayoutNode> child;  // when isChild
  };
  std::vector<Item> items;
};

struct TLayoutDocument {
  std::string inherits;  // the ancestor resource, or empty
  int inheritsLine = 0;
  TLayoutNode root;      // never a single word: the root names its kind
};

// Parses the text of a resource; `file` names it in errors.
TLayoutDocument ParseLayout(const std::string& text, const std::string& file);

}  // namespace ks
