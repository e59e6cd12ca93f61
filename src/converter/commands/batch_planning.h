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

// Every input's slot, in input order, with claims of its own: the same slots as
// plan_batch_input one input after the other gives, while the work that does not depend on
// earlier inputs (naming, looking at the wanted name on disk) runs on several threads first.
std::vector<BatchOutputSlot> plan_batch_slots(const NameTemplate& name_template, OnConflict policy,
                                              const PathKeySet& sources);

}  // namespace korvane
