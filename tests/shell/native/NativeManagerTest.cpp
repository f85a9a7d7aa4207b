// Host -> app: the message string, the three registries and the two gate codes, through
// NativeSendMessage and through the host's channel.
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "tests/shell/native/NativeTestSupport.h"

namespace {

using Core::HostListener;
using Tovik::NativeManager;
using Tovik::NativeMessageType;
using Tovik::ParentShopGate;
using Type = NativeMessageType;

// Host listeners of the shell: delegates that compare by method and target.
struct Probe {
    // Shared by the probes of a test, so the order of calls across different listeners shows in
    // one list.
    std::vector<std::string>* heard;
    std::string name;
    // Runs after the call has been recorded, so a test can remove or add listeners from inside a
    // dispatch and still see the call that did it. Left empty, it is skipped.
    std::function<void()> onCall;

    void None() { Hear("()"); }
    // A value that is not a string shows as "nil", which keeps a missing payload, "(nil)", apart
    // from an empty one, "()".
    void One(const engine::Value& v) { Hear("(" + (v.IsString() ? v.AsString() : std::string("nil")) + ")"); }
    void Two(const engine::Value& a, const engine::Value& b) { Hear("(" + a.AsString() + "," + b.AsString() + ")"); }
    // Throws before anything is recorded, so a failing listener leaves no trace in heard and shows
    // up only through the log.
    void Fail(const engine::Value&) { throw engine::InvalidOperationError("listener broke"); }
    void Hear(const std::string& what) {
        heard->push_back(name + what);
        if (onCall) onCall();
    }
    // Each call binds a new callback to this probe. Registration and removal can still match two
    // of them, because delegates compare by method and object, not by identity. The probe must
    // stay at its address while it is registered.
    HostListener::Callback none() { return HostListener::Action0::Bind<&Probe::None>(this); }
    HostListener::Callback one() { return HostListener::Action1::Bind<&Probe::One>(this); }
    HostListener::Callback two() { return HostListener::Action2::Bind<&Probe::Two>(this); }
    HostListener::Callback fail() { return HostListener::Action1::Bind<&Probe::Fail>(this); }
};

// Adds three host probes to the Lua bridge fixture. Host listeners report through Heard(), script
// listeners through Calls(), so a test can tell which registry delivered a message.
class NativeMessages : public nativetest::Bridge {
protected:
    // Joins the recorded calls with spaces and empties the list, so each expectation covers just
    // what was heard since the previous Heard(). Two calls a(1) and b(1) give "a(1) b(1)".
    std::string Heard() {
        std::string out;
        for (const auto& h : heard) out += (out.empty() ? "" : " ") + h;
        heard.clear();
        return out;
    }
    std::vector<std::string> heard;
    Probe a{&heard, "a"}, b{&heard, "b"}, c{&heard, "c"};
};

TEST_F(NativeMessages, OneShotListenersHearTheFirstMessagePersistentOnesEveryMessage) {
    // The persistent listener is registered with a target, and the target is handed over ahead of
    // the payload: "30$abc" arrives as (obj,abc).
    lua.DoString(R"lua(
        NM:AddListener(30, make("once"))
        NM:AddUnremoveListener(30, make("always"), obj)
    )lua");
    native->NativeSendMessage("30$abc");
    EXPECT_EQ(Calls(), "once(abc) always(obj,abc)");
    native->NativeSendMessage("30$def");
    EXPECT_EQ(Calls(), "always(obj,def)");
    // Zero, not -1: a dispatch empties the one-shot list but leaves the list itself in place. The
    // count is -1 when the type has no list.
    EXPECT_EQ(native->OneShotCount(Type::WXLoginSuccess), 0);
}

// Host listeners are picked by argument count: "73" carries none and fits a.none(), "73$yes"
// carries one and fits b.one(). Lua listeners are called either way and get nil when there is no
// payload.
TEST_F(NativeMessages, AMessageWithoutPayloadReachesOnlyParameterlessHostListeners) {
    native->AddHostListener(Type::PrivacyAgree, a.none(), &a);
    native->AddHostListener(Type::PrivacyAgree, b.one(), &b);
    lua.DoString("NM:AddUnremoveListener(T.PrivacyAgree, make('lua'))");
    native->NativeSendMessage("73");
    EXPECT_EQ(Heard(), "a()");
    EXPECT_EQ(Calls(), "lua(nil)");
    native->NativeSendMessage("73$yes");
    EXPECT_EQ(Heard(), "b(yes)");
    EXPECT_EQ(Calls(), "lua(yes)");
    // An empty payload is a payload.
    native->NativeSendMessage("73$");
    // This "()" comes from One with an empty string, not from None: the name is b, and a, which
    // takes no parameter, stays silent.
    EXPECT_EQ(Heard(), "b()");
}

// The split happens at the first dollar and nowhere else. In the second message the type is 60 and
// the rest, with the dollar inside the JSON and the one at its end, is the payload.
TEST_F(NativeMessages, PayloadsPassThroughUnchangedAfterTheFirstDollar) {
    native->AddHostListener(Type::Oaid, a.one(), &a);
    native->AddHostListener(Type::TovikStatOnEvent, a.one(), &a);
    lua.DoString("NM:AddUnremoveListener(T.Oaid, make('oaid')) NM:AddUnremoveListener(60, make('stat'))");
    native->NativeSendMessage("74$id1^id2");
    native->NativeSendMessage("60${\"price\":\"$5\"}$");
    EXPECT_EQ(Heard(), "a(id1^id2) a({\"price\":\"$5\"}$)");
    EXPECT_EQ(Calls(), "oaid(id1^id2) stat({\"price\":\"$5\"}$)");
}

// One-shot and persistent listeners are registered alternately, and b before a, so the expected
// order cannot come from the overall registration order or from names.
TEST_F(NativeMessages, HostListenersComeFirstThenOneShotThenPersistentEachInRegistrationOrder) {
    lua.DoString(R"lua(
        NM:AddUnremoveListener(30, function(m) record("p1", m) end)
        NM:AddListener(30, function(m) record("o1", m) end)
        NM:AddUnremoveListener(30, function(m) record("p2", m) end)
        NM:AddListener(30, function(m) record("o2", m) end)
    )lua");
    // The host probes also record through Lua, which puts host and script calls into the same
    // list; Heard() and Calls() apart could not show their relative order.
    a.onCall = [&] { lua.DoString("record('hostA')"); };
    b.onCall = [&] { lua.DoString("record('hostB')"); };
    native->AddHostListener(Type::WXLoginSuccess, b.one(), &b);
    native->AddHostListener(Type::WXLoginSuccess, a.one(), &a);
    native->NativeSendMessage("30$x");
    EXPECT_EQ(Calls(), "hostB() hostA() o1(x) o2(x) p1(x) p2(x)");
}

// Spaces around the number, one sign and leading zeros are accepted; hexadecimal, decimals, inner
// spaces and trailing letters are not. 2147483678 fails on range, being 31 above the largest
// signed 32-bit value, 2147483647.
TEST_F(NativeMessages, TypeTextsParseAsSigned32BitIntegersOrNothingIsDispatched) {
    struct Case {
        const char* message;
        bool accepted;
    };
    const Case cases[] = {
        {"30$p", true},  {" 30 $p", true},  {"+30$p", true},   {"\t30\n", true},  {"030$p", true},
        {"x$p", false},  {"$p", false},     {"", false},       {"3 0$p", false},  {"--30$p", false},
        {"0x1E", false}, {"30.0$p", false}, {"2147483678", false}, {"+-30", false}, {"30abc", false},
    };
    // Both shapes are needed: "30$p" carries a payload and is heard by a, while "\t30\n" has no
    // dollar and is heard by b. With one of them missing, some accepted case would leave Heard()
    // empty.
    native->AddHostListener(Type::WXLoginSuccess, a.one(), &a);
    native->AddHostListener(Type::WXLoginSuccess, b.none(), &b);
    lua.DoString("NM:AddUnremoveListener(30, make('lua'))");
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.message);
        if (cs.accepted) {
            EXPECT_NO_THROW(native->NativeSendMessage(cs.message));
            // Reading the records also clears them, so the next case starts from nothing and a
            // rejected one can be checked against an empty string.
            EXPECT_FALSE(Heard().empty());
            EXPECT_FALSE(Calls().empty());
        } else {
            // A direct call passes the parse error to its caller. Through the host's channel the
            // same error ends in the log instead.
            EXPECT_THROW(native->NativeSendMessage(cs.message), engine::FormatError);
            EXPECT_EQ(Heard(), "");
            EXPECT_EQ(Calls(), "");
        }
    }
    // Other numbers, negative ones included, reach the listeners of that number.
    native->AddHostListener(static_cast<Type>(-7), a.one(), &a);
    native->NativeSendMessage("-7$neg");
    EXPECT_EQ(Heard(), "a(neg)");
}

