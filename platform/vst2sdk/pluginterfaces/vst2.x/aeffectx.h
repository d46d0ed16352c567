// VST2 interface for JUCE's wrapper and hosting code, taken from the free fst headers.
// fst declares VstSpeakerArrangement with a flexible array; JUCE allocates and copies
// it by value, so it needs the fixed eight-speaker form or it overruns the heap.
#pragma once

#define VstSpeakerArrangement ZornaFstFlexibleSpeakerArrangement
#include <pluginterfaces/fst/aeffectx.h>
#undef VstSpeakerArrangement

typedef struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
} VstSpeakerArrangement;
