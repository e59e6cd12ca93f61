/*
 * Copies the notices text into a string the caller owns.
 */
#include "integration/notices/third_party_notices.h"

namespace korvane {

std::string third_party_notices() { return std::string(third_party_notices_text()); }

}  // namespace korvane
