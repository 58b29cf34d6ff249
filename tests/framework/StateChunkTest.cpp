/*
 * Checks how a plugin's parameters and extra data are saved to a chunk of bytes and loaded back,
 * and how programs set parameters. Most tests build a chunk with ChunkWriter or fetch one with
 * chunkOf(), pass it to load(), and then compare the normalized cells and the hook calls kept by
 * RecordingPlugin. A chunk is a header with magic, version and record count, then the records,
 * then a length and that many extra bytes. A successful load also leaves a reset pending, while a
 * rejected one must leave no trace at all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "framework/RecordingPlugin.h"
#include "host/HostBoundary.h"

using namespace veltra;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Two parameters: "mode" at "Digital" and "d_ls_gain" at 4 dB.
const Bytes kWorkedExample = {
    0x4E, 0x51, 0x52, 0x5A, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,              // header
    0x04, 0x6D, 0x6F, 0x64, 0x65, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F,        // mode
    0x09, 0x64, 0x5F, 0x6C, 0x73, 0x5F, 0x67, 0x61, 0x69, 0x6E, 0x00, 0x00, 0x80, 0x40,  // d_ls_gain, plain
    0x00, 0x00, 0x20, 0x3F,                                                              // normalized
    0x00, 0x00, 0x00, 0x00,                                                              // no extra data
};

// The tests rely on the order of registration: "mode" is index 0 and "d_ls_gain" is index 1. With
// a range of -16 to 16, a gain of 4 gives the cell (4 + 16) / 32 = 0.625, and the default of 0
// gives 0.5.
class ExamplePlugin : public RecordingPlugin {
public:
    ExamplePlugin() {
        addList("mode", {"Analog", "Digital"}, 0);
        addContinuous("d_ls_gain", -16.0f, 16.0f, 0.0f);
    }
};

// Builds chunks record by record.
struct ChunkWriter {
    Bytes bytes;
    // The count is written as given and never checked against the records added later, which lets
    // a test announce more records than it writes.
    explicit ChunkWriter(std::uint32_t version = 2, std::uint32_t count = 0) {
        bytes = {'N', 'Q', 'R', 'Z'};
        u32(version);
        u32(count);
    }
    // Shifting puts the lowest byte first whatever the byte order of the machine. Returning *this
    // lets calls be chained.
    ChunkWriter& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Copying the bits keeps a NaN as it is, which the tests with unusable values need.
    ChunkWriter& f32(float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return u32(bits);
    }
    // This is the version 1 record: one length byte, the id without a terminator, and the plain
    // value. The length must fit in a byte, so ids given here may have at most 255 characters.
    ChunkWriter& record(const std::string& id, float plain) {
        bytes.push_back(static_cast<std::uint8_t>(id.size()));
        bytes.insert(bytes.end(), id.begin(), id.end());
        return f32(plain);
    }
    // Version 2 adds the normalized value after the plain one.
    ChunkWriter& record(const std::string& id, float plain, float normalized) { return record(id, plain).f32(normalized); }
};

// getChunk() has to run before chunkData() is read, because it fills the buffer and returns its
// size. The bytes are copied out since the next fetch writes to that buffer again.
Bytes chunkOf(Plugin& plugin) {
    const std::size_t size = plugin.getChunk();
    return Bytes(plugin.chunkData(), plugin.chunkData() + size);
}

bool load(Plugin& plugin, const Bytes& bytes) { return plugin.setChunk(bytes.data(), bytes.size()); }

const float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(StateChunk, WritesTheWorkedExampleByteForByte) {
    ExamplePlugin plugin;
    plugin.setParameterPlain(0, 1.0f);
    plugin.setParameterPlain(1, 4.0f);
    EXPECT_EQ(chunkOf(plugin), kWorkedExample);
    // A second fetch rewrites the same buffer.
    EXPECT_EQ(chunkOf(plugin), kWorkedExample);
}

TEST(StateChunk, ReadsTheWorkedExampleBackIntoTheSameCells) {
    ExamplePlugin plugin;
    ASSERT_TRUE(load(plugin, kWorkedExample));
    EXPECT_EQ(plugin.cell(0), 1.0f);
    EXPECT_EQ(plugin.cell(1), 0.625f);
    EXPECT_TRUE(HostBoundary::resetPending(plugin));
    // One call with size 0: the hook runs after a load even when the chunk holds no extra data.
    EXPECT_EQ(plugin.stateLoadedCalls, std::vector<std::size_t>{0});
    ASSERT_EQ(plugin.changes.size(), 2u);
    EXPECT_EQ(plugin.changes[0], std::make_pair(0, 1.0f));
    EXPECT_EQ(plugin.changes[1], std::make_pair(1, 4.0f));
}

TEST(StateChunk, OlderVersionsApplyThePlainValues) {
    ExamplePlugin plugin;
    const Bytes v1 = ChunkWriter(1, 2).record("mode", 1.0f).record("d_ls_gain", 4.0f).u32(0).bytes;
    // 12 bytes of header, 1 + 4 + 4 for "mode", 1 + 9 + 4 for "d_ls_gain" and 4 for the extra
    // length make 39. Version 2 would need 4 more per record.
    ASSERT_EQ(v1.size(), 39u);
    ASSERT_TRUE(load(plugin, v1));
    EXPECT_EQ(plugin.cell(0), 1.0f);
    EXPECT_EQ(plugin.cell(1), 0.625f);
}

// For 0.62501 the plain value is -16 + 32 * 0.62501 = 4.00032, close enough to the stored 4 for
// the cell to be kept. The row with two NaNs expects 0.0, the bottom of the range, and not the
// default cell of 0.5.
TEST(StateChunk, NormalizedValueIsUsedOnlyWhenInRangeAndConsistent) {
    struct Case {
        float plain, normalized, cell;
    };
    const Case cases[] = {
        {4.0f, 0.7f, 0.625f},         // toPlain(0.7) is 6.4: inconsistent, the plain value wins
        {4.0f, 0.62501f, 0.62501f},   // within the tolerance: the stored cell is kept exactly
        {4.0f, 1.5f, 0.625f},         // outside 0..1
        {4.0f, kNaN, 0.625f},         // NaN is not inside 0..1
        {kNaN, kNaN, 0.0f},           // nothing usable: NaN never reaches a cell
        {100.0f, kNaN, 1.0f},         // plain value beyond the range is clamped
    };
    for (const Case& c : cases) {
        ExamplePlugin plugin;
        ASSERT_TRUE(load(plugin, ChunkWriter(2, 1).record("d_ls_gain", c.plain, c.normalized).u32(0).bytes));
        EXPECT_EQ(plugin.cell(1), c.cell) << c.plain << " / " << c.normalized;
    }
}

TEST(StateChunk, RejectedChunksChangeNothing) {
    // Two complete records come before the broken one. They would change both cells if records
    // were applied while being read, so this case demands that the whole chunk is checked first.
    Bytes cutInThird = ChunkWriter(2, 3).record("mode", 1.0f, 1.0f).record("d_ls_gain", 4.0f, 0.625f).bytes;
    cutInThird.insert(cutInThird.end(), {5, 'o', 't', 'h'});
    Bytes badMagic = kWorkedExample;
    badMagic[0] = 'M';
    // One byte less than the 12-byte header.
    const Bytes elevenBytes(kWorkedExample.begin(), kWorkedExample.begin() + 11);
    const Bytes countTooLarge = ChunkWriter(2, 3).record("mode", 1.0f, 1.0f).record("d_ls_gain", 4.0f, 0.625f).bytes;
    // As a signed 32-bit number this count is -1.
    const Bytes negativeCount = ChunkWriter(2, 0xFFFFFFFFu).record("mode", 1.0f, 1.0f).u32(0).bytes;
    const Bytes missingNormalized = ChunkWriter(2, 1).record("mode", 1.0f).bytes;
    const struct {
        const char* what;
        const Bytes* bytes;
    } cases[] = {{"cut inside the third record", &cutInThird}, {"bad magic", &badMagic},
                 {"11 bytes", &elevenBytes},                 {"count beyond the records", &countTooLarge},
                 {"negative count", &negativeCount},         {"record without its normalized value", &missingNormalized}};
    for (const auto& c : cases) {
        ExamplePlugin plugin;
        // 0.25 differs from the default cell of 0.5 and from the 0.625 in the chunks, so both a
        // reset to defaults and a partial load would show.
        plugin.setParameterNormalized(1, 0.25f);
        // Setting the value above may itself report a change, so the list is emptied to leave only
        // what the load adds.
        plugin.changes.clear();
        EXPECT_FALSE(load(plugin, *c.bytes)) << c.what;
        EXPECT_EQ(plugin.cell(0), 0.0f) << c.what;
        EXPECT_EQ(plugin.cell(1), 0.25f) << c.what;
        EXPECT_FALSE(HostBoundary::resetPending(plugin)) << c.what;
        EXPECT_TRUE(plugin.stateLoadedCalls.empty()) << c.what;
        EXPECT_TRUE(plugin.changes.empty()) << c.what;
    }
    ExamplePlugin plugin;
    // 47 is the size of the worked example, so only the null pointer can be the reason for the
    // refusal.
    EXPECT_FALSE(plugin.setChunk(nullptr, 47));
}

TEST(StateChunk, ExtraDataIsPassedOnAndATruncatedBlockIgnored) {
    RecordingPlugin writer;
    writer.addContinuous("x", 0, 1, 0.5f);
    writer.extraToSave = {1, 2, 3};
    const Bytes chunk = chunkOf(writer);
    ASSERT_EQ(chunk.size(), 12u + 1 + 1 + 8 + 4 + 3);

    RecordingPlugin reader;
    reader.addContinuous("x", 0, 1, 0.0f);
    ASSERT_TRUE(load(reader, chunk));
    EXPECT_EQ(reader.extraLoaded, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(reader.stateLoadedCalls, std::vector<std::size_t>{3});

    // The length field points past the end: accepted, no extra data.
    RecordingPlugin truncated;
    truncated.addContinuous("x", 0, 1, 0.0f);
    // The length field still says 3, but only 2 bytes follow it. The records are applied all the
    // same.
    ASSERT_TRUE(load(truncated, Bytes(chunk.begin(), chunk.end() - 1)));
    EXPECT_TRUE(truncated.extraLoaded.empty());
    EXPECT_EQ(truncated.stateLoadedCalls, std::vector<std::size_t>{0});
    EXPECT_EQ(truncated.cell(0), 0.5f);

    // No length field at all is just as fine.
    RecordingPlugin bare;
    bare.addContinuous("x", 0, 1, 0.0f);
    // Dropping 4 length bytes and 3 data bytes ends the chunk right after its last record.
    ASSERT_TRUE(load(bare, Bytes(chunk.begin(), chunk.end() - 7)));
    EXPECT_EQ(bare.stateLoadedCalls, std::vector<std::size_t>{0});
}

TEST(StateChunk, RecordsAreMatchedByExactIdUnknownSkippedDuplicatesLastWins) {
    ExamplePlugin plugin;
    const Bytes chunk = ChunkWriter(2, 5)
                            .record("d_ls_gain", 8.0f, 0.75f)
                            .record("unknown", 1.0f, 1.0f)
                            .record("mod", 1.0f, 1.0f)     // a prefix is not a match
                            .record("modes", 1.0f, 1.0f)   // nor is a longer id
                            .record("d_ls_gain", 4.0f, 0.625f)
                            .u32(0)
                            .bytes;
    ASSERT_TRUE(load(plugin, chunk));
    EXPECT_EQ(plugin.cell(0), 0.0f);
    EXPECT_EQ(plugin.cell(1), 0.625f);
    // Both "d_ls_gain" records are applied in turn and each reports a change; the three ids
    // without a match report none.
    EXPECT_EQ(plugin.changes.size(), 2u);
}

// Ids registered out of order, with prefixes of each other, an empty id and
// ids the registry holds twice: every record finds the parameter a walk from
// index 0 finds (the first one with exactly that id), in a registry built
// before and after a first load, and the records apply in their order.
TEST(StateChunk, RecordsFindTheFirstParameterWithTheirIdInAnyRegistry) {
    const std::vector<std::string> registered = {"m", "b", "", "ab", "a", "b", "abc", "z", "a", "ba"};
    const std::vector<std::string> added = {"aa", "ab", "0"};  // registered after the first load
    // A plain search from the start gives the expected answer independently of how the framework
    // looks ids up.
    const auto firstWithId = [](const std::vector<std::string>& ids, const std::string& id) {
        for (std::size_t k = 0; k < ids.size(); ++k)
            if (ids[k] == id) return static_cast<int>(k);
        return -1;
    };
    RecordingPlugin plugin;
    std::vector<std::string> ids;
    for (const std::string& id : registered) {
        plugin.addContinuous(id.c_str(), 0, 1, 0.0f);
        ids.push_back(id);
    }
    const std::vector<std::string> recordIds = {"a", "ab", "", "b", "ba", "abcd", "c", "aa", "0", "b", "m", "z", "zz"};
    // The first round runs against the initial registry and the second after three more ids were
    // added. "aa" and "0" match nothing in round 0 and are found in round 1, while the second "ab"
    // is never reached because index 3 comes first.
    for (int round = 0; round < 2; ++round) {
        ChunkWriter writer(2, static_cast<std::uint32_t>(recordIds.size()));
        std::vector<float> expected(ids.size(), -1.0f);  // -1: no record reaches it
        for (std::size_t r = 0; r < recordIds.size(); ++r) {
            // Sixteenths are exact in a float, so cells can be compared with ==. Each record gets
            // its own value above 0, which tells which record was applied last: "b" appears fourth
            // and tenth, so 10/16 must win over 4/16.
            const float value = static_cast<float>(r + 1) / 16.0f;
            writer.record(recordIds[r], value, value);
            const int k = firstWithId(ids, recordIds[r]);
            if (k >= 0) expected[static_cast<std::size_t>(k)] = value;
        }
        // Cells are zeroed so that values left from the previous round cannot pass for freshly
        // loaded ones.
        for (std::size_t k = 0; k < ids.size(); ++k) plugin.setParameterNormalized(static_cast<int>(k), 0.0f);
        plugin.changes.clear();
        ASSERT_TRUE(load(plugin, writer.u32(0).bytes));
        std::size_t applied = 0;
        // Repeated ids count each time, which gives 8 applied records in round 0 and 10 in round
        // 1.
        for (const std::string& id : recordIds) applied += firstWithId(ids, id) >= 0 ? 1 : 0;
        EXPECT_EQ(plugin.changes.size(), applied) << "round " << round;
        for (std::size_t k = 0; k < ids.size(); ++k)
            EXPECT_EQ(plugin.cell(static_cast<int>(k)), expected[k] < 0.0f ? 0.0f : expected[k])
                << "round " << round << ", parameter " << k << " \"" << ids[k] << "\"";
        for (const std::string& id : added) {
            plugin.addContinuous(id.c_str(), 0, 1, 0.0f);
            ids.push_back(id);
        }
    }
}

TEST(StateChunk, LongIdsAreCutAt255Bytes) {
    const std::string longId(300, 'q');
    RecordingPlugin writer;
    ASSERT_EQ(writer.addContinuous(longId.c_str(), 0, 1, 0.75f), 0);
    const Bytes chunk = chunkOf(writer);
    ASSERT_EQ(chunk.size(), 12u + 1 + 255 + 8 + 4);
    // The length byte follows the 12-byte header, so the id itself starts at offset 13.
    EXPECT_EQ(chunk[12], 255);
    EXPECT_EQ(std::string(chunk.begin() + 13, chunk.begin() + 13 + 255), longId.substr(0, 255));

    RecordingPlugin sameLongId;
    sameLongId.addContinuous(longId.c_str(), 0, 1, 0.0f);
    ASSERT_TRUE(load(sameLongId, chunk));
    EXPECT_EQ(sameLongId.cell(0), 0.0f);  // 300 bytes are not these 255

    RecordingPlugin cutId;
    cutId.addContinuous(longId.substr(0, 255).c_str(), 0, 1, 0.0f);
    ASSERT_TRUE(load(cutId, chunk));
    EXPECT_EQ(cutId.cell(0), 0.75f);
}

TEST(Programs, ApplyPlainValuesAndAskForAReset) {
    ExamplePlugin none;
    // Without any program, index 0 is out of range too: nothing is applied and no reset is asked
    // for.
    none.setProgram(0);
    EXPECT_FALSE(HostBoundary::resetPending(none));
    EXPECT_EQ(HostBoundary::currentProgram(none), 0);

    ExamplePlugin plugin;
    // The third value has no parameter and is ignored. 40 is clamped to 16, which is the cell 1.0.
    const float bright[] = {1.0f, 40.0f, 99.0f};  // longer than the parameter list; 40 dB is clamped
    const float dark[] = {0.0f};                  // shorter: the gain keeps its value
    ASSERT_TRUE(plugin.addProgram("Bright", bright, 3));
    ASSERT_TRUE(plugin.addProgram("Dark", dark, 1));

    for (int bad : {-1, 2, 1000}) {
        plugin.setProgram(bad);
        EXPECT_EQ(HostBoundary::currentProgram(plugin), 0);
        EXPECT_FALSE(HostBoundary::resetPending(plugin));
    }
    plugin.setProgram(0);
    EXPECT_EQ(plugin.cell(0), 1.0f);
    EXPECT_EQ(plugin.cell(1), 1.0f);
    // Taking the request clears it, so the pending reset checked at the end can only come from the
    // second program change.
    EXPECT_TRUE(HostBoundary::takeResetRequest(plugin));

    plugin.setProgram(1);
    EXPECT_EQ(HostBoundary::currentProgram(plugin), 1);
    EXPECT_EQ(plugin.cell(0), 0.0f);
    EXPECT_EQ(plugin.cell(1), 1.0f);
    EXPECT_TRUE(HostBoundary::resetPending(plugin));
}
