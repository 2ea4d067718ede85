// Names of the process's surroundings: directories, computer, process and
// thread, and new GUIDs.

#include <sched.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>

#include <unicode/locid.h>

#include "engine/storage/ksdbcn/locale_ids.h"
#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/os_internal.h"
#include "platform/runtime/encoding.h"

namespace ksdb {

// getcwd reports a path longer than the buffer as ERANGE, so the buffer doubles until the path
// fits. Any other error goes to Fail, and the result is empty.
std::string KSDBGetCurrentDir() {
  std::string buffer(PATH_MAX, '\0');
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) {
      osimpl::Fail(errno);
      return std::string();
    }
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return ks::Utf8ToWin1252Lossy(buffer);
}

std::string KSDBGetTempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = (tmp && *tmp) ? tmp : "/tmp";
  // dir is not empty here, because an unset or empty TMPDIR has become "/tmp", so back() is valid.
  // The closing slash lets a file name be appended directly.
  if (dir.back() != '/') dir += '/';
  return ks::Utf8ToWin1252Lossy(dir);
}

std::string KSDBGetComputerName() {
  // gethostname is offered one byte less than the array, since it need not terminate a name it had
  // to cut; the zeroed last byte does that.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) {
    osimpl::Fail(errno);
    return std::string();
  }
  std::string result = ks::Utf8ToWin1252Lossy(name);
  // Cut after the conversion, when each character is one byte; cutting the UTF-8 name could split
  // a character.
  if (result.size() > 15) result.resize(15);
  return result;
}

int32_t KSDBGetProcessID() { return static_cast<int32_t>(::getpid()); }

int32_t KSDBGetThreadID() { return static_cast<int32_t>(::gettid()); }

// Thread 4711 gets "4711_". A thread gets the same stem on each call, so the stem alone does not
// tell two of its names apart.
std::string KSDBTempNameStem() { return std::to_string(KSDBGetThreadID()) + '_'; }

void KSDBYield() { ::sched_yield(); }

bool KSDBIsValidLocale(uint32_t LCID) {
  if (LCID == 0) return false;
  const TKSDBLocaleIdentifier* id = KSDBFindLocaleIdentifier(static_cast<int32_t>(LCID));
  if (!id) return false;
  // A language that no locale of the ICU data names is not installed.
  static const std::set<std::string> languages = [] {
    std::set<std::string> found;
    int32_t count = 0;
    const icu::Locale* available = icu::Locale::getAvailableLocales(count);
    for (int32_t i = 0; i < count; ++i) found.insert(available[i].getLanguage());
    return found;
  }();
  // Only the language is looked up in the set, so a region that ICU lacks does not make the locale
  // invalid.
  icu::Locale locale = icu::Locale::createFromName(id->ICUName);
  return !locale.isBogus() && languages.count(locale.getLanguage()) != 0;
}

std::string KSDBCreateGUIDStr() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (errno != EINTR) {
      // No kernel randomness: the C++ library's source still gives a unique
      // enough identifier.
      std::random_device device;
      // Fills all 16 bytes afresh, including those getrandom had already delivered.
      for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
      break;
    }
  }
  // Byte 6 opens the third group, which therefore starts with 4: 0xAB becomes 0x4B.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the standard variant
  // 32 hex digits, 4 hyphens, 2 braces and the terminator make 39.
  char text[39];
  std::snprintf(text, sizeof text,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

}  // namespace ksdb
