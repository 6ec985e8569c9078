// Files written whole or not at all, and files found in the working folder.
#include "core/ansi.h"
#include "core/savefile.h"
#include "tests/support/asuser.h"
#include "tests/support/disksync.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/syscallfilter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumo;
using lumo::test::DiskSync;
using lumo::test::FileSizeLimit;

namespace {

// A file that cannot be opened reads as an empty array, so a missing file compares equal only to
// empty contents.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

#if defined(__x86_64__)
// Makes this process a file system's that keeps no modes and no owners, as FAT and
// exFAT do: every call that would set them is refused. False where it cannot.
bool refuseModesAndOwners() {
    // Every listed call that changes a file's mode or owner, including the one given by its
    // literal number, is made to fail with EPERM. install() reports whether the filter took
    // effect.
    test::SystemCallFilter filter;
    for (const long nr :
         {long(SYS_chmod), long(SYS_fchmod), long(SYS_fchmodat), 452L /* fchmodat2 */,
          long(SYS_chown), long(SYS_fchown), long(SYS_lchown), long(SYS_fchownat)})
        filter.refuse(nr, EPERM);
    return filter.install();
}
#endif

} // namespace

TEST(SaveFile, AWriteCutShortNamesTheSystemsReasonAndKeepsThePreviousFile) {
    // Small enough for one buffered write, and larger than the write buffer.
    for (const qsizetype size : {qsizetype(6000), qsizetype(200000)}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.csv");
        {
            QFile previous(path);
            ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
            previous.write("PREVIOUS");
        }
        QString why;
        bool written = true;
        {
            // The limit exists only inside this block, so reading the file back and listing the
            // folder happen after it is lifted. Both sizes exceed the 4096 bytes it allows.
            FileSizeLimit limit(4096);
            written = writeFileAtomically(path, QByteArray(size, 'x'), &why);
        }
        EXPECT_FALSE(written) << size;
        // The failure text must be exactly the system's message for the limit.
        EXPECT_EQ(why, FileSizeLimit::reason()) << size;
        EXPECT_EQ(readAll(path), "PREVIOUS") << size;
        // Hidden is in the filter, so a dot-named temporary file would also show up here.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"})
            << "no temporary file is left behind";
    }
}

