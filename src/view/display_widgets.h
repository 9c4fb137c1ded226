#pragma once
// The display widgets the skin window builds besides buttons, sliders, panels and drop
// zones.

#include "view/browser_view.h"
#include "view/logo_view.h"
#include "view/rhythm_view.h"
#include "view/scratch_view.h"
#include "view/slider2d_view.h"
#include "view/songpos_view.h"
#include "view/textzone_view.h"
#include "view/visual_view.h"
