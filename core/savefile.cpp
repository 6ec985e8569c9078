#include "core/savefile.h"

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace lumo {

namespace {
// Bytes gathered before they go to the disk in one write.
constexpr qint64 kChunk = 1 << 16;

SaveFile::Sync& syncFunction() {
    static SaveFile::Sync sync = [](int fd) { return ::fsync(fd); };
    return sync;
}
} // namespace

SaveFile::Sync SaveFile::replaceSync(Sync sync) {
    return std::exchange(syncFunction(), std::move(sync));
}

SaveFile::SaveFile(const QString& path) : file_(path) {}

SaveFile::~SaveFile() { cancel(); }

bool SaveFile::open() {
    // Unbuffered: Qt's own buffer loses the reason of a failed write and lets a
    // commit succeed after its last flush came back short.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(file_.errorString());
    open_ = true;
    return true;
}

bool SaveFile::write(const char* data, qint64 size) {
    if (failed_ || !open_) return false;
    synced_ = false;
    if (buffer_.size() + size <= kChunk) {
        buffer_.append(data, size);
        return true;
    }
    if (!writeThrough(buffer_.constData(), buffer_.size())) return false;
    buffer_.clear();
    if (size >= kChunk) return writeThrough(data, size);
    buffer_.append(data, size);
    return true;
}

bool SaveFile::writeThrough(const char* data, qint64 size) {
    // A short write carries no reason; writing the rest again either goes on or
    // fails with the system's reason for stopping.
    while (size > 0) {
        const qint64 n = file_.write(data, size);
        if (n <= 0) {
            const bool known = file_.error() != QFileDevice::NoError && n < 0;
            return fail(known ? file_.errorString() : qt_error_string(EIO));
        }
        data += n;
        size -= n;
    }
    return true;
}

bool SaveFile::flush() {
    if (failed_ || !open_) return false;
    if (!writeThrough(buffer_.constData(), buffer_.size())) return false;
    buffer_.clear();
    // The disk may refuse the data only now (a full disk behind a cache).
    if (syncFunction()(file_.handle()) != 0 && errno != EINVAL && errno != EROFS)
        return fail(qt_error_string(errno));
    synced_ = true;
    return true;
}

bool SaveFile::commit() {
    if (failed_ || !open_ || (!synced_ && !flush())) {
        cancel();
        return false;
    }
    open_ = false;
    if (!file_.commit()) return fail(file_.errorString());
    return true;
}

void SaveFile::cancel() {
    buffer_.clear();
    if (!open_) return;
    open_ = false;
    // A cancelled commit removes the temporary file at once.
    file_.cancelWriting();
    file_.commit();
}

bool SaveFile::fail(const QString& reason) {
    if (!failed_) error_ = reason;
    failed_ = true;
    return false;
}

} // namespace lumo
