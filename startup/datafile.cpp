#include "startup/datafile.h"

#include "core/ansi.h"
#include "core/numbers.h"
#include "core/savefile.h"
#include "core/system.h"
#include "startup/dataformat.h"
#include "startup/datatext.h"
#include "core/sqlitestatement.h"

#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace lumo {

using namespace datafile;

namespace {

constexpr int kFileAccessError = 75;
constexpr int kNoCurrentRecordError = 3021;

const QString kEmpty = QStringLiteral("");
// The message line stays as the run put it; the calls only let the window repaint.
const QString kLoadingMessage = QStringLiteral("Setting up LUMO data, please wait...");
// Cut by a line end, the header, a section line or a ministry line would be parts
// the reader passes over, leaving the year, the fee or a band as they were.
const QString kNotWholeOutsideTaxItems =
    QStringLiteral("not a whole header, section or ministry line");

QString UnexpectedErrorText(int number, const char* step, const QString& description) {
    return QStringLiteral("Unexpected error #") + NumberText(number) + QStringLiteral(" Debug (") +
           QLatin1StringView(step) + QStringLiteral(")") + QStringLiteral(" occurred: ") + description;
}

// A number read from the file, fitted to a whole-number column.
template <class Int> Int toWhole(double v) {
    const double r = std::nearbyint(v);
    if (!(r >= double(std::numeric_limits<Int>::min()) && r <= double(std::numeric_limits<Int>::max())))
        throw DataFileError(kOverflowError, QStringLiteral("Overflow"));
    return static_cast<Int>(r);
}

bool isYes(QStringView v) { return v == u"Y" || v == u"y"; }

// The line's first characters upper-cased one by one, for the prefix tests of
// labels and ministry lines (whose longest literal has 35 characters).
QString upperHead(QStringView line) {
    QString h = line.left(40).toString();
    for (QChar& c : h) c = c.toUpper();
    return h;
}

// An amount as the writer can give it back: a number whose digits, as written,
// would read beyond the range of a double is one its column cannot hold.
double amountValue(QStringView text) {
    const double v = Val(text);
    if (!TextReadsBack(v)) throw NumberOverflow();
    return v;
}

// Four digits from "2000" on.
bool isAcceptedYear(const QString& y) {
    if (y.size() != 4) return false;
    for (const QChar c : y)
        if (c < u'0' || c > u'9') return false;
    return y >= u"2000";
}

QString codeValue(const QString& v); // as the writer gives a code of the key

// The key a tax item has once saved and loaded again: the writer trims its codes,
// and the reader leaves an empty one at its blank default.
QString keyOnceSaved(const DistrictRow& d) {
    auto code = [](const QString& stored, const QString& blank) {
        const QString written = codeValue(stored);
        return written.isEmpty() ? blank : written;
    };
    QString reg = code(d.REG_DIST, QStringLiteral("  "));
    if (reg.size() == 1) reg.prepend(u'0');
    return reg + code(d.JUR_DIST, QStringLiteral("   ")) + code(d.JUR_CAT_CD, QStringLiteral("  ")) +
           code(d.JUR_ITEM, QStringLiteral(" "));
}

// ---------------------------------------------------------------- loading

enum class Section { None, Ministry, TaxItem, Parcel };

// A failure the loader reports in its own words (not as an unexpected error).
struct LoadRefused {
    QString text;
};

class Loader {
public:
    Loader(Context& ctx, const QString& fileName,
           const std::function<void(const QString&)>& progress)
        : ctx_(ctx), fileName_(fileName), progress_(progress) {}

    bool run();

private:
    bool load();
    void readFirstLine(const QString& line);
    void readLine(QString& line);
    void ministryLine(QStringView line);
    void beginTaxItem();
    void labelLine(QStringView line);
    [[noreturn]] void refuseCutLine(const QString& what);
    void refuseIfCut(const QString& what);
    void parcelLine(QStringView line);
    void flushTaxItem();
    void report(const QString& text);

    Context& ctx_;
    const QString fileName_;
    const std::function<void(const QString&)>& progress_;

