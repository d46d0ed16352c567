#pragma once

/*  The cells of the macro editor's table: a zone and a parameter chooser and the
    link's minimum and maximum bars. They keep no copy of link data: every read and
    write goes to the link through the macro editor's link operations, so a row
    that is no link of the macro (any more) makes every cell operation a no-op.
    Message thread only.
*/

#include "widgets/buttons/SimpleSlider.h"

class MacroEditorComponent;

/** Chooses the link's zone: "All zones" (id 9999) or one of the program's zones
    (id zone + 1), rebuilt from the zones that exist at every refresh. */
class ZoneSelectorCustomComponent : public juce::Component,
                                    private juce::ComboBox::Listener
{
public:
    static constexpr int allZonesId = 9999;

    explicit ZoneSelectorCustomComponent (MacroEditorComponent&);
    ~ZoneSelectorCustomComponent() override;

    /** Shows the row's link. */
    void update (int row);

    juce::ComboBox& getComboBox() noexcept  { return comboBox; }
    void resized() override;

private:
    void comboBoxChanged (juce::ComboBox*) override;

    MacroEditorComponent& macroEditor;
    juce::ComboBox comboBox;
    int row = -1;
};

/** Chooses the link's zone parameter: every slot but the "Reserved" ones, numbered
    from 000 in list order, id slot + 1. */
class ParameterSelectorCustomComponent : public juce::Component,
                                         private juce::ComboBox::Listener
{
public:
    explicit ParameterSelectorCustomComponent (MacroEditorComponent&);
    ~ParameterSelectorCustomComponent() override;

    void update (int row);

    juce::ComboBox& getComboBox() noexcept  { return comboBox; }
    void resized() override;

private:
    void comboBoxChanged (juce::ComboBox*) override;

    MacroEditorComponent& macroEditor;
    juce::ComboBox comboBox;
    int row = -1;
};

/** The bar of a link's minimum (bound 0) or maximum (bound 1): 0..1 in steps of
    0.0001, showing and parsing the text of the link's parameter. */
class CustomSlider : public SimpleSlider
{
public:
    CustomSlider (MacroEditorComponent&, int bound);

    void setRow (int r) noexcept  { row = r; }

    double getValueFromText (const juce::String&) override;
    juce::String getTextFromValue (double) override;

private:
    MacroEditorComponent& macroEditor;
    const int bound;
    int row = 0;
};

/** The cell of a link's minimum (bound 0) or maximum (bound 1). */
class LinkBoundSliderCustomComponent : public juce::Component,
                                       private juce::Slider::Listener
{
public:
    LinkBoundSliderCustomComponent (MacroEditorComponent&, int bound);
    ~LinkBoundSliderCustomComponent() override;

    void update (int row);

    CustomSlider& getSlider() noexcept  { return slider; }
    void resized() override;

private:
    void sliderValueChanged (juce::Slider*) override;

    MacroEditorComponent& macroEditor;
    const int bound;
    CustomSlider slider;
    int row = -1;
};

class MinSliderCustomComponent : public LinkBoundSliderCustomComponent
{
public:
    explicit MinSliderCustomComponent (MacroEditorComponent& m) : LinkBoundSliderCustomComponent (m, 0) {}
};

class MaxSliderCustomComponent : public LinkBoundSliderCustomComponent
{
public:
    explicit MaxSliderCustomComponent (MacroEditorComponent& m) : LinkBoundSliderCustomComponent (m, 1) {}
};
