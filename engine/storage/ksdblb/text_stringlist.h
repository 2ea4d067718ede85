// TKSDBLocaleStringList: a sorted list of strings (each with an optional,
// unowned object) ordered under a locale, always without regard to case.
//
// Every lookup and insertion goes through the virtual Find and Sort, so a
// descendant that compares differently stays consistent.  Invariant: while
// Sorted, the entries are in the order of the comparison, and with
// Duplicates = dupIgnore or dupError no two entries compare equal.
// Changing the locale does not re-sort; call Sort after it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/stringlist.h"

namespace ksdb {

class TKSDBLocaleStringList : public ks::TStrings {
 public:
  // Empty; Duplicates = ignore; Sorted; locale 0.
  TKSDBLocaleStringList();
  std::string ClassName() const override { return "TKSDBLocaleStringList"; }

  int32_t GetLocaleID() const { return FLocaleID; }
  void SetLocaleID(int32_t localeID) { FLocaleID = localeID; }

  int Count() const override { return static_cast<int>(FItems.size()); }
  std::string Get(int index) const override;
  // Refused on a sorted list (it would break the order).
  void Put(int index, const std::string& s) override;
  void* GetObject(int index) const override;
  void PutObject(int index, void* object) override;
  // Refused on a sorted list; Add finds the place.
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override;
  // Sorted: at the place Find reports; an equal entry is kept once (ignore),
  // refused (error) or added before the equal ones (accept).
  int Add(const std::string& s) override;
  int IndexOf(const std::string& s) const override;

  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  ks::TDuplicates Duplicates = ks::dupIgnore;

  virtual void Sort();
  // Binary search over whole strings; Index is the match or the place S
  // would go.  With accepted duplicates, the first of the equal entries.
  virtual bool Find(const std::string& s, int& index) const;
  // As Find, but an entry ending in '*' matches every S that begins with
  // the entry's text before the '*'.
  virtual bool FindUsingPartials(const std::string& s, int& index) const;
  // From the lower bound passed in Index, comparing only the first
  // PartialLength characters of entry and S.
  virtual bool FindPartial(const std::string& s, int& index, int partialLength) const;

 protected:
  // -1, 0 or 1, case-insensitive under the list's locale; Length 0 compares
  // the whole strings.
  int CompareStrings(const std::string& a, const std::string& b, int length) const;
  void Changing() override;
  void Changed() override;

 private:
  struct Item {
    std::string FString;
    void* FObject = nullptr;
  };
  enum class SearchMode { Whole, Partials, Prefix };
  bool Search(const std::string& s, int& index, int lowerBound, SearchMode mode, int partialLength) const;
  void CheckIndex(int index) const;
  void InsertItem(int index, const std::string& s);

  int32_t FLocaleID = 0;
  std::vector<Item> FItems;
  bool FSorted = true;
};

// False when exactly one list is absent or the counts differ; else true when
// the entries at every index compare equal without regard to case under
// LocaleID.
bool KSDBLocaleStringListsEqual(int32_t localeID, const TKSDBLocaleStringList* a, const TKSDBLocaleStringList* b);

}  // namespace ksdb
