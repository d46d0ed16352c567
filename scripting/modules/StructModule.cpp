// struct: packs numbers and texts into byte layouts and back, as the Lua struct
// library does, with these fixed sizes: "b"/"B" 1, "h"/"H" 2, "l"/"L" 4 (the size
// the import scripts were written for), "T" 8, "i"/"I" 4 unless a size follows
// (1..8), "f" 4, "d" 8. Options: "<" little-endian (the default), ">" big-endian,
// "!n" alignment, "x" a zero byte, "cn" n bytes ("c0": the whole text, or in
// unpack the length given by the number before it), "s" a zero-terminated text,
// and "S": in pack the text's bytes without terminator, in unpack the text up to
// the first zero byte or the end of the data, the position moving one past it.

#include "scripting/modules/ScriptModules.h"
#include "scripting/binding/ProtectedCall.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

namespace scripting::modules
{

namespace
{
    // Matches the 64-bit value in writeBytes and readBytes and the 8-byte buffer there; a larger
    // limit would need all three widened.
    constexpr int maximumIntegerSize = 8;
    constexpr int maximumAlignment = 8;

    // Each call to pack, unpack or size starts with a fresh Layout. A control option changes it
    // halfway through the format, so it affects only the options after it.
    struct Layout
    {
        bool bigEndian = false;
        // With 1, paddingBefore caps every size to 1 and its mask becomes 0, so nothing is padded
        // until "!" appears.
        int alignment = 1;
    };

    // Moves format past the digits it reads, so the caller's loop goes on at the next option.
    // Without a digit, format stays put and defaultValue is returned.
    int readNumber (lua_State* L, const char*& format, int defaultValue)
    {
        if (! std::isdigit ((unsigned char) *format))
            return defaultValue;

        int value = 0;

        do
        {
            const int digit = *format++ - '0';

            // Tested before the multiplication, because signed overflow is undefined. With a
            // 32-bit int and value 214748364, digit 7 gives exactly INT_MAX and passes, while
            // digit 8 lowers the limit to 214748363 and raises the error.
            if (value > (INT_MAX - digit) / 10)
                luaL_error (L, "integral size overflow");

            value = value * 10 + digit;
        }
        while (std::isdigit ((unsigned char) *format));

        return value;
    }

    // Must run right after the option letter is taken, since it also consumes the number after "c"
    // and "i". Controls, "s", "S" and unknown letters give 0; the number after "!" is left for
    // applyControl.
    size_t optionSize (lua_State* L, char option, const char*& format)
    {
        switch (option)
        {
            case 'b': case 'B': case 'x': return 1;
            case 'h': case 'H':           return 2;
            case 'l': case 'L':           return 4;
            case 'T':                     return 8;
            case 'f':                     return sizeof (float);
            case 'd':                     return sizeof (double);
            // A plain "c" is one byte. An explicit "c0" returns 0, which pack and unpack take as a
            // length found at run time and size refuses.
            case 'c':                     return (size_t) readNumber (L, format, 1);
            case 'i': case 'I':
            {
                const int size = readNumber (L, format, 4);

                // The lower bound matters as well: unpack shifts by 8 * size - 1, which would wrap
                // for size 0.
                if (size < 1 || size > maximumIntegerSize)
                    luaL_error (L, "integral size %d is out of the range 1 to %d", size, maximumIntegerSize);

                return (size_t) size;
            }
            default:                      return 0;
        }
    }

    // Returns the zero bytes needed to reach the next multiple of the option's size. For a 4-byte
    // option at position 5 under "!8", 5 & 3 is 1 and 4 - 1 gives 3, so the value starts at 8. At
    // position 8 the outer mask turns 4 into 0.
    size_t paddingBefore (size_t position, const Layout& layout, char option, size_t size)
    {
        // Texts are not aligned, and for size 0 the mask size - 1 would wrap to all ones.
        if (size == 0 || option == 'c')
            return 0;

        // The alignment is an upper limit: under "!4" an 8-byte "d" starts at a multiple of 4, not
        // of 8.
        if (size > (size_t) layout.alignment)
            size = (size_t) layout.alignment;

        return (size - (position & (size - 1))) & (size - 1);
    }

    // Options that change the layout rather than adding a value.
    void applyControl (lua_State* L, char option, const char*& format, Layout& layout)
    {
        switch (option)
        {
            case ' ': return;
            case '<': layout.bigEndian = false; return;
            case '>': layout.bigEndian = true;  return;
            case '!':
            {
                const int alignment = readNumber (L, format, maximumAlignment);

                // A power of two shares no bit with the number below it: 8 & 7 is 0, but 6 & 5 is
                // 4 and is refused. Zero would pass the bit test, so it is excluded separately.
                if (alignment <= 0 || (alignment & (alignment - 1)) != 0)
                    luaL_error (L, "alignment %d is not a power of 2", alignment);

                layout.alignment = alignment;
                return;
            }
            default:
            {
                // The "%s" conversion needs a terminated text, so the single letter gets its own
                // zero byte.
                const char text[] = { option, 0 };
                lua_pushfstring (L, "invalid format option '%s'", text);
                luaL_argerror (L, 1, lua_tostring (L, -1));
            }
        }
    }

