#pragma once
// The ministry's rate file (RATE.CSV): the collection fee rate and the acreage
// bands, each value guarded by a mod-10 check code. Applied all or nothing.
#include <QString>

namespace lumo {

struct Context;

// The rate file's name in the working folder.
inline const QString kRateFileName = QStringLiteral("RATE.CSV");

// One acreage-rate line of the rate file, as its check code is computed.
struct AcreageRateLine {
    qint32 Base = 0;
    qint32 Cealing = 0;
    double Increment = 0;
    double BaseTax = 0;
    double OverBase = 0;
};

// The mod-10 check digit ("0" to "9") of a digit string.
QString CheckDigit(const QString& digits);

// Character code (48 to 57) of the check digit of a rate laid out as "0.00000".
qint16 CollectionFeeCheckCode(double rate);

// Character code (48 to 57) of the check digit of an acreage-rate line.
qint16 AcreageRateCheckCode(const AcreageRateLine& line);

// Applies RATE.CSV from the working folder (it, RATE.BAK and MASTER.CSV are
// found whatever the case of their names) when every line's check code is
// right: the fee (settings row and the rate in effect) and the acreage bands are
// replaced in one transaction, then the file is deleted. The file is first copied
// to RATE.BAK. A wrong check code, a faulty file or a failed write changes
// nothing and is reported.
void RateUpdate(Context& ctx);

// Tells the user that the acreage bands cannot be used and moves RATE.CSV aside
// as RATE.BAK. Throws EndProgram when MASTER.CSV is present.
void ReportRateError(Context& ctx);

} // namespace lumo
