#include "zelvek/certificates/chain.h"

#include <gmock/gmock.h>
#include <openssl/pem.h>

#include <algorithm>

#include "unit/zelvek_parts/authority.h"
#include "unit/zelvek_parts/support.h"
#include "zelvek/certificates/pem.h"

namespace {

using parts::Failure;
using parts::FailureOf;
using parts::Hierarchy;
using parts::Identity;
using parts::Issue;
using parts::KeyKind;
using parts::Role;
using testing::HasSubstr;
using zelvek::CertificateChain;
using zelvek::SortChain;

class Chains : public testing::TestWithParam<KeyKind> {};

// Behaviours of: Requests and installations (sslcert.csr.edit, sslcert.csr.delete, sslcert.hardreplace)

// Behaviour: Leaf and chain are found in whatever order, and on whichever side, they stand
TEST_P(Chains, AreSortedFromEveryOrder) {
    const Hierarchy pki(GetParam());
    std::vector<std::string> order{pki.leaf.Pem(), pki.intermediate.Pem(), pki.root.Pem()};
    std::sort(order.begin(), order.end());
    do {
        const CertificateChain chain = SortChain(order[0] + order[1] + order[2], pki.leaf.KeyPem());
        EXPECT_EQ(chain.leaf, pki.leaf.Pem());
        EXPECT_EQ(chain.others, pki.intermediate.Pem() + pki.root.Pem());
        EXPECT_EQ(chain.key, pki.leaf.KeyPem());
    } while (std::next_permutation(order.begin(), order.end()));
}

INSTANTIATE_TEST_SUITE_P(BothKinds, Chains, testing::Values(KeyKind::kRsa, KeyKind::kEc));

// Behaviour: Leaf and chain are found in whatever order ...
TEST(Chain, DuplicatesAreDropped) {
    const Hierarchy pki;
    const std::string all = pki.intermediate.Pem() + pki.leaf.Pem();
    const CertificateChain chain = SortChain(all + all, pki.leaf.KeyPem());
    EXPECT_EQ(chain.leaf, pki.leaf.Pem());
    EXPECT_EQ(chain.others, pki.intermediate.Pem());
}

// Behaviour: Leaf and chain are found in whatever order ...
TEST(Chain, MayBeMissing) {
    const Hierarchy pki;
    EXPECT_EQ(SortChain(pki.leaf.Pem(), pki.leaf.KeyPem()).others, "");
    const Identity alone = Issue("alone.example", Role::kServer, KeyKind::kEc, nullptr);
    EXPECT_EQ(SortChain(alone.Pem(), alone.KeyPem()).leaf, alone.Pem());
}

// Behaviour: Leaf and chain are found in whatever order ...
TEST(Chain, KeepsEveryFormOfACrossSignedAuthority) {
    const Hierarchy pki;
    const Identity older = Issue("Older Root", Role::kAuthority, KeyKind::kEc, nullptr);
    const std::string cross = zelvek::openssl::Pem(parts::CrossSign(pki.root, older));
    for (const std::string& text :
         {cross + pki.root.Pem() + older.Pem(), older.Pem() + pki.root.Pem() + cross}) {
        const CertificateChain chain =
            SortChain(text + pki.leaf.Pem() + pki.intermediate.Pem(), pki.leaf.KeyPem());
        EXPECT_EQ(chain.leaf, pki.leaf.Pem());
        EXPECT_EQ(chain.others.find(pki.intermediate.Pem()), 0u);
        for (const std::string& above : {cross, pki.root.Pem(), older.Pem()})
            EXPECT_THAT(chain.others, HasSubstr(above));
        EXPECT_LT(chain.others.find(cross), chain.others.find(older.Pem()));
    }
}

// Behaviour: Strangers, namesakes, gaps, floods and texts that are no certificates are refused
TEST(Chain, ForeignCertificateIsRefusedByName) {
    const Hierarchy pki;
    const Identity stranger = Issue("Stranger CA", Role::kAuthority, KeyKind::kEc, nullptr);
    const Failure failure = FailureOf(
        [&] { SortChain(pki.leaf.Pem() + pki.intermediate.Pem() + stranger.Pem(), pki.leaf.KeyPem()); });
    EXPECT_EQ(failure.type, "badchain");
    EXPECT_THAT(failure.text, HasSubstr("Stranger CA"));
}

// Behaviour: Strangers, namesakes, gaps, floods and texts ...
// Same name, other key: what counts is the signature.
TEST(Chain, NamesakeOfTheIssuerIsRefused) {
    const Hierarchy pki;
    const Hierarchy other;
    const Failure failure =
        FailureOf([&] { SortChain(pki.leaf.Pem() + other.intermediate.Pem(), pki.leaf.KeyPem()); });
    EXPECT_EQ(failure.type, "badchain");
}

// Behaviour: Strangers, namesakes, gaps, floods and texts ...
TEST(Chain, GapBelowTheRootIsRefused) {
    const Hierarchy pki;
    EXPECT_EQ(FailureOf([&] { SortChain(pki.leaf.Pem() + pki.root.Pem(), pki.leaf.KeyPem()); }).type,
              "badchain");
}

// Behaviour: Strangers, namesakes, gaps, floods and texts ...
TEST(Chain, TextsThatAreNoCertificatesAreRefused) {
    const Hierarchy pki;
    const std::string leaf = pki.leaf.Pem();
    const std::string cut = leaf.substr(0, leaf.size() / 2);
    const std::string other_thing = "-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----\n";
    for (const std::string& text :
         {std::string(), std::string("\n\n"), cut, leaf + cut, "subject=x\n" + leaf, leaf + pki.leaf.KeyPem(),
          leaf + other_thing, std::string("{\"type\":\"urn:ietf:params:acme:error:malformed\"}")}) {
        EXPECT_EQ(FailureOf([&] { SortChain(text, pki.leaf.KeyPem()); }).type, "badchain") << text;
    }
}

// Behaviour: Strangers, namesakes, gaps, floods and texts ...
TEST(Chain, BytesAfterTheCertificateInItsBlockAreRefused) {
    const Hierarchy pki;
    std::string der = zelvek::ReadPem(pki.leaf.Pem())->front().der + "tail";
    std::string base64(der.size() * 2, '\0');
    base64.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                                                           reinterpret_cast<const unsigned char*>(der.data()),
                                                           static_cast<int>(der.size()))));
    const std::string text = "-----BEGIN CERTIFICATE-----\n" + base64 + "\n-----END CERTIFICATE-----\n";
    EXPECT_EQ(FailureOf([&] { SortChain(text, pki.leaf.KeyPem()); }).type, "badchain");
}

