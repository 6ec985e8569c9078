// Message boxes show their whole text within the box and the box within the screen,
// however long the names they hold.
#include "core/ui/qtprompt.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace lumo;

TEST(PromptBox, EveryLineOfAMessageFitsItsBox) {
    const QString deep = "/srv/" + QString("TheSharedLumoProgramFolderForTheRegionalDistrict").repeated(4) +
                         "/Lumo.mdb";
    const QString texts[] = {
        "LUMO is already running with the database " + deep + " on the computer " +
            QString("OFFICEPC").repeated(8) +
            ".\r\n\r\nOnly one copy of LUMO can work with it at a time. Use the LUMO window that "
            "is already open, or close it, then start LUMO again.",
        "LUMO could not start: the file " + deep + ".lock, which keeps a second copy of LUMO off "
            "the database, has 2 names (hard links).",
        "Completed!",
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const auto box = PromptBox(PromptIcon::Critical, QString(), text, QMessageBox::Ok, nullptr);
        box->show();
        QCoreApplication::processEvents();
        const QLabel* label = box->findChild<QLabel*>("qt_msgbox_label");
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(screen.contains(box->frameGeometry())) << box->frameGeometry().width();
        // Laid out as the label lays it out, no line is wider than the label.
        const int width = label->contentsRect().width();
        QString shown = label->text();
        shown.replace(u'\n', QChar::LineSeparator);
        QTextLayout layout(shown, label->font());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            EXPECT_LE(line.naturalTextWidth(), width)
                << shown.mid(line.textStart(), line.textLength()).toStdString();
        }
        layout.endLayout();
        // What is shown is the text itself, but for places to break.
        EXPECT_EQ(label->text().remove(QChar(0x200B)), text);
    }
}
