#include "app/maintenance/sql_statement_rules.h"

#include <cctype>

namespace ks {

namespace {

enum class TPart { Code, String, QuotedName, Comment };

// The part of the statement each character belongs to: code, a string
// constant ('…', '' inside it), a quoted name ("…") or a comment (-- to
// the end of the line, /* … */).  The delimiters belong to their part.
std::vector<TPart> Parts(const std::string& aText) {
  std::vector<TPart> parts(aText.size(), TPart::Code);
  size_t i = 0;
  const size_t n = aText.size();
  while (i < n) {
    const char c = aText[i];
    if (c == '\'' || c == '"') {
      const TPart part = c == '\'' ? TPart::String : TPart::QuotedName;
      parts[i++] = part;
      while (i < n) {
        parts[i] = part;
        if (aText[i] == c) {
          if (i + 1 < n && aText[i + 1] == c) {
            parts[i + 1] = part;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
    } else if (c == '-' && i + 1 < n && aText[i + 1] == '-') {
      while (i < n && aText[i] != '\n') parts[i++] = TPart::Comment;
    } else if (c == '/' && i + 1 < n && aText[i + 1] == '*') {
      parts[i] = parts[i + 1] = TPart::Comment;
      i += 2;
      while (i < n && !(aText[i] == '*' && i + 1 < n && aText[i + 1] == '/')) parts[i++] = TPart::Comment;
      for (int k = 0; k < 2 && i < n; ++k) parts[i++] = TPart::Comment;
    } else {
      ++i;
    }
  }
  return parts;
}

std::string Upper(const std::string& aText) {
  std::string u = aText;
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

bool Contains(const std::string& aUpper, const std::string& aWord) { return aUpper.find(Upper(aWord)) != std::string::npos; }

std::string LogRow(const std::string& aScreenName, const std::string& aWords, const std::string& aText) {
  return "SQLWorkbench: " + aScreenName + aWords + aText + " ]";
}

}  // namespace

TStatementKind WorkbenchStatementKind(const std::string& aText) {
  const std::vector<TPart> parts = Parts(aText);
  size_t i = 0;
  while (i < aText.size() && (parts[i] == TPart::Comment || std::isspace(static_cast<unsigned char>(aText[i])))) ++i;
  size_t end = i;
  while (end < aText.size() && parts[end] == TPart::Code && std::isalpha(static_cast<unsigned char>(aText[end]))) ++end;
  const std::string word = Upper(aText.substr(i, end - i));
  static const std::pair<const char*, TStatementKind> kKinds[] = {
      {"SELECT", TStatementKind::Select}, {"UPDATE", TStatementKind::Update}, {"DELETE", TStatementKind::Delete},
      {"INSERT", TStatementKind::Insert}, {"IMPORT", TStatementKind::Import}, {"EXPORT", TStatementKind::Export}};
  for (const auto& [name, kind] : kKinds)
    if (word == name) return kind;
  return TStatementKind::None;
}

std::string WorkbenchVerb(TStatementKind aKind) {
  switch (aKind) {
    case TStatementKind::Select: return "selected";
    case TStatementKind::Update: return "updated";
    case TStatementKind::Insert: return "inserted";
    case TStatementKind::Delete: return "deleted";
    case TStatementKind::Export: return "exported";
    default: return "";
  }
}

bool HoldsSeveralStatements(const std::string& aText) {
  const std::vector<TPart> parts = Parts(aText);
  bool separated = false;
  for (size_t i = 0; i < aText.size(); ++i) {
    if (parts[i] == TPart::Comment) continue;
    const char c = aText[i];
    if (parts[i] == TPart::Code && c == ';') {
      separated = true;
    } else if (separated && !std::isspace(static_cast<unsigned char>(c))) {
      return true;
    }
  }
  return false;
}

std::string WithoutStringConstants(const std::string& aText) {
  const std::vector<TPart> parts = Parts(aText);
  std::string out;
  for (size_t i = 0; i < aText.size();) {
    if (parts[i] != TPart::String) {
      out += aText[i++];
      continue;
    }
    out += "'***'";
    while (i < aText.size() && parts[i] == TPart::String) ++i;
  }
  return out;
}

std::string PasswordColumnLogText(const std::string& aText, const std::string& aScreenName) {
  return LogRow(aScreenName, " attempted to access the User file [ ", WithoutStringConstants(aText));
}

TWorkbenchCheck CheckWorkbenchStatement(const std::string& aText, bool aLiveSwitch, const std::string& aScreenName) {
  TWorkbenchCheck check;
  check.Kind = WorkbenchStatementKind(aText);
  const std::string u = Upper(aText);
  const auto refuse = [&](const std::string& aWords, const std::string& aBox, bool aMaySetLock = true,
                          bool aClosesResult = false, const std::string& aLogged = {}) {
    check.Refusals.push_back(
        {LogRow(aScreenName, aWords, aLogged.empty() ? aText : aLogged), aBox, aMaySetLock, aClosesResult});
  };

  // The word tests, each on the whole text, in this order.
  if (Contains(u, "alter "))
    refuse(" Alter statements are not permitted. [ ", "Alter statements are not permitted.");
  if (Contains(u, "drop ")) refuse(" Drop statements are not permitted. [ ", "Drop statements are not permitted.");
  if (Contains(u, "create "))
    refuse(" Create statements are not permitted. [ ", "Create statements are not permitted.");
  if (Contains(u, "into ") && Contains(u, "gen_book "))
    refuse(" INSERT INTO Gen_Book is not permitted. [ ", "INSERT INTO Gen_Book is not permitted.");
  if (Contains(u, "import "))
    refuse(" IMPORT statements are not permitted. [ ",
           "IMPORT statements are not permitted because we must maintain the integrity of the relational data model. "
           "Please contact technical support to discuss your needs.");
  if (Contains(u, "export "))
    refuse(" EXPORT statements are not permitted. [ ",
           "EXPORT statements are not permitted. If you need to export data, use the export features that are built "
           "into all of the major grids.");
  if (Contains(u, "db_user"))
    refuse(" attempted to access the User file [ ", "Access to the User table is not permitted.", true, true,
           WithoutStringConstants(aText));
  // The engine runs every statement of a script: one at a time only.
  if (HoldsSeveralStatements(aText))
    refuse(" Scripts of several statements are not permitted. [ ", "Only one SQL statement can be run at a time.");

  // The generic handbook tables are read-only here.
  if (Contains(u, "GEN_BOOK")) {
    if (check.Kind == TStatementKind::Select && aLiveSwitch) {
      check.LiveSwitchOff = true;
      check.ReadOnlyNotice = "Access to the Generic Handbook records is read-only.";
    } else if (check.Kind == TStatementKind::Insert) {
      check.LiveSwitchOff = true;
      refuse(" inserting records is not permitted. [ ", "Inserting records in the Generic Handbook is not permitted.",
             false);
    } else if (check.Kind == TStatementKind::Update) {
      check.LiveSwitchOff = true;
      refuse(" updating records is not permitted. [ ", "Updating records in the Generic Handbook is not permitted.",
             false);
    }
  }
  return check;
}

}  // namespace ks
