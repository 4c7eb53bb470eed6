#include "convert/output_space.h"

#include "records/start_record.h"

#include <gtest/gtest.h>

// The estimate before a job: the rates over the length, a tenth more and a megabyte; a
// constant quality has no rate and is counted by the source's pixels instead.
TEST(OutputSpace, EstimateFollowsTheRateOrTheSourcesPixels) {
    struct Case {
        const char* name;
        const char* vbr;
        int width, height;
        qint64 videoKbps;
    };
    const Case cases[] = {
        {"a bit rate", "1000 kbps", 640, 480, 1000},
        {"no rate at all", "", 640, 480, 4000},
        {"a quality at 1080p", "Quality 23", 1920, 1080, 6220},
        {"a quality at 720p", "Quality 28", 1280, 720, 2764},
        {"a small picture keeps a floor", "Quality 23", 320, 240, 500},
        {"a quality of a source of unknown size", "Quality 23", 0, 0, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStartRecord record;
        record.VBR = QString::fromLatin1(c.vbr);
        record.ABR = QStringLiteral("128 kbps");
        record.Width = c.width;
        record.Height = c.height;
        const qint64 bytes = (c.videoKbps + 128) * 1000 / 8 * 10;
        EXPECT_EQ(EstimatedOutputBytes(record, 10),
                  static_cast<qint64>(static_cast<double>(bytes) * 1.1) + 1024 * 1024);
    }
}
