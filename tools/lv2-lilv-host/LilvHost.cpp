// lv2-lilv-host: a small LV2 host on lilv that checks the equalizer the way
// a generic host drives it: no features passed, ports connected by symbol,
// output ports read after each run(), state saved and restored with lilv.
//
//   lv2-lilv-host check BUNDLE_DIR [--uri URI] [--rate HZ] [--state-dir DIR]
//                       [--audio-out FILE]
//
// Prints one line per check ("ok" or "FAIL", with what was measured) and
// exits 1 when any fails. --state-dir keeps the saved state (a folder that
// jalv -l loads); --audio-out writes the reference render (64-frame blocks,
// interleaved float32 stereo) so a run on another architecture can be
// compared with this one. Plain C++ and lilv-0 only, so it cross-builds
// against Debian's arm64 and armhf lilv.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* kDefaultUri = "https://norrveld.example/plugins/veltra-lumora";
constexpr int kCurvePoints = 96;
constexpr float kCurveFloor = -70.0f, kCurveCeiling = -20.0f, kRmsFloor = -90.0f;

int failures = 0;

void result(bool ok, const std::string& name, const std::string& detail) {
    std::printf("%s %s: %s\n", ok ? "ok  " : "FAIL", name.c_str(), detail.c_str());
    if (!ok) ++failures;
}

std::string format(const char* fmt, double a, double b = 0.0, double c = 0.0) {
    char text[256];
    std::snprintf(text, sizeof text, fmt, a, b, c);
    return text;
}

// ---- URID map: state needs one to name the port values' type ----
struct UridMap {
    std::vector<std::string> uris;
    LV2_URID_Map map{this, &UridMap::mapUri};
    LV2_URID_Unmap unmap{this, &UridMap::unmapUrid};

    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
        auto* self = static_cast<UridMap*>(handle);
        for (size_t i = 0; i < self->uris.size(); ++i) {
            if (self->uris[i] == uri) return static_cast<LV2_URID>(i + 1);
        }
        self->uris.emplace_back(uri);
        return static_cast<LV2_URID>(self->uris.size());
    }
    static const char* unmapUrid(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
        auto* self = static_cast<UridMap*>(handle);
        return urid >= 1 && urid <= self->uris.size() ? self->uris[urid - 1].c_str() : nullptr;
    }
};

// ---- signals, generated here so every architecture renders the same input ----
struct Stereo {
    std::vector<float> left, right;
    size_t frames() const { return left.size(); }
};

// Pink noise: xorshift white noise through a sum of first-order lowpasses
// (-3 dB per octave within 0.5 dB from 20 Hz to 20 kHz), scaled to the RMS
// asked for.
std::vector<float> pinkNoise(size_t frames, std::uint32_t seed, double rmsDb) {
    std::uint32_t state = seed ? seed : 1u;
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    std::vector<double> raw(frames);
    for (size_t n = 0; n < frames; ++n) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const double white = static_cast<double>(state) / 2147483648.0 - 1.0;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        raw[n] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
        b6 = white * 0.115926;
    }
    double sum = 0;
    for (double v : raw) sum += v * v;
    const double gain = std::pow(10.0, rmsDb / 20.0) / std::sqrt(sum / static_cast<double>(frames));
    std::vector<float> out(frames);
    for (size_t n = 0; n < frames; ++n) out[n] = static_cast<float>(raw[n] * gain);
    return out;
}

double meanSquareDb(const Stereo& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t n = from; n < to; ++n) sum += 0.5 * (double(s.left[n]) * s.left[n] + double(s.right[n]) * s.right[n]);
    return 10.0 * std::log10(sum / static_cast<double>(to - from));
}

// ---- one plug-in instance with its port buffers ----
struct Ports {
    int inL = -1, inR = -1, outL = -1, outR = -1, line = -1, rms = -1, curveCount = -1;
    int curve[kCurvePoints];
    std::vector<int> settings;  // control inputs, by index
    std::map<std::string, int> bySymbol;
};

