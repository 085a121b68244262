// A database that an older version has left.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gmock/gmock.h>

#include "count.h"
#include "service.h"
#include "zelvek/base/job.h"

namespace zelvek::testing {

namespace {

using Row = std::map<std::string, std::string>;

/// What a query gives, each row by the names of its columns.
std::vector<Row> RowsOf(SQLite::Database& database, const std::string& query) {
    std::vector<Row> rows;
    SQLite::Statement select(database, query);
    while (select.executeStep()) {
        Row row;
        for (int i = 0; i < select.getColumnCount(); ++i) {
            row[select.getColumnName(i)] = select.getColumn(i).getString();
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<Row> Tables(SQLite::Database& database) {
    return RowsOf(database, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
}

/// All that a database holds.
std::vector<std::vector<Row>> Contents(SQLite::Database& database) {
    std::vector<std::vector<Row>> all{RowsOf(database, "SELECT * FROM sqlite_master ORDER BY name")};
    for (const Row& table : Tables(database)) {
        all.push_back(RowsOf(database, "SELECT * FROM " + table.at("name") + " ORDER BY rowid"));
    }
    return all;
}

/// A database as the version before left it: what it held, and what the service makes of it. Jobs 1 and 2 use
/// one account, 3 and 5 another, 6 has a key without an account, 4 nothing; a run of 4 has died.
class OlderDatabase : public ServiceTest {
protected:
    OlderDatabase() {
        std::string dump = ReadFile(DATABASES "/version-2.sql");
        // What is old is forgotten, so the dump's times are moved to where they do not grow old.
        for (auto at = dump.find("'2026-"); at != std::string::npos; at = dump.find("'2026-", at)) {
            dump.replace(at, 6, "'2998-");
        }
        Change(dump);
        SQLite::Database database(Database().string());
        for (const Row& job : RowsOf(database, "SELECT * FROM job ORDER BY id")) jobs_.push_back(job);
    }

    void Change(const std::string& statements) const {
        SQLite::Database(Database().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE).exec(statements);
    }

    std::vector<Row> Rows(const std::string& query) const {
        SQLite::Database database(Database().string(), SQLite::OPEN_READONLY, 10000);
        return RowsOf(database, query);
    }

    /// Waits until the service has taken back what the dead run left.
    bool Settled() const {
        return Eventually([&] {
            return Rows("SELECT 1 FROM job WHERE processing = 1").empty() &&
                   Rows("SELECT 1 FROM reader").empty() && Rows("SELECT 1 FROM publication").empty();
        });
    }

    /// An answer has the job's fields as the version before had them, except that the dead run holds none.
    static void ExpectFields(const vek_client::Result& answer, JobField::Shown where, const Row& job) {
        for (const JobField& field : kJobFields) {
            if ((field.shown & where) == 0 || !job.contains(field.key)) continue;
            std::string expected = job.at(field.key);
            if (field.IsFlag()) expected = expected == "1" ? "on" : "off";
            if (field.key == std::string("processing")) expected = "off";
            EXPECT_EQ(answer.value(field.key), expected) << job.at("id") << " " << field.key;
        }
    }

    std::vector<Row> jobs_;
};

/// An element's children by their names.
Row ValuesOf(const vek_xml::Node& node, const std::vector<std::string>& keys) {
    Row row;
    for (const std::string& key : keys) row[key] = node.Value(key);
    return row;
}

// Behaviours of: Start and store

// Behaviour: Every job of the version before reads as it did, in its record and in what people see, and so
//   do the panel-wide account, the history, notifications and domains
TEST_F(OlderDatabase, ReadsAsItDid) {
    Start();
    ASSERT_TRUE(Settled());
    ASSERT_EQ(jobs_.size(), 6u);
    for (const Row& job : jobs_) {
        const auto shown = Ask("func=zelvek.job.show&elid=" + job.at("id"));
        ExpectFields(shown, JobField::kInLists, job);
        const auto record = Ask("func=ambrin.data.edit&out=xml&elid=" + job.at("id"));
        ExpectFields(record, JobField::kInRecord, job);
        EXPECT_EQ(record.value("default_kid"), "https://ca.example/acct/1");
        EXPECT_EQ(record.value("default_pem"), jobs_[0].at("acmekey"));
    }
    EXPECT_EQ(jobs_[0].at("acmekey"),
              "-----BEGIN PRIVATE KEY-----\nnot a key: one\n-----END PRIVATE KEY-----\n");
    EXPECT_EQ(AddJob({{"certname", "new"}}), "7");
}

// Behaviour: Every job of the version before ...
TEST_F(OlderDatabase, HasItsHistoryNotificationsAndDomains) {
    Start();
    EXPECT_EQ(Ask("func=zelvek.account.show").value("kid"), "https://ca.example/acct/1");
    EXPECT_EQ(Ask("func=zelvek.account.show").value("key"), "on");

    std::vector<Row> events;
    const auto shown = Ask("func=zelvek.job.show&elid=1");
    for (const auto& node : shown.xml().GetNodes("/doc/event")) {
        events.push_back(ValuesOf(node, {"time", "event", "detail"}));
    }
    const std::vector<Row> expected_events{
        {{"time", "2998-01-01 00:00:00"}, {"event", "registration_success"}, {"detail", ""}},
        {{"time", "2998-01-01 00:00:01"}, {"event", "order_success"}, {"detail", "a;b"}}};
    EXPECT_EQ(events, expected_events);

    EXPECT_TRUE(Ask("func=zelvek.problem.list").xml().GetNodes("/doc/elem").empty())
        << "nobody knows what would end them";
    const auto problems = Ask("func=zelvek.problem.list&state=all");
    const auto elements = problems.xml().GetNodes("/doc/elem");
    ASSERT_EQ(elements.size(), 2u);
    const Row expected_problem{
        {"id", "7"}, {"name", "ambrin_pause"}, {"level", "warning"}, {"owner", "anna"}};
    EXPECT_EQ(ValuesOf(elements[0], {"id", "name", "level", "owner"}), expected_problem);
    const Row expected_parameter{{"name", "ns"}, {"value", "ns1"}};
    EXPECT_EQ(ValuesOf(problems.xml().GetNode("/doc/elem[1]/parameter[2]"), {"name", "value"}),
              expected_parameter);

    std::vector<std::string> domains;
    const auto listed = Ask("func=domain&su=anna");
    for (const auto& node : listed.xml().GetNodes("/doc/elem")) domains.push_back(node.Value("name"));
    EXPECT_THAT(domains, ::testing::ElementsAre("shop.example", "b\u00fccher.example"));
    EXPECT_EQ(Ask("func=zelvek.domain.list").xml().GetNodes("/doc/elem").size(), 3u);
}

// Behaviour: What a run that died under the version before has published is removed
TEST_F(OlderDatabase, ADeadRunsPublicationsAreRemoved) {
    std::filesystem::create_directory(Path("answers"));
    std::ofstream(Path("answers") / "token-1") << "content";
    std::ofstream(Path("records")) << "blog.example _acme-challenge.blog.example v1\n";
    Start();
    EXPECT_TRUE(Eventually([&] { return !HasAnswer("token-1") && Records().empty(); }));
    EXPECT_TRUE(Settled());
}

// Behaviour: An account that many jobs of the version before had for themselves is kept once, and no key is
//   left twice in the file
TEST_F(OlderDatabase, KeepsEachAccountOnce) {
    Start();
    ASSERT_TRUE(Settled());
    Stop();
    EXPECT_EQ(Rows("SELECT 1 FROM account").size(), 3u);
    const std::string file = ReadFile(Database());
    for (const std::string key :
         {"not a key: one", "not a key: two", "not a key: three", "not a key: four"}) {
        EXPECT_EQ(Count(file, key), 1) << key;
    }
    const std::vector<Row> expected{{{"id", "1"}, {"kid", "https://ca.example/acct/1"}},
                                    {{"id", "2"}, {"kid", "https://ca.example/acct/1"}},
                                    {{"id", "3"}, {"kid", "https://ca.example/acct/2"}},
                                    {{"id", "5"}, {"kid", "https://ca.example/acct/2"}},
                                    {{"id", "6"}, {"kid", ""}}};
    EXPECT_EQ(Rows("SELECT job.id, kid FROM job JOIN account ON account.id = job.account ORDER BY job.id"),
              expected);
}

// Behaviour: A panel-wide account of the version before is kept though no job has it
TEST_F(OlderDatabase, KeepsAPanelWideAccountOfNoJob) {
    Change("UPDATE setting SET value = 'KEY NINE' WHERE name = 'default_pem'");
    Change("UPDATE setting SET value = 'https://ca.example/acct/9' WHERE name = 'default_kid'");
    Start();
    const auto record = Ask("func=ambrin.data.edit&out=xml&elid=4");
    EXPECT_EQ(record.value("default_kid"), "https://ca.example/acct/9");
    EXPECT_EQ(record.value("default_pem"), "KEY NINE");
    EXPECT_EQ(Rows("SELECT 1 FROM account").size(), 4u);
}

// Behaviour: A waiting job of the version before is due at the time that its last run asked for, else a
//   minute after that run, and at its start where it had none
TEST_F(OlderDatabase, KnowsWhenItsJobsAreDue) {
    Change(
        "UPDATE job SET last_run = '2998-12-31 23:59:30' WHERE id = 1;"
        "UPDATE job SET last_run = '2998-11-21 13:46:37', next_attempt = '2998-11-21 13:46:37' WHERE id = 2;"
        "UPDATE job SET last_run = '2998-11-21 13:46:37', next_attempt = '2999-01-01 00:30:00' WHERE id = 3;"
        "UPDATE job SET processing = 0, time_started = '2998-01-02 03:04:05' WHERE id = 4");
    Start();
    const std::vector<Row> expected{{{"id", "1"}, {"due", "2999-01-01 00:00:30"}},
                                    {{"id", "2"}, {"due", "2998-11-21 13:47:37"}},
                                    {{"id", "3"}, {"due", "2999-01-01 00:30:00"}},
                                    {{"id", "4"}, {"due", "2998-01-02 03:04:05"}}};
    EXPECT_EQ(Rows("SELECT id, due FROM job WHERE verified = 0 AND failed = 0 ORDER BY id"), expected);
}

// Behaviour: A job of an older version counts for its certificate, of which it may have let in several jobs
TEST_F(OlderDatabase, CountsForItsCertificates) {
    Change(
        "UPDATE job SET certname = '*.Bücher.example' WHERE id = 1;"
        "UPDATE job SET certname = '_wildcard.xn--bcher-kva.example', user_name = 'anna' WHERE id = 2;"
        "UPDATE job SET certname = printf('%.240c', 'a') WHERE id = 3");
    Start();
    EXPECT_EQ(ErrorOf("func=zelvek.job.add&foreign_names=on&domain=shop.example&user_name=anna",
                      {{"certname", "*.bücher.example"}}),
              "exists");
    const std::vector<Row> expected{{{"id", "1"}, {"folder", "_wildcard.xn--bcher-kva.example"}},
                                    {{"id", "2"}, {"folder", "_wildcard.xn--bcher-kva.example"}},
                                    {{"id", "3"}, {"folder", ""}},
                                    {{"id", "4"}, {"folder", "new.blog.example"}}};
    EXPECT_EQ(Rows("SELECT id, folder FROM job WHERE id <= 4 ORDER BY id"), expected);
    EXPECT_TRUE(Rows("SELECT 1 FROM setting WHERE name = 'folders_missing'").empty());
}

// Behaviour: A job of an older version counts for its ...
TEST_F(OlderDatabase, OfManyJobsCountsForAllTheirCertificates) {
    const std::string other_columns = "domain, user_name, aliases, check_type, time_started";
    Change(
        "WITH RECURSIVE n (i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 1700) "
        "INSERT INTO job (certname, " +
        other_columns + ") SELECT 'C' || i, 'd', 'anna', 'd', 'http', 't' FROM n");
    Start();
    EXPECT_EQ(Rows("SELECT count(*) AS c FROM job WHERE folder <> lower(certname) OR folder = ''")[0].at("c"),
              "0");
    EXPECT_EQ(
        ErrorOf("func=zelvek.job.add&foreign_names=on&domain=shop.example&user_name=anna&certname=c1700"),
        "exists");
}

// Behaviour: A second start changes nothing of a database that the first one has brought up to date
TEST_F(OlderDatabase, IsNotChangedByASecondStart) {
    Start();
    ASSERT_TRUE(Settled());
    Stop();
    SQLite::Database database(Database().string());
    const auto before = Contents(database);
    Start();
    Ask("func=zelvek.job.list");
    Stop();
    EXPECT_EQ(Contents(database), before);
    EXPECT_GE(before.size(), 10u);
}

}  // namespace

}  // namespace zelvek::testing
