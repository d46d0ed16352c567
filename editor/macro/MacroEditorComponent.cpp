/*
 * Shows one macro of a program as a table of its links, where the cells call the getters and
 * setters here and the setters write into the program record. The record is looked up by index on
 * each access, so no macro or link pointer is held between calls. A change to one field of a link
 * is a relaxed store, while a change to the list itself runs under the suspend guard and the link
 * lock. Changes to the list, a zone or a parameter then recount the overlapping links and refresh
 * the table. Minimum and maximum have no part in the overlap, so their setters skip that step.
 */
#include "editor/macro/MacroEditorComponent.h"
#include "editor/macro/MacroTableCells.h"
#include "editor/performance/PerformanceEditorComponent.h"
#include "editor/ZornaEditor.h"
#include "processor/Zorna.h"
#include "tarn/RelaxedAccess.h"
#include "widgets/buttons/SimpleTextButton.h"
#include "widgets/lookandfeel/ThemeColours.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"
#include "widgets/resources/SharedUIResources.h"

#include <array>
#include <map>

namespace
{
    struct Column
    {
        int id;
        const char* title;
        int width;
        double share;   // of the editor's width
    };

    // The width is only the one a column starts with; autosizing replaces it with the share. The
    // shares add up to 0.93: at a component width of 1000 the columns take 50 + 290 + 290 + 150 +
    // 150 = 930 pixels.
    const Column columns[] = {
        { MacroEditorComponent::idColumn,        "Id",        50,  0.05 },
        { MacroEditorComponent::zoneColumn,      "Zone",      200, 0.29 },
        { MacroEditorComponent::parameterColumn, "Parameter", 200, 0.29 },
        { MacroEditorComponent::minColumn,       "Min",       120, 0.15 },
        { MacroEditorComponent::maxColumn,       "Max",       120, 0.15 },
    };

    // Looked for in the look-and-feel first. JUCE asserts and returns black for a colour id nobody
    // has set, so paintRowBackground tests for it and falls back to the default below.
    constexpr int selectionColourId = 0x90000F6;
    const juce::Colour defaultSelectionColour (0xFFFFFE14);
}

//==============================================================================
MacroEditorComponent::MacroEditorComponent (ZornaEditor& e, PerformanceEditorComponent* ownerPage)
    : editor (e),
      processor (e.getProcessor()),
      programIndex (e.getProcessor().getCurrentProgram()),
      owner (ownerPage)
{
    setComponentID ("macroEditor");
    setLookAndFeel (processor.getLookAndFeel());
    setInterceptsMouseClicks (true, true);
    setOpaque (true);

    const float s = editor.getUIScale();

    table = std::make_unique<juce::TableListBox> (juce::String(), this);
    addAndMakeVisible (*table);
    table->setMultipleSelectionEnabled (true);
    table->setHeaderHeight ((int) (34.0f * s));
    // The cast rounds down, so a very small UI scale would give 0; a row keeps at least one pixel.
    // At a scale of 1.5 a row is 45 pixels high.
    table->setRowHeight (juce::jmax (1, (int) (30.0f * s)));

    // 30 is the minimum width and -1 means no maximum. Without the resizable, draggable and
    // sortable flags the user can neither resize, reorder nor sort the columns, so row numbers
    // keep matching link indices.
    for (const auto& c : columns)
        table->getHeader().addColumn (c.title, c.id, c.width, 30, -1,
                                      juce::TableHeaderComponent::visible | juce::TableHeaderComponent::appearsOnColumnMenu);

    // A password character of 0 shows the text as typed.
    nameField = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
    addAndMakeVisible (*nameField);
    nameField->setMultiLine (false, false);
    nameField->setPopupMenuEnabled (false);
    nameField->addListener (this);

    addButton = std::make_unique<SimpleTextButton> (editor, "Add");
    removeButton = std::make_unique<SimpleTextButton> (editor, "Remove");
    closeButton = std::make_unique<SimpleIconButton> (editor, juce::String::charToString ((juce::juce_wchar) 0xf00d));

    for (juce::Button* b : { (juce::Button*) addButton.get(), (juce::Button*) removeButton.get(), (juce::Button*) closeButton.get() })
    {
        addAndMakeVisible (*b);
        b->addListener (this);
    }
}

// The children go before the look-and-feel is cleared, because setLookAndFeel sends a change
// through the children that still exist. Clearing it also ends this component's use of an object
// it does not own.
MacroEditorComponent::~MacroEditorComponent()
{
    table.reset();
    nameField.reset();
    addButton.reset();
    removeButton.reset();
    closeButton.reset();
    setLookAndFeel (nullptr);
}

