// The sample loaders and path functions of the global `engine`.

#include "scripting/instrument/InstrumentBindings.h"
#include "scripting/instrument/SamplePaths.h"
#include "scripting/instrument/ImportTable.h"
#include "files/SampleFileImport.h"
#include "processor/Zorna.h"
#include "files/SampleAudioFormats.h"
#include "scripting/binding/Arguments.h"
#include "scripting/binding/ProtectedCall.h"
#include "scripting/binding/ScriptError.h"
#include "scripting/engine/ZornaScriptEngine.h"

namespace scripting::instrument
{

namespace
{
    /*  Audio goes into zones through the processor's own sample readers, so
        imported zones get the same decoding, channel limit, rate clamp and
        metadata as samples the user loads. An engine without a processor
        (tests, tools) reads the basic formats. */
    juce::AudioFormatManager& formatsOf (Zorna* processor)
    {
        if (processor != nullptr)
            return processor->getFormatManager();

        static juce::AudioFormatManager basic;

        if (basic.getNumKnownFormats() == 0)
            sampleformats::registerSampleFormats (basic);

        return basic;
    }

    /** Reads go through the import's samples: one read of a file serves every
        zone that names it, and all of them together stay within the import's bound. */
    ImportSamples& samplesOf (ZornaScriptEngine& engine)
    {
        return engine.getImportTable().getSamples();
    }

    /** The zone argument: a Zone object, or nullptr for nil. */
    Zone* optionalZone (lua_State* L, int index)
    {
        return lua_isnoneornil (L, index) ? nullptr : &checkObject<Zone> (L, index, zoneClass);
    }

    void raiseIfFailed (const juce::String& error)
    {
        if (error.isNotEmpty())
            throw ScriptError (error.toStdString());
    }

    int loadFile (lua_State* L, bool withRange)
    {
        auto& engine = checkEngine (L);
        auto* zone = optionalZone (L, 2);
        const auto path = optionalText (L, 3);
        const int first = withRange ? checkInteger (L, 4) : 0;
        const int last = withRange ? checkInteger (L, 5) : -1;

        if (zone != nullptr)
            raiseIfFailed (samplesOf (engine).loadFile (*zone, fileFromScriptPath (path.value_or ("")), first, last,
                                                        formatsOf (engine.getProcessor())));

        return 0;
    }

    int loadSample (lua_State* L)         { return loadFile (L, false); }
    int loadSampleOffset (lua_State* L)   { return loadFile (L, true); }

    int loadBuffer (lua_State* L, bool withRange)
    {
        auto& engine = checkEngine (L);
        auto* zone = optionalZone (L, 2);
        luaL_checktype (L, 3, LUA_TSTRING);
        const int first = withRange ? checkInteger (L, 4) : 0;
        const int last = withRange ? checkInteger (L, 5) : -1;

        size_t size = 0;
        const char* bytes = lua_tolstring (L, 3, &size);

        if (zone == nullptr || size == 0)
            return 0;

        // The string stays on the stack until the read has finished: no copy needed.
        auto stream = std::make_unique<juce::MemoryInputStream> (bytes, size, false);
        raiseIfFailed (samplesOf (engine).loadStream (*zone, std::move (stream), first, last, formatsOf (engine.getProcessor())));
        return 0;
    }

    int loadSampleBuffer (lua_State* L)         { return loadBuffer (L, false); }
    int loadSampleOffsetBuffer (lua_State* L)   { return loadBuffer (L, true); }

    /** Raw little-endian PCM of `width` bytes a frame, one string per channel. */
    template <int width>
    int loadRawPcm (lua_State* L)
    {
        static const std::string failure = "Error reading signed integer " + std::to_string (width * 8) + "bit wave";
        constexpr double divisor = (double) (1u << (width * 8 - 1));

        auto& engine = checkEngine (L);
        auto* zone = optionalZone (L, 2);
        const int channels = checkInteger (L, 3);
        const int frames = checkInteger (L, 4);
        const int offset = checkInteger (L, 5);

        if (zone == nullptr || channels <= 0 || frames <= 0 || offset < 0)
            throw ScriptError (failure);

        // Every channel's string is checked before anything changes; the engine
        // plays at most two channels, so only the first two are kept.
        for (int channel = 0; channel < channels; ++channel)
            luaL_checktype (L, 6 + channel, LUA_TSTRING);

        const int kept = juce::jmin (channels, 2);
        raiseIfFailed (samplesOf (engine).takeBytes ((juce::int64) kept * ((juce::int64) frames + 2 * Zone::numGuardSamples)
                                                     * (juce::int64) sizeof (float)));

        if (! zone->allocate_samples (kept, frames, true))
            throw ScriptError (failure + ": not enough memory for " + std::to_string (frames) + " frames");

        // In 64 bits: (offset + frames) * width overflows an int long before memory runs out.
        const auto needed = ((juce::int64) offset + frames) * width;

        for (int channel = 0; channel < kept; ++channel)
        {
            size_t size = 0;
            const auto* bytes = reinterpret_cast<const unsigned char*> (lua_tolstring (L, 6 + channel, &size));

            // A string too short for the frames leaves its channel silent.
            if ((juce::uint64) size < (juce::uint64) needed)
                continue;

            float* out = zone->get_channel_data (channel);
            const auto* in = bytes + (size_t) offset * width;

            for (int k = 0; k < frames; ++k, in += width)
            {
                juce::uint32 value = 0;

                for (int b = 0; b < width; ++b)
                    value |= (juce::uint32) in[b] << (8 * b);

                // Sign-extend from the top byte of the sample.
                const auto shift = 32 - 8 * width;
                const auto sample = (juce::int32) (value << shift) >> shift;
                out[k] = (float) ((double) sample / divisor);
            }
        }

        return 0;
    }

    int getSamplePathOf (lua_State* L)
    {
        checkEngine (L);
        pushString (L, getSamplePath (optionalText (L, 2), optionalText (L, 3), optionalText (L, 4)));
        return 1;
    }

    int findSamplePathOf (lua_State* L)
    {
        checkEngine (L);
        pushString (L, findSamplePath (optionalText (L, 2), optionalText (L, 3), optionalText (L, 4)));
        return 1;
    }

    int extractNameOf (lua_State* L)
    {
        checkEngine (L);
        pushString (L, extractName (optionalText (L, 2)));
        return 1;
    }

    int getDataPath (lua_State* L)
    {
        pushString (L, checkEngine (L).getDataDirectory().getFullPathName());
        return 1;
    }
}

void addSampleMethods (ClassBuilder& builder)
{
    builder.method ("load_sample", guarded<loadSample>)
           .method ("load_sample_offset", guarded<loadSampleOffset>)
           .method ("load_sample_buffer", guarded<loadSampleBuffer>)
           .method ("load_sample_offset_buffer", guarded<loadSampleOffsetBuffer>)
           .method ("load_sample_sint16", guarded<loadRawPcm<2>>)
           .method ("load_sample_sint24", guarded<loadRawPcm<3>>)
           .method ("load_sample_sint32", guarded<loadRawPcm<4>>)
           .method ("get_sample_path", guarded<getSamplePathOf>)
           .method ("find_sample_path", guarded<findSamplePathOf>)
           .method ("extract_name", guarded<extractNameOf>)
           .method ("get_data_path", guarded<getDataPath>);
}

} // namespace scripting::instrument
