#pragma once

#include <QString>

struct TStartRecord;

// The eight encoding-setting texts of a job, as read from a profile.
struct JobSettings final {
    QString VideoSize;
    QString VFR;
    QString VideoCodec;
    QString VBR;
    QString ASR;
    QString AC;
    QString AudioCodec;
    QString ABR;
    bool Cover = true; // a cover picture in the output

    // Stores the eight texts in the record, each cut to its field's width, and the cover.
    void applyTo(TStartRecord& record) const;

    friend bool operator==(const JobSettings& a, const JobSettings& b) {
        return a.VideoSize == b.VideoSize && a.VFR == b.VFR && a.VideoCodec == b.VideoCodec &&
               a.VBR == b.VBR && a.ASR == b.ASR && a.AC == b.AC && a.AudioCodec == b.AudioCodec &&
               a.ABR == b.ABR && a.Cover == b.Cover;
    }
};
