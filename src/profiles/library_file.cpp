/*
 * Converts the eight list states to and from INI text, with IniDocument handling the syntax and
 * IniFile the disk. Reading checks the format number, then validates each list's section, and one
 * bad list makes the whole read fail. Writing builds a fresh document in memory and saves it only
 * when every value was accepted.
 */
#include "profiles/library_file.h"

#include "profiles/ini_file.h"

namespace {

const QString HeaderSection = QStringLiteral("Library");
const QString FormatKey = QStringLiteral("Format");
const QString FormatVersion = QStringLiteral("1");
const QString CountKey = QStringLiteral("Count");
const QString SelectedKey = QStringLiteral("Selected");
const QString TextKey = QStringLiteral("Text");
const QString EnabledKey = QStringLiteral("Enabled");

// More items than any list could sensibly offer means a damaged file, not a list.
constexpr int MaxItems = 10000;

QString itemKey(int index) {
    return QStringLiteral("Item%1").arg(index);
}

// The section is read once: a lookup per item through the whole text made a list of a few
// thousand items take minutes.
using SectionValues = QHash<QString, QString>;

// The map is filed under folded names, so the key must be folded the same way before the search.
std::optional<QString> valueOf(const SectionValues& values, const QString& key) {
    const auto found = values.constFind(IniDocument::foldedName(key));
    return found == values.cend() ? std::nullopt : std::optional<QString>(*found);
}

// A missing key and a text that is not a whole number both give nothing, so callers need a single
// check.
std::optional<int> readNumber(const SectionValues& values, const QString& key) {
    const auto text = valueOf(values, key);
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    const int value = text->toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Returns false so that a writer can report and leave in one statement; readers ignore the result.
bool fail(QString* error, const QString& reason) {
    if (error != nullptr) {
        *error = reason;
    }
    return false;
}

} // namespace

// The order must follow the LibraryList enum, whose values index this array. The names are also
// the section names in the file, so changing one makes existing files unreadable.
const std::array<QString, LibraryListCount>& libraryListNames() {
    static const std::array<QString, LibraryListCount> names{
        QStringLiteral("VresolutionCombox"), QStringLiteral("VframeRateCombox"),
        QStringLiteral("VBitRateCombox"),    QStringLiteral("VencoderCombox"),
        QStringLiteral("AencoderCombox"),    QStringLiteral("AChannelCombox"),
        QStringLiteral("AsampleRateCombox"), QStringLiteral("ABitRateCombox"),
    };
    return names;
}

std::optional<LibraryLists> readLibraryFile(const QString& path, QString* error) {
    const auto document = IniFile(path).load();
    if (!document) {
        fail(error, QStringLiteral("The library file %1 cannot be read.").arg(path));
        return std::nullopt;
    }
    // A missing section or key gives an empty optional, which is unequal to the version text and
    // so ends here too.
    if (document->value(HeaderSection, FormatKey) != FormatVersion) {
        fail(error, QStringLiteral("%1 is not a library file of this program.").arg(path));
        return std::nullopt;
    }
    LibraryLists lists;
    for (int list = 0; list < LibraryListCount; ++list) {
        const QString& section = libraryListNames()[static_cast<size_t>(list)];
        const auto damaged = [&] {
            fail(error,
                 QStringLiteral("The library file %1 does not describe the list %2 completely.")
                     .arg(path, section));
            return std::nullopt;
        };
        ListState& state = lists[static_cast<size_t>(list)];
        // A missing section becomes an empty map, which then fails the count check below like any
        // damaged list.
        const SectionValues values = document->sectionValues(section).value_or(SectionValues());
        const auto count = readNumber(values, CountKey);
        const auto selected = readNumber(values, SelectedKey);
        const auto enabled = readNumber(values, EnabledKey);
        const auto text = valueOf(values, TextKey);
        // Each number is tested for presence before its value is used. Selected may run from -1 to
        // Count - 1, so an empty list accepts only -1.
        if (!count || *count < 0 || *count > MaxItems || !selected || *selected < -1 ||
            *selected >= *count || !enabled || (*enabled != 0 && *enabled != 1) || !text) {
            return damaged();
        }
        // Items must be numbered from 0 without a gap; with Count 3, a missing Item1 rejects the
        // file.
        for (int i = 0; i < *count; ++i) {
            const auto item = valueOf(values, itemKey(i));
            if (!item) {
                return damaged();
            }
            state.items.append(*item);
        }
        state.selected = *selected;
        state.text = *text;
        state.enabled = *enabled == 1;
    }
    return lists;
}

bool writeLibraryFile(const QString& path, const LibraryLists& lists, QString* error) {
    // Starts empty rather than from the old file, so no items of a formerly longer list are left
    // over.
    IniDocument document;
    bool stored = document.setValue(HeaderSection, FormatKey, FormatVersion);
    for (int list = 0; list < LibraryListCount && stored; ++list) {
        const QString& section = libraryListNames()[static_cast<size_t>(list)];
        const ListState& state = lists[static_cast<size_t>(list)];
        // An index outside the list is stored as -1, because readLibraryFile would reject the file
        // otherwise: 5 with three items becomes -1.
        const int selected =
            state.selected >= 0 && state.selected < state.items.size() ? state.selected : -1;
        stored = document.setValue(section, CountKey, QString::number(state.items.size()));
        // Stops at the first refused item; the flag then skips the remaining keys and lists.
        for (int i = 0; i < state.items.size() && stored; ++i) {
            stored = document.setValue(section, itemKey(i), state.items.at(i));
        }
        stored = stored && document.setValue(section, SelectedKey, QString::number(selected)) &&
                 document.setValue(section, TextKey, state.text) &&
                 document.setValue(section, EnabledKey,
                                   state.enabled ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // The section and key names are fixed and storable, so only an item or the shown text can have
    // been refused. The file on disk is still untouched here.
    if (!stored) {
        return fail(error, QStringLiteral("A list text holds a line break and cannot be saved."));
    }
    return IniFile(path).save(document, error);
}
