// The drive list from the mount table, the look into one folder, and questions
// that are given up on when a folder does not answer in time.
#include "startup/folderprobe.h"
#include "startup/volumes.h"
#include "tests/support/stuckfolder.h"
#include "tests/support/unreadable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include <cerrno>

#include <sys/stat.h>

using namespace lumo;
using namespace lumo::test;
using namespace std::chrono_literals;

// Readable failures for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QByteArray kRootLine = "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n";

struct MountCase {
    const char* line;
    const char* root; // nullptr: left out of the drive list
};

const MountCase kMountCases[] = {
    {"40 28 8:17 / /media/user/USB\\040STICK rw,nosuid shared:5 - vfat /dev/sdb1 rw", "/media/user/USB STICK"},
    {"41 28 0:50 / /mnt/share rw - nfs4 srv:/export rw,vers=4.2", "/mnt/share"},
    {"42 28 0:51 / /mnt/nfs3 rw - nfs srv:/old rw", "/mnt/nfs3"},
    {"43 28 0:52 / /mnt/win rw - cifs //srv/share rw", "/mnt/win"},
    {"44 28 0:53 / /home/u/remote rw,nosuid,nodev - fuse.sshfs u@h:/ rw", "/home/u/remote"},
    {"45 28 0:54 / /mnt/dead rw shared:7 master:3 - fuse.lumodead lumo-dead rw", "/mnt/dead"},
    {"46 28 0:55 / /run/media/u/CD rw - iso9660 /dev/sr0 ro", "/run/media/u/CD"},
    {"47 28 0:56 / /home rw - btrfs /dev/sda2 rw", "/home"},
    {"48 28 8:33 /@data /data/tab\\011and\\012line\\134back rw - ext4 /dev/sdc1 rw",
     "/data/tab\tand\nline\\back"},
    {"49 28 0:57 / /mnt/smb rw - smb3 //srv/x rw", "/mnt/smb"},
    {"22 28 0:21 / /proc rw,relatime - proc proc rw", nullptr},
    {"23 28 0:22 / /sys rw - sysfs sysfs rw", nullptr},
    {"24 28 0:6 / /dev rw - devtmpfs devtmpfs rw", nullptr},
    {"27 24 0:25 / /dev/pts rw - devpts devpts rw", nullptr},
    {"32 23 0:29 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw", nullptr},
    {"29 28 0:26 / /mnt/tools ro - tmpfs tools ro", nullptr},
    {"50 24 0:58 / /dev/mqueue rw - mqueue mqueue rw", nullptr},
    {"51 22 0:59 / /proc/sys/fs/binfmt_misc rw - binfmt_misc binfmt_misc rw", nullptr},
    {"52 28 0:60 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw", nullptr},
    {"53 28 0:61 / /run/lock rw - tmpfs tmpfs rw", nullptr},
    {"54 28 0:62 / /var/lib/docker/overlay2/ab/merged rw - overlay overlay rw", nullptr},
    {"55 28 7:1 / /snap/core/123 ro - squashfs /dev/loop1 ro", nullptr},
    {"56 28 254:0 /docker/hosts /etc/hosts rw - ext4 /dev/vda rw", nullptr},
    {"57 28 0:63 / /mnt/auto rw - autofs systemd-1 rw", nullptr},
    {"58 28 0:64 / /var/lib/nfs/rpc_pipefs rw - rpc_pipefs sunrpc rw", nullptr},
    {"59 28 0:65 / /run/netns/x rw - nsfs nsfs rw", nullptr},
    {"60 28 0:66 / /sys/kernel/debug rw - debugfs debugfs rw", nullptr},
    {"61 28 0:67 / /var/run/x rw - ext4 /dev/sdd rw", nullptr},
    {"", nullptr},
    {"62 28 0:68 / /mnt/cut", nullptr}, // no separator: not a line of the table
};

} // namespace

