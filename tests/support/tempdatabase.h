#pragma once

#include "data/database/appdatabase.h"
#include "fakeclock.h"

#include <QTemporaryDir>

#include <memory>

namespace quillon::test {

/// A real prompt store in a fresh temporary folder, on a clock the test controls.
struct TempDatabase
{
    QTemporaryDir dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    AppDatabase database{dir.filePath(QStringLiteral("quillon.db")), clock};
};

} // namespace quillon::test
