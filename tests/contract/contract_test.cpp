// What the framework and its link-time double both promise. This file is built twice, against each of them.
#include <gmock/gmock.h>
#include <algorithm>

#include <gtest/gtest.h>

#include <sstream>

#include "contract/world.h"
#include "vek/client.h"
#include "vek/crypto.h"
#include "vek/date.h"
#include "vek/err.h"
#include "vek/log.h"
#include "vek/proc.h"
#include "vek/rpc.h"
#include "vek/str.h"

namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;
using vek_proc::Execute;

constexpr int kFedAndRead = vek_proc::kPipeIn | vek_proc::kPipeOut | vek_proc::kOwnSession;

class Contract : public testing::Test {
protected:
    contract::World world;
};

using Child = Contract;
using Log = Contract;
using Crypto = Contract;
using Query = Contract;
using Http = Contract;
using Clock = Contract;
using Random = Contract;

template <class Action>
std::string TypeOfError(Action action) {
    try {
        action();
        return "none";
    } catch (const vek_err::Error& e) {
        EXPECT_STRNE(e.what(), "");
        return e.type();
    }
}

// Behaviours of: Child processes and sleeps

// Behaviour: A child is run by the shell, fed and read together, whatever the sizes
TEST_F(Child, GetsItsInputAndGivesItsOutput) {
    world.PrepareChild("tr a-z A-Z", "some text\n", "SOME TEXT\n", 0);
    Execute child("tr a-z A-Z", kFedAndRead);
    child.In() << "some "
               << "text\n";
    child.CloseIn();
    EXPECT_EQ(child.Result(), 0);
    EXPECT_EQ(child.Str(), "SOME TEXT\n");
}

// Behaviour: A program whose output is read needs nobody to close its input first
TEST_F(Child, NeedsNoClosedInput) {
    world.PrepareChild("cat", "text", "text", 0);
    Execute child("cat", kFedAndRead);
    child.In() << "text";
    EXPECT_EQ(child.Str(), "text");
}

// Behaviour: Status and output are the same however often they are asked for
TEST_F(Child, GivesTheSameHoweverOftenItIsAsked) {
    world.PrepareChild("echo out; exit 3", "", "out\n", 3);
    Execute child("echo out; exit 3", kFedAndRead);
    EXPECT_EQ(child.Str(), "out\n");
    EXPECT_EQ(child.Result(), 3);
    EXPECT_EQ(child.Str(), "out\n");
    EXPECT_EQ(child.Result(), 3);
}

// Behaviour: Where only the end of the output is wanted, that is what is given
TEST_F(Child, GivesTheEndOfItsOutput) {
    for (const std::size_t kept : {0, 3, 7, 8}) {
        world.PrepareChild("printf 1234567", "", "1234567", 0);
        Execute child("printf 1234567", kFedAndRead);
        child.KeepLast(kept);
        EXPECT_EQ(child.Str(), std::string("1234567").substr(7 - std::min<std::size_t>(kept, 7)));
    }
}

// Behaviour: Every byte arrives both ways
TEST_F(Child, KeepsEveryByte) {
    const std::string bytes("a\0b\r\n\xff\n", 7);
    world.PrepareChild("cat", bytes, bytes, 0);
    Execute child("cat", kFedAndRead);
    child.In() << bytes;
    EXPECT_EQ(child.Str(), bytes);
}

// Behaviour: A child that does not read its input is no error
TEST_F(Child, MayLeaveItsInputUnread) {
    const std::string much(1 << 20, 'x');
    world.PrepareChild("exit 0", much, "", 0);
    Execute child("exit 0", kFedAndRead);
    child.In() << much;
    EXPECT_EQ(child.Result(), 0);
    EXPECT_EQ(child.Str(), "");
}

// Behaviour: A command that is not there has status 127 and an empty output; a child ended by a signal has
//   128 and the signal
TEST_F(Child, HasStatus127WhereThereIsNoSuchCommand) {
    world.PrepareChild("no-such-command-here 2>/dev/null", "", "", 127);
    Execute child("no-such-command-here 2>/dev/null", kFedAndRead);
    EXPECT_EQ(child.Str(), "");
    EXPECT_EQ(child.Result(), 127);
}

// Behaviour: A child without fed input has none, and one ...
TEST_F(Child, WhoseOutputIsNotReadGivesNone) {
    world.PrepareChild("cat >/dev/null", "text", "", 0);
    Execute child("cat >/dev/null", vek_proc::kPipeIn);
    child.In() << "text";
    EXPECT_EQ(child.Result(), 0);
    EXPECT_EQ(child.Str(), "");
}

