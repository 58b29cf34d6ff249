/*
 * Checks how parseChunk decodes a saved parameter chunk. The good chunks yield records with an id
 * and a plain value, plus a normalized value in version 2 only. The damaged ones derive from the
 * same version 2 bytes and must come back as an empty result, which callers have to test before
 * they dereference it.
 */
#include <gtest/gtest.h>

#include "ChunkFormat.h"

namespace lumora {
namespace {

// Two parameters: "mode" at plain 1 / normalized 1, "d_ls_gain" at plain 4 / normalized 0.625.
const std::vector<std::uint8_t> kVersion2 = {
    0x4E, 0x51, 0x52, 0x5A, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x6D, 0x6F, 0x64,
    0x65, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x09, 0x64, 0x5F, 0x6C, 0x73, 0x5F, 0x67,
    0x61, 0x69, 0x6E, 0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0x20, 0x3F, 0x00, 0x00, 0x00, 0x00};

TEST(ChunkFormat, ReadsIdsAndValuesOfEachVersion) {
    auto contents = parseChunk(kVersion2);
    ASSERT_TRUE(contents);
    ASSERT_EQ(contents->records.size(), 2u);
    EXPECT_EQ(contents->records[0].id, "mode");
    EXPECT_EQ(contents->records[1].id, "d_ls_gain");
    EXPECT_EQ(contents->records[1].plain, 4.0f);
    EXPECT_EQ(contents->records[1].normalized, 0.625f);

    // Version 1 has no normalized values: 39 bytes.
    const std::vector<std::uint8_t> v1 = {0x4E, 0x51, 0x52, 0x5A, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04,
                                          0x6D, 0x6F, 0x64, 0x65, 0x00, 0x00, 0x80, 0x3F, 0x09, 0x64, 0x5F, 0x6C, 0x73,
                                          0x5F, 0x67, 0x61, 0x69, 0x6E, 0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0x00, 0x00};
    ASSERT_EQ(v1.size(), 39u);
    // Eight bytes fewer than the 47 of version 2: two records, each without one four-byte float.
    contents = parseChunk(v1);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->records[1].id, "d_ls_gain");
    EXPECT_EQ(contents->records[1].plain, 4.0f);
    EXPECT_FALSE(contents->records[1].normalized);
}

TEST(ChunkFormat, RejectsForeignOrTruncatedBytes) {
    auto wrongMagic = kVersion2;
    // Only the first byte changes, so nothing but the magic can cause the rejection.
    wrongMagic[0] = 'X';
    EXPECT_FALSE(parseChunk(wrongMagic));
    // The longest cut keeps 42 of the 47 bytes, so a chunk that is nearly whole must still be
    // refused.
    for (const std::size_t cut : {0u, 11u, 20u, 30u, 42u}) {
        EXPECT_FALSE(parseChunk(std::vector<std::uint8_t>(kVersion2.begin(), kVersion2.begin() + cut))) << cut;
    }
}

}  // namespace
}  // namespace lumora
