// Catch Xlib's names before the framework's: the X server is asked directly below.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "widgets/focus/OutermostWindow.h"
#include "widgets/focus/EscapeKeeper.h"

#include <dlfcn.h>

namespace
{
    using GrabKey = int (*) (::Display*, int, unsigned int, ::Window, int, int, int);
    using UngrabKey = int (*) (::Display*, int, unsigned int, ::Window);

    /** A function of the X library the framework has loaded; null without it. */
    void* xlibFunction (const char* name)
    {
        void* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);

        if (library == nullptr)
            return nullptr;

        void* function = dlsym (library, name);
        // The framework's own reference keeps the library loaded.
        dlclose (library);
        return function;
    }

}

EscapeKeeper::EscapeKeeper (juce::Component& e) : editor (e)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

EscapeKeeper::~EscapeKeeper()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    release();
}

void EscapeKeeper::globalFocusChanged (juce::Component* focused)
{
    auto* peer = editor.getPeer();
    const bool inEditor = focused != nullptr && peer != nullptr && editor.isShowing()
                       && (focused == &editor || editor.isParentOf (focused));

    if (! inEditor)
        return release();

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    if (display == nullptr || window == 0)
        return release();

    ::Window outer = 0;

    {
        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        outer = (::Window) x11windows::outermostAround (display, window);
    }

    // A window of its own: no window around it can take the key.
    if (outer == 0 || outer == window)
        return release();

    if (outer != grabbed)
    {
        release();
        grabOn (outer);
    }
}

void EscapeKeeper::grabOn (unsigned long window)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto grabKey = (GrabKey) xlibFunction ("XGrabKey");

    if (display == nullptr || grabKey == nullptr)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x11 = juce::X11Symbols::getInstance();
    const auto escape = x11->xKeysymToKeycode (display, XK_Escape);

    // Reported as usual: the focused window of ours gets the press and the release.
    // Another client's grab of Escape on that window leaves this one refused (an
    // error our connection's handler takes), and the key where it went before.
    grabKey (display, escape, AnyModifier, (::Window) window, True, GrabModeAsync, GrabModeAsync);
    x11->xFlush (display);
    grabbed = window;
}

void EscapeKeeper::release()
{
    if (grabbed == 0)
        return;

    const auto window = grabbed;
    grabbed = 0;
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto ungrabKey = (UngrabKey) xlibFunction ("XUngrabKey");

    if (display == nullptr || ungrabKey == nullptr)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x11 = juce::X11Symbols::getInstance();

    // The frame may have gone with the hidden window (an error our handler takes).
    ungrabKey (display, x11->xKeysymToKeycode (display, XK_Escape), AnyModifier, (::Window) window);
    x11->xFlush (display);
}
