// The stereo biquad kernel against plain references on random input: every
// entry point in every form the target compiles, against the generic form
// and the generic form against the step frame by frame; chains of every
// length, runs of every length, in place and out of place, ramps, and the
// float/double conversions at the ends. Its layouts keep runs of frames in
// registers, so the run length must not change a bit: against biquadStep
// frame by frame it is exact; against the unfused formula it is exact where
// the step is not fused and within rounding where it is.
#include "dsp/digital/StereoBiquadKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "DigitalTestSupport.h"

using namespace veltra;

namespace {

constexpr double kGuard = -12345.0;  // around every buffer: nothing may write there

// A stable section with poles of radius up to 0.999 and a gain near 1, or a
// first-order one.
BiquadCoefficients randomSection(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double radius = 0.5 + 0.499 * u(rng);
    const double angle = 3.14159 * u(rng);
    BiquadCoefficients c;
    c.a1 = -2.0 * radius * std::cos(angle);
    c.a2 = radius * radius;
    c.b0 = 0.2 + u(rng);
    c.b1 = 2.0 * u(rng) - 1.0;
    c.b2 = u(rng) - 0.5;
    if (u(rng) < 0.2) {
        c.b2 = c.a2 = 0.0;
        c.a1 = -radius;
    }
    return c;
}

struct Chain {
    std::vector<BiquadSection> sections;
    std::vector<SectionSlot> slots() {
        std::vector<SectionSlot> s;
        for (BiquadSection& section : sections) s.push_back(slotOf(section));
        return s;
    }
};

Chain randomChain(int count, std::mt19937& rng) {
    Chain chain;
    chain.sections.resize(static_cast<std::size_t>(count));
    std::uniform_real_distribution<double> state(-0.1, 0.1);
    for (BiquadSection& s : chain.sections) {
        s.coefficients = randomSection(rng);
        for (int ch = 0; ch < 2; ++ch) s.s1[ch] = state(rng), s.s2[ch] = state(rng);
    }
    return chain;
}

// The chain frame by frame through biquadStep, or through the unfused formula.
void referenceFrames(std::vector<BiquadSection>& sections, double* frames, int count, bool unfused) {
    for (int n = 0; n < count; ++n) {
        for (int ch = 0; ch < 2; ++ch) {
            double x = frames[2 * n + ch];
            for (BiquadSection& s : sections) {
                if (unfused) {
                    const BiquadCoefficients& c = s.coefficients;
                    const double y = c.b0 * x + s.s1[ch];
                    s.s1[ch] = s.s2[ch] + c.b1 * x - c.a1 * y;
                    s.s2[ch] = c.b2 * x - c.a2 * y;
                    x = y;
                } else {
                    x = biquadStep(s.coefficients, s.s1[ch], s.s2[ch], x);
                }
            }
            frames[2 * n + ch] = x;
        }
    }
}

std::vector<double> noiseFrames(int count, std::mt19937& rng) {
    std::uniform_real_distribution<double> d(-0.5, 0.5);
    std::vector<double> v(2 * static_cast<std::size_t>(count));
    for (double& x : v) x = d(rng);
    return v;
}

bool sameBits(const void* a, const void* b, std::size_t bytes) { return bytes == 0 || std::memcmp(a, b, bytes) == 0; }

bool sameState(const std::vector<BiquadSection>& a, const std::vector<BiquadSection>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameBits(a[i].s1, b[i].s1, sizeof a[i].s1) || !sameBits(a[i].s2, b[i].s2, sizeof a[i].s2)) return false;
    return true;
}

// Every entry point of the kernel in every form compiled on the target (the
// generic one, the composed one over the channels, the layout's own, and
// the entry point as the target chooses it), against the generic form bit
// for bit and the generic form against a plain frame-by-frame reference
// written here: every chain length from 0 to the cap and one past it, runs
// of every length (odd ones, whole 16- and 64-frame chunks and their
// remainders), in place and into separate buffers, non-finite samples here
// and there, guard values around every buffer, the state carried from run
// to run. One section past the cap is refused by the entry points over the
// channels with nothing touched, never run short.
enum class Entry { Chain, ArrayChain, Ramp, Load, Store, OnChannels, ToChannels, WithRamps };

// One ramp per section that ramps: its coefficients (the section runs with
// them), steps, target and counter, as the Digital section keeps a band's.
struct Ramp {
    BiquadCoefficients interpolated, steps, target;
    std::int32_t left = 0;
};

// A chain, some of its sections ramping, and everything its slots point
// into; a copy points into its own.
struct Fixture {
    std::vector<BiquadSection> sections;
    std::vector<Ramp> ramps;
    std::vector<char> ramping;
    std::vector<SectionSlot> slots;
    std::vector<RampingSlot> rampSlots;
    std::vector<const RampingSlot*> rampPointers;

