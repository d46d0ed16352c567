/* Lua 5.1 runs precompiled chunks without checking them, and a hand-made one can
   write anywhere in the host's memory. Every load (the engine's files, load,
   loadstring, loadfile, dofile, require) goes through lua_load, which the link
   wraps (-Wl,--wrap=lua_load): text is passed on, a binary chunk is refused with
   a syntax error, as a script's own error would be. */
#include <lua.h>

typedef struct
{
    lua_Reader reader;
    void* data;
    const char* first;
    size_t firstSize;
    int firstGiven;
} ZornaPeekedReader;

static const char* zorna_read_peeked (lua_State* L, void* ud, size_t* size)
{
    ZornaPeekedReader* p = (ZornaPeekedReader*) ud;

    if (! p->firstGiven)
    {
        p->firstGiven = 1;
        *size = p->firstSize;
        return p->first;
    }

    return p->reader (L, p->data, size);
}

int __real_lua_load (lua_State* L, lua_Reader reader, void* data, const char* chunkname);

int __wrap_lua_load (lua_State* L, lua_Reader reader, void* data, const char* chunkname)
{
    ZornaPeekedReader p = { reader, data, NULL, 0, 0 };

    /* An empty first block ends the chunk for Lua as well: it is passed on as it is. */
    p.first = reader (L, data, &p.firstSize);

    if (p.first == NULL)
        p.firstSize = 0;
    else if (p.firstSize > 0 && p.first[0] == LUA_SIGNATURE[0])
    {
        lua_pushfstring (L, "%s: precompiled chunks are not loaded", chunkname != NULL ? chunkname : "?");
        return LUA_ERRSYNTAX;
    }

    return __real_lua_load (L, zorna_read_peeked, &p, chunkname);
}
