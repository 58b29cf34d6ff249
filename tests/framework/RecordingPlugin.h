// A Plugin for tests: registers what a test asks for and records every hook
// the framework and the host boundary call, with what each call saw.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/Plugin.h"

using namespace veltra;

// Each hook stores what it was given in the public fields below, so a test calls into the
// framework first and then reads them. reset() and process() work as a pair: reset() raises a
// flag, and the next process() files it with its block.
class RecordingPlugin : public Plugin {
public:
    struct Prepared {
        int maxBlockSize;
        double sampleRate;
    };
    // The AudioBlock is copied by value, but its pointers still lead to the caller's buffers.
    // Events and output samples are therefore copied beside it, so they can be read after the call
    // has returned or the buffers have changed.
    struct Processed {
        AudioBlock block;
        std::vector<MidiEvent> events;
        std::vector<std::vector<float>> outputsAtStart;  // per output channel, empty when null
        bool resetBefore;                                // a reset ran since the previous block
    };

    RecordingPlugin() {
        setIdentity("Recording Test Effect", "Test Vendor", 0x54657374, 7);
        setChannels(2, 2);
        setTailSize(100);
    }

    // Tests configure identity and abilities the way an engine's constructor does.
    using Plugin::setChannels;
    using Plugin::setIdentity;
    using Plugin::setLatency;
    using Plugin::setMidiAbilities;

    int addContinuous(const char* id, float lo, float hi, float def, const char* name = "Continuous",
                      const char* label = "u") {
        ParameterInfo info = makeParameter(ParameterKind::Continuous, id, name, label);
        info.minValue = lo;
        info.maxValue = hi;
        info.defaultValue = def;
        return addParameter(std::move(info));
    }

    int addList(const char* id, std::vector<const char*> entries, int def) {
        Vector<String> names;
        for (const char* e : entries) names.pushBack(String(e));
        return addParameter(makeListParameter(id, "List", std::move(names), def));
    }

    int addOfKind(ParameterKind kind, const char* id, float lo, float hi, const char* name = "P") {
        ParameterInfo info = makeParameter(kind, id, name);
        info.minValue = lo;
        info.maxValue = hi;
        return addParameter(std::move(info));
    }

    float cell(int index) const { return getParameterNormalized(index); }

    void prepare(int maxBlockSizeInFrames, double rate) noexcept override {
        prepares.push_back({maxBlockSizeInFrames, rate});
    }
    void reset() noexcept override {
        ++resets;
        resetSinceBlock = true;
    }
    void process(AudioBlock& block) noexcept override {
        // The flag goes into the record before it is cleared, so a reset is credited to the first
        // block after it and to no later one.
        Processed p{block, {}, {}, resetSinceBlock};
        resetSinceBlock = false;
        p.events.assign(block.events, block.events + block.numEvents);
        for (int c = 0; c < block.numOutputs; ++c) {
            const float* out = block.outputs != nullptr ? block.outputs[c] : nullptr;
            // This copy shows what the outputs held when the block arrived, before the plugin
            // wrote anything. A null channel adds an empty vector, so a position in outputsAtStart
            // stays equal to the channel number.
            p.outputsAtStart.emplace_back(out != nullptr ? std::vector<float>(out, out + block.numFrames)
                                                         : std::vector<float>());
        }
        processed.push_back(std::move(p));
        // toSend is not emptied, so the same messages go out again with every block until the test
        // changes the list.
        for (const MidiEvent& e : toSend) sendMidi(e);
    }
    void parameterChanged(int index, float plainValue) noexcept override { changes.emplace_back(index, plainValue); }
    void saveExtraState(Vector<std::uint8_t>& bytes) noexcept override {
        bytes.append(extraToSave.data(), extraToSave.size());
    }
    void loadExtraState(const std::uint8_t* bytes, std::size_t size) noexcept override {
        extraLoaded.assign(bytes, bytes + size);
    }
    void stateLoaded(std::size_t extraSize) noexcept override { stateLoadedCalls.push_back(extraSize); }
    bool getParameterDisplay(int index, TextBuffer& text, float plainValue) noexcept override {
        text.assign("scratch");  // must never leak into a default text
        // For other indices the scratch text is already written when false is returned, so the
        // caller has to replace the text on false.
        if (index != displayIndex) return false;
        text.assign(displayText.c_str());
        lastDisplayPlain = plainValue;
        return true;
    }

    std::vector<Prepared> prepares;
    int resets = 0;
    bool resetSinceBlock = false;
    std::vector<Processed> processed;
    std::vector<std::pair<int, float>> changes;
    std::vector<std::uint8_t> extraToSave;
    std::vector<std::uint8_t> extraLoaded;
    std::vector<std::size_t> stateLoadedCalls;
    std::vector<MidiEvent> toSend;
    // No parameter has index -1, so custom text stays off until a test picks an index.
    int displayIndex = -1;
    std::string displayText;
    float lastDisplayPlain = 0.0f;
};
