#include "support/XWindowState.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xwindowstate
{
    bool isViewable (unsigned long windowId)
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return false;

        XWindowAttributes attributes {};
        const bool viewable = XGetWindowAttributes (display, (Window) windowId, &attributes) != 0
                           && attributes.map_state == IsViewable;
        XCloseDisplay (display);
        return viewable;
    }

    namespace
    {
        juce::uint8 channelOf (unsigned long pixel, unsigned long mask)
        {
            if (mask == 0)
                return 0;

            int shift = 0;

            while (((mask >> shift) & 1) == 0)
                ++shift;

            const auto maximum = mask >> shift;
            return (juce::uint8) (((pixel & mask) >> shift) * 255 / maximum);
        }
    }

    juce::Image captureScreen (juce::Rectangle<int> area)
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr || area.isEmpty())
        {
            if (display != nullptr)
                XCloseDisplay (display);

            return {};
        }

        // An area beyond the screen would be a protocol error, which ends the process.
        const juce::Rectangle<int> screen (DisplayWidth (display, DefaultScreen (display)),
                                           DisplayHeight (display, DefaultScreen (display)));

        if (! screen.contains (area))
        {
            XCloseDisplay (display);
            return {};
        }

        // Whatever the clients sent before now is on the screen once the server has
        // answered this connection's request.
        XSync (display, False);
        auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                 (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
        juce::Image result;

        if (image != nullptr)
        {
            result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
            juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto pixel = XGetPixel (image, x, y);
                    pixels.setPixelColour (x, y, juce::Colour (channelOf (pixel, image->red_mask),
                                                               channelOf (pixel, image->green_mask),
                                                               channelOf (pixel, image->blue_mask)));
                }

            XDestroyImage (image);
        }

        XCloseDisplay (display);
        return result;
    }
}
