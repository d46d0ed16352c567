// The component debugger: the tree it builds of a component hierarchy, how rows
// mark layout faults, what selecting a row does, and the window.

#include "tarn/debugger/ComponentDebugger.h"
#include "tarn/debugger/ComponentTreeViewItem.h"
#include "tarn/debugger/DebuggerWindow.h"

#include "support/DesktopDisplay.h"
#include "support/GuiFixture.h"
#include "support/XWindowState.h"

#include <catch2/catch.hpp>

using tarn::ComponentDebugger::ComponentTreeViewItem;
using tarn::ComponentDebugger::Debugger;

namespace
{
    /** A window-sized target with one child of each kind the tree marks. */
    struct Hierarchy
    {
        // Declared before the children and so destroyed after them; each child leaves its parent
        // in its own destructor.
        juce::Component target { "target" };
        juce::Component panel { "panel" };
        juce::TextButton button { "button" };
        juce::Component empty { "empty" };
        juce::Component shifted { "shifted" };
        // On the heap, so that a section can delete it while a row still refers to it.
        std::unique_ptr<juce::Label> hidden = std::make_unique<juce::Label> ("hidden");

        Hierarchy()
        {
            target.setBounds (0, 0, 400, 300);

            // The other components have no ID, so the row texts cover both a filled and an empty
            // id.
            panel.setComponentID ("p1");
            // The offset matters to the outline test: the button at 30,40 in here lies at 40,60 on
            // the target.
            panel.setBounds (10, 20, 200, 100);
            target.addAndMakeVisible (panel);

            button.setBounds (30, 40, 50, 20);
            panel.addAndMakeVisible (button);

            // The position is inside the target, so the missing size is this component's one
            // fault.
            empty.setBounds (5, 5, 0, 0);
            target.addAndMakeVisible (empty);

            // Reaches 5 pixels past the target's left edge, with a proper size, so it counts as
            // outside and nothing else.
            shifted.setBounds (-5, 50, 40, 40);
            target.addAndMakeVisible (shifted);

            // Ends exactly at the target's corner (300 + 100 = 400, 250 + 50 = 300), which must
            // not count as outside.
            hidden->setBounds (300, 250, 100, 50);
            // Unlike addAndMakeVisible, this leaves the label invisible.
            target.addChildComponent (*hidden);
        }
    };

    // A missing row or one of another type gives a null pointer here and ends the test case, so
    // callers can use the reference unchecked.
    ComponentTreeViewItem& child (ComponentTreeViewItem& item, int index)
    {
        auto* sub = dynamic_cast<ComponentTreeViewItem*> (item.getSubItem (index));
        REQUIRE (sub != nullptr);
        return *sub;
    }

