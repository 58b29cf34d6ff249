// The host's single entry for everything but parameter values and audio.
#include <climits>
#include <cstdio>
#include <cstring>

#include "framework/Plugin.h"
#include "host/EffectCallbacks.h"
#include "host/HostBoundary.h"
#include "host/VstInstance.h"

namespace veltra {

namespace {

// Host buffer limits: names, labels and display texts 31 characters, program
// names 24, the effect name 32, vendor and product 64 (plus the NUL each).
constexpr std::size_t kParameterTextLimit = 31;
constexpr std::size_t kProgramNameLimit = 24;
constexpr std::size_t kEffectNameLimit = 32;
constexpr std::size_t kVendorLimit = 64;
constexpr std::int32_t kMidiChannels = 16;
constexpr VstInt32 kVstVersion = 2400;

// Copies until the source's NUL or limit characters, then writes one NUL:
// at most limit + 1 bytes, nothing after the NUL is touched.
void copyBounded(void* destination, const char* source, std::size_t limit) noexcept {
    // A null source counts as an empty string, so the destination ends up terminated in that case
    // too.
    char* out = static_cast<char*>(destination);
    std::size_t n = 0;
    if (source != nullptr) {
        while (n < limit && source[n] != '\0') {
            out[n] = source[n];
            ++n;
        }
    }
    out[n] = '\0';
}

std::uint8_t midiLength(std::uint8_t status) noexcept {
    // System messages must be sorted out before the mask below, which would take 0xF0 for a
    // three-byte message. Song position (0xF2) has two data bytes, time code and song select have
    // one, and the rest count as the status byte alone.
    if (status >= 0xF0) {
        if (status == 0xF2) return 3;
        if (status == 0xF1 || status == 0xF3) return 2;
        return 1;
    }
    // The mask drops the channel and the bit that tells 0xC0 from 0xD0: 0xC5 and 0xD5 both give
    // 0xC0 and so length 2, while a note on such as 0x95 gives 0x80 and length 3.
    return (status & 0xE0) == 0xC0 ? 2 : 3;  // program change and channel pressure carry one data byte
}

// Answers 1 when the text was turned into a value and handed to the plug-in, and 0 when the index,
// the text or its content is no use; in that case the parameter is left as it was.
VstIntPtr stringToParameter(Plugin& plugin, VstInt32 index, const char* text) noexcept {
    if (!plugin.isValidParameter(index) || text == nullptr) return 0;
    const ParameterInfo& info = plugin.parameterInfo(index);
    // A list takes only one of its own value names. A number is not tried as a fallback, so text
    // that matches no name is refused.
    if (info.kind == ParameterKind::List) {
        for (std::size_t k = 0; k < info.valueNames.size(); ++k) {
            if (info.valueNames[k].equals(text)) {
                // The name's position is the plain value: matching the third name sets 2.
                plugin.setParameterPlain(index, static_cast<float>(k));
                return 1;
            }
        }
        return 0;
    }
    float value = 0.0f;
    if (!parseLeadingNumber(text, value)) return 0;
    // The number is in the parameter's plain units, not 0..1, and is passed on without a range
    // check here.
    plugin.setParameterPlain(index, value);
    return 1;
}

VstIntPtr parameterProperties(const Plugin& plugin, VstInt32 index, void* ptr) noexcept {
    if (index < 0 || ptr == nullptr || index >= plugin.parameterCount()) return 0;
    auto* properties = static_cast<VstParameterProperties*>(ptr);
    // Cleared first, so whatever is not filled in below reads as zero. A parameter that is neither
    // stepped nor a toggle gets its names and no flags.
    std::memset(properties, 0, sizeof *properties);
    const ParameterInfo& info = plugin.parameterInfo(index);
    // Both labels come from the same name, each cut to its own field with one byte kept for the
    // NUL.
    copyBounded(properties->label, info.name.c_str(), sizeof properties->label - 1);
    copyBounded(properties->shortLabel, info.name.c_str(), sizeof properties->shortLabel - 1);
    // A list is described like an integer, since its plain values are the positions of its names.
    if (info.kind == ParameterKind::Integer || info.kind == ParameterKind::List) {
        properties->flags |= kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep;
        properties->minInteger = static_cast<VstInt32>(info.minValue);
        properties->maxInteger = static_cast<VstInt32>(info.maxValue);
        properties->stepInteger = 1;
        properties->largeStepInteger = 1;
    } else if (info.kind == ParameterKind::Toggle) {
        properties->flags |= kVstParameterIsSwitch;
    }
    return 1;
}

}  // namespace

VstIntPtr HostBoundary::processEvents(Plugin& plugin, const VstEvents* list) noexcept {
    if (list == nullptr) return 1;
    // The host's pointer array is longer than the declared one: index through a pointer.
    VstEvent* const* events = list->events;
    for (VstInt32 i = 0; i < list->numEvents; ++i) {
        const VstEvent* event = events[i];
        // Null entries and events of other types are passed over without ending the loop, so MIDI
        // messages after them still get queued.
        if (event == nullptr || event->type != kVstMidiType) continue;
        // The count runs on over several calls and returns to zero only when runBlock has
        // processed a block, so the limit covers everything queued since then.
        if (plugin.midiInCount >= Plugin::kMaxMidiEvents) return 1;  // the rest is dropped
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        MidiEvent queued;
        // Only the lower end can be fixed here. The length of the coming block is not known yet,
        // so runBlock limits the upper end.
        queued.deltaFrames = midi->deltaFrames > 0 ? midi->deltaFrames : 0;
        queued.status = static_cast<std::uint8_t>(midi->midiData[0]);
        queued.data1 = static_cast<std::uint8_t>(midi->midiData[1]);
        queued.data2 = static_cast<std::uint8_t>(midi->midiData[2]);
        queued.length = midiLength(queued.status);
        plugin.queueIncomingMidi(queued);
    }
    return 1;
}

VstIntPtr HostBoundary::pinProperties(const Plugin& plugin, VstInt32 index, void* ptr, bool input) noexcept {
    const VstInt32 channels = input ? plugin.numInputs : plugin.numOutputs;
    if (index < 0 || ptr == nullptr || index >= channels) return 0;
    auto* pin = static_cast<VstPinProperties*>(ptr);
    std::memset(pin, 0, sizeof *pin);
    const char* word = input ? "In" : "Out";
    char text[32];
    // Hosts count pins from 0, the labels from 1: input 0 becomes "In 1" here and "In1" in the
    // short label.
    std::snprintf(text, sizeof text, "%s %d", word, index + 1);
    copyBounded(pin->label, text, sizeof pin->label - 1);
    std::snprintf(text, sizeof text, "%s%d", word, index + 1);
    copyBounded(pin->shortLabel, text, sizeof pin->shortLabel - 1);
    pin->flags = kVstPinIsActive;
    // Only the first pin of a pair carries the stereo flag, and only if its partner exists. With
    // three channels pin 0 is flagged, pin 1 is its partner, and pin 2 stands alone as mono.
    if (index % 2 == 0 && index + 1 < channels) pin->flags |= kVstPinIsStereo;
    return 1;
}

// Three answers: 1 for yes, -1 for a definite no, and 0 for a null or unknown text, which means
// don't know.
VstIntPtr HostBoundary::canDo(const Plugin& plugin, const char* text) noexcept {
    if (text == nullptr) return 0;
    const bool midiIn = plugin.isSynth || plugin.receivesMidi;
    if (std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0) {
        return midiIn ? 1 : -1;
    }
    if (std::strcmp(text, "sendVstEvents") == 0 || std::strcmp(text, "sendVstMidiEvent") == 0) {
        return plugin.sendsMidi ? 1 : -1;
    }
    if (std::strcmp(text, "receiveVstTimeInfo") == 0) return 1;
    if (std::strcmp(text, "bypass") == 0 || std::strcmp(text, "offline") == 0) return -1;
    return 0;
}

VstIntPtr HostBoundary::programNameIndexed(const Plugin& plugin, VstInt32 index, void* ptr) noexcept {
    const char* name = nullptr;
    // A plug-in without programs acts as if it had exactly one, named "Default", at index 0.
    // currentProgramName uses the same name.
    if (plugin.programs.empty()) {
        if (index != 0) return 0;
        name = "Default";
    } else {
        if (index < 0 || static_cast<std::size_t>(index) >= plugin.programs.size()) return 0;
        name = plugin.programs[static_cast<std::size_t>(index)].name.c_str();
    }
    // With a null buffer the answer still tells whether the program exists.
    if (ptr != nullptr) copyBounded(ptr, name, kProgramNameLimit);
    return 1;
}

void HostBoundary::currentProgramName(const Plugin& plugin, void* ptr) noexcept {
    if (ptr == nullptr) return;
    if (plugin.programs.empty()) {
        copyBounded(ptr, "Default", kProgramNameLimit);
    } else if (plugin.currentProgram < 0 || static_cast<std::size_t>(plugin.currentProgram) >= plugin.programs.size()) {
        copyBounded(ptr, "", kProgramNameLimit);
    } else {
        copyBounded(ptr, plugin.programs[static_cast<std::size_t>(plugin.currentProgram)].name.c_str(),
                    kProgramNameLimit);
    }
}

VstIntPtr dispatchEffect(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    // The only place where the effect and its object are tested; dispatch relies on both being
    // live.
    if (effect == nullptr || effect->object == nullptr) return 0;
    return HostBoundary::dispatch(static_cast<VstInstance*>(effect->object)->plugin, effect, opcode, index, value, ptr,
                                  opt);
}

VstIntPtr HostBoundary::dispatch(Plugin& plugin, AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                 void* ptr, float opt) noexcept {
    switch (opcode) {
        case effClose:
            // The plug-in is gone after this call, so plugin and effect must not be touched again
            // on this path.
            destroyEffect(effect);
            return 0;
        case effSetProgram:
            // A value beyond the int range names no program (and must not wrap onto one).
            plugin.setProgram(value >= 0 && value <= INT_MAX ? static_cast<int>(value) : -1);
            return 0;
        case effGetProgram:
            return plugin.currentProgram;
        case effGetProgramName:
            currentProgramName(plugin, ptr);
            return 0;
        // With an invalid index the label, display and name opcodes leave the host's buffer
        // untouched; it is not even terminated.
        case effGetParamLabel:
            if (plugin.isValidParameter(index) && ptr != nullptr) {
                copyBounded(ptr, plugin.parameterInfo(index).label.c_str(), kParameterTextLimit);
            }
            return 0;
        case effGetParamDisplay:
            if (plugin.isValidParameter(index)) {
                TextBuffer text;
                plugin.parameterDisplayText(index, text);
                if (ptr != nullptr) copyBounded(ptr, text.c_str(), kParameterTextLimit);
            }
            return 0;
        case effGetParamName:
            if (plugin.isValidParameter(index) && ptr != nullptr) {
                copyBounded(ptr, plugin.parameterInfo(index).name.c_str(), kParameterTextLimit);
            }
            return 0;
        case effSetSampleRate:
            // The sample rate is the one setting here that arrives in opt; the block size below
            // comes in value.
            plugin.setSampleRate(static_cast<double>(opt));
            return 0;
        case effSetBlockSize:
            plugin.setBlockSize(static_cast<int>(static_cast<VstInt32>(value)));
            return 0;
        case effMainsChanged:
            // Only switching on has an effect. Switching off is answered with 0 and changes
            // nothing.
            if (value != 0) plugin.resume();
            return 0;
        case effGetChunk: {
            if (ptr == nullptr) return 0;
            // getChunk must run before the buffer's address is taken, as the size it returns
            // decides whether there is anything to hand out. The host receives a pointer into the
            // plug-in's own chunkBuffer, not a copy, so it must not free it.
            const std::size_t size = plugin.getChunk();
            *static_cast<void**>(ptr) = size != 0 ? plugin.chunkBuffer.data() : nullptr;
            return static_cast<VstIntPtr>(size);
        }
        case effSetChunk:
            // A negative size would turn into a huge one in the cast to size_t below.
            if (value < 0) return 0;
            return plugin.setChunk(ptr, static_cast<std::size_t>(value)) ? 1 : 0;
        case effProcessEvents:
            return processEvents(plugin, static_cast<const VstEvents*>(ptr));
        case effCanBeAutomated:
            // The index is tested first, so parameterInfo is not asked about a parameter that does
            // not exist.
            return plugin.isValidParameter(index) && plugin.parameterInfo(index).automatable ? 1 : 0;
        case effString2Parameter:
            return stringToParameter(plugin, index, static_cast<const char*>(ptr));
        case effGetProgramNameIndexed:
            return programNameIndexed(plugin, index, ptr);
        case effGetInputProperties:
            return pinProperties(plugin, index, ptr, true);
        case effGetOutputProperties:
            return pinProperties(plugin, index, ptr, false);
        case effGetPlugCategory:
            return plugin.isSynth ? kPlugCategSynth : kPlugCategEffect;
        case effGetEffectName:
            // A null buffer is skipped but still answered with 1, as for the vendor and product
            // strings.
            if (ptr != nullptr) copyBounded(ptr, plugin.effectName, kEffectNameLimit);
            return 1;
        case effGetVendorString:
            if (ptr != nullptr) copyBounded(ptr, plugin.vendorName, kVendorLimit);
            return 1;
        case effGetProductString:
            // The product string is the effect name again, but with the larger limit of 64: a name
            // of 40 characters is whole here and cut to 32 as the effect name.
            if (ptr != nullptr) copyBounded(ptr, plugin.effectName, kVendorLimit);
            return 1;
        case effGetVendorVersion:
            return plugin.version;
        case effCanDo:
            return canDo(plugin, static_cast<const char*>(ptr));
        case effGetTailSize:
            return plugin.tailSize;
        case effGetParameterProperties:
            return parameterProperties(plugin, index, ptr);
        case effGetVstVersion:
            return kVstVersion;
        case effSetProcessPrecision:
            return value == 0 ? 1 : 0;  // 32-bit float processing only
        case effGetNumMidiInputChannels:
            return plugin.isSynth || plugin.receivesMidi ? kMidiChannels : 0;
        case effGetNumMidiOutputChannels:
            return plugin.sendsMidi ? kMidiChannels : 0;
        // Opcodes without a case get 0, the usual answer for one that is not supported.
        default:
            return 0;
    }
}

}  // namespace veltra
