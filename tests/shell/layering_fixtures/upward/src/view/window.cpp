// The window reaching into a deck.
#include "audio/deck/Deck.h"
