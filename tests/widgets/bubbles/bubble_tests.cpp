// Bubbles: placement next to a target, the editable bubble's text entry, and the
// page's provider of value and editable bubbles.

#include "support/ValueControlFixture.h"
#include "widgets/bubbles/FloatingBubblesProvider.h"

using namespace guitest;

namespace
{
    /** A bubble with a fixed content size. */
    struct TestBubble : SpecialBubbleComponent
    {
        // With a border of 15 pixels on each side this gives the 180 x 60 bubble that the
        // placement cases expect.
        void getContentSize (int& w, int& h) override { w = 150; h = 30; }
        // Red marks the content area, so the painting test can tell it from the bubble's body.
        void paintContent (juce::Graphics& g, int, int) override { g.fillAll (juce::Colours::red); }
    };

    /** Accepts or rejects typed texts as told, and records them. */
    struct Entry : SpecialEditableBubbleComponent::Listener
    {
        // Records the text before deciding, so rejected entries are listed as well. The bubble
        // does not close by itself after an entry: the listener accepts by calling dismiss(), and
        // doing nothing is a rejection.
        void editableBubbleTextEntered (SpecialEditableBubbleComponent* b, int id, int reserved, int user,
                                        const juce::String& text) override
        {
            texts.add (text + " " + juce::String (id) + " " + juce::String (reserved) + " " + juce::String (user));

            if (accept)
                b->dismiss();
        }

        bool accept = false;
        juce::StringArray texts;
    };
}

TEST_CASE ("A bubble goes to the allowed side with most room, prefers above, and is kept inside horizontally only", "[widgets][bubbles]")
{
    // Host 800 x 600; the bubble is 180 x 60 with its content at (15, 15).
    const struct
    {
        const char* name;
        juce::Rectangle<int> target;
        // A sum of JUCE's placement flags: above 1, below 2, left 4, right 8. So 15 allows each
        // side and 8 the right side only.
        int allowed;
        juce::Rectangle<int> bounds;
        // Relative to the bubble, and it has to touch the target. In the first case 310 + 90 = 400
        // is the target's centre and 345 + 55 = 400 its top edge. When the bubble is moved in at
        // the left edge, from x = -80 to 0, the tip moves to 10 and still points at the target's
        // centre.
        juce::Point<int> tip;
    } cases[] = {
        { "most room above",                   { 380, 400, 40, 20 },  15, { 310, 345, 180, 60 }, { 90, 55 } },
        { "most room at the sides: left",      { 400, 300, 40, 20 },  15, { 225, 280, 180, 60 }, { 175, 30 } },
        { "wide at the top: below",            { 300, 0, 200, 20 },   15, { 310, 15, 180, 60 },  { 90, 5 } },
        { "tall with room at the sides: left", { 400, 100, 10, 300 }, 15, { 225, 220, 180, 60 }, { 175, 30 } },
        { "right only",                        { 400, 300, 40, 20 },  8,  { 435, 280, 180, 60 }, { 5, 30 } },
        { "moved in at the left edge",         { 0, 300, 20, 20 },    1,  { 0, 245, 180, 60 },   { 10, 55 } },
        { "moved in at the right edge",        { 780, 300, 20, 20 },  1,  { 620, 245, 180, 60 }, { 170, 55 } },
        { "no vertical containment",           { 400, 10, 20, 20 },   1,  { 320, -45, 180, 60 }, { 90, 55 } },
    };

    for (const auto& c : cases)
    {
        INFO (c.name);
        juce::Component host;
        host.setSize (800, 600);
        TestBubble bubble;
        host.addChildComponent (bubble);
        // Set before the position, because setPosition() chooses the side from the placements
        // allowed at that time.
        bubble.setAllowedPlacements (c.allowed);
        bubble.setPosition (c.target);
        CHECK (bubble.getBounds() == c.bounds);
        CHECK (bubble.getArrowTip() == c.tip);
        // The border is equal on all sides, so the content stays in place whichever side the arrow
        // is on.
        CHECK (bubble.getContentBounds() == juce::Rectangle<int> (15, 15, 150, 30));
    }
}

