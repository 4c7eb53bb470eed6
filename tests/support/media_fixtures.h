#pragma once

#include <QString>
#include <QStringList>

namespace fixtures {

// A generated test clip: the test pattern (each frame shows its own time) and a sine tone.
struct ClipShape {
    double seconds = 2.0;
    int width = 320;
    int height = 240;
    int fps = 25;
    bool video = true;
    bool audio = true;
    QString videoCodec = QStringLiteral("flv1");
    QString audioCodec = QStringLiteral("libmp3lame");
    int audioRate = 44100;
};

// Writes the clip with the `ffmpeg` command into `path` (format from the extension).
// Fails the current test and returns false when ffmpeg fails.
bool makeClip(const QString& path, const ClipShape& clip = {});

// Folder of the built programs (ExeDir of the build tree).
QString exeDir();

struct RunResult {
    int exitCode = -1;
    bool finished = false;
    QString output; // standard output and standard error, merged
};

// Runs a program with a time limit; a program still running at the limit is killed.
RunResult run(const QString& program, const QStringList& args, int timeoutMs = 60000);

// `ffprobe -v error -show_entries <entries> -of default=nw=1 <path>`, e.g. entries
// "stream=codec_name,width,height" gives lines "codec_name=mpeg4" ...
QString probe(const QString& path, const QString& entries, const QString& streams = {});

} // namespace fixtures
