#include "engine/platform/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace engine;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

}

TEST(UserFolders, CachesLiveInTheHomeAndASharedTemporaryNameTakenByALinkIsNotUsed)
{
    const auto root = std::filesystem::temp_directory_path() / ("kalvo-folders-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "elsewhere");
    {
        ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(defaultTemporaryDir(), "/home/someone/.cache/kalvo-pilot");
    }
    {
        ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
        ScopedEnv home("HOME", std::nullopt);
        ScopedEnv tmp("TMPDIR", root.string());
        const auto shared = root / ("kalvo-pilot-" + std::to_string(getuid()));
        EXPECT_EQ(defaultTemporaryDir(), shared); // made here, private to us
        struct stat info {};
        ASSERT_EQ(lstat(shared.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);

        // Someone put a link under our name: the cache goes to a fresh private folder instead.
        std::filesystem::remove(shared);
        std::filesystem::create_directory_symlink(root / "elsewhere", shared);
        const auto chosen = defaultTemporaryDir();
        EXPECT_NE(chosen, shared);
        EXPECT_EQ(chosen.parent_path(), root);
        EXPECT_TRUE(std::filesystem::is_directory(chosen));
        EXPECT_FALSE(std::filesystem::is_symlink(chosen));
    }
    std::filesystem::remove_all(root);
}