//==============================================================================
Macro* MacroEditorComponent::getMacro() const
{
    auto* program = processor.getProgramRecord (programIndex);
    return program != nullptr ? &program->macros[juce::jlimit (0, Program::numMacros - 1, macroIndex)] : nullptr;
}

// Null stands for "no such link" in the accessors below: getters then return a default and setters
// do nothing. The pointer is for use within one call, since adding or removing a link rebuilds the
// list.
MacroLink* MacroEditorComponent::getLink (int row) const
{
    auto* macro = getMacro();
    return macro != nullptr ? macro->get_link (row) : nullptr;
}

int MacroEditorComponent::getNumZones() const
{
    auto* program = processor.getProgramRecord (programIndex);
    return program != nullptr ? program->get_num_zones() : 0;
}

juce::String MacroEditorComponent::getZoneName (int zone) const
{
    auto* program = processor.getProgramRecord (programIndex);
    auto* z = program != nullptr ? program->get_zone (zone) : nullptr;
    return z != nullptr ? juce::String::fromUTF8 (z->name) : juce::String();
}

void MacroEditorComponent::setMacroIndex (int macro)
{
    macroIndex = juce::jlimit (0, Program::numMacros - 1, macro);

    // Passing true makes the field report the new text to textEditorTextChanged, which writes it
    // to the macro selected at that moment. macroIndex therefore has to be set before this call.
    if (auto* m = getMacro())
        nameField->setText (m->get_name(), true);

    // The selection is only row numbers. If it were kept, "Remove" could delete the link that has
    // the same row in the newly chosen macro.
    table->deselectAllRows();
    table->updateContent();
    updateDuplicates();

    if (owner != nullptr)
        owner->refreshMacros();
}

// For example, take four links on one parameter: A to all zones, B and C to zone 2, D to zone 3.
// The parameter then has 4 links to any zone, 1 to all zones, 2 to zone 2 and 1 to zone 3. A
// counts 4, B and C count 1 + 2 = 3, and D counts 1 + 1 = 2, so all four row numbers turn red.
// Without A, D would count 1 and stay black.
void MacroEditorComponent::updateDuplicates()
{
    auto* program = processor.getProgramRecord (programIndex);
    auto* macro = getMacro();

    if (program == nullptr || macro == nullptr)
        return;

    duplicateCounts.clearQuick();

    // Per parameter: the links to all zones, to any zone, and to each single zone;
    // one pass over the program's links, however many there are.
    std::array<int, Program::numZoneParameters> toAllZones {}, toAnyZone {};
    // Keyed by parameter, then zone. Only pairs that some link uses get an entry.
    std::map<std::pair<int, int>, int> toOneZone;

    for (const auto& m : program->macros)
    {
        for (int j = 0; j < m.get_num_links(); ++j)
        {
            const auto& link = m.get_link_unchecked (j);

            // The index is used directly in the arrays, so a link whose parameter is out of range
            // is left out of the count.
            if (! juce::isPositiveAndBelow (link.parameter_index, Program::numZoneParameters))
                continue;

            // Links to all zones are counted here as well, so this is the total for the parameter.
            ++toAnyZone[(size_t) link.parameter_index];

            if (link.zone_index < 0)
                ++toAllZones[(size_t) link.parameter_index];
            else
                ++toOneZone[{ link.parameter_index, link.zone_index }];
        }
    }

    for (int i = 0; i < macro->get_num_links(); ++i)
    {
        const auto& link = macro->get_link_unchecked (i);
        const int p = link.parameter_index;

        if (! juce::isPositiveAndBelow (p, Program::numZoneParameters))
        {
            // Such a link still gets an entry, because duplicateCounts is read by row number;
            // skipping it would shift the counts of the rows after it. 1 means it overlaps only
            // itself.
            duplicateCounts.add (1);
            continue;
        }

        // All zones overlap every link of the parameter; one zone overlaps the
        // links to all zones and those to the same zone.
        const auto same = toOneZone.find ({ p, link.zone_index });
        // The first pass counted this link too, so the result is at least 1 and a real overlap
        // starts at 2.
        duplicateCounts.add (link.zone_index < 0 ? toAnyZone[(size_t) p]
                                                 : toAllZones[(size_t) p] + (same != toOneZone.end() ? same->second : 0));
    }
}

void MacroEditorComponent::zonesChanged()
{
    // Links to deleted zones went with them (the program renumbers its links);
    // the cells rebuild their zone lists.
    linksChanged();
}

