/*
 * Runs the program and zone edits of the processor and compares whole-bank images before and after
 * them, so that a stray change anywhere in the records shows up. Valid edits come from a table
 * whose rows hold the command, its log line, its transaction name and the current zone it leaves;
 * the same rows run with undo on and with undo off. A second table holds calls with bad indices,
 * which must leave both bank and history alone. The remaining tests cover what views hear and in
 * which order, rename patterns, the byte limit on names, and stepping through zones and programs.
 * They start from fillBank, which gives program 0 five zones and leaves program 2 without any.
 */
#include "support/EditingFixture.h"
#include "editing/actions/ZoneActions.h"

using namespace editingfixture;

namespace
{
    // Lists the names in index order, so one comparison shows which zones exist, where they stand
    // and what they are called. The program index must be valid, since the record pointer is used
    // without a test.
    juce::StringArray zoneNames (Zorna& processor, int program)
    {
        juce::StringArray names;
        auto* p = processor.getProgramRecord (program);

        for (int z = 0; z < p->get_num_zones(); ++z)
            names.add (p->get_zone_unchecked (z).get_name());

        return names;
    }

    // One row of the edit table. The rows are run twice, so a command must not rely on undo being
    // on, and checkAfter must hold in both runs.
    struct EditCase
    {
        // Serves both as the section's title and as the exact undo and redo description the
        // processor must report.
        const char* transaction;
        std::function<void (Zorna&)> command;
        const char* logLine;
        std::function<void (Zorna&)> checkAfter;
        // Judged from a start at zone 3, which the test selects before the command runs.
        int currentZoneAfter;
    };
}

