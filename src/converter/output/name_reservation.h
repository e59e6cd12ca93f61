#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <variant>

#include "converter/errors/app_error.h"
#include "converter/records/on_conflict.h"
#include "converter/paths/path_keys.h"

namespace korvane {

inline constexpr std::uint32_t kMaxNumberedVariants = 9999;

// Exclusive access to the process-wide set of reserved output keys. Hold it only briefly:
// every reservation and release in the process waits for it.
class NameRegistryLock {
 public:
  PathKeySet& keys() { return *keys_; }

 private:
  friend NameRegistryLock lock_name_registry();
  NameRegistryLock(std::unique_lock<std::mutex> lock, PathKeySet& keys) : lock_(std::move(lock)), keys_(&keys) {}
  std::unique_lock<std::mutex> lock_;
  PathKeySet* keys_;
};

NameRegistryLock lock_name_registry();

class ReservationOutcome;
struct OutputCandidate;

// One reserved output name. Holding the value holds its key in the name registry; the key
// goes back when the value is released or destroyed. Move-only: moving moves the
// reservation, and a moved-from value holds nothing.
class ReservedOutput {
 public:
  ReservedOutput() = default;
  ~ReservedOutput();
  ReservedOutput(ReservedOutput&& other) noexcept;
  ReservedOutput& operator=(ReservedOutput&& other) noexcept;
  ReservedOutput(const ReservedOutput&) = delete;
  ReservedOutput& operator=(const ReservedOutput&) = delete;

  bool holds() const { return holds_; }
  // The identity key of the output path.
  const std::string& key() const { return key_; }
  // The path to write.
  const std::filesystem::path& path() const { return path_; }
  // The path that was asked for (number 0 of the search).
  const std::filesystem::path& requested() const { return number_ == 0 ? path_ : requested_; }
  // 0 when path is the requested path, else the n of the numbered name.
  std::uint32_t number() const { return number_; }

 private:
  friend class ReservationOutcome;
  friend ReservationOutcome reserve_output_name(const std::filesystem::path&, std::uint32_t, OnConflict,
                                                const PathKeySet&, PathKeySet&, CanonicalFolderMemo&,
                                                OutputCandidate*);
  friend void release_reserved_output(ReservedOutput&& reserved);
  ReservedOutput(std::string key, std::filesystem::path path, std::filesystem::path requested, std::uint32_t number)
      : key_(std::move(key)), path_(std::move(path)), requested_(std::move(requested)), number_(number), holds_(true) {}
  void release();

  std::string key_;
  std::filesystem::path path_;
  std::filesystem::path requested_;  // kept only when it differs from path_ (number 1 on)
  std::uint32_t number_ = 0;
  bool holds_ = false;
};

// Gives the name back to the registry at once.
void release_reserved_output(ReservedOutput&& reserved);

// The name was taken and the policy is skip: "Output file already exists: {}".
struct ReservationSkipped {
  std::string message;
  std::filesystem::path existing;
};

// Reserved, skipped or failed.
class ReservationOutcome {
 public:
  ReservationOutcome(ReservedOutput reserved) : value_(std::move(reserved)) {}  // NOLINT
  ReservationOutcome(ReservationSkipped skipped) : value_(std::move(skipped)) {}  // NOLINT
  ReservationOutcome(AppError error) : value_(std::move(error)) {}  // NOLINT

  bool reserved() const { return value_.index() == 0; }
  bool skipped() const { return value_.index() == 1; }
  bool failed() const { return value_.index() == 2; }
  ReservedOutput& reservation() { return std::get<0>(value_); }
  ReservationSkipped& skip() { return std::get<1>(value_); }
  AppError& error() { return std::get<2>(value_); }

 private:
  std::variant<ReservedOutput, ReservationSkipped, AppError> value_;
};

// Finds and reserves an output name, holding the registry lock for the whole search.
// Candidates: the requested path (n = 0), then "<stem>-<n>.<ext>" beside it, n from `start`
// to 9999. A candidate is passed over when it is one of the sources, was claimed by this
// caller, is reserved anywhere in the process, or is a folder; something else already there
// is passed over under rename, ends the search as Skipped under skip (its key is claimed),
// and is taken under overwrite. The reserved key is added to `claimed` and the registry.
ReservationOutcome reserve_output_name(const std::filesystem::path& requested, std::uint32_t start, OnConflict policy,
                                       const PathKeySet& sources, PathKeySet& claimed);

// What one look at a candidate name finds: its identity key and what is at that path (links
// not followed). Taken without the registry lock, so a run can look at many requested names
// at once before it reserves them in order.
struct OutputCandidate {
  enum class Found : std::uint8_t { Nothing, Folder, Other };
  std::filesystem::path path;
  std::string key;
  Found found = Found::Nothing;
};
OutputCandidate examine_output_candidate(std::filesystem::path candidate, CanonicalFolderMemo& folders);

// The same search, resolving output folders through the caller's memo (a run that reserves
// many names resolves each folder once), and taking (moving out) the facts of the first
// candidate (number `start`) from `first` when the caller examined it already.
ReservationOutcome reserve_output_name(const std::filesystem::path& requested, std::uint32_t start, OnConflict policy,
                                       const PathKeySet& sources, PathKeySet& claimed, CanonicalFolderMemo& folders,
                                       OutputCandidate* first = nullptr);

// What one run's planning carries from one output to the next: the names it has claimed and
// the output folders it has resolved.
struct RunClaims {
  PathKeySet names;
  CanonicalFolderMemo folders;
};

// The candidate of number n (0: the requested path itself); "output" stands for a missing
// stem.
std::filesystem::path numbered_output_candidate(const std::filesystem::path& requested, std::uint32_t n);

}  // namespace korvane
