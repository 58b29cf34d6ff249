/*
 * Routes host callbacks through one static pointer to the current recorder, which files each call
 * in a preallocated slot and then answers it. An atomic counter hands each caller its own slot
 * number, so threads calling at once write different slots, and a release store on the slot's
 * ready flag publishes the contents to readers. The query methods return filtered copies, and
 * their starting numbers stay meaningful until clear() resets the counters.
 */
#include "hostkit/RecordingHost.h"

#include <algorithm>
#include <cstring>

namespace hostkit {

RecordingHost::RecordingHost(std::size_t slotCount) : capacity(slotCount), slots(new Slot[slotCount]) {
    current().store(this);
}

RecordingHost::~RecordingHost() {
    // compare_exchange_strong overwrites its first argument when the comparison fails, hence the
    // local copy. The pointer is cleared only if it still names this object, so a recorder
    // installed later stays in place.
    RecordingHost* self = this;
    current().compare_exchange_strong(self, nullptr);
}

std::atomic<RecordingHost*>& RecordingHost::current() {
    static std::atomic<RecordingHost*> host{nullptr};
    return host;
}

VstIntPtr RecordingHost::callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
    RecordingHost* self = current().load();
    return self != nullptr ? self->record(effect, opcode, index, value, ptr, opt) : 0;
}

VstIntPtr RecordingHost::record(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt) {
    const Call call{effect, opcode, index, value, opt};
    const std::size_t at = claimed.fetch_add(1, std::memory_order_relaxed);
    // With a capacity of 4, the fifth call claims number 4 and is not stored, yet the counter has
    // moved on, which is how dropped() learns of it.
    if (at < capacity) {
        slots[at].call = call;
        slots[at].ready.store(true, std::memory_order_release);
    }
    if (opcode == audioMasterAutomate) automationsSeen.fetch_add(1, std::memory_order_relaxed);
    if (onCall != nullptr) onCall(call);
    switch (opcode) {
        case audioMasterVersion:
            return versionAnswer;
        case audioMasterGetTime:
            return reinterpret_cast<VstIntPtr>(timeAnswer);
        case audioMasterProcessEvents: {
            // The capacity named in this cast does not matter, since it leaves the events array at
            // the same offset; numEvents bounds the loop.
            const auto* list = static_cast<const VstEventList<1>*>(ptr);
            if (list == nullptr) return 0;
            VstEvent* const* events = list->events;
            for (VstInt32 i = 0; i < list->numEvents; ++i) {
                const std::size_t slot = midiClaimed.fetch_add(1, std::memory_order_relaxed);
                if (slot < kMidiCapacity) std::memcpy(&midi[slot], events[i], sizeof(VstMidiEvent));
            }
            return 1;
        }
        default:
            return 0;
    }
}

std::vector<RecordingHost::Call> RecordingHost::calls(std::size_t from) const {
    const std::size_t end = std::min(claimed.load(std::memory_order_acquire), capacity);
    std::vector<Call> found;
    for (std::size_t i = from; i < end; ++i) {
        // A slot can be claimed but not yet filled, so one whose flag is still false is skipped
        // instead of read half-written.
        if (slots[i].ready.load(std::memory_order_acquire)) found.push_back(slots[i].call);
    }
    return found;
}

std::vector<RecordingHost::Call> RecordingHost::callsOf(VstInt32 opcode, std::size_t from) const {
    std::vector<Call> found = calls(from);
    std::erase_if(found, [opcode](const Call& c) { return c.opcode != opcode; });
    return found;
}

std::vector<RecordingHost::Call> RecordingHost::automations(const AEffect* effect, std::size_t from) const {
    std::vector<Call> found = calls(from);
    std::erase_if(found, [effect](const Call& c) { return c.opcode != audioMasterAutomate || c.effect != effect; });
    return found;
}

std::size_t RecordingHost::mark() const { return std::min(claimed.load(std::memory_order_acquire), capacity); }

std::size_t RecordingHost::dropped() const {
    const std::size_t all = claimed.load(std::memory_order_acquire);
    // The comparison keeps the unsigned subtraction from wrapping: with capacity 4, 3 calls give 0
    // and 6 give 2.
    return all > capacity ? all - capacity : 0;
}

std::vector<VstMidiEvent> RecordingHost::midiReceived() const {
    const std::size_t count = std::min(midiClaimed.load(std::memory_order_acquire), kMidiCapacity);
    return std::vector<VstMidiEvent>(midi, midi + count);
}

void RecordingHost::clear() {
    const std::size_t end = std::min(claimed.load(), capacity);
    for (std::size_t i = 0; i < end; ++i) slots[i].ready.store(false, std::memory_order_relaxed);
    claimed.store(0);
    automationsSeen.store(0);
    midiClaimed.store(0);
}

VstIntPtr silentHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

}  // namespace hostkit
