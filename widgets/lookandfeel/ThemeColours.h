#pragma once

/*  The colour table of the themes: every colour id the interface reads, the key a
    theme file gives it under, its default text and whether its alpha is forced
    opaque. One row per id, in the order a theme selection sets them; a key may
    feed several ids.
*/

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace themecolours
{
    /** The instrument's own colour ids (framework colours keep the framework's ids). */
    enum ColourIds
    {
        logoText                 = 0x9900000,
        logoImage                = 0x9900001,

        backgroundMain           = 0x9000000,
        backgroundHighlight      = 0x9000001,
        backgroundDivider        = 0x9000002,
        focusIndicator           = 0x9000003,
        menuButtonBackground     = 0x9000010,
        menuButtonForeground     = 0x9000011,
        popupMenuGradientTop     = 0x9000020,
        popupMenuGradientBottom  = 0x9000021,
        popupMenuGradientOutline = 0x9000022,
        textButtonText           = 0x9000030,
        textButtonIcon           = 0x9000031,
        textLabelText            = 0x9000032,
        textLabelBackground      = 0x9000033,
        textTitleText            = 0x9000034,
        comboBackgroundTop       = 0x9000040,
        comboBackgroundBottom    = 0x9000041,
        comboBackgroundTopHighlight    = 0x9000042,
        comboBackgroundBottomHighlight = 0x9000043,
        knobBackground           = 0x9000050,
        knobBackgroundBottom     = 0x9000051,
        knobBackgroundLines      = 0x9000052,
        knobHandleTop            = 0x9000053,
        knobHandleBottom         = 0x9000054,
        knobHandleBorder         = 0x9000055,
        knobHandleTopDisabled    = 0x9000056,
        knobHandleBottomDisabled = 0x9000057,
        knobHandleBorderDisabled = 0x9000058,
        knobForeground           = 0x9000059,
        knobMorph                = 0x900005A,
        envelopeBackground       = 0x9000060,
        envelopeForeground       = 0x9000061,
        envelopeMorph            = 0x9000062,
        wheelTop                 = 0x9000070,
        wheelBottom              = 0x9000071,
        wheelHandle              = 0x9000072,
        wheelOutline             = 0x9000073,
        sliderSmallBackground    = 0x9000080,
        sliderSmallForeground    = 0x9000081,
        sliderOutline            = 0x9000082,

        alertWarning             = 0x9100000,
        alertInfo                = 0x9100001,
        alertQuestion            = 0x9100002,
        filePreviewBackground    = 0x9100100,
        filePreviewTitle         = 0x9100101,
        filePreviewWaveBackground = 0x9100102,
        filePreviewWaveForeground = 0x9100103,
        filePreviewWaveText      = 0x9100104
    };

    /** How a row's parsed value is finished before it is set. */
    enum class Finish
    {
        asRead,         // the value as parsed
        opaque,         // alpha forced to FF
        opaqueContrast  // alpha forced to FF, then made contrasting by 1.0 (black or white)
    };

    struct Row
    {
        const char* key;
        int colourId;
        const char* defaultText;
        Finish finish;
    };

    /** The rows, in the order a selection sets them. */
    const std::vector<Row>& getRows();

    struct FixedColour
    {
        int colourId;
        juce::uint32 argb;
    };

    /** Colours set after the rows on every selection; no theme key changes them. */
    const std::vector<FixedColour>& getFixedColours();

    /** A theme's colour text as AARRGGBB: each hexadecimal digit shifts the value
        left by four bits and is added, other characters are skipped; the last eight
        digits count. An empty text gives 0. */
    juce::Colour parseColourText (const juce::String& text);

    /** The value a row sets for its colour text. */
    juce::Colour finishColour (const Row& row, const juce::String& text);
}
