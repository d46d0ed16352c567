// VST2 interface for JUCE's wrapper and hosting code, taken from the free fst headers.
//
// fst guessed part of the interface. Where its guess differs from what VST2
// plug-ins and hosts really exchange, its declaration is moved aside under another
// name and the one below takes its place (sizes and offsets are checked at the end,
// for x86-64 and i386 alike):
// - VstTimeInfo: fst adds two fields after the time signature, so the SMPTE offset
//   and frame rate sit at 88 and 92, past the end of the 88 bytes a host hands out.
// - VstEvent carries 16 bytes of data; VstMidiEvent has two 32-bit lengths, then
//   the four MIDI bytes, detune and note-off velocity as single bytes;
//   VstMidiSysexEvent's byte count is 32-bit on every architecture.
// - AEffect: flags is 32-bit (then padding on x86-64), and 56 reserved bytes end it.
// - VstSpeakerArrangement: fst declares a flexible array; JUCE allocates and copies
//   it by value, so it needs the fixed eight-speaker form or it overruns the heap.
// - VstPinProperties: fst ends it at shortLabel (80 bytes), while plug-ins write
//   kVstMaxShortLabelLen + 1 bytes there (JUCE's wrapper does) into the 48 bytes the
//   interface keeps after it: the host's copy needs all 128 or it overruns the stack.
// - Constants fst leaves out as unknown (flags 0, values 100000+) get their values:
//   SMPTE frame rates, speakers and speaker arrangements, pin flags, automation
//   flags, a few opcodes; vendor and product strings are 64 bytes, not 128.
#pragma once

// Each fst name to be replaced passes through four steps: it becomes a macro for a ZornaFst name,
// the fst header is included and declares it under that name, the macro is removed, and the plain
// name is declared again below. A name must be in both the #define and the #undef list. Without
// the first, fst's declaration and the one below meet under one name; without the second, the one
// below is renamed as well. Names not listed, such as ERect and VstSpeakerProperties, come through
// from fst as they are.
#define kVstPinIsActive             ZornaFstUnknownPinIsActive
#define kVstPinIsStereo             ZornaFstUnknownPinIsStereo
#define kVstPinUseSpeaker           ZornaFstUnknownPinUseSpeaker
#define kVstAutomationReading       ZornaFstUnknownAutomationReading
#define kVstAutomationWriting       ZornaFstUnknownAutomationWriting
#define kVstMaxVendorStrLen         ZornaFstGuessedMaxVendorStrLen
#define kVstMaxProductStrLen        ZornaFstGuessedMaxProductStrLen
#define effSetBypass                ZornaFstUnknownSetBypass
#define effGetTailSize              ZornaFstUnknownGetTailSize
#define effKeysRequired             ZornaFstUnknownKeysRequired
#define effGetNumMidiInputChannels  ZornaFstUnknownGetNumMidiInputChannels
#define effGetNumMidiOutputChannels ZornaFstUnknownGetNumMidiOutputChannels
#define audioMasterIOChanged        ZornaFstUnknownIOChanged
#define audioMasterUpdateDisplay    ZornaFstUnknownUpdateDisplay

#define kVstSmpte24fps              ZornaFstUnknownSmpte24fps
#define kVstSmpte25fps              ZornaFstUnknownSmpte25fps
#define kVstSmpte2997fps            ZornaFstUnknownSmpte2997fps
#define kVstSmpte30fps              ZornaFstUnknownSmpte30fps
#define kVstSmpte2997dfps           ZornaFstUnknownSmpte2997dfps
#define kVstSmpte30dfps             ZornaFstUnknownSmpte30dfps
#define kVstSmpteFilm16mm           ZornaFstUnknownSmpteFilm16mm
#define kVstSmpteFilm35mm           ZornaFstUnknownSmpteFilm35mm
#define kVstSmpte239fps             ZornaFstUnknownSmpte239fps
#define kVstSmpte249fps             ZornaFstUnknownSmpte249fps
#define kVstSmpte599fps             ZornaFstUnknownSmpte599fps
#define kVstSmpte60fps              ZornaFstUnknownSmpte60fps

