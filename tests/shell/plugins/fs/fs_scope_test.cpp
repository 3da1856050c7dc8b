#include "shell/plugins/fs/fs_scope.h"

#include "../temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

namespace vellomar::shell::plugins {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_text;

// root/allowed is in the scope; root/outside and root/allowed-not are not.
class ScopeTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_root / "allowed/sub");
        fs::create_directories(m_root / "outside");
        // allowed-not checks that the allowed folder matches by whole name and not by string
        // prefix.
        fs::create_directories(m_root / "allowed-not");
        fs::create_directories(m_root / "added/inner");
        write_text(m_root / "allowed/file.txt", "in");
        write_text(m_root / "outside/secret.txt", "out");
        // link_in stays inside, link_out leads outside, link_out_file is an absolute link to the
        // secret file, dangling_out has no target, and loop_a and loop_b point at each other.
        fs::create_directory_symlink("sub", m_root / "allowed/link_in");
        fs::create_directory_symlink("../outside", m_root / "allowed/link_out");
        fs::create_symlink(m_root / "outside/secret.txt", m_root / "allowed/link_out_file");
        fs::create_symlink("../outside/new.txt", m_root / "allowed/dangling_out");
        fs::create_symlink("loop_b", m_root / "allowed/loop_a");
        fs::create_symlink("loop_a", m_root / "allowed/loop_b");
        ASSERT_TRUE(m_scope.allow_folder(m_root / "allowed"));
    }

    TempDir m_root;
    FsScope m_scope;
};

TEST_F(ScopeTree, AllowsOnlyPathsThatResolveInsideTheScope)
{
    struct Case {
        const char* path;
        bool allowed;
    };
    const Case cases[] = {
        {"allowed", true},
        {"allowed/", true},
        {"allowed/file.txt", true},
        {"allowed/./sub/./", true},
        {"allowed/sub/../file.txt", true},
        {"allowed/link_in/anything", true},
        {"allowed/not/yet/there.txt", true},
        // Through the link and back up: the kernel lands in root/allowed, so do we.
        {"allowed/link_out/../allowed/file.txt", true},
        {"outside/secret.txt", false},
        {"allowed/../outside/secret.txt", false},
        {"allowed/sub/../../outside", false},
        {"allowed-not/file.txt", false},
        {"allowed/link_out/secret.txt", false},
        {"allowed/link_out", false},
        {"allowed/link_out_file", false},
        // Writing through a dangling link would create the file outside.
        {"allowed/dangling_out", false},
        {"allowed/not/yet/../../../outside/x", false},
    };
    for (const Case& c : cases) {
        // Only acceptance is compared here; the next test checks the resolved value.
        auto checked = m_scope.check(m_root / c.path);
        EXPECT_EQ(checked.has_value(), c.allowed) << c.path;
    }
}

TEST_F(ScopeTree, CheckGivesTheResolvedPathAndARefusalNamesThePath)
{
    EXPECT_EQ(m_scope.check(m_root / "allowed/link_in/../file.txt").value(), m_root / "allowed/file.txt");
    // The check resolves through the existing link to sub, then appends the missing part "new/x"
    // unchanged.
    EXPECT_EQ(m_scope.check(m_root / "allowed/link_in/new/x").value(), m_root / "allowed/sub/new/x");

    fs::path refused = m_root / "allowed/link_out/secret.txt";
    // The refusal names the path as given, not as resolved.
    EXPECT_EQ(m_scope.check(refused).error(), "forbidden path: " + refused.string());
}

TEST_F(ScopeTree, LinkLoopIsAnErrorNotAHang)
{
    // A link loop ends with the system's own error text rather than an endless walk.
    auto checked = m_scope.check(m_root / "allowed/loop_a/x");
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().find("Too many levels of symbolic links"), std::string::npos) << checked.error();
}

TEST_F(ScopeTree, RelativePathsAreTakenFromTheWorkingFolder)
{
    fs::path previous = fs::current_path();
    // The working folder is restored right after the two checks, before any expectation can fail,
    // so later tests keep the original one.
    fs::current_path(m_root / "allowed/sub");
    auto inside = m_scope.check("../file.txt");
    auto outside = m_scope.check("../../outside/secret.txt");
    fs::current_path(previous);

    EXPECT_EQ(inside.value(), m_root / "allowed/file.txt");
    // A relative path is echoed in the refusal as it was given.
    EXPECT_EQ(outside.error(), "forbidden path: ../../outside/secret.txt");
}

TEST_F(ScopeTree, FolderAddedAtRunTimeOpensEverythingBelowIt)
{
    EXPECT_FALSE(m_scope.check(m_root / "added/inner/photo.jpg"));
    ASSERT_TRUE(m_scope.allow_folder(m_root / "added"));
    // Adding the same folder again, here with a trailing slash, succeeds.
    ASSERT_TRUE(m_scope.allow_folder(m_root / "added/"));
    EXPECT_TRUE(m_scope.check(m_root / "added"));
    EXPECT_TRUE(m_scope.check(m_root / "added/inner/photo.jpg"));
    EXPECT_FALSE(m_scope.check(m_root / "outside/secret.txt"));
}

