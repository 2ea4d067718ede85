/*
 * Turns the text of a layout resource into a TLayoutDocument by recursive descent, in one pass.
 * ParseLayout builds a Parser, whose Lexer hands over one token at a time; tok_ is the only
 * look-ahead, and a parsing method starts on its first token and leaves tok_ just after its last.
 * Line ends are tokens too, because they end a property. The first fault throws ELayoutError
 * through Lexer::Fail, so no partial document is returned.
 */
#include "platform/ui/layoutsyntax.h"

#include <cctype>

#include "platform/runtime/encoding.h"

namespace ks {

namespace {

struct Token {
  enum Kind { End, Ident, String, Number, Symbol, Newline } kind = End;
  std::string text;
  double number = 0;
  int line = 0;
};

// Holds only references to the text and the file name, so both must outlive it. At the end of the
// text Next gives End however often it is called.
class Lexer {
 public:
  Lexer(const std::string& text, const std::string& file) : s_(text), file_(file) {}

  [[noreturn]] void Fail(int line, const std::string& message) const {
    throw ELayoutError(file_ + ":" + std::to_string(line) + ": " + message);
  }

  Token Next() {
    for (;;) {
      while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r')) ++pos_;
      // A comment stops before its line end, which still comes out as a token, so a comment after
      // a property does not join it to the next line. Slashes inside quotes never reach this test,
      // since a text is read whole below.
      if (pos_ + 1 < s_.size() && s_[pos_] == '/' && s_[pos_ + 1] == '/') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
        continue;
      }
      break;
    }
    Token t;
    // Taken before line_ moves on: a Newline token carries the number of the line it ends.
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
    // A minus sign belongs to the number only when a digit follows directly: -5 is one token,
    // while "- 5" is refused as an unexpected character.
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '-' && pos_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1])))) {
      size_t start = pos_++;
      while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.')) ++pos_;
      t.kind = Token::Number;
      t.text = s_.substr(start, pos_ - start);
      try {
        t.number = std::stod(t.text);
      } catch (...) {
        Fail(line_, "bad number " + t.text);
      }
      return t;
    }
    if (c == '"') {
      ++pos_;
      std::string utf8;
      for (;;) {
        if (pos_ >= s_.size() || s_[pos_] == '\n') Fail(t.line, "unterminated text");
        char d = s_[pos_++];
        if (d == '"') break;
        if (d == '\\') {
          if (pos_ >= s_.size()) Fail(t.line, "unterminated text");
          char e = s_[pos_++];
          switch (e) {
            case 'r': utf8 += '\r'; break;
            case 'n': utf8 += '\n'; break;
            case 't': utf8 += '\t'; break;
            case '"': utf8 += '"'; break;
            case '\\': utf8 += '\\'; break;
            default: Fail(t.line, std::string("unknown escape \\") + e);
          }
          continue;
        }
        utf8 += d;
      }
      // Converted only after the closing quote, because one UTF-8 character may span several bytes
      // and the loop collects them one at a time.
      auto text = Utf8ToWin1252(utf8);
      if (!text) Fail(t.line, "text \"" + utf8 + "\" cannot be held in Windows-1252");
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
    Fail(line_, std::string("unexpected character '") + c + "'");
  }

 private:
  const std::string& s_;
  const std::string& file_;
  size_t pos_ = 0;
  int line_ = 1;
};

class Parser {
 public:
  Parser(const std::string& text, const std::string& file) : lex_(text, file) { Advance(); }

