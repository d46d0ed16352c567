// A dialog that closes leaves nothing of itself on the screen: the editor under it
// is painted again at once, with no mouse movement or key to wake it. Through the
// X server, in a host that installs no X error handler, under a window manager;
// the pictures are the server's own (what the windows really drew).

#include "support/EditorWindowFixture.h"
#include "support/TestHost.h"
#include "support/WindowManager.h"
#include "support/XWindowState.h"
#include "widgets/combos/SelectorComponent.h"

#include <algorithm>
#include <iterator>

namespace
{
    namespace repaint
    {
        /** Where a person clicks, from the editor's top left: a point with no
            control, and the program menu's button (its area too: the pointer rests
            there); the program selector, whose focus corners show from the first
            click on its menu button on, and their length. */
        struct Points
        {
            juce::Point<int> quiet, programMenuButton;
            juce::Rectangle<int> programMenuButtonArea, programSelectorArea;
            int focusCornerLength = 0;
            int editorWidth = 0;

            /** The same places in an editor shown at another width. */
            Points scaledTo (int width) const
            {
                const auto scale = (float) width / (float) juce::jmax (1, editorWidth);
                const auto area = [scale] (juce::Rectangle<int> r) { return (r.toFloat() * scale).getSmallestIntegerContainer(); };
                auto scaled = *this;
                scaled.quiet = (quiet.toFloat() * scale).roundToInt();
                scaled.programMenuButton = (programMenuButton.toFloat() * scale).roundToInt();
                scaled.programMenuButtonArea = area (programMenuButtonArea);
                scaled.programSelectorArea = area (programSelectorArea);
                scaled.focusCornerLength = (int) std::ceil ((float) focusCornerLength * scale);
                scaled.editorWidth = width;
                return scaled;
            }

            /** What the editor may show differently after a round than before its
                first (in the editor's coordinates). The menu's button: whether it
                shows the pointer over it after the chooser depends on when the
                server tells it the pointer came back. The program selector's focus
                corners: the click on its menu button gives the keys to the
                selector's text (the button takes none, and the framework hands a
                click's focus on to the first control beside it that takes it), and
                they go back there when the chooser closes, so the corners show from
                the first round's click on. Only the corners' squares are left out:
                a window's picture left behind covers far more. */
            juce::RectangleList<int> changing() const
            {
                juce::RectangleList<int> areas (programMenuButtonArea.expanded (2));
                const auto s = programSelectorArea.expanded (1);
                const int l = focusCornerLength + 2;

                for (const auto& corner : { s.getTopLeft(), s.getTopRight() - juce::Point<int> (l, 0),
                                            s.getBottomLeft() - juce::Point<int> (0, l), s.getBottomRight() - juce::Point<int> (l, l) })
                    areas.add ({ corner.x, corner.y, l, l });

                return areas;
            }
        };

        Points findPoints()
        {
            guitest::EditorWindowFixture f;
            auto& selector = f.control<SelectorComponent> ("programSelector");
            auto& menuButton = selector.getMenuButton();
            const auto area = f.editor->getLocalArea (&menuButton, menuButton.getLocalBounds());
            return { f.quietPoint(), area.getCentre(), area, f.editor->getLocalArea (&selector, selector.getLocalBounds()),
                     selector.getFocusCornerLength(), f.editor->getWidth() };
        }

        /** Where two pictures of one size differ, and in how many pixels. The same
            editor drawn twice may differ by a few levels on an antialiased edge
            (a line drawn over a partly repainted area); a window's picture differs
            by far more. */
        struct Difference
        {
            int pixels = -1;   // -1: the pictures cannot be compared
            juce::Rectangle<int> area;
        };

