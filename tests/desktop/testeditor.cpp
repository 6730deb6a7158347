// A plain text editor for the desktop tests: whatever its text becomes is written to the file
// named on the command line, so a test can read back what was pasted into it. An optional second
// argument is its starting text, selected, ready to be copied.
#include <QApplication>
#include <QSaveFile>
#include <QTextEdit>

int main(int argc, char **argv)
{
    // Named like a user's editor (WM_CLASS "notes", "Notes"), not after Quillon: the floating
    // button stays away from Quillon's own processes.
    qputenv("RESOURCE_NAME", "notes");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Notes"));
    if (argc < 2)
        return 2;
    const QString outputPath = QString::fromLocal8Bit(argv[1]);

    QTextEdit editor;
    editor.setWindowTitle(QStringLiteral("Test editor"));
    QObject::connect(&editor, &QTextEdit::textChanged, &editor, [&] {
        QSaveFile file(outputPath);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(editor.toPlainText().toUtf8());
            file.commit();
        }
    });
    if (argc > 2) {
        editor.setPlainText(QString::fromLocal8Bit(argv[2]));
        editor.selectAll();
    }
    editor.resize(500, 300);
    editor.show();
    return QApplication::exec();
}
