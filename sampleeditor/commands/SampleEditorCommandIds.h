/*
 * Fixes the number by which each sample editor command is known to the command table, to the
 * switch that performs it and to JUCE's command manager. Key mappings are also kept by this
 * number, so renumbering a command would part it from keys assigned to it.
 */
#pragma once

/*  The ids of the sample editor's application commands, in the processor's one
    command manager beside the editor's own (0x4000 up). Grouped by hundreds:
    bank, program, zone, undo, clipboard, selection, zoom, effects, volume,
    slices, loop, hosted instrument, hosted effect; the window's exit apart.
*/

#include <juce_gui_basics/juce_gui_basics.h>

namespace sampleeditorcommands
{
    /* The enum is unscoped and based on CommandID, so its names serve directly as ids and case
       labels. A new command needs an id here, a row in the command table, a case in perform and a
       higher numCommands; a static_assert compares the last with the table's size. */
    enum : juce::CommandID
    {
        loadBank              = 0x3000,
        saveBankAs            = 0x3001,
        resetBank             = 0x3002,

        loadProgram           = 0x3100,
        saveProgramAs         = 0x3101,
        resetProgram          = 0x3102,
        renameProgram         = 0x3103,
        exportProgramSfz16    = 0x3104,
        exportProgramSfz24    = 0x3105,

        loadSample            = 0x3200,
        replaceSample         = 0x3201,
        addNewZone            = 0x3202,
        renameZone            = 0x3203,
        duplicateZone         = 0x3204,
        deleteZone            = 0x3205,
        deleteAllZones        = 0x3206,
        exportZonesWav        = 0x3207,

        undo                  = 0x3300,
        redo                  = 0x3301,
        repeat                = 0x3302,
        /* A setting that is switched over and shown with a tick, unlike its neighbours, which act
           on the history. */
        undoEnabled           = 0x3303,

        cut                   = 0x3400,
        copy                  = 0x3401,
        paste                 = 0x3402,
        mixPaste              = 0x3403,
        trim                  = 0x3404,

        selectAll             = 0x3500,
        selectNone            = 0x3501,

        zoomIn                = 0x3600,
        zoomOut               = 0x3601,
        zoomAll               = 0x3602,
        zoomSelection         = 0x3603,

        /* This group starts at 0x3701. Values are written out, so inserting an entry shifts no
           other. */
        reverse               = 0x3701,
        invertPolarity        = 0x3702,
        swapChannels          = 0x3703,
        removeDc              = 0x3704,
        resample              = 0x3705,
        trimSilence           = 0x3706,

        insertSilence         = 0x3800,
        mute                  = 0x3801,
        normalize             = 0x3802,
        fadeIn                = 0x3803,
        fadeOut               = 0x3804,

        insertSlice           = 0x3900,
        removeSlicesInSelection = 0x3901,
        removeAllSlices       = 0x3902,
        /* The four thresholds run the same slicing with 0.25, 0.5, 0.75 and 1.0. */
        detectThreshold25     = 0x3903,
        detectThreshold50     = 0x3904,
        detectThreshold75     = 0x3905,
        detectThreshold100    = 0x3906,
        sliceAtBeats          = 0x3907,
        renderSlices          = 0x3908,
        exportSlicesMidi      = 0x3909,
        /* The numbering is hexadecimal, so 0x390a follows 0x3909. */
        stopAtSliceEnd        = 0x390a,
        whiteKeysOnly         = 0x390b,

        loopSelection         = 0x3a00,

        loadInstrument        = 0x3b00,
        unloadInstrument      = 0x3b01,
        openInstrumentEditor  = 0x3b02,
        closeInstrumentEditor = 0x3b03,
        sampleInstrument      = 0x3b04,
        useStaticBuffers      = 0x3b05,

        loadEffect            = 0x3c00,
        unloadEffect          = 0x3c01,
        openEffectEditor      = 0x3c02,
        closeEffectEditor     = 0x3c03,

        /* Numerically this falls within the slice group's 0x3900 to 0x39ff, so a range test for
           slice commands would catch it too. */
        exitEditor            = 0x3999
    };

    /** How many commands the sample editor offers. */
    constexpr int numCommands = 67;
}
