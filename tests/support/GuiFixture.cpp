/*
 * Gives GUI tests a throwaway home folder, a processor with its editor, images of painted
 * components to measure, and synthetic mouse, key and dialog input. HOME is redirected before the
 * processor is made and the editor is destroyed before its processor, so the order of set-up and
 * teardown matters. Mouse and key input goes through the window's peer and takes JUCE's usual
 * dispatch path from there. ModalDriver answers dialogs from a timer, so it makes progress only
 * while the message loop turns, which its run functions see to.
 */
#include "support/GuiFixture.h"

#include "engine/log/ActivityLog.h"

#include <cstdlib>

namespace guitest
{
    //==============================================================================
    TemporaryDataFolder::TemporaryDataFolder()
        : home (juce::File::createTempFile ("zorna-gui-home")),
          previousHome (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        // createTempFile only picks an unused name, so the folder is made here. The old HOME was
        // read in the initialiser list, before setenv overwrites it for the whole process.
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        // Creates the parent folders too, so that writeSettings can write into the data folder at
        // once.
        getDataFolder().createDirectory();
    }

    TemporaryDataFolder::~TemporaryDataFolder()
    {
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        // HOME already points back to the old folder here, so nothing that looks it up afterwards
        // is sent to a deleted one.
        home.deleteRecursively();
    }

    juce::File TemporaryDataFolder::getDataFolder() const
    {
        // Built from the stored folder rather than from HOME, so it names the same place even if
        // another instance has changed HOME since.
        return home.getChildFile ("Documents").getChildFile ("Varnex").getChildFile ("Zorna");
    }

    juce::File TemporaryDataFolder::writeTheme (const juce::String& fileName,
                                               const std::map<juce::String, juce::String>& colours) const
    {
        // The element and attribute names are those of JUCE's PropertiesFile. Values go in as
        // plain text and are not checked to be colours, so a test can also write a bad one.
        juce::XmlElement root ("PROPERTIES");

        for (const auto& [key, value] : colours)
        {
            // The root element owns the new child, so the pointer must not be deleted.
            auto* e = root.createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            e->setAttribute ("val", value);
        }

        return writeThemeText (fileName, root.toString());
    }

    juce::File TemporaryDataFolder::writeThemeText (const juce::String& fileName, const juce::String& text) const
    {
        // The constructor does not create the themes folder itself, so it is made on demand. The
        // text is written as given, which also allows a theme that is not valid XML.
        getThemesFolder().createDirectory();
        const auto file = getThemesFolder().getChildFile (fileName);
        REQUIRE (file.replaceWithText (text));
        return file;
    }

    void TemporaryDataFolder::writeSettings (const std::map<juce::String, juce::String>& values) const
    {
        // Replaces the whole settings file, so a second call drops the values of the first.
        // Settings that the processor should find when it is constructed have to be written in
        // EditorFixture's prepare callback.
        juce::XmlElement root ("PROPERTIES");

        for (const auto& [key, value] : values)
        {
            auto* e = root.createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            e->setAttribute ("val", value);
        }

        REQUIRE (getDataFolder().getChildFile ("Settings.xml").replaceWithText (root.toString()));
    }

    //==============================================================================
    LogWatch::LogWatch() : file (getLogFile())
    {
        // Lines logged before the watch have to reach the file now, or they would be written
        // behind the start mark and count as new.
        flushActivityLog();
        file.getParentDirectory().createDirectory();

        if (! file.existsAsFile())
            file.create();

        // With 1200 bytes in the file now and 1500 later, getText returns the last 300.
        start = file.getSize();
    }

    juce::String LogWatch::getText() const
    {
        // Brings lines still waiting into the file. Reading begins at the same mark on each call,
        // so the result holds everything since the watch began, not since the last call.
        flushActivityLog();
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return {};

        in.setPosition (start);
        return in.readEntireStreamAsString();
    }

    //==============================================================================
    EditorFixture::EditorFixture (std::function<void (TemporaryDataFolder&)> prepare, float scale)
    {
        // Runs before the processor exists, so files written by the callback are in place when it
        // is constructed.
        if (prepare)
            prepare (data);

        processor = std::make_unique<Zorna>();

        if (scale != processor->getGuiScale())
            processor->setGuiScale (scale);

        // Constructed directly, not through the processor's createEditorIfNeeded; openActiveEditor
        // takes that other way.
        editor = std::make_unique<ZornaEditor> (*processor, ZornaEditor::OwnerOnly{});
    }

    std::unique_ptr<ZornaEditor> EditorFixture::openActiveEditor() const
    {
        // JUCE returns the same editor again while one is active, so an earlier one has to be
        // destroyed before the next call, or two owners would delete it. The caller must also let
        // go of the result before the fixture ends.
        std::unique_ptr<juce::AudioProcessorEditor> made (processor->createEditorIfNeeded());
        REQUIRE (made != nullptr);
        REQUIRE (processor->getActiveEditor() == made.get());
        REQUIRE (dynamic_cast<ZornaEditor*> (made.get()) != nullptr);
        return std::unique_ptr<ZornaEditor> (static_cast<ZornaEditor*> (made.release()));
    }

