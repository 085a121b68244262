#include "acme/signed.h"

#include <utility>

#include "support/job_test.h"
#include "vek/err.h"
#include "vek/proc.h"

namespace {

using ambrin_test::JobTest;
using ambrin_test::JsonAnswer;
using ambrin_test::kNewNonce;
using ambrin_test::kNewOrder;
using ambrin_test::kStoredKid;
using ambrin_test::SignedRequest;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::Not;
using testing::SizeIs;

const std::string kUrl = "https://ca.test/object";

class Signed : public JobTest {
protected:
    Signed() {
        StoreAccount();
        params.url = kUrl;
    }

    AcmeResponse Post(const vek_double::HttpAnswer& answer, bool post_as_get = false) {
        AnswerNonces();
        world.AnswerHttp("POST *", answer);
        return AcmePost(params, post_as_get);
    }

    SignedRequest OnlyRequest() const {
        const auto requests = Requests();
        EXPECT_THAT(requests, SizeIs(1));
        return requests.at(0);
    }
};

// Behaviours of: Signed requests

// Behaviour: A signed request is a nonce GET, a signature and a POST, in this order
// Behaviour: The POST has the header lines "Connection: Close" and "Content-Type: application/jose+json", in
//   this order
TEST_F(Signed, WholeExchangeInItsOrder) {
    Post(JsonAnswer(200, "{}"), true);
    std::vector<std::string> kinds;
    for (const auto& call : world.calls()) kinds.push_back(call.kind);
    EXPECT_THAT(kinds, ElementsAre("log", "log", "http", "sign", "log", "log", "header", "header", "http",
                                   "body", "log"));
    EXPECT_THAT(world.Lines({"header", "http"}),
                ElementsAre("http: GET " + kNewNonce, "header: Connection: Close",
                            "header: Content-Type: application/jose+json", "http: POST " + kUrl));
}

// Behaviour: With a key id the protected header is alg, kid, nonce and url, compact, with a final line feed
// Behaviour: A resource's name is resolved in the directory ...
TEST_F(Signed, HeaderByKeyId) {
    ambrin_data.kid = "K";
    Post(JsonAnswer(200, "{}"), true);
    EXPECT_EQ(OnlyRequest().protected_text,
              R"({"alg":"RS256","kid":"K","nonce":"nonce-1","url":")" + kUrl + "\"}\n");
}

// Behaviour: Without a key id it is alg, jwk, nonce and url
TEST_F(Signed, HeaderByTheKeyItselfWithoutKeyId) {
    ambrin_data.kid.clear();
    Post(JsonAnswer(200, "{}"));
    EXPECT_EQ(OnlyRequest().protected_text, R"({"alg":"RS256","jwk":)" +
                                                ambrin_test::FakeJwk(ambrin_data.acmekey) +
                                                R"(,"nonce":"nonce-1","url":")" + kUrl + "\"}\n");
}

// Behaviour: Key id or key does not depend on POST-as-GET
TEST_F(Signed, KeyIdOrKeyDoesNotDependOnPostAsGet) {
    ambrin_data.kid.clear();
    Post(JsonAnswer(200, "{}"), true);
    EXPECT_TRUE(OnlyRequest().header.isMember("jwk"));
}

// Behaviour: POST-as-GET has an empty payload, and its signing input ends with "."
// Behaviour: A request never changes the stored payload or URL
TEST_F(Signed, PostAsGetHasAnEmptyPayloadAndLeavesTheStoredOne) {
    params.payload["a"] = 1;
    Post(JsonAnswer(200, "{}"), true);
    EXPECT_THAT(OnlyRequest().body, HasSubstr(R"("payload":"")"));
    EXPECT_TRUE(OnlyRequest().signing_input.ends_with("."));
    EXPECT_EQ(params.payload["a"].asInt(), 1);
}

// Behaviour: The payload is compact JSON with a final line feed, encoded
TEST_F(Signed, PayloadIsTheCompactTextWithItsLineFeed) {
    params.payload["b"] = 1;
    params.payload["a"] = "x";
    Post(JsonAnswer(200, "{}"));
    EXPECT_EQ(OnlyRequest().payload, "{\"a\":\"x\",\"b\":1}\n");
}

// Behaviour: A null payload is "bnVsbAo", an empty object "e30K"
TEST_F(Signed, NullPayloadAndEmptyObjectAreSentAsTheyAre) {
    Post(JsonAnswer(200, "{}"));
    params.payload = Json::Value(Json::objectValue);
    world.AnswerHttp("POST *", JsonAnswer(200, "{}"));
    AcmePost(params, false);
    ASSERT_THAT(Requests(), SizeIs(2));
    EXPECT_THAT(Requests()[0].body, HasSubstr(R"("payload":"bnVsbAo")"));
    EXPECT_THAT(Requests()[1].body, HasSubstr(R"("payload":"e30K")"));
}