    Fixture() = default;
    Fixture(const Fixture& other) : sections(other.sections), ramps(other.ramps), ramping(other.ramping) { link(); }
    Fixture& operator=(const Fixture& other) {
        sections = other.sections;
        ramps = other.ramps;
        ramping = other.ramping;
        link();
        return *this;
    }
    void link() {
        slots.clear();
        rampSlots.assign(sections.size(), RampingSlot{});
        rampPointers.assign(sections.size(), nullptr);
        for (std::size_t k = 0; k < sections.size(); ++k) {
            BiquadSection& s = sections[k];
            Ramp& r = ramps[k];
            slots.push_back(ramping[k] ? SectionSlot{&r.interpolated, s.s1, s.s2} : slotOf(s));
            rampSlots[k] = {slots[k], &r.interpolated, &r.steps, &r.target, &r.left};
            if (ramping[k]) rampPointers[k] = &rampSlots[k];
        }
    }
    int count() const { return static_cast<int>(sections.size()); }
};

Fixture randomFixture(int count, std::mt19937& rng) {
    Fixture f;
    f.sections = randomChain(count, rng).sections;
    f.ramps.resize(f.sections.size());
    f.ramping.assign(f.sections.size(), 0);
    f.link();
    return f;
}

// A new ramp from the section's coefficients to a random target over
// `frames` frames, with the steps the Digital section takes (a power of two
// apart: exact).
void startRamp(Fixture& f, std::size_t k, int frames, std::mt19937& rng) {
    Ramp& r = f.ramps[k];
    const BiquadCoefficients& from = f.ramping[k] ? r.interpolated : f.sections[k].coefficients;
    r.interpolated = from;
    r.target = randomSection(rng);
    constexpr double step = framing::kRampStep;
    r.steps = {(r.target.b0 - from.b0) * step, (r.target.b1 - from.b1) * step, (r.target.b2 - from.b2) * step,
               (r.target.a1 - from.a1) * step, (r.target.a2 - from.a2) * step};
    r.left = frames;
    f.ramping[k] = 1;
    f.link();
}

// The buffers of one run, guards around each: float channels, interleaved
// doubles in, out and the input copy of an array.
constexpr float kFloatGuard = -7.0f;

struct Buffers {
    std::vector<float> left, right;
    std::vector<double> in, out, copy;
    int frames = 0;
    bool inPlace = false;

    float* l() { return left.data() + 1; }
    float* r() { return right.data() + 1; }
    double* source() { return inPlace ? out.data() + 2 : in.data() + 2; }
    double* target() { return out.data() + 2; }
    double* inputCopy() { return copy.data() + 2; }
};

bool sameRun(const Buffers& a, const Buffers& b) {
    return sameBits(a.left.data(), b.left.data(), a.left.size() * sizeof(float)) &&
           sameBits(a.right.data(), b.right.data(), a.right.size() * sizeof(float)) &&
           sameBits(a.in.data(), b.in.data(), a.in.size() * sizeof(double)) &&
           sameBits(a.out.data(), b.out.data(), a.out.size() * sizeof(double)) &&
           sameBits(a.copy.data(), b.copy.data(), a.copy.size() * sizeof(double));
}

bool sameFixture(const Fixture& a, const Fixture& b) {
    if (!sameState(a.sections, b.sections)) return false;
    for (std::size_t k = 0; k < a.ramps.size(); ++k) {
        if (!a.ramping[k]) continue;
        if (!sameBits(&a.ramps[k].interpolated, &b.ramps[k].interpolated, sizeof(BiquadCoefficients)) ||
            a.ramps[k].left != b.ramps[k].left)
            return false;
    }
    return true;
}

Buffers randomBuffers(Entry entry, int frames, bool inPlace, bool specials, std::mt19937& rng) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float special[] = {nan, inf, -inf, -0.0f, 0.0f};
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    Buffers b;
    const std::size_t size = static_cast<std::size_t>(frames);
    b.frames = frames;
    // A ramp runs in place, the frames that go to the channels come from a
    // buffer of their own.
    b.inPlace = entry == Entry::Ramp || (inPlace && entry != Entry::Store && entry != Entry::ToChannels);
    b.left.assign(size + 2, kFloatGuard);
    b.right.assign(size + 2, kFloatGuard);
    b.in.assign(2 * size + 4, kGuard);
    b.out.assign(2 * size + 4, kGuard);
    b.copy.assign(2 * size + 4, kGuard);
    for (std::size_t n = 0; n < size; ++n) {
        b.left[n + 1] = specials && n % 7 == 3 ? special[n % 5] : d(rng);
        b.right[n + 1] = specials && n % 11 == 5 ? special[(n + 2) % 5] : d(rng);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            const double x = static_cast<double>(d(rng)) * 1.1;
            (b.inPlace ? b.out : b.in)[2 + 2 * n + ch] = x;
        }
    }
    return b;
}

