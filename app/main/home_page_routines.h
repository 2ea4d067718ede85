// What the home page shows, without the window: the birthdays before the
// next club date, the attendance statistics of the club year and its
// weekly totals for the chart, the chart settings shared in Option, the
// handbook alerts, the visitors of the club date, the calendar of the club
// year, and the per-user sizes of the page's boxes in DB_User.
//
// The four queries of the page are the main window's, kept open for its
// grids; each open sets its parameters from the current club year and
// club date.  Failures of the engine reach the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/main/main_window_state.h"
#include "platform/runtime/datetime.h"

namespace ksdb {
class TKSDBQuery;
}

namespace ks {

class TRavirQuery;

// The birthdays between a club date and the day before its next club date,
// as dates of the year 2000 (BDate_Hidden holds each birthday moved there).
struct TBirthdayWindow {
  // The first range, From to To; with Wraps the year's end is crossed and
  // the second range runs 1 January to WrapTo.
  TDateTime From = 0;
  TDateTime To = 0;
  bool Wraps = false;
  TDateTime WrapTo = 0;
  // The real date the caption's range ends with.
  TDateTime LastDay = 0;
};
// aNextClubDate 0: no next club date, the window runs to 1 September (of
// the next year when aClubDate is past it).
TBirthdayWindow BirthdayWindowOf(TDateTime aClubDate, TDateTime aNextClubDate);
// The where-clause condition of the window, in one pair of brackets, with
// the parameters vFromDate and vToDate or vFromDate, vEndOfYearDate,
// vStartOfYearDate and vNextClubDate.
std::string BirthdayCondition(const TBirthdayWindow& aWindow);

// The chart settings of Option.
struct TChartSettings {
  std::string SeriesType;  // "TBarSeries" or "TLineSeries"
  bool ShowLeaders = true;
  bool View3D = false;
  bool ShowLegend = true;
  std::string LegendPosition;  // "laTop", "laBottom", "laLeft", "laRight"
};

// The five sizes of the home page a user keeps.
struct THomePageLayout {
  int32_t PanelHomepageLeft_Width = 0;
  int32_t GroupBoxCalendar_Height = 0;
  int32_t GroupBoxBirthdays_Height = 0;
  int32_t Chart1_Height = 0;
  int32_t PgCtrlCalendarAndNotesPageIndex = 0;
};

// The rows the calendar grid shows.
enum class TCalendarDates { All, ClubDates, NonClubDates };

class THomePageRoutines : public virtual TMainWindowState {
 public:
  THomePageRoutines();
  ~THomePageRoutines() override;

  // ---- the four queries of the page
  ksdb::TKSDBQuery& qryClubSession();
  ksdb::TKSDBQuery& qryHomepageBooks();
  ksdb::TKSDBQuery& qryFinishedBooks();
  ksdb::TKSDBQuery& qryHomepageVisitor();

  // The calendar of the current club year: its club dates, all rows or
  // only the other rows, of one club or ("" or "(All)") of every club, by
  // date and then club.
  void OpenClubSessionQuery();
  TCalendarDates CalendarDates = TCalendarDates::ClubDates;
  std::string CalendarClub;

  // The handbook alerts of the current club year; the box captions.
  std::string OpenHomepageBooks();
  std::string OpenFinishedBooks();
  // The visitors of the current club date; the box caption.
  std::string OpenHomepageVisitors();
  // Rebuilds TDM1's qryBirthdays for the window before the next club date
  // on the same weekday and opens it; the box caption.
  std::string OpenBirthdays();

  // ---- attendance
  // The two texts of the attendance status bar.
  std::pair<std::string, std::string> AttendanceStatistics();
  // Per week of the current club year's club dates: the week number and the
  // sum of aColumn ("Clubbers" or "Leaders"), by week.
  std::vector<std::pair<int32_t, int32_t>> WeeklyAttendance(const std::string& aColumn);

  // ---- settings
  static TChartSettings ReadChartSettings();
  static void WriteChartSettings(const TChartSettings& aSettings);
  // False when the user has no DB_User row.
  static bool ReadHomePageLayout(int32_t aUser_ID, THomePageLayout& aLayout);
  static bool WriteHomePageLayout(int32_t aUser_ID, const THomePageLayout& aLayout);

  // ---- the captions
  static std::string HomepageBooksCaption(int32_t aCount);
  static std::string FinishedBooksCaption(int32_t aCount, TDateTime aDate);
  static std::string VisitorsCaption(int32_t aCount, TDateTime aDate);
  static std::string BirthdaysCaption(int32_t aCount, TDateTime aFrom, TDateTime aLastDay);

 private:
  std::unique_ptr<TRavirQuery> FClubSession, FHomepageBooks, FFinishedBooks, FHomepageVisitor;
  std::string FClubSessionSql;
};

}  // namespace ks
