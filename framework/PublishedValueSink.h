// Where a plug-in's own writes go: the engine publishes a value (a display
// output, a control it reset itself, the re-announcement after a reset) and
// the format's boundary passes it on as its host expects, for example as an
// automation message. A plug-in without a sink keeps the value in its cell
// only.
//
// Called on the audio thread from inside a block (and from wherever the
// engine writes outside one): an implementation allocates, locks and logs
// nothing.
#pragma once

namespace veltra {

class PublishedValueSink {
public:
    // normalized is the value just stored in cell index (0..1).
    virtual void valuePublished(int index, float normalized) noexcept = 0;

protected:
    // Never deleted through this interface: the boundary owns its sink.
    ~PublishedValueSink() = default;
};

}  // namespace veltra
