// Runs every form of every entry point of the stereo biquad kernel that the
// target compiles (the generic one, the composed one over the channels, the
// layout's own, and the entry point as the target chooses it) over a fixed
// number of calls: the program whose instructions kernel_counts.py counts
// under qemu, to show that each choice in StereoBiquadKernel.h is the
// cheapest.
//
//   instruction-count-kernel [CALLS]
//
// For each case it prints one line, "entry<TAB>form<TAB>chosen form<TAB>shape
// <TAB>frames per call", and calls instruction_count_mark() three times:
// before CALLS calls of the case's set-up alone (fresh input, a ramp armed
// again), between, and after CALLS calls of the set-up and the case. The
// difference of the two spans is the case's own cost.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "dsp/digital/StereoBiquadKernel.h"

using namespace veltra;

// Marks a point in the run for the counter, which finds the function by its symbol. C linkage
// keeps that name unmangled, noinline keeps a real call to it, and the asm statement keeps calls
// to an otherwise empty body from being dropped. The memory clobber also stops the compiler from
// moving memory accesses across the mark, so work stays in the span it belongs to.
extern "C" __attribute__((noinline)) void instruction_count_mark() { __asm__ volatile("" ::: "memory"); }

namespace {

namespace bk = biquadkernel;

// The names are spelled as in the form column of the cases, so a reader of the output can look up
// the chosen form's own line by comparing the two columns. Without a default label the compiler
// can warn when a form is added to the enumeration and not here.
const char* nameOf(bk::Form form) {
    switch (form) {
        case bk::Form::generic: return "generic";
        case bk::Form::composed: return "composed";
        case bk::Form::layout: return "layout";
    }
    return "?";
}

// Stable sections with poles of radius 0.6 to 0.98 and a gain near 1.
BiquadCoefficients sectionNumber(int k) {
    // The fractional part of a multiple of k + 1 scatters the values without a random generator:
    // the radius stays in [0.6, 0.98) and the angle in [0.1, 3.0), just short of pi. For k = 0 the
    // radius is 0.6 + 0.38 * 0.37 = 0.7406 and the angle 0.1 + 2.9 * 0.61 = 1.869.
    const double radius = 0.6 + 0.38 * std::fmod(0.37 * (k + 1), 1.0);
    const double angle = 0.1 + 2.9 * std::fmod(0.61 * (k + 1), 1.0);
    BiquadCoefficients c;
    // A conjugate pole pair at this radius and angle gives the denominator 1 + a1 z^-1 + a2 z^-2.
    // The section is stable because the radius is below 1; for k = 0, a2 is about 0.5485.
    c.a1 = -2.0 * radius * std::cos(angle);
    c.a2 = radius * radius;
    // The numerator is a slightly shrunken copy of the denominator 1, a1, a2, so zeros lie near
    // the poles and largely offset their resonance. A chain of twelve such sections therefore
    // keeps its signal in an ordinary range.
    c.b0 = 0.9;
    c.b1 = c.a1 * 0.8;
    c.b2 = c.a2 * 0.7;
    return c;
}

// Sizes all the sample buffers. No shape may ask for more frames per call than this, since neither
// the copies nor the kernel calls here check the length; the longest shape, with 512 frames, uses
// it in full.
constexpr int kMaxFrames = 512;

// The sections, ramps and buffers that all cases work on. The ramp slots hold addresses of this
// object's own arrays, so a copied or moved Bench would still point into the old one; main keeps a
// single one and passes it by reference. The sections' filter states are not reset between cases,
// only the samples and the ramps are.
struct Bench {
    // Sized once and not resized afterwards: the slots and ramp slots made in the constructor
    // refer to these elements, and a reallocation would leave them dangling.
    std::vector<BiquadSection> sections = std::vector<BiquadSection>(bk::kMaxChannelChain);
    std::vector<SectionSlot> slots;
    // The ramps of sections 2 to 5 (the bands of the Digital section's
    // six-band chain): coefficients, steps, target, counter.
    BiquadCoefficients interpolated[bk::kMaxChannelChain], steps[bk::kMaxChannelChain];
    // The ramps' counters, one per section. Only entries 2 to 5 are ever armed.
    std::int32_t left[bk::kMaxChannelChain] = {};
    std::vector<RampingSlot> rampSlots = std::vector<RampingSlot>(bk::kMaxChannelChain);
    // Runs parallel to slots, one entry per section. The entries of sections that do not ramp stay
    // null; the constructor fills in 2 to 5.
    std::vector<const RampingSlot*> ramps = std::vector<const RampingSlot*>(bk::kMaxChannelChain, nullptr);
    std::vector<float> noiseLeft, noiseRight, leftChannel, rightChannel;
    std::vector<double> noiseFrames, frames, copy;
    // A Low Cut crossfading from three sections to two, 1440 frames to go,
    // and the six sections after it. The counts are read from here at run
    // time, as the Digital section's are: the compiler must not specialise
    // a call for them.
    BiquadSection previousCut[3], currentCut[2];
    CutCrossfadeShape fadeShape = cutCrossfadeShape(1440);
    // In order: sections of the previous cut, of the current cut, and of the chain after them. The
    // first two must not exceed the sizes of previousCut and currentCut, and the third is applied
    // from slot 2 on, so it must fit in the slots that remain.
    int fadeCounts[3] = {3, 2, 6};
    // Builds the description of the crossfade anew for each call, with the full length still to
    // go, so every measured call starts from the same point of the fade.
    CrossfadingCascades fade() {
        return {previousCut, fadeCounts[0], currentCut, fadeCounts[1], fadeShape.length, &fadeShape};
    }

