// Reads the input as the remembered boxes' file. What comes out must be what the format allows and
// must survive being written and read again unchanged; anything else aborts, so the fuzzer
// reports it.
#include "remembered_boxes_path.h"

#include <strings.h>

#include <cstdlib>
#include <string_view>

#include "printing/remembered_boxes.h"

namespace rememberedfuzz {

void RunRememberedBoxesPath(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<RememberedBox> boxes = ParseRememberedBoxes(text);
    if (boxes.size() > REMEMBERED_BOXES_MAX) std::abort();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const RememberedBox& box = boxes[i];
        if (box.queue.empty() || box.queue.size() > 127 || box.device_uri.rfind("ipp://", 0) != 0) std::abort();
        for (std::size_t j = 0; j < i; ++j) {
            if (boxes[j].queue.size() == box.queue.size() &&
                ::strncasecmp(boxes[j].queue.c_str(), box.queue.c_str(), box.queue.size()) == 0)
                std::abort();
        }
    }
    if (ParseRememberedBoxes(FormatRememberedBoxes(boxes)) != boxes) std::abort();
}

}  // namespace rememberedfuzz