// Everything an entry point is asked to do, in the plainest form: each
// sample, section after section, frame by frame, the ramps by the counter
// rule as RampingSlot states it.
void reference(Entry entry, Fixture& f, Buffers& b) {
    const std::size_t size = static_cast<std::size_t>(b.frames);
    const bool fromChannels = entry == Entry::Load || entry == Entry::OnChannels || entry == Entry::WithRamps;
    const bool toChannels = entry == Entry::Store || entry == Entry::OnChannels || entry == Entry::ToChannels ||
                            entry == Entry::WithRamps;
    const bool filters = entry != Entry::Load && entry != Entry::Store;
    std::vector<double> frames(2 * size);
    for (std::size_t i = 0; i < 2 * size; ++i) {
        const float x = (i % 2 == 0 ? b.left : b.right)[i / 2 + 1];
        frames[i] = fromChannels ? (std::isfinite(x) ? static_cast<double>(x) : 0.0) : b.source()[i];
    }
    if (entry == Entry::ArrayChain)
        for (std::size_t i = 0; i < 2 * size; ++i) b.inputCopy()[i] = frames[i];
    for (std::size_t n = 0; filters && n < size; ++n) {
        for (std::size_t k = 0; k < f.sections.size(); ++k) {
            BiquadSection& s = f.sections[k];
            const BiquadCoefficients* c = &s.coefficients;
            if (f.ramping[k]) {
                Ramp& r = f.ramps[k];
                if (r.left > 0) {
                    --r.left;
                    r.interpolated.b0 += r.steps.b0;
                    r.interpolated.b1 += r.steps.b1;
                    r.interpolated.b2 += r.steps.b2;
                    r.interpolated.a1 += r.steps.a1;
                    r.interpolated.a2 += r.steps.a2;
                    if (r.left == 0) r.interpolated = r.target;
                }
                c = &r.interpolated;
            }
            for (int ch = 0; ch < 2; ++ch)
                frames[2 * n + static_cast<std::size_t>(ch)] =
                    biquadStep(*c, s.s1[ch], s.s2[ch], frames[2 * n + static_cast<std::size_t>(ch)]);
        }
    }
    for (std::size_t i = 0; i < 2 * size; ++i) {
        if (toChannels)
            (i % 2 == 0 ? b.left : b.right)[i / 2 + 1] = static_cast<float>(frames[i]);
        else
            b.target()[i] = frames[i];
    }
}

// One form of one entry point; false when it refused the chain.
struct Form {
    const char* name;
    bool (*run)(Fixture&, Buffers&);
};

namespace bk = biquadkernel;

constexpr Form kChainForms[] = {
    {"generic::chain",
     [](Fixture& f, Buffers& b) {
         bk::generic::chain(bk::SlotList{f.slots.data()}, f.count(), b.source(), b.target(), b.frames);
         return true;
     }},
    {"layout::chain",
     [](Fixture& f, Buffers& b) {
         bk::layout::chain(bk::SlotList{f.slots.data()}, f.count(), b.source(), b.target(), b.frames);
         return true;
     }},
    {"runBiquadChain",
     [](Fixture& f, Buffers& b) {
         runBiquadChain(f.slots.data(), f.count(), b.source(), b.target(), b.frames);
         return true;
     }},
};

constexpr Form kArrayForms[] = {
    {"generic::chain (array)",
     [](Fixture& f, Buffers& b) {
         bk::generic::chain(bk::SectionArray{f.sections.data(), b.inputCopy()}, f.count(), b.source(), b.target(),
                            b.frames);
         return true;
     }},
    {"layout::chain (array)",
     [](Fixture& f, Buffers& b) {
         bk::layout::chain(bk::SectionArray{f.sections.data(), b.inputCopy()}, f.count(), b.source(), b.target(),
                           b.frames);
         return true;
     }},
    {"runBiquadChain (array)",
     [](Fixture& f, Buffers& b) {
         runBiquadChain(f.sections.data(), f.count(), b.source(), b.target(), b.frames, b.inputCopy());
         return true;
     }},
};

constexpr Form kRampForms[] = {
    {"generic::ramp",
     [](Fixture& f, Buffers& b) {
         bk::generic::ramp(f.rampSlots[0], b.target(), b.frames);
         return true;
     }},
    {"layout::ramp",
     [](Fixture& f, Buffers& b) {
         bk::layout::ramp(f.rampSlots[0], b.target(), b.frames);
         return true;
     }},
    {"runRampingSection",
     [](Fixture& f, Buffers& b) {
         runRampingSection(f.rampSlots[0], b.target(), b.frames);
         return true;
     }},
};

constexpr Form kLoadForms[] = {
    {"generic::loadFinite",
     [](Fixture&, Buffers& b) {
         bk::generic::loadFinite(b.l(), b.r(), b.frames, b.target());
         return true;
     }},
    {"layout::loadFinite",
     [](Fixture&, Buffers& b) {
         bk::layout::loadFinite(b.l(), b.r(), b.frames, b.target());
         return true;
     }},
    {"loadStereoFrames",
     [](Fixture&, Buffers& b) {
         loadStereoFrames(b.l(), b.r(), b.frames, b.target());
         return true;
     }},
};

constexpr Form kStoreForms[] = {
    {"generic::storeRounded",
     [](Fixture&, Buffers& b) {
         bk::generic::storeRounded(b.source(), b.frames, b.l(), b.r());
         return true;
     }},
    {"layout::storeRounded",
     [](Fixture&, Buffers& b) {
         bk::layout::storeRounded(b.source(), b.frames, b.l(), b.r());
         return true;
     }},
    {"storeStereoFrames",
     [](Fixture&, Buffers& b) {
         storeStereoFrames(b.source(), b.frames, b.l(), b.r());
         return true;
     }},
};

