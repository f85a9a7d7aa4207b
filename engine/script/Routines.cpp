// Routines for scripts: coroutines started with coroutine.start and advanced by the looper once
// per frame. coroutine.wait counts scaled frame time (Engine.Time.deltaTime), as the frame
// loop's routines do; coroutine.step counts frames.
#include <cstring>
#include <exception>
#include <string>

#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/script/detail/Routines.h"

namespace engine::script::detail {

namespace {

// A Lua chunk keeps the routines in one list of records; the C++ below loads it, hands it a
// reporter and a clock, and stores the per-frame function it returns. Starting a routine runs it
// at once up to its first yield, and after that the tick resumes it. wait(0.5) at time 10 stores
// 10.5 and resumes on the first tick at 10.4999 or later; step(3) lets two ticks count down and
// resumes on the third. Ended routines are marked dead and removed after the pass, so indices hold
// while routines start or stop others.
const char* kRoutines = R"lua(
local report, now = ...
local create, resume, status, running, yield = coroutine.create, coroutine.resume, coroutine.status, coroutine.running, coroutine.yield
local traceback, floor, max = debug.traceback, math.floor, math.max
local list = {}
local byCo = setmetatable({}, { __mode = "k" })

local function finish(rec)
  rec.dead = true
  byCo[rec.co] = nil
end

local function run(rec, ...)
  local ok, err = resume(rec.co, ...)
  if not ok then
    finish(rec)
    report(tostring(err), traceback(rec.co))
  elseif status(rec.co) == "dead" then
    finish(rec)
  end
end

local function current(name)
  local co = running()
  local rec = co and byCo[co]
  if not rec then
    error("coroutine." .. name .. " must be called inside a routine started with coroutine.start", 3)
  end
  return rec
end

function coroutine.start(f, ...)
  if type(f) ~= "function" then
    error("bad argument #1 to 'start' (function expected, got " .. type(f) .. ")", 2)
  end
  local co = create(f)
  local rec = { co = co, frames = 0 }
  byCo[co] = rec
  list[#list + 1] = rec
  run(rec, ...)
  return co
end

function coroutine.wait(seconds)
  if type(seconds) ~= "number" then
    error("bad argument #1 to 'wait' (number expected, got " .. type(seconds) .. ")", 2)
  end
  local rec = current("wait")
  rec.untilTime = now() + seconds
  rec.frames = 0
  yield()
end

function coroutine.step(frames)
  if frames ~= nil and type(frames) ~= "number" then
    error("bad argument #1 to 'step' (number expected, got " .. type(frames) .. ")", 2)
  end
  local rec = current("step")
  rec.frames = max(1, floor(frames or 1))
  rec.untilTime = nil
  yield()
end

function coroutine.stop(co)
  local rec = co and byCo[co]
  if rec then finish(rec) end
end

-- Once per frame. Routines started during the pass first run again on the next frame; a
-- routine that yields with coroutine.yield() runs again on the next frame.
return function()
  local t = now()
  local n = #list
  for i = 1, n do
    local rec = list[i]
    if not rec.dead then
      if rec.untilTime then
        if t >= rec.untilTime - 1e-4 then
          rec.untilTime = nil
          run(rec)
        end
      elseif rec.frames > 1 then
        rec.frames = rec.frames - 1
      else
        rec.frames = 0
        run(rec)
      end
    end
  end
  local j, m = 0, #list
  for i = 1, m do
    local rec = list[i]
    if not rec.dead then
      j = j + 1
      list[j] = rec
    end
  end
  for i = j + 1, m do list[i] = nil end
end
)lua";

// Called by run with the error text and the routine's traceback. Both strings stay on the Lua
// stack during the call, which keeps their pointers valid while they are copied.
int Report(lua_State* L) {
    size_t n1 = 0, n2 = 0;
    const char* msg = lua_tolstring(L, 1, &n1);
    const char* trace = lua_tolstring(L, 2, &n2);
    try {
        // Explicit lengths keep embedded zero bytes; 13 is the length of the fallback text.
        engine::Log::Exception(std::string(msg ? msg : "routine error", msg ? n1 : 13),
                               std::string(trace ? trace : "", trace ? n2 : 0));
    } catch (const std::exception&) {
        // A failing log handler must not end the frame's routines.
    }
    return 0;
}

// Both wait and the tick read this clock, so a deadline and its test share one scale.
int Now(lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(engine::Time::time()));
    return 1;
}

}  // namespace

// The chunk captures functions of the coroutine, debug and math libraries as it runs, so these
// must be open in L beforehand.
void InstallRoutines(lua_State* L, StateCore* core) {
    if (luaL_loadbuffer(L, kRoutines, std::strlen(kRoutines), "=qb.routines") != 0) lua_error(L);
    lua_pushcfunction(L, &Report);
    lua_pushcfunction(L, &Now);
    lua_call(L, 2, 1);
    // luaL_ref pops the tick function and keeps it in the registry, where the collector cannot
    // take it.
    core->routineTick = luaL_ref(L, LUA_REGISTRYINDEX);
}

}  // namespace engine::script::detail
