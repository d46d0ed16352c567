// Bank files and the plug-in state: a zip archive holding "bank.xml" (an optional
// "status" element and the 128 programs) and, with the samples embedded, the
// FLAC entries of every zone of every program.

#include "processor/Zorna.h"
#include "files/BankFiles.h"
#include "engine/log/ActivityLog.h"
#include "files/ProgramFiles.h"
#include "files/XmlValues.h"
#include "files/ZipArchiveReader.h"

namespace
{
    /** The sample entries of program slot k of a bank archive. */
    SampleSource bankSampleSource (ZipArchiveReader& archive, int slot)
    {
        return zipSampleSource (archive, slot);
    }

    juce::ValueTree keptStatus (const juce::ValueTree& status)           { return status; }
    juce::ValueTree keptStatus (const XmlRecordText::Node& status)       { return status.toValueTree(); }

    /** The programs of a bank element (a value tree or a node of the file's text,
        read alike) into the staged slots, their sample reads queued. */
    template <typename Tree>
    juce::Result readBankStructure (Zorna& processor, const Tree& bank, bool keepStatus, ZipArchiveReader& archive,
                                    filelimits::LoadBudget& budget, SampleReads& reads, StagedBank& staged,
                                    std::vector<std::unique_ptr<Program>>& replaced, std::vector<FieldNotes>& notes)
    {
        if (! bank.isValid() || ! bank.hasType ("bank"))
            return juce::Result::fail ("Invalid bank xml definition");

        for (int c = 0; c < bank.getNumChildren(); ++c)
        {
            const auto child = bank.getChild (c);

            if (! child.isValid())
                return juce::Result::fail ("Invalid bank structure definition");

            if (child.hasType ("status"))
            {
                if (keepStatus)
                    staged.status = keptStatus (child);
            }
            else if (child.hasType ("programs"))
            {
                const int n = juce::jmin (Zorna::numPrograms, child.getNumChildren());

                for (int j = 0; j < n; ++j)
                {
                    auto program = std::make_unique<Program>();
                    FieldNotes programNotes;
                    const auto result = readProgramStructure (processor, *program, child.getChild (j),
                                                              bankSampleSource (archive, j), budget, reads, &programNotes);
                    if (result.failed())
                        return result;

                    if (staged.programs[(size_t) j] != nullptr)
                        replaced.push_back (std::move (staged.programs[(size_t) j]));

                    staged.programs[(size_t) j] = std::move (program);
                    notes[(size_t) j] = std::move (programNotes);
                }
            }
        }

        return juce::Result::ok();
    }
}

//==============================================================================
juce::Result Zorna::saveBank (juce::OutputStream& target, bool writeStatus, bool embedSamples,
                              juce::ThreadWithProgressWindow* progress)
{
    std::vector<Program*> all;

    for (auto& program : programs)
        all.push_back (&program);

    return writeBankArchive (target, writeStatus ? makeStatus() : juce::ValueTree(), all, embedSamples, progress);
}

juce::ValueTree Zorna::makeStatus()
{
    juce::ValueTree status ("status");
    status.setProperty ("interpolation", settings.getInterpolation(), nullptr);
    status.setProperty ("oversample", settings.getOversample(), nullptr);
    status.setProperty ("select_zone_by_midi", settings.isSelectZoneByMidi() ? 1 : 0, nullptr);
    status.setProperty ("gui_theme", getGuiTheme(), nullptr);
    xmlvalue::setReal (status, "gui_scale", settings.getGuiScale());
    status.setProperty ("editor_window_state", getEditorWindowState(), nullptr);
    status.setProperty ("editor_opened", settings.isEditorOpened() ? 1 : 0, nullptr);
    status.setProperty ("editor_snap_zero", settings.isEditorSnapZero() ? 1 : 0, nullptr);
    status.setProperty ("current_program", currentProgram.load(), nullptr);
    status.setProperty ("current_zone", currentZone.load(), nullptr);
    writeHostValues (status);
    return status;
}

