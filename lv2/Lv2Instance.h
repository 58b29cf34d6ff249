// One instance of the LV2 edition: the engine, the ports the host connected
// and the bookkeeping between them.
//
// instantiate prepares the engine for the host's rate (what the engine makes
// of NaN or absurd rates is its own rule) and for pieces of kPieceFrames; a run
// of any length is worked through in such pieces. activate resets the engine;
// so does the first run after it, once the controls are read, so the first
// block starts from the host's settings instead of gliding to them. Runs
// outside activate/deactivate (which a host must not do) still work.
//
// run: controls in, audio through, then the display outputs: all curve
// points, the line and the curve counter in the run in which the engine
// computed a new curve, the meter in every run. An unconnected audio input
// reads silence, an unconnected output or aliasing between the channels gets a
// buffer of the instance's own, and an unconnected control output is not
// written. Flush-to-zero is on for the run; nothing is allocated, locked or
// logged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/VeltraEQ.h"
#include "lv2/ControlInputs.h"
#include "lv2/PortLayout.h"

namespace veltra {

class Lv2Instance {
public:
    // The longest piece of a run the engine sees at once: the length it is
    // prepared for and the size of the spare buffers. Runs up to this length
    // reach the engine whole, as a VST 2.4 host's blocks do, so both editions
    // sound the same to the bit (a Power fade ending in a long block blends
    // to its end).
    static constexpr int kPieceFrames = 8192;
    static_assert(kPieceFrames % 64 == 0, "a piece keeps the sections' 64-frame chunks where one pass puts them");

    // Null when memory runs out.
    static Lv2Instance* create(double sampleRate) noexcept;
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    // A port index the layout does not have is ignored.
    void connect(std::uint32_t port, void* location) noexcept;
    void activate() noexcept;
    void deactivate() noexcept {}
    void run(std::uint32_t frames) noexcept;

    // The curve counter as written to its port: it steps by 1 per whole new
    // curve and counts modulo 2^24, so every step stays exact in a float.
    static constexpr std::uint32_t kCurveCountModulus = 1u << 24;

private:
    Lv2Instance(VeltraEQ& engine, double sampleRate) noexcept;

    // frames (1 .. kPieceFrames) from frame start of the connected buffers on.
    void runPiece(std::size_t start, int frames) noexcept;
    void writeDisplayOutputs() noexcept;

    VeltraEQ& engine;
    double hostRate;  // as the host gave it; the engine applies its own limits
    ControlInputs controls;
    float* audio[lv2ports::kAudioPortCount] = {};
    float* curvePorts[lv2ports::kCurvePointCount] = {};
    float* linePort = nullptr;
    float* rmsPort = nullptr;
    float* curveCountPort = nullptr;
    bool resetBeforeRun = true;
    std::uint32_t curvesShown = 0;  // the engine's count when the curve ports were last written
    std::uint32_t curveCount = 0;   // what the counter port shows
    // Silence for an unconnected input, spare outputs, and a copy of the right
    // input when the left output would overwrite it before it is read.
    float silence[kPieceFrames] = {};
    float spareOutputs[2][kPieceFrames] = {};
    float rightInputCopy[kPieceFrames] = {};
};

}  // namespace veltra
