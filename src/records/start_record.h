#pragma once

#include "records/fixed_text.h"

#include <QString>

#include <cstdint>

// Everything the conversion of one job-list row needs. Owned by its row: it lives exactly as
// long as the row and moves with it.
struct TStartRecord final {
    QString SourcePath;
    QString SourceDuration; // "hh:mm:ss", or "--:--:--" when the probe printed nothing
    QString StartTime;
    QString Duration;
    FixedText<100> ProfileName;
    FixedText<20> OutputExt; // with its dot, e.g. ".mp4"
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    // The job's encoding settings, named after the profile keys they are read from.
    FixedText<10> VideoSize;
    FixedText<10> VFR;
    FixedText<10> VideoCodec;
    FixedText<10> VBR;
    FixedText<10> ASR;
    FixedText<18> AC;
    FixedText<10> AudioCodec;
    FixedText<10> ABR;
    std::int32_t ZoomMode = 1; // 0 Full Screen, 1 Keep Original, 2 16:9, 3 4:3
    FixedText<5> CropTop;      // empty: no crop on that side
    FixedText<5> CropLeft;
    FixedText<5> CropRight;
    FixedText<5> CropBottom;
    std::int32_t VolumePercent = 100;
    // Never cut: names are fitted to the file system where they are made instead.
    FixedText<4095> OutputPath;
    // The existing file the user agreed to replace ("File exists,rewrite?" answered Yes, or
    // --overwrite). It is replaced only when the new file is whole, and only while OutputPath
    // still names it; empty for none.
    QString ReplacePath;
    // Whether the output carries a cover picture (the profile's "Cover" setting).
    bool Cover = true;
    // The user's snapshot of this job's source in the preview, which is its cover; empty: a
    // picture of the file's own.
    QString CoverPicture;
    // Whether the transcoder may copy a stream that already fits the job instead of encoding
    // it; a profile ("Copy=F") or the command line (--no-copy) forbids it.
    bool CopyAllowed = true;
};
