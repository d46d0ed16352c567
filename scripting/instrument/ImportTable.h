#pragma once

#include "engine/records/Program.h"
#include "scripting/instrument/ImportSamples.h"

#include <array>
#include <cstdint>
#include <memory>

/*  The 128 programs an import script fills, and what keeps the script's
    references to them safe.

    Scripts hold Program, Zone and InputState objects that point into these
    records. A zone lives in its program's zone array, which every structural
    change replaces, and every program is handed to the processor at the end of
    an import. So each reference carries the stamps it was made under: the
    import session (which ends with every import) and, for zones, the slot's
    zone-array generation (which every structural change of the slot bumps).
    A reference whose stamps no longer match resolves to nothing, and the
    binding layer then raises "<Class> object is no longer valid". The samples
    the import loads, and their bound, end with the session too.
*/
class ImportTable
{
public:
    static constexpr int numSlots = 128;

    ImportTable();

    /** The program of the slot, or nullptr outside 0..numSlots - 1. */
    Program* getProgram (int slot) noexcept;

    /** The slot of a program of this table. */
    int slotOf (const Program&) const noexcept;

    /** The first program; the slots follow it in order (for the processor's copy). */
    Program* data() noexcept        { return programs.get(); }

    std::uint64_t getSession() const noexcept               { return session; }
    std::uint64_t getGeneration (int slot) const noexcept   { return generations[(size_t) slot]; }

    /** Call after every change of the slot's zone array (add, delete, clear, reset). */
    void zonesChanged (int slot) noexcept;

    /** Ends the import session: every reference made so far stops resolving,
        and the import's sample reads and bound start afresh. */
    void endSession() noexcept;

    ImportSamples& getSamples() noexcept                    { return samples; }

    /** What a reference made under these stamps points to, or nullptr. */
    Program* resolveProgram (int slot, std::uint64_t session) noexcept;
    Zone* resolveZone (int slot, std::uint64_t session, std::uint64_t generation, int zone) noexcept;

private:
    std::unique_ptr<Program[]> programs;
    std::array<std::uint64_t, numSlots> generations {};
    std::uint64_t session = 0;
    ImportSamples samples;
};