// Behaviour: A program that ends within its time limit is not touched by it
TEST_F(Child, ThatEndsInTimeIsNotTouchedByItsLimit) {
    world.PrepareChild("echo done", "", "done\n", 0);
    Execute child("echo done", kFedAndRead);
    child.LimitTime(std::chrono::minutes(5));
    EXPECT_EQ(child.Result(), 0);
    EXPECT_EQ(child.Str(), "done\n");
}

// Behaviour: A program that is run without a shell gets its words as they are
TEST_F(Child, MayBeAProgramWithoutAShell) {
    world.PrepareChild("/usr/bin/printf '%s|' 'it'\\''s' '$HOME'", "", "it's|$HOME|", 0);
    Execute child(vek_proc::Program{"/usr/bin/printf", {"%s|", "it's", "$HOME"}, {}}, kFedAndRead);
    EXPECT_EQ(child.Str(), "it's|$HOME|");
    EXPECT_EQ(child.Result(), 0);
}

// Behaviour: A quoted text is one word for the shell ...
TEST_F(Child, GetsAnEscapedArgumentAsOneWord) {
    EXPECT_EQ(vek_proc::Escape("plain"), "'plain'");
    EXPECT_EQ(vek_proc::Escape(""), "''");
    EXPECT_EQ(vek_proc::Escape("it's"), "'it'\\''s'");
    EXPECT_EQ(vek_proc::Escape("$(id) `id` \"x\" \\ ; &\n"), "'$(id) `id` \"x\" \\ ; &\n'");
    EXPECT_EQ(vek_proc::Escape(std::string("a\0b", 3)), "'a'");
}

// Behaviour: A sleep takes its time, the longest that ...
TEST_F(Clock, MovesOnWhileSleeping) {
    const vek_date::DateTime before;
    vek_proc::Sleep(1100);
    EXPECT_GT(vek_date::DateTime(), before);
}

// Behaviour: A date and time is written as "YYYY-MM-DD ...
TEST_F(Clock, ReadsWhatItWrites) {
    const vek_date::DateTime now;
    EXPECT_EQ(vek_date::DateTime(now.AsDateTime()), now);
    EXPECT_GT(now, vek_date::DateTime("2024-01-01 00:00:00"));
}

// Behaviour: A sleep takes its time, the longest that ...
TEST_F(Clock, SleepsForNoTimeToo) { EXPECT_NO_THROW(vek_proc::Sleep(0)); }

// Behaviours of: Log files

// Behaviour: Lines up to the opened level are written, nothing before the log is opened
// The only test that opens the log.
TEST_F(Log, HoldsWhatItsLevelAdmitsOnceItIsOpen) {
    const vek_log::Module module("zelvek", "sslcert");
    EXPECT_FALSE(module.Check(vek_log::kUse));
    module.Write(vek_log::kUse, "before");
    world.OpenLog(vek_log::kFailure);
    EXPECT_TRUE(module.Check(vek_log::kUse));
    EXPECT_TRUE(module.Check(vek_log::kFailure));
    EXPECT_FALSE(module.Check(vek_log::kFunction));
    module.Write(vek_log::kFailure, "%s: %d of %s", "text", 7, std::string("%s"));
    module.Write(vek_log::kTrace, "too detailed");
    module.Write(vek_log::kUse, "100%");
    EXPECT_THAT(world.LogTexts(), ElementsAre("text: 7 of %s", "100%"));
}

// Behaviours of: Keys and signatures

// Behaviour: A key is written as PKCS #8 and is the same ...
TEST_F(Crypto, ReadsTheKeyThatItWrote) {
    const auto key = vek_crypto::pem_private::Decode(world.KeyPem());
    const std::string pem = vek_crypto::pem_private::Encode(key);
    EXPECT_THAT(pem, StartsWith("-----BEGIN "));
    EXPECT_THAT(pem, EndsWith("-----\n"));
    EXPECT_EQ(vek_crypto::pem_private::Encode(vek_crypto::pem_private::Decode(pem)), pem);
}

// Behaviour: A key is written as PKCS #8 and is the same ...
TEST_F(Crypto, GeneratesAKeyThatSignsAsItsTextDoes) {
    const vek_crypto::RsaPrivateKey key(2048);
    const auto again = vek_crypto::pem_private::Decode(vek_crypto::pem_private::Encode(key));
    EXPECT_EQ(vek_crypto::sign::Calculate(key, "data"), vek_crypto::sign::Calculate(again, "data"));
}

