#pragma once
// What the windows share: the collection fee rate, the recalculation flag, the
// current tax item and folio (as row ids), the folio sort order and the texts of
// the next information dialog.
#include <QObject>
#include <QString>

namespace lumo {

enum class FolioOrder { FolioNumber, ClientName };

class AppState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    double CollectionFeeRate = 0;

    bool RecalcNeeded() const { return recalcNeeded_; }
    void setRecalcNeeded(bool v) {
        if (v == recalcNeeded_) return;
        recalcNeeded_ = v;
        emit recalcNeededChanged(v);
    }

    // Row id of the current District row (0: none).
    qint64 currentDistrictId = 0;
    // Row id of the current Detail row (0: none).
    qint64 currentDetailId = 0;
    FolioOrder folioOrder = FolioOrder::FolioNumber;

    QString InfoDialogKind;
    QString InfoDialogTitle;
    QString InfoDialogText;

signals:
    void recalcNeededChanged(bool needed);

private:
    bool recalcNeeded_ = false;
};

} // namespace lumo
