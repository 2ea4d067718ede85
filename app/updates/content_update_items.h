// What the content updates 339 to 348 share: item-number moves in the
// tables that name an item, dues items with their photo rows, and the
// progress moves with their pause.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/updates/content_update_sql.h"
#include "platform/runtime/datetime.h"

namespace ks {

class TFormUpdates;

// A date and time of day, whatever the PC's date format.
TScriptValue DateTimeValue(const std::string& Name, TDateTime Value);
TDateTime FixedDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second);

// The parameter list "(:<Prefix>1, :<Prefix>2, ...)" of Count values.
std::string ParamList(const std::string& Prefix, size_t Count);
// The values of a list made by ParamList.
void AddTextValues(std::vector<TScriptValue>& Values, const std::string& Prefix,
                   const std::vector<std::string>& Texts);
void AddIntValues(std::vector<TScriptValue>& Values, const std::string& Prefix, const std::vector<int32_t>& Numbers);

// The whole number the first column of Sql's first row holds; 0 without
// a row.
int32_t ScriptCount(const std::string& Sql, const std::vector<TScriptValue>& Values = {});

// Gives the Gen_Book_Translation rows of the books BookWhere selects whose
// translation is one of From the translation To, and sets AlsoSet (such as
// "Note = NULL") on them; Values holds the parameters of both.  A book
// that already has To keeps that row, which takes AlsoSet, and loses the
// others, since a book has each translation once.
void MoveTranslations(const std::string& BookWhere, std::vector<TScriptValue> Values,
                      const std::vector<std::string>& From, const std::string& To, const std::string& AlsoSet = {});

// True when Inventory holds the item number, whatever its case.
bool InventoryItemExists(const std::string& Number);
// Inventory's item numbers are unique: true when Old is there and New is
// free; an item whose new number is taken keeps its own, and the log says
// so.
bool CanRenumberItem(TFormUpdates& Window, const std::string& Old, const std::string& New);
// Changes each old item number to its new one in Book, Gen_Book_Translation
// and Fee, in one script.
void MoveItemNumbersInNamingTables(const std::vector<std::pair<std::string, std::string>>& Moves);

// A dues item of one club year, described "Dues for the <ClubYear> Club
// Year".
struct TDuesItem {
  std::string Number;
  std::string ClubYear;
  std::string InternalUse;
  bool SetsMissionaryAndPhoto = false;  // Is_Missionary_Only False, Photo_ID 5090
};
// Inserts the dues item with its photo rows in one transaction: for each
// of PhotoRows, the photo of "Fee1617" is copied onto it (an existing row
// when ReplaceExisting, else only a missing one).  Nothing of it is
// written when the item is there; true when it was added.
struct TPhotoCopy {
  std::string Number;
  bool ReplaceExisting;
};
bool AddDuesItem(const TDuesItem& Item, const std::vector<TPhotoCopy>& PhotoRows);

// Sets the progress bar to Position, lets messages through and pauses a
// second.
void ProgressTo(TFormUpdates& Window, int Position);

}  // namespace ks