    // strchr also finds the terminator, so option must not be 0; the callers' loops stop before
    // that.
    bool isInteger (char option)
    {
        return std::strchr ("bBhHlLTiI", option) != nullptr;
    }

    /** Options that add a value or padding; every other one is a layout control or refused. */
    bool isValueOption (char option)
    {
        return option != 0 && std::strchr ("bBhHlLTiIfdcsSx", option) != nullptr;
    }

    // Bytes in memory order of the little-endian machine, reversed for big-endian.
    void writeBytes (std::string& out, std::uint64_t value, size_t size, bool bigEndian)
    {
        char bytes[8];

        // The lowest byte is taken first and placed from the front or the back: 0x0102 in two
        // bytes becomes 02 01, or 01 02 for big-endian. Higher bytes are dropped, so 300 written
        // as "B" leaves 44.
        for (size_t i = 0; i < size; ++i, value >>= 8)
            bytes[bigEndian ? size - 1 - i : i] = (char) (value & 0xffu);

        out.append (bytes, size);
    }

    // Inverse of writeBytes, with the upper bytes left 0; unpack adds the sign. It checks no
    // bounds, so the caller must have made sure that size bytes are there.
    std::uint64_t readBytes (const char* data, size_t size, bool bigEndian)
    {
        std::uint64_t value = 0;

        // The cast to unsigned char keeps a byte such as 0xff from spreading sign bits, and
        // widening before the shift allows shifts up to 56.
        for (size_t i = 0; i < size; ++i)
            value |= (std::uint64_t) (unsigned char) data[bigEndian ? size - 1 - i : i] << (8 * i);

        return value;
    }

    // Held in range before converting: a NaN or an out-of-range number is undefined in C++.
    std::uint64_t integerBits (double n)
    {
        if (n != n)
            return 0;

        // Going through the signed type gives two's complement bits: -1 becomes all ones, which
        // any size can cut down and unpack can extend again. Fractions are dropped towards zero.
        if (n < 0.0)
            return n <= -9223372036854775808.0 ? (std::uint64_t) INT64_MIN : (std::uint64_t) (std::int64_t) n;

        return n >= 18446744073709551616.0 ? UINT64_MAX : (std::uint64_t) n;
    }

    // The length of out serves as the current position, so alignment counts from the start of the
    // packed text. Argument 1 is the format; only options that take a value advance argument.
    int pack (lua_State* L)
    {
        const char* format = luaL_checkstring (L, 1);
        Layout layout;
        std::string out;
        int argument = 2;

        while (*format != 0)
        {
            const char option = *format++;
            size_t size = optionSize (L, option, format);
            out.append (paddingBefore (out.size(), layout, option, size), '\0');

            if (isInteger (option))
            {
                writeBytes (out, integerBits (luaL_checknumber (L, argument++)), size, layout.bigEndian);
            }
            else if (option == 'f' || option == 'd')
            {
                const double value = luaL_checknumber (L, argument++);
                std::uint64_t bits = 0;

                // The number's bit pattern is copied into an integer so that writeBytes handles
                // the byte order for floats as well. "f" first narrows to single precision.
                if (option == 'f')
                {
                    const float f = (float) value;
                    std::uint32_t b32 = 0;
                    std::memcpy (&b32, &f, sizeof (f));
                    bits = b32;
                }
                else
                {
                    std::memcpy (&bits, &value, sizeof (value));
                }

                writeBytes (out, bits, size, layout.bigEndian);
            }
            else if (option == 'x')
            {
                out.push_back ('\0');
            }
            else if (option == 'c' || option == 's' || option == 'S')
            {
                size_t length = 0;
                const int index = argument++;
                const char* text = luaL_checklstring (L, index, &length);

                // "c5" keeps 5 and takes the first five bytes of a longer text, while "c0", "s"
                // and "S" take the full length.
                if (option != 'c' || size == 0)
                    size = length;

                // Only a "cn" option can fail here, as a short text is not filled up.
                luaL_argcheck (L, length >= size, index, "string too short");
                out.append (text, size);

                if (option == 's')
                    out.push_back ('\0');
            }
            else
            {
                applyControl (L, option, format, layout);
            }
        }

        lua_pushlstring (L, out.data(), out.size());
        return 1;
    }

