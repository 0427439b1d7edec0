// What a program hands to the services the bus starts for it.
#include <gtest/gtest.h>

#include "platform/qt/activation_environment.h"

namespace nimbrel::platform {
namespace {

// Pairs a complete "NAME=value" entry with whether its name is expected in the map handed to the
// bus.
struct EntryCase {
    const char* entry;
    bool shared;
};

// The filter works by exact, case-sensitive names and not by the NIMBREL_ prefix: an unknown
// NIMBREL_ANYTHING_NEW, a lower-case spelling and a known name with _X added all stay behind. A
// new variable therefore has to be made known before a started service sees it.
TEST(ActivationEnvironment, OnlyKnownNamesWithoutSecretsAreShared) {
    const EntryCase cases[] = {
        {"NIMBREL_PROVIDER_SOCKET=/run/p.sock", true},
        {"NIMBREL_SHARES_ROOT=/srv/shares", true},
        {"NIMBREL_CONFIG_DIR=/home/a/.config/nimbrel", true},
        {"NIMBREL_DATAGRAM_PORT=5100", true},
        {"DISPLAY=:1", true},
        {"LANG=ja_JP.UTF-8", true},
        {"NIMBREL_PASSWORD=secret", false},
        {"NIMBREL_NEW_PASSWORD=secret", false},
        {"NIMBREL_CONSOLE_PASSWORD=secret", false},
        {"NIMBREL_PASSWORD_FILE=/home/a/pw", false},
        {"NIMBREL_ANYTHING_NEW=x", false},
        {"HOME=/home/a", false},
        {"nimbrel_provider_socket=/tmp/x", false},
        {"NIMBREL_PROVIDER_SOCKET_X=/tmp/x", false},
    };
    QStringList environment;
    for (const EntryCase& c : cases) environment << c.entry;
    const QMap<QString, QString> shared = ShareableEnvironment(environment);
    for (const EntryCase& c : cases) {
        const QString entry = c.entry;
        const QString name = entry.section('=', 0, 0);
        EXPECT_EQ(shared.contains(name), c.shared) << c.entry;
        if (c.shared) {
            // section('=', 1) takes everything after the first equals sign, so a value that holds
            // further ones is compared whole.
            EXPECT_EQ(shared.value(name), entry.section('=', 1)) << c.entry;
        }
    }
}

// Splitting happens at the first equals sign: "/a=b" survives, and "DISPLAY=" is shared as a
// present but empty value. An entry without a name, or without any equals sign, yields no key at
// all.
TEST(ActivationEnvironment, ValuesKeepTheirEqualsSignsAndEmptyValues) {
    const QMap<QString, QString> shared =
        ShareableEnvironment({"NIMBREL_CONFIG_DIR=/a=b", "DISPLAY=", "=nameless", "NIMBREL_SHARES_ROOT"});
    EXPECT_EQ(shared.value("NIMBREL_CONFIG_DIR"), "/a=b");
    EXPECT_TRUE(shared.contains("DISPLAY"));
    EXPECT_EQ(shared.value("DISPLAY"), "");
    EXPECT_FALSE(shared.contains("NIMBREL_SHARES_ROOT"));
    EXPECT_FALSE(shared.contains(""));
}

// The console started by the bus must read the caller's settings folder,
// however the caller found it; the folder variables themselves stay behind.
TEST(ActivationEnvironment, CarriesTheResolvedSettingsFolder) {
    // Three ways a caller may have come to its folder: named outright, through XDG_CONFIG_HOME, or
    // from HOME alone. The folder passed as second argument must win in each, even over the entry
    // that says /old/place.
    const struct {
        QStringList environment;
    } cases[] = {
        {{"NIMBREL_CONFIG_DIR=/old/place", "HOME=/home/a"}},
        {{"XDG_CONFIG_HOME=/home/a/cfg", "HOME=/home/a"}},
        {{"HOME=/home/a"}},
    };
    for (const auto& c : cases) {
        const QMap<QString, QString> shared = ActivationEnvironment(c.environment, "/resolved/nimbrel");
        EXPECT_EQ(shared.value("NIMBREL_CONFIG_DIR"), "/resolved/nimbrel") << c.environment.join(' ').toStdString();
        EXPECT_FALSE(shared.contains("XDG_CONFIG_HOME"));
        EXPECT_FALSE(shared.contains("HOME"));
    }
}

}  // namespace
}  // namespace nimbrel::platform
