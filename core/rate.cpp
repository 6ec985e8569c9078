#include "core/rate.h"

#include "core/ansi.h"
#include "core/context.h"
#include "core/endprogram.h"
#include "core/numbers.h"
#include "core/savefile.h"
#include "core/system.h"

#include <QFile>
#include <QFileInfo>

#include <cfloat>
#include <cmath>
#include <limits>

namespace lumo {

namespace {

const QString kRateBackup = QStringLiteral("RATE.BAK");
const QString kMasterFile = QStringLiteral("MASTER.CSV");
const QString kRateErrorTitle = QStringLiteral("LUMO Rate Error");
const QString kUpdateNotApplied =
    QStringLiteral("Error The Update of the rates were not successful. Please contact "
                   "Corvane for a new Rate file.");
constexpr int kMaxAcreageLines = 30;

// Any fault of the file or of the writes: reported with one fixed message, or
// with the system's reason when a file could not be copied.
struct RateFileFault {
    QString reason;
};

// Whole-number conversion of the rate file: halves to the even neighbour, and a
// value out of range is a fault rather than a wrapped number.
template <class Int> Int toWhole(double v) {
    const double r = std::nearbyint(v);
    if (!(r >= double(std::numeric_limits<Int>::min()) &&
          r <= double(std::numeric_limits<Int>::max())))
        throw RateFileFault{};
    return Int(r);
}

// An amount that the data file can give back: digits that would be written
// beyond the range of a double are a fault of the file.
double toAmount(double v) {
    if (!TextReadsBack(v)) throw RateFileFault{};
    return v;
}

float toSingle(double v) {
    if (!(std::fabs(v) <= double(FLT_MAX))) throw RateFileFault{};
    return float(v);
}

qint16 checkCodeOf(const QString& digits) {
    return qint16(CheckDigit(digits).at(0).unicode());
}

// First five and last two characters of "00000.00": the point left out.
QString amountDigits(double v) {
    const QString t = FormatMask(v, u"00000.00");
    return t.left(5) + t.right(2);
}

// A rate file in the working folder, whatever the case of its name. Several names
// that differ only in case are told to the user, with the one that is used.
QString rateFile(Context& ctx, const QString& name) {
    QStringList same;
    const QString path = ctx.work.find(name, &same);
    if (!same.isEmpty())
        ctx.prompt.message(QStringLiteral("The folder ") + ctx.work.dir() +
                               QStringLiteral(" holds several files named ") + name +
                               QStringLiteral(" that differ only in the case of their letters: ") +
                               same.join(QStringLiteral(", ")) +
                               QStringLiteral(". The program uses ") + QFileInfo(path).fileName() +
                               QStringLiteral("."),
                           PromptIcon::Exclamation);
    return path;
}

// Said whenever the file is refused before anything was stored.
const QString kFileKept =
    QStringLiteral("The rates were not applied; RATE.CSV is kept for the next start.");

QString backupFault(const QString& backup, const QString& why) {
    return QStringLiteral("The backup copy ") + backup + QStringLiteral(" could not be written: ") +
           why;
}

void reportFault(Context& ctx, const QString& reason = QString()) {
    if (reason.isEmpty())
        ctx.prompt.critical(QStringLiteral("Proceedure RateUpdate\r\nUnexpected error occurred!\r\n"
                                           "Check RATE.CSV file if problem persis remove it."));
    else
        ctx.prompt.critical(QStringLiteral("Proceedure RateUpdate\r\n") + reason +
                            QStringLiteral("\r\n") + kFileKept);
}

// What a text is as a line of the rate file, for telling where its lines end: a
// whole line is a rate line of its kind with all its fields, numbers each, and its
// check code, and nothing after them but commas and blanks. A line end never
// stands inside one. No line is passed over: a short one stops the update.
LineShape rateLineShape(QByteArrayView line) {
    if (line.size() < 11 || HoldsLineEnd(line)) return LineShape::Broken;
    const QByteArrayView keyword = line.sliced(1, 8);
    const qsizetype count = keyword == "COLL FEE" ? 2 : keyword == "ACR RATE" ? 6 : 0;
    QByteArrayView rest = line.sliced(11);
    for (qsizetype i = 1; i <= count; ++i) {
        const qsizetype comma = rest.indexOf(',');
        const QByteArrayView field = comma < 0 ? rest : rest.first(comma);
        rest = comma < 0 ? QByteArrayView() : rest.sliced(comma + 1);
        if (i == count) {
            // The check code: digits.
            return AllDigits(TrimmedOfBlanks(field)) && OnlyCommasAndBlanks(rest) ? LineShape::Whole
                                                                                  : LineShape::Broken;
        }
        if (!IsNumberText(field) || comma < 0) return LineShape::Broken;
    }
    return LineShape::Broken;
}

struct RateEntry {
    AcreageRateLine line;
    qint16 code = 0;
};

} // namespace

QString CheckDigit(const QString& digits) {
    const QString s = TrimBlanks(digits);
    auto digitValue = [](QChar c) { return c >= u'0' && c <= u'9' ? c.unicode() - '0' : 0; };
    QString doubled;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if ((i + 1) % 2 == 0)
            doubled += QString::number(digitValue(s[i]) * 2);
        else
            doubled += s[i];
    }
    int sum = 0;
    for (QChar c : doubled)
        sum += digitValue(c);
    return QString(QChar(u'0' + (10 - sum % 10) % 10));
}