    // Leaves the values on the Lua stack in format order and counts them in results, then adds the
    // position after the last byte read.
    int unpack (lua_State* L)
    {
        const char* format = luaL_checkstring (L, 1);
        size_t length = 0;
        const char* data = luaL_checklstring (L, 2, &length);
        const lua_Integer start = luaL_optinteger (L, 3, 1);
        // A start one past the last byte is accepted, so a position returned at the end of the
        // data can be passed in again.
        luaL_argcheck (L, start >= 1 && (size_t) (start - 1) <= length, 3, "offset must be 1 or greater");

        Layout layout;
        size_t position = (size_t) (start - 1);
        int results = 0;

        while (*format != 0)
        {
            const char option = *format++;
            size_t size = optionSize (L, option, format);
            position += paddingBefore (position, layout, option, size);
            // position is compared first so that length - position cannot wrap, and the
            // subtraction avoids an overflow that position + size could have.
            luaL_argcheck (L, position <= length && size <= length - position, 2, "data string too short");
            // One slot for this option's value and one for the position pushed after the loop.
            luaL_checkstack (L, 2, "too many results");

            if (isInteger (option))
            {
                auto value = readBytes (data + position, size, layout.bigEndian);
                const bool isSigned = std::islower ((unsigned char) option) != 0;

                // Sign extension: for "b", byte 0xfe has its top bit set, so bits 8 and up are
                // filled and the result is -2. Eight-byte values are left out because a shift by
                // 64 is undefined.
                if (isSigned && size < 8 && (value >> (8 * size - 1)) != 0)
                    value |= ~(std::uint64_t) 0 << (8 * size);

                lua_pushnumber (L, isSigned ? (lua_Number) (std::int64_t) value : (lua_Number) value);
                ++results;
            }
            else if (option == 'f' || option == 'd')
            {
                const auto bits = readBytes (data + position, size, layout.bigEndian);

                if (option == 'f')
                {
                    float f = 0;
                    const auto b32 = (std::uint32_t) bits;
                    std::memcpy (&f, &b32, sizeof (f));
                    lua_pushnumber (L, f);
                }
                else
                {
                    double d = 0;
                    std::memcpy (&d, &bits, sizeof (d));
                    lua_pushnumber (L, d);
                }

                ++results;
            }
            else if (option == 'c')
            {
                if (size == 0)
                {
                    // Without the count, "c0" as first option could take one of the call's own
                    // arguments for a length.
                    if (results == 0 || ! lua_isnumber (L, -1))
                        luaL_error (L, "format 'c0' needs a previous size");

                    const double previous = lua_tonumber (L, -1);
                    // The length is used up and not returned: "Bc0" on the bytes 3, a, b, c gives
                    // "abc" and the position 5.
                    lua_pop (L, 1);
                    --results;
                    // Checked as a double before the conversion to size_t; a NaN fails the first
                    // comparison.
                    luaL_argcheck (L, previous >= 0 && previous <= (double) (length - position), 2, "data string too short");
                    size = (size_t) previous;
                }

                lua_pushlstring (L, data + position, size);
                ++results;
            }
            else if (option == 's' || option == 'S')
            {
                // The search is limited to the remaining bytes, so it cannot run past the data.
                const auto* end = static_cast<const char*> (std::memchr (data + position, 0, length - position));

                if (end == nullptr && option == 's')
                    luaL_error (L, "unfinished string in data");

                const size_t textLength = end != nullptr ? (size_t) (end - (data + position)) : length - position;
                lua_pushlstring (L, data + position, textLength);
                ++results;
                size = textLength + 1;   // past the zero byte, or one past the end of the data
            }
            else if (option != 'x')
            {
                applyControl (L, option, format, layout);
            }

            // Shared by all options: controls add 0, "x" skips its byte without a result, and "c0"
            // and texts have set size to what they used.
            position += size;
        }

        // Lua positions count from 1, hence the added 1: reading "hh" from the start returns 5
        // last.
        lua_pushinteger (L, (lua_Integer) position + 1);
        return results + 1;
    }

    // Walks the format as pack does but only adds up sizes and padding: "bi" gives 5, while "!4bi"
    // pads the integer to position 4 and gives 8.
    int size (lua_State* L)
    {
        const char* format = luaL_checkstring (L, 1);
        Layout layout;
        size_t position = 0;

        while (*format != 0)
        {
            const char option = *format++;
            const size_t size = optionSize (L, option, format);
            position += paddingBefore (position, layout, option, size);

            // A length that depends on the text is refused, as counting it as 0 would give a wrong
            // total.
            if (option == 's' || option == 'S')
                luaL_argerror (L, 1, option == 's' ? "option 's' has no fixed size" : "option 'S' has no fixed size");
            else if (option == 'c' && size == 0)
                luaL_argerror (L, 1, "option 'c0' has no fixed size");

            // Unknown letters also land here, and applyControl raises the error for them.
            if (! isValueOption (option))
                applyControl (L, option, format, layout);

            position += size;
        }

        lua_pushinteger (L, (lua_Integer) position);
        return 1;
    }
}

void openStruct (lua_State* L)
{
    const luaL_Reg functions[] = { { "pack", guarded<pack> },
                                   { "unpack", guarded<unpack> },
                                   { "size", guarded<size> },
                                   { nullptr, nullptr } };
    // Registering under a name leaves the library table on the stack, so it is popped afterwards.
    luaL_register (L, "struct", functions);
    lua_pop (L, 1);
}

} // namespace scripting::modules
