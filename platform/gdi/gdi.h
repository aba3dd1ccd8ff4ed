// Everything the drawing layer offers, in one include (as page code includes it).
#pragma once

#include "platform/gdi/bitmaps.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/brushes.h"
#include "platform/core/com.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/gdi_types.h"
#include "platform/gdi/global_memory.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/image_list.h"
#include "platform/gdi/ole_picture.h"
#include "platform/gdi/resource_images.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/text.h"
