// The foundation reaching for the shell.
#include "shell/MainController.h"