        /** Pixels inside ignored (in the pictures' coordinates) are not compared. */
        Difference compare (const juce::Image& a, const juce::Image& b, const juce::RectangleList<int>& ignored = {})
        {
            if (a.isNull() || b.isNull() || a.getBounds() != b.getBounds())
                return {};

            constexpr int levels = 8;
            const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
            Difference result;
            result.pixels = 0;

            for (int y = 0; y < a.getHeight(); ++y)
            {
                for (int x = 0; x < a.getWidth(); ++x)
                {
                    if (ignored.containsPoint (x, y))
                        continue;

                    const auto ca = da.getPixelColour (x, y), cb = db.getPixelColour (x, y);

                    if (std::abs (ca.getRed() - cb.getRed()) > levels || std::abs (ca.getGreen() - cb.getGreen()) > levels
                         || std::abs (ca.getBlue() - cb.getBlue()) > levels)
                    {
                        result.area = result.pixels == 0 ? juce::Rectangle<int> (x, y, 1, 1)
                                                         : result.area.getUnion ({ x, y, 1, 1 });
                        ++result.pixels;
                    }
                }
            }

            return result;
        }

        /** Opens the bank chooser from the program menu of the host's editor and
            closes it with Escape, as a person does, then watches the screen where
            it stood without touching mouse or keyboard. */
        class Session
        {
        public:
            Session (const Points& p, juce::Rectangle<int> editorOnScreen)
                : points (p), editor (editorOnScreen) {}

            /** The click that gives the editor the keyboard focus. */
            bool start()
            {
                click (points.quiet);

                if (! waitFor ("the editor to take the focus", [this]
                    {
                        hostFrame = xwindowstate::focusedTopLevel();
                        return hostFrame != 0;
                    }))
                    return false;

                baseline = xwindowstate::viewableTopLevels();
                std::sort (baseline.begin(), baseline.end());
                return true;
            }

            /** One opening and closing; false when a step failed (failure says which). */
            bool round (int index)
            {
                roundIndex = index;

                // The pointer rests on the menu's button from before the picture on:
                // it is there, unmoved, after the chooser has gone.
                move (points.programMenuButton);
                const auto reference = steadyPicture();

                if (reference.isNull())
                    return fail ("the editor's picture was not drawn or did not settle within a minute");

                const auto chooser = openChooser();

                if (chooser == 0)
                    return false;

                const auto stood = xwindowstate::windowBounds (chooser);

                if (! stood.has_value())
                    return fail ("the chooser's window went before it was measured");

                const auto area = stood->getIntersection (editor);

                if (area.isEmpty())
                    return fail ("the chooser did not cover the editor");

                if (! closeWithEscape())
                    return false;

                // From here on nothing reaches the host but what the window manager
                // and the server send on their own.
                const auto gone = juce::Time::getMillisecondCounterHiRes();
                const auto expected = reference.getClippedImage (area - editor.getPosition());
                auto changing = points.changing();
                changing.offsetAll (editor.getPosition() - area.getPosition());
                Difference difference;

                while (juce::Time::getMillisecondCounterHiRes() < gone + watchLimitMs)
                {
                    difference = compare (xwindowstate::captureScreen (area), expected, changing);

                    if (difference.pixels == 0)
                        break;

                    juce::Thread::sleep (5);
                }

                const auto tookMs = juce::Time::getMillisecondCounterHiRes() - gone;
                slowestMs = juce::jmax (slowestMs, tookMs);
                times.add (juce::String (juce::roundToInt (tookMs)));

                if (difference.pixels < 0)
                {
                    return fail ("the screen where the chooser stood could not be read");
                }
                else if (difference.pixels != 0)
                {
                    late.add ("round " + juce::String (index + 1) + ": " + juce::String (difference.pixels)
                              + " pixels of the chooser's place still differ from the editor after "
                              + juce::String (watchLimitMs / 1000.0) + " s, within "
                              + (difference.area + area.getPosition()).toString() + " on the screen");
                }

                return waitFor ("the editor to get the focus back", [this] { return isBackToEditor(); });
            }

            // A picture left behind stays until something else paints over it: with
            // nothing given to the host meanwhile, it still shows at the limit, however
            // busy the machine (how fast the editor repaints is the benchmark's number).
            static constexpr double watchLimitMs = 30000.0;

