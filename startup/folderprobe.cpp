#include "startup/folderprobe.h"

#include "core/system.h"
#include "startup/threadfiles.h"
#include "startup/volumes.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo {

namespace {

// Folders whose question is still stuck, once per stuck question. Never
// destroyed: a stuck thread may return after the program's statics are gone.
struct StuckFolders {
    std::mutex m;
    QStringList folders;
};
StuckFolders& stuck() {
    static auto* s = new StuckFolders;
    return *s;
}

bool BelowStuckFolder(const QString& path) {
    StuckFolders& s = stuck();
    std::lock_guard lock(s.m);
    return std::any_of(s.folders.begin(), s.folders.end(),
                       [&](const QString& f) { return IsAtOrBelow(path, f); });
}

struct Question {
    std::mutex m;
    std::condition_variable cv;
    bool answered = false;
    bool asked = false; // the question ran: its thread held none of the program's files
    bool late = false;  // the asker gave up and marked the folder
};

bool CaseInsensitiveLess(const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

bool IsDataFileName(const QString& name) {
    return !name.startsWith(u'.') && name.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
}

} // namespace

Asked AskWithin(const QString& path, std::function<void()> question,
                std::chrono::milliseconds deadline) {
    const QString folder = AbsoluteCleanPath(path);
    if (BelowStuckFolder(folder)) return Asked::NotAsked;
    auto q = std::make_shared<Question>();
    try {
        std::thread([q, folder, ask = std::move(question)] {
            // Holding the program's files, a thread stuck on the share would keep
            // a killed or crashed copy's lock until the share answers; one that
            // cannot let go of them does not ask, and there is no answer.
            const bool asks = LetGoOfProgramFiles();
            if (asks) {
                const NoCoreDumpWhileWaiting noDump;
                try {
                    ask();
                } catch (...) {
                    // An answer all the same: the asker goes on with what it has.
                }
            }
            std::lock_guard lock(q->m);
            q->answered = true;
            q->asked = asks;
            if (q->late) {
                StuckFolders& s = stuck();
                std::lock_guard stuckLock(s.m);
                s.folders.removeOne(folder);
            }
            q->cv.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return Asked::NotAsked; // no thread to ask in: no answer either
    }
    std::unique_lock lock(q->m);
    if (q->cv.wait_for(lock, deadline, [&] { return q->answered; }))
        return q->asked ? Asked::Answered : Asked::NotAsked;
    // Marked under the question's lock, so a return just now cannot miss the mark.
    q->late = true;
    StuckFolders& s = stuck();
    std::lock_guard stuckLock(s.m);
    s.folders << folder;
    return Asked::Late;
}

FolderListing ListFolder(const QString& folder) {
    FolderListing out;
    const QString clean = AbsoluteCleanPath(folder);
    if (clean.isEmpty()) {
        out.error = ENOENT;
        return out;
    }
    const int fd = ::open(QFile::encodeName(clean).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        out.error = errno;
        return out;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        out.error = errno;
        ::close(fd);
        return out;
    }
    std::optional<QStringList> mountPoints; // read only for a file system that leaves kinds out
    for (;;) {
        errno = 0; // readdir tells its end from its failure by errno alone
        const dirent* e = ::readdir(dir);
        if (!e) break;
        const QString name = QFile::decodeName(e->d_name);
        if (name == QStringLiteral(".") || name == QStringLiteral("..")) continue;
        unsigned char kind = e->d_type;
        struct stat st {};
        bool statted = false;
        if (kind == DT_UNKNOWN) {
            // A mount point is a folder; looking at it would ask the file system mounted there.
            if (!mountPoints) mountPoints = MountPointsFromMountTable(ReadMountTable());
            const QString path = clean == QStringLiteral("/") ? u'/' + name : clean + u'/' + name;
            if (mountPoints->contains(path)) {
                kind = DT_DIR;
            } else if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                kind = IFTODT(st.st_mode);
                statted = true;
            } else {
                continue;
            }
        }
        if (kind == DT_DIR || kind == DT_LNK) {
            // What a link leads to may be a share that does not answer: it is looked
            // at only when the link is picked.
            if (!name.startsWith(u'.')) out.folders << name;
        } else if (kind == DT_REG && IsDataFileName(name)) {
            if (!statted && ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // Read-only means nobody may write it, whoever we run as.
            if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) {
                out.dataFiles << name;
                if (st.st_size == 0) out.emptyDataFiles << name;
            }
        }
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) return FolderListing{false, readError, {}, {}, {}};
    out.opened = true;
    std::sort(out.folders.begin(), out.folders.end(), CaseInsensitiveLess);
    std::sort(out.dataFiles.begin(), out.dataFiles.end(), CaseInsensitiveLess);
    return out;
}

std::optional<FolderListing> ListFolderInTime(const QString& folder,
                                              std::chrono::milliseconds deadline,
                                              const std::function<FolderListing(const QString&)>& look) {
    // A late error is no listing to show in place of another look's.
    static const LateAnswers<FolderListing> late([](const FolderListing& l) { return l.opened; });
    const QString clean = AbsoluteCleanPath(folder);
    return late.ask(clean, clean, [clean, look] { return look(clean); }, deadline);
}

QStringList ListDataFiles(const QString& folder) { return ListFolder(folder).dataFiles; }

bool FolderAnswers(const QString& folder) {
    const QByteArray path = QFile::encodeName(AbsoluteCleanPath(folder));
    return AnswersInTime(folder, [path] {
        struct stat st {};
        ::stat(path.constData(), &st);
    });
}

void AllAtOnce(const std::vector<std::function<void()>>& looks) {
    // A look that throws has found nothing: what it would have written stays empty.
    const auto run = [](const std::function<void()>& look) {
        try {
            look();
        } catch (...) {
        }
    };
    std::vector<std::thread> threads;
    std::vector<const std::function<void()>*> here; // no thread could be made for these
    for (size_t i = 1; i < looks.size(); ++i) {
        try {
            threads.emplace_back([&run, &look = looks[i]] { run(look); });
        } catch (const std::system_error&) {
            here.push_back(&looks[i]);
        }
    }
    if (!looks.empty()) run(looks.front());
    for (const auto* look : here) run(*look);
    for (std::thread& t : threads) t.join();
}

QString FolderNotAnsweringText(const QString& folder) {
    return QStringLiteral("The folder ") + folder + QStringLiteral(" does not answer.");
}

QString FolderRefusedText(const QString& folder, int error) {
    return QStringLiteral("The folder ") + folder + QStringLiteral(": ") + qt_error_string(error) + u'.';
}

QString FolderTroubleText(const QString& folder, const std::optional<FolderListing>& answer) {
    if (!answer) return FolderNotAnsweringText(folder);
    if (!answer->opened) return FolderRefusedText(folder, answer->error);
    return QString();
}

} // namespace lumo
