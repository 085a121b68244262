#pragma once

#include <grp.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "service.h"
#include "vek/str.h"

/// A service that two groups may use, and people in them and outside. Root is needed: nobody else can act as
/// several users.
namespace zelvek::testing {

// Groups that every Debian has.
constexpr const char* kAdminGroup = "games";
constexpr const char* kReadGroup = "users";
constexpr const char* kOtherGroup = "news";

constexpr uid_t kPerson = 12345;
inline constexpr const char* kKey = "-----BEGIN PRIVATE KEY-----\nMC4CAQAw\n-----END PRIVATE KEY-----\n";

inline gid_t IdOf(const char* name) {
    const group* entry = ::getgrnam(name);
    if (entry == nullptr) throw std::runtime_error(std::string("no group ") + name);
    return entry->gr_gid;
}

/// A person by the groups that they are in.
struct Person {
    std::vector<const char*> groups;
    const char* main_group = nullptr;
};

inline const Person kReader{{kOtherGroup, kReadGroup}, nullptr};
inline const Person kAdmin{{kAdminGroup}, nullptr};
inline const Person kStranger{{kOtherGroup}, nullptr};

/// Makes this process the person's, for good.
inline void Become(const Person& person) {
    std::vector<gid_t> groups;
    groups.reserve(person.groups.size());
    for (const char* name : person.groups) groups.push_back(IdOf(name));
    const gid_t main_group = person.main_group == nullptr ? kPerson : IdOf(person.main_group);
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(main_group) != 0 ||
        ::setuid(kPerson) != 0) {
        throw std::runtime_error("cannot become another user");
    }
}

class ServiceForGroups : public ServiceTest {
protected:
    void SetUp() override {
        ASSERT_EQ(::geteuid(), 0U) << "needs root";
        std::filesystem::permissions(Path(""), std::filesystem::perms{0755});
        std::filesystem::create_directory(Path("bin"));
        std::filesystem::copy_file(ZELVEK_BINARY, Path("bin/zelvek"));
    }

    void StartForGroups() { Start({{"--admin-group", kAdminGroup}, {"--read-group", kReadGroup}}); }

    /// Job 1 has an account with its key, a history and a notification, and holds nobody.
    static void Furnish() {
        Ask("func=zelvek.domain.add&name=shop.example&user_name=anna");
        const std::string id = AddJob();
        ReadJob(id);
        Write(id, {{"acmekey", kKey},
                   {"kid", "https://authority.example/1"},
                   {"modulus", "{}"},
                   {"update_default_account", "on"},
                   {"log", "2026-01-01 00:00:00,failed,order_error,because"}});
        Ask("func=problems.register&sok=ok&id=1&name=trouble&level=low");
    }

    /// Opens the socket to everybody, as no service does.
    void OpenWide() const {
        std::filesystem::permissions(Path("run"), std::filesystem::perms{0755});
        std::filesystem::permissions(Socket(), std::filesystem::perms{0666});
    }

    /// A command of the person's.
    Ended As(const Person& person, const std::vector<std::string>& words) {
        std::string groups;
        for (const char* name : person.groups) str::inpl::Append(groups, std::to_string(IdOf(name)), ",");
        const std::string id = std::to_string(kPerson);
        std::vector<std::string> all{"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id,
                                     "--groups=" + groups, Path("bin/zelvek")};
        all.insert(all.end(), words.begin(), words.end());
        return StartCommand(all)->Wait();
    }
};

}  // namespace zelvek::testing