TEST_CASE ("Every program and zone edit logs, records its transaction, and undo and redo give the records back byte for byte", "[editing][undo]")
{
    // The current zones follow from the start at 3. Deleting zone 1 shifts it down to 2, deleting
    // a set or all zones ends at 0, adding and duplicating select the appended index 5, and
    // renames and clears leave 3 even when the program is emptied. The new zone is called
    // "Untitled 6" because its name counts from one. Renaming 2 and 4 with {C1} numbers them 1 and
    // 2 by their place in the set, not by index.
    const std::vector<EditCase> cases {
        { "add new zone", [] (Zorna& p) { p.addNewZone (0); }, "Zorna> Plugin: Adding new zone to program 0...",
          [] (Zorna& p) { CHECK (zoneNames (p, 0) == juce::StringArray { "Zone 0", "Zone 1", "Zone 2", "Zone 3", "Zone 4", "Untitled 6" }); }, 5 },
        { "delete zone", [] (Zorna& p) { p.deleteZone (0, 1); }, "Zorna> Plugin: Delete zone 1 from program 0...",
          [] (Zorna& p) { CHECK (zoneNames (p, 0) == juce::StringArray { "Zone 0", "Zone 2", "Zone 3", "Zone 4" }); }, 2 },
        { "delete multiple zones", [] (Zorna& p) { p.deleteMultipleZones (0, setOf ({ 1, 3 })); }, "Zorna> Plugin: Delete multiple zones from program 0...",
          [] (Zorna& p) { CHECK (zoneNames (p, 0) == juce::StringArray { "Zone 0", "Zone 2", "Zone 4" }); }, 0 },
        { "delete all zones", [] (Zorna& p) { p.deleteAllZones (0); }, "Zorna> Plugin: Deleting all zones from program 0...",
          [] (Zorna& p)
          {
              auto* program = p.getProgramRecord (0);
              CHECK (program->get_num_zones() == 0);
              // No link may point at a zone the program no longer has.
              CHECK (program->macros[0].get_num_links() == 0);
              // One link survives here, so the delete has to pick out the links that lose their
              // zone and can't just empty every macro.
              CHECK (program->macros[1].get_num_links() == 1);
              CHECK (program->macros[2].get_num_links() == 0);
          }, 0 },
        { "rename zones", [] (Zorna& p) { p.renameZones (0, setOf ({ 2, 4 }), "Pad {C1}"); }, "Zorna> Plugin: Renaming zones to Pad {C1}...",
          [] (Zorna& p) { CHECK (zoneNames (p, 0) == juce::StringArray { "Zone 0", "Zone 1", "Pad 1", "Zone 3", "Pad 2" }); }, 3 },
        { "duplicate zone", [] (Zorna& p) { p.duplicateZone (0, 1); }, "Zorna> Plugin: Duplicate zone 1 from program 0...",
          [] (Zorna& p)
          {
              auto* program = p.getProgramRecord (0);
              REQUIRE (program->get_num_zones() == 6);
              // Each zone is copied alone into an empty program, so the two images can differ only
              // by the zones' own contents and not by their places, 1 and 5, in program 0.
              Program one, other;
              one.add_zone().copy_from (program->get_zone_unchecked (1));
              other.add_zone().copy_from (program->get_zone_unchecked (5));
              CHECK (imageOf (one) == imageOf (other));
          }, 5 },
        { "clear program", [] (Zorna& p) { p.clearProgram (0); }, "Zorna> Plugin: Clearing program 0...",
          [] (Zorna& p) { CHECK (imageOf (*p.getProgramRecord (0)) == imageOf (Program())); }, 3 },
        { "rename program", [] (Zorna& p) { p.renameProgram (1, "Keys"); }, "Zorna> Plugin: Renaming program 1 to Keys...",
          [] (Zorna& p) { CHECK (p.getProgramRecord (1)->get_name() == "Keys"); }, 3 },
        { "clear bank", [] (Zorna& p) { p.clearBank(); }, "Zorna> Plugin: Clearing bank...",
          [] (Zorna& p)
          {
              for (int i = 0; i < Zorna::numPrograms; ++i)
                  CHECK (p.getProgramRecord (i)->get_name() == "---");
              CHECK (p.getCurrentProgram() == 0);
          }, 3 },
    };

    for (const auto& edit : cases)
    {
        DYNAMIC_SECTION (edit.transaction)
        {
            Zorna processor;
            fillBank (processor);
            processor.setCurrentZone (3);
            // With an empty history, the description read below can only come from the command
            // under test.
            processor.getUndoManager().clearUndoHistory();
            const auto before = imageOf (processor);

            // The command runs inside the log capture, and the whole list is compared, so a second
            // line or a missing one fails as surely as a wrong text.
            const auto lines = pluginLogLinesOf ([&] { edit.command (processor); });
            CHECK (lines == juce::StringArray { edit.logLine });
            CHECK (processor.getUndoDescription() == edit.transaction);
            CHECK (processor.getCurrentZone() == edit.currentZoneAfter);
            // Any suspension the edit began must have been ended by the time it returns; a depth
            // left above zero would carry over into whatever runs next.
            CHECK (processor.getSuspensionDepth() == 0);
            edit.checkAfter (processor);
            const auto after = imageOf (processor);
            // Guards the undo checks: an edit that did nothing would pass a comparison with the
            // image from before.
            CHECK (after != before);

            processor.undoLastAction();
            CHECK (imageOf (processor) == before);
            // The current zone is restored along with the records. After deleting zone 1, for
            // instance, undo has to move it from 2 back to 3.
            CHECK (processor.getCurrentZone() == 3);
            CHECK (processor.getRedoDescription() == edit.transaction);

            processor.redoLastAction();
            CHECK (imageOf (processor) == after);
            CHECK (processor.getCurrentZone() == edit.currentZoneAfter);

            // A second undo shows that redo leaves the step complete. If undo or redo gave away
            // its stored records without taking new ones, the first round would pass and this one
            // would fail.
            processor.undoLastAction();
            CHECK (imageOf (processor) == before);
        }

        // The command must log and change the records just as before, and only the history stays
        // empty.
        DYNAMIC_SECTION (edit.transaction << " with undo off")
        {
            Zorna processor;
            fillBank (processor);
            processor.setCurrentZone (3);
            processor.setUndoEnabled (false);
            const auto lines = pluginLogLinesOf ([&] { edit.command (processor); });
            CHECK (lines == juce::StringArray { edit.logLine });
            edit.checkAfter (processor);
            CHECK_FALSE (processor.canUndo());
            // Switched on again because the setting outlives this processor, and a later test
            // would otherwise start without undo.
            processor.setUndoEnabled (true);
        }
    }
}

