#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The state of one drop-down list of the Advanced Profile Settings dialog.
struct ListState final {
    QStringList items;
    int selected = -1; // -1: no item chosen
    QString text;      // the text shown; the Resolution list also takes typed text
    bool enabled = true;

    friend bool operator==(const ListState& a, const ListState& b) {
        return a.items == b.items && a.selected == b.selected && a.text == b.text &&
               a.enabled == b.enabled;
    }
};

// The eight lists in the fixed order of a library file.
enum LibraryList : int {
    ResolutionList,   // VresolutionCombox
    FrameRateList,    // VframeRateCombox
    VideoBitRateList, // VBitRateCombox
    VideoEncoderList, // VencoderCombox
    AudioEncoderList, // AencoderCombox
    ChannelList,      // AChannelCombox
    SampleRateList,   // AsampleRateCombox
    AudioBitRateList, // ABitRateCombox
    LibraryListCount
};

using LibraryLists = std::array<ListState, LibraryListCount>;

// The object names of the eight lists, in library order.
const std::array<QString, LibraryListCount>& libraryListNames();

// A library file is an INI file: a "[Library]" section with the format number, then one
// section per list, named after the list, holding Count, Item0 ... ItemN-1, Selected (-1 for
// none), Text and Enabled (1 or 0).

// Reads all eight lists. Nothing, with a reason in error, when the file is missing,
// unreadable or does not describe all eight lists completely.
std::optional<LibraryLists> readLibraryFile(const QString& path, QString* error = nullptr);

// Creates or replaces the file atomically. False, with the system's reason in error, when
// the file cannot be written or a text holds a line break.
bool writeLibraryFile(const QString& path, const LibraryLists& lists, QString* error = nullptr);
