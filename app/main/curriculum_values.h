// The curriculum and catalogue values that the award rules name: award
// sets, item numbers, base clubs, book IDs and the award sources the rules
// write.  They are the outside organisation's data, not ours, so they live
// in this one table; a rule routine reads them from here and never spells
// one itself.  When the organisation changes one, this is the only place
// to change.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace ks {

// ---- award sources (Award.Award_Source) that the award engine writes
// An award of one completed section (its Award_Info is the section's name).
inline constexpr const char* SectionAwardSource = "Section";
// A section-group award, or an accumulated section award.
inline constexpr const char* SectionGroupAwardSource = "Section Group";
// A book award or an accumulated book award; a cleared section never
// removes one.
inline constexpr const char* BookAwardSource = "Book";
// A yearly achievement pin of the oldest clubs.
inline constexpr const char* AchievementAwardSource = "Achievement";

// ---- section-group awards
// The award set whose jewel groups also earn the Wing Badge.
inline constexpr const char* JewelsAwardSet = "Jewels";
// The jewel items of set "Jewels" whose group earns the Wing Badge too.
inline constexpr std::array<const char*, 2> WingBadgeJewelItems = {"83085", "83077"};
// The text in Gen_Section_Group_Award.Award_Name that marks the Wing Badge
// row of a book and award set (GetWingBadgeItemNumber of the foundation,
// which cannot include this table, matches the same text).
inline constexpr const char* WingBadgeText = "Wing Badge";

// ---- received state
// The base club whose new awards follow CubbiesDefaultReceived rather than
// option Award_Received, and whose award message the Cubbies suppress flag
// silences.
inline constexpr const char* CubbiesBaseClub = "Cubbies";

// ---- accumulated section awards
// The books whose accumulated section count is raised while sections are
// marked one by one (only the sections that count toward the award).  The
// bulk utility raises every book's count up to the completion date, and a
// cleared completion every book's count of all its required sections.
inline constexpr std::array<int32_t, 7> RaisedAccumSectionBooks = {136, 137, 138, 139, 145, 146, 148};
// The raise of the accumulated section count, in all three.
inline constexpr int32_t AccumSectionCountRaise = 2;
// The text after the count in the Award_Info of an accumulated section
// award ("8 sections"), and the pattern that finds such awards.
inline constexpr const char* AccumSectionInfoSuffix = " sections";
inline constexpr const char* AccumSectionInfoPattern = "%sections%";

inline bool IsWingBadgeJewelItem(const std::string& aItem) {
  return std::find(WingBadgeJewelItems.begin(), WingBadgeJewelItems.end(), aItem) != WingBadgeJewelItems.end();
}

inline bool IsRaisedAccumSectionBook(int32_t aBook_ID) {
  return std::find(RaisedAccumSectionBooks.begin(), RaisedAccumSectionBooks.end(), aBook_ID) !=
         RaisedAccumSectionBooks.end();
}

}  // namespace ks
