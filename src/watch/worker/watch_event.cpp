/*
 * Writes one event as a JSON object: the kind first, then only the fields that belong to that
 * kind, so a reader must look at the kind before the rest.
 */
#include "watch/worker/watch_event.h"

#include "json/writer.h"

namespace korvane {

std::string watch_event_json(const WatchEvent& event) {
  json::Writer w;
  w.begin_object();
  w.key("kind");
  switch (event.kind) {
    case WatchEvent::Kind::Success:
      w.string("success");
      w.key("inputPath");
      w.string(event.inputPath);
      w.key("outputPath");
      w.string(event.outputPath);
      w.key("bytesSaved");
      w.u64(event.bytesSaved);
      break;
    case WatchEvent::Kind::Error:
      // The word "error" serves twice here, as the kind and as the key of the message text.
      w.string("error");
      w.key("inputPath");
      w.string(event.inputPath);
      w.key("error");
      w.string(event.error);
      break;
    case WatchEvent::Kind::Skipped:
      w.string("skipped");
      w.key("inputPath");
      w.string(event.inputPath);
      w.key("reason");
      w.string(event.reason);
      break;
  }
  w.end_object();
  return w.take();
}

}  // namespace korvane
