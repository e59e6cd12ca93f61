#pragma once

// What the picture commands beside a conversion (preview, estimate, thumbnail) share: their
// decoding is admitted through the process-wide preview memory gate, and they size their
// threads by how many of them hold a reservation at the moment.

#include <filesystem>

#include "converter/encode/encoder_threads.h"
#include "converter/runner/memory_gate.h"

namespace korvane {

// Waits until the gate admits the decode memory of `path` (estimate_decode_memory) and holds
// it until the value goes away. Never gives up: one request is always admitted when nothing
// else is reserved.
MemoryReservation admit_picture_memory(const std::filesystem::path& path,
                                       MemoryGate& gate = new_preview_memory_gate());

// Threads for resizing and encoding: the machine shared among the requests that hold a
// reservation at the gate now.
EncoderThreads picture_command_threads(const MemoryGate& gate = new_preview_memory_gate());

}  // namespace korvane
