#include "startup/folderprobe.h"

#include "core/system.h"
#include "startup/threadfiles.h"
#include "startup/volumes.h"

#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <map>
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

// Listings that came after their asker had gone on, by folder. Never destroyed,
// as the stuck folders are not.
struct LateListing {
    std::mutex m;
    std::optional<FolderListing> listing;
    std::chrono::steady_clock::time_point at;
};
struct LateListings {
    std::mutex m;
    std::map<QString, std::shared_ptr<LateListing>> byFolder;
};
LateListings& lateListings() {
    static auto* l = new LateListings;
    return *l;
}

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
    if (clean.isEmpty()) return out;
    const int fd = ::open(QFile::encodeName(clean).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return out;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return out;
    }
    out.opened = true;
    std::optional<QStringList> mountPoints; // read only for a file system that leaves kinds out
    while (const dirent* e = ::readdir(dir)) {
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
        if (kind == DT_DIR) {
            if (!name.startsWith(u'.')) out.folders << name;
        } else if (kind == DT_REG && IsDataFileName(name)) {
            if (!statted && ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // Read-only means nobody may write it, whoever we run as.
            if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) out.dataFiles << name;
        }
    }
    ::closedir(dir);
    std::sort(out.folders.begin(), out.folders.end(), CaseInsensitiveLess);
    std::sort(out.dataFiles.begin(), out.dataFiles.end(), CaseInsensitiveLess);
    return out;
}

std::optional<FolderListing> ListFolderInTime(const QString& folder,
                                              std::chrono::milliseconds deadline,
                                              const std::function<FolderListing(const QString&)>& look) {
    using Clock = std::chrono::steady_clock;
    const QString clean = AbsoluteCleanPath(folder);
    LateListings& late = lateListings();
    {
        std::lock_guard lock(late.m);
        if (const auto it = late.byFolder.find(clean); it != late.byFolder.end()) {
            const std::shared_ptr<LateListing> kept = it->second;
            std::lock_guard keptLock(kept->m);
            if (kept->listing) {
                late.byFolder.erase(it);
                if (Clock::now() - kept->at < kLateListingKept) return std::move(kept->listing);
            }
        }
    }
    auto answer = std::make_shared<LateListing>();
    const Asked asked = AskWithin(clean, [answer, clean, look] {
        FolderListing listing = look(clean);
        std::lock_guard lock(answer->m);
        answer->listing = std::move(listing);
        answer->at = Clock::now();
    }, deadline);
    if (asked == Asked::Late) {
        // Whatever was kept for the folder before is older than this.
        std::lock_guard lock(late.m);
        late.byFolder.insert_or_assign(clean, answer);
    }
    if (asked != Asked::Answered) return std::nullopt;
    std::lock_guard lock(answer->m);
    return std::move(answer->listing);
}

QStringList ListDataFiles(const QString& folder) { return ListFolder(folder).dataFiles; }

bool FileExistsInTime(const QString& fileName) {
    if (fileName.isEmpty()) return false;
    return AskInTime<bool>(fileName, [fileName] { return FileExists(fileName); }).value_or(false);
}

bool FolderAnswers(const QString& folder) {
    const QByteArray path = QFile::encodeName(AbsoluteCleanPath(folder));
    return AnswersInTime(folder, [path] {
        struct stat st {};
        ::stat(path.constData(), &st);
    });
}

QString FolderNotAnsweringText(const QString& folder) {
    return QStringLiteral("The folder ") + folder + QStringLiteral(" does not answer.");
}

} // namespace lumo
