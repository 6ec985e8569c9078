#pragma once
// The run's services in the program: the loader, the rate update, the main
// window, the writer and the return instructions.
#include "core/context.h"
#include "startup/run.h"

#include <QString>

#include <functional>

namespace lumo {

class LumoReturnInstruction;
class TaxItem_Group;

class AppRunServices : public RunServices {
public:
    explicit AppRunServices(Context& ctx) : ctx_(ctx) {}

    // Progress texts of the loader and the writer.
    std::function<void(const QString&)> progress;

    bool loadRequisitionFile(const QString& path) override;
    void rateUpdate() override;
    void showMainWindow() override;
    int saveRequisitionFile(const QString& year, const QString& path,
                            const QString& backupPath) override;
    void showReturnInstructions() override;

protected:
    // The modal shows; tests replace them.
    virtual void openMainWindow(TaxItem_Group& window);
    virtual void openReturnInstructions(LumoReturnInstruction& window);

    Context& ctx_;
};

} // namespace lumo
