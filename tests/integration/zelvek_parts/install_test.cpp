#include "zelvek/certificates/install.h"

#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "unit/zelvek_parts/authority.h"
#include "unit/zelvek_parts/support.h"

namespace {

namespace fs = std::filesystem;
using parts::Content;
using parts::Entries;
using parts::Failure;
using parts::FailureOf;
using parts::Hierarchy;
using parts::Mode;
using parts::Put;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::SizeIs;
using zelvek::install::Install;
using zelvek::install::Request;
using zelvek::install::Settings;

class Installation : public testing::Test {
protected:
    Request RequestFor(const Hierarchy& pki) const {
        return {"alice", "shop.example", pki.intermediate.Pem() + pki.leaf.Pem(), pki.leaf.KeyPem()};
    }

    Failure Try(const Request& request) const {
        return FailureOf([&] { Install(settings_, request); });
    }

    void ExpectInstalled(const Hierarchy& pki) const {
        EXPECT_EQ(Content(place_ / "fullchain.pem"), pki.leaf.Pem() + pki.intermediate.Pem());
        EXPECT_EQ(Content(place_ / "cert.pem"), pki.leaf.Pem());
        EXPECT_EQ(Content(place_ / "chain.pem"), pki.intermediate.Pem());
        EXPECT_EQ(Content(place_ / "privkey.pem"), pki.leaf.KeyPem());
    }

