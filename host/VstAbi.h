// Our own declarations of the published VST 2.4 binary interface: the records
// and constants this plug-in and our tools exchange with a host, written from
// the ABI (natural C layout on each target). Only what we use is declared.
#pragma once

#include <cstddef>
#include <cstdint>

using VstInt32 = std::int32_t;
using VstIntPtr = std::intptr_t;

struct AEffect;

using audioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                          VstIntPtr value, void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                            VstIntPtr value, void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs,
                                    VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                          VstInt32 sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, VstInt32 index, float value);
using AEffectGetParameterProc = float (*)(AEffect* effect, VstInt32 index);
using VstPluginMainProc = AEffect* (*)(audioMasterCallback host);

// 'V','s','t','P' packed big-endian.
constexpr VstInt32 kEffectMagic = 0x56737450;

// Host and plug-in are compiled separately and agree only on these offsets, so fields must not be
// reordered, resized or inserted. VSTPluginMain allocates the record with calloc, so a field that
// describe does not set reaches the host as zero or null.
struct AEffect {
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;  // deprecated accumulating process; we leave it null
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    // Pointer-sized, so on 64-bit targets four bytes of padding follow flags: flags sits at offset
    // 56 and this field at 64.
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;  // deprecated
    VstInt32 offQualities;   // deprecated
    float ioRatio;
    // Holds the Plugin's address, set by describe. The callbacks come back to their instance
    // through it, and destroyEffect deletes that Plugin before freeing the record.
    void* object;
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    // Stays null in our records: describe fills in only the float version and does not set
    // effFlagsCanDoubleReplacing.
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

// The first operand lets each check pass on targets of the other pointer width. On 64-bit, future
// starts at 136 and its 56 bytes end the record at 192.
static_assert(sizeof(void*) != 8 || sizeof(AEffect) == 192, "AEffect is 192 bytes on 64-bit targets");
static_assert(sizeof(void*) != 4 || sizeof(AEffect) == 144, "AEffect is 144 bytes on 32-bit targets");
static_assert(sizeof(void*) != 8 || (offsetof(AEffect, object) == 96 && offsetof(AEffect, processReplacing) == 120),
              "AEffect field offsets on 64-bit targets");

// AEffect::flags
constexpr VstInt32 effFlagsHasEditor = 1 << 0;
constexpr VstInt32 effFlagsCanReplacing = 1 << 4;
// State travels as one block through effGetChunk and effSetChunk. With effFlagsCanReplacing,
// describe reports 16 + 32 = 48, and a synth adds 256 for 304.
constexpr VstInt32 effFlagsProgramChunks = 1 << 5;
constexpr VstInt32 effFlagsIsSynth = 1 << 8;
constexpr VstInt32 effFlagsCanDoubleReplacing = 1 << 12;

// Host-to-plug-in dispatcher opcodes.
enum : VstInt32 {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    // ptr is the address of a pointer that the plug-in sets to its data, and the return value is
    // the size in bytes. chunkOf takes a size of 0 or less, or a pointer left null, as no chunk.
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Plug-in-to-host callback opcodes.
enum : VstInt32 {
    audioMasterAutomate = 0,
    // VSTPluginMain sends this with a null effect, because no record exists yet; an answer of 0
    // makes it return null.
    audioMasterVersion = 1,
    // The answer is the address of a VstTimeInfo carried in the integer return value, or 0 when
    // there is none.
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
};

// VstTimeInfo::flags
enum : VstInt32 {
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

// The Valid bits in flags tell which optional fields hold a value: ppqPos, for example, counts
// only when kVstPpqPosValid is set.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;
};

constexpr VstInt32 kVstMidiType = 1;

// The first four fields match those of VstMidiEvent, so a receiver can read type before it treats
// the record as a MIDI event.
struct VstEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};

struct VstMidiEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};
// RecordingHost copies this many bytes per event: 16 of common header, 8 of note fields, 4 of
// midiData and 4 single bytes.
static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent is 32 bytes");

// The published header declares a two-entry pointer array that hosts
// over-allocate; the template lets a sender declare the room it really has.
template <std::size_t Capacity>
struct VstEventList {
    VstInt32 numEvents;
    VstIntPtr reserved;
    // Capacity changes the array's length but not its offset, so a list can be read through
    // another Capacity as long as numEvents bounds the index.
    VstEvent* events[Capacity];
};
using VstEvents = VstEventList<2>;

enum : VstInt32 {
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

struct VstPinProperties {
    char label[64];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[8];
    char future[48];
};
static_assert(sizeof(VstPinProperties) == 128, "VstPinProperties is 128 bytes");

enum : VstInt32 {
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
};

struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    VstInt32 flags;
    VstInt32 minInteger;
    VstInt32 maxInteger;
    VstInt32 stepInteger;
    VstInt32 largeStepInteger;
    char shortLabel[8];
    std::int16_t displayIndex;
    std::int16_t category;
    std::int16_t numParametersInCategory;
    std::int16_t reserved;
    char categoryLabel[24];
    char future[16];
};
// The fields add up without padding: 12 bytes of float steps, 64 of label, 20 of integers, 8 of
// short label, 8 of 16-bit fields, 24 of category label and 16 of future.
static_assert(sizeof(VstParameterProperties) == 152, "VstParameterProperties is 152 bytes");

enum : VstInt32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
};
