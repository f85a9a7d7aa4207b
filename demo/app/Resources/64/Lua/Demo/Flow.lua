-- Helpers that let the demo's steps read top to bottom inside one routine: Await turns a
-- "call me back when done" service into a plain call, Check turns a wrong result into an error.
local Flow = {}

-- Frames a step may wait for its callback before the demo gives up on it.
Flow.MaxFrames = 150

-- Steps that wait on the network right now (see Flow.Pace).
Flow.pending = 0

-- Runs start(done) and waits, one frame at a time, until something calls done(...); returns
-- what done was given. The callback may come at once (inside start) or frames later.
function Flow.Await(what, start)
  local result
  start(function(...) result = { n = select("#", ...), ... } end)
  local frames = 0
  Flow.pending = Flow.pending + 1
  while not result and frames < Flow.MaxFrames do
    coroutine.step()
    frames = frames + 1
  end
  Flow.pending = Flow.pending - 1
  if not result then error(what .. ": no answer after " .. frames .. " frames", 0) end
  return unpack(result, 1, result.n)
end

function Flow.Check(ok, message)
  if not ok then error(message, 2) end
  return ok
end

-- With the simulated clock a frame takes microseconds of real time, while a request to the
-- server takes a little real time on the network thread. While a step waits, each frame gives
-- the network that moment, so simulated time-outs do not fire before loopback answers arrive.
local ffi = require("ffi")
ffi.cdef("int usleep(unsigned int usec);")
local paceMicroseconds = tonumber(os.getenv("QB_DEMO_PACE_US") or "") or 1000

function Flow.Pace()
  if Flow.pending > 0 and paceMicroseconds > 0 then ffi.C.usleep(paceMicroseconds) end
end

return Flow
