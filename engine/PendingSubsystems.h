#pragma once

/*  Stand-ins for the services of subsystems that are not built yet: the script
    engine, the plug-in host, the look-and-feel with its themes, the widget kit's
    logo and fonts. Each keeps the interface the processor calls and does the
    least honest thing: nothing is registered, no plug-in is loaded, no theme
    exists. They are all in this one place so that each can be replaced by the
    real subsystem as it arrives.
*/

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class Zorna;

//==============================================================================
/** The Lua script engine. Until scripting exists no script runs and no import
    format is registered. */
class ZornaScriptEngine
{
public:
    explicit ZornaScriptEngine (Zorna*) {}

    /** Prepares the interpreter; without scripting there is nothing to prepare. */
    void initialise() {}
    bool isInitialised() const noexcept { return false; }

    /** Registers the import formats of the "Formats" scripts: none yet. */
    void registerProgramFormats() {}
    juce::String getFormatWildcards() const { return {}; }
};

//==============================================================================
/** Hosting of one instrument and one effect plug-in. Both slots stay empty until
    plug-in hosting exists, so processing passes the block through unchanged. */
class SamplerHost
{
public:
    struct HostedPluginSlot
    {
        juce::CriticalSection lock;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        bool prepared = false;
    };

    explicit SamplerHost (Zorna*) {}

    void prepareHostedPlugins (double, int) {}
    void processHostedPlugins (juce::AudioBuffer<float>&, juce::MidiBuffer&, juce::AudioPlayHead*) {}
    void releaseHostedPlugins();

    HostedPluginSlot instrumentSlot, effectSlot;
};

//==============================================================================
/** The look-and-feel. Until the widget kit exists it is JUCE's V3 look with no
    themes: the theme list is empty and selecting a theme changes nothing. */
class ZornaLookAndFeel : public juce::LookAndFeel_V3
{
public:
    explicit ZornaLookAndFeel (Zorna&) {}

    juce::StringArray getThemeNames() const { return {}; }
    bool selectTheme (const juce::String&) { return false; }
};

//==============================================================================
// The master effects of the block render (MasterEffectsState).
#include "engine/MasterChain.h"

//==============================================================================
namespace widgetkit
{
    /** The embedded logo; none until the widget kit supplies its drawing. */
    std::unique_ptr<juce::Drawable> createLogoDrawable();

    /** The embedded typefaces; none until the widget kit supplies its fonts. */
    std::vector<juce::Typeface::Ptr> createEmbeddedTypefaces();
}