void MacroEditorComponent::linksChanged()
{
    // The table has to learn the new row count before the loop asks it for cells.
    table->updateContent();

    // Rows scrolled out of view have no cell component and are skipped. The returned component is
    // ignored, which relies on each column holding a single cell type: refreshComponentForCell
    // then updates the cell it was given instead of deleting and replacing it.
    for (int row = 0; row < getNumRows(); ++row)
        for (int column : { zoneColumn, parameterColumn, minColumn, maxColumn })
            if (auto* cell = table->getCellComponent (column, row))
                refreshComponentForCell (row, column, table->isRowSelected (row), cell);

    updateDuplicates();
    repaint();
}

bool MacroEditorComponent::addLink()
{
    auto* macro = getMacro();

    if (macro == nullptr || macro->get_num_links() >= Macro::maxLinks)
        return false;

    {
        // The render and any automating thread stay out of the list while it grows.
        const Zorna::SuspendProcessingGuard suspended (processor);
        const juce::SpinLock::ScopedLockType linksLocked (processor.getMacroLinkLock());
        macro->add_link();
    }

    // The guards end with the block above, so audio runs again before the table is refreshed.
    updateDuplicates();
    table->updateContent();
    repaint();
    return true;
}

bool MacroEditorComponent::removeSelectedLink()
{
    auto* macro = getMacro();
    // The lowest selected row, or -1 without a selection, which the range check rejects. With rows
    // 2 and 5 selected, only link 2 is removed.
    const int row = table->getSelectedRow (0);

    if (macro == nullptr || ! juce::isPositiveAndBelow (row, macro->get_num_links()))
        return false;

    {
        // Same guards in the same order as in addLink; they are released in reverse order at the
        // end of the block.
        const Zorna::SuspendProcessingGuard suspended (processor);
        const juce::SpinLock::ScopedLockType linksLocked (processor.getMacroLinkLock());
        macro->remove_link (row);
    }

    // The links below move up one row, so a selection left in place would now mark the next link
    // and a second click would remove that one.
    table->deselectAllRows();
    linksChanged();
    return true;
}

//==============================================================================
int MacroEditorComponent::getLinkZoneIndex (int row) const
{
    auto* link = getLink (row);
    // -1 is also the value for all zones, so the result alone does not tell a missing link from
    // one to all zones.
    return link != nullptr ? link->zone_index : -1;
}

void MacroEditorComponent::setLinkZoneIndex (int row, int zone)
{
    auto* link = getLink (row);

    // Only all zones or a zone the program has.
    if (link == nullptr || zone < -1 || zone >= getNumZones())
        return;

    // Automation reads the links on other threads meanwhile.
    tarn::storeRelaxed (link->zone_index, zone);

    if (owner != nullptr)
        owner->refreshMacros();

    // Moving one link can change the overlap of other rows too, so the whole table is refreshed,
    // not just this row.
    linksChanged();
}

int MacroEditorComponent::getLinkParameterIndex (int row) const
{
    auto* link = getLink (row);
    return link != nullptr ? link->parameter_index : 0;
}

void MacroEditorComponent::setLinkParameterIndex (int row, int parameter)
{
    auto* link = getLink (row);

    // updateDuplicates uses the stored index to address its arrays, and the value texts are looked
    // up by it, so only an existing parameter is stored.
    if (link == nullptr || ! juce::isPositiveAndBelow (parameter, Zorna::numZoneParameters))
        return;

    tarn::storeRelaxed (link->parameter_index, parameter);

    if (owner != nullptr)
        owner->refreshMacros();

    // The minimum and maximum keep their numbers but are shown as text of the new parameter, so
    // their cells need refreshing as well as the counts.
    linksChanged();
}

float MacroEditorComponent::getLinkMinValue (int row) const
{
    auto* link = getLink (row);
    return link != nullptr ? link->min_value : 0.0f;
}

void MacroEditorComponent::setLinkMinValue (int row, float value)
{
    if (auto* link = getLink (row))
    {
        // Clamped to 0..1 by itself and not compared with the maximum.
        tarn::storeRelaxed (link->min_value, juce::jlimit (0.0f, 1.0f, value));

        if (owner != nullptr)
            owner->refreshMacros();
    }
}

float MacroEditorComponent::getLinkMaxValue (int row) const
{
    auto* link = getLink (row);
    return link != nullptr ? link->max_value : 1.0f;
}