juce::Result Zorna::writeBankArchive (juce::OutputStream& target, const juce::ValueTree& status,
                                      const std::vector<Program*>& all, bool embedSamples,
                                      juce::ThreadWithProgressWindow* progress)
{
    jassert ((int) all.size() == numPrograms);

    try
    {
        const auto started = juce::Time::getCurrentTime();
        ArchiveWriter archive;
        juce::ValueTree bank ("bank");

        if (status.isValid())
        {
            // Only a host state has a status; the host compares states to see
            // whether a project changed, so a state holds no clock time.
            archive.useTimeForEveryEntry (juce::Time (2000, 0, 1, 0, 0, 0, 0, true));
            bank.appendChild (status.createCopy(), nullptr);

            // The hosted plug-ins go beside the bank, where a reader of the bank
            // does not look.
            samplerHost.captureSetup().writeTo (archive);
        }

        // The text of bank.xml, with every program's element.
        juce::MemoryBlock bankXml;

        const auto makeBankXml = [&]
        {
            juce::ValueTree programsTree ("programs");

            for (int k = 0; k < numPrograms; ++k)
            {
                if (progress != nullptr)
                    progress->setProgress (k / (double) numPrograms);

                juce::ValueTree tree;
                const auto result = embedSamples ? writeProgramTreeOnly (*all[(size_t) k], tree)
                                                 : writeProgramWithSampleFiles (*this, *all[(size_t) k], juce::File(), nullptr, tree);
                if (result.failed())
                    return result;

                programsTree.appendChild (tree, nullptr);
            }

            bank.appendChild (programsTree, nullptr);
            bankXml = treeToXmlBytes (bank);
            return juce::Result::ok();
        };

        if (embedSamples)
        {
            // Every zone of every program is encoded at once on the worker pool, and
            // the bank's text is made on one of its threads meanwhile. Each zone's
            // entry goes into the archive file, straight from the block it was
            // encoded into, as soon as it and those before it are encoded: the
            // writing overlaps the encoding, and the block is encoded into again.
            std::vector<std::vector<EncodedSample>> flacs;
            auto madeXml = juce::Result::ok();

            const auto encoded = encodeProgramFlacs ({ all.begin(), all.end() }, flacs, [&] (size_t k, int i, EncodedSample& sample)
            {
                return archive.writeStoredEntry (target, makeSampleEntryName ((int) k, i, "flac"), sample.data.getData(),
                                                 sample.size, sample.checksum, juce::Time::getCurrentTime());
            },
            [&]
            {
                try
                {
                    madeXml = makeBankXml();
                }
                catch (const std::bad_alloc&)
                {
                    madeXml = juce::Result::fail ("Not enough memory to save the bank");
                }
            });

            if (encoded.failed())
                return encoded;

            if (madeXml.failed())
                return madeXml;
        }
        else if (const auto made = makeBankXml(); made.failed())
        {
            return made;
        }

        archive.addEntry ("bank.xml", std::move (bankXml), 9, started);
        return archive.writeTo (target);
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail ("Not enough memory to save the bank");
    }
}

//==============================================================================
juce::Result readBankArchive (Zorna& processor, juce::InputStream& archiveStream, bool keepStatus,
                              juce::ThreadWithProgressWindow* progress, StagedBank& staged)
{
    staged.programs.clear();
    staged.programs.resize ((size_t) Zorna::numPrograms);
    staged.status = {};

    try
    {
        ZipArchiveReader archive (archiveStream);
        const int index = archive.indexOf ("bank.xml");

        if (index < 0)
            return juce::Result::fail ("No valid bank.xml file found in bank");

        juce::MemoryBlock bytes;

        if (archive.readEntry (index, bytes, filelimits::maxXmlBytes).failed())
            return juce::Result::fail ("Cannot read bank xml");

        ParsedRecordXml parsed;
        const auto result = parseRecordXml (bytes, parsed, "Cannot parse bank xml");

        if (result.failed())
            return result;

        bytes.reset();

        // Every program's records first, then every zone's samples at once: a bank of
        // many small programs decodes as much in parallel as one large one.
        filelimits::LoadBudget budget;
        SampleReads reads;
        std::vector<std::unique_ptr<Program>> replaced;   // a slot named twice: its reads still point into it
        std::vector<FieldNotes> notes ((size_t) Zorna::numPrograms);

        const auto structure = parsed.plain
                                 ? readBankStructure (processor, parsed.text.getRoot(), keepStatus, archive, budget, reads, staged, replaced, notes)
                                 : readBankStructure (processor, parsed.tree, keepStatus, archive, budget, reads, staged, replaced, notes);
        if (structure.failed())
            return structure;

        parsed = {};   // the records hold everything the reads need

        const auto samples = reads.run (budget, progress);

        if (samples.failed())
            return samples;

        for (size_t slot = 0; slot < staged.programs.size(); ++slot)
            if (staged.programs[slot] != nullptr)
                sanitiseLoadedProgram (*staged.programs[slot], notes[slot], "Program " + juce::String ((int) slot));
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail ("Not enough memory to load the bank");
    }

    return juce::Result::ok();
}

