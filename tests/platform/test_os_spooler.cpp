// The spooler's calls over a print provider of the test's own: what the add hands the provider and
// what a handle then holds, GetPrinterW's level-1 buffer, the removal of an add's queue, and every
// call without a provider (it fails and adds nothing).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/spooler.h"

namespace {

using lumiro::platform::AddOutcome;
using lumiro::platform::DriverRule;
using lumiro::platform::PrinterConnectionInfo;
using lumiro::platform::SpoolerCancel;
using lumiro::platform::SpoolerCredentials;

// Answers as it is told and writes down what it was asked.
class FakeProvider final : public lumiro::platform::PrintProvider {
public:
    // Keeps the URL, login and cancel pointers it was handed so a test can check that the spooler
    // passed the caller's own objects through; when m_bAdds is false it fills only the outcome and
    // reason and leaves info untouched.
    bool AddConnection(const std::wstring& url, const SpoolerCredentials* login, SpoolerCancel* cancel,
                       PrinterConnectionInfo* info, AddOutcome* outcome, std::wstring* why) override {
        m_strUrl = url;
        m_pLogin = login;
        m_pCancel = cancel;
        if (!m_bAdds) {
            *outcome = m_eOutcome;
            *why = L"not added";
            return false;
        }
        *info = m_info;
        return true;
    }
    // Records only the queue name of each removal, so a test can tell whether an add's queue was
    // removed and which one.
    bool RemoveAddedQueue(const PrinterConnectionInfo& info) override {
        m_removed.push_back(info.queue);
        return true;
    }
    bool IsConnectionName(const std::wstring& name) override { return name == m_info.windows_name; }
    // Any name other than m_info's Windows name yields an empty string, which the spooler call
    // hands back as it is.
    std::string FindQueue(const std::wstring& windows_name) override {
        return windows_name == m_info.windows_name ? m_info.queue : "";
    }
    // The known queue answers 7, a value the test can recognise as passed back unchanged; any
    // other queue gives 0 with a reason.
    int PrintTestPage(const std::string& queue, std::string* why) override {
        if (queue == m_info.queue) return 7;
        *why = "no such queue";
        return 0;
    }
    std::string ServerForPeople() override { return "print-server"; }

