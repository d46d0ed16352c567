/*
 * Lists the theme files of one folder at construction, turns the selected one into colours
 * registered under ids, and draws the interface's controls with them. selectTheme is the pivot: it
 * finds and reads the file, has applyColourTable set the ids, stores the name and refreshes the
 * editor. The constructor sets no colours itself, so a selection has to run before the table's
 * colours are in place. Drawing code then looks colours up by id, often through the component so
 * that its own overrides count. Fonts come from the processor's shared resources, mostly sized by
 * the interface scale. Popup menu items are measured and drawn through the same column and font
 * helpers, so a change to either helper affects both.
 */
#include "widgets/lookandfeel/ZornaLookAndFeel.h"
#include "processor/Zorna.h"
#include "engine/log/ActivityLog.h"
#include "files/PropertiesXml.h"
#include "widgets/combos/MenuCoverRepaint.h"

#include <cmath>

using namespace juce;

namespace
{
    void logTheme (const String& text)
    {
        // The message is already built by the caller, so switching logging off saves the writing
        // but not the string work.
        if (isLoggingEnabled())
            writeLogLine ("Zorna> Theme: " + text);
    }

    /** The theme files of a folder, by name, sorted by code point. ".xml" in any case
        counts: theme files come from Windows machines as often as not. */
    void listThemes (const File& folder, StringArray& names, Array<File>& files)
    {
        // An unset or unreachable folder leaves both arrays as they were, which gives an empty
        // theme list rather than an error.
        if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
            return;

        // Files are collected first and split into names and paths after sorting, so one sort
        // orders both output arrays.
        Array<File> found;

        for (const auto& entry : RangedDirectoryIterator (folder, false, "*", File::findFiles))
            if (entry.getFile().getFileExtension().equalsIgnoreCase (".xml"))
                found.add (entry.getFile());

        // The comparison is case-sensitive, so "Zebra" comes before "apple".
        // getSelectableThemeNames relies on this same order when it inserts a name.
        std::sort (found.begin(), found.end(), [] (const File& a, const File& b)
        {
            return a.getFileNameWithoutExtension().compare (b.getFileNameWithoutExtension()) < 0;
        });

        // The two arrays stay parallel: selectTheme takes an index found in the names and uses it
        // in the files. Anything added to or removed from one must be matched in the other.
        for (const auto& file : found)
        {
            names.add (file.getFileNameWithoutExtension());
            files.add (file);
        }
    }

    /** Saturation scaled by 1.3 with the focus, else 0.9, then contrasting by 0.2
        when pressed or 0.1 under the mouse. */
    Colour createBaseColour (Colour colour, bool focused, bool mouseOver, bool pressed)
    {
        auto base = colour.withMultipliedSaturation (focused ? 1.3f : 0.9f);

        // Pressed is tested before mouse-over because a pressed control is normally under the
        // mouse too; the stronger contrast has to win.
        if (pressed)
            return base.contrasting (0.2f);

        if (mouseOver)
            return base.contrasting (0.1f);

        return base;
    }

    /** The pixels between an alert's icon and its text. */
    constexpr float alertIconGap = 8.0f;

    // Track and thumb both take their size from here, which keeps the track's thickness in
    // proportion to the thumb that runs along it.
    float getThumbRadius (LookAndFeel& lf, Slider& slider)
    {
        return (float) lf.getSliderThumbRadius (slider) - 2.0f;
    }

    // Styles not named here are laid out as vertical by the track drawing.
    bool isHorizontalStyle (Slider::SliderStyle style)
    {
        return style == Slider::LinearHorizontal || style == Slider::LinearBar
            || style == Slider::TwoValueHorizontal || style == Slider::ThreeValueHorizontal;
    }
}

//==============================================================================
ZornaLookAndFeel::ZornaLookAndFeel (Zorna& p)
    : processor (p),
      themesFolder (p.getThemesDirectory())
{
    // The folder is listed once, here. A later selection checks again that the file still exists,
    // but does not look for new ones.
    listThemes (themesFolder, themeNames, themeFiles);
}

ZornaLookAndFeel::~ZornaLookAndFeel() = default;

float ZornaLookAndFeel::getInterfaceScale() const
{
    return processor.getShownGuiScale();
}

float ZornaLookAndFeel::getScaledFontHeight (float n) const
{
    // The bracket in single precision, the product in double, stored as a float.
    const float factor = getInterfaceScale() * 1.05f + 0.25f;
    return (float) ((double) factor * (double) n);
}

//==============================================================================
StringArray ZornaLookAndFeel::getSelectableThemeNames() const
{
    // Works on a copy: the member must keep matching the file array index by index, and the
    // default theme may have no file.
    auto names = themeNames;

    if (! names.contains (defaultThemeName))
    {
        int place = 0;

        // Stops at the first name that sorts after the default one, so the insertion keeps the
        // list sorted. If there is none, place equals the size and the name is appended.
        while (place < names.size() && names[place].compare (defaultThemeName) < 0)
            ++place;

        names.insert (place, defaultThemeName);
    }

    return names;
}

