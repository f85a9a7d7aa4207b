-- Texts of the demo app, as a module found by require("Demo.Greeting").
local Greeting = {}

function Greeting.Hello(name)
  return "Hello from Lua, " .. name .. "!"
end

function Greeting.Note(launches)
  return "The demo app has been launched " .. launches .. " time(s).\n"
end

return Greeting
