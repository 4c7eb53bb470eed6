/*
 * Reads a command line into CliOptions, or into one error text that names the mistake. The
 * arguments are taken once from left to right: files are collected, plain switches are set at
 * once, and options with a value first get that value and then have it checked. What depends on
 * the whole line, such as an action being given, is checked after the loop. The options are handed
 * over only when everything has passed.
 */
#include "cli/cli_options.h"

#include "records/conversion_error.h"
#include "records/time_text.h"

#include <QRegularExpression>

namespace {

// The position in the list is the stored value: high is 0, normal 1 and low 2. Reordering the
// words changes what the options mean to their users.
const QStringList Levels{QStringLiteral("high"), QStringLiteral("normal"), QStringLiteral("low")};
// Stored by position as well: full is 0, keep 1, 16:9 is 2 and 4:3 is 3.
const QStringList Zooms{QStringLiteral("full"), QStringLiteral("keep"), QStringLiteral("16:9"),
                        QStringLiteral("4:3")};

// The largest crop of one side and the loudest volume the dialogs offer.
constexpr int MaxCrop = 4096;
constexpr int MaxVolume = 400;
constexpr int MaxJobs = 64;

// Hours take two or three digits, minutes and seconds end at 59: "02:05:09" and "100:00:00" pass,
// "1:00:00" and "00:60:00" do not.
bool isTime(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^\\d{2,3}:[0-5]\\d:[0-5]\\d$"));
    return form.match(text).hasMatch();
}

// Both limits are included. Text that is no number, or too large for an int, fails in toInt; a
// leading plus, which toInt would accept, is refused here.
std::optional<int> wholeNumber(const QString& text, int low, int high) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high || text.startsWith(QLatin1Char('+'))) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// The first argument alone decides: "--convert a.mp4" is for the command line, "a.mp4 --convert"
// is not.
bool wantsCommandLine(const QStringList& arguments) {
    if (arguments.isEmpty()) {
        return false;
    }
    const QString first = arguments.first();
    // Any other option is for the command line too, which refuses it with its reason: the
    // window takes files only, and must not be started (needing a display) to say so.
    return first.startsWith(QStringLiteral("--"));
}