TEST_F(ScopeTree, FolderAddedThroughALinkIsTheLinksTarget)
{
    // The link sits in "outside", yet allowing it adds its target. Paths through the link resolve
    // into "added" and are accepted, while the rest of "outside" stays refused.
    fs::create_directory_symlink(m_root / "added", m_root / "outside/to_added");
    ASSERT_TRUE(m_scope.allow_folder(m_root / "outside/to_added"));
    EXPECT_TRUE(m_scope.check(m_root / "added/inner"));
    EXPECT_TRUE(m_scope.check(m_root / "outside/to_added/inner"));
    EXPECT_FALSE(m_scope.check(m_root / "outside/secret.txt"));
}

TEST_F(ScopeTree, FileAddedAtRunTimeOpensOnlyThatFile)
{
    ASSERT_TRUE(m_scope.allow_file(m_root / "outside/secret.txt"));
    EXPECT_TRUE(m_scope.check(m_root / "outside/secret.txt"));
    // The link resolves to the allowed file and is accepted, but neither the file's folder nor a
    // name that merely extends the file's name is.
    EXPECT_TRUE(m_scope.check(m_root / "allowed/link_out_file"));
    EXPECT_FALSE(m_scope.check(m_root / "outside"));
    EXPECT_FALSE(m_scope.check(m_root / "outside/secret.txt.bak"));
}

TEST(ScopePatterns, EachPatternOpensItsBaseFolder)
{
    constexpr std::string_view patterns[] = {
        "$APPDATA/**", "$DOCUMENT/**", "$HOME/**", "$DESKTOP/**", "$DOWNLOAD/**", "$TEMP/**",
    };
    TempDir root;
    for (const char* name : {"data", "docs", "home", "desk", "down", "tmp", "other"})
        fs::create_directory(root / name);
    BaseDirs dirs{
        .app_data = root / "data/com.brannock.vellomar",  // not created yet at first start
        .document = root / "docs",
        .home = root / "home",
        .desktop = std::nullopt,  // a folder the system does not name is left out
        .download = root / "down",
        .temp = root / "tmp",
    };
    auto scope = FsScope::from_patterns(patterns, dirs);
    ASSERT_TRUE(scope) << scope.error();

    for (const char* path : {"data/com.brannock.vellomar/.vellomar.dat", "docs/a", "home/b", "down/c", "tmp/d"})
        EXPECT_TRUE((*scope)->check(root / path)) << path;
    EXPECT_FALSE((*scope)->check(root / "other/x"));
    // Only app_data's own subfolder is allowed, not the data folder around it.
    EXPECT_FALSE((*scope)->check(root / "data/elsewhere"));
}

TEST(ScopePatterns, UnknownPatternIsRefused)
{
    for (std::string_view pattern : {"$RESOURCE/**", "$HOME", "/etc/**", "$HOME/*.jpg"}) {
        // An empty BaseDirs is enough here, because the refusal depends only on the pattern text.
        auto scope = FsScope::from_patterns(std::span(&pattern, 1), BaseDirs{});
        ASSERT_FALSE(scope) << pattern;
        EXPECT_EQ(scope.error(), "unsupported scope pattern: " + std::string(pattern));
    }
}

// Restores one environment variable when the test ends.
class EnvVar {
public:
    // The value is saved at construction, and the destructor puts it back or unsets the variable,
    // even when an expectation fails.
    explicit EnvVar(const char* name) : m_name(name)
    {
        if (const char* value = std::getenv(name))
            m_saved = value;
    }
    ~EnvVar()
    {
        if (m_saved)
            ::setenv(m_name, m_saved->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // nullptr unsets the variable, which is how the cases test an unset variable.
    void set(const char* value)
    {
        if (value)
            ::setenv(m_name, value, 1);
        else
            ::unsetenv(m_name);
    }

private:
    // The name is not owned; the caller's string must outlive the object, as a string literal
    // does.
    const char* m_name;
    std::optional<std::string> m_saved;
};

TEST(AppDataDir, FollowsXdgDataHomeThenTheHomeFolder)
{
    struct Case {
        const char* data_home;
        const char* home;
        std::optional<fs::path> expected;
    };
    // "/data" gives /data/<id>. An empty, unset or relative XDG_DATA_HOME falls back to
    // HOME/.local/share/<id>, and with HOME unset or empty there is no folder at all.
    const Case cases[] = {
        {"/data", "/home/u", fs::path("/data/com.brannock.vellomar")},
        {"", "/home/u", fs::path("/home/u/.local/share/com.brannock.vellomar")},
        {nullptr, "/home/u", fs::path("/home/u/.local/share/com.brannock.vellomar")},
        {"relative/data", "/home/u", fs::path("/home/u/.local/share/com.brannock.vellomar")},
        {nullptr, nullptr, std::nullopt},
        {nullptr, "", std::nullopt},
    };
    // Both guards are declared before the loop, so the original values come back once the test
    // ends.
    EnvVar data_home("XDG_DATA_HOME");
    EnvVar home("HOME");
    for (const Case& c : cases) {
        data_home.set(c.data_home);
        home.set(c.home);
        EXPECT_EQ(app_data_dir("com.brannock.vellomar"), c.expected) << (c.data_home ? c.data_home : "(unset)");
    }
}

}  // namespace
}  // namespace vellomar::shell::plugins