// Behaviour: A new key has the size asked for and is another ...
TEST_F(Crypto, GeneratesAnotherKeyEachTime) {
    EXPECT_NE(vek_crypto::pem_private::Encode(vek_crypto::RsaPrivateKey(2048)),
              vek_crypto::pem_private::Encode(vek_crypto::RsaPrivateKey(2048)));
}

// Behaviour: A signature is RSASSA-PKCS1-v1_5 with SHA-256 ...
TEST_F(Crypto, SignsWithAsManyBytesAsTheModulusHas) {
    const auto key = vek_crypto::pem_private::Decode(world.KeyPem());
    EXPECT_EQ(vek_crypto::sign::Calculate(key, "data").size(), 256U);
    EXPECT_EQ(vek_crypto::sign::Calculate(key, "").size(), 256U);
    EXPECT_EQ(vek_crypto::sign::Calculate(key, "data"), vek_crypto::sign::Calculate(key, "data"));
    EXPECT_NE(vek_crypto::sign::Calculate(key, "data"), vek_crypto::sign::Calculate(key, "date"));
}

// Behaviour: A text that is no RSA key is refused as "decode": other texts, public keys, other kinds of keys
TEST_F(Crypto, RefusesATextThatIsNoKey) {
    for (const std::string text :
         {"", "key", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"}) {
        EXPECT_EQ(TypeOfError([&] { vek_crypto::pem_private::Decode(text); }), "decode") << text;
    }
}

// Behaviours of: Queries to a local service

// Behaviour: Each "?" of a query text takes the next value ...
TEST_F(Query, CarriesItsValuesEncoded) {
    world.PrepareAnswer("func=a&elid=7&name=b%26c", "<doc><elid>7</elid></doc>");
    const vek_client::Local client("contract", "test");
    EXPECT_EQ(client.Query("func=a&elid=?&name=?", "7", "b&c").value("elid"), "7");
}

// Behaviour: The entries of a map are appended in key ...
TEST_F(Query, CarriesTheEntriesOfAMap) {
    world.PrepareAnswer("func=a&sok=ok&k=v%20w&l=", "<doc><ok/></doc>");
    const vek_client::Local client("contract", "test");
    const std::map<std::string, std::string> entries{{"l", ""}, {"k", "v w"}};
    EXPECT_TRUE(client.Query("func=a&sok=ok", entries).xml().GetNode("/doc/ok"));
}

// Behaviour: A query without values goes as it is written, a "?" in it too
TEST_F(Query, GoesAsItIsWithoutValues) {
    world.PrepareAnswer("func=a&x=?", "<doc><elem>1</elem><elem>2</elem></doc>");
    const vek_client::Local client("contract", "test");
    EXPECT_EQ(client.Query("func=a&x=?").xml().GetNodes("/doc/elem").size(), 2U);
}

// Behaviour: A client that knows whose the service is asks it as any other does
TEST_F(Query, GoesToTheServiceOfAUserThatIsKnown) {
    world.PrepareAnswer("func=a", "<doc><b>c</b></doc>");
    const vek_client::Local client("contract", "test", std::optional<vek_client::UserId>(12345));
    EXPECT_EQ(client.Query("func=a").value("b"), "c");
}

// Behaviour: An answer with an error is raised with the ...
TEST_F(Query, RaisesTheErrorOfItsAnswer) {
    world.PrepareAnswer("func=a", "<doc><error type=\"exists\"><msg>It exists</msg></error></doc>");
    const vek_client::Local client("contract", "test");
    try {
        client.Query("func=a");
        FAIL();
    } catch (const vek_err::Error& e) {
        EXPECT_EQ(e.type(), "exists");
        EXPECT_STREQ(e.what(), "It exists");
    }
}

// Behaviour: An answer that cannot be read is an error ...
TEST_F(Query, RaisesAnAnswerThatCannotBeRead) {
    world.PrepareAnswer("func=a", "no answer");
    const vek_client::Local client("contract", "test");
    EXPECT_EQ(TypeOfError([&] { client.Query("func=a"); }), "protocol");
}

// Behaviours of: HTTP exchanges

// Behaviour: With the header accepted, the final header ...
// Behaviour: The status is the final response's, 0 before ...
TEST_F(Http, GivesStatusHeaderAndBody) {
    const std::string url =
        world.PrepareExchange("GET", {201, "Location: /x\r\nReplay-Nonce: abc\r\n", "body"});
    vek_rpc::HttpQuery query;
    EXPECT_EQ(query.Status(), 0);
    query.AcceptHeader();
    std::ostringstream out;
    query.Get(url, out);
    EXPECT_EQ(query.Status(), 201);
    EXPECT_THAT(out.str(), StartsWith("HTTP/1.1 201"));
    EXPECT_THAT(out.str(), HasSubstr("\r\nLocation: /x\r\nReplay-Nonce: abc\r\n"));
    EXPECT_THAT(out.str(), EndsWith("\r\n\r\nbody"));
}

// Behaviour: Without it the body comes alone
TEST_F(Http, GivesTheBodyAloneUnlessAskedForMore) {
    const std::string url = world.PrepareExchange("GET", {200, "", "body"});
    vek_rpc::HttpQuery query;
    std::ostringstream out;
    query.Get(url, out);
    EXPECT_EQ(out.str(), "body");
}

// Behaviour: Header lines are sent with every exchange ...
TEST_F(Http, PostsWithHeaderLines) {
    const std::string url = world.PrepareExchange("POST", {200, "", "answer"});
    vek_rpc::HttpQuery query;
    query.AddHeader("Content-Type: application/jose+json");
    query.AddHeader("Connection: Close");
    std::ostringstream out;
    query.Post(url, "{}", out);
    EXPECT_EQ(out.str(), "answer");
    EXPECT_EQ(query.Status(), 200);
}

// Behaviour: With any response accepted every status is a result, otherwise 400 and above is an error
TEST_F(Http, TakesEveryStatusForAResultWhenToldSo) {
    const std::string url = world.PrepareExchange("GET", {404, "", "{\"type\":\"x\"}"});
    vek_rpc::HttpQuery query;
    query.AcceptAnyResponse();
    std::ostringstream out;
    query.Get(url, out);
    EXPECT_EQ(query.Status(), 404);
    EXPECT_EQ(out.str(), "{\"type\":\"x\"}");
}

// Behaviour: With any response accepted every status is ...
TEST_F(Http, TakesAnErrorStatusForAFailureOtherwise) {
    const std::string url = world.PrepareExchange("GET", {500, "", "text"});
    vek_rpc::HttpQuery query;
    std::ostringstream out;
    EXPECT_EQ(TypeOfError([&] { query.Get(url, out); }), "status");
    EXPECT_EQ(query.Status(), 500);
    EXPECT_EQ(out.str(), "");
}

// Behaviour: A redirect is an answer and never followed
TEST_F(Http, TakesARedirectForAnAnswer) {
    const std::string url = world.PrepareExchange("GET", {302, "Location: http://127.0.0.1:1/\r\n", "moved"});
    vek_rpc::HttpQuery query;
    std::ostringstream out;
    query.Get(url, out);
    EXPECT_EQ(query.Status(), 302);
    EXPECT_EQ(out.str(), "moved");
}

// Behaviour: Only http and https URLs are asked
TEST_F(Http, KnowsHttpUrlsOnly) {
    for (const std::string url : {"", "ftp://127.0.0.1/", "file:///etc/passwd", "/relative", "example.org"}) {
        vek_rpc::HttpQuery query;
        query.AcceptAnyResponse();
        std::ostringstream out;
        EXPECT_EQ(TypeOfError([&] { query.Get(url, out); }), "url") << url;
        EXPECT_EQ(query.Status(), 0);
    }
}

// Behaviour: An exchange connects to an address that was given for it, which is a number
TEST_F(Http, ConnectsToTheAddressThatItWasGiven) {
    const std::string url = world.PrepareExchange("GET", {200, "", "body"});
    vek_rpc::HttpQuery query;
    query.ConnectTo("127.0.0.1");
    std::ostringstream out;
    query.Get(url, out);
    EXPECT_EQ(out.str(), "body");
    for (const std::string text : {"", "localhost", "shop.example", "127.0.0.1 x"})
        EXPECT_EQ(TypeOfError([&] { vek_rpc::HttpQuery().ConnectTo(text); }), "address") << text;
}

// Behaviour: An answer that is larger than it was to be is an error
TEST_F(Http, RefusesAnAnswerBeyondItsLimit) {
    const std::string url = world.PrepareExchange("GET", {200, "", std::string(3000, 'x')});
    vek_rpc::HttpQuery query;
    query.Limit(std::chrono::seconds{60}, 2000);
    std::ostringstream out;
    EXPECT_EQ(TypeOfError([&] { query.Get(url, out); }), "exchange");
    EXPECT_EQ(out.str(), "");
}

// Behaviours of: Keys and signatures

// Behaviour: Random bytes are as many as asked for and differ each time
TEST_F(Random, GivesAsManyBytesAsAsked) {
    EXPECT_EQ(str::Random(0), "");
    EXPECT_EQ(str::Random(32).size(), 32U);
    EXPECT_NE(str::Random(32), str::Random(32));
}

}  // namespace