// The first mistake ends the parse, so at most one error is reported. parse.options is assigned
// only at the very end; a caller must look at the error before using the options.
CliParse parseCliOptions(const QStringList& arguments) {
    CliParse parse;
    CliOptions options;
    // Returns the result by value with the error set, so that a check can leave the function with
    // a single return.
    const auto fail = [&parse](const QString& text) {
        parse.error = text;
        return parse;
    };
    // Records that an action was really given, whatever value options.action starts with.
    bool actionSeen = false;
    bool filesOnly = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString argument = arguments[i];
        // Only two dashes mark an option; "-x" is taken as a file name.
        if (filesOnly || !argument.startsWith(QStringLiteral("--"))) {
            options.files << argument;
            continue;
        }
        // Everything after a bare "--" is a file, so "--convert -- --odd.mp4" can name a file that
        // starts with dashes.
        if (argument == QStringLiteral("--")) {
            filesOnly = true;
            continue;
        }
        QString name = argument;
        QString value;
        bool hasValue = false;
        // Split at the first equals sign only: "--dest=a=b" gives the name "--dest" and the value
        // "a=b".
        if (const qsizetype equals = argument.indexOf(QLatin1Char('=')); equals > 0) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
            hasValue = true;
        }
        // A later action replaces an earlier one: "--convert --help" ends as Help, and then no
        // file is required.
        const auto action = [&](CliOptions::Action which) {
            options.action = which;
            actionSeen = true;
        };
        if (name == QStringLiteral("--convert")) {
            action(CliOptions::Action::Convert);
            continue;
        }
        if (name == QStringLiteral("--list-profiles")) {
            action(CliOptions::Action::ListProfiles);
            continue;
        }
        if (name == QStringLiteral("--help")) {
            action(CliOptions::Action::Help);
            continue;
        }
        if (name == QStringLiteral("--version")) {
            action(CliOptions::Action::Version);
            continue;
        }
        if (name == QStringLiteral("--overwrite")) {
            options.overwrite = true;
            continue;
        }
        if (name == QStringLiteral("--no-cover")) {
            options.noCover = true;
            continue;
        }
        if (name == QStringLiteral("--no-copy")) {
            options.copy = false;
            continue;
        }
        if (name == QStringLiteral("--json")) {
            options.json = true;
            continue;
        }
        // The options that take a value. A new one needs an entry here as well as its branch
        // below, or it is refused as unknown.
        static const QStringList WithValue{
            QStringLiteral("--profile"),       QStringLiteral("--video-quality"),
            QStringLiteral("--audio-quality"), QStringLiteral("--dest"),
            QStringLiteral("--start"),         QStringLiteral("--length"),
            QStringLiteral("--zoom"),          QStringLiteral("--crop"),
            QStringLiteral("--volume"),        QStringLiteral("--jobs")};
        // Checked before a value is fetched, so an unknown option at the end of the line is called
        // unknown and not short of a value.
        if (!WithValue.contains(name)) {
            return fail(QStringLiteral("unknown option %1").arg(name));
        }
        // "--dest=" counts as having a value, an empty one, so the next argument is not taken for
        // it and the check for a folder refuses it.
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                return fail(QStringLiteral("%1 needs a value").arg(name));
            }
            // Stepping past the value keeps the loop from reading it again as a file or an option.
            value = arguments[++i];
        }
        if (name == QStringLiteral("--profile")) {
            // Trimming serves this test only; the name is stored as it was typed.
            if (value.trimmed().isEmpty()) {
                return fail(QStringLiteral("--profile needs a profile's name"));
            }
            options.profile = value;
        } else if (name == QStringLiteral("--video-quality") ||
                   name == QStringLiteral("--audio-quality")) {
            // Upper and lower case are alike: "Normal" gives 1. indexOf returns -1 for a word that
            // is not in the list.
            const int level = static_cast<int>(Levels.indexOf(value.toLower()));
            if (level < 0) {
                return fail(
                    QStringLiteral("%1 must be high, normal or low, not \"%2\"").arg(name, value));
            }
            (name == QStringLiteral("--video-quality") ? options.videoQuality
                                                       : options.audioQuality) = level;
        } else if (name == QStringLiteral("--dest")) {
            if (value.isEmpty()) {
                return fail(QStringLiteral("--dest needs a folder"));
            }
            options.destination = value;
        } else if (name == QStringLiteral("--start") || name == QStringLiteral("--length")) {
            // The form is checked first, so TimeTextToSeconds below gets well-formed text only.
            if (!isTime(value)) {
                return fail(
                    QStringLiteral("%1 must be a time hh:mm:ss, not \"%2\"").arg(name, value));
            }
            // A zero length would convert nothing, while a zero start simply means the beginning
            // and is accepted.
            if (name == QStringLiteral("--length") && TimeTextToSeconds(value) == 0) {
                return fail(QStringLiteral("--length must be longer than 00:00:00"));
            }
            (name == QStringLiteral("--start") ? options.start : options.length) = value;
        } else if (name == QStringLiteral("--zoom")) {
            const int zoom = static_cast<int>(Zooms.indexOf(value.toLower()));
            if (zoom < 0) {
                return fail(QStringLiteral("--zoom must be full, keep, 16:9 or 4:3, not \"%1\"")
                                .arg(value));
            }
            options.zoom = zoom;
        } else if (name == QStringLiteral("--crop")) {
            // split keeps empty parts, so "10,,0,0" has four sides; its empty one is then refused
            // as not being a number.
            const QStringList sides = value.split(QLatin1Char(','));
            if (sides.size() != 4) {
                return fail(
                    QStringLiteral("--crop must be four numbers TOP,LEFT,RIGHT,BOTTOM, not \"%1\"")
                        .arg(value));
            }
            // Keeps the order top, left, right, bottom: "10, 0,0,20" becomes "10", "", "", "20".
            // Spaces around a number are allowed. The options get the list only once all four
            // sides have passed.
            QStringList crop;
            for (const QString& side : sides) {
                const auto pixels = wholeNumber(side.trimmed(), 0, MaxCrop);
                if (!pixels) {
                    return fail(QStringLiteral("--crop: \"%1\" is not a number of pixels from 0 "
                                               "to %2")
                                    .arg(side)
                                    .arg(MaxCrop));
                }
                // No crop on a side is an empty field, as the crop dialog leaves it.
                crop << (*pixels == 0 ? QString() : QString::number(*pixels));
            }
            options.crop = crop;
        } else if (name == QStringLiteral("--volume")) {
            // Zero is a valid volume, so the test below asks whether there is a value, not whether
            // it differs from zero.
            const auto volume = wholeNumber(value, 0, MaxVolume);
            if (!volume) {
                return fail(QStringLiteral("--volume must be a whole percentage from 0 to %1, not "
                                           "\"%2\"")
                                .arg(MaxVolume)
                                .arg(value));
            }
            options.volume = *volume;
        } else if (name == QStringLiteral("--jobs")) {
            // Unlike the volume, the count starts at 1, so "--jobs 0" is refused.
            const auto jobs = wholeNumber(value, 1, MaxJobs);
            if (!jobs) {
                return fail(QStringLiteral("--jobs must be a number of files from 1 to %1, not "
                                           "\"%2\"")
                                .arg(MaxJobs)
                                .arg(value));
            }
            options.jobs = *jobs;
        }
    }
    // Comes after the loop, because the action may stand anywhere among the options; a mistake in
    // an option is therefore reported before a missing action.
    if (!actionSeen) {
        return fail(QStringLiteral("say --convert, --list-profiles, --help or --version"));
    }
    // Only the number of names counts here; whether they exist is not looked at. The other actions
    // need no files.
    if (options.action == CliOptions::Action::Convert && options.files.isEmpty()) {
        return fail(QStringLiteral("--convert needs at least one file or folder"));
    }
    parse.options = options;
    return parse;
}

