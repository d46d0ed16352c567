/*
 * Drives one loaded plug-in instance the way a host would, apart from rendering, and prints
 * results as lines of text. PluginLoader comes first: describe() has to succeed before
 * createInstance() has a description to work from. PluginSession then keeps references to the
 * instance and the loader, so both must outlive it. It asks the loader which format is in use,
 * because layout requests, per-program state and the choice of parameters to randomise differ
 * between VST2 and VST3. Operations that can go wrong return a juce::Result, while a layout the
 * plug-in turns down still counts as a completed request.
 */
#include "PluginSession.h"
#include "FormatRequests.h"
#include "Report.h"

namespace testhost
{

void runMessageLoop (int milliseconds)
{
    // The dispatch loop may only run on the message thread, so call this from there. Zero or a
    // negative time returns at once without dispatching anything.
    if (milliseconds > 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

//==============================================================================
PluginLoader::PluginLoader()
{
    // The manager takes ownership of both formats, and describe() tries them in the order they are
    // added here.
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::VSTPluginFormat());
}

bool PluginLoader::isVst2() const  { return description.pluginFormatName == juce::VSTPluginFormat::getFormatName(); }
bool PluginLoader::isVst3() const  { return description.pluginFormatName == juce::VST3PluginFormat::getFormatName(); }

// The first format that claims the path decides the result: if its scan finds nothing, the
// function fails there and no other format is tried. On failure, description keeps its earlier
// value.
juce::Result PluginLoader::describe (const juce::File& file)
{
    // Uses exists() rather than existsAsFile(), since a VST3 plug-in can be a bundle, which is a
    // directory.
    if (! file.exists())
        return juce::Result::fail ("plug-in file not found: " + file.getFullPathName());

    for (auto* format : formats.getFormats())
    {
        if (! format->fileMightContainThisPluginType (file.getFullPathName()))
            continue;

        // The array owns the descriptions and frees them on return, so the chosen one is copied
        // into the member rather than pointed to.
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, file.getFullPathName());

        if (found.isEmpty())
            return juce::Result::fail ("no " + format->getName() + " plug-in found in " + file.getFullPathName());

        // A shell may hold several; prefer an instrument, as this host is meant for one.
        description = *found.getFirst();

        // The first entry is already in place as the fallback. If the file holds an effect and
        // then two synths, the loop replaces the effect with the first synth and stops.
        for (auto* d : found)
            if (d->isInstrument)
            {
                description = *d;
                break;
            }

        return juce::Result::ok();
    }

    return juce::Result::fail ("not a VST3 bundle (.vst3) or VST2 shared object (.so): " + file.getFullPathName());
}

std::unique_ptr<juce::AudioPluginInstance> PluginLoader::createInstance (double sampleRate, int blockSize, juce::String& error)
{
    auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);

    // Callers can rely on a null result coming with a non-empty error, even when the format
    // manager gave no reason.
    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be instantiated";

    return instance;
}

//==============================================================================
void PluginSession::printSummary() const
{
    const auto& d = loader.getDescription();

    printLine ("plugin: name=" + quoted (instance.getName())
               + " format=" + quoted (d.pluginFormatName)
               + " instrument=" + yesNo (d.isInstrument)
               + " midi-in=" + yesNo (instance.acceptsMidi())
               + " midi-out=" + yesNo (instance.producesMidi())
               + " inputs=" + juce::String (instance.getBusCount (true))
               + " outputs=" + juce::String (instance.getBusCount (false))
               + " programs=" + juce::String (instance.getNumPrograms())
               + " parameters=" + juce::String (instance.getParameters().size()));
}

void PluginSession::printBuses() const
{
    for (const bool isInput : { true, false })
    {
        for (int i = 0; i < instance.getBusCount (isInput); ++i)
        {
            const auto* bus = instance.getBus (isInput, i);
            const auto layout = bus->getCurrentLayout();

            // A disabled bus has an empty current layout, which would print as zero channels, so
            // its size comes from the layout it had when last enabled: a stereo output that is
            // switched off shows channels=2 enabled=no.
            printLine (juce::String ("bus: ") + (isInput ? "input " : "output ") + juce::String (i)
                       + " name=" + quoted (bus->getName())
                       + " channels=" + juce::String (bus->isEnabled() ? layout.size() : bus->getLastEnabledLayout().size())
                       + " enabled=" + yesNo (bus->isEnabled()));
        }
    }
}