// The forms over the channels are called with at most the cap (they take
// no longer chains); the entry points are called with any count.
constexpr Form kOnChannelsForms[] = {
    {"generic::chainOnChannels",
     [](Fixture& f, Buffers& b) {
         bk::generic::chainOnChannels(f.slots.data(), f.count(), b.l(), b.r(), b.frames);
         return true;
     }},
    {"composed::chainOnChannels",
     [](Fixture& f, Buffers& b) {
         bk::composed::chainOnChannels(f.slots.data(), f.count(), b.l(), b.r(), b.frames);
         return true;
     }},
#if VELTRA_KERNEL_CHANNEL_CHAINS
    {"layout::chainOnChannels",
     [](Fixture& f, Buffers& b) {
         bk::layout::chainOnChannels(f.slots.data(), f.count(), b.l(), b.r(), b.frames);
         return true;
     }},
#endif
    {"runBiquadChainOnChannels",
     [](Fixture& f, Buffers& b) { return runBiquadChainOnChannels(f.slots.data(), f.count(), b.l(), b.r(), b.frames); }},
};

constexpr Form kToChannelsForms[] = {
    {"generic::chainToChannels",
     [](Fixture& f, Buffers& b) {
         bk::generic::chainToChannels(f.slots.data(), f.count(), b.source(), b.l(), b.r(), b.frames);
         return true;
     }},
    {"composed::chainToChannels",
     [](Fixture& f, Buffers& b) {
         bk::composed::chainToChannels(f.slots.data(), f.count(), b.source(), b.l(), b.r(), b.frames);
         return true;
     }},
#if VELTRA_KERNEL_CHANNEL_CHAINS
    {"layout::chainToChannels",
     [](Fixture& f, Buffers& b) {
         bk::layout::chainToChannels(f.slots.data(), f.count(), b.source(), b.l(), b.r(), b.frames);
         return true;
     }},
#endif
    {"runBiquadChainToChannels",
     [](Fixture& f, Buffers& b) {
         return runBiquadChainToChannels(f.slots.data(), f.count(), b.source(), b.l(), b.r(), b.frames);
     }},
};

constexpr Form kWithRampsForms[] = {
    {"generic::chunkWithRamps",
     [](Fixture& f, Buffers& b) {
         bk::generic::chunkWithRamps(f.slots.data(), f.rampPointers.data(), f.count(), b.l(), b.r());
         return true;
     }},
    {"composed::chunkWithRamps",
     [](Fixture& f, Buffers& b) {
         bk::composed::chunkWithRamps(f.slots.data(), f.rampPointers.data(), f.count(), b.l(), b.r());
         return true;
     }},
#if VELTRA_KERNEL_CHANNEL_CHAINS
    {"layout::chunkWithRamps",
     [](Fixture& f, Buffers& b) {
         bk::layout::chunkWithRamps(f.slots.data(), f.rampPointers.data(), f.count(), b.l(), b.r());
         return true;
     }},
#endif
    {"runBiquadChunkWithRamps",
     [](Fixture& f, Buffers& b) {
         return runBiquadChunkWithRamps(f.slots.data(), f.rampPointers.data(), f.count(), b.l(), b.r());
     }},
};

template <std::size_t N>
std::vector<Form> formsOf(const Form (&forms)[N]) {
    return {forms, forms + N};
}

struct EntryCase {
    Entry entry;
    std::vector<Form> forms;  // the generic one first, the entry point last
    int maxSections;          // the longest chain tried (one past the cap over the channels)
    bool channels;            // refuses chains past the cap
};

const EntryCase kEntryCases[] = {
    {Entry::Chain, formsOf(kChainForms), bk::kMaxChannelChain + 1, false},
    {Entry::ArrayChain, formsOf(kArrayForms), bk::kMaxChannelChain + 1, false},
    {Entry::Ramp, formsOf(kRampForms), 1, false},
    {Entry::Load, formsOf(kLoadForms), 0, false},
    {Entry::Store, formsOf(kStoreForms), 0, false},
    {Entry::OnChannels, formsOf(kOnChannelsForms), bk::kMaxChannelChain + 1, true},
    {Entry::ToChannels, formsOf(kToChannelsForms), bk::kMaxChannelChain + 1, true},
    {Entry::WithRamps, formsOf(kWithRampsForms), bk::kMaxChannelChain + 1, true},
};

// Run lengths: the edges of the layouts' chunks first, then any.
constexpr int kEdgeRuns[] = {0, 1, 7, 8, 15, 16, 17, 33, 63, 64, 65, 70};

