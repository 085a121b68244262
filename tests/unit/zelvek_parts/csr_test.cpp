#include "zelvek/certificates/request.h"

#include <gmock/gmock.h>
#include <openssl/pem.h>

#include <functional>

#include "unit/zelvek_parts/support.h"
#include "zelvek/certificates/openssl.h"

namespace {

using parts::Failure;
using parts::FailureOf;
using testing::ElementsAre;
using testing::StartsWith;
using zelvek::CheckCsr;
using zelvek::Csr;
using zelvek::MakeCsr;
using zelvek::Parameters;
namespace openssl = zelvek::openssl;

const std::string kFast = "key_type=ec";  // where the key's kind does not matter

openssl::Bio Reader(const std::string& text) {
    return openssl::Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

/// How these are refused, by the check and when the request is made alike.
Failure Refusal(const std::vector<std::string>& names, const std::string& form) {
    const Failure checked = FailureOf([&] { CheckCsr(names, Parameters(form)); });
    const Failure made = FailureOf([&] { MakeCsr(names, Parameters(form)); });
    EXPECT_EQ(checked.type, made.type) << form;
    EXPECT_EQ(checked.text, made.text) << form;
    return made;
}

/// A request as an authority reads it.
struct Parsed {
    explicit Parsed(const Csr& csr)
        : request(PEM_read_bio_X509_REQ(Reader(csr.request).get(), nullptr, nullptr, nullptr)),
          key(PEM_read_bio_PrivateKey(Reader(csr.key).get(), nullptr, nullptr, nullptr)) {}

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        STACK_OF(X509_EXTENSION)* extensions = X509_REQ_get_extensions(request.get());
        auto* list =
            static_cast<GENERAL_NAMES*>(X509V3_get_d2i(extensions, NID_subject_alt_name, nullptr, nullptr));
        for (int i = 0; i < sk_GENERAL_NAME_num(list); ++i) {
            int type = 0;
            const auto* text = static_cast<const ASN1_STRING*>(
                GENERAL_NAME_get0_value(sk_GENERAL_NAME_value(list, i), &type));
            EXPECT_EQ(type, GEN_DNS);
            names.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                               static_cast<std::size_t>(ASN1_STRING_length(text)));
        }
        GENERAL_NAMES_free(list);
        sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
        return names;
    }

    std::string Subject() const {
        const openssl::Bio bio(BIO_new(BIO_s_mem()));
        X509_NAME_print_ex(bio.get(), X509_REQ_get_subject_name(request.get()), 0,
                           XN_FLAG_SEP_COMMA_PLUS | ASN1_STRFLGS_UTF8_CONVERT);
        char* text = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &text);
        return std::string(text, static_cast<std::size_t>(size));
    }

    openssl::Request request;
    openssl::Key key;
};

// Behaviours of: Requests and installations (sslcert.csr.edit, sslcert.csr.delete, sslcert.hardreplace)

// Behaviour: A request holds every name once in its ASCII ...
TEST(CertificateRequest, IsSignedByItsKey) {
    for (const char* form : {"", "key_type=ec"}) {
        const Csr csr = MakeCsr({"example.org"}, Parameters(form));
        const Parsed parsed(csr);
        ASSERT_TRUE(parsed.request && parsed.key);
        EXPECT_EQ(X509_REQ_verify(parsed.request.get(), parsed.key.get()), 1);
        EXPECT_EQ(EVP_PKEY_eq(X509_REQ_get0_pubkey(parsed.request.get()), parsed.key.get()), 1);
        EXPECT_THAT(csr.key, StartsWith("-----BEGIN PRIVATE KEY-----\n"));
        EXPECT_THAT(csr.request, StartsWith("-----BEGIN CERTIFICATE REQUEST-----\n"));
    }
}

// Behaviour: A request holds every name once in its ASCII ...
TEST(CertificateRequest, EachHasAKeyOfItsOwn) {
    EXPECT_NE(MakeCsr({"example.org"}, Parameters(kFast)).key,
              MakeCsr({"example.org"}, Parameters(kFast)).key);
}