TEST_F(NativeMessages, AHostMessageThatDoesNotParseIsLoggedInExcerptAndDropped) {
    native->AddHostListener(Type::WXLoginSuccess, a.one(), &a);
    lua.DoString("NM:AddUnremoveListener(30, make('lua')) NM:AddUnremoveListener(24, make('gate'))");
    // Through the host's channel, as the host sends it: a type of ten thousand letters and a
    // control character, and gate requests whose id is no number.
    const std::string garbage = std::string(10000, 'x') + "\x01$payload";
    // The type text is 10000 letters plus the control character, hence the 10001 bytes named in
    // the excerpt; the dollar and the payload are not counted. All three posts are delivered in
    // the one frame that follows.
    engine::HostMessageChannel::Post("Starter", "NativeSendMessage", garbage);
    engine::HostMessageChannel::Post("Starter", "NativeSendMessage", "24$not-a-number");
    engine::HostMessageChannel::Post("Starter", "NativeSendMessage", "24$17x");
    Frames(1);
    EXPECT_EQ(Heard(), "");
    EXPECT_EQ(Calls(), "");
    EXPECT_FALSE(Tovik::ParentShopGate::IsOpen());
    EXPECT_EQ(native->nativeShopGateRequest, 0);
    bool excerpt = false;
    for (const auto& line : log.Lines()) {
        // Applies to every line logged during the test, so the long type text cannot slip through
        // in a message of another kind either.
        EXPECT_LT(line.text.size(), 1000u) << "a whole input logged";
        if (line.type == engine::LogType::Exception && line.text.find("Input string was not in a correct format") != std::string::npos)
            excerpt = line.text.find("... (10001 bytes)") != std::string::npos;
    }
    EXPECT_TRUE(excerpt);
    // A bad gate id is handled differently from a bad type: it gives a warning with the id quoted,
    // not a logged exception.
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "NativeManager: a gate request whose id is not a number is dropped: \"not-a-number\""));
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "NativeManager: a gate request whose id is not a number is dropped: \"17x\""));
    // The next good message is delivered as usual.
    engine::HostMessageChannel::Post("Starter", "NativeSendMessage", "30$ok");
    Frames(1);
    EXPECT_EQ(Heard(), "a(ok)");
    EXPECT_EQ(Calls(), "lua(ok)");
}

