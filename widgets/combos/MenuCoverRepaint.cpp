#include "widgets/combos/MenuCoverRepaint.h"

namespace menucoverrepaint
{
    namespace
    {
        // Owned by the menu window (one of its properties), so it lives exactly as
        // long as the window; it follows the window's place while it shows.
        class Watcher : public juce::ReferenceCountedObject,
                        private juce::ComponentListener
        {
        public:
            explicit Watcher (juce::Component& w) : window (&w)
            {
                window->addComponentListener (this);
                remember();
            }

            // The window's properties go last, after its native window has left the
            // screen: only now is the area beneath ready to be drawn again. The
            // repaint goes through the message loop, so it follows the window's
            // removal at the display, whatever still happens in this deletion.
            ~Watcher() override
            {
                if (window != nullptr)
                    window->removeComponentListener (this);

                if (! covered.isEmpty())
                    juce::MessageManager::callAsync ([area = covered] { repaintScreenArea (area); });
            }

        private:
            void remember()
            {
                if (window != nullptr && window->isOnDesktop())
                    covered = covered.getUnion (window->getScreenBounds());
            }

            void componentMovedOrResized (juce::Component&, bool, bool) override  { remember(); }
            void componentVisibilityChanged (juce::Component&) override           { remember(); }

            void componentBeingDeleted (juce::Component& c) override
            {
                remember();
                c.removeComponentListener (this);
                window = nullptr;
            }

            juce::Component* window = nullptr;
            juce::Rectangle<int> covered;
        };

        const juce::Identifier watcherProperty ("zornaMenuCoverWatcher");
    }

    void repaintBeneathWhenGone (juce::Component& menuWindow)
    {
        if (menuWindow.getProperties().contains (watcherProperty))
            return;

        menuWindow.getProperties().set (watcherProperty, juce::var (new Watcher (menuWindow)));
    }

    void repaintScreenArea (juce::Rectangle<int> screenArea)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = desktop.getNumComponents(); --i >= 0;)
        {
            auto* c = desktop.getComponent (i);

            if (c == nullptr || ! c->isShowing())
                continue;

            const auto local = c->getLocalArea (nullptr, screenArea).getIntersection (c->getLocalBounds());

            if (! local.isEmpty())
                c->repaint (local.expanded (1).getIntersection (c->getLocalBounds()));
        }
    }
}
