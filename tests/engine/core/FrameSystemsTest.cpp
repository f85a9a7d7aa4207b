/*
 * Checks the order of per-frame callbacks and what happens when they add or remove callbacks
 * during a run: an addition waits for the next run, a removal works at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/FrameSystems.h"

namespace {

TEST(FrameSystems, TicksRunInOrderAndChangesDuringARunTakeEffectNextFrame) {
    std::vector<std::string> calls;
    // Zero stands for not yet added. A tests idD so that it adds D only in its first run.
    int idB = 0, idC = 0, idD = 0;
    int idA = engine::FrameSystems::Add([&] {
        calls.push_back("A");
        if (idD == 0) idD = engine::FrameSystems::Add([&] { calls.push_back("D"); });
    });
    idB = engine::FrameSystems::Add([&] {
        calls.push_back("B");
        engine::FrameSystems::Remove(idC);  // removed before its turn in this run
        engine::FrameSystems::Remove(idB);  // removes itself while it runs
    });
    idC = engine::FrameSystems::Add([&] { calls.push_back("C"); });

    engine::FrameSystems::RunAll();
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B"}));
    calls.clear();
    engine::FrameSystems::RunAll();
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "D"}));

    // The registry is static, so what is left is removed here.
    engine::FrameSystems::Remove(idA);
    engine::FrameSystems::Remove(idD);
    calls.clear();
    engine::FrameSystems::RunAll();
    EXPECT_TRUE(calls.empty());
}

}  // namespace