TEST(DriveList, TheMountTableGivesTheDrivesAUserPicksFrom) {
    for (const MountCase& c : kMountCases) {
        SCOPED_TRACE(c.line);
        const QStringList expected =
            c.root ? QStringList{"/", QString::fromUtf8(c.root)} : QStringList{"/"};
        EXPECT_EQ(VolumeRootsFromMountTable(kRootLine + c.line + "\n"), expected);
    }
}

TEST(DriveList, RootFirstTheRestSortedEachOnce) {
    QByteArray table;
    QStringList kept;
    // Backwards, with the root in the middle, a share mounted twice and no line end at the close.
    for (int i = int(std::size(kMountCases)) - 1; i >= 0; --i) {
        table += QByteArray(kMountCases[i].line) + '\n';
        if (i == 7) table += kRootLine;
        if (kMountCases[i].root) kept << QString::fromUtf8(kMountCases[i].root);
    }
    table += "70 41 0:50 / /mnt/share rw - nfs4 srv:/export rw";
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(VolumeRootsFromMountTable(table), QStringList{"/"} + kept);
    // A table without a root line (a container's overlay root, say) still starts at "/".
    EXPECT_EQ(VolumeRootsFromMountTable("1 0 0:70 / / rw - overlay overlay rw\n"), QStringList{"/"});
    EXPECT_EQ(VolumeRootsFromMountTable(QByteArray()), QStringList{"/"});
}

TEST(DriveList, ThisMachinesDrivesStartAtTheRoot) {
    QStringList roots = VolumeRoots();
    ASSERT_FALSE(roots.isEmpty());
    EXPECT_EQ(roots.front(), "/");
    EXPECT_EQ(roots.removeDuplicates(), 0);
}

