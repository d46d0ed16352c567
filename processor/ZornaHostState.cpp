// What the host sees of the bank: 128 named programs, the current program, the
// plug-in state (the whole bank with its status) and the per-program state (the
// current program as a program file), and the program loads and saves they use.

#include "processor/Zorna.h"
#include "engine/log/ActivityLog.h"
#include "processor/NksCallbacks.h"
#include "files/ProgramFiles.h"
#include "files/XmlValues.h"
#include "files/ZipArchiveReader.h"
#include "platform/Platform.h"
#include "tarn/RelaxedAccess.h"
#include "tarn/TarnMath.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    /** The child of "status" that keeps what each host parameter showed. */
    const juce::Identifier shownValuesTag ("host_parameters");

    juce::Identifier shownValueKey (int index)
    {
        return "p" + juce::String (index);
    }

    /** The value a status's shown values give host parameter i; NaN when they
        give none (a reserved index never shows one). */
    float shownValueIn (const juce::ValueTree& shown, int index)
    {
        if (! shown.hasProperty (shownValueKey (index)) || HostParameters::get (index).kind == HostParameterKind::reserved)
            return std::numeric_limits<float>::quiet_NaN();

        return tarn::clampUnitFinite (xmlvalue::readFloat (shown, shownValueKey (index), 0.0f));
    }

    /** The size of a state without the trailer the framework's VST3 wrapper appends
        ("JUCEPrivateData"), for a state that reaches the processor with it. */
    int sizeWithoutJuceTrailer (const void* data, int size)
    {
        static constexpr char identifier[] = "JUCEPrivateData";
        constexpr int identifierSize = (int) sizeof (identifier) - 1;
        constexpr int sizeFieldSize = (int) sizeof (juce::int64);

        if (size < identifierSize + 2 * sizeFieldSize)
            return size;

        const auto* bytes = static_cast<const char*> (data);

        if (std::memcmp (bytes + size - identifierSize, identifier, (size_t) identifierSize) != 0)
            return size;

        juce::int64 privateSize = 0;
        std::memcpy (&privateSize, bytes + size - identifierSize - sizeFieldSize, sizeof (privateSize));
        privateSize = (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) privateSize);

        // The size field comes from outside: compare it with what is there before
        // subtracting anything, so that no value of it can overflow.
        const auto available = (juce::int64) size - identifierSize - 2 * sizeFieldSize;

        if (privateSize < 0 || privateSize > available)
            return size;

        return (int) (available - privateSize);
    }
}

//==============================================================================
int Zorna::getCurrentProgram()
{
    return currentProgram.load();
}

void Zorna::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, numPrograms) || index == currentProgram.load())
        return;

    logLine ("Plugin: Setting current program to (" + juce::String (index) + ") "
                     + programs[(size_t) index].get_name() + "...");

    {
        // The callback lock rather than a suspension guard: a MIDI program change
        // arrives here from inside the render, which already holds this lock.
        const juce::ScopedLock sl (getCallbackLock());
        allSoundOff();
        currentProgram.store (index);
        currentZone.store (0);
    }

    postProgramChange();
}

const juce::String Zorna::getProgramName (int index)
{
    if (auto* program = getProgramRecord (index))
    {
        // A host may ask while a commit on another thread moves the records.
        const RecordMoveLock::ScopedRead records (recordMoveLock);
        return program->get_name();
    }

    return {};
}

void Zorna::changeProgramName (int index, const juce::String& name)
{
    if (auto* program = getProgramRecord (index))
        program->set_name (name);
}

//==============================================================================
void Zorna::getStateInformation (juce::MemoryBlock& destination)
{
    // The host hears the controllers' moves before it gets the state holding them.
    hostNotices.tellHost();

    // A state restored on another thread whose records wait for the message
    // thread: the host gets back what it restored, unless it set a parameter since.
    if (restorePending.load() && ! anySetWhilePending.load())
    {
        if (const auto pending = getPendingAnswer (RestoredState::Kind::bank))
        {
            destination = *pending;
            return;
        }
    }

    const auto save = [this, &destination] (bool embedSamples)
    {
        destination.reset();
        auto result = juce::Result::ok();
        juce::MemoryOutputStream out (destination, false);

        if (! savePendingBank (out, embedSamples, result))
            result = saveBank (out, true, embedSamples, nullptr);

        return result;
    };

    auto result = save (settings.getSaveSamplesPlugin());

    if (result.failed() && settings.getSaveSamplesPlugin())
    {
        // An archive too large to embed the samples still keeps the project's bank,
        // with the samples as files.
        logLine ("Plugin: Error saving plugin state: " + result.getErrorMessage()
                         + ", saving samples as files...");
        result = save (false);
    }

    if (result.failed())
    {
        logLine ("Plugin: Error saving plugin state: " + result.getErrorMessage() + "...");
        destination.reset();
    }
}

