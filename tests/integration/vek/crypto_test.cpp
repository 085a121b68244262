// Keys and signatures of the real library.
#include "vek/crypto.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <functional>

#include "integration/rfc7515_key.h"
#include "vek/err.h"
#include "vek/str.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;
using vek_crypto::pem_private::Decode;
using vek_crypto::pem_private::Encode;
using vek_crypto::sign::Calculate;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

constexpr char kRfcInput[] =
    "eyJhbGciOiJSUzI1NiJ9."
    "eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFtcGxlLmNvbS9pc19yb290Ijp0cnVl"
    "fQ";

constexpr char kRfcSignature[] =
    "cC4hiUPoj9Eetdgtv3hF80EGrhuB__dzERat0XF9g2VtQgr9PJbu3XOiZj5RZmh7AAuHIm4Bh-0Qc_lF5YKt_"
    "O8W2Fp5jujGbds9uJdbF9CUAr7t"
    "1dnZcAcQjbKBYNX4BAynRFdiuB--f_nZLgrnbyTyWzO75vRK5h6xBArLIARNPvkSjtQBMHlb1L07Qe7K0GarZRmB_eSN9383LcOLn6_"
    "dO--xi12j"
    "zDwusC-eOkHWEsqtFZESc6BfI7noOPqvhJ1phCnvWh6IeYI2w9QOYEUipUTI8np6LbgGY9Fs98rqVt5AXLIhWkWywlVmtVrBp0igcN_"
    "IoypGlUPQ"
    "Ge77Rw";

std::string Base64Url(const std::string& bytes) {
    return str::Replace(str::base64::Encode(bytes), {{"+", "-"}, {"/", "_"}, {"=", ""}});
}

std::string Written(const std::function<void(BIO*)>& write) {
    const std::unique_ptr<BIO, decltype(&BIO_free_all)> out(BIO_new(BIO_s_mem()), &BIO_free_all);
    write(out.get());
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return {data, static_cast<std::size_t>(size)};
}

void ExpectRefused(const std::string& pem) {
    try {
        Decode(pem);
        ADD_FAILURE() << pem;
    } catch (const vek_err::Error& e) {
        EXPECT_EQ(e.type(), "decode");
        EXPECT_THAT(e.what(), StartsWith("crypto: decode: "));
        EXPECT_LT(std::string(e.what()).size(), 80U) << "no room for key material";
    }
    EXPECT_EQ(ERR_peek_error(), 0U) << "the library's errors are for whoever comes next";
}

// Behaviours of: Keys and signatures

// Behaviour: A signature is RSASSA-PKCS1-v1_5 with SHA-256, as long as the modulus
TEST(Signature, IsTheOneOfItsRfc) {
    EXPECT_EQ(Base64Url(Calculate(Decode(kRfcKey), kRfcInput)), kRfcSignature);
}

// Behaviour: A key is written as PKCS #8 and is the same key when it is read again
TEST(Signature, IsTheSameFromTheKeyThatWasWrittenAgain) {
    const std::string pem = Encode(Decode(kRfcKey));
    EXPECT_THAT(pem, StartsWith("-----BEGIN PRIVATE KEY-----\n"));
    EXPECT_EQ(Base64Url(Calculate(Decode(pem), kRfcInput)), kRfcSignature);
}

// Behaviour: No error holds key material, and none stays ...
TEST(Signature, LeavesNoErrorsBehind) {
    Calculate(Decode(kRfcKey), "data");
    EXPECT_EQ(ERR_peek_error(), 0U);
}

// Behaviour: A new key has the size asked for and is another each time; too few bits are refused
TEST(PrivateKey, HasTheSizeThatWasAskedFor) {
    for (const unsigned long bits : {2048UL, 3072UL}) {
        EXPECT_EQ(Calculate(vek_crypto::RsaPrivateKey(bits), "data").size(), bits / 8);
    }
}

// Behaviour: A key that has been moved signs as before
TEST(PrivateKey, MayBeMoved) {
    vek_crypto::RsaPrivateKey key = Decode(kRfcKey);
    const vek_crypto::RsaPrivateKey moved = std::move(key);
    EXPECT_EQ(Base64Url(Calculate(moved, kRfcInput)), kRfcSignature);
}

// Behaviour: A new key has the size asked for and is another ...
TEST(PrivateKey, IsNotMadeOfTooFewBits) {
    for (const unsigned long bits : {0UL, 1UL, 100UL}) {
        try {
            const vek_crypto::RsaPrivateKey key(bits);
            FAIL() << bits;
        } catch (const vek_err::Error& e) {
            EXPECT_EQ(e.type(), "generate");
        }
        EXPECT_EQ(ERR_peek_error(), 0U);
    }
}

// Behaviour: A key is found among other text
TEST(PrivateKey, IsFoundAmongOtherText) {
    EXPECT_NO_THROW(Decode("text\n" + std::string(kRfcKey) + "text\n"));
}

// Behaviour: No error holds key material, and none stays in the library's queue
// Behaviour: A text that is no RSA key is refused as "decode" ...
TEST(PrivateKey, IsNotReadFromOtherTexts) {
    const std::string key = kRfcKey;
    ExpectRefused("");
    ExpectRefused("text");
    ExpectRefused(std::string(1000, '\0'));
    ExpectRefused(key.substr(0, key.size() / 2));
    ExpectRefused(str::Replace(key, "MII", "MIJ"));
    ExpectRefused(str::Replace(key, "RSA PRIVATE KEY", "CERTIFICATE"));
}

// Behaviour: A text that is no RSA key is refused as "decode" ...
TEST(PrivateKey, IsNoPublicKey) {
    const std::string pem = Encode(Decode(kRfcKey));
    const std::unique_ptr<BIO, decltype(&BIO_free_all)> in(BIO_new_mem_buf(pem.data(), -1), &BIO_free_all);
    const Key key(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    ExpectRefused(Written([&key](BIO* out) { PEM_write_bio_PUBKEY(out, key.get()); }));
}

// Behaviour: A text that is no RSA key is refused as "decode" ...
TEST(PrivateKey, IsAnRsaKey) {
    const Key curve(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    ExpectRefused(Written([&curve](BIO* out) {
        PEM_write_bio_PrivateKey(out, curve.get(), nullptr, nullptr, 0, nullptr, nullptr);
    }));
}

// Behaviour: An encrypted key is refused and never asked for
// With OpenSSL's own callback the terminal would be asked, and the test would hang.
TEST(PrivateKey, IsNotReadWhereItIsEncrypted) {
    const Key key(EVP_RSA_gen(2048), &EVP_PKEY_free);
    char password[] = "secret";
    const std::string pkcs8 = Written([&](BIO* out) {
        PEM_write_bio_PKCS8PrivateKey(out, key.get(), EVP_aes_256_cbc(), password, 6, nullptr, nullptr);
    });
    const std::string traditional = Written([&](BIO* out) {
        PEM_write_bio_PrivateKey_traditional(out, key.get(), EVP_aes_256_cbc(),
                                             reinterpret_cast<unsigned char*>(password), 6, nullptr, nullptr);
    });
    EXPECT_THAT(pkcs8, HasSubstr("BEGIN ENCRYPTED PRIVATE KEY"));
    EXPECT_THAT(traditional, HasSubstr("Proc-Type: 4,ENCRYPTED"));
    ExpectRefused(pkcs8);
    ExpectRefused(traditional);
}

}  // namespace
