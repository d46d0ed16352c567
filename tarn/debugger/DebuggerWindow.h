#pragma once

/*  A desktop window holding a component debugger, for a developer to open on any
    component (an editor window, a dialog). Whoever opens it owns it; closing it
    calls onClose, or only hides it when nobody set that.
*/

#include "tarn/debugger/ComponentDebugger.h"

#include <functional>

namespace tarn::ComponentDebugger
{

class DebuggerWindow : public juce::DocumentWindow
{
public:
    /** Opens the window on the desktop with the tree of target already built. */
    explicit DebuggerWindow (juce::Component* target);
    ~DebuggerWindow() override;

    Debugger& getDebugger() noexcept    { return *debugger; }

    std::function<void()> onClose;

    void closeButtonPressed() override;

private:
    Debugger* debugger = nullptr;   // owned as the window's content

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebuggerWindow)
};

} // namespace tarn::ComponentDebugger
