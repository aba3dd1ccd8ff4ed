// One input through the dialog template parser and writer.
#include "dialog_template_path.h"

#include <cstdlib>
#include <string_view>

#include "platform/core/dialog_template.h"

namespace dialogfuzz {

void RunDialogTemplatePath(const std::uint8_t* data, std::size_t size) {
    using namespace lumiro::platform;
    DialogTemplate first;
    DialogTemplateError error;
    // Input that does not parse is dropped.
    if (!ParseDialogTemplate(std::string_view(reinterpret_cast<const char*>(data), size), &first, &error)) return;
    const std::string text = FormatDialogTemplate(first);
    DialogTemplate second;
    // A parsed template must write out text that parses again and writes out exactly the same. Any
    // difference aborts so the fuzzer reports it.
    if (!ParseDialogTemplate(text, &second, &error) || FormatDialogTemplate(second) != text) std::abort();
}

}  // namespace dialogfuzz