    const char* step_ = "  1";
    QString year_;
    QString line_;
    Section section_ = Section::None;
    bool sawHeaderOrSection_ = false;
    LumoSystemRow settings_;
    std::optional<DistrictRow> taxItem_;
    QString taxItemKey_;
    QString taxItemMask_;
    int taxItems_ = 0;
    QSet<QString> keys_;
    QSet<QString> savedKeys_;
    std::optional<BulkStatement> insertFolio_;
    // The lines; in a file without CR LF a parcel line must have all its fields.
    TextLines* lines_ = nullptr;
    // The bytes of the line being read, as the file holds them.
    QByteArrayView raw_;
};

bool Loader::run() {
    if (!FileExists(fileName_)) return false; // missing or empty: no message
    const double rateBefore = ctx_.state.CollectionFeeRate;
    try {
        return load();
    } catch (const LoadRefused& r) {
        report(r.text);
    } catch (const DbError& e) {
        report(UnexpectedErrorText(e.number(), step_, e.description()));
        if (qstrcmp(step_, "  4b") == 0) report(line_);
    } catch (const DataFileError& e) {
        report(UnexpectedErrorText(e.number(), step_, e.description()));
        if (qstrcmp(step_, "  4b") == 0) report(line_);
    } catch (const NumberOverflow&) {
        report(UnexpectedErrorText(NumberOverflow::kNumber, step_, NumberOverflow::description()));
    }
    ctx_.state.CollectionFeeRate = rateBefore;
    return false;
}

void Loader::report(const QString& text) { ctx_.prompt.critical(text); }

// False, with nothing touched and no message, for a file that holds no text.
bool Loader::load() {
    step_ = "  1-19";
    QByteArray bytes;
    QString why;
    if (!readFileBytes(fileName_, bytes, &why))
        throw DataFileError(kFileAccessError, QStringLiteral("The data file ") + fileName_ +
                                                  QStringLiteral(" could not be read: ") + why);
    if (HoldsNoText(bytes)) return false; // a byte-order mark, ^Z and line ends: an empty file
    // Where each line ends is settled before anything is touched.
    TextLines lines(bytes, DataLineShape);
    lines_ = &lines;
    if (lines.lineInDoubt())
        throw LoadRefused{QStringLiteral("The file ") + fileName_ +
                          QStringLiteral(" cannot be loaded: ") + MixedLineEndsText(lines) +
                          QStringLiteral(", then load it again.")};

    // Everything from the emptying on is one transaction: a failure leaves the
    // tables as they were.
    step_ = "  1";
    DE::Transaction t(ctx_.de);
    ctx_.state.CollectionFeeRate = 0.0525;
    year_ = ctx_.clock.currentYearText();
    step_ = "  1-4";
    ctx_.de.deleteAll(QStringLiteral("Detail"));
    // Detail's indexes are built once after the folios are in, which is quicker than
    // keeping them up to date row by row; a failed load rolls the drop back.
    QStringList indexes;
    {
        QSqlQuery q = ctx_.de.exec(QStringLiteral(
            "SELECT name, sql FROM sqlite_master "
            "WHERE type = 'index' AND tbl_name = 'Detail' AND sql IS NOT NULL"));
        QStringList names;
        while (q.next()) {
            names << q.value(0).toString();
            indexes << q.value(1).toString();
        }
        q = QSqlQuery();
        for (const QString& name : names)
            ctx_.de.exec(QStringLiteral("DROP INDEX \"%1\"").arg(QString(name).replace(QStringLiteral("\""), QStringLiteral("\"\""))));
    }
    step_ = "  1-14";
    ctx_.de.deleteAll(QStringLiteral("District"));
    step_ = "  1-17";
    ctx_.de.deleteAll(QStringLiteral("AcreageRate"));

    // Decodes the next line into `out`, reusing its buffer; plain ASCII is copied
    // as it is, anything else goes through the code page.
    auto nextLine = [&](QString& out) {
        const QByteArrayView l = lines.next();
        raw_ = l;
        bool ascii = true;
        for (const char c : l) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) {
            out.resize(l.size());
            char16_t* o = reinterpret_cast<char16_t*>(out.data());
            for (const char c : l) *o++ = char16_t(c);
        } else {
            out = fromAnsi(l.toByteArray());
        }
    };

    step_ = "  1-19a";
    QString line;
    nextLine(line);
    readFirstLine(line);

    step_ = "  1-19t";
    {
        QStringList marks;
        DetailRow r;
        DetailRow::visitColumns(r, [&](const char*, auto&) { marks << QStringLiteral("?"); });
        insertFolio_.emplace(ctx_.de, QStringLiteral("INSERT INTO Detail (%1) VALUES (%2)")
                                          .arg(DE::columnList<DetailRow>(), marks.join(u", ")));
    }

    qint32 counter = 0;
    while (!lines.atEnd()) {
        step_ = "  2";
        if (counter == std::numeric_limits<qint32>::max())
            throw DataFileError(kOverflowError, QStringLiteral("Overflow"));
        ++counter;
        nextLine(line);
        readLine(line);
        if (counter % 100 == 0 && progress_)
            progress_(kLoadingMessage);
    }

    step_ = "  11-230";
    flushTaxItem();
    step_ = "  11-233";
    for (const QString& sql : indexes) ctx_.de.exec(sql);
    if (!sawHeaderOrSection_)
        throw LoadRefused{QStringLiteral("The file ") + fileName_ +
                          QStringLiteral(" is not a LUMO data file: it has no \"LUMO DATA FOR "
                                         "YEAR\" line and no section line.")};

