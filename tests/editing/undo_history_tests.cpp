/*
 * Checks that the undo history accounts for its size, restores banks exactly and is emptied once
 * it no longer fits the bank. Edits go through the processor, which records them, while direct
 * calls on a program record bypass the history and serve to set up or disturb a state. Bank images
 * taken after each recorded edit are the reference that the undo steps must reproduce. Several
 * tests end by checking that the suspension depth is back at 0.
 */
#include "support/BackgroundWorkFixture.h"
#include "support/EditingFixture.h"

using namespace editingfixture;

TEST_CASE ("An edit keeps the weight it had when performed, so undone edits do not inflate the history", "[editing][undo]")
{
    Zorna processor;
    auto& undo = processor.getUndoManager();
    auto* program = processor.getProgramRecord (0);
    program->clear();
    auto& big = program->add_zone();
    REQUIRE (big.allocate_samples (1, 7500000, true));   // 30 MB: weight 7500

    processor.deleteZone (0, 0);
    // The zone's 7500 plus 10 for the edit itself, the same 10 that a rename costs below.
    CHECK (undo.getNumberOfUnitsTakenUpByStoredCommands() == 7510);
    processor.undoLastAction();
    // An undone edit stays stored for redo and must report the same weight. JUCE's UndoManager
    // asks for the size again when it discards an edit, so a smaller answer then would leave a
    // remainder in the total.
    CHECK (undo.getNumberOfUnitsTakenUpByStoredCommands() == 7510);

    for (int round = 0; round < 20; ++round)
    {
        // The new edit discards the undone deletion together with its whole weight.
        processor.renameProgram (0, "Round " + juce::String (round));
        // Just the renames remain: 10 in the first round, 200 in the last. One leaked deletion
        // would add thousands.
        CHECK (undo.getNumberOfUnitsTakenUpByStoredCommands() == 10 * (round + 1));

        processor.deleteZone (0, 0);
        processor.undoLastAction();
    }

    int steps = 0;

    while (processor.canUndo())
    {
        processor.undoLastAction();
        ++steps;
    }

    // One step per rename; the last deletion is already undone and waits on the redo side.
    CHECK (steps == 20);
    CHECK (program->get_num_zones() == 1);
    CHECK (program->get_zone_unchecked (0).num_samples == 7500000);
}

TEST_CASE ("Two hundred random edits undone one by one give back each earlier bank exactly", "[editing][undo]")
{
    ScratchFolder scratch;
    Zorna processor;
    fillBank (processor);
    REQUIRE (waitfor::saveBankFile (processor, scratch["bank.mqk"], true).isEmpty());
    REQUIRE (waitfor::saveProgramFile (processor, 1, scratch["program.mqr"], true).isEmpty());
    // The count of transactions must start at zero to match performed.
    processor.getUndoManager().clearUndoHistory();

    // The fixed seed repeats the same sequence of edits on each run, so a failure can be
    // reproduced.
    juce::Random random (20261214);
    // images[k] is the bank after k recorded edits, with the starting state at index 0.
    std::vector<std::string> images { imageOf (processor) };
    int performed = 0;

    for (int step = 0; step < 200; ++step)
    {
        // At least three in four edits hit programs 0 and 1, so that edits pile up on the same
        // zones.
        const int program = random.nextInt (4) == 0 ? random.nextInt (8) : random.nextInt (2);
        const int numZones = processor.getProgramRecord (program)->get_num_zones();
        // Runs from 0 to one past the last zone, and one time in ten two lower. With five zones
        // that is 0 to 5, or -2 to 3, so invalid indices occur at both ends.
        const int zone = random.nextInt (juce::jmax (1, numZones + 1)) - (random.nextInt (10) == 0 ? 2 : 0);
        const auto description = processor.getUndoDescription();

        juce::SparseSet<int> zones;
        // One to three indices, the end being exclusive: zone 4 with a draw of 2 gives 4, 5 and 6,
        // which may lie partly or wholly outside the program.
        zones.addRange ({ zone, zone + 1 + random.nextInt (3) });

        switch (random.nextInt (12))
        {
            case 0:  processor.addNewZone (program); break;
            case 1:  processor.deleteZone (program, zone); break;
            case 2:  processor.deleteMultipleZones (program, zones); break;
            // Edits that empty a program or the bank get a second draw to keep them rare;
            // otherwise later edits would find few zones to work on.
            case 3:  if (random.nextInt (4) == 0) processor.deleteAllZones (program); else processor.addNewZone (program); break;
            case 4:  processor.renameZones (program, zones, juce::String::fromUTF8 (u8"Z\u00f6ne {C1}/{I0}")); break;
            case 5:  processor.duplicateZone (program, zone); break;
            case 6:  processor.renameProgram (program, "P" + juce::String (step)); break;
            case 7:  if (random.nextInt (6) == 0) processor.clearProgram (program); else processor.duplicateZone (program, 0); break;
            case 8:  if (random.nextInt (10) == 0) processor.clearBank(); else processor.addNewZone (program); break;
            case 9:  if (random.nextInt (5) == 0) waitfor::loadBankFile (processor, scratch["bank.mqk"]); else processor.renameProgram (program, {}); break;
            case 10: waitfor::loadProgramFile (processor, program, scratch["program.mqr"]); break;
            default: processor.setCurrentZone (zone); processor.deleteZone (program, 0); break;
        }

        const int transactions = processor.getUndoManager().getUndoDescriptions().size();

        if (transactions > performed)
        {
            // One call must make one transaction, or a single undo step would not lead back to the
            // previous image.
            REQUIRE (transactions == performed + 1);
            images.push_back (imageOf (processor));
            ++performed;
        }
        else
        {
            // A refused edit leaves no trace.
            CHECK (processor.getUndoDescription() == description);
            CHECK (imageOf (processor) == images.back());
        }
    }

    // Guards against a run in which most edits were refused and little was undone.
    CHECK (performed > 150);

    for (int k = performed; k > 0; --k)
    {
        REQUIRE (processor.canUndo());
        processor.undoLastAction();
        // Undoing edit k must give the image before it. REQUIRE stops at the first difference,
        // since later steps would start from a wrong bank.
        REQUIRE (imageOf (processor) == images[(size_t) k - 1]);
    }

    CHECK_FALSE (processor.canUndo());
    CHECK (imageOf (processor) == images.front());
    CHECK (processor.getSuspensionDepth() == 0);
}

