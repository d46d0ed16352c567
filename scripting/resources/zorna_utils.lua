-- zorna.utils: helpers for import scripts, served from memory by the script
-- engine when no file "zorna/utils.lua" lies in the Scripts or Libs folder.

local struct = require("struct")

local utils = { version = 1 }

-- Reads a file byte by byte. The read functions that unpack return what
-- struct.unpack returns: the value, then the position after it in the bytes read.
local FileReader = {}
FileReader.__index = FileReader

function FileReader.create(filename)
    local f = io.open(filename, "rb")
    if f == nil then
        return nil
    end
    local reader = setmetatable({ f = f, filename = filename, endian = "<" }, FileReader)
    reader.total_size = f:seek("end")
    f:seek("set", 0)
    return reader
end

function FileReader:close()
    self.f:close()
end

function FileReader:tell()
    return self.f:seek()
end

function FileReader:seek(pos)
    self.f:seek("set", math.limit(0, self.total_size, pos))
end

function FileReader:read_all()
    return self.f:read("*a")
end

function FileReader:read_byte()
    return struct.unpack("B", self.f:read(1))
end

function FileReader:read_byte_signed()
    return struct.unpack("b", self.f:read(1))
end

function FileReader:read_word()
    return struct.unpack(self.endian .. "I2", self.f:read(2))
end

function FileReader:read_word_signed()
    return struct.unpack(self.endian .. "i2", self.f:read(2))
end

function FileReader:read_dword()
    return struct.unpack(self.endian .. "I4", self.f:read(4))
end

function FileReader:read_dword_signed()
    return struct.unpack(self.endian .. "i4", self.f:read(4))
end

function FileReader:read_bytes(size)
    return self.f:read(size)
end

-- A fixed-size text field: the text up to its first zero byte.
function FileReader:read_string(size)
    return struct.unpack("S", self.f:read(size))
end

function FileReader:skip(count)
    self.f:seek("cur", count)
end

function FileReader:size()
    return self.total_size
end

function FileReader:set_endian(little)
    self.endian = little and "<" or ">"
end

function FileReader:finished()
    return self:tell() >= self.total_size
end

utils.FileReader = FileReader

return utils