    step_ = "  12";
    settings_.Year = year_;
    ctx_.de.update(settings_);
    step_ = "  11-234";
    t.commit();
    if (progress_) progress_(kLoadingMessage);
    return true;
}

void Loader::readFirstLine(const QString& line) {
    step_ = "  1-19b";
    refuseIfCut(kNotWholeOutsideTaxItems);
    if (line.startsWith(kHeaderPrefix)) {
        sawHeaderOrSection_ = true;
        step_ = "  1-19d";
        const QString candidate = line.mid(19, 4);
        if (!isAcceptedYear(candidate)) {
            step_ = "  1-19e";
            throw LoadRefused{QStringLiteral("The file ") + fileName_ +
                              QStringLiteral(" cannot be loaded: its first line names the year \"") +
                              candidate +
                              QStringLiteral("\", where a year of four digits from 2000 on is "
                                             "expected.")};
        }
        step_ = "  1-19f";
        year_ = candidate;
    } else {
        // Not a header: the line is skipped and the year is the current one.
        step_ = "  1-19s";
        const QString l = QString(line).remove(u'"').remove(u'\'');
        if (l.startsWith(kMinistrySection) || l.startsWith(kDistrictSection) ||
            l.startsWith(kParcelSection))
            sawHeaderOrSection_ = true;
    }
    step_ = "  1-19h";
    settings_ = ctx_.de.ensureLumoSystem(ctx_.state);
}

void Loader::readLine(QString& line) {
    line.remove(u'"');
    line.remove(u'\'');
    if (!LineHasData(line)) return; // empty, blanks or commas only
    if (section_ == Section::None || section_ == Section::Ministry)
        refuseIfCut(kNotWholeOutsideTaxItems);

    if (line.startsWith(kHeaderPrefix)) {
        step_ = "  3";
        sawHeaderOrSection_ = true;
        section_ = Section::None;
        const QString y = line.mid(19, 4);
        if (isAcceptedYear(y)) year_ = y;
        return;
    }
    if (line.startsWith(kMinistrySection)) {
        step_ = "  4a";
        sawHeaderOrSection_ = true;
        section_ = Section::Ministry;
        return;
    }
    if (line.startsWith(kDistrictSection)) {
        line_ = line; // shown after a failure to begin the tax item
        sawHeaderOrSection_ = true;
        section_ = Section::TaxItem;
        beginTaxItem();
        return;
    }
    if (line.startsWith(kParcelSection)) {
        step_ = "  5";
        sawHeaderOrSection_ = true;
        section_ = Section::Parcel;
        return;
    }
    if (line.startsWith(kParcelHeaderPrefix)) {
        step_ = "  6";
        // The rest of a cut column header has the fields of a parcel line and would
        // be stored as a folio made of the header's words.
        refuseIfCut(QStringLiteral("not a whole parcel column header"));
        return;
    }
    if (line.startsWith(kAcreageHeaderPrefix)) return;

    step_ = "  8";
    switch (section_) {
    case Section::Ministry: ministryLine(line); break;
    case Section::TaxItem: labelLine(line); break;
    case Section::Parcel:
        // Without CR LF a value's line end cannot be told from a line's end, and a
        // line cut short by one would be read with its fields moved.
        if (!lines_->endsAtCrLf() && line.count(u',') + 1 < 17)
            refuseCutLine(QStringLiteral("a parcel line of fewer than 17 fields"));
        parcelLine(line);
        break;
    case Section::None: break;
    }
}

void Loader::ministryLine(QStringView line) {
    const QString head = upperHead(line);
    QStringView rest = line, field;
    if (head.startsWith(kMinistryCollectionFee)) {
        step_ = "  8a";
        TakeNextField(rest, field);
        step_ = "  8b";
        if (TakeNextField(rest, field)) {
            settings_.CollectionFee = amountValue(field);
            ctx_.state.CollectionFeeRate = settings_.CollectionFee;
        }
        step_ = "  8c";
        if (TakeNextField(rest, field)) settings_.CollectionFeeKey = toWhole<qint16>(Val(field));
        return;
    }
    step_ = "  9";
    if (head.startsWith(kMinistryAcreageRate)) {
        step_ = "  9-001";
        if (line.toString().toUpper().contains(u"BASE")) return; // a column header
        step_ = "  9-011";
        AcreageRateRow row;
        step_ = "  9-020";
        TakeNextField(rest, field);
        step_ = "  9-030";
        if (TakeNextField(rest, field)) row.Base = toWhole<qint32>(Val(field));
        step_ = "  9-040";
        if (TakeNextField(rest, field)) row.Cealing = toWhole<qint32>(Val(field));
        step_ = "  9-050";
        if (TakeNextField(rest, field)) row.Increment = amountValue(field);
        step_ = "  9-060";
        if (TakeNextField(rest, field)) row.BaseTax = amountValue(field);
        step_ = "  9-070";
        if (TakeNextField(rest, field)) row.OverBase = amountValue(field);
        step_ = "  9-080";
        if (TakeNextField(rest, field)) row.KeyNumber = toWhole<qint16>(Val(field));
        step_ = "  9-090";
        ctx_.de.insert(row);
        return;
    }
    // Print destination and colour monitor lines carry nothing that is kept.
}

