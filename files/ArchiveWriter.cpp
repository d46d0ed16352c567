#include "files/ArchiveWriter.h"
#include "files/OwnedBlockInputStream.h"

namespace
{
    /** Passes writes on to the target and notes whether any failed and how much went out. */
    class CheckedOutputStream final : public juce::OutputStream
    {
    public:
        explicit CheckedOutputStream (juce::OutputStream& t) : target (t), start (t.getPosition()) {}

        void flush() override                                 { target.flush(); }
        bool setPosition (juce::int64 position) override      { return target.setPosition (start + position); }
        juce::int64 getPosition() override                    { return target.getPosition() - start; }

        bool write (const void* data, size_t numBytes) override
        {
            const bool ok = target.write (data, numBytes);
            failed = failed || ! ok;
            return ok;
        }

        bool failed = false;

    private:
        juce::OutputStream& target;
        const juce::int64 start;
    };
}

void ArchiveWriter::addEntry (const juce::String& name, const juce::MemoryBlock& data, int compressionLevel, juce::Time time)
{
    builder.addEntry (new juce::MemoryInputStream (data, true), compressionLevel, name, fixedTime.value_or (time));
    ++numEntries;
    storedBytes += (juce::int64) data.getSize() + 30 + 46 + 2 * (juce::int64) name.getNumBytesAsUTF8();
}

void ArchiveWriter::addEntry (const juce::String& name, juce::MemoryBlock&& data, int compressionLevel, juce::Time time)
{
    const auto size = (juce::int64) data.getSize();
    builder.addEntry (new OwnedBlockInputStream (std::move (data)), compressionLevel, name, fixedTime.value_or (time));
    ++numEntries;
    storedBytes += size + 30 + 46 + 2 * (juce::int64) name.getNumBytesAsUTF8();
}

juce::Result ArchiveWriter::writeTo (juce::OutputStream& target)
{
    if (numEntries > maxEntries)
        return juce::Result::fail ("Too many entries for an archive");

    if (storedBytes + 22 > maxArchiveBytes)
        return juce::Result::fail ("Archive too large");

    CheckedOutputStream out (target);
    const bool built = builder.writeToStream (out, nullptr);
    out.flush();

    if (! built || out.failed)
        return juce::Result::fail ("Cannot write archive");

    if (auto* file = dynamic_cast<juce::FileOutputStream*> (&target))
        if (file->getStatus().failed())
            return juce::Result::fail ("Cannot write archive: " + file->getStatus().getErrorMessage());

    return juce::Result::ok();
}

//==============================================================================
juce::Result writeFileSafely (const juce::File& target, const std::function<juce::Result (juce::OutputStream&)>& writer)
{
    juce::TemporaryFile temporary (target);
    juce::Result result = juce::Result::ok();

    {
        juce::FileOutputStream out (temporary.getFile());

        if (out.failedToOpen())
            return juce::Result::fail ("Cannot create " + temporary.getFile().getFullPathName());

        result = writer (out);
        out.flush();

        if (result.wasOk() && out.getStatus().failed())
            result = juce::Result::fail (out.getStatus().getErrorMessage());
    }

    if (result.wasOk() && ! temporary.overwriteTargetFileWithTemporary())
        result = juce::Result::fail ("Cannot replace " + target.getFullPathName());

    return result;   // the temporary file is deleted with its object
}
