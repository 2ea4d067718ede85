// The current handbook status report's figures (see handbook_status_figures.h).
#include "app/reports/handbook_status_figures.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/foundation/shared_routines_lists.h"
#include "platform/runtime/sysutils.h"

namespace ks {

THandbookCredits ComputeHandbookCredits(const THandbookCreditInput& aIn) {
  THandbookCredits out;
  const bool complete = aIn.PercentComplete >= 100;
  out.AwardDate = complete ? aIn.CompletedDate : aIn.LastClubDate;
  out.ShowsAccumAward = aIn.CountsInAccumAward && !aIn.IsEntranceBooklet;
  if (SameText(aIn.BaseClub, "Cubbies")) {
    out.Credits = aIn.CompletedRequiredNonEntrance + (complete ? 0 : 1);
  } else if (complete) {
    out.Credits = aIn.EligibleForAccum;
  } else if (!aIn.IsEntranceBooklet) {
    out.Credits = aIn.EligibleForAccum + 1;
  } else {
    out.Credits = 0;
  }
  return out;
}

int32_t JourneyPinYear(int32_t aCompletedAccumBooksFrom350, int32_t aPinsCounted) {
  return aCompletedAccumBooksFrom350 + aPinsCounted + 1;
}

TUnits HandbookStatusBarWidth(double aPercent, TUnits aFullWidth) {
  if (aPercent < 1) return 0;
  return static_cast<TUnits>(std::lround(std::min(aPercent, 100.0) * aFullWidth / 100.0));
}

namespace {

std::string HbkReplaceAll(std::string aText, const std::string& aFrom, const std::string& aTo) {
  for (size_t at = aText.find(aFrom); at != std::string::npos; at = aText.find(aFrom, at + aTo.size()))
    aText.replace(at, aFrom.size(), aTo);
  return aText;
}

}  // namespace

std::string QuickViewBookName(const std::string& aBookName) {
  return HbkReplaceAll(HbkReplaceAll(aBookName, "Ultimate", "Ult"), "Frequent Flyer", "FF");
}

void THandbookAwardRows::Clear() {
  FOnSchedule.clear();
  FKept.clear();
}

void THandbookAwardRows::SetOnSchedule(int32_t aPersonID, int32_t aBookID, bool aOnSchedule) {
  FOnSchedule[{aPersonID, aBookID}] = aOnSchedule;
}

bool THandbookAwardRows::OnSchedule(int32_t aPersonID, int32_t aBookID) const {
  auto it = FOnSchedule.find({aPersonID, aBookID});
  return it != FOnSchedule.end() && it->second;
}

bool THandbookAwardRows::Keep(int32_t aPersonID, int32_t aBookID, const std::string& aItemNumber) {
  return FKept.emplace(aPersonID, aBookID, aItemNumber).second;
}

std::vector<std::string> AwardCountLines(const std::vector<TAwardCount>& aCounts) {
  std::vector<std::string> lines{"Qty   Item#    Award Name ", " "};
  for (const TAwardCount& c : aCounts)
    lines.push_back(IntToStr(c.Count) + "      " + c.ItemNumber + "    " + c.AwardName);
  return lines;
}

std::vector<std::string> AwardCountScreenLines(const std::vector<TAwardCount>& aCounts) {
  std::vector<std::string> lines{"Projected Award Counts for those On Schedule: "};
  for (std::string& l : AwardCountLines(aCounts)) lines.push_back(std::move(l));
  return lines;
}

std::string AwardCountCriteria(const std::string& aCriteriaWhereClause) {
  std::string out;
  const std::string& s = aCriteriaWhereClause;
  bool inLiteral = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\'') {
      inLiteral = !inLiteral;  // a doubled quote toggles twice
      out += c;
      continue;
    }
    if (!inLiteral && c == 'R' && i + 1 < s.size() && s[i + 1] == '.') {
      const bool startsName = i == 0 || !(std::isalnum(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '_');
      if (startsName) {
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string SpecificNamesCondition(const std::vector<std::string>& aNames) {
  if (aNames.empty()) return std::string();
  std::string list;
  for (const std::string& n : aNames) {
    if (!list.empty()) list += ",";
    list += QuotedSqlText(n);
  }
  return " and (Filing_Name in (" + list + "))";
}

std::string HandbookStatusBookSql(bool aSummary, bool aPercentBound, bool aIncludeEntrance) {
  const std::string columns =
      "select B.Person_ID, B.Book_ID, B.Book_Name, B.Item_Number, B.Book_Order, B.Percent_Complete, B.Completed, "
      "B.Completed_Date, B.IsCurrent, B.IsPrimary, B.Required, B.IsEntranceBooklet, False as vOnSchedule, "
      "GB.IsBibleReading, B.Notes, 'vStringGraph' as vStringGraph from Book B, Gen_Book GB "
      "where GB.Book_ID = B.Book_ID and B.Person_ID = :Person_ID ";
  const std::string percent = aPercentBound ? "and B.Percent_Complete >= :vPercent " : "";
  std::string books = columns +
                      (aSummary ? "and (B.IsCurrent = True or B.Completed_Date >= :vFirstClubDate) "
                                : "and B.IsCurrent = True ") +
                      "and B.IsEntranceBooklet = False " + percent;
  if (!aIncludeEntrance) return books + "order by Book_Order";
  const std::string entrance =
      columns + "and B.IsCurrent = True and B.IsEntranceBooklet = True " + percent +
      "and B.Person_ID not in (select B2.Person_ID from Book B2 where B2.Person_ID = :Person_ID "
      "and B2.IsCurrent = True and B2.IsEntranceBooklet = False and B2.Percent_Complete >= :vPercent) ";
  return entrance + "union all " + books + "order by Book_Order";
}

std::string HandbookStatusMemberSql(bool aIncludeEntrance, bool aSpecificNames, const std::string& aCriteriaWhereClause,
                                    const std::vector<std::string>& aNames, THandbookStatusSort aSort) {
  std::string s =
      "select distinct P.Person_ID, P.Filing_Name, P.First_Name, P.Last_Name, P.Preferred_Name, P.Gender, "
      "P.Member_Type, P.Status, P.Date_Joined, P.Last_Attend, R.Club_Name, R.Team_Name, R.Team_Color, P.Leader_ID, "
      "P.Leader_Name, P.Primary_Book, P.Primary_Book_ID, P.Birth_Date, P.Grade, P.Code, P.Registration_Date "
      "from Person P, Role R, Book B where P.Person_ID > 0 and P.Person_ID = R.Person_ID "
      "and R.Club_Year = :vClub_Year and R.IsPrimary = True and B.Person_ID = P.Person_ID and B.IsCurrent = True ";
  if (!aIncludeEntrance) s += "and B.IsEntranceBooklet = False ";
  if (aSpecificNames) {
    // No name checked selects nobody rather than everybody.
    s += aNames.empty() ? std::string(" and (P.Person_ID < 0)") : SpecificNamesCondition(aNames);
    s += " ";
  } else {
    s += "and B.Percent_Complete >= :vPercent " + aCriteriaWhereClause + " ";
  }
  switch (aSort) {
    case THandbookStatusSort::FirstName: return s + "Order by P.Preferred_Name, P.Last_Name ";
    case THandbookStatusSort::LastName: return s + "Order by P.Last_Name, P.Preferred_Name ";
    case THandbookStatusSort::ClubLastName: return s + "Order by R.Club_Name, P.Last_Name, P.Preferred_Name ";
    case THandbookStatusSort::ClubTeamColor: return s + "Order by R.Club_Name, R.Team_Color, P.Last_Name ";
    case THandbookStatusSort::ClubTeamName: return s + "Order by R.Club_Name, R.Team_Name, P.Last_Name ";
    case THandbookStatusSort::ClubLeaderName: return s + "Order by R.Club_Name, P.Leader_Name, P.Last_Name ";
  }
  return s;
}

std::string HandbookStatusPreCheckSql(bool aIncludeEntrance, const std::string& aCriteriaWhereClause) {
  return std::string("select B.Person_ID from Person P, Role R, Book B where P.Person_ID = R.Person_ID "
                     "and B.Person_ID = P.Person_ID and R.Club_Year = :vClub_Year and R.IsPrimary = True "
                     "and (B.IsCurrent = True or B.Completed_Date >= :vFirstClubDate) "
                     "and B.Percent_Complete >= :vPercent ") +
         (aIncludeEntrance ? "" : "and B.IsEntranceBooklet = False ") + aCriteriaWhereClause;
}

namespace {

// A blank after every comma that has none.
std::string HbkSpaceAfterCommas(const std::string& aText) {
  std::string out;
  for (size_t i = 0; i < aText.size(); ++i) {
    out += aText[i];
    if (aText[i] == ',' && (i + 1 >= aText.size() || aText[i + 1] != ' ')) out += ' ';
  }
  return out;
}

}  // namespace

std::string HandbookStatusMemberWords(const std::string& aMemberType) {
  if (aMemberType == "Clubber") return "Clubbers ";
  if (aMemberType == "Leader") return "Leaders ";
  return "Clubbers and Leaders ";
}

std::string HandbookStatusSummarySubtitle(bool aSpecificNames, const std::string& aStatusText,
                                          const std::string& aMemberType, int32_t aPercent,
                                          const std::string& aCode) {
  if (aSpecificNames) return std::string();
  std::string s = aStatusText + " " + HandbookStatusMemberWords(aMemberType) + "who have completed at least " +
                  IntToStr(aPercent) + "% of the required " + "sections in their current handbook";
  if (!Trim(aCode).empty()) s = "Code " + Trim(aCode) + " " + s;
  return HbkSpaceAfterCommas(s);
}

std::string HandbookStatusQuickViewSubtitle(const std::string& aStatusText, const std::string& aMemberType,
                                            int32_t aPercent) {
  return HbkSpaceAfterCommas(aStatusText + " " + HandbookStatusMemberWords(aMemberType) +
                          "who have completed at least " + IntToStr(aPercent) + "% of" + " the required sections");
}

}  // namespace ks