void Loader::beginTaxItem() {
    step_ = "  4b";
    flushTaxItem();
    step_ = "  4b";
    DistrictRow d;
    d.GROUP = QStringLiteral("        ");
    d.REG_DIST = QStringLiteral("  ");
    d.JUR_DIST = QStringLiteral("   ");
    d.JUR_CAT_CD = QStringLiteral("  ");
    d.JUR_ITEM = QStringLiteral(" ");
    d.TAX_TYPE = d.REG_NM = d.JUR_NM = d.PARQ_NM = d.CONT_NM = d.CONT_PH = kEmpty;
    d.FOLIO_MASK = d.SORTORDER = d.CREATE_DT = d.DISK_NUM = kEmpty;
    ++taxItems_;
    d.FILE_ID = (QStringLiteral("000") + QString::number(taxItems_)).right(3);
    ctx_.de.insert(d);
    taxItem_ = d;
    taxItemKey_ = d.key();
    taxItemMask_ = d.FOLIO_MASK;
}

// Saves the tax item's label values and checks that its key is its own.
void Loader::flushTaxItem() {
    if (!taxItem_) return;
    ctx_.de.update(*taxItem_);
    const QString key = taxItem_->key();
    if (keys_.contains(key))
        throw LoadRefused{QStringLiteral("The file ") + fileName_ +
                          QStringLiteral(" holds more than one tax item with the key \"") + key +
                          QStringLiteral("\". It cannot be loaded.")};
    keys_.insert(key);
    // Keys that differ only in the blanks around their codes would be one key in
    // the saved file, which could then not be loaded.
    const QString saved = keyOnceSaved(*taxItem_);
    if (savedKeys_.contains(saved))
        throw LoadRefused{QStringLiteral("The file ") + fileName_ +
                          QStringLiteral(" holds more than one tax item with the key \"") + saved +
                          QStringLiteral("\" once the blanks around its codes are left out, as a "
                                         "save leaves them out. It cannot be loaded.")};
    savedKeys_.insert(saved);
    taxItem_.reset();
}

void Loader::labelLine(QStringView line) {
    step_ = "  10";
    const QString head = upperHead(line);
    for (const LabelDef& def : Labels()) {
        if (!head.startsWith(def.upper)) continue;
        // Without CR LF a value's line end cannot be told from a line's end: a value
        // cut short by one leaves its label line without the marker after it, and
        // the rest of the value may begin with another label.
        if (!lines_->endsAtCrLf() && line.count(u',') < 2)
            refuseCutLine(QStringLiteral("a label line without its marker"));
        if (!taxItem_) return;
        DistrictRow& d = *taxItem_;
        QStringView rest = line, value;
        TakeNextField(rest, value); // the label
        QString padded;
        if (def.rule == LabelRule::PadOneCharacterName && rest.size() == 1) {
            padded = QStringLiteral("0") + rest.toString();
            rest = padded;
        }
        if (TakeNextField(rest, value)) {
            if (def.text)
                d.*def.text = value.toString();
            else if (def.number)
                d.*def.number = amountValue(value);
            else
                d.*def.count = toWhole<qint32>(Val(value));
        }
        if (def.rule == LabelRule::PadRegionalDistrict) {
            const QString t = TrimBlanks(d.REG_DIST);
            if (t.size() == 1) d.REG_DIST = QStringLiteral("0") + t;
        } else if (def.rule == LabelRule::PadGroup) {
            const QString t = TrimBlanks(d.GROUP);
            if (t.size() == 7) d.GROUP = QStringLiteral("0") + t;
        }
        taxItemKey_ = d.key();
        taxItemMask_ = d.FOLIO_MASK;
        return;
    }
    // Without CR LF a line of no label may be the rest of a value cut by a line
    // end, whose label line then took only its first part.
    if (!lines_->endsAtCrLf()) refuseCutLine(QStringLiteral("a line of no label in a tax item"));
}

void Loader::refuseIfCut(const QString& what) {
    // Without CR LF a line end may cut a line that the reader knows only whole.
    if (!lines_->endsAtCrLf() && DataLineShape(raw_) == LineShape::Broken) refuseCutLine(what);
}

