/*
 * Picks output names that no other output in this process is using. A search builds numbered
 * candidates, looks at what is on disk, and checks each against the sources, the caller's claimed
 * set and the process-wide registry, under one lock from start to end. The winning key goes into
 * both sets and into a ReservedOutput, whose release takes it out of the registry only; the
 * claimed set keeps it. Nothing is created on disk here.
 */
#include "converter/output/name_reservation.h"

#include <sys/stat.h>

#include "converter/output/import_export.h"
#include "converter/paths/path_parts.h"

namespace korvane {
namespace {

// The mutex guards the keys; reach them only through lock_name_registry.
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
  // Without this the moved-from value's destructor would erase a key that the new owner still
  // relies on.
  other.holds_ = false;
}

ReservedOutput& ReservedOutput::operator=(ReservedOutput&& other) noexcept {
  if (this != &other) {
    // Must come before key_ is overwritten, or the old key could no longer be erased and would
    // stay reserved.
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
  // This early return must stay ahead of the lock. reserve_output_name destroys moved-from
  // reservations while it holds the registry mutex, which is not recursive, so locking here for an
  // empty value would hang. For the same reason, do not drop a held reservation while holding a
  // NameRegistryLock.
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
  // "photo.png" with n = 2 gives "photo-2.png" in the same folder.
  return numbered_variant_path(parts.stem.empty() ? std::string_view("output") : parts.stem, parts.extension,
                               requested, n);
}

ReservationOutcome reserve_output_name(const std::filesystem::path& requested, std::uint32_t start, OnConflict policy,
                                       const PathKeySet& sources, PathKeySet& claimed) {
  CanonicalFolderMemo folders;
  return reserve_output_name(requested, start, policy, sources, claimed, folders);
}

OutputCandidate examine_output_candidate(std::filesystem::path candidate, CanonicalFolderMemo& folders) {
  OutputCandidate examined;
  examined.key = path_identity_key(candidate, folders);
  struct stat st;
  // lstat looks at a link itself, so a link counts as Other even when it points to a folder or to
  // nothing. When lstat fails, found stays Nothing.
  if (::lstat(candidate.c_str(), &st) == 0) {
    examined.found = S_ISDIR(st.st_mode) ? OutputCandidate::Found::Folder : OutputCandidate::Found::Other;
  }
  examined.path = std::move(candidate);
  return examined;
}

namespace {

// Whether the candidate is one of the sources. Where nothing is, there is nothing to resolve:
// only the name itself can be a source.
bool is_source(const OutputCandidate& candidate, const PathKeySet& sources, CanonicalFolderMemo& folders) {
  if (candidate.found == OutputCandidate::Found::Nothing) return sources.contains(candidate.key);
  return path_set_contains(sources, candidate.path, candidate.key, folders);
}

}  // namespace

ReservationOutcome reserve_output_name(const std::filesystem::path& requested, std::uint32_t start, OnConflict policy,
                                       const PathKeySet& sources, PathKeySet& claimed, CanonicalFolderMemo& folders,
                                       OutputCandidate* first) {
  auto lock = lock_name_registry();
  PathKeySet& reserved = lock.keys();
  // A start above 9999 skips the loop and goes straight to the error. The bound also makes the
  // casts to 32 bits lossless.
  for (std::uint64_t n = start; n <= kMaxNumberedVariants; ++n) {
    // `first` must describe candidate number `start`; this is not checked. Its disk facts are used
    // as they were found, while the claims and the registry are read afresh below.
    OutputCandidate candidate =
        n == start && first != nullptr
            ? std::move(*first)
            : examine_output_candidate(numbered_output_candidate(requested, static_cast<std::uint32_t>(n)), folders);
    if (is_source(candidate, sources, folders)) continue;  // a source is never an output
    // Comes before the policy, so under Skip and Overwrite too a name held by another output leads
    // to the next number.
    if (claimed.contains(candidate.key) || reserved.contains(candidate.key)) continue;
    if (candidate.found == OutputCandidate::Found::Folder) continue;
    if (candidate.found == OutputCandidate::Found::Other) {
      if (policy == OnConflict::Rename) continue;
      if (policy == OnConflict::Skip) {
        // The claim makes a later request by this caller for the same name move on to the next
        // number. The registry is left alone, so other callers are not affected.
        claimed.insert(std::move(candidate.key));
        std::string message =
            fmt::format("Output file already exists: {}", path_plain_text(candidate.path.native()));
        return ReservationSkipped{std::move(message), std::move(candidate.path)};
      }
    }
    // Both sets get copies, because the reservation needs the key itself to erase it later.
    claimed.insert(candidate.key);
    reserved.insert(candidate.key);
    // The requested path is the reservation's own path for number 0: no second copy.
    return ReservedOutput(std::move(candidate.key), std::move(candidate.path),
                          n == 0 ? std::filesystem::path() : requested, static_cast<std::uint32_t>(n));
  }
  return error_from_format_args("Could not find a free file name for {} (tried {} numbered variants)",
                                path_plain_text(requested.native()), kMaxNumberedVariants);
}

}  // namespace korvane