juce::Result Zorna::loadBank (juce::InputStream* archiveStream, bool applyStatus, juce::ThreadWithProgressWindow* progress,
                              const RestoredState& restored)
{
    logLine ("Plugin: Unzipping compressed bank...");

    if (archiveStream == nullptr)
        return juce::Result::fail ("No valid bank.xml file found in bank");

    StagedBank staged;
    const auto result = readBankArchive (*this, *archiveStream, applyStatus, progress, staged);

    if (result.failed())
        return result;

    // Everything was read: only now does the bank (and, from a host state, the
    // option set) change, in one step while processing is suspended. The step
    // keeps what it needs, since it may run later, on the message thread.
    auto restoredWithStatus = restored;
    restoredWithStatus.status = staged.status;

    commitStagedPrograms (staged.programs, [this, status = staged.status, applyStatus]
    {
        allSoundOff();
        int selectedProgram = -1, selectedZone = -1;

        if (status.isValid())
        {
            applyBankStatus (status);
            selectedProgram = xmlvalue::readInt (status, "current_program", -1);
            selectedZone = xmlvalue::readInt (status, "current_zone", -1);
        }

        // A host state without them gives a new processor's values (the
        // status element read as an invalid tree gives every default).
        if (applyStatus)
            restoreHostValues (status);

        restoreBankSelection (selectedProgram, selectedZone);
    }, restoredWithStatus);

    return juce::Result::ok();
}

void Zorna::applyBankStatus (const juce::ValueTree& status)
{
    // Not setInterpolation, which tells the host at once on the message thread:
    // this runs inside a commit, and a host may call back into the plug-in under
    // its lock while a host thread holding that lock waits for the commit. The
    // host hears of the change with the program change the restore posts.
    settings.setInterpolation (xmlvalue::readInt (status, "interpolation", 0));
    setOversample (xmlvalue::readInt (status, "oversample", 1));
    setSelectZoneByMidi (xmlvalue::readBool (status, "select_zone_by_midi", false));
    setGuiTheme (xmlvalue::readText (status, "gui_theme", "default"));
    setGuiScale ((float) xmlvalue::readDouble (status, "gui_scale", 1.0));
    setEditorWindowState (xmlvalue::readText (status, "editor_window_state", {}));
    setEditorOpened (xmlvalue::readBool (status, "editor_opened", false));
    setEditorSnapZero (xmlvalue::readBool (status, "editor_snap_zero", false));
}

void Zorna::restoreBankSelection (int program, int zone)
{
    const int p = juce::isPositiveAndBelow (program, numPrograms) ? program : 0;
    const int z = juce::isPositiveAndBelow (zone, programs[(size_t) p].get_num_zones()) ? zone : 0;

    // -1 is what a status without the attribute gives.
    if (program != p && program != -1)
        logLine ("Plugin: Bank status: current_program " + juce::String (program) + " does not exist, program 0 selected...");

    if (zone != z && zone != -1)
        logLine ("Plugin: Bank status: current_zone " + juce::String (zone) + " does not exist, zone 0 selected...");

    logLine ("Plugin: Setting current program to (" + juce::String (p) + ") "
                     + programs[(size_t) p].get_name() + "...");

    currentProgram.store (p);
    currentZone.store (z);
    postProgramChange();
}

void Zorna::commitStagedPrograms (std::vector<std::unique_ptr<Program>>& staged,
                                  std::function<void()> alsoWhileSuspended, const RestoredState& restored)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    const bool onMessageThread = messageManager == nullptr || messageManager->isThisTheMessageThread();

    // The bytes are copied before the lock is taken, which is held only for swaps
    // (a view that opens meanwhile makes the hand-over copy them after all).
    std::shared_ptr<const juce::MemoryBlock> bytes;

    if (! onMessageThread && views.size() > 0 && restored.kind != RestoredState::Kind::none && restored.data != nullptr)
        bytes = std::make_shared<const juce::MemoryBlock> (restored.data, restored.size);

    std::unique_ptr<PendingCommit> earlier;   // freed after the lock, with the records it replaced
    const std::lock_guard<std::mutex> oneCommit (commitLock);

    if (onMessageThread || views.size() == 0)
    {
        // What an earlier restore handed to the message thread goes in first.
        earlier = std::move (pendingCommit);

        if (earlier != nullptr)
        {
            swapPendingCommit (*earlier);
            forgetSetsWhilePending();
        }

        swapStagedPrograms (staged, alsoWhileSuspended);
        return;
    }

    // Another thread (a host restoring a project) while views read the records on
    // the message thread. Waiting for that thread could wait for ever: hosts hold
    // a lock around every call into the plug-in, also while their message thread
    // calls the editor's idle. So the swap is left to the message thread.
    handOverToMessageThread (staged, std::move (alsoWhileSuspended), restored, std::move (bytes));
}

