// The part file of an output and its publication, on files of a temporary folder: the part is
// hidden, locked and alone until published; a taken name is never replaced without -y, and a
// clash rule names the output as the application would, whether the file system renames
// without replacing, only links, or does neither.

#include "output_part.h"

#include "part_file.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using quodec::ClashNames;
using quodec::ClashRule;
using quodec::OutputPart;

namespace {

// Stands in for the renaming call with the error Linux gives when a file system does not know the
// no-replace flag. Publication must take EINVAL as "not possible here" and go on to the hard link
// instead of failing.
int withoutRenameNoReplace(int, const char*, const char*) {
    errno = EINVAL;
    return -1;
}

// EPERM is what link() reports on a file system without hard links. Used together with the refusal
// above, it leaves only the way that claims the name first.
int withoutLinks(int, const char*, const char*) {
    errno = EPERM;
    return -1;
}

class QuodecOutputPart : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    std::string path(const std::string& name) const {
        return dir_.path().toStdString() + "/" + name;
    }

    // Returns void because the fatal ASSERT macros need that. A failed one leaves only this
    // helper, so the calling test still runs on. An existing file is emptied first and keeps its
    // inode.
    static void write(const std::string& file, const std::string& text) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << file;
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    }

    // A file that cannot be opened reads as empty text, the same as an empty file, so the tests
    // compare with text that is not empty.
    static std::string read(const std::string& file) {
        std::string text;
        const int fd = ::open(file.c_str(), O_RDONLY);
        char buffer[256];
        ssize_t n = 0;
        while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return text;
    }

    // Lists hidden names too, which is how a part or a claim left behind shows up. The order of
    // readdir() is not defined, hence the sort before lists are compared.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        DIR* listing = ::opendir(dir_.path().toLocal8Bit().constData());
        while (const dirent* entry = listing != nullptr ? ::readdir(listing) : nullptr) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                found.push_back(name);
            }
        }
        if (listing != nullptr) {
            ::closedir(listing);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // A part of "clip.mp4" holding `text`.
    std::unique_ptr<OutputPart> partWith(const std::string& text,
                                         OutputPart::PlaceCalls calls = OutputPart::systemCalls()) {
        std::string error;
        auto part = OutputPart::create(path("clip.mp4"), error, calls);
        // A fatal ASSERT cannot stand in a function that returns a value, so a failure is only
        // noted here and a null pointer goes back. Callers assert on the result before they use
        // it.
        EXPECT_TRUE(part) << error;
        if (part) {
            EXPECT_EQ(::write(part->fd(), text.data(), text.size()),
                      static_cast<ssize_t>(text.size()));
        }
        return part;
    }

    QTemporaryDir dir_;
};

} // namespace

TEST(QuodecClashNames, NamesAsTheApplicationMakesThem) {
    struct Case {
        std::string name;
        ClashRule rule;
        std::size_t room;
        std::vector<std::string> next; // "" once no new name can be made
    };
    // With room for 14 bytes, "(new).mp4" takes nine and leaves five, so two "é" fit and the name
    // has 13 bytes. With room for 12, "-1.mp4" leaves six, which is "ééé". Cutting "ééé-1" to six
    // bytes for a second mark would give the same name again, so the names end there.
    const std::vector<Case> cases = {
        {"clip.mp4", ClashRule::New, 255, {"clip(new).mp4", "clip(new)(new).mp4"}},
        {"clip.mp4", ClashRule::Number, 255, {"clip-1.mp4", "clip-1-1.mp4"}},
        {"clip", ClashRule::New, 255, {"clip(new)", "clip(new)(new)"}},
        {"clip", ClashRule::Number, 255, {"clip-1", "clip-1-1"}},
        {"a.b.mp4", ClashRule::Number, 255, {"a.b-1.mp4"}},
        {"clip.mp4", ClashRule::None, 255, {""}},
        // At the limit the stem gives up whole characters ("é" is two bytes); the marks of
        // "(new)" gather behind what is left of the first stem, and a name that cannot change
        // or fit any more ends the names.
        {"éééé.mp4", ClashRule::New, 14, {"éé(new).mp4", "(new)(new).mp4", ""}},
        {"éééé.mp4", ClashRule::Number, 12, {"ééé-1.mp4", ""}},
    };
    for (const Case& c : cases) {
        // One object serves the whole list, since each name is built on the one before:
        // "clip-1.mp4" leads to "clip-1-1.mp4", not to "clip-2.mp4".
        ClashNames names(c.name, c.rule, c.room);
        for (const std::string& expected : c.next) {
            EXPECT_EQ(names.next(), expected) << c.name;
        }
    }
    EXPECT_EQ(quodec::nameRoomBelow(""), 255u);
    EXPECT_EQ(quodec::nameRoomBelow("/home/u/TOVU/"), 255u);
    // The folder's path is 1 + 3998 + 1 = 4000 bytes long. A Linux path holds 4095 bytes before
    // its closing null, so 95 are left for the name, fewer than the usual 255.
    EXPECT_EQ(quodec::nameRoomBelow("/" + std::string(3998, 'd') + "/"), 95u);
}