juce::String PluginSession::describeParameter (int index) const
{
    auto* parameter = instance.getParameters()[index];
    // The index must be valid by now, as the pointer is used right after this assertion, which
    // release builds drop. printParameters() stays within the parameter count, and setParameter()
    // rejects a missing parameter before it calls this.
    jassert (parameter != nullptr);

    return juce::String (index)
         + " name=" + quoted (parameter->getName (1024))
         + " value=" + formatReal (parameter->getValue())
         + " text=" + quoted (parameter->getCurrentValueAsText())
         + " default=" + formatReal (parameter->getDefaultValue())
         + " discrete=" + (parameter->isDiscrete() ? "yes" : "no")
         + " boolean=" + (parameter->isBoolean() ? "yes" : "no")
         + " steps=" + juce::String (parameter->getNumSteps());
}

juce::StringArray PluginSession::parameterNames() const
{
    juce::StringArray names;

    for (auto* parameter : instance.getParameters())
        names.add (parameter->getName (1024));

    return names;
}

// The names in before must be read ahead of whatever triggers the renaming, or the change goes
// unnoticed. A look succeeds when it differs from before and equals the previous look. If A,B
// becomes C,D and one look catches C,B, that look fails the second test, the next sees C,D and
// fails it too, and the one after that succeeds.
juce::Result PluginSession::waitForNamesToChange (const juce::StringArray& before) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    // Starting from a fresh reading lets a change that was complete before the call pass at the
    // first look.
    auto last = parameterNames();

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        // Spaces the looks about 20 ms apart and lets messages posted by the plug-in through
        // meanwhile; a plain sleep would hold them back.
        runMessageLoop (20);
        const auto now = parameterNames();

        // Held still: a host reading while the plug-in renames them may see half.
        if (now != before && now == last)
        {
            printLine ("param-names: changed");
            return juce::Result::ok();
        }

        last = now;
    }

    return juce::Result::fail ("the parameters' names did not change within a minute of the restore");
}

void PluginSession::printParameters() const
{
    for (int i = 0; i < instance.getParameters().size(); ++i)
        printLine ("param: " + describeParameter (i));
}

//==============================================================================
juce::Result PluginSession::requestLayout (const LayoutRequest& request)
{
    using Kind = LayoutRequest::Kind;
    // Both answers return ok, so a refusal is printed but does not become a failed Result.
    auto report = [&] (bool accepted)
    {
        printLine ("layout: " + request.text + (accepted ? " accepted" : " refused"));
        return juce::Result::ok();
    };

    // Each case listed in this switch returns, so these requests do not reach the bus layout code
    // below. An empty optional from the helpers is printed as refused here, whereas the direct
    // VST3 paths turn one into a failure.
    if (loader.isVst2())
    {
        // VST2 knows one input and one output arrangement, applied to the main buses.
        switch (request.kind)
        {
            case Kind::standard:  return report (requestVst2MainArrangement (instance, 0, 2).value_or (false));
            case Kind::monoMain:  return report (requestVst2MainArrangement (instance, 0, 1).value_or (false));
            case Kind::withInput: return report (requestVst2MainArrangement (instance, 2, 2).value_or (false));
            case Kind::pair:
                if (request.bus == 0)
                    return report (requestVst2MainPair (instance, request.pair).value_or (false));

                return juce::Result::fail ("layout " + request.text
                                            + " cannot be requested through VST2: its output pins are fixed");
            case Kind::auxDisabled:
            case Kind::auxChannels:
                return juce::Result::fail ("layout " + request.text
                                            + " cannot be requested through VST2: its output pins are fixed");
        }
    }

    // A copy of the current layout, edited below and offered to the plug-in as a whole, so buses
    // the request does not mention are proposed as they stand.
    auto layout = instance.getBusesLayout();
    const int numOutputs = layout.outputBuses.size();

    switch (request.kind)
    {
        // For a plug-in with one input and three outputs this proposes no input channels and six
        // output channels, whatever was enabled before.
        case Kind::standard:
            for (auto& set : layout.inputBuses)   set = juce::AudioChannelSet::disabled();
            for (auto& set : layout.outputBuses)  set = juce::AudioChannelSet::stereo();
            break;

        case Kind::monoMain:
            if (numOutputs == 0)
                return juce::Result::fail ("the plug-in has no output bus");

            layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
            break;

        case Kind::withInput:
            return requestInputBus();

        case Kind::pair:
            return requestOutputPair (request);

        case Kind::auxDisabled:
        case Kind::auxChannels:
            // Buses count from 0: with three outputs, bus 2 is the last one accepted and bus 3
            // fails. The test must come first because getReference() below needs an existing
            // index.
            if (request.bus >= numOutputs)
                return juce::Result::fail ("layout " + request.text + ": the plug-in has output buses 0.."
                                            + juce::String (numOutputs - 1));

            layout.outputBuses.getReference (request.bus) = request.kind == Kind::auxDisabled
                                                              ? juce::AudioChannelSet::disabled()
                                                              : juce::AudioChannelSet::canonicalChannelSet (request.channels);
            break;
    }

    return report (instance.setBusesLayout (layout));
}

