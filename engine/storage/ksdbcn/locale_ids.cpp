/*
 * Holds a constant table of locale entries sorted by identifier and finds entries in it by binary
 * search. The order is checked while compiling, which is what lets the lookup rely on it. Callers
 * get either a view of the whole table or a pointer to one entry; both refer to the same static
 * array, so nothing is copied or has to be released.
 */
#include "engine/storage/ksdbcn/locale_ids.h"

#include <algorithm>

namespace ksdb {

namespace {

// Rows follow the numeric value of the whole identifier, not the language: the low ten bits of a
// Windows identifier name the language and the bits above them the variant, so de_DE (0x0407) and
// de_CH (0x0807) stand far apart. A new row must go in at its numeric place. The phone-book row
// comes last because 0x10407, which is 0x0407 with 1 in the upper sixteen bits, exceeds every
// sixteen-bit identifier.
constexpr TKSDBLocaleIdentifier kLocales[] = {
    {0x0401, "ar_SA", "ARA"},
    {0x0402, "bg_BG", "BGR"},
    {0x0403, "ca_ES", "CAT"},
    {0x0404, "zh_TW", "CHT"},
    {0x0405, "cs_CZ", "CSY"},
    {0x0406, "da_DK", "DAN"},
    {0x0407, "de_DE", "DEU"},
    {0x0408, "el_GR", "ELL"},
    {0x0409, "en_US", "ENU"},
    {0x040A, "es_ES@collation=traditional", "ESP"},
    {0x040B, "fi_FI", "FIN"},
    {0x040C, "fr_FR", "FRA"},
    {0x040D, "he_IL", "HEB"},
    {0x040E, "hu_HU", "HUN"},
    {0x040F, "is_IS", "ISL"},
    {0x0410, "it_IT", "ITA"},
    {0x0411, "ja_JP", "JPN"},
    {0x0412, "ko_KR", "KOR"},
    {0x0413, "nl_NL", "NLD"},
    {0x0414, "nb_NO", "NOR"},
    {0x0415, "pl_PL", "PLK"},
    {0x0416, "pt_BR", "PTB"},
    {0x0418, "ro_RO", "ROM"},
    {0x0419, "ru_RU", "RUS"},
    {0x041A, "hr_HR", "HRV"},
    {0x041B, "sk_SK", "SKY"},
    {0x041C, "sq_AL", "SQI"},
    {0x041D, "sv_SE", "SVE"},
    {0x041E, "th_TH", "THA"},
    {0x041F, "tr_TR", "TRK"},
    {0x0420, "ur_PK", "URD"},
    {0x0421, "id_ID", "IND"},
    {0x0422, "uk_UA", "UKR"},
    {0x0423, "be_BY", "BEL"},
    {0x0424, "sl_SI", "SLV"},
    {0x0425, "et_EE", "ETI"},
    {0x0426, "lv_LV", "LVI"},
    {0x0427, "lt_LT", "LTH"},
    {0x0429, "fa_IR", "FAR"},
    {0x042A, "vi_VN", "VIT"},
    {0x042B, "hy_AM", "HYE"},
    {0x042D, "eu_ES", "EUQ"},
    {0x042F, "mk_MK", "MKI"},
    {0x0436, "af_ZA", "AFK"},
    {0x0437, "ka_GE", "KAT"},
    {0x0438, "fo_FO", "FOS"},
    {0x0439, "hi_IN", "HIN"},
    {0x043E, "ms_MY", "MSL"},
    {0x043F, "kk_KZ", "KKZ"},
    {0x0440, "ky_KG", "KYR"},
    {0x0441, "sw_KE", "SWK"},
    {0x0445, "bn_IN", "BNG"},
    {0x0446, "pa_IN", "PAN"},
    {0x0447, "gu_IN", "GUJ"},
    {0x0449, "ta_IN", "TAM"},
    {0x044A, "te_IN", "TEL"},
    {0x044B, "kn_IN", "KDI"},
    {0x044E, "mr_IN", "MAR"},
    {0x0452, "cy_GB", "CYM"},
    {0x0456, "gl_ES", "GLC"},
    {0x0801, "ar_IQ", "ARI"},
    {0x0804, "zh_CN", "CHS"},
    {0x0807, "de_CH", "DES"},
    {0x0809, "en_GB", "ENG"},
    {0x080A, "es_MX", "ESM"},
    {0x080C, "fr_BE", "FRB"},
    {0x0810, "it_CH", "ITS"},
    {0x0813, "nl_BE", "NLB"},
    {0x0814, "nn_NO", "NON"},
    {0x0816, "pt_PT", "PTG"},
    {0x081A, "sr_Latn_RS", "SRL"},
    {0x081D, "sv_FI", "SVF"},
    {0x083C, "ga_IE", "IRE"},
    {0x0C01, "ar_EG", "ARE"},
    {0x0C04, "zh_HK", "ZHH"},
    {0x0C07, "de_AT", "DEA"},
    {0x0C09, "en_AU", "ENA"},
    {0x0C0A, "es_ES", "ESN"},
    {0x0C0C, "fr_CA", "FRC"},
    {0x0C1A, "sr_Cyrl_RS", "SRB"},
    {0x1004, "zh_SG", "ZHI"},
    {0x1007, "de_LU", "DEL"},
    {0x1009, "en_CA", "ENC"},
    {0x100A, "es_GT", "ESG"},
    {0x100C, "fr_CH", "FRS"},
    {0x1404, "zh_MO", "ZHM"},
    {0x1409, "en_NZ", "ENZ"},
    {0x140A, "es_CR", "ESC"},
    {0x140C, "fr_LU", "FRL"},
    {0x1809, "en_IE", "ENI"},
    {0x180A, "es_PA", "ESA"},
    {0x1C09, "en_ZA", "ENS"},
    {0x1C0A, "es_DO", "ESD"},
    {0x2009, "en_JM", "ENJ"},
    {0x200A, "es_VE", "ESV"},
    {0x240A, "es_CO", "ESO"},
    {0x2809, "en_BZ", "ENL"},
    {0x280A, "es_PE", "ESR"},
    {0x2C09, "en_TT", "ENT"},
    {0x2C0A, "es_AR", "ESS"},
    {0x300A, "es_EC", "ESF"},
    {0x3409, "en_PH", "ENP"},
    {0x340A, "es_CL", "ESL"},
    {0x380A, "es_UY", "ESY"},
    {0x3C0A, "es_PY", "ESZ"},
    {0x4009, "en_IN", "ENN"},
    {0x400A, "es_BO", "ESB"},
    {0x440A, "es_SV", "ESE"},
    {0x4809, "en_SG", "ENE"},
    {0x480A, "es_HN", "ESH"},
    {0x4C0A, "es_NI", "ESI"},
    {0x500A, "es_PR", "ESU"},
    {0x540A, "es_US", "EST"},
    {KSDB_LOCALE_GERMAN_PHONEBOOK, "de_DE@collation=phonebook", "DEP"},
};

constexpr bool Ascending() {
  // Starts at 1 because each row is compared with the one before it. The test is >=, so a repeated
  // identifier fails as well as a misplaced one.
  for (size_t i = 1; i < std::size(kLocales); ++i)
    if (kLocales[i - 1].ID >= kLocales[i].ID) return false;
  return true;
}
static_assert(Ascending(), "locale table must ascend by identifier");

}  // namespace

std::span<const TKSDBLocaleIdentifier> KSDBLocaleIdentifiers() { return kLocales; }

const TKSDBLocaleIdentifier* KSDBFindLocaleIdentifier(int32_t id) {
  // Finds the first row whose identifier is not below the wanted one, which need not be a match:
  // 0x0417 has no row, so the search stops at 0x0418.
  auto it = std::lower_bound(std::begin(kLocales), std::end(kLocales), id,
                             [](const TKSDBLocaleIdentifier& e, int32_t v) { return e.ID < v; });
  // The end test has to come first, since an identifier above 0x10407 yields the end position,
  // which must not be dereferenced. The equality test then turns near misses into nullptr; 0 lands
  // on the first row, 0x0401, and is rejected here.
  return it != std::end(kLocales) && it->ID == id ? it : nullptr;
}

}  // namespace ksdb
