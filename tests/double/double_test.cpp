#include "double/vek_double.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

#include <sstream>

#include "vek/client.h"
#include "vek/crypto.h"
#include "vek/date.h"
#include "vek/err.h"
#include "vek/log.h"
#include "vek/proc.h"
#include "vek/rpc.h"
#include "vek/str.h"

// What the tests rely on when they believe the double: that it fails them for whatever was not scripted, that
// it forgets nothing, and that its failures fall where they were asked for.
namespace {

using testing::ElementsAre;
using vek_double::Failure;
using vek_double::World;

const vek_client::Local panel("zelvek", "ambrin");
const vek_log::Module logger("zelvek", "sslcert");

std::string Get(const std::string& url) {
    vek_rpc::HttpQuery http;
    std::ostringstream out;
    http.AcceptHeader();
    http.Get(url, out);
    return out.str();
}

void AskUnscripted() { panel.Query("func=unscripted"); }
void RunUnscripted() { vek_proc::Execute("true", 0x86).Result(); }

// Behaviours of: The double of the unit tests

// Behaviour: A call that nobody has scripted, out of order or never asked for fails the test by its text
TEST(Double, UnscriptedPanelQueryFailsTheTestByItsText) {
    const World world;
    EXPECT_NONFATAL_FAILURE(AskUnscripted(), "no answer scripted for panel: func=unscripted");
}

// Behaviour: A call that nobody has scripted, out of order ...
TEST(Double, UnscriptedChildFailsTheTestByItsCommand) {
    const World world;
    EXPECT_NONFATAL_FAILURE(RunUnscripted(), "no answer scripted for child: true");
}

// Behaviour: A call that nobody has scripted, out of order ...
TEST(Double, UnscriptedExchangeFailsTheTestAndThrows) {
    static bool thrown = false;
    EXPECT_NONFATAL_FAILURE(
        {
            const World world;
            try {
                Get("https://ca.example/");
            } catch (const vek_err::Error&) {
                thrown = true;
            }
        },
        "no answer scripted for http: GET https://ca.example/");
    EXPECT_TRUE(thrown);
}

// Behaviour: A call that nobody has scripted, out of order ...
TEST(Double, CallOutOfTheScriptsOrderFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            World world;
            world.AnswerPanel("func=expected", "<doc/>");
            world.AllowUnaskedAnswers();
            AskUnscripted();
        },
        "the script goes on with func=expected");
}

// Behaviour: A call that nobody has scripted, out of order ...
TEST(Double, ScriptedAnswerThatNobodyAskedForFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            World world;
            world.AnswerChild("dig *", {});
        },
        "scripted but never asked: child: dig *");
}

// Behaviour: A call outside of a test is answered with nothing
TEST(Double, CallsOutsideOfATestAreAnsweredInSilence) {
    EXPECT_EQ(panel.Query("func=anything").value("key"), "");
    EXPECT_EQ(vek_proc::Execute("true", 0x86).Str(), "");
    EXPECT_FALSE(logger.Check(3));
}

// Behaviour: All calls stand in one list in their order
TEST(Double, CallsOfAllKindsStandInOneListInTheirOrder) {
    World world;
    world.AnswerPanel("func=a&x=%20y", "<doc><key>value</key></doc>");
    world.AnswerChild("tool", {"output", 3});
    world.AnswerHttp("POST https://ca.example/", {201, vek_double::Head({{"Location", "L"}}), "body", ""});
    EXPECT_EQ(panel.Query("func=a&x=?", " y").value("key"), "value");
    vek_proc::Execute child("tool", 0x86);
    child.In() << "fed";
    EXPECT_EQ(child.Result(), 3);
    EXPECT_EQ(child.Str(), "output");
    vek_rpc::HttpQuery http;
    http.AddHeader("A: b");
    http.AcceptHeader();
    std::ostringstream out;
    http.Post("https://ca.example/", "posted", out);
    EXPECT_EQ(out.str(), "HTTP/1.1 201\r\nLocation: L\r\n\r\nbody");
    logger.Write(9, "%s:%d", "text", 7);
    EXPECT_THAT(world.Lines(),
                ElementsAre("panel: func=a&x=%20y", "child: tool", "input: fed", "header: A: b",
                            "http: POST https://ca.example/", "body: posted", "log: 9 text:7"));
    EXPECT_EQ(world.calls()[0].detail, "zelvek/ambrin");
    EXPECT_EQ(world.calls()[1].detail, "134");
    EXPECT_EQ(world.calls()[6].detail, "zelvek/sslcert");
}

// Behaviour: An answer that stands for a pattern is given ahead of those that wait in the queue
TEST(Double, StandingAnswerIsGivenAheadOfTheQueue) {
    World world;
    world.AlwaysChild("hash *", [](const std::string& input) {
        return vek_double::ChildAnswer{"#" + input, 0};
    });
    world.AnswerChild("*", {"queued", 0});
    vek_proc::Execute hash("hash x", 0x86);
    hash.In() << "data";
    EXPECT_EQ(hash.Str(), "#data");
    EXPECT_EQ(vek_proc::Execute("other", 0x86).Str(), "queued");
}

// Behaviour: An exchange answered with an error status throws
TEST(Double, ErrorStatusThrowsUnlessEveryAnswerIsAccepted) {
    World world;
    world.AnswerHttp("*", {404, "", "", ""});
    EXPECT_THROW(Get("https://ca.example/"), vek_err::Error);
}

