/*
 * Compiles the listener headers together and checks that a default-constructed action reports no
 * listener.
 */
#include <gtest/gtest.h>
#include "shell/lua/EventAction.h"
#include "shell/lua/EventActionT1.h"
#include "shell/lua/EventActionTn.h"
#include "shell/lua/HostListener.h"
#include "shell/lua/UIClickListener.h"
TEST(Placeholder, Builds) { Framework::EventActionT1<std::string> e; EXPECT_FALSE(e.HasListener()); }
