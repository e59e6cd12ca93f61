#pragma once

#include <cstddef>
#include <vector>

#include "converter/output/name_reservation.h"
#include "converter/output/name_template.h"
#include "converter/paths/path_keys.h"
#include "converter/records/on_conflict.h"
#include "converter/runner/batch_job.h"

namespace korvane {

// Plans one input of a batch and reserves its output: the name the template gives input
// `index`, reserved under `policy` so that it is never a source, never a name this run has
// already claimed (`claims` gains it) and never one another running conversion holds.
// Reserved, Skip ("Output file already exists: {}") or PlanError. Output planning that
// shows names without converting releases a Reserved value at once.
BatchOutputSlot::Value plan_batch_input(const NameTemplate& name_template, std::size_t index, OnConflict policy,
                                        const PathKeySet& sources, RunClaims& claims);

// A batch's plan: the source key set of its inputs and every input's slot, in input order.
struct BatchPlan {
  PathKeySet source_keys;
  std::vector<BatchOutputSlot> slots;
};

// Plans every input of the template's request: the same source keys as source_key_set and
// the same slots as plan_batch_input one input after the other gives (with claims of the
// plan's own), while the work that does not depend on earlier inputs (the source keys, the
// wanted names, a look at each on disk) runs on several threads first.
BatchPlan plan_batch(const NameTemplate& name_template, OnConflict policy);

}  // namespace korvane
