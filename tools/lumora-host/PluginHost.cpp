/*
 * Loads a plug-in library, creates one effect from it and carries the host's requests to it
 * through the dispatcher or the record's function pointers. Calls the other way enter at
 * hostEntry, which finds the PluginHost of an effect record in a registry shared by all instances
 * under one lock and passes the call to hostCallback. The constructor opens the effect and the
 * destructor closes it; in between the caller configures, resumes, processes blocks and suspends.
 * Processing also moves the clock that the plug-in reads back through audioMasterGetTime.
 */
#include "PluginHost.h"

#include <sys/stat.h>

#include <cstring>
#include <map>

#include "Errors.h"
#include "HostOpcodes.h"
#include "VeltraVersion.h"
#include "hostkit/EffectCalls.h"

using namespace veltra;

namespace lumora {

namespace {

// Plug-ins call back with their effect record; during VSTPluginMain the
// record does not exist yet and the call carries null.
std::mutex registryLock;
std::map<const AEffect*, PluginHost*> registry;
// Set just while a constructor is inside the library's entry point. There is one slot for the
// whole process, so two constructions must not overlap.
PluginHost* loading = nullptr;

// An effect that is not registered yet also falls back to `loading`: a plug-in may call back with
// its new record from inside the entry point, before the constructor has stored it. With no
// construction under way the result is null, and hostEntry answers 0.
PluginHost* instanceFor(const AEffect* effect) {
    std::lock_guard<std::mutex> guard(registryLock);
    if (effect == nullptr) return loading;
    const auto it = registry.find(effect);
    return it == registry.end() ? loading : it->second;
}

// The version is answered before the lookup because it is the same for every instance and plug-ins
// ask for it from within their entry point.
VstIntPtr hostEntry(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    if (opcode == audioMasterVersion) return 2400;
    PluginHost* host = instanceFor(effect);
    return host != nullptr ? host->hostCallback(opcode, index, value, ptr, opt) : 0;
}

// Writes limit + 1 bytes in total: strncpy fills the rest of a short text with zeros, and the
// terminator goes to ptr[limit]. The callers pass 63, which needs a buffer of 64.
void copyText(void* ptr, const char* text, std::size_t limit) {
    std::strncpy(static_cast<char*>(ptr), text, limit);
    static_cast<char*>(ptr)[limit] = '\0';
}

}  // namespace

PluginHost::PluginHost(const std::string& path) : path_(path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw ToolError("no such file: " + path);
    if (S_ISDIR(info.st_mode)) throw ToolError(path + " is a folder, not a plug-in library");

    // A name without a slash would make dlopen search the library path.
    // Older hosts also take the entry point by its old name, main.
    const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    library_ = std::make_unique<hostkit::PluginLibrary>(openPath, std::initializer_list<const char*>{"VSTPluginMain", "main"});
    if (library_->failure() == hostkit::PluginLibrary::Failure::NotLoadable) {
        throw ToolError("cannot load " + path + ": " + library_->reason());
    }
    if (!library_->loaded()) throw ToolError(path + " is not a VST 2.4 plug-in: it exports no VSTPluginMain");
    {
        std::lock_guard<std::mutex> guard(registryLock);
        loading = this;
    }
    // Called without the lock held: the plug-in may call hostEntry from inside, and instanceFor
    // takes the same mutex, which is not recursive, so holding it here would deadlock.
    AEffect* effect = library_->create(&hostEntry);
    {
        std::lock_guard<std::mutex> guard(registryLock);
        loading = nullptr;
        // Stored in the same locked step that clears `loading`, so a callback from another thread
        // finds this instance one way or the other.
        if (effect != nullptr) registry[effect] = this;
    }
    if (effect == nullptr) throw ToolError(path + " refused to load: VSTPluginMain returned no effect");
    if (effect->magic != kEffectMagic || effect->dispatcher == nullptr) {
        {
            std::lock_guard<std::mutex> guard(registryLock);
            // A constructor that throws gets no destructor call, so the entry has to be taken out
            // here or it would point to an object that no longer exists.
            registry.erase(effect);
        }
        // Not knowing what it is, we cannot free it; leaving the library
        // loaded is safer than unmapping code the record may point into.
        library_->keepLoaded();
        throw ToolError(path + " returned a record that is not a VST effect (wrong magic)");
    }
    effect_ = effect;
    if (effect_->numParams < 0 || effect_->numInputs < 0 || effect_->numOutputs < 0) {
        // Left open, as above: the record lives on.
        library_->keepLoaded();
        throw ToolError(path + " reports negative parameter or channel counts");
    }
    // Set before effOpen, since the plug-in may ask for the time while it opens. The rate is 44100
    // until configure gives another.
    timeInfo_.sampleRate = sampleRate_;
    dispatch(effOpen);
}

// Audio goes off before the effect is closed, and the registry entry goes last so that callbacks
// during effClose still find this instance. The library is a member and outlives this body, so the
// plug-in's code stays loaded until the close is done. effect_ is null only when there is nothing
// to close.
PluginHost::~PluginHost() {
    if (effect_ == nullptr) return;
    if (running_) suspend();
    dispatch(effClose);
    {
        std::lock_guard<std::mutex> guard(registryLock);
        registry.erase(effect_);
    }
    effect_ = nullptr;
}

VstIntPtr PluginHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

// The buffer starts zeroed, so a plug-in that writes nothing gives an empty string. The terminator
// at `limit` cuts longer answers: with 64, at most 64 characters come back.
std::string PluginHost::text(VstInt32 opcode, int index, std::size_t limit) {
    // Room well beyond the published limits: plug-ins that overrun them
    // should not corrupt our stack.
    char buffer[512] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[std::min(limit, sizeof buffer - 1)] = '\0';
    return buffer;
}

std::string PluginHost::effectName() { return text(effGetEffectName, 0, 64); }
std::string PluginHost::vendorString() { return text(effGetVendorString, 0, 64); }
std::string PluginHost::productString() { return text(effGetProductString, 0, 64); }
std::string PluginHost::paramName(int index) { return text(effGetParamName, index, 64); }
std::string PluginHost::paramLabel(int index) { return text(effGetParamLabel, index, 64); }
std::string PluginHost::paramDisplay(int index) { return text(effGetParamDisplay, index, 64); }
std::string PluginHost::programName() { return text(effGetProgramName, 0, 64); }

// A zero answer means the plug-in gave no properties. The labels are terminated here because a
// plug-in may fill them to the last byte.
std::optional<VstParameterProperties> PluginHost::parameterProperties(int index) {
    VstParameterProperties properties{};
    if (dispatch(effGetParameterProperties, index, 0, &properties) == 0) return std::nullopt;
    properties.label[sizeof properties.label - 1] = '\0';
    properties.shortLabel[sizeof properties.shortLabel - 1] = '\0';
    return properties;
}

std::optional<PinInfo> PluginHost::pin(bool input, int index) {
    VstPinProperties properties{};
    if (dispatch(input ? effGetInputProperties : effGetOutputProperties, index, 0, &properties) == 0) {
        return std::nullopt;
    }
    properties.label[sizeof properties.label - 1] = '\0';
    properties.shortLabel[sizeof properties.shortLabel - 1] = '\0';
    return PinInfo{properties.label, properties.shortLabel, properties.flags};
}

// The dispatcher takes a pointer to writable text, hence the copy. Only the sign of the answer
// counts: a plug-in that returns 5 is reported as 1.
int PluginHost::canDo(const std::string& what) {
    std::string copy = what;
    const VstIntPtr answer = dispatch(effCanDo, 0, 0, copy.data());
    return answer > 0 ? 1 : answer < 0 ? -1 : 0;
}

float PluginHost::getParameter(int index) { return effect_->getParameter(effect_, index); }

void PluginHost::setParameter(int index, float value) { effect_->setParameter(effect_, index, value); }

bool PluginHost::setParameterText(int index, const std::string& text) {
    std::string copy = text;
    return dispatch(effString2Parameter, index, 0, copy.data()) != 0;
}

int PluginHost::findParameter(const std::string& name) {
    for (int i = 0; i < numParams(); ++i) {
        if (paramName(i) == name) return i;
    }
    return -1;
}

std::vector<std::uint8_t> PluginHost::getChunk() { return hostkit::chunkOf(effect_); }

bool PluginHost::setChunk(const std::vector<std::uint8_t>& data) { return hostkit::loadChunk(effect_, data); }

// The rate is held twice and both must change together: process computes beats from sampleRate_,
// while the plug-in reads the one in timeInfo_.
void PluginHost::configure(double sampleRate, int maxBlockSize) {
    sampleRate_ = sampleRate;
    maxBlockSize_ = maxBlockSize;
    timeInfo_.sampleRate = sampleRate;
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(effSetBlockSize, 0, maxBlockSize);
}

// Power comes on before processing starts, and suspend undoes the two in the opposite order.
// running_ lets the destructor switch off an effect that was left on.
void PluginHost::resume() {
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    running_ = true;
}

void PluginHost::suspend() {
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    running_ = false;
}

// The clock moves after the call, so during a block it shows the position of that block's first
// frame. At 44100 Hz, 22050 frames are 0.5 s, which makes ppqPos 1.0, one beat.
void PluginHost::process(float** inputs, float** outputs, int frames) {
    effect_->processReplacing(effect_, inputs, outputs, frames);
    timeInfo_.samplePos += frames;
    timeInfo_.ppqPos = timeInfo_.samplePos / sampleRate_ * 2.0;  // 120 beats per minute
}

// Swapping under the lock hands over the list and leaves an empty one, so a notification from
// another thread lands either in this batch or in the next.
std::vector<Notification> PluginHost::takeNotifications() {
    std::lock_guard<std::mutex> guard(notificationsLock_);
    std::vector<Notification> taken;
    taken.swap(notifications_);
    return taken;
}

VstIntPtr PluginHost::hostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    (void)value;
    switch (opcode) {
        case audioMasterAutomate: {
            // The counting path takes no lock and allocates nothing, so a plug-in that automates
            // from the audio thread does not wait here.
            if (!keepNotifications_.load(std::memory_order_relaxed)) {
                notificationCount_.fetch_add(1, std::memory_order_relaxed);
                return 0;
            }
            std::lock_guard<std::mutex> guard(notificationsLock_);
            notifications_.push_back({index, opt});
            ++notificationCount_;
            return 0;
        }
        case audioMasterGetTime:
            // A stopped-clock host would also be valid; a playing one at
            // 120 beats per minute in 4/4 exercises more of the plug-in.
            timeInfo_.tempo = 120.0;
            timeInfo_.timeSigNumerator = 4;
            timeInfo_.timeSigDenominator = 4;
            timeInfo_.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid;
            // The plug-in gets a pointer into this object, not a copy: it is good for as long as
            // the PluginHost lives, and its position changes with each process call.
            return reinterpret_cast<VstIntPtr>(&timeInfo_);
        case audioMasterGetSampleRate:
            // The answer is an integer, so a rate of 44100.5 is reported as 44100.
            return static_cast<VstIntPtr>(sampleRate_);
        case audioMasterGetBlockSize:
            return maxBlockSize_;
        case audioMasterGetCurrentProcessLevel:
            return kVstProcessLevelUser;
        case audioMasterGetVendorString:
            if (ptr != nullptr) copyText(ptr, "Norrveld Audio", 63);
            return 1;
        case audioMasterGetProductString:
            if (ptr != nullptr) copyText(ptr, "Lumora Host", 63);
            return 1;
        case audioMasterGetVendorVersion:
            return kProductVersionNumber;
        case audioMasterCanDo:
            if (ptr != nullptr) {
                const char* what = static_cast<const char*>(ptr);
                if (std::strcmp(what, "sendVstTimeInfo") == 0) return 1;
            }
            return 0;
        default:
            return 0;
    }
}

}  // namespace lumora
