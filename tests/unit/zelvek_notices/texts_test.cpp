// The words in which people are told.
#include "zelvek/notices/texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "zelvek/base/error.h"

namespace zelvek::notices {

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::IsSubsetOf;
using ::testing::Not;
using ::testing::SizeIs;

std::string Content(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// The parameters that come with each notification, by its name.
using Sent = std::map<std::string, std::set<std::string>>;

/// The keys in the statement "parameters = {{"key", value}, ...};" that follows `from`.
std::set<std::string> KeysAfter(const std::string& source, std::size_t from) {
    static const std::regex key(R"re(\{"(\w+)",)re");
    const std::size_t begin = source.find("parameters = {", from);
    if (begin == std::string::npos) return {};
    const std::string statement = source.substr(begin, source.find(';', begin) - begin);
    std::set<std::string> keys;
    for (std::sregex_iterator one(statement.begin(), statement.end(), key), end; one != end; ++one)
        keys.insert((*one)[1]);
    return keys;
}

void AddFound(Sent& sent, const std::string& source, const std::regex& names, int groups) {
    for (std::sregex_iterator one(source.begin(), source.end(), names), end; one != end; ++one) {
        for (int group = 1; group <= groups; ++group)
            sent[(*one)[group]] = KeysAfter(source, static_cast<std::size_t>(one->position()));
    }
}

/// As the sources of plug-in and service raise them.
Sent WhatIsSent() {
    static const std::regex targets(R"re(targets = JobTargets\("(\w+)",\s*"(\w+)"\))re");
    static const std::regex name(R"re(\bname = "(\w+)")re");
    Sent sent;
    for (const char* folder : {PROGRAM_SOURCES, SERVICE_SOURCES}) {
        for (const auto& file : fs::recursive_directory_iterator(folder)) {
            if (file.path().extension() != ".cpp") continue;
            const std::string source = Content(file.path());
            if (source.find("RegisterProblemAmbrin") != std::string::npos) AddFound(sent, source, targets, 2);
            const std::size_t before = sent.size();
            if (source.find("problems::Raise(") == std::string::npos) continue;
            AddFound(sent, source, name, 1);
            // The panel's function raises what runs tell.
            if (file.path().filename() != "problems.cpp") {
                EXPECT_GT(sent.size(), before) << file.path() << " raises what this test cannot find";
            }
        }
    }
    return sent;
}

/// What a letter is framed with.
const std::set<std::string> kFrame{"digest", "digest_entry", "digest_more", "digest_doubt"};

class TextFile : public ::testing::Test {
protected:
    TextFile() {
        std::string pattern = (fs::temp_directory_path() / "zelvek.XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
    }
    ~TextFile() override { fs::remove_all(folder_); }

    fs::path Write(const std::string& content) const {
        std::ofstream(folder_ / "texts") << content;
        return folder_ / "texts";
    }

    std::string ErrorOf(const std::string& content) const {
        try {
            const Texts texts(Write(content));
            return "";
        } catch (const Error& error) {
            std::string sentence = error.sentence();
            const std::string folder = folder_.string() + "/";
            if (const auto at = sentence.find(folder); at != std::string::npos)
                sentence.erase(at, folder.size());
            return sentence;
        }
    }

    fs::path folder_;
};

// Behaviours of: Notices

// Behaviour: Whatever plug-in and service can tell has a text of its own, whose placeholders are among the
//   parameters that are really sent; no text is there for nothing
TEST(BuiltInTexts, AreThereForWhateverIsTold) {
    const Sent sent = WhatIsSent();
    EXPECT_THAT(sent, SizeIs(::testing::Ge(7u)));
    const Texts texts;
    for (const auto& [name, keys] : sent) {
        ASSERT_TRUE(texts.All().contains(name)) << name;
        EXPECT_THAT(PlaceholdersOf(texts.All().at(name)), IsSubsetOf(keys)) << name;
        EXPECT_THAT(keys, Not(IsEmpty())) << name;
    }
    for (const auto& [name, text] : texts.All())
        EXPECT_TRUE(sent.contains(name) || kFrame.contains(name)) << name;
}

// Behaviour: A text is filled with the notification's values; "(none)" stands for an empty or missing one
TEST(Texts, AreFilledWithValues) {
    const Texts texts;
    const Text text = texts.Of("ambrin_failed_user", {{"name", "shop.example"}, {"error", ""}});
    EXPECT_EQ(text.subject, "The certificate shop.example could not be issued");
    EXPECT_THAT(text.body, HasSubstr("\n\nReason: (none)"));
    EXPECT_THAT(texts.Of("ambrin_failed_user", {{"error", "one\ntwo"}}).body,
                HasSubstr("\n\nReason: one\ntwo"));
    EXPECT_EQ(texts.Of("ambrin_success", {}).subject, "The certificate (none) is installed");
}

// Behaviour: A value of a notification becomes no placeholder, no line of a subject and no control character;
// a
//   private key is left out, a long value is cut at a character
TEST(Texts, TakeNoHarmFromValues) {
    const Texts texts;
    const auto subject = [&](const std::string& value) {
        return texts.Of("ambrin_success", {{"name", value}, {"error", "x"}}).subject;
    };
    EXPECT_EQ(subject("{name}{error}"), "The certificate {name}{error} is installed");
    EXPECT_EQ(subject("a\r\nBcc: b@c.example\n\n\x1b[0m\u009b"),
              "The certificate a Bcc: b@c.example  [0m  is installed");
    EXPECT_EQ(subject("-----BEGIN RSA PRIVATE KEY-----\nMII"),
              "The certificate (left out: it holds a private key) is installed");
    std::string lengthy;
    for (int i = 0; i < 1500; ++i) lengthy += "\u00fc";
    EXPECT_EQ(ShownValue(lengthy).size(), 2000u + 4);
    EXPECT_EQ(ShownValue("x" + lengthy).size(), 1999u + 4);
    EXPECT_EQ(ShownValue(" \n "), "(none)");
}

// Behaviour: A notification without a text of its own is told by its name and its values
TEST(Texts, OfAnUnknownNameAreNameAndValues) {
    const Texts texts;
    EXPECT_EQ(texts.Of("of\nanother", {{"a", "1"}, {"b", ""}}), (Text{"of another", "a: 1\nb: (none)"}));
    EXPECT_EQ(texts.Of("alone", {}), (Text{"alone", "(none)"}));
}

// Behaviour: A file of texts replaces the built-in ones that it has; the others stay
TEST_F(TextFile, ReplacesWhatItHas) {
    const Texts texts(
        Write("# Deutsch\r\n\n[ambrin_success]\r\nSubject: Das Zertifikat f\u00fcr {name} ist da\r\n"
              "\nEs ist\ninstalliert:\n# nothing\n{name}\n\n\nEnde.\n\n[not_told]\nSubject: x\ny\n"));
    EXPECT_EQ(texts.Of("ambrin_success", {{"name", "x.example"}}),
              (Text{"Das Zertifikat f\u00fcr x.example ist da", "Es ist installiert: x.example\n\nEnde."}));
    std::map<std::string, Text> others = Texts().All();
    others["ambrin_success"] = texts.All().at("ambrin_success");
    EXPECT_EQ(texts.All(), others);
}

// Behaviour: A mistake in a file of texts is told with file and line
TEST_F(TextFile, TellsMistakesWithTheirLines) {
    const std::map<std::string, std::string> cases{
        {"\nhello\n", "texts:2: text stands before the first [name]"},
        {"[Name]\n", "texts:1: \"[Name]\" is no name in brackets, of small letters and \"_\""},
        {"[]\n", "texts:1: \"[]\" is no name in brackets, of small letters and \"_\""},
        {"[a", "texts:1: \"[a\" is no name in brackets, of small letters and \"_\""},
        {"[a]\n\nhello\n", "texts:2: [a] has to begin with a line \"Subject: ...\""},
        {"[a]\nSubject: \nb", "texts:2: [a] has to begin with a line \"Subject: ...\""},
        {"[a]\nSubject: b\n\n[c]\n", "texts:1: [a] has no subject or no text"},
        {"#\n[a]", "texts:2: [a] has no subject or no text"},
        {"[a]\nSubject: b\nc\n[a]\n", "texts:4: there is an entry [a] already"},
        {"[ambrin_success]\nSubject: b\n{error} {name}\n",
         "texts:1: [ambrin_success] has no parameter {error}"},
        {"[a]\nSubject: b\nc\x1b\n", "texts:3: \"c?\" is no line of text in UTF-8"},
        {"[a]\nSubject: \xff\n", "texts:2: \"Subject: ?\" is no line of text in UTF-8"}};
    for (const auto& [content, error] : cases) EXPECT_EQ(ErrorOf(content), error);
    EXPECT_THROW(Texts(folder_ / "none"), Error);
    EXPECT_THROW(Texts{folder_}, Error);
}

}  // namespace

}  // namespace zelvek::notices