    // What a successful add hands back: the tests read the Windows name, the queue, the model text
    // and the UUID from it. Driverless lets RemoveAddedQueue ask the provider to remove the queue,
    // while Reused does not.
    PrinterConnectionInfo m_info{L"\\\\10.0.0.1:631\\Office Printer", "Office_Printer",
                                 "ipp://10.0.0.1:631/printers/Office%20Printer", "everywhere", "Maker Model 1",
                                 "urn:uuid:1", DriverRule::Driverless};
    // Setting this false makes AddConnection refuse, reporting m_eOutcome.
    bool m_bAdds = true;
    AddOutcome m_eOutcome = AddOutcome::Failed;  // what a refused add reports
    std::wstring m_strUrl;
    // Kept only to compare addresses and never dereferenced.
    const SpoolerCredentials* m_pLogin = nullptr;
    SpoolerCancel* m_pCancel = nullptr;
    std::vector<std::string> m_removed;
};

class SpoolerCallsTest : public ::testing::Test {
protected:
    // The provider is installed for the whole spooler, so each test installs its own and TearDown
    // clears it; a test that runs later, such as SpoolerWithoutProvider, then starts with none.
    void SetUp() override { lumiro::platform::InstallPrintProvider(&m_provider); }
    void TearDown() override { lumiro::platform::InstallPrintProvider(nullptr); }
    FakeProvider m_provider;
};

TEST_F(SpoolerCallsTest, AnAddHandsItsPartsToTheProviderAndTheHandleHoldsWhatCameBack) {
    const SpoolerCredentials login{"admin", "secret"};
    SpoolerCancel cancel;
    AddOutcome outcome = AddOutcome::Failed;
    std::wstring why;
    // The login and cancel objects live in this frame, and their addresses are compared below to
    // show that the spooler hands through the caller's own objects.
    HANDLE printer = lumiro::platform::AddPrinterConnectionAs(L"http://10.0.0.1:631/printers/Office Printer", &login,
                                                              &outcome, &why, &cancel);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(outcome, AddOutcome::Added);
    EXPECT_EQ(m_provider.m_strUrl, L"http://10.0.0.1:631/printers/Office Printer");
    EXPECT_EQ(m_provider.m_pLogin, &login);
    EXPECT_EQ(m_provider.m_pCancel, &cancel);
    PrinterConnectionInfo info;
    // The handle holds the info the provider returned, so the queue and UUID come back from it.
    ASSERT_TRUE(lumiro::platform::GetPrinterConnectionInfo(printer, &info));
    EXPECT_EQ(info.queue, "Office_Printer");
    EXPECT_EQ(info.printer_uuid, "urn:uuid:1");

    // Level 1: the structure, then its three strings in the same buffer.
    DWORD needed = 0;
    // A size query: with no buffer the call fails with ERROR_INSUFFICIENT_BUFFER and sets needed
    // to the size of the structure plus its three strings.
    EXPECT_FALSE(GetPrinterW(printer, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buffer(needed);
    // One byte short still fails, so the size check counts every byte of the strings, including
    // their terminators.
    EXPECT_FALSE(GetPrinterW(printer, 1, buffer.data(), needed - 1, &needed));
    ASSERT_TRUE(GetPrinterW(printer, 1, buffer.data(), needed, &needed));
    const auto* level1 = reinterpret_cast<const PRINTER_INFO_1W*>(buffer.data());
    EXPECT_EQ(level1->Flags, PRINTER_ENUM_CONNECTION);
    EXPECT_STREQ(level1->pName, L"\\\\10.0.0.1:631\\Office Printer");
    // The description joins the Windows name, the model text and the queue with commas.
    EXPECT_STREQ(level1->pDescription, L"\\\\10.0.0.1:631\\Office Printer,Maker Model 1,Office_Printer");
    EXPECT_STREQ(level1->pComment, L"Office_Printer");
    // With a provider installed, the connection's name is accepted here; without one, it is
    // refused.
    EXPECT_TRUE(SpoolerOrdinal204(level1->pName));
    // Only level 1 is served: level 2 fails with ERROR_INVALID_LEVEL even with a buffer that is
    // large enough.
    EXPECT_FALSE(GetPrinterW(printer, 2, buffer.data(), needed, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));

    // The rule is Driverless, so the provider is asked to remove the queue, by its queue name.
    EXPECT_TRUE(lumiro::platform::RemoveAddedQueue(printer));
    EXPECT_EQ(m_provider.m_removed, std::vector<std::string>{"Office_Printer"});
    // A second close fails and the closed handle no longer answers GetPrinterW, so it cannot be
    // used again after ClosePrinter.
    EXPECT_TRUE(ClosePrinter(printer));
    EXPECT_FALSE(ClosePrinter(printer));
    EXPECT_FALSE(GetPrinterW(printer, 1, buffer.data(), needed, &needed));
}

TEST_F(SpoolerCallsTest, AReusedQueueIsNotTheAddsToRemove) {
    // With Reused, RemoveAddedQueue still reports success but never asks the provider to remove
    // anything.
    m_provider.m_info.rule = DriverRule::Reused;
    std::wstring why;
    HANDLE printer = lumiro::platform::AddPrinterConnection(L"http://10.0.0.1:631/printers/Office Printer", &why);
    ASSERT_NE(printer, nullptr);
    EXPECT_TRUE(lumiro::platform::RemoveAddedQueue(printer));
    EXPECT_TRUE(m_provider.m_removed.empty());
    ClosePrinter(printer);
}

// A refused add gives no handle; its outcome is the provider's, except that an add without a
// handle is never reported as added.
TEST_F(SpoolerCallsTest, ARefusedAddGivesNoHandleAndNeverSaysAdded) {
    m_provider.m_bAdds = false;
    // Added is in the list to check that a provider which refuses while claiming Added still ends
    // as Failed.
    for (AddOutcome said : {AddOutcome::RefusedForRights, AddOutcome::Failed, AddOutcome::Added}) {
        m_provider.m_eOutcome = said;
        // Starts as Added so that the check below proves the call wrote the outcome.
        AddOutcome outcome = AddOutcome::Added;
        std::wstring why;
        EXPECT_EQ(lumiro::platform::AddPrinterConnectionAs(L"http://10.0.0.1:631/printers/P", nullptr, &outcome, &why), nullptr);
        // For example RefusedForRights and Failed pass through unchanged, while Added becomes
        // Failed.
        EXPECT_EQ(outcome, said == AddOutcome::Added ? AddOutcome::Failed : said);
        EXPECT_EQ(why, L"not added");
    }
}

TEST_F(SpoolerCallsTest, TheTestPageAndTheQueueLookUpGoToTheProvider) {
    EXPECT_EQ(lumiro::platform::FindQueueForWindowsName(L"\\\\10.0.0.1:631\\Office Printer"), "Office_Printer");
    EXPECT_EQ(lumiro::platform::PrintTestPageToQueue("Office_Printer"), 7);
    std::string why;
    EXPECT_EQ(lumiro::platform::PrintTestPageToQueue("Other", &why), 0);
    EXPECT_EQ(why, "no such queue");
    EXPECT_EQ(lumiro::platform::SpoolerServerForPeople(), "print-server");
}

// This is a plain test rather than a fixture test, so it clears the provider itself.
TEST(SpoolerWithoutProvider, EveryCallFailsAndNothingIsAdded) {
    lumiro::platform::InstallPrintProvider(nullptr);
    AddOutcome outcome = AddOutcome::Added;
    std::wstring why;
    EXPECT_EQ(lumiro::platform::AddPrinterConnectionAs(L"http://10.0.0.1:631/printers/P", nullptr, &outcome, &why), nullptr);
    EXPECT_EQ(outcome, AddOutcome::Failed);
    // The caller still gets a reason text, even though no provider wrote one.
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(lumiro::platform::FindQueueForWindowsName(L"\\\\10.0.0.1:631\\P"), "");
    std::string reason;
    EXPECT_EQ(lumiro::platform::PrintTestPageToQueue("P", &reason), 0);
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(SpoolerOrdinal204(L"\\\\10.0.0.1:631\\P"));
    // Closing a null handle fails.
    EXPECT_FALSE(ClosePrinter(nullptr));
}

}  // namespace