TEST(DriveList, TheDriveOfAPathByItsNameAlone) {
    const QStringList roots{"/", "/mnt/a", "/mnt/a/b", "/mnt/a b", "/media/usb"};
    const struct {
        const char* path;
        const char* root;
    } cases[] = {
        {"/mnt/a", "/mnt/a"},
        {"/mnt/a/", "/mnt/a"},
        {"/mnt/a/not/there", "/mnt/a"},
        {"/mnt/a/b/c", "/mnt/a/b"},
        {"/mnt/ab", "/"},
        {"/mnt/a b/c", "/mnt/a b"},
        {"//mnt//a///x", "/mnt/a"},
        {"/mnt/a/../../media/usb/x", "/media/usb"},
        {"/mnt/a/b/..", "/mnt/a"},
        {"/", "/"},
        {"/media", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(VolumeRootOf(c.path, roots), c.root) << c.path;
    EXPECT_EQ(AbsoluteCleanPath("x/./y/../z"), QDir::cleanPath(QDir::currentPath() + "/x/z"));
    EXPECT_EQ(CurrentFolder(), QDir::currentPath());
}

// Links are listed with the folders whatever they lead to: looking would follow
// them onto what may be a share that does not answer.
TEST(FolderLook, ListsFoldersLinksAndDataFilesWithoutFollowingLinks) {
    QTemporaryDir tmp;
    const QDir d(tmp.path());
    for (const char* sub : {"beta", "Alpha", ".hidden", "gamma.csv"}) d.mkdir(sub);
    for (const char* n : {"a.csv", "B.CSV", "c.Csv", "d.txt", ".hidden.csv", "ro.csv", "x.csv.bak", "e.csv"}) {
        QFile f(d.filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        if (qstrcmp(n, "e.csv") != 0) f.write("x");
    }
    QFile::setPermissions(d.filePath("ro.csv"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    ASSERT_EQ(::mkfifo(QFile::encodeName(d.filePath("pipe.csv")).constData(), 0666), 0);
    QFile::link(d.filePath("beta"), d.filePath("link-to-folder"));
    QFile::link(d.filePath("a.csv"), d.filePath("link.csv"));
    QFile::link(d.filePath("gone"), d.filePath("gone.csv"));
    QFile::link(d.filePath("beta"), d.filePath(".hidden-link"));

    const FolderListing l = ListFolder(tmp.path());
    EXPECT_TRUE(l.opened);
    EXPECT_EQ(l.error, 0);
    EXPECT_EQ(l.folders, (QStringList{"Alpha", "beta", "gamma.csv", "gone.csv", "link-to-folder", "link.csv"}));
    EXPECT_EQ(l.dataFiles, (QStringList{"a.csv", "B.CSV", "c.Csv", "e.csv"}));
    EXPECT_EQ(l.emptyDataFiles, QStringList{"e.csv"});
    EXPECT_EQ(ListDataFiles(tmp.path()), l.dataFiles);

    // A link picked is followed; one that leads nowhere or to no folder gives the reason.
    QFile::setPermissions(tmp.path(), QFile::permissions(tmp.path()) | QFileDevice::ExeOther);
    d.mkdir("locked");
    const struct {
        const char* name;
        int error;
    } picks[] = {
        {"link-to-folder", 0}, {"missing", ENOENT}, {"a.csv", ENOTDIR},
        {"link.csv", ENOTDIR}, {"gone.csv", ENOENT}, {"locked", EACCES},
    };
    for (const auto& p : picks) {
        SCOPED_TRACE(p.name);
        std::optional<FolderListing> picked;
        {
            Unreadable locked(d.filePath("locked"));
            picked = ListFolderInTime(d.filePath(p.name));
        }
        ASSERT_TRUE(picked.has_value());
        EXPECT_EQ(picked->opened, p.error == 0);
        EXPECT_EQ(picked->error, p.error);
        if (p.error == 0) {
            EXPECT_TRUE(picked->folders.isEmpty());
        } else {
            EXPECT_TRUE(picked->folders.isEmpty() && picked->dataFiles.isEmpty());
        }
    }
    EXPECT_EQ(FolderTroubleText("/x", ListFolder(d.filePath("missing"))), "The folder /x: " + qt_error_string(ENOENT) + ".");
}

// Looks that each wait for their deadline are asked together: each is under way
// before the others have answered.
TEST(FolderQuestion, LooksAskedAllAtOnceAreUnderWayTogether) {
    std::promise<void> firstAsked, secondAsked;
    std::shared_future<void> first = firstAsked.get_future().share(), second = secondAsked.get_future().share();
    Asked a = Asked::NotAsked, b = Asked::NotAsked;
    AllAtOnce({[&] {
                   a = AskWithin("/lumo-question/together/a", [&firstAsked, second] {
                       firstAsked.set_value();
                       second.wait();
                   }, 2s);
               },
               [&] {
                   b = AskWithin("/lumo-question/together/b", [&secondAsked, first] {
                       secondAsked.set_value();
                       first.wait();
                   }, 2s);
               }});
    EXPECT_EQ(a, Asked::Answered);
    EXPECT_EQ(b, Asked::Answered);
}

TEST(FolderQuestion, AnAnswerInTimeIsKeptALateOneDropped) {
    const auto answer = AskInTime<int>("/lumo-question/quick", [] { return 42; }, 2s);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, 42);

    HeldQuestion held;
    QElapsedTimer t;
    t.start();
    const auto late = AskInTime<int>("/lumo-question/late", [ask = held.ask()] {
        ask();
        return 7;
    }, 100ms);
    EXPECT_FALSE(late.has_value());
    EXPECT_GE(t.elapsed(), 100);
    EXPECT_LT(t.elapsed(), 600);
    held.release->set_value(); // its answer arrives after the asker has gone on
}

TEST(FolderQuestion, AFolderThatDidNotAnswerIsNotAskedAgainUntilItsQuestionReturns) {
    HeldQuestion held;
    const QString dead = "/lumo-question/dead";
    ASSERT_FALSE(AnswersInTime(dead, held.ask(), 50ms));

    std::atomic<int> asked{0};
    const auto count = [&asked] { ++asked; };
    const struct {
        const char* path;
        bool asked;
    } cases[] = {
        {"/lumo-question/dead", false},
        {"/lumo-question/dead/", false},
        {"/lumo-question/dead/sub/file.csv", false},
        {"/lumo-question/dead/../dead/x", false},
        {"/lumo-question", true},       // the folder above lists its name, not the share
        {"/lumo-question/deadline", true}, // not below it: another name
        {"/lumo-question/dead2", true},
    };
    for (const auto& c : cases) {
        asked = 0;
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(AnswersInTime(c.path, count, 2s), c.asked) << c.path;
        EXPECT_EQ(asked.load(), c.asked ? 1 : 0) << c.path;
        if (!c.asked) {
            EXPECT_LT(t.elapsed(), 20) << c.path;
        }
    }

    // Once the stuck question returns, the folder is asked again.
    held.release->set_value();
    QElapsedTimer t;
    t.start();
    bool answered = false;
    while (!answered && t.elapsed() < 2000) {
        answered = AnswersInTime(dead + "/sub", count, 2s);
        if (!answered) QThread::msleep(5);
    }
    EXPECT_TRUE(answered);
}

// A folder on a share slower than the deadline: what it listed after a look had
// gone on is shown when the next look is late too, within a minute, and never in
// place of an answer in time.
TEST(FolderQuestion, AListingThatCameLateStandsInOnlyForALookThatIsLateToo) {
    const QString slow = "/lumo-question/slow";
    const auto listing = [](const QString& folders) {
        return [folders](const QString&) {
            FolderListing l;
            l.opened = true;
            l.folders = {folders};
            return l;
        };
    };
    // A look that lists `folders` once the test lets it, after its deadline.
    const auto late = [&](const QString& folders) {
        HeldQuestion held;
        const auto answer = ListFolderInTime(slow, 50ms, [ask = held.ask(), l = listing(folders)](const QString& f) {
            ask();
            return l(f);
        });
        return std::pair(answer, held);
    };
    // Until a late look has returned, the folder is not asked again.
    const auto returned = [&] { AnswersAgain(slow, 2000); };

    auto [first, held1] = late("first");
    EXPECT_FALSE(first.has_value());
    held1.release->set_value();
    returned();
    // Long after its arrival, as a user picks the folder again.
    QThread::msleep(300);
    auto [second, held2] = late("second");
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->folders, QStringList{"first"});
    held2.release->set_value();
    returned();
    // An answer in time is shown, and what was kept goes.
    EXPECT_EQ(ListFolderInTime(slow, 2s, listing("in time"))->folders, QStringList{"in time"});
    auto [third, held3] = late("third");
    EXPECT_FALSE(third.has_value());
    held3.release->set_value();
    returned();
    // Another folder's late listing is not given for this one.
    auto [sub, held4] = [&] {
        HeldQuestion held;
        const auto answer = ListFolderInTime(slow + "/sub", 50ms, [ask = held.ask(), l = listing("sub")](const QString& f) {
            ask();
            return l(f);
        });
        return std::pair(answer, held);
    }();
    held4.release->set_value();
    QThread::msleep(100);
    auto [fourth, held5] = late("fourth");
    ASSERT_TRUE(fourth.has_value());
    EXPECT_EQ(fourth->folders, QStringList{"third"});
    held5.release->set_value();
    returned();
}

// A look that came late with an error is no listing to show for the next look.
TEST(FolderQuestion, ALateErrorStandsInForNothing) {
    const QString slow = "/lumo-question/slow-error";
    HeldQuestion held;
    EXPECT_FALSE(ListFolderInTime(slow, 50ms, [ask = held.ask()](const QString&) {
        ask();
        return FolderListing{false, EIO, {}, {}, {}};
    }).has_value());
    held.release->set_value();
    AnswersAgain(slow, 2000);
    HeldQuestion again;
    EXPECT_FALSE(ListFolderInTime(slow, 50ms, [ask = again.ask()](const QString& f) {
        ask();
        return ListFolder(f);
    }).has_value());
    again.release->set_value();
}
