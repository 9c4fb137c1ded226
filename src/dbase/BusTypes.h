#pragma once
// The bus vocabulary the library sends and receives.

#include "app/audio_enum.h"
#include "app/control_value.h"
#include "app/ui_actions.h"
