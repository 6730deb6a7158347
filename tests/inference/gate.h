#pragma once

#include <QObject>

namespace quillon::test {

/// Holds coroutines at a point until the test opens it.
class Gate final : public QObject
{
    Q_OBJECT

public:
    void open() { Q_EMIT opened(); }

signals:
    void opened();
};

} // namespace quillon::test
