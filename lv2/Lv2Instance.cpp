/*
 * Carries LV2 port data to the equalizer engine and its display values back. The host's port
 * pointers are only stored when connected; each run reads the controls through them, passes the
 * audio on in pieces and then writes the display ports. Creation sets the engine up completely, so
 * a run needs no further preparation. Activation leaves a flag that the next run consumes, because
 * the engine's reset has to come after the control values are in.
 */
#include "lv2/Lv2Instance.h"

#include <cstring>

#include "framework/AudioBlock.h"
#include "framework/FlushToZero.h"

namespace veltra {

// connect sorts ports by these ranges.
static_assert(lv2ports::kInLeft == 0 && lv2ports::kInRight == 1 && lv2ports::kOutLeft == 2 && lv2ports::kOutRight == 3);
// The groups follow one another without gaps, so connect needs to test only upper bounds, and
// kCurveCount is the one index left for its last branch.
static_assert(lv2ports::kFirstSetting == lv2ports::kAudioPortCount &&
              lv2ports::kFirstCurvePoint == lv2ports::kFirstSetting + lv2ports::kSettingCount &&
              lv2ports::kLine == lv2ports::kFirstCurvePoint + lv2ports::kCurvePointCount &&
              lv2ports::kRms == lv2ports::kLine + 1 && lv2ports::kCurveCount == lv2ports::kRms + 1 &&
              lv2ports::kPortCount == lv2ports::kCurveCount + 1);

Lv2Instance* Lv2Instance::create(double sampleRate) noexcept {
    VeltraEQ* engine = VeltraEQ::create();
    if (engine == nullptr) return nullptr;
    auto* instance = new Lv2Instance(*engine, sampleRate);
    if (instance == nullptr) {
        delete engine;
        return nullptr;
    }
    // The host reads the display from the output ports, every curve whole.
    engine->setDisplayParameters(false);
    // Rate and block size go in before resume, which prepares the engine for them.
    engine->setSampleRate(sampleRate);
    engine->setBlockSize(kPieceFrames);
    engine->resume();  // prepares here, where allocating is allowed
    return instance;
}

// describe points every control at its default, so a run before any control port is connected
// still has valid addresses to read.
Lv2Instance::Lv2Instance(VeltraEQ& eq, double sampleRate) noexcept : engine(eq), hostRate(sampleRate) {
    controls.describe(engine);
}

// The engine is held by reference but owned: create hands it over, and it goes with the instance.
Lv2Instance::~Lv2Instance() { delete &engine; }

void Lv2Instance::connect(std::uint32_t port, void* location) noexcept {
    // Compared while unsigned, so a huge index cannot turn into a negative int and pass the range
    // tests below.
    if (port >= static_cast<std::uint32_t>(lv2ports::kPortCount)) return;
    const int p = static_cast<int>(port);
    auto* value = static_cast<float*>(location);
    if (p < lv2ports::kAudioPortCount) {
        audio[p] = value;
    } else if (p < lv2ports::kFirstCurvePoint) {
        controls.connect(p - lv2ports::kFirstSetting, value);
    } else if (p < lv2ports::kLine) {
        curvePorts[p - lv2ports::kFirstCurvePoint] = value;
    } else if (p == lv2ports::kLine) {
        linePort = value;
    } else if (p == lv2ports::kRms) {
        rmsPort = value;
    } else {
        curveCountPort = value;
    }
}

void Lv2Instance::activate() noexcept {
    engine.resume();
    resetBeforeRun = true;
}

void Lv2Instance::run(std::uint32_t frames) noexcept {
    const FlushToZeroGuard flushToZero;
    controls.apply(engine);
    if (resetBeforeRun) {
        engine.reset();
        resetBeforeRun = false;
    }
    // Counted in 64 bits: the last piece of a run near 2^32 frames must not
    // wrap the count back to the start.
    for (std::uint64_t start = 0; start < frames; start += kPieceFrames) {
        // A run of 20000 frames becomes pieces of 8192, 8192 and 3616. A run of 0 frames skips the
        // loop but still applies controls and writes the display ports.
        const std::uint64_t left = frames - start;
        runPiece(static_cast<std::size_t>(start), static_cast<int>(left < kPieceFrames ? left : kPieceFrames));
    }
    writeDisplayOutputs();
}

void Lv2Instance::runPiece(std::size_t start, int frames) noexcept {
    const auto bytes = static_cast<std::size_t>(frames) * sizeof(float);
    // The instance's own buffers are one piece long, so they are used from their beginning for
    // every piece, without adding start.
    float* inLeft = audio[lv2ports::kInLeft] != nullptr ? audio[lv2ports::kInLeft] + start : silence;
    float* inRight = audio[lv2ports::kInRight] != nullptr ? audio[lv2ports::kInRight] + start : silence;
    float* outLeft = audio[lv2ports::kOutLeft] != nullptr ? audio[lv2ports::kOutLeft] + start : spareOutputs[0];
    float* outRight = audio[lv2ports::kOutRight] != nullptr ? audio[lv2ports::kOutRight] + start : spareOutputs[1];
    // The engine copies the left input to the left output before it reads the
    // right input: a left output that is the right input buffer would lose it.
    if (outLeft == inRight && inRight != inLeft) {
        // With one buffer as both inputs no copy is needed, since the left output then receives
        // the samples it already holds.
        std::memcpy(rightInputCopy, inRight, bytes);
        inRight = rightInputCopy;
    }
    float* inputs[2] = {inLeft, inRight};
    float* outputs[2] = {outLeft, outRight};
    AudioBlock block;
    block.inputs = inputs;
    block.outputs = outputs;
    block.numInputs = 2;
    block.numOutputs = 2;
    block.numFrames = frames;
    block.sampleRate = hostRate;
    engine.process(block);
}

void Lv2Instance::writeDisplayOutputs() noexcept {
    const DisplayOutputs view = engine.displayOutputs();
    if (rmsPort != nullptr) *rmsPort = view.rmsDb;
    if (view.curvesComputed == curvesShown) return;
    // Noted even when curve ports are unconnected: a port connected later is first written with
    // the next new curve.
    curvesShown = view.curvesComputed;
    for (int k = 0; k < lv2ports::kCurvePointCount; ++k) {
        if (curvePorts[k] != nullptr) *curvePorts[k] = view.curvePoints[k];
    }
    if (linePort != nullptr) *linePort = view.lineDb;
    // Several curves computed between two runs count as one step; after 16777215 comes 0.
    curveCount = (curveCount + 1) % kCurveCountModulus;
    if (curveCountPort != nullptr) *curveCountPort = static_cast<float>(curveCount);
}

}  // namespace veltra
