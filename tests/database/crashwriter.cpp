// Writes prompts through AppDatabase for as long as it lives, printing one line after each write
// has been awaited: "created <id> <content>" and "used <id>". The crash test kills it at a moment
// of its choosing and then looks for every acknowledged write in the file.

#include "core/utils/clock.h"
#include "data/database/appdatabase.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: database_crash_writer <database file> <content prefix>\n");
        return 2;
    }
    quillon::AppDatabase db(args.at(1), std::make_shared<quillon::SystemClock>());
    const QString prefix = args.at(2);

    for (int i = 0;; ++i) {
        const QString content = prefix + QLatin1Char('-') + QString::number(i);
        const qint64 id = QCoro::waitFor(db.createPrompt(content, std::nullopt, QString()));
        std::printf("created %lld %s\n", static_cast<long long>(id), qPrintable(content));
        std::fflush(stdout);
        QCoro::waitFor(db.incrementUsage(id));
        std::printf("used %lld\n", static_cast<long long>(id));
        std::fflush(stdout);
    }
}