// Switches to the named theme if it can be found. When it cannot, the current file and name stay
// untouched, so the colours set below are those of the theme already in use.
void ZornaLookAndFeel::selectTheme (const String& name)
{
    // The index is -1 for an unknown name. The match is case-sensitive, and of two files with the
    // same base name, such as one ending in .xml and one in .XML, the first in the list is taken.
    const int index = themeNames.indexOf (name);

    // A file carrying the default theme's name takes precedence over the built-in colours. This
    // branch is reached when no such file was listed, or when it has since gone.
    if (name == defaultThemeName && (index < 0 || ! themeFiles[index].existsAsFile()))
    {
        // The way back to the built-in colours needs no file.
        logTheme ("Using the built-in colours of theme '" + name + "'...");
        // With no properties held, applyColourTable takes the default text of each row.
        currentThemeFile.reset();
        currentThemeName = name;
    }
    else if (index < 0)
    {
        logTheme ("Selected theme '" + name + "' does not have a corresponding theme file in "
                  + themesFolder.getFullPathName() + "...");
    }
    else
    {
        const auto file = themeFiles[index];

        // The list dates from construction, so the file may have been deleted or its drive removed
        // in the meantime.
        if (file.existsAsFile())
        {
            logTheme ("Parsing theme file " + file.getFullPathName() + "...");

            // Read here, not by the framework's properties file: its parser and its
            // key store must never see a damaged or oversized theme.
            StringPairArray values (false);
            const auto read = propertiesxml::readFile (file, values);

            // A refusal is logged but does not end the selection. The theme still becomes current
            // with whatever keys the array holds, and rows without a key use their defaults.
            if (read.failed())
                logTheme ("Theme file " + file.getFullPathName() + " refused: " + read.getErrorMessage() + "...");

            PropertiesFile::Options options;
            options.applicationName = "Zorna";
            options.commonToAllUsers = false;
            // Keys are matched with their case, as in the array the file was read into, so "Text"
            // and "text" count as two different keys.
            options.ignoreCaseOfKeyNames = false;
            options.storageFormat = PropertiesFile::storeAsXML;
            options.doNotSave = true;   // the user's file is only ever read
            // A negative delay means that changing a value starts no timed save.
            options.millisecondsBeforeSaving = -1;

            // A properties file of no file on disk: it holds the keys read above.
            currentThemeFile = std::make_unique<PropertiesFile> (File(), options);
            // The whole key set is put in place directly instead of value by value through the
            // properties file.
            currentThemeFile->getAllProperties() = values;
            // Set together with the properties, so that name and colours describe the same theme.
            // The comparison further down takes this name as the sign of success.
            currentThemeName = name;

            // An empty theme counts as a successful selection: its name is stored, and the rows
            // fall back to their defaults.
            if (currentThemeFile->getAllProperties().size() == 0)
                logTheme ("Theme file " + file.getFullPathName() + " holds no colours, using the defaults...");
        }
        else
        {
            logTheme ("Selected theme file " + file.getFullPathName() + " does not exists...");
        }
    }

    // Runs after a failed selection as well. When no theme was ever chosen, this is what gives the
    // ids their default colours.
    applyColourTable();

    // Only a successful selection is stored: a failed one (a theme folder that is
    // briefly unreachable at start-up, say) must not erase the user's choice.
    if (currentThemeName == name)
        processor.setGuiTheme (name);

    // Comes last, so that the colours are set and the name is stored before the refresh begins.
    processor.refreshEditorLookAndFeel();
}

// Sets the table's ids from the current theme, or from the default texts when no properties are
// held. It overwrites earlier values, so nothing of the previous theme is left on these ids.
void ZornaLookAndFeel::applyColourTable()
{
    for (const auto& row : themecolours::getRows())
    {
        // The default stands in for a missing key only. A key that is present with an empty text
        // is passed on as empty and parses to 0.
        const String text = currentThemeFile != nullptr ? currentThemeFile->getValue (row.key, row.defaultText)
                                                        : String (row.defaultText);
        setColour (row.colourId, themecolours::finishColour (row, text));
    }

    // Set after the rows, so that an id appearing in both lists ends with its fixed colour.
    for (const auto& fixed : themecolours::getFixedColours())
        setColour (fixed.colourId, Colour (fixed.argb));
}

