// A PNG overview of every picture (small ones enlarged, animations as a few of their frames), and
// one PNG per image or frame, for people to look at what the generator drew.
#pragma once

#include <string>
#include <vector>

#include "tools/picgen/pictures.h"

namespace lumiro::picgen {

// Writes DIR/contact_sheet.png and DIR/NNN.png (DIR/NNN_fMM.png for each frame or icon image).
bool WritePreview(const std::vector<Picture>& pictures, const std::string& dir, std::string* error);

}  // namespace lumiro::picgen
