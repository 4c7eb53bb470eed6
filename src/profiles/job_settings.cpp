/*
 * Copies the settings by plain assignment, so any cutting to width happens in the record's own
 * field types.
 */
#include "profiles/job_settings.h"

#include "records/start_record.h"

void JobSettings::applyTo(TStartRecord& record) const {
    record.VideoSize = VideoSize;
    record.VFR = VFR;
    record.VideoCodec = VideoCodec;
    record.VBR = VBR;
    record.ASR = ASR;
    record.AC = AC;
    record.AudioCodec = AudioCodec;
    record.ABR = ABR;
    record.Cover = Cover;
}
