#include "convert/files_at_once.h"

#include "profiles/ini_file.h"

#include <algorithm>

namespace {

const QString Section = QStringLiteral("Convert");
const QString Key = QStringLiteral("FilesAtOnce");

} // namespace

namespace FilesAtOnce {

int automatic(int cores, bool anyH264) {
    cores = std::max(1, cores);
    if (anyH264) {
        // Its three threads keep more of the machine busy, but not two cores at these sizes:
        // on two cores two files at once still finish sooner than one.
        return std::min(cores, std::max(2, cores / 2));
    }
    // A core and a half per file, rounded up: two cores take two files.
    return std::max(1, (cores * 2 + 2) / 3);
}

bool countsAsH264(const QString& videoCodec) {
    return videoCodec == QStringLiteral("h264") || videoCodec == QStringLiteral("avc") ||
           videoCodec == QStringLiteral("hevc");
}

int forRun(int choice, int cores, bool anyH264) {
    if (choice <= Automatic) {
        return automatic(cores, anyH264);
    }
    return std::min(choice, std::max(1, cores));
}

QStringList choices(int cores) {
    QStringList texts{QStringLiteral("Automatic")};
    for (int n = 1; n <= std::max(1, cores); ++n) {
        texts << QString::number(n);
    }
    return texts;
}

int read(const QString& iniPath, int cores) {
    bool ok = false;
    const int choice =
        IniFile(iniPath).readString(Section, Key, QStringLiteral("0"), 16).toInt(&ok);
    if (!ok || choice < Automatic) {
        return Automatic;
    }
    // Kept on a machine with more cores: as many as this one has.
    return std::min(choice, std::max(1, cores));
}

bool write(const QString& iniPath, int choice) {
    return IniFile(iniPath).writeString(Section, Key, QString::number(choice));
}

} // namespace FilesAtOnce