//==============================================================================
void ZornaLookAndFeel::drawButtonBackground (Graphics& g, Button& button, const Colour& backgroundColour,
                                             bool isMouseOverButton, bool isButtonDown)
{
    // Focus on a child counts as focus on the button. Alpha is multiplied, not replaced: an opaque
    // colour becomes 0.9 when enabled and 0.5 when disabled, while one that is half transparent
    // becomes 0.45 or 0.25.
    auto base = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                                .withMultipliedAlpha (button.isEnabled() ? 0.9f : 0.5f);

    if (isButtonDown)
        base = base.contrasting (0.2f);
    else if (isMouseOverButton)
        base = base.contrasting (0.1f);

    // The outline is inset by half a pixel on each side so that its one-pixel stroke covers whole
    // pixels. A button 100 wide gets a path from 0.5 to 99.5, and the stroke reaches from 0 to
    // 100.
    const float w = (float) button.getWidth() - 1.0f;
    const float h = (float) button.getHeight() - 1.0f;

    // Leaves before a tiny button can give an empty path or a division by zero in the highlight's
    // scaling below.
    if (w <= 0.0f || h <= 0.0f)
        return;

    // A corner is rounded only when neither of the two sides meeting there is connected. A button
    // connected on its left has both left corners square, so it joins its neighbour without a
    // notch.
    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();

    Path outline;
    outline.addRoundedRectangle (0.5f, 0.5f, w, h, 4.0f, 4.0f,
                                 ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));

    g.setColour (base);
    g.fillPath (outline);

    // Both strokes follow the fill's alpha and therefore fade with a disabled button. From an
    // enabled opaque colour the dark line gets 0.4 * 0.9 = 0.36.
    const float alpha = base.getFloatAlpha();
    const float brightness = base.getBrightness();

    // Squaring the brightness keeps the highlight faint on dark buttons: at alpha 0.9, brightness
    // 1 gives 0.36 but brightness 0.5 gives just 0.09.
    g.setColour (Colours::white.withAlpha (0.4f * alpha * brightness * brightness));
    // The shift and the scaling bring the light line inside the dark one at the top and the
    // bottom. With h = 20 the factor is 0.92, so the top edge moves from 0.5 to 1.38 and the
    // bottom edge from 20.5 to 19.78.
    g.strokePath (outline, PathStrokeType (1.0f),
                  AffineTransform::translation (0.0f, 1.0f).scaled (1.0f, (h - 1.6f) / h));

    // Drawn after the highlight, so the dark edge stays on top where the two overlap, as along the
    // sides.
    g.setColour (Colours::black.withAlpha (0.4f * alpha));
    g.strokePath (outline, PathStrokeType (1.0f));
}

Font ZornaLookAndFeel::getTextButtonFont (TextButton&, int buttonHeight)
{
    return processor.getSharedUIResources().getLabelFont().withHeight ((float) buttonHeight * 0.66f);
}

