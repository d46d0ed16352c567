#pragma once

/*  The sampling options page of the "Sample Instrument" dialog: the options of
    the next sampling run, with presets and a one-line summary of the run.

    It reads the last used options from the processor's settings file when it is
    made and writes every change made through a combo, toggle or slider back there
    at once, so that a cancelled dialog keeps them for the next time; only the
    program name typed into "Name" lives with the page. Lying in an alert window,
    it enables that window's "Ok" only while the options give a run: also before
    the first change, so stored settings that give no zone cannot be confirmed.

    Values from the settings or a preset are clamped when read; the arrows step
    with wrap-around and keep nothing ordered (the summary reports an empty range).
    Message thread only; the menus are modal, and everything after one re-checks
    that the page and the editor are still there.
*/

#include "host/sampling/HostSamplingOptions.h"
#include "host/sampling/SamplingGrid.h"
#include "widgets/combos/SimpleComboboxComponent.h"

class Zorna;
class ZornaEditor;
class SamplerHost;
class EditableLabel;
class SimpleTextButton;
class VectorTextLabel;

class ZornaHostOptionsComponent : public juce::Component,
                                  private juce::Slider::Listener,
                                  private juce::Button::Listener,
                                  private juce::Label::Listener,
                                  private SimpleComboboxComponent::Listener
{
public:
    /** The page's size at interface scale 1.0. */
    static constexpr int baseWidth = 640;
    static constexpr int baseHeight = 490;

    ZornaHostOptionsComponent (ZornaEditor& editor, SamplerHost& host);
    ~ZornaHostOptionsComponent() override;

    /** Sets every control from the options, the summary from the estimate and the
        enclosing alert window's "Ok" from its validity. */
    void refresh();

    /** Enables the enclosing alert window's first button named "OK" (any case)
        exactly while the options give a run; nothing without such a window. */
    void updateConfirmButton();

    const HostSamplingOptions& getOptions() const noexcept  { return options; }
    juce::String getSummaryText() const;

    /** The estimate the summary shows. */
    SamplingGrid::Estimate getEstimate() const;

    // The menus of the combos' texts, as shown: items 1.. (presets "Save as..." -1).
    juce::PopupMenu createPresetMenu (const juce::Array<juce::File>& presets) const;
    /** Null without an instrument that has outputs. */
    std::unique_ptr<juce::PopupMenu> createChannelsMenu() const;
    juce::PopupMenu createNormalizeMenu() const;
    juce::PopupMenu createNoteMenu (int currentNote) const;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void parentHierarchyChanged() override;

private:
    struct Stepper;

    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override;
    void simpleComboboxTextClicked (SimpleComboboxComponent*, juce::Button*) override;
    void simpleComboboxLeftClicked (SimpleComboboxComponent*, juce::Button*) override;
    void simpleComboboxRightClicked (SimpleComboboxComponent*, juce::Button*) override;

    void step (SimpleComboboxComponent*, int direction);
    void showPresetMenu (juce::Button* anchor);
    /** Shows a menu of the page; onChosen gets the result while the page and the
        editor still exist. */
    void showMenu (const juce::PopupMenu&, juce::Component* anchor, std::function<void (int)> onChosen,
                   int itemToShow = 0, int columns = 0);
    void store();
    int instrumentOutputs() const;

    void refreshLengths();
    void setEnabledAndDimmed (juce::Component&, bool enabled);

    VectorTextLabel& addLabel (const char* text, juce::Rectangle<int> bounds);
    SimpleComboboxComponent& addCombo (const char* id, juce::Rectangle<int> bounds, bool textClickable);
    SimpleTextButton& addToggle (const char* id, const char* text, juce::Rectangle<int> bounds);
    juce::Slider& addSlider (const char* id, juce::Rectangle<int> bounds);
    void place (juce::Component&, juce::Rectangle<int> bounds);

    ZornaEditor& editor;
    const juce::Component::SafePointer<ZornaEditor> editorAlive;   // a host may close it during a menu
    Zorna& processor;
    SamplerHost& host;
    HostSamplingOptions options;

    // Every control with its bounds at scale 1.0, in the order they were added.
    std::vector<std::unique_ptr<juce::Component>> controls;
    std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> layout;

    SimpleComboboxComponent *presetCombo = nullptr, *channelsCombo = nullptr, *normalizeCombo = nullptr,
                            *noteMinCombo = nullptr, *noteMaxCombo = nullptr, *noteStepCombo = nullptr,
                            *veloMinCombo = nullptr, *veloMaxCombo = nullptr, *veloStepCombo = nullptr,
                            *syncCombo = nullptr, *tempoCombo = nullptr;
    EditableLabel* nameField = nullptr;
    juce::Slider *durationSlider = nullptr, *tailSlider = nullptr, *loopLengthSlider = nullptr;
    SimpleTextButton *durationSyncToggle = nullptr, *tailSyncToggle = nullptr, *crossfadeToggle = nullptr,
                     *zeroCrossingToggle = nullptr, *fadeoutToggle = nullptr, *appendToggle = nullptr,
                     *unloadToggle = nullptr, *oversampleToggle = nullptr;
    VectorTextLabel* summaryLabel = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZornaHostOptionsComponent)
};
