-- Test import format: SoundFont 2 banks. The first presets become programs
-- (sf2_presets of them, 2 unless a script set it), each instrument zone a zone
-- with its sample as 16-bit mono audio, key and velocity ranges (instrument
-- range within the preset range), root key, loop mode and loop points.

local utils = require("zorna.utils")

-- Generator numbers of the SoundFont 2 format.
local startOffset, endOffset, loopStartOffset, loopEndOffset = 0, 1, 2, 3
local startCoarse, endCoarse, loopStartCoarse, loopEndCoarse = 4, 12, 45, 50
local instrumentGen, keyRangeGen, velRangeGen, fineTuneGen = 41, 43, 44, 52
local sampleIdGen, sampleModesGen, rootKeyGen = 53, 54, 58

-- The chunks between two positions; a LIST chunk under its list type.
local function chunksOf(reader, first, last)
  local chunks = {}
  reader:seek(first)
  while reader:tell() + 8 <= last do
    local id = reader:read_bytes(4)
    local size = reader:read_dword()
    local start = reader:tell()
    if id == "LIST" then
      chunks[reader:read_bytes(4)] = { start = start + 4, size = size - 4 }
    else
      chunks[id] = { start = start, size = size }
    end
    reader:seek(start + size + size % 2)
  end
  return chunks
end

-- The records of a table chunk, unpacked with the format; names (the first
-- 20 bytes, when asked for) are read up to their first zero byte.
local function recordsOf(reader, chunk, size, format, named)
  local records = {}
  reader:seek(chunk.start)
  local data = reader:read_bytes(chunk.size)
  for i = 0, chunk.size / size - 1 do
    local at = i * size + 1
    local record = { struct.unpack(format, data, named and at + 20 or at) }
    if named then record.name = struct.unpack("S", data:sub(at, at + 19)) end
    records[#records + 1] = record
  end
  return records
end

-- The generators of each bag: a table from generator number to its amount
-- (signed) and its two range bytes.
local function bagGenerators(bags, generators, index)
  local result = {}
  for g = bags[index][1], bags[index + 1][1] - 1 do
    local gen = generators[g + 1]
    result[gen[1]] = { amount = gen[2], low = gen[3], high = gen[4] }
  end
  return result
end

local function rangeOf(generators, number, low, high)
  local range = generators[number]
  if range == nil then return low, high end
  return math.max(low, range.low), math.min(high, range.high)
end

local function amountOf(generators, number)
  return generators[number] and generators[number].amount or 0
end

-- A mono 16-bit WAV file of the frames, for the sample loader.
local function wavOf(frames, rate)
  local dataSize = #frames
  return "RIFF" .. struct.pack("<I4", 36 + dataSize) .. "WAVE"
      .. "fmt " .. struct.pack("<I4I2I2I4I4I2I2", 16, 1, 1, rate, rate * 2, 2, 16)
      .. "data" .. struct.pack("<I4", dataSize) .. frames
end

local function import(path, programIndex)
  local reader = utils.FileReader.create(path)
  if reader == nil then error("cannot open " .. path) end
  reader:set_endian(true)

  local top = chunksOf(reader, 12, reader:size())
  local sdta = chunksOf(reader, top.sdta.start, top.sdta.start + top.sdta.size)
  local pdta = chunksOf(reader, top.pdta.start, top.pdta.start + top.pdta.size)
  reader:seek(sdta.smpl.start)
  local pcm = reader:read_bytes(sdta.smpl.size)

  local presets = recordsOf(reader, pdta.phdr, 38, "<I2I2I2", true)
  local presetBags = recordsOf(reader, pdta.pbag, 4, "<I2I2")
  local presetGens = recordsOf(reader, pdta.pgen, 4, "<I2i2")
  local presetRanges = recordsOf(reader, pdta.pgen, 4, "<I2BB")
  local instruments = recordsOf(reader, pdta.inst, 22, "<I2", true)
  local instrumentBags = recordsOf(reader, pdta.ibag, 4, "<I2I2")
  local instrumentGens = recordsOf(reader, pdta.igen, 4, "<I2i2")
  local instrumentRanges = recordsOf(reader, pdta.igen, 4, "<I2BB")
  local samples = recordsOf(reader, pdta.shdr, 46, "<I4I4I4I4I4Bb", true)
  reader:close()

  -- Generators with their amounts and their range bytes side by side.
  for i, g in ipairs(presetGens) do g[3], g[4] = presetRanges[i][2], presetRanges[i][3] end
  for i, g in ipairs(instrumentGens) do g[3], g[4] = instrumentRanges[i][2], instrumentRanges[i][3] end

  local count = math.min(sf2_presets or 2, #presets - 1, engine:num_programs() - programIndex)

  for p = 1, count do
    local preset = presets[p]
    local program = engine:get_program(p - 1)
    program:set_name(preset.name)

    for pb = preset[3] + 1, presets[p + 1][3] do
      local pg = bagGenerators(presetBags, presetGens, pb)
      if pg[instrumentGen] then
        local instrument = pg[instrumentGen].amount + 1
        local global = {}

        for ib = instruments[instrument][1] + 1, instruments[instrument + 1][1] do
          local own = bagGenerators(instrumentBags, instrumentGens, ib)
          if own[sampleIdGen] == nil then
            global = own
          else
            local g = {}
            for k, v in pairs(global) do g[k] = v end
            for k, v in pairs(own) do g[k] = v end

            local s = samples[g[sampleIdGen].amount + 1]
            local first = s[1] + amountOf(g, startOffset) + 32768 * amountOf(g, startCoarse)
            local last = s[2] + amountOf(g, endOffset) + 32768 * amountOf(g, endCoarse)
            local loopStart = s[3] + amountOf(g, loopStartOffset) + 32768 * amountOf(g, loopStartCoarse) - first
            local loopEnd = s[4] + amountOf(g, loopEndOffset) + 32768 * amountOf(g, loopEndCoarse) - first

            local zone = program:add_zone()
            engine:load_sample_buffer(zone, wavOf(pcm:sub(first * 2 + 1, last * 2), s[5]))
            zone:set_name(s.name)

            local lowKey, highKey = rangeOf(pg, keyRangeGen, 0, 127)
            lowKey, highKey = rangeOf(g, keyRangeGen, lowKey, highKey)
            local lowVel, highVel = rangeOf(pg, velRangeGen, 0, 127)
            lowVel, highVel = rangeOf(g, velRangeGen, lowVel, highVel)
            zone.lo_input_range.midi_key = lowKey
            zone.hi_input_range.midi_key = highKey
            zone.lo_input_range.midi_vel = lowVel
            zone.hi_input_range.midi_vel = highVel

            local root = g[rootKeyGen] and g[rootKeyGen].amount or s[6]
            zone.midi_root_key = (root >= 0 and root <= 127) and root or 60
            zone.midi_fine_tune = s[7] + amountOf(g, fineTuneGen)

            local mode = amountOf(g, sampleModesGen)
            zone.loop_mode = (mode == 1 and 1) or (mode == 3 and 4) or 0
            zone.loop_start = loopStart
            zone.loop_end = loopEnd
          end
        end
      end
    end
  end

  return count
end

engine:register_format({ version = 4, wildcard = "*.sf2", import = import })
