// A host callback for tests of the whole plug-in: answers the version query,
// reports no transport, and records every call with the instance that made
// it, so a test can follow each instance's audioMasterAutomate traffic. One
// RecordingHost at a time (the callback finds it through a static pointer);
// it may serve several instances and be called from any thread.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "host/VstAbi.h"

struct RecordingHost {
    struct Call {
        AEffect* effect;
        VstInt32 opcode;
        VstInt32 index;
        float opt;
    };

    RecordingHost() { current() = this; }
    ~RecordingHost() { current() = nullptr; }
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
        RecordingHost* self = current();
        if (self == nullptr) return 0;
        std::lock_guard<std::mutex> lock(self->mutex);
        self->calls.push_back({effect, opcode, index, opt});
        return opcode == audioMasterVersion ? 2400 : 0;
    }

    // audioMasterAutomate calls of one instance from call number `from` on.
    std::vector<Call> automations(AEffect* effect, std::size_t from = 0) {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Call> found;
        for (std::size_t i = from; i < calls.size(); ++i) {
            if (calls[i].opcode == audioMasterAutomate && calls[i].effect == effect) found.push_back(calls[i]);
        }
        return found;
    }

    // A mark for automations(effect, mark): the calls recorded so far.
    std::size_t mark() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }

    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        calls.clear();
    }

    static RecordingHost*& current() {
        static RecordingHost* host = nullptr;
        return host;
    }

    std::mutex mutex;
    std::vector<Call> calls;
};
