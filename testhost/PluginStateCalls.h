/*
 * Saves and restores a plug-in's state by calling the plug-in directly, in either of two formats.
 * PluginStateCalls looks for a VST3 component once, in its constructor. If there is one, get() and
 * set() go through a BlockStream over a memory block; if not, they go to JUCE's VST2 chunk
 * functions. Call isUsable() first, since a missing component alone does not prove that the
 * plug-in is a VST2.
 */
#pragma once

// The state calls of hosts that restore and save on a thread of their own.

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cstring>

namespace testhost
{

// What a VST3 host hands the component's state calls: a stream over memory.
class BlockStream final : public Steinberg::IBStream
{
public:
    explicit BlockStream (juce::MemoryBlock& b) : block (b) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (queried, Steinberg::IBStream::iid)
             || Steinberg::FUnknownPrivate::iidEqual (queried, Steinberg::FUnknown::iid))
        {
            *object = this;
            return Steinberg::kResultOk;
        }

        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    // Lives on the caller's stack, beyond every call it is handed to.
    Steinberg::uint32 PLUGIN_API addRef() override   { return 1; }
    // The constant count means a release never signals destruction, so the stream's lifetime
    // depends on its scope alone.
    Steinberg::uint32 PLUGIN_API release() override  { return 1; }

    // A short read still returns kResultTrue, so the caller must look at numBytesRead. With 10
    // bytes and position 8, a request for 4 copies 2 and moves to 10; the next one copies 0. A
    // negative request, or a position beyond the end, also gives 0.
    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        const auto available = (Steinberg::int64) block.getSize() - position;
        const auto count = (Steinberg::int32) juce::jlimit ((Steinberg::int64) 0, (Steinberg::int64) juce::jmax (0, numBytes), available);

        if (count > 0)
            std::memcpy (buffer, static_cast<const char*> (block.getData()) + position, (size_t) count);

        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = count;

        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return Steinberg::kInvalidArgument;

        // The block only grows: 4 bytes written at position 8 of 10 make it 12 long, while a write
        // inside it leaves the tail in place.
        if ((size_t) (position + numBytes) > block.getSize())
            block.setSize ((size_t) (position + numBytes));

        std::memcpy (static_cast<char*> (block.getData()) + position, buffer, (size_t) numBytes);
        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        // A mode other than set or current counts from the end: with 10 bytes, an offset of -4
        // gives 6. A target below 0 is rejected with the position unchanged; one past the end is
        // allowed.
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (Steinberg::int64) block.getSize();

        if (base + pos < 0)
            return Steinberg::kResultFalse;

        position = base + pos;

        if (result != nullptr)
            *result = position;

        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos == nullptr)
            return Steinberg::kInvalidArgument;

        *pos = position;
        return Steinberg::kResultTrue;
    }

private:
    // Held by reference, so writes land in the caller's block, which must outlive the stream.
    juce::MemoryBlock& block;
    Steinberg::int64 position = 0;
};

// The plug-in's own state calls of either format, without the framework's
// hosting wrapper around them (for a VST3 it would wait for the message thread).
class PluginStateCalls
{
public:
    explicit PluginStateCalls (juce::AudioPluginInstance& p) : plugin (p)
    {
        struct Finder final : public juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override  { found = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* found = nullptr;
        } finder;

        // Only a VST3 plug-in calls the visitor's method; otherwise found stays null. The pointer
        // is borrowed, so the plug-in must outlive this object.
        plugin.getExtensions (finder);
        component = finder.found;
    }

    bool isUsable() const
    {
        return component != nullptr || plugin.getPluginDescription().pluginFormatName == juce::VSTPluginFormat::getFormatName();
    }

    juce::MemoryBlock get()
    {
        juce::MemoryBlock state;

        if (component != nullptr)
        {
            BlockStream stream (state);
            component->getState (&stream);
        }
        else
        {
            // The final false asks for the whole bank rather than the current program, matching
            // set().
            juce::VSTPluginFormat::getChunkData (&plugin, state, false);
        }

        return state;
    }

    void set (const juce::MemoryBlock& state)
    {
        if (component != nullptr)
        {
            // The stream needs a block it may modify, so the caller's const state is copied.
            auto copy = state;
            BlockStream stream (copy);
            component->setState (&stream);
        }
        else
        {
            juce::VSTPluginFormat::setChunkData (&plugin, state.getData(), (int) state.getSize(), false);
        }
    }

    // Whether a state asked for is the one restored. A VST3's framework appends
    // its own trailer ("JUCEPrivateData" at the end) to what the plug-in gives.
    bool isSame (const juce::MemoryBlock& asked, const juce::MemoryBlock& restored) const
    {
        if (asked == restored)
            return true;

        static constexpr char trailerEnd[] = "JUCEPrivateData";
        // Leaves out the terminating zero that sizeof counts: 16 - 1 = 15 bytes.
        const auto trailerEndSize = sizeof (trailerEnd) - 1;

        // If restored has 100 bytes, asked needs at least 115, with the same first 100 and the
        // mark as its last 15; bytes in between are not compared. The size test comes first to
        // keep both comparisons in bounds. VST2 states must match exactly.
        return component != nullptr
            && asked.getSize() >= restored.getSize() + trailerEndSize
            && std::memcmp (asked.getData(), restored.getData(), restored.getSize()) == 0
            && std::memcmp (static_cast<const char*> (asked.getData()) + asked.getSize() - trailerEndSize,
                            trailerEnd, trailerEndSize) == 0;
    }

private:
    juce::AudioPluginInstance& plugin;
    Steinberg::Vst::IComponent* component = nullptr;
};

} // namespace testhost
