#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "widgets/resources/EmbeddedResources.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/** The logo and fonts every editor draws with: one set per process, shared by all
    instances through a count under a spin lock, and deleted with the last user.

    While the set exists, the embedded faces answer to the names the code uses
    ("Arial", "Helvetica Neue", "Instruction", "FontAwesome"): the set installs a
    default look-and-feel that differs from JUCE's own only in finding typefaces,
    because JUCE looks every font name up through the default look-and-feel.
    Fonts handed out here are values: users copy them and set their own height.

    Making the set costs nothing: the faces, the logo and the default look-and-feel
    come with the first use of get() (a window about to draw). An instance that never
    shows a window never reads a font and never talks to the display, since installing
    a default look-and-feel opens the framework's desktop, and with it the display.

    The instances of a process are created and deleted on the message thread.
*/
class SharedUIResources
{
public:
    /** A registration of one instance: holds the process's set while it lives. */
    class User
    {
    public:
        User();
        ~User();
        /** The set, its faces and logo loaded and its font lookup installed. */
        SharedUIResources& get() const;

    private:
        SharedUIResources* resources = nullptr;
        JUCE_DECLARE_NON_COPYABLE (User)
    };

    ~SharedUIResources();

    /** How many instances hold the set (0 when none exists). */
    static int getNumUsers();

    /** The logo drawing: opaque white on transparent. */
    const juce::Drawable* getLogo() const { load(); return logo.get(); }

    /** "Arial" 16: menus, combo boxes, labels, the zone list. */
    const juce::Font& getMenuFont() const noexcept      { return menuFont; }
    /** The FontAwesome glyph font (arrows, menu bars, alert icons). */
    const juce::Font& getIconFont() const noexcept      { return iconFont; }
    /** "Instruction": the text buttons' display face. */
    const juce::Font& getDisplayFont() const noexcept   { return displayFont; }
    /** "Helvetica Neue" Bold Condensed: section titles, table headers. */
    const juce::Font& getTitleFont() const noexcept     { return titleFont; }
    /** "Helvetica Neue" Roman: captions, alert texts, text buttons. */
    const juce::Font& getLabelFont() const noexcept     { return labelFont; }
    /** "Helvetica Neue" UltraLight: the product name on the performance page. */
    const juce::Font& getUltraLightFont() const noexcept { return ultraLightFont; }

    int getNumTypefaces() const { load(); return (int) typefaces.size(); }

    /** Whether the process's set has loaded its faces and installed its font
        lookup (the first get() does); false while no set exists. */
    static bool isLoadedInProcess();

    /** The embedded face for a font's family and style: the exact style, else the
        family's bold face for a bold style, else its first face; null for a
        family that is not embedded. */
    juce::Typeface::Ptr findTypeface (const juce::String& family, const juce::String& style) const;

private:
    SharedUIResources();

    class FontLookup;

    /** Loads the faces and logo and installs the font lookup, once. */
    void load() const;

    mutable std::once_flag loadOnce;
    mutable std::atomic<bool> loaded { false };
    mutable std::atomic<bool> installed { false };
    mutable std::unique_ptr<juce::Drawable> logo;
    mutable std::vector<widgetkit::EmbeddedTypeface> typefaces;
    juce::Font menuFont, iconFont, displayFont, titleFont, labelFont, ultraLightFont;
    mutable std::unique_ptr<FontLookup> fontLookup;

    JUCE_DECLARE_NON_COPYABLE (SharedUIResources)
};
