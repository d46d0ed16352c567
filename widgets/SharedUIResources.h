#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The logo and fonts every editor draws with: one set per process, shared by all
    instances through a count under a spin lock, and deleted with the last user. */
class SharedUIResources
{
public:
    /** A registration of one instance: holds the process's set while it lives. */
    class User
    {
    public:
        User();
        ~User();
        SharedUIResources& get() const noexcept { return *resources; }

    private:
        SharedUIResources* resources = nullptr;
        JUCE_DECLARE_NON_COPYABLE (User)
    };

    /** How many instances hold the set (0 when none exists). */
    static int getNumUsers();

    const juce::Drawable* getLogo() const noexcept { return logo.get(); }
    const juce::Font& getMenuFont() const noexcept { return menuFont; }
    int getNumTypefaces() const noexcept { return typefaces.size(); }
    juce::Typeface::Ptr getTypeface (int index) const { return typefaces[index]; }

private:
    SharedUIResources();

    std::unique_ptr<juce::Drawable> logo;
    juce::Font menuFont;
    juce::ReferenceCountedArray<juce::Typeface> typefaces;

    JUCE_DECLARE_NON_COPYABLE (SharedUIResources)
};