            juce::String failure;
            juce::StringArray late;   // rounds whose picture of the chooser stayed
            double slowestMs = 0.0;
            juce::StringArray times;  // per round, in ms
            int retries = 0;          // openings and closings given again, as a person would

        private:
            /** The editor's picture once it has been drawn and two in a row are the
                same; null when the screen cannot be read or that takes a minute.
                A loaded machine may show the editor's window long before the editor
                draws into it: two pictures of the bare window are the same too. */
            juce::Image steadyPicture() const
            {
                juce::Image last;
                const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;

                while (juce::Time::getMillisecondCounterHiRes() < deadline)
                {
                    auto next = xwindowstate::captureScreen (editor);

                    if (next.isNull())
                        return {};

                    if (! isDrawn (next))
                        next = {};
                    else if (compare (last, next).pixels == 0)
                        return next;

                    last = next;
                    juce::Thread::sleep (20);
                }

                return {};
            }

            /** False for a picture of one colour: a window nothing has drawn into. */
            static bool isDrawn (const juce::Image& picture)
            {
                const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
                const auto first = data.getPixelColour (0, 0);

                for (int y = 0; y < picture.getHeight(); ++y)
                    for (int x = 0; x < picture.getWidth(); ++x)
                        if (data.getPixelColour (x, y) != first)
                            return true;

                return false;
            }

            /** Program menu, "Load Bank..." (its second item) by keys; the chooser's
                window once it has the keyboard, 0 after a failure. */
            unsigned long openChooser()
            {
                unsigned long window = 0;
                const auto shown = [this, &window]
                {
                    // The chooser's own window, not only the window manager's frame
                    // around it: keys that the frame gets are lost.
                    window = newWindow();
                    return window != 0 && xwindowstate::focusedTopLevel() == window
                        && xwindowstate::focusWindow() != window;
                };

                for (int attempt = 0; attempt < 4; ++attempt)
                {
                    if (attempt > 0)
                    {
                        // The keys went to the host's window before the editor had
                        // them: a click into the editor closes the menu, and the
                        // pointer goes back to the button.
                        ++retries;
                        click (points.quiet);
                        waitFor ([this] { return newWindow() == 0; }, 5000.0);
                        move (points.programMenuButton);
                    }

                    guitest::xdotool ({ "click", "1" });

                    if (! waitFor ([this] { return newWindow() != 0; }, 5000.0))
                        continue;

                    key ("Down");
                    key ("Down");
                    key ("Return");

                    if (waitFor (shown, 5000.0))
                        return window;
                }

                waitFor ("the bank chooser to show with the focus", shown);
                return failure.isEmpty() ? window : 0;
            }

            /** Escape, given again when the chooser did not have the keys yet. */
            bool closeWithEscape()
            {
                for (int attempt = 0; attempt < 6; ++attempt)
                {
                    if (attempt > 0)
                        ++retries;

                    key ("Escape");

                    // Polled closely: the time the picture takes counts from here.
                    if (waitFor ([this] { return newWindow() == 0; }, 5000.0, 1))
                        return true;
                }

                return fail ("the chooser did not close with Escape");
            }

            bool isBackToEditor() const
            {
                auto shown = xwindowstate::viewableTopLevels();
                std::sort (shown.begin(), shown.end());
                return shown == baseline && xwindowstate::focusedTopLevel() == hostFrame;
            }

            /** The one window shown beside the host's when there is exactly one. */
            unsigned long newWindow() const
            {
                auto shown = xwindowstate::viewableTopLevels();
                std::sort (shown.begin(), shown.end());
                std::vector<unsigned long> added;
                std::set_difference (shown.begin(), shown.end(), baseline.begin(), baseline.end(), std::back_inserter (added));
                return added.size() == 1 ? added.front() : 0;
            }

