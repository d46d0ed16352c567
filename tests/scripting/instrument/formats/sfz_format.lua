-- Test import format: SFZ text, one program per file. Reads <group> and
-- <region> headers with sample, key, lokey, hikey, pitch_keycenter, lovel,
-- hivel, loop_start, loop_end and loop_mode (region values over group values),
-- tune, transpose, volume and pan.
-- A sample= opcode runs to the end of its line, so its path may hold spaces.

local loopModes = { no_loop = 0, one_shot = 0, loop_continuous = 1, loop_sustain = 4 }
local noteSteps = { c = 0, d = 2, e = 4, f = 5, g = 7, a = 9, b = 11 }

-- A key as a number or a note name (c4 is 60).
local function keyOf(value)
  if value == nil then return nil end
  local number = tonumber(value)
  if number then return number end
  local letter, accidental, octave = value:lower():match("^([a-g])([#b]?)(%-?%d+)$")
  if letter == nil then error("not a key: " .. value) end
  local step = noteSteps[letter] + (accidental == "#" and 1 or (accidental == "b" and -1 or 0))
  return (tonumber(octave) + 1) * 12 + step
end

local function opcodesOf(body, into)
  for line in (body .. "\n"):gmatch("([^\n]*)\n") do
    line = line:gsub("//.*$", "")
    local before, sample = line:match("^(.-)sample=(.-)%s*$")
    if sample then
      into.sample = sample
      line = before
    end
    for name, value in line:gmatch("([%w_]+)=(%S+)") do into[name] = value end
  end
  return into
end

local function import(path, programIndex)
  local file = assert(io.open(path, "rb"))
  local text = file:read("*a")
  file:close()

  local regions, group = {}, {}
  for header, body in text:gmatch("<(%w+)>([^<]*)") do
    if header == "group" then
      group = opcodesOf(body, {})
    elseif header == "region" then
      local region = {}
      for k, v in pairs(group) do region[k] = v end
      regions[#regions + 1] = opcodesOf(body, region)
    end
  end

  local program = engine:get_program(0)
  program:set_name(engine:extract_name(path))

  for _, r in ipairs(regions) do
    local zone = program:add_zone()
    local sample = engine:find_sample_path(path, nil, r.sample)
    -- the sample first: its own metadata would override what the text says
    engine:load_sample(zone, sample)
    zone:set_name(engine:extract_name(r.sample))
    zone:set_path(sample)

    local key = keyOf(r.key)
    zone.lo_input_range.midi_key = keyOf(r.lokey) or key or 0
    zone.hi_input_range.midi_key = keyOf(r.hikey) or key or 127
    zone.midi_root_key = keyOf(r.pitch_keycenter) or key or 60
    zone.lo_input_range.midi_vel = tonumber(r.lovel) or 0
    zone.hi_input_range.midi_vel = tonumber(r.hivel) or 127
    if r.loop_mode then zone.loop_mode = loopModes[r.loop_mode] or 0 end
    if r.loop_start then zone.loop_start = tonumber(r.loop_start) end
    if r.tune then zone.midi_fine_tune = tonumber(r.tune) end
    if r.transpose then zone.midi_coarse_tune = tonumber(r.transpose) end
    if r.volume then zone.mp_gain = tonumber(r.volume) end
    if r.pan then zone.mp_pan = tonumber(r.pan) end
    -- SFZ's loop_end is the last frame of the loop; a zone's is the frame after it
    if r.loop_end then zone.loop_end = tonumber(r.loop_end) + 1 end
  end

  return 1
end

engine:register_format({ version = 4, wildcard = "*.sfz", import = import })
