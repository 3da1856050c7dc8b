/*
 * Checks that the in-memory credential store starts empty and keeps what replace stores, and that
 * while fail_with holds an error text, read and replace answer with that text and the stored key
 * survives.
 */
#include "shell/plugins/credentials/credential_store.h"

#include <gtest/gtest.h>

namespace vellomar::shell::plugins {
namespace {

TEST(MemoryCredentialStore, BehavesLikeTheServiceAndFailsOnRequest)
{
    MemoryCredentialStore store;
    EXPECT_EQ(store.read().value(), std::nullopt);
    ASSERT_TRUE(store.replace("key"));
    EXPECT_EQ(store.read().value(), "key");

    store.fail_with("credential store: locked");
    EXPECT_EQ(store.read().error(), "credential store: locked");
    EXPECT_EQ(store.replace("other").error(), "credential store: locked");
    store.fail_with(std::nullopt);
    EXPECT_EQ(store.read().value(), "key");
    ASSERT_TRUE(store.remove());
    EXPECT_EQ(store.read().value(), std::nullopt);
}

}  // namespace
}  // namespace vellomar::shell::plugins
