/* A VST2 instrument written against the interface as plug-ins lay it out
   (Vst2Layout.h), not the build's headers: it keeps what its host gave it, the
   time information of each block and the events, for the tests to read through
   ZornaProbeReport. Two silent outputs. */

#include "Vst2Layout.h"

#include <string.h>

#define EXPORTED __attribute__ ((visibility ("default")))

/* One report serves the whole library: keepEvents and processReplacing fill it, and
   ZornaProbeReport hands out its address, so a reader sees live values and not a snapshot. */
static ZvProbeReport report;
/* Set in VSTPluginMain before the effect is returned, so processReplacing can call it without a
   check. */
static ZvDispatcher hostCallback;

/* room counts the terminator: with 32, at most 31 characters are kept. strncpy pads short text
   with zeros, so ptr must have room for the full 32 bytes. */
static void copyText (void* ptr, const char* text, size_t room)
{
    strncpy ((char*) ptr, text, room - 1);
    ((char*) ptr)[room - 1] = 0;
}

static void keepEvents (const ZvEvents* events)
{
    /* The count runs on across calls until the report is cleared; once 16 events are kept, later
       ones are dropped. */
    for (int32_t i = 0; i < events->numEvents && report.numEvents < zvProbeMaxEvents; ++i)
    {
        /* MIDI and sysex events begin with the same four int32 fields, so these can be read
           through either type before the type is known. */
        const ZvMidiEvent* midi = (const ZvMidiEvent*) events->events[i];
        ZvProbeEvent* kept = &report.events[report.numEvents++];
        /* Fields that the event's type does not fill read as zero. */
        memset (kept, 0, sizeof (*kept));
        kept->type = midi->type;
        kept->byteSize = midi->byteSize;
        kept->deltaFrames = midi->deltaFrames;
        kept->flags = midi->flags;

        if (midi->type == zvMidiType)
        {
            kept->noteLength = midi->noteLength;
            kept->noteOffset = midi->noteOffset;
            memcpy (kept->midiData, midi->midiData, 4);
            kept->detune = midi->detune;
            kept->noteOffVelocity = midi->noteOffVelocity;
        }
        else if (midi->type == zvSysexType)
        {
            const ZvSysexEvent* sysex = (const ZvSysexEvent*) events->events[i];
            kept->dumpBytes = sysex->dumpBytes;

            /* dumpBytes keeps the announced length even when the bytes do not fit: a dump of 100
               leaves dumpBytes at 100 and sysex zeroed. */
            if (sysex->dumpBytes > 0 && sysex->dumpBytes <= zvProbeMaxSysex)
                memcpy (kept->sysex, sysex->sysexDump, (size_t) sysex->dumpBytes);
        }
    }
}

static intptr_t dispatcher (ZvEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    (void) effect; (void) index; (void) value; (void) opt;

    switch (opcode)
    {
        case zvEffProcessEvents:    keepEvents ((const ZvEvents*) ptr); return 1;
        case zvEffGetPlugCategory:  return 2;   /* synth */
        case zvEffGetVstVersion:    return 2400;
        case zvEffGetEffectName:
        case zvEffGetProductString: copyText (ptr, "ZornaTestProbe", 32); return 1;
        case zvEffGetVendorString:  copyText (ptr, "ZornaTests", 32); return 1;
        case zvEffCanDo:
            return ptr != NULL && (strcmp ((const char*) ptr, "receiveVstEvents") == 0
                                   || strcmp ((const char*) ptr, "receiveVstMidiEvent") == 0
                                   || strcmp ((const char*) ptr, "receiveVstTimeInfo") == 0) ? 1 : 0;
        default:                    return 0;
    }
}

static void processReplacing (ZvEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    (void) inputs;
    ++report.blocks;

    const intptr_t asked = zvNanosValid | zvPpqPosValid | zvTempoValid | zvBarsValid | zvCyclePosValid
                         | zvTimeSigValid | zvSmpteValid | zvClockValid;
    const ZvTimeInfo* time = (const ZvTimeInfo*) hostCallback (effect, zvMasterGetTime, 0, asked, NULL, 0.0f);

    if (time != NULL)
    {
        /* Copied because the struct belongs to the host. On a null answer the previous time stays,
           and blocks runs ahead of timeInfoBlocks. */
        report.time = *time;
        ++report.timeInfoBlocks;
    }

    /* The two channels must match numOutputs in VSTPluginMain. */
    for (int ch = 0; ch < 2; ++ch)
        memset (outputs[ch], 0, sizeof (float) * (size_t) frames);
}

static void setParameter (ZvEffect* effect, int32_t index, float value) { (void) effect; (void) index; (void) value; }
static float getParameter (ZvEffect* effect, int32_t index)             { (void) effect; (void) index; return 0.0f; }

EXPORTED ZvEffect* VSTPluginMain (ZvDispatcher host)
{
    /* Static, so the pointer stays valid after the return; a further call refills the same struct. */
    static ZvEffect effect;
    hostCallback = host;
    /* Leaves numParams and numInputs at zero, which the code below relies on. */
    memset (&effect, 0, sizeof (effect));
    effect.magic = zvMagic;
    effect.dispatcher = dispatcher;
    effect.setParameter = setParameter;
    effect.getParameter = getParameter;
    effect.numPrograms = 1;
    effect.numOutputs = 2;
    effect.flags = zvFlagCanReplacing | zvFlagIsSynth;
    effect.ioRatio = 1.0f;
    /* Packs the four characters with the first one highest, giving 0x5A747072. */
    effect.uniqueID = ('Z' << 24) | ('t' << 16) | ('p' << 8) | 'r';
    effect.version = 1;
    effect.processReplacing = processReplacing;
    return &effect;
}

EXPORTED const ZvProbeReport* ZornaProbeReport (int clear)
{
    /* Clearing comes before the return, so a caller passing 1 gets the emptied report, not the old
       contents. */
    if (clear)
        memset (&report, 0, sizeof (report));

    return &report;
}
