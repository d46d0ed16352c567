// The processor's option calls: passed on to its PluginSettings, with what an
// option does to the engine (the host display, the voices, the undo history).

#include "processor/Zorna.h"

//==============================================================================
void Zorna::loadSettings()
{
    // Read while the processor is made: no host listens yet, so nothing is told
    // (a notice kept for later would mark the host's project changed on load).
    settings.load (getDataDirectory(), [this] { return scanBanks(); }, this, [this] (int quality) { settings.setInterpolation (quality); });
}

void Zorna::saveSettings()
{
    settings.save();
}

//==============================================================================
void Zorna::setInterpolation (int quality)
{
    if (! settings.setInterpolation (quality))
        return;

    tellHostDisplayChanged (juce::AudioProcessorListener::ChangeDetails::getDefaultFlags());
}

void Zorna::setOversample (int factor)
{
    if (PluginSettings::toOversampleFactor (factor) == settings.getOversample())
        return;

    // The voices stop and the factor changes only while no block is rendered. The
    // suspension comes first: a host may hold the render's lock around its prepare,
    // which waits for the preparation's lock.
    SuspendProcessingGuard guard (*this);
    const std::lock_guard<std::mutex> lock (preparationLock);

    if (! settings.setOversample (factor))
        return;

    silenceAll();
    applyInternalSampleRate();
}

void Zorna::setUndoEnabled (bool shouldBeOn)
{
    if (settings.setUndoEnabled (shouldBeOn) && ! shouldBeOn)
        undoManager.clearUndoHistory();
}

void Zorna::setMaxQualityOffline (bool on)                      { settings.setMaxQualityOffline (on); }
void Zorna::setGlobalEditMode (bool on)                         { settings.setGlobalEditMode (on); }
void Zorna::setMorphEditMode (bool on)                          { settings.setMorphEditMode (on); }
void Zorna::setSelectZoneByMidi (bool on)                       { settings.setSelectZoneByMidi (on); }
void Zorna::setMidiThru (bool on)                               { settings.setMidiThru (on); }
void Zorna::setGuiTheme (const juce::String& name)              { settings.setGuiTheme (name); }
juce::String Zorna::getGuiTheme() const                         { return settings.getGuiTheme(); }
void Zorna::setGuiScale (float scale)                           { settings.setGuiScale (scale); }
void Zorna::setEditorWindowState (const juce::String& state)    { settings.setEditorWindowState (state); }
juce::String Zorna::getEditorWindowState() const                { return settings.getEditorWindowState(); }
void Zorna::setEditorOpened (bool wasOpen)                      { settings.setEditorOpened (wasOpen); }
void Zorna::setEditorInWindow (bool inWindow)                   { settings.setEditorInWindow (inWindow); }
void Zorna::setEditorListboxWidth (int width)                   { settings.setEditorListboxWidth (width); }
void Zorna::setEditorSnapZero (bool shouldSnap)                 { settings.setEditorSnapZero (shouldSnap); }
void Zorna::setLogging (bool on)                                { settings.setLogging (on); }
void Zorna::setPrelistenEnabled (bool on)                       { settings.setPrelistenEnabled (on); }
void Zorna::setPrelistenGain (float gain)                       { settings.setPrelistenGain (gain); }
void Zorna::setSaveSamplesPlugin (bool embed)                   { settings.setSaveSamplesPlugin (embed); }
void Zorna::setSaveSamplesPreset (bool embed)                   { settings.setSaveSamplesPreset (embed); }

void Zorna::setLowerSectionIndex (int index)
{
    if (juce::isPositiveAndBelow (index, 3))
        editorPageState[1] = index;
}
