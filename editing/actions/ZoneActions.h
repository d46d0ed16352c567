#pragma once

#include "editing/ActionBase.h"
#include "engine/records/Program.h"

#include <juce_core/juce_core.h>
#include <array>
#include <vector>

/*  Edits of the zone list of one program: add, delete (one, several, all),
    rename, duplicate. Deletions keep the deleted zones themselves (not copies)
    and the macro links as they were, so that undo gives the program back
    exactly, links to the deleted zones included. */

/** The macro links of a program, as they were before a deletion. */
class MacroLinksBackup
{
public:
    void save (const Program& program);
    void restore (Program& program) const;

private:
    std::array<std::vector<MacroLink>, Program::numMacros> links;
};

/** Base of the edits of one zone list: a backup zone, the program index and the
    zone the edit addresses (-1 when it addresses no single existing zone). */
class ActionGenericZone : public ActionBase
{
public:
    ActionGenericZone (Zorna& processor, int programIndex, int zoneIndex)
        : ActionBase (processor), program (programIndex), zone (zoneIndex) {}

protected:
    Program* getProgram() const;

    /** Deletes the zone at the index when it is the program's last one (the zone
        that perform appended), tells the views and restores the saved zone. */
    bool removeAppendedZone (int index);

    Zone backup;
    int program;
    int zone;
    int savedZone = 0;
};

/** Appends a default zone named "Untitled " + its number and makes it current. */
class ActionAddNewEmptyZone final : public ActionGenericZone
{
public:
    ActionAddNewEmptyZone (Zorna& processor, int programIndex) : ActionGenericZone (processor, programIndex, -1) {}

protected:
    bool apply() override;
    bool revert() override;
};

/** Deletes one zone; the zone before it (or zone 0) becomes current. */
class ActionDeleteZone final : public ActionGenericZone
{
public:
    using ActionGenericZone::ActionGenericZone;

protected:
    bool apply() override;
    bool revert() override;
    int getHeldUnits() const override;

private:
    MacroLinksBackup links;
};

/** Deletes a set of zones (indices that name no zone are ignored; a set naming
    none is refused) or every zone; zone 0 becomes current. */
class ActionDeleteMultipleZones : public ActionGenericZone
{
public:
    ActionDeleteMultipleZones (Zorna& processor, int programIndex, const juce::SparseSet<int>& zones);

protected:
    bool apply() override;
    bool revert() override;
    int getHeldUnits() const override;

    /** The indices to delete, ascending, limited to the program's zones. */
    virtual std::vector<int> chooseIndices (const Program& live) const;
    virtual void notifyRemoved();
    virtual void notifyRestored();
    virtual bool deletesEveryZone() const    { return false; }

    juce::SparseSet<int> zoneSet;
    std::vector<int> deleted;      // ascending
    std::vector<Zone> removed;     // the deleted zones, in the same order
    MacroLinksBackup links;
};

class ActionDeleteAllZones final : public ActionDeleteMultipleZones
{
public:
    ActionDeleteAllZones (Zorna& processor, int programIndex) : ActionDeleteMultipleZones (processor, programIndex, {}) {}

protected:
    std::vector<int> chooseIndices (const Program& live) const override;
    void notifyRemoved() override;
    void notifyRestored() override;
    bool deletesEveryZone() const override   { return true; }
};

/** Names the zones of a set from a pattern (expandRenamePattern). */
class ActionRenameZones final : public ActionGenericZone
{
public:
    ActionRenameZones (Zorna& processor, int programIndex, const juce::SparseSet<int>& zones, const juce::String& pattern);

protected:
    Frame getFrame() const override          { return Frame::changesNamesOnly; }
    bool apply() override;
    bool revert() override;

private:
    juce::StringArray previousNames;
    juce::SparseSet<int> zoneSet;
    juce::String pattern;
};

/** Appends a complete copy of a zone, sample data included, and makes it current. */
class ActionDuplicateZone final : public ActionGenericZone
{
public:
    using ActionGenericZone::ActionGenericZone;

protected:
    bool apply() override;
    bool revert() override;

private:
    int newIndex = -1;
};

/** One zone name from a rename pattern: "{C0}" the ordinal in the set, "{C1}" the
    ordinal + 1, "{I0}" the zone index, "{I1}" the index + 1, "{DY}" "{DM}" "{DD}"
    the local year, month and day. */
juce::String expandRenamePattern (const juce::String& pattern, int ordinal, int zoneIndex);