void Loader::refuseCutLine(const QString& what) {
    const int n = lines_->lineNumber();
    const QString line = QString::number(n);
    // Ending every line with CR LF would keep a cut value cut. Ended with CR LF,
    // the two lines are read as they stand, whatever their line ends elsewhere.
    // The line may be the rest of a value whose first part made a whole line.
    throw LoadRefused{QStringLiteral("The file ") + fileName_ +
                      QStringLiteral(" cannot be loaded: its lines do not end in CR LF, and line ") +
                      line + QStringLiteral(" is ") + what +
                      QStringLiteral(", so it is not clear whether a line end cut it short; line ") +
                      line + QStringLiteral(" ends with ") + LineEndName(lines_->lineEnd()) +
                      QStringLiteral(": in a text editor, join line ") + QString::number(n + 1) +
                      QStringLiteral(" back onto line ") + line +
                      (n > 1 ? QStringLiteral(" if that line end cuts a value, or line ") + line +
                                   QStringLiteral(" back onto line ") + QString::number(n - 1) +
                                   QStringLiteral(" if the line end before it does; otherwise end line ") +
                                   line + QStringLiteral(" and the line before it with CR LF")
                             : QStringLiteral(" if that line end cuts a value; otherwise end line 1 "
                                              "with CR LF")) +
                      QStringLiteral(", then load it again.")};
}

void Loader::parcelLine(QStringView line) {
    static constexpr std::array<const char*, kParcelFieldCount> steps = {
        "  11-010", "  11-020", "  11-030", "  11-040", "  11-050", "  11-060",
        "  11-070", "  11-080", "  11-090", "  11-100", "  11-110", "  11-120",
        "  11-130", "  11-140", "  11-150", "  11-160", "  11-170", "  11-180"};
    step_ = "  11";

    std::array<QStringView, kParcelFieldCount> f{};
    std::array<bool, kParcelFieldCount> given{};
    // The amounts are read as their fields are taken, so that a number too large
    // for a double is reported at its own field.
    std::array<double, kParcelFieldCount> amount{};
    QStringView rest = line;
    for (int i = 0; i < kParcelFieldCount; ++i) {
        step_ = steps[i];
        given[i] = TakeNextField(rest, f[i]);
        if (given[i] && (i == ProrateFactor || i == ActualBaseAmount || i == TaxableBaseAmount ||
                         i == NetTaxAmount || i == CollectionFee))
            amount[i] = amountValue(f[i]);
    }

    // The folio number: its digits alone, the last 18 of them, zero-filled on the left.
    char16_t digits[18];
    std::fill(std::begin(digits), std::end(digits), u'0');
    if (given[FolioNumber]) {
        int kept = 0;
        const QStringView v = f[FolioNumber];
        for (qsizetype i = v.size() - 1; i >= 0 && kept < 18; --i)
            if (v[i] >= u'0' && v[i] <= u'9') digits[17 - kept++] = v[i].unicode();
    }
    const QString folio(reinterpret_cast<const QChar*>(digits), 18);

    step_ = "  11-192";
    if (!taxItem_)
        throw DataFileError(kNoCurrentRecordError,
                            QStringLiteral("A parcel line stands before the first DISTRICT "
                                           "INFORMATION line, so it belongs to no tax item."));

    static const QString kOne = QStringLiteral("1"), kS = QStringLiteral("S"),
                         kY = QStringLiteral("Y"), kGrant = QStringLiteral("GRANT"),
                         kBlank = QStringLiteral(" "), kInactive = QStringLiteral("INACTIVE");
    // A field's text, or its reset value when the field was empty or absent.
    auto text = [&](int i, const QString& reset, int width = -1) -> QStringView {
        if (!given[i]) return reset;
        return width < 0 ? f[i] : f[i].left(width);
    };
    const double net = amount[NetTaxAmount];
    const double fee = amount[CollectionFee];
    if (!TextReadsBack(net + fee)) {
        step_ = "  11-216"; // the levy, their sum
        throw NumberOverflow();
    }
    const bool exempt = given[ExemptIndicator] && isYes(f[ExemptIndicator]);
    QStringView override = given[Overridden] ? f[Overridden].left(1) : QStringView(kEmpty);
    if (override == u"y") override = kY;
    const bool inactive = given[InactiveFolio] && isYes(f[InactiveFolio]);

    BulkStatement& q = *insertFolio_;
    int c = 0;
    q.bind(c++, taxItemKey_);
    q.bind(c++, folio);
    q.bind(c++, FormatFolioNumber(folio, taxItemMask_));
    q.bind(c++, text(FolioStatusCode, kOne));
    q.bind(c++, text(FolioSourceCode, kS));
    q.bind(c++, amount[ProrateFactor]);
    q.bind(c++, amount[ActualBaseAmount]);
    q.bind(c++, amount[TaxableBaseAmount]);
    q.bind(c++, exempt ? kY : kEmpty);
    q.bind(c++, exempt ? kGrant : kBlank);
    q.bind(c++, text(ClientName, kEmpty, kClientNameWidth));
    for (int i = ClientAddress1; i <= ClientAddress5; ++i)
        q.bind(c++, text(i, kEmpty, kAddressWidth));
    q.bind(c++, text(LegalDescription, kEmpty, kLegalWidth));
    q.bind(c++, net);
    q.bind(c++, fee);
    q.bind(c++, net + fee);
    q.bind(c++, override);
    q.bind(c++, inactive ? kInactive : kBlank);
    step_ = "  11-220";
    q.exec();
}

} // namespace

