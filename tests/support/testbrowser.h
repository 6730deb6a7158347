#pragma once

#include "standinaccountservice.h"

#include <QFile>
#include <QString>
#include <QtGlobal>

namespace quillon::test {

/// Makes the desktop's URL opener (the first xdg-open on PATH) the test browser: headless Chromium
/// driven by browserScript, trusting only the stand-in service's key, signing in as its user and
/// writing what it saw to resultFile. It signs in until QUILLON_TEST_BROWSER_ACTION says otherwise.
/// False when the opener cannot be written into folder.
[[nodiscard]] inline bool useTestBrowser(const QString &browserScript, const QString &folder, const QString &resultFile,
                                         const StandInAccountService &service)
{
    QFile opener(folder + QStringLiteral("/xdg-open"));
    if (!opener.open(QIODevice::WriteOnly))
        return false;
    opener.write("#!/bin/sh\nexec /usr/bin/python3 " + QFile::encodeName(browserScript)
                 + " \"$1\" >>\"$QUILLON_TEST_BROWSER_RESULT.log\" 2>&1\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", folder.toUtf8() + ':' + qgetenv("PATH"));
    qputenv("QUILLON_TEST_BROWSER_RESULT", resultFile.toUtf8());
    qputenv("QUILLON_TEST_BROWSER_SPKI", service.spkiPin().toUtf8());
    qputenv("QUILLON_TEST_BROWSER_EMAIL", StandInAccountService::email.toUtf8());
    qputenv("QUILLON_TEST_BROWSER_PASSWORD", StandInAccountService::password.toUtf8());
    qputenv("QUILLON_TEST_BROWSER_ACTION", "signin");
    return true;
}

} // namespace quillon::test
