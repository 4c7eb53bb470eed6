#pragma once

#include "records/start_record.h"

#include <QString>

// A source whose probe found sound but no picture (radio shows, music rips) is converted to
// its sound alone, with the profile's audio settings, into the iPod's music flavour of MP4.

// The probe gave a length but no frame size: the transcoder found no picture in the source.
bool isSoundOnly(const TStartRecord& record);

// The output extension of a job: the profile's, or ".m4a" for a source of sound only.
QString jobOutputExtension(const TStartRecord& record, const QString& profileExtension);

// The Duration cell's tooltip of such a job.
QString soundOnlyToolTip();