// Behaviour: The body is compact JSON of payload, protected and signature, with a final line feed
TEST_F(Signed, BodyIsCompactAndEndsWithALineFeed) {
    Post(JsonAnswer(200, "{}"));
    EXPECT_THAT(OnlyRequest().body,
                MatchesRegex("\\{\"payload\":\"[A-Za-z0-9_-]*\",\"protected\":\"[A-Za-z0-9_-]*\","
                             "\"signature\":\"[A-Za-z0-9_-]*\"\\}\n"));
}

// Behaviour: The stored key signs exactly the encoded texts, joined by "."
TEST_F(Signed, StoredKeySignsExactlyTheEncodedTexts) {
    params.payload["a"] = 1;
    Post(JsonAnswer(200, "{}"));
    EXPECT_EQ(OnlyRequest().signature,
              vek_double::FakeSignature(ambrin_data.acmekey, OnlyRequest().signing_input));
    EXPECT_THAT(world.Lines({"sign"}), ElementsAre("sign: " + OnlyRequest().signing_input));
}

// Behaviour: Every request takes a nonce of its own; none is kept from an answer
TEST_F(Signed, EveryRequestTakesANewNonce) {
    AnswerNonces();
    for (int i = 0; i < 2; ++i) {
        world.AnswerHttp("POST *", JsonAnswer(200, "{}", "Replay-Nonce: from-the-answer\r\n"));
        AcmePost(params, true);
    }
    EXPECT_EQ(Requests()[0].header["nonce"].asString(), "nonce-1");
    EXPECT_EQ(Requests()[1].header["nonce"].asString(), "nonce-2");
}

// Behaviour: A resource's name is resolved in the directory; an absolute URL is used as it is
// Behaviour: A request never changes the stored payload ...
TEST_F(Signed, NameOfAResourceIsResolvedInTheDirectory) {
    params.url = "newOrder";
    AnswerNonces();
    world.AnswerHttp("POST " + kNewOrder, JsonAnswer(201, "{}"));
    AcmePost(params, false);
    EXPECT_EQ(OnlyRequest().header["url"].asString(), kNewOrder);
    EXPECT_EQ(params.url, "newOrder");
}