// The payload decides whether 24 and 25 belong to the gate. Without one they are dispatched to
// listeners, the gate stays closed and the host gets no answer.
TEST_F(NativeMessages, BareGateCodesAreOrdinaryMessages) {
    lua.DoString("NM:AddUnremoveListener(24, make('l24')) NM:AddUnremoveListener(25, make('l25'))");
    native->NativeSendMessage("24");
    native->NativeSendMessage("25");
    EXPECT_EQ(Calls(), "l24(nil) l25(nil)");
    EXPECT_FALSE(ParentShopGate::IsOpen());
    EXPECT_TRUE(host->Calls().empty());
    // With a payload they are gate messages, never heard by listeners.
    native->NativeSendMessage("24$5");
    // Withdraws the request 5 made just before, so the pair leaves no request pending.
    native->NativeSendMessage("25$5");
    EXPECT_EQ(Calls(), "");
}

TEST_F(NativeMessages, RemoveAllListenerDropsOneShotAndHostListenersButKeepsPersistentOnes) {
    native->AddHostListener(Type::WXLoginSuccess, a.one(), &a);
    lua.DoString("NM:AddListener(30, make('once')) NM:AddUnremoveListener(30, make('always'))");
    lua.DoString("NM:RemoveAllListener(30)");
    native->NativeSendMessage("30$x");
    EXPECT_EQ(Heard(), "");
    EXPECT_EQ(Calls(), "always(x)");
    // -1 means the type has no list at all: RemoveAllListener discards the lists of both kinds,
    // while the persistent registry is not touched.
    EXPECT_EQ(native->HostCount(Type::WXLoginSuccess), -1);
    EXPECT_EQ(native->OneShotCount(Type::WXLoginSuccess), -1);
}

