// Reads the input as an update statement. A statement that is accepted must hold only what the
// format allows, and its signed lines must be exactly what the writer makes of the fields read (the
// format has one spelling for each statement); anything else aborts, so the fuzzer reports it.
#include "update_statement_path.h"

#include <cstdlib>
#include <string_view>

#include "platform/os/signed_program.h"
#include "platform/os/update_statement.h"

namespace statementfuzz {

void RunUpdateStatementPath(const std::uint8_t* data, std::size_t size) {
    using namespace lumiro::platform;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SignedUpdateStatement read;
    if (!ParseUpdateStatement(text, &read)) return;
    const UpdateStatement& s = read.statement;
    if (s.program.empty() || s.program.size() > UPDATE_NAME_LIMIT || s.version.empty() ||
        s.version.size() > UPDATE_VERSION_LIMIT || s.size <= 0 || s.size > SIGNED_PROGRAM_SIZE_LIMIT)
        std::abort();
    if ((s.kind == UpdateKind::Program) != s.architecture.empty()) std::abort();
    if (read.signed_part.size() >= text.size() || text.substr(0, read.signed_part.size()) != read.signed_part)
        std::abort();
    if (UpdateStatementLines(s) != read.signed_part) std::abort();
}

}  // namespace statementfuzz