TEST(StereoBiquadKernel, EveryFormOfEveryEntryPointMatchesTheGenericOneAndTheStep) {
    digitaltest::FlushToZeroScope ftz;
    constexpr int kCap = bk::kMaxChannelChain;
    std::mt19937 rng(12);
    std::uniform_int_distribution<int> runLength(0, 70);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (const EntryCase& entry : kEntryCases) {
        for (int count = entry.entry == Entry::Ramp ? 1 : 0; count <= entry.maxSections; ++count) {
            const bool refused = entry.channels && count > kCap;
            Fixture generic = randomFixture(count, rng);
            Fixture plain = generic;
            constexpr int kEdges = static_cast<int>(std::size(kEdgeRuns));
            const int runs = refused ? 2 : 3 * kEdges;
            for (int run = 0; run < runs; ++run) {
                const bool inPlace = run % 2 == 0;
                int frames = run < 2 * kEdges ? kEdgeRuns[run / 2] : runLength(rng);
                if (entry.entry == Entry::WithRamps) {
                    // A ramp on some sections over exactly this chunk; the others
                    // keep (or take on) the coefficients they ramped to.
                    frames = kRampChunkFrames;
                    for (std::size_t k = 0; k < generic.sections.size(); ++k) {
                        if (generic.ramping[k]) generic.sections[k].coefficients = generic.ramps[k].interpolated;
                        generic.ramping[k] = 0;
                        if (u(rng) < 0.6) startRamp(generic, k, kRampChunkFrames, rng);
                    }
                    generic.link();
                    plain = generic;
                }
                if (entry.entry == Entry::Ramp && (run == 0 || (generic.ramps[0].left == 0 && u(rng) < 0.5))) {
                    // A new ramp now and then: whole, short, longer than a chunk.
                    const int lengths[] = {1, 5, kRampChunkFrames, kRampChunkFrames + 3};
                    startRamp(generic, 0, lengths[run % 4], rng);
                    plain = generic;
                }
                const Buffers start = randomBuffers(entry.entry, frames, inPlace, run % 3 == 0, rng);
                const Fixture before = generic;

                Buffers expected = start;
                reference(entry.entry, plain, expected);

                Buffers reached = start;
                bool ran = true;
                if (!refused) ran = entry.forms.front().run(generic, reached);
                ASSERT_TRUE(ran);
                if (!refused) {
                    ASSERT_TRUE(sameRun(reached, expected))
                        << entry.forms.front().name << ", " << count << " sections, run " << run << " of " << frames
                        << " frames" << (inPlace ? " in place" : "");
                    ASSERT_TRUE(sameFixture(generic, plain))
                        << entry.forms.front().name << ", " << count << " sections, run " << run;
                }
                for (std::size_t i = refused ? entry.forms.size() - 1 : 1; i < entry.forms.size(); ++i) {
                    const Form& form = entry.forms[i];
                    Fixture mine = before;
                    Buffers buffers = start;
                    ASSERT_EQ(form.run(mine, buffers), !refused) << form.name << ", " << count << " sections";
                    if (refused) {
                        // Nothing touched: every buffer and every state as they were.
                        ASSERT_TRUE(sameRun(buffers, start)) << form.name << " ran " << count << " sections";
                        ASSERT_TRUE(sameFixture(mine, before)) << form.name << " ran " << count << " sections";
                        continue;
                    }
                    ASSERT_TRUE(sameRun(buffers, reached))
                        << form.name << " against " << entry.forms.front().name << ", " << count << " sections, run "
                        << run << " of " << frames << " frames" << (inPlace ? " in place" : "");
                    ASSERT_TRUE(sameFixture(mine, generic))
                        << form.name << " against " << entry.forms.front().name << ", " << count << " sections, run "
                        << run;
                }
            }
        }
    }
}