TEST_CASE ("Edits with invalid program or zone indices change nothing and leave the history as it was", "[editing][undo]")
{
    // An empty logLines says the call is turned away before it logs; a filled one says the line is
    // written first and the edit is refused afterwards.
    struct BadCase
    {
        const char* name;
        std::function<void (Zorna&)> command;
        juce::StringArray logLines;
    };

    // Indices sit just past the limits: 128 follows the last program, 127, and 5 follows the last
    // of five zones. Commands on zones stay silent for a bad program but log for a bad zone.
    // Clearing a program logs even for program 128.
    const std::vector<BadCase> cases {
        { "add to program 128", [] (Zorna& p) { p.addNewZone (128); }, {} },
        { "add to program -1", [] (Zorna& p) { p.addNewZone (-1); }, {} },
        { "delete from program 128", [] (Zorna& p) { p.deleteZone (128, 0); }, {} },
        { "delete from program -1", [] (Zorna& p) { p.deleteZone (-1, 0); }, {} },
        { "delete zone past the end", [] (Zorna& p) { p.deleteZone (0, 5); }, { "Zorna> Plugin: Delete zone 5 from program 0..." } },
        { "delete zone -1", [] (Zorna& p) { p.deleteZone (0, -1); }, { "Zorna> Plugin: Delete zone -1 from program 0..." } },
        { "delete a set naming no zone", [] (Zorna& p) { p.deleteMultipleZones (0, setOf ({ 7, 9, -3 })); }, { "Zorna> Plugin: Delete multiple zones from program 0..." } },
        { "delete multiple from program 200", [] (Zorna& p) { p.deleteMultipleZones (200, setOf ({ 0 })); }, {} },
        { "delete all from program -5", [] (Zorna& p) { p.deleteAllZones (-5); }, {} },
        { "rename zones of program 128", [] (Zorna& p) { p.renameZones (128, setOf ({ 0 }), "x"); }, {} },
        { "duplicate a missing zone", [] (Zorna& p) { p.duplicateZone (0, 9); }, { "Zorna> Plugin: Duplicate zone 9 from program 0..." } },
        { "duplicate in program -1", [] (Zorna& p) { p.duplicateZone (-1, 0); }, {} },
        { "rename program 128", [] (Zorna& p) { p.renameProgram (128, "x"); }, {} },
        { "rename program -1", [] (Zorna& p) { p.renameProgram (-1, "x"); }, {} },
        { "clear program 128", [] (Zorna& p) { p.clearProgram (128); }, { "Zorna> Plugin: Clearing program 128..." } },
    };

    // All rows share one processor, which works because none of them may change it.
    Zorna processor;
    fillBank (processor);
    // Puts one known step into the history, so the rows can show both that a refused edit adds
    // nothing on top and that it doesn't clear what was there.
    processor.renameProgram (2, "Before");
    const auto before = imageOf (processor);

    for (const auto& bad : cases)
    {
        INFO (bad.name);
        CHECK (pluginLogLinesOf ([&] { bad.command (processor); }) == bad.logLines);
        CHECK (imageOf (processor) == before);
        CHECK (processor.getUndoDescription() == "rename program");
        // An edit that was performed and then rolled back through the undo manager would leave a
        // redo step, and this catches it.
        CHECK_FALSE (processor.canRedo());
        CHECK (processor.getSuspensionDepth() == 0);
    }
}

