#pragma once

#include <QString>

struct TStartRecord;

// The length the transcoder is given for a job: the job's own length, one second longer when
// the range reaches the end of the source. The probe keeps whole seconds of the source's
// length, so without that second the fraction after the last whole second would be lost; the
// transcoder stops at the source's end anyway. A range that ends before the source's end is
// given exactly as typed.
QString TranscodeLengthText(const TStartRecord& record);
