// Qt's own file dialog, as the windows show it: its Size and Date Modified
// columns hold what they show without cutting it.
#include "support/ui/file_dialog.h"

#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

class FileDialogTest : public QObject {
    Q_OBJECT

private slots:
    // A file of some MiB, in a large font (as on a screen of many dots per
    // inch): each column at least as wide as the view wants for its texts.
    void sizeAndDateColumnsFitTheirTexts()
    {
        QTemporaryDir folder;
        {
            QFile big(folder.filePath(QStringLiteral("bigdata.mdb")));
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(qint64(17) * 1024 * 1024 + 500 * 1024 + 7));
        }
        QFileDialog dialog(nullptr, QStringLiteral("Open Database"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setViewMode(QFileDialog::Detail);
        QFont large = dialog.font();
        large.setPointSize(large.pointSize() * 2);
        dialog.setFont(large);
        dialog.setDirectory(folder.path());
        kelvara::support::FitDetailColumns(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(view);
        QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 1);
        const auto* items = static_cast<const QAbstractItemView*>(view);
        for (const int column : {1, 3})
            QVERIFY2(view->header()->sectionSize(column) >= items->sizeHintForColumn(column),
                     qPrintable(QStringLiteral("column %1: %2 < %3")
                                    .arg(column)
                                    .arg(view->header()->sectionSize(column))
                                    .arg(items->sizeHintForColumn(column))));
    }
};

QTEST_MAIN(FileDialogTest)
#include "file_dialog_test.moc"
