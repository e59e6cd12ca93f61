#include "converter/paths/key_text.h"

#include <unicode/ucasemap.h>

#include <memory>

namespace korvane {
namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// One case map per thread: ICU case maps are not safe for concurrent use.
UCaseMap* thread_case_map() {
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", 0, &status));
  }();
  return map.get();
}

}  // namespace

std::string lowercase_key_text(std::string_view utf8) {
  bool ascii = true;
  for (const char c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  std::string out(utf8);
  if (ascii) {
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
  }
  UCaseMap* map = thread_case_map();
  if (map == nullptr || utf8.size() > 0x3FFFFFFF) return out;
  // Lower-casing can grow a text (İ takes 2 bytes and gives 3), never beyond 3 times.
  std::string lowered(utf8.size() * 3 + 4, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = ucasemap_utf8ToLower(map, lowered.data(), static_cast<int32_t>(lowered.size()), utf8.data(),
                                              static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status) || length < 0) return out;
  lowered.resize(static_cast<std::size_t>(length));
  return lowered;
}

}  // namespace korvane