    /** The row painted on white. */
    juce::Image paintRow (ComponentTreeViewItem& item)
    {
        // Wide enough that the row's right end stays free of text, which lets the tests read the
        // background colour there.
        juce::Image image (juce::Image::ARGB, 400, 20, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        item.paintItem (g, image.getWidth(), image.getHeight());
        return image;
    }

    /** The darkest brightness of any pixel: the text colour where glyphs are solid. */
    float darkestBrightness (const juce::Image& image)
    {
        // Starts at full brightness. Smoothed glyph edges blend with the white and come out
        // lighter, so the minimum finds the solid part of a stroke.
        float darkest = 1.0f;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                darkest = juce::jmin (darkest, image.getPixelAt (x, y).getBrightness());

        return darkest;
    }
}

// Catch2 runs the body again from the top for each section, so every section starts with a fresh
// hierarchy, a fresh debugger and a tree just refreshed.
TEST_CASE ("The component debugger lists the target and all its descendants with their faults", "[tarn][debugger]")
{
    // Must outlive the debugger, which refers to the target and puts its outline there; being
    // declared first, it is destroyed last.
    Hierarchy h;
    Debugger debugger (&h.target);
    CHECK (debugger.getName() == "Component Debugger");
    CHECK (debugger.getRootItem() == nullptr);

    // Calls the listener directly, so the tree has to be complete on return, without a message
    // loop.
    debugger.buttonClicked (&debugger.getRefreshButton());

    auto* root = debugger.getRootItem();
    REQUIRE (root != nullptr);
    CHECK (debugger.getTreeView().getRootItem() == root);
    CHECK (root->getComponent() == &h.target);
    // Direct children only: the button belongs to the panel's row.
    CHECK (root->getNumSubItems() == 4);
    CHECK (root->mightContainSubItems());

    // The rows follow the order in which Hierarchy adds the children. The texts are compared
    // literally, including the missing space between class and "name=".
    struct Row { int index; juce::Component* component; const char* text; bool visible, zeroSize, outside, hasChildren; };
    const Row rows[] = {
        { 0, &h.panel,   "juce::Componentname=panel[id=p1] bounds=10 20 200 100", true,  false, false, true },
        { 1, &h.empty,   "juce::Componentname=empty[id=] bounds=5 5 0 0",         true,  true,  false, false },
        { 2, &h.shifted, "juce::Componentname=shifted[id=] bounds=-5 50 40 40",   true,  false, true,  false },
        { 3, h.hidden.get(), "juce::Labelname=hidden[id=] bounds=300 250 100 50", false, false, false, false },
    };

    for (auto& row : rows)
    {
        auto& item = child (*root, row.index);
        INFO (row.text);
        CHECK (item.getComponent() == row.component);
        CHECK (item.getRowText() == row.text);
        CHECK (item.wasVisible() == row.visible);
        CHECK (item.hasZeroSize() == row.zeroSize);
        CHECK (item.isOutsideParent() == row.outside);
        CHECK (item.mightContainSubItems() == row.hasChildren);
        // Children are numbered after the root they hang from.
        CHECK (item.getSerialNumber() > root->getSerialNumber());
    }

    // Two levels down, so this shows that the tree goes deeper than the direct children. The
    // bounds are relative to the panel, not the target.
    auto& button = child (child (*root, 0), 0);
    CHECK (button.getRowText() == "juce::TextButtonname=button[id=] bounds=30 40 50 20");

    SECTION ("rows are painted red for no size, yellow outside the parent, grey when hidden")
    {
        // The pixel lies near the right end and the top, clear of the text. Half-transparent red
        // over white keeps red at 255 and brings green and blue to about 128.
        const auto red = paintRow (child (*root, 1)).getPixelAt (395, 1);
        CHECK (red.getRed() == 255);
        CHECK (red.getGreen() == Approx (128).margin (2));
        CHECK (red.getBlue() == Approx (128).margin (2));

        // Yellow at half strength lowers blue alone.
        const auto yellow = paintRow (child (*root, 2)).getPixelAt (395, 1);
        CHECK (yellow.getRed() == 255);
        CHECK (yellow.getGreen() == 255);
        CHECK (yellow.getBlue() == Approx (128).margin (2));

        const auto plain = paintRow (child (*root, 0)).getPixelAt (395, 1);
        CHECK (plain == juce::Colours::white);

        // Text of a visible component is nearly black, that of a hidden one mid-grey; the limits
        // leave room for font smoothing.
        CHECK (darkestBrightness (paintRow (child (*root, 0))) < 0.2f);
        const float hiddenText = darkestBrightness (paintRow (child (*root, 3)));
        CHECK (hiddenText > 0.4f);
        CHECK (hiddenText < 0.6f);
    }

    SECTION ("selecting a row outlines its component on the target and shows its place")
    {
        // The second argument deselects the other rows first, so one row is selected at a time.
        button.setSelected (true, true);

        auto* outline = debugger.getHighlighter();
        REQUIRE (outline != nullptr);
        CHECK (outline->getParentComponent() == &h.target);
        // The last child is the frontmost, so the outline is drawn over its siblings.
        CHECK (h.target.getIndexOfChildComponent (outline) == h.target.getNumChildComponents() - 1);
        // In the target's coordinates: the panel's 10,20 plus the button's 30,40.
        CHECK (outline->getBounds() == juce::Rectangle<int> (40, 60, 50, 20));
        CHECK (outline->isVisible());
        // Starts as true, so that a false read below must come from the call.
        bool clicksOnOutline = true, clicksOnChildren = true;
        outline->getInterceptsMouseClicks (clicksOnOutline, clicksOnChildren);
        // The outline covers the component, so clicks have to pass through to what is beneath.
        CHECK_FALSE (clicksOnOutline);

        auto& properties = debugger.getPropertiesPanel();
        CHECK (properties.getComponent() == &h.button);
        // Unlike the outline, the properties give the position within the component's own parent.
        CHECK ((int) properties.getX().getValue() == 30);
        CHECK ((int) properties.getY().getValue() == 40);
        CHECK ((int) properties.getWidthValue().getValue() == 50);
        CHECK ((int) properties.getHeightValue().getValue() == 20);

        // Another selection replaces the outline.
        child (*root, 2).setSelected (true, true);
        REQUIRE (debugger.getHighlighter() != nullptr);
        CHECK (debugger.getHighlighter()->getBounds() == juce::Rectangle<int> (-5, 50, 40, 40));
        // Four children of the hierarchy plus one outline; six would mean that the previous
        // outline was left behind.
        CHECK (h.target.getNumChildComponents() == 5);

        // Same size as the outline, so 0,0 and 39,20 fall on its border and 20,20 in its middle,
        // which has to stay transparent.
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        {
            juce::Graphics g (image);
            debugger.getHighlighter()->paintEntireComponent (g, false);
        }
        CHECK (image.getPixelAt (0, 0) == juce::Colour (0xffff0000));
        CHECK (image.getPixelAt (39, 20) == juce::Colour (0xffff0000));
        CHECK (image.getPixelAt (20, 20).getAlpha() == 0);
    }

    SECTION ("a component deleted after the refresh reads as deleted and outlines nothing")
    {
        auto& hiddenRow = child (*root, 3);
        // Puts up an outline and fills the properties first, so the checks below can tell that the
        // outline goes while the properties keep the panel.
        child (*root, 0).setSelected (true, true);
        REQUIRE (debugger.getHighlighter() != nullptr);

        // The row is not refreshed after this: it must notice the deletion itself, yet still give
        // the class and name.
        h.hidden.reset();

        CHECK (hiddenRow.getRowText() == "juce::Labelname=hidden[id=] bounds=Component Deleted");
        hiddenRow.setSelected (true, true);
        CHECK (debugger.getHighlighter() == nullptr);
        CHECK (debugger.getPropertiesPanel().getComponent() == &h.panel);
    }

    SECTION ("the outline's own row, listed by a refresh, is gone once selected and puts up no new outline")
    {
        // Selecting a row takes the previous outline away first: when that outline
        // is the row's own component, nothing is left to outline.
        child (*root, 0).setSelected (true, true);
        REQUIRE (debugger.getHighlighter() != nullptr);
        debugger.refresh();
        // Fetched again, since the refresh rebuilds the tree and the earlier pointer, like rows
        // taken from it, must not be used any more.
        root = debugger.getRootItem();
        REQUIRE (root != nullptr);
        // The outline is an ordinary child of the target, so the refresh lists it as a fifth row,
        // last because it is in front.
        REQUIRE (root->getNumSubItems() == 5);

        auto& outlineRow = child (*root, 4);
        REQUIRE (outlineRow.getComponent() == debugger.getHighlighter());
        outlineRow.setSelected (true, true);

        CHECK (debugger.getHighlighter() == nullptr);
        CHECK (h.target.getNumChildComponents() == 4);
        CHECK (outlineRow.getRowText().endsWith ("bounds=Component Deleted"));
    }

    SECTION ("a refresh rebuilds the tree from the hierarchy as it is now")
    {
        // Removing does not delete: shifted is still a member of h, just no longer under the
        // target.
        h.target.removeChildComponent (&h.shifted);
        debugger.refresh();
        REQUIRE (debugger.getRootItem() != nullptr);
        CHECK (debugger.getRootItem()->getNumSubItems() == 3);
        // The view has to be given the new root as well, or it would go on showing the old one.
        CHECK (debugger.getTreeView().getRootItem() == debugger.getRootItem());
    }
}

TEST_CASE ("The component debugger lays out its button, tree and properties", "[tarn][debugger]")
{
    juce::Component target;
    Debugger debugger (&target);
    debugger.setSize (500, 600);

    CHECK (debugger.getRefreshButton().getBounds() == juce::Rectangle<int> (0, 0, 130, 20));
    CHECK (debugger.getRefreshButton().getButtonText() == "Refresh");
    // The tree takes what the button and the properties leave: 600 - 20 - 110 = 470.
    CHECK (debugger.getTreeView().getBounds() == juce::Rectangle<int> (0, 20, 500, 470));
    CHECK (debugger.getPropertiesPanel().getBounds() == juce::Rectangle<int> (0, 490, 500, 110));

    juce::Image image (juce::Image::ARGB, 500, 600, true);
    {
        juce::Graphics g (image);
        // Paints the debugger without its children, so a point within the tree's area shows the
        // plain background.
        debugger.paint (g);
    }
    CHECK (image.getPixelAt (250, 300) == juce::Colour (0xffd3d3d3));
}

TEST_CASE ("The component debugger opens in a desktop window", "[tarn][debugger][window]")
{
    INFO ("DISPLAY=" << juce::SystemStats::getEnvironmentVariable ("DISPLAY", "(not set)")
          << ": the suite runs on a virtual display (tests/support/own-display.sh or xvfb-run -a)");
    // Ends the test case here when no window can be opened, with the display named in the message
    // above.
    REQUIRE (desktopdisplay::canOpenWindows());

    // Runs the message loop in slices of 10 ms until the condition holds. It returns the
    // condition's final state, so running out of time shows up as a failed check.
    const auto pumpUntil = [] (const std::function<bool()>& condition)
    {
        // A guard against what never happens, not a timing.
        const auto end = juce::Time::getMillisecondCounter() + 30000;

        while (! condition() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return condition();
    };

    juce::Component target;
    target.setBounds (0, 0, 200, 100);
    juce::Component child;
    child.setBounds (10, 10, 20, 20);
    target.addAndMakeVisible (child);

    tarn::ComponentDebugger::DebuggerWindow window (&target);
    bool closed = false;
    // Just sets a flag; the window itself lives until the end of the test case.
    window.onClose = [&] { closed = true; };

    REQUIRE (window.isOnDesktop());
    CHECK (window.isVisible());
    CHECK (window.getName() == "Component Debugger");
    // The window fills the tree by itself, whereas a bare Debugger has none until it is refreshed.
    REQUIRE (window.getDebugger().getRootItem() != nullptr);
    CHECK (window.getDebugger().getRootItem()->getNumSubItems() == 1);

    // The server shows the window, and on the screen it holds the debugger as painted.
    auto* peer = window.getPeer();
    REQUIRE (peer != nullptr);
    const auto windowId = guitest::xWindowOf (*peer);
    // X maps a window asynchronously, so isVisible above does not yet mean that the server shows
    // it.
    REQUIRE (pumpUntil ([windowId] { return xwindowstate::isViewable (windowId); }));

    auto& debugger = window.getDebugger();
    const auto treeArea = debugger.getScreenBounds().withHeight (debugger.getTreeView().getBottom());
    const auto refreshArea = debugger.getRefreshButton().getScreenBounds();

    // The tree's rows name the target and its child; the Refresh button is drawn above them.
    juce::Image expected (juce::Image::RGB, debugger.getWidth(), debugger.getHeight(), true);
    {
        juce::Graphics g (expected);
        // Drawn off screen with its children, as the picture the screen has to match.
        debugger.paintEntireComponent (g, true);
    }

    const auto samePixels = [&]
    {
        // Captured anew on every try, because the window's painting may reach the screen later.
        const auto shown = xwindowstate::captureScreen (debugger.getScreenBounds());

        // A capture of another size cannot be compared pixel by pixel, so it counts as not
        // matching yet.
        if (! shown.isValid() || shown.getWidth() != expected.getWidth() || shown.getHeight() != expected.getHeight())
            return false;

        // Samples every second pixel both ways, a quarter of the area, and stops at the tree's
        // lower edge, which leaves out the properties panel.
        for (int y = 0; y < debugger.getTreeView().getBottom(); y += 2)
            for (int x = 0; x < expected.getWidth(); x += 2)
                if (shown.getPixelAt (x, y).getARGB() != expected.getPixelAt (x, y).withAlpha (1.0f).getARGB())
                    return false;

        return true;
    };

    INFO ("tree " << treeArea.toString() << ", Refresh " << refreshArea.toString());
    CHECK (pumpUntil (samePixels));

    // Called directly, and closed is checked without running the message loop, so onClose has to
    // be called before this returns.
    window.closeButtonPressed();
    CHECK (closed);
}