// An entry is the pair of callback and target. Registering the same pair twice keeps one entry,
// and a removal that differs in either half changes nothing.
TEST_F(NativeMessages, RegistrationIgnoresEqualEntriesAndRemovalNeedsTheSameTarget) {
    native->AddHostListener(Type::Oaid, a.one(), &a);
    native->AddHostListener(Type::Oaid, a.one(), &a);
    native->AddHostListener(Type::Oaid, a.one(), nullptr);  // another target: another entry
    EXPECT_EQ(native->HostCount(Type::Oaid), 2);
    native->RemoveHostListener(Type::Oaid, a.one(), &b);  // not registered with that target
    native->RemoveHostListener(Type::Oaid, b.one(), &a);  // nor that delegate
    EXPECT_EQ(native->HostCount(Type::Oaid), 2);
    // Takes the entry with target &a; the one with the null target stays, which leaves a count of
    // 1.
    native->RemoveHostListener(Type::Oaid, a.one(), &a);
    native->RemoveHostListener(Type::PrivacyAgree, a.one(), &a);  // a type without a list
    EXPECT_EQ(native->HostCount(Type::Oaid), 1);
    EXPECT_EQ(native->HostCount(Type::PrivacyAgree), -1);  // lists come from registrations only
    // Neither the removal above nor a dispatch creates a list for a type without registrations, so
    // the count stays at -1.
    native->NativeSendMessage("73");
    EXPECT_EQ(native->HostCount(Type::PrivacyAgree), -1);

    // One-shot script listeners follow the same rule: the second plain f is ignored, f with obj is
    // an entry of its own, and removing that one leaves 1. Removing from type 31 creates no list
    // there.
    lua.DoString(R"lua(
        local f = make("f")
        NM:AddListener(30, f) NM:AddListener(30, f) NM:AddListener(30, f, obj)
        NM:RemoveListener(30, f, obj)
        NM:RemoveListener(31, f)
    )lua");
    EXPECT_EQ(native->OneShotCount(Type::WXLoginSuccess), 1);
    EXPECT_EQ(native->OneShotCount(static_cast<Type>(31)), -1);
}

TEST_F(NativeMessages, HostDispatchSurvivesRemovalDuringItAndCallsWhatIsStillRegistered) {
    // a removes itself (as the start-up listeners do) and removes c; b adds d, which is first
    // called on the next message.
    Probe d{&heard, "d"};
    // c is registered when the message starts but removed before its turn, so it must not be
    // called: a dispatch checks each entry again before calling it.
    a.onCall = [&] {
        native->RemoveHostListener(Type::Oaid, a.one(), &a);
        native->RemoveHostListener(Type::Oaid, c.one(), &c);
    };
    b.onCall = [&] { native->AddHostListener(Type::Oaid, d.one(), &d); };
    native->AddHostListener(Type::Oaid, a.one(), &a);
    native->AddHostListener(Type::Oaid, b.one(), &b);
    native->AddHostListener(Type::Oaid, c.one(), &c);
    // a(1) is heard because the record is made before the removal. d, added while b runs, is not
    // part of this dispatch.
    native->NativeSendMessage("74$1");
    EXPECT_EQ(Heard(), "a(1) b(1)");
    b.onCall = nullptr;
    native->NativeSendMessage("74$2");
    EXPECT_EQ(Heard(), "b(2) d(2)");

    // Dropping the whole list during the dispatch ends it.
    b.onCall = [&] { native->RemoveAllListener(Type::Oaid); };
    // d comes after b and was still registered when the message started; it stays silent because
    // its list is gone.
    native->NativeSendMessage("74$3");
    EXPECT_EQ(Heard(), "b(3)");
}

// A failure is contained per listener in both registries: the host listener after the throwing one
// and the Lua listener after the failing one are still called, and NativeSendMessage itself
// returns normally.
TEST_F(NativeMessages, AFailingListenerIsLoggedAndTheOthersStillHear) {
    native->AddHostListener(Type::Oaid, a.fail(), &a);
    native->AddHostListener(Type::Oaid, b.one(), &b);
    lua.DoString(R"lua(
        NM:AddUnremoveListener(T.Oaid, function(m) error("lua listener broke") end)
        NM:AddUnremoveListener(T.Oaid, make("after"))
    )lua");
    native->NativeSendMessage("74$x");
    EXPECT_EQ(Heard(), "b(x)");
    EXPECT_EQ(Calls(), "after(x)");
    EXPECT_TRUE(log.ContainsText("Error invoking callback: "));
    EXPECT_TRUE(log.ContainsText("listener broke"));
    EXPECT_TRUE(log.ContainsText("lua listener broke"));
}

