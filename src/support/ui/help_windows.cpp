/*
 * Builds the tutorial window and the About box, and paints the program's icon in code. One
 * tutorial at most is tracked, through a guarded pointer that turns null when the window is
 * destroyed, so ShowTutorial() either loads a new one or brings the open one back. Loading stores
 * the "show at start" setting as true, and hiding by button or Esc stores false. The tutorial's
 * place is worked out in twips from the main window and applied twice, before and after the first
 * show. The About box lives only for its modal run and draws its picture with the same painter as
 * the icon.
 */
#include "support/product.h"
#include "support/ui/help_windows.h"

#include "settings/profile.h"
#include "support/ui/own_keys.h"
#include "support/ui/window_placement.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kelvara::support {

namespace {

// The tutorial stands this far below the main window's top edge.
constexpr long kTutorialDrop = 300;
// The width at which the long steps wrap.
constexpr long kTutorialTextWidth = 5400;

// The tutorial window: the six steps of using the program.
class HelpForm : public QDialog {
public:
    explicit HelpForm(QWidget* mainWindow)
        : QDialog(mainWindow, Qt::Dialog | Qt::WindowTitleHint |
                                  Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
    {
        setObjectName(QStringLiteral("HelpForm"));
        // Closing destroys the window, which empties tutorial(); the next ShowTutorial() then
        // builds and loads a fresh one.
        setAttribute(Qt::WA_DeleteOnClose);
        setModal(false);
        setWindowTitle(QString::fromUtf8(kelvara::kProductName) + QStringLiteral(" - Quick Tutorial"));

        auto* layout = new QVBoxLayout(this);
        const char* const steps[] = {
            "1. Open a database",
            "2. Unselect the tables / fields / indexes you don't want to include in the resulting database",
            "3. Adjust Settings",
            "4. Create a VB module",
            "5. Add the created module to your own project",
            "6. Add a function call to Create_Database(\"Filename.mdb\") ",
            "Instead of phases 5 and 6 you can add the created module to the test project createst.mak and run it",
            "You can see this tutorial again by pressing F1",
        };
        int number = 1;
        for (const char* step : steps) {
            auto* label = new QLabel(QString::fromUtf8(step), this);
            label->setObjectName(QStringLiteral("Label%1").arg(number));
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // A wrapping label's height depends on its width, so the width is fixed before the
            // window is sized. 5400 twips are 3.75 inches, at 1440 to the inch.
            label->setFixedWidth(TwipsToPixels(kTutorialTextWidth));
            layout->addWidget(label);
            if (number == 6)
                layout->addSpacing(label->fontMetrics().height() / 2); // the note stands apart
            ++number;
        }
        layout->addSpacing(layout->spacing());

        auto* hide = new QPushButton(QStringLiteral("Hide"), this);
        hide->setObjectName(QStringLiteral("OK"));
        hide->setDefault(true);
        hide->setAutoDefault(true);
        connect(hide, &QPushButton::clicked, this, [this] { hideCommand(); });
        layout->addWidget(hide, 0, Qt::AlignHCenter);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        // Sized as it will show (style and fonts applied), so that it can be
        // placed before it shows.
        ensurePolished();
        // Polishing the window alone doesn't polish its children, whose fonts decide the size
        // computed below.
        for (QWidget* child : findChildren<QWidget*>())
            child->ensurePolished();
        layout->activate();
        adjustSize();
    }

    // Load: beside the main window, and shown again at the next start.
    void load(QWidget* mainWindow)
    {
        placeBeside(mainWindow);
        // Written at each load, so a window closed by its frame leaves true behind; hideCommand()
        // is what turns it off.
        settings::WriteSetting(settings::kTutorialSection, settings::kTutorialShowKey, true);
    }

    // The left edge touches the main window's right edge, on the main
    // window's screen.
    void placeBeside(QWidget* mainWindow)
    {
        UseScreenOf(mainWindow, this);
        const TwipRect main = FormRect(mainWindow);
        // Left and width are rounded one by one, then added: 100.4 and 200.4 give 300, where
        // rounding their sum would give 301.
        const long left = std::lround(main.left) + std::lround(main.width);
        const long top = std::lround(main.top) + kTutorialDrop;
        // Kept for placeWithFrame(), which repeats this very spot without measuring the main
        // window again.
        spot_ = {static_cast<int>(left), static_cast<int>(top)};
        PlaceForm(this, left, top, -1, -1);
    }

    // Once shown, the window has its frame: placed again with it.
    void placeWithFrame() { PlaceForm(this, spot_.x(), spot_.y(), -1, -1); }

protected:
    // The main window's shortcuts don't fire here (Ctrl+C would close the
    // database); Enter and Esc still reach the window.
    bool event(QEvent* event) override { return KeepKeysFromParentWindow(this, event) || QDialog::event(event); }

    // Esc acts as the Hide button; closing the frame only unloads.
    void keyPressEvent(QKeyEvent* event) override
    {
        // Caught before QDialog sees it, whose own Esc handling would dismiss the window without
        // storing the setting. Esc with a modifier still goes there.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            hideCommand();
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    QPoint spot_; // in twips
    void hideCommand()
    {
        settings::WriteSetting(settings::kTutorialSection, settings::kTutorialShowKey, false);
        close();
    }
};

QPointer<HelpForm>& tutorial()
{
    // A QPointer, because the user can close the window at any time and a plain pointer would then
    // dangle.
    static QPointer<HelpForm> window;
    return window;
}

// The About box: name, version, icon.
class AboutBox : public QDialog {
public:
    explicit AboutBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("About"));
        setWindowTitle(QString());
        setModal(true);

        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        // The window has no system frame, so this raised panel draws its border.
        auto* frame = new QFrame(this);
        frame->setFrameShape(QFrame::Panel);
        frame->setFrameShadow(QFrame::Raised);
        frame->setLineWidth(2);
        outer->addWidget(frame);

        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(18, 14, 18, 14);
        auto* title = new QLabel(QString::fromUtf8(kelvara::kProductTitle), frame);
        title->setObjectName(QStringLiteral("Label1"));
        QFont big = title->font();
        big.setPointSize(24);
        big.setBold(true);
        title->setFont(big);
        layout->addWidget(title);

        auto* version = new QLabel(frame);
        version->setObjectName(QStringLiteral("VersionName"));
        layout->addWidget(version);
        layout->addSpacing(16);

        auto* bottom = new QHBoxLayout;
        auto* image = new QLabel(frame);
        image->setObjectName(QStringLiteral("Image1"));
        // 32 by 32, drawn for the screen's pixel density so that it stays sharp.
        const qreal density = image->devicePixelRatioF();
        // At a density of 2 the pixmap is 64 pixels wide; marked with that ratio, it still fills
        // the 32 by 32 label.
        QPixmap picture = ProgramIconPixmap(qRound(32 * density));
        picture.setDevicePixelRatio(density);
        image->setPixmap(picture);
        image->setFixedSize(32, 32);
        bottom->addWidget(image, 0, Qt::AlignLeft | Qt::AlignBottom);
        bottom->addStretch(1);
        auto* ok = new QPushButton(QStringLiteral("OK"), frame);
        ok->setObjectName(QStringLiteral("OK"));
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        bottom->addWidget(ok, 0, Qt::AlignBottom);
        layout->addLayout(bottom);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        adjustSize();

        // Load.
        CenterForm(this);
        version->setText(QStringLiteral("Version: ") + QString::fromLatin1(kelvara::kDisplayVersion));
    }
};

} // namespace

