// The base class of an effect: identity, parameter registry and value cells,
// programs, state chunk, preparation state and MIDI queues. It knows no
// plug-in format: each format's boundary (host/ for VST 2.4, lv2/ for LV2)
// translates its host's calls into calls on a Plugin and hands it a sink for
// the values the plug-in publishes; the engine customises behaviour only
// through the virtual hooks below.
//
// Threads: the dispatcher and the parameter callbacks may arrive on any host
// thread, also while a block is processed. The value cells (relaxed atomics)
// and resetPending are the only state they share with the audio thread; the
// configuration (sampleRate, maxBlockSize, prepared) and the incoming MIDI
// queue are changed by the host only while no block runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "framework/AudioBlock.h"
#include "framework/MidiEvent.h"
#include "framework/ParameterInfo.h"
#include "framework/ProgramInfo.h"
#include "framework/PublishedValueSink.h"
#include "framework/TextBuffer.h"
#include "framework/Vector.h"

namespace veltra {

class Plugin {
public:
    static constexpr int kMaxMidiEvents = 1024;

    Plugin() noexcept = default;
    // Every virtual is defined here, so the class has no key function: test
    // code built with RTTI can then emit the type information this RTTI-free
    // product code does not.
    virtual ~Plugin() { releaseCells(); }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Engine hooks. prepare and reset run on the dispatcher's thread (resume)
    // or on the audio thread before a block; process on the audio thread only.
    // None of them may throw; process may not allocate, lock or call the system.
    virtual void prepare(int /*maxBlockSizeInFrames*/, double /*rate*/) noexcept {}
    virtual void reset() noexcept {}
    virtual void process(AudioBlock& block) noexcept = 0;
    // Called for every value applied by a host, program or chunk write.
    virtual void parameterChanged(int /*index*/, float /*plainValue*/) noexcept {}
    virtual void saveExtraState(Vector<std::uint8_t>& /*bytes*/) noexcept {}
    virtual void loadExtraState(const std::uint8_t* /*bytes*/, std::size_t /*size*/) noexcept {}
    virtual void stateLoaded(std::size_t /*extraSize*/) noexcept {}
    // Host threads: fill text and return true, or return false to let the
    // descriptor's default text answer.
    virtual bool getParameterDisplay(int /*index*/, TextBuffer& /*text*/, float /*plainValue*/) noexcept {
        return false;
    }

    // --- Registration (engine constructor only) ---
    // Returns the new index, or -1 when memory ran out (see constructionFailed).
    int addParameter(ParameterInfo&& info) noexcept;
    ParameterInfo makeParameter(ParameterKind kind, const char* id, const char* name,
                                const char* label = nullptr) noexcept;
    ParameterInfo makeListParameter(const char* id, const char* name, Vector<String>&& entries,
                                    int defaultIndex) noexcept;
    bool addProgram(const char* name, const float* plainValues, std::size_t count) noexcept;
    // True when any allocation during registration failed; the instance must
    // then not be handed to a host.
    bool constructionFailed() const noexcept { return allocationFailed; }
    void noteAllocationFailure() noexcept { allocationFailed = true; }

    // --- Parameters (any thread) ---
    int parameterCount() const noexcept { return static_cast<int>(parameters.size()); }
    bool isValidParameter(int index) const noexcept { return index >= 0 && index < parameterCount(); }
    // The caller guarantees a valid index. Descriptors do not change after
    // construction, so any thread may read them.
    const ParameterInfo& parameterInfo(int index) const noexcept {
        return parameters[static_cast<std::size_t>(index)];
    }
    // 0 for a bad index.
    float getParameterNormalized(int index) const noexcept {
        if (!isValidParameter(index)) return 0.0f;
        return values[static_cast<std::size_t>(index)]->load(std::memory_order_relaxed);
    }
    // The engine's read of count cells from first on, once per block; a cell
    // beyond the registry reads 0.
    void readParameters(int first, int count, float* cells) const noexcept {
        if (first >= 0 && first + count <= parameterCount()) {
            for (int i = 0; i < count; ++i) cells[i] = values[static_cast<std::size_t>(first + i)]->load(std::memory_order_relaxed);
        } else {
            for (int i = 0; i < count; ++i) cells[i] = getParameterNormalized(first + i);
        }
    }
    // Host write: clamped into 0..1 (NaN becomes 0).
    void setParameterNormalized(int index, float normalized) noexcept;
    void setParameterPlain(int index, float plain) noexcept;
    // The engine's own write (audio thread), published through the sink.
    void setParameterAndNotify(int index, float normalized) noexcept;
    // Publishes the cell's current value without writing it (no
    // parameterChanged): the engine re-announces its settings after a reset
    // this way.
    void notifyParameter(int index) noexcept;
    // The boundary's sink for published values (null: none). Set while no
    // block runs; the sink must outlive its use here.
    void publishValuesTo(PublishedValueSink* sink) noexcept { publishedValues = sink; }
    // Host threads; the caller guarantees a valid index.
    void parameterDisplayText(int index, TextBuffer& text) noexcept;

