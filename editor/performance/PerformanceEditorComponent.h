#pragma once

/*  The performance page: the editor's main page. It shows, for the processor's
    current program and zone, the header (selectors, "ALL", "EDIT"), the MASTER and
    EFFECTS sections, one of the three upper-right panels (amplitude envelope,
    modulation envelope, macros) and, hidden below its lower edge, the on-screen
    keyboard that turns letter keys into notes while the page has the focus.

    Threads. The page is one of the processor's views. Its parameter callbacks run
    on whatever thread changed the parameter (the audio thread included) and only
    queue the index; the page's timer takes the indices out on the message thread
    and sets those controls, at 20 ms after a change and slowing by 20 ms per idle
    tick to 100 ms. Everything else runs on the message thread; a full refresh asked
    for on another thread is left to the timer. Controls are always set without
    notification, so a refresh never writes back: only the user's gestures write,
    host parameters as complete gestures (begin, value, end).

    Focus. The page takes the keyboard focus only after a click inside it, never
    on a refresh.

    The lower-right area shows the filter and LFO page or the effects page; the
    page hands them the parameter indices and refreshes it hears of. A macro's
    "EDIT" opens the macro editor below it, over a transparent overlay that closes
    it when clicked. The menu button, the selectors' texts and menu buttons and
    the combo boxes' texts open the editor's menus and dialogs; the page re-checks
    that it and the current zone still exist after each.
*/

#include "processor/Zorna.h"
#include "widgets/bubbles/FloatingBubblesProvider.h"
#include "widgets/combos/SelectorComponent.h"
#include "widgets/combos/SimpleComboboxComponent.h"
#include "widgets/controls/VectorWheel.h"
#include "widgets/queue/ParameterChangeQueue.h"

#include <array>
#include <atomic>

class ZornaEditor;
class VectorMainMenuButton;
class SimpleTextButton;
class VectorTextButton;
class VectorTextLabel;
class VectorTextTitle;
class VectorBackgroundTextLabel;
class VectorSlider;
class MorphValueControl;
class GlobalParameterKnob;
class ZoneParameterKnob;
class ZoneParameterSlider;
class ZoneParameterSlopeEditor;
class EffectsEditorComponent;
class FilterLfoEditorComponent;
class MacroEditorComponent;
class TransparentButton;

