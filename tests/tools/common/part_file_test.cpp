// Part file names, and the tidying of the parts that ended runs left: only unlocked regular
// part files of the one output go, and nothing else beside them.

#include "part_file.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Each test gets a fixture object and so a temporary directory of its own, deleted with it. The
// tests fill it with touch and lock, call the function under test on path(...), then compare the
// whole listing from names(), so a file wrongly removed or left behind shows up.
class PartFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    std::string path(const std::string& name) const {
        return dir_.path().toStdString() + "/" + name;
    }

    // Closes the file again, so nothing made here is locked until lock() is called on it. A failed
    // assertion ends this helper alone; the calling test runs on.
    void touch(const std::string& name) const {
        const int fd = ::open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
    }

    // Holds the file open and locked, as a running owner does; -1 when that fails.
    int lock(const std::string& name) const {
        // An flock lock belongs to this open of the file, not to the process. It therefore holds
        // against another open made by the code under test in the same process, and it lasts until
        // the caller closes the returned descriptor.
        const int fd = ::open(path(name).c_str(), O_RDONLY);
        if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> found;
        DIR* listing = ::opendir(dir_.path().toLocal8Bit().constData());
        // A directory that can't be opened gives an empty list. readdir promises no order, hence
        // the sort before lists are compared.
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

    QTemporaryDir dir_;
};

// UTF-8 bytes after the first of a character have the form 10xxxxxx: "€" is E2 82 AC, and 0x82 &
// 0xC0 is 0x80, while 0xE2 & 0xC0 is 0xC0.
bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

