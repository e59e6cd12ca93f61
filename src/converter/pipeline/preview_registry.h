#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "converter/errors/result.h"
#include "converter/runner/cancel_check.h"
#include "converter/runner/memory_gate.h"

namespace korvane {

class ConverterState;

// Previews arrive in bursts and only the newest one of a picture matters. The registry
// numbers the requests, remembers the newest request per picture, and lets one preview at a
// time load and convert (the slot).
class PreviewRegistry {
 public:
  PreviewRegistry() = default;
  PreviewRegistry(const PreviewRegistry&) = delete;
  PreviewRegistry& operator=(const PreviewRegistry&) = delete;

  // The newest request number per picture identity key, locked while the value lives. Held
  // only for one look-up or update, never while converting.
  class LatestRequests {
   public:
    std::unordered_map<std::string, std::uint64_t>& map() { return *map_; }

   private:
    friend class PreviewRegistry;
    LatestRequests(std::mutex& mutex, std::unordered_map<std::string, std::uint64_t>& map)
        : lock_(mutex), map_(&map) {}
    std::unique_lock<std::mutex> lock_;
    std::unordered_map<std::string, std::uint64_t>* map_;
  };

  // Holds the slot until it goes away: on every way out of the holder, a fault unwinding
  // through it included, the slot is free again.
  class SlotHold {
   public:
    SlotHold(SlotHold&&) noexcept = default;
    SlotHold& operator=(SlotHold&&) noexcept = default;

   private:
    friend class PreviewRegistry;
    explicit SlotHold(std::unique_lock<std::mutex> lock) : lock_(std::move(lock)) {}
    std::unique_lock<std::mutex> lock_;
  };

  LatestRequests lock_latest_requests() { return LatestRequests(latest_mutex_, latest_request_); }
  // The slot when it is free, without waiting; none when another preview holds it.
  std::optional<SlotHold> try_lock_slot();
  // The number of a new request: the counter's value before it is raised by one.
  std::uint64_t next_request_number() { return request_counter_.fetch_add(1); }

 private:
  std::mutex latest_mutex_;
  std::unordered_map<std::string, std::uint64_t> latest_request_;
  std::mutex slot_;
  std::atomic<std::uint64_t> request_counter_{0};
};

// The process-wide registry, created on first use and kept until exit.
PreviewRegistry& preview_registry();

// The registry's map of newest requests, locked.
PreviewRegistry::LatestRequests lock_preview_slot(PreviewRegistry& registry);
// The preview slot when it is free (acquired), none when busy.
std::optional<PreviewRegistry::SlotHold> try_lock_preview_slot(PreviewRegistry& registry);

// A preview's cancellation: true once the state's preview generation differs from the one
// taken when the preview started (a preview cancel or a conversion cancel came in).
bool preview_superseded(const ConverterState& state, std::uint64_t generation);
CancelCheck preview_cancel_check(const ConverterState& state, std::uint64_t generation);

// One preview request from registration to its end. Registering raises the state's running
// previews, takes the generation and the request number and records the number as the
// picture's newest. Going away releases the memory and the slot it holds, removes its entry
// when that still holds its number, and lowers the running previews, on every way out.
class PreviewRequest {
 public:
  // How long a request waiting for the slot sleeps between two looks.
  static constexpr std::chrono::milliseconds kSlotPollInterval{15};

  PreviewRequest(ConverterState& state, const std::filesystem::path& input,
                 PreviewRegistry& registry = preview_registry());
  ~PreviewRequest();
  PreviewRequest(const PreviewRequest&) = delete;
  PreviewRequest& operator=(const PreviewRequest&) = delete;

  // Waits for the slot. Cancelled when the generation moves or a newer request for the same
  // picture was registered meanwhile; ok with the slot held.
  Status wait_for_slot();
  // Reserves decode memory at the gate (the process-wide preview gate unless another is
  // given), giving up with Cancelled once the generation moves. Released when the request
  // ends.
  Status reserve_memory(std::uint64_t estimate, MemoryGate& gate = new_preview_memory_gate());

  bool superseded() const;
  CancelCheck cancel_check() const;
  std::uint64_t number() const { return number_; }
  std::uint64_t generation() const { return generation_; }
  bool holds_slot() const { return slot_.has_value(); }

 private:
  bool newer_request_registered();

  ConverterState& state_;
  PreviewRegistry& registry_;
  std::string key_;
  std::uint64_t generation_ = 0;
  std::uint64_t number_ = 0;
  // Released before the slot when the request ends (members go in reverse order).
  std::optional<PreviewRegistry::SlotHold> slot_;
  MemoryReservation memory_;
};

}  // namespace korvane
