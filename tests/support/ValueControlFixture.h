#pragma once

// Helpers for the value-control tests: keys held through the controls' key poll,
// and a window holding controls on the editor's look-and-feel, with key state
// changes sent through the window as the keyboard would send them.

#include "support/GuiFixture.h"
#include "widgets/controls/ValueControlRules.h"

#include <set>

namespace guitest
{
    /** Buttons and keys together: left | shift. */
    inline juce::ModifierKeys operator| (juce::ModifierKeys a, juce::ModifierKeys b)
    {
        return a.withFlags (b.getRawFlags());
    }

    /** While it lives, the controls' key poll sees exactly the keys held here. */
    class HeldKeys
    {
    public:
        HeldKeys()
        {
            valuecontrols::setKeyQuery ([this] (int key) { return keys.count (key) > 0; });
        }

        ~HeldKeys()
        {
            valuecontrols::setKeyQuery ({});
            juce::ModifierKeys::currentModifiers = {};
        }

        void hold (int key)        { keys.insert (key); }
        void release (int key)     { keys.erase (key); }
        void releaseAll()          { keys.clear(); }

        /** The modifier keys held now (Shift, Ctrl), as the controls read them. */
        void holdModifiers (juce::ModifierKeys mods) { juce::ModifierKeys::currentModifiers = mods; }

    private:
        std::set<int> keys;
    };

    /** A holder on the editor's look-and-feel in a real window. */
    struct ControlWindow
    {
        ControlWindow (EditorFixture& f, int width = 400, int height = 300)
        {
            holder.setSize (width, height);
            holder.setLookAndFeel (&f.lookAndFeel());
        }

        ~ControlWindow()
        {
            window.reset();
            holder.setLookAndFeel (nullptr);
        }

        void add (juce::Component& c, juce::Rectangle<int> bounds)
        {
            holder.addAndMakeVisible (c);
            c.setBounds (bounds);
        }

        /** Opens the window once the controls are in. */
        DesktopWindow& open()
        {
            if (window == nullptr)
                window = std::make_unique<DesktopWindow> (holder);

            return *window;
        }

        /** A key going down (true) or up (false), for the focused component. */
        bool keyState (bool down)  { return open().getPeer().handleKeyUpOrDown (down); }

        /** Delivers the messages posted so far (edit requests): runs the message loop
            until a message posted after them has been delivered, however busy the
            machine is. */
        static void deliverPostedMessages()
        {
            auto delivered = std::make_shared<bool> (false);
            juce::MessageManager::callAsync ([delivered] { *delivered = true; });

            for (int turn = 0; turn < 500 && ! *delivered; ++turn)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        juce::Component holder;
        std::unique_ptr<DesktopWindow> window;
    };
}