void MacroEditorComponent::setLinkMaxValue (int row, float value)
{
    if (auto* link = getLink (row))
    {
        tarn::storeRelaxed (link->max_value, juce::jlimit (0.0f, 1.0f, value));

        if (owner != nullptr)
            owner->refreshMacros();
    }
}

juce::String MacroEditorComponent::getLinkValueText (int row, float value) const
{
    auto* link = getLink (row);

    if (link == nullptr)
        return juce::String (value, 4);

    // The text functions read a whole zone, so the value is put into a temporary one and no zone
    // of the program is touched.
    Zone scratch;
    scratch.init();
    Zorna::setZoneParameterValue (scratch, link->parameter_index, value);
    const auto text = Zorna::getZoneParameterText (&scratch, link->parameter_index);

    // A slot without a text of its own shows the number.
    return text == "-" ? juce::String::formatted ("%.4f", (double) value) : text;
}

float MacroEditorComponent::valueFromText (int row, const juce::String& text, float start) const
{
    auto* link = getLink (row);

    if (link == nullptr)
        return start;

    // The starting value goes in before the text is parsed, so if the parser leaves the parameter
    // alone, the value read back comes from the start and not from the defaults of init.
    Zone scratch;
    scratch.init();
    Zorna::setZoneParameterValue (scratch, link->parameter_index, start);
    Zorna::parseZoneParameterText (scratch, link->parameter_index, text);
    return Zorna::getZoneParameterValue (scratch, link->parameter_index);
}

float MacroEditorComponent::getLinkMinValueFromText (int row, const juce::String& text) const
{
    return valueFromText (row, text, getLinkMinValue (row));
}

float MacroEditorComponent::getLinkMaxValueFromText (int row, const juce::String& text) const
{
    return valueFromText (row, text, getLinkMaxValue (row));
}

//==============================================================================
void MacroEditorComponent::getContentSize (int& width, int& height)
{
    const auto r = editor.scaleRectangle (0, 0, 1000, 400);
    width = r.getWidth();
    height = r.getHeight();
}

void MacroEditorComponent::paint (juce::Graphics& g)
{
    // Opaque, so the page is not painted beneath: the whole area is covered first,
    // in the page's background, and the translucent bubble is drawn on that.
    g.fillAll (findColour (themecolours::backgroundMain));
    SpecialBubbleComponent::paint (g);
}

// Empty because the content consists of child components, which draw themselves.
void MacroEditorComponent::paintContent (juce::Graphics&, int, int)
{
}

void MacroEditorComponent::resized()
{
    const float s = editor.getUIScale();
    int cw = 0, ch = 0;
    getContentSize (cw, ch);

    // A margin of 5 units on each side, scaled. With a content size of 1000 by 400 at scale 1, W
    // is 990 and H is 390, centred in the component.
    const int W = (int) ((float) cw - 10.0f * s);
    const int H = (int) ((float) ch - 10.0f * s);
    const int x0 = (getWidth() - W) / 2, y0 = (getHeight() - H) / 2;
    const int b = juce::jmin (H, (int) (32.0f * s));
    const int g = (int) (10.0f * s);

    // The top row is filled from the right, with r as the width still free. With W = 990 at scale
    // 1, close takes 35 (r = 955), then a gap of 10 and 80 for "Remove" at 865, another gap and 80
    // for "Add" at 775, which leaves 765 for the name. Each jmin limits a step to what is left, so
    // r does not fall below 0 in a narrow window.
    const int c = juce::jmin (W, (int) (35.0f * s));
    closeButton->setBounds (x0 + W - c, y0, c, b);
    int r = W - c;

    r -= juce::jmin (r, g);
    int a = juce::jmin (r, (int) (80.0f * s));
    r -= a;
    removeButton->setBounds (x0 + r, y0, a, b);

    r -= juce::jmin (r, g);
    a = juce::jmin (r, (int) (80.0f * s));
    r -= a;
    addButton->setBounds (x0 + r, y0, a, b);

    r -= juce::jmin (r, g);
    nameField->setBounds (x0, y0, r, b);
    // Applied to the text already in the field too; setFont alone would only affect text entered
    // later.
    nameField->applyFontToAllText (editor.getSharedUIResources().getLabelFont().withHeight ((float) b * 0.8f));

    // The gap gives way first when the height is short, so the table's height stops at 0. With H =
    // 390 and b = 32 the table gets 348.
    const int t = juce::jmin (H - b, g);
    table->setBounds (x0, y0 + b + t, W, H - b - t);
}

void MacroEditorComponent::visibilityChanged()
{
    // Asks getColumnAutoSizeWidth for each column, so the shares are applied to the width the
    // component has when it is shown.
    table->autoSizeAllColumns();
}

