// The small services every window calls on the main window: the folder of
// the last saved report, the per-user layout files of grids, the print
// preview of a grid, the counts of active accounts and members that the
// update check reports, the filing name, and a new member in the household
// of an existing one.
//
// The grid layout routines and the counts let the engine's and the file
// system's failures reach the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/main/main_window_state.h"

namespace ks {

class TGrid;
class TGridView;
class TGridPrintLink;

// The text shown while no unit registered the member window.
inline constexpr const char* MemberWindowNotAvailableText = "The member window is not available in this version.";
// The calendar grid whose default layout the start writes.
inline constexpr const char* CalendarGridViewName = "cxGridSessionsTV1";

class TMainServices : public virtual TMainWindowState {
 public:
  TMainServices();
  ~TMainServices() override;

  // ---- folders
  // Stores the folder of aPath (the part before its last "/" or "\", empty
  // without one) as "ReportPath"; nothing for an empty path.
  void SaveReportPath(const std::string& aPath);

  // ---- grid layouts, in the user's file of the view's name
  void SaveGridLayout(TGridView& aTableView);
  // Restores the view from the user's file when it exists (missing items
  // are created, none removed); otherwise the layout stays.
  void ResetGridLayout(TGridView& aTableView);
  // Only with a saved file: deletes it and, for the calendar grid, applies
  // the default layout the start wrote; other views keep their layout
  // until their window opens again.
  void RestoreDefaultGridLayout(TGridView& aTableView);
  // DataPath + "/Default_cxGridSessionsTV1.ini".
  static std::string DefaultCalendarLayoutFileName();

  // ---- printing
  // Previews the grid's active view: titled "Club Store" for the grid
  // "cxGridClubStore", else with its window's caption.
  void PrintTheGrid(TGrid* AGrid);
  // The link of the last grid previewed (its view is null before one).
  TGridPrintLink& PrintLink() { return *FPrintLink; }

  // ---- counts for the update check
  // Accounts above 99 with Active_Ind "Yes".
  static int32_t GetCountOfActiveUsers();
  // Persons of the member type with Status "Active".
  static int32_t GetCountOfActiveClubbers();
  static int32_t GetCountOfActiveLeaders();

  // ---- members
  // "<last>, <first> <suffix>", trimmed.
  static std::string FormatFilingName(const std::string& aFirstName, const std::string& aLastName,
                                      const std::string& aSuffix);
  // A new member window of aMemberType that takes over the household of
  // aSourcePerson_ID, registered with the window manager; the member
  // window's text while its class is missing.
  void NewMemberInHousehold(int32_t aSourcePerson_ID, const std::string& aMemberType);

 private:
  std::unique_ptr<TGridPrintLink> FPrintLink;
};

}  // namespace ks