// A crossfading cut ahead of the chain over the channels (the Low Cut's
// fade), in every form the target compiles and as the target chooses it,
// against the plain frames written here: each sample taken as loadFinite
// takes it, through both cascades, blended y + (old - y) w with the weight
// at each frame's counter, through the rest of the chain and rounded.
// Cascades of 0 to 4 sections, chains of 0 to the cap (one past it refused
// with nothing touched), runs of every length in which the fade goes on or
// ends (the previous cascade then stops), non-finite samples, guards around
// the channels, the state carried from run to run.
TEST(StereoBiquadKernel, CutCrossfadesIntoTheChannelsMatchFrameByFrame) {
    digitaltest::FlushToZeroScope ftz;
    constexpr int kCap = bk::kMaxChannelChain;
    const CutCrossfadeShape shape = cutCrossfadeShape(1440);
    using Run = bool (*)(const CrossfadingCascades&, const SectionSlot*, int, float*, float*, int);
    struct CutFadeForm {
        const char* name;
        Run run;
        bool wholeFadeOnly;  // the layout's form takes runs within the fade
    };
    const std::vector<CutFadeForm> forms = {
        {"generic", [](const CrossfadingCascades& f, const SectionSlot* s, int c, float* l, float* r, int n) {
             if (c > kCap) return false;
             bk::generic::cutFadeToChannels(f, s, c, l, r, n);
             return true;
         }, false},
        {"composed", [](const CrossfadingCascades& f, const SectionSlot* s, int c, float* l, float* r, int n) {
             if (c > kCap) return false;
             bk::composed::cutFadeToChannels(f, s, c, l, r, n);
             return true;
         }, false},
#if VELTRA_KERNEL_CUT_FADE
        {"layout", [](const CrossfadingCascades& f, const SectionSlot* s, int c, float* l, float* r, int n) {
             if (c > kCap) return false;
             bk::layout::cutFadeToChannels(f, s, c, l, r, n);
             return true;
         }, true},
#endif
        {"chosen", runCutFadeToChannels, false},
    };
    const int runs[] = {0, 1, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 63, 64, 65, 100, 128, 130};
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> sections(0, CutCascade::kMaxSections);
    for (const CutFadeForm& form : forms) {
        for (int count = 0; count <= kCap + 1; ++count) {
            const bool refused = count > kCap;
            const int previousCount = sections(rng), currentCount = sections(rng);
            Chain previous = randomChain(previousCount, rng), current = randomChain(currentCount, rng);
            Chain rest = randomChain(count, rng);
            Chain plainPrevious = previous, plainCurrent = current, plainRest = rest;
            std::vector<SectionSlot> slots = rest.slots();
            std::int32_t counter = shape.length;
            for (std::size_t r = 0; r < std::size(runs); ++r) {
                const int frames = runs[(r * 7 + static_cast<std::size_t>(count)) % std::size(runs)];
                // Now and then a fade about to end, or already over.
                if (r % 5 == 4) counter = std::min<std::int32_t>(counter, frames / 2);
                if (form.wholeFadeOnly && counter < frames) counter = shape.length;
                const std::size_t size = static_cast<std::size_t>(frames);
                std::vector<float> left(size + 2, kFloatGuard), right(size + 2, kFloatGuard);
                std::uniform_real_distribution<float> d(-0.5f, 0.5f);
                const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
                for (std::size_t n = 0; n < size; ++n) {
                    left[n + 1] = r % 3 == 1 && n % 7 == 3 ? nan : d(rng);
                    right[n + 1] = r % 3 == 1 && n % 11 == 5 ? -inf : d(rng);
                }
                const std::vector<float> startLeft = left, startRight = right;
                std::vector<float> expectedLeft = left, expectedRight = right;
                if (!refused) {
                    for (std::size_t n = 0; n < size; ++n) {
                        const std::int32_t c = counter - static_cast<std::int32_t>(n);
                        const double w = c >= 1 ? cutCrossfadeWeight(c, shape.length) : 0.0;
                        for (int ch = 0; ch < 2; ++ch) {
                            float& sample = (ch == 0 ? expectedLeft : expectedRight)[n + 1];
                            const double x = std::isfinite(sample) ? static_cast<double>(sample) : 0.0;
                            double y = x;
                            for (BiquadSection& s : plainCurrent.sections) y = biquadStep(s.coefficients, s.s1[ch], s.s2[ch], y);
                            if (c >= 1) {
                                double old = x;
                                for (BiquadSection& s : plainPrevious.sections)
                                    old = biquadStep(s.coefficients, s.s1[ch], s.s2[ch], old);
                                y = y + (old - y) * w;
                            }
                            for (BiquadSection& s : plainRest.sections) y = biquadStep(s.coefficients, s.s1[ch], s.s2[ch], y);
                            sample = static_cast<float>(y);
                        }
                    }
                }
                const CrossfadingCascades fade{previous.sections.data(), previousCount, current.sections.data(),
                                               currentCount, counter, &shape};
                ASSERT_EQ(form.run(fade, slots.data(), count, left.data() + 1, right.data() + 1, frames), !refused)
                    << form.name << ", " << count << " sections";
                const std::string what = std::string(form.name) + ", cascades of " + std::to_string(previousCount) +
                                         " and " + std::to_string(currentCount) + ", " + std::to_string(count) +
                                         " sections, run " + std::to_string(r) + " of " + std::to_string(frames) +
                                         " frames, counter " + std::to_string(counter);
                ASSERT_TRUE(sameBits(left.data(), expectedLeft.data(), left.size() * sizeof(float))) << what;
                ASSERT_TRUE(sameBits(right.data(), expectedRight.data(), right.size() * sizeof(float))) << what;
                if (refused) {
                    ASSERT_TRUE(sameBits(left.data(), startLeft.data(), left.size() * sizeof(float))) << what;
                    break;
                }
                ASSERT_TRUE(sameState(previous.sections, plainPrevious.sections)) << what;
                ASSERT_TRUE(sameState(current.sections, plainCurrent.sections)) << what;
                ASSERT_TRUE(sameState(rest.sections, plainRest.sections)) << what;
                counter = std::max<std::int32_t>(0, counter - frames);
            }
        }
    }
}

// A cascade stored as an array, with the copy of its input the Analog bands
// keep as their history: the copy holds the input exactly, the output and
// state are those of the step frame by frame, and nothing is written outside
// the copy's frames (an empty cascade copies too).
TEST(StereoBiquadKernel, ArraysCopyTheirInputAsTheyRun) {
    digitaltest::FlushToZeroScope ftz;
    std::mt19937 rng(10);
    std::uniform_int_distribution<int> runLength(0, 40);
    for (int count = 0; count <= 6; ++count) {
        Chain kernel = randomChain(count, rng);
        Chain plain = kernel;
        for (int run = 0; run < 20; ++run) {
            const int frames = runLength(rng);
            std::vector<double> data = noiseFrames(frames, rng);
            const std::vector<double> input = data;
            std::vector<double> expected = data;
            referenceFrames(plain.sections, expected.data(), frames, false);
            std::vector<double> copy(data.size() + 4, kGuard);
            runBiquadChain(kernel.sections.data(), count, data.data(), data.data(), frames, copy.data() + 2);
            ASSERT_TRUE(sameBits(data.data(), expected.data(), data.size() * sizeof(double))) << count << " " << run;
            ASSERT_TRUE(sameBits(copy.data() + 2, input.data(), input.size() * sizeof(double))) << count << " " << run;
            ASSERT_EQ(copy[1], kGuard);
            ASSERT_EQ(copy[copy.size() - 2], kGuard);
            ASSERT_TRUE(sameState(kernel.sections, plain.sections));
        }
    }
}

