// Connects the dialog manager of the window system to the drawing layer: the base units of a
// template font and the font handed to the dialog and its controls. (Dialog resources are read by
// the resource table's CreateDialogParamW / DialogBoxParamW.)
#pragma once

namespace lumiro::platform {

// Installs them. It runs by itself at start-up in every program that links the framework library;
// calling it again does no harm.
void InstallDialogServices();

}  // namespace lumiro::platform