void ShowTutorial(QWidget* mainWindow)
{
    // Read before the window is created, since the steps after show() differ for a new window and
    // one already open.
    const bool loading = !tutorial();
    if (loading) {
        tutorial() = new HelpForm(mainWindow);
        tutorial()->load(mainWindow);
    }
    // Keeps the tutorial from taking the keyboard focus, which belongs to the main window
    // activated below.
    tutorial()->setAttribute(Qt::WA_ShowWithoutActivating);
    // Already open but minimised: it comes back where it was.
    tutorial()->setWindowState(tutorial()->windowState() & ~Qt::WindowMinimized);
    tutorial()->show();
    // A new window is placed again now that it has a frame; an open one stays where the user moved
    // it and is only raised.
    if (loading)
        tutorial()->placeWithFrame();
    else
        tutorial()->raise();
    if (mainWindow) {
        mainWindow->show();
        mainWindow->raise();
        mainWindow->activateWindow();
    }
}

void PlaceTutorialBeside(QWidget* mainWindow)
{
    // Does nothing when no tutorial is open. It also renews the remembered spot.
    if (HelpForm* window = tutorial(); window && mainWindow)
        window->placeBeside(mainWindow);
}

void UnloadTutorial()
{
    if (HelpForm* window = tutorial()) {
        // Cleared first, so that whatever runs during the hiding and deletion finds no tutorial.
        // Deleting directly, not through hideCommand(), leaves the stored setting as it is.
        tutorial() = nullptr;
        window->hide();
        delete window;
    }
}

