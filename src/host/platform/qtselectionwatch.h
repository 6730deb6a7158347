#pragma once

#include "platform/selectionwatch.h"

#include <QMetaObject>

namespace quillon::host {

/// Selection changes through Qt's clipboard, which follows PRIMARY's owner with XFixes.
class QtSelectionWatch final : public SelectionWatch
{
public:
    ~QtSelectionWatch() override;

    void watchPrimary(std::function<void()> onChange) override;

private:
    QMetaObject::Connection m_connection;
};

} // namespace quillon::host
