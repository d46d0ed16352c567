#pragma once

/*  The plug-in's editor window, as far as its widgets rely on it: the owner every
    widget, page and dialog is constructed with. Through it they reach the
    processor, the shared fonts, the look-and-feel and the interface scale.

    The window's pages, menus, commands and docking come later; until then the
    processor reports no editor to hosts (hasEditor() is false). The processor's
    createEditor makes one (so createEditorIfNeeded gives the processor its active
    editor, which theme changes repaint); the widget tests and the gallery also
    make owners directly.
*/

#include <juce_audio_processors/juce_audio_processors.h>

class Zorna;
class SharedUIResources;
class ZornaLookAndFeel;

class ZornaEditor : public juce::AudioProcessorEditor
{
public:
    /** The editor's size at interface scale 1.0; every layout is designed for it. */
    static constexpr int baseWidth = 1330;
    static constexpr int baseHeight = 660;

    explicit ZornaEditor (Zorna& processor);
    ~ZornaEditor() override;

    Zorna& getProcessor() const noexcept { return processor; }
    SharedUIResources& getSharedUIResources() const;
    ZornaLookAndFeel& getZornaLookAndFeel() const;

    /** The processor's interface scale (0.6 .. 2.0). */
    float getUIScale() const;

    /** A base-size rectangle at the interface scale: unchanged at exactly 1.0, else
        the smallest integer rectangle holding the scaled one. */
    juce::Rectangle<int> scaleRectangle (int x, int y, int w, int h) const;

    void paint (juce::Graphics&) override;

private:
    Zorna& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZornaEditor)
};