void Zorna::setStateInformation (const void* data, int sizeInBytes)
{
    logLine ("Plugin: Loading bank...");
    auto result = juce::Result::fail ("Empty plugin state");

    if (data != nullptr && sizeInBytes > 0)
    {
        const auto size = (size_t) sizeWithoutJuceTrailer (data, sizeInBytes);
        juce::MemoryInputStream in (data, size, false);
        result = loadBank (&in, true, nullptr, { RestoredState::Kind::bank, data, size });

        if (result.wasOk())
            restoreHostedSetup (data, size);
    }

    if (result.failed())
    {
        // The bank stays as it was; the views are told all the same.
        logLine ("Plugin: Error loading plugin state: " + result.getErrorMessage() + "...");
        postProgramChange();
    }
    else
    {
        // The edits in the history were made on programs that are gone.
        clearUndoHistoryAfterReplacement();
    }
}

void Zorna::restoreHostedSetup (const void* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    ZipArchiveReader archive (in);
    juce::String error;
    auto setup = HostedSetup::readFrom (archive, error);

    if (error.isNotEmpty())
        logLine ("Plugin: Error loading hosted plugins: " + error + "...");

    samplerHost.restoreSetup (std::move (setup));
}

void Zorna::getCurrentProgramStateInformation (juce::MemoryBlock& destination)
{
    hostNotices.tellHost();

    if (const auto pending = getPendingAnswer (RestoredState::Kind::program))
    {
        destination = *pending;
        return;
    }

    destination.reset();
    auto result = juce::Result::ok();

    {
        juce::MemoryOutputStream out (destination, false);
        result = writeProgramArchive (nullptr, settings.getSaveSamplesPlugin(), *this,
                                      programs[(size_t) currentProgram.load()], 0, out);
    }

    if (result.failed())
    {
        logLine ("Plugin: Error saving program state: " + result.getErrorMessage() + "...");
        destination.reset();
    }
}

void Zorna::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    const int program = currentProgram.load();
    logLine ("Plugin: Loading program " + juce::String (program) + "...");
    auto result = juce::Result::fail ("Empty program state");

    if (data != nullptr && sizeInBytes > 0)
    {
        const auto size = (size_t) sizeWithoutJuceTrailer (data, sizeInBytes);
        juce::MemoryInputStream in (data, size, false);

        // The program's fields show, and the views and the host hear of it, once
        // the program is in its slot (which may be on the message thread, later).
        result = loadCompressedProgram (program, &in, [this]
        {
            currentZone.store (0);
            showRestoredProgramFields();
            postProgramChange();
        }, { RestoredState::Kind::program, data, size });
    }

    if (result.failed())
    {
        logLine ("Plugin: Error loading program state: " + result.getErrorMessage() + "...");
        postProgramChange();
    }
    else
    {
        clearUndoHistoryAfterReplacement();
    }
}

//==============================================================================
void Zorna::writeHostValues (juce::ValueTree& status)
{
    xmlvalue::setReal (status, "master_volume", getMasterGain());
    xmlvalue::setReal (status, "master_pan", getMasterPan());
    status.setProperty ("max_polyphony", getMaxPolyphony(), nullptr);

    // The store holds values that no record keeps (a switch set to 0.3 shows 0.3,
    // not the 0 its field holds): a project must show the host what it set.
    juce::ValueTree shown (shownValuesTag);

    for (int i = 0; i < numHostParameters; ++i)
        xmlvalue::setReal (shown, shownValueKey (i), getParameterForHost (i));

    status.appendChild (shown, nullptr);
}