    EditorFixture::~EditorFixture()
    {
        // The editor was built on a reference to the processor, so it has to go first.
        editor.reset();
        processor.reset();
    }

    //==============================================================================
    juce::Image paint (juce::Component& c)
    {
        // A component without a size still gets an image of 1 by 1, as an image needs an area. It
        // starts out transparent, so pixels that nothing painted keep alpha 0.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
        juce::Graphics g (image);
        // Paints the children too; true leaves out the component's own alpha, so a faded component
        // comes out at full strength.
        c.paintEntireComponent (g, true);
        return image;
    }

    juce::Image paintWith (int width, int height, juce::Colour background, const std::function<void (juce::Graphics&)>& draw)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (background);
        draw (g);
        return image;
    }

    juce::Colour pixelAt (const juce::Image& image, int x, int y)
    {
        // JUCE returns transparent black for a point outside the image, so a wrong coordinate
        // looks like an unpainted pixel.
        return image.getPixelAt (x, y);
    }

    bool isNear (juce::Colour a, juce::Colour b, int tolerance)
    {
        // The tolerance holds for each channel on its own and is not summed: with 4, reds of 100
        // and 104 are near and 100 and 105 are not. Alpha counts too, so a transparent pixel does
        // not match an opaque one of the same colour.
        auto near = [tolerance] (int x, int y) { return std::abs (x - y) <= tolerance; };
        return near (a.getAlpha(), b.getAlpha()) && near (a.getRed(), b.getRed())
            && near (a.getGreen(), b.getGreen()) && near (a.getBlue(), b.getBlue());
    }

    int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
    {
        // Without the clipping, points outside the image would be read as transparent black and
        // could be counted.
        area = area.getIntersection (image.getBounds());
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (isNear (image.getPixelAt (x, y), colour, tolerance))
                    ++count;

        return count;
    }

    juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour background, int tolerance)
    {
        // Starts inside out, so the first pixel that differs from the background sets all four
        // edges, and right stays -1 if there is none.
        int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                if (! isNear (image.getPixelAt (x, y), background, tolerance))
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }
            }
        }

        if (right < 0)
            return {};

        // Both edges are inclusive, hence the 1: ink in columns 3 to 7 is 7 - 3 + 1 = 5 wide.
        return { left, top, right - left + 1, bottom - top + 1 };
    }

    //==============================================================================
    DesktopWindow::DesktopWindow (juce::Component& c) : content (c)
    {
        // A window without an area could not be hit by the mouse. A size the caller has set is
        // kept.
        if (content.getWidth() == 0 || content.getHeight() == 0)
            content.setSize (200, 100);

        content.setTopLeftPosition (50, 50);
        content.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        content.setVisible (true);
        content.toFront (true);
        REQUIRE (content.getPeer() != nullptr);
    }

    DesktopWindow::~DesktopWindow()
    {
        // The content is only borrowed: it has to outlive this window and is not deleted here.
        content.removeFromDesktop();
    }

    juce::ComponentPeer& DesktopWindow::getPeer() const
    {
        // Looked up on each call, since JUCE can give a component a new peer. The content must
        // still be on the desktop.
        return *content.getPeer();
    }

    namespace
    {
        // Through the peer of the window that shows the target, as the windowing
        // system would deliver it.
        void sendMouseThroughPeer (juce::Component& target, juce::Point<int> point, juce::ModifierKeys mods)
        {
            // Shared by all windows and raised by 10 for each event, so events sent within the
            // same millisecond still get rising times. Two clicks in a row press only about 30 ms
            // apart by these times and may count as a double click.
            static juce::int64 time = 0;
            auto* peerComponent = target.getTopLevelComponent();
            auto* peer = peerComponent->getPeer();
            REQUIRE (peer != nullptr);

            // From the target's coordinates to the window's: point (5, 5) in a child at (30, 20)
            // becomes (35, 25).
            const auto inPeer = peerComponent->getLocalPoint (&target, point).toFloat();
            time += 10;
            // Code that asks for the current modifiers, rather than the event's, has to see the
            // same keys. The value stays after the event, so a sequence should end with the
            // buttons released.
            juce::ModifierKeys::currentModifiers = mods;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis() + time);
        }
    }

    void DesktopWindow::sendMouse (juce::Component& target, juce::Point<int> point, juce::ModifierKeys mods)
    {
        // A target in another window would get the event through that window's peer instead, which
        // this catches in debug builds.
        jassert (&content == &target || content.isParentOf (&target));
        sendMouseThroughPeer (target, point, mods);
    }

    void clickOnScreen (juce::Component& target, juce::Point<int> point, juce::ModifierKeys button)
    {
        // The move comes first so that the target is entered before the press. Shift plus the left
        // button is sent as shift, shift with the button, then shift again. The target has to
        // survive the press, since the release is worked out from it too.
        sendMouseThroughPeer (target, point, button.withoutMouseButtons());
        sendMouseThroughPeer (target, point, button);
        sendMouseThroughPeer (target, point, button.withoutMouseButtons());
    }

    void DesktopWindow::moveMouse (juce::Component& target, juce::Point<int> point)
    {
        sendMouse (target, point, {});
    }

    void DesktopWindow::click (juce::Component& target, juce::Point<int> point, juce::ModifierKeys button)
    {
        sendMouse (target, point, button.withoutMouseButtons());
        sendMouse (target, point, button);
        sendMouse (target, point, button.withoutMouseButtons());   // keys held through the release
    }

    void DesktopWindow::drag (juce::Component& target, juce::Point<int> from, juce::Point<int> to, juce::ModifierKeys button)
    {
        // The four steps multiply before they divide, so a distance of 10 gives 2, 5, 7 and 10 and
        // ends exactly on the goal. Each point is converted from the target's coordinates anew, so
        // the path on the screen shifts if the target moves along with the drag.
        sendMouse (target, from, {});
        sendMouse (target, from, button);

        // In steps, as a real pointer moves.
        for (int i = 1; i <= 4; ++i)
            sendMouse (target, from + (to - from) * i / 4, button);

        sendMouse (target, to, button.withoutMouseButtons());
    }

    bool DesktopWindow::pressKey (const juce::KeyPress& key)
    {
        // JUCE offers the key to the focused component and then to its parents, so the focus has
        // to be set beforehand. True means that something used the key.
        return getPeer().handleKeyPress (key);
    }

    //==============================================================================
    ModalDriver::ModalDriver()       { startTimer (10); }
    ModalDriver::~ModalDriver()      { stopTimer(); }

    void ModalDriver::answer (Answer a)
    {
        // Answers are used in the order they were queued, one for each dialog. Queue them before
        // the action that opens the dialog if that action blocks until it closes.
        answers.push_back (std::move (a));
    }

    void ModalDriver::dismissWith (int result)
    {
        answer ([result] (juce::Component&) { return result; });
    }

    bool ModalDriver::runUntil (const std::function<bool()>& condition)
    {
        // Rounds, not time: a slow machine only takes longer.
        for (int round = 0; round < 4000; ++round)
        {
            // Tested before any message is handled, so a condition that already holds returns at
            // once.
            if (condition())
                return true;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        // The last round may have made the condition true after its test.
        return condition();
    }

    void ModalDriver::pump()
    {
        for (int round = 0; round < 4; ++round)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    bool ModalDriver::runUntilAnswered()
    {
        int quietRounds = 0;

        // Quiet for a few rounds running: a callback may open the next dialog (a
        // question after a chooser) a message later. An answer left for a dialog
        // that never came (a dialog the fallback above closed) ends it later.
        return runUntil ([this, &quietRounds]
        {
            const bool quiet = closing == nullptr
                            && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0;
            // A dialog that appears resets the count. With no answers left, four quiet tests in a
            // row are enough; with some left it takes 100, about half a second. A dialog that no
            // answer is queued for keeps this from ending until runUntil gives up and returns
            // false.
            quietRounds = quiet ? quietRounds + 1 : 0;
            return quietRounds >= (answers.empty() ? 4 : 100);
        });
    }

    void ModalDriver::timerCallback()
    {
        auto* manager = juce::ModalComponentManager::getInstance();

        // The false makes a dialog covered by another one still count as modal, so it is not
        // forgotten while a question lies on top of it.
        if (closing != nullptr && ! closing->isCurrentlyModal (false))
            closing = nullptr;

        if (manager->getNumModalComponents() == 0)
            return;

        // Still on top: it has not closed yet. Something it opened on top of itself
        // (a question) takes the next answer.
        if (closing != nullptr && manager->getModalComponent (0) == closing.getComponent())
        {
            // At 10 ms a tick this waits about two seconds, then closes the dialog with result 0
            // and uses up no answer.
            if (++closingTicks > 200)
                closing->exitModalState (0);

            return;
        }

        // The dialog stays open and gets the next answer that is queued.
        if (answers.empty())
            return;

        if (auto* modal = manager->getModalComponent (0))
        {
            // Taken off the queue before it is called, because the answer may turn the message
            // loop and bring this callback in again, which must not find the same answer.
            auto next = std::move (answers.front());
            answers.pop_front();
            // An answer may close the editor, and with it delete the dialog.
            const juce::Component::SafePointer<juce::Component> safeModal (modal);
            const int result = next (*modal);

            if (result == notYet)
            {
                // Back to the front, so the order holds and the same answer is asked again on the
                // next tick. It does not count as answered.
                answers.push_front (std::move (next));
                return;
            }

            ++answered;

            if (result == closesItself)
            {
                // Remembered so that the following ticks do not spend the next answer on a dialog
                // that is still closing. If the answer has already deleted it, this is null and
                // nothing is waited for.
                closing = safeModal.getComponent();
                closingTicks = 0;
                return;
            }

            if (safeModal != nullptr)
                safeModal->exitModalState (result);
        }
    }
}