// A plug-in with an input bus is asked through setBusesLayout(), one without through its VST3
// processor. The second route suits VST3 only, which holds because requestLayout() deals with VST2
// before it gets here.
juce::Result PluginSession::requestInputBus()
{
    const juce::String text ("with-input");

    if (instance.getBusCount (true) > 0)
    {
        auto layout = instance.getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        printLine ("layout: " + text + (instance.setBusesLayout (layout) ? " accepted" : " refused"));
        return juce::Result::ok();
    }

    // The plug-in declares no input bus, so JUCE's host classes cannot even express
    // the request: ask the VST3 processor directly, as a host offering one would.
    const auto outputs = knownOutputArrangements();
    // The known outputs go along unchanged, so the stereo input is the only new thing asked for.
    // An empty optional means the processor could not be reached, which is a failure; false is an
    // ordinary refusal.
    const auto accepted = requestVst3Arrangements (instance, { juce::AudioChannelSet::stereo() }, outputs);

    if (! accepted.has_value())
        return juce::Result::fail ("cannot reach the plug-in's VST3 audio processor");

    // Whatever the answer, continue with the arrangement the host classes know about.
    requestVst3Arrangements (instance, {}, outputs);

    // Prints the answer to the trial request, which was kept before the arrangement was put back.
    printLine ("layout: " + text + (*accepted ? " accepted" : " refused"));
    return juce::Result::ok();
}

// Builds the output list that the direct VST3 requests send, one entry per bus in bus order.
// Passing a switched-off bus as disabled would ask for an arrangement without channels, so a
// stereo bus that is off goes in as stereo.
juce::Array<juce::AudioChannelSet> PluginSession::knownOutputArrangements() const
{
    // A disabled VST3 bus keeps its arrangement; only its activation is off.
    const auto current = instance.getBusesLayout();
    juce::Array<juce::AudioChannelSet> outputs;

    for (int i = 0; i < current.outputBuses.size(); ++i)
        outputs.add (current.outputBuses[i].isDisabled() ? instance.getBus (false, i)->getLastEnabledLayout()
                                                         : current.outputBuses[i]);

    return outputs;
}

// Follows the direct route of requestInputBus(): ask, put back the known arrangement, then print
// the first answer. Putting it back matters even when the pair was accepted, as JUCE's host
// classes took no part in the request and still hold the old layout.
juce::Result PluginSession::requestOutputPair (const LayoutRequest& request)
{
    if (request.bus >= instance.getBusCount (false))
        return juce::Result::fail ("layout " + request.text + ": the plug-in has output buses 0.."
                                    + juce::String (instance.getBusCount (false) - 1));

    // The arrangement goes as a host sends it: JUCE's host classes describe a bus
    // by channel types, which do not name every pair the format has.
    const auto accepted = requestVst3OutputPair (instance, request.bus, request.pair);

    if (! accepted.has_value())
        return juce::Result::fail ("cannot reach the plug-in's VST3 audio processor");

    // Whatever the answer, continue with the arrangement the host classes know about.
    requestVst3Arrangements (instance, {}, knownOutputArrangements());

    printLine ("layout: " + request.text + (*accepted ? " accepted" : " refused"));
    return juce::Result::ok();
}

//==============================================================================
juce::Result PluginSession::loadState (const juce::File& file, bool currentProgramOnly)
{
    const juce::String what (currentProgramOnly ? "program-state" : "state");

    // Checked before the file is read, so an unsuitable option is reported as such even if the
    // file is missing too.
    if (currentProgramOnly && loader.isVst3())
        return juce::Result::fail ("VST3 has no per-program state; use --load-state");

    juce::MemoryBlock data;

    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        return juce::Result::fail ("cannot read " + what + " file " + file.getFullPathName());

    // Neither call returns a result, so the line printed below reports the bytes delivered, not
    // whether the plug-in accepted them.
    if (currentProgramOnly)
        instance.setCurrentProgramStateInformation (data.getData(), (int) data.getSize());
    else
        instance.setStateInformation (data.getData(), (int) data.getSize());

    printLine (what + ": loaded " + juce::String ((juce::int64) data.getSize()) + " bytes file=" + quoted (file.getFullPathName()));
    return juce::Result::ok();
}

