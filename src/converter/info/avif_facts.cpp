// The AVIF fast path: the container's header boxes in the first 256 KiB.
#include "converter/decode/avif/avif_header.h"
#include "converter/decode/file_reader.h"
#include "converter/info/picture_facts.h"

namespace korvane {

std::optional<PictureFacts> read_avif_facts(const std::filesystem::path& path) {
  const Result<ByteBlock> head = read_file_head(path, kAvifHeaderProbeBytes);
  if (!head.ok()) return std::nullopt;
  const std::optional<AvifHeaderInfo> header = read_avif_header(ByteSpan(head.value()));
  if (!header) return std::nullopt;
  PictureFacts facts{header->width, header->height, header->hasAlpha,
                     header->hasBitDepth ? header->bitDepth : std::uint8_t{8}};
  // A quarter turn either way shows the picture on its side.
  if (header->rotation % 2 == 1) std::swap(facts.width, facts.height);
  return facts;
}

}  // namespace korvane
