// The engine manager's locale list and its process-wide format settings.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/locale_ids.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdblb/text_compare.h"

namespace ksdb {

namespace {

// The process-wide number and date formats: the engine's fixed forms until
// someone sets others under LockLocaleSettings.
TKSDBLocaleSettings& ProcessSettings() {
  static TKSDBLocaleSettings* settings = new TKSDBLocaleSettings(KSDBAnsiLocaleSettings());
  return *settings;
}

bool SameName(const std::string& a, const std::string& b) { return KSDBCompareText(a, b) == 0; }

struct TLocaleEntry {
  int32_t ID;
  std::string Name;
  std::string ShortName;
};

// The locales the process can serve, by name: what ICU offers does not
// change while the process runs, so an engine started again takes the
// list found the first time instead of asking ICU for every locale anew.
const std::vector<TLocaleEntry>& AvailableLocales() {
  static const std::vector<TLocaleEntry>* const entries = [] {
    auto* found = new std::vector<TLocaleEntry>();
    for (const TKSDBLocaleIdentifier& id : KSDBLocaleIdentifiers()) {
      if (!KSDBLocaleAvailable(id.ID)) continue;
      std::string name = KSDBLocaleDisplayName(id.ID);
      if (name.empty() || id.ShortName[0] == '\0') continue;
      found->push_back({id.ID, std::move(name), id.ShortName});
    }
    std::stable_sort(found->begin(), found->end(), [](const TLocaleEntry& a, const TLocaleEntry& b) {
      return KSDBLocaleCollate(KSDB_LOCALE_ENGLISH_US, a.Name, b.Name, false) < 0;
    });
    return found;
  }();
  return *entries;
}

}  // namespace

void TKSDBEngineManager::PopulateLocales() {
  FLocaleList.clear();
  FLocaleList.push_back(std::make_unique<TKSDBLocale>(this, 0, "ANSI Standard", "ANSI"));
  for (const TLocaleEntry& l : AvailableLocales())
    FLocaleList.push_back(std::make_unique<TKSDBLocale>(this, l.ID, l.Name, l.ShortName));
}

bool TKSDBEngineManager::IsValidLocale(int32_t localeID) const { return KSDBLocaleAvailable(localeID); }

bool TKSDBEngineManager::IsValidLocaleConstant(const std::string& localeConstant) const {
  return std::any_of(FLocaleList.begin(), FLocaleList.end(),
                     [&](const auto& l) { return SameName(l->Name(), localeConstant); });
}

int32_t TKSDBEngineManager::ConvertLocaleConstantToID(const std::string& localeConstant) const {
  for (const auto& l : FLocaleList)
    if (SameName(l->Name(), localeConstant)) return l->ID();
  return 0;
}

std::string TKSDBEngineManager::ConvertIDToLocaleConstant(int32_t localeID) const {
  for (const auto& l : FLocaleList)
    if (l->ID() == localeID) return l->Name();
  return std::string();
}

void TKSDBEngineManager::GetLocaleNames(std::vector<std::pair<std::string, int32_t>>& list) const {
  list.clear();
  for (const auto& l : FLocaleList) list.emplace_back(l->Name(), l->ID());
}

const TKSDBLocaleCharMap& TKSDBEngineManager::GetLocaleCharMap(int32_t localeID) const {
  for (const auto& l : FLocaleList)
    if (l->ID() == localeID) return l->GetCharMap();
  if (!FLocaleList.empty()) return FLocaleList.front()->GetCharMap();
  // Before Initialize there is no list; byte order is all a caller can get.
  static TKSDBLocale* ansi = new TKSDBLocale(nullptr, 0, "ANSI Standard", "ANSI");
  return ansi->GetCharMap();
}

void TKSDBEngineManager::GetDefaultLocaleSettings(int32_t localeID,
                                                  TKSDBLocaleSettings& localeSettings) const {
  localeSettings = KSDBDefaultLocaleSettings(localeID);
}

void TKSDBEngineManager::GetLocaleSettings(TKSDBLocaleSettings& localeSettings) const {
  localeSettings = ProcessSettings();
}

void TKSDBEngineManager::SetLocaleSettings(const TKSDBLocaleSettings& newLocaleSettings) {
  ProcessSettings() = newLocaleSettings;
}

}  // namespace ksdb
