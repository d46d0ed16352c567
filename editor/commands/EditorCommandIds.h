#pragma once

/*  The ids of the editor's application commands, grouped by hundreds: bank,
    program, zone, then help and panic. The sample editor has its own ids in the
    same command manager.
*/

#include <juce_gui_basics/juce_gui_basics.h>

namespace editorcommands
{
    enum : juce::CommandID
    {
        loadBank             = 0x4000,
        saveBankAs           = 0x4001,
        resetBank            = 0x4002,

        loadProgram          = 0x4100,
        saveProgramAs        = 0x4101,
        resetProgram         = 0x4102,
        renameProgram        = 0x4103,
        exportProgramSfz16   = 0x4104,
        exportProgramSfz24   = 0x4105,
        selectPreviousProgram = 0x4106,
        selectNextProgram    = 0x4107,

        loadSample           = 0x4200,
        replaceSample        = 0x4201,
        addNewZone           = 0x4202,
        renameZone           = 0x4203,
        duplicateZone        = 0x4204,
        deleteZone           = 0x4205,
        deleteAllZones       = 0x4206,
        exportZonesWav       = 0x4207,
        selectPreviousZone   = 0x4208,
        selectNextZone       = 0x4209,

        checkUpdates         = 0x4800,
        about                = 0x4900,
        panic                = 0x4901
    };

    /** The product's page that "Check Updates..." opens. */
    inline const char* const productPage = "https://www.varnex.com/zorna";
}