void Zorna::restoreHostValues (const juce::ValueTree& status)
{
    masterGain.store (tarn::clampUnitFinite (xmlvalue::readFloat (status, "master_volume", HostParameterDefaults::masterVolume)), std::memory_order_relaxed);
    masterPan.store (tarn::clampUnitFinite (xmlvalue::readFloat (status, "master_pan", HostParameterDefaults::masterPan)), std::memory_order_relaxed);
    maxPolyphony.store (juce::jlimit (1, HostParameterDefaults::maxPolyphony, xmlvalue::readInt (status, "max_polyphony", HostParameterDefaults::maxPolyphony)), std::memory_order_relaxed);
    updateMasterGains();

    const auto shown = status.getChildWithName (shownValuesTag);

    for (int i = 0; i < numHostParameters; ++i)
    {
        const auto& info = HostParameters::get (i);
        const float value = shownValueIn (shown, i);
        const bool isShown = ! std::isnan (value);
        const float x = isShown ? value : 0.0f;
        hostParameters[(size_t) i].store (x, std::memory_order_relaxed);

        // The wheels are live positions that the restore's sound-off centred; a
        // state that shows them moved brings them back.
        if (isShown && info.target == HostParameterTarget::pitchWheel)
            tarn::storeRelaxed (liveInput.pitch_bend, (juce::int16) hostFieldForValue (i, x));
        else if (isShown && info.target == HostParameterTarget::modWheel)
            tarn::storeRelaxed (liveInput.controllers[1], (juce::uint8) hostFieldForValue (i, x));
    }
}

void Zorna::keepPendingShownValues (const juce::ValueTree& status)
{
    const auto shown = status.getChildWithName (shownValuesTag);

    for (int i = 0; i < numHostParameters; ++i)
        pendingShownValues[(size_t) i].store (shownValueIn (shown, i), std::memory_order_relaxed);
}

float Zorna::getParameterShownToHost (int index)
{
    if (restorePending.load() && juce::isPositiveAndBelow (index, numHostParameters))
    {
        const float set = setWhilePending[(size_t) index].load (std::memory_order_relaxed);

        if (! std::isnan (set))
            return set;

        const float pending = pendingShownValues[(size_t) index].load (std::memory_order_relaxed);

        if (! std::isnan (pending))
            return pending;
    }

    return getParameterForHost (index);
}

