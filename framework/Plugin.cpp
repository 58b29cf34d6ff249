/*
 * Keeps the parameter registry and its atomic cells in step, routes value writes through one
 * place, and tracks preparation and the MIDI queues. Registration fills the lists and records any
 * failed allocation in a flag that stays set. Afterwards host, program, chunk and engine writes
 * all pass through storeCell, and only the engine's own are also published to the sink. Rate or
 * block size changes merely mark the plug-in unprepared; resume then does the work.
 */
#include "framework/Plugin.h"

#include <cstring>
#include <new>
#include <utility>

namespace veltra {

void Plugin::releaseCells() noexcept {
    for (std::atomic<float>* cell : values) delete cell;
    values.clear();
}

int Plugin::addParameter(ParameterInfo&& info) noexcept {
    // Both lists get their room first, so a failure leaves them the same length.
    if (!parameters.growFor(parameters.size() + 1) || !values.growFor(values.size() + 1)) {
        allocationFailed = true;
        return -1;
    }
    // The default must be converted before info is moved away below.
    auto* cell = new std::atomic<float>(clamp01(info.toNormalized(info.defaultValue)));
    if (cell == nullptr) {
        allocationFailed = true;
        return -1;
    }
    // Neither push needs a check, since room for both was obtained above.
    parameters.pushBack(std::move(info));
    values.pushBack(cell);
    return parameterCount() - 1;
}

ParameterInfo Plugin::makeParameter(ParameterKind kind, const char* id, const char* name,
                                    const char* label) noexcept {
    ParameterInfo info;
    info.kind = kind;
    if (!info.id.assign(id) || !info.name.assign(name) || !info.label.assign(label)) allocationFailed = true;
    return info;
}

ParameterInfo Plugin::makeListParameter(const char* id, const char* name, Vector<String>&& entries,
                                        int defaultIndex) noexcept {
    ParameterInfo info = makeParameter(ParameterKind::List, id, name);
    info.valueNames = std::move(entries);
    info.minValue = 0.0f;
    // Read from info because entries has been moved from. Five entries give 0..4, and default 2
    // then starts its cell at 0.5.
    info.maxValue = info.valueNames.empty() ? 0.0f : static_cast<float>(info.valueNames.size() - 1);
    info.defaultValue = static_cast<float>(defaultIndex);
    return info;
}

bool Plugin::addProgram(const char* name, const float* plainValues, std::size_t count) noexcept {
    ProgramInfo program;
    if (!program.name.assign(name) || !program.values.append(plainValues, count) ||
        !programs.pushBack(std::move(program))) {
        allocationFailed = true;
        return false;
    }
    return true;
}

// Callers guarantee a valid index. The hook gets the plain value recomputed from the clamped cell:
// 0.26 on an Integer of 0..10 reports 3, while the cell keeps 0.26.
float Plugin::storeCell(int index, float normalized) noexcept {
    const auto i = static_cast<std::size_t>(index);
    const float cell = clamp01(normalized);
    values[i]->store(cell, std::memory_order_relaxed);
    parameterChanged(index, parameters[i].toPlain(cell));
    return cell;
}

void Plugin::setParameterNormalized(int index, float normalized) noexcept {
    if (!isValidParameter(index)) return;
    storeCell(index, normalized);
}

void Plugin::setParameterPlain(int index, float plain) noexcept {
    if (!isValidParameter(index)) return;
    storeCell(index, parameters[static_cast<std::size_t>(index)].toNormalized(plain));
}

void Plugin::setParameterAndNotify(int index, float normalized) noexcept {
    if (!isValidParameter(index)) return;
    const float cell = storeCell(index, normalized);
    // Publishes the clamped value storeCell returned, not the argument.
    if (publishedValues != nullptr) publishedValues->valuePublished(index, cell);
}

void Plugin::notifyParameter(int index) noexcept {
    if (!isValidParameter(index)) return;
    if (publishedValues != nullptr) publishedValues->valuePublished(index, getParameterNormalized(index));
}

void Plugin::parameterDisplayText(int index, TextBuffer& text) noexcept {
    const ParameterInfo& info = parameters[static_cast<std::size_t>(index)];
    const float plain = info.toPlain(getParameterNormalized(index));
    text.clear();
    if (getParameterDisplay(index, text, plain)) return;
    // The hook may have written part of a text before returning false.
    text.clear();
    info.defaultText(plain, text);
}

void Plugin::setSampleRate(double rate) noexcept {
    sampleRate = rate;
    prepared = false;
}

void Plugin::setBlockSize(int frames) noexcept {
    maxBlockSize = frames;
    prepared = false;
}

// prepare runs only after a configuration change or the first time, and before reset; reset runs
// on every call, and MIDI still queued is dropped.
void Plugin::resume() noexcept {
    if (!prepared) {
        prepare(maxBlockSize, sampleRate);
        prepared = true;
    }
    reset();
    midiInCount = 0;
}

bool Plugin::queueIncomingMidi(const MidiEvent& event) noexcept {
    // When full, the new event is refused and the 1024 already queued stay intact.
    if (midiInCount >= kMaxMidiEvents) return false;
    midiIn[midiInCount++] = event;
    return true;
}

bool Plugin::sendMidi(const MidiEvent& event) noexcept {
    if (midiOutCount >= kMaxMidiEvents) return false;
    midiOut[midiOutCount++] = event;
    return true;
}

}  // namespace veltra
