// Times the real program from its start to its start-up window on an X display:
// with nothing unusual, with a share that never answers mounted, with the
// remembered folder on that share, with the remembered drive on one such share
// and the folder on another, and started from the share's folder. Each
// start runs in a mount namespace of its own, where the share is mounted for it
// alone. Needs root, /dev/fuse, an X display (DISPLAY, e.g. from xvfb-run) and
// xdotool. The program timed is LUMO_BENCH_EXE, else this build's lumowin;
// LUMO_BENCH_RUNS starts of each kind (9), each given LUMO_BENCH_LIMIT_MS (10000).
#include "core/appstate.h"
#include "core/de.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace lumo;

namespace {

enum class Share { None, Mounted, Remembered, TwoRemembered, StartedThere };

// Milliseconds from the start until the window is on the display; -1 when it
// did not come within the limit.
qint64 timeToWindow(const QString& exe, Share share, int limitMs) {
    QTemporaryDir app;
    const QString dead = app.filePath("dead share");
    const QString other = app.filePath("other dead share");
    QDir().mkpath(dead);
    QDir().mkpath(other);
    const QString program = app.filePath("lumowin");
    if (!QFile::copy(exe, program)) return -2;
    const QString db = app.filePath(DE::kDatabaseFile);
    DE::createDatabase(db);
    if (share == Share::Remembered || share == Share::TwoRemembered) {
        DE de(db);
        AppState state;
        LumoSystemRow row = de.ensureLumoSystem(state);
        row.Drive = dead;
        row.Dir = (share == Share::TwoRemembered ? other : dead) + "/lumo";
        row.File = "Lumo2026.csv";
        de.update(row);
    }
    QProcess p;
    p.setProgram(program);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(app.path());
    const QByteArray where = QFile::encodeName(dead);
    const QByteArray otherWhere = QFile::encodeName(other);
    const bool mount = share != Share::None;
    const bool two = share == Share::TwoRemembered;
    const bool startThere = share == Share::StartedThere;
    // In the child, before exec: a namespace of its own and FUSE shares whose
    // devices the program holds and nobody reads, so every look at them waits.
    // Started there: the working folder is the mount point's name, as a start
    // from inside the share gives it.
    p.setChildProcessModifier([where, otherWhere, mount, two, startThere] {
        if (!mount) return;
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(77);
        for (const QByteArray* at : {&where, &otherWhere}) {
            if (at == &otherWhere && !two) break;
            const int fd = ::open("/dev/fuse", O_RDWR);
            if (fd < 0) ::_exit(78);
            if (startThere && ::chdir(at->constData()) != 0) ::_exit(79);
            char options[128];
            std::snprintf(options, sizeof options, "fd=%d,rootmode=40000,user_id=0,group_id=0", fd);
            if (::mount("lumo-dead", at->constData(), "fuse.lumodead", MS_NOSUID | MS_NODEV, options) != 0)
                ::_exit(80);
        }
    });
    QElapsedTimer t;
    t.start();
    p.start();
    qint64 shown = -1;
    while (t.elapsed() < limitMs && p.state() != QProcess::NotRunning) {
        QProcess look;
        look.setStandardOutputFile(QProcess::nullDevice());
        look.start("xdotool", {"search", "--onlyvisible", "--name", "^LUMO - Quenby$"});
        if (look.waitForFinished(2000) && look.exitCode() == 0) {
            shown = t.elapsed();
            break;
        }
        QThread::msleep(5);
    }
    p.kill();
    p.waitForFinished(5000);
    return shown;
}

} // namespace

TEST(StartupBench, StartToWindow) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "needs root and /dev/fuse";
    const QString exe = qEnvironmentVariableIsSet("LUMO_BENCH_EXE") ? qEnvironmentVariable("LUMO_BENCH_EXE")
                                                                    : QStringLiteral(LUMOWIN_EXE);
    const int runs = qEnvironmentVariableIntValue("LUMO_BENCH_RUNS") > 0
                         ? qEnvironmentVariableIntValue("LUMO_BENCH_RUNS") : 9;
    const int limitMs = qEnvironmentVariableIntValue("LUMO_BENCH_LIMIT_MS") > 0
                            ? qEnvironmentVariableIntValue("LUMO_BENCH_LIMIT_MS") : 10000;
    std::printf("program: %s\n", qPrintable(exe));
    const struct {
        Share share;
        const char* what;
    } cases[] = {
        {Share::None, "no share"},
        {Share::Mounted, "a dead share mounted"},
        {Share::Remembered, "the remembered folder on a dead share"},
        {Share::TwoRemembered, "remembered drive and folder on two dead shares"},
        {Share::StartedThere, "started from a dead share's folder"},
    };
    for (const auto& c : cases) {
        QList<qint64> ms;
        for (int i = 0; i < runs; ++i) ms << timeToWindow(exe, c.share, limitMs);
        std::sort(ms.begin(), ms.end());
        QStringList all;
        for (qint64 m : ms) all << (m < 0 ? QStringLiteral("none in %1 s").arg(limitMs / 1000.0) : QString::number(m));
        std::printf("%-48s median %s ms  (runs: %s)\n", c.what,
                    ms[ms.size() / 2] < 0 ? "-" : qPrintable(QString::number(ms[ms.size() / 2])),
                    qPrintable(all.join(", ")));
    }
}