// Behaviour: A request holds every name once in its ASCII ...
TEST(CertificateRequest, HoldsEachNameOnceInItsAsciiForm) {
    const Parsed parsed(MakeCsr({"bücher.example", "WWW.Example.org", "www.example.org", "*.example.org",
                                 "xn--bcher-kva.example", "a.example.org"},
                                Parameters(kFast)));
    EXPECT_THAT(parsed.Names(),
                ElementsAre("xn--bcher-kva.example", "www.example.org", "*.example.org", "a.example.org"));
    EXPECT_EQ(parsed.Subject(), "CN=xn--bcher-kva.example");
}

// Behaviour: A first name too long for a common name is left out of the subject
TEST(CertificateRequest, LongFirstNameIsNoCommonName) {
    const std::string label(30, 'a');
    const std::string fits = label + "." + label + ".ab";       // 64 characters
    const std::string too_long = label + "." + label + ".abc";  // 65
    ASSERT_EQ(fits.size(), 64u);
    EXPECT_EQ(Parsed(MakeCsr({fits, "b.example"}, Parameters(kFast))).Subject(), "CN=" + fits);
    const Parsed parsed(MakeCsr({too_long, "b.example"}, Parameters(kFast)));
    EXPECT_EQ(parsed.Subject(), "");
    EXPECT_THAT(parsed.Names(), ElementsAre(too_long, "b.example"));
}

// Behaviour: What is no name is refused
TEST(CertificateRequest, RefusesWhatIsNoName) {
    const std::string long_name = std::string(60, 'a') + "." + std::string(60, 'b') + "." +
                                  std::string(60, 'c') + "." + std::string(60, 'd') + "." +
                                  std::string(20, 'e');
    for (const std::string& name :
         {std::string(), std::string("a b.example"), std::string("a..example"),
          std::string("a.example\nDNS:b.example"), std::string("a.example,DNS:b.example"),
          std::string("a.*.example"), std::string("*"), std::string("*."), std::string("_x.example.org"),
          std::string("a\0.example", 10), std::string(64, 'a') + ".example", long_name,
          std::string("\xff\xfe.example"), std::string("a/b.example")}) {
        EXPECT_EQ(Refusal({"good.example", name}, kFast).type, "value") << name;
    }
    EXPECT_EQ(Refusal({}, kFast).type, "value");
}

// Behaviour: Key kind and size, and the subject, come from the further parameters; what does not fit is
//   refused
TEST(CertificateRequest, KeyIsOfTheKindAskedFor) {
    struct Case {
        std::string form;
        std::string name;
        int bits;
    };
    for (const Case& wanted :
         {Case{"key_type=&key_size=", "RSA", 2048}, Case{"key_type=rsa&key_size=3072", "RSA", 3072},
          Case{"key_type=ec", "EC", 256}, Case{"key_type=ec&key_curve=P-384", "EC", 384},
          Case{"key_type=ec&key_curve=P-521", "EC", 521}}) {
        const Parsed parsed(MakeCsr({"example.org"}, Parameters(wanted.form)));
        EXPECT_EQ(EVP_PKEY_is_a(parsed.key.get(), wanted.name.c_str()), 1) << wanted.form;
        EXPECT_EQ(EVP_PKEY_get_bits(parsed.key.get()), wanted.bits) << wanted.form;
    }
}

// Behaviour: Key kind and size, and the subject, come ...
TEST(CertificateRequest, RefusesOtherKeys) {
    for (const char* form :
         {"key_type=dsa", "key_type=RSA2", "key_size=1024", "key_size=2047", "key_size=8193",
          "key_size=-2048", "key_size=2048x", "key_size= 2048", "key_size=99999999999999999999",
          "key_type=ec&key_curve=P-192", "key_type=ec&key_curve=secp256k1", "key_type=ec&key_size=384",
          "key_type=ec&key_size=2048&key_curve=P-256", "key_type=rsa&key_curve=P-384", "key_curve=P-256"}) {
        const Failure failure = Refusal({"example.org"}, form);
        EXPECT_EQ(failure.type, "value") << form;
        EXPECT_THAT(failure.text, StartsWith("key_")) << form;
    }
}