//==============================================================================
void ZornaLookAndFeel::drawFileBrowserRow (Graphics& g, int width, int height, const File&, const String& filename,
                                           Image* icon, const String& fileSizeDescription,
                                           const String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                                           int, DirectoryContentsDisplayComponent& list)
{
    // The list interface is not itself a component, so a cast is needed to reach colours set on
    // the list. If it fails, this look-and-feel's own colours are used.
    auto* listComponent = dynamic_cast<Component*> (&list);
    auto colourFor = [this, listComponent] (int id)
    {
        return listComponent != nullptr ? listComponent->findColour (id) : findColour (id);
    };

    auto font = getPopupMenuFont();

    if (isItemSelected)
        g.fillAll (colourFor (DirectoryContentsDisplayComponent::highlightColourId));

    g.setColour (Colours::black);
    // The icon column ends at x = 30, and the file name starts at 32 in both layouts below.
    const Rectangle<int> iconArea (2, 2, 28, height - 4);

    if (icon != nullptr && icon->isValid())
    {
        // Large icons are shrunk to the area, while small ones keep their size and are centred.
        g.drawImageWithin (*icon, iconArea.getX(), iconArea.getY(), iconArea.getWidth(), iconArea.getHeight(),
                           RectanglePlacement::centred | RectanglePlacement::onlyReduceInSize, false);
    }
    else if (auto* d = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
    {
        d->drawWithin (g, iconArea.toFloat(), RectanglePlacement::centred | RectanglePlacement::onlyReduceInSize, 1.0f);
    }

    g.setColour (colourFor (DirectoryContentsDisplayComponent::textColourId));
    g.setFont (font.withHeight ((float) height * 0.7f));

    // Size and time are shown only for files in rows wider than 450. At width 500 the name runs
    // from 32 to 350, the size from 350 to 392 and the time from 400 to 492, which leaves 8 pixels
    // after each of the last two.
    if (width > 450 && ! isDirectory)
    {
        const int sizeX = roundToInt ((float) width * 0.7f);
        const int dateX = roundToInt ((float) width * 0.8f);

        g.drawFittedText (filename, 32, 0, sizeX - 32, height, Justification::centredLeft, 1);

        g.setFont (font.withHeight ((float) height * 0.5f));
        g.setColour (Colours::darkgrey);
        g.drawFittedText (fileSizeDescription, sizeX, 0, dateX - sizeX - 8, height, Justification::centredRight, 1);
        g.drawFittedText (fileTimeDescription, dateX, 0, width - 8 - dateX, height, Justification::centredRight, 1);
    }
    else
    {
        g.drawFittedText (filename, 32, 0, width - 32, height, Justification::centredLeft, 1);
    }
}

// Returns a new button that the file browser takes over and deletes.
Button* ZornaLookAndFeel::createFileBrowserGoUpButton()
{
    auto* goUpButton = new DrawableButton ("up", DrawableButton::ImageOnButtonBackground);

    Path arrowPath;
    // The line runs from bottom to top, so the arrow points up. The units are arbitrary, because
    // the button scales its image to fit.
    arrowPath.addArrow ({ 50.0f, 100.0f, 50.0f, 0.0f }, 40.0f, 100.0f, 50.0f);

    DrawablePath arrowImage;
    // The colour is fixed when the button is made; a theme selected later does not recolour an
    // existing arrow.
    arrowImage.setFill (findColour (TextButton::textColourOnId));
    arrowImage.setPath (arrowPath);

    // The button keeps its own copy of the drawable, so the local one may go out of scope.
    goUpButton->setImages (&arrowImage);
    return goUpButton;
}

// Places whichever parts are present: the preview takes its share of the width first, then the
// list and the name box use what remains in w.
void ZornaLookAndFeel::layoutFileBrowserComponent (FileBrowserComponent& browser,
                                                   DirectoryContentsDisplayComponent* list,
                                                   FilePreviewComponent* preview, ComboBox* pathBox,
                                                   TextEditor* fileNameBox, Button* goUpButton)
{
    const int W = browser.getWidth(), H = browser.getHeight();
    int w = W - 16;

    if (preview != nullptr)
    {
        // For a browser 616 wide, w is 600 and the preview gets 200, from 408 to 608. The list is
        // then left with 396 and ends at 404, four pixels before the preview.
        const int pw = w / 3;
        preview->setBounds (8 + w - pw, 26, pw, H - 26);
        w -= pw + 4;
    }

    if (goUpButton != nullptr)
        goUpButton->setBounds (8, 4, 50, 22);

    // The path box starts six pixels after the button and ends eight before the right edge, above
    // the preview too, since it uses W and not the reduced w.
    if (pathBox != nullptr)
        pathBox->setBounds (64, 4, W - 72, 22);

    int y = 30;

    if (auto* listAsComp = dynamic_cast<Component*> (list))
    {
        // Save mode keeps room for the name box. With H = 400 the list runs from 30 to 370, and
        // the box goes from 374 to 396.
        listAsComp->setBounds (8, 30, w, browser.isSaveMode() ? H - 60 : H - 30);
        y = listAsComp->getBottom() + 4;
    }

    if (fileNameBox != nullptr)
    {
        // The box leaves 50 pixels free on its left and ends at the list's right edge.
        if (browser.isSaveMode())
            fileNameBox->setBounds (58, y, w - 50, 22);
        else
            fileNameBox->setVisible (false);
    }

    // A full contrast gives black or white, whichever stands out against the window background. It
    // is set on the labels here, so it is worked out again at each layout.
    const auto labelColour = findColour (ResizableWindow::backgroundColourId).contrasting (1.0f);

    for (auto* child : browser.getChildren())
        if (auto* label = dynamic_cast<Label*> (child))
            label->setColour (Label::textColourId, labelColour);
}

AttributedString ZornaLookAndFeel::createFileChooserHeaderText (const String& title, const String& instructions)
{
    // The framework asks the look-and-feel, not the dialog, for this text, so the
    // colour the chooser sets on its dialog never reaches it; and the framework's
    // own title colour contrasts with the main background rather than with the
    // dialog's (black on a dark dialog under a light theme).
    AttributedString s;
    s.setJustification (Justification::centred);

    const auto colour = findColour (themecolours::filePreviewTitle);
    s.append (title + "\n\n", Font (17.0f, Font::bold), colour);
    s.append (instructions, Font (14.0f), colour);
    return s;
}

//==============================================================================
void ZornaLookAndFeel::drawAlertBox (Graphics& g, AlertWindow& alert, const Rectangle<int>& textArea,
                                     TextLayout& textLayout)
{
    g.fillAll (alert.findColour (AlertWindow::backgroundColourId));

    // The icon follows the dialog's height up to 130; a dialog 100 high gives 120.
    int iconSize = jmin (alert.getHeight() + 20, 130);

    // Extra components or more than two buttons need space below the text, so the icon is also
    // tied to the text's height to keep it from reaching down over them.
    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        iconSize = jmin (iconSize, textArea.getHeight() + 50);

    // Stays 0 without an icon, and the text then uses the whole text area.
    int iconSpace = 0;
    const auto iconType = alert.getAlertType();

    if (iconType != MessageBoxIconType::NoIcon)
    {
        // The integer division by -10 pushes the shape out over the top left corner: a size of 130
        // gives a square from -13 to 117, whose outer part is clipped by the window.
        const Rectangle<float> iconRect ((float) (iconSize / -10), (float) (iconSize / -10),
                                         (float) iconSize, (float) iconSize);
        Path icon;
        juce_wchar glyph;
        int colourId;

        if (iconType == MessageBoxIconType::WarningIcon)
        {
            colourId = themecolours::alertWarning;
            glyph = 0xf12a;
            Path triangle;
            triangle.addTriangle (iconRect.getX() + iconRect.getWidth() * 0.5f, iconRect.getY(),
                                  iconRect.getRight(), iconRect.getBottom(),
                                  iconRect.getX(), iconRect.getBottom());
            icon = triangle.createPathWithRoundedCorners (5.0f);
        }
        else
        {
            // Any type other than a warning or an information box is drawn as a question.
            colourId = iconType == MessageBoxIconType::InfoIcon ? themecolours::alertInfo : themecolours::alertQuestion;
            glyph = iconType == MessageBoxIconType::InfoIcon ? 0xf129 : 0xf128;
            icon.addEllipse (iconRect);
        }

        GlyphArrangement glyphs;
        glyphs.addFittedText (processor.getSharedUIResources().getIconFont().withHeight ((float) iconSize * 0.75f),
                              String::charToString (glyph), iconRect.getX(), iconRect.getY(),
                              iconRect.getWidth(), iconRect.getHeight(), Justification::centred, 1);
        // Appends the glyph's outline to the shape already in the path. Both have to be in one
        // path for the cut-out below to work.
        glyphs.createPath (icon);

        // Even-odd: the glyph is cut out of the shape.
        icon.setUsingNonZeroWinding (false);
        iconSpace = 80;

        // The framework lays the text out this far right of the text area's edge
        // at every scale: the icon, which reaches out over the window's corner,
        // grows with the scale only as far as leaves a gap before the title.
        const float textLeft = (float) (textArea.getX() + iconSpace);
        // Scaling is about the origin, so the icon's right edge moves in proportion. With the text
        // area at x = 20 the text starts at 100; an icon reaching to 117 is then limited to (100 -
        // 8) / 117, about 0.79, and ends at 92.
        const float iconScale = jmin (getInterfaceScale(), (textLeft - alertIconGap) / iconRect.getRight());
        icon.applyTransform (AffineTransform::scale (iconScale));

        g.setColour (alert.findColour (colourId));
        g.fillPath (icon);
    }

    g.setColour (alert.findColour (AlertWindow::textColourId));
    textLayout.draw (g, Rectangle<int> (textArea.getX() + iconSpace, textArea.getY(),
                                        textArea.getWidth() - iconSpace, textArea.getHeight()).toFloat());

    // The frame is drawn last so that the icon, which touches the window's edges, does not cover
    // it.
    g.setColour (alert.findColour (AlertWindow::outlineColourId));
    g.drawRect (0, 0, alert.getWidth(), alert.getHeight(), 1);
}

int ZornaLookAndFeel::getAlertWindowButtonHeight()
{
    // The fraction is cut off, not rounded: a scale of 1.25 gives 45, and 0.7 gives 25.
    return (int) (36.0f * getInterfaceScale());
}

Font ZornaLookAndFeel::getAlertWindowTitleFont()
{
    auto font = getAlertWindowMessageFont();
    // Derived from the message font, so the title keeps its ratio to the text at any interface
    // scale.
    return font.withHeight (font.getHeight() * 1.1f).boldened();
}

Font ZornaLookAndFeel::getAlertWindowMessageFont()
{
    return processor.getSharedUIResources().getLabelFont().withHeight (getScaledFontHeight (16.0f));
}

Font ZornaLookAndFeel::getAlertWindowFont()
{
    return processor.getSharedUIResources().getLabelFont().withHeight (getScaledFontHeight (14.0f));
}

//==============================================================================
void ZornaLookAndFeel::preparePopupMenuWindow (Component& menuWindow)
{
    menucoverrepaint::repaintBeneathWhenGone (menuWindow);
}

void ZornaLookAndFeel::drawPopupMenuBackground (Graphics& g, int, int)
{
    g.fillAll (findColour (PopupMenu::backgroundColourId));
}

ZornaLookAndFeel::PopupItemColumns ZornaLookAndFeel::getPopupItemColumns (Rectangle<int> row)
{
    // The shortcut shares the text's row; the strip a sub-menu's arrow takes is
    // kept free in every item, so shortcuts end where arrows begin, clear of the
    // menu's edge.
    PopupItemColumns columns;
    // In a row of 200 by 22 the inner area is 198 by 20. The icon takes 20 * 5 / 4 = 25, an arrow
    // column of 9 and the gap of 3 come off the right, and 161 remain for the text.
    auto r = row.reduced (1);
    // The limits matter for rows narrower than their columns: a column then takes what is left,
    // and the text may end up with no width.
    columns.icon = r.removeFromLeft (jmin (r.getWidth(), r.getHeight() * 5 / 4));
    columns.arrow = r.removeFromRight (jmin ((int) (0.6f * getPopupMenuFont().getAscent()), r.getWidth()));
    r.removeFromRight (3);
    columns.text = r;
    return columns;
}

Font ZornaLookAndFeel::getPopupItemFont (int rowHeight)
{
    auto font = getPopupMenuFont();
    // A line needs about 1.3 times its font height. At scale 1 the menu font is 20.8 high and the
    // ideal row is 27.04, rounded to 27; 27 / 1.3 is 20.77, so the font is reduced very slightly.
    // A forced row of 20 gives 15.4.
    const float maxFontHeight = (float) rowHeight / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    return font;
}

void ZornaLookAndFeel::getIdealPopupMenuItemSize (const String& text, bool isSeparator, int standardMenuItemHeight,
                                                  int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // Separators keep the framework's measure, as they have neither text nor columns.
        LookAndFeel_V3::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
        return;
    }

    // A standard height given by the menu wins over the font. The height is settled first because
    // the item's font, and with it the text width, depends on it.
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight
                                             : roundToInt (getPopupMenuFont().getHeight() * 1.3f);

    // The text comes as the item's text, three spaces and its shortcut: its width
    // in the item's font keeps the spaces at least between the two, the shortcut
    // being drawn a little narrower. The other columns take the same width in any
    // row wide enough for them.
    const auto textWidth = (int) std::ceil (getPopupItemFont (idealHeight).getStringWidthFloat (text));
    const Rectangle<int> wideRow (0, 0, 10000, idealHeight);
    // The difference is what border, icon, arrow and gap take together. At a height of 27 that is
    // 2 + 31 + 3 plus the arrow column, so a text of 100 needs 136 plus the arrow. The drawing
    // code splits the row the same way and gets the 100 back.
    idealWidth = textWidth + wideRow.getWidth() - getPopupItemColumns (wideRow).text.getWidth();
}

