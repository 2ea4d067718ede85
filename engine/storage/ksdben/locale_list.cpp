// The engine manager's locale list and its process-wide format settings.
#include <algorithm>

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

}  // namespace

void TKSDBEngineManager::PopulateLocales() {
  FLocaleList.clear();
  std::vector<std::unique_ptr<TKSDBLocale>> found;
  for (const TKSDBLocaleIdentifier& id : KSDBLocaleIdentifiers()) {
    if (!KSDBLocaleAvailable(id.ID)) continue;
    std::string name = KSDBLocaleDisplayName(id.ID);
    if (name.empty() || id.ShortName[0] == '\0') continue;
    found.push_back(std::make_unique<TKSDBLocale>(this, id.ID, name, id.ShortName));
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return KSDBLocaleCollate(KSDB_LOCALE_ENGLISH_US, a->Name(), b->Name(), false) < 0;
  });
  FLocaleList.push_back(std::make_unique<TKSDBLocale>(this, 0, "ANSI Standard", "ANSI"));
  for (auto& l : found) FLocaleList.push_back(std::move(l));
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
