// A host callback for tests: records every call the plug-in makes and answers
// the version and time queries as a test sets up. One host at a time.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "host/VstAbi.h"

struct TestHost {
    struct Call {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        float opt;
    };

    VstIntPtr versionAnswer = 2400;
    const VstTimeInfo* timeAnswer = nullptr;
    std::vector<Call> calls;
    std::vector<VstMidiEvent> eventsReceived;
    // Called inside the time query, that is inside a block (flush-to-zero checks).
    void (*duringBlock)() = nullptr;
    std::mutex mutex;

    static TestHost*& current() {
        static TestHost* host = nullptr;
        return host;
    }

    static VstIntPtr callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
        TestHost* self = current();
        if (self == nullptr) return 0;
        std::lock_guard<std::mutex> lock(self->mutex);
        self->calls.push_back({opcode, index, value, opt});
        switch (opcode) {
            case audioMasterVersion:
                return self->versionAnswer;
            case audioMasterGetTime:
                if (self->duringBlock != nullptr) self->duringBlock();
                return reinterpret_cast<VstIntPtr>(self->timeAnswer);
            case audioMasterProcessEvents: {
                const auto* list = static_cast<const VstEventList<1>*>(ptr);
                VstEvent* const* events = list->events;
                for (VstInt32 i = 0; i < list->numEvents; ++i) {
                    self->eventsReceived.push_back(*reinterpret_cast<const VstMidiEvent*>(events[i]));
                }
                return 1;
            }
            default:
                return 0;
        }
    }

    std::vector<Call> callsOf(VstInt32 opcode) {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Call> found;
        for (const Call& c : calls) {
            if (c.opcode == opcode) found.push_back(c);
        }
        return found;
    }

    // Installs itself for the lifetime of the object.
    TestHost() { current() = this; }
    ~TestHost() { current() = nullptr; }
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;
};
