// What a run writes where its test settings point: the page pictures and their log, and the start-up
// report, never through a link planted at their names, never into a folder that is a link.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pagekit/page_shots.h"
#include "appkit/startup_report.h"
#include "tests/pages/page_fixture.h"
#include "tests/testkit/files.h"

namespace {

using testkit::ReadAll;

namespace fs = std::filesystem;

class PageOutputsTest : public page_test::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        char pattern[] = "/tmp/lumiro-outputs-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        m_dir = pattern;
        fs::create_directory(Shots());
        std::ofstream(Target()) << "precious";
    }
    void TearDown() override {
        ::unsetenv("LUMIRO_PAGE_SHOTS");
        ::unsetenv("LUMIRO_STARTUP_REPORT");
        fs::remove_all(m_dir);
        PageTest::TearDown();
    }
    fs::path Shots() const { return m_dir / "shots"; }
    fs::path Target() const { return m_dir / "target"; }
    // Links to the target at every name a picture of `page` could get in this process.
    void PlantPictureLinks(const fs::path& folder, const std::string& page) const {
        for (int n = 1; n < 100; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "%02d-", n);
            fs::create_symlink(Target(), folder / (name + page + ".png"));
        }
    }
    int RegularPictures(const fs::path& folder) const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".png" && !fs::is_symlink(entry.symlink_status())) ++count;
        return count;
    }

    fs::path m_dir;
};

TEST_F(PageOutputsTest, APageShotReplacesALinkAtItsNameAndALinkedLogIsNotWrittenThrough) {
    PlantPictureLinks(Shots(), "links");
    fs::create_symlink(Target(), Shots() / "pages.log");
    ::setenv("LUMIRO_PAGE_SHOTS", Shots().c_str(), 1);
    NotePageShown("links");
    ASSERT_TRUE(WaitUntil([&] { return RegularPictures(Shots()) == 1; }));
    EXPECT_EQ("precious", ReadAll(Target()));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Shots() / "pages.log")));

    // Without the planted log, the log is a file of our own.
    fs::remove(Shots() / "pages.log");
    NotePageShown("links");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Shots() / "pages.log"); }));
    EXPECT_EQ("links\n", ReadAll(Shots() / "pages.log"));
    EXPECT_EQ(2, RegularPictures(Shots()));
    EXPECT_EQ("precious", ReadAll(Target()));
}

TEST_F(PageOutputsTest, AShotsFolderThatIsALinkGetsNothing) {
    fs::create_directory_symlink(Shots(), m_dir / "shots-link");
    ::setenv("LUMIRO_PAGE_SHOTS", (m_dir / "shots-link").c_str(), 1);
    NotePageShown("linked-folder");
    // Absence has nothing to poll for: the picture's timer is given well over its delay to run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    WaitUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_TRUE(fs::is_empty(Shots()));
}

TEST_F(PageOutputsTest, TheStartupReportIsNotWrittenThroughALink) {
    fs::create_symlink(Target(), m_dir / "report");
    ::setenv("LUMIRO_STARTUP_REPORT", (m_dir / "report").c_str(), 1);
    NoteStartupMilestone("main");
    EXPECT_EQ("precious", ReadAll(Target()));
    ::setenv("LUMIRO_STARTUP_REPORT", (m_dir / "real-report").c_str(), 1);
    NoteStartupMilestone("main");
    NoteStartupMilestone("pages-created");
    const std::string report = ReadAll(m_dir / "real-report");
    EXPECT_EQ(0u, report.rfind("main ", 0)) << report;
    EXPECT_NE(std::string::npos, report.find("\npages-created ")) << report;
}

}  // namespace