qint16 CollectionFeeCheckCode(double rate) {
    const QString t = FormatMask(rate, u"0.00000");
    return checkCodeOf(t.left(1) + t.right(5));
}

qint16 AcreageRateCheckCode(const AcreageRateLine& line) {
    return checkCodeOf(FormatMask(line.Base, u"000000000") +
                       FormatMask(line.Cealing, u"000000000") + amountDigits(line.Increment) +
                       amountDigits(line.BaseTax) + amountDigits(line.OverBase));
}

void RateUpdate(Context& ctx) {
    const QString csv = rateFile(ctx, kRateFileName);
    if (!FileExists(csv)) return;
    try {
        QByteArray bytes;
        QString why;
        if (!readFileBytes(csv, bytes, &why))
            throw RateFileFault{QStringLiteral("The file ") + csv +
                                QStringLiteral(" could not be read: ") + why};
        // A byte-order mark, ^Z and line ends alone are an empty file: nothing to
        // apply, no copy.
        if (HoldsNoText(bytes)) return;
        // A file whose lines cannot be told apart is refused before its copy
        // replaces the copy of the last rate file.
        TextLines lines(bytes, rateLineShape);
        if (lines.lineInDoubt()) {
            ctx.prompt.critical(QStringLiteral("RATE.CSV: ") + MixedLineEndsText(lines) +
                                    QStringLiteral(".\r\n") + kFileKept,
                                kRateErrorTitle);
            return;
        }
        bool allValid = true;
        bool haveRate = false;
        double rate = 0;
        qint16 rateCode = 0;
        QList<RateEntry> entries;
        while (!lines.atEnd()) {
            const QString line = fromAnsi(lines.next().toByteArray());
            if (line.size() < 11) throw RateFileFault{};
            const QStringList fields = line.mid(11).split(u',');
            auto field = [&](int n) { return n <= fields.size() ? fields[n - 1] : QString(); };
            const QString keyword = line.mid(1, 8);
            if (keyword == u"COLL FEE") {
                // The rate is checked as the ministry wrote it, five decimals; that
                // checked text is the rate applied, not its single-precision neighbour.
                const float single = toSingle(Val(field(1)));
                const qint16 code = toWhole<qint16>(Val(field(2)));
                rate = Val(FormatMask(double(single), u"0.00000"));
                rateCode = code;
                haveRate = code == CollectionFeeCheckCode(double(single));
                if (!haveRate) allValid = false;
            } else if (keyword == u"ACR RATE") {
                if (entries.size() == kMaxAcreageLines) throw RateFileFault{};
                RateEntry e;
                e.line.Base = toWhole<qint32>(Val(field(1)));
                e.line.Cealing = toWhole<qint32>(Val(field(2)));
                e.line.Increment = toAmount(Val(field(3)));
                e.line.BaseTax = toAmount(Val(field(4)));
                e.line.OverBase = toAmount(Val(field(5)));
                e.code = toWhole<qint16>(Val(field(6)));
                if (e.code != AcreageRateCheckCode(e.line)) allValid = false;
                entries << e;
            }
        }
        const QString backup = rateFile(ctx, kRateBackup);
        if (!allValid) {
            // A file refused for its check codes is kept, and its copy with it.
            if (!writeBackupCopy(backup, csv, bytes, &why))
                throw RateFileFault{backupFault(backup, why)};
            // Said at once: otherwise the old rates would go on the bills unnoticed.
            ctx.prompt.critical(kUpdateNotApplied, kRateErrorTitle);
            return;
        }
        // The copy is written beside RATE.BAK before anything is stored, so that a
        // copy that cannot be written stops the update; it replaces RATE.BAK only
        // once the rates are stored, so that RATE.BAK keeps the copy of the last
        // rate file applied until then.
        // A RATE.BAK that leads to RATE.CSV would be gone with it.
        if (SameFile(backup, csv))
            throw RateFileFault{backupFault(backup, QStringLiteral("it is ") + csv +
                                                        QStringLiteral(" itself"))};
        SaveFile copy(backup, SaveFile::BackupOf{csv});
        if (!(copy.open() && copy.write(bytes) && copy.flush()))
            throw RateFileFault{backupFault(backup, copy.errorString())};

        bool feeApplied = false;
        {
            DE::Transaction t(ctx.de);
            if (auto sys = ctx.de.lumoSystem(); sys && haveRate) {
                sys->CollectionFee = rate;
                sys->CollectionFeeKey = rateCode;
                ctx.de.update(*sys);
                feeApplied = true;
            }
            ctx.de.deleteAll(QStringLiteral("AcreageRate"));
            for (const RateEntry& e : entries) {
                AcreageRateRow row;
                row.Base = e.line.Base;
                row.Cealing = e.line.Cealing;
                row.Increment = e.line.Increment;
                row.BaseTax = e.line.BaseTax;
                row.OverBase = e.line.OverBase;
                row.KeyNumber = e.code;
                ctx.de.insert(row);
            }
            t.commit();
        }
        if (feeApplied) ctx.state.CollectionFeeRate = rate;
        if (!copy.commit()) {
            // RATE.CSV stays the only copy of the rates now stored; applying it
            // again at the next start changes nothing and tries the copy again.
            ctx.prompt.critical(
                QStringLiteral(
                    "Proceedure RateUpdate\r\nThe rates were applied, but the backup copy ") +
                backup + QStringLiteral(" could not be written: ") + copy.errorString() +
                QStringLiteral("\r\nRATE.CSV is kept as the only copy of the rates "
                               "applied; it is applied again at the next start."));
            return;
        }
        // Only once the rates are stored and RATE.BAK holds its copy; a file left
        // behind would merely be applied again.
        if (!QFile::remove(csv)) throw RateFileFault{};
    } catch (const RateFileFault& f) {
        reportFault(ctx, f.reason);
    } catch (const NumberOverflow&) {
        reportFault(ctx);
    } catch (const DbError& e) {
        // The database's fault, not the file's; its transaction stored nothing. A
        // database in use fails as the transaction begins.
        reportFault(ctx, e.inUse() ? e.description()
                                   : QStringLiteral("The rates could not be stored in the database ") +
                                         ctx.de.path() + QStringLiteral(": ") + e.reason());
    }
}