// The words and limits are written out by hand: a change to Levels, Zooms, MaxVolume or the option
// names must be repeated in this text.
QString cliHelpText() {
    return QStringLiteral(
        "Usage: movaro [FILE...]\n"
        "  or:  movaro --convert [options] FILE...\n"
        "  or:  movaro --list-profiles | --help | --version\n"
        "\n"
        "Without options, opens the window with the FILEs in its list. With --convert,\n"
        "converts video files (folders are searched for them) with the same profiles, names\n"
        "and tools as the window, without a display.\n"
        "\n"
        "  --profile NAME            a profile as --list-profiles prints it (default: the first)\n"
        "  --video-quality LEVEL     high, normal or low (default: normal)\n"
        "  --audio-quality LEVEL     high, normal or low (default: normal)\n"
        "  --dest DIR                destination folder (default: ~/TOVU)\n"
        "  --start hh:mm:ss          convert from this second\n"
        "  --length hh:mm:ss         convert this long\n"
        "  --zoom MODE               full, keep, 16:9 or 4:3 (default: keep)\n"
        "  --crop TOP,LEFT,RIGHT,BOTTOM   pixels cut from each side\n"
        "  --volume PERCENT          sound volume from 0 to 400, 100 unchanged\n"
        "  --jobs N                  files converted at once\n"
        "  --overwrite               replace an output of the same name (once the new file is\n"
        "                            whole) instead of adding \"(new)\"\n"
        "  --no-cover                no cover picture in the outputs\n"
        "  --no-copy                 encode every stream, also one that already fits the\n"
        "                            profile (which is otherwise copied as it is)\n"
        "  --json                    print a machine-readable summary\n"
        "  --help, --version\n"
        "\n"
        "Outputs are written under a hidden name (.NAME.PID.part) in the destination and\n"
        "appear under their own name only when whole.\n"
        "\n"
        "Signals: SIGINT, SIGTERM and SIGHUP stop the conversions politely; what was not\n"
        "finished is removed, what was finished stays.\n"
        "\n"
        "Exit status: 0 all converted, 1 some not converted (or only partly: a source that\n"
        "ended early), 2 bad usage, 130 SIGINT, 143 SIGTERM, 129 SIGHUP.\n");
}
