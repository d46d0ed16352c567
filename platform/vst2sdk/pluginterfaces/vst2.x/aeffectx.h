// VST2 interface for JUCE's wrapper and hosting code, taken from the free fst headers.
// fst declares VstSpeakerArrangement with a flexible array; JUCE allocates and copies
// it by value, so it needs the fixed eight-speaker form or it overruns the heap.
// fst's VstPinProperties ends at shortLabel (80 bytes), while plug-ins write
// kVstMaxShortLabelLen + 1 bytes there (JUCE's wrapper does) into the 48 bytes the
// interface keeps after it: the host's copy needs all 128 or it overruns the stack.
#pragma once

// fst leaves these out as unknown (flags 0, opcodes 100000+); give them their values.
#define kVstPinIsActive             ZornaFstUnknownPinIsActive
#define kVstPinIsStereo             ZornaFstUnknownPinIsStereo
#define kVstPinUseSpeaker           ZornaFstUnknownPinUseSpeaker
#define effSetBypass                ZornaFstUnknownSetBypass
#define effGetTailSize              ZornaFstUnknownGetTailSize
#define effKeysRequired             ZornaFstUnknownKeysRequired
#define effGetNumMidiInputChannels  ZornaFstUnknownGetNumMidiInputChannels
#define effGetNumMidiOutputChannels ZornaFstUnknownGetNumMidiOutputChannels
#define audioMasterIOChanged        ZornaFstUnknownIOChanged
#define audioMasterUpdateDisplay    ZornaFstUnknownUpdateDisplay

#define VstSpeakerArrangement ZornaFstFlexibleSpeakerArrangement
#define VstPinProperties ZornaFstShortPinProperties
#include <pluginterfaces/fst/aeffectx.h>
#undef VstSpeakerArrangement
#undef VstPinProperties

#undef kVstPinIsActive
#undef kVstPinIsStereo
#undef kVstPinUseSpeaker
#undef effSetBypass
#undef effGetTailSize
#undef effKeysRequired
#undef effGetNumMidiInputChannels
#undef effGetNumMidiOutputChannels
#undef audioMasterIOChanged
#undef audioMasterUpdateDisplay

enum
{
    kVstPinIsActive   = 1 << 0,
    kVstPinIsStereo   = 1 << 1,
    kVstPinUseSpeaker = 1 << 2
};

enum
{
    effSetBypass                = 44,
    effGetTailSize              = 52,
    effKeysRequired             = 57,
    effGetNumMidiInputChannels  = 78,
    effGetNumMidiOutputChannels = 79
};

// JUCE keeps host opcodes in a table of the opcode type.
static const AudioMasterOpcodesX audioMasterIOChanged     = (AudioMasterOpcodesX) 13;
static const AudioMasterOpcodesX audioMasterUpdateDisplay = (AudioMasterOpcodesX) 42;

typedef struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
} VstSpeakerArrangement;

typedef struct VstPinProperties
{
    char label[64];                  // kVstMaxLabelLen
    int flags;
    int arrangementType;
    char shortLabel[8];              // kVstMaxShortLabelLen, plus the terminator in future[0]
    char future[48];
} VstPinProperties;
