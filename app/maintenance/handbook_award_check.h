// The check of every handbook of every active member for missing awards,
// and the normalisation of the section awards' Award_Info that makes the
// existing awards match the key on which the award routines find
// duplicates.
#pragma once

#include <string>

namespace ks {

// The Award_Info a section award's note gives: the first marker the note
// holds (case-sensitive) decides, "Green Jewel" (13 characters from it on),
// "Red Jewel" (11), the three rank paths (the marker itself), "Discovery"
// and "Challenge" (11); a note holding "Review" gets " Review" appended.
std::string AwardInfoFromNote(const std::string& aNote);

// Gives every award without an Award_Info whose source is not "Book",
// "Event" or "Club Attendance" the value of its note, then applies the
// fixed corrections: "Rank Section" becomes "Rank", "Green Jewel 2" on
// books 210 and 235 and "Red Jewel 2" on book 225 get " - Missions".
void NormaliseAwardInfo();

// "MissingAwardsCreated_" + the date text + "_" + aLineCount + ".txt".
std::string MissingAwardsLogFileName(int aLineCount);

}  // namespace ks
