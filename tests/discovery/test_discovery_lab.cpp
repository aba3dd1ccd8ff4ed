// The discovery worker in the network lab: the adapter table built from the lab's adapters, one search each.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "discovery/ui_thread.h"
#include "link/exchange_engine.h"
#include "link/link_context.h"
#include "link/text_field.h"
#include "adapters/adapter_inventory.h"
#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"

namespace {

using namespace lumiro::labkit;

std::set<std::string> Hosts(const AdapterRecord& record) {
    std::set<std::string> out;
    for (int i = 0; i < record.table.count; ++i) out.insert(record.table.devices[i].hostname);
    return out;
}

// Boxes 1 and 2 sit behind pc0, box 3 behind pc1: each record holds only its own.
TEST(DiscoveryLab, TwoAdaptersEachKeepTheirOwnBoxes) {
    LabSetup setup;
    setup.boxes = BoxFileText({PrinterBox(1), PrinterBox(2)});
    setup.boxes2 = BoxFileText({PrinterBox(3)});
    LUMIRO_LAB_BODY(setup);

    SetExchangeSecondLength(250);
    CWpcap wpcap;
    AdapterTable adapters;
    BuildAdapterTable(adapters);
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_STREQ(adapters[0].device, "pc0");
    EXPECT_STREQ(adapters[1].device, "pc1");

    CUIThread worker(adapters);
    worker.m_bAwaitPopup = FALSE;
    ASSERT_TRUE(worker.CreateThread());
    ASSERT_TRUE(worker.Join());
    SetExchangeSecondLength(1000);

    EXPECT_EQ(Hosts(adapters[0]), (std::set<std::string>{"box-1", "box-2"}));
    EXPECT_EQ(Hosts(adapters[1]), (std::set<std::string>{"box-3"}));
    // Each search went out on its own adapter only.
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv search", "src=02:4c:00:00:00:10"), 1);
    EXPECT_EQ(CountLogLines(ThisLab().log2, "recv search", "src=02:4c:00:00:00:11"), 1);
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv search", "src=02:4c:00:00:00:11"), 0);
}

}  // namespace
