#pragma once

// The widget and window fixture: a real processor and its editor owner over a
// temporary data folder, components painted into images with pixel and geometry
// checks, mouse and key events sent through a real window on the (virtual) X
// display, and modal dialogs and menus answered through the modal component manager.
//
// Tests that put windows on the desktop need an X display: scripts/test.sh runs the
// suite under xvfb-run.

#include "processor/Zorna.h"
#include "editor/ZornaEditor.h"
#include "widgets/chooser/ThemedFileChooser.h"

#include <catch2/catch.hpp>
#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace guitest
{
    //==============================================================================
    /** While it lives, HOME is a new temporary folder, so the data folder
        (<HOME>/Documents/Varnex/Zorna) starts empty; the old HOME comes back after. */
    class TemporaryDataFolder
    {
    public:
        TemporaryDataFolder();
        ~TemporaryDataFolder();

        juce::File getDataFolder() const;
        juce::File getThemesFolder() const   { return getDataFolder().getChildFile ("Themes"); }

        /** Writes Themes/<fileName> as a properties file holding the given keys. */
        juce::File writeTheme (const juce::String& fileName, const std::map<juce::String, juce::String>& colours) const;

        /** Writes Themes/<fileName> with the given text as it is. */
        juce::File writeThemeText (const juce::String& fileName, const juce::String& text) const;

        /** Writes Settings.xml with the given keys, read when a processor is made. */
        void writeSettings (const std::map<juce::String, juce::String>& values) const;

    private:
        juce::File home;
        juce::String previousHome;
    };

    //==============================================================================
    /** Whether there is a display whose pointer and keyboard xdotool can drive. */
    inline bool canDriveDisplay()
    {
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()
            && juce::File ("/usr/bin/xdotool").existsAsFile();
    }

    /** Checks the condition every 20 ms without turning this process's message loop
        (what it waits for happens in another process) until it holds or the limit
        has passed; returns whether it holds. */
    inline bool pollUntil (const std::function<bool()>& condition, double limitMs)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + limitMs;

        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            if (condition())
                return true;

            juce::Thread::sleep (20);
        }

        return condition();
    }

    /** Drives the X server's own pointer and keyboard (xdotool), so the events
        reach every client as a user's would. */
    inline void xdotool (const juce::StringArray& args)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (args);
        juce::ChildProcess p;
        REQUIRE (p.start (command));
        // Done before the next, however slowly a loaded machine runs it: a pointer
        // move still under way when the next click or key goes out would reorder them.
        p.waitForProcessToFinish (60000);
    }

    //==============================================================================
    /** The mouse buttons and keys a test holds while it clicks or drags. */
    namespace mouse
    {
        inline const juce::ModifierKeys left   { juce::ModifierKeys::leftButtonModifier };
        inline const juce::ModifierKeys right  { juce::ModifierKeys::rightButtonModifier };
        inline const juce::ModifierKeys middle { juce::ModifierKeys::middleButtonModifier };
        inline const juce::ModifierKeys ctrl   { juce::ModifierKeys::ctrlModifier };
        inline const juce::ModifierKeys shift  { juce::ModifierKeys::shiftModifier };
    }

    //==============================================================================
    /** The activity log's lines written while it lives (Log.txt is made when missing;
        lines are written only while logging is on). */
    class LogWatch
    {
    public:
        LogWatch();
        juce::String getText() const;

    private:
        juce::File file;
        juce::int64 start = 0;
    };

    //==============================================================================
    /** A processor and its editor owner. prepare runs on the empty data folder before
        the processor is made (themes and settings are read then). */
    struct EditorFixture
    {
        explicit EditorFixture (std::function<void (TemporaryDataFolder&)> prepare = {}, float scale = 1.0f);
        ~EditorFixture();

        ZornaLookAndFeel& lookAndFeel() const { return *processor->getLookAndFeel(); }

        /** An editor made as a host gets one, through the processor's
            createEditorIfNeeded, so the processor knows it as its active editor
            (the owner above is not). Delete it before the processor. */
        std::unique_ptr<ZornaEditor> openActiveEditor() const;
        SharedUIResources& resources() const  { return processor->getSharedUIResources(); }

        TemporaryDataFolder data;
        std::unique_ptr<Zorna> processor;
        std::unique_ptr<ZornaEditor> editor;
    };

    //==============================================================================
    // Pictures

    /** The component and its children painted into a new image (transparent where
        nothing is drawn), with the component's own look-and-feel. */
    juce::Image paint (juce::Component&);

    /** The image filled with the background, then the drawing function on top. */
    juce::Image paintWith (int width, int height, juce::Colour background, const std::function<void (juce::Graphics&)>&);

    juce::Colour pixelAt (const juce::Image&, int x, int y);

    /** Each of alpha, red, green and blue within the tolerance. */
    bool isNear (juce::Colour actual, juce::Colour expected, int tolerance = 2);

    /** How many pixels inside the area match the colour within the tolerance. */
    int countPixels (const juce::Image&, juce::Rectangle<int> area, juce::Colour, int tolerance = 2);

    /** The smallest rectangle holding every pixel that differs from the background by
        more than the tolerance in any channel; empty when none does. */
    juce::Rectangle<int> inkBounds (const juce::Image&, juce::Colour background, int tolerance = 24);

    //==============================================================================
    /** The X window of a peer, as the server and other clients name it. */
    inline unsigned long xWindowOf (juce::ComponentPeer& peer)
    {
        return (unsigned long) (juce::pointer_sized_uint) peer.getNativeHandle();
    }

    /** Holds a component in a real top-level window on the display, so that mouse and
        key events go through JUCE's own dispatch (hover, press, release, focus). */
    class DesktopWindow
    {
    public:
        explicit DesktopWindow (juce::Component& content);
        ~DesktopWindow();

        juce::ComponentPeer& getPeer() const;

        /** Moves the mouse to a point of the component (its own coordinates). */
        void moveMouse (juce::Component&, juce::Point<int>);

        /** Presses and releases a mouse button at a point of the component. */
        void click (juce::Component&, juce::Point<int>, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier);

        /** Presses at one point, drags to another and releases there. */
        void drag (juce::Component&, juce::Point<int> from, juce::Point<int> to,
                   juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier);

        /** Sends a key press to the component that holds the keyboard focus. */
        bool pressKey (const juce::KeyPress&);

    private:
        void sendMouse (juce::Component&, juce::Point<int>, juce::ModifierKeys);

        juce::Component& content;
    };

    //==============================================================================
    /** Answers modal components (alert windows, dialogs, menus) as they appear: each
        queued answer is given the topmost modal component once one is showing, and
        says with its return value which result it dismisses it with. Runs from the
        message loop, which the test turns after it opened a dialog (runUntilAnswered). */
    class ModalDriver : private juce::Timer
    {
    public:
        using Answer = std::function<int (juce::Component& modal)>;

        ModalDriver();
        ~ModalDriver() override;

        /** An answer that returns this leaves the component open and is asked again
            on the next tick (to wait until the component has loaded something). */
        static constexpr int notYet = -0x7fffffff;

        /** An answer that returns this has closed the component itself (it clicked a
            button of it, say): the next answer waits for the next component on top.
            One that stays open and on top anyway is dismissed with 0 after about two
            seconds. */
        static constexpr int closesItself = -0x7ffffffe;

        /** Queues an answer for the next modal component. */
        void answer (Answer);

        /** Queues an answer that dismisses the next modal component with a result. */
        void dismissWith (int result);

        int getNumAnswered() const noexcept { return answered; }

        /** The dialogs return at once and act in callbacks: turns the message loop
            until every queued answer was given, no modal component is left and what
            the callbacks queued has run. False when that did not happen within a
            generous bound (a dialog nobody answers). */
        bool runUntilAnswered();

        /** Turns the message loop until the condition holds; false when it did not
            within the same bound. */
        static bool runUntil (const std::function<bool()>& condition);

        /** Turns the message loop for a few rounds, for what a callback queued. */
        static void pump();

    private:
        void timerCallback() override;

        std::deque<Answer> answers;
        int answered = 0;
        juce::Component::SafePointer<juce::Component> closing;
        int closingTicks = 0;
    };

    /** Launches the chooser in a mode (its flags), then turns the message loop
        until the driver's answers were given and the chooser called back: the
        files chosen, empty when it was cancelled. */
    inline juce::Array<juce::File> runChooser (ModalDriver& driver, const ThemedFileChooser& chooser, int flags,
                                               std::unique_ptr<juce::FilePreviewComponent> preview = nullptr)
    {
        auto got = std::make_shared<std::optional<juce::Array<juce::File>>>();
        chooser.launch (flags, [got] (const juce::Array<juce::File>& files) { *got = files; }, std::move (preview));
        REQUIRE (driver.runUntilAnswered());
        REQUIRE (ModalDriver::runUntil ([got] { return got->has_value(); }));
        return **got;
    }

    /** Presses and releases a mouse button at a point of a component that is showing
        in any window (a dialog or a menu the test did not make), through that
        window's peer. */
    void clickOnScreen (juce::Component&, juce::Point<int>,
                        juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier);

    /** Every child of the component, at any depth, of the given type. */
    template <class ComponentType>
    juce::Array<ComponentType*> findChildren (juce::Component& parent)
    {
        juce::Array<ComponentType*> found;

        for (auto* child : parent.getChildren())
        {
            if (auto* c = dynamic_cast<ComponentType*> (child))
                found.add (c);

            found.addArray (findChildren<ComponentType> (*child));
        }

        return found;
    }
}
