/*
 * Holds the arithmetic and input tests that the value controls share. Key tests go through
 * isKeyDown, which asks the replaceable query first and the real keyboard otherwise; the Shift
 * state is read from JUCE directly.
 */
#include "widgets/controls/ValueControlRules.h"

namespace valuecontrols
{
    namespace
    {
        std::function<bool (int)>& keyQuery()
        {
            // One query for the whole program, created on first use and empty until setKeyQuery
            // fills it.
            static std::function<bool (int)> query;
            return query;
        }
    }

    int dragMovement (juce::Point<int> position, juce::Point<int> last, Axis axis)
    {
        // Screen y grows downwards, so the vertical case subtracts the other way round: from y =
        // 100 to 90 is +10.
        return axis == Axis::horizontal ? position.x - last.x : last.y - position.y;
    }

    double dragAmount (const juce::MouseEvent& e, juce::Point<int> last, Axis axis, double perPixel)
    {
        // Shift replaces the control's own step instead of scaling it, so 10 pixels give 0.008 on
        // every control.
        const double step = e.mods.isShiftDown() ? finePerPixel : perPixel;
        return (double) dragMovement (e.getPosition(), last, axis) * step;
    }

    bool isGestureButton (const juce::ModifierKeys& mods)
    {
        return mods.isLeftButtonDown() || mods.isRightButtonDown();
    }

    bool isKeyDown (int keyCode)
    {
        if (auto& query = keyQuery())
            return query (keyCode);

        return juce::KeyPress::isKeyCurrentlyDown (keyCode);
    }

    void setKeyQuery (std::function<bool (int)> query)
    {
        keyQuery() = std::move (query);
    }

    int polledDirection (Axis axis)
    {
        const int raise = axis == Axis::horizontal ? juce::KeyPress::rightKey : juce::KeyPress::upKey;
        const int lower = axis == Axis::horizontal ? juce::KeyPress::leftKey : juce::KeyPress::downKey;

        // The raising key is asked first, so holding both arrows raises.
        if (isKeyDown (raise))
            return 1;

        if (isKeyDown (lower))
            return -1;

        return 0;
    }

    double keyStepFor (int direction)
    {
        const bool fine = juce::ModifierKeys::currentModifiers.isShiftDown();
        return (double) direction * (fine ? fineKeyStep : keyStep);
    }

    double keyStepped (double value, int direction)
    {
        // Near an end the step is cut short: 0.995 + 0.008 gives 1.0.
        return juce::jlimit (0.0, 1.0, value + keyStepFor (direction));
    }

    juce::MouseCursor::StandardCursorType cursorFor (Axis axis)
    {
        return axis == Axis::horizontal ? juce::MouseCursor::LeftRightResizeCursor
                                        : juce::MouseCursor::UpDownResizeCursor;
    }
}