class Session {
public:
    Session(const LilvPlugin* plugin, const Ports& ports, double rate, size_t maxBlock, bool connectControls = true)
        : plugin(plugin), ports(ports), controls(lilv_plugin_get_num_ports(plugin), 0.0f), buffers(4) {
        std::vector<float> defaults(controls.size());
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
        for (size_t i = 0; i < controls.size(); ++i) controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
        for (auto& b : buffers) b.assign(std::max<size_t>(maxBlock, 1), 0.0f);
        instance = lilv_plugin_instantiate(plugin, rate, nullptr);
        if (instance == nullptr) return;
        for (size_t i = 0; i < controls.size(); ++i) {
            const bool isSetting = std::find(ports.settings.begin(), ports.settings.end(), int(i)) != ports.settings.end();
            if (isSetting && !connectControls) continue;
            lilv_instance_connect_port(instance, static_cast<uint32_t>(i), &controls[i]);
        }
        lilv_instance_activate(instance);
    }
    ~Session() {
        if (instance == nullptr) return;
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return instance != nullptr; }
    LilvInstance* lilvInstance() const { return instance; }
    float& control(int index) { return controls[static_cast<size_t>(index)]; }
    void set(const std::string& symbol, float value) {
        const auto it = ports.bySymbol.find(symbol);
        if (it == ports.bySymbol.end()) {
            std::fprintf(stderr, "no port `%s'\n", symbol.c_str());
            std::exit(2);
        }
        controls[static_cast<size_t>(it->second)] = value;
    }

    // Runs `frames` frames (at most the block the session was made for) from
    // `in` at `at` into `out`; in place uses one buffer per channel.
    void run(const Stereo& in, Stereo& out, size_t at, size_t frames, bool inPlace = false) {
        float* bufInL = buffers[0].data();
        float* bufInR = buffers[1].data();
        float* bufOutL = inPlace ? bufInL : buffers[2].data();
        float* bufOutR = inPlace ? bufInR : buffers[3].data();
        std::copy_n(in.left.data() + at, frames, bufInL);
        std::copy_n(in.right.data() + at, frames, bufInR);
        lilv_instance_connect_port(instance, ports.inL, bufInL);
        lilv_instance_connect_port(instance, ports.inR, bufInR);
        lilv_instance_connect_port(instance, ports.outL, bufOutL);
        lilv_instance_connect_port(instance, ports.outR, bufOutR);
        lilv_instance_run(instance, static_cast<uint32_t>(frames));
        std::copy_n(bufOutL, frames, out.left.data() + at);
        std::copy_n(bufOutR, frames, out.right.data() + at);
    }

    std::vector<float> curve() const {
        std::vector<float> points(kCurvePoints);
        for (int j = 0; j < kCurvePoints; ++j) points[j] = controls[ports.curve[j]];
        return points;
    }
    float line() const { return controls[ports.line]; }
    float rms() const { return controls[ports.rms]; }
    float curveCount() const { return controls[ports.curveCount]; }

private:
    const LilvPlugin* plugin;
    const Ports& ports;
    std::vector<float> controls;
    std::vector<std::vector<float>> buffers;
    LilvInstance* instance = nullptr;
};

struct Change {
    size_t frame;
    std::string symbol;
    float value;
};

// Renders `in` in blocks of `block` frames (0: 64-frame blocks, each after a
// run of 0 frames), applying each change before the block that starts at its
// frame (changes sit on multiples of every block size used).
Stereo render(const LilvPlugin* plugin, const Ports& ports, double rate, const Stereo& in, size_t block,
              const std::vector<Change>& initial, const std::vector<Change>& changes, bool inPlace = false) {
    const bool zeroRuns = block == 0;
    const size_t frames = zeroRuns ? 64 : block;
    Session s(plugin, ports, rate, frames);
    Stereo out{std::vector<float>(in.frames()), std::vector<float>(in.frames())};
    if (!s.ok()) return out;
    for (const Change& c : initial) s.set(c.symbol, c.value);
    for (size_t at = 0; at < in.frames(); at += frames) {
        for (const Change& c : changes) {
            if (c.frame == at) s.set(c.symbol, c.value);
        }
        if (zeroRuns) s.run(in, out, at, 0, inPlace);
        s.run(in, out, at, std::min(frames, in.frames() - at), inPlace);
    }
    return out;
}