juce::Result PluginSession::saveState (const juce::File& file, bool currentProgramOnly)
{
    const juce::String what (currentProgramOnly ? "program-state" : "state");

    if (currentProgramOnly && loader.isVst3())
        return juce::Result::fail ("VST3 has no per-program state; use --save-state");

    juce::MemoryBlock data;

    if (currentProgramOnly)
        instance.getCurrentProgramStateInformation (data);
    else
        instance.getStateInformation (data);

    // replaceWithData() writes a temporary file first and then swaps it in, so a failed write does
    // not damage an earlier file.
    if (! file.replaceWithData (data.getData(), data.getSize()))
        return juce::Result::fail ("cannot write " + what + " file " + file.getFullPathName());

    printLine (what + ": saved " + juce::String ((juce::int64) data.getSize()) + " bytes file=" + quoted (file.getFullPathName()));
    return juce::Result::ok();
}

juce::Result PluginSession::selectProgram (int program)
{
    // Programs count from 0: with 8 programs, 7 is the last one accepted and 8 fails.
    if (program >= instance.getNumPrograms())
        return juce::Result::fail ("program " + juce::String (program) + " does not exist (the plug-in has "
                                    + juce::String (instance.getNumPrograms()) + ")");

    instance.setCurrentProgram (program);
    // Reads the program back from the instance, so the line shows what is selected now, even if
    // that differs from the request.
    printLine ("program: " + juce::String (instance.getCurrentProgram())
               + " name=" + quoted (instance.getProgramName (instance.getCurrentProgram())));
    return juce::Result::ok();
}

juce::Result PluginSession::setParameter (const ParameterSetting& setting)
{
    // JUCE's array operator returns a null pointer for an index outside the array, and the test
    // below relies on that.
    auto* parameter = instance.getParameters()[setting.index];

    if (parameter == nullptr)
        return juce::Result::fail ("parameter " + juce::String (setting.index) + " does not exist (the plug-in has "
                                    + juce::String (instance.getParameters().size()) + ")");

    // As a host does for automation: value and gesture notifications.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (setting.value);
    parameter->endChangeGesture();

    printLine ("param-set: " + describeParameter (setting.index));
    return juce::Result::ok();
}

void PluginSession::resetParameters()
{
    // Only what a host offers for automation: a VST3 wrapper's MIDI controller
    // parameters are not the plug-in's own, and setting them sends controllers.
    int count = 0;

    for (auto* parameter : instance.getParameters())
    {
        if (! parameter->isAutomatable())
            continue;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        parameter->endChangeGesture();
        ++count;
    }

    // The count covers each parameter written, including those that were at their default already.
    printLine ("param-reset: " + juce::String (count));
}

void PluginSession::randomiseParameters (juce::int64 seed)
{
    // The plug-in's own parameters only. JUCE's VST3 wrapper adds a bypass, MIDI
    // controller parameters (not automatable) and an automatable "Program"
    // selector with a step per program: setting it selects a program.
    auto isPluginsOwn = [this] (juce::AudioProcessorParameter& parameter)
    {
        if (! loader.isVst3())
            return true;

        // Name and step count must both match. With 16 programs, a parameter called "Program" with
        // 16 steps is left out, while one with 5 steps counts as the plug-in's own.
        const bool isProgramSelector = parameter.getName (64) == "Program"
                                        && parameter.getNumSteps() == instance.getNumPrograms();
        // The bypass is recognised by address. Without one the pointer is null and the comparison
        // excludes nothing.
        return &parameter != instance.getBypassParameter() && ! isProgramSelector;
    };

    // A separate list, so that the shuffle leaves the instance's own parameter order, and with it
    // the printed indices, alone.
    juce::Array<juce::AudioProcessorParameter*> automatable;

    for (auto* parameter : instance.getParameters())
        if (parameter->isAutomatable() && isPluginsOwn (*parameter))
            automatable.add (parameter);

    // One generator serves both steps: the shuffle draws first, then the values follow in shuffled
    // order. A seed therefore repeats a run only while the set of automatable parameters stays the
    // same. For three parameters i takes 2 and then 1, drawing from 0..2 and 0..1; a list of one
    // or none draws nothing.
    juce::Random random (seed);

    // Fisher-Yates, so the order depends on the seed alone.
    for (int i = automatable.size(); --i > 0;)
        automatable.swap (i, random.nextInt (i + 1));

    for (auto* parameter : automatable)
    {
        parameter->beginChangeGesture();
        // nextFloat() gives a value from 0 up to but not including 1, which fits the normalised
        // range of a parameter.
        parameter->setValueNotifyingHost (random.nextFloat());
        parameter->endChangeGesture();
    }

    printLine ("param-random: " + juce::String (automatable.size()) + " seed=" + juce::String (seed));
}

} // namespace testhost