// Fixed arguments come before the payload and count towards the match. "30$p" gives two arguments,
// (fixed,p), which fit Two; "30" gives only (fixed), which fits One.
TEST_F(NativeMessages, HostListenersWithFixedArgumentsHearWhenTheCountMatches) {
    native->AddHostListener(Type::WXLoginSuccess, a.two(), &a, engine::ValueList{"fixed"});
    native->AddHostListener(Type::WXLoginSuccess, b.one(), &b, engine::ValueList{"fixed"});
    native->NativeSendMessage("30$p");
    EXPECT_EQ(Heard(), "a(fixed,p)");
    native->NativeSendMessage("30");
    EXPECT_EQ(Heard(), "b(fixed)");
}

// The listener registers itself again while its own message is being dispatched. That registration
// goes with the spent one-shot entries, so the second message records nothing.
TEST_F(NativeMessages, AOneShotListenerThatRegistersAgainFromItsCallIsDroppedToo) {
    lua.DoString(R"lua(
        function again(m) record("again", m) NM:AddListener(30, again) end
        NM:AddListener(30, again)
    )lua");
    native->NativeSendMessage("30$1");
    native->NativeSendMessage("30$2");
    EXPECT_EQ(Calls(), "again(1)");
}

TEST_F(NativeMessages, HostMessagesArriveThroughTheChannelAtTheNextFrame) {
    lua.DoString("NM:AddUnremoveListener(30, make('lua'))");
    // Sending only queues the message. Nothing is heard until a frame runs, unlike a direct
    // NativeSendMessage, which dispatches before it returns.
    host->Send("30$via-host");
    EXPECT_EQ(Calls(), "");
    Frames(1);
    EXPECT_EQ(Calls(), "lua(via-host)");
    host->Send("30$later", testhost::AfterFrames(3));
    // Two of the three frames asked for: still too early. The message arrives with the third.
    Frames(2);
    EXPECT_EQ(Calls(), "");
    Frames(1);
    EXPECT_EQ(Calls(), "lua(later)");
    // A message the bridge cannot parse is logged; the next one still arrives.
    host->Send("oops$1");
    // Queued behind the bad message and delivered in the same frame, so a parse failure does not
    // stop the rest of the queue.
    host->Send("30$next");
    Frames(1);
    EXPECT_EQ(Calls(), "lua(next)");
    EXPECT_TRUE(log.ContainsText("oops$1"));
}

TEST_F(NativeMessages, ScriptsRegisterHostListenersAndInjectMessages) {
    // For a host listener added from a script, the target arrives as the first argument and the
    // values of the argument table come before the payload: (o,a^b) and (k,a^b). ok and err are
    // globals so that the second chunk can read them.
    lua.DoString(R"lua(
        local o = { name = "o" }
        NM:AddHostListener(T.Oaid, function(self, m) record("host", self, m) end, o)
        NM:AddHostListener(T.Oaid, make("withArgs"), nil, { "k" })
        local once = make("once")
        NM:AddListener(T.Oaid, once)
        NM:AddUnremoveListener(T.Oaid, make("always"))
        NM:NativeSendMessage("74$a^b")
        NM:NativeSendMessage("74$c")
        ok, err = pcall(function() NM:NativeSendMessage("seventy-four") end)
    )lua");
    EXPECT_EQ(Calls(), "host(o,a^b) withArgs(k,a^b) once(a^b) always(a^b) host(o,c) withArgs(k,c) always(c)");
    // The parse error crosses into Lua as an error that pcall can catch, with FormatException in
    // its text.
    lua.DoString("assert(not ok and tostring(err):find('FormatException'), tostring(err))");
}

// ---- the gate codes ----

class NativeGate : public NativeMessages {};

// Covers both answers a person can give. The host hears nothing while the gate is open; the answer
// then sends one complete call with the request id and clears the pending id.
TEST_F(NativeGate, AGateRequestOpensTheGateAndTheAnswerCompletesIt) {
    for (const bool verified : {true, false}) {
        SCOPED_TRACE(verified);
        // The recorded calls pile up until cleared; without this the second round would also see
        // the first round's answer.
        host->ClearCalls();
        native->NativeSendMessage("24$17");
        EXPECT_TRUE(ParentShopGate::IsOpen());
        EXPECT_EQ(native->nativeShopGateRequest, 17);
        EXPECT_TRUE(host->Calls().empty());
        if (verified) PassGate();
        else CancelGate();
        EXPECT_FALSE(ParentShopGate::IsOpen());
        EXPECT_EQ(native->nativeShopGateRequest, 0);
        EXPECT_EQ(host->CallTexts(), verified ? "ParentShopNavigation.complete(17L, true)" : "ParentShopNavigation.complete(17L, false)");
        EXPECT_EQ(host->Last().className, "com.tovik.quillbay.service.ParentShopNavigation");
        // The id is passed as a Java long, matching the 64-bit request id kept on the native side.
        EXPECT_EQ(host->Last().Signature(), "complete(long, boolean)");
        // The handle of the Java class is released after each answer, so none is left open.
        EXPECT_EQ(host->OpenClasses(), 0);
    }
}

