#pragma once

/*  The look-and-feel every window of the instrument draws with: the colours of the
    selected theme, the embedded fonts at the interface scale, and the drawing of
    JUCE's standard controls (menus, alert windows, combo boxes, linear sliders, the
    file browser, table headers, button backgrounds, resizers).

    The processor owns one and selects the stored theme on it; it outlives every
    component that draws through it. Message thread only. The theme list is read
    once, when the object is made; themes are only ever read, never written.
*/

#include <juce_gui_basics/juce_gui_basics.h>
#include "widgets/lookandfeel/ThemeColours.h"

class Zorna;

class ZornaLookAndFeel : public juce::LookAndFeel_V3
{
public:
    explicit ZornaLookAndFeel (Zorna& processor);
    ~ZornaLookAndFeel() override;

    /** Opens the named theme from the list and sets every colour of the table from
        it, a key the file lacks keeping its default. A name not in the list, or
        whose file has gone, keeps the theme in use (the log says why) and leaves
        the stored choice alone; but defaultThemeName without a file of its own
        gives every colour its default. A file too large, with too many keys or not
        plain XML (propertiesxml::readFile) is refused with a log line and gives
        every colour its default. Then the open editor repaints. */
    void selectTheme (const juce::String& name);

    /** The theme of the built-in colours, which can always be selected: from its
        file when the Themes folder has one (the install puts it there), else
        without one. */
    static constexpr const char* defaultThemeName = "Default";

    /** The themes: "*.xml" files of the Themes folder, sorted by code point. */
    juce::StringArray getThemeNames() const { return themeNames; }

    /** The themes a user can choose: the theme list, with defaultThemeName in
        its sorted place when no file gives it. */
    juce::StringArray getSelectableThemeNames() const;
    juce::String getCurrentThemeName() const { return currentThemeName; }

    /** The scaled font height (s x 1.05 + 0.25) x n of the interface scale s. */
    float getScaledFontHeight (float n) const;

    /** The interface scale the drawing uses (the processor's, 0.6 .. 2.0). */
    float getInterfaceScale() const;

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File&, const juce::String& filename,
                             juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
    juce::Button* createFileBrowserGoUpButton() override;
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox, juce::Button* goUpButton) override;

    /** The file dialog's title in the theme's "file-preview-title" colour, the text
        colour that goes with the dialog's "file-preview-background". */
    juce::AttributedString createFileChooserHeaderText (const juce::String& title,
                                                        const juce::String& instructions) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void preparePopupMenuWindow (juce::Component&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    /** As wide as drawPopupMenuItem needs the row for the text it is given (the
        item's text, or its text, three spaces and its shortcut), in the font it
        draws with; as tall as the framework's. */
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getDefaultMenuBarHeight() override;
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle,
                                     juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle,
                                juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;

    void drawStretchableLayoutResizerBar (juce::Graphics&, int w, int h, bool isVerticalBar,
                                          bool isMouseOver, bool isMouseDragging) override;

private:
    /** Where a pop-up item's row draws its icon or tick, its text and shortcut,
        and a sub-menu's arrow. */
    struct PopupItemColumns
    {
        juce::Rectangle<int> icon, text, arrow;
    };

    PopupItemColumns getPopupItemColumns (juce::Rectangle<int> row);

    /** The menu font, no taller than a row of that height takes. */
    juce::Font getPopupItemFont (int rowHeight);

    void applyColourTable();

    Zorna& processor;
    juce::File themesFolder;
    juce::StringArray themeNames;
    juce::Array<juce::File> themeFiles;       // parallel to themeNames
    std::unique_ptr<juce::PropertiesFile> currentThemeFile;
    juce::String currentThemeName;

    JUCE_DECLARE_NON_COPYABLE (ZornaLookAndFeel)
};