    // The order matters: noise first, as the working buffers are copies of it, then the
    // coefficients, then the slots and steps derived from them, and the arming of the ramps last,
    // because it reads both targets and steps.
    Bench() {
        std::uint32_t seed = 12345;
        // A linear congruential generator with a fixed seed, wrapping modulo 2^32, so each run
        // filters the same samples. The shift leaves a signed 24-bit value, which a float holds
        // exactly, and the factor is a power of two, so nothing is rounded. The first seed becomes
        // 87628868, shifted 342300, giving about 0.0051; all values lie in [-0.125, 0.125).
        auto noise = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(static_cast<std::int32_t>(seed) >> 8) * (0.125f / 8388608.0f);
        };
        // The double buffer holds the same samples interleaved, frame n at 2n (left) and 2n + 1
        // (right), so it is twice as long as a channel.
        for (int n = 0; n < kMaxFrames; ++n) {
            noiseLeft.push_back(noise());
            noiseRight.push_back(noise());
            noiseFrames.push_back(noiseLeft.back());
            noiseFrames.push_back(noiseRight.back());
        }
        // These assignments also give the working buffers their full size, which the later memcpy
        // refreshes rely on.
        leftChannel = noiseLeft;
        rightChannel = noiseRight;
        // Section numbers away from the chain's 0 to 11 give the two cuts coefficients of their
        // own.
        for (int k = 0; k < 3; ++k) previousCut[k].coefficients = sectionNumber(20 + k);
        for (int k = 0; k < 2; ++k) currentCut[k].coefficients = sectionNumber(30 + k);
        frames = noiseFrames;
        copy = noiseFrames;
        for (int k = 0; k < bk::kMaxChannelChain; ++k) {
            sections[static_cast<std::size_t>(k)].coefficients = sectionNumber(k);
            slots.push_back(slotOf(sections[static_cast<std::size_t>(k)]));
        }
        for (int k = 2; k < 6; ++k) {
            const std::size_t i = static_cast<std::size_t>(k);
            const BiquadCoefficients& target = sections[i].coefficients;
            // Each step is a thousandth of the target. The step of a2 is zero, so a2 sits at its
            // target for the whole ramp.
            steps[i] = {target.b0 * 0.001, target.b1 * 0.001, target.b2 * 0.001, target.a1 * 0.001, 0.0};
            rampSlots[i] = {{&interpolated[i], sections[i].s1, sections[i].s2},
                            &interpolated[i], &steps[i], &target, &left[i]};
            ramps[i] = &rampSlots[i];
        }
        armRamps();
    }