void ReportRateError(Context& ctx) {
    if (FileExists(rateFile(ctx, kMasterFile))) {
        ctx.prompt.critical(
            QStringLiteral("ERROR The Rates file contains errors. Please correct the Rates file."),
            kRateErrorTitle);
        throw EndProgram{1};
    }
    const QString csv = rateFile(ctx, kRateFileName);
    // A byte-order mark, ^Z and line ends alone are an empty file, as for the
    // update: it is no rate file to keep in place of the copy.
    QByteArray bytes;
    const bool exists = FileExists(csv);
    const bool read = exists && readFileBytes(csv, bytes);
    const bool haveCsv = exists && !(read && HoldsNoText(bytes));
    ctx.prompt.critical(
        haveCsv ? kUpdateNotApplied
                : QStringLiteral("Error The Rates in the LUMO system is invalid. Please contact "
                                 "Corvane for a new Rate file."),
        kRateErrorTitle);
    // RATE.BAK may be the only copy of the ministry's last rate file: it is
    // replaced only by a newer copy, never just deleted.
    if (!haveCsv || !read) return;
    // The file is moved aside only when its copy was written: it is never lost. A
    // RATE.BAK that leads to RATE.CSV is no copy of it.
    const QString backup = rateFile(ctx, kRateBackup);
    if (!SameFile(backup, csv) && writeBackupCopy(backup, csv, bytes)) QFile::remove(csv);
}

} // namespace lumo