// Frames that differ, and the largest difference.
std::string compare(const Stereo& a, const Stereo& b, bool& identical) {
    size_t differing = 0, first = 0, last = 0;
    double largest = 0;
    for (size_t n = 0; n < a.frames(); ++n) {
        const bool same = std::memcmp(&a.left[n], &b.left[n], sizeof(float)) == 0 &&
                          std::memcmp(&a.right[n], &b.right[n], sizeof(float)) == 0;
        if (same) continue;
        if (differing++ == 0) first = n;
        last = n;
        largest = std::max({largest, std::fabs(double(a.left[n]) - b.left[n]), std::fabs(double(a.right[n]) - b.right[n])});
    }
    identical = differing == 0;
    if (identical) return "bit-identical";
    return format("%.0f frames differ, from frame %.0f", double(differing), double(first)) +
           format(" to %.0f, largest difference %g", double(last), largest);
}

std::uint64_t fnv1a(const Stereo& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (size_t n = 0; n < s.frames(); ++n) {
        for (float v : {s.left[n], s.right[n]}) {
            unsigned char bytes[sizeof v];
            std::memcpy(bytes, &v, sizeof v);
            for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
        }
    }
    return h;
}

// ---- the checks ----
struct Host {
    LilvWorld* world;
    const LilvPlugin* plugin;
    Ports ports;
    double rate;

    size_t seconds(double s) const { return static_cast<size_t>(std::lround(s * rate)); }

    // Pink noise on both channels (the same samples, so any way of folding
    // the two channels into one meter gives the same level).
    void meters() {
        Stereo noise{pinkNoise(seconds(3.0), 7, -20.0), {}};
        noise.right = noise.left;
        Session s(plugin, ports, rate, 512);
        s.set("acqtime", 1);  // "Infinite": the average since the start
        s.set("mode", 1);     // Digital, every gain at 0 dB
        Stereo out{std::vector<float>(noise.frames()), std::vector<float>(noise.frames())};
        float count = s.curveCount();
        int steps = 0, badSteps = 0, outside = 0, flat = 0, curves = 0;
        for (size_t at = 0; at < noise.frames(); at += 512) {
            s.run(noise, out, at, std::min<size_t>(512, noise.frames() - at));
            const float now = s.curveCount();
            if (now == count) continue;
            ++steps;
            if (now != count + 1.0f) ++badSteps;
            count = now;
            const std::vector<float> c = s.curve();
            ++curves;
            const auto [lo, hi] = std::minmax_element(c.begin(), c.end());
            for (float v : c) outside += !(v >= kCurveFloor && v <= kCurveCeiling);
            if (s.line() < kCurveFloor || s.line() > kCurveCeiling) ++outside;
            // After the first whole transform the curve shows the noise's shape.
            if (at > 8192 && *hi - *lo < 1.0f) ++flat;
        }
        const double expectedSteps = static_cast<double>(noise.frames()) / (0.02 * rate);
        result(badSteps == 0 && steps >= 0.8 * expectedSteps && steps <= expectedSteps + 1, "curve_count",
               format("%.0f steps of 1 in 3 s (a curve every 20 ms: %.0f), %.0f larger steps", steps, expectedSteps,
                      badSteps));
        result(outside == 0 && flat == 0 && curves > 0, "curve points",
               format("%.0f curves read, %.0f values outside -70..-20 dB, %.0f flat curves", curves, outside, flat));
        const double expected = meanSquareDb(out, 0, out.frames());
        result(std::fabs(s.rms() - expected) <= 0.5, "rms",
               format("%.2f dB, the output's level %.2f dB (within 0.5 dB)", s.rms(), expected));
        result(s.line() > kCurveFloor && s.line() < kCurveCeiling, "line", format("%.2f dB", s.line()));
    }