bool LoadRequisitionFile(Context& ctx, const QString& fileName,
                         const std::function<void(const QString&)>& progress) {
    return Loader(ctx, fileName, progress).run();
}

// ---------------------------------------------------------------- writing

namespace {

// A number whose written digits would not read back (not finite, or beyond the
// range of a double once rounded to 15 digits) stops the save.
double finite(double v) {
    if (!TextReadsBack(v)) throw DataFileError(kOverflowError, QStringLiteral("Overflow"));
    return v;
}

QString money(double v) { return TrimBlanks(FormatMask(finite(v), u"##########0.00")); }

// Text values lose their commas and their line breaks (CR LF or CR), either of
// which would split the value on reading and shift every later field. A line
// feed alone stays (but for codes, below): the written file ends its lines at
// CR LF, so the reader keeps it inside the line.
QString withoutCommas(QString s) {
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(u'\r', u' ');
    return s.remove(u',');
}

// True when a text value has nothing to trim, remove or collapse.
bool isClean(const QString& v, bool collapse) {
    if (v.isEmpty()) return true;
    if (v.front() == u' ' || v.back() == u' ') return false;
    QChar prev;
    for (const QChar c : v) {
        if (c == u',' || c == u'\r') return false;
        if (collapse && c == u' ' && prev == u' ') return false;
        prev = c;
    }
    return true;
}

QString textValue(const QString& v) {
    if (isClean(v, false)) return v;
    return TrimBlanks(withoutCommas(StripTrailingCommas(TrimBlanks(v))));
}
QString nameValue(const QString& v) { return isClean(v, true) ? v : CollapseSpaces(textValue(v)); }
// Codes lose their line feeds too: the reader takes a line end in a code for the
// end of the line, and a code could not come back in its place.
QString codeValue(const QString& v) {
    return textValue(v.contains(u'\n') ? QString(v).replace(u'\n', u' ') : v);
}
QString amountField(double v) { return v == 0 ? QString() : StripTrailingZeros(money(v)); }

QString labelValue(const LabelDef& def, const DistrictRow& d) {
    switch (def.kind) {
    case LabelValue::Text: return IsKeyCodeLabel(def) ? codeValue(d.*def.text) : textValue(d.*def.text);
    case LabelValue::UpperText: return textValue(TrimBlanks(d.*def.text).toUpper());
    case LabelValue::AsStored: return TrimBlanks(withoutCommas(TrimBlanks(d.*def.text)));
    case LabelValue::Money: return money(d.*def.number);
    case LabelValue::Factor:
        return TrimBlanks(FormatMask(finite(d.*def.number), u"#########0.0000"));
    case LabelValue::Count: return NumberTextTrimmed(d.*def.count);
    }
    return {};
}

class Writer {
public:
    Writer(Context& ctx, const QString& year, const QString& dataFilePath,
           const QString& backupFilePath, const std::function<void(const QString&)>& progress)
        : ctx_(ctx), year_(year), path_(dataFilePath), backup_(backupFilePath),
          progress_(progress) {}

    int run();

private:
    void write();
    void line(const QString& text);
    void flush();
    QString parcelLine(const DetailRow& f);

    Context& ctx_;
    const QString year_, path_, backup_;
    const std::function<void(const QString&)>& progress_;
    const char* step_ = "  1";
    QString fileFailure() const;

