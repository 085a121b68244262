#include "zelvek/certificates/reload.h"

#include <gmock/gmock.h>

#include "unit/zelvek_parts/authority.h"
#include "unit/zelvek_parts/support.h"
#include "zelvek/certificates/reloader.h"
#include "zelvek/store/reloads.h"

namespace {

using parts::Content;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

class Reload : public testing::Test {
protected:
    std::string Run(const std::string& command, std::chrono::seconds limit = std::chrono::seconds(60)) const {
        return zelvek::RunReload(command, limit, installed_);
    }

    parts::TempFolder folder_;
    std::string out_ = folder_.path() / "out file";
    parts::Hierarchy pki_;
    zelvek::InstalledCertificate installed_{folder_.path(), "shop.example", "alice", pki_.leaf.KeyPem()};
};

// Behaviours of: Requests and installations (sslcert.csr.edit, sslcert.csr.delete, sslcert.hardreplace)

// Behaviour: After an installation, and only then, the reload command runs and learns what was installed
TEST_F(Reload, LearnsWhatWasInstalled) {
    installed_.name = "it's \"$HOME\" `x`";
    EXPECT_EQ(
        Run("printf '%s|%s|%s' \"$VEK_CERT_DIR\" \"$VEK_CERT_NAME\" \"$VEK_CERT_USER\" > '" + out_ + "'"),
        "");
    EXPECT_EQ(Content(out_), folder_.path().string() + "|" + installed_.name + "|alice");
    EXPECT_EQ(getenv("VEK_CERT_DIR"), nullptr);
}

// Behaviour: A reload command that fails or takes too long is told with its status and last output
TEST_F(Reload, FailureIsToldWithStatusAndLastOutput) {
    EXPECT_THAT(Run("echo first; for i in 1 2 3 4 5; do echo line $i; done; echo bad config >&2; exit 3"),
                AllOf(HasSubstr("status 3"), HasSubstr("line 5 bad config"), Not(HasSubstr("first"))));
}

// Behaviour: A reload command with a syntax error, or one that does not exist, is reported with the shell's
//   words
TEST_F(Reload, SyntaxErrorsAndMissingCommandsAreReported) {
    EXPECT_THAT(Run("if then"), HasSubstr("yntax error"));
    EXPECT_THAT(Run("/nonexistent/command"), AllOf(HasSubstr("status 127"), HasSubstr("not found")));
}

// Behaviour: A reload command that fails or takes too ...
TEST_F(Reload, TooSlowOneIsEndedWithItsChildren) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT(
        Run("echo started; (sleep 600; echo late > '" + out_ + "') & sleep 600", std::chrono::seconds(1)),
        AllOf(HasSubstr("did not end within 1 seconds"), HasSubstr("started")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// Behaviour: Output that shows the key is not repeated
TEST_F(Reload, OutputThatShowsTheKeyIsNotRepeated) {
    const std::string key = pki_.leaf.KeyPem();
    const std::string inside = key.substr(key.find('\n') + 1, 30);
    parts::Put(folder_.path() / "privkey.pem", key);
    for (const char* command :
         {"cat \"$VEK_CERT_DIR/privkey.pem\"; exit 1", "sed -n 2p \"$VEK_CERT_DIR/privkey.pem\"; exit 1",
          "sed -n '3,$p' \"$VEK_CERT_DIR/privkey.pem\"; exit 1"}) {
        EXPECT_THAT(Run(command), AllOf(HasSubstr("key material"), Not(HasSubstr(inside)))) << command;
    }
}

// Behaviour: Nor is output that shows another key
TEST_F(Reload, OutputThatShowsAnotherKeyIsNotRepeatedEither) {
    EXPECT_THAT(Run("echo '-----BEGIN EC PRIVATE KEY-----'; echo c2VjcmV0; exit 1"),
                AllOf(HasSubstr("key material"), Not(HasSubstr("c2VjcmV0"))));
}

// Behaviour: A reload command that prints without end costs no memory: the last of it is kept
TEST_F(Reload, EndlessOutputIsNotKept) {
    const std::string peak = "VmHWM:";
    const auto peak_kilobytes = [&] {
        const std::string status = Content("/proc/self/status");
        return std::stol(status.substr(status.find(peak) + peak.size()));
    };
    const long before = peak_kilobytes();
    EXPECT_THAT(Run("head -c 300000000 /dev/zero | tr '\\0' 'x'; echo; echo the end; exit 1"),
                HasSubstr("the end"));
    EXPECT_LT(peak_kilobytes() - before, 100000);
}

// Behaviour: The reload command may change while the service runs: from the next installation on it is that
// one
TEST_F(Reload, TheCommandMayChange) {
    zelvek::Store store(folder_.path() / "zelvek.db");
    zelvek::Reloader reloader(store, {});
    const auto expected = [&] {
        zelvek::Transaction transaction(store);
        return zelvek::reloads::Find(transaction, "alice", "shop.example").has_value();
    };
    reloader.Expect("alice", "shop.example", folder_.path());
    EXPECT_FALSE(expected()) << "there is no command";
    reloader.Change({.command = "echo done > '" + out_ + "'"});
    reloader.Expect("alice", "shop.example", folder_.path());
    EXPECT_TRUE(expected());
    reloader.Reload(installed_);
    EXPECT_EQ(Content(out_), "done\n");
    EXPECT_FALSE(expected());
}

}  // namespace