void ZornaLookAndFeel::drawPopupMenuItem (Graphics& g, const Rectangle<int>& area, bool isSeparator, bool isActive,
                                          bool isHighlighted, bool isTicked, bool hasSubMenu, const String& text,
                                          const String& shortcutKeyText, const Drawable* icon,
                                          const Colour* textColourToUse)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Puts the dark and the light line either side of the middle: a separator 10 high has them
        // at y = 4 and y = 5.
        r.removeFromTop (r.getHeight() / 2 - 1);

        g.setColour (Colour (0x33000000));
        g.fillRect (r.removeFromTop (1));
        g.setColour (Colour (0x66ffffff));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto textColour = findColour (PopupMenu::textColourId);

    // A colour given for the item replaces the theme's, but a highlighted item ignores it and uses
    // the highlighted text colour.
    if (textColourToUse != nullptr)
        textColour = *textColourToUse;

    const auto r = area.reduced (1);

    if (isHighlighted)
    {
        // The gradient is measured from y = 0, so it spans the item when the area starts at the
        // top of the drawing context.
        g.setGradientFill (ColourGradient::vertical (findColour (themecolours::popupMenuGradientTop), 0.0f,
                                                     findColour (themecolours::popupMenuGradientBottom),
                                                     (float) r.getHeight()));
        g.fillRect (r);

        // A one-pixel frame in the theme's outline colour marks the item's edges.
        g.setColour (findColour (themecolours::popupMenuGradientOutline));
        g.drawRect (r, 1);

        g.setColour (findColour (PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (textColour);
    }

    // Has to follow the choice of colour, since setting a colour would undo the opacity. No later
    // step here sets one, so tick, arrow, text and shortcut are dimmed alike.
    if (! isActive)
        g.setOpacity (0.3f);

    const auto font = getPopupItemFont (area.getHeight());
    g.setFont (font);

    const auto columns = getPopupItemColumns (area);
    const auto iconArea = columns.icon.reduced (1).toFloat();

    // Icon and tick share one column and the icon wins, so a ticked item that has an icon shows no
    // tick.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, RectanglePlacement::centred | RectanglePlacement::onlyIncreaseInSize, 1.0f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea, true));
    }

    if (hasSubMenu)
    {
        // Uses the same measure as the arrow column, from the menu font before any reduction to
        // the row. With an ascent of 15 the column is 9 wide and the arrow 9 high but only 5.4
        // wide, so it fits with room to spare.
        const float arrowH = 0.6f * getPopupMenuFont().getAscent();
        const float x = (float) columns.arrow.getX();
        const float cy = (float) r.getCentreY();

        Path arrow;
        arrow.addTriangle (x, cy - arrowH * 0.5f, x, cy + arrowH * 0.5f, x + arrowH * 0.6f, cy);
        g.fillPath (arrow);
    }

    // Text and shortcut are drawn into the same rectangle from opposite ends; the ideal width is
    // what keeps them apart.
    g.drawFittedText (text, columns.text, Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (font.withHorizontalScale (0.95f));
        // Ends in an ellipsis when the menu is too narrow for the whole shortcut.
        g.drawText (shortcutKeyText, columns.text, Justification::centredRight, true);
    }
}

