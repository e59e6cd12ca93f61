/*
 * Keeps the state that commands and running conversions share: atomic flags for running, paused
 * and cancelled, and the last progress and last picture, each behind its own mutex. A run starts
 * by winning try_begin_conversion and finishes with end_conversion, which lets the next one in.
 */
#include "converter/state/converter_state.h"

#include <utility>

namespace korvane {

std::optional<ConversionProgress> ConverterState::last_progress() const {
  std::lock_guard lock(progress_mutex_);
  return last_progress_;
}

void ConverterState::store_last_progress(const ConversionProgress& progress) {
  std::lock_guard lock(progress_mutex_);
  last_progress_ = progress;
}

void ConverterState::clear_last_progress() {
  std::lock_guard lock(progress_mutex_);
  last_progress_.reset();
}

std::shared_ptr<const LoadedImage> ConverterState::last_loaded_image() const {
  std::lock_guard lock(image_mutex_);
  // The caller gets a reference of its own, so a picture replaced in the meantime stays alive
  // until the caller lets go.
  return last_loaded_image_;
}

void ConverterState::replace_last_loaded_image(std::shared_ptr<const LoadedImage> image) {
  std::shared_ptr<const LoadedImage> previous;
  {
    std::lock_guard lock(image_mutex_);
    previous = std::exchange(last_loaded_image_, std::move(image));
  }
  // The previous picture (possibly the last reference) is freed outside the lock.
}

bool try_begin_conversion(ConverterState& state) {
  bool expected = false;
  // Of two callers at once only one turns false into true. The other leaves before the resets
  // below, so a refused start cannot wipe the running conversion's pause or cancel request.
  if (!state.converting.compare_exchange_strong(expected, true)) return false;
  state.cancelRequested.store(false);
  state.paused.store(false);
  state.clear_last_progress();
  return true;
}

void end_conversion(ConverterState& state) {
  // Lowered before paused is cleared, so a request_pause that sets its flag after that reset finds
  // no run on its second look and takes the pause back.
  state.converting.store(false);
  state.cancelRequested.store(false);
  state.paused.store(false);
}

bool is_cancel_requested(const ConverterState& state) { return state.cancelRequested.load(); }

bool is_paused(const ConverterState& state) { return state.paused.load(); }

void request_pause(ConverterState& state) {
  if (!state.converting.load()) return;
  state.paused.store(true);
  // The run may have ended between the two loads: a pause must not outlive it.
  if (!state.converting.load()) state.paused.store(false);
}

void request_resume(ConverterState& state) { state.paused.store(false); }

void request_preview_cancel(ConverterState& state) { state.previewGeneration.fetch_add(1); }

// Bumps the preview generation in every case and raises the cancel flag only while a conversion
// runs. With two active previews and no conversion it returns true and leaves cancelRequested
// alone; with neither it returns false.
bool request_cancel(ConverterState& state) {
  state.previewGeneration.fetch_add(1);
  const std::uint64_t previews = state.activePreviews.load();
  if (state.converting.load()) {
    state.cancelRequested.store(true);
    return true;
  }
  return previews > 0;
}

std::optional<ConversionSlot> ConversionSlot::take(ConverterState& state) {
  if (!try_begin_conversion(state)) return std::nullopt;
  return ConversionSlot(state);
}

}  // namespace korvane
