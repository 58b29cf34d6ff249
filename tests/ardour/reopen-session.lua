-- Ardour's Lua session, second process: reopens the saved session, reads
-- the plug-in's parameters back, to show the state came back from the chunk,
-- and renders the first process's recording again (render.lua).
-- Arguments: SESSION_DIR SESSION_NAME LUA_DIR
local dir, name, lua_dir = arg[1], arg[2], arg[3]
local render = dofile(lua_dir .. "/render.lua")

local function main()
  AudioEngine:set_backend("None (Dummy)", "", "")
  if not load_session(dir, name) then
    print("FAIL cannot reopen the session")
    return
  end
  local route = Session:route_by_name("EQ")
  if route:isnil() then
    print("FAIL the track is gone")
    return
  end
  local proc = nil
  local i = 0
  repeat
    local candidate = route:nth_plugin(i)
    if not candidate:isnil() and candidate:name() == "Veltra Lumora Equalizer" then proc = candidate end
    i = i + 1
  until proc or candidate:isnil()
  if not proc then
    print("FAIL the plug-in is gone")
    return
  end
  print("PLUGIN " .. proc:name())
  for _, i in ipairs({2, 7, 23, 29, 231}) do
    local value = ARDOUR.LuaAPI.get_processor_param(proc, i)
    print(string.format("LOADED %d %.4f", i, value))
  end
  local path, problem = render.render(route:to_track(), dir, "render-second", 2)
  if not path then
    print("FAIL " .. problem)
    return
  end
  print("RENDER render-second " .. path)
end

main()
collectgarbage("collect")
collectgarbage("collect")
close_session()
print("DONE")
