#pragma once
// One QApplication for the tests of this binary, made on first use. Without
// a display the offscreen platform serves, so window logic runs anywhere.

class QApplication;
QApplication& qt_test_app();
