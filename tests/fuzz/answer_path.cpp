// The answer path entry point shared by the fuzz target and the seed replay test.
#include "answer_path.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "link/exchange_engine.h"
#include "link/frame.h"
#include "link/link_context.h"
#include "link/reply_parser.h"
#include "platform/os/paths.h"

namespace linkfuzz {
namespace {

constexpr BYTE OWN_MAC[FRAME_MAC_LENGTH] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

// The link object, the table the answers fill and the parser that fills it, for the whole run.
struct AnswerPath {
    CWpcap link;
    DeviceTable table{};
    ReplyParser parser{link, table};

    AnswerPath() {
        std::memcpy(link.Context().source_mac, OWN_MAC, sizeof OWN_MAC);
        SetAuthAnswerPause(0);
    }
};

AnswerPath& Path() {
    static AnswerPath* path = new AnswerPath;  // never destroyed: the fuzzer may end at any frame
    return *path;
}

// Keeps the list files from growing over a long run.
void RemoveListFile(int code) {
    if (const char* path = ListFileForCode(code)) {
        std::error_code ignored;
        std::filesystem::remove(lumiro::platform::MapPath(path), ignored);
    }
}

}  // namespace

int DevicesListed() { return Path().table.count; }

void RunAnswerPath(const std::uint8_t* data, std::size_t size) {
    AnswerPath& path = Path();
    // A full table only ignores new devices; start over now and then so the filling paths stay reachable.
    if (path.table.count >= DEVICE_TABLE_CAPACITY) path.table.Clear();

    AnswerFrame frame{};
    if (CheckAnswer(data, size, size, OWN_MAC, 1, &frame) != AnswerCheck::Answer) return;

    // The frame as the engine's listening loop hands it on: once during a search, once during a
    // request to the device that sent it, for the list its code names, so that the configuration
    // and list-file paths are reached too.
    RequestEntry search{};
    search.msg_type = MSG_DISCOVERY;
    search.msg_subtype = SUB_SEARCH;
    RequestEntry request{};
    request.msg_type = MSG_CONFIG;
    request.msg_subtype = 1;
    request.command = frame.command;
    for (const RequestEntry* entry : {&search, &request}) {
        path.parser.BeginRequest(*entry, frame.src_mac);
        path.parser.DispatchAnswer(frame);
        path.parser.EndRequest();
    }
    RemoveListFile(frame.command);
}

}  // namespace linkfuzz