// Macros replace whole tokens, so a shorter name does not cover a longer one: kSpeakerLfe leaves
// kSpeakerLfe2 alone, and each constant needs its own line here and among the #undefs.
#define kSpeakerArrStereoSurround   ZornaFstUnknownArrStereoSurround
#define kSpeakerArrStereoCenter     ZornaFstUnknownArrStereoCenter
#define kSpeakerArrStereoSide       ZornaFstUnknownArrStereoSide
#define kSpeakerArrStereoCLfe       ZornaFstUnknownArrStereoCLfe
#define kSpeakerArr30Cine           ZornaFstUnknownArr30Cine
#define kSpeakerArr30Music          ZornaFstUnknownArr30Music
#define kSpeakerArr31Cine           ZornaFstUnknownArr31Cine
#define kSpeakerArr31Music          ZornaFstUnknownArr31Music
#define kSpeakerArr40Cine           ZornaFstUnknownArr40Cine
#define kSpeakerArr40Music          ZornaFstUnknownArr40Music
#define kSpeakerArr41Cine           ZornaFstUnknownArr41Cine
#define kSpeakerArr41Music          ZornaFstUnknownArr41Music
#define kSpeakerArr50               ZornaFstUnknownArr50
#define kSpeakerArr51               ZornaFstUnknownArr51
#define kSpeakerArr60Cine           ZornaFstUnknownArr60Cine
#define kSpeakerArr60Music          ZornaFstUnknownArr60Music
#define kSpeakerArr61Cine           ZornaFstUnknownArr61Cine
#define kSpeakerArr61Music          ZornaFstUnknownArr61Music
#define kSpeakerArr70Cine           ZornaFstUnknownArr70Cine
#define kSpeakerArr70Music          ZornaFstUnknownArr70Music
#define kSpeakerArr71Cine           ZornaFstUnknownArr71Cine
#define kSpeakerArr71Music          ZornaFstUnknownArr71Music
#define kSpeakerArr80Cine           ZornaFstUnknownArr80Cine
#define kSpeakerArr80Music          ZornaFstUnknownArr80Music
#define kSpeakerArr81Cine           ZornaFstUnknownArr81Cine
#define kSpeakerArr81Music          ZornaFstUnknownArr81Music
#define kSpeakerC                   ZornaFstUnknownSpeakerC
#define kSpeakerLfe                 ZornaFstUnknownSpeakerLfe
#define kSpeakerLs                  ZornaFstUnknownSpeakerLs
#define kSpeakerRs                  ZornaFstUnknownSpeakerRs
#define kSpeakerLc                  ZornaFstUnknownSpeakerLc
#define kSpeakerRc                  ZornaFstUnknownSpeakerRc
#define kSpeakerS                   ZornaFstUnknownSpeakerS
#define kSpeakerSl                  ZornaFstUnknownSpeakerSl
#define kSpeakerSr                  ZornaFstUnknownSpeakerSr
#define kSpeakerTm                  ZornaFstUnknownSpeakerTm
#define kSpeakerTfl                 ZornaFstUnknownSpeakerTfl
#define kSpeakerTfc                 ZornaFstUnknownSpeakerTfc
#define kSpeakerTfr                 ZornaFstUnknownSpeakerTfr
#define kSpeakerTrl                 ZornaFstUnknownSpeakerTrl
#define kSpeakerTrc                 ZornaFstUnknownSpeakerTrc
#define kSpeakerTrr                 ZornaFstUnknownSpeakerTrr
#define kSpeakerLfe2                ZornaFstUnknownSpeakerLfe2
#define kSpeakerUndefined           ZornaFstUnknownSpeakerUndefined

// The types are renamed before the include so that fst's own uses of them change too. Its header
// stays consistent within itself, while code after the #undefs sees the structs declared below.
#define VstEvent                    ZornaFstShortEvent
#define VstMidiEvent                ZornaFstGuessedMidiEvent
#define VstMidiSysexEvent           ZornaFstGuessedSysexEvent
#define VstEvents                   ZornaFstFlexibleEvents
#define VstTimeInfo                 ZornaFstGuessedTimeInfo
#define VstSpeakerArrangement       ZornaFstFlexibleSpeakerArrangement
#define VstPinProperties            ZornaFstShortPinProperties
// The function pointer types move together with AEffect because they take a pointer to it. If
// fst's were kept, they would expect the renamed struct, and C++ does not convert a pointer to one
// struct into a pointer to another.
#define AEffect                     ZornaFstGuessedEffect
#define AEffectDispatcherProc       ZornaFstGuessedDispatcherProc
#define AEffectProcessProc          ZornaFstGuessedProcessProc
#define AEffectProcessDoubleProc    ZornaFstGuessedProcessDoubleProc
#define AEffectSetParameterProc     ZornaFstGuessedSetParameterProc
#define AEffectGetParameterProc     ZornaFstGuessedGetParameterProc
#define audioMasterCallback         ZornaFstGuessedHostCallback

