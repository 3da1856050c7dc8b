/*
 * Checks that configuring the shell registers its four plugins in one fixed order: opener, store,
 * dialog, fs.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

namespace vellomar::app {
namespace {

TEST(Startup, RegistersThePluginsInOrder)
{
    shell::Builder builder = configure_shell();
    EXPECT_EQ(builder.plugin_names(), (std::vector<std::string>{"opener", "store", "dialog", "fs"}));
}

}  // namespace
}  // namespace vellomar::app