TEST(SaveFile, LinesWrittenOneByOneAreCommittedOnlyWhenAllAreOnTheDisk) {
    QTemporaryDir dir;
    const QString path = dir.filePath("lines.txt");
    // Each line is 443 bytes plus CR LF, 445 bytes in all, so 30 lines make 13350 bytes.
    const QByteArray line = QByteArray(443, 'y') + "\r\n";
    {
        SaveFile f(path);
        ASSERT_TRUE(f.open());
        for (int i = 0; i < 30; ++i) ASSERT_TRUE(f.write(line));
        ASSERT_TRUE(f.commit());
    }
    EXPECT_EQ(readAll(path), line.repeated(30));

    SaveFile f(path);
    bool committed = true;
    {
        // Under 8192 bytes, only 18 whole lines of 445 bytes fit (8010 bytes).
        FileSizeLimit limit(8192);
        ASSERT_TRUE(f.open());
        // The results of write() are ignored here, so the failure has to surface from commit(),
        // along with the system's reason.
        for (int i = 0; i < 30; ++i) f.write(QByteArray(443, 'z') + "\r\n");
        committed = f.commit();
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ(f.errorString(), FileSizeLimit::reason());
    // The 30 lines of 'y' from the first commit remain untouched.
    EXPECT_EQ(readAll(path), line.repeated(30));
}

TEST(SaveFile, EveryByteIsOnTheDiskBeforeTheFileIsPutInPlace) {
    // The disk keeps the bytes, or refuses them only when asked to keep them.
    for (const int refused : {0, ENOSPC}) {
        SCOPED_TRACE(refused);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.txt");
        ASSERT_TRUE(writeFileAtomically(path, "PREVIOUS"));
        const QByteArray bytes(100000, 'n');
        // A value of 0 lets the sync succeed; ENOSPC makes the sync fail with that error.
        DiskSync disk(refused);
        qint64 sizeSynced = -1;
        QByteArray inPlaceWhenSynced;
        // This runs at the moment of the sync. The synced descriptor must already hold all 100000
        // bytes while the target path still reads PREVIOUS, which shows the sync comes before the
        // file is put in place.
        disk.watch = [&](int fd) {
            struct stat st{};
            if (::fstat(fd, &st) == 0) sizeSynced = st.st_size;
            inPlaceWhenSynced = readAll(path);
        };
        SaveFile f(path);
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.write(bytes));
        const bool committed = f.commit();
        EXPECT_GE(disk.calls, 1);
        EXPECT_EQ(sizeSynced, bytes.size());
        EXPECT_EQ(inPlaceWhenSynced, "PREVIOUS");
        EXPECT_EQ(committed, refused == 0);
        EXPECT_EQ(readAll(path), refused ? QByteArray("PREVIOUS") : bytes);
        if (refused) {
            // A refused sync is reported with the disk's own reason, and the old file stays as it
            // was.
            EXPECT_EQ(f.errorString(), disk.reason());
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.txt"});
    }
}

TEST(SaveFile, AFlushedFileStaysAsideUntilCommittedAndBytesWrittenSinceAreSyncedToo) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    ASSERT_TRUE(writeFileAtomically(path, "PREVIOUS"));
    // The disk keeps the first part, and refuses the file once it has grown.
    DiskSync disk(ENOSPC, 1000);
    // The 1000-byte threshold lies between the 10 bytes flushed and the 5010 bytes present at
    // commit, so only the commit meets a refusal.
    SaveFile f(path);
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.write(QByteArray(10, 'a')));
    ASSERT_TRUE(f.flush());
    EXPECT_EQ(readAll(path), "PREVIOUS") << "a flush does not put the file in place";
    ASSERT_TRUE(f.write(QByteArray(5000, 'b')));
    // The commit fails even though the first 10 bytes were already flushed, so commit() syncs
    // everything written after the flush as well.
    EXPECT_FALSE(f.commit());
    EXPECT_EQ(f.errorString(), disk.reason());
    EXPECT_EQ(readAll(path), "PREVIOUS");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.txt"});

    // Flushed, then committed: the whole file, in place.
    SaveFile g(path);
    // The same refusing disk is still in place, but 10 bytes stay under its 1000-byte threshold.
    ASSERT_TRUE(g.open());
    ASSERT_TRUE(g.write(QByteArray(10, 'c')));
    ASSERT_TRUE(g.flush());
    ASSERT_TRUE(g.commit());
    EXPECT_EQ(readAll(path), QByteArray(10, 'c'));
}

TEST(SaveFile, AFileSystemWithoutModesOrOwnersStillTakesTheSaveAndTheBackup) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the file system is played for x86-64";
#else
    QTemporaryDir dir;
    const QString data = dir.filePath("a.csv"), backup = dir.filePath("a.bak");
    ASSERT_TRUE(writeFileAtomically(data, "PREVIOUS"));
    ASSERT_TRUE(writeFileAtomically(backup, "OLDER"));
    // Rights and a group that neither the saved file nor its backup can be given.
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0664), 0);
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(data).constData(), 0, test::kSharedGroup), 0);
    }
    // The filter is installed only in a forked child, so the test process itself can still change
    // modes. The child reports through its exit status and leaves with _exit, so the parent's
    // atexit handlers and stdio buffers do not run in it.
    const pid_t child = ::fork();
    if (child == 0) {
        // Exit 2 means the filter could not be installed and the test is skipped. Exit 3 means
        // chmod was not refused with EPERM. Exit 1 means the save failed, with the reason printed
        // to stderr.
        if (!refuseModesAndOwners()) ::_exit(2);
        if (::chmod(QFile::encodeName(data).constData(), 0600) == 0 || errno != EPERM) ::_exit(3);
        QString why;
        const bool saved = writeBackupCopy(backup, data, "PREVIOUS", &why) &&
                           writeFileAtomically(data, "NEW", &why);
        if (!saved) fprintf(stderr, "%s\n", qPrintable(why));
        ::_exit(saved ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "system calls cannot be refused here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readAll(data), "NEW");
    // The backup holds the data file's previous contents and the data file holds the new ones,
    // with no temporary file beside them.
    EXPECT_EQ(readAll(backup), "PREVIOUS");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"a.bak", "a.csv"}));
#endif
}