    void silence() {
        const Stereo in{std::vector<float>(seconds(1.0)), std::vector<float>(seconds(1.0))};
        Session s(plugin, ports, rate, 512);
        Stereo out = in;
        for (size_t at = 0; at < in.frames(); at += 512) s.run(in, out, at, std::min<size_t>(512, in.frames() - at));
        const std::vector<float> c = s.curve();
        const bool floors = std::all_of(c.begin(), c.end(), [](float v) { return v == kCurveFloor; });
        result(floors && s.line() == kCurveFloor && s.rms() == kRmsFloor, "silence",
               std::string("curve ") + (floors ? "at" : "NOT at") + format(" -70 dB, line %.1f dB, rms %.1f dB", s.line(), s.rms()));
    }

    // A value other than the default for every setting: the next list entry,
    // the other switch position, a third of the way along a continuous range.
    std::vector<Change> otherSettings() const {
        std::vector<Change> changes;
        const uint32_t n = lilv_plugin_get_num_ports(plugin);
        std::vector<float> mins(n), maxs(n), defs(n);
        lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defs.data());
        LilvNode* integer = lilv_new_uri(world, LV2_CORE__integer);
        LilvNode* toggled = lilv_new_uri(world, LV2_CORE__toggled);
        for (int i : ports.settings) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
            if (symbol == "clear" || symbol == "power") continue;  // a trigger; Power stays on to hear the rest
            float v;
            if (lilv_port_has_property(plugin, port, toggled))
                v = defs[i] > 0.0f ? 0.0f : 1.0f;
            else if (lilv_port_has_property(plugin, port, integer))
                v = defs[i] + 1.0f <= maxs[i] ? defs[i] + 1.0f : mins[i];
            else
                v = mins[i] + (maxs[i] - mins[i]) / 3.0f;
            changes.push_back({0, symbol, v});
        }
        lilv_node_free(integer);
        lilv_node_free(toggled);
        return changes;
    }

    struct StateValues {
        Session* session;
        std::map<std::string, int> indexOf;
        LV2_URID floatType;
        int restored = 0;
    };

    static const void* getValue(const char* symbol, void* data, uint32_t* size, uint32_t* type) {
        auto* v = static_cast<StateValues*>(data);
        auto it = v->indexOf.find(symbol);
        if (it == v->indexOf.end()) return nullptr;
        *size = sizeof(float);
        *type = v->floatType;
        return &v->session->control(it->second);
    }
    static void setValue(const char* symbol, void* data, const void* value, uint32_t size, uint32_t type) {
        auto* v = static_cast<StateValues*>(data);
        auto it = v->indexOf.find(symbol);
        if (it == v->indexOf.end() || size != sizeof(float) || type != v->floatType) return;
        std::memcpy(&v->session->control(it->second), value, sizeof(float));
        ++v->restored;
    }

    void state(const std::string& stateDir) {
        UridMap urids;
        std::map<std::string, int> indexOf;
        for (int i : ports.settings)
            indexOf[lilv_node_as_string(lilv_port_get_symbol(plugin, lilv_plugin_get_port_by_index(plugin, i)))] = i;
        const LV2_URID floatType = urids.map.map(urids.map.handle, LV2_ATOM__Float);
        const std::vector<Change> settings = otherSettings();
        const Stereo noise{pinkNoise(seconds(1.0), 11, -20.0), pinkNoise(seconds(1.0), 12, -20.0)};

        // Save from an instance that has run with the settings.
        Session a(plugin, ports, rate, 256);
        for (const Change& c : settings) a.set(c.symbol, c.value);
        Stereo scratch = noise;
        for (size_t at = 0; at < noise.frames(); at += 256) a.run(noise, scratch, at, std::min<size_t>(256, noise.frames() - at));
        StateValues saved{&a, indexOf, floatType};
        LilvState* st = lilv_state_new_from_instance(plugin, a.lilvInstance(), &urids.map, nullptr, nullptr, nullptr,
                                                     nullptr, &Host::getValue, &saved, 0, nullptr);
        const int rc = st ? lilv_state_save(world, &urids.map, &urids.unmap, st, nullptr, stateDir.c_str(), "state.ttl") : -1;
        lilv_state_free(st);
        result(rc == 0, "state saved", stateDir + "/state.ttl");
        if (rc != 0) return;

        // Restore from the file into a fresh instance.
        const std::string file = stateDir + "/state.ttl";
        LilvState* loaded = lilv_state_new_from_file(world, &urids.map, nullptr, file.c_str());
        Session b(plugin, ports, rate, 256);
        StateValues into{&b, indexOf, floatType};
        if (loaded != nullptr) lilv_state_restore(loaded, b.lilvInstance(), &Host::setValue, &into, 0, nullptr);
        lilv_state_free(loaded);
        int same = 0;
        for (int i : ports.settings) same += std::memcmp(&a.control(i), &b.control(i), sizeof(float)) == 0;
        result(loaded != nullptr && into.restored == int(ports.settings.size()) && same == int(ports.settings.size()),
               "state restored",
               format("%.0f values restored, %.0f of %.0f settings equal", into.restored, same, double(ports.settings.size())));

        // The restored instance sounds as one given the settings directly.
        Stereo restored{std::vector<float>(noise.frames()), std::vector<float>(noise.frames())};
        for (size_t at = 0; at < noise.frames(); at += 256) b.run(noise, restored, at, std::min<size_t>(256, noise.frames() - at));
        const Stereo direct = render(plugin, ports, rate, noise, 256, settings, {});
        bool identical = false;
        const std::string how = compare(direct, restored, identical);
        result(identical, "state audio", how);
    }

    // The reference session, at frames every block size divides: Analog with
    // two bands raised, then Digital with a low boost and a high cut (glided),
    // then a cut switched in (crossfaded) and the low boost moved.
    static constexpr size_t kChangeFrame = 7 * 8192;

    Stereo reference(const Stereo& in, size_t block, bool inPlace = false) const {
        const std::vector<Change> initial = {{0, "a_lf_gain", 3}, {0, "a_hm_gain", -2}};
        const std::vector<Change> changes = {{kChangeFrame, "mode", 1},        {kChangeFrame, "d_ls_gain", 6},
                                             {kChangeFrame, "d_hs_gain", -4},  {2 * kChangeFrame, "d_lc_in", 1},
                                             {2 * kChangeFrame, "d_ls_gain", -3}};
        return render(plugin, ports, rate, in, block, initial, changes, inPlace);
    }

    // Power off and on again: the 10 ms fade's gain runs per frame within a
    // block and is set from the block's length at its end, so block
    // partitions round it differently: equal within 1e-6 (-120 dB), not in
    // every bit.
    Stereo powerFades(const Stereo& in, size_t block) const {
        const std::vector<Change> changes = {{kChangeFrame, "power", 0}, {2 * kChangeFrame, "power", 1}};
        return render(plugin, ports, rate, in, block, {{0, "mode", 1}, {0, "d_ls_gain", 6}}, changes);
    }

    // Digital to Analog: the Analog section is primed from the dry history in
    // pieces of at most 64 frames, one per block, before the crossfade starts
    // (so that no block costs more than a piece); blocks that are multiples
    // of 64 frames hear the same, shorter ones hear the crossfade start later.
    Stereo toAnalog(const Stereo& in, size_t block) const {
        const std::vector<Change> initial = {{0, "mode", 1}, {0, "d_ls_gain", 6}};
        const std::vector<Change> changes = {{kChangeFrame, "mode", 0}, {kChangeFrame, "a_lf_gain", 3}};
        return render(plugin, ports, rate, in, block, initial, changes);
    }

    void blocks(const std::string& audioOut) {
        const Stereo in{pinkNoise(3 * kChangeFrame, 21, -18.0), pinkNoise(3 * kChangeFrame, 22, -18.0)};
        const Stereo base = reference(in, 64);
        std::printf("     reference render: %zu frames, 64-frame blocks, FNV-1a %016llx\n", base.frames(),
                    static_cast<unsigned long long>(fnv1a(base)));
        if (!audioOut.empty()) {
            FILE* f = std::fopen(audioOut.c_str(), "wb");
            bool written = f != nullptr;
            for (size_t n = 0; written && n < base.frames(); ++n) {
                const float frame[2] = {base.left[n], base.right[n]};
                written = std::fwrite(frame, sizeof frame, 1, f) == 1;
            }
            if (f != nullptr) written = std::fclose(f) == 0 && written;
            result(written, "audio written", audioOut);
        }
        bool identical = false;
        for (size_t block : {size_t(0), size_t(1), size_t(7), size_t(4096), size_t(8192)}) {
            const std::string how = compare(base, reference(in, block), identical);
            result(identical, block == 0 ? std::string("blocks of 0 and 64") : "blocks of " + std::to_string(block), how);
        }
        for (size_t block : {size_t(64), size_t(4096)}) {
            const std::string how = compare(reference(in, block), reference(in, block, true), identical);
            result(identical, "in place, blocks of " + std::to_string(block), how);
        }
        const Stereo fades = powerFades(in, 64);
        for (size_t block : {size_t(0), size_t(1), size_t(7), size_t(4096), size_t(8192)}) {
            const Stereo other = powerFades(in, block);
            double largest = 0;
            for (size_t n = 0; n < in.frames(); ++n)
                largest = std::max({largest, std::fabs(double(fades.left[n]) - other.left[n]),
                                    std::fabs(double(fades.right[n]) - other.right[n])});
            result(largest <= 1e-6, "Power fades, blocks of " + std::to_string(block) + " and 64",
                   format("largest difference %g (at most 1e-6)", largest));
        }
        const Stereo analog = toAnalog(in, 64);
        for (size_t block : {size_t(128), size_t(4096), size_t(8192)}) {
            const std::string how = compare(analog, toAnalog(in, block), identical);
            result(identical, "to Analog, blocks of " + std::to_string(block) + " and 64", how);
        }
        for (size_t block : {size_t(1), size_t(7)}) {
            const std::string how = compare(analog, toAnalog(in, block), identical);
            std::printf("     note: to Analog, blocks of %zu and 64: %s\n", block, how.c_str());
        }
        // Control inputs left unconnected read their defaults.
        Session connected(plugin, ports, rate, 512), unconnected(plugin, ports, rate, 512, false);
        Stereo a = in, b = in;
        for (size_t at = 0; at < in.frames(); at += 512) {
            connected.run(in, a, at, 512);
            unconnected.run(in, b, at, 512);
        }
        const std::string how = compare(a, b, identical);
        result(identical, "unconnected controls", how + " to the same controls connected at their defaults");
    }

    // "Clear" acts at its rising edge: held high, it clears once and the
    // analyser then measures again.
    void clear() {
        const size_t part = 192 * 512;  // 2 s at 48 kHz, a whole number of blocks
        Stereo in{pinkNoise(2 * part, 31, -10.0), {}};
        const std::vector<float> quiet = pinkNoise(part, 32, -30.0);
        std::copy(quiet.begin(), quiet.end(), in.left.begin() + part);
        in.right = in.left;
        Session s(plugin, ports, rate, 512);
        s.set("acqtime", 1);
        s.set("mode", 1);
        Stereo out = in;
        for (size_t at = 0; at < in.frames(); at += 512) {
            if (at >= part) s.set("clear", 1);  // from the quiet part on, held high to the end
            s.run(in, out, at, std::min<size_t>(512, in.frames() - at));
        }
        const double quietLevel = meanSquareDb(out, part, out.frames());
        const double allLevel = meanSquareDb(out, 0, out.frames());
        result(std::fabs(s.rms() - quietLevel) <= 1.0, "clear held high",
               format("rms %.2f dB: the level since the clear %.2f dB (never cleared: %.2f dB; cleared every run: -90)",
                      s.rms(), quietLevel, allLevel));
    }
};

