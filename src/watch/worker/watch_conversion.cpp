/*
 * Takes files from the worker's queue and converts them into the output folder, one per call. Each
 * item's signature is checked again first, then the output folder, and only then is the file
 * converted. Every outcome goes three ways: into the ledger, so the unchanged file is not taken up
 * again, into the status counters and out as an event. While the output folder can't be reached
 * the item returns to the front of the queue and a retry time holds back further attempts.
 */
#include <sys/stat.h>

#include <cerrno>

#include "converter/output/file_kinds.h"
#include "converter/paths/path_normalize.h"
#include "converter/paths/path_parts.h"
#include "converter/paths/relative_path_key.h"
#include "converter/pipeline/convert_to_path.h"
#include "converter/pipeline/path_compare.h"
#include "text/utf8.h"
#include "watch/worker/watch_worker.h"

namespace korvane {
namespace {

// The output folder, the input's folder below the watched folder (so recursive watches
// mirror their sub-folders), the input's stem and the format's extension.
std::filesystem::path output_path_for(const WatchWorker& worker, const std::filesystem::path& input) {
  std::filesystem::path out = worker.output_dir;
  const std::vector<std::string_view> base = path_components(worker.watch_dir.native());
  const std::vector<std::string_view> parts = path_components(input.native());
  // Watching /w with output /o, the input /w/a/b.png adds "a" and lands in /o/a. An input directly
  // in /w, or one whose path does not start with the watched folder's names, adds nothing.
  if (parts.size() > base.size() + 1 && std::equal(base.begin(), base.end(), parts.begin())) {
    for (std::size_t i = base.size(); i + 1 < parts.size(); ++i) out /= std::string(parts[i]);
  }
  std::string name(path_file_stem(input).value_or(std::string_view{}));
  name += '.';
  name += output_format_text(worker.config.options.format);
  return out / name;
}

void send(WatchWorker& worker, const WatchEvent& event) {
  if (worker.events) worker.events(event);
}

void requeue_front(WatchWorker& worker, QueueItem item) {
  // The key set mirrors the queue, so putting an item back must restore its key too.
  worker.queued.insert(component_key(item.path));
  worker.queue.push_front(std::move(item));
}

}  // namespace

void report_watch_problem(WatchWorker& worker, const std::string& folder_text, const std::string& message) {
  // The status keeps the message even when no event sink is set. The error counter is left alone,
  // since no file failed.
  worker.status->set_last_error(message);
  send(worker, WatchEvent::failure(folder_text, message));
}

// Returns true once a file has been converted, skipped or failed, and false when the queue is
// empty or the output folder must be waited for. Vanished and changed files are passed over within
// the same call.
bool process_next_queued_file(WatchWorker& worker, MonoTime now) {
  for (;;) {
    if (worker.queue.empty()) return false;
    QueueItem item = std::move(worker.queue.front());
    worker.queue.pop_front();
    worker.queued.erase(component_key(item.path));

    const std::optional<FileSignature> signature = file_signature(item.path);
    if (!signature) continue;
    // The file changed after it was queued, so it goes back to the pending files instead of being
    // converted with an outdated signature.
    if (*signature != item.signature) {
      add_pending_file(worker, item.path, now);
      continue;
    }
    // Before the retry time the folder isn't touched at all. The item keeps its place at the
    // front.
    if (worker.output_retry && now < *worker.output_retry) {
      requeue_front(worker, std::move(item));
      return false;
    }
    std::error_code made;
    std::filesystem::create_directories(worker.output_dir, made);
    if (made && !std::filesystem::is_directory(worker.output_dir)) {
      worker.output_retry = now + worker.timings.output_retry;
      // Reported on the first failure only: later retries find the pause set and just move the
      // retry time on.
      if (worker.pause == WatchPause::None) {
        worker.pause = WatchPause::OutputUnreachable;
        worker.status->set_paused_reason(kOutputUnreachableText);
        report_watch_problem(worker, text::utf8_lossy(worker.output_dir.native()), kOutputUnreachableText);
      }
      requeue_front(worker, std::move(item));
      return false;
    }
    worker.output_retry.reset();
    // Lifts only the pause set here; an unreachable watched folder is cleared by the scan.
    if (worker.pause == WatchPause::OutputUnreachable) {
      worker.pause = WatchPause::None;
      worker.status->set_paused_reason(std::nullopt);
    }

    const std::string key = relative_path_key(worker.watch_dir, item.path);
    const std::string input_text = text::utf8_lossy(item.path.native());
    if (!has_supported_image_extension(item.path)) {
      // Recorded although nothing was converted, so the file is not reported again until its size
      // or time changes.
      record_ledger_entry(worker.ledger, key, item.signature.size, item.signature.mtime, std::nullopt);
      worker.status->skipped.fetch_add(1);
      send(worker, WatchEvent::skipped(input_text, kUnconvertibleTypeReason));
      return true;
    }

    const std::filesystem::path requested = output_path_for(worker, item.path);
    // A running conversion is never interrupted: stopping the watch waits for it.
    PathOutcome outcome = convert_to_path(item.path, requested, worker.config.options, worker.config.onConflict,
                                          [] { return false; });
    if (auto* converted = std::get_if<PathConverted>(&outcome)) {
      // The signature is the one checked before the conversion. If the input changes while it is
      // being converted, it no longer matches this entry and a later look picks it up.
      record_ledger_entry(worker.ledger, key, item.signature.size, item.signature.mtime, converted->finalPath);
      const std::string normalized = normalize_path_lenient(converted->finalPath);
      // An output written inside the watched folder is remembered, so the filter of a recursive
      // watch doesn't take it as a new input.
      if (normalized_text_is_inside(normalized, worker.normalized_watch_dir)) worker.own_outputs.insert(normalized);
      worker.status->processed.fetch_add(1);
      const ConversionResult& result = converted->result;
      // The sizes are unsigned, so a larger result would wrap around. Going from 700 to 500 bytes
      // saves 200, and from 500 to 700 counts as 0.
      const std::uint64_t saved = result.originalSize > result.newSize ? result.originalSize - result.newSize : 0;
      send(worker, WatchEvent::success(input_text, text::utf8_lossy(converted->finalPath.native()), saved));
    } else if (std::holds_alternative<PathSkipped>(outcome)) {
      record_ledger_entry(worker.ledger, key, item.signature.size, item.signature.mtime, std::nullopt);
      worker.status->skipped.fetch_add(1);
      send(worker, WatchEvent::skipped(input_text, kOutputExistsReason));
    } else {
      const AppError& error = std::get<PathFailed>(outcome).error;
      // A failed file is recorded as well, so it is tried again only after it changes.
      record_ledger_entry(worker.ledger, key, item.signature.size, item.signature.mtime, std::nullopt);
      worker.status->errors.fetch_add(1);
      const std::string text = error_chain_text(error);
      const std::optional<std::string_view> name = path_file_name(item.path);
      // The status text leads with the bare file name, while the event carries the whole path.
      worker.status->set_last_error((name ? text::utf8_lossy(*name) : input_text) + ": " + text);
      send(worker, WatchEvent::failure(input_text, text));
    }
    return true;
  }
}

}  // namespace korvane