#include <pluginterfaces/fst/aeffectx.h>

#undef kVstPinIsActive
#undef kVstPinIsStereo
#undef kVstPinUseSpeaker
#undef kVstAutomationReading
#undef kVstAutomationWriting
#undef kVstMaxVendorStrLen
#undef kVstMaxProductStrLen
#undef effSetBypass
#undef effGetTailSize
#undef effKeysRequired
#undef effGetNumMidiInputChannels
#undef effGetNumMidiOutputChannels
#undef audioMasterIOChanged
#undef audioMasterUpdateDisplay

#undef kVstSmpte24fps
#undef kVstSmpte25fps
#undef kVstSmpte2997fps
#undef kVstSmpte30fps
#undef kVstSmpte2997dfps
#undef kVstSmpte30dfps
#undef kVstSmpteFilm16mm
#undef kVstSmpteFilm35mm
#undef kVstSmpte239fps
#undef kVstSmpte249fps
#undef kVstSmpte599fps
#undef kVstSmpte60fps

#undef kSpeakerArrStereoSurround
#undef kSpeakerArrStereoCenter
#undef kSpeakerArrStereoSide
#undef kSpeakerArrStereoCLfe
#undef kSpeakerArr30Cine
#undef kSpeakerArr30Music
#undef kSpeakerArr31Cine
#undef kSpeakerArr31Music
#undef kSpeakerArr40Cine
#undef kSpeakerArr40Music
#undef kSpeakerArr41Cine
#undef kSpeakerArr41Music
#undef kSpeakerArr50
#undef kSpeakerArr51
#undef kSpeakerArr60Cine
#undef kSpeakerArr60Music
#undef kSpeakerArr61Cine
#undef kSpeakerArr61Music
#undef kSpeakerArr70Cine
#undef kSpeakerArr70Music
#undef kSpeakerArr71Cine
#undef kSpeakerArr71Music
#undef kSpeakerArr80Cine
#undef kSpeakerArr80Music
#undef kSpeakerArr81Cine
#undef kSpeakerArr81Music
#undef kSpeakerC
#undef kSpeakerLfe
#undef kSpeakerLs
#undef kSpeakerRs
#undef kSpeakerLc
#undef kSpeakerRc
#undef kSpeakerS
#undef kSpeakerSl
#undef kSpeakerSr
#undef kSpeakerTm
#undef kSpeakerTfl
#undef kSpeakerTfc
#undef kSpeakerTfr
#undef kSpeakerTrl
#undef kSpeakerTrc
#undef kSpeakerTrr
#undef kSpeakerLfe2
#undef kSpeakerUndefined

#undef VstEvent
#undef VstMidiEvent
#undef VstMidiSysexEvent
#undef VstEvents
#undef VstTimeInfo
#undef VstSpeakerArrangement
#undef VstPinProperties
#undef AEffect
#undef AEffectDispatcherProc
#undef AEffectProcessProc
#undef AEffectProcessDoubleProc
#undef AEffectSetParameterProc
#undef AEffectGetParameterProc
#undef audioMasterCallback

// Single bits, to be joined with | and tested with &: an active stereo pin has 1 | 2 = 3 in
// VstPinProperties::flags.
enum
{
    kVstPinIsActive   = 1 << 0,
    kVstPinIsStereo   = 1 << 1,
    kVstPinUseSpeaker = 1 << 2
};

// Bits 6 and 7 of VstTimeInfo::flags, so 64 and 128; with both set they add 192 to whatever the
// other bits give.
enum
{
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7
};

// A buffer sized by these holds half of what fst's 128 would suggest, so code that fills one must
// take its limit from here too.
enum
{
    kVstMaxVendorStrLen  = 64,
    kVstMaxProductStrLen = 64
};

// These numbers are what passes between host and plug-in as the dispatcher's opcode. The checks at
// the end cover sizes and offsets only, so a wrong value here compiles and shows up as a call that
// the other side takes for something else.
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
// The casts give both constants fst's enum type. C++ does not turn an int or a value of another
// enum into it implicitly, so plain enumerators like those above would not fit a table of that
// type.
static const AudioMasterOpcodesX audioMasterUpdateDisplay = (AudioMasterOpcodesX) 42;

