// The program's encodings and key texts by published vectors, with the real tools.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "encoding/account_key.h"
#include "encoding/encoding.h"
#include "encoding/json_values.h"
#include "encoding/tool.h"
#include "integration/rfc7515_key.h"
#include "vek/crypto.h"
#include "vek/err.h"
#include "vek/str.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

constexpr char kRfcModulus[] =
    "ofgWCuLjybRlzo0tZWJjNiuSfb4p4fAkd_wWJcyQoTbji9k0l8W26mPddxHmfHQp-Vaw-4qPCJrcS2mJPMEzP1Pt0Bm4d4QlL-yRT-SF"
    "d2lZS-pCgNMsD1W_YpRPEwOWvG6b32690r2jZ47soMZo9wGzjb_7OMg0LOL-bSf63kpaSHSXndS5z5rexMdbBYUsLA9e-KXBdQOS-UTo"
    "7WTBEMa2R2CapHg665xsmtdVMTBQY4uDZlxvb3qCo5ZwKh9kG4LT6_I5IhlJH7aGhyxXFvUK-DWNmoudF8NAco9_h9iaGNj8q2ethFkM"
    "Ls91kzk2PAcDTW9gb54h4FRWyuXpoQ";

std::string TypeOfError(const std::string& command, const std::string& pem) {
    try {
        RunFilter(command, pem, "refused");
        return "none";
    } catch (const vek_err::Error& error) {
        return error.type();
    }
}

// Behaviours of: Encoding

// Behaviour: The published base64 vectors hold, without their padding
// RFC 4648 section 10 without its padding, and the texts of RFC 7515 appendices A.2 and C.
TEST(Base64UrlVectors, AreThoseOfTheRfcs) {
    EXPECT_EQ(Base64UrlEncode(""), "");
    EXPECT_EQ(Base64UrlEncode("f"), "Zg");
    EXPECT_EQ(Base64UrlEncode("fo"), "Zm8");
    EXPECT_EQ(Base64UrlEncode("foo"), "Zm9v");
    EXPECT_EQ(Base64UrlEncode("foob"), "Zm9vYg");
    EXPECT_EQ(Base64UrlEncode("fooba"), "Zm9vYmE");
    EXPECT_EQ(Base64UrlEncode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(Base64UrlEncode(R"({"alg":"RS256"})"), "eyJhbGciOiJSUzI1NiJ9");
    EXPECT_EQ(Base64UrlEncode("\x03\xEC\xFF\xE0\xC1"), "A-z_4ME");
}

// Behaviour: The published SHA-256 messages have their published digests
// FIPS 180-4: the empty message, one block, two blocks, many.
TEST(Sha256Vectors, AreThoseOfTheStandard) {
    EXPECT_EQ(GetUrlEncodedSha256(""), "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");
    EXPECT_EQ(GetUrlEncodedSha256("abc"), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
    EXPECT_EQ(GetUrlEncodedSha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "JI1qYdIGOLjlwCaTDD5gOaM85Flk_yFn9uzt1BnbBsE");
    EXPECT_EQ(
        GetUrlEncodedSha256("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklm"
                            "nopqklmnopqrlmnopqrsmnopqrstnopqrstu"),
        "z1sWp3ivg4ADbOWeewSSNwskmxHo8HpRr6xFA3r-6dE");
    EXPECT_EQ(GetUrlEncodedSha256(std::string(1'000'000, 'a')),
              "zcduXJkU-5KBocfihNc-Z_GAmkiklyAOBG05zMcRLNA");
}

// Behaviours of: Account key

// Behaviour: A thumbprint is the digest of the compact ...
TEST(ThumbprintVector, IsThatOfItsRfc) {
    // RFC 7638 section 3.1, the key's further members left out as its section 3 asks.
    const std::string jwk =
        R"({"e":"AQAB","kty":"RSA","n":"0vx7agoebGcQSuuPiLJXZptN9nndrQmbXEps2aiAFbWhM78LhWx4cbbfAAtVT86zwu1RK7aPFFxuhDR1L6tSoc_)"
        R"(BJECPebWKRXjBZCiFV4n3oknjhMstn64tZ_2W-5JsGY4Hc5n9yBXArwl93lqt7_RN5w6Cf0h4QyQ5v-65YGjQR0_FDW2QvzqY368QQMicAtaSqzs8KJZgn)"
        R"(Yb9c7d0zgdAZHzu6qMQvRL5hajrn1n91CbOpbISD08qNLyrdkt-bFTWhAI4vMQFh6WeZu0fM4lFd2NcRwr3XPksINHaQ-G_xBniIqbw0Ls1jF44-csFCur-)"
        R"(kEgU8awapJzKnqDKgw"})";
    EXPECT_EQ(GetThumbprint(jwk), "NzbLsXh8uDCcd-6MNwXF4W_7noWXFZAfHkxZsRGC9Xs");
    EXPECT_EQ(GetThumbprint(jwk + "\n"), "NzbLsXh8uDCcd-6MNwXF4W_7noWXFZAfHkxZsRGC9Xs");
}

