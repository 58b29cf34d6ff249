-- Ardour's Lua session, first process: a stereo track with the plug-in on
-- the "None (Dummy)" backend, whose inputs play pink noise. Lists the
-- parameters, measures what the plug-in does to the noise in each setting
-- with the "Lumora check meter" placed after it (check-meter.lua, installed
-- among the user's scripts), records the noise and renders it through the
-- plug-in (render.lua), and saves the session.
-- Arguments: SESSION_DIR SESSION_NAME LUA_DIR
local dir, name, lua_dir = arg[1], arg[2], arg[3]
local render = dofile(lua_dir .. "/render.lua")
local plugin_name = "Veltra Lumora Equalizer"

local function fail(message)
  print("FAIL " .. message)
end

local function main()
  AudioEngine:set_backend("None (Dummy)", "", "")
  AudioEngine:set_device_name("Pink Noise")
  if not create_session(dir, name, 48000) then return fail("cannot create a session in " .. dir) end

  local tracks = Session:new_audio_track(2, 2, nil, 1, "EQ", ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true)
  local track = tracks:front()
  if not track then return fail("cannot add a stereo track") end
  -- The track plays its input (the backend's noise) through its plug-ins.
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

  local proc = ARDOUR.LuaAPI.new_plugin(Session, plugin_name, ARDOUR.PluginType.LXVST, "")
  if proc:isnil() then return fail("no LXVST plug-in called " .. plugin_name) end
  -- Meters before and after the plug-in see the same noise, so their
  -- difference is the plug-in's gain in each band.
  local before = ARDOUR.LuaAPI.new_luaproc(Session, "Lumora check meter")
  local after = ARDOUR.LuaAPI.new_luaproc(Session, "Lumora check meter")
  if before:isnil() or after:isnil() then return fail("no Lumora check meter script") end
  if track:add_processor_by_index(before, 0, nil, true) ~= 0 or track:add_processor_by_index(proc, 1, nil, true) ~= 0
     or track:add_processor_by_index(after, 2, nil, true) ~= 0 then
    return fail("cannot insert the plug-in and the meters")
  end
  local plugin = proc:to_insert():plugin(0)
  local shmIn = before:to_insert():plugin(0):to_luaproc():shmem()
  local shmOut = after:to_insert():plugin(0):to_luaproc():shmem()

  print("PARAMETERS " .. plugin:parameter_count())
  for i = 0, plugin:parameter_count() - 1 do
    print(string.format("PARAM %d %s", i, plugin:parameter_label(i)))
  end

  local function set(index, value)
    if not ARDOUR.LuaAPI.set_processor_param(proc, index, value) then fail("cannot set parameter " .. index) end
  end

  -- Two seconds of noise per setting, after half a second to settle.
  local function db(x) return 10 * math.log(x + 1e-30, 10) end
  local function measure(take)
    ARDOUR.LuaAPI.usleep(500000)
    shmIn:clear()
    shmOut:clear()
    ARDOUR.LuaAPI.usleep(2000000)
    local i, o = shmIn:to_float(0):array(), shmOut:to_float(0):array()
    if o[3] < 48000 then return fail("the track processed only " .. o[3] .. " frames for " .. take) end
    print(string.format("GAIN %s %.3f %.3f %d", take, db(o[1]) - db(i[1]), db(o[2]) - db(i[2]), o[3]))
  end

  -- Normalized values: EQ Mode 0 Analog / 1 Digital; Low Gain (-16..16 dB)
  -- +12 dB is 0.875; LF Gain (knob -10..10) +10 is 1.0; Power Off is 0.
  set(2, 1.0); set(23, 0.875); set(7, 1.0); set(231, 0.0)
  measure("dry")
  set(231, 1.0)
  measure("digital")
  set(2, 0.0)
  measure("analog")

  -- The state to find again after reopening: Digital, Low Gain +12 dB,
  -- Hi-Mid Gain -6 dB (0.3125).
  set(2, 1.0); set(29, 0.3125)
  ARDOUR.LuaAPI.usleep(100000)
  for _, i in ipairs({2, 7, 23, 29, 231}) do
    print(string.format("SAVED %d %.4f", i, ARDOUR.LuaAPI.get_processor_param(proc, i)))
  end
  print("TAKES " .. render.record(track, 2.5))
  local path, problem = render.render(track, dir, "render-first", 2)
  if not path then return fail(problem) end
  print("RENDER render-first " .. path)
  Session:save_state("", false, false, false, false, false)
end

main()
-- Lua may hold the last references to the track and the plug-in; they must
-- go before the session does.
collectgarbage("collect")
collectgarbage("collect")
close_session()
print("DONE")
