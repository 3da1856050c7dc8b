// Runs against a real Secret Service: its test runs under tests/support/with_keyring.sh, which starts
// a throwaway gnome-keyring-daemon on a private session bus, with VELLOMAR_TEST_KEYRING set. Without
// it the tests skip, so that running this binary by hand never touches a real keyring.

#include "shell/plugins/credentials/credential_store.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>

namespace vellomar::shell::plugins {
namespace {

constexpr const char* identifier = "com.brannock.vellomar";

// The item as another program would look for it: the application's schema and entry name.
const SecretSchema* application_schema()
{
    static const SecretSchema value = [] {
        SecretSchema s{};
        s.name = identifier;
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &value;
}

std::size_t items_in_service()
{
    GError* error = nullptr;
    GList* items = secret_password_search_sync(application_schema(), SECRET_SEARCH_ALL, nullptr, &error, "entry",
                                               "access-key", static_cast<const char*>(nullptr));
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return 0;
    }
    std::size_t count = g_list_length(items);
    g_list_free_full(items, g_object_unref);
    return count;
}

class Keyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("VELLOMAR_TEST_KEYRING") == nullptr)
            GTEST_SKIP() << "needs the throwaway keyring of tests/support/with_keyring.sh";
        ASSERT_TRUE(m_store.remove());
    }

    SecretCredentialStore m_store{identifier};
};

TEST_F(Keyring, ReplaceReadRemoveThroughTheService)
{
    EXPECT_EQ(m_store.read().value(), std::nullopt);
    EXPECT_EQ(items_in_service(), 0u);

    ASSERT_TRUE(m_store.replace("first-key"));
    ASSERT_TRUE(m_store.replace("k\xC3\xA9y-2"));
    // Another instance (a later run) reads what the service holds, and there is one item only.
    SecretCredentialStore later{identifier};
    EXPECT_EQ(later.read().value(), "k\xC3\xA9y-2");
    EXPECT_EQ(items_in_service(), 1u);

    ASSERT_TRUE(m_store.remove());
    EXPECT_EQ(later.read().value(), std::nullopt);
    EXPECT_EQ(items_in_service(), 0u);
    EXPECT_TRUE(m_store.remove());
}

TEST_F(Keyring, KeysAreKeptByteForByte)
{
    for (std::string_view key :
         {std::string_view("a\0b", 3), std::string_view(" spaced key \n"), std::string_view("\xFF\xFE not utf-8")}) {
        ASSERT_TRUE(m_store.replace(key));
        EXPECT_EQ(m_store.read().value(), std::optional<std::string>(std::string(key)));
    }
}

TEST(NoSecretService, FailuresAreReportedNotTakenForAnEmptyEntry)
{
    // Run alone, in a process whose bus address leads nowhere (VELLOMAR_TEST_NO_BUS).
    if (std::getenv("VELLOMAR_TEST_NO_BUS") == nullptr)
        GTEST_SKIP() << "needs a bus address that leads nowhere and VELLOMAR_TEST_NO_BUS";
    SecretCredentialStore store{identifier};
    auto read = store.read();
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().starts_with("credential store: ")) << read.error();
    auto replaced = store.replace("never-shown-secret");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().find("never-shown-secret"), std::string::npos);
    EXPECT_FALSE(store.remove());
}

}  // namespace
}  // namespace vellomar::shell::plugins
