/*
 * Keeps strings with attached object pointers in a vector and, while sorted, finds them by one
 * shared binary search. Find, FindUsingPartials and FindPartial differ only in the mode and lower
 * bound they hand to Search, and Add inserts at the index Find leaves behind. Sorting and
 * searching must agree on the order, so both compare through CompareStrings under the list's
 * current locale. Edits run between Changing and Changed, empty hooks here that a descendant can
 * override.
 */
#include "engine/storage/ksdblb/text_stringlist.h"

#include <algorithm>

#include "engine/storage/ksdblb/text_compare.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

TKSDBLocaleStringList::TKSDBLocaleStringList() = default;

void TKSDBLocaleStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) throw ks::EListError(ks::Format("List index out of bounds (%d)", index));
}

std::string TKSDBLocaleStringList::Get(int index) const {
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)].FString;
}

void TKSDBLocaleStringList::Put(int index, const std::string& s) {
  if (FSorted) throw ks::EListError("Operation not allowed on sorted list");
  CheckIndex(index);
  Changing();
  // Only the text is replaced; the object already at Index stays with it.
  FItems[static_cast<size_t>(index)].FString = s;
  Changed();
}

void* TKSDBLocaleStringList::GetObject(int index) const {
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)].FObject;
}

void TKSDBLocaleStringList::PutObject(int index, void* object) {
  CheckIndex(index);
  Changing();
  FItems[static_cast<size_t>(index)].FObject = object;
  Changed();
}

void TKSDBLocaleStringList::InsertItem(int index, const std::string& s) {
  // Index equal to Count is allowed here, unlike in CheckIndex, because it appends; Add relies on
  // that for an unsorted list and for a string that sorts last.
  if (index < 0 || index > Count()) throw ks::EListError(ks::Format("List index out of bounds (%d)", index));
  Changing();
  FItems.insert(FItems.begin() + index, Item{s, nullptr});
  Changed();
}

void TKSDBLocaleStringList::Insert(int index, const std::string& s) {
  if (FSorted) throw ks::EListError("Operation not allowed on sorted list");
  InsertItem(index, s);
}

void TKSDBLocaleStringList::Delete(int index) {
  CheckIndex(index);
  Changing();
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TKSDBLocaleStringList::Clear() {
  if (FItems.empty()) return;
  Changing();
  FItems.clear();
  Changed();
}

int TKSDBLocaleStringList::Add(const std::string& s) {
  if (!FSorted) {
    InsertItem(Count(), s);
    return Count() - 1;
  }
  int index = 0;
  if (Find(s, index)) {
    // The entry already present keeps its text and object. An unsorted list never reaches this
    // test, so it takes duplicates whatever the setting.
    if (Duplicates == ks::dupIgnore) return index;
    if (Duplicates == ks::dupError) throw ks::EListError("String list does not allow duplicates");
  }
  InsertItem(index, s);
  return index;
}

int TKSDBLocaleStringList::IndexOf(const std::string& s) const {
  if (FSorted) {
    int index = 0;
    return Find(s, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(FItems[static_cast<size_t>(i)].FString, s, 0) == 0) return i;
  return -1;
}

void TKSDBLocaleStringList::SetSorted(bool value) {
  if (value == FSorted) return;
  // Sorts while the flag is still off, so an exception on the way leaves the list marked unsorted.
  if (value) Sort();
  FSorted = value;
}

void TKSDBLocaleStringList::Sort() {
  Changing();
  // Stable, so entries that compare equal, such as "ab" and "AB", keep their earlier relative
  // order.
  std::stable_sort(FItems.begin(), FItems.end(), [this](const Item& a, const Item& b) {
    return CompareStrings(a.FString, b.FString, 0) < 0;
  });
  Changed();
}

int TKSDBLocaleStringList::CompareStrings(const std::string& a, const std::string& b, int length) const {
  return KSDBLocaleCompareStr(FLocaleID, a, b, true, length);
}

bool TKSDBLocaleStringList::Search(const std::string& s, int& index, int lowerBound, SearchMode mode,
                                   int partialLength) const {
  bool found = false;
  int lo = lowerBound, hi = Count() - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const std::string& entry = FItems[static_cast<size_t>(mid)].FString;
    int c;
    if (mode == SearchMode::Prefix) {
      c = CompareStrings(entry, s, partialLength);
    } else if (mode == SearchMode::Partials && !entry.empty() && entry.back() == '*') {
      // An entry of '*' alone is the empty prefix, which every S begins with.
      const int prefix = static_cast<int>(entry.size()) - 1;
      // For AB* the length is 2, so ABCD matches. Length 0 would compare the whole strings, hence
      // the separate case.
      c = prefix == 0 ? 0 : CompareStrings(entry, s, prefix);
    } else {
      c = CompareStrings(entry, s, 0);
    }
    if (c < 0) {
      lo = mid + 1;
    } else {
      // A match moves hi down too. With accepted duplicates the search then goes on to the left:
      // for b in a, b, b, c it hits 1, tries 0 and ends with lo at 1, the first b. Otherwise lo =
      // mid puts lo above hi, which ends the loop at the match.
      hi = mid - 1;
      if (c == 0) {
        found = true;
        if (Duplicates != ks::dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

bool TKSDBLocaleStringList::Find(const std::string& s, int& index) const {
  return Search(s, index, 0, SearchMode::Whole, 0);
}

bool TKSDBLocaleStringList::FindUsingPartials(const std::string& s, int& index) const {
  return Search(s, index, 0, SearchMode::Partials, 0);
}

bool TKSDBLocaleStringList::FindPartial(const std::string& s, int& index, int partialLength) const {
  // A negative Index starts at 0; one at or beyond Count finds nothing and comes back unchanged.
  return Search(s, index, index < 0 ? 0 : index, SearchMode::Prefix, partialLength);
}

void TKSDBLocaleStringList::Changing() {}
void TKSDBLocaleStringList::Changed() {}

bool KSDBLocaleStringListsEqual(int32_t localeID, const TKSDBLocaleStringList* a, const TKSDBLocaleStringList* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->Count() != b->Count()) return false;
  for (int i = 0; i < a->Count(); ++i)
    if (KSDBLocaleCompareStr(localeID, a->Get(i), b->Get(i), true, 0) != 0) return false;
  return true;
}

}  // namespace ksdb