TEST(PartFileNames, NameOfAnOutputAndItsOwner) {
    EXPECT_EQ(partFileName("clip.mp4", 1234), ".clip.mp4.1234.part");
    EXPECT_EQ(partFileName("clip", 7), ".clip.7.part");
    EXPECT_EQ(partFileName("clip_12.bmp", 99), ".clip_12.bmp.99.part");

    struct Case {
        const char* path;
        const char* finalName;
        std::optional<long> owner;
    };
    // The owner is read back only from a name that fits the output exactly. For the output "clip",
    // ".clip.mp4.1234.part" leaves "mp4.1234", which is no number. A leading zero, 0 itself and a
    // value too big for a long name no owner either.
    const Case cases[] = {
        {".clip.mp4.1234.part", "clip.mp4", 1234},
        {"/out/dir/.clip.mp4.1234.part", "clip.mp4", 1234},
        {".clip.7.part", "clip", 7},
        {".clip.mp4.1234.part", "other.mp4", std::nullopt},
        {".clip.mp4.1234.part", "clip", std::nullopt},
        {".clip.mp4.01234.part", "clip.mp4", std::nullopt},
        {".clip.mp4.12a4.part", "clip.mp4", std::nullopt},
        {".clip.mp4.0.part", "clip.mp4", std::nullopt},
        {".clip.mp4..part", "clip.mp4", std::nullopt},
        {".clip.mp4.part", "clip.mp4", std::nullopt},
        {"clip.mp4.1234.part", "clip.mp4", std::nullopt},
        {".clip.mp4.1234.part.bak", "clip.mp4", std::nullopt},
        {".clip.mp4.99999999999999999999.part", "clip.mp4", std::nullopt},
        {"clip.mp4", "clip.mp4", std::nullopt},
        {".clip.mp4.1234.part", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(partFileOwner(c.path, c.finalName), c.owner) << c.path << " of " << c.finalName;
    }
}

// Near the limit of 255 bytes the stem gives up whole characters ("€" is three bytes), the
// extension stays, and the name still reads back as the part of its output.
TEST(PartFileNames, LongNamesAreShortenedByWholeCharacters) {
    // The stem is plain + 12 bytes, so the final name runs from 236 to 255 bytes and the uncut
    // part name from 250 to 269. It fits up to plain = 225; beyond that the cut moves through each
    // byte position of the "€" run and, from 238, into the letters.
    for (int plain = 220; plain <= 239; ++plain) {
        const std::string stem = std::string(static_cast<std::size_t>(plain), 'a') + "€€€€";
        const std::string finalName = stem + ".mp4";
        ASSERT_LE(finalName.size(), 255u);
        const std::string part = partFileName(finalName, 4194304);
        SCOPED_TRACE(plain);
        EXPECT_LE(part.size(), 255u);
        // These 17 bytes and the leading dot leave 237 for the stem.
        const std::string tail = ".mp4.4194304.part";
        ASSERT_EQ(part.compare(part.size() - tail.size(), tail.size(), tail), 0) << part;
        const std::string kept = part.substr(1, part.size() - 1 - tail.size());
        ASSERT_EQ(stem.compare(0, kept.size(), kept), 0) << "a prefix of the stem";
        EXPECT_TRUE(kept.size() == stem.size() || !isContinuation(stem[kept.size()]))
            << "cut inside a character";
        if (kept.size() < stem.size()) {
            // With plain = 226, 235 stem bytes are kept and the part name has 253; one more "€"
            // would make 256.
            const std::size_t nextBytes = stem[kept.size()] == 'a' ? 1 : 3;
            EXPECT_GT(part.size() + nextBytes, 255u) << "cut no more than due";
        }
        // The full final name is passed, though the part holds a shortened stem, so the reader
        // must allow for the same cut.
        EXPECT_EQ(partFileOwner(part, finalName), 4194304);
    }
}

TEST_F(PartFileTest, SweepRemovesOnlyUnlockedOldPartsOfThatOutput) {
    touch("clip.mp4");
    touch(".clip.mp4.111.part"); // its owner is gone
    touch(".clip.mp4.222.part"); // its owner runs
    touch(".other.mp4.333.part");
    touch(".clip.mp4.abc.part");
    touch("target.bin");
    // The directory, link and pipe all have well-formed part names with an owner number, so just
    // their file type can spare them.
    ASSERT_EQ(::mkdir(path(".clip.mp4.444.part").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("target.bin", path(".clip.mp4.555.part").c_str()), 0);
    ASSERT_EQ(::mkfifo(path(".clip.mp4.666.part").c_str(), 0644), 0);
    const int running = lock(".clip.mp4.222.part");
    ASSERT_GE(running, 0);
    const std::vector<std::string> all = names();

    // All of them are young: another run may have just created its part and not locked it yet.
    EXPECT_EQ(removeStaleParts(path("clip.mp4")), 0);
    EXPECT_EQ(names(), all);

    // The next call sets the age limit to zero; the pause puts clear time between the files'
    // timestamps and that call.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(removeStaleParts(path("clip.mp4"), std::chrono::seconds(0)), 1);
    std::vector<std::string> left = all;
    left.erase(std::find(left.begin(), left.end(), ".clip.mp4.111.part"));
    EXPECT_EQ(names(), left);

    ::close(running); // its owner has gone now
    // Closing the descriptor released the lock, so the part spared a moment ago is now removed.
    EXPECT_EQ(removeStaleParts(path("clip.mp4"), std::chrono::seconds(0)), 1);
    left.erase(std::find(left.begin(), left.end(), ".clip.mp4.222.part"));
    EXPECT_EQ(names(), left);

    // A directory that doesn't exist counts as nothing removed.
    EXPECT_EQ(removeStaleParts(path("missing/clip.mp4"), std::chrono::seconds(0)), 0);
}

// Unlike the sweep with its default age limit, this call removes a part made a moment ago, as long
// as nobody holds its lock.
TEST_F(PartFileTest, OwnerlessPartGoesWhateverItsAge) {
    touch(".clip.mp4.111.part");
    touch(".clip.mp4.222.part");
    touch("clip.mp4");
    touch("target.bin");
    ASSERT_EQ(::symlink("target.bin", path(".clip.mp4.555.part").c_str()), 0);
    const int running = lock(".clip.mp4.222.part");
    ASSERT_GE(running, 0);

    struct Case {
        const char* name;
        bool removed;
    };
    // Part 777 was never made, and a missing file gives false. The link 555 stays, and so does the
    // file it points to.
    const Case cases[] = {
        {".clip.mp4.111.part", true},  {".clip.mp4.222.part", false}, {"clip.mp4", false},
        {".clip.mp4.555.part", false}, {".clip.mp4.777.part", false}, {"target.bin", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(removeOwnerlessPart(path(c.name)), c.removed) << c.name;
    }
    EXPECT_EQ(names(), (std::vector<std::string>{".clip.mp4.222.part", ".clip.mp4.555.part",
                                                 "clip.mp4", "target.bin"}));
    ::close(running);
}
