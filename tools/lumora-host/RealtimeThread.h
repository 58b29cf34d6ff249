// Scheduling for a timed audio thread: pinned to one core and at real-time
// priority where the system allows it, as audio hosts run their callbacks.
#pragma once

#include <string>
#include <vector>

namespace lumora {

// The cores this process may run on, in ascending order.
std::vector<int> allowedCores();

// Pins the calling thread to `core` and asks for SCHED_FIFO priority 70.
// Returns what it got, in words: "pinned to core 1, SCHED_FIFO priority 70",
// or for each refusal the reason ("normal priority: real-time refused
// (Operation not permitted)").
std::string enterRealtime(int core);

}  // namespace lumora