TEST_CASE ("A bubble paints its body in the bubble colours and its content inside", "[widgets][bubbles]")
{
    EditorFixture f;
    juce::Component host;
    // The bubble has no look and feel of its own and takes the host's, so the colour looked up
    // below is the one it is painted with.
    host.setLookAndFeel (&f.lookAndFeel());
    host.setSize (400, 300);
    TestBubble bubble;
    host.addAndMakeVisible (bubble);
    bubble.setPosition (juce::Rectangle<int> (180, 200, 40, 20));

    const auto image = paint (bubble);
    // The content covers 15 to 165 across and 15 to 45 down, so (30, 30) is well inside it.
    CHECK (isNear (image.getPixelAt (30, 30), juce::Colours::red));
    // The body's edge and the arrow below it, in the bubble colour.
    const auto body = f.lookAndFeel().findColour (juce::BubbleComponent::backgroundColourId);
    // The area starts right under the content and surrounds the arrow, whose tip is at x = 90. A
    // count with a colour tolerance allows for smoothed edges.
    CHECK (countPixels (image, { 80, 45, 20, 8 }, body, 30) > 5);
    // The corner lies outside the body and must stay transparent, or the bubble would show as a
    // rectangle.
    CHECK (image.getPixelAt (2, 2).getAlpha() == 0);
    host.setLookAndFeel (nullptr);
}

TEST_CASE ("The editable bubble sizes itself by the interface scale", "[widgets][bubbles]")
{
    // The content grows with the scale, 128 x 36 to 192 x 54, but the border does not: both
    // bubbles are 30 pixels wider and higher than their content.
    for (const auto& [scale, content, bubble] : { std::tuple<float, juce::Point<int>, juce::Point<int>> { 1.0f, { 128, 36 }, { 158, 66 } },
                                                  { 1.5f, { 192, 54 }, { 222, 84 } } })
    {
        EditorFixture f ({}, scale);
        juce::Component host, target;
        host.setSize (800, 600);
        host.addAndMakeVisible (target);
        target.setBounds (300, 300, 40, 40);
        FloatingBubblesProvider provider (*f.editor, host, 1);
        provider.showEditableBubble (target, "1.0", 3, 1, nullptr);
        auto& editable = provider.getEditableBubble();
        CHECK (editable.getContentBounds().getWidth() == content.x);
        CHECK (editable.getContentBounds().getHeight() == content.y);
        CHECK (editable.getWidth() == bubble.x);
        CHECK (editable.getHeight() == bubble.y);
        // The margin scales as well: 128 - 6 = 122 at scale 1 and 192 - 9 = 183 at 1.5.
        CHECK (editable.getTextEditor().getWidth() == (int) ((float) content.x - 6.0f * scale));
        CHECK (editable.getTextEditor().getFont().getHeight() == Approx (20.0f * scale));
    }
}

