#pragma once

/*  The macro editor: a bubble below a macro's "EDIT" button in which the user
    names one of the current program's eight macros and edits its links, one table
    row per link ("Id", "Zone", "Parameter", "Min", "Max"). A row's number is red
    while another link of any macro of the program drives the same parameter on an
    overlapping zone.

    Every change goes straight into the program record; nothing enters the undo
    history. Adding or removing a link rebuilds the macro's link list, so it runs
    with audio processing suspended and the processor's macro link lock held: no
    render and no host automation walks the list meanwhile. "Add" stops at the
    number of links a program file can hold, so every program made here reloads
    whole. The editor keeps to the program it was opened for and never stores a
    link to a zone that program does not have.

    Message thread only.
*/

#include "widgets/bubbles/SpecialBubbleComponent.h"

class ZornaEditor;
class Zorna;
class Macro;
class MacroLink;
class PerformanceEditorComponent;
class SimpleTextButton;
class SimpleIconButton;

class MacroEditorComponent : public SpecialBubbleComponent,
                             public juce::TableListBoxModel,
                             public juce::Button::Listener,
                             public juce::TextEditor::Listener
{
public:
    enum ColumnIds { idColumn = 1, zoneColumn, parameterColumn, minColumn, maxColumn };

    /** Edits macros of the processor's current program; owner's macro section is
        refreshed after every change it shows. Created hidden. */
    MacroEditorComponent (ZornaEditor& editor, PerformanceEditorComponent* owner);
    ~MacroEditorComponent() override;

    /** Chooses the macro (0..7), shows its name and links. */
    void setMacroIndex (int macro);
    int getMacroIndex() const noexcept               { return macroIndex; }
    int getProgramIndex() const noexcept             { return programIndex; }

    /** Counts, for every link of the edited macro, the links of all eight macros
        that drive its parameter on an overlapping zone (itself included). */
    void updateDuplicates();
    const juce::Array<int>& getDuplicateCounts() const noexcept { return duplicateCounts; }

    /** The program's zones changed: cells offer only the zones that exist now. */
    void zonesChanged();

    /** Adds the link {all zones, "Loop Mode", 0, 1}; false at the limit. */
    bool addLink();

    /** Removes the first selected row's link; false when none is selected. */
    bool removeSelectedLink();

    // Link access for the cells; a row that is not a link of the macro does nothing.
    int getLinkZoneIndex (int row) const;
    void setLinkZoneIndex (int row, int zone);
    int getLinkParameterIndex (int row) const;
    void setLinkParameterIndex (int row, int parameter);
    float getLinkMinValue (int row) const;
    void setLinkMinValue (int row, float value);
    float getLinkMaxValue (int row) const;
    void setLinkMaxValue (int row, float value);
    juce::String getLinkValueText (int row, float value) const;
    float getLinkMinValueFromText (int row, const juce::String& text) const;
    float getLinkMaxValueFromText (int row, const juce::String& text) const;

    /** The zones a link may point at: -1 (all) or 0..number of zones - 1. */
    int getNumZones() const;
    juce::String getZoneName (int zone) const;

    juce::TableListBox& getTable() const noexcept        { return *table; }
    juce::TextEditor& getNameField() const noexcept      { return *nameField; }
    SimpleTextButton& getAddButton() const noexcept      { return *addButton; }
    SimpleTextButton& getRemoveButton() const noexcept   { return *removeButton; }
    SimpleIconButton& getCloseButton() const noexcept    { return *closeButton; }
    ZornaEditor& getEditor() const noexcept              { return editor; }

    // SpecialBubbleComponent
    void getContentSize (int& width, int& height) override;
    void paint (juce::Graphics&) override;
    void paintContent (juce::Graphics&, int width, int height) override;
    void resized() override;
    void visibilityChanged() override;

    // juce::TableListBoxModel
    int getNumRows() override;
    int getColumnAutoSizeWidth (int columnId) override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;

    void buttonClicked (juce::Button*) override;
    void textEditorTextChanged (juce::TextEditor&) override;

private:
    Macro* getMacro() const;
    MacroLink* getLink (int row) const;
    float valueFromText (int row, const juce::String& text, float start) const;
    void linksChanged();

    ZornaEditor& editor;
    Zorna& processor;
    const int programIndex;
    PerformanceEditorComponent* owner;
    int macroIndex = 0;
    juce::Array<int> duplicateCounts;

    std::unique_ptr<juce::TableListBox> table;
    std::unique_ptr<juce::TextEditor> nameField;
    std::unique_ptr<SimpleTextButton> addButton, removeButton;
    std::unique_ptr<SimpleIconButton> closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroEditorComponent)
};
