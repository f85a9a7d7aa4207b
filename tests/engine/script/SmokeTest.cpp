/*
 * Binds a small struct to Lua and drives its constructor, method and properties from one script.
 */
#include <gtest/gtest.h>

#include "engine/script/Class.h"
#include "engine/script/LuaDelegate.h"
#include "engine/script/Enum.h"
#include "engine/script/LuaLooper.h"

namespace {
struct Calc {
    double Add(double a, double b) { return a + b; }
    std::vector<std::string> names{"a", "b"};
    std::string name = "calc";
};
TEST(Smoke, Basic) {
    engine::script::LuaState s;
    engine::script::Class<Calc>(s, "Test.Calc").Ctor<>().Method("Add", &Calc::Add).Property("names", &Calc::names).Property("name", &Calc::name);
    // List indexes start at 0 through the binding, so c.names[1] is the second entry, 'b'.
    s.DoString("local c = Test.Calc.New(); assert(c:Add(1,2) == 3); assert(c.names[1] == 'b'); assert(c.names.Count == 2); c.name = 'x'; assert(c.name == 'x')");
}
}
