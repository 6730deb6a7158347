// An application that records every key it receives, for the desktop tests that must prove no
// key reached it: each press is appended to the file named first on the command line, one line
// each, as Qt spells it ("Ctrl+C", "Shift+Insert").
//
//   quillon-test-keyrecorder <output> [--class <instance>:<Class>] [--pty]
//
// --class names it like the application it stands for ("Navigator:firefox"); --pty holds a
// pseudo-terminal the way terminal emulators and editors with a terminal pane do.
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

#include <cstdlib>
#include <cstring>

#include <fcntl.h>

namespace {

class Recorder final : public QWidget
{
public:
    explicit Recorder(const QString &outputPath) : m_output(outputPath)
    {
        setFocusPolicy(Qt::StrongFocus);
        setWindowTitle(QStringLiteral("Key recorder"));
        if (!m_output.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::exit(3);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        m_output.write(QKeySequence(event->keyCombination()).toString(QKeySequence::PortableText).toUtf8() + '\n');
        m_output.flush();
    }

private:
    QFile m_output;
};

const char *optionValue(int argc, char **argv, const char *name)
{
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    }
    return nullptr;
}

bool hasFlag(int argc, char **argv, const char *name)
{
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    // WM_CLASS: Qt takes the instance from RESOURCE_NAME and the class from the application name.
    const QByteArray wmClass = optionValue(argc, argv, "--class") ? QByteArray(optionValue(argc, argv, "--class"))
                                                                 : QByteArray("recorder:Recorder");
    const QList<QByteArray> names = wmClass.split(':');
    qputenv("RESOURCE_NAME", names.value(0));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(names.value(1)));

    if (hasFlag(argc, argv, "--pty") && posix_openpt(O_RDWR | O_NOCTTY) < 0)
        return 4;

    Recorder recorder(QString::fromLocal8Bit(argv[1]));
    recorder.resize(400, 200);
    recorder.show();
    return QApplication::exec();
}