    // Each ramp back to a whole ramp's frames from just below its target.
    void armRamps() {
        for (int k = 2; k < 6; ++k) {
            const std::size_t i = static_cast<std::size_t>(k);
            const BiquadCoefficients& t = sections[i].coefficients;
            const BiquadCoefficients& d = steps[i];
            // Sixteen steps of a thousandth put the start at 98.4 % of the target: b0 begins at
            // 0.9 - 16 * 0.0009 = 0.8856. The coefficients and the counter have to be put back
            // together, since a run reaches both through the ramp slot.
            interpolated[i] = {t.b0 - 16 * d.b0, t.b1 - 16 * d.b1, t.b2 - 16 * d.b2, t.a1 - 16 * d.a1, t.a2};
            left[i] = kRampChunkFrames;
        }
    }

    // Chains that run in place overwrite their input. Without a fresh copy each call would filter
    // the previous call's output again, and the values would drift away from ordinary noise. The
    // copy's cost falls in both measured spans and cancels out.
    void freshChannels(int count) {
        std::memcpy(leftChannel.data(), noiseLeft.data(), sizeof(float) * static_cast<std::size_t>(count));
        std::memcpy(rightChannel.data(), noiseRight.data(), sizeof(float) * static_cast<std::size_t>(count));
    }

    // The count is in frames, hence two doubles for each.
    void freshFrames(int count) {
        std::memcpy(frames.data(), noiseFrames.data(), sizeof(double) * 2 * static_cast<std::size_t>(count));
    }
};

// A chain's length and the frames of each call.
struct Shape {
    const char* name;
    // Zero for the conversions, which run no sections.
    int sections;
    int frames;
};

// Two sections (one cut), the six-band setting's eight, the longest chain.
constexpr Shape kChainShapes[] = {{"2 sections", 2, 64}, {"8 sections", 8, 64}, {"12 sections", 12, 64}};
constexpr Shape kChannelShapes[] = {{"2 sections", 2, 64},
                                    {"8 sections", 8, 64},
                                    {"12 sections", 12, 64},
                                    {"8 sections, 512-frame calls", 8, 512}};
constexpr Shape kConversionShapes[] = {{"13 frames", 0, 13}, {"16 frames", 0, 16}, {"64 frames", 0, 64}};
// The tables write the longest chain as a plain 12. This stops the build if the kernel's limit
// changes, or if the entry at index 2 is no longer the longest.
static_assert(kChainShapes[2].sections == bk::kMaxChannelChain && kChannelShapes[2].sections == bk::kMaxChannelChain);

// One line of output: a form of an entry point at one shape. The std::function call around run is
// counted as part of the case's cost, but alike for each form, so comparisons between forms hold.
struct Case {
    const char* entry;
    const char* form;
    // The form the target picks for this entry point, the same in all its cases; it is not the
    // form this case runs.
    bk::Form chosen;
    const char* shape;
    int frames;
    std::function<void(Bench&)> setUp;
    std::function<void(Bench&)> run;
};

