#include "platform/power_service.h"
