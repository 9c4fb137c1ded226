// Widgets in the engine.
#include <QMessageBox>
