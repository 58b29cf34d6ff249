// Nothing on the LV2 library's audio path allocates: runs of every length,
// live control changes (mode switches, Power, cut changes, glides), "Clear",
// activation between runs and runs with ports disconnected, counted by the
// program's own malloc, which the dlopened library binds to. And an
// instantiation without memory answers null.
#include <vector>

#include "hostkit/AllocationCounter.h"
#include "hostkit/Noise.h"
#include "lv2/BuiltLv2Plugin.h"

TEST_F(Lv2LibraryTest, RunsAllocateNothing) {
    if (!VELTRA_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer owns malloc";
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        Lv2Session s(descriptor(), rate);
        ASSERT_TRUE(s.ok());
        s.activate();
        const std::vector<float> in = hostkit::uniformNoise(16384, 7, 0.5f);
        std::copy(in.begin(), in.end(), s.inLeft.begin());
        std::copy(in.begin(), in.end(), s.inRight.begin());
        AllocationCount count;
        int step = 0;
        for (int frames : {0, 1, 7, 64, 512, 4096, 8192, 12000, 16384}) {
            for (int i = 0; i < 6; ++i, ++step) {
                s.control("mode") = static_cast<float>(step % 2);
                s.control("power") = step % 5 == 0 ? 0.0f : 1.0f;
                s.control("d_lc") = static_cast<float>(step % 7);
                s.control("d_ls_gain") = static_cast<float>(step % 13) - 6.0f;
                s.control("a_lf_freq") = static_cast<float>(step % 5);
                s.control("clear") = step % 3 == 0 ? 1.0f : 0.0f;
                s.run(frames);
            }
        }
        s.activate();
        s.disconnect(lv2ports::kOutRight);
        s.disconnect(lv2ports::kInLeft);
        s.connect(lv2ports::kOutLeft, s.inRight.data());  // the left output over the right input
        s.run(4096);
        EXPECT_EQ(count.allocations(), 0) << rate;
    }
}

TEST_F(Lv2LibraryTest, InstantiateWithoutMemoryAnswersNull) {
    if (!VELTRA_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer owns malloc";
    const LV2_Descriptor* d = descriptor();
    LV2_Handle h = nullptr;
    {
        FailingAllocations none;
        h = d->instantiate(d, 48000.0, "", nullptr);
    }
    EXPECT_EQ(h, nullptr);
    h = d->instantiate(d, 48000.0, "", nullptr);  // and the next one works
    ASSERT_NE(h, nullptr);
    d->cleanup(h);
}
