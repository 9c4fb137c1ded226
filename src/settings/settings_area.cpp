// The settings area library; its pages are added beside this file.
#include "settings/settings_types.h"
