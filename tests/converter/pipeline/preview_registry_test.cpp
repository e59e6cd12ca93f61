#include "converter/pipeline/preview_registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "converter/paths/path_keys.h"
#include "converter/pipeline/convert_in_memory.h"
#include "converter/state/converter_state.h"
#include "pipeline_test_util.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

std::size_t latest_entries(PreviewRegistry& registry) {
  auto latest = registry.lock_latest_requests();
  return latest.map().size();
}

TEST(PreviewRegistry, NumbersRequestsAndRecordsTheNewest) {
  PreviewRegistry registry;
  ConverterState state;
  {
    PreviewRequest first(state, "/pics/a.png", registry);
    PreviewRequest second(state, "/pics/A.PNG", registry);  // the same picture
    EXPECT_EQ(first.number(), 0u);
    EXPECT_EQ(second.number(), 1u);
    EXPECT_EQ(state.activePreviews.load(), 2u);
    auto latest = lock_preview_slot(registry);
    ASSERT_EQ(latest.map().size(), 1u);
    EXPECT_EQ(latest.map().at(path_identity_key("/pics/a.png")), 1u);
  }
  EXPECT_EQ(state.activePreviews.load(), 0u);
  EXPECT_EQ(latest_entries(registry), 0u);
}

// A waiting request drops out as soon as a newer one for the same picture arrives; the newer
// one runs once the slot is free.
TEST(PreviewRegistry, NewerRequestForTheSamePictureSupersedesAWaitingOne) {
  PreviewRegistry registry;
  ConverterState state;
  auto running = std::make_unique<PreviewRequest>(state, "/pics/other.png", registry);
  ASSERT_TRUE(running->wait_for_slot().ok());

  PreviewRequest older(state, "/pics/a.png", registry);
  auto older_wait = std::async(std::launch::async, [&] { return older.wait_for_slot(); });
  std::this_thread::sleep_for(40ms);  // the older one is waiting for the slot
  PreviewRequest newer(state, "/pics/a.png", registry);
  Status older_result = older_wait.get();
  ASSERT_FALSE(older_result.ok());
  EXPECT_EQ(error_user_text(older_result.error()), "Conversion cancelled");

  auto newer_wait = std::async(std::launch::async, [&] { return newer.wait_for_slot(); });
  EXPECT_EQ(newer_wait.wait_for(50ms), std::future_status::timeout);  // still one at a time
  running.reset();
  EXPECT_TRUE(newer_wait.get().ok());
}

TEST(PreviewRegistry, PreviewsOfDifferentPicturesRunOneAfterAnother) {
  PreviewRegistry registry;
  ConverterState state;
  auto first = std::make_unique<PreviewRequest>(state, "/pics/a.png", registry);
  PreviewRequest second(state, "/pics/b.png", registry);
  ASSERT_TRUE(first->wait_for_slot().ok());
  auto second_wait = std::async(std::launch::async, [&] { return second.wait_for_slot(); });
  EXPECT_EQ(second_wait.wait_for(60ms), std::future_status::timeout);
  first.reset();  // the first preview ends and gives the slot back
  EXPECT_TRUE(second_wait.get().ok());
  EXPECT_TRUE(second.holds_slot());
}

TEST(PreviewRegistry, CancelStopsWaitingAndRunningPreviews) {
  PreviewRegistry registry;
  ConverterState state;
  PreviewRequest running(state, "/pics/a.png", registry);
  ASSERT_TRUE(running.wait_for_slot().ok());
  PreviewRequest waiting(state, "/pics/b.png", registry);
  auto waiting_result = std::async(std::launch::async, [&] { return waiting.wait_for_slot(); });
  std::this_thread::sleep_for(20ms);

  request_preview_cancel(state);
  EXPECT_FALSE(waiting_result.get().ok());
  EXPECT_TRUE(running.superseded());
  // The running conversion stops at its next stage boundary.
  auto image = test::loaded_picture(test::pattern_picture(PixelKind::Rgb8, 16, 16));
  auto converted = convert_in_memory(*image, ConversionOptions{}, 256u, running.cancel_check());
  ASSERT_FALSE(converted.ok());
  EXPECT_TRUE(is_cancellation_error(converted.error()));

  // A request that starts after the cancel takes the new generation and is not affected.
  PreviewRequest later(state, "/pics/c.png", registry);
  EXPECT_FALSE(later.superseded());
  EXPECT_FALSE(preview_superseded(state, later.generation()));
  EXPECT_TRUE(preview_superseded(state, running.generation()));
}

// A fault while a preview holds the slot must not leave the slot taken for good: every later
// preview would wait for it forever.
TEST(PreviewRegistry, SlotAbandonedByAFaultIsFreeAgain) {
  PreviewRegistry registry;
  ConverterState state;
  std::thread([&] {
    try {
      PreviewRequest faulty(state, "/pics/a.png", registry);
      ASSERT_TRUE(faulty.wait_for_slot().ok());
      throw std::runtime_error("fault while converting");
    } catch (const std::runtime_error&) {
    }
  }).join();
  EXPECT_TRUE(try_lock_preview_slot(registry).has_value());
  EXPECT_EQ(state.activePreviews.load(), 0u);
  EXPECT_EQ(latest_entries(registry), 0u);

  PreviewRequest next(state, "/pics/a.png", registry);
  EXPECT_TRUE(next.wait_for_slot().ok());
}

TEST(PreviewRegistry, SlotIsTriedNotWaitedFor) {
  PreviewRegistry registry;
  auto held = try_lock_preview_slot(registry);
  ASSERT_TRUE(held.has_value());
  EXPECT_FALSE(try_lock_preview_slot(registry).has_value());
  held.reset();
  EXPECT_TRUE(try_lock_preview_slot(registry).has_value());
}

TEST(PreviewRegistry, MemoryWaitGivesUpWhenCancelled) {
  PreviewRegistry registry;
  ConverterState state;
  MemoryGate gate(100);
  ASSERT_TRUE(reserve_memory(gate, 80));  // another preview's decoding
  PreviewRequest request(state, "/pics/a.png", registry);
  ASSERT_TRUE(request.wait_for_slot().ok());
  auto reserved = std::async(std::launch::async, [&] { return request.reserve_memory(50, gate); });
  EXPECT_EQ(reserved.wait_for(50ms), std::future_status::timeout);
  request_preview_cancel(state);
  Status result = reserved.get();
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(is_cancellation_error(result.error()));
  EXPECT_EQ(gate.reserved(), 80u);
}

TEST(PreviewRegistry, MemoryIsGivenBackWhenTheRequestEnds) {
  PreviewRegistry registry;
  ConverterState state;
  MemoryGate gate(100);
  {
    PreviewRequest request(state, "/pics/a.png", registry);
    ASSERT_TRUE(request.wait_for_slot().ok());
    ASSERT_TRUE(request.reserve_memory(500, gate).ok());  // alone, more than the budget is admitted
    EXPECT_EQ(gate.reserved(), 500u);
  }
  EXPECT_EQ(gate.reserved(), 0u);
}

TEST(PreviewRegistry, ProcessWideRegistryIsOne) { EXPECT_EQ(&preview_registry(), &preview_registry()); }

}  // namespace
}  // namespace korvane
