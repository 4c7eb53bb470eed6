#pragma once

// Helpers for the tests that run the built transcoder: starting it, reading its output the way
// the application does, and measuring what it wrote.

#include "media_fixtures.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quodec_test {

// The launch token, as the application writes it.
QString token();

// Runs ExeDir/Quodec with the launch token in front of `args`.
fixtures::RunResult runQuodec(const QStringList& args, int timeoutMs = 60000);

// One line of output (ended by a carriage return or a line feed) and when it came, in
// milliseconds from the start.
struct TimedLine {
    qint64 ms = 0;
    QString text;
};
struct TimedRun {
    fixtures::RunResult result;
    std::vector<TimedLine> lines;
};
// Runs ExeDir/Quodec like runQuodec, noting when each line arrives.
TimedRun runQuodecTimed(const QStringList& args, int timeoutMs = 60000);

// The failure words of the probe and the conversion monitor that occur in `text`.
QStringList failureWordsIn(const QString& text);

// The application's readings of a probe: the 8 characters after "Duration: ", and the width
// and height fields after "Resolution:".
QString probeDurationText(const QString& output);
std::optional<std::pair<int, int>> probeResolution(const QString& output);

// The elapsed seconds of every progress line, as printed (two decimals).
std::vector<double> progressSeconds(const QString& output);
// The whole seconds the application's progress rule reads from one progress line.
std::optional<int> monitorSeconds(const QString& line);

// `ffprobe` entries of one stream ("v:0", "a:0") as name -> value.
QMap<QString, QString> streamInfo(const QString& path, const QString& stream,
                                  const QString& entries);
double formatDuration(const QString& path);

// Runs the `ffmpeg` command; fails the current test when it fails.
bool ffmpeg(const QStringList& args);

// A clip whose picture brightness rises with time (luma 16 + 50 per second), with a tone.
bool makeRampClip(const QString& path, double seconds);
// A black clip with a white band over its top `bandRows` rows.
bool makeBandClip(const QString& path, int width, int height, int bandRows);

// Mean luma (0..255) of each row of the frame at `second`, read through a gray picture in
// `scratch`.
std::vector<double> rowLumas(const QString& path, double second, const QString& scratch);
double meanLuma(const std::vector<double>& rows, int first, int count);

// Mean volume in dB as `volumedetect` measures it.
std::optional<double> meanVolume(const QString& path);

struct Atom {
    QByteArray type;
    qint64 offset = 0;
    qint64 size = 0;
};
// The top-level boxes of an MP4 file in file order.
std::vector<Atom> topLevelAtoms(const QString& path);
QByteArray fileBytes(const QString& path);

// A section of a profile INI file, keys as written.
struct Profile {
    QString name;
    QMap<QString, QString> keys;
};
// The sections of `iniPath` in file order; fails the current test when it cannot be read.
std::vector<Profile> builtInProfiles(const QString& iniPath);
// Those of them made for the iPod: the ones that ask MPEG-4.
std::vector<Profile> ipodProfiles(const QString& iniPath);
// The leading number of a profile value: "1500 kbps" -> "1500".
QString kilobits(const QString& value);

} // namespace quodec_test
