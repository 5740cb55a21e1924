/*
 * Constructs the QApplication from the program's arguments and returns status 0.
 */
#include "app/commands.h"

#include <QApplication>

namespace kelvara::app {

int runGui(int argc, char** argv)
{
    QApplication application(argc, argv);
    return 0;
}

} // namespace kelvara::app
