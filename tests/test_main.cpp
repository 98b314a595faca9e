// Runs the tests inside a QApplication on Qt's offscreen platform, with the trees' accessibility
// installed as in the program.
#include "platform/tree/accessibility/tree_accessible.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication Application(argc, argv);
    InstallTreeAccessibility();  // as the program does
    return RUN_ALL_TESTS();
}
