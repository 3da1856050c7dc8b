// The store plug-in's exit write, which runs as the process ends: nothing it meets may escape it,
// not even running out of memory, and the store file stays whole.

#include "shell/shell_app_handle.h"

#include "json/writer.h"
#include "support/allocation_failure.h"
#include "plugins/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vellomar::shell {
namespace {

namespace fs = std::filesystem;
using plugins::testing::read_text;
using vellomar::testing::AllocationFailure;
using vellomar::testing::TempDir;

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Memory runs out after each number of allocations in turn, until the write gets through: at
// every step the exit write answers, says why on standard error, and leaves the old file alone.
TEST(StorePluginExit, RunningOutOfMemoryAtAnyStepEscapesNothingAndKeepsTheFile)
{
    TempDir dir;
    const fs::path file = dir / ".vellomar.dat";
    StorePlugin store_plugin(dir.path());
    auto store = store_plugin.stores().open(".vellomar.dat").value();
    store->set("settings", json::Value("old"));
    ASSERT_TRUE(store->save());
    const std::string old_text = read_text(file);
    store->set("settings", json::Value(std::string(4096, 'n')));
    const Plugin plugin = store_plugin.plugin();

    for (std::size_t succeeding = 0;; ++succeeding) {
        SCOPED_TRACE(succeeding);
        ASSERT_LT(succeeding, 100000u) << "the write never got through";
        bool escaped = false;
        bool failed = false;
        ::testing::internal::CaptureStderr();
        {
            AllocationFailure failure(succeeding);
            try {
                plugin.exit();
            } catch (...) {
                escaped = true;
            }
            failed = failure.failed();
        }
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(escaped);
        ASSERT_EQ(names_in(dir.path()), std::vector<std::string>{".vellomar.dat"}) << "no temporary file stays";
        if (!failed) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(read_text(file),
                      json::to_pretty(json::Value(json::Object{{"settings", std::string(4096, 'n')}})));
            break;
        }
        ASSERT_EQ(read_text(file), old_text);
        ASSERT_EQ(err, "Failed to save the stores at exit: std::bad_alloc\n");
    }
}

}  // namespace
}  // namespace vellomar::shell
