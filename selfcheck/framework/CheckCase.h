#pragma once

namespace selfcheck
{

/** One registered self-check case: what the report calls it, where it stands and what runs it. */
struct CheckCase
{
    const char* name;
    const char* tags;
    const char* file;
    int line;
    void (*body)();
};

} // namespace selfcheck
