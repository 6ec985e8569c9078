#pragma once
// A folder that does not answer, as one on a share whose server has gone: a look
// into it is left stuck while a StuckFolder lives, so any look at it or below it
// gets no answer.
#include "startup/folderprobe.h"

#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace lumo::test {

class StuckFolder {
public:
    explicit StuckFolder(const QString& path) {
        EXPECT_FALSE(AnswersInTime(path, [f = released_] { f.wait(); }, std::chrono::milliseconds(1)));
    }
    ~StuckFolder() { release_.set_value(); }
    StuckFolder(const StuckFolder&) = delete;
    StuckFolder& operator=(const StuckFolder&) = delete;

private:
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
};

} // namespace lumo::test
