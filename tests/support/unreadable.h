#pragma once
// A file this user may not read, the way another user's file is: its mode lets
// only its owner write it, and while an Unreadable lives, a process run as root
// (which reads anything) checks file access as the user nobody. The folder it
// stands in must let others through.
#include "tests/support/asuser.h"

#include <QFile>
#include <QString>

#include <cerrno>

#include <sys/types.h>
#include <unistd.h>

namespace lumo::test {

class Unreadable {
public:
    explicit Unreadable(const QString& path) : path_(path) {
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        if (::geteuid() != 0) return;
        gid_ = ::getegid();
        if (::setegid(kNobody) != 0) return;
        asNobody_ = ::seteuid(kNobody) == 0;
        if (!asNobody_) (void)::setegid(gid_);
    }
    ~Unreadable() { readableAgain(); }
    Unreadable(const Unreadable&) = delete;
    Unreadable& operator=(const Unreadable&) = delete;

    // The file may be read again, and access is checked as this user again.
    void readableAgain() {
        if (asNobody_) {
            asNobody_ = false;
            (void)::seteuid(0);
            (void)::setegid(gid_);
        }
        QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // The system's words for the refusal.
    static QString reason() { return qt_error_string(EACCES); }

private:
    QString path_;
    gid_t gid_ = 0;
    bool asNobody_ = false;
};

} // namespace lumo::test
