// What the SQL workbench lets an administrator run: the statement's kind,
// and the refusals of statements that change the table structure, import
// or export in bulk, reach the user table, run several statements at once,
// or write the generic handbook tables.  Window-free: the workbench shows
// the boxes, writes the log rows and counts the refusals these rules give.
//
// The refusal words match anywhere in the text without regard to case, in
// names and string constants too.  The kind is the first word after
// leading blanks and comments.
#pragma once

#include <string>
#include <vector>

namespace ks {

enum class TStatementKind { None, Select, Update, Delete, Insert, Import, Export };

struct TWorkbenchRefusal {
  // The error-log row ("SQLWorkbench: " + screen name + ... + " ]").
  std::string LogText;
  // The error box; empty for a refusal without one.
  std::string BoxText;
  // The refusal may set the workbench's lock once the count passes 3 (the
  // generic handbook writes count without setting it).
  bool MaySetLock = true;
  // The result grid is closed before the box.
  bool ClosesResult = false;
};

struct TWorkbenchCheck {
  TStatementKind Kind = TStatementKind::None;
  // In the order they are reported; each counts once.
  std::vector<TWorkbenchRefusal> Refusals;
  // A generic handbook table reached: the live switch goes off.
  bool LiveSwitchOff = false;
  // The box of a select on the generic handbook with the live switch on;
  // the statement still runs, read-only.
  std::string ReadOnlyNotice;
  bool Refused() const { return !Refusals.empty(); }
};

// The first word after leading blanks and comments, as a kind.
TStatementKind WorkbenchStatementKind(const std::string& aText);
// The verb of the run's report: "selected", "updated", "inserted",
// "deleted", "exported"; empty for an import or a text of no kind.
std::string WorkbenchVerb(TStatementKind aKind);
// True when a ";" outside string constants, quoted names and comments is
// followed by more than blanks and comments.
bool HoldsSeveralStatements(const std::string& aText);
// The text with each string constant written as '***', for the log rows
// of refusals that may hold a password.
std::string WithoutStringConstants(const std::string& aText);

// The refusals of aText (the column check of a query's result is the
// workbench's, over the database).
TWorkbenchCheck CheckWorkbenchStatement(const std::string& aText, bool aLiveSwitch, const std::string& aScreenName);
// The log row of a result that holds a column named "Password".
std::string PasswordColumnLogText(const std::string& aText, const std::string& aScreenName);

}  // namespace ks
