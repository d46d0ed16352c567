/*
 * Turns a click in the file list into text, a waveform and sound. fileClicked hands the file to
 * showFile, which describes it through a short-lived reader, then starts the player and gives the
 * thumbnail its source; a timer repaints until the thumbnail has loaded, and paint draws what the
 * thumbnail and the information text hold. The slider and the switch start from the processor's
 * values and write changes back to it.
 */
#include "widgets/chooser/ZornaAudioFilePreviewComponent.h"
#include "platform/Platform.h"
#include "editor/ZornaEditor.h"
#include "processor/Zorna.h"
#include "engine/log/ActivityLog.h"
#include "widgets/lookandfeel/ThemeColours.h"

#include <cmath>

namespace
{
    // The information lines keep their size at every interface scale.
    constexpr float informationFontHeight = 16.0f;
    constexpr float noPreviewFontHeight = 18.0f;
}

ZornaAudioFilePreviewComponent::ZornaAudioFilePreviewComponent (ZornaEditor& e)
    : ZornaAudioFilePreviewComponent (e, nullptr)
{
}

ZornaAudioFilePreviewComponent::ZornaAudioFilePreviewComponent (ZornaEditor& e, PreviewPlayer& p)
    : ZornaAudioFilePreviewComponent (e, &p)
{
}

// Members initialise in the order of their declaration, and this list relies on it: processor
// before the thumbnail that asks for its format manager, ownPlayer before the pointer taken from
// it, thumbnailCache before thumbnail. ownPlayer stays null when a player was given, so the pane
// deletes only a player it made itself.
ZornaAudioFilePreviewComponent::ZornaAudioFilePreviewComponent (ZornaEditor& e, PreviewPlayer* external)
    : owner (e),
      processor (e.getProcessor()),
      ownPlayer (external == nullptr ? PreviewPlayer::forProcessor (e.getProcessor()) : nullptr),
      player (external != nullptr ? external : ownPlayer.get()),
      thumbnail (100, processor.getFormatManager(), thumbnailCache),
      gainSlider (e),
      autoPlayButton (e, {})
{
    // Runs resized at once, which needs the slider and the button to be constructed already; they
    // are members, so they are.
    setSize (defaultWidth, defaultHeight);

    addAndMakeVisible (gainSlider);
    gainSlider.setSliderStyle (juce::Slider::LinearBar);
    // Set before the value, because setValue clips to the range in force.
    gainSlider.setRange (minimumDecibels, 0.0, 0.1);
    gainSlider.setTextValueSuffix (" dB");
    // Silent, so that opening the pane does not alter the gain: 0.5 is -6.02 dB, which the 0.1
    // step rounds to -6.0, and sending that back would store 0.501.
    gainSlider.setValue (gainToDecibels (processor.getPrelistenGain()), juce::dontSendNotification);
    gainSlider.addListener (this);

    addAndMakeVisible (autoPlayButton);
    autoPlayButton.setClickingTogglesState (true);
    autoPlayButton.setToggleState (processor.isPrelistenEnabled(), juce::dontSendNotification);
    updateAutoPlayText();
    autoPlayButton.addListener (this);
}

ZornaAudioFilePreviewComponent::~ZornaAudioFilePreviewComponent()
{
    stopTimer();
    // A player that was given lives on after the pane, so its preview has to be stopped
    // explicitly.
    player->stopPreview();
    autoPlayButton.removeListener (this);
    gainSlider.removeListener (this);
}

//==============================================================================
float ZornaAudioFilePreviewComponent::gainToDecibels (float gain)
{
    // Written as a negation so that NaN also ends up at the minimum.
    if (! (gain > 0.0f))
        return minimumDecibels;

    // 1.0 gives 0 dB and 0.1 gives -20 dB; 0.000001 would give -120 dB and is held at -100.
    return juce::jmax (minimumDecibels, 20.0f * std::log10 (gain));
}

