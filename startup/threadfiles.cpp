#include "startup/threadfiles.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace lumo {

namespace {

// Closes what the thread's table lists; false when the list cannot be read.
bool closeListed() {
    DIR* dir = ::opendir("/proc/thread-self/fd");
    if (!dir) return false;
    std::vector<int> open;
    while (const dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (e->d_name[0] >= '0' && e->d_name[0] <= '9' && *end == '\0' && fd != ::dirfd(dir))
            open.push_back(int(fd));
    }
    ::closedir(dir);
    for (const int fd : open) ::close(fd);
    return true;
}

// Closes every number a descriptor may have. A lowered limit leaves the files
// opened above it, so the hard limit counts, up to the kernel's usual ceiling.
void closeUpToLimit() {
    constexpr rlim_t kCeiling = rlim_t(1) << 20;
    rlimit limit{};
    const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? std::min(limit.rlim_max, kCeiling)
                                                                 : kCeiling;
    for (rlim_t fd = 0; fd < last; ++fd) ::close(int(fd));
}

// The threads that may wait on a share, and whether the program made dumps
// before the first. Never destroyed: a stuck thread may return after the
// program's statics are gone.
struct Waiting {
    std::mutex m;
    int threads = 0;
    bool dumped = false;
};
Waiting& waiting() {
    static auto* w = new Waiting;
    return *w;
}

} // namespace

NoCoreDumpWhileWaiting::NoCoreDumpWhileWaiting() {
    Waiting& w = waiting();
    std::lock_guard lock(w.m);
    if (w.threads++ > 0) return;
    // Only the plain "dumps on" is given back later; other settings are left alone.
    w.dumped = ::prctl(PR_GET_DUMPABLE) == 1 && ::prctl(PR_SET_DUMPABLE, 0) == 0;
}

NoCoreDumpWhileWaiting::~NoCoreDumpWhileWaiting() {
    Waiting& w = waiting();
    std::lock_guard lock(w.m);
    if (--w.threads == 0 && w.dumped) ::prctl(PR_SET_DUMPABLE, 1);
}

bool LetGoOfProgramFiles(LetGoBy way) {
    // The table is the thread's own before anything is closed: closed in a shared
    // one, the files would be gone from under the program.
    if (way == LetGoBy::Any && ::close_range(0, ~0U, CLOSE_RANGE_UNSHARE) == 0) {
        // Given a table of its own with nothing in it.
    } else {
        // A sandbox may refuse the newer call and still allow this one.
        if (::unshare(CLONE_FILES) != 0) return false;
        const bool closed = (way == LetGoBy::Any && ::close_range(0, ~0U, 0) == 0) ||
                            (way != LetGoBy::Numbers && closeListed());
        if (!closed) closeUpToLimit();
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (null == 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
    } else if (null > 0) {
        ::close(null); // not where it belongs: 0-2 stay closed
    }
    return true;
}

} // namespace lumo