#if VELTRA_WIDE_VFP
// 32-bit ARM has two layouts, one for 16 double registers (the baseline) and
// one for 32, of which the library picks one when it is loaded (qemu's
// default processor has 32, so the tests above run the wide one; ctest runs
// this program once more on a processor with 16). Each layout the processor
// can run, called directly, against the step frame by frame.
TEST(StereoBiquadKernel, BothArmLayoutsMatchTheStep) {
    digitaltest::FlushToZeroScope ftz;
    using Group = void (*)(biquadkernel::SectionArray, const double*, double*, int);
    struct Layout {
        const char* name;
        bool available;
        Group groups[4];
    };
    const Layout layouts[] = {
        {"16 registers", true,
         {biquadkernel::runGroupNarrow<1, biquadkernel::SectionArray>, biquadkernel::runGroupNarrow<2, biquadkernel::SectionArray>,
          biquadkernel::runGroupNarrow<3, biquadkernel::SectionArray>, biquadkernel::runGroupNarrow<4, biquadkernel::SectionArray>}},
        {"32 registers", biquadkernel::kWideVfpRegisters,
         {biquadkernel::runGroupWide<1, biquadkernel::SectionArray>, biquadkernel::runGroupWide<2, biquadkernel::SectionArray>,
          biquadkernel::runGroupWide<3, biquadkernel::SectionArray>, biquadkernel::runGroupWide<4, biquadkernel::SectionArray>}},
    };
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> runLength(0, 40);
    for (const Layout& layout : layouts) {
        if (!layout.available) continue;
        for (int count = 1; count <= 4; ++count) {
            Chain kernel = randomChain(count, rng);
            Chain plain = kernel;
            for (int run = 0; run < 30; ++run) {
                const int frames = runLength(rng);
                std::vector<double> data = noiseFrames(frames, rng);
                std::vector<double> expected = data;
                referenceFrames(plain.sections, expected.data(), frames, false);
                layout.groups[count - 1]({kernel.sections.data(), nullptr}, data.data(), data.data(), frames);
                ASSERT_TRUE(sameBits(data.data(), expected.data(), data.size() * sizeof(double)))
                    << layout.name << ", " << count << " sections, run " << run << " of " << frames << " frames";
                ASSERT_TRUE(sameState(kernel.sections, plain.sections)) << layout.name;
            }
        }
    }
}
#endif

// Against the formula with every product and sum rounded: the same bits where
// the step is not fused; where it is, the difference stays at the level of
// the rounding errors the recursions amplify (a wrong coefficient, a swapped
// channel or a lost state would be off by far more).
TEST(StereoBiquadKernel, ChainsFollowThePlainFormula) {
    digitaltest::FlushToZeroScope ftz;
    std::mt19937 rng(6);
    for (int count : {1, 2, 3, 4, 6, 8, 11}) {
        Chain kernel = randomChain(count, rng);
        Chain plain = kernel;
        std::vector<SectionSlot> slots = kernel.slots();
        std::vector<double> frames = noiseFrames(4000, rng);
        std::vector<double> expected = frames;
        referenceFrames(plain.sections, expected.data(), 4000, true);
        for (int done = 0; done < 4000; done += 64) {
            double* run = frames.data() + 2 * done;
            runBiquadChain(slots.data(), count, run, run, std::min(64, 4000 - done));
        }
        if (!kFusedSteps) {
            EXPECT_TRUE(sameBits(frames.data(), expected.data(), frames.size() * sizeof(double))) << count;
        }
        double peak = 0.0, worst = 0.0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            peak = std::max(peak, std::fabs(expected[i]));
            worst = std::max(worst, std::fabs(frames[i] - expected[i]));
        }
        EXPECT_LT(worst, 1e-10 * peak) << count << " sections";
    }
}

// A band's coefficient ramp: steps added before each frame, the exact target
// on the frame the counter reaches 0, constant after; the state, the counter
// and the coefficients written back. Split into runs of any length, it gives
// the bits of the same ramp done frame by frame.
TEST(StereoBiquadKernel, RampsMatchFrameByFrame) {
    digitaltest::FlushToZeroScope ftz;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> runLength(1, 40);
    for (int startLeft : {0, 1, 5, 16}) {
        BiquadSection section;
        section.coefficients = randomSection(rng);
        BiquadCoefficients target = randomSection(rng);
        BiquadCoefficients steps;
        const BiquadCoefficients& from = section.coefficients;
        steps = {(target.b0 - from.b0) * 0.0625, (target.b1 - from.b1) * 0.0625, (target.b2 - from.b2) * 0.0625,
                 (target.a1 - from.a1) * 0.0625, (target.a2 - from.a2) * 0.0625};
        BiquadCoefficients interpolated = section.coefficients;
        std::int32_t left = startLeft;
        BiquadSection plain = section;
        BiquadCoefficients plainCoefficients = interpolated;
        std::int32_t plainLeft = startLeft;

        const RampingSlot ramp = {slotOf(section), &interpolated, &steps, &target, &left};
        for (int run = 0; run < 6; ++run) {
            // A whole ramp in one run (its own path on aarch64), then any.
            const int frames = run == 0 && startLeft == 16 ? 20 : runLength(rng);
            std::vector<double> data = noiseFrames(frames, rng);
            std::vector<double> expected = data;
            for (int n = 0; n < frames; ++n) {
                if (plainLeft > 0) {
                    --plainLeft;
                    plainCoefficients.b0 += steps.b0;
                    plainCoefficients.b1 += steps.b1;
                    plainCoefficients.b2 += steps.b2;
                    plainCoefficients.a1 += steps.a1;
                    plainCoefficients.a2 += steps.a2;
                    if (plainLeft == 0) plainCoefficients = target;
                }
                for (int ch = 0; ch < 2; ++ch)
                    expected[static_cast<std::size_t>(2 * n + ch)] =
                        biquadStep(plainCoefficients, plain.s1[ch], plain.s2[ch], expected[static_cast<std::size_t>(2 * n + ch)]);
            }
            runRampingSection(ramp, data.data(), frames);
            ASSERT_TRUE(sameBits(data.data(), expected.data(), data.size() * sizeof(double))) << startLeft << " run " << run;
            ASSERT_TRUE(sameBits(&interpolated, &plainCoefficients, sizeof interpolated)) << startLeft << " run " << run;
            ASSERT_EQ(left, plainLeft);
            ASSERT_TRUE(sameBits(section.s1, plain.s1, sizeof plain.s1) && sameBits(section.s2, plain.s2, sizeof plain.s2));
        }
        if (startLeft > 0) {
            EXPECT_TRUE(sameBits(&interpolated, &target, sizeof target));
        }
    }
}