// Behaviour: An exchange with a URL of another scheme, or none, fails without a scripted answer
TEST(Double, ExchangeWithAnUrlOfAnotherSchemeFailsByItself) {
    const World world;
    EXPECT_THROW(Get("ftp://ca.example/"), vek_err::Error);
    EXPECT_THROW(Get(""), vek_err::Error);
}

// Behaviour: The clock moves by sleeping and by nothing else
TEST(Double, ClockMovesBySleepAndByNothingElse) {
    World world;
    world.SetNow("2030-02-28 23:59:58");
    EXPECT_EQ(vek_date::DateTime().AsDateTime(), "2030-02-28 23:59:58");
    vek_proc::Sleep(1500);
    EXPECT_EQ(vek_date::DateTime().AsDateTime(), "2030-02-28 23:59:59");
    vek_proc::Sleep(500);
    EXPECT_EQ(vek_date::DateTime().AsDateTime(), "2030-03-01 00:00:00");
    vek_proc::Sleep(~std::uint64_t{0});
    EXPECT_EQ(vek_date::DateTime().AsDateTime(), "9999-12-31 23:59:59");
}

// Behaviour: An injected failure falls on the step it was asked for, an interruption on every later wait
TEST(Double, FailureFallsOnTheStepItWasAskedFor) {
    World world;
    world.AlwaysPanel("*", [](const std::string&) { return "<doc/>"; });
    world.AlwaysChild("*", [](const std::string&) { return vek_double::ChildAnswer{}; });
    world.FailAtStep(2, Failure::kError);
    panel.Query("func=first");
    vek_proc::Sleep(1);
    EXPECT_THROW(vek_proc::Execute("second", 0x86), vek_err::Error);
    EXPECT_NO_THROW(vek_proc::Execute("third", 0x86).Result());
    EXPECT_EQ(world.steps(), 3);
}

// Behaviour: An injected failure falls on the step it ...
TEST(Double, FailureOfOneKindCountsThatKindAlone) {
    World world;
    world.FailAt("random", 2, Failure::kError);
    EXPECT_EQ(str::Random(2), std::string("\0\1", 2));
    EXPECT_THROW(str::Random(2), vek_err::Error);
    EXPECT_EQ(str::Random(2), std::string("\0\3", 2));
}

// Behaviour: An injected failure falls on the step it ...
TEST(Double, InterruptionEndsEveryLaterWaitButNoPanelQuery) {
    World world;
    world.AlwaysPanel("*", [](const std::string&) { return "<doc/>"; });
    world.FailAtStep(1, Failure::kInterrupted);
    EXPECT_NO_THROW(panel.Query("func=a"));
    EXPECT_THROW(vek_proc::Sleep(1), vek_proc::Interrupted);
    EXPECT_THROW(Get("https://ca.example/"), vek_proc::Interrupted);
    EXPECT_THROW(vek_proc::Execute("tool", 0x86).Str(), vek_proc::Interrupted);
    EXPECT_NO_THROW(panel.Query("func=b"));
}

// Behaviour: The double counts the keys that there are, and every decoding
TEST(Double, CountsKeysAndDecodings) {
    const World world;
    {
        const vek_crypto::RsaPrivateKey key(4096);
        const vek_crypto::RsaPrivateKey same = vek_crypto::pem_private::Decode(vek_double::FakePem("1"));
        EXPECT_EQ(world.keys_held(), 2);
    }
    EXPECT_EQ(world.keys_held(), 0);
    EXPECT_THROW(vek_crypto::pem_private::Decode("no key"), vek_err::Error);
    EXPECT_EQ(world.decodings(), 2);
    EXPECT_EQ(world.keys_held(), 0);
}

// Behaviour: A signature of the double tells key and data apart
TEST(Double, SignatureTellsKeyAndDataApart) {
    const World world;
    const vek_crypto::RsaPrivateKey key(4096);
    const std::string pem = vek_crypto::pem_private::Encode(key);
    EXPECT_EQ(pem, vek_double::FakePem("1", 4096));
    EXPECT_EQ(vek_crypto::sign::Calculate(key, "data"), vek_double::FakeSignature(pem, "data"));
    EXPECT_NE(vek_crypto::sign::Calculate(key, "data"), vek_crypto::sign::Calculate(key, "other"));
    EXPECT_NE(vek_double::FakeSignature(pem, "data"),
              vek_double::FakeSignature(vek_double::FakePem("2"), "data"));
    EXPECT_EQ(vek_double::FakeSignature(pem, "data").size(), 512U);
    EXPECT_THROW(vek_crypto::pem_private::Decode("-----BEGIN RSA PRIVATE KEY-----"), vek_err::Error);
}

// Behaviour: Lines above the log's level are not kept
TEST(Double, LinesAboveTheLevelAreNotWritten) {
    World world;
    world.SetLogLevel(4);
    logger.Write(9, "hidden");
    logger.Write(4, "shown");
    EXPECT_THAT(world.Lines({"log"}), ElementsAre("log: 4 shown"));
}

// Behaviour: The log is open from the beginning until a test closes it, and opened again by the program
TEST(Double, LogIsOpenUntilItIsClosed) {
    World world;
    EXPECT_TRUE(logger.Check(9));
    world.CloseLog();
    EXPECT_FALSE(logger.Check(3));
    vek_log::Init("name", 4);
    EXPECT_TRUE(logger.Check(4));
    EXPECT_FALSE(logger.Check(8));
    EXPECT_THAT(world.Lines(), ElementsAre("open log: name 4"));
}

}  // namespace
