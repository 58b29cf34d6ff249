-- A DSP script for the Ardour check: passes audio through and sums the
-- energy of the left channel below 60 Hz and from 1 to 4 kHz into shared
-- memory, which build-session.lua reads: [1] low, [2] mid, [3] frames.
ardour { ["type"] = "dsp", name = "Lumora check meter", category = "Utility", license = "MIT",
         author = "Norrveld Audio", description = "Band energies of the left channel" }
function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end
local low1, low2, high, band, mem
function dsp_init (rate)
  mem = ARDOUR.DSP.DspShm (16384)
  low1 = ARDOUR.DSP.Biquad (rate)
  low2 = ARDOUR.DSP.Biquad (rate)
  high = ARDOUR.DSP.Biquad (rate)
  band = ARDOUR.DSP.Biquad (rate)
  low1:compute (ARDOUR.DSP.BiquadType.LowPass, 60, 0.7071, 0)
  low2:compute (ARDOUR.DSP.BiquadType.LowPass, 60, 0.7071, 0)
  high:compute (ARDOUR.DSP.BiquadType.HighPass, 1000, 0.7071, 0)
  band:compute (ARDOUR.DSP.BiquadType.LowPass, 4000, 0.7071, 0)
  self:shmem ():allocate (4)
  self:shmem ():clear ()
end
function dsp_run (ins, outs, n)
  local chunk = math.min (n, 8192)
  ARDOUR.DSP.copy_vector (mem:to_float (0), ins[1]:offset (0), chunk)
  ARDOUR.DSP.copy_vector (mem:to_float (8192), ins[1]:offset (0), chunk)
  for c = 1, #ins do
    if ins[c] ~= outs[c] then ARDOUR.DSP.copy_vector (outs[c]:offset (0), ins[c]:offset (0), n) end
  end
  low1:run (mem:to_float (0), chunk)
  low2:run (mem:to_float (0), chunk)
  high:run (mem:to_float (8192), chunk)
  band:run (mem:to_float (8192), chunk)
  local a = mem:to_float (0):array ()
  local b = mem:to_float (8192):array ()
  local sl, sm = 0, 0
  for i = 1, chunk do
    sl = sl + a[i] * a[i]
    sm = sm + b[i] * b[i]
  end
  local acc = self:shmem ():to_float (0):array ()
  acc[1] = acc[1] + sl
  acc[2] = acc[2] + sm
  acc[3] = acc[3] + chunk
end
