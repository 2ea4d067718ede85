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

// ---- book, accumulated, Journey and Trek awards
// The base clubs the book award rules name.
inline constexpr const char* TruthAndTrainingBaseClub = "Truth & Training";
inline constexpr const char* TrekBaseClub = "Trek";
inline constexpr const char* JourneyBaseClub = "Journey";
inline constexpr const char* SparksBaseClub = "Sparks";
// A curriculum book of this base club serves every club: the last choice
// of the primary book.
inline constexpr const char* RavirBaseClub = "Ravir";
// The item translation that suits every member.
inline constexpr const char* AnyTranslation = "Any";
// The two Trek One handbooks whose completion makes a separate Trek
// Bible-reading book unnecessary.
inline constexpr std::array<int32_t, 2> TrekOneBooks = {190, 191};
// The Trek handbooks whose "Bible Readings" section a completed Trek
// Bible-reading book completes, in the order they are tried, with the
// words of the message that names each.
struct TTrekBibleReadingsSection {
  int32_t Book_ID, Section_ID;
  const char* Text;
};
inline constexpr std::array<TTrekBibleReadingsSection, 6> TrekBibleReadingsSections = {{
    {190, 5015, "Trek 1 Bible Study book will be marked as completed on "},
    {191, 5016, "Trek 1 Essentials book will be marked as completed on "},
    {192, 5049, "Trek 2 Bible Study book will be marked as completed on "},
    {193, 5082, "Trek 2 Essential book will be marked as completed on "},
    {188, 5393, "Trek 3 Bible Study book will be marked as completed on "},
    {189, 5426, "Trek 3 Essentials book will be marked as completed on "},
}};
// The Trek One handbook whose section is dated again even when already
// completed.
inline constexpr int32_t TrekOneEssentialsBook = 191;
// Journey books: IDs up to this one are study guides, above it books.
inline constexpr int32_t LastJourneyStudyGuideID = 349;
// One achievement pin per set of this many study guides and Bible-reading
// plans.
inline constexpr int32_t StudyGuidesPerPin = 2;
inline constexpr int32_t BibleReadingPlansPerPin = 1;
// Above this pin count a pin's note names all the requirements.
inline constexpr int32_t LastPinYearOfPairs = 3;
// The accumulated Journey award for ten years of the curriculum.
inline constexpr const char* TenYearsAwardItem = "57584";

inline bool IsTrekOneBook(int32_t aBook_ID) {
  return std::find(TrekOneBooks.begin(), TrekOneBooks.end(), aBook_ID) != TrekOneBooks.end();
}

inline bool IsWingBadgeJewelItem(const std::string& aItem) {
  return std::find(WingBadgeJewelItems.begin(), WingBadgeJewelItems.end(), aItem) != WingBadgeJewelItems.end();
}

inline bool IsRaisedAccumSectionBook(int32_t aBook_ID) {
  return std::find(RaisedAccumSectionBooks.begin(), RaisedAccumSectionBooks.end(), aBook_ID) !=
         RaisedAccumSectionBooks.end();
}

}  // namespace ks
