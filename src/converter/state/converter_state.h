#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "converter/runner/conversion_progress.h"

namespace korvane {

// A decoded input shared read-only by the commands that use it, with its file stamp.
struct LoadedImage;

// The state that every conversion command and worker shares, created once at start-up and
// kept until the application exits. Flags and counters are atomics (sequentially
// consistent); the last progress and the last picture each sit behind their own mutex, and
// neither mutex is held while another lock is taken.
class ConverterState {
 public:
  ConverterState() = default;
  ConverterState(const ConverterState&) = delete;
  ConverterState& operator=(const ConverterState&) = delete;

  // The one-run conversion slot and the requests addressed to the run that holds it.
  std::atomic<bool> converting{false};
  std::atomic<bool> cancelRequested{false};
  std::atomic<bool> paused{false};

  // Raised by every preview cancel and conversion cancel; a preview compares it with the
  // value it took at its start.
  std::atomic<std::uint64_t> previewGeneration{0};
  // Running preview conversions.
  std::atomic<std::uint64_t> activePreviews{0};

  // Totals of this application run.
  std::atomic<std::uint64_t> sessionBytesSaved{0};
  std::atomic<std::uint64_t> sessionFilesConverted{0};

  // The last batch progress payload; empty until a batch reports, emptied by each claim.
  std::optional<ConversionProgress> last_progress() const;
  void store_last_progress(const ConversionProgress& progress);
  void clear_last_progress();

  // The last-picture slot: empty at first, replaced by the input loader, never emptied.
  std::shared_ptr<const LoadedImage> last_loaded_image() const;
  void replace_last_loaded_image(std::shared_ptr<const LoadedImage> image);

 private:
  mutable std::mutex progress_mutex_;
  std::optional<ConversionProgress> last_progress_;
  mutable std::mutex image_mutex_;
  std::shared_ptr<const LoadedImage> last_loaded_image_;
};

// Takes the conversion slot: false (nothing changed) when another run holds it; otherwise
// clears the cancel and pause requests and the last progress, and answers true.
bool try_begin_conversion(ConverterState& state);
// Gives the slot back: clears `converting`, then `cancelRequested`, then `paused`.
void end_conversion(ConverterState& state);

// The checks handed to the pipeline and the runner: they only read the flags.
bool is_cancel_requested(const ConverterState& state);
bool is_paused(const ConverterState& state);

// The state changes behind the pause, resume and cancel commands.
// Pauses the running conversion; does nothing while no conversion holds the slot, and takes
// the pause back when the conversion ended meanwhile.
void request_pause(ConverterState& state);
void request_resume(ConverterState& state);
// Stops every running preview.
void request_preview_cancel(ConverterState& state);
// Stops every running preview and asks the running conversion to stop. Answers false when
// there was nothing to cancel (no conversion and no preview running).
bool request_cancel(ConverterState& state);

// Holds the conversion slot for one run and gives it back on every way out.
class ConversionSlot {
 public:
  // An engaged slot when `try_begin_conversion` succeeded.
  static std::optional<ConversionSlot> take(ConverterState& state);
  ConversionSlot(ConversionSlot&& other) noexcept : state_(other.state_) { other.state_ = nullptr; }
  ConversionSlot& operator=(ConversionSlot&&) = delete;
  ConversionSlot(const ConversionSlot&) = delete;
  ConversionSlot& operator=(const ConversionSlot&) = delete;
  ~ConversionSlot() {
    if (state_ != nullptr) end_conversion(*state_);
  }

 private:
  explicit ConversionSlot(ConverterState& state) : state_(&state) {}
  ConverterState* state_;
};

}  // namespace korvane
