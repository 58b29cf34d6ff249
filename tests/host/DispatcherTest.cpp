/*
 * Drives the effect's dispatcher opcode by opcode and checks both the answer and the bytes that
 * reach the host's buffer. A test that needs another plug-in than the fixture's replaces
 * PluginFactory::configure before open(), since the configuration has to be in place when
 * VSTPluginMain creates the instance. Buffer measures how much a text copy wrote, and EventList
 * builds the raw event lists a host would send. State that no opcode reports is read through
 * HostBoundary or the fixture's plugin pointer, which is usable only between open() and effClose.
 */
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "host/BoundaryFixture.h"
#include "host/HostBoundary.h"

using namespace veltra;

namespace {

// Longer than the 31 characters a parameter text may take but shorter than the 63 of a properties
// label, so one text shows both a cut and a full copy.
const char* const kFortyChars = "Forty characters of parameter name text!";
// At 92 characters it exceeds both limits it is used against: 32 for the effect name and 64 for
// the product string.
const char* const kLongEffectName =
    "An effect name that is certainly longer than thirty-two characters, and even than sixty-four";
const char* const kLongVendorName = "A vendor name that runs on and on past the sixty-four character limit of the host";

// A host buffer prefilled with a marker, to see exactly how many bytes a copy wrote.
struct Buffer {
    // Roomier than the longest text checked here (64 characters and a NUL), so a copy that ran too
    // far would still land inside the array, where it can be seen.
    char bytes[128];
    Buffer() { std::memset(bytes, '#', sizeof bytes); }
    // Needs a copy to have happened first: the marker fill contains no NUL to end the string.
    std::string text() const { return bytes; }
    // Bytes written, the NUL included.
    std::size_t written() const {
        // Counts up to the first marker, so it relies on the copied text containing no '#'. An
        // untouched buffer gives 0, and "Default" would give 8.
        std::size_t n = 0;
        while (n < sizeof bytes && bytes[n] != '#') ++n;
        return n;
    }
};

// An over-allocated VstEvents the way hosts send them.
struct EventList {
    // The events themselves. Their addresses are taken only in build(), because a push_back here
    // may move them all.
    std::vector<VstMidiEvent> midi;
    std::vector<VstEvent*> pointers;
    // Raw bytes behind the list that build() returns, so that list lives only as long as this
    // object and until the next build().
    std::vector<std::uint8_t> storage;

    // The type can be overridden while the layout stays that of a MIDI event, which gives a list
    // an entry the plug-in has to recognise by its type alone.
    void add(int delta, std::uint8_t status, std::uint8_t d1 = 0, std::uint8_t d2 = 0, VstInt32 type = kVstMidiType) {
        VstMidiEvent e{};
        e.type = type;
        e.byteSize = sizeof e;
        e.deltaFrames = delta;
        // midiData holds plain chars, so a status such as 0x90 may be stored as a negative value;
        // the reader has to convert it back to unsigned.
        e.midiData[0] = static_cast<char>(status);
        e.midiData[1] = static_cast<char>(d1);
        e.midiData[2] = static_cast<char>(d2);
        midi.push_back(e);
    }
    // Rebuilds the pointer table on each call, so one EventList can be sent several times. Adding
    // events after a build may leave the returned list with stale pointers; build again first.
    VstEvents* build(bool withNull = false) {
        pointers.clear();
        for (VstMidiEvent& e : midi) pointers.push_back(reinterpret_cast<VstEvent*>(&e));
        // The null goes in front, so a reader that stopped at it instead of skipping it would lose
        // every real event.
        if (withNull) pointers.insert(pointers.begin(), nullptr);
        // Sized as the one-event struct plus a pointer per event, which is enough room for the
        // table whatever the count, zero included.
        storage.assign(sizeof(VstEventList<1>) + pointers.size() * sizeof(VstEvent*), 0);
        auto* list = reinterpret_cast<VstEventList<1>*>(storage.data());
        list->numEvents = static_cast<VstInt32>(pointers.size());
        std::memcpy(list->events, pointers.data(), pointers.size() * sizeof(VstEvent*));
        return reinterpret_cast<VstEvents*>(list);
    }
};

}  // namespace