// VstTimeInfo::smpteFrameRate
enum
{
    kVstSmpte24fps    = 0,
    kVstSmpte25fps    = 1,
    kVstSmpte2997fps  = 2,
    kVstSmpte30fps    = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps   = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    // The numbering jumps from 7 to 10, so a table indexed by frame rate has to allow for the
    // unnamed 8 and 9.
    kVstSmpte239fps   = 10,
    kVstSmpte249fps   = 11,
    kVstSmpte599fps   = 12,
    kVstSmpte60fps    = 13
};

// VstSpeakerArrangement::type; empty, mono, stereo and 10.2 are fst's own.
enum
{
    // Only the first value is written out and the rest count up from it: kSpeakerArr30Cine is 6,
    // kSpeakerArr50 is 14, kSpeakerArr51 is 15. Adding, removing or moving a name shifts those
    // after it, and the other side of the interface would then read a different arrangement.
    kSpeakerArrStereoSurround = 2,
    kSpeakerArrStereoCenter,
    kSpeakerArrStereoSide,
    kSpeakerArrStereoCLfe,
    kSpeakerArr30Cine,
    kSpeakerArr30Music,
    kSpeakerArr31Cine,
    kSpeakerArr31Music,
    kSpeakerArr40Cine,
    kSpeakerArr40Music,
    kSpeakerArr41Cine,
    kSpeakerArr41Music,
    kSpeakerArr50,
    kSpeakerArr51,
    kSpeakerArr60Cine,
    kSpeakerArr60Music,
    kSpeakerArr61Cine,
    kSpeakerArr61Music,
    kSpeakerArr70Cine,
    kSpeakerArr70Music,
    kSpeakerArr71Cine,
    kSpeakerArr71Music,
    kSpeakerArr80Cine,
    kSpeakerArr80Music,
    kSpeakerArr81Cine,
    kSpeakerArr81Music   // 27, before fst's kSpeakerArr102 (28)
};

// VstSpeakerProperties::type; M, L and R are fst's own.
enum
{
    // Counts up in the same way, from 3: kSpeakerLs is 5, kSpeakerS is 9 and kSpeakerTm is 12, so
    // the order of the names is part of the interface.
    kSpeakerC = 3,
    kSpeakerLfe,
    kSpeakerLs,
    kSpeakerRs,
    kSpeakerLc,
    kSpeakerRc,
    kSpeakerS,
    kSpeakerSl,
    kSpeakerSr,
    kSpeakerTm,
    kSpeakerTfl,
    kSpeakerTfc,
    kSpeakerTfr,
    kSpeakerTrl,
    kSpeakerTrc,
    kSpeakerTrr,
    kSpeakerLfe2,        // 19
    // The largest positive 32-bit int, far from the run above and still within the int range.
    kSpeakerUndefined = 0x7fffffff
};

// The common form of an event. Its first four fields stand in the same order in VstMidiEvent and
// VstMidiSysexEvent, so a VstEvents list can point to either through this type; a reader looks at
// type before casting to the fuller struct.
typedef struct VstEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
} VstEvent;

// The same 32 bytes as VstEvent: 16 for the shared fields, then 16 that lie where VstEvent has
// data. The fields from noteLength on must therefore add up to 16: 4 + 4 + 4 + 1 + 1 + 1 + 1.
typedef struct VstMidiEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    // Plain char is signed with the usual x86 compilers, so a status byte of 0x90 reads as -112.
    // Mask it or cast it to unsigned char before comparing.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
} VstMidiEvent;

// On x86-64 this is larger than VstEvent, 48 bytes against 32. Copying one by value as a VstEvent
// would stop right before sysexDump, so copy it as its own type once type has been read.
typedef struct VstMidiSysexEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    // On x86-64 four bytes of padding follow, which puts resvd1 at 24; on i386 it comes directly
    // after, at 20.
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    // The bytes lie outside the event. Copying the struct copies this pointer and not the data, so
    // the data must live as long as the copy is used.
    char* sysexDump;
    VstIntPtr resvd2;
} VstMidiSysexEvent;

// events holds numEvents pointers; the two are the smallest list.
typedef struct VstEvents
{
    VstInt32 numEvents;
    VstIntPtr reserved;
    // A longer list is allocated with room for more pointers behind these two. Ten events take 16
    // + 10 * 8 = 96 bytes on x86-64 and 8 + 10 * 4 = 48 on i386, so sizeof (VstEvents) is not the
    // size of a list in use.
    VstEvent* events[2];
} VstEvents;

