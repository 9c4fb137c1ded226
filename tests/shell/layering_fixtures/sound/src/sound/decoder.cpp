// The sound layer reaching up.
#include "app/Track.h"
