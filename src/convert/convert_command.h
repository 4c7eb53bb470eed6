#pragma once

#include "dest/output_path.h"
#include "proc/tool_command.h"

#include <QString>

#include <functional>
#include <stdexcept>

struct TStartRecord;
class JobListModel;

// A job whose command line cannot be computed: a frame size of height 0, a source of unknown
// size where its proportions are needed, a crop that leaves nothing of it, no free output
// name. (A size that is not a number
// throws ConversionError instead, as every number read does.)
class ConvertCommandError final : public std::runtime_error {
public:
    explicit ConvertCommandError(const QString& reason);
    QString reason() const { return reason_; }

private:
    QString reason_;
};

// Whether something stands at a path; the test of the output name rule.
using FileExistsTest = PathTaken;

// The transcoder's conversion command for one job, as text (every literal with its own blanks)
// and as the argument list it is started with (each path and value one whole argument, an
// empty value kept as an empty argument).
//
// Writes back into the record: VideoSize when it named no size ("Auto" becomes the source's
// "WxH"), and OutputPath, which gets "-1" before its extension while a file of that name
// exists, so an existing file is never the target; the file named by the record's
// ReplacePath is the one exception, replaced by the transcoder when the new file is whole.
//
// The arguments differ from the text in two places: instead of "-y" they carry how the tool
// publishes its output: "-y" only to replace ReplacePath, else "-clash number" (a name taken
// by the time the file is whole gets the next "-1" name); and before that the cover:
// "-nocover" when the job has none, "-cover" and the job's snapshot when it has one.
//
// The arguments also carry "-copy" unless the record forbids copying (CopyAllowed).
//
// The profile codecs "avc" and "hevc" ask for the general MP4 form ("-f mp4" with libx264 or
// libx265); a video rate "Quality N" becomes "-crf N" (N at most 51), and a frame size
// "<=WxH" (or "<=W*H") becomes "-fit WxH": a larger picture is shrunk into the box, without
// bars, and the record keeps the box.
//
// In "Keep Original" the proportions kept are those of the cropped picture.
//
// Throws ConversionError when the frame size is not a pair of whole numbers (or, in "Keep
// Original", a crop is not a whole number), and
// ConvertCommandError when the frame arithmetic has nothing to work with or no free output
// name is found. The record is left unchanged in both cases.
ToolCommand BuildConvertCommand(TStartRecord& record,
                                const FileExistsTest& exists = pathTakenOnDisk);

// The same for a row of the job list; a renamed output also renames the row's Destination
// cell.
ToolCommand BuildConvertCommand(JobListModel& model, int row,
                                const FileExistsTest& exists = pathTakenOnDisk);
