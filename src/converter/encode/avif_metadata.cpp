#include "converter/encode/avif_metadata.h"

namespace korvane {

EncodedOutput add_avif_metadata(std::vector<std::uint8_t> file, std::optional<ByteView>,
                                std::optional<ByteView>, std::optional<ByteView>) {
  return EncodedOutput{std::move(file)};
}

}  // namespace korvane
