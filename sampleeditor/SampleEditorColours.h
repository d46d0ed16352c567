/*
 * Gives each colour of the editor a fixed integer id, in three groups for the waveform, the zone
 * list and the scroll bars. The enums are unscoped, so the ids convert to the plain ints that
 * JUCE's findColour() and setColour() take. The groups use separate ranges, so an id names one
 * colour whichever enum it comes from.
 */
#pragma once

/*  The sample editor's colour ids, which themes set by number. The waveform and
    the zone list share the scroll bars' ids.
*/
namespace sampleeditorcolours
{
    enum WaveColours
    {
        waveBackground         = 0x90000e0,
        waveForeground         = 0x90000e1,
        waveForegroundBottom   = 0x90000e2,
        waveLines              = 0x90000e4,
        selectionBackground    = 0x90000e8,
        selectionForeground    = 0x90000e9,
        selectionForegroundBottom = 0x90000ea,
        selectionLines         = 0x90000ec,
        gridTick               = 0x90000ed,
        gridTickBar            = 0x90000ee,
        gridTickBeat           = 0x90000ef,
        loopBar                = 0x90000f0,
        loopBarText            = 0x90000f1,
        cueBar                 = 0x90000f2,
        cueBarText             = 0x90000f3,
        playBar                = 0x90000f4
    };

    /* Continues straight after playBar, so a new waveform id has to avoid the values used from
       here on. */
    enum ListColours
    {
        listBackground       = 0x90000f5,
        listSelection        = 0x90000f6,
        listOutline          = 0x90000f7,
        listText             = 0x90000f8,
        listTextPlay         = 0x90000f9,
        listTextSelected     = 0x90000fa,
        listTextPlaySelected = 0x90000fb
    };

    enum ScrollColours
    {
        scrollBackground       = 0x90000fc,
        scrollThumb            = 0x90000fd,
        scrollTrack            = 0x90000fe
    };
}