// There is one pending request at a time. 18 is answered false straight away and must not replace
// 17, which still gets its own answer later: two calls in all.
TEST_F(NativeGate, ASecondRequestWhileTheGateIsOpenIsRefusedAtOnce) {
    native->NativeSendMessage("24$17");
    native->NativeSendMessage("24$18");
    EXPECT_EQ(host->CallTexts(), "ParentShopNavigation.complete(18L, false)");
    EXPECT_TRUE(ParentShopGate::IsOpen());
    EXPECT_EQ(native->nativeShopGateRequest, 17);
    PassGate();
    EXPECT_EQ(host->Last().Text(), "ParentShopNavigation.complete(17L, true)");
    EXPECT_EQ(host->Calls().size(), 2u);
}

TEST_F(NativeGate, AWithdrawalClosesOnlyThePendingRequest) {
    native->NativeSendMessage("24$17");
    // An id that is not pending, like one that does not parse, leaves the open gate alone and
    // sends the host nothing.
    native->NativeSendMessage("25$99");
    native->NativeSendMessage("25$x");
    EXPECT_TRUE(ParentShopGate::IsOpen());
    EXPECT_TRUE(host->Calls().empty());
    // Spaces around the id are accepted, as they are around the type. The pending id is already 0
    // when the call returns; the answer to the host is checked once the gate has closed.
    native->NativeSendMessage("25$ 17 ");
    EXPECT_EQ(native->nativeShopGateRequest, 0);
    // The gate closes as not verified, and its cancelled callback answers the host.
    EXPECT_TRUE(WaitClosed());
    EXPECT_EQ(host->CallTexts(), "ParentShopNavigation.complete(17L, false)");
    // A second withdrawal of the answered request does nothing.
    native->NativeSendMessage("25$17");
    Frames(2);
    EXPECT_EQ(host->Calls().size(), 1u);
}

// "24$" counts as a gate message with an empty id, not as a bare code. The twenty-digit id is too
// large for 64 bits, and hexadecimal and decimals are refused as well.
TEST_F(NativeGate, RequestIdsThatDoNotParseAreIgnored) {
    for (const char* m : {"24$", "24$abc", "24$1.5", "24$99999999999999999999", "24$0x11"}) {
        SCOPED_TRACE(m);
        EXPECT_NO_THROW(native->NativeSendMessage(m));
        EXPECT_FALSE(ParentShopGate::IsOpen());
    }
    EXPECT_TRUE(host->Calls().empty());
    // The smallest signed 64-bit value is still a valid id, so negative ids are accepted.
    native->NativeSendMessage("24$-9223372036854775808");
    EXPECT_EQ(native->nativeShopGateRequest, INT64_MIN);
}

TEST_F(NativeGate, AGateRequestThroughTheChannelWaitsForAPerson) {
    host->Send("24$5");
    Frames(1);  // delivered: the gate opens
    EXPECT_TRUE(ParentShopGate::IsOpen());
    // Nobody answers: it stays open, and nothing reaches the host.
    Frames(90);
    EXPECT_TRUE(ParentShopGate::IsOpen());
    EXPECT_TRUE(host->Calls().empty());
    // The host cannot answer it for the person either: another request is refused.
    host->Send("24$6");
    Frames(1);
    EXPECT_EQ(host->CallTexts(), "ParentShopNavigation.complete(6L, false)");
    PassGate();
    EXPECT_EQ(host->Last().Text(), "ParentShopNavigation.complete(5L, true)");
}

// The pending id is set by hand, so CompleteNativeShopGate is tested without opening the gate.
// Even when the Java call throws, the id is back at 0 and the class handle is released, so a
// failed answer does not block later requests.
TEST_F(NativeGate, AFailingCompleteReachesTheCallerAndTheClassIsReleased) {
    host->On("ParentShopNavigation", "complete").Throws("java.lang.IllegalStateException: gone");
    native->nativeShopGateRequest = 3;
    EXPECT_THROW(native->CompleteNativeShopGate(3, true), engine::HostException);
    EXPECT_EQ(native->nativeShopGateRequest, 0);
    EXPECT_EQ(host->OpenClasses(), 0);
}

}  // namespace
