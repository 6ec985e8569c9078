#pragma once
// Stands in, while it lives, for the call that puts a saved file's bytes on the
// disk: it sees every call, and refuses them when told to, the way a full disk
// behind a cache refuses data only when asked to keep it.
#include "core/savefile.h"

#include <QString>

#include <cerrno>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace lumo::test {

class DiskSync {
public:
    // `refuse`: the errno every call fails with; 0 syncs for real. With `fromSize`,
    // only files of at least that many bytes are refused: a disk with room for
    // the smaller files alone.
    explicit DiskSync(int refuse = 0, qint64 fromSize = 0)
        : refuse_(refuse), fromSize_(fromSize), previous_(SaveFile::replaceSync([this](int fd) {
              ++calls;
              if (watch) watch(fd);
              struct stat st{};
              if (refuse_ == 0 || (::fstat(fd, &st) == 0 && st.st_size < fromSize_))
                  return ::fsync(fd);
              errno = refuse_;
              return -1;
          })) {}
    ~DiskSync() { SaveFile::replaceSync(std::move(previous_)); }
    DiskSync(const DiskSync&) = delete;
    DiskSync& operator=(const DiskSync&) = delete;

    int calls = 0;
    // Called with the file's handle before it is synced (or refused).
    std::function<void(int fd)> watch;

    // The system's words for the refusal.
    QString reason() const { return qt_error_string(refuse_); }

private:
    int refuse_;
    qint64 fromSize_;
    SaveFile::Sync previous_;
};

} // namespace lumo::test
