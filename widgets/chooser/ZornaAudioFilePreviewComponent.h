#pragma once

/*  The pane beside the file list of the sample dialogs: the waveform and format of
    the audio file last clicked, played through the processor's prelisten player,
    with the prelisten gain and on/off switch. It lives for one dialog; its
    destruction stops the preview, so no preview sound outlives the dialog.
    Message thread only.
*/

#include "widgets/buttons/SimpleSlider.h"
#include "widgets/buttons/SimpleTextButton.h"
#include "widgets/chooser/PreviewPlayer.h"

#include <juce_audio_utils/juce_audio_utils.h>

class ZornaEditor;
class Zorna;

class ZornaAudioFilePreviewComponent : public juce::FilePreviewComponent,
                                       public juce::FileBrowserListener,
                                       public juce::Slider::Listener,
                                       public juce::Button::Listener,
                                       private juce::Timer
{
public:
    static constexpr int defaultWidth = 300;
    static constexpr int defaultHeight = 600;
    static constexpr float minimumDecibels = -100.0f;

    /** Previews through the processor's prelisten player. */
    explicit ZornaAudioFilePreviewComponent (ZornaEditor& owner);

    /** Previews through the given player, which must outlive the pane. */
    ZornaAudioFilePreviewComponent (ZornaEditor& owner, PreviewPlayer& player);
    ~ZornaAudioFilePreviewComponent() override;

    /** What a mouse click on an entry of the list does: an audio file a registered
        format reads is described, drawn and previewed; a folder or a missing path
        stops the preview and empties the pane; an unreadable file changes nothing. */
    void showFile (const juce::File&);

    /** The four lines for a reader: format and bits, channels, rate, length. */
    static juce::String describe (const juce::AudioFormatReader&);

    /** The slider's decibels for a prelisten gain (-100 for 0 and below) and back
        (0 for -100). */
    static float gainToDecibels (float gain);
    static float decibelsToGain (float decibels);

    const juce::AttributedString& getInformation() const noexcept { return information; }
    const juce::AudioThumbnail& getThumbnail() const noexcept     { return thumbnail; }
    SimpleSlider& getGainSlider() noexcept                        { return gainSlider; }
    SimpleTextButton& getAutoPlayButton() noexcept                { return autoPlayButton; }

    /** Where the waveform is drawn, and the information text below it. */
    juce::Rectangle<int> getWaveArea() const;
    juce::Rectangle<int> getInformationArea() const;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    void selectedFileChanged (const juce::File&) override {}
    void selectionChanged() override {}
    void fileClicked (const juce::File&, const juce::MouseEvent&) override;
    void fileDoubleClicked (const juce::File&) override {}
    void browserRootChanged (const juce::File&) override {}

    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;

private:
    void timerCallback() override;
    void clear();
    void updateAutoPlayText();

    struct Layout { int top, waveH, rest; };
    Layout getLayout() const;

    ZornaAudioFilePreviewComponent (ZornaEditor&, PreviewPlayer*);

    ZornaEditor& owner;
    Zorna& processor;
    std::unique_ptr<PreviewPlayer> ownPlayer;
    PreviewPlayer* player;
    juce::AudioThumbnailCache thumbnailCache { 10 };
    juce::AudioThumbnail thumbnail;
    SimpleSlider gainSlider;
    SimpleTextButton autoPlayButton;
    juce::AttributedString information;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZornaAudioFilePreviewComponent)
};
