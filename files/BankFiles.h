#pragma once

#include "engine/records/Program.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

class Zorna;

/** A bank read completely into new records, not yet committed: one entry per
    slot the file holds (the others null) and its "status" element when kept. */
struct StagedBank
{
    std::vector<std::unique_ptr<Program>> programs;
    juce::ValueTree status;
};

/** Reads a bank archive into new records without touching the processor's bank,
    on any thread. Fails with the texts of the bank format. */
juce::Result readBankArchive (Zorna& processor, juce::InputStream& archive, bool keepStatus,
                              juce::ThreadWithProgressWindow* progress, StagedBank& staged);