float ZornaAudioFilePreviewComponent::decibelsToGain (float decibels)
{
    // The factor 0.05 is the division by 20: -20 dB gives 0.1. The slider's lowest position is
    // true silence, not the 0.00001 that the formula would give for -100 dB.
    return decibels > minimumDecibels ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

juce::String ZornaAudioFilePreviewComponent::describe (const juce::AudioFormatReader& reader)
{
    const juce::String lineEnd ("\r\n");
    const double rate = reader.sampleRate;
    juce::String text;

    text << reader.getFormatName() << " " << (int) reader.bitsPerSample << "-bit" << lineEnd;

    if (reader.numChannels == 2)
        text << "Stereo";
    else if (reader.numChannels == 1)
        text << "Mono";
    else
        text << (int) reader.numChannels << " Channels";

    text << lineEnd;

    // Exactly 1000 still prints as "1000 Hz"; 44100 prints as "44.1 Khz".
    if (rate > 1000.0)
        text << juce::String (rate / 1000.0, 1) << " Khz";
    else
        text << juce::roundToInt (rate) << " Hz";

    text << lineEnd;

    // A damaged header may claim a rate of 0: no length rather than "inf seconds".
    const double seconds = rate > 0.0 ? (double) reader.lengthInSamples / rate : 0.0;
    text << juce::String (seconds, 1) << " seconds" << lineEnd;
    return text;
}

//==============================================================================
void ZornaAudioFilePreviewComponent::fileClicked (const juce::File& file, const juce::MouseEvent&)
{
    showFile (file);
}

void ZornaAudioFilePreviewComponent::showFile (const juce::File& file)
{
    logLine ("FileBrowser: " + file.getFullPathName());

    // Only regular files are read: a pipe would hold the message thread waiting for a writer.
    if (! platform::isRegularFile (file))
    {
        clear();
        return;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (processor.getFormatManager().createReaderFor (file));

    // A file no format reads leaves the pane, and what plays, as they were.
    if (reader == nullptr)
        return;

    const auto lines = juce::StringArray::fromLines (describe (*reader));
    // Font and colour are stored in the text as it is built, so a change of theme reaches these
    // lines only with the next file shown.
    const auto font = getLookAndFeel().getPopupMenuFont().withHeight (informationFontHeight);
    const auto colour = findColour (themecolours::filePreviewWaveText);

    information.clear();
    information.setJustification (juce::Justification::centred);

    // describe ends its last line with a line break too, which leaves an empty string at the end
    // of the list; it is skipped.
    for (const auto& line : lines)
        if (line.isNotEmpty())
            information.append (line + "\r\n", font, colour);

    // The description is plain text by now, so the reader and its stream go before the thumbnail
    // opens the file through a source of its own.
    reader.reset();

    player->startPreview (file);
    // The thumbnail takes ownership of the source. The false leaves the file's modification time
    // out of the hash under which the cache keeps the waveform.
    thumbnail.setSource (new juce::FileInputSource (file, false));
    startTimer (100);
    repaint();
}

// A timer still running for an earlier file needs no stop here: an empty thumbnail counts as fully
// loaded, so the next tick ends it.
void ZornaAudioFilePreviewComponent::clear()
{
    player->stopPreview();
    thumbnail.clear();
    information.clear();
    repaint();
}

void ZornaAudioFilePreviewComponent::timerCallback()
{
    // Only the timer stops here; the repaint below still runs on this last tick and shows the
    // finished waveform.
    if (thumbnail.isFullyLoaded())
        stopTimer();

    repaint();
}

//==============================================================================
void ZornaAudioFilePreviewComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &gainSlider)
        processor.setPrelistenGain (decibelsToGain ((float) gainSlider.getValue()));
}

void ZornaAudioFilePreviewComponent::buttonClicked (juce::Button* button)
{
    if (button != &autoPlayButton)
        return;

    // The button has flipped its state before this call, so the state read is the new one. The
    // caption is read back from the processor, so it is updated after this.
    processor.setPrelistenEnabled (autoPlayButton.getToggleState());
    updateAutoPlayText();
}

void ZornaAudioFilePreviewComponent::updateAutoPlayText()
{
    autoPlayButton.setButtonText (processor.isPrelistenEnabled() ? "ON" : "OFF");
}

//==============================================================================
ZornaAudioFilePreviewComponent::Layout ZornaAudioFilePreviewComponent::getLayout() const
{
    // Each band is capped by what the ones above leave, so no size goes negative: a height of 600
    // gives 4, 300 and 296, a height of 3 gives 3, 0 and 0.
    const int h = getHeight();
    const int top = juce::jmin (h, 4);
    const int waveH = juce::jmin (h - top, juce::roundToInt ((float) h * 0.5f));
    return { top, waveH, h - top - waveH };
}

juce::Rectangle<int> ZornaAudioFilePreviewComponent::getWaveArea() const
{
    const auto l = getLayout();
    return { 0, l.top, getWidth(), l.waveH };
}

juce::Rectangle<int> ZornaAudioFilePreviewComponent::getInformationArea() const
{
    const auto l = getLayout();
    const int g2 = juce::jmin (l.rest, juce::roundToInt ((float) getHeight() * 0.05f));
    return { 0, l.top + l.waveH + g2, getWidth(), l.rest - g2 };
}

void ZornaAudioFilePreviewComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const auto l = getLayout();
    const int gap = juce::jmin (l.rest, 4);
    const int rowH = juce::jmin (l.rest - gap, juce::roundToInt ((float) h * 0.05f));
    // At a width of 400 the slider takes 0 to 300 and the button, aligned right, 310 to 400.
    const int sliderW = juce::jmin (w, juce::roundToInt ((float) w * 0.75f));
    const int buttonW = juce::jmin (w - sliderW, juce::roundToInt ((float) w * 0.225f));
    const int y = l.top + l.waveH + gap;

    gainSlider.setBounds (0, y, sliderW, rowH);
    autoPlayButton.setBounds (w - buttonW, y, buttonW, rowH);
}

void ZornaAudioFilePreviewComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (themecolours::filePreviewBackground));
    const auto wave = getWaveArea();

    // Also the state after clear; the information text is left out along with the waveform.
    if (thumbnail.getNumChannels() == 0)
    {
        g.setFont (getLookAndFeel().getPopupMenuFont().withHeight (noPreviewFontHeight));
        g.setColour (findColour (themecolours::filePreviewWaveText));
        g.drawText ("No preview", wave, juce::Justification::centred, true);
        return;
    }

    // The shadow one pixel right and two down, then the waveform.
    const double length = thumbnail.getTotalLength();
    g.setColour (findColour (themecolours::filePreviewWaveBackground));
    thumbnail.drawChannels (g, { 1, wave.getY() + 2, wave.getWidth(), wave.getHeight() }, 0.0, length, 1.0f);
    g.setColour (findColour (themecolours::filePreviewWaveForeground));
    thumbnail.drawChannels (g, wave, 0.0, length, 1.0f);

    information.draw (g, getInformationArea().toFloat());
}
