// zip.ZipFile: reads the entries of a zip archive into texts. Entries are looked
// up by exact name and read into memory only; nothing is written to disk.

#include "scripting/modules/ScriptModules.h"
#include "scripting/binding/ProtectedCall.h"
#include "scripting/binding/ScriptClass.h"

#include <juce_core/juce_core.h>

namespace scripting::modules
{

namespace
{
    const ScriptClass zipFileClass { "ZipFile" };

    // An entry that unpacks to more than this is refused (nil): a small archive
    // can hold an entry of many gigabytes.
    constexpr juce::int64 maximumEntrySize = (juce::int64) 1 << 30;

    juce::File absoluteFile (lua_State* L, int index)
    {
        if (lua_isnoneornil (L, index))
            return {};

        luaL_checkstring (L, index);
        const auto path = toJuceString (L, index);
        return path.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    int createArchive (lua_State* L)
    {
        const auto file = absoluteFile (L, 1);
        pushOwned (L, zipFileClass, std::make_unique<juce::ZipFile> (file));
        return 1;
    }

    int files (lua_State* L)
    {
        auto& zip = checkObject<juce::ZipFile> (L, 1, zipFileClass);
        lua_newtable (L);

        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            pushString (L, zip.getEntry (i)->filename);
            lua_rawseti (L, -2, i + 1);
        }

        return 1;
    }

    int unpackFile (lua_State* L)
    {
        auto& zip = checkObject<juce::ZipFile> (L, 1, zipFileClass);
        luaL_checkstring (L, 2);
        const int index = zip.getIndexOfFileName (toJuceString (L, 2), false);
        std::unique_ptr<juce::InputStream> stream (index >= 0 ? zip.createStreamForEntry (index) : nullptr);

        if (stream == nullptr)
        {
            lua_pushnil (L);
            return 1;
        }

        juce::MemoryOutputStream contents;
        char block[512];

        for (;;)
        {
            const int read = stream->read (block, (int) sizeof (block));

            if (read <= 0)
                break;

            if ((juce::int64) contents.getDataSize() + read > maximumEntrySize)
            {
                lua_pushnil (L);
                return 1;
            }

            contents.write (block, (size_t) read);
        }

        lua_pushlstring (L, static_cast<const char*> (contents.getData()), contents.getDataSize());
        return 1;
    }
}

void openZip (lua_State* L)
{
    lua_newtable (L);
    ClassBuilder (L, zipFileClass)
        .constructor (guarded<createArchive>)
        .method ("files", guarded<files>)
        .method ("unpack_file", guarded<unpackFile>)
        .addTo (-1);
    lua_setglobal (L, "zip");
}

} // namespace scripting::modules
