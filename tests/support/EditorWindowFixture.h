#pragma once

// The full editor window as hosts get it (Zorna::createEditor), over a temporary
// data folder, with helpers to reach the page's controls by their component IDs,
// to turn the message loop until something shows, and to give the current
// program zones that sound.

#include "support/GuiFixture.h"
#include "editor/performance/PerformanceEditorComponent.h"

namespace guitest
{
    /** A point of the editor's page where no control is, to give the editor the
        focus with a click. */
    inline juce::Point<int> quietPointOf (ZornaEditor& editor)
    {
        auto* page = editor.getPerformancePage();

        for (int y = 4; y < page->getHeight(); y += 6)
            for (int x = 4; x < page->getWidth(); x += 6)
                if (page->getComponentAt (x, y) == page)
                    return editor.getLocalPoint (page, juce::Point<int> (x, y));

        FAIL ("no free point on the page");
        return {};
    }

    struct EditorWindowFixture
    {
        explicit EditorWindowFixture (std::function<void (TemporaryDataFolder&)> prepare = {}, float scale = 1.0f)
        {
            if (prepare)
                prepare (data);

            processor = std::make_unique<Zorna>();

            if (scale != processor->getGuiScale())
                processor->setGuiScale (scale);

            openEditor();
        }

        ~EditorWindowFixture()
        {
            editor.reset();
            processor.reset();
        }

        void openEditor()
        {
            editor.reset (dynamic_cast<ZornaEditor*> (processor->createEditorIfNeeded()));
            REQUIRE (editor != nullptr);
            REQUIRE (editor->getPerformancePage() != nullptr);
        }

        void closeEditor()  { editor.reset(); }

        /** Puts the editor on the screen and turns the message loop until it has
            been painted there, as a host's window is before its user can resize it. */
        std::unique_ptr<DesktopWindow> showOpened()
        {
            auto window = std::make_unique<DesktopWindow> (*editor);
            REQUIRE (pumpUntil ([this] { return editor->hasBeenPainted(); }));
            return window;
        }

        PerformanceEditorComponent& page() const { return *editor->getPerformancePage(); }

        template <class ComponentType = juce::Component>
        ComponentType& control (const juce::String& id) const
        {
            auto* c = dynamic_cast<ComponentType*> (page().findChildWithID (id));
            INFO ("control " << id);
            REQUIRE (c != nullptr);
            return *c;
        }

        /** A point of the editor where a click meets only the page's own
            background: it gives the editor the keyboard focus and nothing else. */
        juce::Point<int> quietPoint() const  { return quietPointOf (*editor); }

        /** Turns the message loop until the condition holds, at most for the limit
            (generous: windows, focus and dialogs take seconds on a loaded machine);
            returns whether it came true. A test that shows something does not
            happen gives the time it waits for it. */
        static bool pumpUntil (const std::function<bool()>& condition, int limitMs = 30000)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

            while (! condition() && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            return condition();
        }

        /** Appends zones with a one-second sine sample (all keys, all velocities)
            to the current program, and makes the first zone the current one. */
        void addSoundingZones (int count) const
        {
            const auto file = data.getDataFolder().getChildFile ("sine.wav");

            if (! file.existsAsFile())
            {
                juce::AudioBuffer<float> sine (1, 44100);

                for (int i = 0; i < sine.getNumSamples(); ++i)
                    sine.setSample (0, i, 0.5f * std::sin ((float) i * 0.0627f));

                juce::WavAudioFormat wav;
                std::unique_ptr<juce::AudioFormatWriter> writer (
                    wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
                REQUIRE (writer != nullptr);
                writer->writeFromAudioSampleBuffer (sine, 0, sine.getNumSamples());
            }

            auto* program = processor->getCurrentProgramRecord();

            for (int i = 0; i < count; ++i)
            {
                processor->appendSample (processor->getCurrentProgram(), file.getFullPathName());
                auto* zone = program->get_zone (program->get_num_zones() - 1);
                REQUIRE (zone != nullptr);
                zone->lo_input_range.midi_key = 0;
                zone->hi_input_range.midi_key = 119;
            }

            processor->setCurrentZone (0);
            processor->refreshViews();
        }

        TemporaryDataFolder data;
        std::unique_ptr<Zorna> processor;
        std::unique_ptr<ZornaEditor> editor;
    };

    /** Where a page's control lies on the page's design grid (scale 1.0). */
    struct Placement
    {
        const char* id;
        juce::Rectangle<int> design;
    };

    /** A design rectangle at another scale, as the page lays it out. */
    inline juce::Rectangle<int> scaled (juce::Rectangle<int> r, float scale)
    {
        return scale == 1.0f ? r : r.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer();
    }
}
