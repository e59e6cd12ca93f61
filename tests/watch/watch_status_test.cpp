/*
 * Fixes the JSON text sent for a watch's status and for its events. A status is put together from
 * the configuration, the live values in SharedWatchStatus and the restored flag, then written out
 * as text. Most checks compare whole strings, so a change in key order, null handling or escaping
 * fails them.
 */
#include "watch/state/watch_status.h"

#include <date/tz.h>
#include <gtest/gtest.h>

#include "watch/worker/watch_event.h"

namespace korvane {
namespace {

TEST(WatchStatusJson, KeysInOrderWithNullsAndOffsets) {
  WatchConfig config;
  // The blanks at both ends must survive untrimmed, and the inner quotes must come out escaped.
  config.watchDir = " /in\"quoted\" ";
  config.outputDir = "/out";
  config.recursive = true;
  config.onConflict = OnConflict::Skip;
  config.options.format = OutputFormat::Webp;
  config.options.quality = 72;
  config.schedule = WatchSchedule::daily("07:05");
  // Left untouched for the first check, which shows the starting values: counters at zero, not
  // paused, and null for the reason, the next run and the last error.
  SharedWatchStatus shared;
  EXPECT_EQ(watch_status_json(make_watch_status(config, shared, true)),
            R"({"watchDir":" /in\"quoted\" ","outputDir":"/out","recursive":true,"onConflict":"skip",)"
            R"("processExisting":false,"processedCount":0,"errorCount":0,"skippedCount":0,"pendingCount":0,)"
            R"("restored":true,"paused":false,"pausedReason":null,"format":"webp","quality":72,)"
            R"("schedule":{"kind":"daily","time":"07:05"},"nextRunAt":null,"lastError":null})");

  shared.processed = 3;
  shared.errors = 2;
  shared.skipped = 1;
  shared.pending = 7;
  // No separate paused flag is set here: the status reports paused because a reason is present,
  // and clearing the reason below ends the pause.
  shared.set_paused_reason("gone");
  shared.set_last_error("x.heic: broken");
  const LocalZone berlin(date::locate_zone("Europe/Berlin"));
  // 1748793600 seconds is 16:00 UTC on 1 June 2025. Berlin is on summer time then, so the text
  // reads 18:00 with the offset +02:00.
  shared.set_next_run(berlin.at(SysNanos{std::chrono::seconds{1748793600}}));
  // The schedule object changes shape with its kind: an interval carries minutes, a daily schedule
  // carries a time, and a live one carries the kind alone.
  config.schedule = WatchSchedule::interval(15);
  config.processExisting = true;
  EXPECT_EQ(watch_status_json(make_watch_status(config, shared, false)),
            R"({"watchDir":" /in\"quoted\" ","outputDir":"/out","recursive":true,"onConflict":"skip",)"
            R"("processExisting":true,"processedCount":3,"errorCount":2,"skippedCount":1,"pendingCount":7,)"
            R"("restored":false,"paused":true,"pausedReason":"gone","format":"webp","quality":72,)"
            R"("schedule":{"kind":"interval","minutes":15},"nextRunAt":"2025-06-01T18:00:00+02:00",)"
            R"("lastError":"x.heic: broken"})");
  shared.set_paused_reason(std::nullopt);
  const WatchStatus resumed = make_watch_status(config, shared, false);
  EXPECT_FALSE(resumed.paused);
  EXPECT_EQ(resumed.pausedReason, std::nullopt);
  config.schedule = WatchSchedule::live();
  EXPECT_NE(watch_status_json(make_watch_status(config, shared, false)).find(R"("schedule":{"kind":"live"})"),
            std::string::npos);
}

// Keys differ by kind: a success has the output path and the bytes saved, a failure has its text
// under error, and a skipped file has it under reason.
TEST(WatchEventJson, ThreeKinds) {
  EXPECT_EQ(watch_event_json(WatchEvent::success("/in/a.jpg", "/out/a-1.avif", 60000)),
            R"({"kind":"success","inputPath":"/in/a.jpg","outputPath":"/out/a-1.avif","bytesSaved":60000})");
  EXPECT_EQ(watch_event_json(WatchEvent::failure("/in/x.heic", "Failed to decode image")),
            R"({"kind":"error","inputPath":"/in/x.heic","error":"Failed to decode image"})");
  EXPECT_EQ(watch_event_json(WatchEvent::skipped("/in/p.psd", kUnconvertibleTypeReason)),
            R"({"kind":"skipped","inputPath":"/in/p.psd","reason":"This file type can't be converted."})");
}

}  // namespace
}  // namespace korvane