QDialog* TutorialWindow()
{
    return tutorial();
}

void ShowAboutBox(QWidget* parent)
{
    AboutBox box(parent);
    // Blocks until the box is dismissed; the box is then destroyed with this scope.
    box.exec();
}

QPixmap ProgramIconPixmap(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is drawn on a 32 by 32 grid, whatever the size asked for: at 64 each unit
    // covers 2 pixels.
    p.scale(size / 32.0, size / 32.0);

    // A blue tile.
    QLinearGradient tile(0, 0, 0, 32);
    tile.setColorAt(0, QColor(0x3a, 0x6e, 0xc0));
    tile.setColorAt(1, QColor(0x1d, 0x3c, 0x78));
    p.setPen(QPen(QColor(0x14, 0x2b, 0x57), 1));
    p.setBrush(tile);
    // The half-unit inset keeps the 1-wide outline inside the grid: centred on 0.5, it covers 0 to
    // 1.
    p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 6, 6);

    // A database: a cylinder of three discs.
    const QColor body(0xee, 0xf3, 0xfa);
    const QColor edge(0x8a, 0xa2, 0xc8);
    p.setPen(QPen(edge, 1));
    p.setBrush(body);
    QPainterPath cylinder;
    cylinder.moveTo(5, 11);
    cylinder.lineTo(5, 24);
    // From the left side at (5, 24) through the bottom at y 27 to the right side at (21, 24):
    // angles run counter-clockwise from three o'clock.
    cylinder.arcTo(QRectF(5, 21, 16, 6), 180, 180);
    cylinder.lineTo(21, 11);
    cylinder.closeSubpath();
    p.drawPath(cylinder);
    p.setBrush(Qt::NoBrush);
    // drawArc() counts in sixteenths of a degree, unlike arcTo() above. These lower halves are the
    // seams between the discs.
    p.drawArc(QRectF(5, 13.5, 16, 6), 180 * 16, 180 * 16);
    p.drawArc(QRectF(5, 17.5, 16, 6), 180 * 16, 180 * 16);
    p.setBrush(QColor(0xd4, 0xdf, 0xf0));
    // Painted after the body, so that the lid covers its straight top edge at y 11.
    p.drawEllipse(QRectF(5, 8, 16, 6));

    // A wand with a spark at its tip.
    p.setPen(QPen(QColor(0x2a, 0x1a, 0x0e), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(14, 28), QPointF(23.5, 12.5));
    p.setPen(QPen(QColor(0xff, 0xff, 0xff), 2.2, Qt::SolidLine, Qt::RoundCap));
    // The white tip retraces the wand's last stretch and must come after it.
    p.drawLine(QPointF(22.6, 14), QPointF(23.5, 12.5));
    QPainterPath spark;
    const QPointF c(25, 8);
    spark.moveTo(c + QPointF(0, -6));
    // With the centre as control point each side bends inward, which makes a four-pointed star
    // reaching 6 units from (25, 8).
    spark.quadTo(c, c + QPointF(6, 0));
    spark.quadTo(c, c + QPointF(0, 6));
    spark.quadTo(c, c + QPointF(-6, 0));
    spark.quadTo(c, c + QPointF(0, -6));
    p.setPen(QPen(QColor(0xb8, 0x86, 0x0b), 0.6));
    p.setBrush(QColor(0xff, 0xd2, 0x4a));
    p.drawPath(spark);
    // Painting must end before the pixmap is handed back, as the painter would otherwise still be
    // active on it.
    p.end();
    return pixmap;
}

QIcon ProgramIcon()
{
    QIcon icon;
    // Each size is painted on its own rather than scaled from one picture, so edges stay crisp at
    // 16 as at 256.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(ProgramIconPixmap(size));
    return icon;
}

} // namespace kelvara::support
