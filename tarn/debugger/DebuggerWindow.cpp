/*
 * Wraps a Debugger in a desktop window that owns it and forwards the close button to onClose.
 */
#include "tarn/debugger/DebuggerWindow.h"

namespace tarn::ComponentDebugger
{

DebuggerWindow::DebuggerWindow (juce::Component* target)
    : juce::DocumentWindow ("Component Debugger", juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons)
{
    auto content = std::make_unique<Debugger> (target);
    debugger = content.get();
    // The size must be set before setContentOwned, whose true argument fits the window to its
    // content.
    debugger->setSize (600, 700);
    debugger->refresh();

    setResizable (true, false);
    setContentOwned (content.release(), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

DebuggerWindow::~DebuggerWindow()
{
    clearContentComponent();
}

void DebuggerWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
    else
        setVisible (false);
}

} // namespace tarn::ComponentDebugger