            bool waitFor (const std::function<bool()>& condition, double limit, int pauseMs = 20) const
            {
                const auto deadline = juce::Time::getMillisecondCounterHiRes() + limit;

                while (juce::Time::getMillisecondCounterHiRes() < deadline)
                {
                    if (condition())
                        return true;

                    if (hostFrame != 0 && ! xwindowstate::isViewable (hostFrame))
                        return false;

                    juce::Thread::sleep (pauseMs);
                }

                return false;
            }

            bool waitFor (const juce::String& what, const std::function<bool()>& condition)
            {
                if (waitFor (condition, 60000.0))
                    return true;

                if (hostFrame != 0 && ! xwindowstate::isViewable (hostFrame))
                    return fail ("the host's window went while waiting for " + what);

                return fail (what + ": not within a minute");
            }

            bool fail (const juce::String& text)
            {
                failure = "round " + juce::String (roundIndex + 1) + ": " + text;
                return false;
            }

            static void key (const juce::String& combination)   { guitest::xdotool ({ "key", "--clearmodifiers", combination }); }

            void move (juce::Point<int> p) const
            {
                const auto at = editor.getPosition() + p;
                guitest::xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y) });
            }

            void click (juce::Point<int> p) const
            {
                const auto at = editor.getPosition() + p;
                guitest::xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y), "click", "1" });
            }

            const Points points;
            const juce::Rectangle<int> editor;
            unsigned long hostFrame = 0;
            std::vector<unsigned long> baseline;
            int roundIndex = 0;
        };
    }
}

TEST_CASE ("A bank chooser closed with Escape leaves no picture behind: the editor shows again at once, 10 times per format", "[host][dialogs][gui]")
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        WARN ("no display: no editor is opened");
        return;
    }

    WindowManager windowManager;

    if (! windowManager.isRunning())
    {
        WARN ("openbox is not installed: skipped");
        return;
    }

    const auto points = repaint::findPoints();
    constexpr int rounds = 10;

    for (const bool vst2 : { false, true })
    {
        const juce::String format (vst2 ? "VST2" : "VST3");
        INFO (format);
        const auto home = TestHost::getEmptyScratchFolder ("dialog-repaint-" + format.toLowerCase());
        REQUIRE (home.isDirectory());
        const auto stop = home.getChildFile ("stop");

        juce::String failure;
        juce::StringArray late;
        double slowestMs = 0.0;
        juce::StringArray times;
        int done = 0, retries = 0;
        bool started = false;

        TestHost::RunOptions options;
        options.setHome (home);
        options.timeoutMs = 900000;   // only so that a hung host cannot hang the suite
        options.onOutput = [&] (const juce::String& output)
        {
            const auto open = TestHost::lineFrom (output, "editor: open");

            if (started || open.isEmpty())
                return;

            started = true;
            const juce::Rectangle<int> editor (TestHost::getField (open, "x").getIntValue(), TestHost::getField (open, "y").getIntValue(),
                                               TestHost::getField (open, "width").getIntValue(), TestHost::getField (open, "height").getIntValue());

            // The points scale with the editor, should it open at another scale.
            repaint::Session session (points.scaledTo (editor.getWidth()), editor);

            if (session.start())
                for (int round = 0; round < rounds && session.round (round); ++round)
                    ++done;

            failure = session.failure;
            late = session.late;
            slowestMs = session.slowestMs;
            times = session.times;
            retries = session.retries;

            stop.create();
        };

        const auto result = TestHost::run ({ (vst2 ? TestHost::getVst2File() : TestHost::getVst3File()).getFullPathName(),
                                             "--editor", "--until-file", stop.getFullPathName() }, options);
        INFO (result.describe());
        INFO (failure);
        INFO ("openings and closings given again: " << retries << ", repainted after (ms) " << times.joinIntoString (" ")
              << ", slowest " << juce::roundToInt (slowestMs));
        INFO ("late:\n" << late.joinIntoString ("\n"));

        CHECK (started);
        CHECK (failure.isEmpty());
        CHECK (done == rounds);
        CHECK (late.isEmpty());
        CHECK (result.succeeded());
        CHECK_FALSE (result.errors.contains ("X Error"));
    }
}
