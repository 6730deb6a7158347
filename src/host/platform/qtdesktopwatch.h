#pragma once

#include "platform/selectionwatch.h"
#include "platform/workareas.h"

#include <QMetaObject>

namespace quillon::host {

/// Selection changes through Qt's clipboard, which follows PRIMARY's owner with XFixes, and the
/// work areas Qt reads from _NET_WORKAREA.
class QtSelectionWatch final : public SelectionWatch
{
public:
    ~QtSelectionWatch() override;

    void watchPrimary(std::function<void()> onChange) override;

private:
    QMetaObject::Connection m_connection;
};

class QtWorkAreas final : public WorkAreas
{
public:
    [[nodiscard]] QList<QRect> availableAreas() override;
};

} // namespace quillon::host
