#include "converter/output/name_reservation.h"

#include <sys/stat.h>

#include "converter/output/import_export.h"
#include "converter/paths/path_parts.h"

namespace korvane {
namespace {

struct NameRegistry {
  std::mutex mutex;
  PathKeySet keys;
};

NameRegistry& registry() {
  static NameRegistry instance;
  return instance;
}

}  // namespace

NameRegistryLock lock_name_registry() {
  NameRegistry& r = registry();
  return NameRegistryLock(std::unique_lock<std::mutex>(r.mutex), r.keys);
}

ReservedOutput::~ReservedOutput() { release(); }

ReservedOutput::ReservedOutput(ReservedOutput&& other) noexcept
    : key_(std::move(other.key_)),
      path_(std::move(other.path_)),
      requested_(std::move(other.requested_)),
      number_(other.number_),
      holds_(other.holds_) {
  other.holds_ = false;
}

ReservedOutput& ReservedOutput::operator=(ReservedOutput&& other) noexcept {
  if (this != &other) {
    release();
    key_ = std::move(other.key_);
    path_ = std::move(other.path_);
    requested_ = std::move(other.requested_);
    number_ = other.number_;
    holds_ = other.holds_;
    other.holds_ = false;
  }
  return *this;
}

void ReservedOutput::release() {
  if (!holds_) return;
  holds_ = false;
  auto lock = lock_name_registry();
  lock.keys().erase(key_);
}

void release_reserved_output(ReservedOutput&& reserved) {
  ReservedOutput gone(std::move(reserved));
  gone.release();
}

std::filesystem::path numbered_output_candidate(const std::filesystem::path& requested, std::uint32_t n) {
  if (n == 0) return requested;
  const auto name = path_file_name(requested);
  const NameParts parts = name ? split_file_name(*name) : NameParts{"output", std::nullopt};
  return numbered_variant_path(parts.stem.empty() ? std::string_view("output") : parts.stem, parts.extension,
                               requested, n);
}

ReservationOutcome reserve_output_name(const std::filesystem::path& requested, std::uint32_t start, OnConflict policy,
                                       const PathKeySet& sources, PathKeySet& claimed) {
  auto lock = lock_name_registry();
  PathKeySet& reserved = lock.keys();
  for (std::uint64_t n = start; n <= kMaxNumberedVariants; ++n) {
    std::filesystem::path candidate = numbered_output_candidate(requested, static_cast<std::uint32_t>(n));
    std::string key = path_identity_key(candidate);
    if (path_set_contains(sources, candidate, key)) continue;  // a source is never an output
    if (claimed.contains(key) || reserved.contains(key)) continue;
    struct stat st;
    if (::lstat(candidate.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      if (policy == OnConflict::Rename) continue;
      if (policy == OnConflict::Skip) {
        claimed.insert(std::move(key));
        std::string message = fmt::format("Output file already exists: {}", path_plain_text(candidate.native()));
        return ReservationSkipped{std::move(message), std::move(candidate)};
      }
    }
    claimed.insert(key);
    reserved.insert(key);
    return ReservedOutput(std::move(key), std::move(candidate), requested, static_cast<std::uint32_t>(n));
  }
  return error_from_format_args("Could not find a free file name for {} (tried {} numbered variants)",
                                path_plain_text(requested.native()), kMaxNumberedVariants);
}

}  // namespace korvane