// Behaviour: Key, header and signature of the published RS256 example are the published ones
// Behaviour: The key header is {"alg":"RS256","jwk":{"e","kty","n"}} ...
// The RFC prints key, header, payload and signature; the JSON writer's line feed is no part of its example.
TEST(SignatureVector, HeaderOfTheRfcsKeyHoldsItsNumbers) {
    const std::string header =
        R"({"alg":"RS256","jwk":{"e":"AQAB","kty":"RSA","n":")" + std::string(kRfcModulus) + "\"}}\n";
    EXPECT_EQ(GetModulusHeader(kRfcKey), header);
    EXPECT_EQ(GetModulusHeader(vek_crypto::pem_private::Encode(vek_crypto::pem_private::Decode(kRfcKey))),
              header)
        << "the same key as the framework writes it";
}

// Behaviour: Key, header and signature of the published ...
TEST(SignatureVector, SignatureOfTheRfcsTextsIsTheRfcs) {
    const std::string payload =
        "{\"iss\":\"joe\",\r\n \"exp\":1300819380,\r\n \"http://example.com/is_root\":true}";
    const std::string input = Base64UrlEncode(R"({"alg":"RS256"})") + "." + Base64UrlEncode(payload);
    EXPECT_EQ(Base64UrlEncode(vek_crypto::sign::Calculate(vek_crypto::pem_private::Decode(kRfcKey), input)),
              "cC4hiUPoj9Eetdgtv3hF80EGrhuB__dzERat0XF9g2VtQgr9PJbu3XOiZj5RZmh7AAuHIm4Bh-0Qc_lF5YKt_"
              "O8W2Fp5jujGbds9uJdb"
              "F9CUAr7t1dnZcAcQjbKBYNX4BAynRFdiuB--f_"
              "nZLgrnbyTyWzO75vRK5h6xBArLIARNPvkSjtQBMHlb1L07Qe7K0GarZRmB_eSN9383"
              "LcOLn6_dO--xi12jzDwusC-"
              "eOkHWEsqtFZESc6BfI7noOPqvhJ1phCnvWh6IeYI2w9QOYEUipUTI8np6LbgGY9Fs98rqVt5AXLIhWkWy"
              "wlVmtVrBp0igcN_IoypGlUPQGe77Rw");
}

// Behaviour: A new account key is a fresh RSA key of 4096 ...
// Behaviour: A 4096-bit key has an "n" of 683 characters ...
TEST(NewAccountKey, HasAModulusOf512BytesInItsHeader) {
    const std::string pem = GenerateAcmeKey();
    EXPECT_THAT(pem, StartsWith("-----BEGIN PRIVATE KEY-----\n"));
    const Json::Value header = ParseAny(GetModulusHeader(pem));
    EXPECT_EQ(header["jwk"]["n"].asString().size(), 683U);
    EXPECT_EQ(header["jwk"]["e"].asString(), "AQAB");
    EXPECT_EQ(GetUrlEncodedSha256(pem).size(), 43U);
}

// Behaviour: A tool that is not there is an error with ...
// Behaviour: A key that the tool refuses is an error "ssl_generate" ...
TEST(RealTools, RefuseWhatTheyCannotRead) {
    for (const std::string pem :
         {"", "no key", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"}) {
        EXPECT_THROW(GetModulusHeader(pem), vek_err::Error) << pem;
        EXPECT_EQ(TypeOfError("openssl req -outform DER", pem), "refused") << pem;
    }
    EXPECT_EQ(TypeOfError("no-such-tool-here 2>/dev/null", ""), "refused");
}

// Behaviour: An encrypted key is refused and its pass phrase never asked for
// Behaviour: Every tool is fed, read and unable to ask ...
// The tool would ask for the pass phrase at the terminal, and the run would wait for ever.
TEST(RealTools, AskNobodyForAPassPhrase) {
    const std::string encrypted =
        RunFilter("openssl rsa -aes128 -passout pass:secret 2>/dev/null", kRfcKey, "refused");
    ASSERT_THAT(encrypted, HasSubstr("ENCRYPTED"));
    try {
        GetModulusHeader(encrypted);
        FAIL() << "read without its pass phrase";
    } catch (const vek_err::Error& error) {
        EXPECT_EQ(error.type(), "ssl_generate");
        EXPECT_THAT(error.what(), Not(HasSubstr("privateExponent")));
    }
}

// Behaviour: The DER form is one run of "openssl req -outform ...
TEST(RealTools, DerFormOfARequestIsItsTextsBytes) {
    const std::string request =
        RunFilter("openssl req -new -key /dev/stdin -subj /CN=shop.example", kRfcKey, "refused");
    std::string text = request;
    str::GetWord(text, '\n');
    std::string base64 = str::GetWord(text, "-----END");
    str::inpl::Replace(base64, "\n", "");
    EXPECT_EQ(str::base64::Encode(RunFilter("openssl req -outform DER", request, "refused")), base64);
}

}  // namespace