    // --- Programs and state chunk (dispatcher thread; StateChunk.cpp) ---
    void setProgram(int index) noexcept;
    // Serialises the state into chunkBuffer and returns its size; 0 when the
    // buffer could not grow (the host then gets no chunk rather than a cut one).
    std::size_t getChunk() noexcept;
    // The bytes of the last getChunk, which the host reads in place.
    const std::uint8_t* chunkData() const noexcept { return chunkBuffer.data(); }
    // Applies a chunk; a rejected chunk changes nothing and returns false.
    bool setChunk(const void* data, std::size_t size) noexcept;

    // --- Configuration and switching on (dispatcher thread) ---
    void setSampleRate(double rate) noexcept;
    void setBlockSize(int frames) noexcept;
    void resume() noexcept;

    // --- MIDI ---
    // Dispatcher thread, between blocks; false when the queue is full.
    bool queueIncomingMidi(const MidiEvent& event) noexcept;
    // Audio thread, inside process; false when the queue is full.
    bool sendMidi(const MidiEvent& event) noexcept;

protected:
    // Identity and abilities, set once by the engine's constructor.
    void setIdentity(const char* name, const char* vendor, std::int32_t id, std::int32_t versionNumber) noexcept {
        effectName = name;
        vendorName = vendor;
        uniqueId = id;
        version = versionNumber;
    }
    void setChannels(std::int32_t inputs, std::int32_t outputs) noexcept {
        numInputs = inputs;
        numOutputs = outputs;
    }
    void setMidiAbilities(bool synth, bool receives, bool sends) noexcept {
        isSynth = synth;
        receivesMidi = receives;
        sendsMidi = sends;
    }
    void setLatency(std::int32_t frames) noexcept { latency = frames; }
    void setTailSize(std::int32_t frames) noexcept { tailSize = frames; }

private:
    // The VST 2.4 boundary (host/) is the one class let in: it answers the
    // host's questions from the identity, and runs the preparation state and
    // the MIDI queues around each block. Its links to the host are its own.
    friend class HostBoundary;

    // Where setParameterAndNotify and notifyParameter report; may stay null.
    PublishedValueSink* publishedValues = nullptr;

    // Identity, filled by the engine's constructor.
    const char* effectName = "";
    const char* vendorName = "";
    std::int32_t uniqueId = 0;
    std::int32_t version = 0;
    bool isSynth = false;
    std::int32_t numInputs = 0;
    std::int32_t numOutputs = 0;
    bool receivesMidi = false;
    bool sendsMidi = false;
    std::int32_t latency = 0;
    std::int32_t tailSize = 0;

    // Index i of both lists is host parameter index i; each cell is allocated
    // on its own and keeps its address for the life of the object.
    Vector<ParameterInfo> parameters;
    Vector<std::atomic<float>*> values;

    Vector<ProgramInfo> programs;
    std::int32_t currentProgram = 0;

    double sampleRate = 44100.0;
    std::int32_t maxBlockSize = 128;
    bool prepared = false;
    // Set (release) by program and chunk loads; the audio thread takes it
    // (acquire-release exchange) and calls reset before its next block.
    std::atomic<bool> resetPending{false};

    Vector<std::uint8_t> chunkBuffer;
    // Parameter indices ordered by id, then index, so a chunk's records find
    // their parameter by binary search. Built by the first chunk load after
    // registration (dispatcher thread); empty when it could not be built,
    // and the load then compares every id.
    Vector<std::uint32_t> idOrder;
    int findParameterById(const std::uint8_t* id, std::size_t length) noexcept;

    MidiEvent midiIn[kMaxMidiEvents] = {};
    std::int32_t midiInCount = 0;
    // The boundary hands these to its host after the block.
    MidiEvent midiOut[kMaxMidiEvents] = {};
    std::int32_t midiOutCount = 0;

    float storeCell(int index, float normalized) noexcept;
    void releaseCells() noexcept;

    bool allocationFailed = false;
};

// Defined once by the plug-in's engine: creates the effect the entry point
// hands to the host. Returns null when memory runs out.
Plugin* createPlugin() noexcept;

}  // namespace veltra