// Behaviour: Strangers, namesakes, gaps, floods and texts ...
TEST(Chain, FloodOfCertificatesIsRefused) {
    const Hierarchy pki;
    std::string flood;
    for (int i = 0; i < 1000; ++i) flood += pki.intermediate.Pem();
    EXPECT_EQ(FailureOf([&] { SortChain(pki.leaf.Pem() + flood, pki.leaf.KeyPem()); }).type, "badchain");
}

// Behaviour: Key, certificate and chain that do not belong ...
TEST(ChainKey, OfAnotherCertificateIsRefused) {
    const Hierarchy pki;
    const Identity other = Issue("shop.example", Role::kServer, KeyKind::kEc, &pki.intermediate);
    const Failure failure =
        FailureOf([&] { SortChain(pki.leaf.Pem() + pki.intermediate.Pem(), other.KeyPem()); });
    EXPECT_EQ(failure.type, "badkey");
    EXPECT_THAT(failure.text, HasSubstr("do not belong together"));
}

// Behaviour: A key is exactly one readable block; an encrypted one is refused and never asked for; no error
//   holds part of it
TEST(ChainKey, MustBeExactlyOneReadableBlock) {
    const Hierarchy pki;
    const std::string key = pki.leaf.KeyPem();
    const std::string broken = "-----BEGIN PRIVATE KEY-----\nMAA=\n-----END PRIVATE KEY-----\n";
    for (const std::string& text : {std::string(), std::string("\n"), key + key, "x" + key, key + "x", broken,
                                    key.substr(0, key.size() / 2), pki.leaf.Pem(), key + pki.leaf.Pem()}) {
        EXPECT_EQ(FailureOf([&] { SortChain(pki.leaf.Pem(), text); }).type, "badkey") << text;
    }
}

std::string WriteKey(const std::function<int(BIO*)>& write) {
    const zelvek::openssl::Bio bio(BIO_new(BIO_s_mem()));
    EXPECT_EQ(write(bio.get()), 1);
    char* text = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &text);
    return std::string(text, static_cast<std::size_t>(size));
}

// Behaviour: A key is exactly one readable block; an encrypted ...
TEST(ChainKey, OlderFormsAreReadAndWrittenAsPkcs8) {
    for (const KeyKind kind : {KeyKind::kRsa, KeyKind::kEc}) {
        const Identity server = Issue("shop.example", Role::kServer, kind, nullptr);
        const std::string traditional = WriteKey([&](BIO* bio) {
            return PEM_write_bio_PrivateKey_traditional(bio, server.key.get(), nullptr, nullptr, 0, nullptr,
                                                        nullptr);
        });
        ASSERT_NE(traditional, server.KeyPem());
        EXPECT_EQ(SortChain(server.Pem(), traditional).key, server.KeyPem());
    }
}

// Behaviour: A key is exactly one readable block; an encrypted ...
TEST(ChainKey, EncryptedOneIsRefusedAndNeverAskedFor) {
    const Identity server = Issue("shop.example", Role::kServer, KeyKind::kRsa, nullptr);
    char secret[] = "secret";
    const std::string pkcs8 = WriteKey([&](BIO* bio) {
        return PEM_write_bio_PKCS8PrivateKey(bio, server.key.get(), EVP_aes_128_cbc(), secret, 6, nullptr,
                                             nullptr);
    });
    const std::string traditional = WriteKey([&](BIO* bio) {
        return PEM_write_bio_PrivateKey_traditional(bio, server.key.get(), EVP_aes_128_cbc(),
                                                    reinterpret_cast<unsigned char*>(secret), 6, nullptr,
                                                    nullptr);
    });
    std::string mislabelled = pkcs8;
    for (std::size_t at = mislabelled.find("ENCRYPTED "); at != std::string::npos;
         at = mislabelled.find("ENCRYPTED ")) {
        mislabelled.erase(at, 10);
    }
    for (const std::string& text : {pkcs8, traditional, mislabelled}) {
        EXPECT_EQ(FailureOf([&] { SortChain(server.Pem(), text); }).type, "badkey") << text;
    }
}

// Behaviour: A key is exactly one readable block; an encrypted ...
TEST(ChainKey, NoErrorTextHoldsPartOfIt) {
    const Hierarchy pki;
    const Identity other = Issue("shop.example", Role::kServer, KeyKind::kEc, nullptr);
    const std::string key = other.KeyPem();
    const std::string inside = key.substr(key.find('\n') + 1, 20);
    for (const std::string& text : {key, key + key, key.substr(0, 100), "x" + key}) {
        EXPECT_THAT(FailureOf([&] { SortChain(pki.leaf.Pem(), text); }).text,
                    testing::Not(HasSubstr(inside)));
    }
}

}  // namespace
