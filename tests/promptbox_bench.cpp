// Times a message box with one long paragraph, from its making until it is shown
// laid out, beside a Qt message box with the same text. LUMO_BENCH_CHARS sets the
// paragraph's length (49000).
#include "core/ui/qtprompt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <cstdio>

using namespace lumo;

namespace {

QString Paragraph(qsizetype length) {
    const QString sentence = "The file /home/clerk/AlderValley_ParcelTax/2026/LumoData2026.csv could "
                             "not be read, check that it is there and try again. ";
    QString text;
    while (text.size() < length) text += sentence;
    text.truncate(length);
    return text;
}

template <typename Make>
double Seconds(Make make) {
    QElapsedTimer timer;
    timer.start();
    make();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

TEST(PromptBoxBench, LongParagraphLaysOut) {
    const qsizetype length = qEnvironmentVariableIsSet("LUMO_BENCH_CHARS")
                                 ? qEnvironmentVariable("LUMO_BENCH_CHARS").toLongLong()
                                 : 49000;
    const QString text = Paragraph(length);
    const double ours = Seconds([&] {
        PromptBox box(PromptIcon::Critical, QString(), text, QDialogButtonBox::Ok, nullptr);
        box.show();
        QCoreApplication::processEvents();
    });
    const double qt = Seconds([&] {
        QMessageBox box(QMessageBox::Critical, "LUMO", text, QMessageBox::Ok);
        box.show();
        QCoreApplication::processEvents();
    });
    std::printf("%lld characters: message box %.3f s, Qt's message box %.3f s\n",
                static_cast<long long>(length), ours, qt);
}