//==============================================================================
int MacroEditorComponent::getNumRows()
{
    auto* macro = getMacro();
    return macro != nullptr ? macro->get_num_links() : 0;
}

int MacroEditorComponent::getColumnAutoSizeWidth (int columnId)
{
    double share = 0.2;

    for (const auto& c : columns)
        if (c.id == columnId)
            share = c.share;

    // Measured on the whole component, which is wider than the table by the margins.
    return juce::roundToInt (getWidth() * share);
}

void MacroEditorComponent::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    if (row < 0)
        return;

    if (selected)
    {
        const auto colour = getLookAndFeel().isColourSpecified (selectionColourId) ? findColour (selectionColourId)
                                                                                   : defaultSelectionColour;
        // Half transparent, so the bubble shows through the selected row as it does through the
        // others.
        g.fillAll (colour.withAlpha ((juce::uint8) 127));
    }
    else
    {
        g.fillAll (juce::Colour (row % 2 == 0 ? 0x88FFFFFFu : 0x88CCCCCCu));
    }
}

void MacroEditorComponent::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    // The other columns are filled by the components from refreshComponentForCell.
    if (columnId != idColumn)
        return;

    // The count includes the link itself, hence "more than 1". The range check covers a paint that
    // comes while the rows and the counts differ in number.
    const bool duplicate = juce::isPositiveAndBelow (row, duplicateCounts.size()) && duplicateCounts[row] > 1;
    g.setColour (duplicate ? juce::Colour (0xFFFF0000) : juce::Colour (0xFF000000));
    g.setFont (editor.getSharedUIResources().getLabelFont().withHeight (0.8f * (float) height));
    g.drawFittedText (juce::String (row + 1), 0, 0, width, height, juce::Justification::centredRight, 1, 0.0f);
}

// JUCE hands over ownership of the existing component: it must be returned or deleted here, and
// the table owns what is returned.
juce::Component* MacroEditorComponent::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    // The cast gives null both for an empty cell and for a component of another type; deleting
    // null does nothing, so one path serves both.
    auto reuse = [existing, this] (auto* typed, auto make) -> decltype (typed)
    {
        if (typed != nullptr)
            return typed;

        delete existing;
        return make();
    };

    switch (columnId)
    {
        case zoneColumn:
        {
            auto* cell = reuse (dynamic_cast<ZoneSelectorCustomComponent*> (existing),
                                [this] { return new ZoneSelectorCustomComponent (*this); });
            // A reused cell may have shown another row before, so the row is set on each call.
            cell->update (row);
            return cell;
        }

        case parameterColumn:
        {
            auto* cell = reuse (dynamic_cast<ParameterSelectorCustomComponent*> (existing),
                                [this] { return new ParameterSelectorCustomComponent (*this); });
            cell->update (row);
            return cell;
        }

        case minColumn:
        {
            auto* cell = reuse (dynamic_cast<MinSliderCustomComponent*> (existing),
                                [this] { return new MinSliderCustomComponent (*this); });
            cell->update (row);
            return cell;
        }

        case maxColumn:
        {
            auto* cell = reuse (dynamic_cast<MaxSliderCustomComponent*> (existing),
                                [this] { return new MaxSliderCustomComponent (*this); });
            cell->update (row);
            return cell;
        }

        default:
            // The "Id" column has no component, since paintCell draws its number.
            delete existing;
            return nullptr;
    }
}

//==============================================================================
void MacroEditorComponent::buttonClicked (juce::Button* button)
{
    if (button == addButton.get())
    {
        addLink();
    }
    else if (button == removeButton.get())
    {
        removeSelectedLink();
    }
    else if (button == closeButton.get())
    {
        // Deletes this editor: the last thing done here.
        if (auto* page = findParentComponentOfClass<PerformanceEditorComponent>())
            page->closeMacroEditor();
    }
}

// Reached by typing and by the setText in setMacroIndex. The name goes into the record first,
// because the page and the host are then told to read it again.
void MacroEditorComponent::textEditorTextChanged (juce::TextEditor& field)
{
    auto* macro = getMacro();

    if (macro == nullptr)
        return;

    // The record keeps whole UTF-8 characters, at most 63 bytes.
    macro->set_name (field.getText());

    if (owner != nullptr)
        owner->refreshMacros();

    // Hosts ask again for the macro's parameter name.
    processor.tellHostDisplayChanged (juce::AudioProcessor::ChangeDetails().withParameterInfoChanged (true));
}
