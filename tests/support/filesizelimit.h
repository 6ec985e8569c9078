#pragma once
// Lets this process write no file beyond a given size while it lives: writes past
// it come back short, then fail with the system's "File too large", the way a
// full disk cuts a write short.
#include <QString>

#include <cerrno>

#include <signal.h>
#include <sys/resource.h>

namespace lumo::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lower = previous_;
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // The system's words for a write past the limit.
    static QString reason() { return qt_error_string(EFBIG); }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace lumo::test
