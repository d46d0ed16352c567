#pragma once

// Xlib's names clash with the framework's, so this header names only the image's
// struct; the callers include Xlib in their .cpp.

#include <juce_graphics/juce_graphics.h>

struct _XImage;

namespace testhost
{
    /** The pixels of an image read from the X server (XGetImage), each channel
        scaled from the width of its mask to 0..255. */
    juce::Image toJuceImage (_XImage& image);
}
