// The host side of the callback for tests, fuzzers and tools: it answers the
// version and time queries as the program sets up, takes MIDI the plug-in
// sends, and records every call with the instance that made it, so a test
// can follow each instance's audioMasterAutomate traffic.
//
// One RecordingHost at a time (the callback finds it through a static
// pointer); it may serve several instances and be called from any thread.
// Recording neither allocates nor locks: calls go into slots reserved when
// the host is made, so it may sit on the audio thread of a program that
// counts allocations or runs under ThreadSanitizer. Calls beyond the slots
// are counted in dropped() and not kept. Read the record while no call is in
// flight (between blocks, or after the audio thread is joined).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "host/VstAbi.h"

namespace hostkit {

class RecordingHost {
public:
    struct Call {
        AEffect* effect;
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        float opt;
    };

    static constexpr std::size_t kDefaultCapacity = 1 << 16;
    static constexpr std::size_t kMidiCapacity = 256;

    explicit RecordingHost(std::size_t capacity = kDefaultCapacity);
    ~RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    // What the host answers; set before the plug-in asks. A version of 0
    // is a host the plug-in must refuse; no time info is a stopped host
    // without transport.
    VstIntPtr versionAnswer = 2400;
    const VstTimeInfo* timeAnswer = nullptr;
    // Runs on the caller's thread inside every call, after it is recorded:
    // a probe inside a block (the time query comes from within one) or a
    // check that traps at the faulty call.
    void (*onCall)(const Call&) = nullptr;

    // Calls recorded from number `from` on; mark() is the count so far.
    std::vector<Call> calls(std::size_t from = 0) const;
    std::vector<Call> callsOf(VstInt32 opcode, std::size_t from = 0) const;
    // audioMasterAutomate calls of one instance.
    std::vector<Call> automations(const AEffect* effect, std::size_t from = 0) const;
    std::size_t mark() const;
    // Every audioMasterAutomate so far, kept or dropped.
    long automationCount() const { return automationsSeen.load(std::memory_order_relaxed); }
    std::size_t dropped() const;
    // MIDI events the plug-in sent through audioMasterProcessEvents.
    std::vector<VstMidiEvent> midiReceived() const;

    // Forgets every call and event; only while no call is in flight.
    void clear();

private:
    struct Slot {
        Call call;
        std::atomic<bool> ready{false};
    };

    VstIntPtr record(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    static std::atomic<RecordingHost*>& current();

    std::size_t capacity;
    std::unique_ptr<Slot[]> slots;
    std::atomic<std::size_t> claimed{0};
    std::atomic<long> automationsSeen{0};
    VstMidiEvent midi[kMidiCapacity];
    std::atomic<std::size_t> midiClaimed{0};
};

// The cheapest host that loads a plug-in: answers the version query and
// nothing else, and keeps no record. For instruction counts and timings,
// where the host's own bookkeeping would show in the figure.
VstIntPtr silentHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

}  // namespace hostkit
