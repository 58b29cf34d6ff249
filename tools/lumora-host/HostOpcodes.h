// Host-side opcodes of the published VST 2.4 interface that a host answers
// but our plug-in never sends (host/VstAbi.h declares only what it uses).
#pragma once

#include "host/VstAbi.h"

namespace lumora {

enum : VstInt32 {
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

// Answers to audioMasterGetCurrentProcessLevel.
enum : VstInt32 {
    kVstProcessLevelUser = 1,
    kVstProcessLevelRealtime = 2,
};

}  // namespace lumora