// Floats to interleaved doubles and back, for every count up to 70 (the
// vector loops and their remainders): exact conversions, NaN and infinities
// of either sign as +0, negative zero and subnormal floats kept, and nothing
// written past the ends; in every form (without flush-to-zero, the host's
// subnormal samples are kept).
TEST(StereoBiquadKernel, FrameConversionsAreExactAndClearNonFiniteSamples) {
    for (int form = 0; form < 3; ++form) {
        const Form& load = kLoadForms[form];
        const Form& store = kStoreForms[form];
        SCOPED_TRACE(load.name);
        SCOPED_TRACE(store.name);
        Fixture none;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        const float specials[] = {nan, -nan, inf, -inf, -0.0f, 1e-40f, -3.4028235e38f, 3.4028235e38f, 0.3f};
        std::mt19937 rng(8);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (int frames = 0; frames <= 70; ++frames) {
            std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
            // Every other count with no special value at all (a fast path may
            // skip the test per sample).
            const bool clean = frames % 2 == 0;
            for (int n = 0; n < frames; ++n) {
                left[static_cast<std::size_t>(n)] = (!clean && n % 5 == 1) ? specials[n % 9] : d(rng);
                right[static_cast<std::size_t>(n)] = (!clean && n % 3 == 2) ? specials[(n + 4) % 9] : d(rng);
            }
            std::vector<double> out(2 * left.size() + 4, kGuard);
            Buffers b;
            b.frames = frames;
            b.left.assign(left.size() + 2, 0.0f);
            b.right.assign(left.size() + 2, 0.0f);
            std::copy(left.begin(), left.end(), b.left.begin() + 1);
            std::copy(right.begin(), right.end(), b.right.begin() + 1);
            b.out = out;
            load.run(none, b);
            out = b.out;
            for (int n = 0; n < frames; ++n) {
                for (int ch = 0; ch < 2; ++ch) {
                    const float x = (ch == 0 ? left : right)[static_cast<std::size_t>(n)];
                    const double expected = std::isfinite(x) ? static_cast<double>(x) : 0.0;
                    const double got = out[static_cast<std::size_t>(2 + 2 * n + ch)];
                    ASSERT_TRUE(sameBits(&got, &expected, sizeof got)) << frames << " frames, frame " << n << " channel " << ch;
                }
            }
            ASSERT_EQ(out[0], kGuard);
            ASSERT_EQ(out[1], kGuard);
            ASSERT_EQ(out[out.size() - 2], kGuard);
            ASSERT_EQ(out.back(), kGuard);

            std::vector<double> doubles(2 * static_cast<std::size_t>(frames));
            for (double& v : doubles) v = 3.0 * static_cast<double>(d(rng)) + 1e-9;
            std::vector<float> backLeft(left.size() + 2, -7.0f), backRight(left.size() + 2, -7.0f);
            b.in.assign(doubles.size() + 4, kGuard);
            std::copy(doubles.begin(), doubles.end(), b.in.begin() + 2);
            b.left = backLeft;
            b.right = backRight;
            store.run(none, b);
            backLeft = b.left;
            backRight = b.right;
            for (int n = 0; n < frames; ++n) {
                ASSERT_EQ(backLeft[static_cast<std::size_t>(n + 1)], static_cast<float>(doubles[static_cast<std::size_t>(2 * n)]));
                ASSERT_EQ(backRight[static_cast<std::size_t>(n + 1)], static_cast<float>(doubles[static_cast<std::size_t>(2 * n + 1)]));
            }
            ASSERT_EQ(backLeft.front(), -7.0f);
            ASSERT_EQ(backLeft.back(), -7.0f);
            ASSERT_EQ(backRight.front(), -7.0f);
            ASSERT_EQ(backRight.back(), -7.0f);
        }
    }
}

}  // namespace
