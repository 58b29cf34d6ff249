/*
 * Places a timed audio thread on the machine: allowedCores reports the cores to choose from, and
 * enterRealtime applies the choice to the thread that calls it.
 */
#include "RealtimeThread.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstring>

namespace lumora {

namespace {

// Below the priorities audio servers give their own threads (80 to 95), above
// everything at normal priority.
constexpr int kRealtimePriority = 70;

}  // namespace

// Pid 0 asks for the calling thread's mask, so call this before enterRealtime, which narrows that
// mask to one core. A failed query gives an empty list.
std::vector<int> allowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return cores;
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cores.push_back(static_cast<int>(cpu));
    }
    return cores;
}

std::string enterRealtime(int core) {
    std::string result;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<std::size_t>(core), &one);
    // The pthread calls return the error number instead of setting errno. A refusal goes into the
    // result text, and the priority step still runs.
    if (const int error = ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one); error == 0) {
        result = "pinned to core " + std::to_string(core);
    } else {
        result = "not pinned (" + std::string(std::strerror(error)) + ")";
    }
    sched_param parameters{};
    parameters.sched_priority = std::min(kRealtimePriority, ::sched_get_priority_max(SCHED_FIFO));
    if (const int error = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &parameters); error == 0) {
        result += ", SCHED_FIFO priority " + std::to_string(parameters.sched_priority);
    } else {
        result += ", normal priority: real-time refused (" + std::string(std::strerror(error)) + ")";
    }
    return result;
}

}  // namespace lumora