// Lists the cases grouped by entry point, each form called directly and then the public entry
// point as "chosen", whose cost should match that of the form named as chosen. The lambdas take
// the Bench as an argument and capture counts by value, so they outlive the loops that make them.
std::vector<Case> cases() {
    std::vector<Case> all;
    const bk::Form f = bk::kForms.chain;
    // Chains over doubles.
    constexpr int kChain = 8, kFrames = 64;
    auto fresh = [](Bench& b) { b.freshFrames(kFrames); };
    // Only the section count is taken from these shapes; the frames per call are kFrames, equal to
    // the 64 in the table.
    for (const Shape& shape : kChainShapes) {
        const int count = shape.sections;
        all.push_back({"runBiquadChain", "generic", f, shape.name, kFrames, fresh, [count](Bench& b) {
                           bk::generic::chain(bk::SlotList{b.slots.data()}, count, b.frames.data(), b.frames.data(),
                                              kFrames);
                       }});
        all.push_back({"runBiquadChain", "layout", f, shape.name, kFrames, fresh, [count](Bench& b) {
                           bk::layout::chain(bk::SlotList{b.slots.data()}, count, b.frames.data(), b.frames.data(),
                                             kFrames);
                       }});
        all.push_back({"runBiquadChain", "chosen", f, shape.name, kFrames, fresh, [count](Bench& b) {
                           runBiquadChain(b.slots.data(), count, b.frames.data(), b.frames.data(), kFrames);
                       }});
    }

    // A six-stage Analog band: an array with the copy of its input.
    constexpr int kArray = 6;
    const bk::Form a = bk::kForms.arrayChain;
    // Runs over sections 0 to 5 directly instead of through slots, with a second buffer for the
    // copy.
    all.push_back({"runBiquadChain (array, copy)", "generic", a, "6 sections", kFrames, fresh, [](Bench& b) {
                       bk::generic::chain(bk::SectionArray{b.sections.data(), b.copy.data()}, kArray, b.frames.data(),
                                          b.frames.data(), kFrames);
                   }});
    all.push_back({"runBiquadChain (array, copy)", "layout", a, "6 sections", kFrames, fresh, [](Bench& b) {
                       bk::layout::chain(bk::SectionArray{b.sections.data(), b.copy.data()}, kArray, b.frames.data(),
                                         b.frames.data(), kFrames);
                   }});
    all.push_back({"runBiquadChain (array, copy)", "chosen", a, "6 sections", kFrames, fresh, [](Bench& b) {
                       runBiquadChain(b.sections.data(), kArray, b.frames.data(), b.frames.data(), kFrames,
                                      b.copy.data());
                   }});

    // One whole ramp.
    constexpr int kRamp = kRampChunkFrames;
    const bk::Form r = bk::kForms.ramp;
    auto armed = [](Bench& b) {
        b.armRamps();
        b.freshFrames(kRamp);
    };
    // Slot 2 is the first one the constructor fills; 0 and 1 hold no ramp.
    all.push_back({"runRampingSection", "generic", r, "one whole ramp", kRamp, armed,
                   [](Bench& b) { bk::generic::ramp(b.rampSlots[2], b.frames.data(), kRamp); }});
    all.push_back({"runRampingSection", "layout", r, "one whole ramp", kRamp, armed,
                   [](Bench& b) { bk::layout::ramp(b.rampSlots[2], b.frames.data(), kRamp); }});
    all.push_back({"runRampingSection", "chosen", r, "one whole ramp", kRamp, armed,
                   [](Bench& b) { runRampingSection(b.rampSlots[2], b.frames.data(), kRamp); }});

    // The conversions at the ends: a remainder, a ramp chunk, a whole chunk.
    const bk::Form c = bk::kForms.load, s = bk::kForms.store;
    // The conversions read the untouched noise and write to another buffer, so there is nothing to
    // restore between calls.
    auto none = [](Bench&) {};
    for (const Shape& shape : kConversionShapes) {
        const int frames = shape.frames;
        all.push_back({"loadStereoFrames", "generic", c, shape.name, frames, none, [frames](Bench& b) {
                           bk::generic::loadFinite(b.noiseLeft.data(), b.noiseRight.data(), frames, b.frames.data());
                       }});
        all.push_back({"loadStereoFrames", "layout", c, shape.name, frames, none, [frames](Bench& b) {
                           bk::layout::loadFinite(b.noiseLeft.data(), b.noiseRight.data(), frames, b.frames.data());
                       }});
        all.push_back({"loadStereoFrames", "chosen", c, shape.name, frames, none, [frames](Bench& b) {
                           loadStereoFrames(b.noiseLeft.data(), b.noiseRight.data(), frames, b.frames.data());
                       }});
    }
    for (const Shape& shape : kConversionShapes) {
        const int frames = shape.frames;
        all.push_back({"storeStereoFrames", "generic", s, shape.name, frames, none, [frames](Bench& b) {
                           bk::generic::storeRounded(b.noiseFrames.data(), frames, b.leftChannel.data(),
                                                     b.rightChannel.data());
                       }});
        all.push_back({"storeStereoFrames", "layout", s, shape.name, frames, none, [frames](Bench& b) {
                           bk::layout::storeRounded(b.noiseFrames.data(), frames, b.leftChannel.data(),
                                                    b.rightChannel.data());
                       }});
        all.push_back({"storeStereoFrames", "chosen", s, shape.name, frames, none, [frames](Bench& b) {
                           storeStereoFrames(b.noiseFrames.data(), frames, b.leftChannel.data(),
                                             b.rightChannel.data());
                       }});
    }

    // The chain over the float channels in place.
    const bk::Form o = bk::kForms.onChannels;
    for (const Shape& shape : kChannelShapes) {
        const int count = shape.sections, frames = shape.frames;
        // Refreshes as many frames as the shape runs, because the last shape takes 512 instead of
        // 64.
        auto setUp = [frames](Bench& b) { b.freshChannels(frames); };
        all.push_back({"runBiquadChainOnChannels", "generic", o, shape.name, frames, setUp, [count, frames](Bench& b) {
                           bk::generic::chainOnChannels(b.slots.data(), count, b.leftChannel.data(),
                                                        b.rightChannel.data(), frames);
                       }});
        all.push_back({"runBiquadChainOnChannels", "composed", o, shape.name, frames, setUp, [count, frames](Bench& b) {
                           bk::composed::chainOnChannels(b.slots.data(), count, b.leftChannel.data(),
                                                         b.rightChannel.data(), frames);
                       }});
#if VELTRA_KERNEL_CHANNEL_CHAINS
        // Present only where the target has its own form, so the number of output lines, and of
        // marks, differs between targets.
        all.push_back({"runBiquadChainOnChannels", "layout", o, shape.name, frames, setUp, [count, frames](Bench& b) {
                           bk::layout::chainOnChannels(b.slots.data(), count, b.leftChannel.data(),
                                                       b.rightChannel.data(), frames);
                       }});
#endif
        all.push_back({"runBiquadChainOnChannels", "chosen", o, shape.name, frames, setUp, [count, frames](Bench& b) {
                           runBiquadChainOnChannels(b.slots.data(), count, b.leftChannel.data(),
                                                    b.rightChannel.data(), frames);
                       }});
    }

    // The chain after a crossfading Low Cut (two of its sections): six
    // sections from the crossfade's double buffer to the channels.
    constexpr int kAfterCut = 6;
    const bk::Form t = bk::kForms.toChannels;
    // Slots 2 to 7. The input is the noise itself, which is only read, so no set-up is needed.
    all.push_back({"runBiquadChainToChannels", "generic", t, "6 sections", kFrames, none, [](Bench& b) {
                       bk::generic::chainToChannels(b.slots.data() + 2, kAfterCut, b.noiseFrames.data(),
                                                    b.leftChannel.data(), b.rightChannel.data(), kFrames);
                   }});
    all.push_back({"runBiquadChainToChannels", "composed", t, "6 sections", kFrames, none, [](Bench& b) {
                       bk::composed::chainToChannels(b.slots.data() + 2, kAfterCut, b.noiseFrames.data(),
                                                     b.leftChannel.data(), b.rightChannel.data(), kFrames);
                   }});
#if VELTRA_KERNEL_CHANNEL_CHAINS
    all.push_back({"runBiquadChainToChannels", "layout", t, "6 sections", kFrames, none, [](Bench& b) {
                       bk::layout::chainToChannels(b.slots.data() + 2, kAfterCut, b.noiseFrames.data(),
                                                   b.leftChannel.data(), b.rightChannel.data(), kFrames);
                   }});
#endif
    all.push_back({"runBiquadChainToChannels", "chosen", t, "6 sections", kFrames, none, [](Bench& b) {
                       runBiquadChainToChannels(b.slots.data() + 2, kAfterCut, b.noiseFrames.data(),
                                                b.leftChannel.data(), b.rightChannel.data(), kFrames);
                   }});

    // The same chain after a Low Cut crossfading from three sections to two,
    // from the channels and back.
    const bk::Form x = bk::kForms.cutFade;
    auto freshFade = [](Bench& b) { b.freshChannels(kFrames); };
    const char* crossfade = "3 and 2 sections fading, 6 after";
    // The crossfade's description is built inside the measured call; that small cost is the same
    // for each form.
    all.push_back({"runCutFadeToChannels", "generic", x, crossfade, kFrames, freshFade, [](Bench& b) {
                       bk::generic::cutFadeToChannels(b.fade(), b.slots.data() + 2, b.fadeCounts[2], b.leftChannel.data(),
                                                      b.rightChannel.data(), kFrames);
                   }});
    all.push_back({"runCutFadeToChannels", "composed", x, crossfade, kFrames, freshFade, [](Bench& b) {
                       bk::composed::cutFadeToChannels(b.fade(), b.slots.data() + 2, b.fadeCounts[2], b.leftChannel.data(),
                                                       b.rightChannel.data(), kFrames);
                   }});
#if VELTRA_KERNEL_CUT_FADE
    all.push_back({"runCutFadeToChannels", "layout", x, crossfade, kFrames, freshFade, [](Bench& b) {
                       bk::layout::cutFadeToChannels(b.fade(), b.slots.data() + 2, b.fadeCounts[2], b.leftChannel.data(),
                                                     b.rightChannel.data(), kFrames);
                   }});
#endif
    all.push_back({"runCutFadeToChannels", "chosen", x, crossfade, kFrames, freshFade, [](Bench& b) {
                       runCutFadeToChannels(b.fade(), b.slots.data() + 2, b.fadeCounts[2], b.leftChannel.data(),
                                            b.rightChannel.data(), kFrames);
                   }});

    // One ramp chunk of the six-band chain with its four bands gliding.
    const bk::Form w = bk::kForms.withRamps;
    auto rampChunk = [](Bench& b) {
        b.armRamps();
        b.freshChannels(kRamp);
    };
    const char* glide = "8 sections, 4 ramping";
    // The chunk functions take no frame count: the length is fixed at one ramp chunk, and kRamp
    // here only fills the output column.
    all.push_back({"runBiquadChunkWithRamps", "generic", w, glide, kRamp, rampChunk, [](Bench& b) {
                       bk::generic::chunkWithRamps(b.slots.data(), b.ramps.data(), kChain, b.leftChannel.data(),
                                                   b.rightChannel.data());
                   }});
    all.push_back({"runBiquadChunkWithRamps", "composed", w, glide, kRamp, rampChunk, [](Bench& b) {
                       bk::composed::chunkWithRamps(b.slots.data(), b.ramps.data(), kChain, b.leftChannel.data(),
                                                    b.rightChannel.data());
                   }});
#if VELTRA_KERNEL_CHANNEL_CHAINS
    all.push_back({"runBiquadChunkWithRamps", "layout", w, glide, kRamp, rampChunk, [](Bench& b) {
                       bk::layout::chunkWithRamps(b.slots.data(), b.ramps.data(), kChain, b.leftChannel.data(),
                                                  b.rightChannel.data());
                   }});
#endif
    all.push_back({"runBiquadChunkWithRamps", "chosen", w, glide, kRamp, rampChunk, [](Bench& b) {
                       runBiquadChunkWithRamps(b.slots.data(), b.ramps.data(), kChain, b.leftChannel.data(),
                                               b.rightChannel.data());
                   }});
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    const long calls = argc > 1 ? std::atol(argv[1]) : 200;
    // Text that is not a number reads as 0 and ends here too.
    if (calls < 1) {
        std::fprintf(stderr, "usage: %s [CALLS]\n", argv[0]);
        return 2;
    }
    Bench bench;
    for (const Case& c : cases()) {
        // One call first, so that nothing counted is the first of its kind.
        c.setUp(bench);
        c.run(bench);
        // Each case leaves three marks, so case i, counted from 0 in output order, owns marks 3i
        // to 3i + 2. If the first span costs 20000 instructions and the second 50000 at 200 calls,
        // the case itself costs 30000 / 200 = 150 per call.
        instruction_count_mark();
        for (long i = 0; i < calls; ++i) c.setUp(bench);
        instruction_count_mark();
        for (long i = 0; i < calls; ++i) {
            c.setUp(bench);
            c.run(bench);
        }
        instruction_count_mark();
        // Printed after the third mark, so its cost falls between two cases and in neither span.
        std::printf("%s\t%s\t%s\t%s\t%d\n", c.entry, c.form, nameOf(c.chosen), c.shape, c.frames);
    }
    // The filters' output, so that none of it is work for nothing.
    double sum = 0.0;
    for (const double x : bench.frames) sum += x;
    for (const float x : bench.leftChannel) sum += static_cast<double>(x);
    // Goes to standard error, which leaves standard output to the table alone.
    std::fprintf(stderr, "checksum %g\n", sum);
    return 0;
}
