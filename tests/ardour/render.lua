-- Recording and rendering for the Ardour sessions (loaded with dofile): the
-- backend's noise is not seeded, so to compare two processes' audio sample
-- for sample the first records the noise onto the track and both render
-- that recording through the plug-in into a file (an export: 32-bit float,
-- no dither, lumora-float.preset among the user's export presets).
local render = {}
local export_preset = "6f1c2a8e-4b7d-4e0f-9a51-3d2c8b7e6a10"
local rate = 48000

-- Records SECONDS of the track's input; returns the number of takes.
function render.record(track, seconds)
  track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  Session:maybe_enable_record(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(math.floor(seconds * 1000000))
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(500000)
  track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
  Session:disable_record(false, false)
  -- The track's playback buffers were filled when the transport returned,
  -- maybe before the last captured blocks reached the file: a locate away
  -- and back, once the file is written, reads them anew.
  ARDOUR.LuaAPI.usleep(1000000)
  Session:request_locate(rate, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(500000)
  Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(500000)
  return track:playlist():region_list():size()
end

-- Renders the first SECONDS of the recording into DIR/TAG.wav; returns its
-- path, or nil and why not. Two seconds of silence first (the transport
-- stands, the track plays its disk) let every filter state decay to zero, so
-- both processes start the render from the same state.
function render.render(track, dir, tag, seconds)
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorDisk, PBD.GroupControlDisposition.NoGroup)
  ARDOUR.LuaAPI.usleep(2000000)
  local export = Session:simple_export()
  export:set_name(tag)
  export:set_folder(dir)
  export:set_range(0, math.floor(seconds * rate))
  if not export:set_preset(export_preset) then return nil, "no export preset " .. export_preset end
  if not export:run_export() then return nil, "the export of " .. tag .. " failed" end
  return ARDOUR.LuaAPI.build_filename(dir, tag .. ".wav")
end

return render
