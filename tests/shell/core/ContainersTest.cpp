/*
 * Pins down the contracts of the shell's shared objects: two singleton flavours, a reference
 * counter and an object pool. The singleton tests take a per-type instance through creation,
 * disposal and re-creation, while the pool tests move objects between the in-use and free lists
 * and check what happens at the limit and on errors. Pooled objects report their calls through
 * g_events, which the pool fixture aims at its own vector for one test. The counters in Manager
 * and Pooled are static, so they outlive a test and are zeroed before counts or ids are compared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/log/Log.h"
#include "engine/scene/Scene.h"
#include "shell/core/Countable.h"
#include "shell/core/MonoSingleton.h"
#include "shell/core/ObjectPool.h"
#include "shell/core/Singleton.h"

namespace {

using Framework::Countable;
using Framework::ObjectPool;

class Manager : public Framework::Singleton<Manager> {
public:
    static int constructed;
    Manager() { ++constructed; }
    int value = 0;
};
int Manager::constructed = 0;

// Clears its own state before calling the base, which drops the registered instance. The object
// must survive until this override returns even when nobody else holds it.
class Disposing : public Framework::Singleton<Disposing> {
public:
    std::vector<int> state{1, 2, 3};
    void Dispose() override {
        state.clear();
        Framework::Singleton<Disposing>::Dispose();
    }
};

TEST(Singleton, SameInstanceUntilDisposed) {
    Manager::instance()->Dispose();  // a fresh start when the test runs again in one process
    // Has to follow the Dispose above: instance() there may itself build a Manager just to dispose
    // of it, and that one must not be counted.
    Manager::constructed = 0;
    auto a = Manager::instance();
    auto b = Manager::instance();
    EXPECT_EQ(a, b);
    EXPECT_EQ(Manager::constructed, 1);
    a->Dispose();
    // The old object is still held by a, so the new one cannot land on the same address and the
    // comparison below is meaningful.
    auto c = Manager::instance();
    EXPECT_NE(a, c);
    EXPECT_EQ(Manager::constructed, 2);
    a->value = 5;  // the caller's reference stays valid
    a->Dispose();  // an old instance does not forget the current one
    EXPECT_EQ(Manager::instance(), c);

    // The strong pointer returned here is a temporary that ends with the statement; weak does not
    // keep the object alive.
    std::weak_ptr<Disposing> weak = Disposing::instance();
    Disposing::instance()->Dispose();  // the last owner goes at the end of the call
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(Disposing::instance()->state.size(), 3u);
}

class Counted : public Countable {
public:
    int retains = 0;

protected:
    void OnRetain() override { ++retains; }
};

// The count goes 0, -1, 0, 1. IsUnuse holds at zero and below, and the hook runs on both Retain
// calls, even the one that only climbs back to 0.
TEST(Countable, CountsWithoutLowerBound) {
    Counted c;
    EXPECT_TRUE(c.IsUnuse());
    c.Release();
    EXPECT_EQ(c.referenceCount(), -1);
    EXPECT_TRUE(c.IsUnuse());
    c.Retain();
    EXPECT_EQ(c.referenceCount(), 0);
    EXPECT_TRUE(c.IsUnuse());
    c.Retain();
    EXPECT_FALSE(c.IsUnuse());
    EXPECT_EQ(c.retains, 2);
}

// Not owned, and null outside a PoolTest, so Note checks it before writing.
std::vector<std::string>* g_events = nullptr;

class Pooled : public Framework::IPoolable {
public:
    static int made;
    Pooled() : id(++made) {}
    void Retain(const std::vector<engine::Value>& args) override {
        // Stored before the check, so a refused call still changes lastArgs; the throw comes
        // before the note, so it records no event.
        lastArgs = args;
        if (!args.empty() && args[0].IsString() && args[0].AsString() == "fail") throw engine::ArgumentError("bad args");
        Note("retain");
    }
    void Release() override { Note("release"); }
    void Dispose() override { Note("dispose"); }
    int id;
    std::vector<engine::Value> lastArgs;

private:
    void Note(const char* what) {
        if (g_events) g_events->push_back(std::string(what) + " " + std::to_string(id));
    }
};
int Pooled::made = 0;

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Ids start from 1 in each test, which expectations such as "dispose 2" depend on.
        Pooled::made = 0;
        g_events = &events;
    }
    void TearDown() override { g_events = nullptr; }
    std::vector<std::string> events;
};

TEST_F(PoolTest, UnlimitedWhenTheCountIsZeroOrLess) {
    for (int count : {0, -3}) {
        ObjectPool<Pooled> pool(count);
        std::vector<std::shared_ptr<Pooled>> held;
        for (int i = 0; i < 50; ++i) {
            EXPECT_FALSE(pool.IsUpToMax());
            held.push_back(pool.Retain());
        }
        EXPECT_EQ(pool.inUseCount(), 50u);
    }
    ObjectPool<Pooled> byDefault;
    EXPECT_EQ(byDefault.maxCount(), 0);
}

TEST_F(PoolTest, LimitReuseOrderAndArguments) {
    ObjectPool<Pooled> pool(2);
    auto a = pool.Retain({engine::Value("bgm"), engine::Value(3)});
    EXPECT_EQ(a->lastArgs.size(), 2u);
    auto b = pool.Retain();
    EXPECT_TRUE(pool.IsUpToMax());
    EXPECT_THROW(pool.Retain(), engine::ArgumentOutOfRangeError);
    EXPECT_EQ(pool.freeCount(), 0u);
    EXPECT_EQ(pool.inUseCount(), 2u);

    pool.Release(b);
    // The limit counts objects in use, not objects made: with one in use and one free out of 2
    // there is room again.
    EXPECT_FALSE(pool.IsUpToMax());
    EXPECT_EQ(pool.Retain(), b) << "the object just given back, no new one";
    EXPECT_EQ(Pooled::made, 2);

    pool.Release(a);
    pool.Release(b);
    EXPECT_EQ(pool.Retain(), b) << "last given back, first handed out";
    EXPECT_EQ(pool.Retain(), a);
}

TEST_F(PoolTest, ReleasingWhatIsNotInUseIsRefusedUntouched) {
    ObjectPool<Pooled> pool(2), otherPool(2);
    auto a = pool.Retain();
    auto foreign = otherPool.Retain();
    pool.Release(a);
    // Forgets the retain and release made so far, so an empty list at the end proves that the
    // refused calls never reached an object.
    events.clear();
    EXPECT_THROW(pool.Release(a), engine::ArgumentOutOfRangeError) << "given back twice";
    EXPECT_THROW(pool.Release(foreign), engine::ArgumentOutOfRangeError) << "from another pool";
    EXPECT_THROW(pool.Release(static_cast<Pooled*>(nullptr)), engine::ArgumentOutOfRangeError);
    EXPECT_TRUE(events.empty()) << "the objects' own Release did not run";
    EXPECT_EQ(pool.freeCount(), 1u);
    EXPECT_EQ(otherPool.inUseCount(), 1u);
}

TEST_F(PoolTest, FailingRetainLeavesTheObjectFree) {
    ObjectPool<Pooled> pool(1);
    // The pool has nothing free, so it makes an object whose Retain throws; the error reaches the
    // caller and the object ends up free. With a limit of 1, the last Retain works only because
    // the failure did not use up the slot.
    EXPECT_THROW(pool.Retain({engine::Value("fail")}), engine::ArgumentError);
    EXPECT_EQ(pool.inUseCount(), 0u);
    EXPECT_EQ(pool.freeCount(), 1u);
    EXPECT_FALSE(pool.IsUpToMax());
    EXPECT_NE(pool.Retain(), nullptr);
}

TEST_F(PoolTest, DisposeReachesFreeAndInUseObjectsAndThePoolIsReusable) {
    ObjectPool<Pooled> pool(3);
    auto a = pool.Retain();
    auto b = pool.Retain();
    auto c = pool.Retain();
    pool.Release(b);
    events.clear();
    pool.Dispose();
    // Free objects go first (2), then those in use in the order they were handed out (1, 3).
    EXPECT_EQ(events, (std::vector<std::string>{"dispose 2", "dispose 1", "dispose 3"}));
    EXPECT_EQ(pool.freeCount() + pool.inUseCount(), 0u);
    EXPECT_EQ(pool.maxCount(), 3);
    auto fresh = pool.Retain();
    EXPECT_EQ(fresh->id, 4) << "a fresh object after dispose";
}

class Manager1 : public Framework::MonoSingleton<Manager1> {
public:
    static constexpr const char* FullTypeName = "Framework.Manager1";
    int awakeCalls = 0;
    // For a duplicate the base call throws, so the increment is skipped and awakeCalls stays 0.
    void Awake() override {
        MonoSingleton<Manager1>::Awake();
        ++awakeCalls;  // reached only when registered
    }
};

TEST(MonoSingleton, RegistersOnCreationRefusesDuplicatesAndClearsOnDestroy) {
    engine::LogCapture log;
    engine::Scene scene;
    auto a = scene.CreateObject("a");
    auto first = a->AddComponent<Manager1>();
    EXPECT_EQ(Manager1::instance, first);
    EXPECT_EQ(first->awakeCalls, 1);

    // AddComponent still returns normally: the exception from Awake ends up in the log, not with
    // the caller.
    auto dup = scene.CreateObject("b")->AddComponent<Manager1>();
    EXPECT_TRUE(dup.IsAlive()) << "the refused component stays attached";
    EXPECT_EQ(dup->awakeCalls, 0);
    EXPECT_TRUE(log.Contains(engine::LogType::Exception,
                             "InvalidOperationException: This is a singleton, type is Framework.Manager1."));
    EXPECT_EQ(Manager1::instance, first);

    // Destroying a component that was never registered must leave the registration of first alone.
    engine::Scene::DestroyImmediate(engine::Ref<engine::Component>(dup));
    EXPECT_EQ(Manager1::instance, first);

    engine::Scene::DestroyImmediate(a);
    EXPECT_FALSE(Manager1::instance.IsAlive());

    // An inactive object registers when it first becomes active.
    auto later = scene.CreateObject("later");
    later->SetActive(false);
    auto m = later->AddComponent<Manager1>();
    EXPECT_FALSE(Manager1::instance.IsAlive());
    later->SetActive(true);
    EXPECT_EQ(Manager1::instance, m);
    // The field is writable, and a destroyed registration counts as empty.
    Manager1::instance = nullptr;
    // m is still alive, so without the null assignment above this one would be refused as a
    // duplicate.
    auto another = scene.CreateObject("another")->AddComponent<Manager1>();
    EXPECT_EQ(Manager1::instance, another);
}

}  // namespace