// Each text opcode has its own limit, counted without the NUL: 31 for parameter names and labels,
// 32 for the effect name, 64 for vendor and product.
TEST_F(BoundaryTest, TextsAreCopiedWithTheirLimits) {
    PluginFactory::configure = [](CountedPlugin& p) {
        p.setIdentity(kLongEffectName, kLongVendorName, 1, 1);
        // This replaces the fixture's four parameters, so index 0 is the only valid one and 1 is
        // already out of range below.
        p.addContinuous("long", 0, 1, 0, kFortyChars, kFortyChars);
    };
    open();
    Buffer name, label, effectName, vendor, product;
    dispatch(effGetParamName, 0, 0, name.bytes);
    dispatch(effGetParamLabel, 0, 0, label.bytes);
    EXPECT_EQ(dispatch(effGetEffectName, 0, 0, effectName.bytes), 1);
    EXPECT_EQ(dispatch(effGetVendorString, 0, 0, vendor.bytes), 1);
    EXPECT_EQ(dispatch(effGetProductString, 0, 0, product.bytes), 1);
    EXPECT_EQ(name.text(), std::string(kFortyChars, 31));
    EXPECT_EQ(name.written(), 32u);  // 31 characters and the NUL, nothing after it
    EXPECT_EQ(label.text(), std::string(kFortyChars, 31));
    EXPECT_EQ(effectName.text(), std::string(kLongEffectName, 32));
    EXPECT_EQ(vendor.text(), std::string(kLongVendorName, 64));
    EXPECT_EQ(product.text(), std::string(kLongEffectName, 64));
    // 64 characters fill bytes 0 to 63 and the NUL takes byte 64, so byte 65 is the first that
    // must still hold a marker.
    EXPECT_EQ(product.bytes[65], '#');

    VstParameterProperties properties;
    // A non-zero fill makes any field the answer forgets to set fail the zero checks below.
    std::memset(&properties, 0x55, sizeof properties);
    ASSERT_EQ(dispatch(effGetParameterProperties, 0, 0, &properties), 1);
    EXPECT_EQ(std::string(properties.label), kFortyChars);  // 40 < 63
    // The short label keeps 7 characters, here "Forty c", while the long one above holds the whole
    // text.
    EXPECT_EQ(std::string(properties.shortLabel), std::string(kFortyChars, 7));
    EXPECT_EQ(properties.flags, 0);
    EXPECT_EQ(properties.stepFloat, 0.0f);
    EXPECT_EQ(properties.category, 0);

    // Null buffers and bad indices write nothing and answer 0.
    EXPECT_EQ(dispatch(effGetParamName, 0, 0, nullptr), 0);
    EXPECT_EQ(dispatch(effGetParamDisplay, 0, 0, nullptr), 0);
    // Unlike the parameter texts, the effect name answers 1 even when there is no buffer to write
    // to.
    EXPECT_EQ(dispatch(effGetEffectName, 0, 0, nullptr), 1);
    Buffer untouched;
    // Below the range, one past the single parameter, and far beyond it.
    for (VstInt32 bad : {-1, 1, 99}) {
        dispatch(effGetParamName, bad, 0, untouched.bytes);
        dispatch(effGetParamLabel, bad, 0, untouched.bytes);
        dispatch(effGetParamDisplay, bad, 0, untouched.bytes);
        EXPECT_EQ(dispatch(effGetParameterProperties, bad, 0, &properties), 0);
        EXPECT_EQ(dispatch(effCanBeAutomated, bad), 0);
        EXPECT_EQ(dispatch(effString2Parameter, bad, 0, const_cast<char*>("1")), 0);
    }
    EXPECT_EQ(untouched.written(), 0u);
}

// Runs over the fixture's default set, which has one parameter of each kind in the order of the
// cases below.
TEST_F(BoundaryTest, ParameterPropertiesByKind) {
    open();
    struct Case {
        VstInt32 index;
        VstInt32 flags;
        VstInt32 minInteger, maxInteger, step;
    };
    // Only List and Integer report an integer range and step. For a List the range runs over entry
    // indices, so two entries give 0 to 1; for an Integer it is the plain range itself.
    const Case cases[] = {
        {0, 0, 0, 0, 0},   // Continuous
        {1, kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep, 0, 1, 1},   // List
        {2, kVstParameterIsSwitch, 0, 0, 0},  // Toggle
        {3, kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep, -3, 5, 1},  // Integer
    };
    for (const Case& c : cases) {
        VstParameterProperties p;
        // Filled anew for each case, so a value left from the previous kind cannot pass for an
        // answer.
        std::memset(&p, 0x55, sizeof p);
        ASSERT_EQ(dispatch(effGetParameterProperties, c.index, 0, &p), 1);
        EXPECT_EQ(p.flags, c.flags) << c.index;
        EXPECT_EQ(p.minInteger, c.minInteger) << c.index;
        EXPECT_EQ(p.maxInteger, c.maxInteger) << c.index;
        EXPECT_EQ(p.stepInteger, c.step) << c.index;
        EXPECT_EQ(p.largeStepInteger, c.step) << c.index;
        EXPECT_EQ(p.displayIndex, 0);
    }
    EXPECT_EQ(dispatch(effGetParameterProperties, 0, 0, nullptr), 0);
}

