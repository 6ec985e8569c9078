/*
 * Records every job handed to the fake print system and returns whatever answer it is set to give.
 */
#include "tests/support/fakeprint.h"

#include <QFile>

namespace lumo::test {

PrintSubmission FakePrintSystem::submit(const QString& to, const QString& pdfFile,
                                        const QString& title) {
    QFile f(pdfFile);
    // A file that cannot be opened is still recorded as a job, with empty bytes.
    jobs.push_back({to, title, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()});
    return answer;
}

} // namespace lumo::test
