#pragma once

#include "platform/power_service.h"

class QComboBox;

// The After Done box's power items follow what the system would carry out: an item the
// system cannot do is disabled, its tooltip says why, and a choice of it falls back to
// "No Action".
void showPowerAvailability(QComboBox& afterDoneBox, PowerService::Request what,
                           const QString& reason);
