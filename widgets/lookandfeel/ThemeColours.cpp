/*
 * Holds the theme's colour tables and turns colour text into juce::Colour. A row of getRows ties a
 * text key to a colour id, with a default written as hex text and a Finish saying what is done to
 * the colour once it is read. finishColour takes a row and a text, has parseColourText read the
 * text and then applies that row's finish. getFixedColours is a separate table of ids with ready
 * ARGB numbers; having no key and no finish, its entries need neither function. Both tables are
 * built on first use and are constant from then on.
 */
#include "widgets/lookandfeel/ThemeColours.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace themecolours
{
    namespace
    {
        // Keeps the alpha that the text gives: 80FFFFFF stays white at 128 of 255, about half
        // opaque. The one-letter names only keep the table below narrow.
        constexpr auto A = Finish::asRead;
        // Replaces the alpha of the text with FF, so 80242424 becomes FF242424. Every default
        // marked with it below already starts with FF, so it changes something only when another
        // text is given for the row.
        constexpr auto O = Finish::opaque;

        using juce::PopupMenu;
        using juce::TextEditor;
        using juce::TextButton;
        using juce::Slider;
        using juce::AlertWindow;
    }

    // Keys are not unique, so code looking one up has to go through all the rows and not stop at
    // the first match: background-main stands in three rows, popup-menu-text and
    // popup-menu-gradient-top in two each. One text for such a key then colours several ids, and
    // each row may finish it in its own way.
    const std::vector<Row>& getRows()
    {
        // The columns are key, colour id, default text and finish. The text is alpha, red, green,
        // blue with two digits each, so BB000000 is black at 187 of 255 and 00000000 is fully
        // transparent. Rows that share a key carry the same default; change them together, or the
        // ids will differ when the defaults are used. The ids written as numbers are all
        // different, and those of the sample editor run without a gap from 0x90000E0 to 0x90000FE,
        // so a new one has to stay clear of them. The file chooser's title is the only row with
        // opaqueContrast: it takes the main background's key and becomes a colour readable on it.
        static const std::vector<Row> rows {
            { "logo-text",                       logoText,                         "FFFFFFFF", A },
            { "logo-image",                      logoImage,                        "FFFFFFFF", A },
            { "background-main",                 backgroundMain,                   "FF242424", O },
            { "background-highlight",            backgroundHighlight,              "FF555555", A },
            { "background-divider",              backgroundDivider,                "FF999999", A },
            { "focus-indicator",                 focusIndicator,                   "FFFFFE14", A },
            { "menu-button-background",          menuButtonBackground,             "FFFFFFFF", A },
            { "menu-button-foreground",          menuButtonForeground,             "FF000000", A },
            { "popup-menu-text",                 PopupMenu::textColourId,          "FFFAFAFA", A },
            { "popup-menu-back",                 PopupMenu::backgroundColourId,    "FF202020", O },
            { "popup-menu-header-text",          PopupMenu::headerTextColourId,    "FFFAFAFA", A },
            // The highlighted text shares the plain text's key, and the framework's
            // highlight the gradient's top colour.
            { "popup-menu-text",                 PopupMenu::highlightedTextColourId,       "FFFAFAFA", A },
            { "popup-menu-gradient-top",         PopupMenu::highlightedBackgroundColourId, "FF79A6E6", A },
            { "popup-menu-gradient-top",         popupMenuGradientTop,             "FF79A6E6", A },
            { "popup-menu-gradient-bottom",      popupMenuGradientBottom,          "FF476BD2", A },
            { "popup-menu-gradient-outline",     popupMenuGradientOutline,         "FF4989DC", A },
            { "background-main",                 juce::ResizableWindow::backgroundColourId,         "FF242424", O },
            { "background-main",                 juce::FileChooserDialogBox::titleTextColourId,     "FF242424", Finish::opaqueContrast },
            { "alert-window-back",               AlertWindow::backgroundColourId,  "FF2E2E2E", O },
            { "alert-window-text",               AlertWindow::textColourId,        "FFCCCCCC", A },
            { "alert-window-outline",            AlertWindow::outlineColourId,     "FF000000", A },
            { "alert-window-info",               alertInfo,                        "FF3F6B70", A },
            { "alert-window-warning",            alertWarning,                     "FF874B23", A },
            { "alert-window-question",           alertQuestion,                    "FF2C5A1E", A },
            { "file-preview-background",         filePreviewBackground,            "FF242424", A },
            { "file-preview-title",              filePreviewTitle,                 "FFFFFFFF", A },
            { "file-preview-wave-background",    filePreviewWaveBackground,        "BB000000", A },
            { "file-preview-wave-foreground",    filePreviewWaveForeground,        "FFDFE6FD", A },
            { "file-preview-wave-text",          filePreviewWaveText,              "FFFFFFFF", A },
            { "text-editor-back",                TextEditor::backgroundColourId,   "FFFAFAFA", A },
            { "text-editor-text",                TextEditor::textColourId,         "FF000000", A },
            { "text-editor-highlight",           TextEditor::highlightColourId,    "FF3378CC", A },
            { "text-editor-highlight-text",      TextEditor::highlightedTextColourId, "FF000000", A },
            { "text-editor-outline",             TextEditor::outlineColourId,      "FF6C6C6C", A },
            { "text-editor-focus-outline",       TextEditor::focusedOutlineColourId, "FFDCDCDC", A },
            { "text-editor-shadow",              TextEditor::shadowColourId,       "66FFFFFF", A },
            { "toggle-text-button-off",          TextButton::buttonColourId,       "FFA0A0A0", A },
            { "toggle-text-button-on",           TextButton::buttonOnColourId,     "FFFFFE14", A },
            { "toggle-text-button-on-text",      TextButton::textColourOnId,       "FF333333", A },
            { "toggle-text-button-off-text",     TextButton::textColourOffId,      "FFFFFFFF", A },
            { "text-button-text",                textButtonText,                   "FFFFEA14", A },
            { "text-button-icon",                textButtonIcon,                   "CCFFFFFF", A },
            { "text-label-text",                 textLabelText,                    "FFFFFFFF", A },
            { "text-label-background",           textLabelBackground,              "FF000000", A },
            { "text-title-text",                 textTitleText,                    "FFDDDDDD", A },
            { "combo-background-top",            comboBackgroundTop,               "FF282828", A },
            { "combo-background-bottom",         comboBackgroundBottom,            "FF000000", A },
            { "combo-background-top-highlight",  comboBackgroundTopHighlight,      "80FFFFFF", A },
            { "combo-background-bottom-highlight", comboBackgroundBottomHighlight, "C0000000", A },
            { "knob-background",                 0x9000050, "FF919191", A },
            { "knob-background-bottom",          0x9000051, "FFA0A0A0", A },
            { "knob-background-lines",           0x9000052, "FFC8C8C8", A },
            { "knob-handle-top",                 0x9000053, "FF191919", A },
            { "knob-handle-bottom",              0x9000054, "FF191919", A },
            { "knob-handle-border",              0x9000055, "FF080808", A },
            { "knob-handle-top-disabled",        0x9000056, "FF646464", A },
            { "knob-handle-bottom-disabled",     0x9000057, "FF646464", A },
            { "knob-handle-border-disabled",     0x9000058, "FF242424", A },
            { "knob-foreground",                 0x9000059, "FFFCFCFC", A },
            { "knob-morph",                      0x900005A, "FF43CEFF", A },
            { "wheel-top",                       0x9000070, "FFA0A0A0", A },
            { "wheel-bottom",                    0x9000071, "FF303030", A },
            { "wheel-handle",                    0x9000072, "FFF0F0F0", A },
            { "wheel-outline",                   0x9000073, "FF000000", A },
            { "envelope-background",             0x9000060, "FF000000", A },
            { "envelope-foreground",             0x9000061, "FFFFFE14", A },
            { "envelope-morph",                  0x9000062, "80FFFFFF", A },
            { "slider-small-background",         sliderSmallBackground,            "FF000000", A },
            { "slider-small-foreground",         sliderSmallForeground,            "FFFFFE14", A },
            { "led-foreground-top",              0x9000090, "FF69D8FF", A },
            { "led-foreground-bottom",           0x9000091, "FF3CB9E6", A },
            { "slider-thumb-foreground",         Slider::thumbColourId,            "FFFFFE14", A },
            { "slider-text-foreground",          Slider::textBoxTextColourId,      "FF000000", A },
            { "slider-text-background",          Slider::textBoxBackgroundColourId, "80FFFFFF", A },
            { "slider-text-outline",             Slider::textBoxOutlineColourId,   "FFD3D3D3", A },
            { "slider-text-highlight",           Slider::textBoxHighlightColourId, "FFD3D3D3", A },
            { "slider-outline",                  sliderOutline,                    "FFD3D3D3", A },
            { "sample-editor-wave-background",   0x90000E0, "FF000000", O },
            { "sample-editor-wave-foreground",   0x90000E1, "FFDFE6FD", O },
            { "sample-editor-wave-foreground-bottom", 0x90000E2, "FFAFB6CD", O },
            { "sample-editor-wave-border",       0x90000E3, "FF9FA6BD", A },
            { "sample-editor-wave-lines",        0x90000E4, "FF4A3538", A },
            { "sample-editor-wave-tick",         0x90000E5, "FF69D8FF", A },
            { "sample-editor-wave-tick-bar",     0x90000E6, "FF69D8FF", A },
            { "sample-editor-wave-tick-beat",    0x90000E7, "FF69D8FF", A },
            { "sample-editor-selection-background", 0x90000E8, "FF666666", O },
            { "sample-editor-selection-foreground", 0x90000E9, "FFFFFE14", O },
            { "sample-editor-selection-foreground-bottom", 0x90000EA, "FFBFBF00", O },
            { "sample-editor-selection-border",  0x90000EB, "FF333333", A },
            { "sample-editor-selection-lines",   0x90000EC, "FF4A3538", A },
            { "sample-editor-selection-tick",    0x90000ED, "FF69D8FF", A },
            { "sample-editor-selection-tick-bar", 0x90000EE, "FF69D8FF", A },
            { "sample-editor-selection-tick-beat", 0x90000EF, "FF69D8FF", A },
            { "sample-editor-loop-bar",          0x90000F0, "FFF5D8C5", A },
            { "sample-editor-loop-bar-text",     0x90000F1, "FF000000", A },
            { "sample-editor-cue-bar",           0x90000F2, "FFCEF5C5", A },
            { "sample-editor-cue-bar-text",      0x90000F3, "FF000000", A },
            { "sample-editor-play-bar",          0x90000F4, "FFFFFFFF", A },
            { "sample-editor-listbox-background", 0x90000F5, "FF191919", A },
            { "sample-editor-listbox-selection", 0x90000F6, "FFFFFE14", A },
            { "sample-editor-listbox-outline",   0x90000F7, "00FFFFFF", A },
            { "sample-editor-listbox-text",      0x90000F8, "FFFFFFFF", A },
            { "sample-editor-listbox-text-play", 0x90000F9, "FFFFFFFF", A },
            { "sample-editor-listbox-text-selected", 0x90000FA, "88000000", A },
            { "sample-editor-listbox-text-play-selected", 0x90000FB, "88000000", A },
            { "sample-editor-scrollbar-background", 0x90000FC, "00000000", A },
            { "sample-editor-scrollbar-thumb",   0x90000FD, "FF666666", A },
            { "sample-editor-scrollbar-track",   0x90000FE, "FF333333", A },
            { "bubble-main",                     juce::BubbleComponent::backgroundColourId, "CCFFFFFF", A },
            { "bubble-outline",                  juce::BubbleComponent::outlineColourId,    "CC202020", A },
            { "list-box-background",             juce::ListBox::backgroundColourId, "CCFFFFFF", A },
            { "list-box-outline",                juce::ListBox::outlineColourId,    "CC202020", A },
            { "list-box-text",                   juce::ListBox::textColourId,       "FF000000", A },
        };

        // The vector is a function-local static, so the reference, and pointers to its rows, stay
        // good until the program's statics are destroyed. The language makes the first call build
        // it once, even if two threads arrive together.
        return rows;
    }

    // Colours for ids that getRows does not list: the combo box's own and those of the on-screen
    // MIDI keyboard. With no key there is no text to set them by. An id added to both tables would
    // have two sources, and the one applied last would win.
    const std::vector<FixedColour>& getFixedColours()
    {
        using Keyboard = juce::MidiKeyboardComponent;

        // The numbers are ARGB like the texts above, but are used as they stand: no Finish is
        // applied, so the alpha has to be written out. All of them start with FF; 0x00808080 in
        // place of 0xFF808080 would make the keyboard's labels invisible.
        static const std::vector<FixedColour> fixed {
            { juce::ComboBox::backgroundColourId,             0xFFFFFFFF },
            { juce::ComboBox::buttonColourId,                 0xFF555555 },
            { juce::ComboBox::outlineColourId,                0xFFD3D3D3 },
            { juce::ComboBox::arrowColourId,                  0xFF555555 },
            { Keyboard::upDownButtonBackgroundColourId,       0xFF000000 },
            { Keyboard::upDownButtonArrowColourId,            0xFFFFFFFF },
            { Keyboard::mouseOverKeyOverlayColourId,          0xFF646073 },
            { Keyboard::keyDownOverlayColourId,               0xFFC8D1DD },
            { Keyboard::textLabelColourId,                    0xFF808080 },
        };

        // As with the rows, callers get a reference to the one shared table and not a copy.
        return fixed;
    }

    // The last eight hex digits count, and nothing is refused. A leading # does no harm: #80FFFFFF
    // gives 0x80FFFFFF. Six digits leave the alpha at 0, so FFFFFF is a fully transparent white
    // until a finish makes it opaque. A word is read for its hex letters: Red gives 0x000000ED.
    // Text with no hex digit gives 0, a transparent black. The cast is needed because
    // getHexValue32 returns a signed int, which is negative for any alpha of 80 or more; the bits
    // stay the same.
    juce::Colour parseColourText (const juce::String& text)
    {
        // String::getHexValue32 is exactly this rule: non-hex characters skipped,
        // the low 32 bits of the digits kept.
        return juce::Colour ((juce::uint32) text.getHexValue32());
    }

    // Only the finish is taken from the row. Its default text is not used as a fallback here, so a
    // caller that wants the default passes it as the text. The same text can end differently by
    // row: FF242424 stays dark grey for the window background and turns white for the file
    // chooser's title.
    juce::Colour finishColour (const Row& row, const juce::String& text)
    {
        // There is no failure to check for: unreadable text comes back as a colour too, and goes
        // through the steps below like any other.
        auto colour = parseColourText (text);

        // Covers opaque and opaqueContrast alike, and any value added to Finish later unless it is
        // excluded here. It also rescues six-digit text: 242424 is read with alpha 0 and becomes
        // FF242424, where an asRead row would leave it invisible.
        if (row.finish != Finish::asRead)
            colour = colour.withAlpha ((juce::uint8) 0xFF);

        // At the full amount of 1.0 the framework gives plain black for a bright colour and plain
        // white for a dark one. FF242424 has a brightness of about 0.14, below the half-way mark,
        // so it becomes FFFFFFFF; a theme with EEEEEE as its main background gets black.
        if (row.finish == Finish::opaqueContrast)
            colour = colour.contrasting (1.0f);

        // For asRead rows this is the parsed colour untouched, alpha included.
        return colour;
    }
}
