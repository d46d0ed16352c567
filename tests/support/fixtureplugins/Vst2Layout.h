/* The VST2 interface as plug-ins and hosts lay it out in memory, written down
   apart from the interface headers the build uses: the probe plug-in and the
   tests' own host read and write through these, so a difference between the
   build's headers and what the other side uses shows up as a wrong value.
   Only what the probe and the tests exchange. C and C++. */
#ifndef ZORNA_VST2_LAYOUT_H
#define ZORNA_VST2_LAYOUT_H

#include <stdint.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZvEffect ZvEffect;
typedef intptr_t (*ZvDispatcher) (ZvEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
typedef void (*ZvProcess) (ZvEffect*, float** inputs, float** outputs, int32_t frames);
typedef void (*ZvProcessDouble) (ZvEffect*, double** inputs, double** outputs, int32_t frames);
typedef void (*ZvSetParameter) (ZvEffect*, int32_t index, float value);
typedef float (*ZvGetParameter) (ZvEffect*, int32_t index);

struct ZvEffect
{
    int32_t magic;
    ZvDispatcher dispatcher;
    ZvProcess process;
    ZvSetParameter setParameter;
    ZvGetParameter getParameter;
    int32_t numPrograms, numParams, numInputs, numOutputs;
    int32_t flags;
    intptr_t reserved1, reserved2;
    int32_t initialDelay, realQualities, offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID, version;
    ZvProcess processReplacing;
    ZvProcessDouble processDoubleReplacing;
    char future[56];
};

typedef struct
{
    double samplePos, sampleRate, nanoSeconds, ppqPos, tempo, barStartPos, cycleStartPos, cycleEndPos;
    int32_t timeSigNumerator, timeSigDenominator, smpteOffset, smpteFrameRate, samplesToNextClock, flags;
} ZvTimeInfo;

typedef struct
{
    int32_t type, byteSize, deltaFrames, flags;
    int32_t noteLength, noteOffset;
    unsigned char midiData[4];
    signed char detune;
    unsigned char noteOffVelocity;
    char reserved1, reserved2;
} ZvMidiEvent;

typedef struct
{
    int32_t type, byteSize, deltaFrames, flags;
    int32_t dumpBytes;
    intptr_t reserved1;
    unsigned char* sysexDump;
    intptr_t reserved2;
} ZvSysexEvent;

typedef struct
{
    int32_t numEvents;
    intptr_t reserved;
    void* events[2];   /* numEvents of them */
} ZvEvents;

enum
{
    zvMagic = 0x56737450,
    zvMidiType = 1, zvSysexType = 6,
    /* opcodes */
    zvEffOpen = 0, zvEffClose = 1, zvEffSetSampleRate = 10, zvEffSetBlockSize = 11, zvEffMainsChanged = 12,
    zvEffProcessEvents = 25, zvEffGetPlugCategory = 35, zvEffGetEffectName = 45, zvEffGetVendorString = 47,
    zvEffGetProductString = 48, zvEffCanDo = 51, zvEffGetVstVersion = 58, zvEffStartProcess = 71, zvEffStopProcess = 72,
    zvMasterVersion = 1, zvMasterGetTime = 7, zvMasterGetSampleRate = 16, zvMasterGetBlockSize = 17,
    /* effect flags */
    zvFlagCanReplacing = 1 << 4, zvFlagIsSynth = 1 << 8,
    /* time info flags */
    zvTransportPlaying = 1 << 1, zvTransportCycleActive = 1 << 2, zvTransportRecording = 1 << 3,
    zvNanosValid = 1 << 8, zvPpqPosValid = 1 << 9, zvTempoValid = 1 << 10, zvBarsValid = 1 << 11,
    zvCyclePosValid = 1 << 12, zvTimeSigValid = 1 << 13, zvSmpteValid = 1 << 14, zvClockValid = 1 << 15,
    /* smpteFrameRate */
    zvSmpte24fps = 0, zvSmpte25fps = 1, zvSmpte2997fps = 2, zvSmpte30fps = 3
};

/* What the probe plug-in saw: the last time information the host gave it in a
   block, and the first events it was sent (sysex bytes copied). */
enum { zvProbeMaxEvents = 16, zvProbeMaxSysex = 64 };

typedef struct
{
    int32_t type, byteSize, deltaFrames, flags;
    int32_t noteLength, noteOffset;
    unsigned char midiData[4];
    int32_t detune, noteOffVelocity;
    int32_t dumpBytes;
    unsigned char sysex[zvProbeMaxSysex];
} ZvProbeEvent;

typedef struct
{
    int32_t blocks;
    int32_t timeInfoBlocks;
    ZvTimeInfo time;
    int32_t numEvents;
    ZvProbeEvent events[zvProbeMaxEvents];
} ZvProbeReport;

/* The probe's exported function: its report, cleared when given 1. */
typedef const ZvProbeReport* (*ZvProbeReportFunction) (int clear);

#ifdef __cplusplus
}
#endif

#if defined (__cplusplus)
 #define ZV_ASSERT(c, m) static_assert (c, m)
#else
 #define ZV_ASSERT(c, m) _Static_assert (c, m)
#endif
#define ZV_AT(type, member, at64, at32) ZV_ASSERT (offsetof (type, member) == (sizeof (void*) == 8 ? (at64) : (at32)), #type "." #member)
ZV_ASSERT (sizeof (ZvEffect) == (sizeof (void*) == 8 ? 192 : 144), "ZvEffect");
ZV_AT (ZvEffect, flags, 56, 36);
ZV_AT (ZvEffect, initialDelay, 80, 48);
ZV_AT (ZvEffect, uniqueID, 112, 72);
ZV_AT (ZvEffect, processReplacing, 120, 80);
ZV_ASSERT (sizeof (ZvTimeInfo) == 88, "ZvTimeInfo");
ZV_AT (ZvTimeInfo, smpteOffset, 72, 72);
ZV_AT (ZvTimeInfo, flags, 84, 84);
ZV_ASSERT (sizeof (ZvMidiEvent) == 32, "ZvMidiEvent");
ZV_AT (ZvMidiEvent, midiData, 24, 24);
ZV_AT (ZvMidiEvent, detune, 28, 28);
ZV_ASSERT (sizeof (ZvSysexEvent) == (sizeof (void*) == 8 ? 48 : 32), "ZvSysexEvent");
ZV_AT (ZvSysexEvent, sysexDump, 32, 24);
ZV_AT (ZvEvents, events, 16, 8);
#undef ZV_AT
#undef ZV_ASSERT

#endif