TEST_CASE ("Deleting zones moves the current zone and tells the views in index order", "[editing]")
{
    Zorna processor;
    fillBank (processor);
    ZoneView view;
    processor.addView (&view);

    SECTION ("deleting zone 0 while zone 4 is current makes zone 3 current")
    {
        processor.setCurrentZone (4);
        // Zone 4 itself stays selected: with zone 0 gone it now stands at index 3.
        processor.deleteZone (0, 0);
        CHECK (processor.getCurrentZone() == 3);
    }

    SECTION ("deleting any zone while zone 0 is current leaves zone 0")
    {
        processor.setCurrentZone (0);
        // Zone 3 lies behind the current zone, so index 0 still means the same zone and nothing
        // shifts.
        processor.deleteZone (0, 3);
        CHECK (processor.getCurrentZone() == 0);
    }

    SECTION ("a set reaching past the zones deletes only the zones it names")
    {
        processor.setCurrentZone (2);
        // Drops the message that setCurrentZone caused, so the list below holds only what the
        // delete tells.
        view.seen.clear();
        processor.deleteMultipleZones (0, setOf ({ 0, 1, 7 }));
        CHECK (zoneNames (processor, 0) == juce::StringArray { "Zone 2", "Zone 3", "Zone 4" });
        // The removals carry the indices from before the edit: old zone 1 is reported as 1 even
        // though it would stand at 0 once zone 0 is gone. The current zone follows when both are
        // told.
        CHECK (view.seen == std::vector<std::string> { "removed 0 0", "removed 0 1", "current 0 0" });

        view.seen.clear();
        processor.undoLastAction();
        // Undo reports the zones in rising order, 0 and then 1, which matches putting each back at
        // its old index without shifting one already restored. The current zone comes last, once
        // index 2 exists again.
        CHECK (view.seen == std::vector<std::string> { "added 0 0", "added 0 1", "current 0 2" });
        CHECK (zoneNames (processor, 0).size() == 5);
    }

    SECTION ("adding a zone tells the views, and undo removes exactly that zone")
    {
        processor.setCurrentZone (1);
        view.seen.clear();
        processor.addNewZone (5);
        // Program 5 gains its third zone, at index 2, and that index is made current before the
        // addition is told. Undo runs the other way round: first the removal, then the return to
        // zone 1.
        CHECK (view.seen == std::vector<std::string> { "current 0 2", "added 5 2" });
        view.seen.clear();
        processor.undoLastAction();
        CHECK (view.seen == std::vector<std::string> { "removed 5 2", "current 0 1" });
    }

    processor.removeView (&view);
}

TEST_CASE ("Rename patterns fill in ordinals, indices and the local date", "[editing]")
{
    const auto now = juce::Time::getCurrentTime();
    // The arguments are the ordinal 2 and the index 7. The digit in a token is the number counting
    // starts from, so {C0} gives 2, {C1} gives 3, {I0} gives 7 and {I1} gives 8.
    CHECK (expandRenamePattern ("Pad {C0} {C1} {I0} {I1}", 2, 7) == "Pad 2 3 7 8");
    // juce::Time counts months from 0, hence the added 1. The numbers are not padded, so March
    // comes out as "3" and not "03".
    CHECK (expandRenamePattern ("{DY}-{DM}-{DD}", 0, 0)
           == juce::String (now.getYear()) + "-" + juce::String (now.getMonth() + 1) + "-" + juce::String (now.getDayOfMonth()));
    // Tokens are matched with case, so {c1} stays as text, and each of two adjacent tokens is
    // replaced, giving 1 twice.
    CHECK (expandRenamePattern ("{c1} {C1}{C1}", 0, 0) == "{c1} 11");
    CHECK (expandRenamePattern ("Same", 4, 9) == "Same");

    Zorna processor;
    fillBank (processor);
    processor.renameZones (0, setOf ({ 2, 4 }), "Pad {I1}");
    CHECK (zoneNames (processor, 0) == juce::StringArray { "Zone 0", "Zone 1", "Pad 3", "Zone 3", "Pad 5" });

    // The ordinal counts every element of the set, existing zone or not.
    processor.renameZones (0, setOf ({ -2, 1, 9 }), "N{C0}");
    // In the set -2, 1, 9 the missing zone -2 uses up ordinal 0, so zone 1 gets ordinal 1 and
    // becomes "N1" rather than "N0".
    CHECK (zoneNames (processor, 0)[1] == "N1");

    // One undo for each of the two renames; the direct calls to expandRenamePattern above touch no
    // record and leave no step.
    processor.undoLastAction();
    processor.undoLastAction();
    CHECK (zoneNames (processor, 0) == juce::StringArray { "Zone 0", "Zone 1", "Zone 2", "Zone 3", "Zone 4" });
}