TEST_F(QuodecOutputPart, PartIsHiddenLockedAndAloneUntilPublished) {
    auto part = partWith("whole");
    ASSERT_TRUE(part);
    const std::string partName = partFileName("clip.mp4", ::getpid());
    EXPECT_EQ(part->path(), path(partName));
    EXPECT_EQ(names(), std::vector<std::string>{partName});

    // A flock() lock belongs to the open file description, so a second open() in this same process
    // meets it just as another process would. LOCK_NB makes the attempt fail at once instead of
    // waiting.
    const int look = ::open(part->path().c_str(), O_RDONLY);
    ASSERT_GE(look, 0);
    EXPECT_NE(::flock(look, LOCK_EX | LOCK_NB), 0) << "the part is locked";
    ::close(look);
    // The cleaner of leftover parts must leave a locked one alone. The publication below also
    // needs the file to be still there.
    EXPECT_FALSE(removeOwnerlessPart(part->path()));

    std::string error;
    ASSERT_TRUE(part->publish(false, ClashRule::None, {}, error)) << error;
    EXPECT_EQ(part->publishedPath(), path("clip.mp4"));
    EXPECT_GE(part->publishMilliseconds(), 0.0);
    // Destroying the object after publication must not take the published file with it, so the
    // folder is listed only after this.
    part.reset();
    EXPECT_EQ(names(), std::vector<std::string>{"clip.mp4"});
    EXPECT_EQ(read(path("clip.mp4")), "whole");
}

TEST_F(QuodecOutputPart, APartNotPublishedGoesButNothingThatTookItsName) {
    auto part = partWith("half");
    ASSERT_TRUE(part);
    // No publish() came before, so the destructor has to remove the file.
    part.reset();
    EXPECT_TRUE(names().empty());

    // Something else now stands under the part's name: it is not this run's to remove.
    part = partWith("half");
    ASSERT_TRUE(part);
    write(path("stranger"), "not ours");
    // rename() puts another inode under the part's name. The path is unchanged, so only a look at
    // the file itself can tell that it is no longer the part.
    ASSERT_EQ(::rename(path("stranger").c_str(), part->path().c_str()), 0);
    // Copied now because the object that holds the path is destroyed on the next line.
    const std::string partPath = part->path();
    part.reset();
    EXPECT_EQ(read(partPath), "not ours");

    // A part of this very pid left by an earlier owner is no obstacle.
    ASSERT_EQ(::unlink(partPath.c_str()), 0);
    write(partPath, "left");
    part = partWith("new");
    ASSERT_TRUE(part);
    // Had the old content stayed, writing "new" over "left" would read "newt".
    EXPECT_EQ(read(partPath), "new");
}