    std::optional<SaveFile> file_;
    QByteArray buffer_;
};

int Writer::run() {
    try {
        write();
        return -1;
    } catch (const DbError& e) {
        ctx_.prompt.critical(UnexpectedErrorText(e.number(), step_, e.description()));
    } catch (const DataFileError& e) {
        ctx_.prompt.critical(UnexpectedErrorText(e.number(), step_, e.description()));
    }
    if (file_) file_->cancel();
    return 0;
}

void Writer::line(const QString& text) {
    const qsizetype start = buffer_.size();
    buffer_.resize(start + text.size());
    char* out = buffer_.data() + start;
    bool ascii = true;
    for (qsizetype i = 0; i < text.size() && ascii; ++i) {
        const char16_t c = text[i].unicode();
        ascii = c < 0x80;
        out[i] = char(c);
    }
    if (!ascii) {
        buffer_.truncate(start);
        buffer_ += toAnsi(text);
    }
    buffer_ += "\r\n";
    if (buffer_.size() >= (1 << 20)) flush();
}

void Writer::flush() {
    if (buffer_.isEmpty()) return;
    if (!file_->write(buffer_)) throw DataFileError(kFileAccessError, fileFailure());
    buffer_.clear();
}

QString Writer::fileFailure() const {
    return QStringLiteral("The data file ") + path_ + QStringLiteral(" could not be written: ") +
           file_->errorString();
}

void Writer::write() {
    step_ = "  1";
    // The previous content is read now and kept under the backup name only once
    // the new content is whole on the disk in its temporary file: a save that
    // fails before that, on a database another program holds or a disk without
    // room for the new file, leaves the previous backup as it was. Only the
    // rename of the new file is left after the backup.
    const bool hasPrevious = FileExists(path_);
    QByteArray previous;
    if (hasPrevious) {
        // Read-only means nobody may write it, whoever we run as.
        if (!(QFileInfo(path_).permissions() &
              (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther)))
            throw DataFileError(kFileAccessError,
                                QStringLiteral("The file ") + path_ + QStringLiteral(" is read-only."));
        // A backup name that leads to the data file itself would keep nothing.
        if (SameFile(backup_, path_))
            throw DataFileError(kFileAccessError, QStringLiteral("The backup copy ") + backup_ +
                                                      QStringLiteral(" could not be written: it is "
                                                                     "the data file ") +
                                                      path_ + QStringLiteral(" itself"));
        QString why;
        if (!readFileBytes(path_, previous, &why))
            throw DataFileError(kFileAccessError, QStringLiteral("The data file ") + path_ +
                                                      QStringLiteral(" could not be read: ") + why);
    }

    step_ = "  2";
    file_.emplace(path_);
    if (!file_->open()) throw DataFileError(kFileAccessError, fileFailure());

    step_ = "  3";
    const QString year = TrimBlanks(year_).size() == 4 ? year_ : ctx_.clock.currentYearText();
    line(kHeaderPrefix + year);
    line(QString());

    step_ = "  4";
    line(kMinistrySection);
    if (const auto s = ctx_.de.lumoSystem())
        line(kCollectionFeeLabel + u',' +
             TrimBlanks(FormatMask(finite(s->CollectionFee), u"####0.00000")) + u',' +
             NumberTextTrimmed(s->CollectionFeeKey));
    else
        line(kDefaultCollectionFeeLine);
    line(kAcreageHeader);
    const QList<AcreageRateRow> rates = ctx_.de.acreageRates();
    step_ = "  5";
    for (const AcreageRateRow& r : rates) {
        auto band = [](double v) { return TrimBlanks(FormatMask(finite(v), u"#####0.00")); };
        line(kAcreageRateLabel + u',' + NumberTextTrimmed(r.Base) + u',' +
             NumberTextTrimmed(r.Cealing) + u',' + band(r.Increment) + u',' + band(r.BaseTax) +
             u',' + band(r.OverBase) + u',' + NumberTextTrimmed(r.KeyNumber));
    }
    line(QString());

    step_ = "  6";
    const QList<DistrictRow> items = ctx_.de.districts();
    std::optional<BulkStatement> select;
    // The columns a parcel line is made of, in its field order.
    const QString folioQuery(QStringLiteral("SELECT FOLIO_NUM, FOLIO_STAT_CD, FOLIO_SOURCE_CD, FACTOR, ACT_PTAX, "
                                "TXB_PTAX, EXEMPT_IND, CLNT1_NM, ADDR1, ADDR2, ADDR3, ADDR4, ADDR5, "
                                "LEGAL_DESC, NET, FEE, OVERRIDE, INACTIVE FROM Detail "
                                "WHERE DISTRICT = ? ORDER BY FOLIO_NUM, id"));
    step_ = "  7";
    int n = 0;
    for (const DistrictRow& d : items) {
        line(kDistrictSection);
        for (const LabelDef& def : Labels())
            line(def.label + u',' + labelValue(def, d) + u',' + def.marker);
        line(QString());

        step_ = "  8";
        line(kParcelSection);
        line(ParcelHeader());
        if (!select) select.emplace(ctx_.de, folioQuery);
        BulkStatement& folios = *select;
        folios.bind(0, d.key());
        step_ = "  9";
        DetailRow f;
        while (folios.next()) {
            int c = 0;
            f.FOLIO_NUM = folios.text(c++);
            f.FOLIO_STAT_CD = folios.text(c++);
            f.FOLIO_SOURCE_CD = folios.text(c++);
            f.FACTOR = folios.number(c++);
            f.ACT_PTAX = folios.number(c++);
            f.TXB_PTAX = folios.number(c++);
            f.EXEMPT_IND = folios.text(c++);
            f.CLNT1_NM = folios.text(c++);
            f.ADDR1 = folios.text(c++);
            f.ADDR2 = folios.text(c++);
            f.ADDR3 = folios.text(c++);
            f.ADDR4 = folios.text(c++);
            f.ADDR5 = folios.text(c++);
            f.LEGAL_DESC = folios.text(c++);
            f.NET = folios.number(c++);
            f.FEE = folios.number(c++);
            f.OVERRIDE = folios.text(c++);
            f.INACTIVE = folios.text(c++);
            const QString l = parcelLine(f);
            step_ = "  9r";
            const QString clean = RemoveQuotes(l);
            step_ = "  9s";
            line(clean);
            step_ = "  9t";
        }
        step_ = "  9u";
        line(QString());
        step_ = "  9v";
        ++n;
        if (progress_)
            progress_(QStringLiteral("Saving the LUMO data... %1 of %2 tax items written")
                          .arg(n)
                          .arg(items.size()));
    }

    step_ = " 10";
    for (int i = 0; i < 5; ++i) line(QString());
    // The new file whole on the disk, with only its rename left.
    flush();
    if (!file_->flush()) throw DataFileError(kFileAccessError, fileFailure());

    // Without a good copy of the previous content nothing is replaced.
    if (hasPrevious) {
        step_ = "  1";
        QString why;
        if (!writeBackupCopy(backup_, path_, previous, &why))
            throw DataFileError(kFileAccessError,
                                QStringLiteral("The backup copy ") + backup_ +
                                    QStringLiteral(" could not be written: ") + why);
        step_ = " 10";
    }
    if (!file_->commit()) throw DataFileError(kFileAccessError, fileFailure());
    file_.reset();
    step_ = "  12";
}

QString Writer::parcelLine(const DetailRow& f) {
    QString l;
    l.reserve(200);
    // Each field follows the line so far, trimmed, and a comma.
    auto add = [&l](const QString& field) {
        qsizetype n = l.size();
        while (n > 0 && l[n - 1] == u' ') --n;
        l.truncate(n);
        qsizetype k = 0;
        while (k < l.size() && l[k] == u' ') ++k;
        if (k > 0) l.remove(0, k);
        l += u',';
        l += field;
    };
    step_ = "  9a";
    l = StripLeadingZeros(f.FOLIO_NUM);
    add(f.FOLIO_STAT_CD == u"1" ? QString() : codeValue(f.FOLIO_STAT_CD));
    step_ = "  9b";
    add(f.FOLIO_SOURCE_CD == u"S" ? QString() : codeValue(f.FOLIO_SOURCE_CD));
    step_ = "  9c";
    add(StripTrailingZeros(NumberTextTrimmed(finite(f.FACTOR))));
    step_ = "  9d";
    add(amountField(f.ACT_PTAX));
    step_ = "  9e";
    add(amountField(f.TXB_PTAX));
    step_ = "  9f";
    add(isYes(f.EXEMPT_IND) ? QStringLiteral("Y") : QString());
    step_ = "  9g";
    add(nameValue(f.CLNT1_NM));
    static constexpr std::array<const char*, 5> addrSteps = {"  9h", "  9i", "  9j", "  9k",
                                                            "  9l"};
    const std::array<const QString*, 5> addr = {&f.ADDR1, &f.ADDR2, &f.ADDR3, &f.ADDR4, &f.ADDR5};
    for (int i = 0; i < 5; ++i) {
        step_ = addrSteps[i];
        add(nameValue(*addr[i]));
    }
    step_ = "  9m";
    add(nameValue(f.LEGAL_DESC));
    step_ = "  9n";
    add(amountField(f.NET));
    step_ = "  9o";
    add(amountField(f.FEE));
    // The loader stores their sum as the levy and refuses one it could not hold.
    finite(f.NET + f.FEE);
    step_ = "  9p";
    add(isYes(f.OVERRIDE) ? QStringLiteral("Y") : QString());
    step_ = "  9q";
    if (f.INACTIVE == u"INACTIVE") add(QStringLiteral("Y"));
    return l;
}

} // namespace

int SaveRequisitionFile(Context& ctx, const QString& year, const QString& dataFilePath,
                        const QString& backupFilePath,
                        const std::function<void(const QString&)>& progress) {
    return Writer(ctx, year, dataFilePath, backupFilePath, progress).run();
}

} // namespace lumo