    parts::TempFolder folder_;
    Settings settings_{folder_.path() / "certs", "", std::chrono::seconds(60)};
    fs::path user_ = folder_.path() / "certs" / "alice";
    fs::path place_ = user_ / "shop.example";
    Hierarchy pki_;
};

// Behaviours of: Requests and installations (sslcert.csr.edit, sslcert.csr.delete, sslcert.hardreplace)

// Behaviour: A certificate is installed as four files behind one link, so that readers always find matching
//   ones
TEST_F(Installation, PutsFourFilesBehindALink) {
    Install(settings_, RequestFor(pki_));
    ExpectInstalled(pki_);
    ASSERT_TRUE(fs::is_symlink(place_));
    EXPECT_TRUE(fs::read_symlink(place_).is_relative());
    EXPECT_THAT(Entries(place_), ElementsAre("cert.pem", "chain.pem", "fullchain.pem", "privkey.pem"));
}

// Behaviour: The private key is readable by its owner alone, whatever the umask
TEST_F(Installation, ModesDoNotDependOnTheUmask) {
    for (const mode_t mask : {0, 022, 0777}) {
        const mode_t before = umask(mask);
        const Failure failure = Try(RequestFor(pki_));
        umask(before);
        ASSERT_EQ(failure.type, "none") << failure.text;
        EXPECT_EQ(Mode(place_ / "privkey.pem"), 0600u);
        EXPECT_EQ(Mode(place_ / "fullchain.pem"), 0644u);
        EXPECT_EQ(Mode(user_), 0755u);
        EXPECT_EQ(Mode(user_ / fs::read_symlink(place_)), 0755u);
    }
}

// Behaviour: A tree of installations can be moved as a whole: its links are relative
TEST_F(Installation, TreeCanBeMoved) {
    Install(settings_, RequestFor(pki_));
    fs::rename(folder_.path() / "certs", folder_.path() / "moved");
    EXPECT_EQ(Content(folder_.path() / "moved" / "alice" / "shop.example" / "cert.pem"), pki_.leaf.Pem());
}

// Behaviour: The previous installation is kept, older ones are removed
TEST_F(Installation, KeepsThePreviousFolderAndRemovesOlderOnes) {
    Install(settings_, RequestFor(pki_));
    const fs::path first = fs::read_symlink(place_);
    Install(settings_, RequestFor(Hierarchy()));
    const fs::path second = fs::read_symlink(place_);
    EXPECT_EQ(Content(user_ / first / "cert.pem"), pki_.leaf.Pem());
    const Hierarchy newest;
    Install(settings_, RequestFor(newest));
    ExpectInstalled(newest);
    EXPECT_FALSE(fs::exists(user_ / first));
    EXPECT_TRUE(fs::exists(user_ / second));
    EXPECT_THAT(Entries(user_), SizeIs(3));
}

// Behaviour: A full disk or a killed run leaves the old ...
TEST_F(Installation, RemovesWhatAKilledRunLeftOfTheSameNameOnly) {
    fs::create_directories(user_ / ".shop.example.0123abcd");
    Put(user_ / ".shop.example.0123abcd" / "privkey.pem", "half a k");
    fs::create_symlink(".shop.example.0123abcd", user_ / ".shop.example.0123abcd.link");
    const std::vector<std::string> others{".other.example.0123abcd", ".shop.example.0123abcg",
                                          ".shop.example.www.0123abcd", ".shop.example.0123abcd.linked",
                                          "notes"};
    for (const std::string& other : others) fs::create_directory(user_ / other);
    Install(settings_, RequestFor(pki_));
    EXPECT_FALSE(fs::exists(user_ / ".shop.example.0123abcd"));
    EXPECT_FALSE(fs::is_symlink(user_ / ".shop.example.0123abcd.link"));
    for (const std::string& other : others) EXPECT_TRUE(fs::exists(user_ / other)) << other;
    ExpectInstalled(pki_);
}

// Behaviour: Names that cannot be folders are refused ...
TEST_F(Installation, LeftoversThatAreLinksAreNotFollowed) {
    fs::create_directories(user_);
    fs::create_directory(folder_.path() / "victim");
    Put(folder_.path() / "victim" / "file", "kept");
    fs::create_symlink(folder_.path() / "victim", user_ / ".shop.example.0123abcd");
    Install(settings_, RequestFor(pki_));
    EXPECT_FALSE(fs::is_symlink(user_ / ".shop.example.0123abcd"));
    EXPECT_EQ(Content(folder_.path() / "victim" / "file"), "kept");
}

// Behaviour: A certificate is installed as four files ...
TEST_F(Installation, ReadersAlwaysFindMatchingFiles) {
    const Hierarchy other;
    const std::map<std::string, std::string> keys{{pki_.leaf.Pem(), pki_.leaf.KeyPem()},
                                                  {other.leaf.Pem(), other.leaf.KeyPem()}};
    Install(settings_, RequestFor(pki_));
    std::atomic<bool> done{false};
    std::thread installer([&] {
        for (int i = 0; i < 30; ++i) Install(settings_, RequestFor(i % 2 == 0 ? other : pki_));
        done = true;
    });
    int wrong = 0;
    int seen = 0;
    while (!done) {
        // As a server does that resolves the link once. The folder may only be gone when two more came
        // meanwhile.
        std::error_code missing;
        const fs::path folder = user_ / fs::read_symlink(place_, missing);
        if (missing) ++wrong;
        const std::string certificate = Content(folder / "cert.pem");
        const std::string key = Content(folder / "privkey.pem");
        if (certificate == "(unreadable)" || key == "(unreadable)") continue;
        const auto expected = keys.find(certificate);
        if (expected == keys.end() || expected->second != key) ++wrong;
        ++seen;
    }
    installer.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(seen, 0);
}

// Behaviour: A certificate is installed as four files ...
TEST_F(Installation, SeveralAtOnceLeaveOneWholeInstallation) {
    std::vector<std::thread> installers(4);
    std::atomic<int> failures{0};
    for (std::thread& installer : installers) {
        installer = std::thread([&] {
            for (int round = 0; round < 5; ++round) failures += Try(RequestFor(pki_)).type != "none" ? 1 : 0;
        });
    }
    for (std::thread& installer : installers) installer.join();
    EXPECT_EQ(failures, 0);
    ExpectInstalled(pki_);
    EXPECT_THAT(Entries(user_), SizeIs(3));
}

// Behaviour: Key, certificate and chain that do not belong ...
TEST_F(Installation, WrongKeyOrChainChangesNothing) {
    Install(settings_, RequestFor(pki_));
    const std::vector<std::string> before = Entries(user_);
    const Hierarchy other;

    Request wrong_key = RequestFor(pki_);
    wrong_key.key = other.leaf.KeyPem();
    const Failure failure = Try(wrong_key);
    EXPECT_EQ(failure.type, "badkey");
    EXPECT_THAT(
        failure.text,
        testing::StrEq(
            "installing the certificate of shop.example: key and certificate do not belong together"));

    Request foreign = RequestFor(pki_);
    foreign.certificates += other.root.Pem();
    EXPECT_EQ(Try(foreign).type, "badchain");
    ExpectInstalled(pki_);
    EXPECT_EQ(Entries(user_), before);
}

// Behaviour: Names that cannot be folders are refused; folders bear the ASCII form; links are not followed
TEST_F(Installation, NamesThatCannotBeFoldersAreRefused) {
    for (const std::string& name :
         {std::string(), std::string("."), std::string(".."), std::string(".hidden"), std::string("a/b"),
          std::string("../a"), std::string("a\0b", 3), std::string("a\nb"), std::string("\xff\xfe"),
          std::string(231, 'a')}) {
        Request request = RequestFor(pki_);
        request.certname = name;
        EXPECT_EQ(Try(request).type, "value") << name;
        if (name == "\xff\xfe") continue;  // a file system takes any bytes, a domain name does not
        request = RequestFor(pki_);
        request.user = name;
        EXPECT_EQ(Try(request).type, "value") << name;
    }
    EXPECT_FALSE(fs::exists(settings_.directory));
}

// Behaviour: Names that cannot be folders are refused ...
TEST_F(Installation, FoldersAreNamedByTheAsciiForm) {
    Request request = RequestFor(pki_);
    request.certname = "bücher.example";
    Install(settings_, request);
    EXPECT_EQ(Content(user_ / "xn--bcher-kva.example" / "cert.pem"), pki_.leaf.Pem());
    request.certname = "*.shop.example";
    Install(settings_, request);
    EXPECT_EQ(Content(user_ / "_wildcard.shop.example" / "cert.pem"), pki_.leaf.Pem());
    request.certname = "My shop (2); $(rm)";
    Install(settings_, request);
    EXPECT_EQ(Content(user_ / "My shop (2); $(rm)" / "cert.pem"), pki_.leaf.Pem());
}

// Behaviour: A place that no folder can have is an error "io" with path and reason
TEST_F(Installation, PlaceBelowAFileIsAnErrorWithPathAndReason) {
    Put(folder_.path() / "file", "");
    settings_.directory = folder_.path() / "file" / "certs";
    const Failure failure = Try(RequestFor(pki_));
    EXPECT_EQ(failure.type, "io");
    EXPECT_THAT(failure.text, AllOf(HasSubstr("file/certs"), HasSubstr("Not a directory")));
}

// Behaviour: A folder or file that somebody has put in the installation's place is kept, and the installation
//   fails
TEST_F(Installation, WhatIsNoLinkIsNotReplaced) {
    fs::create_directories(place_);
    Put(place_ / "by-hand.pem", "kept");
    EXPECT_EQ(Try(RequestFor(pki_)).type, "io");
    EXPECT_EQ(Content(place_ / "by-hand.pem"), "kept");
    EXPECT_THAT(Entries(user_), ElementsAre("shop.example"));

    fs::remove_all(place_);
    Put(place_, "kept");
    EXPECT_EQ(Try(RequestFor(pki_)).type, "io");
    EXPECT_EQ(Content(place_), "kept");
}

// Behaviour: Names that cannot be folders are refused ...
TEST_F(Installation, UserFolderThatIsALinkIsNotFollowed) {
    fs::create_directories(folder_.path() / "certs");
    fs::create_directory(folder_.path() / "victim");
    fs::create_symlink(folder_.path() / "victim", user_);
    EXPECT_EQ(Try(RequestFor(pki_)).type, "io");
    EXPECT_THAT(Entries(folder_.path() / "victim"), SizeIs(0));
}

// Behaviour: A full disk or a killed run leaves the old installation whole
// The key fits, the chain does not: the failure comes when the staging folder is half filled.
TEST_F(Installation, FullDiskLeavesTheOldInstallationAndNoStaging) {
    Install(settings_, RequestFor(pki_));
    const std::vector<std::string> before = Entries(user_);
    Request request = RequestFor(Hierarchy());

    rlimit unlimited{};
    getrlimit(RLIMIT_FSIZE, &unlimited);
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{request.key.size() + 10, unlimited.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
    const Failure failure = Try(request);
    setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, handler);

    EXPECT_EQ(failure.type, "io");
    EXPECT_THAT(failure.text, AllOf(HasSubstr("cert.pem"), HasSubstr("too large")));
    ExpectInstalled(pki_);
    EXPECT_EQ(Entries(user_), before);
}

class Reload : public Installation {
protected:
    std::string out_ = folder_.path() / "out file";
};

// Behaviour: After an installation, and only then, the reload command runs and learns what was installed
TEST_F(Reload, LearnsWhatWasInstalled) {
    settings_.reload_command =
        "printf '%s|%s|%s' \"$VEK_CERT_DIR\" \"$VEK_CERT_NAME\" \"$VEK_CERT_USER\" > '" + out_ +
        "' && test -s \"$VEK_CERT_DIR/fullchain.pem\"";
    Request request = RequestFor(pki_);
    request.certname = "it's \"$HOME\" `x`";
    Install(settings_, request);
    EXPECT_EQ(Content(out_), (user_ / request.certname).string() + "|" + request.certname + "|alice");
    EXPECT_EQ(getenv("VEK_CERT_DIR"), nullptr);
}

// Behaviour: A reload command that fails or takes too long is an error "hook" with its last output; the
//   certificate stays in place
TEST_F(Reload, FailureIsReportedWithStatusAndLastOutput) {
    settings_.reload_command =
        "echo first; for i in 1 2 3 4 5; do echo line $i; done; echo bad config >&2; exit 3";
    const Failure failure = Try(RequestFor(pki_));
    EXPECT_EQ(failure.type, "hook");
    EXPECT_THAT(failure.text, AllOf(HasSubstr("is in place"), HasSubstr("status 3"),
                                    HasSubstr("line 5 bad config"), Not(HasSubstr("first"))));
    ExpectInstalled(pki_);
}

// Behaviour: A reload command with a syntax error, or one that does not exist, is reported with the shell's
//   words
TEST_F(Reload, SyntaxErrorsAndMissingCommandsAreReported) {
    settings_.reload_command = "if then";
    EXPECT_THAT(Try(RequestFor(pki_)).text, HasSubstr("yntax error"));
    settings_.reload_command = "/nonexistent/command";
    EXPECT_THAT(Try(RequestFor(pki_)).text, AllOf(HasSubstr("status 127"), HasSubstr("not found")));
}

// Behaviour: A reload command that fails or takes too ...
TEST_F(Reload, TooSlowOneIsEndedWithItsChildren) {
    settings_.reload_limit = std::chrono::seconds(1);
    settings_.reload_command = "echo started; (sleep 600; echo late > '" + out_ + "') & sleep 600";
    const auto start = std::chrono::steady_clock::now();
    const Failure failure = Try(RequestFor(pki_));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(failure.type, "hook");
    EXPECT_THAT(failure.text, AllOf(HasSubstr("did not end within 1 seconds"), HasSubstr("started")));
    ExpectInstalled(pki_);
}

// Behaviour: Output that shows the key is not repeated
TEST_F(Reload, OutputThatShowsTheKeyIsNotRepeated) {
    const std::string key = pki_.leaf.KeyPem();
    const std::string inside = key.substr(key.find('\n') + 1, 30);
    for (const char* command :
         {"cat \"$VEK_CERT_DIR/privkey.pem\"; exit 1", "sed -n 2p \"$VEK_CERT_DIR/privkey.pem\"; exit 1",
          "sed -n '3,$p' \"$VEK_CERT_DIR/privkey.pem\"; exit 1"}) {
        settings_.reload_command = command;
        const Failure failure = Try(RequestFor(pki_));
        EXPECT_EQ(failure.type, "hook");
        EXPECT_THAT(failure.text, HasSubstr("key material")) << command;
        EXPECT_THAT(failure.text, Not(HasSubstr(inside))) << command;
    }
}

// Behaviour: Nor is output that shows another key
TEST_F(Reload, OutputThatShowsAnotherKeyIsNotRepeatedEither) {
    settings_.reload_command = "echo '-----BEGIN EC PRIVATE KEY-----'; echo c2VjcmV0; exit 1";
    EXPECT_THAT(Try(RequestFor(pki_)).text, AllOf(HasSubstr("key material"), Not(HasSubstr("c2VjcmV0"))));
}

// Behaviour: After an installation, and only then, the ...
TEST_F(Reload, DoesNotRunAfterAFailedInstallation) {
    settings_.reload_command = "touch '" + out_ + "'";
    Request request = RequestFor(pki_);
    request.key = "";
    EXPECT_EQ(Try(request).type, "badkey");
    EXPECT_FALSE(fs::exists(out_));
}

}  // namespace