// The combo box, label, menu bar and slider popup fonts are all built on this one, so a change of
// typeface here reaches them too.
Font ZornaLookAndFeel::getPopupMenuFont()
{
    return processor.getSharedUIResources().getMenuFont().withHeight (getScaledFontHeight (16.0f));
}

int ZornaLookAndFeel::getDefaultMenuBarHeight()
{
    return 30;
}

Font ZornaLookAndFeel::getMenuBarFont (MenuBarComponent&, int, const String&)
{
    return getPopupMenuFont();
}

//==============================================================================
void ZornaLookAndFeel::drawComboBox (Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                                     int buttonW, int buttonH, ComboBox& box)
{
    g.fillAll (box.findColour (ComboBox::backgroundColourId));

    g.setColour (box.findColour (ComboBox::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    // In a button area of 20 by 20 at the origin, the upper triangle has its tip at (10, 5) and
    // its base at y = 9, and the lower one its base at y = 11 and its tip at (10, 15). Both bases
    // run from x = 6 to 14.
    const float bx = (float) buttonX, by = (float) buttonY, bw = (float) buttonW, bh = (float) buttonH;

    Path arrows;
    arrows.addTriangle (bx + 0.5f * bw, by + 0.25f * bh, bx + 0.7f * bw, by + 0.45f * bh, bx + 0.3f * bw, by + 0.45f * bh);
    arrows.addTriangle (bx + 0.5f * bw, by + 0.75f * bh, bx + 0.7f * bw, by + 0.55f * bh, bx + 0.3f * bw, by + 0.55f * bh);

    // Being disabled fades the arrows only; the background and the frame stay as they are.
    g.setColour (box.findColour (ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.3f));
    g.fillPath (arrows);
}

Font ZornaLookAndFeel::getComboBoxFont (ComboBox& box)
{
    return getPopupMenuFont().withHeight ((float) box.getHeight() * 0.7f);
}

Label* ZornaLookAndFeel::createComboBoxTextBox (ComboBox&)
{
    // The combo box takes ownership of the label.
    return new Label (String(), String());
}

void ZornaLookAndFeel::positionComboBoxText (ComboBox& box, Label& label)
{
    // The first font looked up in the process installs the shared faces, and every
    // component on the desktop hears that the look changed: the box then makes a
    // new label, places it, and deletes this one. The font comes first, and the
    // label is placed only while it still exists.
    const Component::SafePointer<Label> safeLabel (&label);
    const auto font = getComboBoxFont (box);

    if (safeLabel == nullptr)
        return;

    // The text stops short of the arrows, whose space follows the box's height: a box of 120 by 24
    // gives a label from 1 to 100, inside a one-pixel frame.
    label.setBounds (1, 1, box.getWidth() - box.getHeight() + 3, box.getHeight() - 2);
    label.setFont (font);
}

Font ZornaLookAndFeel::getLabelFont (Label&)
{
    return getPopupMenuFont();
}

//==============================================================================
void ZornaLookAndFeel::drawLinearSlider (Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float minSliderPos, float maxSliderPos, const Slider::SliderStyle style,
                                         Slider& slider)
{
    g.fillAll (slider.findColour (Slider::backgroundColourId));

    // Bar styles have no track or thumb and are drawn below as one filled rectangle.
    if (style != Slider::LinearBar && style != Slider::LinearBarVertical)
    {
        drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const bool enabled = slider.isEnabled();
    const bool mouseOver = slider.isMouseOverOrDragging() && enabled;
    // Hovering counts as pressed here, so a bar under the mouse takes the stronger contrast of
    // 0.2.
    const bool pressed = mouseOver || slider.isMouseButtonDown();
    const auto thumb = slider.findColour (Slider::thumbColourId).withMultipliedSaturation (enabled ? 1.0f : 0.5f);

    g.setColour (createBaseColour (thumb, false, mouseOver, pressed));

    Path bar;

    // A horizontal bar fills from the left edge up to the slider position, a vertical one from the
    // position downwards.
    if (style == Slider::LinearBar)
        bar.addRectangle ((float) x, (float) y, sliderPos - (float) x, (float) height);
    else
        bar.addRectangle (Rectangle<float> ((float) x, sliderPos, (float) width, (float) height - sliderPos));

    g.fillPath (bar);

    g.setColour (slider.findColour (themecolours::sliderOutline));
    g.strokePath (bar, PathStrokeType (enabled ? 0.7f : 0.3f));
}

void ZornaLookAndFeel::drawLinearSliderBackground (Graphics& g, int x, int y, int width, int height, float, float,
                                                   float, const Slider::SliderStyle style, Slider& slider)
{
    // The track is as thick as the thumb's radius and reaches half of it past both ends. With r =
    // 6, x = 10 and a width of 100 it runs from 7 to 113, so the thumb still has track beneath it
    // at the extremes.
    const float r = getThumbRadius (*this, slider);
    Path track;

    if (isHorizontalStyle (style))
        track.addRoundedRectangle ((float) x - r * 0.5f, (float) y + (float) height * 0.5f - r * 0.5f,
                                   (float) width + r, r, 5.0f);
    else
        track.addRoundedRectangle ((float) x + (float) width * 0.5f - r * 0.5f, (float) y - r * 0.5f,
                                   r, (float) height + r, 5.0f);

    g.setColour (slider.findColour (Slider::trackColourId));
    g.fillPath (track);

    g.setColour (Colour (0x4c000000));
    g.strokePath (track, PathStrokeType (0.5f));
}

void ZornaLookAndFeel::drawLinearSliderThumb (Graphics& g, int x, int y, int width, int height, float sliderPos,
                                              float minSliderPos, float maxSliderPos,
                                              const Slider::SliderStyle style, Slider& slider)
{
    const float r = getThumbRadius (*this, slider);
    const bool enabled = slider.isEnabled();
    // Focus, mouse-over and press count only while the slider is enabled; a disabled thumb keeps
    // the plain base colour and gets a thinner outline.
    const auto colour = createBaseColour (slider.findColour (Slider::thumbColourId),
                                          slider.hasKeyboardFocus (false) && enabled,
                                          slider.isMouseOverOrDragging() && enabled,
                                          slider.isMouseButtonDown() && enabled);
    const float outline = enabled ? 0.8f : 0.3f;
    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    // The sphere marks the single or middle value and is centred on its position. Two-value styles
    // have none, while three-value styles go on to get the pointers below as well.
    if (style == Slider::LinearHorizontal || style == Slider::ThreeValueHorizontal)
        drawGlassSphere (g, sliderPos - r, fy + fh * 0.5f - r, r * 2.0f, colour, outline);
    else if (style == Slider::LinearVertical || style == Slider::ThreeValueVertical)
        drawGlassSphere (g, fx + fw * 0.5f - r, sliderPos - r, r * 2.0f, colour, outline);

    if (style == Slider::TwoValueVertical || style == Slider::ThreeValueVertical)
    {
        const float sr = jmin (r, fw * 0.4f);
        // The minimum's pointer sits left of the centre line and the maximum's right of it, both
        // held inside the slider. With fx = 0, a width of 20 and r = 6, the left one would start
        // at -2 and is moved to 0, and the right one starts at 8 instead of 10.
        drawGlassPointer (g, jmax (0.0f, fx + fw * 0.5f - r * 2.0f), minSliderPos - r, r * 2.0f, colour, outline, 1);
        drawGlassPointer (g, jmin (fx + fw - r * 2.0f, fx + fw * 0.5f), maxSliderPos - sr, r * 2.0f, colour, outline, 3);
    }
    else if (style == Slider::TwoValueHorizontal || style == Slider::ThreeValueHorizontal)
    {
        const float sr = jmin (r, fh * 0.4f);
        // The same arrangement turned: the minimum's pointer lies above the centre line and the
        // maximum's below. At a height of 30 with fy = 0 and r = 6 they cover 3 to 15 and 15 to
        // 27.
        drawGlassPointer (g, minSliderPos - sr, jmax (0.0f, fy + fh * 0.5f - r * 2.0f), r * 2.0f, colour, outline, 2);
        drawGlassPointer (g, maxSliderPos - r, jmin (fy + fh - r * 2.0f, fy + fh * 0.5f), r * 2.0f, colour, outline, 4);
    }
}

Font ZornaLookAndFeel::getSliderPopupFont (Slider& slider)
{
    return getPopupMenuFont().withHeight ((float) slider.getHeight() * 0.7f);
}

//==============================================================================
void ZornaLookAndFeel::drawCornerResizer (Graphics& g, int w, int h, bool, bool)
{
    g.setColour (findColour (themecolours::backgroundDivider));
    g.drawLine (0.0f, (float) h, (float) w, 0.0f, 1.0f);
}

void ZornaLookAndFeel::drawTableHeaderBackground (Graphics& g, TableHeaderComponent& header)
{
    const int W = header.getWidth(), H = header.getHeight();
    // A header of no height gets no bottom line, which keeps the rectangles below from having a
    // negative height.
    const int b = jmin (1, H);

    g.setColour (Colour (0x99c0c0c0));
    g.fillRect (0, 0, W, H - b);

    g.setColour (Colour (0x7f000000));
    g.fillRect (0, H - b, W, b);

    // Only visible columns are counted, and the positions are asked for by that same visible
    // index. The dividers use the colour set for the bottom line.
    for (int i = header.getNumColumns (true); --i >= 0;)
        g.fillRect (header.getColumnPosition (i).getRight() - 1, 0, 1, H);
}

void ZornaLookAndFeel::drawTableHeaderColumn (Graphics& g, TableHeaderComponent&, const String& columnName, int,
                                              int width, int height, bool, bool, int columnFlags)
{
    // Four pixels are kept free on either side, and the limits stop a very narrow column from
    // giving a negative size.
    Rectangle<int> area (4, 0, jmax (0, width - 8), jmax (0, height));

    if ((columnFlags & (TableHeaderComponent::sortedForwards | TableHeaderComponent::sortedBackwards)) != 0)
    {
        // The arrow's strip is cut from the area before the name is drawn, so the two cannot
        // overlap. A column of 100 by 20 gives a strip from 86 to 96 and leaves 82 pixels for the
        // name.
        const auto strip = area.removeFromRight (jmin (area.getWidth(), height / 2)).reduced (2).toFloat();
        const bool forwards = (columnFlags & TableHeaderComponent::sortedForwards) != 0;

        Path sortArrow;
        // A negative y puts the tip above the base, so a forward sort points up. The fit below
        // sets the final size, and only the proportions matter here.
        sortArrow.addTriangle (0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);

        g.setColour (Colour (0x99000000));
        g.fillPath (sortArrow, sortArrow.getTransformToScaleToFit (strip, true));
    }

    g.setColour (Colours::black);
    g.setFont (processor.getSharedUIResources().getTitleFont().withHeight ((float) height * 0.6f));
    g.drawFittedText (columnName, area, Justification::centredLeft, 1);
}

void ZornaLookAndFeel::drawStretchableLayoutResizerBar (Graphics& g, int, int, bool, bool isMouseOver,
                                                        bool isMouseDragging)
{
    auto colour = findColour (themecolours::backgroundMain);

    // Hovering and dragging look the same, so the bar does not change when a drag begins.
    if (isMouseOver || isMouseDragging)
        colour = colour.contrasting (0.5f);

    g.fillAll (colour);
}
