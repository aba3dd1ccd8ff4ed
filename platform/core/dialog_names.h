// The names the dialog template text may use: style names, dialog command ids, class words and
// the control statements with their classes and default styles.
#pragma once

#include <optional>
#include <string>

#include "platform/core/types.h"

namespace lumiro::platform {

struct ControlStatement {
    std::wstring class_name;
    DWORD default_style = 0;
    bool has_text = true;  // the statement starts with the control's text
    bool generic = false;  // CONTROL: text, id, class, style, rectangle
};

std::optional<DWORD> LookupStyleName(const std::string& name);
std::optional<long long> LookupDialogId(const std::string& name);
std::optional<std::wstring> LookupClassWord(const std::string& word);
std::optional<ControlStatement> LookupControlStatement(const std::string& word);

}  // namespace lumiro::platform