  TLayoutDocument Document() {
    TLayoutDocument doc;
    SkipNewlines();
    if (tok_.kind == Token::Ident && tok_.text == "inherits") {
      doc.inheritsLine = tok_.line;
      Advance();
      if (tok_.kind != Token::Ident && tok_.kind != Token::String) lex_.Fail(tok_.line, "inherits needs a resource name");
      doc.inherits = tok_.text;
      Advance();
    }
    SkipNewlines();
    if (tok_.kind != Token::Ident) lex_.Fail(tok_.line, "a layout starts with its class and name");
    doc.root.kind = tok_.text;
    doc.root.line = tok_.line;
    Advance();
    if (tok_.kind == Token::Ident) {
      doc.root.name = tok_.text;
      Advance();
    }
    // The opening brace must stand on the same line as the class and name: Body expects it at
    // once, and a Newline token fails there.
    Body(doc.root);
    SkipNewlines();
    if (tok_.kind != Token::End) lex_.Fail(tok_.line, "text after the end of the layout");
    return doc;
  }

 private:
  void Advance() { tok_ = lex_.Next(); }
  // Semicolons and line ends count alike between items, so "A = 1; B = 2" reads as two properties.
  void SkipNewlines() {
    while (tok_.kind == Token::Newline || (tok_.kind == Token::Symbol && tok_.text == ";")) Advance();
  }
  bool IsSymbol(const char* s) const { return tok_.kind == Token::Symbol && tok_.text == s; }
  void Expect(const char* s) {
    if (!IsSymbol(s)) lex_.Fail(tok_.line, std::string("expected '") + s + "'");
    Advance();
  }

  void Body(TLayoutNode& node) {
    Expect("{");
    for (;;) {
      SkipNewlines();
      if (IsSymbol("}")) {
        Advance();
        return;
      }
      if (tok_.kind != Token::Ident) lex_.Fail(tok_.line, "expected a property or a component");
      // Kept as a copy while the next token shows what the word began: "=" makes it a property
      // name, a second word makes it a kind followed by a name, and "{" makes it a single word.
      const Token first = tok_;
      Advance();
      TLayoutNode::Item item;
      if (IsSymbol("=")) {
        Advance();
        item.property.name = first.text;
        item.property.line = first.line;
        item.property.value = Value();
        // Without this check "A = 1 B = 2" would pass as two properties. The closing brace is only
        // looked at here; the loop consumes it. End passes too, but the next turn of the loop
        // refuses it.
        if (!(tok_.kind == Token::Newline || tok_.kind == Token::End || IsSymbol(";") || IsSymbol("}"))) {
          lex_.Fail(tok_.line, "expected the end of the property");
        }
      } else if (tok_.kind == Token::Ident || IsSymbol("{")) {
        item.isChild = true;
        item.child = std::make_unique<TLayoutNode>();
        item.child->kind = first.text;
        item.child->line = first.line;
        if (tok_.kind == Token::Ident) {
          item.child->name = tok_.text;
          Advance();
        } else {
          item.child->singleWord = true;
        }
        Body(*item.child);
      } else {
        lex_.Fail(tok_.line, "expected '=' or a component after " + first.text);
      }
      node.items.push_back(std::move(item));
    }
  }

  // Reads one value and leaves a line end after it for the caller, since there it may end the
  // property.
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
        if (tok_.kind != Token::String) lex_.Fail(tok_.line, "'+' joins texts only");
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
        // Tested before each item, so [] gives an empty list and [a, b,] gives two items.
        if (IsSymbol("]")) break;
        v.items.push_back(Single());
        while (tok_.kind == Token::Newline) Advance();
        if (IsSymbol(",")) Advance();
        else if (!IsSymbol("]")) lex_.Fail(tok_.line, "expected ',' or ']'");
      }
      Advance();
    } else {
      lex_.Fail(tok_.line, "expected a value");
    }
    return v;
  }

  // A single value, or "a, b, c" as a list.
  TLayoutValue Value() {
    // A bracketed list counts as one value here: [a, b] stays a list of two, while "[a, b], c"
    // becomes a list whose first item is a list.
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

  Lexer lex_;
  Token tok_;
};

}  // namespace

TLayoutDocument ParseLayout(const std::string& text, const std::string& file) {
  return Parser(text, file).Document();
}

}  // namespace ks