// Behaviour: A resource that the directory does not name is an exchange with an empty URL, which fails
TEST_F(Signed, UnknownResourceIsAnExchangeThatFails) {
    for (const std::string directory : {R"({"newNonce":"https://ca.test/new-nonce"})",
                                        R"({"newNonce":"https://ca.test/new-nonce","revoke":["x"]})"}) {
        Json::Reader().parse(directory, params.directory);
        params.url = "revoke";
        AnswerNonces();
        EXPECT_EQ(AcmePost(params, false).code, -1);
    }
    EXPECT_THAT(world.Lines({"http"}), ElementsAre("http: GET " + kNewNonce, "http: POST ",
                                                   "http: GET " + kNewNonce, "http: POST "));
    EXPECT_THAT(JobLog(), SizeIs(2));
}

// Behaviour: A failed response is returned with its body, and logged once under the request's error name
TEST_F(Signed, RefusalIsReturnedWithItsBodyAndLoggedUnderTheRequestsName) {
    params.error_name = "order_failed";
    const AcmeResponse response =
        Post(JsonAnswer(409, R"({"status":409,"detail":"exists"})", "Location: there\r\n"));
    EXPECT_EQ(response.code, 409);
    EXPECT_EQ(response.json["detail"].asString(), "exists");
    EXPECT_EQ(response.headers.at("location"), "there");
    EXPECT_THAT(JobLog(),
                ElementsAre("failed,order_failed,<p><b>Return code:</b> 409</p></br><p><b>Details:</b> "
                            "exists</p>"));
}

// Behaviour: Without an error name it is logged as acme_request_error
TEST_F(Signed, RefusalWithoutANameIsLoggedUnderTheDefaultOne) {
    Post(JsonAnswer(500, ""));
    EXPECT_THAT(
        JobLog(),
        ElementsAre("failed,acme_request_error,<p><b>Return code:</b> 500</p></br><p><b>Details:</b> </p>"));
}

// Behaviour: A good status with an error object is a failure
TEST_F(Signed, ErrorObjectWithAGoodStatusIsAFailure) {
    params.error_name = "challenge_fail";
    Post(JsonAnswer(200, R"({"status":"invalid","error":{"status":403,"detail":"wrong"}})"));
    EXPECT_THAT(JobLog(),
                ElementsAre("failed,challenge_fail,<p><b>Return code:</b> 403</p></br><p><b>Details:</b> "
                            "wrong</p>"));
}

// Behaviour: A redirection is no failure
TEST_F(Signed, RedirectionIsNoFailure) {
    EXPECT_EQ(Post(JsonAnswer(399, "")).code, 399);
    EXPECT_THAT(JobLog(), IsEmpty());
}

// Behaviour: A failed exchange gives status -1 and one http_query_error entry with the resolved URL
TEST_F(Signed, FailedExchangeIsLoggedOnceWithTheResolvedUrl) {
    params.url = "newOrder";
    params.error_name = "order_failed";
    AnswerNonces();
    world.FailHttp("POST " + kNewOrder, "ca.test: timed out");
    const AcmeResponse response = AcmePost(params, false);
    EXPECT_EQ(response.code, -1);
    EXPECT_EQ(response.body, "");
    EXPECT_THAT(JobLog(), ElementsAre("failed,http_query_error,ca.test: timed out<br>url: " + kNewOrder));
    EXPECT_THAT(Traces(), Not(testing::Contains(HasSubstr("Acme response"))));
}

// Behaviour: In the style classic a refused nonce is the request's outcome, as any other refusal
TEST_F(Signed, RefusedNonceIsNotTriedAgain) {
    Post(JsonAnswer(400, R"({"type":"urn:ietf:params:acme:error:badNonce","status":400,"detail":"no"})",
                    "Replay-Nonce: further\r\n"));
    EXPECT_EQ(OnlyRequest().header["nonce"].asString(), "nonce-1");
    EXPECT_THAT(JobLog(), SizeIs(1));
}

// Behaviour: Without a nonce the request goes out with an empty one; a refusal is not tried again
TEST_F(Signed, WithoutANonceTheRequestGoesOutAndTheAuthorityRefusesIt) {
    world.AnswerHttp("GET " + kNewNonce, {500, "", "", ""});
    world.AnswerHttp("POST *", JsonAnswer(400, R"({"status":400,"detail":"bad nonce"})"));
    EXPECT_EQ(AcmePost(params, false).code, 400);
    EXPECT_EQ(OnlyRequest().header["nonce"].asString(), "");
    EXPECT_THAT(
        JobLog(),
        ElementsAre(
            "failed,acme_request_error,<p><b>Return code:</b> 500</p></br><p><b>Details:</b> </p>",
            "failed,acme_request_error,<p><b>Return code:</b> 400</p></br><p><b>Details:</b> bad nonce</p>"));
}

// Behaviour: A key that cannot be decoded, or a signature that fails, travels to the caller before anything
//   is sent
TEST_F(Signed, BrokenKeyTravelsToTheCallerBeforeAnythingIsSent) {
    for (const std::string key : {"", "no key", "-----BEGIN RSA PRIVATE KEY-----\n"}) {
        ambrin_data.acmekey = key;
        AnswerNonces();
        EXPECT_THROW(AcmePost(params, false), vek_err::Error);
    }
    EXPECT_THAT(world.Lines({"body"}), IsEmpty());
    EXPECT_THAT(JobLog(), IsEmpty());
}

// Behaviour: The nonce is fetched before the account key is decoded
TEST_F(Signed, NonceIsFetchedBeforeTheKeyIsDecoded) {
    ambrin_data.acmekey = "no key";
    AnswerNonces();
    EXPECT_THROW(AcmePost(params, false), vek_err::Error);
    EXPECT_THAT(Story(), ElementsAre("nonce"));
}

// Behaviour: The account key is decoded once for all the requests that it signs
TEST_F(Signed, KeyIsDecodedOnceForManyRequests) {
    for (int i = 0; i < 3; ++i) Post(JsonAnswer(200, "{}"));
    EXPECT_EQ(world.decodings(), 1);
    EXPECT_EQ(world.keys_held(), 1);
}

// Behaviour: A request is signed with the key that the record holds at that moment, whatever has signed
// before
TEST_F(Signed, KeyOfTheRecordSignsWhateverHasSignedBefore) {
    for (const std::string name : {"stored", "other", "stored"}) {
        ambrin_data.acmekey = vek_double::FakePem(name);
        Post(JsonAnswer(200, "{}"));
        EXPECT_EQ(Requests().back().signature,
                  vek_double::FakeSignature(ambrin_data.acmekey, Requests().back().signing_input))
            << name;
        EXPECT_EQ(world.keys_held(), 1);
    }
}

// Behaviour: A key that cannot be decoded leaves none behind to sign with
TEST_F(Signed, BrokenKeyLeavesNoneBehind) {
    Post(JsonAnswer(200, "{}"));
    const std::string good = std::exchange(ambrin_data.acmekey, "no key");
    EXPECT_THROW(AcmePost(params, false), vek_err::Error);
    EXPECT_EQ(world.keys_held(), 0);
    EXPECT_THROW(AcmePost(params, false), vek_err::Error);
    EXPECT_THAT(Requests(), SizeIs(1));
    ambrin_data.acmekey = good;
    Post(JsonAnswer(200, "{}"));
    EXPECT_EQ(Requests().back().signature, vek_double::FakeSignature(good, Requests().back().signing_input));
}

// Behaviour: A key that cannot be decoded, or a signature ...
TEST_F(Signed, SignatureThatFailsTravelsToTheCaller) {
    AnswerNonces();
    world.FailAt("sign", 1, vek_double::Failure::kError);
    EXPECT_THROW(AcmePost(params, false), vek_err::Error);
    EXPECT_THAT(world.Lines({"body"}), IsEmpty());
}

// Behaviour: An interrupted exchange is no failed one
// Behaviour: An interruption is no std::exception, so ...
TEST_F(Signed, InterruptedExchangeIsNoFailedOne) {
    AnswerNonces();
    world.FailAt("http", 2, vek_double::Failure::kInterrupted);
    EXPECT_THROW(AcmePost(params, false), vek_proc::Interrupted);
    EXPECT_THAT(JobLog(), IsEmpty());
}

// Behaviour: A broken key header leaves neither algorithm nor key; the request goes out without them
TEST_F(Signed, BrokenKeyHeaderLeavesNeitherAlgorithmNorKey) {
    ambrin_data.kid.clear();
    for (const std::string modulus : {"", "not json", "[1]", "\"text\"", "7", "null", "{", "\xFF"}) {
        ambrin_data.modulus = modulus;
        Post(JsonAnswer(400, "{}"));
        const Json::Value header = Requests().back().header;
        EXPECT_FALSE(header.isMember("jwk") || header.isMember("alg")) << modulus;
        EXPECT_EQ(header["url"].asString(), kUrl) << modulus;
    }
    ambrin_data.modulus = std::string(100000, '[');
    EXPECT_NO_THROW(Post(JsonAnswer(400, "{}")));
}

// Behaviour: The function is traced at level 8, key id, URL, body and response at level 9
TEST_F(Signed, TraceTellsTheWholeExchange) {
    ambrin_data.kid = "K";
    Post({201, "Location: L\r\n", "{}", ""});
    EXPECT_THAT(
        LogLines(),
        ElementsAre("8 AcmeResponse AcmePost(QueryParams&, bool)", "9 kid 'K'",
                    "9 Acme request url '" + kUrl + "'", "9 Acme request body '" + OnlyRequest().body + "'",
                    "9 Acme response 'HTTP/1.1 201\r\nLocation: L\r\n\r\n{}'\nwith code '201'"));
}

// Behaviour: The function is traced at level 8, key id ...
TEST_F(Signed, EmptyKeyIdIsTracedToo) {
    ambrin_data.kid.clear();
    Post(JsonAnswer(200, "{}"));
    EXPECT_EQ(LogLines().at(1), "9 kid ''");
}

// Behaviour: The log level decides which of these lines are written
TEST_F(Signed, LogLevelDecidesWhatIsWritten) {
    world.SetLogLevel(8);
    Post(JsonAnswer(200, "{}"));
    EXPECT_THAT(LogLines(), ElementsAre("8 AcmeResponse AcmePost(QueryParams&, bool)"));
    world.SetLogLevel(7);
    world.ForgetCalls();
    Post(JsonAnswer(200, "{}"));
    EXPECT_THAT(LogLines(), IsEmpty());
}

// Behaviour: No key reaches log file or job log ...
TEST_F(Signed, PrivateKeyReachesNeitherLogNorRequest) {
    Post(JsonAnswer(500, ""));
    for (const auto& call : world.calls()) EXPECT_THAT(call.text, Not(HasSubstr("BEGIN FAKE"))) << call.kind;
    EXPECT_THAT(ambrin_data.log, Not(HasSubstr("BEGIN FAKE")));
}

}  // namespace
