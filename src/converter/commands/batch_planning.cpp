#include "converter/commands/batch_planning.h"

#include <utility>

#include "converter/output/name_reservation.h"

namespace korvane {

BatchOutputSlot::Value plan_batch_input(const NameTemplate& name_template, std::size_t index, OnConflict policy,
                                        const PathKeySet& sources, PathKeySet& claimed) {
  Result<std::filesystem::path> wanted = plan_batch_output_path(name_template, index);
  if (!wanted.ok()) return SlotPlanError{std::move(wanted.error())};
  ReservationOutcome outcome = reserve_output_name(wanted.value(), 0, policy, sources, claimed);
  if (outcome.reserved()) return std::move(outcome.reservation());
  if (outcome.skipped()) return SlotSkip{std::move(outcome.skip().message)};
  return SlotPlanError{std::move(outcome.error())};
}

std::vector<BatchOutputSlot> plan_batch_slots(const NameTemplate& name_template, OnConflict policy,
                                              const PathKeySet& sources) {
  const std::size_t count = name_template.request != nullptr ? name_template.request->inputPaths.size() : 0;
  PathKeySet claimed;
  std::vector<BatchOutputSlot> slots;
  slots.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    slots.emplace_back(plan_batch_input(name_template, i, policy, sources, claimed));
  }
  return slots;
}

}  // namespace korvane