void Zorna::forgetSetsWhilePending() noexcept
{
    anySetWhilePending.store (false);

    for (auto& value : setWhilePending)
        value.store (std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
}

void Zorna::repeatSetsWhilePending()
{
    if (! anySetWhilePending.exchange (false))
        return;

    for (int i = 0; i < numHostParameters; ++i)
    {
        const float x = setWhilePending[(size_t) i].exchange (std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);

        if (! std::isnan (x))
            setParameter (i, x);
    }
}

bool Zorna::savePendingBank (juce::OutputStream& target, bool embedSamples, juce::Result& result)
{
    // Held for the save: the message thread's commit waits for it, never the other way.
    const std::lock_guard<std::mutex> oneCommit (commitLock);

    if (pendingCommit == nullptr)
        return false;

    auto& pending = *pendingCommit;
    auto status = pending.wholeState ? (pending.status.isValid() ? pending.status.createCopy() : juce::ValueTree ("status"))
                                     : makeStatus();
    const int current = pending.wholeState ? juce::jlimit (0, numPrograms - 1, xmlvalue::readInt (status, "current_program", 0))
                                           : currentProgram.load();
    std::vector<Program*> records;

    for (size_t slot = 0; slot < programs.size(); ++slot)
        records.push_back (pending.programs[slot] != nullptr ? pending.programs[slot].get() : &programs[slot]);

    // The sets the host made since go where the commit will make them again.
    auto shown = status.getChildWithName (shownValuesTag);

    if (! shown.isValid())
    {
        shown = juce::ValueTree (shownValuesTag);
        status.appendChild (shown, nullptr);
    }

    for (int i = 0; i < numHostParameters; ++i)
    {
        const float x = setWhilePending[(size_t) i].load (std::memory_order_relaxed);

        if (std::isnan (x))
            continue;

        xmlvalue::setReal (shown, shownValueKey (i), x);
        const auto& info = HostParameters::get (i);

        if (info.target == HostParameterTarget::masterVolume)
            xmlvalue::setReal (status, "master_volume", x);
        else if (info.target == HostParameterTarget::masterPan)
            xmlvalue::setReal (status, "master_pan", x);
        else if (info.target == HostParameterTarget::maxPolyphony)
            status.setProperty ("max_polyphony", (int) hostFieldForValue (i, x), nullptr);
        else if (isProgramField (info.target) && pending.programs[(size_t) current] != nullptr)
            writeProgramField (*pending.programs[(size_t) current], i, x);   // a live record has it already
    }

    result = writeBankArchive (target, status, records, embedSamples, nullptr);
    return true;
}

void Zorna::showRestoredProgramFields()
{
    for (int i = 0; i < numHostParameters; ++i)
    {
        if (isProgramField (HostParameters::get (i).target))
        {
            hostParameters[(size_t) i].store (0.0f, std::memory_order_relaxed);
            hostParameters[(size_t) i].store (getParameterForHost (i), std::memory_order_relaxed);
        }
    }
}

//==============================================================================
juce::Result Zorna::saveProgram (Program& program, juce::OutputStream& target, bool embedSamples)
{
    return writeProgramArchive (nullptr, embedSamples, *this, program, 0, target);
}

juce::Result Zorna::readProgramFile (const juce::File& file, Program& into, juce::ThreadWithProgressWindow* progress)
{
    if (file.isDirectory())
    {
        logLine ("Plugin: Unzipping folder program...");

        if (isLoggingEnabled())
            logLine ("Plugin: Folder program has "
                             + juce::String (file.getNumberOfChildFiles (juce::File::findFiles)) + " files...");

        return readFolderProgram (file, *this, into);
    }

    // Opening a pipe would wait for a writer for good: regular files only.
    if (! platform::isRegularFile (file))
        return juce::Result::fail ("Cannot create stream for loading program");

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return juce::Result::fail ("Cannot create stream for loading program");

    logLine ("Plugin: Unzipping compressed program...");
    return readCompressedProgram (stream, *this, into, progress);
}

void Zorna::commitProgram (int programIndex, std::unique_ptr<Program> program,
                           std::function<void()> alsoWhileSuspended, const RestoredState& restored)
{
    if (! juce::isPositiveAndBelow (programIndex, numPrograms) || program == nullptr)
        return;

    std::vector<std::unique_ptr<Program>> staged ((size_t) numPrograms);
    staged[(size_t) programIndex] = std::move (program);
    commitStagedPrograms (staged, std::move (alsoWhileSuspended), restored);
}

juce::Result Zorna::loadCompressedProgram (int programIndex, juce::InputStream* archive,
                                           std::function<void()> alsoWhileSuspended, const RestoredState& restored)
{
    logLine ("Plugin: Unzipping compressed program...");

    if (! juce::isPositiveAndBelow (programIndex, numPrograms))
        return juce::Result::fail ("Invalid program index");

    if (archive == nullptr)
        return juce::Result::fail ("No valid program.xml file found in program");

    auto program = std::make_unique<Program>();
    const auto result = readCompressedProgram (*archive, *this, *program, nullptr);

    if (result.wasOk())
        commitProgram (programIndex, std::move (program), std::move (alsoWhileSuspended), restored);

    return result;
}

juce::Result Zorna::loadFolderProgram (int programIndex, const juce::File& folder)
{
    logLine ("Plugin: Unzipping folder program...");

    if (isLoggingEnabled())
        logLine ("Plugin: Folder program has "
                         + juce::String (folder.getNumberOfChildFiles (juce::File::findFiles)) + " files...");

    if (! juce::isPositiveAndBelow (programIndex, numPrograms))
        return juce::Result::fail ("Invalid program index");

    auto program = std::make_unique<Program>();
    const auto result = readFolderProgram (folder, *this, *program);

    if (result.wasOk())
        commitProgram (programIndex, std::move (program));

    return result;
}

//==============================================================================
juce::pointer_sized_int Zorna::handleVstManufacturerSpecific (juce::int32 index, juce::pointer_sized_int value,
                                                              void* ptr, float opt)
{
    return handleNksVendorSpecific (index, value, ptr, opt);
}

juce::pointer_sized_int Zorna::handleVstPluginCanDo (juce::int32, juce::pointer_sized_int, void* ptr, float)
{
    return handleNksCanDo (static_cast<const char*> (ptr));
}
