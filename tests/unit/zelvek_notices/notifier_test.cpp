// Digests on their way, by scripted commands and with a clock that the test moves.
#include "zelvek/notices/notifier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "zelvek/base/error.h"
#include "zelvek/store/problems.h"

namespace zelvek::notices {

namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::UnorderedElementsAre;
using vek_date::DateTime;

class Notices : public ::testing::Test {
protected:
    Notices() {
        std::string pattern = (fs::temp_directory_path() / "zelvek.XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        fs::create_directory(Path("mails"));
        WriteProgram("accept", "exit 0");
        store_ = std::make_unique<Store>(Path("zelvek.db"));
        settings_.administrator = "admin@panel.example";
        settings_.from = "zelvek@panel.example";
        settings_.sendmail = Path("accept");
    }

    ~Notices() override {
        notifier_.reset();
        store_.reset();
        fs::remove_all(folder_);
    }

    fs::path Path(const std::string& name) const { return folder_ / name; }

    /// A sendmail that keeps what it gets, with its arguments in the first line, and then does `ending`.
    void WriteProgram(const std::string& name, const std::string& ending) {
        std::ofstream(Path(name)) << "#!/bin/sh\nmail=$(mktemp " << Path("mails").string()
                                  << "/XXXXXX)\n{ echo \"$*\"; cat; } > $mail\n"
                                  << ending << "\n";
        fs::permissions(Path(name), fs::perms::owner_all);
    }

    void Restart() {
        notifier_.reset();
        notifier_ = std::make_unique<Notifier>(*store_, settings_);
    }

    void Change() { notifier_->Change(Notifier::MeansOf(settings_)); }

    void Deliver(const std::string& now) {
        if (!notifier_) Restart();
        notifier_->DeliverDue(DateTime(now));
    }

    std::vector<std::string> Mails() const {
        std::vector<std::string> mails;
        for (const auto& file : fs::directory_iterator(Path("mails"))) {
            std::ifstream in(file.path());
            mails.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return mails;
    }

    std::vector<std::string> TakeMails() {
        std::vector<std::string> mails = Mails();
        for (const auto& file : fs::directory_iterator(Path("mails"))) fs::remove(file.path());
        return mails;
    }

    void Raise(const std::string& owner, const std::string& certname, const std::string& name = "") {
        Transaction transaction(*store_);
        problems::Problem problem{.name = owner == "root" ? "ambrin_failed_admin" : "ambrin_failed_user",
                                  .level = "error",
                                  .owner = owner,
                                  .time = "2026-03-01 00:00:00",
                                  .parameters = {{"name", certname}, {"error", "no"}},
                                  .user = "anna",
                                  .about = certname};
        if (!name.empty()) problem.name = name;
        problems::Raise(transaction, problem);
        transaction.Commit();
    }

    static std::string Line(const std::string& mail, const std::string& beginning) {
        const std::size_t at = mail.find("\n" + beginning);
        return at == std::string::npos ? "" : mail.substr(at + 1, mail.find('\n', at + 1) - at - 1);
    }

    std::string ErrorOf(const Notifier::Settings& settings) {
        try {
            const Notifier notifier(*store_, settings);
            return "";
        } catch (const Error& error) {
            return error.sentence();
        }
    }

    Store& store() { return *store_; }

    Notifier::Settings settings_;

private:
    fs::path folder_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Notifier> notifier_;
};

// Behaviours of: Notices

// Behaviour: What waits when a delivery begins is one mail; the next one comes an interval later, and nothing
// is
//   told twice
TEST_F(Notices, AreOneMailForAllThatWaits) {
    for (int i = 0; i < 40; ++i) Raise("root", "site" + std::to_string(i) + ".example");
    Deliver("2026-03-01 00:00:00");
    EXPECT_THAT(Mails(), IsEmpty()) << "what belongs together comes within a minute";
    Deliver("2026-03-01 00:01:00");
    const auto mails = TakeMails();
    ASSERT_THAT(mails, SizeIs(1));
    EXPECT_THAT(mails[0], AllOf(HasSubstr("-t -oi\n"), HasSubstr("\nTo: admin@panel.example\n"),
                                HasSubstr("\nFrom: zelvek@panel.example\n")));
    EXPECT_THAT(mails[0], Not(HasSubstr("\r")));
    EXPECT_THAT(Line(mails[0], "Subject"),
                HasSubstr("40 notices, first: The certificate site0.example could not"));
    for (int i = 0; i < 40; ++i) EXPECT_THAT(mails[0], HasSubstr("site" + std::to_string(i) + ".example"));

    Raise("root", "later.example");
    Deliver("2026-03-01 00:10:59");
    EXPECT_THAT(TakeMails(), IsEmpty());
    Deliver("2026-03-01 00:11:01");
    EXPECT_THAT(TakeMails(), ElementsAre(HasSubstr("later.example")));
    for (const std::string now : {"2026-03-01 00:30:00", "2026-03-02 00:00:00", "2026-03-03 00:00:00"})
        Deliver(now);
    EXPECT_THAT(Mails(), IsEmpty());
}

// Behaviour: An owner with an address gets the own notifications there; those of others go to the
// administrator,
//   who is told each once; the file of addresses is read anew
TEST_F(Notices, GoToTheirOwners) {
    std::ofstream(Path("addresses")) << "# users\nanna=anna@shop.example\n";
    settings_.addresses = Path("addresses");
    for (const std::string owner : {"root", "anna", "berta"}) Raise(owner, "shop.example");
    Raise("berta", "other.example");
    Deliver("2026-03-01 00:00:00");
    Deliver("2026-03-01 00:01:00");
    auto mails = TakeMails();
    ASSERT_THAT(mails, SizeIs(2));
    if (Line(mails[0], "To:") != "To: admin@panel.example") std::swap(mails[0], mails[1]);
    EXPECT_THAT(mails[0], AllOf(HasSubstr("2 notices"), HasSubstr("told by\nambrin_failed_admin")));
    EXPECT_THAT(mails[0], AllOf(HasSubstr("other.example"), HasSubstr("ambrin_failed_user")));
    EXPECT_EQ(Line(mails[1], "To:"), "To: anna@shop.example");
    EXPECT_EQ(Line(mails[1], "Subject:"), "Subject: The certificate shop.example could not be issued");

    std::ofstream(Path("addresses")) << "berta=berta@shop.example\n";
    Raise("berta", "third.example");
    Deliver("2026-03-01 01:00:00");
    std::ofstream(Path("addresses")) << "nonsense\n";
    Raise("berta", "fourth.example");
    Deliver("2026-03-01 02:00:00");
    mails = TakeMails();
    ASSERT_THAT(mails, SizeIs(1));
    EXPECT_EQ(Line(mails[0], "To:"), "To: berta@shop.example");
}

// Behaviour: Without an address for anybody nothing is kept to be told; without one for some, the others are
// told
TEST_F(Notices, OfNobodyAreNotKept) {
    settings_.administrator = "";
    Raise("root", "shop.example");
    Deliver("2026-03-01 00:00:00");
    settings_.administrator = "admin@panel.example";
    Restart();
    Raise("root", "new.example");
    Deliver("2026-03-01 00:01:00");
    Deliver("2026-03-01 00:02:00");
    EXPECT_THAT(Mails(), ElementsAre(AllOf(HasSubstr("new.example"), Not(HasSubstr("shop.example")))));
}

// Behaviour: A mail that is refused is tried again with growing pauses, with what has come meanwhile, after a
//   restart too, until it is accepted
TEST_F(Notices, ThatAreRefusedAreTriedAgain) {
    WriteProgram("refuse", "echo no room; exit 75");
    settings_.sendmail = Path("refuse");
    Raise("root", "shop.example");
    Deliver("2026-03-01 00:00:00");
    DateTime now("2026-03-01 00:01:00");
    std::vector<int> minutes;
    for (int minute = 1; minute < 240; ++minute, now.AddSeconds(60)) {
        Deliver(now.AsDateTime());
        if (!TakeMails().empty()) minutes.push_back(minute);
        if (minute == 20) Restart();
    }
    EXPECT_THAT(minutes, ElementsAre(1, 2, 4, 8, 16, 32, 64, 124, 184));
    Raise("root", "meanwhile.example");
    settings_.sendmail = Path("accept");
    Restart();
    Deliver("2026-03-01 05:00:00");
    EXPECT_THAT(TakeMails(), ElementsAre(AllOf(HasSubstr("shop.example"), HasSubstr("meanwhile.example"))));
    Deliver("2026-03-01 06:00:00");
    EXPECT_THAT(Mails(), IsEmpty());
}

// Behaviour: A mail that a program has taken without saying so in time is tried again as it was, under the
// same
//   Message-ID
TEST_F(Notices, OfUnknownOutcomeBearTheSameMessageId) {
    WriteProgram("hang", "sleep 100");
    settings_.sendmail = Path("hang");
    settings_.limit = std::chrono::seconds(1);
    Raise("root", "shop.example");
    Deliver("2026-03-01 00:00:00");
    Deliver("2026-03-01 00:01:00");
    const auto first = TakeMails();
    Raise("root", "meanwhile.example");
    settings_.sendmail = Path("accept");
    Restart();
    Deliver("2026-03-01 00:02:30");
    const auto second = TakeMails();
    ASSERT_THAT(first, SizeIs(1));
    ASSERT_THAT(second, SizeIs(1));
    EXPECT_THAT(Line(first[0], "Message-ID:"), AllOf(HasSubstr("<zelvek."), HasSubstr("@panel.example>")));
    EXPECT_EQ(Line(first[0], "Message-ID:"), Line(second[0], "Message-ID:"));
    EXPECT_THAT(second[0], Not(HasSubstr("meanwhile.example")));
    Deliver("2026-03-01 01:00:00");
    const auto third = TakeMails();
    ASSERT_THAT(third, ElementsAre(HasSubstr("meanwhile.example")));
    EXPECT_NE(Line(third[0], "Message-ID:"), Line(second[0], "Message-ID:"));
}

// Behaviour: A mail that was under way when a service was killed is not handed over again; the next one tells
// how
//   many notifications may be missing
TEST_F(Notices, ThatWereUnderWayAreToldAsDoubtful) {
    Raise("root", "shop.example");
    Deliver("2026-03-01 00:00:00");
    {
        Transaction transaction(store());
        auto recipient = deliveries::Due(transaction, "2026-03-01 00:01:00", "9", 1).at(0);
        recipient.digest = deliveries::Begin(transaction, recipient, "attempt", 10);
        deliveries::SetHanded(transaction, recipient.name);
        transaction.Commit();
    }
    Restart();
    Deliver("2026-03-01 00:02:00");
    EXPECT_THAT(Mails(), IsEmpty());
    Raise("root", "next.example");
    Deliver("2026-03-01 01:00:00");
    Deliver("2026-03-01 01:01:00");
    EXPECT_THAT(Mails(),
                ElementsAre(AllOf(HasSubstr("next.example"), HasSubstr("whether 1 earlier notices"))));
}

// Behaviour: What waits for an address that has been mended goes to the new one
TEST_F(Notices, GoToTheMendedAddress) {
    WriteProgram("refuse", "exit 67");
    settings_.sendmail = Path("refuse");
    settings_.administrator = "wrong@panel.example";
    Raise("root", "shop.example");
    Deliver("2026-03-01 00:00:00");
    Deliver("2026-03-01 00:01:00");
    EXPECT_THAT(TakeMails(), ElementsAre(HasSubstr("wrong@panel.example")));
    settings_.sendmail = Path("accept");
    settings_.administrator = "right@panel.example";
    Restart();
    Deliver("2026-03-01 00:02:00");
    Deliver("2026-03-01 00:03:00");
    EXPECT_THAT(TakeMails(), ElementsAre(HasSubstr("right@panel.example")));
    Deliver("2026-03-02 00:00:00");
    EXPECT_THAT(Mails(), IsEmpty());
}

// Behaviour: A command gets every recipient's notifications as one JSON object each, beside the mails; what
// one of
//   both refuses the other does not get twice
TEST_F(Notices, GoToACommandToo) {
    WriteProgram("command", "exit 1");
    settings_.command = Path("command").string();
    Raise("root", "shop.example");
    Raise("anna", "shop.example");
    Deliver("2026-03-01 00:00:00");
    Deliver("2026-03-01 00:01:00");
    EXPECT_THAT(TakeMails(), SizeIs(3));
    Restart();
    Deliver("2026-03-01 00:03:00");
    std::vector<std::string> recipients;
    for (const std::string& call : TakeMails()) {
        Json::Value json;
        std::istringstream(call.substr(1)) >> json;
        recipients.push_back(json["recipient"].asString() + " " + json["address"].asString());
        EXPECT_EQ(json["notices"].size(), 1u);
        EXPECT_EQ(json["notices"][0]["parameters"]["error"].asString(), "no");
    }
    EXPECT_THAT(recipients, UnorderedElementsAre("anna ", "root admin@panel.example"));
}

// Behaviour: A notification whose cause is over before its mail begins is not told
TEST_F(Notices, OfWhatIsOverAreNotTold) {
    Raise("root", "shop.example");
    Raise("root", "other.example");
    Deliver("2026-03-01 00:00:00");
    {
        Transaction transaction(store());
        problems::ResolveOfCertificate(transaction, "anna", "shop.example");
        transaction.Commit();
    }
    Deliver("2026-03-01 00:01:00");
    EXPECT_THAT(Mails(), ElementsAre(AllOf(HasSubstr("other.example"), Not(HasSubstr("shop.example")))));
}

// Behaviour: Mail goes on when the clock was set back
TEST_F(Notices, GoOnWhenTheClockWasSetBack) {
    Raise("root", "shop.example");
    Deliver("2030-01-01 00:00:00");
    Deliver("2030-01-01 00:01:00");
    EXPECT_THAT(TakeMails(), SizeIs(1));
    Raise("root", "next.example");
    Deliver("2026-03-01 00:00:00");
    EXPECT_THAT(TakeMails(), SizeIs(1));
}

// Behaviour: Who is told, and how, may change while the service runs: what waits goes to the new address,
// once
TEST_F(Notices, WhatWaitsGoesTheNewWay) {
    Raise("root", "shop.example");
    Deliver("2026-03-01 00:00:00");
    settings_.administrator = "other@panel.example";
    Change();
    Deliver("2026-03-01 00:01:00");
    Deliver("2026-03-01 00:02:00");
    EXPECT_THAT(TakeMails(), ElementsAre(HasSubstr("\nTo: other@panel.example\n")));
    settings_.administrator = "nobody";
    EXPECT_THROW(Change(), Error);
    Raise("root", "next.example");
    Deliver("2026-03-01 01:00:00");
    Deliver("2026-03-01 01:01:00");
    EXPECT_THAT(TakeMails(), ElementsAre(HasSubstr("\nTo: other@panel.example\n")));
}

// Behaviour: Settings that cannot be used are refused when the service starts, a file's mistakes with file
// and line
TEST_F(Notices, RefuseUnusableSettings) {
    const auto with = [&](auto member, const std::string& value) {
        Notifier::Settings settings = settings_;
        settings.*member = value;
        return ErrorOf(settings);
    };
    using Settings = Notifier::Settings;
    EXPECT_EQ(with(&Settings::administrator, "a@b\nBcc: c@d"),
              "--notify-mail: \"a@b?Bcc: c@d\" is no address user@host");
    EXPECT_EQ(with(&Settings::from, "zelvek"), "--notify-from: \"zelvek\" is no address user@host");
    EXPECT_THAT(with(&Settings::smtp, "http://mail.example"), HasSubstr("smtp://host:port"));
    EXPECT_THAT(with(&Settings::smtp, "smtp://user:password@mail.example"),
                AllOf(HasSubstr("without a user"), Not(HasSubstr("password@"))));
    for (const std::string url : {"smtp://mail.example", "smtps://mail.example:465", "smtp://[::1]:25"})
        EXPECT_EQ(with(&Settings::smtp, url), "");
    EXPECT_THAT(with(&Settings::texts, Path("none")), HasSubstr("cannot read"));
    EXPECT_THAT(with(&Settings::addresses, Path("none")), HasSubstr("cannot read"));
    const std::map<std::string, std::string> cases{
        {"anna=a@b\nberta\n", ":2: \"berta\" is no line of the form option=value"},
        {"anna=nobody\n", ":1: \"nobody\" is no address user@host"},
        {"anna=a@b\n\nanna=c@d\n", ":3: anna has an address already"}};
    for (const auto& [content, error] : cases) {
        std::ofstream(Path("addresses")) << content;
        EXPECT_EQ(with(&Settings::addresses, Path("addresses")), Path("addresses").string() + error);
    }
}

}  // namespace

}  // namespace zelvek::notices
