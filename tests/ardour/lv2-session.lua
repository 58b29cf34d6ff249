-- Ardour's Lua session for the LV2 edition, in two processes: "build" makes a
-- stereo track on the "None (Dummy)" backend (pink noise on its inputs), loads
-- the plug-in by URI, lists its control ports (direction, range, toggles,
-- scale points), sets plain values, measures what it does to the noise with
-- the "Lumora check meter" before and after it (check-meter.lua), reads its
-- output ports after each take, records the noise and renders it through
-- the plug-in (render.lua), and saves; "reopen" loads the saved session,
-- reads the values back, measures the saved setting again and renders the
-- same recording again.
-- Arguments: MODE (build | reopen) SESSION_DIR SESSION_NAME URI LUA_DIR
local mode, dir, name, uri, lua_dir = arg[1], arg[2], arg[3], arg[4], arg[5]
local render = dofile(lua_dir .. "/render.lua")

-- The control ports by symbol, as lv2/PortLayout.h numbers them: settings
-- from port 4, the curve from 40, then line, rms and curve_count.
local port = { mode = 6, a_hp_in = 7, a_hp = 8, a_lf_gain = 11, d_lc_in = 23, d_lc = 24, d_ls_gain = 27, d_hm_gain = 33, power = 39,
               curve0 = 40, line = 136, rms = 137, curve_count = 138 }
local curve_points = 96
local saved_ports = { "mode", "a_hp_in", "a_hp", "a_lf_gain", "d_ls_gain", "d_hm_gain", "power" }

local function fail(message) print("FAIL " .. message) end

