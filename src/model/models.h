#pragma once
// Every skin element model and the skin document.

#include "model/browser.h"
#include "model/button.h"
#include "model/control.h"
#include "model/panel.h"
#include "model/rhythm.h"
#include "model/skin.h"
#include "model/slider.h"
#include "model/slider2d.h"
#include "model/songpos.h"
#include "model/tables.h"
#include "model/text_info.h"
#include "model/textzone.h"
#include "model/visual.h"
#include "model/zones.h"
