// zorna_widget_gallery: paints the widget kit built so far, once per theme (the
// built-in colours and the example themes of resources/themes), into one PNG.
// It makes a real processor and editor in this process with a private HOME, and
// paints offscreen, but needs an X display (scripts/run.sh gives it a virtual one).
//
// Usage: zorna_widget_gallery --out FILE.png [--themes FOLDER]

#include "processor/Zorna.h"
#include "bench/PrivateHome.h"
#include "editor/ZornaEditor.h"
#include "widgets/buttons/VectorTextButton.h"
#include "widgets/buttons/VectorTextLabel.h"
#include "widgets/buttons/SimpleTextButton.h"
#include "widgets/buttons/VectorMainMenuButton.h"
#include "widgets/buttons/SimpleSlider.h"
#include "widgets/components/EditableLabel.h"
#include "widgets/components/ResizableAngleComponent.h"
#include "widgets/combos/SampleRateComboBox.h"
#include "widgets/combos/NoteComboBox.h"
#include "widgets/combos/SelectorComponent.h"
#include "widgets/combos/FilterShapeComboBox.h"
#include "widgets/combos/LfoShapeComboBox.h"
#include "widgets/controls/VectorMorphKnob.h"
#include "widgets/controls/EnvelopeSlopeEditor.h"
#include "widgets/controls/VectorSlider.h"
#include "widgets/controls/VectorWheel.h"
#include "widgets/lookandfeel/ThemeColours.h"
#include "widgets/resources/SharedUIResources.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace
{
    // One theme fills a tile of this size, and the layout below uses fixed coordinates chosen for
    // it. The left widgets and menu end at x 540, the alert spans 560 to 880 and the value
    // controls 900 to 1140, so widening one column means moving its neighbours.
    constexpr int panelWidth = 1160, panelHeight = 330;

    /** One panel: the widgets on the editor's background, in the current theme. */
    class Panel : public juce::Component
    {
    public:
        Panel (ZornaEditor& e, const juce::String& themeName)
            : editor (e), name (themeName),
              title (e, "FILTERS", juce::Justification::centredLeft),
              label (e, "Attack", juce::Justification::centredLeft),
              button (e, "MORPH", juce::Justification::centred, -1),
              boxed (e, "001 - Grand Piano", juce::Justification::centred),
              off (e, "Cancel"), on (e, "OK"),
              icon (e, juce::String::charToString ((juce::juce_wchar) 0xf105)),
              menu (e), slider (e), editable (e),
              corner (nullptr, nullptr),
              rates (e, 44100), notes (e, 60), selector (e)
        {
            // Children without a look and feel of their own inherit this one from the panel, so
            // one call themes the whole tile.
            setLookAndFeel (&editor.getZornaLookAndFeel());
            on.setToggleState (true, juce::dontSendNotification);
            slider.setSliderStyle (juce::Slider::LinearBar);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            slider.setRange (0.0, 1.0);
            slider.setValue (0.62, juce::dontSendNotification);
            slider.setColour (juce::Slider::backgroundColourId, juce::Colours::black);
            editable.setText ("Custom preset", juce::dontSendNotification);

            // The element type is spelled out because the members have different classes. The
            // panel does not take ownership: the widgets are its own members.
            for (auto* c : std::initializer_list<juce::Component*> { &title, &label, &button, &boxed, &off, &on,
                                                                     &icon, &menu, &slider, &editable, &corner,
                                                                     &rates, &notes, &selector })
                addAndMakeVisible (c);

            title.setBounds (20, 60, 160, 30);
            label.setBounds (20, 95, 160, 24);
            button.setBounds (20, 125, 100, 30);
            boxed.setBounds (20, 165, 220, 28);
            off.setBounds (20, 205, 100, 34);
            on.setBounds (130, 205, 100, 34);
            icon.setBounds (240, 205, 34, 34);
            menu.setBounds (20, 250, 40, 40);
            slider.setBounds (80, 260, 160, 20);
            editable.setBounds (20, 296, 220, 24);
            // Sits flush in the bottom right corner: 1160 - 24 = 1136 and 330 - 24 = 306.
            corner.setBounds (panelWidth - 24, panelHeight - 24, 24, 24);

            // The stepping controls under the menu; the note box is disabled.
            selector.setTextWithPrefixAndSuffix ("Grand Piano", "001 - ", {});
            notes.setEnabled (false);
            rates.setBounds (300, 225, 115, 22);
            notes.setBounds (425, 225, 115, 22);
            selector.setBounds (300, 258, 240, 28);
            addValueControls();
            // The children have absolute bounds, so nothing is laid out again when the panel gets
            // its size here.
            setSize (panelWidth, panelHeight);
        }

        // The look and feel belongs to the editor's side and outlives this panel, so the panel
        // lets go of it before its base class is destroyed.
        ~Panel() override { setLookAndFeel (nullptr); }

        // JUCE paints a component before its children, so everything drawn here lies beneath the
        // widgets. Colours are looked up at paint time and follow the theme selected at that
        // moment.
        void paint (juce::Graphics& g) override
        {
            auto& lf = editor.getZornaLookAndFeel();
            auto& resources = editor.getSharedUIResources();
            g.fillAll (lf.findColour (themecolours::backgroundMain));

            // The logo and the product name, as the performance page shows them.
            if (auto* logo = resources.getLogo())
            {
                // replaceColour alters the drawable itself. Working on a copy keeps the shared
                // logo white, so the next theme still finds white to replace.
                auto copy = logo->createCopy();
                copy->replaceColour (juce::Colours::white, lf.findColour (themecolours::logoImage));
                copy->drawWithin (g, { 16.0f, 8.0f, 40.0f, 40.0f }, juce::RectanglePlacement::centred, 1.0f);
            }

            g.setColour (lf.findColour (themecolours::logoText));
            g.setFont (resources.getUltraLightFont().withHeight (40.0f));
            g.drawText ("Zorna Sampler", 67, 8, 300, 40, juce::Justification::centredLeft, false);

            g.setColour (lf.findColour (themecolours::textLabelText));
            g.setFont (resources.getMenuFont().withHeight (14.0f));
            g.drawText ("Theme: " + name, panelWidth - 260, 16, 240, 20, juce::Justification::centredRight, false);

            // A menu as it opens: background, a ticked item, the highlighted item, a separator.
            juce::Graphics::ScopedSaveState state (g);
            // From here the menu is drawn in its own coordinates and clipped to 240 x 150. The
            // saved state undoes both changes when paint returns.
            g.setOrigin (300, 60);
            g.reduceClipRegion (0, 0, 240, 150);
            lf.drawPopupMenuBackground (g, 240, 150);
            // The five flags are separator, active, highlighted, ticked and has-submenu, so
            // "Extreme" shows a disabled item and "Themes" one with a submenu. Each row starts
            // where the last one ends: 4, 34, 64, 74 and 104, finishing at 134 inside the 150 high
            // menu.
            lf.drawPopupMenuItem (g, { 0, 4, 240, 30 }, false, true, false, true, false, "Normal", "Ctrl+1", nullptr, nullptr);
            lf.drawPopupMenuItem (g, { 0, 34, 240, 30 }, false, true, true, false, false, "High", "Ctrl+2", nullptr, nullptr);
            lf.drawPopupMenuItem (g, { 0, 64, 240, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
            lf.drawPopupMenuItem (g, { 0, 74, 240, 30 }, false, false, false, false, false, "Extreme", {}, nullptr, nullptr);
            lf.drawPopupMenuItem (g, { 0, 104, 240, 30 }, false, true, false, false, true, "Themes", {}, nullptr, nullptr);
        }

    private:
        ZornaEditor& editor;
        juce::String name;
        VectorTextTitle title;
        VectorTextLabel label;
        VectorTextButton button;
        VectorBackgroundTextLabel boxed;
        SimpleTextButton off, on;
        SimpleIconButton icon;
        VectorMainMenuButton menu;
        SimpleSlider slider;
        EditableLabel editable;
        ResizableAngleComponent corner;
        SampleRateComboBox rates;
        NoteComboBox notes;
        SelectorComponent selector;

        // The value controls right of the alert: knobs (plain, with a morph
        // sector and the centre mark, disabled), slope editors, a wheel, a labelled
        // bar and the two shape boxes.
        struct ValueControls
        {
            explicit ValueControls (ZornaEditor& e)
                : knob (e), morphKnob (e), disabledKnob (e), rising (e, 0), falling (e, 1), wheel (e),
                  bar (e, "Gain"), filter (e), lfo (e) {}

            VectorMorphKnob knob, morphKnob, disabledKnob;
            EnvelopeSlopeEditor rising, falling;
            VectorWheel wheel;
            VectorSlider bar;
            FilterShapeComboBox filter;
            LfoShapeComboBox lfo;
        };

        // Called from the constructor body, when valueControls already exists. It gives the
        // controls sample values and states first, then places them.
        void addValueControls()
        {
            auto& v = *valueControls;
            v.knob.setValue (0.3, false);
            v.morphKnob.setValueAndMorph (0.6, 0.25);
            v.morphKnob.showCentreMark();
            v.disabledKnob.setValue (0.5, false);
            v.disabledKnob.setEnabled (false);
            v.rising.setValueAndMorph (0.3, 0.3);
            v.falling.setValue (0.7, false);
            v.wheel.setValue (0.7, false);
            v.bar.setValue (0.62, false);
            v.filter.setSelectedIndex (1);
            v.lfo.setSelectedIndex (0);

            // Coordinates are the panel's, not relative to a group. The three knobs are 56 wide
            // with gaps of 6 (900, 962, 1024), and the slope editors end at 1086 + 54 = 1140, 20
            // short of the panel's edge.
            const std::pair<juce::Component*, juce::Rectangle<int>> places[] = {
                { &v.knob, { 900, 80, 56, 56 } },      { &v.morphKnob, { 962, 80, 56, 56 } },
                { &v.disabledKnob, { 1024, 80, 56, 56 } }, { &v.rising, { 1086, 80, 54, 40 } },
                { &v.falling, { 1086, 126, 54, 40 } },  { &v.wheel, { 900, 145, 24, 90 } },
                { &v.bar, { 935, 145, 140, 40 } },     { &v.filter, { 935, 192, 140, 22 } },
                { &v.lfo, { 935, 218, 140, 22 } },
            };

            for (const auto& [c, bounds] : places)
            {
                addAndMakeVisible (c);
                c->setBounds (bounds);
            }
        }

        // The initialiser reads the editor reference, which must therefore stay declared above it.
        // Being the last member, it is destroyed first, while the panel its controls were added to
        // still exists.
        std::unique_ptr<ValueControls> valueControls { std::make_unique<ValueControls> (editor) };
    };

    /** A question alert as the editor shows it, painted into the panel's right side. */
    void paintAlert (juce::Graphics& g, Zorna& processor)
    {
        // The alert is neither shown nor run modally: it is built, painted once and destroyed, so
        // the button return values 1 and 2 go unused.
        juce::AlertWindow alert ("Varnex Zorna - Reset Program", "Reset the current program?\nIts zones are removed.",
                                 juce::MessageBoxIconType::QuestionIcon);
        // Set before the buttons are added, because AlertWindow asks its look and feel for their
        // sizes.
        alert.setLookAndFeel (processor.getLookAndFeel());
        alert.addButton ("OK", 1);
        alert.addButton ("Cancel", 2);
        // Adding a button makes AlertWindow lay itself out and pick its own size, so the fixed
        // size has to come afterwards.
        alert.setSize (320, 190);

        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (560, 100);
        g.reduceClipRegion (alert.getLocalBounds());
        alert.paintEntireComponent (g, true);
        alert.setLookAndFeel (nullptr);
    }

    // The caller selects the theme first; themeName is just the caption. A new panel per call
    // means that colours a widget picks up while being built also come from the current theme. The
    // alert is painted second, over the finished panel.
    juce::Image paintTheme (Zorna& processor, ZornaEditor& editor, const juce::String& themeName)
    {
        Panel panel (editor, themeName);
        juce::Image image (juce::Image::ARGB, panelWidth, panelHeight, true);
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
        paintAlert (g, processor);
        return image;
    }
}

int main (int argc, char* argv[])
{
    // The default theme folder is compiled in through the macro; --themes replaces it.
    juce::File out, themesSource { ZORNA_GALLERY_THEMES };

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        // An option given last, without a value, fails the i + 1 < argc test and ends in the usage
        // message. A relative path is resolved against the working directory, and an absolute one
        // is taken as it is.
        if (arg == "--out" && i + 1 < argc)
            out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--themes" && i + 1 < argc)
            themesSource = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else
        {
            std::cerr << "Usage: zorna_widget_gallery --out FILE.png [--themes FOLDER]\n";
            return 2;
        }
    }

    // --out is required. Wrong usage returns 2, while failures of the run itself return 1.
    if (out == juce::File())
    {
        std::cerr << "Usage: zorna_widget_gallery --out FILE.png [--themes FOLDER]\n";
        return 2;
    }

    // Made before JUCE starts and outside the block below, so it outlives the processor and the
    // editor.
    const PrivateHome home ("zorna-gallery");

    if (! home.isValid())
        return 1;

    int result = 0;

    {
        // First in the block and so destroyed last, after the editor, the processor and the images
        // that need JUCE running.
        juce::ScopedJuceInitialiser_GUI juceInit;

        const auto themes = home.getFolder().getChildFile ("Documents/Varnex/Zorna/Themes");
        themes.createDirectory();

        // The copies are in place before the processor is constructed, so it can find them
        // whenever it looks. Subfolders are not searched.
        for (const auto& file : themesSource.findChildFiles (juce::File::findFiles, false, "*.xml"))
            file.copyFileTo (themes.getChildFile (file.getFileName()));

        Zorna processor;
        ZornaEditor editor (processor, ZornaEditor::OwnerOnly{});

        juce::StringArray names { "Default" };
        names.addArray (processor.getLookAndFeel()->getThemeNames());
        // The first of equal names stays, compared with case: Default, Dark, Default becomes
        // Default, Dark.
        names.removeDuplicates (false);   // the "Default" file holds the built-in colours

        // The list holds at least "Default", so the height is not zero; three themes give 3 x 330
        // = 990.
        juce::Image sheet (juce::Image::ARGB, panelWidth, panelHeight * names.size(), true);

        {
            // The inner block ends this graphics context before the sheet is encoded.
            juce::Graphics g (sheet);

            for (int i = 0; i < names.size(); ++i)
            {
                // "Default" has no file: the built-in colours.
                processor.getLookAndFeel()->selectTheme (names[i]);
                // The theme must already be selected here, since painting reads the current
                // colours. Row i starts at 330 x i, so the third theme lands at y = 660.
                g.drawImageAt (paintTheme (processor, editor, names[i]), 0, panelHeight * i);
            }
        }

        out.getParentDirectory().createDirectory();
        // FileOutputStream appends to an existing file, so an old PNG left in place would stay at
        // the front.
        out.deleteFile();
        juce::FileOutputStream stream (out);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (sheet, stream))
        {
            std::cerr << "Cannot write " << out.getFullPathName() << "\n";
            result = 1;
        }
    }

    return result;
}
