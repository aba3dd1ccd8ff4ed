// Everything the framework offers, in one include (as the system's code includes it).
#pragma once

#include "platform/controls/controls.h"
#include "platform/controls/message_box.h"
#include "platform/core/dialog.h"
#include "platform/core/display_bridge.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/afx_types.h"
#include "platform/mfc/dc.h"
#include "platform/mfc/dialog.h"
#include "platform/mfc/message_map.h"
#include "platform/mfc/object.h"
#include "platform/mfc/static_control.h"
#include "platform/mfc/win_app.h"
#include "platform/mfc/win_thread.h"
#include "platform/mfc/wnd.h"
#include "res/dialog_resource.h"
#include "res/resource_table.h"
