#pragma once

#include <string>
#include <string_view>

namespace korvane {

// The open-source notices of this build, made by scripts/notices/make-notices from
// packaging/notices/components.list (the Debian packages whose shared libraries the program
// uses, with their versions and copyright files) and the page's npm packages: a title, the
// native libraries and how each is shipped, the package lists with their counts, and the
// licence texts, each text once under the packages it applies to.
std::string_view third_party_notices_text();

// A copy of the text, as the command get_third_party_notices replies with.
std::string third_party_notices();

}  // namespace korvane
