/*
 * Keeps one counted set of logo and fonts per process. The first User builds it under the spin
 * lock, and later ones get the same pointer. When the count returns to zero the set is destroyed,
 * and the next User builds a new one.
 */
#include "widgets/SharedUIResources.h"
#include "widgets/EmbeddedResources.h"

namespace
{
    juce::SpinLock instanceLock;
    std::unique_ptr<SharedUIResources> instance;
    int numUsers = 0;

    // Linux has no "Arial": use the platform's default sans face at the same height.
    juce::Font makeMenuFont()
    {
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), 16.0f, juce::Font::plain);
    }
}

SharedUIResources::SharedUIResources()
    : logo (widgetkit::createLogoDrawable()),
      menuFont (makeMenuFont())
{
    for (auto& face : widgetkit::createEmbeddedTypefaces())
        typefaces.add (face);
}

SharedUIResources::User::User()
{
    const juce::SpinLock::ScopedLockType sl (instanceLock);

    if (++numUsers == 1)
        instance.reset (new SharedUIResources());

    resources = instance.get();
}

SharedUIResources::User::~User()
{
    // Declared outside the locked block, so the set is destroyed after the lock is released.
    std::unique_ptr<SharedUIResources> last;

    {
        const juce::SpinLock::ScopedLockType sl (instanceLock);

        if (--numUsers == 0)
            last = std::move (instance);
    }
}

int SharedUIResources::getNumUsers()
{
    const juce::SpinLock::ScopedLockType sl (instanceLock);
    return numUsers;
}
