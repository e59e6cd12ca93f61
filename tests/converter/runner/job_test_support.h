#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "converter/runner/batch_job.h"
#include "converter/output/name_reservation.h"
#include "converter/runner/multisize_job.h"
#include "support/test_support.h"
#include "text/utf8.h"

namespace korvane::test {

// A real reservation of an output name (the registry is process-wide).
inline ReservedOutput reserve(const std::filesystem::path& path) {
  PathKeySet sources;
  PathKeySet claimed;
  ReservationOutcome outcome = reserve_output_name(path, 0, OnConflict::Rename, sources, claimed);
  if (!outcome.reserved()) throw std::runtime_error("no reservation for the test");
  return std::move(outcome.reservation());
}

// Whether a name is free in the registry again (reserving it gives the name itself).
inline bool name_is_free(const std::filesystem::path& path) {
  PathKeySet sources;
  PathKeySet claimed;
  ReservationOutcome outcome = reserve_output_name(path, 0, OnConflict::Overwrite, sources, claimed);
  return outcome.reserved() && outcome.reservation().number() == 0;
}

// How the fake conversion treats one input (chosen by the input's file name).
enum class Fake { Convert, Damaged, WrongSize, OutputIsSource, Skip, Fail, Cancel, Throw, ThrowUnknown };

// Stands in for the one-file conversion: writes a small output file at the reserved path
// and answers as told; can hold every conversion until the test opens it.
class FakeConversion {
 public:
  std::map<std::string, Fake> behaviour;  // by file name; Convert when absent
  std::uint64_t original_size = 1000;
  std::uint64_t new_size = 600;

  ConvertFileFn fn() {
    return [this](const std::filesystem::path& input, ReservedOutput& output, const ConversionOptions&, OnConflict,
                  const PathKeySet&, const CancelCheck& cancel, std::uint64_t jobs_in_flight) {
      {
        std::lock_guard lock(mutex_);
        jobs_in_flight_.push_back(jobs_in_flight);
      }
      return convert(input, output, cancel);
    };
  }

  FileOutcome convert(const std::filesystem::path& input, ReservedOutput& output, const CancelCheck& cancel) {
    {
      std::unique_lock lock(mutex_);
      ++running_;
      max_running_ = std::max(max_running_, running_);
      inputs_.push_back(input);
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_; });
    }
    struct Leave {
      FakeConversion* self;
      ~Leave() {
        std::lock_guard lock(self->mutex_);
        --self->running_;
      }
    } leave{this};
    if (cancel && cancel()) return FileFailed{AppError::cancelled()};
    const auto found = behaviour.find(input.filename().string());
    const Fake how = found == behaviour.end() ? Fake::Convert : found->second;
    switch (how) {
      case Fake::Skip: return FileSkipped{"Output file already exists: " + output.path().string()};
      case Fake::Fail: return FileFailed{AppError::message("Failed to decode image")};
      case Fake::Cancel: return FileFailed{AppError::cancelled().with_context("Stopped")};
      case Fake::Throw: throw std::runtime_error("index out of range");
      case Fake::ThrowUnknown: throw 7;
      default: break;
    }
    ConversionResult result;
    // Results carry paths as text, like the records the page receives.
    result.inputPath = text::utf8_lossy(input.native());
    result.outputPath = text::utf8_lossy(how == Fake::OutputIsSource ? input.native() : output.path().native());
    result.originalSize = original_size;
    result.newSize = how == Fake::OutputIsSource ? std::filesystem::file_size(input) : new_size;
    if (how != Fake::OutputIsSource) {
      write_file_text(output.path(), std::string(how == Fake::WrongSize ? new_size + 1 : new_size, 'x'));
    }
    if (how == Fake::Damaged) result.warnings.push_back(kDamagedSourceWarningText);
    return FileConverted{std::move(result)};
  }

  // Holds every conversion at its start until `open()`.
  void hold() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // Waits until `count` conversions have started.
  bool wait_for_started(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return inputs_.size() >= count; });
  }
  std::vector<std::filesystem::path> inputs() {
    std::lock_guard lock(mutex_);
    return inputs_;
  }
  int max_running() {
    std::lock_guard lock(mutex_);
    return max_running_;
  }
  // What each conversion was told of the jobs in flight, in the order they were called.
  std::vector<std::uint64_t> jobs_in_flight() {
    std::lock_guard lock(mutex_);
    return jobs_in_flight_;
  }

  static constexpr const char* kDamagedSourceWarningText =
      "The original file looks damaged (it ends before the picture does), so part of the result may be grey or "
      "missing";

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  int running_ = 0;
  int max_running_ = 0;
  std::vector<std::filesystem::path> inputs_;
  std::vector<std::uint64_t> jobs_in_flight_;
};

// Records what the Trash was asked to take and removes it.
class FakeTrashCan {
 public:
  std::string refuse_with;  // non-empty: the service fails with this text

  TrashFn fn() {
    return [this](const std::filesystem::path& path) {
      std::lock_guard lock(mutex_);
      asked_.push_back(path);
      if (!refuse_with.empty()) return platform::Outcome::failure(refuse_with);
      std::filesystem::remove(path);
      return platform::Outcome::success();
    };
  }
  std::vector<std::filesystem::path> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::filesystem::path> asked_;
};

// Collects progress payloads and lets a test wait for one with a given status.
class ProgressLog {
 public:
  ProgressSink sink() {
    return [this](ConversionProgress p) {
      {
        std::lock_guard lock(mutex_);
        payloads_.push_back(std::move(p));
      }
      changed_.notify_all();
    };
  }
  std::vector<ConversionProgress> payloads() {
    std::lock_guard lock(mutex_);
    return payloads_;
  }
  bool wait_for_status(const std::string& status, std::size_t count = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      std::size_t seen = 0;
      for (const auto& p : payloads_) seen += p.status == status ? 1 : 0;
      return seen >= count;
    });
  }
  std::size_t count(const std::string& status) {
    std::lock_guard lock(mutex_);
    std::size_t seen = 0;
    for (const auto& p : payloads_) seen += p.status == status ? 1 : 0;
    return seen;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ConversionProgress> payloads_;
};

}  // namespace korvane::test
