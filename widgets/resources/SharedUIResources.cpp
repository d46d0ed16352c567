#include "widgets/resources/SharedUIResources.h"

#include <utility>

namespace
{
    // The set belongs to its users alone, never to the static teardown: a process
    // that exit()s with instances alive (Xlib does when the display goes away, from
    // the plug-in's message thread) must not free fonts and look-and-feel that the
    // framework and those instances still point at.
    juce::SpinLock instanceLock;
    SharedUIResources* instance = nullptr;
    int numUsers = 0;

    namespace names = widgetkit::fontnames;
}

//==============================================================================
/** JUCE's default look in every respect but one: font names that the embedded
    faces answer to resolve to them, not to whatever the system has under that name. */
class SharedUIResources::FontLookup : public juce::LookAndFeel_V4
{
public:
    explicit FontLookup (const SharedUIResources& r) : resources (r) {}

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
    {
        if (auto face = resources.findTypeface (font.getTypefaceName(), font.getTypefaceStyle()))
            return face;

        return juce::LookAndFeel_V4::getTypefaceForFont (font);
    }

private:
    const SharedUIResources& resources;
};

//==============================================================================
SharedUIResources::SharedUIResources()
    : menuFont (names::arial, 16.0f, juce::Font::plain),
      iconFont (names::fontAwesome, names::regular, 16.0f),
      displayFont (names::instruction, names::regular, 16.0f),
      titleFont (names::helveticaNeue, names::boldCondensed, 16.0f),
      labelFont (names::helveticaNeue, names::roman, 16.0f),
      ultraLightFont (names::helveticaNeue, names::ultraLight, 16.0f)
{
}

void SharedUIResources::load() const
{
    std::call_once (loadOnce, [this]
    {
        // Making a face from memory has the framework scan the system's fonts.
        logo = widgetkit::createLogoDrawable();
        typefaces = widgetkit::createEmbeddedTypefaces();
        fontLookup = std::make_unique<FontLookup> (*this);
        loaded.store (true);
    });

    // Installed once the faces exist, outside the one-time load: the default
    // look-and-feel lives in the framework's desktop (which connects to the display),
    // and installing it tells every component that the look changed, whose fonts
    // then come back here.
    if (! installed.exchange (true))
    {
        juce::LookAndFeel::setDefaultLookAndFeel (fontLookup.get());

        // Faces looked up before (the system's stand-ins for these names) are forgotten.
        juce::Typeface::clearTypefaceCache();
    }
}

SharedUIResources::~SharedUIResources()
{
    // A set that was never drawn with has nothing installed: asking the framework for
    // its default look would open the display on the way out.
    if (! installed.load())
        return;

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == fontLookup.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    juce::Typeface::clearTypefaceCache();
}

juce::Typeface::Ptr SharedUIResources::findTypeface (const juce::String& family, const juce::String& style) const
{
    load();
    const widgetkit::EmbeddedTypeface* first = nullptr;
    const widgetkit::EmbeddedTypeface* boldFace = nullptr;

    for (const auto& face : typefaces)
    {
        if (face.family != family)
            continue;

        if (face.style == style)
            return face.typeface;

        if (first == nullptr)
            first = &face;

        if (boldFace == nullptr && face.style == names::bold)
            boldFace = &face;
    }

    if (first == nullptr)
        return {};

    const bool wantsBold = style.containsWholeWordIgnoreCase ("Bold");
    return (wantsBold && boldFace != nullptr ? boldFace : first)->typeface;
}

//==============================================================================
SharedUIResources::User::User()
{
    const juce::SpinLock::ScopedLockType sl (instanceLock);

    if (++numUsers == 1)
        instance = new SharedUIResources();

    resources = instance;
}

SharedUIResources::User::~User()
{
    std::unique_ptr<SharedUIResources> last;

    {
        const juce::SpinLock::ScopedLockType sl (instanceLock);

        if (--numUsers == 0)
            last.reset (std::exchange (instance, nullptr));
    }
}

SharedUIResources& SharedUIResources::User::get() const
{
    resources->load();
    return *resources;
}

bool SharedUIResources::isLoadedInProcess()
{
    const juce::SpinLock::ScopedLockType sl (instanceLock);
    return instance != nullptr && instance->loaded.load();
}

int SharedUIResources::getNumUsers()
{
    const juce::SpinLock::ScopedLockType sl (instanceLock);
    return numUsers;
}