TEST_CASE ("Names of many-byte characters are cut at whole characters at 63 bytes and undo restores them exactly", "[editing]")
{
    const auto twoByte = juce::String::fromUTF8 (u8"\u00f6");          // 2 bytes
    const auto threeByte = juce::String::fromUTF8 (u8"\u20ac");        // 3 bytes
    const auto fourByte = juce::String::fromUTF8 (u8"\U0001F3B9");     // 4 bytes

    struct NameCase { juce::String name; int bytesKept; };
    // A character that would cross byte 63 is dropped whole. "ab" and 21 three-byte characters
    // make 65 bytes: 20 of them fit, 2 + 60 = 62, and the 21st would need byte 65. "abc" and 16
    // four-byte characters make 67, and 15 of them end exactly at 3 + 60 = 63.
    const std::vector<NameCase> cases {
        { "a" + juce::String::repeatedString (twoByte, 31), 63 },            // exactly 63: kept whole
        { juce::String::repeatedString (twoByte, 32), 62 },                  // 64: the last character goes
        { juce::String::repeatedString (threeByte, 21) + "x", 63 },
        { "ab" + juce::String::repeatedString (threeByte, 21), 62 },
        { "abc" + juce::String::repeatedString (fourByte, 16), 63 },
        { juce::String::repeatedString (fourByte, 16), 60 },
    };

    Zorna processor;
    fillBank (processor);
    const auto before = imageOf (processor);

    for (const auto& c : cases)
    {
        INFO (c.name);
        processor.renameProgram (0, c.name);
        const auto programName = processor.getProgramRecord (0)->get_name();
        CHECK (programName.getNumBytesAsUTF8() == (size_t) c.bytesKept);
        // The stored name must be a prefix of the given one, which a character cut in half would
        // break even if the byte count were right.
        CHECK (c.name.startsWith (programName));

        processor.renameZones (0, setOf ({ 1 }), c.name);
        const auto zoneName = processor.getProgramRecord (0)->get_zone_unchecked (1).get_name();
        // Zone names obey the same limit. The names hold no tokens, so the pattern step in
        // renameZones leaves them as they are.
        CHECK (zoneName == programName);
    }

    // Unwinds every rename of the loop. This arrives at the first image because fillBank itself
    // leaves no undo step.
    while (processor.canUndo())
        processor.undoLastAction();

    CHECK (imageOf (processor) == before);
}

TEST_CASE ("Stepping through zones and programs wraps at both ends", "[editing]")
{
    Zorna processor;
    fillBank (processor);

    processor.setCurrentZone (4);
    // Zone 4 is the last of five, so next goes to 0, and previous from 0 returns to 4.
    processor.selectNextZone();
    CHECK (processor.getCurrentZone() == 0);
    processor.selectPreviousZone();
    CHECK (processor.getCurrentZone() == 4);
    processor.selectPreviousZone();
    CHECK (processor.getCurrentZone() == 3);

    processor.setCurrentZone (40);   // a program that lost zones
    // An index past the end goes to the last existing zone, 4, and not to 39, which would be just
    // as invalid.
    processor.selectPreviousZone();
    CHECK (processor.getCurrentZone() == 4);

    // With a zone count of zero there is nothing to wrap around, so both steps must return before
    // working out an index.
    processor.setCurrentProgram (2);   // no zones: nothing happens
    processor.setCurrentZone (0);
    processor.selectNextZone();
    processor.selectPreviousZone();
    CHECK (processor.getCurrentZone() == 0);

    processor.setCurrentProgram (0);
    processor.selectPreviousProgram();
    CHECK (processor.getCurrentProgram() == 127);
    processor.selectNextProgram();
    CHECK (processor.getCurrentProgram() == 0);
    processor.selectNextProgram();
    CHECK (processor.getCurrentProgram() == 1);
    // Moving the selection is no edit: none of the steps above may leave anything to undo.
    CHECK_FALSE (processor.canUndo());
}
