// The registry store under the state root: values round-trip, owner-only, and no planted link is followed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/os/registry.h"
#include "tests/testkit/state_folder.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh state folder. m_root is its state directory, which the registry creates
// itself. m_outside is a sibling directory that planted links point at; it must stay empty.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::make_unique<testkit::StateFolder>("registry");
        m_root = m_folder->State();  // made by the registry itself, with its own mode
        m_outside = m_folder->Base() / "outside";
        fs::create_directories(m_outside);
    }
    void TearDown() override {
        m_folder.reset();
    }
    // Uses lstat, so a symlink reports its own mode rather than its target's. Only the permission
    // bits (07777) are kept. If lstat fails, st stays zeroed and the path reads as mode 0.
    static mode_t Mode(const fs::path& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st.st_mode & 07777;
    }

    std::unique_ptr<testkit::StateFolder> m_folder;
    fs::path m_root;
    fs::path m_outside;
};

TEST_F(RegistryTest, ValuesRoundTripInOwnerOnlyFiles) {
    // With umask 0, the 0700 and 0600 modes checked below must come from the modes the registry
    // chooses, not from the process mask trimming them. The mask is restored once the value is
    // written.
    const mode_t old_umask = ::umask(0);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Lumiro", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // Four distinct bytes, so a byte-order or truncation slip in the round trip shows up as a
    // different number.
    const DWORD value = 0x01020304;
    ASSERT_EQ(RegSetValueExW(key, L"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    ::umask(old_umask);
    DWORD type = 0;
    DWORD read = 0;
    DWORD size = sizeof read;
    EXPECT_EQ(RegQueryValueExW(key, L"Count", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(read, value);
    RegCloseKey(key);

    // The key path is stored lowercased under the hive's name, and the value Count becomes the
    // file "=count" in its key's folder.
    const fs::path folder = m_root / "registry" / "HKEY_LOCAL_MACHINE" / "software" / "lumiro";
    // Every level from the state root down to the key must be owner-only.
    for (const fs::path& f : {m_root, m_root / "registry", folder}) EXPECT_EQ(Mode(f), 0700u) << f;
    EXPECT_EQ(Mode(folder / "=count"), 0600u);
}

TEST_F(RegistryTest, LinkPlantedInTheStoreIsNotFollowed) {
    // The hive folder is real, but "software" is a directory link to m_outside. Creating
    // SOFTWARE\Lumiro must fail rather than make "lumiro" inside m_outside.
    fs::create_directories(m_root / "registry" / "HKEY_LOCAL_MACHINE");
    fs::create_directory_symlink(m_outside, m_root / "registry" / "HKEY_LOCAL_MACHINE" / "software");
    HKEY key = nullptr;
    EXPECT_NE(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Lumiro", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_TRUE(fs::is_empty(m_outside));

    // A key opened before the link was planted cannot write through it either.
    fs::remove(m_root / "registry" / "HKEY_LOCAL_MACHINE" / "software");
    // SOFTWARE is opened while it is a real directory and then swapped for a link. Writing through
    // the handle already open must still fail and leave m_outside empty.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    fs::remove_all(m_root / "registry" / "HKEY_LOCAL_MACHINE" / "software");
    fs::create_directory_symlink(m_outside, m_root / "registry" / "HKEY_LOCAL_MACHINE" / "software");
    const DWORD value = 1;
    EXPECT_NE(RegSetValueExW(key, L"Planted", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    EXPECT_TRUE(fs::is_empty(m_outside));
    RegCloseKey(key);
}

}  // namespace