class PerformanceEditorComponent : public juce::Component,
                                   public FloatingBubblesProvider,
                                   private juce::Timer,
                                   public Zorna::Listener,
                                   public juce::Button::Listener,
                                   public VectorWheel::Listener,
                                   public SelectorComponent::Listener,
                                   public SimpleComboboxComponent::Listener,
                                   public juce::KeyListener
{
public:
    static constexpr int numZoneParameters = 137;
    static constexpr int fastestPollInterval = 20;
    static constexpr int slowestPollInterval = 100;

    /** The computer keys of the keyboard player, for notes 48 upwards. */
    static constexpr const char* keyboardKeys = "zsxdcvgbhnjmq2w3er5t6y7ui9o0p";
    static constexpr int keyboardBaseNote = 48;

    explicit PerformanceEditorComponent (ZornaEditor& owner);
    ~PerformanceEditorComponent() override;

    /** The design rectangle (1330 x 660 grid) of every placed control, in the order
        they were made; each control's component ID names it. */
    const std::vector<std::pair<juce::Component*, juce::Rectangle<int>>>& getDesignLayout() const noexcept { return layout; }

    /** The on-screen keyboard the letter keys play. */
    juce::MidiKeyboardComponent& getKeyboard() const noexcept { return *keyboard; }

    /** The poller's next interval in milliseconds. */
    int getPollInterval() const noexcept         { return pollInterval; }

    /** One tick of the change poller (the timer calls it). */
    void pollChanges();

    // The page's refresh operations.
    void updateLowerSection (bool fromUserGesture);
    void updateRightPanel();
    void updateEffectsEnablement();
    void updateMasterEnablement();
    void updateDestinationDefaults();
    void updateMorphShown();
    /** The header's sample-editor "EDIT" toggle follows whether the sample editor is open. */
    void setSampleEditorButtonState (bool open);
    void updateGlobalEditButton();
    void refreshMacroLabels();

    /** The macro labels and knobs from the current program. */
    void refreshMacros();

    /** Opens the macro editor for macro 0..7 below its "EDIT" button, replacing one
        already open; the editor's resize corner is off while it is open. */
    void openMacroEditor (int macro);
    void closeMacroEditor();
    bool isMacroEditorShowing() const noexcept;
    MacroEditorComponent* getMacroEditor() const noexcept       { return macroEditor.get(); }

    EffectsEditorComponent& getEffectsPage() const noexcept     { return *effectsPage; }
    FilterLfoEditorComponent& getFilterLfoPage() const noexcept { return *filterLfoPage; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType) override;

    // juce::KeyListener: keys that reach the editor window itself.
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    bool keyStateChanged (bool isKeyDown, juce::Component*) override;

    // Zorna::Listener
    void globalParameterChanged (int index, float value) override;
    void zoneParameterChanged (int program, int zone, int index, float value) override;
    void programOrZoneChanged (int program, int zone, bool byMidiNote) override;
    void zoneAdded (int program, int zone) override          { zonesChanged (program); refreshIfCurrent (program, zone); }
    void zoneRemoved (int program, int zone) override        { zonesChanged (program); refreshIfCurrent (program, zone); }
    void zoneWaveChanged (int program, int zone) override    { refreshIfCurrent (program, zone); }
    void zoneChanged (int program, int zone) override        { refreshIfCurrent (program, zone); }
    void settingsChanged() override;

    // Controls' listeners
    void buttonClicked (juce::Button*) override;
    void vectorWheelValueChanged (VectorWheel*) override;
    void vectorWheelDragStateChanged (VectorWheel*, bool held) override;
    void selectorTextClicked (SelectorComponent*, juce::Button*) override;
    void selectorLeftClicked (SelectorComponent*, juce::Button*) override;
    void selectorRightClicked (SelectorComponent*, juce::Button*) override;
    void selectorMenuClicked (SelectorComponent*, juce::Button*) override;
    void simpleComboboxTextClicked (SimpleComboboxComponent*, juce::Button*) override;
    void simpleComboboxLeftClicked (SimpleComboboxComponent*, juce::Button*) override;
    void simpleComboboxRightClicked (SimpleComboboxComponent*, juce::Button*) override;

private:
    struct EnvelopePanel
    {
        int firstIndex = 0;   // zone parameter of the attack knob
        std::unique_ptr<VectorTextTitle> title;
        std::unique_ptr<ZoneParameterKnob> attack, decay, sustain, release, amount, destination1Amount, destination2Amount;
        std::unique_ptr<ZoneParameterSlopeEditor> attackShape, decayShape, releaseShape;
        std::unique_ptr<ZoneParameterSlider> velocity;   // the amplitude panel's only
        std::unique_ptr<SimpleComboboxComponent> destination1, destination2;

        juce::Array<juce::Component*> getControls() const;
    };

    /** What a zone parameter index shows on the page. */
    struct ZoneTarget
    {
        enum class Kind { none, value, morph, slider, toggle, glideToggle, destination, output };
        Kind kind = Kind::none;
        juce::Component* control = nullptr;
    };

    void timerCallback() override;
    void createHeader();
    void createMasterSection();
    void createEffectsSection();
    void createMacroPanel();
    void createEnvelopePanel (EnvelopePanel&, const juce::String& title, const char* idPrefix, int firstIndex, bool withVelocity);
    void createKeyboard();
    void createLowerPages();
    void zonesChanged (int program);
    void placeMacroEditor();

    template <class ComponentType, class... Args>
    ComponentType& place (std::unique_ptr<ComponentType>& member, const char* id, juce::Rectangle<int> design,
                          int focusOrder, Args&&... args);

    void bindZone (int index, ZoneTarget::Kind, juce::Component*);
    void showZoneParameter (int index, const Zone* zone);
    void showHostParameter (int index);
    int soundingPolyphony() const;
    void refreshIfCurrent (int program, int zone);

    /** The current zone of the current program, or null. */
    Zone* getCurrentZoneRecord() const;
    bool hasMoreThanStereoOutput();
    void switchClicked (SimpleTextButton&, int zoneParameterIndex);
    void writeZoneChoice (int index, int choice, int numChoices, bool allZones);
    void stepCombo (SimpleComboboxComponent&, juce::Button*, int step);
    juce::Array<MorphValueControl*> getMorphControls() const;

    ZornaEditor& editor;
    Zorna& processor;
    ParameterChangeQueue globalParameterChanges;
    ParameterChangeQueue zoneParameterChanges;

    std::unique_ptr<juce::Drawable> logo;

    std::unique_ptr<VectorMainMenuButton> mainMenuButton;
    std::unique_ptr<SelectorComponent> programSelector, zoneSelector;
    std::unique_ptr<SimpleTextButton> globalEditButton, sampleEditorButton;

    std::unique_ptr<VectorTextTitle> masterTitle;
    std::unique_ptr<GlobalParameterKnob> gainKnob;
    std::unique_ptr<VectorTextLabel> gainLabel;
    std::unique_ptr<VectorWheel> pitchWheel, modWheel;
    std::unique_ptr<SimpleComboboxComponent> playModeCombo;
    std::unique_ptr<VectorTextLabel> playModeLabel;
    std::unique_ptr<VectorBackgroundTextLabel> voiceCountLabel;
    std::unique_ptr<SimpleComboboxComponent> polyphonyCombo;
    std::unique_ptr<VectorTextLabel> polyphonyLabel;
    std::unique_ptr<SimpleTextButton> morphButton;
    std::unique_ptr<ZoneParameterSlider> velocitySlider;
    std::unique_ptr<ZoneParameterKnob> pitchRangeKnob;
    std::unique_ptr<VectorTextLabel> pitchRangeLabel;
    std::unique_ptr<ZoneParameterKnob> glideKnob;
    std::unique_ptr<VectorTextLabel> glideLabel;
    std::unique_ptr<SimpleTextButton> glideModeButton;
    std::unique_ptr<SimpleComboboxComponent> outputCombo;
    std::unique_ptr<VectorTextLabel> outputLabel;

    std::unique_ptr<VectorTextTitle> effectsTitle;
    std::unique_ptr<ZoneParameterKnob> chorusKnob, delayKnob, reverbKnob, unisonKnob;
    std::unique_ptr<VectorTextLabel> chorusLabel, delayLabel, reverbLabel, unisonLabel;
    std::unique_ptr<SimpleTextButton> chorusButton, delayButton, reverbButton, unisonButton;
    std::unique_ptr<SimpleTextButton> effectsPageButton;

    std::unique_ptr<VectorTextTitle> macroTitle;
    std::array<std::unique_ptr<GlobalParameterKnob>, 8> macroKnobs;
    std::array<std::unique_ptr<VectorTextLabel>, 8> macroLabels;
    std::array<std::unique_ptr<SimpleTextButton>, 8> macroEditButtons;

    std::array<std::unique_ptr<VectorTextLabel>, 7> envelopeLabels;
    std::unique_ptr<VectorTextButton> previousSectionButton, nextSectionButton;
    EnvelopePanel ampEnvelope, modEnvelope;

    std::unique_ptr<juce::MidiKeyboardComponent> keyboard;

    std::unique_ptr<FilterLfoEditorComponent> filterLfoPage;
    std::unique_ptr<EffectsEditorComponent> effectsPage;
    std::unique_ptr<TransparentButton> macroOverlay;
    std::unique_ptr<MacroEditorComponent> macroEditor;

    std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> layout;
    std::array<ZoneTarget, numZoneParameters> zoneTargets {};

    int shownVoiceCount = -1;
    // Read by the parameter callbacks on any thread.
    std::atomic<int> shownZone { -1 };
    std::atomic<bool> fullRefreshPending { false };
    int pollInterval = fastestPollInterval;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformanceEditorComponent)
};
