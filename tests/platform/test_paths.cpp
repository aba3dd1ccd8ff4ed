// Drive-letter path mapping under the state root, the state root itself, and the mapped fopen-style call.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "tests/testkit/state_folder.h"

namespace {

namespace fs = std::filesystem;

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::make_unique<testkit::StateFolder>("paths");
        m_root = m_folder->State();  // made by the program, with its own mode
        m_outside = m_folder->Base() / "outside";
        fs::create_directories(m_outside);
    }
    void TearDown() override {
        m_folder.reset();
    }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static errno_t Write(const char* path, const char* mode, const char* text) {
        FILE* f = nullptr;
        const errno_t error = fopen_s(&f, path, mode);
        if (error != 0) return error;
        std::fputs(text, f);
        std::fclose(f);
        return 0;
    }
    static mode_t Mode(const fs::path& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st.st_mode & 07777;
    }

    std::unique_ptr<testkit::StateFolder> m_folder;
    fs::path m_root;
    fs::path m_outside;  // where a planted link points
};

TEST_F(PathsTest, MapsDriveLetterPathsAndLeavesOthers) {
    const std::string root = m_root.string();
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"C:\\mac_list.txt", root + "/drive_c/mac_list.txt"},
        {"c:/Windows/system32\\drivers\\x.sys", root + "/drive_c/Windows/system32/drivers/x.sys"},
        {"D:\\", root + "/drive_d/"},
        {"C:", root + "/drive_c/"},
        {"C:\\Temp\\", root + "/drive_c/Temp/"},
        {"C:\\a\\\\b", root + "/drive_c/a/b"},
        // ".." stops at the drive's root, as on Windows; "." is nothing.
        {"C:\\..\\..\\..\\etc\\cron.d\\x", root + "/drive_c/etc/cron.d/x"},
        {"C:\\Temp\\..\\..\\x", root + "/drive_c/x"},
        {"c:/a/./b/../c", root + "/drive_c/a/c"},
        {"C:..", root + "/drive_c/"},
        {"C:\\..", root + "/drive_c/"},
        {"C:\\...\\x", root + "/drive_c/.../x"},  // a name, not a step up
        {"/etc/hostname", "/etc/hostname"},
        {"relative\\name.txt", "relative\\name.txt"},
        {"1:\\x", "1:\\x"},
    };
    for (const auto& c : cases) EXPECT_EQ(lumiro::platform::MapPath(c.in), c.out) << c.in;
}

TEST_F(PathsTest, AppendThroughFopenSCreatesTheDriveTree) {
    ASSERT_EQ(Write("C:\\mac_list.txt", "a+b", "ab"), 0);
    ASSERT_EQ(Write("C:\\mac_list.txt", "a+b", "cd"), 0);
    EXPECT_EQ(Read(m_root / "drive_c" / "mac_list.txt"), "abcd");
    ASSERT_EQ(Write("C:\\mac_list.txt", "wb", "new"), 0);
    EXPECT_EQ(Read(m_root / "drive_c" / "mac_list.txt"), "new");
}

TEST_F(PathsTest, ReadingAMissingFileFails) {
    FILE* f = reinterpret_cast<FILE*>(1);
    EXPECT_NE(fopen_s(&f, "C:\\nothing\\here.txt", "rb"), 0);
    EXPECT_EQ(f, nullptr);
    EXPECT_FALSE(fs::exists(m_root / "drive_c" / "nothing"));
}

// A path that climbs with ".." is written inside its drive folder, never outside the state root.
TEST_F(PathsTest, DotDotNeverLeavesTheStateRoot) {
    const std::string escape = "C:\\..\\..\\..\\..\\..\\.." + m_outside.string() + "\\escaped.txt";
    ASSERT_EQ(Write(escape.c_str(), "wb", "x"), 0);
    EXPECT_FALSE(fs::exists(m_outside / "escaped.txt"));
    EXPECT_EQ(Read(m_root / "drive_c" / m_outside.relative_path() / "escaped.txt"), "x");
}