// Eight doubles and six 32-bit integers: 64 + 24 = 88 bytes. With the doubles first no padding
// arises, though i386 may align a double to four bytes only, and so the offsets agree on both
// architectures.
typedef struct VstTimeInfo
{
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;
} VstTimeInfo;

// Takes 8 + 8 * 112 = 904 bytes. numChannels may not exceed eight when it is used as the limit for
// reading speakers, since the array ends there.
typedef struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
} VstSpeakerArrangement;

// The fields add up to 64 + 4 + 4 + 8 + 48 = 128 bytes on both architectures, as none of them is a
// pointer.
typedef struct VstPinProperties
{
    char label[64];                  // kVstMaxLabelLen
    int flags;
    int arrangementType;
    char shortLabel[8];              // kVstMaxShortLabelLen, plus the terminator in future[0]
    char future[48];
} VstPinProperties;

// Breaks a circle: the function types below take a pointer to this struct, and the struct holds
// pointers of those types. Without the declaration C would treat the name in the first parameter
// list as a separate type local to it.
struct AEffect;
// The arguments after the effect are opcode, index, value, pointer and float option; what they
// mean depends on the opcode. The value and the result are as wide as a pointer, so either can
// carry an address.
typedef VstIntPtr (*AEffectDispatcherProc) (struct AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float);
// Inputs and outputs are arrays of channel pointers, one buffer per channel, and the last argument
// is the number of samples in each buffer.
typedef void (*AEffectProcessProc) (struct AEffect*, float**, float**, VstInt32);
typedef void (*AEffectProcessDoubleProc) (struct AEffect*, double**, double**, VstInt32);
typedef void (*AEffectSetParameterProc) (struct AEffect*, VstInt32, float);
typedef float (*AEffectGetParameterProc) (struct AEffect*, VstInt32);
// The opposite direction has the same signature: a host calls the dispatcher with plug-in opcodes,
// and a plug-in calls this with host opcodes.
typedef AEffectDispatcherProc audioMasterCallback;

// Host and plug-in access this one block of memory directly, so field order and widths are fixed.
// On x86-64 four bytes of padding follow magic and another four follow flags; on i386 there are
// none.
typedef struct AEffect
{
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    void* object;
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    // Starts at 136 on x86-64 and at 88 on i386, which gives the full sizes of 192 and 144.
    char future[56];
} AEffect;

