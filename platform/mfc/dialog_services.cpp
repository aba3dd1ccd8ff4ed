// The dialog manager's font services, installed when the framework library is linked.
#include "platform/mfc/dialog_services.h"

#include "platform/core/dialog.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/gdi_objects.h"

namespace lumiro::platform {
namespace {

bool BaseUnits(LPCWSTR face, int point_size, int weight, SIZE* units) {
    return DialogFontBaseUnits(face, point_size, weight, units);
}

HANDLE CreateTemplateFont(LPCWSTR face, int point_size, int weight, bool italic, int charset) {
    // Points at 96 dots per inch, as character (em) heights.
    return CreateFontW(-MulDiv(point_size, 96, 72), 0, 0, 0, weight != 0 ? weight : FW_NORMAL, italic ? 1 : 0, 0, 0,
                       static_cast<DWORD>(charset), 0, 0, 0, 0, face);
}

void DeleteTemplateFont(HANDLE font) { DeleteObject(font); }

}  // namespace

void InstallDialogServices() {
    DialogFontServices fonts;
    fonts.base_units = BaseUnits;
    fonts.create_font = CreateTemplateFont;
    fonts.delete_font = DeleteTemplateFont;
    SetDialogFontServices(fonts);
}

}  // namespace lumiro::platform

// Linking the library is enough: this object is always pulled in (see CMakeLists.txt).
extern "C" {
extern const int lumiro_mfc_dialog_services;
const int lumiro_mfc_dialog_services = [] {
    lumiro::platform::InstallDialogServices();
    return 1;
}();
}
