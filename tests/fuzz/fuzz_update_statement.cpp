// libFuzzer entry for the update statement's reader.
#include <cstddef>
#include <cstdint>

#include "update_statement_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    statementfuzz::RunUpdateStatementPath(data, size);
    return 0;
}