TEST_CASE ("Typed text reaches the listener trimmed, a rejected text can be corrected and sent again", "[widgets][bubbles][gui]")
{
    EditorFixture f;
    ControlWindow w (f, 600, 400);
    juce::TextButton target ("target");
    // A plain target could not take the keyboard focus back when the bubble closes, which the
    // sections below check.
    target.setWantsKeyboardFocus (true);
    w.add (target, { 250, 250, 60, 30 });
    FloatingBubblesProvider provider (*f.editor, w.holder, 1);
    auto& window = w.open();
    auto& bubble = provider.getEditableBubble();
    auto& editor = bubble.getTextEditor();
    Entry entry;

    // 48 and 1 come back to the listener with each text, so one listener can tell which value was
    // edited. Entry logs them as "48 0 1" after the text.
    provider.showEditableBubble (target, "2.5 dB", 48, 1, &entry);
    REQUIRE (bubble.isVisible());
    CHECK (editor.getText() == "2.5 dB");
    // The whole text is selected, so the first typed character replaces it.
    CHECK (editor.getHighlightedText() == "2.5 dB");
    CHECK (editor.hasKeyboardFocus (false));

    SECTION ("accepted at once")
    {
        entry.accept = true;
        // Spaces and tabs go at both ends only; the space inside "7 ms" has to stay.
        editor.setText (" \t 7 ms \t ");
        window.pressKey (juce::KeyPress (juce::KeyPress::returnKey));
        ControlWindow::deliverPostedMessages();
        CHECK (entry.texts.joinIntoString ("|") == "7 ms 48 0 1");
        CHECK_FALSE (bubble.isVisible());
        CHECK (target.hasKeyboardFocus (false));
        // The listener is removed on closing, so a later entry for another target cannot reach it.
        CHECK (bubble.getNumListeners() == 0);
    }

    SECTION ("rejected, corrected, accepted")
    {
        editor.setText ("abc");
        window.pressKey (juce::KeyPress (juce::KeyPress::returnKey));
        ControlWindow::deliverPostedMessages();
        CHECK (bubble.isVisible());
        // A rejected text stays as typed, so the user can correct it instead of starting again.
        CHECK (editor.getText() == "abc");

        // The listener still hears the corrected text (it used to be dropped).
        entry.accept = true;
        editor.setText ("12");
        window.pressKey (juce::KeyPress (juce::KeyPress::returnKey));
        ControlWindow::deliverPostedMessages();
        // Both entries carry the same numbers, so the correction still belongs to the value the
        // bubble was opened for.
        CHECK (entry.texts.joinIntoString ("|") == "abc 48 0 1|12 48 0 1");
        CHECK_FALSE (bubble.isVisible());
    }

    SECTION ("Escape closes, forgets the listener and gives the focus back")
    {
        window.pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
        ControlWindow::deliverPostedMessages();
        CHECK_FALSE (bubble.isVisible());
        CHECK (target.hasKeyboardFocus (false));
        CHECK (bubble.getNumListeners() == 0);
        // Escape discards the text: the listener is dropped without being called.
        CHECK (entry.texts.isEmpty());
    }

    SECTION ("loss of focus closes it")
    {
        juce::TextButton other ("other");
        other.setWantsKeyboardFocus (true);
        w.add (other, { 10, 10, 50, 20 });
        // The focus goes to another control, which must keep it, so here the test does not expect
        // it back at the target.
        other.grabKeyboardFocus();
        ControlWindow::deliverPostedMessages();
        CHECK_FALSE (bubble.isVisible());
        CHECK (bubble.getNumListeners() == 0);
    }

    SECTION ("a value bubble never covers the editable one")
    {
        // The editable bubble is still open from the set-up above, and the request for a value
        // bubble at the same target is ignored.
        provider.showValueBubble (target, "0 dB", -1);
        CHECK_FALSE (provider.getValueBubble().isVisible());
    }
}

TEST_CASE ("The value bubble shows the text at the target and stays while held, or goes after its time", "[widgets][bubbles][gui]")
{
    EditorFixture f;
    ControlWindow w (f, 600, 400);
    juce::Component target;
    w.add (target, { 250, 250, 60, 30 });
    FloatingBubblesProvider provider (*f.editor, w.holder, 1);
    w.open();
    auto& bubble = provider.getValueBubble();
    CHECK_FALSE (bubble.isVisible());
    CHECK (bubble.isAlwaysOnTop());
    CHECK (provider.getEditableBubble().isAlwaysOnTop());

    provider.showValueBubble (target, "-6.0 dB", -1);
    CHECK (bubble.isVisible());
    // The bubble's centre must lie above the target's top edge, which rules out the other three
    // sides.
    CHECK (bubble.getBounds().getCentreY() < target.getY());          // above only
    CHECK (provider.getValueBubbleMilliseconds() == -1);

    // A click does not remove it.
    w.window->click (target, { 5, 5 });
    ControlWindow::deliverPostedMessages();
    CHECK (bubble.isVisible());

    // A timed one goes by itself (no upper bound is measured here).
    provider.showValueBubble (target, "-6.0 dB", 50);

    // Dispatches messages in slices of 20 ms so that the timer can fire, and stops as soon as the
    // bubble is gone. The limit of 200 rounds, about 4 seconds, makes a bubble that never goes
    // fail the test instead of hanging it.
    for (int i = 0; i < 200 && bubble.isVisible(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    CHECK_FALSE (bubble.isVisible());

    // Opening the editable bubble hides it.
    provider.showValueBubble (target, "-6.0 dB", -1);
    // The value bubble has no time limit here, so only the opening of the editable one can have
    // hidden it. This is the reverse order of the case where the editable bubble is open first.
    provider.showEditableBubble (target, "-6.0", 0, 0, nullptr);
    CHECK_FALSE (bubble.isVisible());
}