// Behaviour: Key kind and size, and the subject, come ...
TEST(CertificateRequest, SubjectTakesTheFieldsGiven) {
    const Parsed parsed(
        MakeCsr({"example.org"},
                Parameters(kFast + "&func=sslcert.csr.edit&country=de&state=Bayern&locality=M%C3%BCnchen"
                                   "&organization=Example%2C+Inc.%2FCN%3Dx&unit=IT&email=a@example.org")));
    EXPECT_EQ(parsed.Subject(),
              "C=DE,ST=Bayern,L=München,O=Example, "
              "Inc./CN=x,OU=IT,CN=example.org,emailAddress=a@example.org");
}

// Behaviour: Key kind and size, and the subject, come ...
TEST(CertificateRequest, RefusesFieldsThatDoNotFit) {
    const std::string long_text(200, 'x');
    for (const std::string& field :
         {std::string("country=D"), std::string("country=DEU"), std::string("country=D1"),
          std::string("country=%C3%BC"), "state=" + long_text, "locality=" + long_text,
          "organization=" + long_text, "unit=" + long_text, "email=" + long_text,
          std::string("email=%C3%BC@example.org"), std::string("organization=%FF%FE"),
          std::string("organization=a%00b"), std::string("unit=a%0Ab"),
          "organization=" + std::string(65, 'x')}) {
        const Failure failure = Refusal({"example.org"}, "key_type=ec&" + field);
        EXPECT_EQ(failure.type, "value") << field;
        EXPECT_THAT(failure.text, StartsWith(field.substr(0, field.find('=')))) << field;
    }
}

// Behaviour: Key kind and size, and the subject, come ...
TEST(CertificateRequest, TellsWhatCanBeTaken) {
    EXPECT_EQ(Refusal({"example.org"}, "key_type=dsa").text,
              "key_type \"dsa\" cannot be taken: it is rsa or ec");
    EXPECT_EQ(Refusal({"example.org"}, "key_size=1").text,
              "key_size \"1\" cannot be taken: it is of an rsa key, a number of bits from 2048 to 8192");
    EXPECT_EQ(Refusal({"example.org"}, "country=Germany").text,
              "country \"Germany\" cannot be taken: it is a code of two letters, such as DE");
    EXPECT_EQ(Refusal({"_x.example.org"}, "").text,
              "\"_x.example.org\" is no name for a certificate: it has an underscore");
    const std::string most = "&country=de&state=" + std::string(128, 'x') +
                             "&locality=" + std::string(128, 'x') + "&organization=" + std::string(64, 'x') +
                             "&unit=" + std::string(64, 'x') + "&email=" + std::string(128, 'x');
    EXPECT_EQ(Refusal({"example.org"}, kFast + most).type, "none") << "as long as it says";
}

// Behaviour: Lengths in a request count characters, not bytes
TEST(CertificateRequest, LengthsCountCharactersNotBytes) {
    std::string umlauts;
    for (int i = 0; i < 64; ++i) umlauts += "%C3%BC";
    EXPECT_EQ(
        FailureOf([&] { MakeCsr({"example.org"}, Parameters(kFast + "&organization=" + umlauts)); }).type,
        "none");
}

// Behaviour: A request can hold a hundred names
TEST(CertificateRequest, HundredNamesFit) {
    std::vector<std::string> names;
    names.reserve(100);
    for (int i = 0; i < 100; ++i) names.push_back("n" + std::to_string(i) + ".example.org");
    EXPECT_EQ(Parsed(MakeCsr(names, Parameters(kFast))).Names(), names);
}

}  // namespace