void Zorna::handOverToMessageThread (std::vector<std::unique_ptr<Program>>& staged, std::function<void()> step,
                                     const RestoredState& restored, std::shared_ptr<const juce::MemoryBlock> bytes)
{
    const auto kind = restored.kind;

    if (bytes == nullptr && kind != RestoredState::Kind::none && restored.data != nullptr)
        bytes = std::make_shared<const juce::MemoryBlock> (restored.data, restored.size);

    {
        const std::lock_guard<std::mutex> answers (pendingAnswerLock);

        // A whole state restored later outdates an earlier program state's bytes;
        // one program restored after a whole state is its own answer.
        if (kind == RestoredState::Kind::bank)
        {
            pendingBankState = std::move (bytes);
            pendingProgramState.reset();
        }
        else if (kind == RestoredState::Kind::program)
        {
            pendingProgramState = std::move (bytes);
        }
    }

    if (pendingCommit == nullptr)
    {
        pendingCommit = std::make_unique<PendingCommit>();
        pendingCommit->programs.resize ((size_t) numPrograms);
        keepPendingShownValues ({});
    }

    auto& pending = *pendingCommit;

    // The host's parameters show what the restored state shows; a program state
    // leaves them as the state before it showed them.
    if (kind == RestoredState::Kind::bank)
    {
        keepPendingShownValues (restored.status);
        pending.status = restored.status;
        pending.wholeState = true;
    }

    // What the host set before this restore, the restore replaces.
    forgetSetsWhilePending();

    // A slot restored again takes the newer record; the older goes back to the caller.
    for (size_t slot = 0; slot < staged.size() && slot < pending.programs.size(); ++slot)
        if (staged[slot] != nullptr)
            std::swap (pending.programs[slot], staged[slot]);

    pending.steps.push_back (std::move (step));
    pending.generation = ++commitGeneration;
    restorePending.store (true);

    juce::WeakReference<Zorna> weak (this);
    juce::MessageManager::callAsync ([weak, generation = pending.generation]
    {
        if (auto* processor = weak.get())
            processor->commitPending (generation);
    });
}

void Zorna::commitPendingRestore()
{
    std::uint64_t generation = 0;

    {
        const std::lock_guard<std::mutex> oneCommit (commitLock);

        if (pendingCommit == nullptr)
            return;

        generation = pendingCommit->generation;
    }

    // The message queued for it finds nothing left to do.
    commitPending (generation);
}

void Zorna::commitPending (std::uint64_t generation)
{
    std::unique_ptr<PendingCommit> done;   // freed after the lock
    const std::lock_guard<std::mutex> oneCommit (commitLock);

    if (pendingCommit == nullptr || pendingCommit->generation != generation)
        return;

    done = std::move (pendingCommit);
    swapPendingCommit (*done);
    repeatSetsWhilePending();
}

void Zorna::swapPendingCommit (PendingCommit& pending)
{
    swapStagedPrograms (pending.programs, [this, &pending]
    {
        for (auto& step : pending.steps)
            if (step)
                step();

        restorePending.store (false);
    });

    // Only now do the state calls read the records again: they hold what was restored.
    const std::lock_guard<std::mutex> answers (pendingAnswerLock);
    pendingBankState.reset();
    pendingProgramState.reset();
}

std::shared_ptr<const juce::MemoryBlock> Zorna::getPendingAnswer (RestoredState::Kind kind)
{
    const std::lock_guard<std::mutex> answers (pendingAnswerLock);
    return kind == RestoredState::Kind::bank ? pendingBankState : pendingProgramState;
}

void Zorna::swapStagedPrograms (std::vector<std::unique_ptr<Program>>& staged,
                                const std::function<void()>& alsoWhileSuspended)
{
    const SuspendProcessingGuard guard (*this);
    const juce::SpinLock::ScopedLockType records (recordSwapLock);
    const int current = currentProgram.load();

    if (juce::isPositiveAndBelow (current, (int) staged.size()) && staged[(size_t) current] != nullptr)
        allSoundOff();

    {
        // Readers the views do not keep off (the message thread's timer and the
        // host's calls while no view is open) wait for these moves, and only them.
        const RecordMoveLock::ScopedMove moving (recordMoveLock);

        for (size_t slot = 0; slot < staged.size() && slot < programs.size(); ++slot)
            if (staged[slot] != nullptr)
                std::swap (programs[slot], *staged[slot]);
    }

    if (alsoWhileSuspended)
        alsoWhileSuspended();
}

void Zorna::addView (Listener* view)
{
    // Not while a commit made without the message thread swaps the records.
    const std::lock_guard<std::mutex> noCommit (commitLock);
    views.add (view);
}

void Zorna::removeView (Listener* view)
{
    views.remove (view);
}

void Zorna::postProgramChange()
{
    juce::WeakReference<Zorna> weak (this);
    const int program = currentProgram.load();
    const int zone = currentZone.load();

    // The macro parameters are named after the current program's macros.
    tellHostDisplayChanged (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true)
                                                                          .withParameterInfoChanged (true));

    juce::MessageManager::callAsync ([weak, program, zone]
    {
        if (auto* processor = weak.get())
            processor->views.call (&Listener::programOrZoneChanged, program, zone, false);
    });
}