TEST_F(QuodecOutputPart, TakenNamesUnderEachWayOfPlacing) {
    struct Way {
        const char* name;
        OutputPart::PlaceCalls calls;
    };
    // Each entry takes one more call away, so the same cases run through every way of placing and
    // must end alike.
    const Way ways[] = {
        {"rename without replacing", OutputPart::systemCalls()},
        {"hard link", {withoutRenameNoReplace, OutputPart::systemCalls().link}},
        {"claimed name", {withoutRenameNoReplace, withoutLinks}},
    };
    struct Case {
        ClashRule rule;
        std::vector<std::string> taken;
        std::string published; // empty: the job fails
    };
    const Case cases[] = {
        {ClashRule::None, {}, "clip.mp4"},
        {ClashRule::None, {"clip.mp4"}, ""},
        {ClashRule::New, {"clip.mp4", "clip(new).mp4"}, "clip(new)(new).mp4"},
        {ClashRule::Number, {"clip.mp4"}, "clip-1.mp4"},
        {ClashRule::Number, {"clip.mp4", "clip-1.mp4", "clip-1-1.mp4"}, "clip-1-1-1.mp4"},
    };
    for (const Way& way : ways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ", " + std::to_string(c.taken.size()) + " taken");
            // The part is made before the names are taken, so create() meets an empty folder and
            // publish() alone has to find the clash.
            auto part = partWith("new", way.calls);
            ASSERT_TRUE(part);
            for (const std::string& name : c.taken) {
                write(path(name), "old " + name);
            }
            std::string error;
            const bool ok = part->publish(false, c.rule, {}, error);
            // After a refused publication the part is still in the folder until its object goes,
            // so this must come before the listing.
            part.reset();
            std::vector<std::string> expected = c.taken;
            if (c.published.empty()) {
                EXPECT_FALSE(ok);
                // The message names the output that was asked for, not the hidden part.
                EXPECT_EQ(error, "Unable to write \"" + path("clip.mp4") +
                                     "\": the file already exists and is kept (-y allows "
                                     "overwriting)");
            } else {
                ASSERT_TRUE(ok) << error;
                EXPECT_EQ(read(path(c.published)), "new");
                expected.push_back(c.published);
            }
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(names(), expected) << "no part or claim left";
            // The taken files must keep their own text. They are then removed so that the next
            // case starts in an empty folder. When nothing was published, the last path is the
            // folder itself, which unlink() refuses.
            for (const std::string& name : c.taken) {
                EXPECT_EQ(read(path(name)), "old " + name);
                ::unlink(path(name).c_str());
            }
            ::unlink(path(c.published).c_str());
        }
    }
}

TEST_F(QuodecOutputPart, ReplacesOnlyWithYAndNeverAFolderOrTheInput) {
    write(path("clip.mp4"), "old");
    auto part = partWith("new");
    ASSERT_TRUE(part);
    std::string error;
    // The input has another name here, so only the permission to replace decides, and the old file
    // gives way.
    ASSERT_TRUE(part->publish(true, ClashRule::None, path("clip.flv"), error)) << error;
    part.reset();
    EXPECT_EQ(read(path("clip.mp4")), "new");

    // The input itself, here under the output's name.
    part = partWith("new");
    ASSERT_TRUE(part);
    // The output of the step above is still there and is now given as the input. Permission to
    // replace does not extend to it.
    EXPECT_FALSE(part->publish(true, ClashRule::None, path("clip.mp4"), error));
    EXPECT_EQ(error, "Unable to write \"" + path("clip.mp4") + "\": it is the input file");
    part.reset();
    EXPECT_EQ(names(), std::vector<std::string>{"clip.mp4"});

    ASSERT_EQ(::unlink(path("clip.mp4").c_str()), 0);
    // A folder now stands under the output's name. It must be refused with replacing allowed, and
    // still be there afterwards.
    ASSERT_EQ(::mkdir(path("clip.mp4").c_str(), 0755), 0);
    part = partWith("new");
    ASSERT_TRUE(part);
    EXPECT_FALSE(part->publish(true, ClashRule::None, {}, error));
    EXPECT_EQ(error, "Unable to create the output file \"" + path("clip.mp4") +
                         "\": " + std::strerror(EISDIR));
    part.reset();
    EXPECT_EQ(names(), std::vector<std::string>{"clip.mp4"});
}

TEST_F(QuodecOutputPart, AMissingFolderIsToldPlainly) {
    std::string error;
    // The folder "gone" is never made, so the failure comes at creation, before any data is
    // written, and the message names the folder rather than the file.
    EXPECT_FALSE(OutputPart::create(path("gone/clip.mp4"), error));
    EXPECT_EQ(error,
              "Unable to write to the folder \"" + path("gone") + "\": " + std::strerror(ENOENT));
}