int portIndex(const LilvPlugin* plugin, LilvWorld* world, const std::string& symbol) {
    LilvNode* node = lilv_new_string(world, symbol.c_str());
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, node);
    lilv_node_free(node);
    return port ? static_cast<int>(lilv_port_get_index(plugin, port)) : -1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: lv2-lilv-host check BUNDLE_DIR [--uri URI] [--rate HZ] [--state-dir DIR] [--audio-out FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "check") != 0) return usage();
    std::string bundlePath = argv[2];
    std::string uri = kDefaultUri, stateDir, audioOut;
    double rate = 48000.0;
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc) return usage();
        const std::string option = argv[i];
        if (option == "--uri") uri = argv[i + 1];
        else if (option == "--rate") rate = std::atof(argv[i + 1]);
        else if (option == "--state-dir") stateDir = argv[i + 1];
        else if (option == "--audio-out") audioOut = argv[i + 1];
        else return usage();
    }
    if (bundlePath.back() != '/') bundlePath += '/';
    if (stateDir.empty()) stateDir = "lv2-lilv-host-state";

    LilvWorld* world = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, bundlePath.c_str());
    lilv_world_load_bundle(world, bundle);
    LilvNode* uriNode = lilv_new_uri(world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uriNode);
    lilv_node_free(uriNode);
    lilv_node_free(bundle);
    if (plugin == nullptr) {
        std::printf("FAIL load: no plug-in <%s> in %s\n", uri.c_str(), bundlePath.c_str());
        lilv_world_free(world);
        return 1;
    }

    Host host{world, plugin, {}, rate};
    Ports& p = host.ports;
    p.inL = portIndex(plugin, world, "in_l");
    p.inR = portIndex(plugin, world, "in_r");
    p.outL = portIndex(plugin, world, "out_l");
    p.outR = portIndex(plugin, world, "out_r");
    p.line = portIndex(plugin, world, "line");
    p.rms = portIndex(plugin, world, "rms");
    p.curveCount = portIndex(plugin, world, "curve_count");
    bool complete = p.inL >= 0 && p.inR >= 0 && p.outL >= 0 && p.outR >= 0 && p.line >= 0 && p.rms >= 0 && p.curveCount >= 0;
    for (int j = 0; j < kCurvePoints; ++j) complete = (p.curve[j] = portIndex(plugin, world, "curve" + std::to_string(j))) >= 0 && complete;
    LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports(plugin); ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        if (lilv_port_is_a(plugin, port, control) && lilv_port_is_a(plugin, port, input)) p.settings.push_back(int(i));
        p.bySymbol[lilv_node_as_string(lilv_port_get_symbol(plugin, port))] = int(i);
    }
    lilv_node_free(control);
    lilv_node_free(input);
    result(complete, "ports", format("%.0f ports, %.0f control inputs, audio, curve, line, rms and curve_count found",
                                     lilv_plugin_get_num_ports(plugin), double(p.settings.size())));
    {
        Session probe(plugin, p, rate, 64);
        result(probe.ok(), "instantiate", format("at %.0f Hz with no features", rate));
    }
    if (failures == 0) {
        host.silence();
        host.meters();
        host.clear();
        host.state(stateDir);
        host.blocks(audioOut);
    }
    lilv_world_free(world);
    std::printf("%s\n", failures == 0 ? "all checks passed" : (std::to_string(failures) + " checks FAILED").c_str());
    return failures == 0 ? 0 : 1;
}
