#pragma once

/*  The look-and-feel. Until the widget kit is built it is JUCE's V3 look with no
    themes: the theme list is empty and selecting a theme changes nothing. */

#include <juce_gui_basics/juce_gui_basics.h>

class Zorna;

class ZornaLookAndFeel : public juce::LookAndFeel_V3
{
public:
    explicit ZornaLookAndFeel (Zorna&) {}

    juce::StringArray getThemeNames() const { return {}; }
    bool selectTheme (const juce::String&) { return false; }
};