// With no program registered the host still sees one, at index 0, named "Default".
TEST_F(BoundaryTest, ProgramNames) {
    open();
    Buffer current, indexed;
    dispatch(effGetProgramName, 0, 0, current.bytes);
    EXPECT_EQ(current.text(), "Default");
    EXPECT_EQ(dispatch(effGetProgramNameIndexed, 0, 0, indexed.bytes), 1);
    EXPECT_EQ(indexed.text(), "Default");
    EXPECT_EQ(dispatch(effGetProgramNameIndexed, 1, 0, indexed.bytes), 0);
    EXPECT_EQ(dispatch(effGetProgramNameIndexed, -1, 0, indexed.bytes), 0);
    // The answer tells whether the index exists, so a valid index gives 1 even without a buffer.
    EXPECT_EQ(dispatch(effGetProgramNameIndexed, 0, 0, nullptr), 1);
    EXPECT_EQ(dispatch(effGetProgram), 0);
    dispatch(effSetProgram, 0, 0);
    // Selecting the stand-alone default program has no values to load and must not request a reset
    // of the processing state.
    EXPECT_FALSE(HostBoundary::resetPending(*plugin));
}

TEST_F(BoundaryTest, ProgramsAreSelectedAndNamed) {
    PluginFactory::configure = [](CountedPlugin& p) {
        p.addContinuous("gain", -16.0f, 16.0f, 0.0f);
        // Program values are given in plain units, one per parameter: 16 is the top of the range
        // -16 to 16, so the host reads it back as 1.0.
        const float quiet[] = {-16.0f};
        const float loud[] = {16.0f};
        p.addProgram("Quiet", quiet, 1);
        p.addProgram("A program name longer than twenty-four", loud, 1);
    };
    open();
    Buffer name;
    dispatch(effSetProgram, 0, 1);
    EXPECT_EQ(dispatch(effGetProgram), 1);
    EXPECT_EQ(effect->getParameter(effect, 0), 1.0f);
    dispatch(effGetProgramName, 0, 0, name.bytes);
    // Program names are cut at 24 characters, which with the NUL makes the 25 bytes checked next.
    EXPECT_EQ(name.text(), "A program name longer th");
    EXPECT_EQ(name.written(), 25u);
    // Reading a name by index does not depend on the selection: program 1 is current while program
    // 0 is named.
    EXPECT_EQ(dispatch(effGetProgramNameIndexed, 0, 0, name.bytes), 1);
    EXPECT_EQ(name.text(), "Quiet");
    EXPECT_EQ(dispatch(effGetProgramNameIndexed, 2, 0, name.bytes), 0);

    // A value beyond 32 bits must not wrap onto program 0.
    if (sizeof(VstIntPtr) == 8) {
        // Cut to 32 bits, 2^32 becomes 0, which is a valid program. Program 1 is selected at this
        // point, so a wrapped index would show as a change.
        std::int64_t wide = 1;
        wide <<= 32;
        dispatch(effSetProgram, 0, static_cast<VstIntPtr>(wide));
        EXPECT_EQ(dispatch(effGetProgram), 1);
    }
    dispatch(effSetProgram, 0, -1);
    EXPECT_EQ(dispatch(effGetProgram), 1);
}