local function main()
  AudioEngine:set_backend("None (Dummy)", "", "")
  AudioEngine:set_device_name("Pink Noise")
  local track
  if mode == "build" then
    if not create_session(dir, name, 48000) then return fail("cannot create a session in " .. dir) end
    local tracks = Session:new_audio_track(2, 2, nil, 1, "EQ", ARDOUR.PresentationInfo.max_order,
                                           ARDOUR.TrackMode.Normal, true)
    track = tracks:front()
    if not track then return fail("cannot add a stereo track") end
  else
    if not load_session(dir, name) then return fail("cannot reopen the session") end
    track = Session:route_by_name("EQ"):to_track()
    if track:isnil() then return fail("the track is gone") end
  end
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

  local proc, before, after
  if mode == "build" then
    proc = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
    if proc:isnil() then return fail("no LV2 plug-in " .. uri) end
    before = ARDOUR.LuaAPI.new_luaproc(Session, "Lumora check meter")
    after = ARDOUR.LuaAPI.new_luaproc(Session, "Lumora check meter")
    if before:isnil() or after:isnil() then return fail("no Lumora check meter script") end
    if track:add_processor_by_index(before, 0, nil, true) ~= 0 or track:add_processor_by_index(proc, 1, nil, true) ~= 0
       or track:add_processor_by_index(after, 2, nil, true) ~= 0 then
      return fail("cannot insert the plug-in and the meters")
    end
  else
    before, proc, after = track:nth_plugin(0), track:nth_plugin(1), track:nth_plugin(2)
    if proc:isnil() or before:isnil() or after:isnil() then return fail("the plug-in or a meter is gone") end
  end
  local plugin = proc:to_insert():plugin(0)
  print("PLUGIN " .. proc:name() .. " | " .. plugin:unique_id())
  local shmIn = before:to_insert():plugin(0):to_luaproc():shmem()
  local shmOut = after:to_insert():plugin(0):to_luaproc():shmem()

  -- The Lua API numbers the control ports in order (the nth control);
  -- parameter_count() counts every port, the audio ones too.
  local ports, nth_of = {}, {}
  for i = 0, plugin:parameter_count() - 1 do
    local p, refs = plugin:nth_parameter(i, true)
    if not refs[2] then break end
    ports[#ports + 1] = p
    nth_of[p] = i
  end
  local function get(p) return ARDOUR.LuaAPI.get_processor_param(proc, nth_of[p], true) end
  if mode == "build" then
    for _, p in ipairs(ports) do
      local _, t = plugin:get_parameter_descriptor(p, ARDOUR.ParameterDescriptor())
      local d = t[2]
      local flags = {}
      if d.toggled then flags[#flags + 1] = "toggled" end
      if d.enumeration then flags[#flags + 1] = "enumeration" end
      if d.integer_step then flags[#flags + 1] = "integer" end
      if d.logarithmic then flags[#flags + 1] = "logarithmic" end
      print(string.format("CONTROL %d %s %s | %g %g %g | %s", p, plugin:parameter_is_input(p) and "in" or "out",
                          plugin:parameter_label(p), d.lower, d.upper, d.normal, table.concat(flags, " ")))
      local points = {}
      for label, value in pairs(ARDOUR.LuaAPI.desc_scale_points(d)) do points[#points + 1] = { value, label } end
      table.sort(points, function(a, b) return a[1] < b[1] end)
      for _, sp in ipairs(points) do print(string.format("ENTRY %d %g %s", p, sp[1], sp[2])) end
    end
  end

  local function set(symbol, value)
    if not ARDOUR.LuaAPI.set_processor_param(proc, nth_of[port[symbol]], value) then
      fail("cannot set " .. symbol .. " to " .. value)
    end
  end

  local function outputs(take, count0)
    local lo, hi, sum = 1e9, -1e9, 0
    for k = 0, curve_points - 1 do
      local v = get(port.curve0 + k)
      lo, hi, sum = math.min(lo, v), math.max(hi, v), sum + v
    end
    print(string.format("OUTPUT %s line %.2f rms %.2f curve %.2f %.2f %.2f counted %d", take,
                        get(port.line), get(port.rms), lo, hi, sum / curve_points, get(port.curve_count) - count0))
  end

  -- Two seconds of noise per setting, after half a second to settle; then
  -- the output ports as the plug-in last wrote them.
  local function db(x) return 10 * math.log(x + 1e-30, 10) end
  local function measure(take)
    ARDOUR.LuaAPI.usleep(500000)
    shmIn:clear()
    shmOut:clear()
    local count0 = get(port.curve_count)
    ARDOUR.LuaAPI.usleep(2000000)
    local i, o = shmIn:to_float(0):array(), shmOut:to_float(0):array()
    if o[3] < 48000 then return fail("the track processed only " .. o[3] .. " frames for " .. take) end
    print(string.format("GAIN %s %.3f %.3f %d", take, db(o[1]) - db(i[1]), db(o[2]) - db(i[2]), o[3]))
    outputs(take, count0)
  end

  -- Two seconds of the recording through the plug-in, then its output
  -- ports as it left them.
  local function render_take(tag)
    local count0 = get(port.curve_count)
    local path, problem = render.render(track, dir, tag, 2)
    if not path then return fail(problem) end
    print(string.format("RENDER %s %s", tag, path))
    outputs("render", count0)
  end

  if mode == "build" then
    -- Plain values: EQ Mode 1 Digital / 0 Analog, Low Gain +12 dB, LF Gain
    -- knob +10, Power 0 / 1.
    set("mode", 1); set("d_ls_gain", 12); set("a_lf_gain", 10); set("power", 0)
    measure("dry")
    set("power", 1)
    measure("digital")
    set("mode", 0)
    measure("analog")
    -- The state to find again after reopening: Digital, Low Gain +12 dB,
    -- Hi-Mid Gain -6 dB, and the Analog HP (idle in Digital) in at its third
    -- entry: a toggle and a list position that leave the response alone.
    set("mode", 1); set("d_hm_gain", -6); set("a_hp_in", 1); set("a_hp", 2)
    measure("saved")
    for _, s in ipairs(saved_ports) do print(string.format("SAVED %s %g", s, get(port[s]))) end
    print("TAKES " .. render.record(track, 2.5))
    render_take("render-first")
    Session:save_state("", false, false, false, false, false)
  else
    for _, s in ipairs(saved_ports) do print(string.format("LOADED %s %g", s, get(port[s]))) end
    measure("saved")
    render_take("render-second")
  end
end

main()
-- Lua may hold the last references to the track and the plug-in; they must
-- go before the session does.
collectgarbage("collect")
collectgarbage("collect")
close_session()
print("DONE")