// Written as root, the state tree is the owner's only, whatever the umask.
TEST_F(PathsTest, FoldersAndFilesAreOwnerOnly) {
    const mode_t old_umask = ::umask(0);
    ASSERT_EQ(Write("C:\\lists\\host_list.txt", "a+b", "x"), 0);
    ::umask(old_umask);
    EXPECT_EQ(Mode(m_root), 0700u);
    EXPECT_EQ(Mode(m_root / "drive_c"), 0700u);
    EXPECT_EQ(Mode(m_root / "drive_c" / "lists"), 0700u);
    EXPECT_EQ(Mode(m_root / "drive_c" / "lists" / "host_list.txt"), 0600u);

    // A list file an earlier version left readable to everyone is tightened when written again.
    ::chmod((m_root / "drive_c" / "lists" / "host_list.txt").c_str(), 0644);
    ASSERT_EQ(Write("C:\\lists\\host_list.txt", "a+b", "y"), 0);
    EXPECT_EQ(Mode(m_root / "drive_c" / "lists" / "host_list.txt"), 0600u);
}

// Someone who can write into the state root plants links there; a root process must not write
// (or read) through them.
TEST_F(PathsTest, LinksPlantedInTheStateRootAreNotFollowed) {
    const fs::path target = m_outside / "target";
    const struct {
        const char* what;
        const char* path;
        void (*plant)(const fs::path& root, const fs::path& outside);
    } cases[] = {
        {"the drive folder is a link", "C:\\mac_list.txt",
         [](const fs::path& root, const fs::path& outside) { fs::create_directory_symlink(outside, root / "drive_c"); }},
        {"a folder on the way is a link", "C:\\Windows\\x.txt",
         [](const fs::path& root, const fs::path& outside) {
             fs::create_directories(root / "drive_c");
             fs::create_directory_symlink(outside, root / "drive_c" / "Windows");
         }},
        {"the file is a link", "C:\\mac_list.txt",
         [](const fs::path& root, const fs::path& outside) {
             fs::create_directories(root / "drive_c");
             fs::create_symlink(outside / "target", root / "drive_c" / "mac_list.txt");
         }},
        {"the file is a second name of another file", "C:\\mac_list.txt",
         [](const fs::path& root, const fs::path& outside) {
             fs::create_directories(root / "drive_c");
             fs::create_hard_link(outside / "target", root / "drive_c" / "mac_list.txt");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        std::ofstream(target) << "precious";
        c.plant(m_root, m_outside);
        for (const char* mode : {"a+b", "wb", "r+b"}) {
            FILE* f = nullptr;
            EXPECT_NE(fopen_s(&f, c.path, mode), 0) << mode;
            EXPECT_EQ(f, nullptr);
            if (f != nullptr) std::fclose(f);
        }
        EXPECT_EQ(Read(target), "precious");
        EXPECT_FALSE(fs::exists(m_outside / "mac_list.txt"));
        EXPECT_FALSE(fs::exists(m_outside / "x.txt"));
    }
}

// A FIFO planted where a file is read would block the reader, or feed it without end.
TEST_F(PathsTest, OnlyRegularFilesAreOpened) {
    fs::create_directories(m_root / "drive_c");
    const fs::path fifo = m_root / "drive_c" / "ap_list.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The planter holds both ends open, so that a mistaken open returns instead of blocking.
    const int planter = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(planter, 0);
    FILE* f = nullptr;
    EXPECT_NE(fopen_s(&f, "C:\\ap_list.txt", "rb"), 0);
    EXPECT_NE(fopen_s(&f, "C:\\ap_list.txt", "a+b"), 0);
    fs::create_directories(m_root / "drive_c" / "folder.txt");
    EXPECT_NE(fopen_s(&f, "C:\\folder.txt", "rb"), 0);
    ::close(planter);
}

// A file in the state root that someone else owns (only root could have put it there for a person's
// run) is read, but never written or truncated.
TEST_F(PathsTest, AFileOfSomeoneElsesInTheStateRootIsNotWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "someone else's file needs root to make";
    ASSERT_EQ(Write("C:\\mac_list.txt", "wb", "precious"), 0);
    const fs::path file = m_root / "drive_c" / "mac_list.txt";
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    for (const char* mode : {"wb", "ab", "r+b"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(Write("C:\\mac_list.txt", mode, "changed"), EACCES);
    }
    EXPECT_EQ(Read(file), "precious");
    FILE* f = nullptr;
    ASSERT_EQ(fopen_s(&f, "C:\\mac_list.txt", "rb"), 0);
    std::fclose(f);
}

// Without HOME the state root comes from the user database, never from a folder everyone may
// write; a relative XDG_STATE_HOME is ignored. Checked in a child that is not root (as nobody).
// The state root itself, whoever names it (LUMIRO_STATE_DIR included): made 0700 whatever the
// umask, tightened when it is ours, refused with a reason when it is a link or someone else's.
TEST_F(PathsTest, TheStateRootIsOursAloneOrRefusedWithAReason) {
    const struct Case {
        const char* what;
        void (*prepare)(const fs::path& root, const fs::path& outside);
        bool usable;
        const char* reason;  // a part of the sentence for the person
    } cases[] = {
        {"missing", [](const fs::path&, const fs::path&) {}, true, ""},
        {"ours and open to all", [](const fs::path& r, const fs::path&) {
             fs::create_directory(r);
             fs::permissions(r, fs::perms::all);
         }, true, ""},
        {"ours, group-readable", [](const fs::path& r, const fs::path&) {
             fs::create_directory(r);
             fs::permissions(r, fs::perms(0750));
         }, true, ""},
        {"a link to a folder of ours", [](const fs::path& r, const fs::path& o) { fs::create_directory_symlink(o, r); },
         false, "symbolic link"},
        {"a dangling link", [](const fs::path& r, const fs::path& o) { fs::create_directory_symlink(o / "gone", r); },
         false, "symbolic link"},
        {"a file", [](const fs::path& r, const fs::path&) { std::ofstream(r) << "x"; }, false, "not a folder"},
    };
    const mode_t outside_mode = Mode(m_outside);
    const mode_t umask_was = ::umask(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_root);
        c.prepare(m_root, m_outside);
        std::string why;
        EXPECT_EQ(c.usable, lumiro::platform::PrepareStateRoot(&why)) << why;
        if (c.usable) {
            EXPECT_EQ(0700u, Mode(m_root));
        } else {
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
            EXPECT_NE(why.find(m_root.string()), std::string::npos) << why;
            // Nothing is made through a refused root either.
            EXPECT_NE(0, Write("C:\\mac_list.txt", "a", "x"));
        }
    }
    ::umask(umask_was);
    EXPECT_EQ(outside_mode, Mode(m_outside)) << "a link's target is never tightened";

    if (::geteuid() == 0) {
        fs::remove_all(m_root);
        fs::create_directory(m_root);
        ASSERT_EQ(::chown(m_root.c_str(), 65534, 65534), 0);
        std::string why;
        EXPECT_FALSE(lumiro::platform::PrepareStateRoot(&why));
        EXPECT_NE(why.find("another user"), std::string::npos) << why;
        EXPECT_NE(0, Write("C:\\mac_list.txt", "a", "x"));
    }
    ::setenv("LUMIRO_STATE_DIR", "relative/state", 1);
    std::string why;
    EXPECT_FALSE(lumiro::platform::PrepareStateRoot(&why));
    EXPECT_NE(why.find("absolute"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists("relative"));
}

TEST(StateRootTest, WithoutAHomeTheStateRootIsNotWorldWritable) {
    EXPECT_EXIT(
        {
            ::unsetenv("LUMIRO_STATE_DIR");
            ::unsetenv("HOME");
            ::setenv("XDG_STATE_HOME", "relative/state", 1);
            if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) std::_Exit(2);
            const passwd* user = ::getpwuid(::geteuid());
            const std::string expected = std::string(user != nullptr ? user->pw_dir : "/nonexistent") +
                                         "/.local/state/lumiro-wizard";
            const std::string root = lumiro::platform::StateRoot();
            std::_Exit(root == expected && root.rfind("/tmp", 0) != 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
