/*
 * Lets a newer preview displace older ones while previews take turns on a single slot. A request
 * registers its number under its input's key, polls for the slot, reserves memory and gives
 * everything back when destroyed. It is stale once the shared generation moves on, or once a later
 * request for the same input overwrites its number.
 */
#include "converter/pipeline/preview_registry.h"

#include <thread>
#include <utility>

#include "converter/paths/path_keys.h"
#include "converter/state/converter_state.h"

namespace korvane {

std::optional<PreviewRegistry::SlotHold> PreviewRegistry::try_lock_slot() {
  std::unique_lock<std::mutex> lock(slot_, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  return SlotHold(std::move(lock));
}

PreviewRegistry& preview_registry() {
  static PreviewRegistry registry;
  return registry;
}

PreviewRegistry::LatestRequests lock_preview_slot(PreviewRegistry& registry) { return registry.lock_latest_requests(); }

std::optional<PreviewRegistry::SlotHold> try_lock_preview_slot(PreviewRegistry& registry) {
  return registry.try_lock_slot();
}

bool preview_superseded(const ConverterState& state, std::uint64_t generation) {
  return state.previewGeneration.load() != generation;
}

CancelCheck preview_cancel_check(const ConverterState& state, std::uint64_t generation) {
  // The state is captured by reference and must outlive the returned check; the generation is a
  // copy, fixed for comparison.
  return [&state, generation] { return preview_superseded(state, generation); };
}

PreviewRequest::PreviewRequest(ConverterState& state, const std::filesystem::path& input, PreviewRegistry& registry)
    : state_(state), registry_(registry), key_(path_identity_key(input)) {
  state_.activePreviews.fetch_add(1);
  generation_ = state_.previewGeneration.load();
  number_ = registry_.next_request_number();
  try {
    auto latest = registry_.lock_latest_requests();
    // Overwriting an earlier number for this input is what tells the earlier request to stop
    // waiting.
    latest.map()[key_] = number_;
  } catch (...) {
    // A constructor that throws gets no destructor call, so the count raised above must be lowered
    // here.
    state_.activePreviews.fetch_sub(1);
    throw;
  }
}

PreviewRequest::~PreviewRequest() {
  // Memory and slot go back before the active count drops, so a request no longer counted holds
  // neither.
  memory_.release();
  slot_.reset();
  {
    auto latest = registry_.lock_latest_requests();
    auto entry = latest.map().find(key_);
    // Only its own number is erased: if request 5 ends after request 7 registered the same input,
    // the entry holds 7 and stays.
    if (entry != latest.map().end() && entry->second == number_) latest.map().erase(entry);
  }
  state_.activePreviews.fetch_sub(1);
}

bool PreviewRequest::superseded() const { return preview_superseded(state_, generation_); }

CancelCheck PreviewRequest::cancel_check() const { return preview_cancel_check(state_, generation_); }

bool PreviewRequest::newer_request_registered() {
  auto latest = registry_.lock_latest_requests();
  const auto entry = latest.map().find(key_);
  // An absent entry does not stop the request.
  return entry != latest.map().end() && entry->second != number_;
}

Status PreviewRequest::wait_for_slot() {
  if (slot_) return {};
  for (;;) {
    // Tested before every attempt, so a stale request leaves without taking the slot.
    if (superseded() || newer_request_registered()) return error_cancelled();
    slot_ = registry_.try_lock_slot();
    if (slot_) break;
    std::this_thread::sleep_for(kSlotPollInterval);
  }
  if (superseded()) return error_cancelled();
  return {};
}

Status PreviewRequest::reserve_memory(std::uint64_t estimate, MemoryGate& gate) {
  // An earlier reservation is returned first, so the request never waits for memory it holds
  // itself.
  memory_.release();
  if (!korvane::reserve_memory(gate, estimate, [this] { return superseded(); })) return error_cancelled();
  // Ownership is taken before the last stale check, so a cancelled request still returns the
  // memory through this member.
  memory_ = MemoryReservation(gate, estimate);
  if (superseded()) return error_cancelled();
  return {};
}

}  // namespace korvane
