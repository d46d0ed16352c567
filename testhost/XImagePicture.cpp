/*
 * Turns an XImage into a JUCE picture by reading each pixel with XGetPixel and scaling its colour
 * fields by the image's own masks.
 */
#include "XImagePicture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testhost
{

namespace
{
    juce::uint8 channelOf (unsigned long pixel, unsigned long mask)
    {
        // Without a set bit the loop below would find no end and shift past the type's width.
        if (mask == 0)
            return 0;

        int shift = 0;

        while (((mask >> shift) & 1) == 0)
            ++shift;

        // For mask 0xF800 the shift is 11 and the maximum 31, so a field of 16 gives 16 * 255 / 31
        // = 131.
        const auto maximum = mask >> shift;
        return (juce::uint8) (((pixel & mask) >> shift) * 255 / maximum);
    }
}

juce::Image toJuceImage (XImage& image)
{
    juce::Image result (juce::Image::RGB, image.width, image.height, false);

    {
        juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const auto pixel = XGetPixel (&image, x, y);
                pixels.setPixelColour (x, y, juce::Colour (channelOf (pixel, image.red_mask),
                                                           channelOf (pixel, image.green_mask),
                                                           channelOf (pixel, image.blue_mask)));
            }
    }

    return result;
}

} // namespace testhost