#ifdef __cplusplus
 // The layout every VST2 plug-in and host shares, on both architectures we build.
 // (The framework includes this header inside a namespace: no includes here.)
 #define ZORNA_VST2_LAYOUT(type, member, offset64, offset32) \
     static_assert (__builtin_offsetof (type, member) == (sizeof (void*) == 8 ? (offset64) : (offset32)), #type "::" #member)
 // Picks one of the two numbers by the pointer size of the current build. The other one is not
 // tested, so a layout change needs a build for each architecture.
 #define ZORNA_VST2_SIZE(type, size64, size32) \
     static_assert (sizeof (type) == (sizeof (void*) == 8 ? (size64) : (size32)), "sizeof " #type)

 // The two macros take any pointer size other than 8 as i386, so this check keeps a third size
 // from being measured against the wrong numbers.
 static_assert (sizeof (void*) == 8 || sizeof (void*) == 4, "x86-64 or i386");
 static_assert (sizeof (VstIntPtr) == sizeof (void*), "VstIntPtr holds a pointer");

 // Fields without a line of their own are held by their neighbours: with barStartPos at 40 and
 // cycleEndPos at 56, the double between them can only be at 48.
 ZORNA_VST2_SIZE (VstTimeInfo, 88, 88);
 ZORNA_VST2_LAYOUT (VstTimeInfo, ppqPos, 24, 24);
 ZORNA_VST2_LAYOUT (VstTimeInfo, tempo, 32, 32);
 ZORNA_VST2_LAYOUT (VstTimeInfo, barStartPos, 40, 40);
 ZORNA_VST2_LAYOUT (VstTimeInfo, cycleEndPos, 56, 56);
 ZORNA_VST2_LAYOUT (VstTimeInfo, timeSigNumerator, 64, 64);
 ZORNA_VST2_LAYOUT (VstTimeInfo, timeSigDenominator, 68, 68);
 ZORNA_VST2_LAYOUT (VstTimeInfo, smpteOffset, 72, 72);
 ZORNA_VST2_LAYOUT (VstTimeInfo, smpteFrameRate, 76, 76);
 ZORNA_VST2_LAYOUT (VstTimeInfo, samplesToNextClock, 80, 80);
 ZORNA_VST2_LAYOUT (VstTimeInfo, flags, 84, 84);

 ZORNA_VST2_SIZE (VstEvent, 32, 32);
 ZORNA_VST2_SIZE (VstMidiEvent, 32, 32);
 ZORNA_VST2_LAYOUT (VstMidiEvent, deltaFrames, 8, 8);
 ZORNA_VST2_LAYOUT (VstMidiEvent, noteLength, 16, 16);
 ZORNA_VST2_LAYOUT (VstMidiEvent, noteOffset, 20, 20);
 ZORNA_VST2_LAYOUT (VstMidiEvent, midiData, 24, 24);
 ZORNA_VST2_LAYOUT (VstMidiEvent, detune, 28, 28);
 ZORNA_VST2_LAYOUT (VstMidiEvent, noteOffVelocity, 29, 29);
 ZORNA_VST2_SIZE (VstMidiSysexEvent, 48, 32);
 ZORNA_VST2_LAYOUT (VstMidiSysexEvent, dumpBytes, 16, 16);
 ZORNA_VST2_LAYOUT (VstMidiSysexEvent, resvd1, 24, 20);
 ZORNA_VST2_LAYOUT (VstMidiSysexEvent, sysexDump, 32, 24);
 ZORNA_VST2_LAYOUT (VstMidiSysexEvent, resvd2, 40, 28);
 ZORNA_VST2_LAYOUT (VstEvents, reserved, 8, 4);
 ZORNA_VST2_LAYOUT (VstEvents, events, 16, 8);

 // ERect comes from fst unchanged, so these checks guard the included header. The fields are two
 // bytes apart and go top, left, bottom, right, not left first.
 ZORNA_VST2_SIZE (ERect, 8, 8);
 ZORNA_VST2_LAYOUT (ERect, top, 0, 0);
 ZORNA_VST2_LAYOUT (ERect, left, 2, 2);
 ZORNA_VST2_LAYOUT (ERect, bottom, 4, 4);
 ZORNA_VST2_LAYOUT (ERect, right, 6, 6);

 // Also fst's own. VstSpeakerArrangement embeds eight of these, so a change of size here would
 // move each speaker after the first.
 ZORNA_VST2_SIZE (VstSpeakerProperties, 112, 112);
 ZORNA_VST2_LAYOUT (VstSpeakerProperties, name, 16, 16);
 ZORNA_VST2_LAYOUT (VstSpeakerProperties, type, 80, 80);
 ZORNA_VST2_SIZE (VstSpeakerArrangement, 904, 904);
 ZORNA_VST2_LAYOUT (VstSpeakerArrangement, speakers, 8, 8);

 ZORNA_VST2_SIZE (VstPinProperties, 128, 128);
 ZORNA_VST2_LAYOUT (VstPinProperties, flags, 64, 64);
 ZORNA_VST2_LAYOUT (VstPinProperties, arrangementType, 68, 68);
 ZORNA_VST2_LAYOUT (VstPinProperties, shortLabel, 72, 72);

 ZORNA_VST2_SIZE (AEffect, 192, 144);
 ZORNA_VST2_LAYOUT (AEffect, dispatcher, 8, 4);
 ZORNA_VST2_LAYOUT (AEffect, numPrograms, 40, 20);
 ZORNA_VST2_LAYOUT (AEffect, numOutputs, 52, 32);
 ZORNA_VST2_LAYOUT (AEffect, flags, 56, 36);
 ZORNA_VST2_LAYOUT (AEffect, resvd1, 64, 40);
 ZORNA_VST2_LAYOUT (AEffect, initialDelay, 80, 48);
 ZORNA_VST2_LAYOUT (AEffect, ioRatio, 92, 60);
 ZORNA_VST2_LAYOUT (AEffect, object, 96, 64);
 ZORNA_VST2_LAYOUT (AEffect, uniqueID, 112, 72);
 ZORNA_VST2_LAYOUT (AEffect, processReplacing, 120, 80);
 ZORNA_VST2_LAYOUT (AEffect, processDoubleReplacing, 128, 84);

 #undef ZORNA_VST2_LAYOUT
 #undef ZORNA_VST2_SIZE
#endif
