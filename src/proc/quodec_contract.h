#pragma once
// The transcoder's contract on the application side: the probe command, and the parsing of
// the transcoder's output text, in one place.

#include "proc/tool_command.h"

#include <QString>

#include <optional>

// ---- Probe ------------------------------------------------------------------------------

// The source path made absolute against the current folder, "." and ".." resolved.
QString AbsoluteSourcePath(const QString& sourcePath);

// The probe's scratch output, below UserDataDir (ExeDir is read-only once installed).
QString ProbeDummyPath(const QString& userDataDir);

// A tiny conversion of the source into the dummy file; its output tells length and frame size.
// Text: Quodec <token> -y -i "<full path>" -t 0.001  "<dummy>"; the arguments also carry
// -nosync before the dummy (a scratch file is published without waiting for the disk).
ToolCommand BuildProbeCommand(const QString& sourcePath, const QString& dummyPath);

enum class ProbeVerdict {
    Accepted,
    NoDuration, // no "Duration:" in the output
    TooShort,   // the duration reads "00:00:00"
    ErrorWord,  // the output holds one of the probe's refusal words
    FrameSize,  // a width or height field of "Resolution:" that is no whole number
};

struct ProbeReport {
    ProbeVerdict verdict = ProbeVerdict::Accepted;
    QString durationText = QStringLiteral("--:--:--");
    int width = 0;
    int height = 0;
    QString resolutionText; // the fields as printed, for a refusal that names them
};

// Reads the whole output of a probe. An empty output is accepted with "--:--:--" and a 0x0
// frame (the tool said nothing, so nothing refutes the file). Otherwise the tests run in this
// order: duration, too short, refusal words, frame size.
// A length that is not a time ("Duration: N/A") is unknown: "--:--:--", as for an empty output.
// A width or height field that is not a whole number (a frame of 10000 or more overflows its
// 4 characters) refuses that file alone.
ProbeReport ParseProbeOutput(const QString& output);

// ---- Failures -----------------------------------------------------------------------------

// Why the transcoder refused a file or failed a job, for the user: its last line that holds a
// failure word, after a sentence saying what to do where the cause is a common one (the file
// is gone, empty or no video; a folder that cannot be written; a full disk). Empty when no
// line holds a failure word.
QString FailureCause(const QString& output);

// ---- Conversion progress ----------------------------------------------------------------

// The elapsed-time figure of the first progress line in a tick's text: the characters after
// the first "time=" up to four before the first "bitrate" (leaving out the decimal point,
// two decimals and a blank). Empty when there is no "time=", no "bitrate" after it, or
// nothing in between.
QString ProgressFigureText(const QString& text);

// The figure as whole seconds; nothing when there is no figure or it is not a whole number.
std::optional<int> ProgressSeconds(const QString& text);

// Where the transcoder published its output: the line "Output file: <path>" it prints once the
// file stands whole under its final name, before its summary ("%" and control bytes written as
// "%XX"). That line is never judged: the name may hold any word, "global" and failure words
// included. Nothing when no such line came (the file was not published).
std::optional<QString> PublishedOutput(const QString& text);

// What of the input went along into the output: the line "Carried: <what>" the transcoder
// prints before its summary ("title, artist, 5 chapters, cover"), never judged either. An
// empty text when it carried nothing, nothing when no such line came.
std::optional<QString> CarriedInfo(const QString& text);
// What a job run with -copy did with each stream, from the line "Streams: picture copied;
// sound encoded: MP3" the tool prints before its summary. That line is never judged for
// failure words. Each part is "copied" or "encoded: <reason>", empty for a stream the output
// does not have.
struct StreamsReport {
    QString picture;
    QString sound;
};
std::optional<StreamsReport> ReportsStreams(const QString& text);

// The report for the user: "picture copied, sound encoded: MP3".
QString StreamsText(const StreamsReport& report);

// The closing summary of a successful run holds "global".
bool ReportsSuccess(const QString& text);

// Any of the conversion's failure words, anywhere in the text.
bool ReportsFailure(const QString& text);

// The last line of the text that holds a failure word, blanks trimmed; empty when none does.
QString FailureLine(const QString& text);

// An input that ended early: the transcoder keeps the complete, playable file of what it
// converted, and says how far it came ("the input ended at 0:00:05 of 0:00:20 (the part
// converted is kept)").
struct KeptPart {
    QString reached; // as printed, "h:mm:ss"
    QString asked;
};
std::optional<KeptPart> ReportsKeptPart(const QString& text);