// Pin indices count from 0 but the labels from 1, so output 1 is "Out 2". In VST the stereo flag
// marks the first pin of a pair, which is why input 0 carries it and output 1 does not.
TEST_F(BoundaryTest, PinProperties) {
    open();
    VstPinProperties pin;
    std::memset(&pin, 0x55, sizeof pin);
    ASSERT_EQ(dispatch(effGetOutputProperties, 1, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Out 2");
    EXPECT_STREQ(pin.shortLabel, "Out2");
    EXPECT_EQ(pin.flags, kVstPinIsActive);
    EXPECT_EQ(pin.arrangementType, 0);
    ASSERT_EQ(dispatch(effGetInputProperties, 0, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "In 1");
    EXPECT_STREQ(pin.shortLabel, "In1");
    EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
    // Two channels a side, so 2 is the first index past the end.
    EXPECT_EQ(dispatch(effGetOutputProperties, 2, 0, &pin), 0);
    EXPECT_EQ(dispatch(effGetInputProperties, -1, 0, &pin), 0);
    EXPECT_EQ(dispatch(effGetInputProperties, 0, 0, nullptr), 0);
}

TEST_F(BoundaryTest, CapabilitiesFollowTheMidiFlags) {
    open();
    struct Case {
        const char* text;
        VstIntPtr plain, midi;
    };
    // The answers are 1 for yes, -1 for no and 0 for unknown. Only the four event and MIDI entries
    // change with the flags; the other rows expect the same answer in both columns.
    const Case cases[] = {
        {"receiveVstEvents", -1, 1},  {"receiveVstMidiEvent", -1, 1}, {"sendVstEvents", -1, 1},
        {"sendVstMidiEvent", -1, 1},  {"receiveVstTimeInfo", 1, 1},   {"bypass", -1, -1},
        {"offline", -1, -1},          {"midiProgramNames", 0, 0},     {"", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(dispatch(effCanDo, 0, 0, const_cast<char*>(c.text)), c.plain) << c.text;
    EXPECT_EQ(dispatch(effCanDo, 0, 0, nullptr), 0);
    EXPECT_EQ(dispatch(effGetNumMidiInputChannels), 0);
    EXPECT_EQ(dispatch(effGetNumMidiOutputChannels), 0);

    // The flags change on the open instance, so the dispatcher has to read them at each call
    // rather than keep what it saw at load.
    plugin->setMidiAbilities(false, true, true);
    for (const Case& c : cases) EXPECT_EQ(dispatch(effCanDo, 0, 0, const_cast<char*>(c.text)), c.midi) << c.text;
    EXPECT_EQ(dispatch(effGetNumMidiInputChannels), 16);
    EXPECT_EQ(dispatch(effGetNumMidiOutputChannels), 16);
}

TEST_F(BoundaryTest, FixedAnswers) {
    // The capture copies the fixture's function before the assignment replaces it. The four usual
    // parameters are therefore still added first, and "fixed" gets index 4.
    PluginFactory::configure = [base = PluginFactory::configure](CountedPlugin& p) {
        base(p);
        ParameterInfo fixed = p.makeParameter(ParameterKind::Continuous, "fixed", "Fixed");
        fixed.automatable = false;
        p.addParameter(std::move(fixed));
    };
    open();
    EXPECT_EQ(dispatch(effGetVendorVersion), 7);
    EXPECT_EQ(dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(dispatch(effGetTailSize), 100);
    EXPECT_EQ(dispatch(effGetPlugCategory), kPlugCategEffect);
    // Value 0 asks for 32-bit processing and 1 for 64-bit. Only the first is accepted, in line
    // with the record's null processDoubleReplacing.
    EXPECT_EQ(dispatch(effSetProcessPrecision, 0, 0), 1);
    EXPECT_EQ(dispatch(effSetProcessPrecision, 0, 1), 0);
    EXPECT_EQ(dispatch(effCanBeAutomated, 0), 1);
    EXPECT_EQ(dispatch(effCanBeAutomated, 4), 0);  // registered as not automatable
    // Opcodes with no answer to give, among them numbers far outside the range and a negative one,
    // must return 0 even though value and opt are set.
    for (VstInt32 opcode : std::initializer_list<VstInt32>{effOpen, effSetProgramName, effEditGetRect, effEditOpen, effEditIdle, 22, 31, 32, 43,
                            effSetSpeakerArrangement, effSetBypass, effStartProcess, effStopProcess, 80, 1000, -5}) {
        EXPECT_EQ(dispatch(opcode, 0, 1, nullptr, 1.0f), 0) << opcode;
    }
}

// Text is parsed by the parameter's kind: a List matches an entry name, the others read a leading
// number. A refused text leaves the stored value as it was.
TEST_F(BoundaryTest, StringToParameter) {
    open();
    auto set = [&](VstInt32 index, const char* text) { return dispatch(effString2Parameter, index, 0, const_cast<char*>(text)); };
    EXPECT_EQ(set(1, "Digital"), 1);
    EXPECT_EQ(effect->getParameter(effect, 1), 1.0f);
    EXPECT_EQ(set(1, "digital"), 0);   // entries match exactly
    EXPECT_EQ(set(1, "Digital "), 0);
    EXPECT_EQ(set(1, "0"), 0);         // a List takes names, not numbers
    EXPECT_EQ(effect->getParameter(effect, 1), 1.0f);

    EXPECT_EQ(set(0, "12.5 kHz"), 1);  // the unit is ignored
    // The value is stored normalized, so it is compared after conversion back to plain units, with
    // a float tolerance.
    EXPECT_FLOAT_EQ(plugin->parameterInfo(0).toPlain(effect->getParameter(effect, 0)), 12.5f);
    EXPECT_EQ(set(0, "kHz"), 0);
    EXPECT_EQ(set(0, ""), 0);
    EXPECT_EQ(set(0, nullptr), 0);
    EXPECT_EQ(set(0, "nan"), 1);        // accepted as a number, stored as the bottom of the range
    EXPECT_EQ(effect->getParameter(effect, 0), 0.0f);
    // Too large for a float, so it counts as infinity and is held at the top of the range.
    EXPECT_EQ(set(0, "1e999"), 1);
    EXPECT_EQ(effect->getParameter(effect, 0), 1.0f);
    EXPECT_EQ(set(0, "-inf"), 1);
    EXPECT_EQ(effect->getParameter(effect, 0), 0.0f);

    EXPECT_EQ(set(2, "On"), 0);         // a Toggle takes a number
    EXPECT_EQ(set(2, "1"), 1);
    EXPECT_EQ(effect->getParameter(effect, 2), 1.0f);
    // The fraction is not refused: 2.4 lands on the nearest whole step, 2.
    EXPECT_EQ(set(3, "2.4"), 1);        // Integer -3..5
    EXPECT_EQ(plugin->parameterInfo(3).toPlain(effect->getParameter(effect, 3)), 2.0f);
}

// Sample rate and block size are only stored when they arrive; preparing waits until the plug-in
// is switched on.
TEST_F(BoundaryTest, ConfigurationOpcodes) {
    open();
    // The rate travels in opt and the block size in value, so the two cannot share one argument
    // slot.
    dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effSetBlockSize, 0, 256);
    EXPECT_EQ(HostBoundary::sampleRate(*plugin), 48000.0);
    EXPECT_EQ(HostBoundary::maxBlockSize(*plugin), 256);
    EXPECT_TRUE(plugin->prepares.empty());
    // Switching off a plug-in that was never on neither prepares nor resets it.
    dispatch(effMainsChanged, 0, 0);
    EXPECT_TRUE(plugin->prepares.empty());
    EXPECT_EQ(plugin->resets, 0);
    dispatch(effMainsChanged, 0, 1);
    // Switching on again with the same settings resets a second time but does not prepare again,
    // hence one prepare and two resets below.
    dispatch(effMainsChanged, 0, 1);
    ASSERT_EQ(plugin->prepares.size(), 1u);
    EXPECT_EQ(plugin->prepares[0].maxBlockSize, 256);
    EXPECT_EQ(plugin->prepares[0].sampleRate, 48000.0);
    EXPECT_EQ(plugin->resets, 2);
}

TEST_F(BoundaryTest, ChunkOpcodes) {
    open();
    effect->setParameter(effect, 0, 0.25f);
    // A bogus non-null pointer, so the comparison below passes only if the opcode really wrote the
    // address.
    void* data = reinterpret_cast<void*>(1);
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, nullptr), 0);
    const VstIntPtr size = dispatch(effGetChunk, 1, 0, &data);
    ASSERT_GT(size, 12);
    EXPECT_EQ(data, plugin->chunkData());
    EXPECT_EQ(std::memcmp(data, "NQRZ", 4), 0);
    // The returned address is the plug-in's own chunk memory, so the bytes are copied before
    // anything else can change them.
    const std::vector<std::uint8_t> saved(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);

    // Moves away from the saved 0.25, so a restored value can be told from one that was never
    // touched.
    effect->setParameter(effect, 0, 0.9f);
    EXPECT_EQ(dispatch(effSetChunk, 0, -1, const_cast<std::uint8_t*>(saved.data())), 0);
    EXPECT_EQ(dispatch(effSetChunk, 0, size - 5, const_cast<std::uint8_t*>(saved.data())), 0);  // cut in a record
    // Neither refused chunk may change a value, not even the one cut short after some intact
    // bytes.
    EXPECT_EQ(effect->getParameter(effect, 0), 0.9f);
    EXPECT_EQ(dispatch(effSetChunk, 1, size, const_cast<std::uint8_t*>(saved.data())), 1);
    EXPECT_EQ(effect->getParameter(effect, 0), 0.25f);
    // An accepted chunk also leaves a reset request for the processing side.
    EXPECT_TRUE(HostBoundary::resetPending(*plugin));
}

TEST_F(BoundaryTest, IncomingMidiIsQueuedWithItsLength) {
    open();
    EventList list;
    list.add(-7, 0x90, 60, 100);  // note on; a negative offset becomes 0
    list.add(3, 0xC5, 12);        // program change: one data byte
    list.add(4, 0xD0, 99);        // channel pressure
    list.add(5, 0xF2, 1, 2);      // song position
    list.add(6, 0xF1, 9);         // time code quarter frame
    list.add(7, 0xF3, 1);         // song select
    list.add(8, 0xF8);            // clock
    list.add(9, 0xB0, 7, 90, 6);  // not a MIDI event: skipped
    list.add(10, 0xE0, 0, 64);    // pitch bend
    // Ten entries go in: the leading null and the nine added. The null and the non-MIDI event drop
    // out, which leaves eight.
    EXPECT_EQ(dispatch(effProcessEvents, 0, 0, list.build(true)), 1);
    ASSERT_EQ(HostBoundary::queuedMidiCount(*plugin), 8);
    // The length follows from the status byte: 0xC5 and 0xD0 have one data byte, so 2; 0xF2 has
    // two, so 3; 0xF1 and 0xF3 have one; 0xF8 stands alone.
    const int lengths[] = {3, 2, 2, 3, 2, 2, 1, 3};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(HostBoundary::queuedMidi(*plugin, i).length, lengths[i]) << i;
    EXPECT_EQ(HostBoundary::queuedMidi(*plugin, 0).deltaFrames, 0);
    EXPECT_EQ(HostBoundary::queuedMidi(*plugin, 0).status, 0x90);
    EXPECT_EQ(HostBoundary::queuedMidi(*plugin, 0).data1, 60);
    EXPECT_EQ(HostBoundary::queuedMidi(*plugin, 0).data2, 100);
    // The pitch bend comes last, right after the clock: order is kept and a skipped event leaves
    // no gap.
    EXPECT_EQ(HostBoundary::queuedMidi(*plugin, 7).status, 0xE0);
    EXPECT_EQ(dispatch(effProcessEvents, 0, 0, nullptr), 1);
}

TEST_F(BoundaryTest, OversizeMidiListsAreCutAt1024) {
    open();
    EventList list;
    // The data byte encodes the position, so the check below can tell which events were kept.
    for (int i = 0; i < 1500; ++i) list.add(i % 64, 0x90, static_cast<std::uint8_t>(i % 128), 1);
    EXPECT_EQ(dispatch(effProcessEvents, 0, 0, list.build()), 1);
    EXPECT_EQ(HostBoundary::queuedMidiCount(*plugin), 1024);
    // The first 1024 events stay and the rest are dropped. Entry 1023 carries 127; had the newest
    // been kept, the last would be entry 1499, carrying 91.
    EXPECT_EQ(HostBoundary::queuedMidi(*plugin, 1023).data1, 1023 % 128);
    EXPECT_EQ(dispatch(effProcessEvents, 0, 0, list.build()), 1);  // already full
    EXPECT_EQ(HostBoundary::queuedMidiCount(*plugin), 1024);

    // A negative count reads nothing.
    auto* events = list.build();
    // Only the count is broken; the pointers behind it stay valid, so anything read by mistake
    // would show up in the queue.
    events->numEvents = -5;
    // The queue is still full here, and a full queue would hide whether the bad list added
    // anything.
    dispatch(effMainsChanged, 0, 1);  // switching on empties the queue
    ASSERT_EQ(HostBoundary::queuedMidiCount(*plugin), 0);
    EXPECT_EQ(dispatch(effProcessEvents, 0, 0, events), 1);
    EXPECT_EQ(HostBoundary::queuedMidiCount(*plugin), 0);
}
