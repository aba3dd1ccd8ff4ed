// libFuzzer entry for the dialog template text form.
#include <cstddef>
#include <cstdint>

#include "dialog_template_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dialogfuzz::RunDialogTemplatePath(data, size);
    return 0;
}
