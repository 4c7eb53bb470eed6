#include "proc/quodec_output.h"