TEST_CASE ("A bank or program restored by the host empties the undo history", "[editing][undo]")
{
    Zorna source;
    fillBank (source);
    juce::MemoryBlock bankState, programState;
    source.getStateInformation (bankState);
    source.getCurrentProgramStateInformation (programState);

    Zorna processor;
    fillBank (processor);
    processor.deleteZone (0, 2);
    processor.addNewZone (1);
    // One edit is kept and one undone, so both directions hold something that a restore can empty.
    processor.undoLastAction();
    REQUIRE (processor.canUndo());
    REQUIRE (processor.canRedo());

    SECTION ("a failed restore keeps the history")
    {
        const char junk[] = "not a bank";
        processor.setStateInformation (junk, (int) sizeof (junk));
        CHECK (processor.canUndo());
        CHECK (processor.canRedo());
    }

    SECTION ("the bank state")
    {
        processor.setStateInformation (bankState.getData(), (int) bankState.getSize());
        CHECK_FALSE (processor.canUndo());
        CHECK_FALSE (processor.canRedo());
        // The deletion had left four zones, so five shows that the bank was really restored.
        CHECK (processor.getProgramRecord (0)->get_num_zones() == 5);
    }

    SECTION ("the program state")
    {
        processor.setCurrentProgramStateInformation (programState.getData(), (int) programState.getSize());
        CHECK_FALSE (processor.canUndo());
        CHECK_FALSE (processor.canRedo());
    }

    SECTION ("the bank state from a host thread: emptied on the message thread")
    {
        std::thread host ([&] { processor.setStateInformation (bankState.getData(), (int) bankState.getSize()); });
        host.join();
        // The join ensures the restore has returned; pumping then lets the message thread do the
        // emptying.
        pump (50);
        CHECK_FALSE (processor.canUndo());
        CHECK_FALSE (processor.canRedo());
    }
}

TEST_CASE ("An undo whose zones were replaced outside the history fails and empties it instead of writing outside a zone", "[editing][undo]")
{
    Zorna processor;
    fillBank (processor);

    SECTION ("single deletion")
    {
        processor.deleteZone (0, 4);
        // The undo would put the zone back at index 4 of a program that is now empty.
        processor.getProgramRecord (0)->delete_all_zones();   // as a replacement that bypassed the history would
        processor.undoLastAction();
    }

    SECTION ("multiple deletion")
    {
        juce::SparseSet<int> zones;
        zones.addRange ({ 3, 5 });
        processor.deleteMultipleZones (0, zones);
        // Zones 3 and 4 are deleted, then one more behind the history's back. Two zones remain, so
        // index 3 no longer follows the last one.
        processor.getProgramRecord (0)->delete_zone (0);
        processor.undoLastAction();
    }

    SECTION ("an added zone that is gone")
    {
        processor.addNewZone (0);
        processor.getProgramRecord (0)->delete_all_zones();
        processor.undoLastAction();
    }

    // Runs after each section. JUCE's UndoManager clears its whole history when an undo reports
    // failure, which is why redo is gone as well.
    CHECK_FALSE (processor.canUndo());
    CHECK_FALSE (processor.canRedo());
    CHECK (processor.getSuspensionDepth() == 0);
}
