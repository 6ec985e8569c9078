#pragma once
// Users that tests run as, and this process as one of them until an AsUser goes.
#include <QFile>
#include <QString>

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace lumo::test {

// The user nobody, whom every system knows.
constexpr uid_t kNobody = 65534;
// Users of a shared folder, and their group; no account is needed for them.
constexpr uid_t kUserA = 65533;
constexpr uid_t kUserB = 65532;
constexpr gid_t kSharedGroup = 4242;

inline struct stat lstatOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Gives a file or folder an owner, a group and a mode (with its sticky and shared
// group bits); false where any of it failed.
inline bool own(const QString& path, uid_t uid, gid_t gid, mode_t mode) {
    const QByteArray p = QFile::encodeName(path);
    return ::lchown(p.constData(), uid, gid) == 0 && ::chmod(p.constData(), mode) == 0;
}

// This process as the user `uid`, of the groups given (none by default), with
// the umask given (where one is), until it goes: by its real ids as well as its
// effective ones (access() asks by the real ones); root stays the saved id to come
// back to. Only root may do this.
class AsUser {
  public:
    explicit AsUser(uid_t uid, const std::vector<gid_t>& groups = {},
                    std::optional<mode_t> umask = std::nullopt) {
        groups_.resize(::getgroups(0, nullptr));
        groups_.resize(::getgroups(int(groups_.size()), groups_.data()));
        ok_ = ::setgroups(groups.size(), groups.data()) == 0 && ::setresgid(uid, uid, 0) == 0 &&
              ::setresuid(uid, uid, 0) == 0;
        if (umask) umask_ = ::umask(*umask);
    }
    ~AsUser() {
        if (umask_) ::umask(*umask_);
        if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0 ||
            ::setgroups(groups_.size(), groups_.data()) != 0)
            std::abort();
    }
    AsUser(const AsUser&) = delete;
    AsUser& operator=(const AsUser&) = delete;
    bool ok() const { return ok_; }

  private:
    std::vector<gid_t> groups_;
    std::optional<mode_t> umask_; // the one it had, where it was given another
    bool ok_ = false;
};

} // namespace lumo::test
